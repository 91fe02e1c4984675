/*
 * Builds an etched rule from a grey and a white line, and lengthens both when the object becomes
 * wider than their drawn length.
 */
#include "controls/uo_hline.h"

#include "controls/control_parts.h"

#include "runtime/core/registry.h"
#include "runtime/ui/color.h"

RT_REGISTER_CLASS(uo_hline, UserObject);

namespace {
using controls::kGrey;
using controls::kWhite;

rt::Line *etchedLine(rt::UserObject *owner, const char *name, long colour, int y)
{
    auto *ln = rt::create<rt::Line>(owner, QString::fromLatin1(name));
    ln->setLineColor(colour);
    ln->setLineThickness(1);
    ln->setPoints(0, y, 5774, y);
    return ln;
}
} // namespace

uo_hline::uo_hline(rt::Object *parent) : rt::UserObject(parent)
{
    setClassName(QStringLiteral("uo_hline"));
    resize(3013, 12);
    setBackColor(rt::ColorButtonFace);
    ln_1 = etchedLine(this, "ln_1", kGrey, 0);
    ln_2 = etchedLine(this, "ln_2", kWhite, 4);
    // A wide window stretches the rule to its whole width.
    on(QStringLiteral("resize"), [this] {
        // At width 3013 the lines still end at 5774; at 7000 they end at 7000, and a later
        // narrowing brings them back to 5774.
        for (rt::Line *ln : {ln_1, ln_2})
            ln->setEndX(qMax(5774, width()));
    });
}
