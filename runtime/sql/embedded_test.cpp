// Embedded SQL on both engines: SELECT ... INTO codes, changes with
// SQLNRows, a cursor, EXECUTE IMMEDIATE, bound values and quoting.
#include "runtime/sql/embedded.h"
#include "runtime/core/value.h"
#include "runtime/sql/sql_test_support.h"

#include <gtest/gtest.h>

using rt::Transaction;
using namespace rt::sql;

namespace {

// Gives gtest readable text in its messages. A null and an empty QString both become "", so a test
// that cares about null has to check isNull() as well.
std::string s(const QString &q) { return q.toStdString(); }

class EmbeddedSql : public rt::test::EngineTest {};
VRT_ON_BOTH_ENGINES(EmbeddedSql);

} // namespace

TEST_P(EmbeddedSql, SingletonSelectCodes)
{
    // Two rows share code 'A', which gives the case with more than one row, and row 2 holds the
    // NULL name.
    ASSERT_EQ(execute(tr(), "INSERT INTO sys_code (bh, code, xh, name) VALUES (1, 'A', 1, 'x')"), 0);
    ASSERT_EQ(execute(tr(), "INSERT INTO sys_code (bh, code, xh, name) VALUES (2, 'A', 2, NULL)"), 0);
    ASSERT_EQ(execute(tr(), "INSERT INTO sys_code (bh, code, xh, name) VALUES (3, 'B', 1, 'z')"), 0);
    struct Case {
        const char *what;
        QString sql;
        Params params;
        long code;
        QString name;   // the target after the statement; "keep" = unchanged
    };
    // The column count case selects an existing row on purpose: selectInto compares the counts
    // only after it has read a row. The cases that follow an error also show that the connection
    // still answers.
    const Case cases[] = {
        {"one row", "SELECT name FROM sys_code WHERE bh = :bh", {1}, 0, "x"},
        {"no row", "SELECT name FROM sys_code WHERE bh = :bh", {99}, 100, "keep"},
        {"more than one row", "SELECT name FROM sys_code WHERE code = :code", {"A"}, -1, "keep"},
        {"an error", "SELECT name FROM no_such_table", {}, -1, "keep"},
        {"a column count that does not fit", "SELECT name, code FROM sys_code WHERE bh = 1", {}, -1, "keep"},
        {"NULL makes a null string", "SELECT name FROM sys_code WHERE bh = :bh", {2}, 0, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set afresh for each case, so a write to the target on a path that ends in 100 or -1
        // shows up as a lost "keep".
        QString name = QStringLiteral("keep");
        EXPECT_EQ(selectInto(tr(), c.sql, c.params, {name}), c.code) << s(tr().SQLErrText);
        EXPECT_EQ(tr().SQLCode, c.code);
        // Needed beside the text comparison below, which cannot tell a null string from an empty
        // one.
        EXPECT_EQ(name.isNull(), c.name.isNull());
        EXPECT_EQ(s(name), s(c.name));
        EXPECT_EQ(tr().SQLNRows, c.code == 0 ? 1 : 0);
        if (c.code == -1) {
            EXPECT_FALSE(tr().SQLErrText.isEmpty());
        }
    }
    // An error leaves the open transaction usable.
    EXPECT_EQ(execute(tr(), "UPDATE sys_code SET name = 'y' WHERE bh = 2"), 0) << s(tr().SQLErrText);
}

// Max(...) + 1 on an empty table: the running numbers of new code rows.
TEST_P(EmbeddedSql, NullResultsReachNullableTargets)
{
    // The targets start at 5, so a NULL that was skipped instead of assigned would leave the 5 and
    // fail the checks.
    QVariant v = 5;
    std::optional<long> next = 5;
    long plain = 5;
    // Max over no rows still yields one row, holding NULL. That is why the code is 0 here and not
    // 100.
    ASSERT_EQ(selectInto(tr(), "SELECT Max ( bh ) + 1 FROM pub_code", {}, {v}), 0);
    EXPECT_TRUE(rt::isNull(v));
    ASSERT_EQ(selectInto(tr(), "SELECT Max ( xh ) + 1 FROM pub_code WHERE codetype = :type", {"民族"}, {next}), 0);
    EXPECT_FALSE(next.has_value());
    ASSERT_EQ(selectInto(tr(), "SELECT Max ( bh ) FROM sys_code", {}, {plain}), 0);
    EXPECT_EQ(plain, 0);

    ASSERT_EQ(execute(tr(), "INSERT INTO pub_code ( bh , xh , codetype , codename , sfmr ) VALUES (:bh, :xh, :t, :n, '1')",
                      {1, 1, "民族", "汉族"}),
              0);
    // The row just inserted has xh 1, so the same query that gave NULL before now gives 1 + 1 = 2.
    ASSERT_EQ(selectInto(tr(), "SELECT Max ( xh ) + 1 FROM pub_code WHERE codetype = :type", {"民族"}, {next}), 0);
    EXPECT_EQ(next, 2L);
    double d = 0;
    // 512.25 is 512 plus a quarter and has an exact binary form, so rounding cannot blur the
    // comparison.
    ASSERT_EQ(execute(tr(), "INSERT INTO fb_xsxx (bh, zcj) VALUES (1, 512.25)"), 0);
    ASSERT_EQ(selectInto(tr(), "SELECT zcj FROM fb_xsxx WHERE bh = 1", {}, {d}), 0);
    EXPECT_DOUBLE_EQ(d, 512.25);
    // Code type and name are unique together.
    EXPECT_EQ(execute(tr(), "INSERT INTO pub_code ( bh , xh , codetype , codename , sfmr ) VALUES (2, 2, :t, :n, '1')",
                      {"民族", "汉族"}),
              -1);
}

TEST_P(EmbeddedSql, ChangesCountTheirRows)
{
    struct Case {
        const char *what;
        QString sql;
        Params params;
        long code, rows;
    };
    // The order matters, as the cases share one database: "delete some" takes the two rows above
    // 3, and the same statement then finds none and answers 100. The first update counts 5 rows
    // because it has no WHERE.
    const Case cases[] = {
        {"update every row", "UPDATE fb_kskm SET zwm = :z", {"语文"}, 0, 5},
        {"update by key", "UPDATE fb_kskm SET zwm = :z WHERE bh = :bh", {"数学", 2}, 0, 1},
        {"update nothing", "UPDATE sys_user SET password = :p WHERE username = :u", {"x", "nobody"}, 100, 0},
        {"delete some", "DELETE FROM fb_tiao WHERE bh > :n", {3}, 0, 2},
        {"delete nothing", "DELETE FROM fb_tiao WHERE bh > :n", {3}, 100, 0},
        {"a refused insert", "INSERT INTO fb_kskm (bh, ywm, zwm) VALUES (:bh, 'x', 'y')", {1}, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(execute(tr(), c.sql, c.params), c.code) << s(tr().SQLErrText);
        EXPECT_EQ(tr().SQLNRows, c.rows);
    }
}

TEST_P(EmbeddedSql, CursorOverTheNavigationTable)
{
    Cursor cur(tr(), "SELECT groupname , itemname , images , iconid , objectname , objecttype , parm , dwname "
                     "FROM sys_menu WHERE show ='T' ORDER BY bh ASC");
    QString tmp;
    // The cursor is checked for being open before anything is read, so one variable can stand in
    // for all eight targets.
    EXPECT_EQ(cur.fetch({tmp, tmp, tmp, tmp, tmp, tmp, tmp, tmp}), -1);   // not open yet
    ASSERT_EQ(cur.open(), 0) << s(tr().SQLErrText);
    QStringList objects;
    QStringList groups;
    QString groupname, itemname, images, objectname, objecttype, parm, dwname;
    long iconid = 0;
    // The loop stops on any code but 0, so the check for 100 after it is what separates a normal
    // end from an error.
    while (cur.fetch({groupname, itemname, images, iconid, objectname, objecttype, parm, dwname}) == 0) {
        EXPECT_EQ(tr().SQLNRows, 1);
        // A row without a dwname gives a name ending in a slash, such as "w_login/", which is the
        // form the list below uses.
        objects << objectname + u'/' + dwname;
        // Only a change from the previous row adds a name. A group whose rows were not next to
        // each other in bh order would appear twice and fail the comparison with the four names.
        if (groups.isEmpty() || groups.last() != groupname)
            groups << groupname;
        EXPECT_FALSE(images.trimmed().isEmpty());
        EXPECT_TRUE(objecttype == QLatin1String("U") || objecttype == QLatin1String("W"));
    }
    EXPECT_EQ(tr().SQLCode, 100);
    EXPECT_EQ(cur.close(), 0);
    EXPECT_EQ(cur.fetch({groupname, itemname, images, iconid, objectname, objecttype, parm, dwname}), -1);

    EXPECT_EQ(groups, (QStringList{"学生管理", "分班管理", "分班报表", "系统维护"}));
    // Every window and work object that only the navigation reaches.
    for (const char *o : {"w_update_menu/", "w_backupdatabase/", "w_restoredatabase/", "w_clean_data/", "w_setup_class/",
                          "w_setup_kskm/", "w_setup_sort/", "w_setup_tiao/", "w_varn_guide/", "uo_report/",
                          "uo_varn_xsxx/dw_varn_xsxx", "uo_varn_report/dw_varn_report", "uo_varn_report/dw_report_bjhmc",
                          "w_user_manager/", "w_change_password/", "w_code_brow/", "w_login/", "w_about/"})
        EXPECT_TRUE(objects.contains(QString::fromUtf8(o))) << o;

    // The role rule's row, and the re-login row that shows the change-password button.
    QString obj;
    // The 0 also proves that the pair of group and item names exactly one row, since two would
    // give -1.
    ASSERT_EQ(selectInto(tr(), "SELECT objectname FROM sys_menu WHERE groupname = :g AND itemname = :i",
                         {"系统维护", "用户管理"}, {obj}),
              0);
    EXPECT_EQ(s(obj), "w_user_manager");
    ASSERT_EQ(selectInto(tr(), "SELECT parm FROM sys_menu WHERE objectname = 'w_login'", {}, {obj}), 0);
    EXPECT_EQ(s(obj), "1");
}

TEST_P(EmbeddedSql, ReopenedCursorStartsAgainAndEmptyCursorEnds)
{
    // One cursor object serves both runs; each open binds its own value for :low.
    Cursor cur(tr(), "SELECT bh FROM fb_kskm WHERE bh >= :low ORDER BY bh");
    long bh = 0;
    ASSERT_EQ(cur.open({4}), 0);
    // The refused open does not disturb the running result: the fetch after it still gets the
    // first row, 4.
    EXPECT_EQ(cur.open({4}), -1);   // already open
    EXPECT_EQ(cur.fetch({bh}), 0);
    EXPECT_EQ(bh, 4);
    ASSERT_EQ(cur.close(), 0);
    ASSERT_EQ(cur.open({9}), 0);
    // No row has bh 9 or more, so the first fetch already ends the cursor, and bh keeps the 4 from
    // the earlier run.
    EXPECT_EQ(cur.fetch({bh}), 100);
    EXPECT_EQ(bh, 4);
    // Reaching 100 does not close the cursor, so this close succeeds and only the second one is
    // refused.
    EXPECT_EQ(cur.close(), 0);
    EXPECT_EQ(cur.close(), -1);
}

// What users type travels as a bound value and comes back unchanged.
TEST_P(EmbeddedSql, ValuesWithQuotesAndSemicolons)
{
    // Each text would change the statement, or match differently, if it were read as SQL or as a
    // pattern. The last one checks that a leading blank survives. The texts differ from each
    // other, so the lookup by codetype finds one row each time.
    const QString values[] = {
        "O'Brien; DROP TABLE sys_user; --", "'", "''", "a\\b", "\"quoted\"", "张三'; DELETE FROM fb_kskm;", "%_*?", " lead",
    };
    int bh = 0;
    for (const QString &v : values) {
        SCOPED_TRACE(s(v));
        ++bh;
        ASSERT_EQ(execute(tr(), "INSERT INTO pub_code (bh, xh, codetype, codename) VALUES (:bh, 1, :t, :n)", {bh, v, v}), 0)
            << s(tr().SQLErrText);
        QString back;
        ASSERT_EQ(selectInto(tr(), "SELECT codename FROM pub_code WHERE codetype = :t", {v}, {back}), 0)
            << s(tr().SQLErrText);
        EXPECT_EQ(s(back), s(v));
        // A statement that has to be text keeps the value a value.
        ASSERT_EQ(executeImmediate(tr(), QStringLiteral("UPDATE pub_code SET codename = %1 WHERE bh = %2;")
                                             .arg(quoteLiteral(v + v))
                                             .arg(bh)),
                  0)
            << s(tr().SQLErrText);
        // For the value of a single quote, v + v is two quotes; quoteLiteral sends six, and two
        // come back.
        ASSERT_EQ(selectInto(tr(), "SELECT codename FROM pub_code WHERE bh = :bh", {bh}, {back}), 0);
        EXPECT_EQ(s(back), s(v + v));
    }
    // Starting from -1 shows that the 0 was read from the database. That sys_user can still be
    // counted, and that fb_kskm keeps its 5 rows, shows that the DROP and DELETE inside the values
    // never ran.
    long n = -1;
    ASSERT_EQ(selectInto(tr(), "SELECT count(*) FROM sys_user", {}, {n}), 0);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(selectInto(tr(), "SELECT count(*) FROM fb_kskm", {}, {n}), 0);
    EXPECT_EQ(n, 5);
}

TEST_P(EmbeddedSql, ExecuteImmediateAndPreparedStatements)
{
    struct Case {
        QString text;
        long code;
    };
    // These cover a trailing semicolon, blanks around it, leading blanks and no semicolon. The
    // lone ";" is trimmed to an empty text, which is expected to fail.
    const Case cases[] = {
        {"DELETE FROM fb_xsxx;", 100},   // nothing to delete
        {"DELETE FROM fb_kskm ;  ", 0},
        {"  DELETE FROM fb_tiao", 0},
        {"DELETE FROM no_such_table;", -1},
        {";", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(s(c.text));
        EXPECT_EQ(executeImmediate(tr(), c.text), c.code) << s(tr().SQLErrText);
    }
    EXPECT_EQ(s(immediateText("DELETE FROM fb_xsxx;;\n")), "DELETE FROM fb_xsxx");
    // The text goes to the server as it stands: a second statement in it is
    // refused, whatever the first one is, and nothing of it runs.
    ASSERT_EQ(execute(tr(), "INSERT INTO fb_tiao (bh) VALUES (1)"), 0) << s(tr().SQLErrText);
    EXPECT_EQ(executeImmediate(tr(), "DELETE FROM fb_tiao; DELETE FROM fb_bjs"), -1);
    // Here the second statement would change nothing, yet the whole text is refused as well.
    EXPECT_EQ(executeImmediate(tr(), "UPDATE fb_tiao SET bh = 2 WHERE bh = 1; SELECT 1"), -1);
    // One row with bh 1 proves both halves: the DELETE would have removed it and the UPDATE would
    // have made it 2.
    long tiao = 0;
    ASSERT_EQ(selectInto(tr(), "SELECT count(*) FROM fb_tiao WHERE bh = 1", {}, {tiao}), 0);
    EXPECT_EQ(tiao, 1);
    if (isPg()) {
        // Statements the server does not prepare run unprepared, inside the
        // open transaction.
        EXPECT_EQ(executeImmediate(tr(), "LOCK TABLE fb_xsxx IN SHARE ROW EXCLUSIVE MODE;"), 0) << s(tr().SQLErrText);
        // In PostgreSQL, SET LOCAL lasts until the transaction ends, so the setting does not reach
        // later tests.
        EXPECT_EQ(executeImmediate(tr(), "SET LOCAL lock_timeout = '2s'"), 0) << s(tr().SQLErrText);
        EXPECT_TRUE(tr().inTransaction());
        EXPECT_EQ(execute(tr(), "LOCK TABLE fb_xsxx IN SHARE ROW EXCLUSIVE MODE"), -1);   // the prepared path refuses it
        EXPECT_EQ(executeImmediate(tr(), "DELETE FROM fb_tiao"), 0) << s(tr().SQLErrText);   // the transaction goes on
    }

    // One prepared statement is run with new values each time; the loop stores the pairs (1,4),
    // (2,3), (3,2) and (4,1).
    Statement ins(tr(), "INSERT INTO fb_bzrcq (fzbh, bjbh) VALUES (?, ?)");
    ASSERT_TRUE(ins.isPrepared()) << s(tr().SQLErrText);
    for (int g = 1; g <= 4; ++g)
        EXPECT_EQ(ins.execute({g, 5 - g}), 0) << s(tr().SQLErrText);
    // Both numbers are already in use, fzbh 1 in the pair (1,4) and bjbh 1 in (4,1).
    EXPECT_EQ(ins.execute({1, 1}), -1);   // the key is taken
    long b = 0;
    // Group 3 was stored with 5 - 3 = 2. The "?" form of placeholder is bound by position like the
    // named one.
    ASSERT_EQ(selectInto(tr(), "SELECT bjbh FROM fb_bzrcq WHERE fzbh = ?", {3}, {b}), 0);
    EXPECT_EQ(b, 2);
    // The prepare fails in the constructor, so the execute below is answered by the isPrepared
    // guard and sends nothing.
    Statement bad(tr(), "INSERT INTO nowhere VALUES (?)");
    EXPECT_FALSE(bad.isPrepared());
    EXPECT_EQ(bad.execute({1}), -1);
}

// A plain TEST, since quoteLiteral works on text alone and needs no engine.
TEST(EmbeddedSqlText, QuoteLiteral)
{
    struct Case {
        QString in, out;
    };
    // Two quotes become four by doubling and six with the outer pair; the empty text keeps just
    // the outer pair.
    const Case cases[] = {
        {"", "''"}, {"abc", "'abc'"}, {"it's", "'it''s'"}, {"''", "''''''"}, {"a;b", "'a;b'"}, {"张'三", "'张''三'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(s(quoteLiteral(c.in)), s(c.out));
}
