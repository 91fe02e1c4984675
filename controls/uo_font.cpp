#include "controls/uo_font.h"

#include "runtime/core/registry.h"
#include "runtime/ui/choosers.h"

RT_REGISTER_CLASS(uo_font, NonVisual);

namespace {
// Screen and printer fonts, scalable fonts only, effects (strike-out,
// underline, colour), preset from the fields.
constexpr long kDefaultFlags = 131395;
} // namespace

uo_font::uo_font(rt::Object *parent) : rt::Object(parent) { setClassName(QStringLiteral("uo_font")); }

bool uo_font::fontdialog()
{
    if (flags == 0)
        flags = kDefaultFlags;

    rt::FontChoice f;
    f.facename = facename;
    f.height = height;
    f.weight = weight;
    f.italic = italic;
    f.underline = underline;
    f.strikeout = strikeout;
    f.rgbcolors = rgbcolors;
    f.flags = flags;
    f.hwndparent = hwndparent;
    f.fonttype = fonttype;

    if (rt::chooseFont(f)) {
        rgbcolors = f.rgbcolors;
        fonttype = f.fonttype;
        facename = f.facename;
        height = f.height;
        weight = f.weight;
        italic = f.italic;
        underline = f.underline;
        strikeout = f.strikeout;
        return true;
    }
    // A cancelled dialog clears the font; the caller's colour stays.
    fonttype = 0;
    facename.clear();
    height = 0;
    weight = 0;
    italic = false;
    underline = false;
    strikeout = false;
    return false;
}
