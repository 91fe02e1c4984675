/*
 * Checks the SQL text helpers on literal statements, comparing the whole resulting text, so a
 * changed space or quote fails as well. The cases centre on text that looks like a placeholder, a
 * mark or a FROM but sits inside quotes, comments, brackets or a longer word.
 */
#include "runtime/dw/data/sqltext.h"

#include "runtime/core/value.h"

#include <gtest/gtest.h>

using namespace rt::dw;

TEST(SqlText, PlaceholdersOutsideQuotesBecomePositional)
{
    // The second case repeats :a to pin that names come back per occurrence, not once per name.
    // The fourth has :c in a line comment, which must end at the line break for :d to be found.
    const struct {
        const char *in;
        const char *out;
        QStringList names;
    } cases[] = {
        {"SELECT a FROM t WHERE code = :ls_code", "SELECT a FROM t WHERE code = ?", {"ls_code"}},
        {"SELECT ':x' FROM t WHERE a = :a AND b = :b OR c = :a", "SELECT ':x' FROM t WHERE a = ? AND b = ? OR c = ?",
         {"a", "b", "a"}},
        {"SELECT x::text FROM t", "SELECT x::text FROM t", {}},
        {"SELECT \"a:b\" FROM t -- :c\nWHERE d = :d", "SELECT \"a:b\" FROM t -- :c\nWHERE d = ?", {"d"}},
        {"SELECT 'it''s :no' FROM t WHERE e=:e", "SELECT 'it''s :no' FROM t WHERE e=?", {"e"}},
        {"SELECT a FROM t WHERE b = ':' || :z", "SELECT a FROM t WHERE b = ':' || ?", {"z"}},
    };
    for (const auto &c : cases) {
        QStringList names;
        EXPECT_EQ(positionalPlaceholders(QString::fromUtf8(c.in), names), QString::fromUtf8(c.out));
        EXPECT_EQ(names, c.names) << c.in;
    }
}

TEST(SqlText, StatementWithValuesQuotesText)
{
    // Three values meet four question marks; the one in quotes must take none, so 7 lands on k.
    const QString s = statementWithValues(QStringLiteral("UPDATE t SET a = ?, b = ? WHERE k = ? AND c = '?'"),
                                          {QStringLiteral("O'Neil"), rt::null<qlonglong>(), 7});
    EXPECT_EQ(s, QStringLiteral("UPDATE t SET a = 'O''Neil', b = NULL WHERE k = 7 AND c = '?'"));
}

TEST(SqlText, NamesOfTablesAndColumns)
{
    EXPECT_EQ(dbColumnName(QStringLiteral("sys_user.username")), QStringLiteral("username"));
    EXPECT_EQ(dbColumnName(QStringLiteral("bh")), QStringLiteral("bh"));
    EXPECT_EQ(dbTableName(QStringLiteral("sys_user.username")), QStringLiteral("sys_user"));
    EXPECT_EQ(dbTableName(QStringLiteral("bh")), QString());
    EXPECT_EQ(fromTable(QStringLiteral("SELECT a FROM fb_xsxx WHERE x = 'from y'")), QStringLiteral("fb_xsxx"));
    // "fromage" comes first and must be passed over; the two spaces and the quotes around the
    // table name must go.
    EXPECT_EQ(fromTable(QStringLiteral("select fromage, b from  \"sys_user\" ")), QStringLiteral("sys_user"));
    EXPECT_EQ(fromTable(QStringLiteral("SELECT 1")), QString());
}

TEST(SqlText, AValueReadAfterTheLastOneGoesBeforeTheSelectsOwnFrom)
{
    // The space before the comma in the results is the one that stood before FROM. The last two
    // cases have no FROM outside brackets and expect an empty text.
    const struct {
        const char *select, *read;
    } cases[] = {
        {"SELECT a, b FROM t", "SELECT a, b , x FROM t"},
        {"select a from t where b = 1", "select a , x from t where b = 1"},
        {"SELECT a, (SELECT MAX(b) FROM u) FROM t", "SELECT a, (SELECT MAX(b) FROM u) , x FROM t"},
        {"SELECT 'from', \"from\" /* from */ FROM t", "SELECT 'from', \"from\" /* from */ , x FROM t"},
        {"SELECT a -- from\n, fromage, a.from_x\nFROM t", "SELECT a -- from\n, fromage, a.from_x\n, x FROM t"},
        {"SELECT a\nFROM(t)", "SELECT a\n, x FROM(t)"},
        {"SELECT 1", ""},
        {"SELECT (a FROM", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withValueRead(QString::fromUtf8(c.select), QStringLiteral("x")), QString::fromUtf8(c.read)) << c.select;
}
