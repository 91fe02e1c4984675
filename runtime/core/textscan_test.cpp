/*
 * Table-driven checks of the two scanners, comparing the pieces or decoded text along with the
 * result. Each row runs under a trace of its input, so a failure names the text that caused it.
 * The two splitting tests differ in their options: the first uses the defaults, the second splits
 * at blanks with "~" escapes.
 */
#include "runtime/core/textscan.h"

#include <gtest/gtest.h>

namespace {

TEST(TildeQuoted, DecodesEscapesUpToTheClosingQuote)
{
    // `end` counts characters after the C++ escapes are resolved: "abc" and its closing quote make
    // 4, with " rest" left unread. For the unclosed rows it is the whole length, 9 for "ends in
    // ~".
    struct Case { const char *text; QChar quote; bool closed; QString out; qsizetype end; } cases[] = {
        {"abc\" rest", u'"', true, QStringLiteral("abc"), 4},
        {"a~tb~Tc\"", u'"', true, QStringLiteral("a\tb\tc"), 8},
        {"~r~n~R~N'", u'\'', true, QStringLiteral("\r\n\r\n"), 9},
        {"say ~\"hi~\"\"", u'"', true, QStringLiteral("say \"hi\""), 11},
        {"it~'s~~'", u'\'', true, QStringLiteral("it's~"), 8},
        {"other \" quote'", u'\'', true, QStringLiteral("other \" quote"), 14},
        {"~x~1\"", u'"', true, QStringLiteral("x1"), 5},
        {"no end", u'"', false, QStringLiteral("no end"), 6},
        {"ends in ~", u'"', false, QStringLiteral("ends in "), 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        qsizetype pos = 0;
        // Starts out filled, so a reader that merely appended to `out` would fail here.
        QString out = QStringLiteral("stale");
        EXPECT_EQ(rt::readTildeQuoted(text, pos, c.quote, out), c.closed);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(pos, c.end);
    }
}

TEST(TopLevelSplit, CommasOutsideParenthesesAndQuotes)
{
    // In " a , , b , " the empty piece in the middle stays and the blank one after the last comma
    // goes, which leaves three.
    struct Case { const char *text; QStringList pieces; rt::TopLevel result; } cases[] = {
        {"a INTEGER, b NUMERIC(12,2) NOT NULL, PRIMARY KEY (a, b)",
         {"a INTEGER", "b NUMERIC(12,2) NOT NULL", "PRIMARY KEY (a, b)"}, rt::TopLevel::Balanced},
        {"x text DEFAULT 'a,b', \"c,d\" integer", {"x text DEFAULT 'a,b'", "\"c,d\" integer"}, rt::TopLevel::Balanced},
        {"x text DEFAULT 'it''s, ok', y", {"x text DEFAULT 'it''s, ok'", "y"}, rt::TopLevel::Balanced},
        {" a , , b , ", {"a", "", "b"}, rt::TopLevel::Balanced},
        {"", {}, rt::TopLevel::Balanced},
        {"f(a, b", {"f(a, b"}, rt::TopLevel::Unclosed},
        {"'a, b", {"'a, b"}, rt::TopLevel::Unclosed},
        {"a), b", {"a)", "b"}, rt::TopLevel::StrayClose},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QStringList pieces;
        EXPECT_EQ(rt::splitTopLevel(QString::fromUtf8(c.text), rt::TopLevelSplit{}, pieces), c.result);
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(TopLevelSplit, BlanksAndMarkedCommasWithTildeEscapes)
{
    // The initializers follow the field order: commas, blanks, "~" escapes, marked commas. So
    // `requests` treats a comma as plain text, while `sort` splits at it and keeps it as a piece.
    const rt::TopLevelSplit requests{false, true, true, false};
    const rt::TopLevelSplit sort{true, true, true, true};
    struct Case { const char *text; rt::TopLevelSplit how; QStringList pieces; rt::TopLevel result; } cases[] = {
        {"  name.X   Evaluate('page()', 1)  ", requests, {"name.X", "Evaluate('page()', 1)"}, rt::TopLevel::Balanced},
        {"a.Text='x ~' y' b", requests, {"a.Text='x ~' y'", "b"}, rt::TopLevel::Balanced},
        {"a) b", requests, {"a)", "b"}, rt::TopLevel::StrayClose},
        {"name A, f(x, y) D,zcj", sort, {"name", "A", ",", "f(x, y)", "D", ",", "zcj"}, rt::TopLevel::Balanced},
        {"'a,~'b' D", sort, {"'a,~'b'", "D"}, rt::TopLevel::Balanced},
        {"'a~'", sort, {"'a~'"}, rt::TopLevel::Unclosed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QStringList pieces;
        EXPECT_EQ(rt::splitTopLevel(QString::fromUtf8(c.text), c.how, pieces), c.result);
        EXPECT_EQ(pieces, c.pieces);
    }
}

} // namespace
