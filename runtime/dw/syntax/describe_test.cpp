/*
 * Checks that textual requests against a DataWindow definition give the expected answers, and that
 * textual changes take effect in full or not at all. Definitions come from load, by name, or from
 * parse, out of inline text; describe then reads them and modify changes them, returning an empty
 * string on success and an error text on refusal. A recording host stands in for the run-time
 * side, so tests can see what was evaluated, checked or announced. Each test builds its own
 * definitions, but statements inside a test accumulate on the same one, so many later expectations
 * depend on the order of the earlier calls.
 */
#include "runtime/dw/syntax/describe.h"

#include "runtime/dw/expr/expression.h"
#include "runtime/dw/expr/fake_context.h"

#include "runtime/dw/syntax/grid_text_fixture.h"

#include <gtest/gtest.h>

#include <QDir>

#include <map>

using namespace rt::dw;

namespace {

// Loads a definition by name in two steps, text first and model second. Non-fatal EXPECT checks
// are used because gtest's fatal ASSERT macros need a function returning void; after a failure the
// caller still gets a Definition, possibly empty, and its own checks go on running.
Definition load(const QString &name)
{
    QString text, err;
    Definition d;
    EXPECT_TRUE(loadDefinitionText(name, text)) << name.toStdString();
    EXPECT_TRUE(parseDefinition(text, d, err)) << name.toStdString() << ": " << err.toStdString();
    return d;
}

// Parses inline syntax with the same non-fatal checks as load. The tests also use it to read back
// the text answered for DataWindow.Syntax, which proves that written definitions can be parsed
// again.
Definition parse(const QString &text)
{
    Definition d;
    QString err;
    EXPECT_TRUE(parseDefinition(text, d, err)) << err.toStdString();
    return d;
}

using fixture::kGridOne;

// Host double that answers from plain containers and records what it was asked. Tests fill
// runtime, refuseSelect or lastSent beforehand and inspect evaluated, checkedSelects and changes
// afterwards.
struct RecordingHost : DescribeHost {
    // Expression and row of each evaluate call, in call order, so a test can check how the
    // Evaluate request was taken apart.
    std::vector<std::pair<QString, int>> evaluated;
    std::vector<QString> checkedSelects;
    // Keys are matched exactly. The tests use lower-case names without the DataWindow prefix, such
    // as firstrowonpage, because that is the form in which the properties reach the host.
    std::map<QString, QString> runtime;
    QString refuseSelect;  // a SELECT containing this text is refused
    // Given back as the answer to sqlSelect, so a test can tell the host's statement from the one
    // stored in the definition.
    QString lastSent;
    // Number of definitionChanged calls. It counts successful modify calls that touched the
    // definition, not single assignments, and must stay at 0 after a refusal.
    int changes = 0;

    // Ignores the expression and derives a number from the row as if two rows filled a page: row 1
    // gives (1 + 1) / 2 = 1 and row 5 gives 6 / 2 = 3. Row 0 is treated apart, since integer
    // division would turn 1 / 2 into 0 instead of 1.
    QString evaluate(const QString &expression, int row) override
    {
        evaluated.emplace_back(expression, row);
        return QString::number(row == 0 ? 1 : (row + 1) / 2);
    }
    // Returns false and leaves answer untouched when the name was never set, which lets the caller
    // tell an unknown property from one whose value is empty.
    bool runtimeProperty(const QString &name, QString &answer) override
    {
        auto it = runtime.find(name);
        if (it == runtime.end())
            return false;
        answer = it->second;
        return true;
    }
    // Accepts any name and value and overwrites an earlier entry, so a later runtimeProperty call
    // reads back what modify sent.
    bool setRuntimeProperty(const QString &name, const QString &value) override
    {
        runtime[name] = value;
        return true;
    }
    QString sqlSelect() override { return lastSent; }
    // An empty result means the SELECT is accepted; other text is the reason for refusal. The
    // statement is recorded before the decision, so refused ones show up in checkedSelects too.
    QString checkSelect(const QString &select) override
    {
        checkedSelects.push_back(select);
        // The isEmpty test is needed because a QString contains the empty string, so without it a
        // host with no refuseSelect would refuse each statement.
        if (!refuseSelect.isEmpty() && select.contains(refuseSelect))
            return QStringLiteral("no such column: ") + refuseSelect;
        return QString();
    }
    void definitionChanged() override { ++changes; }
};

// Runs a table of requests against one definition and names the failing request in the message.
// Both sides are decoded as UTF-8 because the tables hold Chinese captions. Without a host,
// requests are answered from the definition alone.
void expectAnswers(const Definition &d, const std::vector<std::pair<const char *, const char *>> &cases,
                   DescribeHost *host = nullptr)
{
    for (const auto &[request, answer] : cases)
        EXPECT_EQ(describe(d, QString::fromUtf8(request), host), QString::fromUtf8(answer)) << request;
}

} // namespace

TEST(Describe, StudentListColumnsAndTexts)
{
    const Definition d = load("dw_varn_xsxx");
    // Two answers mark special cases. A question mark means the property is known but has no value
    // here, as for name.Tag. An exclamation mark means the request cannot be answered: an unknown
    // object or property, a column number outside 1 to 24 such as #0 or #25, a bare name without a
    // property, or Evaluate with no host. Names and properties match in any letter case, so
    // TJ5.DDDW.NAME works.
    expectAnswers(d, {
        {"DataWindow.Column.Count", "24"},
        {"#1.Name", "ksh"},
        {"#1.name", "ksh"},
        {"#1.dbName", "fb_xsxx.ksh"},
        {"#1.DBName", "fb_xsxx.ksh"},
        {"#1.Width", "315"},
        {"#1.Visible", "1"},
        {"#1.tag", "?"},
        {"#2.Name", "name"},
        {"#4.ColType", "decimal(2)"},
        {"name.ColType", "char(30)"},
        {"bh.ColType", "long"},
        {"bh.Key", "yes"},
        {"name.Key", "no"},
        {"sex.values", "男\t1/女\t0/"},
        {"name.values", "?"},
        {"sex.Initial", "1"},
        {"tj1.dddw.Name", "dw_code_list"},
        {"tj1.dddw.DisplayColumn", "name"},
        {"tj1.dddw.DataColumn", "xh"},
        {"TJ5.DDDW.NAME", "dw_code_list"},
        {"name.dddw.Name", "?"},
        {"name.Type", "column"},
        {"name_t.Type", "text"},
        {"name_t.Text", "姓名"},
        {"name_t.text", "姓名"},
        {"name.Text", "!"},
        {"name_t.Band", "header"},
        {"name.Band", "detail"},
        {"name.Visible", "1"},
        {"name.Tag", "?"},
        {"name.Font.Face", "宋体"},
        {"name.Font.Height", "-9"},
        {"name.Font.Underline", "0"},
        {"name.Font.UnderLine", "0"},
        {"name.Edit.Limit", "30"},
        {"name.Edit.Style", "edit"},
        {"sex.Edit.Style", "ddlb"},
        {"tj1.Edit.Style", "dddw"},
        {"nosuch.X", "!"},
        {"name.nosuch", "!"},
        {"#25.Name", "!"},
        {"#0.Name", "!"},
        {"name", "!"},
        {"DataWindow.Table.Sort", "bh A"},
        {"datawindow.table.sort", "bh A"},
        {"DataWindow.Processing", "1"},
        {"DataWindow.Units", "0"},
        {"DataWindow.Zoom", "100"},
        {"DataWindow.ReadOnly", "no"},
        {"DataWindow.Summary.Height", "0"},
        {"DataWindow.Print.Orientation", "0"},
        {"DataWindow.Print.Preview", "no"},
        {"DataWindow.Print.Page.Range", ""},
        {"DataWindow.FirstRowOnPage", "0"},
        {"DataWindow.HorizontalScrollPosition", "0"},
        {"DataWindow.Nonsense", "!"},
        {"DataWindow.Header.2.Height", "!"},
        {"Evaluate('page()', 1)", "!"},
    });
    // The answer is the full statement with qualified column names in column order, so ksh comes
    // first just as #1.Name answers ksh.
    EXPECT_EQ(describe(d, "DataWindow.Table.Select"),
              "SELECT fb_xsxx.ksh, fb_xsxx.name, fb_xsxx.sex, fb_xsxx.zcj, fb_xsxx.cj1, fb_xsxx.cj2, fb_xsxx.cj3, "
              "fb_xsxx.cj4, fb_xsxx.cj5, fb_xsxx.tj1, fb_xsxx.tj2, fb_xsxx.tj3, fb_xsxx.tj4, fb_xsxx.tj5, fb_xsxx.byxx, "
              "fb_xsxx.lxdz, fb_xsxx.lxdh, fb_xsxx.lxr, fb_xsxx.bz, fb_xsxx.xuehao, fb_xsxx.bh, fb_xsxx.zdbj, "
              "fb_xsxx.fzbh, fb_xsxx.class FROM fb_xsxx");
    // With no host to report a statement actually sent, SQLSelect falls back to the definition's
    // own Select. The host test further down covers the other case.
    EXPECT_EQ(describe(d, "DataWindow.Table.SQLSelect"), describe(d, "DataWindow.Table.Select"));
    // several requests in one call, answered line by line
    EXPECT_EQ(describe(d, "#1.X #1.Width  nosuch.X name_t.Text "), describe(d, "#1.X") + "\n315\n!\n姓名");
    // every column has its header text object named <column>_t
    for (int i = 1; i <= d.columnCount(); ++i) {
        // The name is looked up by number and then used to build the caption's name: column 2
        // answers name, so name_t must be a text object at the same X. Numbering starts at 1,
        // hence the loop bounds.
        const QString name = describe(d, QStringLiteral("#%1.Name").arg(i));
        EXPECT_EQ(describe(d, name + "_t.Type"), "text") << name.toStdString();
        EXPECT_EQ(describe(d, name + "_t.X"), describe(d, name + ".X")) << name.toStdString();
    }
}

TEST(Describe, DefinitionsAnswerAsTheirPartsSay)
{
    // The sort here begins with a case expression holding blanks and quotes, which has to come
    // back character for character. The password rows show that a column can answer Visible with 0
    // and still give an exclamation mark for X.
    const Definition users = load("dw_user_brow");
    expectAnswers(users, {
        {"DataWindow.Table.Sort",
         "case(  userstatus  when '超级用户' then 1 when '系统管理员' then 2 when '普通用户' then 3 else 4) A, "
         "username A"},
        {"DataWindow.Column.Count", "8"},
        {"username.Key", "yes"},
        {"truename.Key", "no"},
        {"usertag.values", "使用中\tU/暂停使用\tS/未受权\tR/"},
        {"usertag.Edit.Style", "ddlb"},
        {"usertag_t.Text", "标识"},
        {"describe_t.Text", "描述"},
        {"#4.Name", "password"},
        {"#4.Visible", "0"},
        {"password.Visible", "0"},
        {"password.X", "!"},
        {"module.ColType", "char(32766)"},
        {"DataWindow.Processing", "1"},
    });
    // shown columns, left to right
    QStringList shown;
    // Walks the columns by number and keeps those that answer 1 for Visible, so the expected list
    // is in column order. Password, module and userright drop out.
    for (int i = 1; i <= users.columnCount(); ++i) {
        if (describe(users, QStringLiteral("#%1.Visible").arg(i)) == "1")
            shown << describe(users, QStringLiteral("#%1.Name").arg(i));
    }
    EXPECT_EQ(shown, (QStringList{"username", "truename", "userstatus", "usertag", "describe"}));
    // Being updatable does not depend on being shown: password, module and userright are absent
    // from the list above and still take part in updates.
    for (const char *c : {"username", "truename", "userstatus", "password", "module", "userright", "usertag", "describe"})
        EXPECT_EQ(users.column(users.columnIndex(c))->updatable, true) << c;
    EXPECT_EQ(users.table.updateTable, "sys_user");

    // Unlike the grids above, this definition has Processing 0. Its captions sit beside the fields
    // rather than over them, as phone_t at X 805 and phone at 992 show.
    const Definition school = load("dw_company");
    expectAnswers(school, {
        {"DataWindow.Processing", "0"},
        {"DataWindow.Column.Count", "8"},
        {"xxmc.Key", "yes"},
        {"xxmc_t.Text", "学校名称："},
        {"xxmc_t.Color", "8388608"},
        {"charge_t.Color", "0"},
        {"fax_t.Text", "传    真："},
        {"xxmc.X", "311"},
        {"xxmc.Width", "1120"},
        {"phone.X", "992"},
        {"phone.Width", "439"},
        {"phone_t.X", "805"},
        {"www.Y", "508"},
        {"www_t.Y", "512"},
        {"xxmc.ColType", "char(60)"},
        {"e_mail.ColType", "char(255)"},
    });
    // tab order follows the reading order
    QStringList order;
    // Pairs sort by tab number first and by name only on a tie. The attribute is stored as text
    // and converted to a number, because as text 100 would sort before 20.
    std::vector<std::pair<int, QString>> tabs;
    for (const DwObject &o : school.objects) {
        if (o.kind == "column")
            tabs.emplace_back(o.attrs.value("tabsequence").toInt(), o.name);
    }
    std::sort(tabs.begin(), tabs.end());
    for (const auto &t : tabs)
        order << t.second;
    EXPECT_EQ(order, (QStringList{"xxmc", "charge", "phone", "address", "fax", "postcode", "e_mail", "www"}));

    const Definition codes = load("dw_code_list");
    expectAnswers(codes, {
        {"DataWindow.Table.Sort", "xh A"},
        {"#1.Name", "xh"},
        {"#2.Name", "name"},
        {"#3.Name", "code"},
        {"code.Visible", "0"},
        {"xh_t.Text", "序号"},
        {"name_t.Text", "名  称"},
        {"name.ColType", "char(60)"},
    });
    // The code list names no table to update, in contrast to dw_user_brow, whose update table is
    // sys_user.
    EXPECT_TRUE(codes.table.updateTable.isEmpty());
}

TEST(Describe, EvaluateAndRuntimePropertiesGoThroughTheHost)
{
    Definition d = parse(QString::fromUtf8(kGridOne));
    RecordingHost host;
    // These values exist only in the host. The student list test asks for FirstRowOnPage with no
    // host and gets 0, so an 11 here proves that the host was consulted.
    host.runtime["firstrowonpage"] = "11";
    host.runtime["lastrowonpage"] = "40";
    // The row after the comma reaches the host as a number: row 1 answers 1, row 5 answers 3 and
    // row 0 answers 1. Either kind of quote may enclose the expression, and the blank after the
    // comma is optional.
    EXPECT_EQ(describe(d, "Evaluate('page()',1)", &host), "1");
    EXPECT_EQ(describe(d, "Evaluate('page()', 5)", &host), "3");
    EXPECT_EQ(describe(d, "Evaluate(\"pagecount()\", 0)", &host), "1");
    // Fatal on purpose, since the next lines index into the vector and would read past its end if
    // a call had not arrived.
    ASSERT_EQ(host.evaluated.size(), 3u);
    // The host receives the bare expression, with the enclosing quotes already removed.
    EXPECT_EQ(host.evaluated[1], (std::pair<QString, int>("page()", 5)));
    EXPECT_EQ(host.evaluated[2], (std::pair<QString, int>("pagecount()", 0)));
    EXPECT_EQ(describe(d, "DataWindow.FirstRowOnPage DataWindow.LastRowOnPage", &host), "11\n40");
    // The comma between expression and row is missing, so the request is malformed and gets the
    // exclamation mark.
    EXPECT_EQ(describe(d, "Evaluate('page()' 1)", &host), "!");

    // A scroll position belongs to the running control, so modify hands it to the host and
    // describe fetches it from there again. The map check in between proves that the value really
    // took that way.
    EXPECT_EQ(modify(d, "DataWindow.HorizontalScrollPosition=120", &host), "");
    EXPECT_EQ(host.runtime["horizontalscrollposition"], "120");
    EXPECT_EQ(describe(d, "DataWindow.HorizontalScrollPosition", &host), "120");

    // The host's statement differs from anything in the parsed grid, so a matching answer can only
    // have come through sqlSelect.
    host.lastSent = "SELECT c1 FROM t WHERE 1 = 1";
    EXPECT_EQ(describe(d, "DataWindow.Table.SQLSelect", &host), host.lastSent);
}

TEST(Modify, FontCommandAndLayout)
{
    Definition d = load("dw_varn_xsxx");
    // The same chain runs on a column and on its caption, because both kinds of object must accept
    // font, colour and size settings.
    for (const char *c : {"name", "name_t"}) {
        const QString n = QString::fromLatin1(c);
        // Nine assignments in one call, some values quoted and some bare. Both forms must be read
        // alike: Color='255' answers 255 just as Height=80 answers 80.
        const QString cmd = n + ".Font.Face='楷体_GB2312' " + n + ".Font.Height=-12 " + n + ".Font.UnderLine=1 " + n
            + ".Font.Italic=0 " + n + ".Font.Strikethrough=1 " + n + ".Color='255' " + n + ".Font.Weight='700' " + n
            + ".Height=80 " + n + ".Width=400";
        ASSERT_EQ(modify(d, cmd), "") << c;
        // The answers come back in request order, one to a line, without the quotes used when
        // setting them. UnderLine was set and Underline is read, so both spellings reach one
        // property.
        EXPECT_EQ(describe(d, n + ".Font.Face " + n + ".Font.Height " + n + ".Font.Underline " + n + ".Font.Italic "
                              + n + ".Font.Strikethrough " + n + ".Color " + n + ".Font.Weight " + n + ".Height " + n
                              + ".Width"),
                  "楷体_GB2312\n-12\n1\n0\n1\n255\n700\n80\n400");
    }
    EXPECT_EQ(modify(d, "name.X = 500"), "");
    EXPECT_EQ(describe(d, "name.X"), "500");
    // positions are whole units, however they are written
    EXPECT_EQ(modify(d, "name.Width = 158.5 name.Height=\"70.4\" name_t.X = -2.5"), "");
    // Halves are rounded away from zero: 158.5 becomes 159 and -2.5 becomes -3, while 70.4 drops
    // to 70. Truncation would have given 158 and -2.
    EXPECT_EQ(describe(d, "name.Width name.Height name_t.X"), "159\n70\n-3");
    // A bare word is no number, so the assignment is refused and the 500 set earlier stays in
    // place.
    EXPECT_NE(modify(d, "name.X = wide"), "");
    EXPECT_EQ(describe(d, "name.X"), "500");
}

// What an UPDATE compares besides the key: set at run time to 0, 1 or 2,
// anything else refused and the setting kept.
TEST(Modify, UpdateWhereTakesOnlyItsThreeSettings)
{
    Definition d = load("dw_varn_brow");
    EXPECT_EQ(describe(d, "DataWindow.Table.UpdateWhere"), "1");
    // The order matters, because the last accepted value is 1 and the refusal loop below expects
    // to find 1 still there. Blanks around a value are ignored, which is why the expected answer
    // is trimmed.
    for (const char *v : {"2", "0", " 1 "}) {
        ASSERT_EQ(modify(d, QStringLiteral("DataWindow.Table.UpdateWhere=") + QString::fromLatin1(v)), "") << v;
        EXPECT_EQ(describe(d, "DataWindow.Table.UpdateWhere"), QString::fromLatin1(v).trimmed()) << v;
    }
    // Covers both sides of the allowed range, a word, and an explicitly empty value.
    for (const char *v : {"3", "-1", "yes", "''"}) {
        EXPECT_NE(modify(d, QStringLiteral("DataWindow.Table.UpdateWhere=") + QString::fromLatin1(v)), "") << v;
        EXPECT_EQ(describe(d, "DataWindow.Table.UpdateWhere"), "1") << v;
    }
}

TEST(Modify, VisibilityFormsReadBackAsOneOrZero)
{
    // A statement and the answer cj1.Visible must give afterwards. The words yes, no, true and
    // false and the digits, quoted or not and in any letter case, are all reduced to 1 or 0.
    struct Case {
        const char *modify;
        const char *visible;
    } cases[] = {
        {"cj1.Visible=no", "0"},   {"cj1.Visible=yes", "1"}, {"cj1.Visible=0", "0"},     {"cj1.Visible=1", "1"},
        {"cj1.Visible=false", "0"}, {"cj1.Visible=true", "1"}, {"cj1.Visible='No'", "0"}, {"cj1.Visible = \"1\"", "1"},
        {"CJ1.VISIBLE=NO", "0"},   {"#5.visible=false", "0"}, {"#5.visible=true", "1"},
    };
    Definition d = load("dw_varn_xsxx");
    // The cases run one after another on the same definition. Some address the column as #5, which
    // is cj1 in the SELECT order, and the result is read by name. The last case leaves it visible.
    for (const Case &c : cases) {
        ASSERT_EQ(modify(d, c.modify), "") << c.modify;
        EXPECT_EQ(describe(d, "cj1.Visible"), c.visible) << c.modify;
    }
    // The value before this statement was 1, so reading 1 afterwards shows that the unknown word
    // changed nothing.
    EXPECT_NE(modify(d, "cj1.Visible=maybe"), "");
    EXPECT_EQ(describe(d, "cj1.Visible"), "1");

    // the sort dialog's form on its own lists
    Definition g = parse(QString::fromUtf8(kGridOne).replace(
        "table(column=(type=char(255) updatewhereclause=no name=c1 dbname=\"c1\" )  )",
        "table(column=(type=long name=no) column=(type=char(255) name=fieldname) column=(type=char(2) name=asc) )"
        " column(band=detail id=1 name=no x=\"5\" width=\"100\") column(band=detail id=3 name=asc x=\"400\" width=\"90\")"));
    // Columns 1 and 3 are named no and asc, words that also occur in the syntax as values, and
    // they are addressed by number. Width 0 is accepted, so zero is a valid size.
    ASSERT_EQ(modify(g, "#1.width=0 #1.visible=false #3.width=0 #3.visible=false"), "");
    EXPECT_EQ(describe(g, "#1.Visible #1.Width #3.Visible #3.Width"), "0\n0\n0\n0");

    // a visibility expression is kept as written and answered as such
    ASSERT_EQ(modify(d, "cj2.Visible='1\tif(sex = 1, 1, 0)'"), "");
    // The part before the tab is the plain value and the part after it the expression. Both come
    // back together, so the 1 or 0 reduction of the plain forms must not be applied here.
    EXPECT_EQ(describe(d, "cj2.Visible"), "1\tif(sex = 1, 1, 0)");
}

TEST(Modify, TextsCaptionsAndColumnNames)
{
    Definition d = load("dw_varn_xsxx");
    EXPECT_EQ(modify(d, "cj1_t.Text='语文'"), "");
    EXPECT_EQ(modify(d, "tj1_t.Text='户口'"), "");
    EXPECT_EQ(describe(d, "cj1_t.Text tj1_t.Text"), "语文\n户口");
    // gf_customfield's three assignments with blanks around "=" and a trailing blank
    EXPECT_EQ(modify(d, "byxx_t.Text = '原学校' byxx.Visible = 1 byxx_t.Visible = 1 "), "");
    EXPECT_EQ(describe(d, "byxx_t.Text byxx.Visible byxx_t.Visible"), "原学校\n1\n1");
    // a name with a quote: escaped it is the text, unescaped the Modify fails and changes nothing
    EXPECT_EQ(modify(d, "cj2_t.Text='" + rt::dwQuote("O'Brien \"x\" ~") + "'"), "");
    // Quotes of both kinds and the tilde, which is itself the escape character, must survive
    // dwQuote and the parser unchanged.
    EXPECT_EQ(describe(d, "cj2_t.Text"), "O'Brien \"x\" ~");
    // Unescaped, the second quote ends the value after the O and leaves Brien' behind as text that
    // is no valid statement.
    EXPECT_NE(modify(d, "cj3_t.Text='O'Brien'"), "");
    EXPECT_EQ(describe(d, "cj3_t.Text"), "成绩3");
    // a column has no text
    EXPECT_NE(modify(d, "name.Text='x'"), "");

    // the import window on a run-time grid
    Definition g = parse(QString::fromUtf8(kGridOne));
    EXPECT_EQ(modify(g, "c1_t.Text = '姓名' "), "");
    // The database name is set through the column's name and read back through its number, so both
    // must lead to the same column.
    EXPECT_EQ(modify(g, "c1.DBName = 'fb_xsxx.name' "), "");
    EXPECT_EQ(modify(g, "c1.Width = 400"), "");
    EXPECT_EQ(describe(g, "c1_t.Text #1.dbName c1.Width"), "姓名\nfb_xsxx.name\n400");
    // the preview's header move
    EXPECT_EQ(modify(g, "c1_t.BackGround.Color = '16777215' c1_t.Y = 280"), "");
    // BackGround and Background differ only in letter case and reach the same attribute.
    EXPECT_EQ(describe(g, "c1_t.Background.Color c1_t.Y"), "16777215\n280");
}

TEST(Modify, DataWindowPropertiesAreStoredAndAnswered)
{
    // The definition is shared by both loops below, so what the accepted statements leave behind
    // is the starting point for the refused ones.
    Definition d = load("dw_varn_xsxx");
    struct Case {
        const char *modify;
        const char *request;
        const char *answer;
    } cases[] = {
        {"DataWindow.ReadOnly = 'Yes'", "DataWindow.ReadOnly", "yes"},
        {"DataWindow.ReadOnly=false", "DataWindow.ReadOnly", "no"},
        {"DataWindow.Print.Preview=Yes DataWindow.Print.Preview.Rulers=Yes",
         "DataWindow.Print.Preview DataWindow.Print.Preview.Rulers", "yes\nyes"},
        {"DataWindow.Print.Preview=No DataWindow.Print.Preview.Rulers=No",
         "DataWindow.Print.Preview DataWindow.Print.Preview.Rulers", "no\nno"},
        {"DataWindow.Zoom = 65", "DataWindow.Zoom", "65"},
        {"DataWindow.Print.Orientation=1", "DataWindow.Print.Orientation", "1"},
        {"DataWindow.Print.Paper.Size=9", "DataWindow.Print.Paper.Size", "9"},
        {"DataWindow.Print.Margin.Left=99 DataWindow.Print.Margin.Top=790", "DataWindow.Print.Margin.Left DataWindow.Print.Margin.Top", "99\n790"},
        {"DataWindow.Print.Scale = 100 DataWindow.Print.Copies = 2", "DataWindow.Print.Scale DataWindow.Print.Copies", "100\n2"},
        {"DataWindow.Print.FileName=' /tmp/a b.prn'", "DataWindow.Print.FileName", " /tmp/a b.prn"},
        {"DataWindow.Print.Page.Range='1,3,5-12'", "DataWindow.Print.Page.Range", "1,3,5-12"},
        {"DataWindow.Print.Page.Range=''", "DataWindow.Print.Page.Range", ""},
        {"DataWindow.Print.Page.RangeInclude=2", "DataWindow.Print.Page.RangeInclude", "2"},
        {"DataWindow.Header.Height=100 DataWindow.Detail.Height = 90 DataWindow.Footer.Height=12",
         "DataWindow.Header.Height DataWindow.Detail.Height DataWindow.Footer.Height", "100\n90\n12"},
        {"DataWindow.Detail.Color='12632256'", "DataWindow.Detail.Color", "12632256"},
        {"DataWindow.Color=79741120", "DataWindow.Color", "79741120"},
        {"datawindow.table.sort='zcj D, bh A'", "DataWindow.Table.Sort", "zcj D, bh A"},
    };
    // Yes-or-no properties are normalised, so 'Yes' answers yes and false answers no, while text
    // such as the file name keeps even its leading blank. An empty page range is valid and clears
    // the 1,3,5-12 set just before it.
    for (const Case &c : cases) {
        ASSERT_EQ(modify(d, c.modify), "") << c.modify;
        EXPECT_EQ(describe(d, c.request), QString::fromUtf8(c.answer)) << c.modify;
    }
    // refused values leave the property as it was
    const char *const refused[] = {"DataWindow.Zoom = 0",          "DataWindow.Zoom = -5",
                                   "DataWindow.Zoom = big",        "DataWindow.Print.Page.Range='1-'",
                                   "DataWindow.Print.Page.Range='x'", "DataWindow.Print.Page.Range='5-3'",
                                   "DataWindow.Print.Copies=two",   "DataWindow.ReadOnly=maybe",
                                   "DataWindow.Nonsense=1",        "DataWindow.Column.Count=3",
                                   "DataWindow.Syntax='x'",        "DataWindow.Header.Height=-1",
                                   "DataWindow.Header.3.Height=10"};
    // The list mixes values out of range (Zoom 0, Header.Height -1), values of the wrong type,
    // malformed page ranges such as 1- and the backward 5-3, and properties that cannot be
    // assigned, such as Column.Count.
    for (const char *r : refused) {
        // The snapshot is taken anew for each statement and covers the whole written syntax, so a
        // side effect on some other written property would be noticed as well.
        const QString before = describe(d, "DataWindow.Syntax");
        EXPECT_NE(modify(d, r), "") << r;
        EXPECT_EQ(describe(d, "DataWindow.Syntax"), before) << r;
    }
    // 65 was set by the accepted cases; the three refused Zoom values had to leave it alone.
    EXPECT_EQ(describe(d, "DataWindow.Zoom"), "65");
}

TEST(Modify, TableSelectIsCheckedByTheHost)
{
    Definition d = load("dw_varn_xsxx");
    RecordingHost host;
    // Makes the host refuse statements that mention this word, so the test controls the verdict
    // without a database.
    host.refuseSelect = "nosuch";
    const QString old = describe(d, "DataWindow.Table.Select");
    const QString bad = old + " WHERE nosuch = 1";
    // The host's reason must show up in the error returned by modify, so that the caller can tell
    // why the SELECT was turned down.
    const QString err = modify(d, "DataWindow.Table.Select=\"" + bad + "\"", &host);
    EXPECT_EQ(err.contains("no such column"), true) << err.toStdString();
    EXPECT_EQ(describe(d, "DataWindow.Table.Select"), old);
    // A refused SELECT must not announce a change, since the definition still holds the old
    // statement.
    EXPECT_EQ(host.changes, 0);

    const QString good = old + " WHERE fb_xsxx.sex = 1 AND fb_xsxx.name <> 'x'";
    // The value stands in double quotes because the statement itself holds a literal in single
    // quotes, which would otherwise end the value early.
    EXPECT_EQ(modify(d, "DataWindow.Table.Select = \"" + good + "\"", &host), "");
    EXPECT_EQ(describe(d, "DataWindow.Table.Select"), good);
    // The host must see exactly the text that is then stored, with the outer quotes removed.
    EXPECT_EQ(host.checkedSelects.back(), good);
    EXPECT_EQ(host.changes, 1);
    // the new SELECT is part of the syntax
    const Definition again = parse(describe(d, "DataWindow.Syntax"));
    EXPECT_EQ(again.table.retrieve, good);
}

TEST(Modify, EditStyleSwitchesReplaceTheCurrentKind)
{
    // One column starts with the ddlb style and the other with edit, so the test can switch the
    // second while the first shows that its neighbour is left alone.
    Definition d = parse(
        "table(column=(type=char(10) name=column_compare) column=(type=char(100) name=column_result))"
        "column(band=detail id=1 name=column_compare x=\"5\" ddlb.limit=0 ddlb.allowedit=no)"
        "column(band=detail id=2 name=column_result x=\"300\" edit.limit=0 edit.autoselect=no)");
    ASSERT_EQ(modify(d, "column_compare.values = \"等于\t=/不等于\t!=/大于\t>\""), "");
    EXPECT_EQ(describe(d, "column_compare.values"), "等于\t=/不等于\t!=/大于\t>");

    // Setting a ddlb property on an edit column switches the column to that style. All the
    // assignments belong to one call and must add up; the first switches and the following ones
    // must not reset what is already there.
    ASSERT_EQ(modify(d, "column_result.ddlb.limit=40 column_result.ddlb.autohscroll=yes column_result.ddlb.allowedit=yes "
                        " column_result.ddlb.vscrollbar=yes  column_result.ddlb.useasborder=yes "
                        "column_result.values=\"男\t1/女\t0\" column_result.ddlb.ShowList=yes"),
              "");
    // Once the style has changed, properties of the former one answer with a question mark: they
    // are still known names but no longer hold a value.
    expectAnswers(d, {{"column_result.Edit.Style", "ddlb"},
                      {"column_result.ddlb.limit", "40"},
                      {"column_result.ddlb.allowedit", "yes"},
                      {"column_result.ddlb.showlist", "yes"},
                      {"column_result.edit.autoselect", "?"},
                      {"column_result.values", "男\t1/女\t0"}});

    // A single property is enough to switch the style. The ddlb limit of 40 set above is gone
    // afterwards.
    ASSERT_EQ(modify(d, "column_result.editmask.mask= \"####/##/##\""), "");
    expectAnswers(d, {{"column_result.Edit.Style", "editmask"},
                      {"column_result.editmask.mask", "####/##/##"},
                      {"column_result.ddlb.limit", "?"}});

    // Switching back to edit starts afresh. The limit of 40 is the one set here, not a value kept
    // from the earlier styles.
    ASSERT_EQ(modify(d, "column_result.Edit.AutoSelect = yes column_result.edit.limit = 40"), "");
    expectAnswers(d, {{"column_result.Edit.Style", "edit"},
                      {"column_result.edit.autoselect", "yes"},
                      {"column_result.edit.limit", "40"},
                      {"column_result.editmask.mask", "?"}});

    ASSERT_EQ(modify(d, "column_result.dddw.name='dw_code_list' column_result.dddw.DisplayColumn ='name' "
                        "column_result.dddw.DataColumn='xh' column_result.dddw.Autohscroll=yes "
                        "column_result.dddw.Allowedit=yes  column_result.dddw.VScrollBar=yes "
                        "column_result.dddw.useasborder=yes column_result.dddw.ShowList=yes"),
              "");
    expectAnswers(d, {{"column_result.Edit.Style", "dddw"},
                      {"column_result.dddw.Name", "dw_code_list"},
                      {"column_result.dddw.DisplayColumn", "name"},
                      {"column_result.dddw.DataColumn", "xh"},
                      {"column_result.dddw.AllowEdit", "yes"},
                      {"column_result.edit.limit", "?"},
                      {"column_compare.Edit.Style", "ddlb"}});
    // edit styles belong to columns
    ASSERT_EQ(modify(d, "create text(band=header text=\"x\" name=t_1)"), "");
    // The text object exists, as the ASSERT before it guarantees, so the refusal is due to its
    // kind and not to an unknown name.
    EXPECT_NE(modify(d, "t_1.ddlb.limit=4"), "");
}

TEST(Modify, CreateAndDestroyAsTheSystemWritesThem)
{
    Definition d = load("dw_varn_xsxx");
    RecordingHost host;
    // the sortable grid's arrow
    EXPECT_NE(modify(d, "DESTROY l_arrowLine_1", &host), "");
    EXPECT_EQ(host.changes, 0);
    ASSERT_EQ(modify(d, "CREATE Line(band=Foreground x1='500' y1='24' x2='450' y2='24' name=l_arrowLine_1 pen.color='0')", &host), "");
    EXPECT_EQ(host.changes, 1);
    expectAnswers(d, {{"l_arrowLine_1.Type", "line"},
                      {"l_arrowline_1.Band", "foreground"},
                      {"l_arrowLine_1.X1", "500"},
                      {"l_arrowLine_1.Y2", "24"},
                      {"l_arrowLine_1.Pen.Color", "0"}});
    // The name is still taken by the line created above, so a second create is refused even though
    // its coordinates differ.
    EXPECT_NE(modify(d, "CREATE Line(band=Foreground x1='1' y1='1' x2='2' y2='2' name=l_arrowLine_1 pen.color='0')"), "");
    // Object names ignore letter case, so the upper-case form removes the line, and its Type then
    // answers with an exclamation mark.
    ASSERT_EQ(modify(d, "destroy L_ARROWLINE_1"), "");
    EXPECT_EQ(describe(d, "l_arrowLine_1.Type"), "!");

    // the navigation bar's group button, byte for byte with its doubled blanks
    const QString group =
        "create text(band=header y=\"3\" alignment=\"2\" text=\"系统维护\"  border=\"6\" color=\"0\" x=\"3\" "
        "height=\"70\" width=\"435\"  font.face=\"DejaVu Sans\" font.height=\"-9\" name=group_1 font.weight=\"400\"  "
        "font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" background.mode=\"2\"  background.color=\"79741120\")";
    ASSERT_EQ(modify(d, group), "");
    expectAnswers(d, {{"group_1.Type", "text"},
                      {"group_1.Text", "系统维护"},
                      {"group_1.Band", "header"},
                      {"group_1.Width", "435"},
                      {"group_1.Border", "6"},
                      {"group_1.Background.Color", "79741120"},
                      {"group_1.Font.Face", "DejaVu Sans"}});
    EXPECT_EQ(modify(d, "group_1.Width = 158.5"), "");
    // An object created at run time follows the same rounding as a loaded one, so 158.5 reads back
    // as 159.
    EXPECT_EQ(describe(d, "group_1.Width"), "159");
    ASSERT_EQ(modify(d, "Destroy group_1"), "");
    EXPECT_EQ(describe(d, "group_1.Text"), "!");
}

TEST(Modify, PreviewDecorationsKeepTheirExpressions)
{
    Definition d = parse(QString::fromUtf8(kGridOne));
    // The column's right edge, written as an expression. Its double quotes can stay unescaped in
    // the statements below because the attribute values there stand in single quotes.
    const QString e = "Long(Describe(\"c1.X\")) + Long(Describe(\"c1.Width\"))";
    const QString statements[] = {
        "CREATE Text(band=foreground alignment='0' text='' border='0' color='0' x='0\t0' y='0\t0' height='252' width='174\t"
            + e + " + 10'  name=st_back  font.face='Arial' font.height='-12' font.weight='400'  font.family='2' "
                  "font.pitch='2' font.charset='0' background.mode='2' background.color='16777215')",
        "CREATE Line(band=foreground x1='0\t0' y1='252' x2='297\t" + e
            + "' y2='252'  name=l_1 pen.style='0' pen.width='5' pen.color='12632256'  background.mode='2' "
              "background.color='16777215')",
        "CREATE Text(band=foreground alignment='2' text='用户资料' border='0' color='0' x='549\t0' y='12' height='104' "
        "width='613\t"
            + e + "'  name=st_title  font.face='楷体_GB2312' font.height='-20' font.weight='700'  font.family='0' "
                  "font.pitch='2' font.charset='134' background.mode='2' background.color='16777215')",
        "CREATE Compute(band=foreground alignment='2' expression='today()'border='0' color='0' x='549\t0' y='140' "
        "height='68' width='261\tLong(Describe(\"c1.X\")) + Long(Describe(\"c1.width\"))' format='yyyy年mm月dd日'  "
        "name=st_date  font.face='宋体' font.height='-9' font.weight='700'  font.family='0' font.pitch='2' "
        "font.charset='134' background.mode='2' background.color='16777215')",
    };
    // The statements go in one by one and must all succeed. They include doubled blanks, an empty
    // text, and an expression value followed directly by the next attribute with no blank between.
    for (const QString &s : statements)
        ASSERT_EQ(modify(d, s), "") << s.toStdString();
    expectAnswers(d, {{"st_back.Type", "text"},
                      {"st_back.Band", "foreground"},
                      {"st_back.X", "0\t0"},
                      {"st_title.Text", "用户资料"},
                      {"st_title.Font.Face", "楷体_GB2312"},
                      {"st_date.Type", "compute"},
                      {"st_date.Expression", "today()"},
                      {"st_date.Border", "0"},
                      {"st_date.Format", "yyyy年mm月dd日"},
                      {"l_1.Type", "line"},
                      {"l_1.Pen.Width", "5"}});
    // The fallback 174, the tab and the expression come back exactly as written; describe does not
    // work out the result.
    EXPECT_EQ(describe(d, "st_back.Width"), "174\t" + e + " + 10");

    // the expression part evaluates against the grid: 5 + 320 + 10
    struct DescribingContext : fake::FakeContext {
        // Borrowed, not owned. It has to be set before an expression calls describe, because the
        // override dereferences it unchecked.
        const Definition *def = nullptr;
        // Answers the Describe calls inside an expression from the real definition. The qualified
        // name is needed, as the member function hides the free function of the same name.
        QString describe(const QString &r) const override { return rt::dw::describe(*def, r); }
    } ctx;
    ctx.def = &d;
    const QString width = describe(d, "st_back.Width");
    // Drops everything up to and including the tab and evaluates the rest, with c1.X at 5 and
    // c1.Width at 320.
    EXPECT_EQ(evaluateToText(width.mid(width.indexOf('\t') + 1), ctx, 0), "335");

    // everything created is in the syntax and parses back to the same model
    const Definition again = parse(describe(d, "DataWindow.Syntax"));
    EXPECT_TRUE(again == d);
}

TEST(Modify, IsAtomic)
{
    // Runs statements that fail at different points and checks that nothing done before the
    // failure survives. In name.X=10 nosuch.X=5 the first half is valid on its own, yet X must
    // keep its old value.
    Definition d = load("dw_varn_xsxx");
    RecordingHost host;
    const QString before = describe(d, "DataWindow.Syntax");
    const char *const refused[] = {
        "name.X=10 nosuch.X=5",
        "name.X=10 DESTROY nosuch",
        "create text(band=header text=\"a\" name=t_new) cj1.Visible=maybe",
        "cj1.Visible=0 name.X=10 name.Y=",
        "DataWindow.HorizontalScrollPosition=50 name.X=oops",
        "name.X=10 create text(band=nowhere name=t_2)",
        "name.X=10 create column(band=detail id=99 name=c99)",
        "name.X=10 create widget(band=detail name=w)",
        "name.X=10 name.Width=(5)",
        "name.X=10 )",
        "name.X=10 name.Y",
        "create text(band=header text=\"x\" name=t_3",
        "name.X='10",
        "destroy",
        "create",
        "name.Type='text'",
        "#1.ColType='long'",
    };
    // Besides unknown names, the list covers missing values, unclosed quotes and brackets, an
    // unknown band or object kind, a column id without a table column, and the fixed properties
    // Type and ColType.
    for (const char *r : refused) {
        const QString err = modify(d, r, &host);
        EXPECT_FALSE(err.isEmpty()) << r;
        EXPECT_EQ(describe(d, "DataWindow.Syntax"), before) << r;
    }
    // One host serves the whole loop, so a single early notification from any of the statements
    // would show here.
    EXPECT_EQ(host.changes, 0);
    EXPECT_TRUE(host.runtime.empty());  // host changes wait for the whole Modify
    // A text that is empty or only blanks holds no statement. It succeeds, but it is not reported
    // as a change.
    EXPECT_EQ(modify(d, "", &host), "");
    EXPECT_EQ(modify(d, "   ", &host), "");
    EXPECT_EQ(host.changes, 0);
}

TEST(DotNotation, KnownPathsReadAndWriteUnknownOnesFail)
{
    Definition d = load("dw_varn_xsxx");
    // getProperty reports success through this flag as well as by its result, so a question mark
    // with ok set to true means a known property without a value.
    bool ok = false;
    EXPECT_EQ(getProperty(d, "DataWindow.Print.Orientation", nullptr, ok), "0");
    EXPECT_TRUE(ok);
    EXPECT_EQ(getProperty(d, "name_t.Text", nullptr, ok), "姓名");
    EXPECT_TRUE(ok);
    EXPECT_EQ(getProperty(d, "name.Tag", nullptr, ok), "?");
    EXPECT_TRUE(ok);
    // Covers an unknown property, an unknown object, a property that the object's kind lacks, and
    // a name with no property at all.
    for (const char *bad : {"DataWindow.Print.Nonsense", "nosuch.Text", "name.Text", "name", "gr_1.graphtype"}) {
        getProperty(d, bad, nullptr, ok);
        EXPECT_FALSE(ok) << bad;
    }
    QString err;
    // setProperty returns a flag and fills err on failure, whereas modify returns the error text
    // itself.
    EXPECT_TRUE(setProperty(d, "DataWindow.Print.Orientation", "2", nullptr, err));
    EXPECT_EQ(describe(d, "DataWindow.Print.Orientation"), "2");
    // a value set through dot notation is taken as it is, quotes included
    EXPECT_TRUE(setProperty(d, "name_t.Text", "a 'b' \"c\"", nullptr, err));
    EXPECT_EQ(describe(d, "name_t.Text"), "a 'b' \"c\"");
    // The value passes through the same normalising and checking as in modify: true is stored as
    // yes, and a Zoom of 0 is refused further down.
    EXPECT_TRUE(setProperty(d, "DataWindow.ReadOnly", "true", nullptr, err));
    EXPECT_EQ(describe(d, "DataWindow.ReadOnly"), "yes");
    EXPECT_FALSE(setProperty(d, "nosuch.Text", "x", nullptr, err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(setProperty(d, "DataWindow.Zoom", "0", nullptr, err));
}

TEST(Definitions, EveryDefinitionOfTheSystemRoundTrips)
{
    // The definitions are found through the environment variable VARN_SOURCE_DIR, which must point
    // to the directory that holds datawindows.
    const QDir dir(QString::fromLocal8Bit(qgetenv("VARN_SOURCE_DIR")) + "/datawindows");
    const QStringList files = dir.entryList({"*.srd"}, QDir::Files);
    // Without this check a wrong path would give an empty list, and the test would pass without
    // having looked at a single definition.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &f : files) {
        SCOPED_TRACE(f.toStdString());
        // Removes the four characters of .srd, because load takes the bare name.
        const QString name = f.left(f.size() - 4);
        const Definition first = load(name);
        const QString written = describe(first, "DataWindow.Syntax");
        const Definition second = parse(written);
        // Two separate guarantees: parsing the written text gives an equal model, and writing that
        // model again gives the same text. The second would catch a difference in the output that
        // the model comparison does not see.
        EXPECT_TRUE(first == second);
        EXPECT_EQ(writeDefinition(second), written);
        // every shown column has its header text above it
        for (const DwObject &o : first.objects) {
            // Only column objects in definitions with Processing 1 are checked, since other
            // layouts may place their captions elsewhere.
            if (o.kind != "column" || first.processing() != 1)
                continue;
            const DwObject *h = first.objectByName(o.name + "_t");
            // Fatal because the pointer is dereferenced next. It ends the whole test, so later
            // definitions are not visited after a missing caption.
            ASSERT_NE(h, nullptr) << o.name.toStdString();
            EXPECT_EQ(h->band, "header");
            EXPECT_EQ(h->attrs.value("x"), o.attrs.value("x"));
        }
    }
}
