// Values of expressions: conversions between the evaluator's values,
// QVariant and text.

#include "runtime/core/convert.h"
#include "runtime/core/value.h"
#include "runtime/dw/data/coltype.h"
#include "runtime/dw/expr/program.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace rt::dw::expr {

// Carries values between three forms: the QVariant of a stored item, the evaluator's Val, and
// text. Items come in by their column's kind or, where no kind is known, by the type the variant
// holds; convertTo() then moves between value types, and toVariant() and toText() lead back out.
// Dates count in days and date-times in milliseconds, and kDayMs links the two wherever one is
// built from, split into or turned into the other. Failed conversions are reported as false or
// become null.
static constexpr qint64 kDayMs = 86400000;

Type typeOfKind(ValueKind k)
{
    // The three numeric kinds share one type; what sets Long apart survives as the isInt flag of
    // the value.
    switch (k) {
    case ValueKind::String: return Type::String;
    case ValueKind::Long:
    case ValueKind::Number:
    case ValueKind::Decimal: return Type::Number;
    case ValueKind::Date: return Type::Date;
    case ValueKind::DateTime: return Type::DateTime;
    case ValueKind::Time: return Type::Time;
    }
    return Type::Any;
}

// Puts the number held by v into out; on false out is untouched and the caller decides what that
// means.
static bool numberFromVariant(const QVariant &v, Val &out, bool whole)
{
    if (v.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return false;
        // Text in a whole-number column is marked whole if it has no fraction: "12" is, "12.5"
        // keeps its fraction and is not.
        out.setNum(d, whole && d == double(qint64(d)));
        return true;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return false;
    out.setNum(d, whole);
    return true;
}

Val fromVariant(const QVariant &v, ValueKind kind)
{
    Val out;
    const Type ty = typeOfKind(kind);
    // The null carries the column's type, so operators that look at the type of a null still see
    // text or a number.
    if (rt::isNull(v)) {
        out.setNull(ty);
        return out;
    }
    switch (kind) {
    case ValueKind::String:
        out.setStr(v.toString());
        return out;
    case ValueKind::Long:
    case ValueKind::Number:
    case ValueKind::Decimal:
        // An item that does not read as a number counts as null, not as an error.
        if (!numberFromVariant(v, out, kind == ValueKind::Long))
            out.setNull(Type::Number);
        return out;
    default:
        break;
    }
    // Dates and times: take what the variant holds, converting text.
    Val any = fromVariantAny(v);
    // A date-time stored in a date column loses its time of day here, and text is parsed. What
    // does not convert becomes null.
    if (any.null || !convertTo(any, ty, out))
        out.setNull(ty);
    return out;
}

void readVariant(const QVariant &v, ValueKind kind, Val &out)
{
    // The stored types, told apart without leaving inline code; a variant
    // of them is null by its own flag alone.
    const QVariant::Private &p = v.data_ptr();
    const QtPrivate::QMetaTypeInterface *type = p.typeInterface();
    // Comparing interface pointers identifies the stored type without a conversion. On a match the
    // text is borrowed, so v must stay alive and unchanged as long as out is read.
    if (kind == ValueKind::String && type == QMetaType::fromType<QString>().iface()) {
        if (p.is_null)
            out.setNull(Type::String);
        else
            out.borrowStr(*static_cast<const QString *>(v.constData()));
        return;
    }
    if (kind == ValueKind::Long || kind == ValueKind::Number || kind == ValueKind::Decimal) {
        const bool whole = kind == ValueKind::Long;
        if (type == QMetaType::fromType<qlonglong>().iface()) {
            if (p.is_null)
                out.setNull(Type::Number);
            else
                out.setNum(double(*static_cast<const qlonglong *>(v.constData())), whole);
            return;
        }
        if (type == QMetaType::fromType<double>().iface()) {
            if (p.is_null)
                out.setNull(Type::Number);
            else
                out.setNum(*static_cast<const double *>(v.constData()), whole);
            return;
        }
    }
    // Any other stored type takes the general way, and a text made there is owned by out.
    out = fromVariant(v, kind);
}

// Used where no column kind is at hand: the variant's own type picks the value type.
Val fromVariantAny(const QVariant &v)
{
    Val out;
    if (rt::isNull(v)) {
        out.setNull(Type::Any);
        return out;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        out.setBool(v.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Integer types are marked whole, so they later print and convert without a decimal part;
        // Double and Float are not, even when the value is 2.0.
        out.setNum(v.toDouble(), true);
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        out.setNum(v.toDouble());
        break;
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (d.isValid())
            out.setTime(Type::Date, d.toJulianDay());
        else
            out.setNull(Type::Date);
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // Packs day and time into one number: 2000-01-01 06:00 is Julian day 2451545, so 2451545 *
        // 86400000 + 21600000 = 211813509600000.
        if (dt.isValid())
            out.setTime(Type::DateTime, dt.date().toJulianDay() * kDayMs + dt.time().msecsSinceStartOfDay());
        else
            out.setNull(Type::DateTime);
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (t.isValid())
            out.setTime(Type::Time, t.msecsSinceStartOfDay());
        else
            out.setNull(Type::Time);
        break;
    }
    default:
        out.setStr(v.toString());
        break;
    }
    return out;
}

QVariant toVariant(const Val &v, Type staticType)
{
    // A null takes the type the expression was compiled to, and its own if that is Any. A real
    // value keeps its run-time type.
    const Type ty = v.null ? (staticType == Type::Any ? v.type : staticType) : v.type;
    if (v.null) {
        switch (ty) {
        case Type::Number: return rt::null<double>();
        case Type::Bool: return rt::null<bool>();
        case Type::Date: return rt::null<QDate>();
        case Type::DateTime: return rt::null<QDateTime>();
        case Type::Time: return rt::null<QTime>();
        default: return rt::null<QString>();
        }
    }
    switch (ty) {
    case Type::Number:
        // Whole numbers leave as int when they fit 32 bits, so 5 is an int and 3000000000 a
        // qlonglong.
        if (v.isInt && v.num >= -2147483648.0 && v.num <= 2147483647.0)
            return QVariant(int(v.num));
        // Below this bound a double holds whole numbers exactly, so the cast loses nothing. Larger
        // ones and fractions leave as double.
        if (v.isInt && std::abs(v.num) < 9.0e15)
            return QVariant(qlonglong(v.num));
        return QVariant(v.num);
    case Type::Bool: return QVariant(v.num != 0);
    case Type::Date: return QVariant(QDate::fromJulianDay(v.t));
    case Type::DateTime: {
        // Undoes the packing: the quotient is the day, the remainder the milliseconds within it.
        const qint64 day = v.t / kDayMs;
        return QVariant(QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(v.t - day * kDayMs))));
    }
    case Type::Time: return QVariant(QTime::fromMSecsSinceStartOfDay(int(v.t)));
    default: return QVariant(v.text());
    }
}

QString toText(const Val &v)
{
    if (v.null)
        return QString(QLatin1String(""));
    switch (v.type) {
    case Type::Number:
        // Whole numbers print as plain digits, so a count of 3 joins a text as "3", with no
        // decimal point or exponent.
        if (v.isInt && std::abs(v.num) < 9.0e15)
            return QString::number(qlonglong(v.num));
        return rt::toString(QVariant(v.num));
    case Type::Bool: return v.num != 0 ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Date: return QDate::fromJulianDay(v.t).toString(QStringLiteral("yyyy-MM-dd"));
    // The text stops at seconds; milliseconds held in the value do not appear in it.
    case Type::DateTime: {
        const qint64 day = v.t / kDayMs;
        return QDate::fromJulianDay(day).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
            + QTime::fromMSecsSinceStartOfDay(int(v.t - day * kDayMs)).toString(QStringLiteral("hh:mm:ss"));
    }
    case Type::Time: return QTime::fromMSecsSinceStartOfDay(int(v.t)).toString(QStringLiteral("hh:mm:ss"));
    default: return v.text();
    }
}

static QDate parseDate(const QString &text)
{
    // The formats are tried in order and must fit the whole text, so a date followed by a time
    // fails here and the caller has to split it. Single-digit months and days are accepted with
    // separators, as in 2024-1-5, but not in the form without them.
    static const char *const formats[] = {"yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyyMMdd"};
    for (const char *f : formats) {
        const QDate d = QDate::fromString(text, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return QDate();
}

static QTime parseTime(const QString &text)
{
    // Seconds may be left out: "9:05" is 09:05:00. Milliseconds are read after a point, as in
    // "9:05:30.250".
    static const char *const formats[] = {"h:m:s", "h:m", "h:m:s.z"};
    for (const char *f : formats) {
        const QTime t = QTime::fromString(text, QLatin1String(f));
        if (t.isValid())
            return t;
    }
    return QTime();
}

// On false out has not been written, so callers must look at the result before using it.
bool convertTo(const Val &v, Type to, Val &out)
{
    // Null converts to any type and stays null, so this counts as success.
    if (v.null) {
        out.setNull(to);
        return true;
    }
    // Any accepts the value as it is. The copy owns its text even if v borrowed it.
    if (to == Type::Any || to == v.type) {
        out = v;
        return true;
    }
    switch (to) {
    case Type::Number:
        if (v.type == Type::Bool) {
            out.setNum(v.num, true);
            return true;
        }
        if (v.type == Type::String) {
            const QString s = v.text().trimmed();
            bool ok = false;
            const double d = s.toDouble(&ok);
            if (!ok || s.isEmpty())
                return false;
            // Whole if there is neither a fraction nor a point: "12" and "1e3" are, "12.0" is not.
            out.setNum(d, d == double(qint64(d)) && !s.contains(QLatin1Char('.')));
            return true;
        }
        return false;
    case Type::Bool:
        // Numbers alone become booleans; a text such as "true" is refused.
        if (v.type == Type::Number) {
            out.setBool(v.num != 0);
            return true;
        }
        return false;
    case Type::String:
        out.setStr(toText(v));
        return true;
    case Type::Date:
        if (v.type == Type::DateTime) {
            out.setTime(Type::Date, v.t / kDayMs);
            return true;
        }
        if (v.type == Type::String) {
            const QString s = v.text().trimmed();
            QDate d = parseDate(s);
            if (!d.isValid()) {
                const int blank = s.indexOf(QLatin1Char(' '));
                // A date followed by a time is accepted and the time dropped, provided that it
                // parses: "2024-01-05 09:30" gives the date, "2024-01-05 abc" fails.
                if (blank > 0 && parseTime(s.mid(blank + 1).trimmed()).isValid())
                    d = parseDate(s.left(blank));
            }
            if (!d.isValid())
                return false;
            out.setTime(Type::Date, d.toJulianDay());
            return true;
        }
        return false;
    case Type::DateTime:
        if (v.type == Type::Date) {
            // A date becomes midnight at its start.
            out.setTime(Type::DateTime, v.t * kDayMs);
            return true;
        }
        if (v.type == Type::String) {
            const QString s = v.text().trimmed();
            const int blank = s.indexOf(QLatin1Char(' '));
            const QDate d = parseDate(blank < 0 ? s : s.left(blank));
            // Text without a blank is a date alone and means midnight; with a blank, both parts
            // have to parse.
            const QTime t = blank < 0 ? QTime(0, 0) : parseTime(s.mid(blank + 1).trimmed());
            if (!d.isValid() || !t.isValid())
                return false;
            out.setTime(Type::DateTime, d.toJulianDay() * kDayMs + t.msecsSinceStartOfDay());
            return true;
        }
        return false;
    case Type::Time:
        if (v.type == Type::DateTime) {
            // The remainder is the time of day in milliseconds; the day is dropped.
            out.setTime(Type::Time, v.t % kDayMs);
            return true;
        }
        if (v.type == Type::String) {
            const QTime t = parseTime(v.text().trimmed());
            if (!t.isValid())
                return false;
            out.setTime(Type::Time, t.msecsSinceStartOfDay());
            return true;
        }
        return false;
    case Type::Any:
        break;
    }
    return false;
}

int compareSame(const Val &a, const Val &b)
{
    // The type of a picks the field to compare, so both must have one type or both be numeric. A
    // Date against a DateTime would set days against milliseconds, which is why callers convert
    // first.
    switch (a.type) {
    case Type::Number:
    case Type::Bool:
        return a.num < b.num ? -1 : (a.num > b.num ? 1 : 0);
    case Type::Date:
    case Type::DateTime:
    case Type::Time:
        return a.t < b.t ? -1 : (a.t > b.t ? 1 : 0);
    default: {
        // Only the sign of compareText's result is used, so that texts too give exactly -1, 0 or
        // 1.
        const int c = compareText(a.text(), b.text());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
}

} // namespace rt::dw::expr
