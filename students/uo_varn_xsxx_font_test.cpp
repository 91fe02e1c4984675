// The font command: the font the dialog starts from, the property texts
// sent to the grid for the header texts or for every visible column, the
// band heights and the columns laid side by side again.
#include "students/students_test_support.h"

#include "runtime/testing/dw_hooks.h"

using namespace students::test;

namespace {

// The visible columns of the list as it opens with no subject or condition
// named, in column-number order.
const QStringList kVisible = QStringLiteral("ksh name sex zcj byxx lxdz lxdh lxr bz xuehao bh zdbj fzbh class").split(QLatin1Char(' '));

// Checks the font command by the Modify texts that reach dw_1 and by what the grid describes
// afterwards. SetUp opens the list before it turns the trace on, and tests that compare the texts
// clear the trace just before the command. The answer of the font dialog is queued beforehand,
// since the dialog opens inside ue_font. Whether is_colname names a header text decides which of
// the two ways through the command is taken.
class FontCommand : public StudentsTest {
protected:
    void SetUp() override
    {
        StudentsTest::SetUp();
        addStudents(2);
        openList();
        rt::test::setDwTrace(true);
    }
    void TearDown() override
    {
        // The trace is a switch outside the fixture; left on, it would go on recording in the
        // tests that follow.
        rt::test::setDwTrace(false);
        StudentsTest::TearDown();
    }
    // The font chosen in the dialog: 12 points.
    static rt::test::FontAnswer chosen(bool underline = false, bool italic = true, bool strike = false)
    {
        rt::test::FontAnswer a;
        a.faceName = QStringLiteral("楷体_GB2312");
        a.points = 12;
        a.weight = 700;
        a.italic = italic;
        a.underline = underline;
        a.strikeout = strike;
        a.color = 255;
        return a;
    }
    // The Modify texts the grid received.
    static QStringList modifies()
    {
        QStringList l;
        // The trace holds entries of other kinds and objects too; only Modify calls on dw_1 are
        // kept, in the order they were made.
        for (const rt::test::DwTraceEntry &e : rt::test::dwTrace())
            if (e.kind == QLatin1String("modify") && e.object == QLatin1String("dw_1"))
                l << e.text;
        return l;
    }
    // The eight texts expected for one header, in sending order. The characters of effects stand
    // for underline, italic and strikethrough, so "010" is italic alone. The height 72 is 6 times
    // the 12 points, the same as the bands get.
    static QStringList headerTexts(const QString &c, const char *effects)
    {
        const QString t = c + QStringLiteral("_t");
        return {t + QStringLiteral(".Font.Face='楷体_GB2312'"), t + QStringLiteral(".Font.Height=-12"),
                t + QStringLiteral(".Font.UnderLine=") + QChar::fromLatin1(effects[0]),
                t + QStringLiteral(".Font.Italic=") + QChar::fromLatin1(effects[1]),
                t + QStringLiteral(".Font.Strikethrough=") + QChar::fromLatin1(effects[2]), t + QStringLiteral(".Color='255'"),
                t + QStringLiteral(".Font.Weight='700'"), t + QStringLiteral(".Height=72")};
    }
    QString describe(const QString &s) { return list->dw_1->describe(s); }
    // The font handed to the last dialog, as face, size, weight, italic, underline, strikeout and
    // color. An empty result means that no dialog was opened.
    QString startedFrom() const { return rt::test::choosers().empty() ? QString() : rt::test::choosers().back().initial; }
};

TEST_F(FontCommand, AfterARightClickOnAHeaderTheHeaderTextsTakeTheFont)
{
    // Gives the header values unlike those of its column, so the starting font below can only have
    // been read from name_t.
    list->dw_1->modify(QStringLiteral("name_t.Font.Face='宋体' name_t.Font.Height=-11 name_t.Font.Underline=1 name_t.Color='65280' "
                                      "name_t.Font.Weight='700'"));
    rightClickOn(QStringLiteral("name_t"), 0);
    // Cleared after the Modify above, which would otherwise appear among the texts of the command.
    rt::test::clearDwTrace();
    rt::test::answerFontChooser(chosen());
    // The toolbar picture starts the command too.
    rt::test::click(list->p_font);
    EXPECT_EQ(startedFrom(), QStringLiteral("宋体,11,700,0,1,0,65280"));

    QStringList expected;
    for (const QString &c : kVisible)
        expected << headerTexts(c, "010");
    // Comparing the whole list, 14 headers with 8 texts each, also proves that no width, position
    // or column font was sent. The band height is set through object() and is not among these
    // texts, so it is read back separately.
    EXPECT_EQ(modifies(), expected);
    EXPECT_EQ(describe(QStringLiteral("DataWindow.Header.Height")), QStringLiteral("72"));
    // Columns keep their font, size and place; hidden columns' headers too.
    EXPECT_EQ(describe(QStringLiteral("name.Font.Face")), QStringLiteral("宋体"));
    EXPECT_EQ(describe(QStringLiteral("name.Width")), QStringLiteral("343"));
    EXPECT_EQ(describe(QStringLiteral("name.X")), QStringLiteral("575"));
    EXPECT_EQ(describe(QStringLiteral("cj1_t.Font.Face")), QStringLiteral("宋体"));
    EXPECT_EQ(describe(QStringLiteral("DataWindow.Detail.Height")), QStringLiteral("76"));
}

// A column, the empty area and no name at all are not header texts, so all three starts must lead
// to the same result.
TEST_F(FontCommand, OtherwiseEveryVisibleColumnTakesTheFontAndTheColumnsCloseUp)
{
    for (const char *start : {"name", "datawindow", ""}) {
        SCOPED_TRACE(start);
        // Opened afresh in each pass, because the command has moved and widened the columns of the
        // grid before.
        closeList();
        openList();
        list->dw_1->modify(QStringLiteral("ksh.Font.Italic=1 ksh.Font.Strikethrough=1 ksh.Color='128'"));
        list->is_colname = QString::fromLatin1(start);
        rt::test::clearDwTrace();
        rt::test::answerFontChooser(chosen(true, false, false));
        list->triggerEvent(QStringLiteral("ue_font"));
        // The dialog starts from the first visible column.
        EXPECT_EQ(startedFrom(), QStringLiteral("宋体,9,400,1,0,1,128"));

        QStringList texts = modifies();
        // Each visible column takes 18 texts: 9 for the column including its width, 8 for its
        // header and 1 for the width of that header. What follows them are the placements.
        QStringList styled = texts.mid(0, 18 * int(kVisible.size()));
        QStringList expected;
        for (const QString &c : kVisible) {
            expected << c + QStringLiteral(".Font.Face='楷体_GB2312'") << c + QStringLiteral(".Font.Height=-12")
                     << c + QStringLiteral(".Font.UnderLine=1") << c + QStringLiteral(".Font.Italic=0")
                     << c + QStringLiteral(".Font.Strikethrough=0") << c + QStringLiteral(".Color='255'")
                     << c + QStringLiteral(".Font.Weight='700'") << c + QStringLiteral(".Height=72")
                     << c + QStringLiteral(".Width=360") << headerTexts(c, "100") << c + QStringLiteral("_t.Width=360");
        }
        EXPECT_EQ(styled, expected);
        EXPECT_EQ(describe(QStringLiteral("DataWindow.Header.Height")), QStringLiteral("72"));
        EXPECT_EQ(describe(QStringLiteral("DataWindow.Detail.Height")), QStringLiteral("72"));

        // Column 1 keeps its place; each further column, hidden ones with
        // their own width, starts 10 after the one before.
        struct Place {
            const char *column;
            int x;
        } places[] = {{"ksh", 9},     {"name", 379},  {"sex", 749},   {"zcj", 1119},  {"cj1", 1489},  {"cj5", 2333},
                      {"tj1", 2544},  {"tj5", 3956},  {"byxx", 4309}, {"lxdz", 4679}, {"bz", 5789},   {"class", 7639}};
        // Traced from the left: ksh at 9 with width 360 puts name at 9 + 360 + 10 = 379. Hidden
        // columns use up room too: cj1 at 1489 with its own width 201 puts the next one at 1700,
        // and so on to cj5 at 2333.
        for (const Place &p : places)
            EXPECT_EQ(describe(QString::fromLatin1(p.column) + QStringLiteral(".X")), QString::number(p.x)) << p.column;
        // The grid has 24 columns, 14 visible and 10 hidden, and the first is never moved.
        EXPECT_EQ(texts.mid(18 * int(kVisible.size())).size(), 23) << "one placement for each column after the first";
        // Hidden columns keep their font and size; header texts keep their place.
        EXPECT_EQ(describe(QStringLiteral("cj1.Width")), QStringLiteral("201"));
        EXPECT_EQ(describe(QStringLiteral("tj1.Font.Face")), QStringLiteral("宋体"));
        EXPECT_EQ(describe(QStringLiteral("name_t.X")), QStringLiteral("575"));
    }
}

TEST_F(FontCommand, TheQuickFilterThenOpensUnderTheMovedColumnInItsFont)
{
    list->is_colname = QStringLiteral("name");
    rt::test::answerFontChooser(chosen());
    list->triggerEvent(QStringLiteral("ue_font"));
    ASSERT_EQ(describe(QStringLiteral("name.X")), QStringLiteral("379"));
    // The header text keeps its old place when the columns move, so opening from name_t shows that
    // the list goes by the column, now at 379, and not by the header.
    list->is_colname = QStringLiteral("name_t");
    list->triggerEvent(QStringLiteral("ue_filter"));
    ASSERT_TRUE(list->dw_list->isVisible());
    EXPECT_EQ(list->dw_list->x(), 379 + 8 + list->dw_1->x());
    EXPECT_EQ(list->dw_list->width(), 360);
    EXPECT_EQ(list->dw_list->describe(QStringLiteral("pbv_name.Font.Face")), QStringLiteral("楷体_GB2312"));
    EXPECT_EQ(list->dw_list->describe(QStringLiteral("pbv_name.Font.Height")), QStringLiteral("-12"));
    EXPECT_EQ(list->dw_list->describe(QStringLiteral("pbv_name.Font.Weight")), QStringLiteral("700"));
}

// Run once from a header and once from a column, since each way has its own changes to hold back.
TEST_F(FontCommand, CancellingChangesNothing)
{
    for (const char *start : {"name_t", "name"}) {
        SCOPED_TRACE(start);
        list->is_colname = QString::fromLatin1(start);
        rt::test::clearDwTrace();
        rt::test::FontAnswer cancel;
        cancel.ok = false;
        rt::test::answerFontChooser(cancel);
        list->triggerEvent(QStringLiteral("ue_font"));
        EXPECT_TRUE(modifies().isEmpty());
        EXPECT_EQ(describe(QStringLiteral("DataWindow.Header.Height")), QStringLiteral("76"));
    }
}

TEST_F(FontCommand, WithNoVisibleColumnOnlyTheBandsAndPlacesChange)
{
    QStringList hide;
    for (int i = 1; i <= 24; ++i)
        hide << QStringLiteral("#%1.Visible=0").arg(i);
    // Modify returns an empty text on success; anything else would mean that some column is still
    // visible.
    ASSERT_EQ(list->dw_1->modify(hide.join(QLatin1Char(' '))), QString());
    list->is_colname = QStringLiteral("name");
    rt::test::clearDwTrace();
    rt::test::answerFontChooser(chosen());
    list->triggerEvent(QStringLiteral("ue_font"));
    // No column could be read, so the dialog starts from an untouched font without a face.
    EXPECT_EQ(startedFrom(), QStringLiteral(",9,0,0,0,0,0"));
    const QStringList texts = modifies();
    // Only the 23 placements are left: hidden columns take no font but are still laid side by
    // side, while the band heights do not pass through these texts.
    EXPECT_EQ(texts.size(), 23);
    for (const QString &t : texts)
        EXPECT_TRUE(t.contains(QLatin1String(".X = "))) << t.toStdString();
    EXPECT_EQ(describe(QStringLiteral("DataWindow.Detail.Height")), QStringLiteral("72"));
}

// Visible holds a default of 1 followed by an expression, not a plain 1, and such a column is
// passed over both for the starting font and for the new one.
TEST_F(FontCommand, AColumnWhoseVisibilityIsAnExpressionCountsAsHidden)
{
    ASSERT_EQ(list->dw_1->modify(QStringLiteral("ksh.Visible='1~tIF(bh > 0, 1, 0)'")), QString());
    // The weight 700 marks name, so the starting font below shows that ksh was skipped and the
    // search went on to the next column.
    list->dw_1->modify(QStringLiteral("name.Font.Weight='700'"));
    list->is_colname = QStringLiteral("ksh");
    rt::test::clearDwTrace();
    rt::test::answerFontChooser(chosen());
    list->triggerEvent(QStringLiteral("ue_font"));
    EXPECT_EQ(startedFrom(), QStringLiteral("宋体,9,700,0,0,0,0"));
    EXPECT_FALSE(modifies().contains(QStringLiteral("ksh.Width=360")));
    EXPECT_TRUE(modifies().contains(QStringLiteral("name.Width=360")));
}

} // namespace
