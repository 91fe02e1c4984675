/*
 * Moves font settings between a DataWindow object and a uo_font by building property strings for
 * describe and modify. Laying out the columns reads their current widths, so it belongs after any
 * call that changes them. Each function uses dw unchecked, so it must point to a live control.
 */
#include "controls/grid_font.h"

#include "controls/uo_font.h"
#include "runtime/core/convert.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/expr/expression.h"

#include <cstdlib>

namespace controls {

bool columnVisible(rt::DataWindowControl *dw, const QString &ls_column)
{
    const QString v = dw->describe(ls_column + QStringLiteral(".Visible"));
    return v == QLatin1String("1") || rt::lower(v) == QLatin1String("yes");
}

void readGridFont(rt::DataWindowControl *dw, const QString &n, uo_font &font)
{
    font.facename = dw->describe(n + QStringLiteral(".Font.Face"));
    font.height = std::labs(rt::toLong(dw->describe(n + QStringLiteral(".Font.Height"))));
    // Only the answer 1 counts as set; an empty or other answer reads as false.
    font.underline = dw->describe(n + QStringLiteral(".Font.Underline")) == QLatin1String("1");
    font.italic = dw->describe(n + QStringLiteral(".Font.Italic")) == QLatin1String("1");
    font.strikeout = dw->describe(n + QStringLiteral(".Font.Strikethrough")) == QLatin1String("1");
    font.rgbcolors = rt::toLong(dw->describe(n + QStringLiteral(".Color")));
    font.weight = rt::toLong(dw->describe(n + QStringLiteral(".Font.Weight")));
}

void applyGridFont(rt::DataWindowControl *dw, const QString &c, const uo_font &font, bool withWidth)
{
    // Height and width come from the magnitude: a font height of -10 gives 60 and 300, though -10
    // itself is written.
    const long h = std::labs(font.height);
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The face stands between single quotes in the modify string, so a quote inside the name, as
    // in it's, must be escaped.
    dw->modify(c + QStringLiteral(".Font.Face='") + rt::dwQuote(font.facename) + QLatin1Char('\''));
    dw->modify(c + QStringLiteral(".Font.Height=") + QString::number(font.height));
    dw->modify(c + QStringLiteral(".Font.UnderLine=") + flag(font.underline));
    dw->modify(c + QStringLiteral(".Font.Italic=") + flag(font.italic));
    dw->modify(c + QStringLiteral(".Font.Strikethrough=") + flag(font.strikeout));
    dw->modify(c + QStringLiteral(".Color='%1'").arg(font.rgbcolors));
    dw->modify(c + QStringLiteral(".Font.Weight='%1'").arg(font.weight));
    dw->modify(c + QStringLiteral(".Height=%1").arg(6 * h));
    if (withWidth)
        dw->modify(c + QStringLiteral(".Width=%1").arg(30 * h));
}

void layColumnsSideBySide(rt::DataWindowControl *dw)
{
    auto describe = [dw](const QString &s) { return dw->describe(s); };
    const long ll_count = rt::toLong(describe(QStringLiteral("DataWindow.Column.Count")));
    // With column 1 at 20 and 400 wide, column 2 starts at 20 + 400 + 10 = 430.
    long ll_xx = rt::toLong(describe(QStringLiteral("#1.X"))) + rt::toLong(describe(QStringLiteral("#1.Width"))) + 10;
    for (long ii = 2; ii <= ll_count; ++ii) {
        const QString ls_column = describe(QStringLiteral("#%1.Name").arg(ii));
        dw->modify(ls_column + QStringLiteral(".X = %1").arg(ll_xx));
        // The position is read back from the DataWindow; a width of 200 puts the next column at
        // 430 + 200 + 10 = 640.
        ll_xx = rt::toLong(describe(ls_column + QStringLiteral(".X"))) + rt::toLong(describe(ls_column + QStringLiteral(".Width"))) + 10;
    }
}

} // namespace controls
