// A DataWindow as an object without a database: a missing or broken
// definition, dot access, tracing, code tables, computed values and
// fields.
#include "runtime/dw/dwbase_test_support.h"

using namespace dwtest;

// After a failed load each call still answers in its own way of failing: -1 from the calls with a
// return code, "!" from describe, a text from modify, and an exception from dot access, which has
// no return code to give.
TEST(DataObject, AMissingDefinitionGivesAnEmptyObject)
{
    DataStore ds;
    EXPECT_EQ(ds.setDataObject("dw_no_such_thing"), -1);
    EXPECT_FALSE(ds.hasDefinition());
    EXPECT_EQ(ds.rowCount(), 0);
    EXPECT_EQ(ds.retrieve(), -1);
    EXPECT_EQ(ds.insertRow(0), -1);
    EXPECT_EQ(ds.describe("DataWindow.Column.Count"), QStringLiteral("!"));
    EXPECT_FALSE(ds.modify("c1.Visible=0").isEmpty());
    EXPECT_THROW(ds.object("DataWindow.Print.Orientation").text(), rt::RuntimeError);
    EXPECT_EQ(ds.importString(QStringLiteral("a\n")), -1);
}

TEST(DataObject, CreateRefusesADefinitionWithoutColumnsAndDropsRows)
{
    Store s;
    // Rows are loaded first, so that the zero count further down shows that a refused create also
    // drops the definition and rows held before.
    s.load(letters(QStringLiteral("AB")));
    // The table( ) lists no column at all, while the later text is no definition of any kind; both
    // must be refused with a message.
    const char *empty =
        "release 8;datawindow(units=0 processing=1)header(height=72)detail(height=76) table( ) ";
    QString errors;
    EXPECT_EQ(s.ds.create(QString::fromUtf8(empty), &errors), -1);
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_FALSE(s.ds.hasDefinition());
    EXPECT_EQ(s.ds.rowCount(), 0);
    EXPECT_EQ(s.ds.create(QStringLiteral("not a definition"), &errors), -1);
    EXPECT_FALSE(errors.isEmpty());
}

TEST(DataObject, DotAccessRaisesOnUnknownPaths)
{
    Store s;
    EXPECT_THROW(s.ds.object("nosuch_t.Text").text(), rt::RuntimeError);
    // Assigning is itself the write, so it raises without a call to text().
    EXPECT_THROW(s.ds.object("nosuch_t.Text") = "x", rt::RuntimeError);
    EXPECT_EQ(s.ds.object("code_t.Text").text(), QString::fromUtf8("代码"));
    s.ds.object("code_t.Text") = "编号";
    EXPECT_EQ(s.ds.describe("code_t.Text"), QString::fromUtf8("编号"));
}

// The store is built before tracing starts, so the two entries counted are exactly the two calls
// between the switches.
TEST(DataTrace, DescribeAndModifyAreRecordedWithTheirAnswers)
{
    Store s;
    rt::test::setDwTrace(true);
    s.ds.describe("code_t.Text");
    s.ds.modify("code_t.Text='X'");
    rt::test::setDwTrace(false);
    const auto t = rt::test::dwTrace();
    // An assertion rather than an expectation, since the lines below index both entries.
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0].kind, QStringLiteral("describe"));
    EXPECT_EQ(t[0].text, QStringLiteral("code_t.Text"));
    EXPECT_EQ(t[0].answer, QString::fromUtf8("代码"));
    EXPECT_EQ(t[1].kind, QStringLiteral("modify"));
    // A modify that succeeds answers an empty text, and the trace records that answer as it is.
    EXPECT_EQ(t[1].answer, QString());
    s.ds.describe("code_t.Text");
    EXPECT_EQ(rt::test::dwTrace().size(), 2);   // off again
}

TEST(DataItems, CodeTablesBySetValueAndClearValues)
{
    Store s;
    EXPECT_EQ(s.ds.describe("sex.Values"), QStringLiteral("?"));
    // Item 2 is set before item 1, yet describe lists item 1 first: the number given decides the
    // place in the table, not the order of the calls.
    EXPECT_EQ(s.ds.setValue("sex", 2, QString::fromUtf8("女\t0")), 1);
    EXPECT_EQ(s.ds.setValue("sex", 1, QString::fromUtf8("男\t1")), 1);
    EXPECT_EQ(s.ds.describe("sex.Values"), QString::fromUtf8("男\t1/女\t0"));
    EXPECT_EQ(s.ds.setValue("sex", 2, QString::fromUtf8("未知\t9")), 1);   // replaces item 2
    EXPECT_EQ(s.ds.describe("sex.Values"), QString::fromUtf8("男\t1/未知\t9"));
    EXPECT_EQ(s.ds.setValue("nosuch", 1, QStringLiteral("a\tb")), -1);
    // Items are numbered from 1, so 0 is refused just as an unknown column is.
    EXPECT_EQ(s.ds.setValue("sex", 0, QStringLiteral("a\tb")), -1);
    EXPECT_EQ(s.ds.clearValues("sex"), 1);
    EXPECT_EQ(s.ds.describe("sex.Values"), QStringLiteral("?"));
}

TEST(DataItems, EvaluateAndComputedValuesSeeTheRows)
{
    Store s;
    // Row C has no score; the sum skips that null and gives 90 + 80.5 = 170.5.
    s.load(QStringLiteral("A\tx\t1\t90\nB\ty\t0\t80.5\nC\tz\t1\t\n"));
    EXPECT_EQ(s.ds.evaluate("sum(score for all)", 1), QStringLiteral("170.5"));
    EXPECT_EQ(s.ds.evaluate("code + name", 2), QStringLiteral("By"));
    EXPECT_EQ(s.ds.evaluate("getrow()", 3), QStringLiteral("3"));
    EXPECT_EQ(s.ds.evaluate("nosuch + 1", 1), QStringLiteral("!"));
    // The same evaluation asked through describe, with the expression quoted inside the request
    // and the row after it.
    EXPECT_EQ(s.ds.describe("Evaluate('count(code for all)', 1)"), QStringLiteral("3"));
    // a filtered row leaves the aggregate
    s.ds.setFilter("sex = 1");
    // setFilter only stores the condition; filter() applies it. Rows A and C stay, so C is now row
    // 2.
    s.ds.filter();
    EXPECT_EQ(s.ds.evaluate("count(code for all)", 1), QStringLiteral("2"));
    // a computed field added at run time is evaluated per row
    EXPECT_EQ(s.ds.modify("create compute(band=detail x='0' y='0' width='10' height='10' name=c_total "
                          "expression='sex * 10 + 1')"),
              QString());
    // Row 2 is C with sex 1, giving 1 * 10 + 1 = 11; the filtered B with sex 0 would have given 1.
    EXPECT_EQ(s.ds.evaluate("c_total", 2), QStringLiteral("11"));
}

// Create and Modify refuse what they would otherwise take and break on
// later: each case is the good definition with one fault.
TEST(DataDefinition, CreateAndModifyRefuseBrokenDefinitions)
{
    const QString good = QString::fromUtf8(kStudents);
    // Each case replaces one piece of the good text. The duplicate column is spelled NAME, so it
    // clashes with name only if column names are compared without regard to case.
    const struct {
        const char *name;
        QString from, to;
    } cases[] = {
        {"unknown type", "type=long update=yes updatewhereclause=yes name=sex", "type=varchar2 update=yes updatewhereclause=yes name=sex"},
        {"char(0)", "type=char(8)", "type=char(0)"},
        {"char too long", "type=char(8)", "type=char(40000)"},
        {"duplicate column", "name=password dbname", "name=NAME dbname"},
        {"unknown sort column", " update=\"t\" )", " update=\"t\" sort=\"nosuch A\" )"},
        {"unknown group column", "text(band=header text=\"代码\"", "group(level=1 header.height=0 trailer.height=0 by=(\"nosuch\") )\ntext(band=header text=\"代码\""},
        {"bad compute", "column(band=detail id=1 ", "compute(band=detail name=c_bad expression=\"sex + \" x=\"0\" y=\"0\" width=\"9\" height=\"9\")\ncolumn(band=detail id=1 "},
    };
    for (const auto &c : cases) {
        // Guards the cases against a changed kStudents: if the piece were not found, there would
        // be no fault to put in and no position to replace at.
        ASSERT_TRUE(good.contains(c.from)) << c.name;
        QString text = good;
        // Replaces the first occurrence only, so that the text carries a single fault.
        text.replace(good.indexOf(c.from), c.from.size(), c.to);
        DataStore ds;
        QString err;
        EXPECT_EQ(ds.create(text, &err), -1) << c.name;
        EXPECT_FALSE(err.isEmpty()) << c.name;
    }
    // The good one with a known sort, a group and a computed field is taken.
    QString fine = good;
    // The sort names one column by name and the other by number, and both forms must be accepted.
    fine.replace(" update=\"t\" )", " update=\"t\" sort=\"code A, #3 D\" )");
    fine.replace("text(band=header text=\"代码\"", "group(level=1 header.height=0 trailer.height=0 by=(\"sex\") )\ntext(band=header text=\"代码\"");
    DataStore ok;
    QString err;
    EXPECT_EQ(ok.create(fine, &err), 1) << err.toStdString();

    Store s;
    // The whole syntax is kept to show that a refused modify leaves nothing of its change behind.
    const QString before = s.ds.describe("DataWindow.Syntax");
    // An expression that breaks off, a position beyond a 32-bit integer (at most 2147483647), and
    // negative sizes both bare and quoted.
    for (const char *bad : {"create compute(band=detail x='0' y='0' width='10' height='10' name=c_bad expression='sex +')",
                            "code.X=3000000000", "code.Width=-5", "code.Height='-1'"})
        EXPECT_FALSE(s.ds.modify(QString::fromUtf8(bad)).isEmpty()) << bad;
    EXPECT_EQ(s.ds.describe("DataWindow.Syntax"), before);
}

TEST(DataItems, ComputedFieldsAnswerThroughTheItemGetters)
{
    Store s;
    s.load(QStringLiteral("A\tx\t1\t90\nB\ty\t0\t80.5\nC\tz\t1\t\n"));
    const auto add = [&](const char *name, const char *expr) {
        EXPECT_EQ(s.ds.modify(QStringLiteral("create compute(band=detail x='0' y='0' width='10' height='10' "
                                             "name=%1 expression='%2')")
                                  .arg(QString::fromUtf8(name), QString::fromUtf8(expr))),
                  QString());
    };
    // Sex is 1, 0, 1 over the three rows, so the distinct count is 2 on each of them.
    add("f_kinds", "count(sex for all distinct)");
    add("f_label", "code + name");
    // Built on another computed field, so evaluating it evaluates f_kinds within it: 2 * 2 = 4.
    add("f_double", "f_kinds * 2");
    // The day comes from the row: sex 0 in row 2 gives 1 January, sex 1 gives 2 January.
    add("f_when", "date(2020, 1, sex + 1)");

    struct Case {
        long row;
        const char *name;
        DWBuffer buffer;
        QVariant item;         // null QVariant: a null answer
        const char *text;      // getItemString (nullptr: a null string)
        double number;         // NaN: no number
    };
    const double nan = std::nan("");
    // F_KINDS checks that computed fields are found whatever the case of their name. Rows 0 and 4
    // lie just outside the three rows loaded.
    const Case cases[] = {
        {1, "f_kinds", DWBuffer::Primary, QVariant(2.0), "2", 2},
        {3, "F_KINDS", DWBuffer::Primary, QVariant(2.0), "2", 2},
        {2, "f_label", DWBuffer::Primary, QVariant(QStringLiteral("By")), "By", nan},
        {1, "f_double", DWBuffer::Primary, QVariant(4.0), "4", 4},
        {2, "f_when", DWBuffer::Primary, QVariant(QDate(2020, 1, 1)), "2020-01-01", nan},
        {4, "f_kinds", DWBuffer::Primary, QVariant(), nullptr, nan},    // no such row
        {0, "f_label", DWBuffer::Primary, QVariant(), nullptr, nan},
        {1, "f_kinds", DWBuffer::Filter, QVariant(), nullptr, nan},     // computed only over shown rows
        {1, "nosuch", DWBuffer::Primary, QVariant(), nullptr, nan},
        {1, "name", DWBuffer::Primary, QVariant(QStringLiteral("x")), "x", nan},   // a column stays a column
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " row " + std::to_string(c.row));
        const QVariant v = s.ds.getItem(c.row, c.name, c.buffer);
        // An invalid QVariant in the table stands for an expected null.
        if (c.item.isValid()) {
            EXPECT_FALSE(rt::isNull(v));
            EXPECT_EQ(v, c.item);
        } else {
            EXPECT_TRUE(rt::isNull(v));
        }
        const QString text = s.ds.getItemString(c.row, c.name, c.buffer);
        if (c.text)
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        else
            EXPECT_TRUE(text.isNull());
        const double n = s.ds.getItemNumber(c.row, c.name, c.buffer);
        // NaN compares unequal even to itself, so it needs a test of its own.
        if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(n)) << n;
        else
            EXPECT_DOUBLE_EQ(n, c.number);
    }
    // the value follows the rows
    EXPECT_EQ(s.ds.setItem(2, "sex", 1), 1);
    // With row 2 changed every sex is 1, so the distinct count falls to 1. It is read from row 3
    // to show that a change in one row reaches the aggregate in another.
    EXPECT_DOUBLE_EQ(s.ds.getItemNumber(3, "f_kinds"), 1);
    EXPECT_EQ(s.ds.getItemDate(1, "f_when"), QDate(2020, 1, 2));
}
