/*
 * Converts between layout units and pixels with a factor for each axis, the dpi scale and rounding
 * to whole numbers. The point, size, rectangle and ConvertType forms all end in the four axis
 * functions. Rounding loses detail, so a round trip can drift: at 96 dpi 10 units across become 2
 * pixels, which convert back to 9 units.
 */
#include "runtime/ui/units.h"

#include "runtime/testing/ui_hooks.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace rt {

// A positive injected dpi wins over the screen's; with no screen 96 is taken. 120 dpi gives 1.25.
double dpiScale()
{
    double dpi = test::injectedLogicalDpi();
    if (dpi <= 0) {
        const QScreen *s = QGuiApplication::primaryScreen();
        dpi = s ? s->logicalDotsPerInchX() : 96.0;
    }
    return dpi > 0 ? dpi / PixelsPerInchAt96 : 1.0;
}

namespace {
// Rounds 2.5 to 3 and -2.5 to -3, so negative positions mirror positive ones.
int roundHalfAway(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }
} // namespace

int unitsToPixelsX(int units) { return roundHalfAway(units * PixelsPerUnitX * dpiScale()); }
int unitsToPixelsY(int units) { return roundHalfAway(units * PixelsPerUnitY * dpiScale()); }
int pixelsToUnitsX(int pixels) { return roundHalfAway(pixels / (PixelsPerUnitX * dpiScale())); }
int pixelsToUnitsY(int pixels) { return roundHalfAway(pixels / (PixelsPerUnitY * dpiScale())); }

// The type picks only the axis; the direction is fixed by the function called.
int pixelsToUnits(int n, ConvertType type)
{
    switch (type) {
    case XPixelsToUnits:
    case XUnitsToPixels:
        return pixelsToUnitsX(n);
    case YPixelsToUnits:
    case YUnitsToPixels:
        return pixelsToUnitsY(n);
    }
    return n;
}

int unitsToPixels(int n, ConvertType type)
{
    switch (type) {
    case XPixelsToUnits:
    case XUnitsToPixels:
        return unitsToPixelsX(n);
    case YPixelsToUnits:
    case YUnitsToPixels:
        return unitsToPixelsY(n);
    }
    return n;
}

QPoint unitsToPixels(const QPoint &u) { return {unitsToPixelsX(u.x()), unitsToPixelsY(u.y())}; }
QSize unitsToPixels(const QSize &u) { return {unitsToPixelsX(u.width()), unitsToPixelsY(u.height())}; }

QRect unitsToPixels(const QRect &u)
{
    // Edges convert separately, so that adjacent rectangles stay adjacent.
    const int l = unitsToPixelsX(u.x());
    const int t = unitsToPixelsY(u.y());
    const int r = unitsToPixelsX(u.x() + u.width());
    const int b = unitsToPixelsY(u.y() + u.height());
    // At 96 dpi x 6 with width 6 runs from pixel 1 to 3, where a neighbour at 12 starts; the width
    // converted alone would be 1.
    return QRect(l, t, r - l, b - t);
}

QPoint pixelsToUnits(const QPoint &p) { return {pixelsToUnitsX(p.x()), pixelsToUnitsY(p.y())}; }
QSize pixelsToUnits(const QSize &p) { return {pixelsToUnitsX(p.width()), pixelsToUnitsY(p.height())}; }

} // namespace rt
