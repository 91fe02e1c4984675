#pragma once
// Layout units: every position and size of the system is in these units.
// At 96 dpi 32 units across are 7 pixels and 4 units down are 1 pixel; the
// factors scale with the screen's logical dpi.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace rt {

// The factors behind every conversion of lengths, at 96 dpi: layout pixels
// of one layout unit across and down, pixels of an inch, and centimetres of
// an inch (paper sizes, margins in thousandths of an inch or of a
// centimetre, the preview's rulers).
constexpr double PixelsPerUnitX = 7.0 / 32.0;
constexpr double PixelsPerUnitY = 1.0 / 4.0;
constexpr double PixelsPerInchAt96 = 96.0;
constexpr double CentimetresPerInch = 2.54;

// The conversions of PixelsToUnits / UnitsToPixels.
enum ConvertType { XPixelsToUnits, YPixelsToUnits, XUnitsToPixels, YUnitsToPixels };

// Logical dpi / 96 of the primary screen (or the injected dpi in tests).
double dpiScale();

int unitsToPixelsX(int units);
int unitsToPixelsY(int units);
int pixelsToUnitsX(int pixels);
int pixelsToUnitsY(int pixels);

// PixelsToUnits(n, XPixelsToUnits!|YPixelsToUnits!) and UnitsToPixels(n, XUnitsToPixels!|YUnitsToPixels!).
int pixelsToUnits(int n, ConvertType type);
int unitsToPixels(int n, ConvertType type);

QPoint unitsToPixels(const QPoint &units);
QSize unitsToPixels(const QSize &units);
QRect unitsToPixels(const QRect &units);
QPoint pixelsToUnits(const QPoint &pixels);
QSize pixelsToUnits(const QSize &pixels);

} // namespace rt
