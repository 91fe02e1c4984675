#pragma once
// The font command of the lists (uo_report, uo_varn_xsxx): reading a grid
// object's font into the chooser, writing the chosen font onto a column or
// its header text, and laying the columns side by side again afterwards.

#include <QString>

class uo_font;

namespace rt {
class DataWindowControl;
}

namespace controls {

// True when the column says "1" or "yes" (any case) for Visible.
bool columnVisible(rt::DataWindowControl *dw, const QString &ls_column);

// The font of a grid object (a column or a text) into the chooser's fields:
// face, |height|, underline, italic, strikeout, colour and weight.
void readGridFont(rt::DataWindowControl *dw, const QString &name, uo_font &font);

// The chosen font onto a grid object: face, height, underline, italic,
// strikeout, colour and weight, then its height (6 units a point) and,
// withWidth, its width (30 units a point).
void applyGridFont(rt::DataWindowControl *dw, const QString &name, const uo_font &font, bool withWidth);

// Column 1 keeps its place; every further column, hidden ones too, starts 10
// units after the end of the one before.
void layColumnsSideBySide(rt::DataWindowControl *dw);

} // namespace controls
