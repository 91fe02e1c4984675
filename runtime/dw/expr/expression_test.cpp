/*
 * Checks the expression compiler and evaluator, the sort criteria parser and the text helpers
 * against a few rows held in memory. Table-driven tests compile a text against a FakeContext,
 * evaluate it for one 1-based row and compare the shown text with a literal answer. Other tests
 * hold truths() over a run of rows against isTrue() on each row, so the two ways of judging cannot
 * drift apart. Tests that need a context build their own, so a change to its rows, selection or
 * version in one test does not reach the next.
 */
#include "runtime/dw/expr/expression.h"

#include "runtime/core/value.h"
#include "runtime/dw/expr/fake_context.h"
#include "runtime/testing/core_hooks.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace rt::dw;
using rt::dw::fake::FakeContext;

namespace {

// Marks null in expected results. valueText() shows null as "", so without this mark a null answer
// and an empty text would look alike.
const char *const kNull = "<null>";

// Four students in two groups and on two pages.
FakeContext students()
{
    // Column numbers follow the order of these calls, starting at 1: name is 1, sex 2, zcj 3. The
    // "#2" and "#3" in the tests and the 3 in the computed field below depend on that order, so a
    // new column belongs at the end.
    FakeContext c;
    c.addColumn("name", ValueKind::String);
    c.addColumn("sex", ValueKind::Long);
    c.addColumn("zcj", ValueKind::Decimal);
    c.addColumn("class", ValueKind::Long);
    c.addColumn("birthday", ValueKind::Date);
    c.addColumn("groupname", ValueKind::String);
    c.addColumn("chr1", ValueKind::String);
    c.addColumn("checked", ValueKind::String);
    c.addColumn("bh", ValueKind::Long);
    // Nulls that carry a type, one for whole numbers and one for texts. Row 3 has no sex, zcj or
    // birthday and row 4 has no chr1, which is what the null cases below rely on.
    const QVariant nl = rt::null<int>();
    const QVariant ns = rt::nullString();
    // Each row lists its cells in the order of the addColumn() calls, because cells are found by
    // position only.
    c.rows = {
        {QString("张三"), 1, 88.5, 1, QDate(2008, 3, 1), QString("系统维护"), QString("0"), QString("T"), 1},
        {QString("李四"), 0, 92.0, 2, QDate(2008, 11, 20), QString("系统维护"), QString("1"), QString("F"), 2},
        {QString("王五"), nl, rt::null<double>(), 1, rt::null<QDate>(), QString("学生管理"), QString("0"), QString("T"), 3},
        {QString("Ann"), 1, 70.25, 2, QDate(2009, 1, 5), QString("学生管理"), ns, QString("F"), 4},
    };
    // Ranges are 1-based and include both ends. Groups and pages cover the same rows here, so a
    // case "for group 1" and one "for page" see equal ranges.
    c.groups = {{1, 2}, {3, 4}};
    c.pages = {{1, 2}, {3, 4}};
    c.current = 3;
    c.selected = {2};
    // A computed field worth twice column 3. Row 1 gives 88.5 * 2 = 177, so "total + 1" is 178;
    // "total[1]" on row 1 reads row 2 and gives 92 * 2 = 184.
    c.computeds.push_back({"total", [](const FakeContext &f, int row) { return QVariant(f.item(row, 3).toDouble() * 2); }});
    return c;
}

// Tests for null before asking for the text, since valueText() alone would turn a null into "".
QString show(const QVariant &v)
{
    return rt::isNull(v) ? QString(kNull) : valueText(v);
}

} // namespace

// One table covers the language: each entry is compiled afresh and evaluated for a single row.
// Results are compared as text, so one table can hold booleans, numbers, dates, texts and nulls
// alike.
TEST(Expressions, FunctionsOperatorsAndNullRules)
{
    // Conditions follow three-valued logic. On row 3 sex is null: "sex > 0 OR bh = 3" is true
    // because one true side decides, "sex > 0 AND bh = 4" is false because one false side decides,
    // and "sex > 0 AND bh = 3" stays null. IF() takes its else branch on null, so row 3 shows 女.
    FakeContext ctx = students();
    // Aggregates leave nulls out: count(sex for all) is 3 of 4 rows, and avg(zcj for all) is
    // 250.75 / 3, rounded to 83.58. For row 3, "group 1" means rows 3 and 4, where two names plus
    // one sex give 共 3 人.
    struct Case {
        // A literal takes the type of the column it meets: ' 2 ' matches class 2. One that cannot
        // be converted makes the comparison false for <> as well as for =, and even where the
        // column is null, as "sex = 'abc'" on row 3 shows. The sign binds tighter than ^, so "-2 ^
        // 2" is 4.
        const char *expr;
        // The row matters most for offsets such as groupname[-1], which read a neighbour. Past the
        // last row the answer is null: groupname[1] on row 4. On row 1 the "OR GetRow() = 1" keeps
        // the condition true although there is no row before it.
        int row;
        // Lengths and positions count bytes, two for each Chinese character: Len(name) of 张三 is 4
        // and 三 starts at byte 3. Left(name, 3) would cut 三 in half, so the half is dropped and 张
        // remains. Round() takes halves away from zero: -2.5 becomes -3.
        const char *expected;
    } cases[] = {
        // filters of the system
        {"sex=1", 1, "true"},
        {"sex=1", 2, "false"},
        {"sex=1", 3, kNull},
        {"sex = 1 AND chr1='0'", 1, "true"},
        {"sex = 1 AND chr1='0'", 4, kNull},
        {"sex = 0 AND chr1='0'", 4, "false"},
        {"IsNull(sex) OR (sex <> 0 AND sex <> 1)", 3, "true"},
        {"IsNull(sex) OR (sex <> 0 AND sex <> 1)", 1, "false"},
        {"checked = 'T'", 3, "true"},
        {"class=1 AND sex=1", 1, "true"},
        {"Lower(name)='ann'", 4, "true"},
        {"Left( groupname ,3) <> \"sys\" AND Left( groupname ,3) <> \"pub\"", 1, "true"},
        // display and computed expressions
        {"IF( sex = 1 , \"男\" , \"女\" )", 1, "男"},
        {"IF( sex = 1 , \"男\" , \"女\" )", 2, "女"},
        {"IF( sex = 1 , \"男\" , \"女\" )", 3, "女"},
        {"case(  groupname  when '系统维护' then 1 when '学生管理' then 2 else 4)", 3, "2"},
        {"case(  groupname  when '超级用户' then 1 else 4)", 1, "4"},
        {"case(bh when 1, 2 then 'a' when 3 to 4 then 'b' else 'c')", 2, "a"},
        {"case(bh when 1, 2 then 'a' when 3 to 4 then 'b' else 'c')", 4, "b"},
        {"case(sex when 1 then 'm')", 3, kNull},
        {"(groupname <> groupname[-1]) OR GetRow() = 1", 1, "true"},
        {"(groupname <> groupname[-1]) OR GetRow() = 1", 2, "false"},
        {"(groupname <> groupname[-1]) OR GetRow() = 1", 3, "true"},
        {"groupname[1]", 4, kNull},
        {"#2[-1]", 2, "1"},
        {"#2 = 1", 1, "true"},
        {"\"共：\" + count(name for all) + \" 列\"", 1, "共：4 列"},
        {"\"共 \" + String(count(name for group 1) + count(sex for group 1)) + \" 人\"", 3, "共 3 人"},
        {"Count( groupname FOR ALL DISTINCT)", 1, "2"},
        {"count(sex for all)", 1, "3"},
        {"count(sex for all distinct)", 1, "2"},
        {"First(GetRow() FOR Page)", 4, "3"},
        {"Last(GetRow() FOR Page)", 1, "2"},
        {"IF (GetRow() <> 1 AND GetRow() = First(GetRow() FOR Page), 1, 0)", 3, "1"},
        {"IF (GetRow() <> 1 AND GetRow() = First(GetRow() FOR Page), 1, 0)", 1, "0"},
        {"IF (GetRow() <> RowCount() AND GetRow() = Last(GetRow() FOR Page), 1, 0)", 2, "1"},
        {"IF (GetRow() <> RowCount() AND GetRow() = Last(GetRow() FOR Page), 1, 0)", 4, "0"},
        {"if( getrow() = currentRow() , 1, 0)", 3, "1"},
        {"if( getrow() = currentRow() , 1, 0)", 2, "0"},
        {"IsSelected()", 2, "true"},
        {"IsSelected()", 1, "false"},
        {"sum(zcj for all)", 1, "250.75"},
        {"round(avg(zcj for all), 2)", 1, "83.58"},
        {"min(zcj for all)", 1, "70.25"},
        {"max(birthday for group 1)", 3, "2009-01-05"},
        {"page()", 3, "2"},
        {"pagecount()", 1, "2"},
        {"RowCount()", 1, "4"},
        {"Describe(\"c1.X\")", 1, "<c1.X>"},
        {"Long(Describe(\"x\")) + 1", 1, "1"},
        {"Bitmap( 'arrow.gif' )", 1, "arrow.gif"},
        {"total + 1", 1, "178"},
        {"total[1]", 1, "184"},
        // strings: byte semantics of the code page
        {"Left(name, 2)", 1, "张"},
        {"Left(name, 3)", 1, "张"},
        {"Len(name)", 1, "4"},
        {"Mid(name, 3)", 1, "三"},
        {"Mid(name, 3, 2)", 2, "四"},
        {"Pos(name, '三')", 1, "3"},
        {"Pos(name, 'x')", 1, "0"},
        {"Right(name, 2)", 4, "nn"},
        {"Upper(name)", 4, "ANN"},
        {"Trim('  a b  ')", 1, "a b"},
        {"name + chr1", 1, "张三0"},
        {"name + chr1", 4, kNull},
        // numbers, dates, conversions
        {"String(zcj, '######.00')", 1, "88.50"},
        {"String(zcj)", 1, "88.5"},
        {"String(birthday, 'yyyy年mm月dd日')", 1, "2008年03月01日"},
        {"String(sex)", 1, "1"},
        {"String(sex)", 3, kNull},
        {"Long('12')", 1, "12"},
        {"Long('abc')", 1, "0"},
        {"Abs(-3)", 1, "3"},
        {"Round(2.345, 2)", 1, "2.35"},
        {"Round(-2.5, 0)", 1, "-3"},
        {"Year(birthday)", 1, "2008"},
        {"Month(birthday)", 2, "11"},
        {"Day(birthday)", 4, "5"},
        {"Year(birthday)", 3, kNull},
        {"Date('2020-02-29')", 1, "2020-02-29"},
        {"Date(2020, 2, 30)", 1, kNull},
        {"IsNumber('12.5')", 1, "true"},
        {"IsNumber('x')", 1, "false"},
        {"zcj + 1", 3, kNull},
        {"zcj / 0", 1, kNull},
        {"7 / 2", 1, "3.5"},
        {"1 + 2 * 3", 1, "7"},
        {"(1 + 2) * 3", 1, "9"},
        {"2 ^ 3 * 2", 1, "16"},
        {"-2 ^ 2", 1, "4"},
        {"NOT 1 = 2", 1, "true"},
        {"NOT (sex = 1)", 3, kNull},
        {"IF(sex = 1, 1, 0)", 3, "0"},
        {"sex > 0 OR bh = 3", 3, "true"},
        {"sex > 0 AND bh = 3", 3, kNull},
        {"sex > 0 AND bh = 4", 3, "false"},
        // literals of another type take the column's type
        {"class = '2'", 2, "true"},
        {"class = ' 2 '", 2, "true"},
        {"bh = '1.5'", 1, "false"},
        {"name = 5", 1, "false"},
        {"sex = 'abc'", 1, "false"},
        {"sex = 'abc'", 3, "false"},
        {"sex <> 'abc'", 1, "false"},
        {"birthday > '2008-06-01'", 2, "true"},
        {"birthday > '2008-06-01'", 1, "false"},
        {"birthday = '2008/03/01'", 1, "true"},
        {"birthday = 'soon'", 1, "false"},
        // the literal first: the comparison turns round
        {"1 = sex", 1, "true"},
        {"0 < sex", 2, "false"},
        {"0 <= sex", 2, "true"},
        {"90 > zcj", 1, "true"},
        {"90 >= zcj", 2, "false"},
        {"'2008-06-01' < birthday", 2, "true"},
        {"'李四' <> name", 2, "false"},
        {"2 = class", 3, "false"},
        {"'abc' = sex", 1, "false"},
        {"1 = sex", 3, kNull},
        // text literals and escapes
        {"'it~'s'", 1, "it's"},
        {"\"a~\"b\"", 1, "a\"b"},
        {"'a~~b'", 1, "a~b"},
        {"'x' + \"y\"", 1, "xy"},
    };
    // A compile failure ends the whole test at that entry, because ASSERT_TRUE leaves the
    // function; a wrong value is only recorded and the loop goes on.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.expr);
        Expression e;
        QString err;
        ASSERT_TRUE(e.compile(k.expr, ctx, err)) << err.toStdString();
        EXPECT_EQ(show(e.evaluate(ctx, k.row)), QString::fromUtf8(k.expected)) << "row " << k.row;
        // conditions: isTrue is true exactly for a true value
        const QString shown = show(e.evaluate(ctx, k.row));
        // Limited to booleans and nulls, because a number follows another rule in isTrue() (true
        // when not 0). A null shows as kNull, so the comparison with "true" demands false for it.
        if (shown == "true" || shown == "false" || shown == kNull) {
            EXPECT_EQ(e.isTrue(ctx, k.row), shown == "true");
        }
    }
}

// today() has to be pinned to a known moment to have a fixed answer; the texts after it do not
// depend on the clock.
TEST(Expressions, TabEscapeInTextAndTodayFromTheClock)
{
    FakeContext ctx = students();
    rt::test::setNow(QDateTime(QDate(2024, 9, 1), QTime(8, 0)));
    EXPECT_EQ(evaluateToText("String(today(), 'yyyy年mm月dd日')", ctx, 1), "2024年09月01日");
    EXPECT_EQ(evaluateToText("today() > birthday", ctx, 1), "true");
    // Reached even when a check above fails, since EXPECT_EQ does not leave the function. An
    // ASSERT_EQ placed between setNow() and this line could skip it.
    rt::test::releaseClock();
    EXPECT_EQ(evaluateToText("'a~tb'", ctx, 1), "a\tb");
    EXPECT_EQ(evaluateToText("no such thing", ctx, 1), "!");
}

// Bad input has to be refused by compile() with a message, and the refused expression must still
// be harmless to call.
TEST(Expressions, InvalidExpressionsAreErrorsNotCrashes)
{
    FakeContext ctx = students();
    // Balanced and well formed, so the 5000 levels of nesting are the only reason to refuse it.
    // Like the two texts built next, it demands that compile() limits the size of what it takes
    // instead of exhausting the stack.
    const QString deep = QString(5000, '(') + "1" + QString(5000, ')');
    QString longChain = "1";
    for (int i = 0; i < 5000; ++i)
        longChain += " + 1";
    QString manyNots;
    for (int i = 0; i < 5000; ++i)
        manyNots += "NOT ";
    // Ends the chain with a valid condition, so that a missing operand cannot be the reason for
    // the error.
    manyNots += "1 = 1";
    // Beside broken syntax, the list has unknown names, wrong numbers of arguments and types that
    // do not fit, which must be found without looking at a row. "name = birthday" compares two
    // columns and is refused here, while "birthday = 'soon'" compares with a literal, compiles and
    // is simply false.
    const QString texts[] = {
        "", "   ", "sex =", "sex = = 1", "foo = 1", "nosuch(1)", "Left(name)", "'abc", "1 +", "(1", "1)",
        "sex[-x]", "sex[1.5]", "count(name for everything)", "count(name for group)", "if(1,2)", "'a' * 2",
        "name - 1", "sex AND 'x'", "NOT 'x'", "#99", "#", "1 2", "case(sex when 1)", "case(sex)", "sum(name for all)",
        "name = birthday", "-'a'", "Abs('x')", "Left(name, 'x')", "1 @ 2", "12abc", "sex[", "today(", "IsNull()",
        deep, longChain, manyNots,
    };
    for (const QString &t : texts) {
        // Cut to 60 characters, as the nested text alone is 10001 characters long and would flood
        // a failure message.
        SCOPED_TRACE(t.left(60).toStdString());
        Expression e;
        QString err;
        EXPECT_FALSE(e.compile(t, ctx, err));
        EXPECT_FALSE(err.isEmpty());
        EXPECT_FALSE(e.isValid());
        EXPECT_FALSE(e.isTrue(ctx, 1));
        // The answer is a QVariant without any type, which differs from the typed null that a
        // valid expression gives for a null result.
        EXPECT_FALSE(e.evaluate(ctx, 1).isValid());
    }
}

// Conditions judged for a run of rows at once answer, row for row, what
// judging each row apart answers, nulls included (row 3's sex and zcj are
// null; rows 2 and 3 are selected).
TEST(Expressions, RunsOfRowsJudgeAsEachRowApart)
{
    FakeContext ctx = students();
    // Row 3 is selected here as well, so that a selected row meets a null: "IsSelected() and sex =
    // 1" is true AND null there, hence null, and must be judged 0.
    ctx.selected = {2, 3};
    // One side that can be judged by runs is enough for an AND or OR. "not IsSelected()" alone
    // goes row by row, yet "not IsSelected() or sex = 0" counts as runs because of its right side.
    const struct {
        const char *expr;
        bool runs;   // judged by runs rather than row by row
    } cases[] = {
        {"IsSelected()", true},
        {"IsSelected() and sex = 1", true},
        {"sex = 1 and IsSelected()", true},
        {"IsSelected() or zcj > 80", true},
        {"zcj > 80 or IsSelected()", true},
        {"IsSelected() and IsSelected() or IsSelected()", true},
        {"(IsSelected() or sex = 1) and zcj > 60", true},
        {"IsSelected() and (zcj > 80 or IsNull(zcj))", true},
        {"IsSelected() or sex", true},
        {"IsSelected() and zcj", true},
        {"not IsSelected()", false},
        {"not IsSelected() or sex = 0", true},
        {"sex = 1 or zcj > 90", true},
        {"IF(IsSelected(), 1, 0)", false},
    };
    const int n = ctx.rowCount();
    for (const auto &c : cases) {
        Expression e;
        QString err;
        ASSERT_TRUE(e.compile(c.expr, ctx, err)) << c.expr << ' ' << err.toStdString();
        EXPECT_EQ(e.judgesRuns(), c.runs) << c.expr;
        // The whole list, then rows 2 and 3 from the middle, then the last row alone: a run that
        // wrongly started at row 1 would show in the last two.
        for (auto [first, count] : {std::pair{1, n}, {2, 2}, {4, 1}}) {
            // Filled with 7, which is neither answer, so an entry that truths() fails to write
            // cannot pass as 0 or 1.
            std::vector<std::uint8_t> truths(size_t(count), 7);
            e.truths(ctx, first, count, truths.data());
            for (int k = 0; k < count; ++k)
                EXPECT_EQ(truths[size_t(k)], e.isTrue(ctx, first + k) ? 1 : 0) << c.expr << " row " << first + k;
        }
    }
    // rows outside the list are not selected
    Expression sel;
    QString err;
    ASSERT_TRUE(sel.compile("IsSelected()", ctx, err));
    // Covers rows 0 to 5 of a list of four, so entry k belongs to row k. Only entries 2 and 3 are
    // 1; rows 0 and 5 do not exist and must come out as 0.
    std::vector<std::uint8_t> truths(size_t(n + 2), 7);
    sel.truths(ctx, 0, n + 2, truths.data());
    EXPECT_EQ(truths, (std::vector<std::uint8_t>{0, 0, 1, 1, 0, 0}));
}

// Aggregate results may be kept as long as dataVersion() stays the same, so each step changes the
// data and checks which answer must follow.
TEST(Expressions, AggregatesFollowTheDataVersion)
{
    FakeContext ctx = students();
    Expression e;
    QString err;
    ASSERT_TRUE(e.compile("count(sex for all)", ctx, err));
    EXPECT_EQ(show(e.evaluate(ctx, 1)), "3");
    ctx.rows[2][1] = 1;  // row 3 gets a sex
    // Writing into rows does not touch the version. Without this step the earlier count of 3 could
    // rightly be answered again.
    ++ctx.version;
    EXPECT_EQ(show(e.evaluate(ctx, 1)), "4");
    EXPECT_EQ(show(e.evaluate(ctx, 2)), "4");
    // groups are separate results even within one version
    ASSERT_TRUE(e.compile("count(chr1 for group 1)", ctx, err));
    // chr1 is '0' and '1' in rows 1 and 2, but '0' and null in rows 3 and 4, so the counts are 2
    // and 1. A result kept by version alone, without regard to the group, would give 2 for both.
    EXPECT_EQ(show(e.evaluate(ctx, 1)), "2");
    EXPECT_EQ(show(e.evaluate(ctx, 4)), "1");
    // a context without versions gets no caching at all
    ctx.version = 0;
    ASSERT_TRUE(e.compile("count(name for all)", ctx, err));
    EXPECT_EQ(show(e.evaluate(ctx, 1)), "4");
    // The version is left as it is on purpose: at version 0 the new count of 3 must appear without
    // any signal.
    ctx.rows.pop_back();
    // The ranges are shortened along with the rows, since the context hands them out as given and
    // one that still ended at 4 would point past the data.
    ctx.groups = {{1, 2}, {3, 3}};
    ctx.pages = {{1, 3}};
    EXPECT_EQ(show(e.evaluate(ctx, 1)), "3");
}

// An aggregate is independent of the row only over the whole set. "count(name for page)" can
// differ from page to page, so it must be reported as dependent even though it is equal within one
// page.
TEST(Expressions, RowIndependence)
{
    FakeContext ctx = students();
    struct Case {
        const char *expr;
        bool independent;
    } cases[] = {{"1 + 2", true},           {"count(name for all)", true}, {"'a' + String(3)", true},
                 {"sex = 1", false},        {"GetRow()", false},           {"count(name for page)", false},
                 {"IsSelected()", false},   {"page()", false}};
    for (const Case &c : cases) {
        Expression e;
        QString err;
        ASSERT_TRUE(e.compile(c.expr, ctx, err)) << c.expr;
        EXPECT_EQ(e.isRowIndependent(), c.independent) << c.expr;
    }
}

// Each text is stored in row 1 and then searched for through its own quoted form, so quoting and
// parsing must undo each other exactly.
TEST(Expressions, UserTextQuotedAsALiteralKeepsItsMeaning)
{
    FakeContext ctx = students();
    // Unescaped, the third text would end the literal early and add '1'='1', which is true for
    // every row. "~t" would turn into a tab if its tilde were not escaped.
    const QString nasty[] = {"O'Brien", "a\"b", "x' OR '1'='1", "~'", "tilde~", "~t"};
    for (const QString &n : nasty) {
        ctx.rows[0][0] = n;
        Expression e;
        QString err;
        ASSERT_TRUE(e.compile("name = " + quoteString(n), ctx, err)) << err.toStdString();
        EXPECT_TRUE(e.isTrue(ctx, 1)) << n.toStdString();
        // Row 2 holds another name. The check on row 1 alone would also pass for a condition that
        // had become true everywhere.
        EXPECT_FALSE(e.isTrue(ctx, 2)) << n.toStdString();
    }
}

// Both functions get the same texts: normalizeSort() must give the normal form, parseSort() the
// number of keys.
TEST(SortCriteria, SplitIntoKeysAndDirections)
{
    FakeContext ctx = students();
    // Blanks separate items only outside parentheses: the long case(…) stays one key although it
    // is full of blanks, and the "name" after its "A" starts the second. A missing direction
    // becomes A, and small letters become capitals.
    struct Case {
        const char *text;
        const char *normal;
        int keys;
    } cases[] = {
        {"case(  groupname  when '超级用户' then 1 when '系统管理员' then 2 else 4) A name A",
         "case(  groupname  when '超级用户' then 1 when '系统管理员' then 2 else 4) A, name A", 2},
        {"bh A,zcj D", "bh A, zcj D", 2},
        {"zcj D bh A ", "zcj D, bh A", 2},
        {"bh", "bh A", 1},
        {"#3 D", "#3 D", 1},
        {"sex a, name d", "sex A, name D", 2},
        {"", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalizeSort(c.text), QString::fromUtf8(c.normal));
        std::vector<SortKey> keys;
        QString err;
        ASSERT_TRUE(parseSort(c.text, ctx, keys, err)) << err.toStdString();
        EXPECT_EQ(int(keys.size()), c.keys);
    }
    std::vector<SortKey> keys;
    QString err;
    ASSERT_TRUE(parseSort("zcj D, name A", ctx, keys, err));
    // zcj is the third column added, so this key can be read straight from its column.
    EXPECT_EQ(keys[0].column, 3);
    EXPECT_TRUE(keys[0].descending);
    EXPECT_EQ(keys[1].column, 1);
    EXPECT_FALSE(keys[1].descending);
    ASSERT_TRUE(parseSort("case(sex when 1 then 0 else 1) A", ctx, keys, err));
    // The vector still held two keys from the call before, so a 0 here shows that they were
    // replaced. A key that is an expression has no column and must be evaluated: row 2 has sex 0,
    // takes the else branch and gives 1.
    EXPECT_EQ(keys[0].column, 0);
    EXPECT_EQ(show(keys[0].expr.evaluate(ctx, 2)), "1");

    const char *const bad[] = {"nosuch A", "bh A, nosuch D", "case(sex A", "bh)"};
    for (const char *b : bad) {
        EXPECT_FALSE(parseSort(b, ctx, keys, err)) << b;
        // Failure must leave no keys at all, not even the good first one of "bh A, nosuch D". On
        // the first pass the vector still holds the key parsed above, so old keys must go too.
        EXPECT_TRUE(keys.empty());
    }
}

// Two nulls are equal even when their types differ, which keeps nulls together at the front. 2
// comes before 10 because numbers are not compared as text, and the text "10" against 9 gives 1,
// where comparing the characters '1' and '9' would give -1.
TEST(Values, OrderForSorting)
{
    struct Case {
        QVariant a, b;
        int expected;
    } cases[] = {
        {rt::null<int>(), 1, -1},
        {1, rt::null<int>(), 1},
        {rt::nullString(), rt::null<int>(), 0},
        {2, 10, -1},
        {2.5, 2, 1},
        {QString("b"), QString("a"), 1},
        {QString("B"), QString("a"), -1},  // by code point, case counts
        {QDate(2020, 1, 2), QDate(2020, 1, 1), 1},
        {QDateTime(QDate(2020, 1, 1), QTime(1, 0)), QDateTime(QDate(2020, 1, 1), QTime(0, 59)), 1},
        {QString("10"), 9, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compareValues(c.a, c.b), c.expected) << valueText(c.a).toStdString() << " vs " << valueText(c.b).toStdString();
}

// dwQuote() only puts a ~ before quotes and tildes and leaves the outer quotes to the caller,
// while quoteString() returns the complete literal with its quotes.
TEST(Values, ModifyQuotingEscapesQuotesAndTheEscapeCharacter)
{
    EXPECT_EQ(rt::dwQuote("O'Brien \"x\" ~"), "O~'Brien ~\"x~\" ~~");
    EXPECT_EQ(rt::dwQuote("系统维护"), "系统维护");
    EXPECT_EQ(quoteString("it's"), "'it~'s'");
}

// Comparisons of a column with a literal, IsNull of a column and Left,
// Right and String of a column against a text are judged for runs of rows
// from the stored items: row for row they answer what each row judged apart
// answers, over stored nulls, empty texts, Chinese text, whole numbers
// stored as text, int or beyond what a double holds exactly, and across the
// blocks a long run is judged in.
TEST(Expressions, ColumnConditionsJudgedByRunsAnswerAsEachRowApart)
{
    FakeContext ctx;
    ctx.addColumn("t", ValueKind::String);
    ctx.addColumn("n", ValueKind::Long);
    ctx.addColumn("d", ValueKind::Decimal);
    // One row per line: t, n, d. Several cells deliberately hold another type than their column
    // declares, such as the text "12" in n or the number 138 in t, and some hold a QVariant
    // without a type, because the judging by runs reads the stored items themselves.
    const std::vector<std::vector<QVariant>> kinds = {
        {QString("138001"), 138LL, 1.5},
        {QString(""), 0LL, 0.0},
        {rt::nullString(), rt::null<qlonglong>(), rt::null<double>()},
        {QString(), -42LL, -1.25},
        {QString("张三丰"), 9000000000000001LL, 2.0},
        {QString("13"), 1234567890123LL, QVariant(7)},
        {QString("138"), QVariant(QString("12")), QVariant(QString("2.5"))},
        {QString("ab张"), QVariant(5), QVariant()},
        {QVariant(138), QVariant(), 3LL},
        {QString("1380张"), -7LL, -0.0},
        {QString("张三138"), 138LL, 1.0},
    };
    // Repeats the 11 rows 30 times, giving 330, so that a run is long enough to be split.
    for (int i = 0; i < 30; ++i)
        ctx.rows.insert(ctx.rows.end(), kinds.begin(), kinds.end());
    // The counts go past the usual ones: 0, negative, fractional and longer than the text.
    // "Left(t, 5)" on "1380张" ends inside the two-byte 张. Only the agreement of both ways is
    // checked here; fixed answers for such functions stand in the first test.
    const char *const cases[] = {
        "IsNull(t)", "IsNull(n)", "IsNull(d)", "IsNull(t) or t = ''", "IsNull(n) and t = '138'", "t = ''",
        "t <> ''", "t >= '13'", "'13' < t", "n = 138", "n > 0", "d < 2", "d = 7",
        "Left(t, 3) = '138'", "'138' = Left(t, 3)", "Right(t, 1) = '丰'", "Left(t, 2) < '13'", "'13' < Left(t, 2)",
        "Left(t, 0) = ''", "Left(t, 4) = '1380'", "Left(t, 5) = '1380'", "Right(t, 3) = '138'", "Right(t, 4) <> '138'",
        "Left(t, -1) = ''", "Left(t, 2.9) = '13'", "Right(t, 99) >= '1'", "Left(t, 2) = '张'",
        "String(n) = '138'", "String(n) = '-42'", "String(n) <> '0'", "String(n) > '2'", "'2' > String(n)",
        "String(n) = '9000000000000001'", "String(n) = '12'", "String(n) = '5'", "String(t) = '138'",
        "String(t) <> ''", "IsNull(t) or Left(t, 3) = '138' and String(n) = '138'",
        "IsNull(d) or d >= 1 and n < 10",
    };
    const int n = ctx.rowCount();
    for (const char *text : cases) {
        const QString expr = QString::fromUtf8(text);
        Expression e;
        QString err;
        ASSERT_TRUE(e.compile(expr, ctx, err)) << text << ' ' << err.toStdString();
        // Without this check a condition that fell back to judging each row apart would be
        // compared with itself and pass.
        EXPECT_TRUE(e.judgesRuns()) << text;
        // All rows, a short run that begins on the row of nulls, a run from row 250 to 269, and
        // the last row alone.
        for (auto [first, count] : {std::pair{1, n}, {3, 5}, {250, 20}, {n, 1}}) {
            std::vector<std::uint8_t> truths(size_t(count), 7);
            e.truths(ctx, first, count, truths.data());
            for (int k = 0; k < count; ++k)
                EXPECT_EQ(truths[size_t(k)], e.isTrue(ctx, first + k) ? 1 : 0) << text << " row " << first + k;
        }
    }
}

// Text compares in the code page's order, the same order sort() uses, so a
// filter "name < '张三'" keeps exactly the rows that sort before 张三.
TEST(Expressions, TextComparesInTheSortOrderOfTheCodePage)
{
    // The order differs from Unicode, where 张 (U+5F20) comes before both 李 (U+674E) and 王
    // (U+738B). Comparing by code point would therefore fail the cases on rows 2 and 3.
    FakeContext ctx = students();
    struct Case {
        const char *expr;
        int row;
        bool expected;
    } cases[] = {
        {"name < '张三'", 2, true},    // 李 sorts before 张 (pinyin order of GB2312)
        {"name > '李四'", 1, true},
        {"name < '张三'", 3, true},    // 王 before 张
        {"name = '张三'", 1, true},
        {"name <> '张三'", 1, false},
        {"name < '李'", 4, true},      // ASCII before Chinese
    };
    for (const auto &c : cases) {
        QString err;
        Expression e;
        ASSERT_TRUE(e.compile(QString::fromUtf8(c.expr), ctx, err)) << c.expr << ": " << err.toStdString();
        EXPECT_EQ(e.isTrue(ctx, c.row), c.expected) << c.expr << " row " << c.row;
    }
}
