/*
 * Lays out a date box with a picture and a time beside it, divided by grey and white lines. The
 * C++ constructor only creates the controls; the texts are set later, when the constructor event
 * runs.
 */
#include "controls/uo_date.h"

#include "controls/control_parts.h"
#include "runtime/core/datetime.h"
#include "runtime/core/format.h"
#include "runtime/core/registry.h"
#include "runtime/ui/color.h"

RT_REGISTER_CLASS(uo_date, UserObject);

using controls::line;
using controls::text;

using controls::kGrey;
using controls::kWhite;

uo_date::uo_date(rt::Object *parent) : rt::UserObject(parent)
{
    setClassName(QStringLiteral("uo_date"));
    resize(901, 104);
    setBackColor(rt::ColorButtonFace);

    p_1 = rt::create<rt::Picture>(this, QStringLiteral("p_1"));
    p_1->move(480, 20);
    // The picture keeps its own size, so only its position is given.
    p_1->setOriginalSize(true);
    p_1->setPictureName(QStringLiteral("time.gif"));
    st_date = text(this, "st_date", 32, 28, 407, 48, rt::Alignment::Right);
    ln_1 = line(this, "ln_1", kGrey, 5, 4, 891, 4);
    ln_2 = line(this, "ln_2", kWhite, 5, 92, 891, 92);
    ln_3 = line(this, "ln_3", kWhite, 448, 8, 448, 92);
    ln_4 = line(this, "ln_4", kGrey, 462, 8, 462, 92);
    ln_5 = line(this, "ln_5", kWhite, 887, 8, 887, 92);
    ln_6 = line(this, "ln_6", kWhite, 0, 12, 0, 92);
    ln_7 = line(this, "ln_7", kGrey, 14, 8, 14, 92);
    st_time = text(this, "st_time", 571, 24, 311, 48, rt::Alignment::Right);

    on(QStringLiteral("constructor"), [this] {
        // One reading of the clock serves both texts, so date and time cannot fall on different
        // sides of midnight.
        const QDateTime moment = rt::now();
        st_date->setText(dateText(moment.date()));
        st_time->setText(timeText(moment.time()));
    });
}

QString uo_date::dateText(const QDate &d) { return rt::format(QVariant(d), QStringLiteral("yyyy年mm月dd日")); }

// After hh, mm stands for minutes; in dateText it stands for the month.
QString uo_date::timeText(const QTime &t) { return rt::format(QVariant(t), QStringLiteral("hh:mm:ss")); }
