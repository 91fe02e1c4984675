/*
 * Checks rt::format() against values, masks and wanted texts, grouped into dates and times,
 * numbers, text with nulls and an empty mask, and masks of plain text. The checks use EXPECT, so a
 * failing row is reported and the rest still run. The cases share no state and go through the
 * public function, so the section and mask parsers are covered only by their results.
 */
#include "runtime/core/format.h"
#include "runtime/core/value.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, DatesAndTimes)
{
    // Month 3 and minute 8 differ, so reading mm the wrong way shows: "yyyy-mm-dd" must give 03
    // and "mm:ss" must give 08. Hour 17 likewise separates the 24-hour masks from AM/PM, 17
    // against 5.
    const QDateTime dt(QDate(2024, 3, 5), QTime(17, 8, 9));
    struct Case { QVariant v; QString mask; QString want; } cases[] = {
        {QDate(2024, 3, 5), QStringLiteral("yyyy年mm月dd日"), QStringLiteral("2024年03月05日")},
        {QTime(7, 8, 9), QStringLiteral("hh:mm:ss"), QStringLiteral("07:08:09")},
        {QTime(17, 8, 9), QStringLiteral("hh:mm:ss"), QStringLiteral("17:08:09")},   // 24-hour
        {dt, QStringLiteral("yyyy年mm月dd日 hh:mm:ss"), QStringLiteral("2024年03月05日 17:08:09")},
        {dt, QStringLiteral("yyyy-mm-dd"), QStringLiteral("2024-03-05")},
        {dt, QStringLiteral("m/d/yy"), QStringLiteral("3/5/24")},
        {dt, QStringLiteral("h:mm AM/PM"), QStringLiteral("5:08 PM")},
        {dt, QStringLiteral("mmm d, yyyy"), QStringLiteral("Mar 5, 2024")},
        {dt, QStringLiteral("dddd"), QStringLiteral("Tuesday")},
        {dt, QStringLiteral("mm:ss"), QStringLiteral("08:09")},
        {dt, QStringLiteral("\"day\" d"), QStringLiteral("day 5")},
        {QDate(2024, 3, 5), QStringLiteral("[general]"), QStringLiteral("2024-03-05")},
        {QStringLiteral("2024-03-05"), QStringLiteral("yyyy年mm月dd日"), QStringLiteral("2024年03月05日")},
        {QStringLiteral("2024-03-05 17:08:09"), QStringLiteral("hh:mm"), QStringLiteral("17:08")},
    };
    // The trace names the mask, since all rows would otherwise fail at the same line.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask.toStdString());
        EXPECT_EQ(rt::format(c.v, c.mask), c.want);
    }
}

TEST(Format, Numbers)
{
    // Several rows fix the edges of rounding and zeros: 2.005 under "0.00" has to give 2.01
    // although the nearest double lies just below 2.005, and 0 under "####" gives an empty text.
    // The "[red]" row shows that a bracketed part is dropped from a number mask.
    struct Case { QVariant v; QString mask; QString want; } cases[] = {
        {1234.5, QStringLiteral("####"), QStringLiteral("1235")},
        {0, QStringLiteral("####"), QString()},
        {1234.5, QStringLiteral("######.00"), QStringLiteral("1234.50")},
        {0.5, QStringLiteral("######.00"), QStringLiteral(".50")},
        {1234567, QStringLiteral("###,###."), QStringLiteral("1,234,567")},
        {1, QStringLiteral("###,###."), QStringLiteral("1")},
        {1234.567, QStringLiteral("#,##0.00"), QStringLiteral("1,234.57")},
        {0, QStringLiteral("#,##0.00"), QStringLiteral("0.00")},
        {-1234.5, QStringLiteral("#,##0.00"), QStringLiteral("-1,234.50")},
        {123456789.125, QStringLiteral("#,##0.00"), QStringLiteral("123,456,789.13")},
        {158.5, QStringLiteral("[general]"), QStringLiteral("158.5")},
        {158.5, QStringLiteral("[General]"), QStringLiteral("158.5")},
        {7, QStringLiteral("0"), QStringLiteral("7")},
        {0.4, QStringLiteral("0"), QStringLiteral("0")},
        {-0.4, QStringLiteral("0"), QStringLiteral("0")},   // no "-0"
        {2.005, QStringLiteral("0.00"), QStringLiteral("2.01")},
        {-2.5, QStringLiteral("0"), QStringLiteral("-3")},
        {5, QStringLiteral("0.##"), QStringLiteral("5")},
        {5.1, QStringLiteral("0.0#"), QStringLiteral("5.1")},
        {-5, QStringLiteral("0.00;(0.00)"), QStringLiteral("(5.00)")},
        {5, QStringLiteral("0.00;(0.00)"), QStringLiteral("5.00")},
        {0, QStringLiteral("0.00;(0.00);零"), QStringLiteral("零")},
        {0.256, QStringLiteral("0.0%"), QStringLiteral("25.6%")},
        {12, QStringLiteral("0.00元"), QStringLiteral("12.00元")},
        {1234, QStringLiteral("¥#,##0"), QStringLiteral("¥1,234")},
        {1234, QStringLiteral("[red]#,##0"), QStringLiteral("1,234")},
        {42, QStringLiteral("000"), QStringLiteral("042")},
        {QVariant::fromValue<qint64>(1234), QStringLiteral("#,##0"), QStringLiteral("1,234")},
        {QStringLiteral("12.5"), QStringLiteral("0.00"), QStringLiteral("12.50")},
        {QStringLiteral("abc"), QStringLiteral("0.00"), QStringLiteral("abc")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.v.toString() + " with " + c.mask).toStdString());
        EXPECT_EQ(rt::format(c.v, c.mask), c.want);
    }
}

TEST(Format, TextNullAndEmptyMask)
{
    // The eleven characters fill the eleven @ places in order, and the dashes come from the mask.
    EXPECT_EQ(rt::format(QStringLiteral("13912345678"), QStringLiteral("@@@-@@@@-@@@@")), QStringLiteral("139-1234-5678"));
    EXPECT_EQ(rt::format(QStringLiteral("文本"), QStringLiteral("[general]")), QStringLiteral("文本"));
    EXPECT_EQ(rt::format(158.5, QString()), QStringLiteral("158.5"));
    EXPECT_EQ(rt::format(rt::null<double>(), QStringLiteral("0.00;-0.00;0;空")), QStringLiteral("空"));
    // Stricter than comparing with an empty string: isNull() holds for a default QString() but not
    // for "", so this fixes which of the two comes back.
    EXPECT_TRUE(rt::format(rt::null<double>(), QStringLiteral("0.00")).isNull());
}

} // namespace

// A display format that is plain text (as a per-row expression gives it)
// shows that text for every value, null included; a null otherwise shows
// empty unless the format has a null section.
TEST(Format, PlainTextFormatsAndNulls)
{
    // The strings are char pointers, converted from UTF-8 in the loop below. In "第0班" the 0 is a
    // digit placeholder, so 12 takes its place between prefix and suffix; "女" has none and hides
    // the value.
    struct Case {
        QVariant value;
        const char *mask;
        const char *expected;
    } cases[] = {
        {1, "男", "男"},
        {0, "女", "女"},
        {rt::null<int>(), "女", "女"},
        {QStringLiteral("x"), "女", "女"},
        {rt::null<int>(), "#,##0", ""},
        {rt::null<int>(), "#;-#;0;无", "无"},
        {12, "第0班", "第12班"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rt::format(c.value, QString::fromUtf8(c.mask)), QString::fromUtf8(c.expected)) << c.mask;
}
