#include "runtime/core/value.h"

#include <charconv>
#include <cmath>
#include <string>

namespace rt {

double roundDecimal(double v, int scale)
{
    if (!std::isfinite(v) || scale < 0 || scale > 30)
        return v;
    // A value that is the nearest double of a decimal with at most `scale`
    // places (k / 10^scale, both exact) keeps its text and needs no rounding.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (scale <= 22) {
        const double p = kPow10[scale];
        const double k = std::nearbyint(v * p);
        if (std::fabs(k) < 9007199254740992.0 && k / p == v)
            return v;
    }
    // Rounded on the shortest decimal text of the double (the text a user
    // typed or sees: 1.005 stays "1.005", not 1.00499999...), half away from
    // zero. No nudge, so large values keep every cent.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
    if (res.ec != std::errc())
        return v;
    std::string text(buf, res.ptr);
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos || text.size() - dot - 1 <= std::size_t(scale))
        return v;   // no more decimals than the scale: already exact
    const bool up = text[dot + 1 + std::size_t(scale)] >= '5';
    std::string digits = text.substr(0, dot) + text.substr(dot + 1, std::size_t(scale));
    if (up) {
        std::size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            if (i == 0)
                digits.insert(digits.begin(), '1');
        }
    }
    std::string out = digits;
    if (scale > 0)
        out.insert(out.size() - std::size_t(scale), 1, '.');
    double r = 0;
    if (std::from_chars(out.data(), out.data() + out.size(), r).ec != std::errc())
        return v;
    return v < 0 ? -r : r;
}

} // namespace rt
