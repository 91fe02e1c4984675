/*
 * Turns values into numbers and text, and rounds on decimal digits rather than on binary
 * fractions. Text passes through numberText and the strict scan in parseNumber before Qt converts
 * it; numberOf applies this to variants, and the integer conversions then round and narrow its
 * result. Rounding and truncation share cut, which takes a double apart with decimalOf, edits its
 * digits and rebuilds it with doubleOf.
 */
#include "runtime/core/convert.h"

#include "runtime/core/error.h"
#include "runtime/core/strings.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rt {

namespace {

// Reads "[sign] digits [. digits] [e [sign] digits]" between blanks.
bool parseNumber(const QString &text, double *out)
{
    const QString s = numberText(text).trimmed();
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    // Digits on both sides of the point are counted together, so ".5" and "5." pass while "."
    // fails.
    int digits = 0;
    while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        int exp = 0;
        while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
            ++i;
            ++exp;
        }
        if (exp == 0)
            return false;
    }
    // The whole text must be used up: "12a" stops at position 2 of 3 and is no number.
    if (i != n)
        return false;
    bool ok = false;
    // The scan has fixed the form already; this can still fail on size, as with "1e999", which has
    // no finite double. The C locale keeps the point as decimal sign whatever the user's settings.
    const double d = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(d))
        return false;
    if (out)
        *out = d;
    return true;
}

double numberOf(const QVariant &v)
{
    // Null is tested before the type, since a null variant can still carry a type such as double.
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.metaType().id()) {
    case QMetaType::QString: {
        double d = 0;
        return parseNumber(v.toString(), &d) ? d : 0;
    }
    case QMetaType::QByteArray: {
        double d = 0;
        return parseNumber(fromAnsi(v.toByteArray()), &d) ? d : 0;
    }
    case QMetaType::QChar: {
        double d = 0;
        return parseNumber(QString(v.toChar()), &d) ? d : 0;
    }
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return 0;
    default:
        break;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

// A whole number from a double, the fraction rounded half away from zero,
// kept within 64 bits before the narrower type takes its bits.
qint64 wholeOf(double d)
{
    d = std::round(d);
    // Casting a double outside the 64-bit range is undefined in C++, so large values are pinned
    // first. The limit 9.2e18 lies a little below 2^63, about 9.223e18.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

// The decimal digits of |x| in its shortest form and the position of the
// point: x = 0.d1d2d3... * 10^point.
struct Decimal {
    bool negative = false;
    QByteArray digits;   // no leading zeros; empty for zero
    int point = 0;
};

// The shortest form is the fewest digits that read back as the same double. 158.5 prints as
// "1.585e+02", giving digits "1585" and point 3, that is 0.1585 * 10^3.
Decimal decimalOf(double x)
{
    Decimal d;
    d.negative = std::signbit(x);
    const QByteArray e = QByteArray::number(std::fabs(x), 'e', QLocale::FloatingPointShortest);
    // e.g. "1.585e+02"
    const qsizetype ePos = e.indexOf('e');
    QByteArray mant = e.left(ePos);
    const int exp = e.mid(ePos + 1).toInt();
    mant.replace(".", "");
    d.digits = mant;
    d.point = exp + 1;
    // Trailing zeros carry no value. Zero loses its only digit here and ends up with the empty
    // form.
    while (!d.digits.isEmpty() && d.digits.endsWith('0'))
        d.digits.chop(1);
    if (d.digits.isEmpty())
        d.point = 0;
    return d;
}

double doubleOf(const Decimal &d)
{
    if (d.digits.isEmpty())
        return d.negative ? -0.0 : 0.0;
    QByteArray t = (d.negative ? "-0." : "0.") + d.digits + "e" + QByteArray::number(d.point);
    return t.toDouble();
}

// Cuts the decimal form after n decimals; up = round half away from zero.
double cut(double x, int n, bool up)
{
    if (!std::isfinite(x) || x == 0)
        return x;
    Decimal d = decimalOf(x);
    // For 2.675 at 2 decimals the digits are "2675" and point is 1, so 3 digits stay. The next one
    // is 5, and "267" rounds up to "268", or 2.68, although the stored double is slightly below
    // 2.675.
    const int keep = d.point + n;   // digits that stay
    if (keep >= d.digits.size())
        return x;
    // The cut falls left of the first digit's place, so even rounding gives zero: 0.06 at 0
    // decimals has point -1 and keep -1.
    if (keep < 0) {
        d.digits.clear();
    } else {
        const bool roundUp = up && d.digits.at(keep) >= '5';
        d.digits.truncate(keep);
        if (roundUp) {
            int i = keep - 1;
            // The carry runs left through the nines. 99.995 at 2 decimals keeps "9999", which
            // becomes "0000"; the prepended 1 and the raised point then make it 100.
            while (i >= 0 && d.digits[i] == '9') {
                d.digits[i] = '0';
                --i;
            }
            if (i >= 0) {
                d.digits[i] = char(d.digits[i] + 1);
            } else {
                d.digits.prepend('1');
                ++d.point;
            }
        }
    }
    while (!d.digits.isEmpty() && d.digits.endsWith('0'))
        d.digits.chop(1);
    const double r = doubleOf(d);
    // A negative value cut to nothing, such as -0.06 at 0 decimals, comes back as -0.0, which
    // equals 0 and is replaced here.
    return r == 0 ? 0.0 : r;   // no negative zero
}

QString shortest(double x)
{
    if (std::isnan(x))
        return QString(QLatin1String(""));
    // This also catches -0.0, which would otherwise print with a sign.
    if (x == 0)
        return QStringLiteral("0");
    const double a = std::fabs(x);
    // Within this range the number is written without an exponent; outside it the 'g' format may
    // use one.
    if (a >= 1e-5 && a < 1e16)
        return QString::number(x, 'f', QLocale::FloatingPointShortest);
    return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// The unsigned casts keep the low 16 bits and the last cast reads them as signed, so 40000 becomes
// 40000 - 65536 = -25536.
int toInteger(const QVariant &v) { return int(qint16(quint16(quint64(wholeOf(numberOf(v)))))); }

// The same narrowing to 32 bits: 3000000000 becomes -1294967296.
long toLong(const QVariant &v) { return long(qint32(quint32(quint64(wholeOf(numberOf(v)))))); }

double toDouble(const QVariant &v) { return numberOf(v); }

bool isNumber(const QString &s) { return parseNumber(s, nullptr); }

QString numberText(const QString &typed)
{
    QString out = typed;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // The full-width digits are contiguous, so the offset from the first one is the digit's
        // value.
        if (u >= 0xFF10 && u <= 0xFF19)
            c = QChar(char16_t(u'0' + (u - 0xFF10)));
        else if (u == 0xFF0B)
            c = u'+';
        else if (u == 0xFF0D)
            c = u'-';
        else if (u == 0xFF0E)
            c = u'.';
        else if (u == 0x3000)
            c = u' ';
    }
    return out;
}

bool isTypedNumber(const QString &typed, int decimals, double *value)
{
    const QString s = numberText(typed).trimmed();
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    int whole = 0, frac = 0;
    while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
        ++i;
        ++whole;
    }
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
            ++i;
            ++frac;
        }
    }
    // Characters left over, such as an exponent, refuse the text, and so do too many decimals. A
    // bare point adds none, so "85." passes even with decimals 0. A negative limit counts as 0.
    if (i != n || whole + frac == 0 || frac > std::max(decimals, 0))
        return false;
    double d = 0;
    if (!parseNumber(s, &d))
        return false;
    // Written only on success; a refused text leaves the caller's variable as it was.
    if (value)
        *value = d;
    return true;
}

QString toString(const QVariant &v)
{
    // Null stays a null string here, before the type switch could turn a null number into "0".
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray:
        return fromAnsi(v.toByteArray());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return shortest(v.toDouble());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return QString::number(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return QString::number(v.toULongLong());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return v.toString();
    }
}

double round(double x, int n) { return cut(x, n, true); }

double truncate(double x, int n) { return cut(x, n, false); }

double mod(double x, double y)
{
    // fmod would quietly answer NaN for a zero divisor, so the run-time error is raised first.
    if (y == 0)
        throwDivideByZero();
    return std::fmod(x, y);
}

// The parts are not limited to 255: a red of 256 gives the same result as a green of 1.
long rgb(int r, int g, int b) { return long(r) + 256L * g + 65536L * b; }

} // namespace rt
