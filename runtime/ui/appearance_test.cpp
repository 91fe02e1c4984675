// Layout units, colours, fonts and the file-dialog filters.
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/color.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/font.h"
#include "runtime/ui/units.h"

#include <QApplication>
#include <QFontInfo>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// Fixes the logical resolution at 96 for each test of the fixture, because the size of a unit in
// pixels depends on it. TearDown sets 0 again so that 96 does not carry over into tests that run
// later.
class Units : public ::testing::Test {
protected:
    void SetUp() override { rt::test::setLogicalDpi(96); }
    void TearDown() override { rt::test::setLogicalDpi(0); }
};

// Sizes the system's windows and pictures were laid out with.
TEST_F(Units, KnownSizesConvertToTheirPixels)
{
    // across picks the axis, since the two scales differ: at 96 a unit across is 7/32 of a pixel
    // (896 * 7 / 32 = 196) and a unit down is a quarter (388 / 4 = 97).
    struct Case {
        int units;
        bool across;
        int pixels;
    };
    // Each row must also survive the way back. 238 across is not a whole number of pixels: 238 * 7
    // / 32 = 52.06 gives 52, and 52 * 32 / 7 = 237.7 gives 238 again.
    const Case cases[] = {
        {896, true, 196},  {388, false, 97},  // the spacing dialog
        {238, true, 52},   {1792, true, 392}, // tool pictures, the graph gallery
        {88, false, 22},   {992, false, 248}, {32, true, 7}, {4, false, 1}, {0, true, 0},
        {-32, true, -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.units << (c.across ? " across" : " down"));
        EXPECT_EQ(c.across ? rt::unitsToPixelsX(c.units) : rt::unitsToPixelsY(c.units), c.pixels);
        // The form that takes the direction as an argument must agree with the form that has the
        // axis in its name.
        EXPECT_EQ(rt::unitsToPixels(c.units, c.across ? rt::XUnitsToPixels : rt::YUnitsToPixels), c.pixels);
        EXPECT_EQ(c.across ? rt::pixelsToUnitsX(c.pixels) : rt::pixelsToUnitsY(c.pixels), c.units);
        EXPECT_EQ(rt::pixelsToUnits(c.pixels, c.across ? rt::XPixelsToUnits : rt::YPixelsToUnits), c.units);
    }
    EXPECT_EQ(rt::unitsToPixels(QSize(896, 388)), QSize(196, 97));
}

TEST_F(Units, ScaleWithTheLogicalDpi)
{
    rt::test::setLogicalDpi(192);
    EXPECT_EQ(rt::unitsToPixelsX(896), 392);
    EXPECT_EQ(rt::unitsToPixelsY(388), 194);
    EXPECT_EQ(rt::pixelsToUnitsX(392), 896);
    // 120 is 1.25 times 96, so 400 units down, 100 pixels at 96, become 125.
    rt::test::setLogicalDpi(120);
    EXPECT_EQ(rt::unitsToPixelsY(400), 125);
    EXPECT_EQ(rt::pixelsToUnitsY(125), 400);
}

TEST_F(Units, RectanglesKeepSharedEdges)
{
    // Two controls side by side in units stay side by side in pixels.
    const QRect a = rt::unitsToPixels(QRect(5, 4, 320, 68));
    const QRect b = rt::unitsToPixels(QRect(325, 4, 320, 68));
    // QRect::right() is left + width - 1, hence the + 1. In units the shared edge is 5 + 320 =
    // 325; a gap or an overlap of a single pixel fails here.
    EXPECT_EQ(a.right() + 1, b.left());
}

TEST(Colors, PlainColoursAreRgbLongs)
{
    struct Case {
        long value;
        QColor colour;
    };
    // Red is the lowest byte: 255 is red, 16711680 = 255 * 65536 is blue, and 10841658 is 58 + 110
    // * 256 + 165 * 65536.
    const Case cases[] = {
        {16777215, QColor(255, 255, 255)}, {8421504, QColor(128, 128, 128)}, {12632256, QColor(192, 192, 192)},
        {16711680, QColor(0, 0, 255)},     {255, QColor(255, 0, 0)},          {65535, QColor(255, 255, 0)},
        {10841658, QColor(58, 110, 165)},  {0, QColor(0, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(rt::resolveColor(c.value), c.colour);
        EXPECT_EQ(rt::colorToLong(c.colour), c.value);
        EXPECT_FALSE(rt::isSystemColor(c.value));
    }
}

TEST(Colors, SystemColoursComeFromThePalette)
{
    const QPalette pal = QApplication::palette();
    const QColor face = pal.color(QPalette::Active, QPalette::Button);
    // The top byte alone selects a system colour: 67108864 is 0x04000000 and 79741120 is
    // 0x04C0C0C0, so both give the button face.
    EXPECT_EQ(rt::resolveColor(67108864), face);
    EXPECT_EQ(rt::resolveColor(79741120), face);   // button face inside a DataWindow
    EXPECT_EQ(rt::resolveColor(78682240), face);   // the splitter bar at rest
    EXPECT_EQ(rt::resolveColor(33554432), pal.color(QPalette::Active, QPalette::WindowText));
    EXPECT_EQ(rt::resolveColor(1073741824), pal.color(QPalette::Active, QPalette::Base));
    // The two ends of the transparent range, 0x20000000 and 0x20FFFFFF.
    for (long transparent : {536870912L, 553648127L}) {
        EXPECT_TRUE(rt::isSystemColor(transparent));
        EXPECT_TRUE(rt::isTransparentColor(transparent));
        EXPECT_EQ(rt::resolveColor(transparent).alpha(), 0);
    }
    EXPECT_FALSE(rt::isTransparentColor(67108864));
    // The first value after white (16777215) already counts as a system colour.
    EXPECT_TRUE(rt::isSystemColor(16777216));
}

TEST(Fonts, FacesOfTheSystemMapToInstalledFonts)
{
    struct Case {
        const char *face;
        const char *family;
    };
    // Case does not matter (Arial, arial), an empty face gets the same family as 宋体, and DejaVu
    // Serif keeps its own name.
    const Case cases[] = {
        {"宋体", "AR PL UMing CN"},     {"楷体_GB2312", "AR PL UKai CN"}, {"MS Sans Serif", "DejaVu Sans"},
        {"Arial", "DejaVu Sans"},      {"arial", "DejaVu Sans"},        {"", "AR PL UMing CN"},
        {"DejaVu Serif", "DejaVu Serif"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(rt::mapFontFace(QString::fromUtf8(c.face)), QString::fromUtf8(c.family));
    }
}

TEST(Fonts, HeightWeightAndStyles)
{
    // A negative height is a size in points, so -9 gives 9.
    const QFont f = rt::mapFont(QStringLiteral("宋体"), -9, 700, true, true, true);
    EXPECT_EQ(f.pointSize(), 9);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_TRUE(f.italic());
    EXPECT_TRUE(f.underline());
    EXPECT_TRUE(f.strikeOut());
    // QFontInfo reports the font really used, so this check needs the family installed; the test
    // above compares names only.
    EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("AR PL UMing CN"));
    const QFont normal = rt::mapFont(QStringLiteral("Arial"), -12, 400);
    EXPECT_EQ(normal.pointSize(), 12);
    EXPECT_EQ(normal.weight(), QFont::Normal);
    EXPECT_FALSE(normal.italic());
    // A positive height is a height in vertical units: 64 units = 16 px.
    rt::test::setLogicalDpi(96);
    EXPECT_EQ(rt::mapFont(QStringLiteral("Arial"), 64).pixelSize(), 16);
    // There is no fixture here to reset the resolution. A failed EXPECT does not leave the
    // function, so this line is still reached.
    rt::test::setLogicalDpi(0);
}

TEST(FileFilters, SystemFiltersBecomeQtFilters)
{
    struct Case {
        const char *filter;
        const char *qt;
    };
    // The input alternates label and pattern. A pattern repeated in brackets in the label is
    // dropped, each pattern is listed as written and then in the other case, a semicolon separates
    // the patterns of one entry, and *.* becomes *, which also matches names without a dot.
    const Case cases[] = {
        {"文本文件(*.TXT),*.TXT,文本文件(*.*),*.*", "文本文件 (*.TXT *.txt);;文本文件 (*)"},
        {"文本文件  (*.TXT),*.TXT,数据库文件(*.DBF),*.DBF", "文本文件 (*.TXT *.txt);;数据库文件 (*.DBF *.dbf)"},
        {"打印机文件 (*.prn),*.prn,所有文件(*.*),*.*", "打印机文件 (*.prn *.PRN);;所有文件 (*)"},
        {"数据库备份文件(*.BAK),*.BAK,所有文件(*.*),*.*", "数据库备份文件 (*.BAK *.bak);;所有文件 (*)"},
        {"逗号分隔(*.CSV),*.CSV", "逗号分隔 (*.CSV *.csv)"},
        {"Excel,*.xls", "Excel (*.xls *.XLS)"},
        {"Pictures,*.bmp;*.gif", "Pictures (*.bmp *.BMP *.gif *.GIF)"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(rt::qtFileFilter(QString::fromUtf8(c.filter)), QString::fromUtf8(c.qt));
    }
}

} // namespace
