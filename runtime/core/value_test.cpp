#include "runtime/core/value.h"

#include <gtest/gtest.h>

TEST(RoundDecimal, RoundsTheDecimalTextHalfAwayFromZero)
{
    const struct {
        double v;
        int scale;
        double expected;
    } cases[] = {
        {1.005, 2, 1.01},   // stored just below its text
        {2.675, 2, 2.68},
        {-1.005, 2, -1.01},
        {0.125, 2, 0.13},
        {9.995, 2, 10.0},
        {1.0 / 3, 2, 0.33},
        {123.456, 0, 123.0},
        {-0.5, 0, -1.0},
        {512.5, 1, 512.5},
        // Large values keep every cent (a relative nudge moved these).
        {6543210987.65, 2, 6543210987.65},
        {98765432109.99, 2, 98765432109.99},
        {5000000000.01, 2, 5000000000.01},
        {1e20, 2, 1e20},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rt::roundDecimal(c.v, c.scale), c.expected) << c.v << " to " << c.scale;
}
