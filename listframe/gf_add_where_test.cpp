// Adding a condition to a SELECT: the clauses found as SQL words, the text
// sent for each kind of SELECT, and the round trip through a DataWindow
// (accepted, refused and put back, quotes kept, nothing read for an empty
// condition).
#include "listframe/gf_add_where.h"

#include "listframe/listframe_test_support.h"
#include "runtime/dw/datastore.h"

#include <gtest/gtest.h>

namespace {

// ---- the clauses ------------------------------------------------------------

struct ClauseCase {
    const char *select;
    int where, groupBy, orderBy;
};

class Clauses : public ::testing::TestWithParam<ClauseCase> {};

TEST_P(Clauses, AreFoundAsWordsAtTheTopLevel)
{
    const ClauseCase &c = GetParam();
    const SqlClauses found = gf_sql_clauses(QString::fromUtf8(c.select));
    EXPECT_EQ(found.where, c.where) << c.select;
    EXPECT_EQ(found.groupBy, c.groupBy) << c.select;
    EXPECT_EQ(found.orderBy, c.orderBy) << c.select;
}

INSTANTIATE_TEST_SUITE_P(
    Select, Clauses,
    ::testing::Values(
        ClauseCase{"SELECT a FROM t", -1, -1, -1},
        ClauseCase{"SELECT a FROM t WHERE b = 2 ORDER BY a", 16, -1, 28},
        ClauseCase{"select a from t where b = 2 group by a order by a", 16, 28, 39},
        // any white space around and between the words
        ClauseCase{"SELECT a FROM t\nWHERE b = 2\tORDER\n  BY a", 16, -1, 28},
        // letters inside names are names
        ClauseCase{"SELECT somewhere, orderby, group_by FROM t", -1, -1, -1},
        ClauseCase{"SELECT a FROM t_where WHERE wherefore = 1", 22, -1, -1},
        // qualified names
        ClauseCase{"SELECT t.where FROM t", -1, -1, -1},
        // quoted texts and names, comments
        ClauseCase{"SELECT a FROM t WHERE c = ' where x order by y' ORDER BY a", 16, -1, 48},
        ClauseCase{"SELECT \"order by\" FROM t", -1, -1, -1},
        ClauseCase{"SELECT a FROM t WHERE c = 'it''s where' ", 16, -1, -1},
        ClauseCase{"SELECT a -- where\nFROM t /* order by a */", -1, -1, -1},
        // subqueries
        ClauseCase{"SELECT a FROM t WHERE a IN (SELECT a FROM u WHERE b = 1 ORDER BY a)", 16, -1, -1},
        ClauseCase{"SELECT a FROM (SELECT a FROM t WHERE b = 1) x GROUP BY a", -1, 46, -1},
        // ORDER without BY is no clause
        ClauseCase{"SELECT a FROM t WHERE order_no = 1", 16, -1, -1}));

// ---- the SELECT sent ----------------------------------------------------------

struct AddCase {
    const char *before;
    const char *condition;
    const char *sent;
};

class AddWhereText : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddWhereText, PutsBothConditionsInParenthesesInFrontOfTheTail)
{
    const AddCase &c = GetParam();
    EXPECT_EQ(gf_add_where_select(QString::fromUtf8(c.before), QString::fromUtf8(c.condition)), QString::fromUtf8(c.sent));
}

INSTANTIATE_TEST_SUITE_P(
    Select, AddWhereText,
    ::testing::Values(
        AddCase{"SELECT a FROM t", "x = 1", "SELECT a FROM t WHERE (x = 1)"},
        // the blank in front of ORDER BY stands before AND and before ORDER BY
        AddCase{"SELECT a FROM t where b = 2 ORDER BY a", "x = 1", "SELECT a FROM t WHERE (b = 2)  AND (x = 1) ORDER BY a"},
        // an OR in the old condition keeps its meaning; the rest keeps its case
        AddCase{"select a from t where a = 1 or b = 2", "x = 1", "select a from t WHERE (a = 1 or b = 2) AND (x = 1)"},
        AddCase{"SELECT a, count(*) FROM t GROUP BY a", "x = 1", "SELECT a, count(*) FROM t  WHERE (x = 1) GROUP BY a"},
        AddCase{"SELECT a, count(*) FROM t GROUP BY a ORDER BY a", "x = 1",
                "SELECT a, count(*) FROM t  WHERE (x = 1) GROUP BY a ORDER BY a"},
        // an OR in the new condition keeps its meaning too
        AddCase{"SELECT a FROM t WHERE b = 2", "x = 1 or x = 2", "SELECT a FROM t WHERE (b = 2) AND (x = 1 or x = 2)"},
        // a WHERE after a line break or a tab is the same clause
        AddCase{"SELECT a FROM t\nWHERE b = 2", "x = 1", "SELECT a FROM t\nWHERE (b = 2) AND (x = 1)"},
        AddCase{"SELECT a FROM t\twhere\tb = 2\nORDER BY a", "x = 1", "SELECT a FROM t\tWHERE\t(b = 2)\n AND (x = 1)\nORDER BY a"},
        // a where inside a name, a text or a subquery is not the clause
        AddCase{"SELECT somewhere FROM t", "x = 1", "SELECT somewhere FROM t WHERE (x = 1)"},
        AddCase{"SELECT a FROM t WHERE c = 'a where b order by c'", "x = 1",
                "SELECT a FROM t WHERE (c = 'a where b order by c') AND (x = 1)"},
        AddCase{"SELECT a FROM t WHERE a IN (SELECT a FROM u ORDER BY a) ORDER BY a", "x = 1",
                "SELECT a FROM t WHERE (a IN (SELECT a FROM u ORDER BY a))  AND (x = 1) ORDER BY a"},
        AddCase{"SELECT a FROM (SELECT a FROM t WHERE b = 1) x", "x.a = 1", "SELECT a FROM (SELECT a FROM t WHERE b = 1) x WHERE (x.a = 1)"}));

// ---- through a DataWindow -------------------------------------------------------

class AddWhere : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        ds.setTransObject(&sqlca);
    }
    // A data store over t with the SELECT given, and the columns it returns.
    void load(const QString &select)
    {
        ASSERT_EQ(ds.create(listtest::gridOverT(select)), 1);
        ds.setTransObject(&sqlca);
    }
    QString select() { return ds.describe(QStringLiteral("DataWindow.Table.Select")); }
    listtest::Database db;
    rt::DataStore ds;
};

TEST_F(AddWhere, TheEngineTakesTheNewSelectAndTheRetrieveIsNarrowed)
{
    load(QStringLiteral("SELECT t.a, t.b, t.c FROM t WHERE t.b = 1 OR t.a = 2 ORDER BY t.a DESC"));
    EXPECT_EQ(gf_add_where(&ds, QStringLiteral("t.a < 4")), 1);
    EXPECT_EQ(select(), QStringLiteral("SELECT t.a, t.b, t.c FROM t WHERE (t.b = 1 OR t.a = 2)  AND (t.a < 4) ORDER BY t.a DESC"));
    ASSERT_EQ(ds.retrieve(), 3);
    // Without the brackets the OR would have let row 5 through.
    EXPECT_EQ(ds.getItemNumber(1, QStringLiteral("a")), 3);
    EXPECT_EQ(ds.getItemNumber(2, QStringLiteral("a")), 2);
    EXPECT_EQ(ds.getItemNumber(3, QStringLiteral("a")), 1);
}

TEST_F(AddWhere, QuotesAndTildesOfTheConditionReachTheSelectUnchanged)
{
    ASSERT_TRUE(db.run({QStringLiteral("INSERT INTO t (a, b, c) VALUES (9, 0, 'it''s \"~q')")}));
    load(QStringLiteral("SELECT t.a, t.b, t.c FROM t"));
    const QString condition = QStringLiteral("t.c = 'it''s \"~q'");
    EXPECT_EQ(gf_add_where(&ds, condition), 1);
    EXPECT_EQ(select(), QStringLiteral("SELECT t.a, t.b, t.c FROM t WHERE (") + condition + QLatin1Char(')'));
    ASSERT_EQ(ds.retrieve(), 1);
    EXPECT_EQ(ds.getItemNumber(1, QStringLiteral("a")), 9);
}

TEST_F(AddWhere, ARefusedSelectIsPutBackAndAnswersMinusOne)
{
    const QString before = QStringLiteral("SELECT t.a, t.b, t.c FROM t WHERE t.b = 1");
    load(before);
    EXPECT_EQ(gf_add_where(&ds, QStringLiteral("no_such_column = 1")), -1);
    EXPECT_EQ(select(), before);
    EXPECT_EQ(ds.retrieve(), 3);
}

TEST_F(AddWhere, AnEmptyOrNullConditionReadsAndChangesNothing)
{
    load(QStringLiteral("SELECT t.a, t.b, t.c FROM t"));
    rt::test::setDwTrace(true);
    EXPECT_EQ(gf_add_where(&ds, QString()), 1);
    EXPECT_EQ(gf_add_where(&ds, QStringLiteral("")), 1);
    EXPECT_TRUE(rt::test::dwTrace().isEmpty());
    rt::test::setDwTrace(false);
    EXPECT_EQ(select(), QStringLiteral("SELECT t.a, t.b, t.c FROM t"));
}

TEST_F(AddWhere, ANullDataWindowIsTheNullObjectError)
{
    EXPECT_EQ(gf_add_where(nullptr, QString()), 1);
    EXPECT_THROW(gf_add_where(nullptr, QStringLiteral("x = 1")), rt::RuntimeError);
}

TEST_F(AddWhere, OtherLibrariesReachItByName)
{
    load(QStringLiteral("SELECT t.a, t.b, t.c FROM t"));
    rt::Args args{QVariant::fromValue<QObject *>(&ds), QStringLiteral("t.a = 4")};
    EXPECT_EQ(rt::callGlobal(QStringLiteral("gf_add_where"), args).toInt(), 1);
    EXPECT_EQ(ds.retrieve(), 1);
    rt::Args refused{QVariant::fromValue<QObject *>(&ds), QStringLiteral("nothing here")};
    EXPECT_EQ(rt::callGlobal(QStringLiteral("gf_add_where"), refused).toInt(), -1);
}

} // namespace
