// What a statement written for both engines becomes on PostgreSQL: LIKE
// as ILIKE under the collation "C", nothing else touched.
#include "runtime/sql/postgrestext.h"

#include <gtest/gtest.h>

// The first rows have a LIKE that must change, the later ones mostly text that must come out byte
// for byte. A pattern that starts with a name or a call (b || '%', lower(b)) becomes ILIKE without
// a collation, since the name uses up the pattern flag before any literal comes.
TEST(ForPostgres, LikeIgnoresTheCaseOfLatinLettersAndNothingElseChanges)
{
    // Each row is a statement and the exact text expected, spacing included. In the E'x\'%' row
    // the escaped quote does not end the literal, so the collation has to land after the last
    // quote; in the row never closed the LIKE still changes, but the open literal is copied
    // without a collation.
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"SELECT a FROM t WHERE a Like '%ab%' ESCAPE '!'", "SELECT a FROM t WHERE a ILIKE '%ab%' COLLATE \"C\" ESCAPE '!'"},
        {"SELECT a FROM t WHERE t.a like 'x%'", "SELECT a FROM t WHERE t.a ILIKE 'x%' COLLATE \"C\""},
        {"SELECT a FROM t WHERE (a NOT LIKE 'x')", "SELECT a FROM t WHERE (a NOT ILIKE 'x' COLLATE \"C\")"},
        {"SELECT a FROM t WHERE a LIKE ?", "SELECT a FROM t WHERE a ILIKE ? COLLATE \"C\""},
        {"SELECT a FROM t WHERE a LIKE :p AND b LIKE $2", "SELECT a FROM t WHERE a ILIKE :p COLLATE \"C\" AND b ILIKE $2 COLLATE \"C\""},
        {"SELECT a FROM t WHERE a LIKE E'x\\'%'", "SELECT a FROM t WHERE a ILIKE E'x\\'%' COLLATE \"C\""},
        {"SELECT a FROM t WHERE lower(a)\nLIKE\tlower(b)", "SELECT a FROM t WHERE lower(a)\nILIKE\tlower(b)"},
        {"SELECT a FROM t WHERE a LIKE b || '%'", "SELECT a FROM t WHERE a ILIKE b || '%'"},
        // not the word LIKE
        {"SELECT 'a LIKE b', \"LIKE\", likely, unlike FROM t -- LIKE\n", "SELECT 'a LIKE b', \"LIKE\", likely, unlike FROM t -- LIKE\n"},
        {"SELECT a /* x LIKE y */ FROM t WHERE b = 'it''s LIKE'", "SELECT a /* x LIKE y */ FROM t WHERE b = 'it''s LIKE'"},
        {"SELECT $q$ a LIKE b $q$::text", "SELECT $q$ a LIKE b $q$::text"},
        {"CREATE TABLE n (LIKE t INCLUDING ALL)", "CREATE TABLE n (LIKE t INCLUDING ALL)"},
        {"SELECT a FROM t WHERE a ILIKE 'x'", "SELECT a FROM t WHERE a ILIKE 'x'"},
        {"SELECT a::text FROM t WHERE a = 'LIKE'", "SELECT a::text FROM t WHERE a = 'LIKE'"},
        {"SELECT a FROM t WHERE a LIKE 'never closed", "SELECT a FROM t WHERE a ILIKE 'never closed"},
    };
    // EXPECT_EQ lets the remaining rows run after a failure, and the input printed with it tells
    // which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(rt::sql::forPostgres(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}
