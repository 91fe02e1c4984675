/*
 * Checks the index rules of the two array types: the unbounded one reads null past its end and
 * grows on writing, the bounded one refuses an index outside its limits. Both report a bad index
 * by throwing, which boundsErrorOf turns into a number to compare.
 */
#include "runtime/core/array.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// Answers 0 when f raises nothing, so a missing error shows up as a failed comparison.
int boundsErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const rt::RuntimeError &e) {
        return e.number();
    }
    return 0;
}

TEST(Array, UnboundedReadsPastTheEndAsNullAndGrowsOnAssignment)
{
    rt::Array<QString> names;
    EXPECT_EQ(names.upperBound(), 0);
    EXPECT_TRUE(names[3].isNull());
    EXPECT_EQ(names.upperBound(), 0);   // reading does not grow
    names.set(3, QStringLiteral("c"));
    EXPECT_EQ(names.upperBound(), 3);
    // Growing to 3 also created elements 1 and 2, which hold the default value.
    EXPECT_TRUE(names[1].isNull());
    EXPECT_EQ(names[3], QStringLiteral("c"));
    names.at(1) = QStringLiteral("a");
    EXPECT_EQ(names[1], QStringLiteral("a"));
    EXPECT_EQ(boundsErrorOf([&] { (void)names[0]; }), rt::ErrArrayBounds);
    EXPECT_EQ(boundsErrorOf([&] { names.set(-1, QString()); }), rt::ErrArrayBounds);
}

TEST(Array, BoundedRaisesOutsideItsBounds)
{
    rt::BoundedArray<QString, 0, 127> decmap;
    decmap[0] = QStringLiteral("first");
    decmap[127] = QStringLiteral("last");
    EXPECT_EQ(decmap[0], QStringLiteral("first"));
    EXPECT_EQ(decmap[127], QStringLiteral("last"));
    EXPECT_TRUE(decmap[64].isEmpty());
    // -1 and 128 lie just outside 0 to 127 on either side.
    for (long bad : {-1L, 128L, 214L}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(boundsErrorOf([&] { (void)decmap[bad]; }), rt::ErrArrayBounds);
    }
    rt::BoundedArray<int, 1, 5> five;
    EXPECT_EQ(boundsErrorOf([&] { five[0] = 1; }), rt::ErrArrayBounds);
    five[5] = 9;
    EXPECT_EQ(five[5], 9);
}

} // namespace
