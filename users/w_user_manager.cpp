// w_user_manager: the user manager.
#include "users/w_user_manager.h"

#include "controls/uo_dwsort.h"
#include "runtime/core/registry.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "session/uo_function.h"
#include "users/user_layout.h"
#include "users/user_rights.h"

#include <QList>

RT_REGISTER_CLASS(w_user_manager, Window);

namespace {
const QString kSuspendSuperUser = QStringLiteral("确定停止吗？停止后您将不能管理其它用户。");
const QString kDeleteSuperUser = QStringLiteral("确定删除吗？删除后您将不能管理整个系统。");
const QString kDeleteUsers = QStringLiteral("确认删除选定的用户吗？");
const QString kCannotSuspendLast = QStringLiteral("不能停用最后一个使用中的超级用户!!!");
const QString kCannotDeleteLast = QStringLiteral("不能删除最后一个使用中的超级用户!!!");
} // namespace

w_user_manager::w_user_manager(rt::Object *parent) : rt::Window(parent)
{
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("用户管理"));
    setIcon(QString());
    setControlMenu(true);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    resize(3401, 1532);

    tab_1 = new rt::Tab(this, QStringLiteral("tab_1"));
    tab_1->place(18, 16, 2894, 1396);
    tab_1->setTabOrder(10);   // the list on its page, then the buttons
    tab_1->setFont(users::kFace);
    tabpage_1 = new rt::TabPage(tab_1, QStringLiteral("tabpage_1"));
    tabpage_1->setText(QStringLiteral(" 用户信息"));
    tabpage_1->setPowerTipText(QStringLiteral("用户信息"));
    tabpage_1->setPictureName(QStringLiteral("Custom026!"));

    dw_1 = new uo_dwsort(tabpage_1);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->place(14, 16, 2839, 1256);
    dw_1->setTitle(QStringLiteral("用户资料"));
    dw_1->setHScrollBar(true);
    dw_1->setVScrollBar(true);
    dw_1->setBorder(true);
    dw_1->setTabOrder(10);
    dw_1->setDataObject(QStringLiteral("dw_user_brow"));

    struct ButtonDef {
        rt::CommandButton **button;
        const char *name;
        const char *text;
        int y;
    };
    const ButtonDef buttons[] = {
        {&cb_add, "cb_add", "添加用户(&A)", 48},
        {&cb_modify, "cb_modify", "修改用户(&M)", 164},
        {&cb_delete, "cb_delete", "删除用户(&D)", 280},
        {&cb_setpass, "cb_setpass", "设置密码(&T)", 444},
        {&cb_right, "cb_right", "受权(&U)", 560},
        {&cb_stop, "cb_stop", "停用(&S)", 676},
        {&cb_print, "cb_print", "打印(&P)", 840},
        {&cb_close, "cb_close", "关闭窗口(&C)", 1004},
    };
    int order = 20;
    for (const ButtonDef &b : buttons) {
        auto *cb = new rt::CommandButton(this, QString::fromUtf8(b.name));
        cb->place(2953, b.y, 402, 96);
        cb->setText(QString::fromUtf8(b.text));
        cb->setTabOrder(order);
        cb->setFont(users::kFace);
        order += 10;
        *b.button = cb;
    }
    for (rt::CommandButton *cb : {cb_modify, cb_delete, cb_setpass, cb_right, cb_stop})
        cb->setEnabled(false);
    cb_close->setCancel(true);

    on(QStringLiteral("open"), [this] { openScript(); });
    dw_1->on(QStringLiteral("rowfocuschanged"), [this] { refreshButtons(); });
    dw_1->on(QStringLiteral("doubleclicked"), [this](rt::Args &a) {
        if (a.value(2).toLongLong() > 0)
            cb_modify->triggerEvent(QStringLiteral("clicked"));
    });
    cb_add->on(QStringLiteral("clicked"), [this] {
        gs_parm = QStringLiteral("add");
        rt::openWithParm(QStringLiteral("w_user_add"), dw1);
    });
    cb_modify->on(QStringLiteral("clicked"), [this] {
        if (!dw1 || dw1->getRow() < 1)
            return;
        gs_parm = QStringLiteral("modify");
        rt::openWithParm(QStringLiteral("w_user_add"), dw1);
    });
    cb_setpass->on(QStringLiteral("clicked"), [this] {
        if (!dw1 || dw1->getRow() < 1)
            return;
        rt::openWithParm(QStringLiteral("w_setup_password"), dw1->getItemString(dw1->getRow(), "username"));
    });
    cb_right->on(QStringLiteral("clicked"), [this] { operate(Operation::Authorise); });
    cb_stop->on(QStringLiteral("clicked"), [this] { operate(Operation::SuspendResume); });
    cb_delete->on(QStringLiteral("clicked"), [this] { operate(Operation::Delete); });
    cb_print->on(QStringLiteral("clicked"), [this] { rt::openWithParm(QStringLiteral("w_preview"), dw1); });
    // Edits kept after a save lost with its connection are not dropped at
    // closing without a word: the person is asked, as a list with changes
    // asks (the button here, the close box through closequery).
    cb_close->on(QStringLiteral("clicked"), [this] {
        if (mayClose())
            rt::closeWindow(this);
    });
    on(QStringLiteral("closequery"), [this] { return mayClose() ? 0 : 1; });
}

bool w_user_manager::mayClose()
{
    const auto pending = [this] { return dw1->modifiedCount() > 0 || dw1->deletedCount() > 0; };
    if (!pending())
        return true;
    switch (rt::messageBox(users::messageTitle(), QStringLiteral("数据已修改，是否保存???"), rt::Question, rt::YesNoCancel, 1)) {
    case 1:
        save();
        return !pending();
    case 2:
        return true;
    default:
        return false;
    }
}

bool w_user_manager::mayManage()
{
    if (session::may(session::Right::ManageUsers))
        return true;
    rt::messageBox(users::messageTitle(), users::kNoRightToManage);
    return false;
}

void w_user_manager::openScript()
{
    if (!mayManage()) {
        rt::closeWindow(this);
        return;
    }
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(this);
    dw1 = dw_1;
    dw1->setTransObject(&sqlca);
    dw1->retrieve();
}

void w_user_manager::refreshButtons()
{
    const long row = dw_1->getRow();
    if (row > 0) {
        for (rt::CommandButton *cb : {cb_modify, cb_delete, cb_setpass, cb_stop})
            cb->setEnabled(true);
        const QString tag = dw_1->getItemString(row, "usertag");
        cb_right->setEnabled(tag == QLatin1String("R"));
        cb_stop->setText(tag == QLatin1String("U") ? QStringLiteral("暂停(&S)") : QStringLiteral("恢复(&R)"));
    } else {
        for (rt::CommandButton *cb : {cb_modify, cb_delete, cb_setpass, cb_right, cb_stop})
            cb->setEnabled(false);
    }
}

// What the selection may not hold: another role's 超级用户 accounts, one's
// own account for a delete, and the last 超级用户 in use for a delete.
// (Suspending is checked row by row.) Answers false after telling why.
bool w_user_manager::checkSelection(Operation op)
{
    const QString title = users::messageTitle();
    QList<long> selected;
    const long n = dw1->rowCount();
    for (long r = 1; r <= n; ++r) {
        if (dw1->isSelected(r))
            selected << r;
    }
    for (long r : selected) {
        if (!users::mayChangeAccount(dw1->getItemString(r, "userstatus"))) {
            rt::messageBox(title, users::kOnlySuperUser);
            return false;
        }
    }
    if (op != Operation::Delete)
        return true;
    long inUseSelected = 0;
    for (long r : selected) {
        if (dw1->getItemString(r, "username") == gs_username) {
            rt::messageBox(title, users::kNotOwnAccount);
            return false;
        }
        if (users::superUserInUse(dw1->getItemString(r, "userstatus"), dw1->getItemString(r, "usertag")))
            ++inUseSelected;
    }
    if (inUseSelected > 0 && users::superUsersInUse(dw1) - inUseSelected < 1) {
        rt::messageBox(title, kCannotDeleteLast);
        return false;
    }
    return true;
}

void w_user_manager::operate(Operation op)
{
    if (!dw1 || dw1->getRow() < 1)
        return;
    if (!mayManage() || !checkSelection(op))
        return;
    // A text the grid refuses stops the command before the rows are
    // filtered: it works on the selected rows alone.
    if (dw1->acceptText() != 1)
        return;

    const QString title = users::messageTitle();
    if (op == Operation::Delete) {
        // The question warns whenever a 超级用户 is among the selected rows.
        bool superSelected = false;
        const long n = dw1->rowCount();
        for (long r = 1; r <= n; ++r) {
            if (dw1->isSelected(r) && users::isSuperUser(dw1->getItemString(r, "userstatus")))
                superSelected = true;
        }
        if (rt::messageBox(title, superSelected ? kDeleteSuperUser : kDeleteUsers, rt::Question, rt::YesNo) != 1)
            return;
    }

    dw1->setRedraw(false);
    dw1->setFilter("IsSelected()");
    dw1->filter();

    switch (op) {
    case Operation::Authorise:
        for (long r = 1; r <= dw1->rowCount(); ++r)
            dw1->setItem(r, "usertag", "U");
        break;
    case Operation::SuspendResume:
        for (long r = 1; r <= dw1->rowCount(); ++r) {
            if (dw1->getItemString(r, "usertag") != QLatin1String("U")) {
                dw1->setItem(r, "usertag", "U");
                continue;
            }
            if (users::isSuperUser(dw1->getItemString(r, "userstatus"))) {
                if (users::superUsersInUse(dw1, dw1->getRowIdFromRow(r)) < 1) {
                    rt::messageBox(title, kCannotSuspendLast);
                    continue;
                }
                if (rt::messageBox(title, kSuspendSuperUser, rt::Question, rt::YesNo) != 1)
                    continue;
            }
            dw1->setItem(r, "usertag", "S");
        }
        break;
    case Operation::Delete:
        for (long r = dw1->rowCount(); r >= 1; --r)
            dw1->deleteRow(r);
        break;
    }

    dw1->setFilter("");
    dw1->filter();
    dw1->sort();
    save();
    dw1->setRedraw(true);
}

void w_user_manager::save()
{
    QString err;
    if (rt::saveChanges(*dw1, sqlca, &err) == 1) {
        dw1->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw1->getRow())});
        return;
    }
    using Failure = rt::Transaction::Failure;
    const Failure failure = sqlca.failure();
    // A save lost with its connection keeps its edits, as its message says:
    // nothing of it is stored, or whether it is stored is not known yet
    // (the next save learns that first and never stores it twice). The
    // next operation saves them with its own.
    if (failure == Failure::NothingStored || failure == Failure::NotKnown) {
        rt::messageBox(users::messageTitle(), rt::withDatabaseText(users::kUpdateFailed, err, sqlca));
        return;
    }
    // An earlier save whose outcome was not known is learnt stored: the
    // shared save has read the list again when it carried that save (the
    // edits made since put back), or kept its edits when it did not; its
    // text says which.
    if (failure == Failure::EarlierStored) {
        rt::messageBox(users::messageTitle(), err);
        return;
    }
    // The refused changes are not kept for a later save: the list shows
    // what is stored.
    rt::messageBox(users::messageTitle(), rt::withDatabaseText(users::kUpdateFailed, err, sqlca));
    dw1->retrieve();
}
