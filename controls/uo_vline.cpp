/*
 * Draws the separator with two fixed Line children set up once in the constructor. It has no
 * resize handler: a new height only changes how much of the lines is visible, not their end
 * points.
 */
#include "controls/uo_vline.h"

#include "controls/control_parts.h"

#include "runtime/core/registry.h"
#include "runtime/ui/color.h"

RT_REGISTER_CLASS(uo_vline, UserObject);

uo_vline::uo_vline(rt::Object *parent) : rt::UserObject(parent)
{
    setClassName(QStringLiteral("uo_vline"));
    resize(12, 440);
    setBackColor(rt::ColorButtonFace);
    ln_1 = rt::create<rt::Line>(this, QStringLiteral("ln_1"));
    ln_1->setLineColor(controls::kGrey);
    ln_1->setLineThickness(1);
    ln_1->setPoints(0, -8, 0, 2864);
    ln_2 = rt::create<rt::Line>(this, QStringLiteral("ln_2"));
    ln_2->setLineColor(controls::kWhite);
    ln_2->setLineThickness(1);
    ln_2->setPoints(5, -12, 5, 2860);
}
