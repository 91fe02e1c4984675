#pragma once
// uo_date: the date-and-time box of the status bar (uo_state.uo_1). Its
// constructor shows the moment of construction; afterwards the main frame's
// timer rewrites st_date ("yyyy年mm月dd日") and st_time ("hh:mm:ss").

#include "runtime/ui/controls.h"
#include "runtime/ui/userobject.h"

#include <QString>

class uo_date : public rt::UserObject {
    Q_OBJECT
public:
    explicit uo_date(rt::Object *parent = nullptr);

    // The two texts of the box for a moment (the frame's timer uses them).
    static QString dateText(const QDate &d);
    static QString timeText(const QTime &t);

    rt::Picture *p_1 = nullptr;          // clock icon "time.gif" at its own size
    rt::StaticText *st_date = nullptr;   // the date, right-aligned
    rt::Line *ln_1 = nullptr, *ln_2 = nullptr, *ln_3 = nullptr, *ln_4 = nullptr;
    rt::Line *ln_5 = nullptr, *ln_6 = nullptr, *ln_7 = nullptr;
    rt::StaticText *st_time = nullptr;   // the time, right-aligned
};
