/*
 * Runs isSingleStatement over a table of texts whose semicolons stand inside quotes, dollar quotes
 * or comments, or really end a statement, and over texts whose quote or comment never closes.
 */
#include "runtime/sql/singlestatement.h"

#include <gtest/gtest.h>

TEST(SingleStatement, SemicolonsCountOnlyOutsideQuotesAndComments)
{
    // The rows are C++ literals, so \\' reaches the check as one backslash and a quote. In 'x'';'
    // the doubled quote keeps the text open past the first semicolon; the next one ends the
    // statement, and DROP makes the answer false.
    struct Case {
        const char *text;
        bool single;
    } cases[] = {
        {"SELECT a FROM t", true},
        {"SELECT a FROM t;", true},
        {"SELECT a FROM t ; ; \n", true},
        {"SELECT a FROM t WHERE b = 'x;y'", true},
        {"SELECT a FROM t WHERE b = 'it''s; fine'", true},
        {"SELECT \"odd;name\" FROM t", true},
        {"SELECT a FROM t -- ; DELETE FROM t\n WHERE 1 = 1", true},
        {"SELECT a FROM t /* ; DELETE FROM t */", true},
        {"SELECT a FROM t /* outer /* ; inner */ ; still comment */", true},
        {"SELECT $q$;$q$ FROM t", true},
        {"SELECT $1 FROM t WHERE a = $2", true},
        {"SELECT E'\\'; DELETE' FROM t", true},
        {"SELECT a FROM t; DELETE FROM t", false},
        {"SELECT a FROM t WHERE (b = '1'); DELETE FROM fb_xsxx; --'", false},
        {"SELECT a FROM t WHERE b = 'x'';' ; DROP TABLE t", false},
        {"SELECT a FROM t;/* only a comment after */", true},
        {"SELECT a FROM t WHERE b = 'a\\'; DELETE FROM t; --'", false},   // a plain string keeps its backslash
        {"SELECT a FROM t WHERE b = E'a\\'; DELETE FROM t; --'", true},
        {"SELECT a FROM t WHERE b = 'never closed; DELETE FROM t", false},
        {"SELECT a FROM t /* never closed", false},
        {"SELECT a FROM t --x\r; DELETE FROM t", false},   // the comment ends at the carriage return
        {"SELECT a FROM t; $x$ DELETE $x$", false},
    };
    // The text is printed on failure to tell which row broke.
    for (const Case &c : cases)
        EXPECT_EQ(rt::sql::isSingleStatement(QString::fromUtf8(c.text)), c.single) << c.text;
}
