/*
 * Opens the colour dialog for an opener and returns the chosen colour through the argument.
 */
#include "controls/uo_color.h"

#include "runtime/core/registry.h"
#include "runtime/ui/choosers.h"
#include "runtime/ui/window.h"

#include <algorithm>

RT_REGISTER_CLASS(uo_color, NonVisual);

uo_color::uo_color(rt::Object *opener) : rt::Object(nullptr), m_opener(opener)
{
    setClassName(QStringLiteral("uo_color"));
    std::copy(std::begin(il_custominitcolors), std::end(il_custominitcolors), std::begin(ibl_customcolors));
}

rt::Window *uo_color::ownerWindow() const
{
    // A destroyed opener leaves m_opener null, so the active window serves instead.
    if (rt::Window *w = rt::windowOf(m_opener.data()))
        return w;
    return rt::activeWindow();
}

bool uo_color::of_choosecolor(long &al_rgbresult)
{
    long ll_rgbresult = al_rgbresult;
    const bool lb_ok = rt::chooseColor(ll_rgbresult, ibl_customcolors, ownerWindow());
    // Also runs on cancel, so the kept value depends on rt::chooseColor leaving ll_rgbresult
    // alone.
    al_rgbresult = ll_rgbresult;
    return lb_ok;
}
