// w_change_password: changing one's own password.
#include "users/w_change_password.h"

#include "runtime/core/registry.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "users/password.h"
#include "users/user_layout.h"
#include "users/user_rights.h"

// Builds the dialog in the constructor and does its database work in okClicked, which the OK
// button runs. One press reads the stored password, proves the old one, checks the two new
// entries, then hashes, updates and commits or rolls back. Both statements take the account from
// the global gs_username, so a login must have filled it before. A read error or a refused entry
// leaves the window open; a vanished account, or entries that pass, close it whatever the outcome.
RT_REGISTER_CLASS(w_change_password, Window);

w_change_password::w_change_password(rt::Object *parent) : rt::Window(parent)
{
    users::setupPasswordWindow(this, QStringLiteral("更改密码"), 972);

    const users::Banner banner =
        users::makeBanner(this, users::kPasswordWidth, QStringLiteral("输入旧密码然后输入新密码并确认新密码。"));
    st_1 = banner.st_1;
    p_1 = banner.p_1;
    st_4 = banner.st_4;
    uo_1 = banner.uo_1;

    st_6 = users::makeLabel(this, QStringLiteral("st_6"), QStringLiteral("用户名(&U)："), 236);
    sle_username = users::makeEdit(this, QStringLiteral("sle_username"), 236, 40, false);
    sle_username->setDisplayOnly(true);
    st_2 = users::makeLabel(this, QStringLiteral("st_2"), QStringLiteral("旧密码(&P)："), 344);
    sle_1 = users::makeEdit(this, QStringLiteral("sle_1"), 344, 10, true);
    const users::NewPasswordRows rows = users::makeNewPasswordRows(this, 452, 560);
    st_3 = rows.st_3;
    sle_2 = rows.sle_2;
    st_5 = rows.st_5;
    sle_3 = rows.sle_3;

    const users::PasswordButtons buttons = users::makePasswordButtons(this, 692, 50);
    uo_2 = buttons.uo_2;
    cb_ok = buttons.cb_ok;
    cb_cancel = buttons.cb_cancel;

    // Shows for example li(李明). The text is for display; okClicked binds gs_username itself.
    on(QStringLiteral("open"), [this] {
        sle_username->setText(gs_username + QStringLiteral("(") + gs_truename + QStringLiteral(")"));
        sle_1->setFocus();
    });
    cb_ok->on(QStringLiteral("clicked"), [this] { okClicked(); });
}

void w_change_password::okClicked()
{
    const QString title = users::messageTitle();

    // The old password is proved against what the database keeps now.
    QVariant ls_stored;
    const long code = rt::sql::selectInto(sqlca, QStringLiteral("SELECT password FROM sys_user WHERE username = :gs_username"),
                                          {gs_username}, {ls_stored});
    if (code < 0) {
        rt::messageBox(title, users::kDatabaseError + sqlca.SQLErrText);
        return;
    }
    if (code == 100) {
        // The account is gone: nothing to change.
        rt::messageBox(title, users::kUpdateFailed);
        rt::closeWindow(this);
        return;
    }
    // Only Wrong refuses, so a match against a legacy value passes too. It needs no separate
    // upgrade, since the update below replaces the value.
    if (password::verify(sle_1->text(), users::textOf(ls_stored)) == password::Check::Wrong) {
        rt::messageBox(title, QStringLiteral("旧密码错误，请重新输入!!!"));
        sle_1->setFocus();
        return;
    }
    if (!users::newPasswordConfirmed(title, sle_2, sle_3))
        return;

    const QString ls_password = password::hash(sle_2->text());
    bool stored = false;
    // An empty hash is not written: stored stays false, and the failure message follows.
    if (!ls_password.isEmpty()) {
        rt::sql::execute(sqlca, QStringLiteral("UPDATE sys_user SET password = :ls_password WHERE username = :gs_username"),
                         {ls_password, gs_username});
        // An update that hits no row counts as a failure, as when the account goes away after the
        // SELECT.
        stored = sqlca.SQLCode == 0 && sqlca.SQLNRows > 0;
    }
    QString err;
    // Success needs the commit as well, so stored is taken again from its result.
    stored = rt::commitOrRollback(sqlca, stored, &err) == 1;
    if (stored) {
        rt::messageBox(title, QStringLiteral("您的新密码已被确认，下次登录时请用新密码!!!"));
    } else {
        rt::messageBox(title, rt::withDatabaseText(users::kUpdateFailed, err, sqlca));
    }
    rt::closeWindow(this);
}
