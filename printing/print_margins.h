#pragma once
// The print set-up's margins: centimetres on the screen, the DataWindow's
// unit of measure in its print properties (DataWindow.Units: "0" layout
// units, "1" pixels, "2" thousandths of an inch, "3" thousandths of a
// centimetre). The factors are the system's own and not exact inverses:
// 38 pixels and 395 thousandths of an inch per centimetre one way, 0.026 cm
// per pixel and 2.54 cm per inch the other. Any other unit text leaves the
// texts as they are.

#include <QString>

namespace printing {

// A margin property text as the centimetres shown (one decimal at most).
// horizontal: left and right margins (layout units convert along x).
QString marginToCentimetres(const QString &value, const QString &units, bool horizontal);
// Centimetres typed or stepped as the property text (a whole number).
QString centimetresToMargin(const QString &centimetres, const QString &units, bool horizontal);

// One step of a spinner: a margin by 0.1 within 0..100, the scale by 1
// within 10..400, copies by 1 from 1 upward. The text unchanged when the
// value does not lie strictly inside the bound.
QString stepMargin(const QString &text, bool up);
QString stepScale(const QString &text, bool up);
QString stepCopies(const QString &text, bool up);

} // namespace printing
