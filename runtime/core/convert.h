#pragma once
// Conversions between values: Integer, Long, Double, IsNumber, String,
// Round, Truncate, Mod, RGB.

#include <QString>
#include <QVariant>

namespace rt {

// Numbers from any value. Text is read as an optional sign, digits and a
// point (and an exponent); anything else ("", "!", "12a") gives 0. Null gives 0.
// Integer and Long round a fraction half away from zero.
int toInteger(const QVariant &v);   // 16-bit: the result wraps like the system's integer
long toLong(const QVariant &v);     // 32-bit
double toDouble(const QVariant &v);
bool isNumber(const QString &s);

// A number as a Chinese input method types it, in the characters it is read
// from: the full-width digits ０-９, ＋, － and ．, and the full-width blank,
// become 0-9, +, - and . and a blank; every other character stays as it is
// (so "85。5" is still no number). Every reading of text as a number above
// goes through it, and so does whatever reads a typed number itself.
QString numberText(const QString &typed);

// A number typed into a box, read whole: blanks around it, an optional
// sign, digits, and a point with at most `decimals` digits after it, the
// full-width characters read as numberText reads them. Nothing else is a
// number of the box: "85。5", "85%", "8 5", "1e3", and "85.5" in a box of
// whole numbers (decimals 0), which no box ever rounds to 86 or cuts to 85.
// Answers its value through `value`.
bool isTypedNumber(const QString &typed, int decimals, double *value = nullptr);

// String(v): numbers in plain decimal without grouping, doubles in their
// shortest form ("158.5"), dates "yyyy-mm-dd", datetimes
// "yyyy-mm-dd hh:mm:ss", times "hh:mm:ss", booleans "true"/"false".
// A null value gives a null string.
QString toString(const QVariant &v);

double round(double x, int n);      // half away from zero at n decimals
double truncate(double x, int n);   // toward zero at n decimals
double mod(double x, double y);     // truncating remainder; y = 0 raises divide-by-zero
long rgb(int r, int g, int b);      // r + 256 g + 65536 b

} // namespace rt
