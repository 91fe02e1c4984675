// The lists' font command parts: a grid object's font read into the
// chooser, the chosen font written onto a column or a header text, and the
// columns laid side by side again.
#include "controls/grid_font.h"

#include "controls/uo_font.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/window.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Three columns with gaps between them: a spans 20 to 320, b 500 to 700, c 900 to 1050. Visible
// comes in three forms, left out for a, 0 for b and Yes for c.
const char *kSyntax = R"(release 8;
datawindow(units=0 color=16777215 processing=1 )
header(height=80 color="536870912" )
detail(height=76 color="536870912" )
table(column=(type=long name=a dbname="a" )
 column=(type=char(20) name=b dbname="b" )
 column=(type=long name=c dbname="c" ) )
text(band=header alignment="2" text="A" border="6" color="0" x="20" y="4" height="64" width="300" name=a_t font.face="宋体" font.height="-9" font.weight="700" font.underline="1" font.italic="0" )
column(band=detail id=1 border="0" color="255" x="20" y="4" height="68" width="300" name=a font.face="楷体_GB2312" font.height="-12" font.weight="400" font.italic="1" font.strikethrough="1" )
column(band=detail id=2 border="0" color="0" x="500" y="4" height="68" width="200" name=b visible="0" )
column(band=detail id=3 border="0" color="0" x="900" y="4" height="68" width="150" name=c visible="Yes" )
)";

// Gives each test a new window holding one DataWindow control built from kSyntax. The control is a
// child of the window, so TearDown closes only the window.
class GridFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = new rt::Window;
        w->resize(3000, 2000);
        dw = new rt::DataWindowControl(w);
        dw->place(0, 0, 2800, 1800);
        // The syntax holds Chinese font names, so it is decoded as UTF-8. create must answer 1, or
        // the tests would read objects that do not exist.
        ASSERT_EQ(dw->create(QString::fromUtf8(kSyntax)), 1);
    }
    void TearDown() override
    {
        rt::closeWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString d(const QString &s) { return dw->describe(s); }
    rt::Window *w = nullptr;
    rt::DataWindowControl *dw = nullptr;
};

TEST_F(GridFont, ReadsVisibilityAndTheFontOfAnObject)
{
    EXPECT_TRUE(controls::columnVisible(dw, QStringLiteral("a")));
    EXPECT_FALSE(controls::columnVisible(dw, QStringLiteral("b")));
    EXPECT_TRUE(controls::columnVisible(dw, QStringLiteral("c")));

    uo_font f;
    controls::readGridFont(dw, QStringLiteral("a"), f);
    EXPECT_EQ(f.facename, QStringLiteral("楷体_GB2312"));
    EXPECT_EQ(f.height, 12);
    EXPECT_EQ(f.weight, 400);
    EXPECT_TRUE(f.italic);
    EXPECT_TRUE(f.strikeout);
    // Column a sets no underline at all, which must read as false.
    EXPECT_FALSE(f.underline);
    EXPECT_EQ(f.rgbcolors, 255);
    // The same f is filled again, so the read must replace old values: italic goes from true to
    // false, underline from false to true.
    controls::readGridFont(dw, QStringLiteral("a_t"), f);
    EXPECT_EQ(f.facename, QStringLiteral("宋体"));
    EXPECT_EQ(f.height, 9);
    EXPECT_EQ(f.weight, 700);
    EXPECT_TRUE(f.underline);
    EXPECT_FALSE(f.italic);
}

// Applies one font to column a with its width and to header a_t without, then widens a and lays
// the columns out again.
TEST_F(GridFont, WritesTheFontWithSizesFromItAndLaysColumnsSideBySide)
{
    uo_font f;
    f.facename = QStringLiteral("it's");
    f.height = -10;
    f.weight = 700;
    f.underline = true;
    f.rgbcolors = 65280;
    controls::applyGridFont(dw, QStringLiteral("a"), f, true);
    controls::applyGridFont(dw, QStringLiteral("a_t"), f, false);
    EXPECT_EQ(d(QStringLiteral("a.Font.Face")), QStringLiteral("it's"));
    EXPECT_EQ(d(QStringLiteral("a.Font.Height")), QStringLiteral("-10"));
    EXPECT_EQ(d(QStringLiteral("a.Font.Underline")), QStringLiteral("1"));
    EXPECT_EQ(d(QStringLiteral("a.Font.Italic")), QStringLiteral("0"));
    EXPECT_EQ(d(QStringLiteral("a.Font.Weight")), QStringLiteral("700"));
    EXPECT_EQ(d(QStringLiteral("a.Color")), QStringLiteral("65280"));
    // 6 * 10 = 60 high and 30 * 10 = 300 wide, from the magnitude of -10.
    EXPECT_EQ(d(QStringLiteral("a.Height")), QStringLiteral("60"));
    EXPECT_EQ(d(QStringLiteral("a.Width")), QStringLiteral("300"));
    EXPECT_EQ(d(QStringLiteral("a_t.Height")), QStringLiteral("60"));
    EXPECT_EQ(d(QStringLiteral("a_t.Width")), QStringLiteral("300"));   // kept

    dw->modify(QStringLiteral("a.Width=400"));
    // Column a stays at 20. b starts at 20 + 400 + 10 = 430 and, though hidden, takes its 200
    // units, so c starts at 430 + 200 + 10 = 640.
    controls::layColumnsSideBySide(dw);
    EXPECT_EQ(d(QStringLiteral("a.X")), QStringLiteral("20"));
    EXPECT_EQ(d(QStringLiteral("b.X")), QStringLiteral("430"));   // hidden ones too
    EXPECT_EQ(d(QStringLiteral("c.X")), QStringLiteral("640"));
}

} // namespace
