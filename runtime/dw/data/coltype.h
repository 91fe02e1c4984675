#pragma once
// Column types of a DataWindow and the conversion of values into them.
//
// Every cell is a QVariant of its column's storage type: char columns hold
// QString, whole-number columns qlonglong, decimal/number/real columns
// double (decimals rounded to their scale on every assignment), date QDate,
// datetime/timestamp QDateTime, time QTime. Null is a typed null.

#include <QString>
#include <QVariant>

namespace rt::dw {

enum class ColKind { Char, Long, ULong, Int, Decimal, Number, Real, Date, DateTime, Time, Timestamp };

// The integer types: the kinds long, ulong and int, and the type texts
// "long", "ulong", "int", "uint" and "integer" (any case, blanks around).
inline bool isIntegerKind(ColKind k) { return k == ColKind::Long || k == ColKind::ULong || k == ColKind::Int; }
bool isIntegerType(const QString &typeText);

struct ColType {
    ColKind kind = ColKind::Char;
    int size = 0;   // char(n): n (0 = no limit); decimal(n): the scale

    // Parses "char(30)", "long", "ulong", "int", "decimal(2)", "number",
    // "real", "date", "datetime", "time", "timestamp" (any case). Answers
    // false for anything else.
    static bool parse(const QString &text, ColType &out);
    static ColType fromText(const QString &text);   // char(0) when unknown
    QString text() const;                            // as .ColType answers it

    bool isString() const { return kind == ColKind::Char; }
    bool isInteger() const { return isIntegerKind(kind); }
    bool isNumeric() const { return isInteger() || kind == ColKind::Decimal || kind == ColKind::Number || kind == ColKind::Real; }
    bool isTemporal() const { return kind == ColKind::Date || kind == ColKind::DateTime || kind == ColKind::Time || kind == ColKind::Timestamp; }
    QMetaType storageType() const;
    QVariant nullValue() const { return QVariant(storageType()); }
    bool operator==(const ColType &o) const { return kind == o.kind && size == o.size; }
};

// Null test of a stored cell, inline: stored values are never pointer
// types, so the variant's own null flag says it all.
inline bool storedNull(const QVariant &v)
{
    return v.data_ptr().is_null;
}

enum class Conv { Ok, Bad, TooLong };

// Converts a value into the column's storage type: numbers, texts holding a
// valid number/date/time, dates and booleans. Empty text gives null in a
// non-string column. Over-long text (GB18030 bytes) for char(n) is TooLong.
Conv convertValue(const ColType &t, const QVariant &in, QVariant &out);
// The same in place: v is left as it was unless the answer is Ok.
Conv convertValue(const ColType &t, QVariant &v);

// A text a person typed (or a replacement) for a column: as convertValue,
// except that a whole-number column refuses a number with a fraction
// (85.5) instead of rounding it into another number than the one typed.
Conv convertTyped(const ColType &t, const QString &text, QVariant &out);

// A value as the database driver hands it back, brought into storage type
// without checks that could refuse it (values come back as stored).
QVariant fromDatabase(const ColType &t, const QVariant &in);

// The plain text of a value: numbers in shortest form, dates "yyyy-mm-dd",
// datetimes "yyyy-mm-dd hh:mm:ss", times "hh:mm:ss"; null gives a null
// string.
QString plainText(const ColType &t, const QVariant &v);
QString plainNumber(double v);

// Byte length of a text in the system's code page (GB18030).
int codePageLength(const QString &s);

// Orders two values of one column: null first, then by value; strings in
// the code page's byte order (pinyin order for common Chinese characters).
int compareValues(const ColType &t, const QVariant &a, const QVariant &b);
int compareText(QStringView a, QStringView b);
// The order keys compareText uses, one per UTF-16 unit.
const quint32 *codePageKeys();

// Parsers shared with import and expressions.
bool parseNumber(const QString &text, double &out);   // sign, digits, point, exponent
bool parseDate(const QString &text, QDate &out);       // yyyy-mm-dd, yyyy/mm/dd, yyyy.mm.dd, yyyymmdd
bool parseTime(const QString &text, QTime &out);       // hh:mm[:ss[.fff]]
bool parseDateTime(const QString &text, QDateTime &out);

} // namespace rt::dw
