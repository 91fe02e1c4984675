#pragma once
// Values: cells and dynamic arguments are QVariant. Null is a typed null
// (a QVariant of the type with no value), never an empty string.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariant>

namespace rt {

template <class T> inline QVariant null() { return QVariant(QMetaType::fromType<T>()); }
inline QVariant nullString() { return null<QString>(); }
inline bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }
template <class T> inline void setNull(T &v) { v = T(); }

// A decimal column keeps a double rounded to its scale on every assignment,
// so equal decimals compare equal and sums do not drift.
double roundDecimal(double v, int scale);

} // namespace rt
