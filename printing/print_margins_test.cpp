// Margins between centimetres and the DataWindow's units, both ways, with
// the system's factors, and the steps of the spinners at their bounds.
#include "printing/print_margins.h"

#include "runtime/testing/ui_hooks.h"

#include <gtest/gtest.h>

namespace {

using printing::centimetresToMargin;
using printing::marginToCentimetres;

// Both one-way tables use this row, in opposite directions: the first test feeds `value` and
// expects `cm`, the second feeds `cm` and expects `value`. A row can't simply be copied between
// them: 376 pixels show as 9.8, but it is 9.9 that gives 376, since 9.8 x 38 = 372.4.
struct Way {
    // Passed as text, because a unit outside the known ones, such as "4" or "", must hand its
    // input back unchanged, blanks included.
    const char *units;
    const char *value;   // property text
    const char *cm;      // centimetres shown
};

// The result has one decimal at most and drops a trailing zero, so 2.032 is shown as "2" and not
// "2.0".
TEST(Margins, PropertyToCentimetres)
{
    // The expected numbers hold for 96 dpi, so each test that converts sets it before its first
    // conversion.
    rt::test::setLogicalDpi(96);
    const Way cases[] = {
        {"1", "100", "2.6"},       // 100 x 0.026
        {"1", "95", "2.5"},
        {"1", "380", "9.9"},       // 9.88
        {"1", "376", "9.8"},       // 9.776
        {"1", "3800", "98.8"},
        {"1", "0", "0"},
        {"1", "abc", "0"},         // not a number counts as 0
        {"1", "", "0"},
        {"2", "1000", "2.5"},      // 2.54
        {"2", "800", "2"},         // 2.032
        {"2", "948", "2.4"},
        {"2", "3950", "10"},       // 10.033
        {"2", "39500", "100.3"},
        {"3", "2540", "2.5"},
        {"3", "2500", "2.5"},
        {"3", "25", "0"},          // 0.025
        {"3", "2550", "2.6"},      // half way rounds away from zero
        {"4", "96", "96"},         // an unknown unit: the text as read
        {"", " 12 ", " 12 "},
    };
    for (const Way &c : cases) {
        // The std::string comes first so that + joins text; two plain char pointers could not be
        // added.
        SCOPED_TRACE(std::string(c.units) + " " + c.value);
        EXPECT_EQ(marginToCentimetres(QString::fromUtf8(c.value), QString::fromUtf8(c.units), true), QString::fromUtf8(c.cm));
    }
}

TEST(Margins, CentimetresToProperty)
{
    rt::test::setLogicalDpi(96);
    const Way cases[] = {
        {"1", "95", "2.5"},
        {"1", "380", "10"},
        {"1", "376", "9.9"},       // 376.2
        {"1", "99", "2.6"},        // 98.8
        {"1", "3800", "100"},
        {"1", "4", "0.1"},         // 3.8 rounds to 4
        {"1", "0", "abc"},
        {"2", "948", "2.4"},
        {"2", "3950", "10"},
        {"2", "39500", "100"},
        {"2", "790", "2"},
        {"3", "2500", "2.5"},
        {"3", "100000", "100"},
        {"3", "100", "0.1"},
        {"4", "2.5", "2.5"},       // an unknown unit: the centimetres unconverted
    };
    for (const Way &c : cases) {
        SCOPED_TRACE(std::string(c.units) + " " + c.cm);
        EXPECT_EQ(centimetresToMargin(QString::fromUtf8(c.cm), QString::fromUtf8(c.units), true), QString::fromUtf8(c.value));
    }
}

TEST(Margins, LayoutUnitsGoThroughPixelsAlongTheirOwnAxis)
{
    rt::test::setLogicalDpi(96);
    // 32 units across are 7 pixels, 4 units down are 1 pixel.
    EXPECT_EQ(marginToCentimetres("320", "0", true), "1.8");    // 70 px x 0.026 = 1.82
    EXPECT_EQ(marginToCentimetres("320", "0", false), "2.1");   // 80 px x 0.026 = 2.08
    // 0.1 cm is 3.8 pixels, cut to 3 before the conversion (pixels: 4).
    EXPECT_EQ(centimetresToMargin("0.1", "0", true), "14");     // 3 px = 13.7 units
    // 3 px x 4 units = 12; rounding 3.8 up to 4 px would give 16.
    EXPECT_EQ(centimetresToMargin("0.1", "0", false), "12");
    EXPECT_EQ(centimetresToMargin("0.1", "1", true), "4");
    // 2.5 x 38 is exactly 95, so the cut to whole pixels loses nothing: 95 x 4 = 380.
    EXPECT_EQ(centimetresToMargin("2.5", "0", false), "380");   // 95 px
}

TEST(Margins, TheBoundsOfTheSpinnerInEveryUnit)
{
    // 0, one step, one step short of 100 and 100 cm, in each unit of the
    // set-up (layout units along both axes), to the property and back to
    // what is shown.
    rt::test::setLogicalDpi(96);
    struct Bound {
        const char *units;
        // The axis changes the result for layout units only, so the other units are listed just
        // once, as across.
        bool horizontal;
        const char *cm;
        const char *value;
        // Differs from `cm` where the two factors don't cancel: 100 cm become 3800 pixels, which
        // show as 98.8, and 39500 in unit "2" shows as 100.3, above the spinner's own bound.
        const char *shown;
    } cases[] = {
        {"0", true, "0", "0", "0"},       {"0", true, "0.1", "14", "0.1"},          // 3 px
        {"0", true, "99.9", "17353", "98.7"},                                     // 3796 px
        {"0", true, "100", "17371", "98.8"},                                      // 3800 px
        {"0", false, "0", "0", "0"},      {"0", false, "0.1", "12", "0.1"},
        {"0", false, "99.9", "15184", "98.7"}, {"0", false, "100", "15200", "98.8"},
        {"1", true, "0", "0", "0"},       {"1", true, "0.1", "4", "0.1"},
        {"1", true, "99.9", "3796", "98.7"}, {"1", true, "100", "3800", "98.8"},
        {"2", true, "0", "0", "0"},       {"2", true, "0.1", "40", "0.1"},          // 39.5
        {"2", true, "99.9", "39461", "100.2"}, {"2", true, "100", "39500", "100.3"},
        {"3", true, "0", "0", "0"},       {"3", true, "0.1", "100", "0.1"},
        {"3", true, "99.9", "99900", "99.9"}, {"3", true, "100", "100000", "100"},
    };
    for (const Bound &c : cases) {
        SCOPED_TRACE(std::string(c.units) + (c.horizontal ? " across " : " down ") + c.cm);
        const QString value = centimetresToMargin(QString::fromUtf8(c.cm), QString::fromUtf8(c.units), c.horizontal);
        EXPECT_EQ(value, QString::fromUtf8(c.value));
        // Converts the value just computed, not the expected one, so this is a true round trip.
        EXPECT_EQ(marginToCentimetres(value, QString::fromUtf8(c.units), c.horizontal), QString::fromUtf8(c.shown));
    }
}

// A step that would leave the range changes nothing, and a value already outside is not pulled in:
// a scale of 401 stays when stepped up, while 450 steps down to 449. Copies below 1 stay as they
// are even going up. An empty margin counts as 0 going up but stays empty going down.
TEST(Spinners, StepsStopAtTheirBounds)
{
    struct Step {
        // The three step functions share this signature, so one table can drive them all.
        QString (*fn)(const QString &, bool);
        const char *before;
        bool up;
        const char *after;
    } cases[] = {
        {printing::stepMargin, "0", false, "0"},
        {printing::stepMargin, "0", true, "0.1"},
        {printing::stepMargin, "0.1", false, "0"},
        {printing::stepMargin, "0.2", false, "0.1"},
        {printing::stepMargin, "99.9", true, "100"},
        {printing::stepMargin, "100", true, "100"},
        {printing::stepMargin, "100", false, "99.9"},
        {printing::stepMargin, "", true, "0.1"},
        {printing::stepMargin, "", false, ""},
        {printing::stepMargin, "2.9", true, "3"},
        {printing::stepScale, "400", true, "400"},
        {printing::stepScale, "399", true, "400"},
        {printing::stepScale, "10", false, "10"},
        {printing::stepScale, "11", false, "10"},
        {printing::stepScale, "9", false, "9"},
        {printing::stepScale, "401", true, "401"},
        {printing::stepScale, "450", true, "450"},
        {printing::stepScale, "450", false, "449"},
        {printing::stepCopies, "1", false, "1"},
        {printing::stepCopies, "1", true, "2"},
        {printing::stepCopies, "2", false, "1"},
        {printing::stepCopies, "9999", true, "10000"},
        {printing::stepCopies, "0", true, "0"},
        {printing::stepCopies, "0", false, "0"},
        {printing::stepCopies, "", true, ""},
        {printing::stepCopies, "-3", true, "-3"},
    };
    for (const Step &c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.up ? " up" : " down"));
        EXPECT_EQ(c.fn(QString::fromUtf8(c.before), c.up), QString::fromUtf8(c.after));
    }
    // Ten steps up from 2.5 end at 3.5 exactly.
    QString m = QStringLiteral("2.5");
    // Each result is the next input, so an error in adding 0.1 would build up, and the fifth step
    // passes through "3", a text without a decimal.
    for (int i = 0; i < 10; ++i)
        m = printing::stepMargin(m, true);
    EXPECT_EQ(m, QStringLiteral("3.5"));
}

} // namespace
