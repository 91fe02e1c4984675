#include "runtime/core/textscan.h"

#include <gtest/gtest.h>

namespace {

TEST(TildeQuoted, DecodesEscapesUpToTheClosingQuote)
{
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
        QString out = QStringLiteral("stale");
        EXPECT_EQ(rt::readTildeQuoted(text, pos, c.quote, out), c.closed);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(pos, c.end);
    }
}

} // namespace
