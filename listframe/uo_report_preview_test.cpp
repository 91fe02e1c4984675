// The preview bar: the font zoom field and its step buttons, the preview
// zoom list, the preview, ruler and landscape switches, and a list without
// a DataWindow object.
#include "listframe/uo_report.h"

#include "listframe/listframe_test_support.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/driver.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

using listtest::ListHost;

// Gives the grid a DataWindow object and loaded rows before each test body runs. Tests that need
// the bar without an object use ListHost directly.
class PreviewBar : public listtest::ListHost {
protected:
    // The grid is bound before it retrieves, since the rows come through the bound object's
    // SELECT. A failed ASSERT here makes gtest skip the test body, so no test runs on a broken
    // database.
    void SetUp() override
    {
        ListHost::SetUp();
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        bindGrid();
        uo->dw_1->retrieve();
    }
    // describe answers in text, so numbers are compared as strings, through QString::number where
    // the case holds an int.
    QString property(const char *path) { return uo->dw_1->describe(QString::fromLatin1(path)); }
    // A member rather than a local of SetUp, so the database outlives SetUp and is still there for
    // the body and TearDown.
    listtest::Database db;
};

// ---- the font zoom ----------------------------------------------------------

struct StepCase {
    // Text put in the field before the first press; an empty one is a case of its own.
    const char *field;
    const char *presses;   // '<' and '>' in order
    const char *shown;
    int zoom;
};

class Stepping : public PreviewBar, public ::testing::WithParamInterface<StepCase> {};

// Only the state after the last press is checked. An empty field steps as if it held 100, the
// floor is 50 and the ceiling 999.
TEST_P(Stepping, StepsByFiveAndNeverBelowFifty)
{
    const StepCase &c = GetParam();
    uo->em_1->setText(QString::fromLatin1(c.field));
    // Any character other than '<' counts as a press of cb_1, the step up.
    for (const char *p = c.presses; *p; ++p)
        rt::test::click(*p == '<' ? uo->cb_2 : uo->cb_1);
    // Field and grid are both checked, because the clamped number must reach the DataWindow as
    // well as the display.
    EXPECT_EQ(uo->em_1->text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(property("DataWindow.Zoom"), QString::number(c.zoom));
}

// Worked through: "60" with "<<<" goes 55, 50, 50; "100" with ">>><" goes 105, 110, 115, 110;
// "995" would reach 1000, which needs a fourth digit, so it ends at 999.
INSTANTIATE_TEST_SUITE_P(Field, Stepping,
                         ::testing::Values(StepCase{"100", ">", "105", 105}, StepCase{"100", "<", "95", 95},
                                           StepCase{"", ">", "105", 105}, StepCase{"", "<", "95", 95},
                                           StepCase{"50", "<", "50", 50}, StepCase{"55", "<", "50", 50},
                                           StepCase{"55", "<<", "50", 50}, StepCase{"60", "<<<", "50", 50},
                                           StepCase{"100", ">>><", "110", 110},
                                           // three digits is all the field shows
                                           StepCase{"995", ">>", "999", 999}));

struct TypedCase {
    // An empty text means the field is erased, not left untouched.
    const char *typed;
    const char *shown;
    int zoom;
};

class Typing : public PreviewBar, public ::testing::WithParamInterface<TypedCase> {};

// Typed text is held to the same floor as the buttons: 30 becomes 50 in both field and grid. An
// erased field stays empty and the zoom stays 100.
TEST_P(Typing, AppliesTheFieldWhenTheUserLeavesIt)
{
    const QString typed = QString::fromLatin1(GetParam().typed);
    rt::test::focus(uo->em_1);
    // There is no key to type for an empty text, so the three characters of the starting "100" are
    // selected, counted from 1, and deleted.
    if (typed.isEmpty()) {
        uo->em_1->selectText(1, 3);
        rt::test::pressKey(uo->em_1, Qt::Key_Backspace);
    } else {
        rt::test::type(uo->em_1, typed);
    }
    // The checks come after this step because leaving the field is what applies the text.
    rt::test::leave(uo->em_1);
    EXPECT_EQ(uo->em_1->text(), QString::fromLatin1(GetParam().shown));
    EXPECT_EQ(property("DataWindow.Zoom"), QString::number(GetParam().zoom));
}

INSTANTIATE_TEST_SUITE_P(Field, Typing,
                         ::testing::Values(TypedCase{"30", "50", 50}, TypedCase{"", "", 100}, TypedCase{"150", "150", 150},
                                           TypedCase{"50", "50", 50}));

TEST_F(PreviewBar, AGraphKeepsItsZoomWhileTheFieldChanges)
{
    // The grid syntax becomes a graph by changing its processing number. If the text to replace
    // were not found, the object would stay a grid and the Processing check below would stop the
    // test.
    const QString graph = listtest::gridOverT(QStringLiteral("SELECT t.a, t.b, t.c FROM t"))
                              .replace(QStringLiteral("processing=1"), QStringLiteral("processing=3"));
    ASSERT_EQ(uo->dw_1->create(graph), 1);
    ASSERT_EQ(property("DataWindow.Processing"), QStringLiteral("3"));
    // Read after create, since the new object brings its own zoom in place of the one the fixture
    // bound.
    const QString before = property("DataWindow.Zoom");
    // The field steps from 100 to 105 although the graph's zoom does not follow.
    rt::test::click(uo->cb_1);
    EXPECT_EQ(uo->em_1->text(), QStringLiteral("105"));
    EXPECT_EQ(property("DataWindow.Zoom"), before);
}

// ---- the preview zoom and the switches ---------------------------------------------

TEST_F(PreviewBar, APickedPercentageSetsOnlyThePreviewZoom)
{
    const QString zoom = property("DataWindow.Zoom");
    // List positions count from 1, so 6 is the sixth entry and 1 the topmost.
    rt::test::choose(uo->ddlb_1, 6);   // "75%"
    EXPECT_EQ(property("DataWindow.Print.Preview.Zoom"), QStringLiteral("75"));
    rt::test::choose(uo->ddlb_1, 1);   // "500%"
    EXPECT_EQ(property("DataWindow.Print.Preview.Zoom"), QStringLiteral("500"));
    // The two zooms are separate properties; em_1 shows this one and ddlb_1 the preview's, so a
    // pick must leave both of these alone.
    EXPECT_EQ(property("DataWindow.Zoom"), zoom);
    EXPECT_EQ(uo->em_1->text(), QStringLiteral("100"));
}

// A zoom typed over a picked one is the preview zoom, however the edit
// ends; a text that is no zoom, a fraction (never rounded to a zoom not
// typed), or a zoom the view cannot paint, is refused with a beep; the list
// always shows the zoom in force (never a number wrapped at 65536 behind
// another shown).
TEST_F(PreviewBar, AZoomTypedOverAPickedOneIsThePreviewZoom)
{
    // zoom is the property's bare number, shown the list's text with its percent sign. A refused
    // entry expects one beep.
    struct Case {
        QString typed, zoom, shown;
        int beeps;
    };
    // 65636 is here because 65636 - 65536 = 100, a wrapped value that would pass as a valid zoom.
    // 1000 and 1001 sit on either side of the upper limit. Full-width digits and percent signs are
    // accepted and shown again in plain ones.
    const Case cases[] = {
        {QStringLiteral("50%"), QStringLiteral("50"), QStringLiteral("50%"), 0},
        {QStringLiteral("150%"), QStringLiteral("150"), QStringLiteral("150%"), 0},
        {QStringLiteral("大"), QStringLiteral("200"), QStringLiteral("200%"), 1},
        {QStringLiteral("abc"), QStringLiteral("200"), QStringLiteral("200%"), 1},
        {QStringLiteral("65636%"), QStringLiteral("200"), QStringLiteral("200%"), 1},
        {QStringLiteral("70000%"), QStringLiteral("200"), QStringLiteral("200%"), 1},
        {QStringLiteral("1001%"), QStringLiteral("200"), QStringLiteral("200%"), 1},
        {QStringLiteral("0%"), QStringLiteral("200"), QStringLiteral("200%"), 1},
        {QStringLiteral("1000%"), QStringLiteral("1000"), QStringLiteral("1000%"), 0},
        {QStringLiteral("１５０％"), QStringLiteral("150"), QStringLiteral("150%"), 0},
        {QStringLiteral("１５０%"), QStringLiteral("150"), QStringLiteral("150%"), 0},
        {QStringLiteral("80.4%"), QStringLiteral("200"), QStringLiteral("200%"), 1},
        {QStringLiteral("８５．５％"), QStringLiteral("200"), QStringLiteral("200%"), 1},
    };
    struct Ending {
        const char *what;
        std::function<void(uo_report *)> end;
    };
    // The lambdas capture nothing and are handed the list under test, so one table serves every
    // case.
    const Ending endings[] = {
        {"Enter", [](uo_report *u) { rt::test::pressKey(u->ddlb_1, Qt::Key_Return); }},
        {"Tab", [](uo_report *u) { rt::test::pressKey(u->ddlb_1, Qt::Key_Tab); }},
        {"the focus going to another control", [](uo_report *u) { rt::test::focus(u->em_1); }},
    };
    for (const Case &c : cases) {
        for (const Ending &e : endings) {
            SCOPED_TRACE(c.typed.toStdString() + ", " + e.what);
            // Beeps add up across passes, so each pass starts its own count.
            rt::test::resetBeeps();
            // Each pass starts from 200, so a refused entry must fall back to 200 and cannot pass
            // on a zoom left by the case before.
            rt::test::choose(uo->ddlb_1, 4);   // "200%"
            ASSERT_EQ(property("DataWindow.Print.Preview.Zoom"), QStringLiteral("200"));
            rt::test::type(uo->ddlb_1, c.typed);
            e.end(uo);
            EXPECT_EQ(property("DataWindow.Print.Preview.Zoom"), c.zoom);
            EXPECT_EQ(uo->ddlb_1->text(), c.shown);
            EXPECT_EQ(rt::test::beepCount(), c.beeps);
        }
    }
}

// cbx_3 writes both properties while cbx_1 writes the rulers alone, so the ruler box and the
// rulers can disagree afterwards.
TEST_F(PreviewBar, PreviewSwitchesPreviewAndRulersTogether)
{
    rt::test::click(uo->cbx_1);   // rulers off
    EXPECT_FALSE(uo->cbx_1->isChecked());
    // Lower-cased because the property may come back as "Yes" or "yes".
    EXPECT_EQ(property("DataWindow.Print.Preview.Rulers").toLower(), QStringLiteral("no"));

    rt::test::click(uo->cbx_3);   // preview off
    EXPECT_EQ(property("DataWindow.Print.Preview").toLower(), QStringLiteral("no"));
    EXPECT_EQ(property("DataWindow.Print.Preview.Rulers").toLower(), QStringLiteral("no"));

    rt::test::click(uo->cbx_3);   // on again: the rulers too, whatever the ruler box says
    EXPECT_EQ(property("DataWindow.Print.Preview").toLower(), QStringLiteral("yes"));
    EXPECT_EQ(property("DataWindow.Print.Preview.Rulers").toLower(), QStringLiteral("yes"));
    EXPECT_FALSE(uo->cbx_1->isChecked());
}

TEST_F(PreviewBar, RulersAloneLeaveThePreviewOn)
{
    // Both properties are set directly, so the start does not depend on the definition. The box is
    // not touched by this and is still checked, so the first click turns the rulers off.
    uo->dw_1->modify(QStringLiteral("DataWindow.Print.Preview=Yes DataWindow.Print.Preview.Rulers=Yes"));
    rt::test::click(uo->cbx_1);
    EXPECT_EQ(property("DataWindow.Print.Preview.Rulers").toLower(), QStringLiteral("no"));
    EXPECT_EQ(property("DataWindow.Print.Preview").toLower(), QStringLiteral("yes"));
    rt::test::click(uo->cbx_1);
    EXPECT_EQ(property("DataWindow.Print.Preview.Rulers").toLower(), QStringLiteral("yes"));
}

// Clearing the box writes 2, an explicit portrait, rather than going back to the printer's default
// of 0.
TEST_F(PreviewBar, LandscapeIsOrientationOneAndPortraitTwo)
{
    rt::test::click(uo->cbx_2);
    EXPECT_EQ(property("DataWindow.Print.Orientation"), QStringLiteral("1"));
    rt::test::click(uo->cbx_2);
    EXPECT_EQ(property("DataWindow.Print.Orientation"), QStringLiteral("2"));
}

// ---- without a DataWindow object ------------------------------------------------------

TEST_F(ListHost, TheBarDoesNothingToAGridWithoutADataWindowObject)
{
    rt::test::click(uo->cbx_1);
    rt::test::click(uo->cbx_2);
    rt::test::click(uo->cbx_3);
    rt::test::choose(uo->ddlb_1, 6);
    // One step up and two down: 100, 105, 100, 95, the text expected below.
    rt::test::click(uo->cb_1);
    rt::test::click(uo->cb_2);
    rt::test::click(uo->cb_2);
    EXPECT_TRUE(systemErrors.isEmpty()) << systemErrors.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(uo->dw_1->hasDefinition());
    // The field itself still steps.
    EXPECT_EQ(uo->em_1->text(), QStringLiteral("95"));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

} // namespace
