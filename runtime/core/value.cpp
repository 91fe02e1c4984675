#include "runtime/core/value.h"

#include <cmath>

namespace rt {

double roundDecimal(double v, int scale)
{
    if (!std::isfinite(v))
        return v;
    const double f = std::pow(10.0, scale);
    // half away from zero, with a nudge for values such as 1.005 that are
    // stored just below their decimal text
    const double x = v * f;
    const double r = std::round(x + (x >= 0 ? 1e-9 : -1e-9) * std::max(1.0, std::fabs(x)) * 1e-3);
    return r / f;
}

} // namespace rt
