#pragma once
// w_setup_password: an administrator gives a user a new password without
// knowing the old one. The user's login name comes as the open parameter
// (trimmed). Only "超级用户" and "系统管理员" use the window, and only a
// "超级用户" sets the password of a "超级用户" account. The new password is
// stored as an Argon2id hash; a failed write is rolled back.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class uo_hline;

class w_setup_password : public rt::Window {
    Q_OBJECT
public:
    explicit w_setup_password(rt::Object *parent = nullptr);

    QString ls_username;   // whose password is set

    rt::StaticText *st_1 = nullptr;
    rt::Picture *p_1 = nullptr;
    rt::StaticText *st_4 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::StaticText *st_3 = nullptr;
    rt::SingleLineEdit *sle_2 = nullptr;
    rt::StaticText *st_5 = nullptr;
    rt::SingleLineEdit *sle_3 = nullptr;
    uo_hline *uo_2 = nullptr;
    rt::CommandButton *cb_ok = nullptr;
    rt::CommandButton *cb_cancel = nullptr;

private:
    void openScript();
    void okClicked();
};
