// The seconds between two moments: across midnight and a month's end,
// backwards, parts of a second, and moments that are not set.
#include "xlsexport/n_dwr_datetime.h"

#include <gtest/gtest.h>

TEST(n_dwr_datetime, SecondsAfterCountsWholeSecondsBetweenTwoMoments)
{
    const QDateTime base(QDate(2026, 9, 30), QTime(23, 59, 50));
    struct Case {
        QDateTime start, end;
        long seconds;
    } cases[] = {
        {base, base, 0},
        {base, base.addSecs(10), 10},
        {base, base.addSecs(3600 * 25), 90000},           // over midnight and into October
        {base.addSecs(30), base, -30},
        {base, base.addMSecs(1999), 1},                    // parts of a second do not count
        {QDateTime(), base, 0},
        {base, QDateTime(), 0},
    };
    n_dwr_datetime dt;
    for (const Case &c : cases)
        EXPECT_EQ(dt.of_secondsafter(c.start, c.end), c.seconds) << c.start.toString().toStdString() << " → "
                                                                   << c.end.toString().toStdString();
}
