/*
 * Checks the conversions mostly through tables: each row holds an input and the results expected
 * from several functions, so the readings of one value are compared side by side. SCOPED_TRACE
 * names the row when a check fails. Single calls cover the narrowing to 16 and 32 bits, the
 * remainder with its error on zero, and the packing of colours.
 */
#include "runtime/core/convert.h"
#include "runtime/core/error.h"
#include "runtime/core/value.h"

#include <gtest/gtest.h>

namespace {

TEST(Convert, NumbersFromText)
{
    // The long column shows the rounding half away from zero: 1.5 gives 2, -2.5 gives -3 and ".5"
    // gives 1. Text that is not entirely a number gives 0, so "1,000" does not become 1.
    struct Case { QVariant v; long asLong; double asDouble; bool number; } cases[] = {
        {QStringLiteral("12"), 12, 12, true},
        {QStringLiteral("-3"), -3, -3, true},
        {QStringLiteral("+4"), 4, 4, true},
        {QStringLiteral(" 5 "), 5, 5, true},
        {QStringLiteral("1.5"), 2, 1.5, true},
        {QStringLiteral("-2.5"), -3, -2.5, true},
        {QStringLiteral(".5"), 1, 0.5, true},
        {QStringLiteral("5."), 5, 5, true},
        {QStringLiteral("1e3"), 1000, 1000, true},
        {QStringLiteral(""), 0, 0, false},
        {QStringLiteral("!"), 0, 0, false},
        {QStringLiteral("?"), 0, 0, false},
        {QStringLiteral("12a"), 0, 0, false},
        {QStringLiteral("1,000"), 0, 0, false},
        {QStringLiteral("."), 0, 0, false},
        {QStringLiteral("-"), 0, 0, false},
        {QStringLiteral("1e"), 0, 0, false},
        {QVariant(), 0, 0, false},
        {rt::nullString(), 0, 0, false},
        {QVariant(true), 1, 1, false},
        {QVariant(7.4), 7, 7.4, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v.toString().toStdString());
        EXPECT_EQ(rt::toLong(c.v), c.asLong);
        EXPECT_DOUBLE_EQ(rt::toDouble(c.v), c.asDouble);
        // isNumber takes text, so rows with other types or null skip this check; their last column
        // is not used.
        if (c.v.metaType().id() == QMetaType::QString && !c.v.isNull()) {
            EXPECT_EQ(rt::isNumber(c.v.toString()), c.number);
        }
    }
}

// The last two columns are the answers of isTypedNumber for a box with no decimals and for a box
// with one. "85.55" is a number to isNumber but fits neither box, and "1e3" is refused by both for
// its exponent.
TEST(Convert, ANumberTypedFullWidthIsThatNumber)
{
    // What a Chinese input method gives for a number: full-width digits,
    // sign, point and blanks are the number; its 。 and ， are not. A box
    // reads a typed number whole (isTypedNumber): no exponent, and no
    // fraction in a box of whole numbers.
    struct Case { const char *typed; bool number; double value; const char *plain; bool whole; bool oneDecimal; } cases[] = {
        {"９０", true, 90, "90", true, true},
        {"８５．５", true, 85.5, "85.5", false, true},
        {"８５．５５", true, 85.55, "85.55", false, false},
        {"－５", true, -5, "-5", true, true},
        {"＋７", true, 7, "+7", true, true},
        {"20260１", true, 202601, "202601", true, true},
        {"\u3000１２\u3000", true, 12, " 12 ", true, true},
        {"1e3", true, 1000, "1e3", false, false},
        {"85。5", false, 0, "85。5", false, false},
        {"１，０００", false, 0, "1，000", false, false},
        {"８５ａ", false, 0, "85ａ", false, false},
        {"８５％", false, 0, "85％", false, false},
        {"．", false, 0, ".", false, false},
        {"－", false, 0, "-", false, false},
    };
    for (const Case &c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(rt::isNumber(typed), c.number);
        EXPECT_DOUBLE_EQ(rt::toDouble(typed), c.value);
        EXPECT_EQ(rt::numberText(typed), QString::fromUtf8(c.plain));
        // No row expects -1, so an accepted text that left the variable unwritten would fail the
        // comparison below.
        double v = -1;
        EXPECT_EQ(rt::isTypedNumber(typed, 0, &v), c.whole);
        if (c.whole) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
        EXPECT_EQ(rt::isTypedNumber(typed, 1), c.oneDecimal);
    }
}

TEST(Convert, IntegerIsSixteenBitsAndLongThirtyTwo)
{
    EXPECT_EQ(rt::toInteger(QStringLiteral("32767")), 32767);
    // 40000 does not fit in 16 signed bits and wraps to -25536 instead of stopping at 32767.
    EXPECT_EQ(rt::toInteger(QStringLiteral("40000")), 40000 - 65536);
    EXPECT_EQ(rt::toInteger(-32768), -32768);
    EXPECT_EQ(rt::toLong(QStringLiteral("2147483647")), 2147483647L);
    EXPECT_EQ(rt::toLong(QStringLiteral("3000000000")), long(qint32(quint32(3000000000u))));
}

TEST(Convert, StringOfValues)
{
    // The doubles cover a whole number printed without a point, negative zero printed without its
    // sign, and a seven-digit number without grouping. The two large integers exceed the signed
    // 32-bit range and must keep their full value.
    struct Case { QVariant v; QString want; } cases[] = {
        {158.5, QStringLiteral("158.5")},
        {100.0, QStringLiteral("100")},
        {0.1, QStringLiteral("0.1")},
        {-0.0, QStringLiteral("0")},
        {1234567.25, QStringLiteral("1234567.25")},
        {-42, QStringLiteral("-42")},
        {QVariant::fromValue<qint64>(9000000000LL), QStringLiteral("9000000000")},
        {QVariant::fromValue<uint>(4294967295u), QStringLiteral("4294967295")},
        {true, QStringLiteral("true")},
        {QDate(2024, 3, 5), QStringLiteral("2024-03-05")},
        {QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9)), QStringLiteral("2024-03-05 17:08:09")},
        {QTime(7, 8, 9), QStringLiteral("07:08:09")},
        {QStringLiteral("text"), QStringLiteral("text")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.want.toStdString());
        EXPECT_EQ(rt::toString(c.v), c.want);
    }
    // A null of a known type and a variant without any type must both give a null string, not "0"
    // or an empty text.
    EXPECT_TRUE(rt::toString(rt::null<double>()).isNull());
    EXPECT_TRUE(rt::toString(QVariant()).isNull());
}

TEST(Convert, RoundAndTruncateWorkOnTheDecimalText)
{
    // Some rows reach special paths. 99.995 carries through all its nines to 100, and 12345 at -2
    // cuts left of the point to 12300. 1.4999 at 0 stays 1, because only the first dropped digit,
    // the 4, decides. 0.06 at 0 has no digit near enough to round up.
    struct Case { double x; int n; double round; double truncate; } cases[] = {
        {2.675, 2, 2.68, 2.67},     // stored just below .675
        {1.005, 2, 1.01, 1.0},
        {0.29, 2, 0.29, 0.29},      // 0.29 * 100 is 28.999...
        {-1.5, 0, -2, -1},          // half away from zero
        {1.4999, 0, 1, 1},
        {0.5, 0, 1, 0},
        {99.995, 2, 100, 99.99},
        {12345, -2, 12300, 12300},
        {-1.99, 1, -2.0, -1.9},
        {0.06, 0, 0, 0},
        {123.456, 5, 123.456, 123.456},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " at " + std::to_string(c.n));
        // Both functions get the same input, so a row shows where they part: -1.5 rounds to -2 but
        // truncates to -1.
        EXPECT_DOUBLE_EQ(rt::round(c.x, c.n), c.round);
        EXPECT_DOUBLE_EQ(rt::truncate(c.x, c.n), c.truncate);
    }
}

TEST(Convert, ModTruncatesAndRefusesZero)
{
    // The remainder takes the sign of the first operand: -7 is -2 * 3 - 1, while 7 is -2 * -3 + 1.
    EXPECT_DOUBLE_EQ(rt::mod(7, 3), 1);
    EXPECT_DOUBLE_EQ(rt::mod(-7, 3), -1);
    EXPECT_DOUBLE_EQ(rt::mod(7, -3), 1);
    EXPECT_DOUBLE_EQ(rt::mod(5.5, 2), 1.5);
    try {
        rt::mod(1, 0);
        // Reached only if mod returns for a zero divisor, so a missing error cannot pass
        // unnoticed.
        FAIL() << "no error";
    } catch (const rt::RuntimeError &e) {
        EXPECT_EQ(e.number(), rt::ErrDivideByZero);
    }
}

TEST(Convert, RgbPacksRedGreenBlue)
{
    // Red sits in the lowest byte and blue in the highest of the three. Equal parts of 192 give
    // 192 * 65793 = 12632256.
    EXPECT_EQ(rt::rgb(255, 0, 0), 255);
    EXPECT_EQ(rt::rgb(0, 255, 0), 65280);
    EXPECT_EQ(rt::rgb(0, 0, 255), 16711680);
    EXPECT_EQ(rt::rgb(192, 192, 192), 12632256);
}

} // namespace
