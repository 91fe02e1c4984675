#pragma once
// w_init: the set-up of a new installation. It takes the school's name and
// contact data and the first administrator's name and password, writes the
// school record and makes that administrator the only user, and answers
// "success". Closed any other way it answers nothing.

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class uo_hline;

class w_init : public rt::Window {
    Q_OBJECT
public:
    explicit w_init(rt::Object *parent = nullptr);
    ~w_init() override;

    rt::StaticText *st_3 = nullptr;
    rt::StaticText *st_1 = nullptr;
    uo_hline *uo_2 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::StaticText *st_2 = nullptr;
    rt::DataWindowControl *dw_2 = nullptr;
    rt::DataWindowControl *dw_1 = nullptr;
    rt::SingleLineEdit *sle_4 = nullptr;
    rt::SingleLineEdit *sle_3 = nullptr;
    rt::SingleLineEdit *sle_2 = nullptr;
    rt::StaticText *st_7 = nullptr;
    rt::StaticText *st_6 = nullptr;
    rt::StaticText *st_5 = nullptr;
    rt::CommandButton *cb_cancel = nullptr;
    rt::CommandButton *cb_yes = nullptr;
    rt::CommandButton *cb_help = nullptr;

private:
    void confirm();
    void failed(const QString &err);
    // True when no school with a name is stored; otherwise rolls back, tells
    // the user (or shows the database's error) and answers false.
    bool schoolUnnamed();
};
