// w_user_add: adding and modifying a user.
#include "users/w_user_add.h"

#include "runtime/core/error.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/dwbase.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "users/password.h"
#include "session/uo_function.h"
#include "users/user_layout.h"
#include "users/user_rights.h"

#include <QKeySequence>
#include <QShortcut>

#include <optional>

// Adds or modifies one account through the caller's user list, which arrives as the open parameter
// and is kept in iw_win. Opening checks the rights and, when modifying, copies the current row
// into the entries and remembers its login name in iw_username. Confirming validates the entries,
// writes them into a row of the list and saves the list through sqlca; a failure is undone in the
// list and the dialog stays open. After adding, the dialog clears itself for the next account,
// while after modifying it closes with the new name.
RT_REGISTER_CLASS(w_user_add, Window);

namespace {
// Shown in both password fields when modifying, because the stored hash cannot be turned back into
// a password. It counts as an entry only once iw_modify is set.
const QString kMask = QStringLiteral("**********");
const QString kInUse = QStringLiteral("使用中");
const QString kUnauthorised = QStringLiteral("未授权");
const QString kSuspended = QStringLiteral("暂停使用");
constexpr long kNavy = 8388608;        // RGB(0, 0, 128)
constexpr long kWindowText = 33554432;

// Centres the text beside an 88 high entry at the same y: 12 above, 64 of label, 12 below. For y
// 84 the label covers 96 to 160 and the entry 84 to 172.
rt::StaticText *label(rt::Object *page, const char *name, const char *text, int x, int y, long colour, bool enabled)
{
    auto *st = new rt::StaticText(page, QString::fromUtf8(name));
    st->place(x, y + 12, 310, 64);
    st->setText(QString::fromUtf8(text));
    st->setFont(users::kFace);
    st->setTextColor(colour);
    st->setEnabled(enabled);
    return st;
}

rt::SingleLineEdit *edit(rt::Object *page, const char *name, int x, int y, int w, int limit, bool password)
{
    auto *sle = new rt::SingleLineEdit(page, QString::fromUtf8(name));
    sle->place(x, y, w, 88);
    sle->setLimit(limit);
    sle->setPassword(password);
    sle->setFont(users::kFace);
    return sle;
}

// Sorting is off, so items keep the order in which they are added. Only a list without free typing
// gets a scroll bar.
rt::DropDownListBox *list(rt::Object *page, const char *name, int x, int y, bool allowEdit)
{
    auto *ddlb = new rt::DropDownListBox(page, QString::fromUtf8(name));
    ddlb->place(x, y, 480, 400);
    ddlb->setAllowEdit(allowEdit);
    ddlb->setSorted(false);
    ddlb->setVScrollBar(!allowEdit);
    ddlb->setFont(users::kFace);
    return ddlb;
}
} // namespace

// Turns the state shown in the list into the stored tag. Any text other than the two named states
// becomes U.
QString w_user_add::tagOfState(const QString &stateText)
{
    if (stateText == kUnauthorised)
        return QStringLiteral("R");
    if (stateText == kSuspended)
        return QStringLiteral("S");
    return QStringLiteral("U");
}

// The reverse of tagOfState, but it ignores letter case and shows an empty or unknown tag as 使用中.
// Saving such a row therefore writes U: a tag "s" comes back as S, a tag "" as U.
QString w_user_add::stateOfTag(const QString &usertag)
{
    const QString tag = rt::upper(usertag);
    if (tag == QLatin1String("R"))
        return kUnauthorised;
    if (tag == QLatin1String("S"))
        return kSuspended;
    return kInUse;
}

w_user_add::w_user_add(rt::Object *parent) : rt::Window(parent)
{
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("用户"));
    setControlMenu(true);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    resize(1925, 1028);

    tab_1 = new rt::Tab(this, QStringLiteral("tab_1"));
    tab_1->setTabOrder(10);   // the page's entries, then the buttons
    tab_1->place(27, 20, 1861, 788);
    tab_1->setFont(users::kFace);
    tabpage_1 = new rt::TabPage(tab_1, QStringLiteral("tabpage_1"));
    tabpage_1->setText(QStringLiteral(" 用户信息"));
    tabpage_1->setPowerTipText(QStringLiteral("用户信息"));

    gb_2 = new rt::GroupBox(tabpage_1, QStringLiteral("gb_2"));
    gb_2->place(23, 12, 1792, 652);
    gb_2->setFont(users::kFace);

    // Left column: name, role, password; right column: full name, state,
    // confirmation; the description across both.
    st_1 = label(tabpage_1, "st_1", "用 户 名：", 55, 84, kNavy, false);
    sle_1 = edit(tabpage_1, "sle_1", 370, 84, 480, 30, false);
    sle_1->setAutoHScroll(false);
    sle_1->setTabOrder(10);
    st_6 = label(tabpage_1, "st_6", "真实姓名：", 910, 84, kNavy, true);
    ddlb_2 = list(tabpage_1, "ddlb_2", 1225, 84, true);
    ddlb_2->setLimit(30);   // as sys_user.truename holds
    ddlb_2->setTabOrder(20);
    st_2 = label(tabpage_1, "st_2", "用户身份：", 55, 212, kWindowText, false);
    ddlb_1 = list(tabpage_1, "ddlb_1", 370, 212, false);
    ddlb_1->addItem(users::kSuperUser);
    ddlb_1->addItem(users::kPlainUser);
    ddlb_1->setText(users::kPlainUser);
    ddlb_1->setTabOrder(30);
    st_7 = label(tabpage_1, "st_7", "用户状态：", 910, 212, kWindowText, true);
    ddlb_3 = list(tabpage_1, "ddlb_3", 1225, 212, false);
    ddlb_3->addItem(kInUse);
    ddlb_3->addItem(kUnauthorised);
    ddlb_3->addItem(kSuspended);
    ddlb_3->setText(kInUse);
    ddlb_3->setTabOrder(40);
    st_5 = label(tabpage_1, "st_5", "描    述：", 55, 340, kWindowText, false);
    sle_2 = edit(tabpage_1, "sle_2", 370, 340, 1335, 30, false);
    sle_2->setText(QStringLiteral("拥有授权模块的数据操作权限。"));
    sle_2->setTabOrder(50);
    st_3 = label(tabpage_1, "st_3", "密    码：", 55, 468, kNavy, false);
    sle_3 = edit(tabpage_1, "sle_3", 370, 468, 480, 50, true);
    sle_3->setTabOrder(60);
    st_4 = label(tabpage_1, "st_4", "确认密码：", 910, 468, kNavy, false);
    sle_4 = edit(tabpage_1, "sle_4", 1225, 468, 480, 50, true);
    sle_4->setTabOrder(70);

    cb_yes = new rt::CommandButton(this, QStringLiteral("cb_yes"));
    cb_yes->place(1207, 836, 320, 96);
    cb_yes->setText(QStringLiteral("确定"));
    cb_yes->setDefault(true);
    cb_yes->setTabOrder(80);
    cb_yes->setFont(users::kFace);
    cb_cancel = new rt::CommandButton(this, QStringLiteral("cb_cancel"));
    cb_cancel->place(1568, 836, 320, 96);
    cb_cancel->setText(QStringLiteral("取消"));
    cb_cancel->setCancel(true);
    cb_cancel->setTabOrder(90);
    cb_cancel->setFont(users::kFace);

    // The entries' access keys.
    if (QWidget *w = widget()) {
        const std::pair<const char *, rt::DragObject *> keys[] = {
            {"Alt+N", sle_1}, {"Alt+R", ddlb_1}, {"Alt+D", sle_2}, {"Alt+P", sle_3}, {"Alt+Y", sle_4}};
        for (const auto &[key, target] : keys) {
            auto *sc = new QShortcut(QKeySequence(QString::fromLatin1(key)), w);
            // The shortcut belongs to the window's widget, not to the entry it serves. The guarded
            // pointer becomes null if the entry is destroyed first, and the key then does nothing.
            QPointer<rt::DragObject> t(target);
            QObject::connect(sc, &QShortcut::activated, w, [t] {
                if (t)
                    t->setFocus();
            });
        }
    }

    on(QStringLiteral("open"), [this] { openScript(); });
    ddlb_1->on(QStringLiteral("selectionchanged"), [this] { rolePicked(); });
    // Both password fields set the flag, so touching either one makes writeRow hash the entry
    // again when modifying.
    sle_3->on(QStringLiteral("editchanged"), [this] { iw_modify = true; });
    sle_4->on(QStringLiteral("editchanged"), [this] { iw_modify = true; });
    cb_yes->on(QStringLiteral("clicked"), [this] { yesClicked(); });
    cb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

// Access to the list for the other methods. The pointer is checked on each call and a missing list
// raises the null object error, so callers use the result without a test of their own.
rt::DWBase *w_user_add::grid() const
{
    if (!iw_win)
        rt::throwNullObject(QStringLiteral("iw_win"));
    return iw_win.data();
}

// Shows the reason and then moves the focus to the entry to correct. Null is passed where no entry
// is at fault.
void w_user_add::refuse(const QString &text, rt::DragObject *focus)
{
    rt::messageBox(users::messageTitle(), text, rt::Exclamation);
    if (focus)
        focus->setFocus();
}

void w_user_add::openScript()
{
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(this);
    QObject *parm = rt::message().PowerObjectParm.data();
    // The list may be a visible control or another DWBase object, so both conversions are tried. A
    // parameter that is neither leaves iw_win null, and grid() raises the error at its first use.
    if (rt::DataWindowControl *dw = rt::DataWindowControl::fromObject(parm))
        iw_win = dw;
    else
        iw_win = qobject_cast<rt::DWBase *>(parm);
    iw_stat = gs_parm;

    if (!session::may(session::Right::ManageUsers)) {
        refuse(users::kNoRightToManage, nullptr);
        rt::closeWindow(this);
        return;
    }

    const QString quote = QStringLiteral("\"");
    if (isAdd()) {
        setTitle(quote + QStringLiteral("添加") + quote + QStringLiteral("用户"));
        cb_yes->setText(QStringLiteral("添加"));
    } else {
        setTitle(quote + QStringLiteral("修改") + quote + QStringLiteral("用户"));
        rt::DWBase *dw = grid();
        const long row = dw->getRow();
        // Rows count from 1, so a smaller number means that no row is current and there is nothing
        // to modify.
        if (row < 1) {
            rt::closeWindow(this);
            return;
        }
        // Judged by the role stored in the row, before any entry is filled. checkEntries later
        // judges the role chosen in the dialog, so both the old and the new role are covered.
        if (!users::mayChangeAccount(dw->getItemString(row, "userstatus"))) {
            refuse(users::kOnlySuperUser, nullptr);
            rt::closeWindow(this);
            return;
        }
        sle_1->setText(dw->getItemString(row, "username"));
        ddlb_2->setText(dw->getItemString(row, "truename"));
        ddlb_1->setText(dw->getItemString(row, "userstatus"));
        sle_2->setText(dw->getItemString(row, "describe"));
        ddlb_3->setText(stateOfTag(dw->getItemString(row, "usertag")));
        // The name as it was at opening. It identifies the row later, even after sle_1 has been
        // changed to a new name.
        iw_username = sle_1->text();
        sle_3->setText(kMask);
        sle_4->setText(kMask);
        // Reset after the mask is filled in, so an editchanged raised by those two calls cannot
        // make the mask count as a new password.
        iw_modify = false;
    }
    sle_1->setFocus();
}

// Replaces the description with the standard text of the chosen role, overwriting what was typed.
// The password labels turn navy for 超级用户 and black for the plain role, for which checkEntries
// accepts an empty password.
void w_user_add::rolePicked()
{
    const QString role = rt::trim(ddlb_1->text());
    if (role == users::kSuperUser) {
        sle_2->setText(QStringLiteral("拥有系统管理及授权模块的数据操作权限。"));
        st_3->setTextColor(kNavy);
        st_4->setTextColor(kNavy);
    } else if (role == users::kPlainUser) {
        sle_2->setText(QStringLiteral("只有查看数据的权限。"));
        st_3->setTextColor(0);
        st_4->setTextColor(0);
    }
}

// Runs before anything in the list is touched, so a refusal needs no undo. It stops at the first
// failed check, with one message and the focus on the entry concerned.
bool w_user_add::checkEntries()
{
    if (!session::may(session::Right::ManageUsers)) {
        refuse(users::kNoRightToManage, nullptr);
        return false;
    }
    if (rt::trim(sle_1->text()).isEmpty()) {
        refuse(QStringLiteral("用户名不能为空，请重新输入!!!"), sle_1);
        return false;
    }
    std::optional<long> ll_count;
    const long code = rt::sql::selectInto(sqlca, QStringLiteral("SELECT count(*) FROM sys_user WHERE username = :username"),
                                          {sle_1->text()}, {ll_count});
    if (code != 0) {
        refuse(users::kDatabaseError + sqlca.SQLErrText, sle_1);
        return false;
    }
    // An unchanged name finds its own row and must pass: modifying li and keeping li gives count 1
    // but equals iw_username. Changing it to an existing ma also gives 1 and is refused.
    if (ll_count.value_or(0) > 0 && sle_1->text() != iw_username) {
        refuse(QStringLiteral("用户名不能重复，请重新输入"), sle_1);
        return false;
    }
    if (rt::trim(ddlb_2->text()).isEmpty()) {
        refuse(QStringLiteral("真实姓名不能为空，请重新输入!!!"), ddlb_2);
        return false;
    }
    // When modifying, the untouched mask is not blank and passes here.
    if (rt::trim(sle_3->text()).isEmpty() && ddlb_1->text() != users::kPlainUser) {
        refuse(QStringLiteral("密码不能为空，请重新输入!!!"), sle_3);
        return false;
    }
    // The confirmation is what is stored, compared exactly, for every role.
    if (sle_3->text() != sle_4->text()) {
        refuse(QStringLiteral("确认密码错误，请重新确认或输入新密码!!!"), sle_4);
        return false;
    }
    // Stops a manager without the higher right from giving an account the 超级用户 role.
    if (users::isSuperUser(ddlb_1->text()) && !session::may(session::Right::ManageSuperUsers)) {
        refuse(users::kOnlySuperUser, ddlb_1);
        return false;
    }
    if (!isAdd()) {
        // The last 超级用户 in use keeps the role and the state.
        rt::DWBase *dw = grid();
        const long row = modifiedRow();
        if (row > 0 && users::superUserInUse(dw->getItemString(row, "userstatus"), dw->getItemString(row, "usertag"))
            && !users::superUserInUse(ddlb_1->text(), tagOfState(ddlb_3->text()))
            && users::superUsersInUse(dw, dw->getRowIdFromRow(row)) < 1) {
            // If the role entered is still 超级用户, it must be the state that takes the account out
            // of use, so the focus goes to the state list; otherwise it goes to the role.
            refuse(users::kKeepOneSuperUser, users::isSuperUser(ddlb_1->text()) ? static_cast<rt::DragObject *>(ddlb_3) : ddlb_1);
            return false;
        }
    }
    return true;
}

// Finds the row by the name at opening, because the list's current row may have moved. The current
// row is tried first, then all rows from 1. A match found by the search becomes current; 0 means
// the account is no longer in the list.
long w_user_add::modifiedRow()
{
    rt::DWBase *dw = grid();
    const long current = dw->getRow();
    if (current > 0 && dw->getItemString(current, "username") == iw_username)
        return current;
    const long n = dw->rowCount();
    for (long r = 1; r <= n; ++r) {
        if (dw->getItemString(r, "username") == iw_username) {
            dw->setRow(r);
            return r;
        }
    }
    return 0;
}

// Copies the entries into the list only; yesClicked saves them. It returns false if any value was
// refused or the hash came back empty.
bool w_user_add::writeRow(long row)
{
    rt::DWBase *dw = grid();
    bool ok = dw->setItem(row, "username", sle_1->text()) == 1;
    // The call stands left of ok, so it runs even after an earlier failure. Written the other way
    // round, the first refusal would skip the remaining columns.
    ok = dw->setItem(row, "truename", ddlb_2->text()) == 1 && ok;
    // Without this test, modifying only a full name would hash the ten asterisks of the mask and
    // replace the user's password with them.
    if (isAdd() || iw_modify) {
        const QString ls_password = password::hash(sle_3->text());
        ok = !ls_password.isEmpty() && dw->setItem(row, "password", ls_password) == 1 && ok;
    }
    ok = dw->setItem(row, "userstatus", ddlb_1->text()) == 1 && ok;
    ok = dw->setItem(row, "describe", sle_2->text()) == 1 && ok;
    ok = dw->setItem(row, "usertag", tagOfState(ddlb_3->text())) == 1 && ok;
    return ok;
}

// Brings the list back in line after a failed save. What is done depends on whether the connection
// was lost, since only a working one can supply the rows again.
void w_user_add::undoSave(long row)
{
    rt::DWBase *dw = grid();
    using Failure = rt::Transaction::Failure;
    const Failure failure = sqlca.failure();
    if (failure == Failure::NothingStored || failure == Failure::NotKnown) {
        // Lost with its connection: the list's edits are kept, as the
        // message says, the manager's own among them; only this dialog's
        // new row goes (its entries stay here for 确定 again).
        if (isAdd() && row > 0)
            dw->rowsDiscard(row, row, rt::DWBuffer::Primary);
        return;
    }
    // Reading the rows again drops the rejected edits and an inserted row. When modifying, the
    // account's row is then made current again, as the reload may leave another one selected.
    dw->retrieve();
    if (!isAdd())
        modifiedRow();
}

void w_user_add::yesClicked()
{
    if (!checkEntries())
        return;

    rt::DWBase *dw = grid();
    long row = 0;
    if (isAdd()) {
        row = dw->insertRow(0);
    } else {
        row = modifiedRow();
    }
    QString err;
    // The order matters: a row of 0 is not written, and a row that was not fully written is not
    // saved. In both cases err stays empty, as only saveChanges fills it.
    const bool saved = row > 0 && writeRow(row) && rt::saveChanges(*dw, sqlca, &err) == 1;
    if (!saved) {
        undoSave(row);
        refuse(rt::withDatabaseText(users::kUpdateFailed, err, sqlca), nullptr);
        return;
    }

    if (isAdd()) {
        // The dialog stays open for another account. Role, state and description keep their
        // values, so similar users can be entered in a row.
        sle_1->setText(QString());
        sle_3->setText(QString());
        sle_4->setText(QString());
        ddlb_2->setText(QString());
        dw->setColumn("username");
        // A visible list is scrolled to the new row; any other DWBase just gets it as its current
        // row.
        if (auto *view = qobject_cast<rt::DataWindowControl *>(dw))
            view->scrollToRow(row);
        else
            dw->setRow(row);
        tab_1->selectTab(1);
        sle_1->setFocus();
        return;
    }

    // Compared with the old name, since sle_1 may already hold a new one. When users modify their
    // own account, the session's globals must follow the saved row.
    if (gs_username == iw_username) {
        gs_username = sle_1->text();
        gs_userstatus = ddlb_1->text();
    }
    // Only a successful modification returns the name with this suffix; cancelling closes without
    // a return value.
    rt::closeWithReturn(this, sle_1->text() + QStringLiteral("&&&&&"));
}
