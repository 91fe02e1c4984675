#pragma once
// One rule for the fields of an import file, whichever window imports them:
// a text stays as written (an empty field is an empty text) within its
// column's bytes; a whole number is refused when it has a fraction or does
// not fit; a number is read as QString::toDouble reads it.

#include <QString>
#include <QStringView>
#include <QVariant>

namespace rt::dw {

// What a column takes from a file, read from its type once.
struct ImportColumn {
    enum Kind { Text, Whole, Number, Other };
    Kind kind = Other;
    long maxBytes = 0;   // text: the column's length in bytes, 0 none

    // From a column's type as Describe gives it ("char(30)", "long",
    // "decimal(2)", "date", ...).
    static ImportColumn ofType(const QString &colType);
};

// Checks one field against its column and, when `out` is given, converts
// it: a text as written (bytes of the code page within the column; empty is
// an empty text), a number trimmed (empty is null); a field of another kind
// stays as it is. Answers why the field is refused ("太长，最多 N 个字节",
// "不是数字", "不是整数", "太大", "超出范围"), empty when it is taken.
QString checkImportField(const ImportColumn &col, QStringView field, QVariant *out = nullptr);

} // namespace rt::dw
