// The rights table, row by row, against every window that checks the
// logged-in user's role. For each row: the row holds the program's rule;
// every window that asks for that right lets each role go on, or refuses it
// with the message it gives, as the row says; and with the row turned
// around (the right given to exactly the roles that lacked it) every one of
// those windows follows the changed row, so a window that decides by the
// role's text instead of asking the table is caught.
//
// Then the checks a window makes again once it is open (its 确定, its later
// operations): the role or the table changes while the window is open, and
// the button is refused with the window's message, writing nothing, or
// allowed when the role still holds the right; on SQLite and PostgreSQL.

#include "controls/uo_dwsort.h"
#include "controls/uo_picture.h"
#include "controls/uo_state.h"
#include "division/w_code_add.h"
#include "division/w_code_brow.h"
#include "division/w_setup_class.h"
#include "division/w_varn_guide.h"
#include "division/w_setup_kskm.h"
#include "division/w_setup_sort.h"
#include "division/w_setup_tiao.h"
#include "division/w_varn_guide.h"
#include "maintenance/w_backupdatabase.h"
#include "maintenance/w_clean_data.h"
#include "maintenance/w_import.h"
#include "maintenance/w_restoredatabase.h"
#include "navigation/uo_outlookbar.h"
#include "navigation/w_update_menu.h"
#include "query/w_replace.h"
#include "runtime/core/message.h"
#include "runtime/dw/datastore.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/units.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"
#include "session/rights.h"
#include "session/session.h"
#include "session/test_support.h"
#include "session/uo_function.h"
#include "shell/w_main.h"
#include "students/uo_varn_xsxx.h"
#include "users/w_setup_password.h"
#include "users/w_user_add.h"
#include "users/w_user_manager.h"
#include "viewtools/w_show_column.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using session::Right;
using Model = std::map<Right, QStringList>;

const QString kSuper = QStringLiteral("超级用户");
const QString kManager = QStringLiteral("系统管理员");
const QString kOperator = QStringLiteral("普通操作员");
const QString kPlain = QStringLiteral("一般用户");

// The roles every window is tried with: the four the program knows,
// another text and none.
const QStringList kRoles = {kSuper, kManager, kOperator, kPlain, QStringLiteral("教务员"), QString()};

// The program's rules, as they are written down.
const Model kRules = {
    {Right::ChangeData, {kSuper}},
    {Right::ManageUsers, {kSuper, kManager}},
    {Right::ManageSuperUsers, {kSuper}},
    {Right::Backup, {kSuper, kManager}},
    {Right::Restore, {kSuper, kManager}},
    {Right::Import, {kSuper}},
    {Right::Clear, {kSuper}},
    {Right::Replace, {kSuper}},
    {Right::UpdateMenu, {kSuper}},
};

bool holds(const Model &m, Right r, const QString &role) { return !role.isEmpty() && m.at(r).contains(role); }

// What a window did: the texts of the boxes it showed, then what the look
// at the open window found (nothing when it did not stay open).
const QString kOpened = QStringLiteral("打开");
const QString kNoRight = QStringLiteral("对不起，您没有管理用户的权限!!!");
const QString kOnlySuper = QStringLiteral("对不起，只有超级用户才能管理超级用户的帐号!!!");
const QString kEditable = QStringLiteral("可修改");
const QString kReadOnly = QStringLiteral("只读");

QString editable(bool on) { return on ? kEditable : kReadOnly; }

// One window's check: what it did for the role now logged in, and what the
// rights (as the model gives them) say it must do.
struct Check {
    const char *handler;
    std::vector<Right> asks;
    std::function<QString()> run;
    std::function<QString(const Model &, const QString &)> expect;
};

// For a check of one right: the allowed and the refused outcome.
std::function<QString(const Model &, const QString &)> either(Right r, const QString &allowed, const QString &refused)
{
    return [=](const Model &m, const QString &role) { return holds(m, r, role) ? allowed : refused; };
}

// For the accounts of a 超级用户: no right to manage users, then no right
// to manage a 超级用户's account, else allowed.
std::function<QString(const Model &, const QString &)> superAccount(const QString &allowed)
{
    return [=](const Model &m, const QString &role) {
        if (!holds(m, Right::ManageUsers, role))
            return kNoRight;
        if (!holds(m, Right::ManageSuperUsers, role))
            return kOnlySuper;
        return allowed;
    };
}

// A check made again inside a window that is open: the window is opened by
// a role that holds the right, `ready` (when given) makes its choices while
// the role still may, the role or the table changes, then `act` presses the
// button. What it did is the boxes it showed and whether
// `state` (what the button would write) changed.
struct SecondCheck {
    const char *handler;
    Right right;
    QString cls;
    std::function<void()> open;
    std::function<void(rt::Window *)> act;
    std::function<QString()> state;
    QString allowed;   // the boxes, then whether it wrote
    QString refused;   // the box (or none); nothing is written
    std::function<void(rt::Window *)> ready = {};
    // A role without the right, and the rights the action needs besides it
    // (given along with it when the right goes to another role).
    QString without = kOperator;
    std::vector<Right> also = {};
};

// The school, its users and students every check starts from.
const QStringList kFixture = {
    QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')"),
    QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES ('admin', '管理员', '超级用户', '', 'U')"),
    QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES ('zhao', '赵强', '超级用户', '', 'U')"),
    QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES ('li', '李明', '一般用户', '', 'U')"),
    QStringLiteral("UPDATE fb_tiao SET tjm = '城乡' WHERE bh = 2"),
    QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (1, '城乡', 1, '城镇')"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex) VALUES (1, 101, '学生1', 1)"),
    QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex) VALUES (2, 102, '学生2', 0)"),
};

const QString kWritten = QStringLiteral("写入");
const QString kNotWritten = QStringLiteral("未写入");

class Rights : public ::testing::Test {
protected:
    void SetUp() override
    {
        inst.prepareDatabase(kFixture);
        rt::test::setRegistryFile(inst.dir() + QStringLiteral("/registry.ini"));
        // The boxes a window shows are what the test reads: each is recorded
        // and answered with its default button unless a check scripts it.
        rt::test::setStrict(false);
        start();
        gs_username = QStringLiteral("admin");
        gs_truename = QStringLiteral("管理员");
        gs_inc = QStringLiteral("Morvel");
        gl_bjs = 2;
    }
    void TearDown() override
    {
        session::test::resetRights();
        rt::test::clearOnOpen();
        sessiontest::closeAllWindows();
        rt::test::setStrict(true);
    }
    // The connection and the utility object, as a run has them (closing
    // the main frame ends both).
    void start()
    {
        if (!sqlca.isConnected())
            inst.connectSqlca();
        if (!uo_fun)
            uo_fun = new uo_function;
    }

    // Opens a window through `open`; `look` (when given) sees it open and
    // answers what it found, and the window is closed afterwards.
    QString windowOutcome(const QString &cls, const std::function<void()> &open,
                          const std::function<QString(rt::Window *)> &look = {})
    {
        rt::test::clearMessageBoxes();
        QString seen;
        rt::test::onOpen(cls, [&](rt::Window *w) {
            seen = look ? look(w) : kOpened;
            if (w->isOpen())
                rt::closeWindow(w);
        });
        open();
        rt::test::clearOnOpen(cls);
        int unused = 0;
        while (rt::test::takeMessageBoxAnswer(unused)) {
        }
        QStringList l = sessiontest::boxTexts();
        if (!seen.isEmpty())
            l << seen;
        return l.join(QStringLiteral(" / "));
    }
    QString openByName(const QString &cls, const std::function<QString(rt::Window *)> &look = {})
    {
        return windowOutcome(cls, [&] { rt::open(cls); }, look);
    }

    // The user list the user windows work on.
    std::unique_ptr<rt::DataStore> userList()
    {
        auto list = std::make_unique<rt::DataStore>();
        list->setDataObject(QStringLiteral("dw_user_brow"));
        list->setTransObject(&sqlca);
        list->on(QStringLiteral("dberror"), [] { return 1; });
        list->retrieve();
        return list;
    }
    static long rowOf(rt::DWBase *dw, const QString &name)
    {
        for (long r = 1; r <= dw->rowCount(); ++r)
            if (dw->getItemString(r, "username") == name)
                return r;
        return 0;
    }

    // The student list in a frame of its own, as the main frame opens it;
    // `look` sees it, then the frame is closed.
    QString inStudentList(const std::function<QString(uo_varn_xsxx *)> &look)
    {
        QPointer<rt::Window> frame = new rt::Window;
        frame->setClassName(QStringLiteral("w_rights_frame"));
        frame->setWindowType(rt::WindowType::Main);
        frame->resize(4200, 2400);
        EXPECT_EQ(rt::open(frame.data()), 1);
        rt::UserObject *uo = nullptr;
        EXPECT_EQ(rt::openUserObject(frame, uo, QStringLiteral("uo_varn_xsxx"), 200, 1), 1);
        auto *list = qobject_cast<uo_varn_xsxx *>(uo);
        QString seen;
        if (list) {
            list->resize(3479, 1800);
            list->tryCall(QStringLiteral("of_resize"));
            list->tryCall(QStringLiteral("of_initialize"), rt::Args{QStringLiteral("dw_varn_xsxx"), QString()});
            rt::test::clearMessageBoxes();
            seen = look(list);
        }
        if (frame)
            rt::closeWindow(frame);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return seen;
    }
    // The entries of the popup a click or right click on the list opened.
    static QStringList popupEntries(const std::function<void()> &pop)
    {
        rt::test::choosePopupItem(QString(""));
        const size_t before = rt::test::popMenus().size();
        pop();
        if (rt::test::popMenus().size() == before)
            return {QStringLiteral("<no popup>")};
        return rt::test::popMenus().back().entries;
    }
    static QString entryState(const QStringList &entries, const QString &caption)
    {
        for (const QString &e : entries)
            if (e.startsWith(caption))
                return e.endsWith(QStringLiteral(" (disabled)")) ? kReadOnly : kEditable;
        return QStringLiteral("<no entry %1>").arg(caption);
    }

    std::vector<Check> checks();
    std::vector<SecondCheck> secondChecks();

    // One value of the database, as text.
    static QString value(const QString &sql)
    {
        QString v;
        if (rt::sql::selectInto(sqlca, sql, {}, {v}) != 0)
            return QStringLiteral("<none>");
        return v;
    }

    sessiontest::Installation inst;
};

std::vector<Check> Rights::checks()
{
    std::vector<Check> c;

    // ---- maintenance -------------------------------------------------------------------
    c.push_back({"w_backupdatabase: opening", {Right::Backup}, [this] { return openByName(QStringLiteral("w_backupdatabase")); },
                 either(Right::Backup, kOpened, QStringLiteral("对不起，您没有备份数据库的权限!!!"))});
    c.push_back({"w_restoredatabase: opening", {Right::Restore}, [this] { return openByName(QStringLiteral("w_restoredatabase")); },
                 either(Right::Restore, kOpened, QStringLiteral("对不起，您没有恢复数据库的权限!!!"))});
    c.push_back({"w_clean_data: opening", {Right::Clear}, [this] { return openByName(QStringLiteral("w_clean_data")); },
                 either(Right::Clear, kOpened, QStringLiteral("对不起，您没有清除数据的权限!!!"))});
    // Without a list to import into the window says so, after the right.
    c.push_back({"w_import: opening", {Right::Import}, [this] { return openByName(QStringLiteral("w_import")); },
                 either(Right::Import, QStringLiteral("没有指定要导入数据的列表!!!"), QStringLiteral("对不起，您没有导入数据的权限!!!"))});

    // ---- navigation --------------------------------------------------------------------
    c.push_back({"w_update_menu: 更新", {Right::UpdateMenu},
                 [this] {
                     return openByName(QStringLiteral("w_update_menu"), [](rt::Window *w) {
                         rt::test::click(static_cast<w_update_menu *>(w)->pb_update);
                         return QString();
                     });
                 },
                 either(Right::UpdateMenu, QStringLiteral("文件名不能为空，请重新输入或选择!!!"),
                        QStringLiteral("对不起，只有超级用户才能更新菜单!!!"))});
    c.push_back({"w_main: 系统维护/用户管理", {Right::ManageUsers},
                 [this] {
                     start();
                     rt::Window *w = nullptr;
                     if (rt::open(w, QStringLiteral("w_main")) != 1)
                         return QStringLiteral("<no frame>");
                     rt::processPosted();
                     auto *frame = qobject_cast<w_main *>(w);
                     auto *bar = frame ? dynamic_cast<uo_outlookbar *>(frame->dw_1) : nullptr;
                     QString seen = QStringLiteral("不显示");
                     if (bar) {
                         for (long r = 1; r <= bar->ids_data->rowCount(); ++r)
                             if (bar->ids_data->getItemString(r, QStringLiteral("groupname")) == QStringLiteral("系统维护") &&
                                 bar->ids_data->getItemString(r, QStringLiteral("icontext")) == QStringLiteral("用户管理"))
                                 seen = QStringLiteral("显示");
                     }
                     sessiontest::closeAllWindows();
                     start();
                     return seen;
                 },
                 either(Right::ManageUsers, QStringLiteral("显示"), QStringLiteral("不显示"))});

    // ---- the status bar's user field -------------------------------------------------
    c.push_back({"uo_state: 双击操作员", {Right::ManageUsers},
                 [] {
                     QPointer<rt::Window> w = new rt::Window;
                     w->setClassName(QStringLiteral("w_rights_state"));
                     w->resize(3400, 2200);
                     auto *bar = rt::create<uo_state>(w, QStringLiteral("uo_help"));
                     bar->move(0, 1952);
                     rt::open(w.data());
                     rt::test::clearOpens();
                     for (const char *cls : {"w_user_manager", "w_change_password"})
                         rt::test::onOpen(QString::fromLatin1(cls), [](rt::Window *x) { rt::closeWindow(x); });
                     rt::test::doubleClick(bar->st_user);
                     rt::test::clearOnOpen();
                     const QString opened = rt::test::opens().empty() ? QStringLiteral("<none>") : rt::test::opens().front().className;
                     if (w)
                         rt::closeWindow(w);
                     QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                     return opened.toLower();
                 },
                 either(Right::ManageUsers, QStringLiteral("w_user_manager"), QStringLiteral("w_change_password"))});

    // ---- users ---------------------------------------------------------------------------------
    c.push_back({"w_user_manager: opening", {Right::ManageUsers}, [this] { return openByName(QStringLiteral("w_user_manager")); },
                 either(Right::ManageUsers, kOpened, kNoRight)});
    c.push_back({"w_user_manager: 暂停 a 超级用户", {Right::ManageUsers, Right::ManageSuperUsers},
                 [this] {
                     return openByName(QStringLiteral("w_user_manager"), [](rt::Window *w) {
                         auto *m = static_cast<w_user_manager *>(w);
                         const long r = rowOf(m->dw1, QStringLiteral("admin"));
                         m->dw1->selectRow(0, false);
                         m->dw1->setRow(r);
                         m->dw1->selectRow(r, true);
                         // A person who may suspends answers the question No.
                         if (session::may(Right::ManageUsers) && session::may(Right::ManageSuperUsers))
                             rt::test::answerMessageBox(2);
                         rt::test::click(m->cb_stop);
                         return QString();
                     });
                 },
                 superAccount(QStringLiteral("确定停止吗？停止后您将不能管理其它用户。"))});
    c.push_back({"w_setup_password: an account of 一般用户", {Right::ManageUsers},
                 [this] {
                     return windowOutcome(QStringLiteral("w_setup_password"),
                                          [] { rt::openWithParm(QStringLiteral("w_setup_password"), QStringLiteral("li")); });
                 },
                 either(Right::ManageUsers, kOpened, kNoRight)});
    c.push_back({"w_setup_password: an account of 超级用户", {Right::ManageUsers, Right::ManageSuperUsers},
                 [this] {
                     return windowOutcome(QStringLiteral("w_setup_password"),
                                          [] { rt::openWithParm(QStringLiteral("w_setup_password"), QStringLiteral("admin")); });
                 },
                 superAccount(kOpened)});
    c.push_back({"w_user_add: adding", {Right::ManageUsers},
                 [this] {
                     auto list = userList();
                     gs_parm = QStringLiteral("add");
                     return windowOutcome(QStringLiteral("w_user_add"), [&] { rt::openWithParm(QStringLiteral("w_user_add"), list.get()); });
                 },
                 either(Right::ManageUsers, kOpened, kNoRight)});
    c.push_back({"w_user_add: modifying a 超级用户", {Right::ManageUsers, Right::ManageSuperUsers},
                 [this] {
                     auto list = userList();
                     list->setRow(rowOf(list.get(), QStringLiteral("admin")));
                     gs_parm = QStringLiteral("modify");
                     return windowOutcome(QStringLiteral("w_user_add"), [&] { rt::openWithParm(QStringLiteral("w_user_add"), list.get()); });
                 },
                 superAccount(kOpened)});
    c.push_back({"w_user_add: giving the role 超级用户", {Right::ManageUsers, Right::ManageSuperUsers},
                 [this] {
                     auto list = userList();
                     gs_parm = QStringLiteral("add");
                     return windowOutcome(QStringLiteral("w_user_add"), [&] { rt::openWithParm(QStringLiteral("w_user_add"), list.get()); },
                                          [](rt::Window *w) {
                                              // A new name each time: an allowed add stores the account.
                                              static int added = 0;
                                              auto *d = static_cast<w_user_add *>(w);
                                              rt::test::type(d->sle_1, QStringLiteral("wang%1").arg(++added));
                                              rt::test::type(d->ddlb_2, QStringLiteral("王老师"));
                                              rt::test::choose(d->ddlb_1, 1);   // 超级用户
                                              rt::test::type(d->sle_3, QStringLiteral("pw"));
                                              rt::test::type(d->sle_4, QStringLiteral("pw"));
                                              rt::test::click(d->cb_yes);
                                              return QString();
                                          });
                 },
                 [](const Model &m, const QString &role) {
                     if (!holds(m, Right::ManageUsers, role))
                         return kNoRight;
                     // Allowed, the account is added without a word.
                     return holds(m, Right::ManageSuperUsers, role) ? QString() : kOnlySuper;
                 }});

    // ---- the division's set-up and wizard ---------------------------------------------------
    c.push_back({"w_setup_class: 确定", {Right::ChangeData},
                 [this] {
                     return openByName(QStringLiteral("w_setup_class"),
                                       [&](rt::Window *w) { return editable(static_cast<w_setup_class *>(w)->pb_ok->isVisible()); });
                 },
                 either(Right::ChangeData, kEditable, kReadOnly)});
    c.push_back({"w_setup_kskm: 确定", {Right::ChangeData},
                 [this] {
                     return openByName(QStringLiteral("w_setup_kskm"),
                                       [&](rt::Window *w) { return editable(static_cast<w_setup_kskm *>(w)->pb_ok->isVisible()); });
                 },
                 either(Right::ChangeData, kEditable, kReadOnly)});
    c.push_back({"w_setup_tiao: 确定", {Right::ChangeData},
                 [this] {
                     return openByName(QStringLiteral("w_setup_tiao"),
                                       [&](rt::Window *w) { return editable(static_cast<w_setup_tiao *>(w)->pb_ok->isVisible()); });
                 },
                 either(Right::ChangeData, kEditable, kReadOnly)});
    c.push_back({"w_setup_sort: 确定", {Right::ChangeData},
                 [this] {
                     return openByName(QStringLiteral("w_setup_sort"),
                                       [&](rt::Window *w) { return editable(static_cast<w_setup_sort *>(w)->pb_ok->isVisible()); });
                 },
                 either(Right::ChangeData, kEditable, kReadOnly)});
    c.push_back({"w_code_brow: 添加", {Right::ChangeData},
                 [this] {
                     return openByName(QStringLiteral("w_code_brow"),
                                       [&](rt::Window *w) { return editable(static_cast<w_code_brow *>(w)->cb_add->isEnabled()); });
                 },
                 either(Right::ChangeData, kEditable, kReadOnly)});
    c.push_back({"w_code_brow: 修改", {Right::ChangeData},
                 [this] {
                     return openByName(QStringLiteral("w_code_brow"),
                                       [&](rt::Window *w) { return editable(static_cast<w_code_brow *>(w)->cb_modify->isEnabled()); });
                 },
                 either(Right::ChangeData, kEditable, kReadOnly)});
    c.push_back({"w_varn_guide: 下一步", {Right::ChangeData},
                 [this] {
                     return openByName(QStringLiteral("w_varn_guide"),
                                       [&](rt::Window *w) { return editable(static_cast<w_varn_guide *>(w)->pb_next->isVisible()); });
                 },
                 either(Right::ChangeData, kEditable, kReadOnly)});

    // ---- the display plan editor ---------------------------------------------------------------
    c.push_back({"w_show_column: 设为默认", {Right::ChangeData},
                 [this] {
                     rt::DataStore target;
                     target.setDataObject(QStringLiteral("dw_user_brow"));
                     return windowOutcome(QStringLiteral("w_show_column"),
                                          [&] { rt::openWithParm(QStringLiteral("w_show_column"), &target); },
                                          [&](rt::Window *w) { return editable(static_cast<w_show_column *>(w)->cb_save->isEnabled()); });
                 },
                 either(Right::ChangeData, kEditable, kReadOnly)});

    // ---- the student list ---------------------------------------------------------------------
    c.push_back({"uo_varn_xsxx: 保存", {Right::ChangeData},
                 [this] { return inStudentList([&](uo_varn_xsxx *l) { return editable(l->p_save->isEnabled()); }); },
                 either(Right::ChangeData, kEditable, kReadOnly)});
    c.push_back({"uo_varn_xsxx: 文件/导入数据", {Right::Import},
                 [this] {
                     return inStudentList([](uo_varn_xsxx *l) {
                         return entryState(popupEntries([l] { rt::test::click(l->p_files); }), QStringLiteral("导入数据"));
                     });
                 },
                 either(Right::Import, kEditable, kReadOnly)});
    auto gridPopup = [this](const QString &caption) {
        return inStudentList([caption](uo_varn_xsxx *l) {
            return entryState(popupEntries([l] {
                                  l->dw_1->widget()->show();
                                  const QRect r = l->dw_1->objectPixelRect(QStringLiteral("name"), 1);
                                  rt::test::rightClick(l->dw_1->control(),
                                                       QPoint(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y())));
                              }),
                              caption);
        });
    };
    c.push_back({"uo_varn_xsxx: 编辑/添加", {Right::ChangeData}, [=] { return gridPopup(QStringLiteral("添加")); },
                 either(Right::ChangeData, kEditable, kReadOnly)});
    c.push_back({"uo_varn_xsxx: 编辑/替换", {Right::Replace}, [=] { return gridPopup(QStringLiteral("替换")); },
                 either(Right::Replace, kEditable, kReadOnly)});
    c.push_back({"w_replace: 替换", {Right::Replace},
                 [this] {
                     return inStudentList([this](uo_varn_xsxx *l) {
                         return windowOutcome(QStringLiteral("w_replace"), [l] { l->triggerEvent(QStringLiteral("ue_replace")); },
                                              [](rt::Window *w) {
                                                  auto *r = static_cast<w_replace *>(w);
                                                  return r->pb_replace->isEnabled() ? kEditable : kReadOnly;
                                              });
                     });
                 },
                 either(Right::Replace, kEditable, kReadOnly)});
    return c;
}

// Tries every check that asks one of `rights`, for every role, against the
// model of the rights.
void tryChecks(std::vector<Check> &checks, const Model &m, const std::vector<Right> &rights, const char *when)
{
    for (Check &c : checks) {
        bool asks = false;
        for (Right r : rights)
            for (Right a : c.asks)
                asks = asks || a == r;
        if (!asks)
            continue;
        for (const QString &role : kRoles) {
            gs_userstatus = role;
            EXPECT_EQ(c.run(), c.expect(m, role)) << c.handler << ", role \"" << role.toStdString() << "\", " << when;
        }
    }
    gs_userstatus.clear();
}

TEST_F(Rights, EveryWindowThatChecksARoleFollowsTheTableRowByRow)
{
    std::vector<Check> all = checks();
    const std::vector<session::RightRow> &table = session::rights();
    ASSERT_EQ(table.size(), kRules.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const session::RightRow row = table.at(i);
        SCOPED_TRACE(row.name.toStdString());
        // The rows come in the order of the rights.
        EXPECT_EQ(int(row.right), int(i));
        ASSERT_TRUE(kRules.count(row.right));
        // The row is the program's rule.
        EXPECT_EQ(row.roles, kRules.at(row.right));
        for (const QString &role : kRoles)
            EXPECT_EQ(session::may(row.right, role), holds(kRules, row.right, role)) << role.toStdString();
        // Some window asks for it.
        bool asked = false;
        for (const Check &c : all)
            for (Right a : c.asks)
                asked = asked || a == row.right;
        EXPECT_TRUE(asked) << "no window asks for " << row.name.toStdString();

        // Every window that asks for the right does what the row says.
        tryChecks(all, kRules, {row.right}, "as the table is");

        // The row turned around: the right goes to the roles that lacked it.
        Model turned = kRules;
        QStringList others;
        for (const QString &role : kRoles)
            if (!role.isEmpty() && !kRules.at(row.right).contains(role))
                others << role;
        turned[row.right] = others;
        session::test::setRoles(row.right, others);
        tryChecks(all, turned, {row.right}, "with the row turned around");
        session::test::resetRights();
    }
}

std::vector<SecondCheck> Rights::secondChecks()
{
    std::vector<SecondCheck> c;
    const QString none = QString();
    auto byName = [](const QString &cls) { return [cls] { rt::open(cls); }; };

    // ---- maintenance -------------------------------------------------------------------
    // An allowed backup, restore or clearing asks first; the question's
    // default answer, No, is taken.
    const QString kLong = QStringLiteral("数据库备份可能需要很长时间,会暂时停止您的前台软件运行,确认继续吗?");
    const QString bak = inst.dir() + QStringLiteral("/second.BAK");
    c.push_back({"w_backupdatabase: 确定", Right::Backup, QStringLiteral("w_backupdatabase"), byName(QStringLiteral("w_backupdatabase")),
                 [bak](rt::Window *w) {
                     auto *b = static_cast<w_backupdatabase *>(w);
                     rt::test::type(b->sle_file, bak);
                     rt::test::click(b->cb_ok);
                 },
                 [bak] { return QFile::exists(bak) ? kWritten : kNotWritten; }, kLong + QStringLiteral(" / ") + kNotWritten,
                 QStringLiteral("对不起，您没有备份数据库的权限!!!")});
    c.push_back({"w_restoredatabase: 确定", Right::Restore, QStringLiteral("w_restoredatabase"), byName(QStringLiteral("w_restoredatabase")),
                 [bak](rt::Window *w) {
                     auto *r = static_cast<w_restoredatabase *>(w);
                     rt::test::type(r->sle_1, bak);
                     rt::test::click(r->cb_2);
                 },
                 [] { return value(QStringLiteral("SELECT count(*) FROM fb_xsxx")); }, kLong + QStringLiteral(" / ") + kNotWritten,
                 QStringLiteral("对不起，您没有恢复数据库的权限!!!")});
    c.push_back({"w_clean_data: 清除", Right::Clear, QStringLiteral("w_clean_data"), byName(QStringLiteral("w_clean_data")),
                 [](rt::Window *w) {
                     auto *d = static_cast<w_clean_data *>(w);
                     for (long r = 1; r <= d->dw_1->rowCount(); ++r)
                         if (d->dw_1->getItemString(r, QStringLiteral("pbt_tnam")).trimmed().toLower() == QLatin1String("fb_xsxx"))
                             d->dw_1->setItem(r, QStringLiteral("pbd_fitl"), QStringLiteral("N"));   // ticked
                     rt::test::click(d->cb_clean);
                 },
                 [] { return value(QStringLiteral("SELECT count(*) FROM fb_xsxx")); }, QStringLiteral("确实要清除以下数据吗???\n学生信息（fb_xsxx）\n数据清除后不可恢复!!! / ") + kNotWritten,
                 QStringLiteral("对不起，您没有清除数据的权限!!!")});
    c.push_back({"w_import: 确定", Right::Import, QStringLiteral("w_import"),
                 [this] {
                     const QString file = inst.dir() + QStringLiteral("/second.txt");
                     QFile f(file);
                     if (f.open(QIODevice::WriteOnly))
                         f.write(rt::toAnsi(QStringLiteral("3\t王五\t1\r\n")));
                     f.close();
                     rt::DataStore list;
                     list.setDataObject(QStringLiteral("dw_varn_brow"));
                     list.setTransObject(&sqlca);
                     list.retrieve();
                     gs_parm = file;
                     rt::openWithParm(QStringLiteral("w_import"), &list);
                 },
                 [](rt::Window *w) {
                     // An allowed import asks about the short line; it is answered No.
                     if (session::may(Right::Import))
                         rt::test::answerMessageBox(2);
                     rt::test::click(static_cast<w_import *>(w)->pb_ok);
                 },
                 [] { return value(QStringLiteral("SELECT count(*) FROM fb_xsxx")); }, QStringLiteral("文件中有些行的字段数与导入的列不符：\n第 1 行的字段少于导入的 24 列，缺少的列将为空。\n是否继续导入？ / ")
                     + kNotWritten,
                 QStringLiteral("对不起，您没有导入数据的权限!!!")});

    // ---- users ---------------------------------------------------------------------------------
    // The user manager's operations on the account of 一般用户 li.
    auto onAccount = [](const QString &name, rt::CommandButton *w_user_manager::*button, bool answerNo) {
        return [name, button, answerNo](rt::Window *w) {
            auto *m = static_cast<w_user_manager *>(w);
            const long r = rowOf(m->dw1, name);
            m->dw1->selectRow(0, false);
            m->dw1->setRow(r);
            m->dw1->selectRow(r, true);
            // An allowed delete, or suspending a 超级用户, asks first; it is answered No.
            const bool super = name != QLatin1String("li");
            if (answerNo && session::may(Right::ManageUsers) && (!super || session::may(Right::ManageSuperUsers)))
                rt::test::answerMessageBox(2);
            rt::test::click(m->*button);
        };
    };
    const auto account = [](const char *name) {
        return [name] {
            const QString where = QStringLiteral(" FROM sys_user WHERE username = '%1'").arg(QLatin1String(name));
            return value(QStringLiteral("SELECT count(*)") + where) + QLatin1Char('|') + value(QStringLiteral("SELECT usertag") + where) +
                   QLatin1Char('|') + value(QStringLiteral("SELECT password") + where);
        };
    };
    const auto liAccount = account("li");
    const auto setPassword = [](rt::Window *w) {
        static int n = 0;
        auto *p = static_cast<w_setup_password *>(w);
        const QString pw = QStringLiteral("new%1").arg(++n);
        rt::test::type(p->sle_2, pw);
        rt::test::type(p->sle_3, pw);
        rt::test::click(p->cb_ok);
    };
    c.push_back({"w_user_manager: 暂停", Right::ManageUsers, QStringLiteral("w_user_manager"), byName(QStringLiteral("w_user_manager")),
                 onAccount(QStringLiteral("li"), &w_user_manager::cb_stop, false), liAccount, kWritten, kNoRight});
    c.push_back({"w_user_manager: 删除", Right::ManageUsers, QStringLiteral("w_user_manager"), byName(QStringLiteral("w_user_manager")),
                 onAccount(QStringLiteral("li"), &w_user_manager::cb_delete, true), liAccount,
                 QStringLiteral("确认删除选定的用户吗？") + QStringLiteral(" / ") + kNotWritten, kNoRight});
    c.push_back({"w_setup_password: 确定", Right::ManageUsers, QStringLiteral("w_setup_password"),
                 [] { rt::openWithParm(QStringLiteral("w_setup_password"), QStringLiteral("li")); },
                 setPassword,
                 // Refused, the window stores nothing and says the update failed.
                 liAccount, kWritten, QStringLiteral("数据更新失败!!!")});
    // The accounts of a 超级用户, tried against a 系统管理员, who manages
    // the other users.
    c.push_back({"w_user_manager: 暂停 a 超级用户", Right::ManageSuperUsers, QStringLiteral("w_user_manager"),
                 byName(QStringLiteral("w_user_manager")), onAccount(QStringLiteral("zhao"), &w_user_manager::cb_stop, true),
                 account("zhao"), QStringLiteral("确定停止吗？停止后您将不能管理其它用户。 / ") + kNotWritten, kOnlySuper, {}, kManager,
                 {Right::ManageUsers}});
    c.push_back({"w_setup_password: 确定 for a 超级用户", Right::ManageSuperUsers, QStringLiteral("w_setup_password"),
                 [] { rt::openWithParm(QStringLiteral("w_setup_password"), QStringLiteral("zhao")); }, setPassword, account("zhao"),
                 kWritten, QStringLiteral("数据更新失败!!!"), {}, kManager, {Right::ManageUsers}});

    // ---- the division ------------------------------------------------------------------------------
    c.push_back({"w_setup_class: 确定", Right::ChangeData, QStringLiteral("w_setup_class"), byName(QStringLiteral("w_setup_class")),
                 [](rt::Window *w) {
                     static int n = 10;
                     auto *s = static_cast<w_setup_class *>(w);
                     s->em_1->setText(QString::number(++n));
                     rt::test::click(s->pb_ok);
                 },
                 [] { return value(QStringLiteral("SELECT bjs FROM fb_bjs")); }, kWritten, none});
    // The lists of the set-up windows share one save.
    c.push_back({"w_setup_tiao: 确定", Right::ChangeData, QStringLiteral("w_setup_tiao"), byName(QStringLiteral("w_setup_tiao")),
                 [](rt::Window *w) {
                     static int n = 0;
                     auto *t = static_cast<w_setup_tiao *>(w);
                     for (long r = 1; r <= t->dw_1->rowCount(); ++r)
                         if (t->dw_1->getItemString(r, QStringLiteral("bh")).trimmed() == QLatin1String("1"))
                             t->dw_1->setItem(r, QStringLiteral("tjm"), QStringLiteral("条件%1").arg(++n));
                     rt::test::click(t->pb_ok);
                 },
                 [] { return value(QStringLiteral("SELECT tjm FROM fb_tiao WHERE bh = 1")); }, kWritten, none});
    // The code list on the category 城乡 and its value 城镇.
    const auto onTown = [](rt::Window *w) {
        auto *b = static_cast<w_code_brow *>(w);
        for (long r = 1; r <= b->dw_1->rowCount(); ++r)
            if (b->dw_1->getItemString(r, "pbv_name") == QStringLiteral("城乡")) {
                b->dw_1->setRow(r);
                b->dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(r)});
            }
        b->dw_2->setRow(1);
        b->dw_2->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(1)});
    };
    const auto codes = [] { return value(QStringLiteral("SELECT count(*) FROM sys_code")); };
    // An allowed delete asks first; the question's default answer, No, is taken.
    c.push_back({"w_code_brow: 删除", Right::ChangeData, QStringLiteral("w_code_brow"), byName(QStringLiteral("w_code_brow")),
                 [](rt::Window *w) { rt::test::click(static_cast<w_code_brow *>(w)->cb_delete); }, codes,
                 QStringLiteral("确定要删除“城镇”吗？ / ") + kNotWritten, none, onTown});
    // The entry window opened by 添加 asks again at 确定.
    c.push_back({"w_code_add: 确定", Right::ChangeData, QStringLiteral("w_code_brow"), byName(QStringLiteral("w_code_brow")),
                 [](rt::Window *w) {
                     auto *b = static_cast<w_code_brow *>(w);
                     rt::test::onOpen(QStringLiteral("w_code_add"), [](rt::Window *e) {
                         static int n = 0;
                         auto *a = static_cast<w_code_add *>(e);
                         rt::test::type(a->sle_1, QStringLiteral("乡村%1").arg(++n));
                         rt::test::click(a->cb_yes);
                         if (a->isOpen())
                             rt::closeWindow(a);
                     });
                     rt::test::click(b->cb_add);
                     rt::test::clearOnOpen(QStringLiteral("w_code_add"));
                 },
                 codes, kWritten, none, onTown});
    // The guide's steps to its end: 完成 saves the division, asked again.
    c.push_back({"w_varn_guide: 完成", Right::ChangeData, QStringLiteral("w_varn_guide"), byName(QStringLiteral("w_varn_guide")),
                 [](rt::Window *w) {
                     auto *g = static_cast<w_varn_guide *>(w);
                     for (int i = 0; i < 6 && g->isOpen(); ++i)
                         rt::test::click(g->pb_next);
                 },
                 // (the division comes out the same each time: the classes
                 // are read and then emptied, so each run shows its own)
                 [] {
                     const QString classes = value(QStringLiteral("SELECT count(class) FROM fb_xsxx"));
                     rt::sql::execute(sqlca, QStringLiteral("UPDATE fb_xsxx SET class = NULL, fzbh = NULL"));
                     sqlca.commit();
                     return classes;
                 },
                 kWritten, none});
    return c;
}

// The checks made again, on either engine: on PostgreSQL sqlca goes to a
// database of its own on the test run's server, made from the same fixture.
class SecondChecks : public Rights, public ::testing::WithParamInterface<rt::Transaction::Engine> {
protected:
    void SetUp() override
    {
        Rights::SetUp();
        if (GetParam() != rt::Transaction::Engine::PostgreSQL)
            return;
        db = std::make_unique<rt::test::ScratchDatabase>(GetParam());
        if (!db->skipReason().isEmpty())
            GTEST_SKIP() << db->skipReason().toStdString();
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        for (const QString &s : kFixture)
            ASSERT_NE(rt::sql::execute(db->transaction(), s), -1) << s.toStdString() << ": " << db->transaction().SQLErrText.toStdString();
        ASSERT_EQ(db->transaction().commit(), 0);
        sqlca.disconnect();
        db->configure(sqlca);
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        sqlca.AutoCommit = false;
    }
    void TearDown() override
    {
        Rights::TearDown();
        if (db && sqlca.isConnected())
            sqlca.disconnect();
        db.reset();
    }

    std::unique_ptr<rt::test::ScratchDatabase> db;
};

// Each check made again in an open window, with what happens to the role
// or the table while the window is open.
TEST_P(SecondChecks, ChecksMadeAgainInAnOpenWindowAskTheTable)
{
    struct Change {
        const char *what;
        std::function<void(const SecondCheck &)> apply;
        bool allowed;
    };
    const std::vector<Change> changes = {
        {"nothing changes", [](const SecondCheck &) {}, true},
        {"the user takes a role without the right", [](const SecondCheck &c) { gs_userstatus = c.without; }, false},
        {"the right is taken from the role", [](const SecondCheck &c) { session::test::setRoles(c.right, {}); }, false},
        {"the right goes to 普通操作员 only, who is now logged in",
         [](const SecondCheck &c) {
             session::test::setRoles(c.right, {kOperator});
             for (Right r : c.also)
                 session::test::setRoles(r, {kOperator});
             gs_userstatus = kOperator;
         },
         true},
    };
    for (SecondCheck &c : secondChecks()) {
        for (const Change &ch : changes) {
            gs_userstatus = kSuper;
            const QString before = c.state();
            QString after;
            const QString seen = windowOutcome(c.cls, c.open, [&](rt::Window *w) {
                if (c.ready)
                    c.ready(w);
                rt::test::clearMessageBoxes();
                ch.apply(c);
                c.act(w);
                return QString();
            });
            after = c.state();
            session::test::resetRights();
            QStringList outcome;
            if (!seen.isEmpty())
                outcome << seen;
            outcome << (after == before ? kNotWritten : kWritten);
            QStringList refused;
            if (!c.refused.isEmpty())
                refused << c.refused;
            refused << kNotWritten;
            EXPECT_EQ(outcome.join(QStringLiteral(" / ")), ch.allowed ? c.allowed : refused.join(QStringLiteral(" / ")))
                << c.handler << ", " << ch.what;
        }
    }
    gs_userstatus.clear();
}

INSTANTIATE_TEST_SUITE_P(Engines, SecondChecks,
                         ::testing::Values(rt::Transaction::Engine::SQLite, rt::Transaction::Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<rt::Transaction::Engine> &i) {
                             return std::string(i.param == rt::Transaction::Engine::PostgreSQL ? "PostgreSQL" : "SQLite");
                         });

} // namespace
