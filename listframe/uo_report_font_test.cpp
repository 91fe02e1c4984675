// The font command: the dialog's starting font, the exact changes made to
// visible columns and their header texts, the band heights, the layout from
// left to right, a cancelled dialog and grids without visible columns.
#include "listframe/uo_report.h"

#include "listframe/listframe_test_support.h"

#include <gtest/gtest.h>

namespace {

using listtest::ListHost;

// Column a is hidden; b and c are visible with header texts at Y 8; d's
// visibility is an expression; e has no header text.
const char *kFontGrid = R"srd(release 8;
datawindow(units=0 color=16777215 processing=1 )
header(height=76 color="536870912" )
summary(height=0 color="536870912" )
footer(height=0 color="536870912" )
detail(height=76 color="536870912" )
table(column=(type=long name=a dbname="a" )
 column=(type=long name=b dbname="b" )
 column=(type=char(20) name=c dbname="c" )
 column=(type=long name=d dbname="d" )
 column=(type=long name=e dbname="e" ) )
text(band=header alignment="2" text="A" border="6" color="0" x="5" y="4" height="64" width="300" name=a_t font.face="宋体" font.height="-9" font.weight="400" )
text(band=header alignment="2" text="B" border="6" color="0" x="310" y="8" height="64" width="300" name=b_t font.face="宋体" font.height="-9" font.weight="400" )
text(band=header alignment="2" text="C" border="6" color="0" x="615" y="8" height="64" width="200" name=c_t font.face="宋体" font.height="-9" font.weight="400" )
text(band=header alignment="2" text="D" border="6" color="0" x="820" y="20" height="64" width="250" name=d_t font.face="宋体" font.height="-9" font.weight="400" )
column(band=detail id=1 alignment="1" tabsequence=10 border="0" color="0" x="5" y="4" height="68" width="300" name=a visible="0" font.face="Arial" font.height="-10" font.weight="400" )
column(band=detail id=2 alignment="1" tabsequence=20 border="0" color="255" x="310" y="4" height="68" width="300" name=b font.face="宋体" font.height="-9" font.weight="700" font.italic="1" )
column(band=detail id=3 alignment="0" tabsequence=30 border="0" color="0" x="615" y="4" height="68" width="200" name=c font.face="宋体" font.height="-9" font.weight="400" )
column(band=detail id=4 alignment="1" tabsequence=40 border="0" color="0" x="820" y="4" height="68" width="250" name=d visible="1	if(a > 0, 1, 0)" font.face="宋体" font.height="-9" font.weight="400" )
column(band=detail id=5 alignment="1" tabsequence=50 border="0" color="0" x="1075" y="4" height="68" width="150" name=e font.face="宋体" font.height="-9" font.weight="400" )
)srd";

// Runs the font command on a small grid with a prepared answer in place of the user's choice in
// the font dialog. Each test sets the answer first, raises ue_font, and then compares the values
// the dialog started with, the recorded modify texts or the described properties. The order
// counts: the dialog takes its answer while the event runs, and the trace holds only changes made
// after it was switched on.
class FontCommand : public listtest::ListHost {
protected:
    void SetUp() override
    {
        ListHost::SetUp();
        // A fatal check, so a grid text that cannot be parsed stops the test before its body runs
        // on an empty grid.
        ASSERT_EQ(uo->dw_1->create(QString::fromUtf8(kFontGrid)), 1);
    }
    // Prepares the next dialog's result. answer(false) stands for a cancel, where the other values
    // do not matter. Points are given as a positive number, while the grid stores them as a
    // negative height: 12 becomes -12.
    void answer(bool ok, const QString &face = QString(), int points = 9, int weight = 400, bool strike = false, long color = 0)
    {
        rt::test::FontAnswer a;
        a.ok = ok;
        a.faceName = face;
        a.points = points;
        a.weight = weight;
        a.strikeout = strike;
        a.color = color;
        rt::test::answerFontChooser(a);
    }
    QStringList modifies()
    {
        // Returns the texts in the order they were applied, including properties set through
        // object(), which is why the callers can compare whole lists.
        QStringList l = rt::test::dwTraceTexts(QStringLiteral("modify"));
        return l;
    }
    QString describe(const QString &s) { return uo->dw_1->describe(s); }
    // What the dialog was opened with: face, points, weight, italic,
    // underline, strike-out, colour.
    QString dialogStart() { return rt::test::choosers().empty() ? QString() : rt::test::choosers().back().initial; }
};

// The eighteen changes for one visible column, in order.
QStringList restyle(const QString &c, const QString &face, int h, bool strike, long color, int weight)
{
    QStringList l;
    // The column comes first and its header text second, with nine changes for each.
    for (const QString &o : {c, c + QStringLiteral("_t")}) {
        // h is the negative height in points. Font.Height keeps the sign, while the sizes use the
        // absolute value: -12 gives a height of 72 and a width of 360. Underline and italic are
        // expected as 0 because the prepared answers do not set them.
        l << o + QStringLiteral(".Font.Face='") + face + QLatin1Char('\'') << o + QStringLiteral(".Font.Height=%1").arg(h)
          << o + QStringLiteral(".Font.UnderLine=0") << o + QStringLiteral(".Font.Italic=0")
          << o + QStringLiteral(".Font.Strikethrough=%1").arg(strike ? 1 : 0) << o + QStringLiteral(".Color='%1'").arg(color)
          << o + QStringLiteral(".Font.Weight='%1'").arg(weight) << o + QStringLiteral(".Height=%1").arg(6 * qAbs(h))
          << o + QStringLiteral(".Width=%1").arg(30 * qAbs(h));
    }
    return l;
}

TEST_F(FontCommand, RestylesVisibleColumnsSetsTheBandsAndLaysTheColumnsOutAgain)
{
    // Hides e so that c, whose header text exists, is the last visible column. d does not count as
    // visible either, since its visibility is an expression.
    uo->dw_1->modify(QStringLiteral("e.Visible=0"));
    answer(true, QStringLiteral("楷体_GB2312"), 12, 400, true, 16711680);
    // Switched on after the grid was created and e hidden, so those changes stay out of the
    // record.
    rt::test::setDwTrace(true);
    EXPECT_EQ(uo->triggerEvent(QStringLiteral("ue_font")), 1);
    // The first visible column gave the starting font.
    EXPECT_EQ(dialogStart(), QStringLiteral("宋体,9,700,1,0,0,255"));

    // The places follow from the widths: a ends at 5 + 300 = 305, so b starts at 315; b and c are
    // now 360 wide, which puts c at 685 and d at 1055; d keeps its 250, so e starts at 1315.
    QStringList expected = restyle(QStringLiteral("b"), QStringLiteral("楷体_GB2312"), -12, true, 16711680, 400)
                           + restyle(QStringLiteral("c"), QStringLiteral("楷体_GB2312"), -12, true, 16711680, 400);
    // Column 1 stays; every other column, hidden ones too, starts 10 after
    // the end of the one before it.
    expected << QStringLiteral("b.X = 315") << QStringLiteral("c.X = 685") << QStringLiteral("d.X = 1055")
             << QStringLiteral("e.X = 1315");
    QStringList changes;
    // The band heights are set through names that begin with "DataWindow."; they are left out here
    // and checked by value below.
    for (const QString &m : modifies())
        if (!m.startsWith(QLatin1String("DataWindow.")))
            changes << m;
    EXPECT_EQ(changes, expected);

    EXPECT_EQ(describe(QStringLiteral("b.Font.Height")), QStringLiteral("-12"));
    EXPECT_EQ(describe(QStringLiteral("c_t.Width")), QStringLiteral("360"));
    // a is hidden, so it keeps its own font, although its width still counts in the layout.
    EXPECT_EQ(describe(QStringLiteral("a.Font.Face")), QStringLiteral("Arial"));
    EXPECT_EQ(describe(QStringLiteral("d.Width")), QStringLiteral("250"));
    // The last visible header text stands at Y 8.
    EXPECT_EQ(describe(QStringLiteral("DataWindow.Header.Height")), QStringLiteral("80"));
    // 6 * 12 = 72, the height of a restyled column.
    EXPECT_EQ(describe(QStringLiteral("DataWindow.Detail.Height")), QStringLiteral("72"));
    EXPECT_EQ(describe(QStringLiteral("e.X")), QStringLiteral("1315"));
}

TEST_F(FontCommand, ASecondRunStartsFromWhatTheFirstApplied)
{
    answer(true, QStringLiteral("楷体_GB2312"), 12, 400, true, 16711680);
    uo->triggerEvent(QStringLiteral("ue_font"));
    answer(false);
    uo->triggerEvent(QStringLiteral("ue_font"));
    // b was italic with weight 700 and colour 255 in the grid text. The first run wrote over all
    // of that, so the second dialog starts with italic 0, weight 400 and the chosen colour.
    EXPECT_EQ(dialogStart(), QStringLiteral("楷体_GB2312,12,400,0,0,1,16711680"));
}

TEST_F(FontCommand, ACancelledDialogChangesNothingAndRedrawsAgain)
{
    const QString before = describe(QStringLiteral("DataWindow.Syntax"));
    answer(false);
    rt::test::setDwTrace(true);
    uo->triggerEvent(QStringLiteral("ue_font"));
    EXPECT_TRUE(modifies().isEmpty());
    rt::test::setDwTrace(false);
    // The whole syntax is compared, so a change to a band or a place would show up as well as one
    // to a font.
    EXPECT_EQ(describe(QStringLiteral("DataWindow.Syntax")), before);
    // Redraw is off while the dialog is open; this proves that the early return switches it on
    // again.
    EXPECT_TRUE(uo->dw_1->widget()->updatesEnabled());
}

TEST_F(FontCommand, AGridWithoutVisibleColumnsOpensEmptyAndStillSetsBandsAndPlaces)
{
    // a is hidden in the grid text and d's expression does not count as visible, so hiding these
    // three leaves no visible column.
    for (const char *c : {"b", "c", "e"})
        uo->dw_1->modify(QString::fromLatin1(c) + QStringLiteral(".Visible=0"));
    answer(true, QStringLiteral("宋体"), 10);
    rt::test::setDwTrace(true);
    uo->triggerEvent(QStringLiteral("ue_font"));
    // No column was read, so the face is empty and the rest are the starting values of the font
    // object.
    EXPECT_EQ(dialogStart(), QStringLiteral(",9,0,0,0,0,0"));
    QStringList changes;
    for (const QString &m : modifies())
        if (!m.startsWith(QLatin1String("DataWindow.")))
            changes << m;
    // No column was restyled, so the old widths apply: b at 305 + 10 = 315, c at 615 + 10 = 625, d
    // at 825 + 10 = 835 and e at 1085 + 10 = 1095.
    EXPECT_EQ(changes, QStringList({"b.X = 315", "c.X = 625", "d.X = 835", "e.X = 1095"}));
    // Without a header text the Y part is 0, which leaves 6 * 10 = 60.
    EXPECT_EQ(describe(QStringLiteral("DataWindow.Header.Height")), QStringLiteral("60"));
    EXPECT_EQ(describe(QStringLiteral("DataWindow.Detail.Height")), QStringLiteral("60"));
}

TEST_F(FontCommand, TheHeaderBandFollowsTheLastVisibleColumnsHeaderText)
{
    // e, the last visible column, has no header text: its Y counts 0.
    answer(true, QStringLiteral("宋体"), 12);
    uo->triggerEvent(QStringLiteral("ue_font"));
    // 0 for the missing header text plus 6 * 12 = 72.
    EXPECT_EQ(describe(QStringLiteral("DataWindow.Header.Height")), QStringLiteral("72"));
    EXPECT_EQ(describe(QStringLiteral("e.Width")), QStringLiteral("360"));
    // A header text further down does not count unless its column is the last.
    uo->dw_1->modify(QStringLiteral("e.Visible=0 d.Visible=1"));
    answer(true, QStringLiteral("宋体"), 12);
    uo->triggerEvent(QStringLiteral("ue_font"));
    // d now has a constant visibility and is the last visible column. Its header text stands at Y
    // 20, so the band is 20 + 72 = 92 high.
    EXPECT_EQ(describe(QStringLiteral("DataWindow.Header.Height")), QStringLiteral("92"));
    uo->dw_1->modify(QStringLiteral("d.Visible=0"));
    answer(true, QStringLiteral("宋体"), 12);
    uo->triggerEvent(QStringLiteral("ue_font"));
    // With d and e hidden, c is the last one again: 8 + 72 = 80.
    EXPECT_EQ(describe(QStringLiteral("DataWindow.Header.Height")), QStringLiteral("80"));
}

TEST_F(FontCommand, AFaceNameIsTextInTheModification)
{
    // The face is written between apostrophes, so the one in this name must be escaped; otherwise
    // the value would end after "Bob".
    answer(true, QStringLiteral("Bob's Font"), 9);
    uo->triggerEvent(QStringLiteral("ue_font"));
    EXPECT_EQ(describe(QStringLiteral("b.Font.Face")), QStringLiteral("Bob's Font"));
    EXPECT_EQ(describe(QStringLiteral("c_t.Font.Face")), QStringLiteral("Bob's Font"));
}

// Uses ListHost directly, so no grid text is loaded and dw_1 has no DataWindow object.
TEST_F(ListHost, TheFontCommandOnAGridWithoutADataWindowSaysWhyAndChangesNothing)
{
    // The answer is prepared beforehand, because the message box appears while the event runs.
    rt::test::answerMessageBox(1);
    uo->triggerEvent(QStringLiteral("ue_font"));
    // The command has to stop before the font dialog, so no chooser may have been opened.
    EXPECT_TRUE(rt::test::choosers().empty());
    EXPECT_TRUE(systemErrors.isEmpty());
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("这个列表中没有可以设置字体的列!!!"));
}

} // namespace
