/*
 * Checks the clock functions against a clock that the tests fix, advance and release through
 * rt::test, and the date arithmetic on given values. The fixed clock outlasts a test body, so the
 * fixture releases it after each of its tests, even a failed one.
 */
#include "runtime/core/datetime.h"
#include "runtime/testing/core_hooks.h"

#include <gtest/gtest.h>

namespace {

struct ClockTest : ::testing::Test {
    void TearDown() override { rt::test::releaseClock(); }
};

TEST_F(ClockTest, AFixedClockIsWhatTodayAndNowAnswer)
{
    const QDateTime t(QDate(2024, 9, 1), QTime(8, 0, 0));
    rt::test::setNow(t);
    EXPECT_EQ(rt::now(), t);
    EXPECT_EQ(rt::today(), QDate(2024, 9, 1));
    EXPECT_EQ(rt::nowTime(), QTime(8, 0, 0));
    EXPECT_EQ(rt::now(), t);   // it does not run by itself
}

TEST_F(ClockTest, AdvanceMovesTheClockAndTellsTheListeners)
{
    rt::test::setNow(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
    qint64 told = 0;
    // The listener adds up the milliseconds, so a call made twice would show in the total.
    const int id = rt::test::addAdvanceListener([&](qint64 ms) { told += ms; });
    rt::test::advance(1500);
    // 1.5 seconds after 23:59:59 is half a second into the next day, which here also changes the
    // year.
    EXPECT_EQ(rt::now(), QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 500)));
    EXPECT_EQ(rt::today(), QDate(2025, 1, 1));
    EXPECT_EQ(told, 1500);
    rt::test::removeAdvanceListener(id);
    rt::test::advance(1000);
    // The total stays at 1500 because the listener was removed before the second advance.
    EXPECT_EQ(told, 1500);
}

TEST_F(ClockTest, ReleasedClockIsTheRealOne)
{
    rt::test::setNow(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    rt::test::releaseClock();
    EXPECT_FALSE(rt::test::clockFixed());
    // Real time passes between the two readings, so a few seconds of difference are allowed.
    EXPECT_LE(qAbs(rt::now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(DateTime, SecondsAfterAndDateTimeOfParts)
{
    const QDateTime a(QDate(2024, 3, 1), QTime(23, 59, 30));
    const QDateTime b(QDate(2024, 3, 2), QTime(0, 0, 45));
    // 30 seconds to midnight and 45 after it make 75.
    EXPECT_EQ(rt::secondsAfter(a, b), 75);
    EXPECT_EQ(rt::secondsAfter(b, a), -75);
    EXPECT_EQ(rt::dateTime(QDate(2024, 3, 2), QTime(0, 0, 45)), b);
    EXPECT_EQ(rt::dateTime(QDate(2024, 3, 2), QTime()), QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
}

} // namespace
