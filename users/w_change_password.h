#pragma once
// w_change_password: the current user (gs_username) replaces their own
// password. The old password is checked against the stored hash (a legacy
// Base64 value is still recognised), the new one is typed twice and stored
// as an Argon2id hash; a failed write is rolled back.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class uo_hline;

class w_change_password : public rt::Window {
    Q_OBJECT
public:
    explicit w_change_password(rt::Object *parent = nullptr);

    rt::StaticText *st_1 = nullptr;
    rt::Picture *p_1 = nullptr;
    rt::StaticText *st_4 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::StaticText *st_6 = nullptr;
    rt::SingleLineEdit *sle_username = nullptr;
    rt::StaticText *st_2 = nullptr;
    rt::SingleLineEdit *sle_1 = nullptr;
    rt::StaticText *st_3 = nullptr;
    rt::SingleLineEdit *sle_2 = nullptr;
    rt::StaticText *st_5 = nullptr;
    rt::SingleLineEdit *sle_3 = nullptr;
    uo_hline *uo_2 = nullptr;
    rt::CommandButton *cb_ok = nullptr;
    rt::CommandButton *cb_cancel = nullptr;

private:
    void okClicked();
};
