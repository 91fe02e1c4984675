/*
 * Turns a column's type string into a kind and a byte limit, then tests a field against them and,
 * on request, converts it to a QVariant. Text is settled first, untrimmed. Anything numeric is
 * trimmed, parsed to a double by a fast path or else by Qt, and held to the range of its kind. No
 * state is kept between calls, and `out` is written only when the field is taken.
 */
#include "runtime/dw/import/importfield.h"

#include "runtime/core/strings.h"
#include "runtime/dw/data/coltype.h"

#include <cmath>
#include <limits>

namespace rt::dw {

namespace {

// A plain decimal ("-12", "85.50") read as QString::toDouble reads it (a
// whole number of at most 15 digits over a power of ten is exact, and one
// division rounds it correctly); false for any other form, which toDouble
// then reads.
bool plainDecimal(QStringView s, double &out)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char16_t *p = s.utf16();
    const qsizetype n = s.size();
    qsizetype i = 0;
    const bool negative = n > 0 && p[0] == u'-';
    if (negative)
        ++i;
    quint64 m = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= u'0' && c <= u'9') {
            // Leading zeros count too. The limit keeps m exact in a double and `decimals` within
            // the last index of kPow10.
            if (++digits > 15)
                return false;
            m = m * 10 + quint64(c - u'0');
            decimals += point ? 1 : 0;
        } else if (c == u'.' && !point && digits > 0) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || (point && decimals == 0))
        return false;
    // "85.50" arrives as m = 8550 with decimals = 2, giving 8550 / 100 = 85.5.
    const double v = double(m) / kPow10[decimals];
    out = negative ? -v : v;
    return true;
}

} // namespace

ImportColumn ImportColumn::ofType(const QString &colType)
{
    const QString type = colType.trimmed().toLower();
    ImportColumn c;
    if (type.startsWith(QLatin1String("char"))) {
        c.kind = Text;
        // "char(30)" is cut to "30)" and then to "30". A type without a readable length gives 0,
        // which turns the length check off.
        c.maxBytes = type.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0).toLong();
    } else if (isIntegerType(type)) {
        c.kind = Whole;
    } else if (type.startsWith(QLatin1String("decimal")) || type == QLatin1String("number") || type == QLatin1String("real")
               || type == QLatin1String("double")) {
        c.kind = Number;
    }
    return c;
}

QString checkImportField(const ImportColumn &col, QStringView field, QVariant *out)
{
    if (col.kind == ImportColumn::Other || col.kind == ImportColumn::Text) {
        // (a character takes at most 4 bytes of the code page)
        if (col.kind == ImportColumn::Text && col.maxBytes > 0 && field.size() * 4 > col.maxBytes
            && rt::len(field.toString()) > col.maxBytes)
            return QStringLiteral("太长，最多 %1 个字节").arg(col.maxBytes);
        if (out)
            *out = field.isEmpty() ? QString(QLatin1String("")) : field.toString();
        return QString();
    }
    field = field.trimmed();
    if (field.isEmpty()) {
        if (out)
            *out = QVariant();
        return QString();
    }
    double ld_value = 0;
    bool ok = plainDecimal(field, ld_value);
    if (!ok)
        ld_value = field.toDouble(&ok);
    if (!ok || !std::isfinite(ld_value))
        return QStringLiteral("不是数字");
    if (col.kind == ImportColumn::Whole) {
        if (ld_value != std::floor(ld_value))
            return QStringLiteral("不是整数");
        // This must precede the cast to qlonglong, which is undefined for doubles out of its
        // range.
        if (ld_value > double(std::numeric_limits<qint32>::max()) || ld_value < double(std::numeric_limits<qint32>::min()))
            return QStringLiteral("太大");
        if (out)
            *out = QVariant::fromValue<qlonglong>(qlonglong(ld_value));
        return QString();
    }
    // Numbers are stored with 10 digits before the point.
    if (std::fabs(ld_value) >= 1e10)
        return QStringLiteral("超出范围");
    if (out)
        *out = ld_value;
    return QString();
}

} // namespace rt::dw
