/*
 * Defines a column's declared type and how values pass between text, database variants and the
 * form a column stores. ColType is read from text such as char(20), and its kind then picks the
 * storage type, the conversion rules and the comparison. Incoming values go through convertValue,
 * which keeps a value already in stored form and otherwise uses the parse functions, while
 * fromDatabase takes shortcuts for common driver types before falling back on it. Text lengths and
 * text order both rest on one shared table of GB18030 keys, built on first use.
 */
#include "runtime/dw/data/coltype.h"

#include "runtime/core/convert.h"
#include "runtime/core/value.h"

#include <QStringEncoder>
#include <cmath>
#include <limits>
#include <vector>

namespace rt::dw {

namespace {

struct KindName {
    const char *name;
    ColKind kind;
};
// Read in both directions: parse looks a kind up by name, text() a name by kind. A kind without an
// entry here could not be parsed, and text() would answer char(0) for it.
const KindName kKinds[] = {
    {"char", ColKind::Char},         {"long", ColKind::Long},         {"ulong", ColKind::ULong},
    {"int", ColKind::Int},           {"decimal", ColKind::Decimal},   {"number", ColKind::Number},
    {"real", ColKind::Real},         {"date", ColKind::Date},         {"datetime", ColKind::DateTime},
    {"time", ColKind::Time},         {"timestamp", ColKind::Timestamp},
};

QByteArray toCodePage(const QString &s)
{
    QStringEncoder enc("GB18030");
    return enc.encode(s);
}

} // namespace

// Compares the bare type name only, so a text with parentheses is not an integer type here. It
// also knows uint and integer, which ColType::parse does not accept.
bool isIntegerType(const QString &typeText)
{
    const QString t = typeText.trimmed().toLower();
    return t == QLatin1String("long") || t == QLatin1String("ulong") || t == QLatin1String("int") || t == QLatin1String("uint")
        || t == QLatin1String("integer");
}

// Splits the text into a name and an optional size in parentheses, ignoring case and outer blanks.
// out is written only on success, so a caller's value survives a bad text.
bool ColType::parse(const QString &text, ColType &out)
{
    const QString t = text.trimmed().toLower();
    QString base = t;
    // -1 means no parentheses were given, which keeps a bare char apart from char(0) until the
    // kind has been checked.
    int arg = -1;
    const int open = t.indexOf(u'(');
    if (open >= 0) {
        if (!t.endsWith(u')'))
            return false;
        base = t.left(open).trimmed();
        bool ok = false;
        // For char(20), open is 4 and the length 8, so mid(5, 2) yields 20. Empty parentheses fail
        // in toInt, and so does a pair such as decimal(10,2): only a single number is understood.
        arg = t.mid(open + 1, t.size() - open - 2).trimmed().toInt(&ok);
        if (!ok || arg < 0)
            return false;
    }
    for (const auto &k : kKinds) {
        if (base == QLatin1String(k.name)) {
            // Only char and decimal take a size; long(4) is refused rather than read as long.
            if (arg >= 0 && k.kind != ColKind::Char && k.kind != ColKind::Decimal)
                return false;
            out.kind = k.kind;
            out.size = arg < 0 ? 0 : arg;
            return true;
        }
    }
    return false;
}

// Never fails: a text that parse refuses gives a default ColType. A caller that must tell a bad
// text from a good one has to use parse.
ColType ColType::fromText(const QString &text)
{
    ColType t;
    if (!parse(text, t))
        t = ColType{};
    return t;
}

// Writes a form that parse reads back to the same kind and size. Char and decimal show their size
// even when it is 0, so a bare char comes back as char(0), which parses alike.
QString ColType::text() const
{
    for (const auto &k : kKinds) {
        if (k.kind == kind) {
            QString s = QLatin1String(k.name);
            if (kind == ColKind::Char || kind == ColKind::Decimal)
                s += u'(' + QString::number(size) + u')';
            return s;
        }
    }
    return QStringLiteral("char(0)");
}

// The variant type a column's values are held in. Several kinds share one: the integer kinds are
// all qlonglong and the fractional ones all double, so a value's type alone does not tell its
// bounds or its rounding. Those come from the kind and size.
QMetaType ColType::storageType() const
{
    switch (kind) {
    case ColKind::Char: return QMetaType::fromType<QString>();
    case ColKind::Long:
    case ColKind::ULong:
    case ColKind::Int: return QMetaType::fromType<qlonglong>();
    case ColKind::Decimal:
    case ColKind::Number:
    case ColKind::Real: return QMetaType::fromType<double>();
    case ColKind::Date: return QMetaType::fromType<QDate>();
    case ColKind::DateTime:
    case ColKind::Timestamp: return QMetaType::fromType<QDateTime>();
    case ColKind::Time: return QMetaType::fromType<QTime>();
    }
    return QMetaType::fromType<QString>();
}

// Bytes the text takes in GB18030, which is what a char column's size counts. A letter and a
// two-byte Chinese character make 3, so that text does not fit char(2) although it has two UTF-16
// units.
int codePageLength(const QString &s)
{
    // The widths come from the order keys (a character's bytes packed from
    // the top); text holding surrogates is measured by encoding it.
    const quint32 *keys = codePageKeys();
    const char16_t *u = reinterpret_cast<const char16_t *>(s.constData());
    qsizetype n = 0;
    for (qsizetype i = 0, size = s.size(); i < size; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            ++n;
            continue;
        }
        // A surrogate's key is only a sort position and its low bytes say nothing about width, so
        // the count so far is dropped and the whole text is encoded instead.
        if (c >= 0xD800 && c <= 0xDFFF)
            return int(toCodePage(s).size());
        const quint32 k = keys[c];
        // The last byte of a four-byte code is a digit, 0x30 to 0x39, and the second byte of a
        // two-byte code is never zero. A nonzero byte at either place of the key therefore proves
        // the length.
        n += (k & 0xFFu) ? 4 : (k & 0xFF0000u) ? 2 : 1;
    }
    return int(n);
}

namespace {

// A number of at most 15 digits, a sign and a decimal point: its digits as
// a whole number and the power of ten below them are both exact doubles, so
// that one division rounds the quotient exactly as reading the whole text
// would; all digits zero is a zero of the text's sign. Others (an exponent,
// more digits) answer false and are read the long way.
bool exactDecimal(QStringView t, double &out)
{
    // The index is the count of digits after the point, which the limit of 15 digits below keeps
    // inside this table.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char16_t *u = reinterpret_cast<const char16_t *>(t.constData());
    const qsizetype n = t.size();
    qsizetype i = 0;
    const bool negative = n > 0 && u[0] == u'-';
    if (n > 0 && (u[0] == u'-' || u[0] == u'+'))
        ++i;
    quint64 digits = 0;
    int count = 0, fraction = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = u[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        // Leading zeros count towards the 15 as well; a longer text is not wrong, only left to the
        // slower reading. A second point also ends here, as it is no digit.
        if (c < u'0' || c > u'9' || ++count > 15)
            return false;
        digits = digits * 10 + (c - u'0');
        fraction += point ? 1 : 0;
    }
    if (count == 0)
        return false;
    // For -12.50, digits is 1250 and fraction 2, so v is 12.5 and out becomes -12.5.
    const double v = double(digits) / kPowers[fraction];
    out = negative ? -v : v;
    return true;
}

// Whether a text holds a character an input method types for a digit, a
// sign, a point or a blank (full width): only then is it read through
// numberText's copy.
bool typedWide(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x3000)
            return true;
    return false;
}

} // namespace

bool parseNumber(const QString &text, double &out)
{
    const QString typed = typedWide(text) ? rt::numberText(text) : text;
    const QStringView t = QStringView(typed).trimmed();
    if (t.isEmpty())
        return false;
    int i = 0;
    const int n = int(t.size());
    if (t[i] == u'+' || t[i] == u'-')
        ++i;
    int digits = 0;
    // isDigit is true for the decimal digits of other scripts too, so the test below 0x80 limits
    // this to 0 to 9.
    while (i < n && t[i].isDigit() && t[i].unicode() < 0x80) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && t[i].unicode() < 0x80 && t[i].isDigit()) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        int j = i + 1;
        if (j < n && (t[j] == u'+' || t[j] == u'-'))
            ++j;
        int ed = 0;
        while (j < n && t[j].unicode() < 0x80 && t[j].isDigit()) {
            ++j;
            ++ed;
        }
        // An exponent mark needs digits after it: 1e5 is a number, 1e and 1e+ are not.
        if (ed == 0)
            return false;
        i = j;
    }
    if (i != n)
        return false;
    if (exactDecimal(t, out))
        return true;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The grammar lets through exponents too large for a double, such as 1e999; these are refused
    // here, so a true answer always comes with a finite value.
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

namespace {

// A date or time typed with an input method: full-width digits and
// separators (１９９０－０１－０２, １２：３０) are the same date and time.
QString dateTimeText(const QString &text)
{
    QString t = rt::numberText(text);
    t.replace(QChar(0xFF0F), u'/').replace(QChar(0xFF1A), u':');
    return t.trimmed();
}

} // namespace

// Accepts eight characters without separators (19900102) or year, month and day parted by -, / or
// a point. The year needs four characters, while month and day may have one, so 1990/1/2 is valid.
// Days not in the calendar, such as 1990-02-30, fail the validity test and leave out alone.
bool parseDate(const QString &text, QDate &out)
{
    const QString t = dateTimeText(text);
    QDate d;
    // 1990-1-2 is eight characters long too, so the length alone does not decide; any separator
    // sends the text to the split form.
    if (t.size() == 8 && !t.contains(u'-') && !t.contains(u'/') && !t.contains(u'.')) {
        d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    } else {
        QString s = t;
        s.replace(u'/', u'-').replace(u'.', u'-');
        const QStringList p = s.split(u'-');
        if (p.size() == 3) {
            bool a = false, b = false, c = false;
            const int y = p[0].toInt(&a), m = p[1].toInt(&b), dd = p[2].toInt(&c);
            if (a && b && c && p[0].size() == 4 && p[1].size() <= 2 && p[2].size() <= 2)
                d = QDate(y, m, dd);
        }
    }
    if (!d.isValid())
        return false;
    out = d;
    return true;
}

// Hours may have one or two digits, minutes and seconds must have two: 9:30 is a time, 9:5 is not.
// Seconds may be missing and then count as 0; a fraction is allowed only after seconds.
bool parseTime(const QString &text, QTime &out)
{
    const QString t = dateTimeText(text);
    const QStringList p = t.split(u':');
    if (p.size() < 2 || p.size() > 3)
        return false;
    bool a = false, b = false;
    const int h = p[0].toInt(&a), m = p[1].toInt(&b);
    if (!a || !b || p[0].isEmpty() || p[0].size() > 2 || p[1].size() != 2)
        return false;
    int s = 0, ms = 0;
    if (p.size() == 3) {
        QString sec = p[2];
        const int dot = sec.indexOf(u'.');
        if (dot >= 0) {
            QString frac = sec.mid(dot + 1);
            sec = sec.left(dot);
            if (frac.isEmpty() || frac.size() > 6)
                return false;
            bool f = false;
            // Padded and cut to milliseconds: a fraction of 5 becomes 5000 and then 500 ms, while
            // 123456 becomes 123. Further digits are dropped, not rounded.
            frac = (frac + QStringLiteral("000")).left(3);
            ms = frac.toInt(&f);
            if (!f)
                return false;
        }
        bool c = false;
        s = sec.toInt(&c);
        if (!c || sec.size() != 2)
            return false;
    }
    QTime tm(h, m, s, ms);
    if (!tm.isValid())
        return false;
    out = tm;
    return true;
}

// A date, then optionally a blank or a T and a time; a date alone means midnight. The split is at
// the first blank, and further blanks before the time do no harm because parseTime trims its text
// again.
bool parseDateTime(const QString &text, QDateTime &out)
{
    QString t = dateTimeText(text);
    t.replace(u'T', u' ');
    const int sp = t.indexOf(u' ');
    QDate d;
    if (sp < 0) {
        if (!parseDate(t, d))
            return false;
        out = QDateTime(d, QTime(0, 0));
        return true;
    }
    QTime tm;
    if (!parseDate(t.left(sp), d) || !parseTime(t.mid(sp + 1), tm))
        return false;
    out = QDateTime(d, tm);
    return true;
}

namespace {

// Reads numeric, boolean and textual variants as a finite double. Dates and other types answer
// false, which convertValue turns into Conv::Bad.
bool toDouble(const QVariant &in, double &v)
{
    switch (in.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        v = in.toDouble();
        return std::isfinite(v);
    case QMetaType::Bool:
        v = in.toBool() ? 1 : 0;
        return true;
    case QMetaType::QString:
        return parseNumber(*static_cast<const QString *>(in.constData()), v);
    case QMetaType::QByteArray:
        return parseNumber(QString::fromUtf8(in.toByteArray()), v);
    default:
        return false;
    }
}

bool isTextual(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

// A text of blanks only (or none).
bool isBlankText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        for (const QChar c : *static_cast<const QString *>(v.constData()))
            if (!c.isSpace())
                return false;
        return true;
    }
    return v.toString().trimmed().isEmpty();
}

// A whole number or a text already as the column stores it, and within its
// bounds, or the column's own null: taken as it is.
bool storedAlready(const ColType &t, const QVariant &in)
{
    // A null of another type is not accepted here; convertValue goes on to replace it with the
    // column's typed null.
    if (in.data_ptr().is_null)
        return in.metaType() == t.storageType();
    const int id = in.typeId();
    if (id == QMetaType::LongLong && t.isInteger()) {
        const qlonglong x = *static_cast<const qlonglong *>(in.constData());
        // The same bounds as in convertValue, kept here in whole numbers; the two places have to
        // change together.
        const qlonglong lo = t.kind == ColKind::ULong ? 0 : t.kind == ColKind::Int ? -32768 : -2147483648LL;
        const qlonglong hi = t.kind == ColKind::ULong ? 4294967295LL : t.kind == ColKind::Int ? 32767 : 2147483647LL;
        return x >= lo && x <= hi;
    }
    if (id == QMetaType::QString && t.kind == ColKind::Char) {
        const QString &s = *static_cast<const QString *>(in.constData());
        // A size of 0 sets no limit. The unit count is tested first because it is cheap, and the
        // bytes are counted only when it fits.
        return t.size <= 0 || (s.size() <= t.size && codePageLength(s) <= t.size);
    }
    return false;
}

} // namespace

// Converts in place. On Bad or TooLong v keeps its old value, and a value already in stored form
// is not copied at all.
Conv convertValue(const ColType &t, QVariant &v)
{
    if (storedAlready(t, v))
        return Conv::Ok;
    QVariant out;
    const Conv c = convertValue(t, v, out);
    if (c == Conv::Ok)
        v = std::move(out);
    return c;
}

// Stricter than convertValue for integer columns: a typed 3.7 is refused here, while convertValue
// would round it to 4. Blank text is passed on and becomes null.
Conv convertTyped(const ColType &t, const QString &text, QVariant &out)
{
    if (t.isInteger() && !text.trimmed().isEmpty()) {
        double v = 0;
        if (parseNumber(text, v) && std::isfinite(v) && v != std::round(v))
            return Conv::Bad;
    }
    return convertValue(t, QVariant(text), out);
}

// The general conversion. out is written only together with Conv::Ok. The order matters: nulls and
// blank texts are settled before the switch, so the cases below see a real value, and only a char
// column keeps blanks as text.
Conv convertValue(const ColType &t, const QVariant &in, QVariant &out)
{
    if (storedAlready(t, in)) {
        out = in;
        return Conv::Ok;
    }
    if (isNull(in)) {
        out = t.nullValue();
        return Conv::Ok;
    }
    if (t.kind != ColKind::Char && isTextual(in) && isBlankText(in)) {
        out = t.nullValue();
        return Conv::Ok;
    }
    switch (t.kind) {
    case ColKind::Char: {
        QString s;
        switch (in.typeId()) {
        case QMetaType::QString: s = in.toString(); break;
        case QMetaType::Double:
        case QMetaType::Float: s = plainNumber(in.toDouble()); break;
        case QMetaType::QDate: s = in.toDate().toString(QStringLiteral("yyyy-MM-dd")); break;
        case QMetaType::QDateTime: s = in.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); break;
        case QMetaType::QTime: s = in.toTime().toString(QStringLiteral("HH:mm:ss")); break;
        default:
            if (!in.canConvert<QString>())
                return Conv::Bad;
            s = in.toString();
        }
        // Too long a text is refused, not cut, and has its own result so that a caller can tell it
        // from a value of the wrong sort.
        if (t.size > 0 && (s.size() > t.size || codePageLength(s) > t.size))
            return Conv::TooLong;
        out = s;
        return Conv::Ok;
    }
    case ColKind::Long:
    case ColKind::ULong:
    case ColKind::Int: {
        double v = 0;
        if (!toDouble(in, v))
            return Conv::Bad;
        // Rounds half away from zero, then checks the bounds: for an int column 32767.4 is stored
        // as 32767, but 32767.5 becomes 32768 and is Bad. The check must stay before the cast,
        // which is undefined for a double outside the range of qlonglong.
        v = std::round(v);
        double lo = -2147483648.0, hi = 2147483647.0;
        if (t.kind == ColKind::ULong) {
            lo = 0;
            hi = 4294967295.0;
        } else if (t.kind == ColKind::Int) {
            lo = -32768;
            hi = 32767;
        }
        if (v < lo || v > hi)
            return Conv::Bad;
        out = QVariant::fromValue<qlonglong>(qlonglong(v));
        return Conv::Ok;
    }
    case ColKind::Decimal:
    case ColKind::Number:
    case ColKind::Real: {
        double v = 0;
        if (!toDouble(in, v))
            return Conv::Bad;
        if (t.kind == ColKind::Decimal)
            v = roundDecimal(v, t.size);
        else if (t.kind == ColKind::Real)
            v = double(float(v));
        out = v;
        return Conv::Ok;
    }
    case ColKind::Date: {
        QDate d;
        if (in.typeId() == QMetaType::QDate)
            d = in.toDate();
        else if (in.typeId() == QMetaType::QDateTime)
            d = in.toDateTime().date();
        else if (isTextual(in)) {
            QDateTime dt;
            // A text with a time, such as 1990-01-02 12:30, fails as a date, is then read as a
            // date and time, and loses its time part.
            if (!parseDate(in.toString(), d)) {
                if (!parseDateTime(in.toString(), dt))
                    return Conv::Bad;
                d = dt.date();
            }
        } else
            return Conv::Bad;
        if (!d.isValid())
            return Conv::Bad;
        out = d;
        return Conv::Ok;
    }
    case ColKind::DateTime:
    case ColKind::Timestamp: {
        QDateTime dt;
        if (in.typeId() == QMetaType::QDateTime)
            dt = in.toDateTime();
        else if (in.typeId() == QMetaType::QDate)
            dt = QDateTime(in.toDate(), QTime(0, 0));
        else if (isTextual(in)) {
            if (!parseDateTime(in.toString(), dt))
                return Conv::Bad;
        } else
            return Conv::Bad;
        if (!dt.isValid())
            return Conv::Bad;
        out = dt;
        return Conv::Ok;
    }
    case ColKind::Time: {
        QTime tm;
        if (in.typeId() == QMetaType::QTime)
            tm = in.toTime();
        else if (in.typeId() == QMetaType::QDateTime)
            tm = in.toDateTime().time();
        else if (isTextual(in)) {
            // A text holding a full date and time gives its time part. A date alone also passes
            // this way and gives midnight.
            if (!parseTime(in.toString(), tm)) {
                QDateTime dt;
                if (!parseDateTime(in.toString(), dt))
                    return Conv::Bad;
                tm = dt.time();
            }
        } else
            return Conv::Bad;
        if (!tm.isValid())
            return Conv::Bad;
        out = tm;
        return Conv::Ok;
    }
    }
    return Conv::Bad;
}

// Conversion for values arriving from a driver. It reports no error: what cannot be converted
// becomes the column's null. Integers that fit qlonglong are taken without the column's own
// bounds, unlike in convertValue.
QVariant fromDatabase(const ColType &t, const QVariant &in)
{
    if (isNull(in))
        return t.nullValue();
    switch (t.kind) {
    case ColKind::Char:
        if (in.typeId() == QMetaType::QString)
            return in;
        break;
    case ColKind::Long:
    case ColKind::ULong:
    case ColKind::Int:
        if (in.typeId() == QMetaType::LongLong)
            return in;
        // Widened to the column's storage type, since code such as storedAlready recognises whole
        // numbers by the qlonglong type.
        if (in.typeId() == QMetaType::Int)
            return QVariant::fromValue<qlonglong>(in.toInt());
        // (the PostgreSQL driver hands a positive int8 over unsigned)
        if (in.typeId() == QMetaType::ULongLong && in.toULongLong() <= quint64(std::numeric_limits<qlonglong>::max()))
            return QVariant::fromValue<qlonglong>(qlonglong(in.toULongLong()));
        break;
    case ColKind::Number:
        if (in.typeId() == QMetaType::Double)
            return in;
        if (in.typeId() == QMetaType::LongLong || in.typeId() == QMetaType::Int)
            return QVariant(in.toDouble());
        break;
    case ColKind::Decimal:
        if (in.typeId() == QMetaType::Double)
            return QVariant(roundDecimal(in.toDouble(), t.size));
        if (in.typeId() == QMetaType::LongLong || in.typeId() == QMetaType::Int)
            return QVariant(in.toDouble());
        break;
    default:
        break;
    }
    QVariant out;
    // Size 0 lifts the length limit of a char column, so a long value that reaches this point is
    // not refused as TooLong.
    if (convertValue(ColType{t.kind, 0}, in, out) == Conv::Ok)
        return out;
    return t.nullValue();
}

// Number as text without an exponent where possible. Negative zero also prints as 0.
QString plainNumber(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    // Below 1e15 a whole double is exact and fits qlonglong, so it prints with all its digits,
    // where the shortest form could switch to an exponent.
    if (std::fabs(v) < 1e15 && v == std::trunc(v))
        return QString::number(qlonglong(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The text follows the type the variant holds, not the column. Null gives an empty string, and
// times are written to the second, so milliseconds do not appear.
QString plainText(const ColType &t, const QVariant &v)
{
    if (isNull(v))
        return QString();
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::LongLong:
    case QMetaType::Int: return QString::number(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        return plainNumber(d);
    }
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default: break;
    }
    Q_UNUSED(t);
    return v.toString();
}

// The table has 65536 entries and is built once, on the first call; the pointer stays valid for
// the rest of the program.
const quint32 *codePageKeys()
{
    // One key per UTF-16 unit whose order is the order of the code page's
    // bytes: the character's bytes packed from the top. Surrogates sort
    // after every character of the basic plane.
    static const std::vector<quint32> table = [] {
        std::vector<quint32> t(65536);
        QString all;
        all.reserve(65536);
        for (int u = 0; u < 65536; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF)
                t[size_t(u)] = 0xFFFF0000u | quint32(u);
            else
                all += QChar(char16_t(u));
        }
        // All units are encoded in one go, and the bytes are then shared out in the same order.
        // The walk below has to skip exactly the units left out above, or every later key would
        // belong to the wrong character.
        const QByteArray b = toCodePage(all);
        const auto *p = reinterpret_cast<const uchar *>(b.constData());
        qsizetype at = 0;
        for (int u = 0; u < 65536; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            quint32 key = 0;
            int len = 1;
            if (p[at] >= 0x80)
                len = at + 1 < b.size() && p[at + 1] >= 0x30 && p[at + 1] <= 0x39 ? 4 : 2;
            for (int k = 0; k < len && at + k < b.size(); ++k)
                key |= quint32(p[at + k]) << (24 - 8 * k);
            t[size_t(u)] = key;
            at += len;
        }
        return t;
    }();
    return table.data();
}

// Orders by code page bytes, not by Unicode: 阿 (B0A2) comes before 中 (D6D0) although its Unicode
// value is higher. The first differing unit decides; if there is none, the shorter text comes
// first.
int compareText(QStringView a, QStringView b)
{
    const quint32 *keys = codePageKeys();
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *x = a.utf16();
    const char16_t *y = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] == y[i])
            continue;
        // ASCII keys are worked out directly and equal those in the table, which saves the lookup.
        const quint32 kx = x[i] < 0x80 ? quint32(x[i]) << 24 : keys[x[i]];
        const quint32 ky = y[i] < 0x80 ? quint32(y[i]) << 24 : keys[y[i]];
        if (kx != ky)
            return kx < ky ? -1 : 1;
        return x[i] < y[i] ? -1 : 1;   // distinct units sharing a key: never equal
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Returns -1, 0 or 1. Nulls come before every value and equal each other. Both values are read by
// the column's kind, so they should already be in its stored form.
int compareValues(const ColType &t, const QVariant &a, const QVariant &b)
{
    const bool na = isNull(a), nb = isNull(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    switch (t.kind) {
    case ColKind::Char: return compareText(a.toString(), b.toString());
    case ColKind::Long:
    case ColKind::ULong:
    case ColKind::Int: {
        // Compared as whole numbers, because a double cannot tell large neighbouring 64-bit values
        // apart.
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ColKind::Decimal:
    case ColKind::Number:
    case ColKind::Real: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ColKind::Date: {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ColKind::DateTime:
    case ColKind::Timestamp: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ColKind::Time: {
        const QTime x = a.toTime(), y = b.toTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
    return 0;
}

} // namespace rt::dw
