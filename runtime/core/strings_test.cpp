/*
 * Pins down the byte-based string functions with tables of inputs and expected results, mostly on
 * text that mixes two-byte and one-byte characters. The expected numbers hold for GB18030, which
 * is a process-wide setting, so a test that changes the code page must put it back before the next
 * one runs. The last test repeats counting and conversion on several threads against results taken
 * on one.
 */
#include "runtime/core/strings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Five characters but seven bytes, so a function that counted characters instead would give
// different answers in the tables below.
const QString kMixed = QStringLiteral("中文abc");   // bytes: 中 1-2, 文 3-4, a 5, b 6, c 7

TEST(GbkBytes, LengthsCountBytesOfTheCodePage)
{
    struct Case { QString s; long bytes; } cases[] = {
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {kMixed, 7},
        {QStringLiteral("€"), 2},
        {QStringLiteral("😀"), 4},   // outside the BMP: four bytes in GB18030
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.s.toStdString());
        EXPECT_EQ(rt::len(c.s), c.bytes);
        EXPECT_EQ(rt::toAnsi(c.s).size(), c.bytes);
        // The null string comes back as an empty one, which QString compares as equal.
        EXPECT_EQ(rt::fromAnsi(rt::toAnsi(c.s)), c.s);
    }
}

TEST(GbkBytes, CutsInsideADoubleByteCharacterDropIt)
{
    // The calls run while this table is being built; the loop only compares. For "right 4" the cut
    // begins after byte 3 of 7, inside 文, so only abc is left. For "replace 2,2" the kept parts
    // are left 1, which is empty, and the text from byte 4, which starts inside 文; both characters
    // are lost and Xabc remains. For "fill 4" the three-byte unit is repeated to six bytes and cut
    // at four, inside the second 中, so the result is only three bytes long.
    struct Case { const char *what; QString got; QString want; } cases[] = {
        {"left 3", rt::left(kMixed, 3), QStringLiteral("中")},
        {"left 4", rt::left(kMixed, 4), QStringLiteral("中文")},
        {"left 1", rt::left(kMixed, 1), QString()},
        {"left 0", rt::left(kMixed, 0), QString()},
        {"left -2", rt::left(kMixed, -2), QString()},
        {"left 99", rt::left(kMixed, 99), kMixed},
        {"right 3", rt::right(kMixed, 3), QStringLiteral("abc")},
        {"right 4", rt::right(kMixed, 4), QStringLiteral("abc")},
        {"right 5", rt::right(kMixed, 5), QStringLiteral("文abc")},
        {"right 99", rt::right(kMixed, 99), kMixed},
        {"mid 3", rt::mid(kMixed, 3), QStringLiteral("文abc")},
        {"mid 2", rt::mid(kMixed, 2), QStringLiteral("文abc")},
        {"mid 2,3", rt::mid(kMixed, 2, 3), QStringLiteral("文")},
        {"mid 4,2", rt::mid(kMixed, 4, 2), QStringLiteral("a")},
        {"mid 5,2", rt::mid(kMixed, 5, 2), QStringLiteral("ab")},
        {"mid 1,1", rt::mid(kMixed, 1, 1), QString()},
        {"mid 8", rt::mid(kMixed, 8), QString()},
        {"mid 0,2", rt::mid(kMixed, 0, 2), QStringLiteral("中")},
        {"mid 1,0", rt::mid(kMixed, 1, 0), QString()},
        {"mid 1,-2", rt::mid(kMixed, 1, -2), QString()},
        {"replace 3,2", rt::replace(kMixed, 3, 2, QStringLiteral("X")), QStringLiteral("中Xabc")},
        {"replace 2,2", rt::replace(kMixed, 2, 2, QStringLiteral("X")), QStringLiteral("Xabc")},
        {"replace 8,0", rt::replace(kMixed, 8, 0, QStringLiteral("!")), QStringLiteral("中文abc!")},
        {"replace 1,99", rt::replace(kMixed, 1, 99, QStringLiteral("新")), QStringLiteral("新")},
        {"fill 5", rt::fill(QStringLiteral("中a"), 5), QStringLiteral("中a中")},
        {"fill 4", rt::fill(QStringLiteral("中a"), 4), QStringLiteral("中a")},
        {"fill 0", rt::fill(QStringLiteral("*"), 0), QString()},
        {"space 3", rt::space(3), QStringLiteral("   ")},
        {"space -1", rt::space(-1), QString()},
    };
    for (const auto &c : cases) {
        // Names the failing row, as the rows share one assertion.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(GbkBytes, PosAnswersBytePositions)
{
    const QString s = QStringLiteral("中文abc文");   // 文 at 3 and 8
    // The string is nine bytes long, so a start of 10 finds no character to begin at and answers
    // 0, while a start of 0 is raised to 1. In the row that starts at 4, the search resumes at a,
    // and the second 文 has 2 + 2 + 3 = 7 bytes before it, which gives position 8.
    struct Case { QString t; long start; long want; } cases[] = {
        {QStringLiteral("文"), 1, 3},
        {QStringLiteral("文"), 3, 3},
        {QStringLiteral("文"), 4, 8},   // starts inside 文: the search goes on from the next character
        {QStringLiteral("abc"), 1, 5},
        {QStringLiteral("c文"), 1, 7},
        {QStringLiteral("x"), 1, 0},
        {QString(), 1, 0},
        {QStringLiteral(""), 1, 0},
        {QStringLiteral("文"), 10, 0},
        {QStringLiteral("中"), 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.t + " from " + QString::number(c.start)).toStdString());
        EXPECT_EQ(rt::pos(s, c.t, c.start), c.want);
    }
    // A pure ASCII text takes the shorter path, where character index and byte offset agree: index
    // 5 becomes position 6.
    EXPECT_EQ(rt::pos(QStringLiteral("abcabc"), QStringLiteral("c"), 4), 6);
    EXPECT_EQ(rt::pos(QString(), QStringLiteral("a")), 0);
    // 丂 is 0x81 0x40 in GBK: its trail byte is "@", which must not match.
    EXPECT_EQ(rt::pos(QStringLiteral("丂"), QStringLiteral("@")), 0);
}

TEST(GbkBytes, AscCharCaseAndTrim)
{
    // Only the lead byte is answered; the full code of the same character, 0xD6D0, is turned back
    // into text below.
    EXPECT_EQ(rt::asc(QStringLiteral("中")), 0xD6);
    EXPECT_EQ(rt::asc(QStringLiteral("A中")), 65);
    EXPECT_EQ(rt::asc(QString()), 0);
    EXPECT_EQ(rt::charOf(34), QStringLiteral("\""));
    EXPECT_EQ(rt::charOf(0xD6D0), QStringLiteral("中"));
    EXPECT_EQ(rt::charOf(0), QString());

    // Letters outside ASCII keep their case, so ä and Ä pass through unchanged.
    EXPECT_EQ(rt::upper(QStringLiteral("abz中äq")), QStringLiteral("ABZ中äQ"));
    EXPECT_EQ(rt::lower(QStringLiteral("ABZ中ÄQ")), QStringLiteral("abz中Äq"));

    EXPECT_EQ(rt::trim(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    EXPECT_EQ(rt::trim(QStringLiteral("\ta\t")), QStringLiteral("\ta\t"));   // blanks only
    EXPECT_EQ(rt::trim(QStringLiteral("\u3000a ")), QStringLiteral("\u3000a"));   // not the wide space
    EXPECT_EQ(rt::leftTrim(QStringLiteral("  a  ")), QStringLiteral("a  "));
    EXPECT_EQ(rt::rightTrim(QStringLiteral("  a  ")), QStringLiteral("  a"));
    EXPECT_EQ(rt::trim(QStringLiteral("   ")), QString());
}

TEST(GbkBytes, DecodeTextAcceptsUtf8AndFallsBackToTheCodePage)
{
    const QString text = QStringLiteral("单机,网络");
    EXPECT_EQ(rt::decodeText("\xEF\xBB\xBF" + text.toUtf8()), text);
    EXPECT_EQ(rt::decodeText(text.toUtf8()), text);
    // The code page is tried only after UTF-8 decoding reports an error, so this sample has to be
    // a text whose code page bytes are not valid UTF-8.
    EXPECT_EQ(rt::decodeText(rt::toAnsi(text)), text);
    EXPECT_EQ(rt::decodeText("plain"), QStringLiteral("plain"));
}

TEST(GbkBytes, TheCodePageIsOneSetting)
{
    rt::setAnsiCodec("UTF-8");
    // The change must discard the table of widths built for the earlier code page, or this would
    // still answer 2.
    EXPECT_EQ(rt::len(QStringLiteral("中")), 3);
    // In UTF-8 the second character covers bytes 4 to 6, so a cut after byte 4 drops it.
    EXPECT_EQ(rt::left(QStringLiteral("中文"), 4), QStringLiteral("中"));
    // Later tests count in GB18030 and depend on this being restored.
    rt::setAnsiCodec("GB18030");
    EXPECT_EQ(rt::len(QStringLiteral("中")), 2);
    EXPECT_EQ(rt::ansiCodec(), QByteArray("GB18030"));
}

// Byte lengths and conversions are asked for on several threads at once
// (a list's rows are read and checked in parts): the first ones of a
// process, each thread's code page table and converters included, answer
// as on one thread.
TEST(GbkBytes, ManyThreadsCountAndConvertAtOnceFromTheFirstUse)
{
    const QString text = QStringLiteral("北京市海淀区中关村大街 No.1 😀");
    // The reference results are taken on this thread before any other starts.
    const long bytes = rt::len(text);
    const QByteArray encoded = rt::toAnsi(text);
    for (int round = 0; round < 20; ++round) {
        // (a new code page setting: the table is made again by whichever
        // thread comes first)
        rt::setAnsiCodec("GB18030");
        // Mismatches are only counted in the threads and asserted once afterwards; the counter is
        // atomic because eight threads may add to it.
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int k = 0; k < 50; ++k)
                    if (rt::len(text) != bytes || rt::toAnsi(text) != encoded || rt::fromAnsi(encoded) != text)
                        ++wrong;
            });
        // All threads are joined before the assertion, which may leave the function: destroying a
        // thread that is still joinable ends the program. It also keeps the next change of code
        // page from overlapping a running round.
        for (std::thread &t : threads)
            t.join();
        ASSERT_EQ(wrong.load(), 0) << "round " << round;
    }
    // The threads are compared only with this test's own results, so a count wrong everywhere
    // would pass the rounds. The fixed number catches that: 11 two-byte characters, 6 ASCII ones
    // and a four-byte one make 22 + 6 + 4 = 32.
    EXPECT_EQ(bytes, 32);
}

} // namespace
