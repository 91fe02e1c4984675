/*
 * Builds the status bar's children at their design coordinates and leaves the rest to events. The
 * constructor event fills st_user and st_help from session globals, and the resize event runs
 * relayout(), which refits the right-hand part to the current width. A double click on st_user
 * asks session::may() which window to open.
 */
#include "controls/uo_state.h"

#include "controls/control_parts.h"
#include "runtime/core/registry.h"
#include "runtime/ui/color.h"
#include "runtime/ui/window.h"
#include "session/rights.h"
#include "session/session.h"

RT_REGISTER_CLASS(uo_state, UserObject);

using controls::line;
using controls::text;

using controls::kGrey;
using controls::kWhite;

uo_state::uo_state(rt::Object *parent) : rt::UserObject(parent)
{
    setClassName(QStringLiteral("uo_state"));
    resize(3237, 108);
    setBackColor(rt::ColorButtonFace);

    p_2 = rt::create<rt::Picture>(this, QStringLiteral("p_2"));
    p_2->place(1189, 20, 55, 60);
    p_2->setOriginalSize(false);
    p_2->setPictureName(QStringLiteral("user.gif"));
    st_user = text(this, "st_user", 1262, 28, 658, 56, rt::Alignment::Left);
    st_record = text(this, "st_record", 1957, 28, 525, 56, rt::Alignment::Left);
    uo_1 = rt::create<uo_date>(this, QStringLiteral("uo_1"));
    uo_1->move(2482, 0);
    st_help = text(this, "st_help", 23, 28, 1125, 56, rt::Alignment::Left);
    ln_1 = line(this, "ln_1", kGrey, 5, 4, 5472, 4);
    ln_2 = line(this, "ln_2", kWhite, 5, 92, 5472, 92);
    ln_6 = line(this, "ln_6", kGrey, 5, 8, 5, 92);
    ln_8 = line(this, "ln_8", kWhite, 1929, 8, 1929, 92);
    ln_9 = line(this, "ln_9", kGrey, 1943, 8, 1943, 92);
    ln_10 = line(this, "ln_10", kWhite, 1157, 8, 1157, 92);
    ln_11 = line(this, "ln_11", kGrey, 1170, 8, 1170, 92);

    on(QStringLiteral("constructor"), [this] {
        st_user->setText(QStringLiteral("操作员：") + gs_truename);
        st_help->setText(caption() + gs_ver);
    });
    // Attached once the children exist, because relayout() dereferences uo_1, st_record and the
    // two long rules, which are still null at the resize() call above.
    on(QStringLiteral("resize"), [this] { relayout(); });

    // Administrators manage the users; everybody else changes their own
    // password.
    st_user->on(QStringLiteral("doubleclicked"), [] {
        // Asked at each double click, so a role that changes after the bar is built still leads to
        // the matching window.
        if (session::may(session::Right::ManageUsers))
            rt::open(QStringLiteral("w_user_manager"));
        else
            rt::open(QStringLiteral("w_change_password"));
    });
}

QString uo_state::caption() { return QStringLiteral("Solvane系统 Ver "); }

void uo_state::relayout()
{
    const int w = width();
    // With a bar 3310 wide and a date box 901 wide, uo_1 starts at 2413 and ends 4 units past the
    // bar's edge.
    uo_1->setX(w - uo_1->width() + 4);
    // A bar narrower than the fixed fields leaves the free field empty.
    st_record->setWidth(qMax(0, w - st_record->x() - uo_1->width()));
    // The etched rules run to the date field however wide the window is.
    for (rt::Line *ln : {ln_1, ln_2})
        ln->setEndX(qMax(5472, w));
}
