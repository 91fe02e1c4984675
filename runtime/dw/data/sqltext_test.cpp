#include "runtime/dw/data/sqltext.h"

#include "runtime/core/value.h"

#include <gtest/gtest.h>

using namespace rt::dw;

TEST(SqlText, PlaceholdersOutsideQuotesBecomePositional)
{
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
    EXPECT_EQ(fromTable(QStringLiteral("select fromage, b from  \"sys_user\" ")), QStringLiteral("sys_user"));
    EXPECT_EQ(fromTable(QStringLiteral("SELECT 1")), QString());
}
