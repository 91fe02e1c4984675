#pragma once
// w_login: the login window. Lists the user names of sys_user, shows the
// full name of the chosen user, checks the password and the account state,
// and on success fills the user globals and answers "success".
//
// Opened at start-up, or from a navigation item while the main frame is
// open; then a successful login also writes the new operator into the
// frame's status bar and has the frame rebuild its navigation bar for the
// new user's role. With gs_parm "1" the window offers the change-password
// button.
//
// Passwords are checked against the stored Argon2id hash; a stored legacy
// Base64 text is accepted once and replaced by the hash of the typed
// password. No password is kept in gs_password.

#include "runtime/dw/datastore.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class uo_hline;

class w_login : public rt::Window {
    Q_OBJECT
public:
    explicit w_login(rt::Object *parent = nullptr);
    ~w_login() override;

    rt::DataStore *ds_user = nullptr;

    rt::StaticText *st_1 = nullptr;
    rt::Picture *p_1 = nullptr;
    rt::StaticText *st_4 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::StaticText *st_2 = nullptr;
    rt::DropDownListBox *ddlb_username = nullptr;
    rt::StaticText *st_5 = nullptr;
    rt::SingleLineEdit *sle_truename = nullptr;
    rt::StaticText *st_3 = nullptr;
    rt::SingleLineEdit *sle_password = nullptr;
    uo_hline *uo_2 = nullptr;
    rt::CommandButton *cb_login = nullptr;
    rt::CommandButton *cb_changepassword = nullptr;
    rt::CommandButton *cb_cancel = nullptr;

private:
    void openScript();
    void usernameModified();
    void loginClicked();
    void closeScript();
    // Replaces a stored legacy or outdated value by a new hash of the typed
    // password; a failed write is rolled back and leaves the old value.
    void upgradeStoredPassword(const QString &ls_username, const QString &typed);
    // The main frame, when it is open: operator text and navigation bar.
    void tellMainFrame();
};
