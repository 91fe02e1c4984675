#pragma once
// uo_state: the status bar along the bottom of the main frame (w_main.uo_help).
// From left to right: a caption with the version (st_help), the user picture
// and the operator (st_user), a free field (st_record) that the frame and the
// lists write, and the date-and-time box uo_1.
//
// Its owner places it and sets its width; the bar's resize event keeps the
// date box at its right end (uo_1.x = width - uo_1.width + 4) and stretches
// st_record up to it (st_record.width = width - st_record.x - uo_1.width,
// never below 0). A double click on st_user opens w_user_manager for
// "超级用户" and "系统管理员", w_change_password for every other role.

#include "controls/uo_date.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/userobject.h"

class uo_state : public rt::UserObject {
    Q_OBJECT
public:
    explicit uo_state(rt::Object *parent = nullptr);

    // The fixed caption in front of the version in st_help.
    static QString caption();

    rt::Picture *p_2 = nullptr;            // "user.gif", scaled to the control
    rt::StaticText *st_user = nullptr;     // "操作员：" + the operator's full name
    rt::StaticText *st_record = nullptr;   // record count or page position
    uo_date *uo_1 = nullptr;               // date and time
    rt::StaticText *st_help = nullptr;     // caption + version
    rt::Line *ln_1 = nullptr, *ln_2 = nullptr, *ln_6 = nullptr, *ln_8 = nullptr;
    rt::Line *ln_9 = nullptr, *ln_10 = nullptr, *ln_11 = nullptr;

private:
    void relayout();
};
