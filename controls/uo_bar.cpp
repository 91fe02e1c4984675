/*
 * Builds the strip once, in the constructor, as ten line controls stored in the fields ln_1 to
 * ln_10.
 */
#include "controls/uo_bar.h"

#include "controls/control_parts.h"

#include "runtime/core/convert.h"
#include "runtime/core/registry.h"

RT_REGISTER_CLASS(uo_bar, UserObject);

uo_bar::uo_bar(rt::Object *parent) : rt::UserObject(parent)
{
    setClassName(QStringLiteral("uo_bar"));
    resize(2053, 72);
    setBackColor(rt::rgb(212, 208, 200));
    // Addresses of the fields, so the loop can fill them by index.
    rt::Line **lines[10] = {&ln_1, &ln_2, &ln_3, &ln_4, &ln_5, &ln_6, &ln_7, &ln_8, &ln_9, &ln_10};
    // Five ridges, one every 12 units: a white line with a grey one 4 below.
    for (int i = 0; i < 10; ++i) {
        const int ridge = i / 2;
        const bool white = i % 2 == 0;
        // For i = 3: ridge 1, grey, so y = 4 + 12 + 4 = 20.
        const int y = 4 + 12 * ridge + (white ? 0 : 4);
        rt::Line *ln = rt::create<rt::Line>(this, QStringLiteral("ln_%1").arg(i + 1));
        ln->setLineColor(white ? controls::kWhite : controls::kGrey);
        ln->setLineThickness(1);
        ln->setPoints(0, y, 2057, y);
        *lines[i] = ln;
    }
}
