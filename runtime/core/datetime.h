#pragma once
// The clock. Tests fix and advance it through rt::test (core_hooks.h).

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace rt {

QDate today();
QDateTime now();
QTime nowTime();
// DateTime(date, time)
QDateTime dateTime(const QDate &d, const QTime &t);
// Seconds from a to b (negative when b is earlier).
qint64 secondsAfter(const QDateTime &a, const QDateTime &b);

} // namespace rt
