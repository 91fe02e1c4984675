/*
 * Supplies the current time, with today and nowTime both reading it through now, so a clock fixed
 * by a test governs them too.
 */
#include "runtime/core/datetime.h"

#include "runtime/testing/core_hooks.h"

namespace rt {

QDateTime now()
{
    if (test::clockFixed())
        return test::fixedNow();
    return QDateTime::currentDateTime();
}

QDate today() { return now().date(); }

QTime nowTime() { return now().time(); }

// An invalid time counts as midnight.
QDateTime dateTime(const QDate &d, const QTime &t) { return QDateTime(d, t.isValid() ? t : QTime(0, 0)); }

qint64 secondsAfter(const QDateTime &a, const QDateTime &b) { return a.secsTo(b); }

} // namespace rt
