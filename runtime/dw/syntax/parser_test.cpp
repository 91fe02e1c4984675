/*
 * Tests the definition syntax from the outside, by feeding texts in and checking the model or the
 * error that comes out. One group of tests uses grid text generated for a chosen number of
 * columns, after proving the generator equal to the fixture. Others write a parsed model and parse
 * it again, or hand in broken texts and look for a message with a position. The remaining tests
 * cover attribute maps, type names, band heights and loading a definition by name. Parsing goes
 * through mustParse where success is expected and calls parseDefinition directly where the result
 * itself is under test.
 */
#include "runtime/dw/syntax/definition.h"

#include "runtime/dw/syntax/grid_text_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace rt::dw;

namespace {

using fixture::kGridOne;

// The grid text for n columns, piece by piece as the grid builder joins it.
QString gridText(int n)
{
    // The three strings grow side by side in one loop, because the finished text lists the table
    // columns first, then the header texts, then the detail columns.
    const QString q = QStringLiteral("\"");
    QString general = QStringLiteral(
        "release 8;datawindow(units=0 timer_interval=0 color=16777215 processing=1 print.documentname=\"\" "
        "print.orientation = 0 print.margin.left = 110 print.margin.right = 110 print.margin.top = 96 "
        "print.margin.bottom = 96 print.paper.source = 0 print.paper.size = 0 print.prompt=no print.buttons=no "
        "print.preview.buttons=no grid.lines=1 selected.mouse=no)header(height=72 color=\"536870912\" )"
        "summary(height=0 color=\"536870912\" )footer(height=0 color=\"536870912\" )detail(height=76 "
        "color=\"536870912\" ) ");
    QString types = QStringLiteral("table(");
    QString headers, columns;
    for (int i = 1; i <= n; ++i) {
        const QString s = QString::number(i);
        // Columns start 288 units apart: column 1 at 5, column 2 at 293, column 3 at 581.
        const QString x = QString::number(5 + 288 * (i - 1));
        types += QStringLiteral("column=(type=char(255) updatewhereclause=no name=c") + s + QStringLiteral(" dbname=")
            + q + QStringLiteral("c") + s + q + QStringLiteral(" ) ");
        headers += QStringLiteral("text(band=header alignment=\"2\" text=\"C") + s
            + QStringLiteral("\"border=\"6\" color=\"16711680\" x=\"") + x
            + QStringLiteral("\" y=\"4\" height=\"64\" width=\"320\"  name=c") + s
            + QStringLiteral("_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" "
                             "font.pitch=\"2\" font.charset=\"0\" background.mode=\"2\" background.color=\"12632256\" ) ");
        // The tab sequence is the column number with a literal 0 glued behind it, so column 3 gets
        // 30 and column 12 gets 120.
        columns += QStringLiteral("column(band=detail id=") + s + QStringLiteral(" alignment=\"1\" tabsequence=") + s
            + QStringLiteral("0 border=\"2\" color=\"0\" x=\"") + x
            + QStringLiteral("\" y=\"4\" height=\"68\" width=\"320\" format=\"[general]\"  name=c") + s
            + QStringLiteral(" edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes edit.AutoVScroll=yes "
                             "edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" "
                             "font.pitch=\"2\" font.charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )");
    }
    // Together with the blank that ends the last column this makes the two blanks between the
    // closing parentheses that the fixture has.
    types += QStringLiteral(" ) ");
    // Follows the last column object without a blank, so the parser also meets two sections that
    // touch.
    columns += QStringLiteral(
        "htmltable(border=\"1\" cellpadding=\"0\" cellspacing=\"0\" generatecss=\"no\" nowrap=\"yes\") ");
    return general + types + headers + columns;
}

// Uses EXPECT_TRUE because the ASSERT macros of GoogleTest can only leave functions that return
// void. After a failed parse the test is marked as failed but goes on with whatever d holds, so
// callers assert sizes and pointers before they use them.
Definition mustParse(const QString &text)
{
    Definition d;
    QString err;
    EXPECT_TRUE(parseDefinition(text, d, err)) << err.toStdString();
    return d;
}

} // namespace

TEST(DefinitionSyntax, GridBuilderTextOfOneColumnIsAcceptedAsWritten)
{
    // The builder in the test must produce the quoted text itself, so that
    // the other column counts below are the same grammar.
    ASSERT_EQ(gridText(1), QString::fromUtf8(kGridOne));

    const Definition d = mustParse(QString::fromUtf8(kGridOne));
    EXPECT_EQ(d.release, 8);
    EXPECT_EQ(d.processing(), 1);
    // Asked for in another letter case than the source has, and written there with blanks round
    // the equals sign.
    EXPECT_EQ(d.datawindow.value("Print.Orientation"), "0");
    EXPECT_EQ(d.datawindow.value("print.margin.top"), "96");
    // value gives an empty text here, and contains on the next line shows that the attribute was
    // really present.
    EXPECT_EQ(d.datawindow.value("print.documentname"), "");
    EXPECT_TRUE(d.datawindow.contains("print.documentname"));
    EXPECT_EQ(d.header.height(), 72);
    EXPECT_EQ(d.detail.height(), 76);
    EXPECT_EQ(d.detail.attrs.value("color"), "536870912");

    ASSERT_EQ(d.columnCount(), 1);
    const ColumnDef &c = d.table.columns[0];
    EXPECT_EQ(c.name, "c1");
    EXPECT_EQ(c.type, "char(255)");
    EXPECT_EQ(c.charLength(), 255);
    EXPECT_EQ(c.kind(), ValueKind::String);
    EXPECT_EQ(c.dbname, "c1");
    EXPECT_FALSE(c.updateWhereClause);
    EXPECT_FALSE(c.updatable);
    EXPECT_FALSE(c.key);
    EXPECT_TRUE(d.table.retrieve.isEmpty());

    // One header text and one column object; htmltable is not an object kind and is looked for in
    // rawItems below.
    ASSERT_EQ(d.objects.size(), 2u);
    // The source says c1_t, so this also checks that object names are found without regard to
    // letter case.
    const DwObject *t = d.objectByName("C1_T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, "text");
    EXPECT_EQ(t->band, "header");
    EXPECT_EQ(t->attrs.value("text"), "C1");
    EXPECT_EQ(t->attrs.value("border"), "6");  // glued directly after the closing quote of text
    EXPECT_EQ(t->attrs.value("font.face"), "宋体");
    const DwObject *col = d.objectByName("c1");
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->kind, "column");
    EXPECT_EQ(col->id, 1);
    EXPECT_EQ(col->attrs.value("tabsequence"), "10");
    EXPECT_EQ(col->attrs.value("edit.autovscroll"), "yes");
    EXPECT_EQ(col->attrs.value("format"), "[general]");

    // The body keeps its quotes, which shows that it was stored as source text and not read into
    // attributes.
    ASSERT_EQ(d.rawItems.size(), 1u);
    EXPECT_EQ(d.rawItems[0].keyword, "htmltable");
    EXPECT_TRUE(d.rawItems[0].body.contains("nowrap=\"yes\""));
}

TEST(DefinitionSyntax, GridBuilderTextForSeveralColumns)
{
    // The expected last values are written out as numbers to check the formulas as well: 5 + 288 *
    // 2 = 581 and 5 + 288 * 11 = 3173.
    struct Case {
        int n;
        int lastX;
        int lastTab;
    } cases[] = {{3, 581, 30}, {12, 3173, 120}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.n);
        const Definition d = mustParse(gridText(k.n));
        ASSERT_EQ(d.columnCount(), k.n);
        for (int i = 1; i <= k.n; ++i) {
            const QString name = QStringLiteral("c%1").arg(i);
            // Column positions count from 1, which leaves 0 free to mean \"not found\", as the
            // last check in the loop uses it.
            EXPECT_EQ(d.columnIndex(name), i);
            const DwObject *h = d.objectByName(name + "_t");
            const DwObject *c = d.objectByName(name);
            // Stops the test before the lines below would follow a null pointer.
            ASSERT_TRUE(h && c);
            EXPECT_EQ(h->attrs.value("text"), QStringLiteral("C%1").arg(i));
            EXPECT_EQ(h->attrs.value("x").toInt(), 5 + 288 * (i - 1));
            EXPECT_EQ(c->attrs.value("x").toInt(), 5 + 288 * (i - 1));
            EXPECT_EQ(c->id, i);
            EXPECT_EQ(c->attrs.value("tabsequence").toInt(), 10 * i);
        }
        EXPECT_EQ(d.objectByName(QStringLiteral("c%1").arg(k.n))->attrs.value("x").toInt(), k.lastX);
        EXPECT_EQ(d.objectByName(QStringLiteral("c%1").arg(k.n))->attrs.value("tabsequence").toInt(), k.lastTab);
        // A # with a number names a column by its position. With three columns #3 gives 3 and #4
        // gives 0.
        EXPECT_EQ(d.columnIndex(QStringLiteral("#%1").arg(k.n)), k.n);
        EXPECT_EQ(d.columnIndex(QStringLiteral("#%1").arg(k.n + 1)), 0);
    }
}

// With n = 0 the table section is empty but well formed, so the text reads to its end and is
// refused only by the check for columns after the loop.
TEST(DefinitionSyntax, GridWithoutColumnsIsRefusedWithAText)
{
    Definition d;
    QString err;
    EXPECT_FALSE(parseDefinition(gridText(0), d, err));
    EXPECT_FALSE(err.isEmpty());
}

TEST(DefinitionSyntax, WrittenTextParsesBackToTheSameModel)
{
    // The first two samples are plain grid text. The long one gathers constructs that need care
    // when written back, and the last one holds bare values with quotes or a tilde inside.
    const QString texts[] = {
        QString::fromUtf8(kGridOne),
        gridText(3),
        // arguments, sort and filter with quotes, escapes, groups, a property
        // expression with a tab, a single-quoted value, unknown items
        QStringLiteral(
            "release 9;\n"
            "datawindow(units=0 processing=0 print.documentname=\"a ~\"b~\" ~~c\")\n"
            "header(height=100)\n detail(height=80 color=\"536870912\")\n"
            "table(column=(type=long update=yes updatewhereclause=yes key=yes name=bh dbname=\"sys_code.bh\")\n"
            " column=(type=char(30) update=yes updatewhereclause=yes name=code dbname=\"sys_code.code\" "
            "values=\"男\t1/女\t0/\" initial=\"1\")\n"
            " column=(type=decimal(2) name=zcj dbname=\"zcj\" initial=\"\" validation=\"zcj >= 0\")\n"
            " retrieve=\"SELECT bh, code, zcj FROM sys_code WHERE code = :ls_code\" update=\"sys_code\" updatewhere=1 "
            "updatekeyinplace=no arguments=((\"ls_code\", string)) sort=\"bh A\" filter=\"code <> '<自定义>'\")\n"
            "group(level=1 header.height=76 trailer.height=0 by=(\"code\", \"bh\") header.color=\"536870912\")\n"
            "text(band=header.1 text='it~'s' name=t_1 x=\"5\")\n"
            "compute(band=detail expression=\"if(code = ~\"a~\", 1, 0)\" name=compute_1 "
            "visible=\"1\tif(bh > 1, 1, 0)\")\n"
            "line(band=foreground x1='500' y1='24' x2='450' y2='24' name=l_arrowLine_1 pen.color='0')\n"
            "column(band=detail id=2 name=code dddw.name=dw_code_list dddw.displaycolumn=name)\n"
            "htmltable(border=\"1\")\n export.xml(headgroups=1 includewhitespace=0)\n"),
        // bare values that can only be written back quoted
        QStringLiteral("table(column=(type=long name=a)) text(band=header y==\"400\" x=a~b name=t tag=it's)"),
    };
    // The first write may change layout and quoting: the bare a~b comes out as \"a~~b\". So the
    // source text is not compared. The models must be equal, and a second write must give the same
    // text as the first.
    for (const QString &text : texts) {
        const Definition first = mustParse(text);
        const QString written = writeDefinition(first);
        Definition second;
        QString err;
        // Prints the written text on failure, because the reported position refers to that text
        // and not to the sample.
        ASSERT_TRUE(parseDefinition(written, second, err)) << err.toStdString() << "\n" << written.toStdString();
        EXPECT_TRUE(first == second) << written.toStdString();
        EXPECT_EQ(writeDefinition(second), written);
    }
}

TEST(DefinitionSyntax, ValuesAndEscapesReadAsPlainText)
{
    // Mixes letter case, both quote characters, blanks round the equals sign and attributes that
    // touch the closing quote before them.
    const Definition d = mustParse(QStringLiteral(
        "DataWindow(Units=0)TABLE(Column=(Type=Long Name=bh DbName='t.bh' Key=Yes)"
        " column=(type=char(10) name=s dbname=\"t.s\" values=\"A~tB/C\tD/\")"
        " Arguments=((\"a\", number),(\"b\", date)) Sort=\"bh D\")"
        "Text(Band=Header Text=\"say ~\"hi~\" ~~ 'x'\" Name=T_1 X = 10  Y= 20 Width =30 )"
        "COMPUTE(band=detail expression='today()'border='0' name=st_date format='yyyy年mm月dd日' )"));
    ASSERT_EQ(d.columnCount(), 2);
    EXPECT_EQ(d.table.columns[0].dbname, "t.bh");
    EXPECT_TRUE(d.table.columns[0].key);
    // The values text holds one escaped tab and one real tab. Both read as a tab, which parts the
    // two halves of an entry, while a slash ends the entry. The final slash adds no empty third
    // one.
    const auto table = parseCodeTable(d.table.columns[1].values);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0], (std::pair<QString, QString>("A", "B")));
    EXPECT_EQ(table[1], (std::pair<QString, QString>("C", "D")));
    ASSERT_EQ(d.table.arguments.size(), 2u);
    EXPECT_EQ(d.table.arguments[1].name, "b");
    EXPECT_EQ(d.table.arguments[1].type, "date");
    EXPECT_EQ(d.table.sort, "bh D");
    const DwObject *t = d.objectByName("t_1");
    ASSERT_NE(t, nullptr);
    // Written as Header in the source; the band is stored in lower case.
    EXPECT_EQ(t->band, "header");
    // The escaped quotes and the doubled tilde lose their escape, while the single quotes need
    // none inside double ones.
    EXPECT_EQ(t->attrs.value("text"), "say \"hi\" ~ 'x'");
    EXPECT_EQ(t->attrs.value("x"), "10");
    EXPECT_EQ(t->attrs.value("y"), "20");
    EXPECT_EQ(t->attrs.value("width"), "30");
    const DwObject *c = d.objectByName("ST_DATE");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->attrs.value("expression"), "today()");
    EXPECT_EQ(c->attrs.value("border"), "0");
    EXPECT_EQ(c->attrs.value("format"), "yyyy年mm月dd日");
}

TEST(DefinitionSyntax, BrokenTextGivesAnErrorWithItsPosition)
{
    // Each text breaks one rule. In the first, the open quote swallows the closing parenthesis.
    // char(10 ends at the blank with a parenthesis still open. 42 is read as a keyword, since
    // digits are name characters, and fails for want of a parenthesis, as the lone word text does.
    // The empty text reads without trouble and fails because it has no columns.
    const char *const texts[] = {
        "table(column=(type=long name=a) retrieve=\"SELECT a FROM t)",     // unterminated quote
        "table(column=(type=long name=a)",                                  // missing )
        "table(column=(type=long name a))",                                 // missing =
        "table(column=(type=long name=a)) column(band=detail id=2 name=b)", // id outside the table
        "table(column=(type=char(10 name=a))",                              // unbalanced (
        "table(column=(name=a))",                                           // no type
        "table(column=(type=long name=a)) text(band=header text=\"x\" name=t",
        "release x; table(column=(type=long name=a))",
        "table(column=(type=long name=a)) group(level=0 by=(\"a\"))",
        "table(column=(type=long name=a) arguments=((\"a\", string)",
        "table(column=(type=long name=a)) 42",
        "table(column=(type=long name=a)) text",
        "",
    };
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        Definition d;
        QString err;
        EXPECT_FALSE(parseDefinition(QString::fromUtf8(t), d, err));
        EXPECT_FALSE(err.isEmpty());
        // The empty text only has to give some message; for the others it must also name the line
        // and column.
        if (*t) {
            EXPECT_TRUE(err.contains("line ") && err.contains("column ")) << err.toStdString();
        }
    }
}

TEST(DefinitionModel, AttributesKeepTheirPlaceAndQuotingWhenSet)
{
    // setRaw stores the value together with its quoting. A later set under another letter case
    // changes only the text: x stays first, keeps its spelling and stays double quoted.
    AttrMap m;
    m.setRaw("x", {"5", Quote::Double});
    m.setRaw("Name", {"c1", Quote::Bare});
    m.set("X", "10");
    m.set("font.face", "宋体", Quote::Single);
    // Three entries after four calls, because X found the existing x.
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m.entries()[0].name, "x");
    EXPECT_EQ(m.entries()[0].value.text, "10");
    EXPECT_EQ(m.entries()[0].value.quote, Quote::Double);
    EXPECT_EQ(m.value("NAME"), "c1");
    // A name that is new to the map takes the quoting passed to set.
    EXPECT_EQ(m.find("Font.Face")->quote, Quote::Single);
    m.removePrefix("FONT.");
    EXPECT_FALSE(m.contains("font.face"));
    // The result tells whether there was something to remove, so the second call gives false.
    EXPECT_TRUE(m.remove("name"));
    EXPECT_FALSE(m.remove("name"));
}

TEST(DefinitionModel, TypeTexts)
{
    // length is non-zero only for char types and scale only for decimal ones; the number in
    // parentheses goes to one or the other. Several type names share a kind: ulong and int are
    // Long, real is Number, timestamp is DateTime.
    struct Case {
        const char *type;
        ValueKind kind;
        int length;
        int scale;
    } cases[] = {
        {"char(30)", ValueKind::String, 30, 0},  {"CHAR(255)", ValueKind::String, 255, 0},
        {"long", ValueKind::Long, 0, 0},         {"ulong", ValueKind::Long, 0, 0},
        {"int", ValueKind::Long, 0, 0},          {"decimal(2)", ValueKind::Decimal, 0, 2},
        {"number", ValueKind::Number, 0, 0},     {"real", ValueKind::Number, 0, 0},
        {"date", ValueKind::Date, 0, 0},         {"datetime", ValueKind::DateTime, 0, 0},
        {"timestamp", ValueKind::DateTime, 0, 0}, {"time", ValueKind::Time, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(kindOfType(c.type), c.kind);
        EXPECT_EQ(charLengthOfType(c.type), c.length);
        EXPECT_EQ(scaleOfType(c.type), c.scale);
    }
}

TEST(DefinitionModel, BandHeightsIncludingGroupBands)
{
    // There is no release or datawindow section, and the bands stand before the table; neither is
    // required to be otherwise.
    const Definition d = mustParse(QStringLiteral(
        "header(height=64) detail(height=80) summary(height=12) footer(height=4)"
        "table(column=(type=long name=class)) group(level=1 header.height=76 trailer.height=30 by=(\"class\"))"));
    // header.1 and trailer.1 get their heights from the attributes of the group with level 1. A
    // group that does not exist, as in header.2, and a band without a height give 0.
    struct Case {
        const char *band;
        int height;
    } cases[] = {{"header", 64}, {"Detail", 80}, {"summary", 12}, {"footer", 4},
                 {"header.1", 76}, {"trailer.1", 30}, {"header.2", 0}, {"foreground", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(d.bandHeight(c.band), c.height) << c.band;
    ASSERT_EQ(d.groups.size(), 1u);
    EXPECT_EQ(d.groups[0].by, QStringList{"class"});
}

TEST(DefinitionLoading, FindsDefinitionsByPlainNameOnly)
{
    QString text;
    EXPECT_TRUE(loadDefinitionText("dw_user_brow", text));
    EXPECT_TRUE(text.contains("sys_user"));
    QString upper;
    // Another letter case must find the same definition, which the comparison with the first text
    // confirms.
    EXPECT_TRUE(loadDefinitionText("DW_User_Brow", upper));
    EXPECT_EQ(upper, text);
    EXPECT_FALSE(loadDefinitionText("dw_no_such_definition", text));
    // A name is never a path.
    const char *const bad[] = {"../datawindows/dw_user_brow", "datawindows/dw_user_brow", "/etc/passwd", "", "dw user"};
    // Tries a path that climbs up, one with a directory, an absolute one, an empty name and a name
    // with a blank. The first two point at a name that loads when given alone, so the refusal is
    // due to the form.
    for (const char *n : bad)
        EXPECT_FALSE(loadDefinitionText(n, text)) << n;
}
