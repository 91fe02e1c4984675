/*
 * Converts margin texts between a list's unit of measure and centimetres, and steps the numbers of
 * spinners. Each function takes a text and returns one, keeping no state; an unknown unit or a
 * value at its bound gives the input text back untouched.
 */
#include "printing/print_margins.h"

#include "runtime/core/convert.h"
#include "runtime/ui/units.h"

#include <algorithm>
#include <cmath>

namespace printing {

namespace {

QString text(double v)
{
    if (v == 0)
        v = 0;   // no "-0"
    return rt::toString(QVariant(v));
}

bool isUnit(const QString &u)
{
    return u == QLatin1String("0") || u == QLatin1String("1") || u == QLatin1String("2") || u == QLatin1String("3");
}

} // namespace

// Units "0" go through whole pixels first, so they share the pixel factor. For "2", 1000 gives
// 2.54 and shows as 2.5.
QString marginToCentimetres(const QString &value, const QString &units, bool horizontal)
{
    if (!isUnit(units))
        return value;
    double cm = 0;
    if (units == QLatin1String("0")) {
        const int px = rt::unitsToPixels(int(rt::toLong(value)), horizontal ? rt::XUnitsToPixels : rt::YUnitsToPixels);
        cm = px * 0.026;
    } else if (units == QLatin1String("1")) {
        cm = rt::toDouble(value) * 0.026;
    } else if (units == QLatin1String("2")) {
        cm = rt::toDouble(value) / 1000 * rt::CentimetresPerInch;
    } else {
        cm = rt::toDouble(value) / 1000;
    }
    return text(rt::round(cm, 1));
}

// A round trip can drift: 10 cm in pixels becomes 380, which reads back as 9.88, shown as 9.9.
QString centimetresToMargin(const QString &centimetres, const QString &units, bool horizontal)
{
    if (!isUnit(units))
        return centimetres;
    const double cm = rt::toDouble(centimetres);
    double v = 0;
    if (units == QLatin1String("0")) {
        // Cut toward zero to a whole pixel; a typed width never wraps round.
        const int px = int(std::clamp(std::trunc(cm * 38), -1e9, 1e9));
        v = rt::pixelsToUnits(px, horizontal ? rt::XPixelsToUnits : rt::YPixelsToUnits);
    } else if (units == QLatin1String("1")) {
        v = cm * 38;
    } else if (units == QLatin1String("2")) {
        v = cm * 395;
    } else {
        v = cm * 1000;
    }
    return text(rt::round(v, 0));
}

QString stepMargin(const QString &t, bool up)
{
    const double v = rt::toDouble(t);
    // The negated comparisons also stop a NaN, which fails every ordering test.
    if (up ? !(v < 100) : !(v > 0))
        return t;
    // Rounding drops the binary error of 0.1: 0.2 + 0.1 would otherwise carry a tail after 0.3.
    return text(rt::round(v + (up ? 0.1 : -0.1), 1));
}

QString stepScale(const QString &t, bool up)
{
    const double v = rt::toDouble(t);
    if (up ? !(v < 400) : !(v > 10))
        return t;
    return text(v + (up ? 1 : -1));
}

QString stepCopies(const QString &t, bool up)
{
    const double v = rt::toDouble(t);
    // Stepping down needs more than 1, so 2 becomes 1 and 1 stays; stepping up from 0 does
    // nothing.
    if (!(v > (up ? 0 : 1)))
        return t;
    return text(v + (up ? 1 : -1));
}

} // namespace printing
