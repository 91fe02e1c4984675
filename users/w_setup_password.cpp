// w_setup_password: setting a user's password.
#include "users/w_setup_password.h"

#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "users/password.h"
#include "users/user_layout.h"
#include "users/user_rights.h"

// Builds a password dialog from shared layout helpers, then works in two steps. The open handler
// keeps the account name from the message parameter and closes the window if the signed-in role
// may not touch that account. The click handler checks and hashes the entry and writes it to the
// row of that name. Rights are tested in both steps, because the account's role may change while
// the window is open.
RT_REGISTER_CLASS(w_setup_password, Window);

w_setup_password::w_setup_password(rt::Object *parent) : rt::Window(parent)
{
    users::setupPasswordWindow(this, QStringLiteral("设置密码"), 892);

    const users::Banner banner = users::makeBanner(this, users::kPasswordWidth, QStringLiteral("输入新密码并确认新密码。"));
    st_1 = banner.st_1;
    p_1 = banner.p_1;
    st_4 = banner.st_4;
    uo_1 = banner.uo_1;

    const users::NewPasswordRows rows = users::makeNewPasswordRows(this, 288, 412);
    st_3 = rows.st_3;
    sle_2 = rows.sle_2;
    st_5 = rows.st_5;
    sle_3 = rows.sle_3;

    const users::PasswordButtons buttons = users::makePasswordButtons(this, 612, 40);
    uo_2 = buttons.uo_2;
    cb_ok = buttons.cb_ok;
    cb_cancel = buttons.cb_cancel;

    on(QStringLiteral("open"), [this] { openScript(); });
    cb_ok->on(QStringLiteral("clicked"), [this] { okClicked(); });
}

void w_setup_password::openScript()
{
    ls_username = rt::trim(rt::message().StringParm);

    if (!session::may(session::Right::ManageUsers)) {
        rt::messageBox(users::messageTitle(), users::kNoRightToManage);
        rt::closeWindow(this);
        return;
    }
    if (!session::may(session::Right::ManageSuperUsers)) {
        QString ls_userstatus;
        // Code 0 means a row was read. Otherwise the window still opens, and the UPDATE in
        // okClicked decides by the row's status at that time.
        const long code = rt::sql::selectInto(sqlca, QStringLiteral("SELECT userstatus FROM sys_user WHERE username = :ls_username"),
                                              {ls_username}, {ls_userstatus});
        if (code == 0 && users::isSuperUser(ls_userstatus)) {
            rt::messageBox(users::messageTitle(), users::kOnlySuperUser);
            rt::closeWindow(this);
            return;
        }
    }
    sle_2->setFocus();
}

void w_setup_password::okClicked()
{
    const QString title = users::messageTitle();
    if (!users::newPasswordConfirmed(title, sle_2, sle_3))
        return;

    const QString ls_password = password::hash(sle_2->text());
    bool stored = false;
    // The narrower UPDATE tests for null separately: in SQL a null userstatus makes <> yield null,
    // not true, and the row would be skipped.
    if (!ls_password.isEmpty() && session::may(session::Right::ManageUsers)) {
        // The right is checked again where the row changes: whoever is no
        // 超级用户 reaches no 超级用户 row.
        if (session::may(session::Right::ManageSuperUsers))
            rt::sql::execute(sqlca, QStringLiteral("UPDATE sys_user SET password = :ls_password WHERE username = :ls_username"),
                             {ls_password, ls_username});
        else
            rt::sql::execute(sqlca,
                             QStringLiteral("UPDATE sys_user SET password = :ls_password WHERE username = :ls_username "
                                            "AND (userstatus IS NULL OR userstatus <> :ls_super)"),
                             {ls_password, ls_username, users::kSuperUser});
        // An UPDATE that matches no row still succeeds with SQLCode 0, so the row count is what
        // exposes an unknown name or an excluded account.
        stored = sqlca.SQLCode == 0 && sqlca.SQLNRows > 0;
    }
    QString err;
    // With stored false, as after an empty hash, this rolls back and the failure is reported.
    if (rt::commitOrRollback(sqlca, stored, &err) != 1)
        rt::messageBox(title, rt::withDatabaseText(users::kUpdateFailed, err, sqlca));
    rt::closeWindow(this);
}
