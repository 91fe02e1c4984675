// Filters and finds judged on the stored values must answer exactly what the
// expression evaluator answers for the same text.
#include "runtime/dw/data/fastpred.h"

#include "runtime/dw/datastore.h"

#include <gtest/gtest.h>

using rt::DataStore;
using rt::DWBuffer;
using rt::dw::FastPredicate;

namespace {

// The order of the columns is relied on elsewhere: the tab-separated fields of kRows fill them by
// position, `#2` in an expression means sex, and the type list handed to compile() repeats them
// one for one. A column added or moved here has to be changed there too.
const char *const kDef = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=char(10) name=code dbname="code" )
 column=(type=long name=sex dbname="sex" )
 column=(type=decimal(2) name=zcj dbname="zcj" )
 column=(type=char(20) name=name dbname="name" )
 column=(type=date name=born dbname="born" ) )
)";

// code, sex, zcj, name, born; empty fields are null (G's name is made
// an empty text below)
const char *const kRows = "A\t1\t90.5\t张三\t2008-01-02\n"
                          "B\t0\t80\tabc\t\n"
                          "C\t\t90.5\tAbc\t2008-01-03\n"
                          "D\t1\t\t\t\n"
                          "E\t0\t-3\tab\t2007-12-31\n"
                          "F\t1\t100\t0\t\n"
                          "G\t1\t0\tx\t\n";

// Strings the code of each row together in buffer order, so comparing two results checks which
// rows are there and also their sequence.
QString codes(DataStore &ds, DWBuffer b = DWBuffer::Primary)
{
    QString s;
    // Each buffer has its own count and its rows are numbered from 1, hence the loop runs up to
    // and including n.
    const long n = b == DWBuffer::Primary ? ds.rowCount() : ds.filteredCount();
    for (long r = 1; r <= n; ++r)
        s += ds.getItemString(r, "code", b);
    return s;
}

struct Judged {
    // The codes of the rows that pass, a bar, then the codes of the rows filtered out.
    QString shown;
    // Row numbers answered by six finds, four on the full list and then two on the filtered one;
    // the order matters because the lists are compared as a whole.
    QList<long> finds;
};

// Finds over the whole list and over what a filter leaves, then the list
// filtered by `expr`; B, E and G are selected.
Judged judge(const QString &expr)
{
    // A new store for each call, so that neither the filter nor the selection of one run can
    // colour the next.
    DataStore ds;
    EXPECT_EQ(ds.create(QString::fromUtf8(kDef)), 1);
    EXPECT_GT(ds.importString(QString::fromUtf8(kRows)), 0);
    // Row 7 is G only while no filter has run, so this and the selection below come before the
    // first filter().
    EXPECT_EQ(ds.setItem(7, "name", QString(QLatin1String(""))), 1);
    for (long r : {2, 5, 7})
        ds.selectRow(r, true);
    Judged j;
    // Two of the ranges start after they end, so finds are compared in both directions, over the
    // whole list and over a stretch of it.
    for (auto [s, e] : {std::pair{1L, 7L}, {7L, 1L}, {3L, 6L}, {4L, 2L}})
        j.finds << ds.find(expr, s, e);
    // Takes out A and E, leaving B, C, D, F, G as rows 1 to 5. Finds must then go by the new
    // numbers: for `sex = 1` the first match is D, now row 3 instead of 4.
    EXPECT_EQ(ds.setFilter("code <> 'A' and code <> 'E'"), 1);
    EXPECT_EQ(ds.filter(), 1);
    for (auto [s, e] : {std::pair{1L, 5L}, {5L, 1L}})
        j.finds << ds.find(expr, s, e);
    EXPECT_EQ(ds.setFilter(expr), 1) << expr.toStdString();
    EXPECT_EQ(ds.filter(), 1);
    // With both buffers recorded, a row that is lost, doubled or put on the wrong side changes the
    // text.
    j.shown = codes(ds) + u'|' + codes(ds, DWBuffer::Filter);
    return j;
}

} // namespace

TEST(FastPredicate, AnswersAsTheEvaluator)
{
    // Examples of what the data tells apart: `sex <> 1` passes B and E but not C, whose sex is
    // null; `sex = 1 and code = 'A' or code = 'E'` passes A and E, while grouping the OR first
    // would lose E, whose sex is 0.
    const struct {
        const char *expr;
        // Checked on its own, because an expression that quietly fell back to the evaluator would
        // still give equal answers.
        bool shortcut;   // judged without the evaluator
    } cases[] = {
        {"sex = 1", true},
        {"sex=0", true},
        {"sex <> 1", true},
        {"sex != 1", true},
        {"zcj > 85", true},
        {"zcj >= 90.5", true},
        {"zcj < 0", true},
        {"-3 = zcj", true},
        {"85 < zcj", true},
        {"sex = '1'", true},
        {"sex = '1.0'", true},
        {"code = 'C'", true},
        {"name = 'abc'", true},
        {"name > 'Abc'", true},
        {"name <= 'ab'", true},
        {"name = '张三'", true},
        {"name = \"0\"", true},
        {"sex = 1 AND zcj > 90", true},
        {"sex = 0 OR zcj = 100", true},
        {"(sex = 1 OR sex = 0) AND name <> 'abc'", true},
        {"sex = 1 and code = 'A' or code = 'E'", true},
        {"code = 'A' OR code = 'B' AND sex = 1", true},
        {"SEX = 1", true},
        {"#2 = 0", true},
        // nulls, empty texts, the selection
        {"IsNull(zcj)", true},
        {"isnull(sex) or sex = 0", true},
        {"IsNull(name) OR name = ''", true},
        {"IsNull(code)", true},
        {"(IsNull(zcj))", true},
        {"IsSelected()", true},
        {"isselected() and sex = 1", true},
        {"IsSelected() or IsNull(zcj)", true},
        {"isselected() or IsSelected() and sex = 1", true},
        {"IsSelected() and (sex = 1 or IsNull(sex))", true},
        // text functions on a text column, read in place
        {"Left(name, 2) = 'ab'", true},
        {"'ab' = Left(name, 2)", true},
        {"left(name, 0) = ''", true},
        {"Left(name, -1) = ''", true},
        {"Left(name, 2.9) = 'ab'", true},
        {"Left(name, 99) = 'abc'", true},
        {"Right(name, 1) = 'c'", true},
        {"Right(name, 2) >= 'b'", true},
        {"Left(name, 2) = '张'", true},
        {"Left(name, 1) = ''", true},
        {"Right(name, 2) = '三'", true},
        {"Left(name, 2) <> 'ab'", true},
        // String() of a text or whole-number column
        {"String(code) = 'C'", true},
        {"String(name) < 'b'", true},
        {"String(sex) = '1'", true},
        {"String(sex) <> '0'", true},
        {"String(sex) = '01'", true},
        {"String(sex) = '1.0'", true},
        {"String(sex) = ''", true},
        {"Left(name, 2) = 'ab' and (IsNull(zcj) or String(sex) = '0')", true},
        // left to the evaluator
        {"NOT sex = 1", false},
        {"NOT IsNull(name)", false},
        {"IsNull(born)", false},
        {"IsNull(zcj) = 1", false},
        {"Left(name, 99) = name", false},
        {"Left(sex, 1) = '1'", false},
        {"Left(name, 2) = 1", false},
        {"Mid(name, 1, 2) = 'ab'", false},
        {"String(sex) > '0'", false},
        {"String(zcj) = '90.5'", false},
        {"String(sex, '0.0') = '1.0'", false},
        {"sex[-1] = 1", false},
        {"sex = 1 + 0", false},
        {"zcj > sex", false},
        {"name = 1", false},
        {"sex = 'x'", false},
        {"born > '2008-01-01'", false},
        {"name = 'a~'b'", false},
        {"sex", false},
    };
    for (const auto &c : cases) {
        const QString expr = QString::fromUtf8(c.expr);
        // The switch is static and so shared by every store; it has to be set before judge() runs.
        // It is on whenever the ASSERT below can leave the test, and on again after each case.
        FastPredicate::setEnabled(true);
        {
            DataStore ds;
            ASSERT_EQ(ds.create(QString::fromUtf8(kDef)), 1);
            std::vector<rt::dw::DataColumn> cols;
            // Same order as in kDef, since the 1-based answer of columnIndex() picks from this
            // list: sex is 2, the long. The types decide cases such as `sex = 'x'`, which must be
            // refused.
            for (const char *t : {"char(10)", "long", "decimal(2)", "char(20)", "date"})
                cols.push_back({QString(), rt::dw::ColType::fromText(QString::fromLatin1(t)), QVariant()});
            FastPredicate p;
            EXPECT_EQ(p.compile(expr, [&](const QString &n) { return ds.columnIndex(n); }, cols), c.shortcut) << c.expr;
        }
        const Judged fast = judge(expr);
        FastPredicate::setEnabled(false);
        // The evaluator's answers serve as the reference.
        const Judged slow = judge(expr);
        FastPredicate::setEnabled(true);
        EXPECT_EQ(fast.shown, slow.shown) << c.expr;
        EXPECT_EQ(fast.finds, slow.finds) << c.expr;
    }
}

// 20,000 nested parentheses crashed the shortcut's parser; both parsers now
// stop at the same depth and the find answers an error instead.
TEST(FastPredicate, DeepNestingIsRefusedNotFollowed)
{
    DataStore ds;
    ASSERT_EQ(ds.create(QString::fromUtf8(kDef)), 1);
    ASSERT_GT(ds.importString(QString::fromUtf8(kRows)), 0);
    const int n = 20000;
    const QString deep = QString(n, u'(') + QStringLiteral("sex = 1") + QString(n, u')');
    // Below 0 is an error, whereas 0 would only say that no row matched.
    EXPECT_LT(ds.find(deep, 1, 6), 0);
    FastPredicate p;
    EXPECT_FALSE(p.compile(deep, [](const QString &) { return 2; }, {}));
    // Within the limit both still answer.
    const QString nested = QString(50, u'(') + QStringLiteral("sex = 1") + QString(50, u')');
    // Row 1 is A, whose sex is 1, so 50 levels must still find it.
    EXPECT_EQ(ds.find(nested, 1, 6), 1);
}
