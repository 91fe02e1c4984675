// The font chooser: sizes in points both ways, the default flags, and what
// a cancelled dialog leaves in the fields.
#include "controls/uo_font.h"

#include "runtime/testing/ui_hooks.h"

#include <gtest/gtest.h>

namespace {

rt::test::FontAnswer answer(const QString &face, int points, int weight = 400)
{
    rt::test::FontAnswer a;
    a.faceName = face;
    a.points = points;
    a.weight = weight;
    return a;
}

// The size the dialog was opened with (the second field of its record).
int openedAt()
{
    return rt::test::choosers().back().initial.section(QLatin1Char(','), 1, 1).toInt();
}

TEST(FontChooser, SizesGoInAndComeBackInPoints)
{
    struct Case {
        long height;    // as the list gives it
        int shown;      // the size the dialog shows
        int chosen;     // the size the user confirms
        long back;      // what the list gets back
    };
    const Case cases[] = {
        {-9, 9, 9, -9},     // confirmed without a change: the size stays
        {-12, 12, 12, -12},
        {-9, 9, 14, -14},
        {10, 10, 10, -10},  // a positive height is read as points too
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        uo_font lnv_font;
        lnv_font.facename = QStringLiteral("宋体");
        lnv_font.height = c.height;
        lnv_font.weight = 400;
        rt::test::answerFontChooser(answer(QStringLiteral("宋体"), c.chosen));
        ASSERT_TRUE(lnv_font.fontdialog());
        EXPECT_EQ(openedAt(), c.shown);
        EXPECT_EQ(lnv_font.height, c.back);
    }
}

TEST(FontChooser, TheDialogStartsFromTheFieldsAndGivesTheChoiceBack)
{
    uo_font lnv_font;
    lnv_font.facename = QStringLiteral("宋体");
    lnv_font.height = -9;
    lnv_font.weight = 700;
    lnv_font.underline = true;
    lnv_font.rgbcolors = 255;
    rt::test::FontAnswer a = answer(QStringLiteral("楷体_GB2312"), 11, 400);
    a.italic = true;
    a.strikeout = true;
    a.color = 16711680;
    rt::test::answerFontChooser(a);
    ASSERT_TRUE(lnv_font.fontdialog());
    EXPECT_EQ(rt::test::choosers().back().initial, QStringLiteral("宋体,9,700,0,1,0,255"));
    EXPECT_EQ(lnv_font.facename, QStringLiteral("楷体_GB2312"));
    EXPECT_EQ(lnv_font.height, -11);
    EXPECT_EQ(lnv_font.weight, 400);
    EXPECT_TRUE(lnv_font.italic);
    EXPECT_FALSE(lnv_font.underline);
    EXPECT_TRUE(lnv_font.strikeout);
    EXPECT_EQ(lnv_font.rgbcolors, 16711680);
}

TEST(FontChooser, FlagsDefaultOnceAndAreKeptWhenGiven)
{
    uo_font fresh;
    rt::test::answerFontChooser(answer(QStringLiteral("宋体"), 9));
    fresh.fontdialog();
    EXPECT_EQ(fresh.flags, 131395);

    uo_font given;
    given.flags = 0x2000;
    rt::test::answerFontChooser(answer(QStringLiteral("宋体"), 9));
    given.fontdialog();
    EXPECT_EQ(given.flags, 0x2000);
}

TEST(FontChooser, CancelClearsTheFontAndKeepsTheColour)
{
    uo_font lnv_font;
    lnv_font.facename = QStringLiteral("宋体");
    lnv_font.height = -9;
    lnv_font.weight = 700;
    lnv_font.italic = lnv_font.underline = lnv_font.strikeout = true;
    lnv_font.fonttype = 4;
    lnv_font.rgbcolors = 255;
    rt::test::FontAnswer cancel;
    cancel.ok = false;
    rt::test::answerFontChooser(cancel);
    EXPECT_FALSE(lnv_font.fontdialog());
    EXPECT_TRUE(lnv_font.facename.isEmpty());
    EXPECT_EQ(lnv_font.height, 0);
    EXPECT_EQ(lnv_font.weight, 0);
    EXPECT_EQ(lnv_font.fonttype, 0);
    EXPECT_FALSE(lnv_font.italic || lnv_font.underline || lnv_font.strikeout);
    EXPECT_EQ(lnv_font.rgbcolors, 255);
}

} // namespace
