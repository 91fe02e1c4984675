// The run-time grid of the import window: its source text byte for byte for
// 1, 3 and 12 columns, the grid the control holds afterwards (names, types,
// headers, tab order, imported text landing in c1 … cN), a second build
// replacing the first, and the refusal of counts below 1.
#include "viewtools/gf_createdw.h"

#include "runtime/core/registry.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/syntax/grid_text_fixture.h"

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

namespace {

// The texts written out from the grid's description, one piece per line.
inline constexpr const char *kGrid3 =
    "release 8;datawindow(units=0 timer_interval=0 color=16777215 processing=1 print.documentname=\"\" print.orientat"
    "ion = 0 print.margin.left = 110 print.margin.right = 110 print.margin.top = 96 print.margin.bottom = 96 print."
    "paper.source = 0 print.paper.size = 0 print.prompt=no print.buttons=no print.preview.buttons=no grid.lines=1 s"
    "elected.mouse=no)header(height=72 color=\"536870912\" )summary(height=0 color=\"536870912\" )footer(height=0 color"
    "=\"536870912\" )detail(height=76 color=\"536870912\" ) "
    "table("
    "column=(type=char(255) updatewhereclause=no name=c1 dbname=\"c1\" ) "
    "column=(type=char(255) updatewhereclause=no name=c2 dbname=\"c2\" ) "
    "column=(type=char(255) updatewhereclause=no name=c3 dbname=\"c3\" ) "
    " ) "
    "text(band=header alignment=\"2\" text=\"C1\"border=\"6\" color=\"16711680\" x=\"5\" y=\"4\" height=\"64\" width=\"320\"  name="
    "c1_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" backg"
    "round.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C2\"border=\"6\" color=\"16711680\" x=\"293\" y=\"4\" height=\"64\" width=\"320\"  nam"
    "e=c2_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" bac"
    "kground.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C3\"border=\"6\" color=\"16711680\" x=\"581\" y=\"4\" height=\"64\" width=\"320\"  nam"
    "e=c3_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" bac"
    "kground.mode=\"2\" background.color=\"12632256\" ) "
    "column(band=detail id=1 alignment=\"1\" tabsequence=10 border=\"2\" color=\"0\" x=\"5\" y=\"4\" height=\"68\" width=\"320\" "
    "format=\"[general]\"  name=c1 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVScro"
    "ll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.c"
    "harset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=2 alignment=\"1\" tabsequence=20 border=\"2\" color=\"0\" x=\"293\" y=\"4\" height=\"68\" width=\"320"
    "\" format=\"[general]\"  name=c2 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVSc"
    "roll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font"
    ".charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=3 alignment=\"1\" tabsequence=30 border=\"2\" color=\"0\" x=\"581\" y=\"4\" height=\"68\" width=\"320"
    "\" format=\"[general]\"  name=c3 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVSc"
    "roll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font"
    ".charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "htmltable(border=\"1\" cellpadding=\"0\" cellspacing=\"0\" generatecss=\"no\" nowrap=\"yes\") ";

// Twelve columns take the numbering into two digits, which the three-column text cannot show:
// names run on to c10, c11 and c12, tab positions pass from 90 to 100, and x reaches 5 + 288 * 11
// = 3173. The literal pieces are cut at a fixed length, often in the middle of a word, and the
// compiler joins them without adding anything, so a space at a cut has to stand inside one of the
// pieces.
inline constexpr const char *kGrid12 =
    "release 8;datawindow(units=0 timer_interval=0 color=16777215 processing=1 print.documentname=\"\" print.orientat"
    "ion = 0 print.margin.left = 110 print.margin.right = 110 print.margin.top = 96 print.margin.bottom = 96 print."
    "paper.source = 0 print.paper.size = 0 print.prompt=no print.buttons=no print.preview.buttons=no grid.lines=1 s"
    "elected.mouse=no)header(height=72 color=\"536870912\" )summary(height=0 color=\"536870912\" )footer(height=0 color"
    "=\"536870912\" )detail(height=76 color=\"536870912\" ) "
    "table("
    "column=(type=char(255) updatewhereclause=no name=c1 dbname=\"c1\" ) "
    "column=(type=char(255) updatewhereclause=no name=c2 dbname=\"c2\" ) "
    "column=(type=char(255) updatewhereclause=no name=c3 dbname=\"c3\" ) "
    "column=(type=char(255) updatewhereclause=no name=c4 dbname=\"c4\" ) "
    "column=(type=char(255) updatewhereclause=no name=c5 dbname=\"c5\" ) "
    "column=(type=char(255) updatewhereclause=no name=c6 dbname=\"c6\" ) "
    "column=(type=char(255) updatewhereclause=no name=c7 dbname=\"c7\" ) "
    "column=(type=char(255) updatewhereclause=no name=c8 dbname=\"c8\" ) "
    "column=(type=char(255) updatewhereclause=no name=c9 dbname=\"c9\" ) "
    "column=(type=char(255) updatewhereclause=no name=c10 dbname=\"c10\" ) "
    "column=(type=char(255) updatewhereclause=no name=c11 dbname=\"c11\" ) "
    "column=(type=char(255) updatewhereclause=no name=c12 dbname=\"c12\" ) "
    " ) "
    "text(band=header alignment=\"2\" text=\"C1\"border=\"6\" color=\"16711680\" x=\"5\" y=\"4\" height=\"64\" width=\"320\"  name="
    "c1_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" backg"
    "round.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C2\"border=\"6\" color=\"16711680\" x=\"293\" y=\"4\" height=\"64\" width=\"320\"  nam"
    "e=c2_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" bac"
    "kground.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C3\"border=\"6\" color=\"16711680\" x=\"581\" y=\"4\" height=\"64\" width=\"320\"  nam"
    "e=c3_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" bac"
    "kground.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C4\"border=\"6\" color=\"16711680\" x=\"869\" y=\"4\" height=\"64\" width=\"320\"  nam"
    "e=c4_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" bac"
    "kground.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C5\"border=\"6\" color=\"16711680\" x=\"1157\" y=\"4\" height=\"64\" width=\"320\"  na"
    "me=c5_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" ba"
    "ckground.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C6\"border=\"6\" color=\"16711680\" x=\"1445\" y=\"4\" height=\"64\" width=\"320\"  na"
    "me=c6_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" ba"
    "ckground.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C7\"border=\"6\" color=\"16711680\" x=\"1733\" y=\"4\" height=\"64\" width=\"320\"  na"
    "me=c7_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" ba"
    "ckground.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C8\"border=\"6\" color=\"16711680\" x=\"2021\" y=\"4\" height=\"64\" width=\"320\"  na"
    "me=c8_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" ba"
    "ckground.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C9\"border=\"6\" color=\"16711680\" x=\"2309\" y=\"4\" height=\"64\" width=\"320\"  na"
    "me=c9_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" ba"
    "ckground.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C10\"border=\"6\" color=\"16711680\" x=\"2597\" y=\"4\" height=\"64\" width=\"320\"  n"
    "ame=c10_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" "
    "background.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C11\"border=\"6\" color=\"16711680\" x=\"2885\" y=\"4\" height=\"64\" width=\"320\"  n"
    "ame=c11_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" "
    "background.mode=\"2\" background.color=\"12632256\" ) "
    "text(band=header alignment=\"2\" text=\"C12\"border=\"6\" color=\"16711680\" x=\"3173\" y=\"4\" height=\"64\" width=\"320\"  n"
    "ame=c12_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" "
    "background.mode=\"2\" background.color=\"12632256\" ) "
    "column(band=detail id=1 alignment=\"1\" tabsequence=10 border=\"2\" color=\"0\" x=\"5\" y=\"4\" height=\"68\" width=\"320\" "
    "format=\"[general]\"  name=c1 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVScro"
    "ll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font.c"
    "harset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=2 alignment=\"1\" tabsequence=20 border=\"2\" color=\"0\" x=\"293\" y=\"4\" height=\"68\" width=\"320"
    "\" format=\"[general]\"  name=c2 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVSc"
    "roll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font"
    ".charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=3 alignment=\"1\" tabsequence=30 border=\"2\" color=\"0\" x=\"581\" y=\"4\" height=\"68\" width=\"320"
    "\" format=\"[general]\"  name=c3 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVSc"
    "roll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font"
    ".charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=4 alignment=\"1\" tabsequence=40 border=\"2\" color=\"0\" x=\"869\" y=\"4\" height=\"68\" width=\"320"
    "\" format=\"[general]\"  name=c4 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVSc"
    "roll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" font"
    ".charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=5 alignment=\"1\" tabsequence=50 border=\"2\" color=\"0\" x=\"1157\" y=\"4\" height=\"68\" width=\"32"
    "0\" format=\"[general]\"  name=c5 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVS"
    "croll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" fon"
    "t.charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=6 alignment=\"1\" tabsequence=60 border=\"2\" color=\"0\" x=\"1445\" y=\"4\" height=\"68\" width=\"32"
    "0\" format=\"[general]\"  name=c6 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVS"
    "croll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" fon"
    "t.charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=7 alignment=\"1\" tabsequence=70 border=\"2\" color=\"0\" x=\"1733\" y=\"4\" height=\"68\" width=\"32"
    "0\" format=\"[general]\"  name=c7 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVS"
    "croll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" fon"
    "t.charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=8 alignment=\"1\" tabsequence=80 border=\"2\" color=\"0\" x=\"2021\" y=\"4\" height=\"68\" width=\"32"
    "0\" format=\"[general]\"  name=c8 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVS"
    "croll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" fon"
    "t.charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=9 alignment=\"1\" tabsequence=90 border=\"2\" color=\"0\" x=\"2309\" y=\"4\" height=\"68\" width=\"32"
    "0\" format=\"[general]\"  name=c9 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVS"
    "croll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" fon"
    "t.charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=10 alignment=\"1\" tabsequence=100 border=\"2\" color=\"0\" x=\"2597\" y=\"4\" height=\"68\" width=\""
    "320\" format=\"[general]\"  name=c10 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.Aut"
    "oVScroll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" "
    "font.charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=11 alignment=\"1\" tabsequence=110 border=\"2\" color=\"0\" x=\"2885\" y=\"4\" height=\"68\" width=\""
    "320\" format=\"[general]\"  name=c11 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.Aut"
    "oVScroll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" "
    "font.charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "column(band=detail id=12 alignment=\"1\" tabsequence=120 border=\"2\" color=\"0\" x=\"3173\" y=\"4\" height=\"68\" width=\""
    "320\" format=\"[general]\"  name=c12 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.Aut"
    "oVScroll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" font.pitch=\"2\" "
    "font.charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "htmltable(border=\"1\" cellpadding=\"0\" cellspacing=\"0\" generatecss=\"no\" nowrap=\"yes\") ";

// Compares whole texts, so a changed space, a changed order of attributes or a moved block fails
// here even if a control would accept the result. Any deliberate change to gf_createdw_syntax
// therefore needs the same change in the expected texts, including the one-column text, which
// comes from the shared fixture header.
TEST(GfCreatedw, SourceTextIsExactFor1And3And12Columns)
{
    // toStdString gives UTF-8, so the font name is compared by its UTF-8 bytes and the expected
    // literals have to be compiled in that encoding as well. One column is the smallest count that
    // gf_createdw lets through, so the loop body runs exactly once.
    EXPECT_EQ(gf_createdw_syntax(1).toStdString(), std::string(rt::dw::fixture::kGridOne));
    // Three columns show the step between neighbours: x goes 5, 293, 581 and the tab position 10,
    // 20, 30.
    EXPECT_EQ(gf_createdw_syntax(3).toStdString(), std::string(kGrid3));
    EXPECT_EQ(gf_createdw_syntax(12).toStdString(), std::string(kGrid12));
}

// Checks the grid through the control's own answers rather than through the source text, so it
// shows that the text is understood as meant. The exact comparison above would pass just as well
// for a text that the control could not read.
TEST(GfCreatedw, ControlHoldsTheTextColumnsInOrder)
{
    // One control serves all three counts, so the second and third rounds also show that a build
    // replaces the grid from the round before. Leftover columns would upset the count check.
    rt::DataWindowControl dw;
    for (int cols : {1, 3, 12}) {
        // An empty answer means that the grid was created. The assertion ends the test on failure,
        // as the checks below would only describe the previous grid; the count is printed to tell
        // the rounds apart.
        ASSERT_EQ(gf_createdw(&dw, cols), QString()) << cols;
        // Asserted rather than expected, because the inner loop asks for columns 1 to cols and
        // would report a string of follow-on failures if some were missing.
        ASSERT_EQ(dw.describe(QStringLiteral("DataWindow.Column.Count")), QString::number(cols));
        for (int i = 1; i <= cols; ++i) {
            const QString c = QStringLiteral("c") + QString::number(i);
            // Asks by position, while the checks below ask by name. Together they tie position i
            // to the name c followed by i, which is the order that imported fields rely on.
            EXPECT_EQ(dw.describe(QStringLiteral("#%1.name").arg(i)), c);
            // Lower-cased before comparing, so the test does not depend on the letter case in
            // which the control reports the type.
            EXPECT_EQ(dw.describe(c + QStringLiteral(".ColType")).toLower(), QStringLiteral("char(255)"));
            // The heading has a capital C while the column name has a small one: column 2 is named
            // c2, its header object is c2_t and that shows "C2".
            EXPECT_EQ(dw.describe(c + QStringLiteral("_t.Text")), QStringLiteral("C") + QString::number(i));
            // The builder gets this number by writing a 0 behind the column number; multiplying by
            // ten is the independent way to the same value, for example 12 to 120.
            EXPECT_EQ(dw.describe(c + QStringLiteral(".TabSequence")), QString::number(10 * i));
            // Repeats the builder's formula: the fourth column starts at 5 + 288 * 3 = 869. The
            // next line expects the same x from the header object, so a heading that drifted away
            // from its column would be noticed.
            EXPECT_EQ(dw.describe(c + QStringLiteral(".X")), QString::number(5 + 288 * (i - 1)));
            EXPECT_EQ(dw.describe(c + QStringLiteral("_t.X")), QString::number(5 + 288 * (i - 1)));
        }
    }
    // Does not depend on the column count, so it is asked once, of the twelve-column grid left by
    // the last round.
    EXPECT_EQ(dw.describe(QStringLiteral("DataWindow.Processing")), QStringLiteral("1"));
}

// Follows the grid through its use: build, import, read back, build again. The second build has
// fewer columns than the first, so a grid that was merely left in place would be told apart by its
// count as well as by its rows.
TEST(GfCreatedw, ImportedFieldsLandInColumnOrderAndARebuildDropsThem)
{
    rt::DataWindowControl dw;
    ASSERT_EQ(gf_createdw(&dw, 3), QString());
    // Tabs part the fields and line ends part the rows, so this text makes two rows of three
    // fields. The line end behind the second row must not open a third, which the expected answer
    // of 2 settles. The second row has text in its first field and nothing in the other two.
    ASSERT_EQ(dw.importString(QStringLiteral("甲\t2\tx y\n乙\t\t\n")), 2);
    EXPECT_EQ(dw.getItemString(1, QStringLiteral("c1")), QStringLiteral("甲"));
    EXPECT_EQ(dw.getItemString(1, QStringLiteral("c2")), QStringLiteral("2"));
    // The blank inside this field has to survive: were blanks taken as separators too, c3 would
    // hold just "x".
    EXPECT_EQ(dw.getItemString(1, QStringLiteral("c3")), QStringLiteral("x y"));
    // The first field of the second row shows that the import starts again at c1 after a line end.
    // The two empty fields behind it are not checked.
    EXPECT_EQ(dw.getItemString(2, QStringLiteral("c1")), QStringLiteral("乙"));

    // Goes from three columns to two while two rows are still loaded, so both the old columns and
    // the old rows have something to lose.
    ASSERT_EQ(gf_createdw(&dw, 2), QString());
    // The rows belonged to the replaced grid; had they been kept, the count would still be 2.
    EXPECT_EQ(dw.rowCount(), 0);
    EXPECT_EQ(dw.describe(QStringLiteral("DataWindow.Column.Count")), QStringLiteral("2"));
}

// Covers both ends of the accepted range, not just the lower one named in the title. Each refused
// call is followed by a look at the columns, the row count and a value, since a refusal must come
// before the control is touched.
TEST(GfCreatedw, CountsBelowOneAreRefusedAndChangeNothing)
{
    rt::DataWindowControl dw;
    ASSERT_EQ(gf_createdw(&dw, 2), QString());
    // One imported row gives the refusals something to destroy; on an empty grid, a control that
    // had been rebuilt with the same two columns would look unchanged.
    ASSERT_EQ(dw.importString(QStringLiteral("a\tb\n")), 1);
    // 0 and -1 lie below the range, and 32767 is one above the largest accepted count, 32766. All
    // three go to the same control, so damage done by one call would also show in the rounds after
    // it.
    for (int cols : {0, -1, 32767}) {
        const QString err = gf_createdw(&dw, cols);
        // Asks just for some text, so the wording of the refusal can change without touching this
        // test.
        EXPECT_FALSE(err.isEmpty()) << cols;
        EXPECT_EQ(dw.describe(QStringLiteral("DataWindow.Column.Count")), QStringLiteral("2"));
        EXPECT_EQ(dw.rowCount(), 1);
        // Reads the second column, so the row is known to have kept its fields and not merely its
        // place in the count.
        EXPECT_EQ(dw.getItemString(1, QStringLiteral("c2")), QStringLiteral("b"));
    }
}

// Goes through the registry instead of calling the function directly, which exercises the
// unpacking of the arguments: the control out of a QObject pointer, and the count out of a variant
// that may be null.
TEST(GfCreatedw, CalledByNameAsTheImportWindowCallsIt)
{
    rt::DataWindowControl dw;
    // The type is spelled out so that the variant holds a QObject pointer, which is the type the
    // registered function reads back before casting it to DWBase.
    rt::Args ok{QVariant::fromValue<QObject *>(&dw), 4};
    // An empty string alone proves little, since a variant without a value also turns into one.
    // The column count on the next line shows that the grid was really built.
    EXPECT_EQ(rt::callGlobal(QStringLiteral("gf_createdw"), ok).toString(), QString());
    EXPECT_EQ(dw.describe(QStringLiteral("DataWindow.Column.Count")), QStringLiteral("4"));

    // A null count is turned into 0 by the registered function and then refused like any other 0.
    // The error text has to come back through the call by name.
    rt::Args none{QVariant::fromValue<QObject *>(&dw), QVariant()};
    EXPECT_FALSE(rt::callGlobal(QStringLiteral("gf_createdw"), none).toString().isEmpty());
    // Still the four columns of the first call, so the refused one left the control alone.
    EXPECT_EQ(dw.describe(QStringLiteral("DataWindow.Column.Count")), QStringLiteral("4"));
}

} // namespace
