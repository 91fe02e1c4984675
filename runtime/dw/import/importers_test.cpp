#include "runtime/dw/import/importers.h"
#include "runtime/dw/import/linereading.h"

#include "runtime/core/value.h"
#include "runtime/testing/encoding_tables.h"

#include <QDate>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <cstdio>
#include <set>

using namespace rt::dw;

namespace {

QStringList fields(const ImportRecord &r)
{
    QStringList out;
    for (const QVariant &v : r)
        out << (rt::isNull(v) ? QStringLiteral("<null>") : v.toString());
    return out;
}

QByteArray gbk(const QString &s)
{
    QStringEncoder e("GB18030");
    return e.encode(s);
}

} // namespace

TEST(ImportText, LinesAndFields)
{
    const struct {
        const char *name;
        QString text;
        std::vector<QStringList> records;
    } cases[] = {
        {"LF", QStringLiteral("a\tb\n1\t2\n"), {{"a", "b"}, {"1", "2"}}},
        {"CRLF", QStringLiteral("a\tb\r\n1\t2\r\n"), {{"a", "b"}, {"1", "2"}}},
        {"no final line break", QStringLiteral("a\tb\r\n1\t2"), {{"a", "b"}, {"1", "2"}}},
        {"empty fields kept", QStringLiteral("\tx\t\n"), {{"", "x", ""}}},
        // An empty line is no record (it would become a row of nulls).
        {"inner empty line skipped", QStringLiteral("a\n\nb\n"), {{"a"}, {"b"}}},
        {"empty lines at the end", QStringLiteral("a\tb\r\n1\t2\r\n\r\n\r\n"), {{"a", "b"}, {"1", "2"}}},
        {"blanks are no empty line", QStringLiteral("a\n \n"), {{"a"}, {" "}}},
        {"a quoted field holds a tab", QStringLiteral("\"a\tb\"\n"), {{"a\tb"}}},
        {"a quoted field holds an empty line", QStringLiteral("\"a\r\n\r\nb\"\tc\r\n"), {{"a\r\n\r\nb", "c"}}},
        {"a quote not closed before a tab stands as written", QStringLiteral("\"a\tb\"\"\n"), {{"\"a", "b\"\""}}},
        // A CR alone ends a line as LF and CR LF do, in any mix.
        {"CR", QStringLiteral("a\tb\r1\t2\r"), {{"a", "b"}, {"1", "2"}}},
        {"CR, no final line break", QStringLiteral("a\tb\r1\t甲"), {{"a", "b"}, {"1", "甲"}}},
        {"CR after an empty field", QStringLiteral("a\t\r\t2\r"), {{"a", ""}, {"", "2"}}},
        {"CR, empty lines", QStringLiteral("a\r\r\rb\r\n\nc\n\r"), {{"a"}, {"b"}, {"c"}}},
        {"CR after a quoted field", QStringLiteral("\"a\tb\"\r2\r"), {{"a\tb"}, {"2"}}},
        {"a quoted field holds a CR", QStringLiteral("\"a\rb\"\tc\r"), {{"a\rb", "c"}}},
    };
    for (const auto &c : cases) {
        std::vector<ImportRecord> out;
        ASSERT_EQ(readTabText(c.text, out), int(c.records.size())) << c.name;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(fields(out[i]), c.records[i]) << c.name << " record " << i;
    }
    std::vector<ImportRecord> out;
    EXPECT_EQ(readTabText(QString(), out), ImportEmpty);
    EXPECT_EQ(readTabText(QStringLiteral("\r\n\n"), out), ImportEmpty);
    EXPECT_EQ(readTabText(QStringLiteral("\r\r"), out), ImportEmpty);
    // The line each record starts on counts every kind of line end, in
    // tab-separated and in comma-separated text.
    const QString mixed = QStringLiteral("a\rb\r\n\r\"c\rd\"\ne\r");
    std::vector<long> lines;
    ASSERT_EQ(readTabText(mixed, out, &lines), 4);
    EXPECT_EQ(lines, (std::vector<long>{1, 2, 4, 6}));
    ASSERT_EQ(readCsvText(mixed, out, &lines), 4);
    EXPECT_EQ(lines, (std::vector<long>{1, 2, 4, 6}));
}

TEST(ImportText, DecodesUtf8WithOrWithoutMarkElseTheCodePage)
{
    const QString text = QString::fromUtf8("张三\t男");
    EXPECT_EQ(decodeImportText(QByteArray("\xEF\xBB\xBF") + text.toUtf8()), text);
    EXPECT_EQ(decodeImportText(text.toUtf8()), text);
    EXPECT_EQ(decodeImportText(gbk(text)), text);
    // UTF-16 with its byte-order mark, either byte order.
    QStringEncoder le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE);
    EXPECT_EQ(decodeImportText(QByteArray("\xFF\xFE") + QByteArray(le.encode(text))), text);
    EXPECT_EQ(decodeImportText(QByteArray("\xFE\xFF") + QByteArray(be.encode(text))), text);
}

namespace {

QString utf8Reading(const QByteArray &bytes, bool &valid)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    valid = !utf8.hasError();
    return s;
}

QString gbkReading(const QByteArray &bytes)
{
    QStringDecoder gbk("GB18030");
    return gbk.decode(bytes);
}

} // namespace

// Any bytes decode as one of the general decoders decodes them: UTF-8 (read
// as UTF-8 exactly as Qt reads it) or the code page. Valid UTF-8 of every length, overlong forms, surrogates,
// noncharacters, cut sequences, stray continuation bytes, GBK text.
TEST(ImportText, DecodesAnyBytesAsTheGeneralDecoders)
{
    auto check = [](const QByteArray &bytes) {
        bool valid = false;
        const QString utf8 = utf8Reading(bytes, valid);
        const QString got = decodeImportText(bytes);
        const ImportText whole = readImportText(bytes);
        if (whole.used == TextEncoding::Utf16LE || whole.used == TextEncoding::Utf16BE) {
            // NUL bytes all halves of characters on one side: UTF-16 without a mark
            ASSERT_TRUE(bytes.contains('\0')) << bytes.toHex().toStdString();
            QStringDecoder dec(whole.used == TextEncoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
            ASSERT_EQ(got, QString(dec.decode(bytes)).remove(QChar(0xFEFF))) << bytes.toHex().toStdString();
            return;
        }
        if (!valid) {
            // either reading; one that fails on some bytes names their
            // lines and offers the other
            ASSERT_TRUE(got == utf8 || got == gbkReading(bytes)) << bytes.toHex().toStdString();
            const ImportText read = readImportText(bytes);
            if (read.text.contains(QChar::ReplacementCharacter)) {
                ASSERT_FALSE(read.badLines.empty()) << bytes.toHex().toStdString();
                ASSERT_TRUE(read.unclear) << bytes.toHex().toStdString();
            }
            return;
        }
        ASSERT_EQ(readImportText(bytes, TextEncoding::Utf8).text, utf8) << bytes.toHex().toStdString();
        ASSERT_TRUE(got == utf8 || got == gbkReading(bytes)) << bytes.toHex().toStdString();
    };
    const uchar palette[] = {'a', '\t', '\n', 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xB7, 0xBD, 0xBE, 0xBF, 0xC0,
                             0xC1, 0xC2, 0xD5, 0xDF, 0xE0, 0xE4, 0xED, 0xEE, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xFE, 0xFF};
    quint32 seed = 20241213;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (int i = 0; i < 200000; ++i) {
        QByteArray bytes;
        for (int k = int(next() % 14); k > 0; --k)
            bytes += char(palette[next() % std::size(palette)]);
        if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
            continue;   // byte-order marks are read apart
        check(bytes);
        if (HasFatalFailure())
            return;
    }
    for (int i = 0; i < 20000; ++i) {
        QString text;
        for (int k = int(next() % 12); k > 0; --k) {
            const char32_t ranges[][2] = {{0x20, 0x7E}, {0x80, 0x7FF}, {0x800, 0xFFFF}, {0x10000, 0x10FFFF}, {0x4E00, 0x9FA5}};
            const auto &r = ranges[next() % std::size(ranges)];
            const char32_t c = r[0] + char32_t(next() % (r[1] - r[0] + 1));
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            text += QString::fromUcs4(&c, 1);
        }
        const QByteArray bytes = text.toUtf8();
        if (bytes.startsWith("\xEF\xBB\xBF"))
            continue;
        check(bytes);
        if (HasFatalFailure())
            return;
    }
    const QString students = QString::fromUtf8("20240001\t张三\t1\t第一中学\r\n20240002\t李四\t0\t实验学校\r\n");
    EXPECT_EQ(decodeImportText(students.toUtf8()), students);
    EXPECT_EQ(decodeImportText(gbk(students)), students);
}

// Names whose GBK bytes happen to be valid UTF-8 (郑伟 is "֣ΰ" in UTF-8, 窄 is
// "խ"), in GBK and in UTF-8: each file reads as the names it holds. A
// byte-order mark means UTF-8 whatever the text; where both readings read
// as Chinese alike (赵丽 in UTF-8 is 璧典附 in GBK), UTF-8 is taken and the
// reading is marked unclear, the other one named.
TEST(ImportText, ReadsNamesInTheEncodingTheyWereWrittenIn)
{
    const QStringList names = {QStringLiteral("郑伟"), QStringLiteral("谢强"), QStringLiteral("肖梅"), QStringLiteral("袁英"),
                               QStringLiteral("叶霞"), QStringLiteral("郑平"), QStringLiteral("谢雪"), QStringLiteral("窄")};
    for (const QString &n : names) {
        bool valid = false;
        utf8Reading(gbk(n), valid);
        ASSERT_TRUE(valid) << n.toStdString() << " is no such name";
    }
    const QString file = QStringLiteral("姓名\t性别\r\n") + names.join(QStringLiteral("\t1\r\n")) + QStringLiteral("\t1\r\n");
    const QByteArray gbkUtf8 = gbk(QStringLiteral("郑伟"));   // the same bytes as the UTF-8 of "֣ΰ"
    const struct {
        const char *name;
        QByteArray bytes;
        QString text;
        TextEncoding used;
        bool unclear;
    } cases[] = {
        {"a file of names in GBK", gbk(file), file, TextEncoding::Gbk, false},
        {"the same in UTF-8", file.toUtf8(), file, TextEncoding::Utf8, false},
        {"with a byte-order mark", QByteArray("\xEF\xBB\xBF") + file.toUtf8(), file, TextEncoding::Utf8, false},
        {"one name in GBK", gbk(QStringLiteral("谢强")), QStringLiteral("谢强"), TextEncoding::Gbk, false},
        // ("窄" in GBK reads as "խ" in UTF-8, a letter of no name's script;
        // "é" in UTF-8 reads as "茅" in GBK, both names: the user is asked,
        // the reading that reads better first: a hanzi, not a letter
        // standing alone)
        {"one character in GBK", gbk(QStringLiteral("窄")), QStringLiteral("窄"), TextEncoding::Gbk, false},
        {"one accented letter in UTF-8", QStringLiteral("1\té\r\n").toUtf8(), QStringLiteral("1\t茅\r\n"), TextEncoding::Gbk, true},
        // (its code page reading "璋㈠己" holds a symbol)
        {"one name in UTF-8", QStringLiteral("谢强").toUtf8(), QStringLiteral("谢强"), TextEncoding::Utf8, false},
        // (a mark says how a file began: UTF-8, but its lines in question all the same)
        {"a mark makes GBK bytes UTF-8, in question", QByteArray("\xEF\xBB\xBF") + gbkUtf8, QString::fromUtf8(gbkUtf8), TextEncoding::Utf8, true},
        {"alike in both", QStringLiteral("赵丽").toUtf8(), QStringLiteral("赵丽"), TextEncoding::Utf8, true},
        {"ASCII", QByteArray("1\tabc\r\n"), QStringLiteral("1\tabc\r\n"), TextEncoding::Utf8, false},
        {"nothing", QByteArray(), QString(), TextEncoding::Utf8, false},
        {"GBK that is no UTF-8", gbk(QStringLiteral("张三")), QStringLiteral("张三"), TextEncoding::Gbk, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ImportText read = readImportText(c.bytes);
        EXPECT_EQ(read.text, c.text);
        EXPECT_EQ(read.used, c.used);
        EXPECT_EQ(read.unclear, c.unclear);
        EXPECT_EQ(decodeImportText(c.bytes), c.text);
    }
    // The other reading of the unclear one, as the user may switch to it.
    const ImportText unclear = readImportText(QStringLiteral("赵丽").toUtf8());
    EXPECT_EQ(unclear.other, TextEncoding::Gbk);
    EXPECT_EQ(readImportText(QStringLiteral("赵丽").toUtf8(), unclear.other).text, gbkReading(QStringLiteral("赵丽").toUtf8()));
    EXPECT_EQ(readImportText(gbk(file), TextEncoding::Utf8).text, QString::fromUtf8(gbk(file)));
}

namespace {

// A class list of `rows` rows from `first` on: number, name, sex, an
// address with digits and Latin letters, a remark now and then.
QString classList(int first, int rows, const QString &extra = QString())
{
    static const QStringList names = {QStringLiteral("梁娜"), QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("李强"),
                                      QStringLiteral("刘洋"), QStringLiteral("陈静"), QStringLiteral("杨敏"), QStringLiteral("赵丽"),
                                      QStringLiteral("黄磊"), QStringLiteral("周杰"), QStringLiteral("吴霞"), QStringLiteral("徐涛")};
    QString text;
    for (int i = first; i < first + rows; ++i)
        text += QStringLiteral("%1\t%2\t%3\t城关镇幸福路%4号B栋%5室\t%6\r\n")
                    .arg(i)
                    .arg(names[i % names.size()])
                    .arg(i % 2)
                    .arg(i % 97 + 1)
                    .arg(1300 + i % 40)
                    .arg(i % 9 == 0 ? QStringLiteral("转学") + extra : extra);
    return text;
}

} // namespace

// Files not wholly valid in either reading, or valid in one with a row of
// the other: the reading that reads as text is taken, and every line it
// reads wrongly is named (the line numbers count CR, LF and CR LF alike),
// the other reading offered. A file that is wholly one encoding names none.
TEST(ImportText, LinesReadWronglyAreNamed)
{
    const QString utf8List = classList(1, 300);
    const QString gbkRow = QStringLiteral("301\t梁娜\t1\t城关镇幸福路5号B栋1331室\t\r\n");
    const QString joined = classList(1, 150) + classList(151, 150);
    QStringEncoder le(QStringEncoder::Utf16LE);
    const struct {
        const char *name;
        QByteArray bytes;
        TextEncoding used;
        std::vector<long> bad;
        QString text;   // when the file is wholly valid in its reading
    } cases[] = {
        {"UTF-8 with one GBK row", utf8List.toUtf8() + gbk(gbkRow), TextEncoding::Utf8, {301}, {}},
        {"UTF-8 with one GBK row in the middle", classList(1, 150).toUtf8() + gbk(gbkRow) + classList(151, 150).toUtf8(),
         TextEncoding::Utf8, {151}, {}},
        {"UTF-8 with one byte of Latin-1", utf8List.toUtf8() + QByteArray("302\tCaf\xE9\t1\t\t\r\n"), TextEncoding::Utf8, {301}, {}},
        {"GBK with one UTF-8 row", gbk(utf8List) + gbkRow.toUtf8(), TextEncoding::Gbk, {301}, {}},
        {"GBK with one UTF-8 row that is valid GBK", gbk(utf8List) + QStringLiteral("302\t赵丽\t1\t\t\r\n").toUtf8(), TextEncoding::Gbk,
         {301}, {}},
        {"UTF-8 and GBK joined", classList(1, 150).toUtf8() + gbk(classList(151, 150)), TextEncoding::Auto, {}, {}},
        {"marked UTF-8 with one GBK row", QByteArray("\xEF\xBB\xBF") + utf8List.toUtf8() + gbk(gbkRow), TextEncoding::Utf8, {301}, {}},
        {"UTF-8 with CR line ends and one GBK row", QString(utf8List).replace(QStringLiteral("\r\n"), QStringLiteral("\r")).toUtf8() +
                                                        gbk(gbkRow), TextEncoding::Utf8, {301}, {}},
        {"UTF-8", utf8List.toUtf8(), TextEncoding::Utf8, {}, utf8List},
        {"GBK", gbk(utf8List), TextEncoding::Gbk, {}, utf8List},
        {"UTF-8 files joined, each with its mark", QByteArray("\xEF\xBB\xBF") + classList(1, 150).toUtf8() + QByteArray("\xEF\xBB\xBF") +
                                                       classList(151, 150).toUtf8(), TextEncoding::Utf8, {}, joined},
        {"UTF-8 files joined, the second with its mark", classList(1, 150).toUtf8() + QByteArray("\xEF\xBB\xBF") + classList(151, 150).toUtf8(),
         TextEncoding::Utf8, {}, joined},
        {"UTF-16 files joined, each with its mark", QByteArray("\xFF\xFE") + QByteArray(le.encode(classList(1, 150))) + QByteArray("\xFF\xFE") +
                                                        QByteArray(le.encode(classList(151, 150))), TextEncoding::Utf16LE, {}, joined},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ImportText read = readImportText(c.bytes);
        if (c.used != TextEncoding::Auto) {   // (else either, so that the other names its lines)
            EXPECT_EQ(read.used, c.used);
        }
        if (!c.bad.empty() || c.text.isEmpty()) {
            if (!c.bad.empty())
                EXPECT_EQ(read.badLines, c.bad);
            else
                EXPECT_FALSE(read.badLines.empty());
            EXPECT_TRUE(read.unclear);
            EXPECT_NE(read.other, read.used);
        } else {
            EXPECT_EQ(read.text, c.text);
            EXPECT_TRUE(read.badLines.empty());
            EXPECT_FALSE(read.unclear);
        }
        EXPECT_EQ(read.nulLine, 0);
    }
    // the other reading of a file in question names its own lines
    const ImportText other = readImportText(utf8List.toUtf8() + gbk(gbkRow), TextEncoding::Gbk);
    EXPECT_EQ(other.used, TextEncoding::Gbk);
    EXPECT_FALSE(other.badLines.empty());
    EXPECT_TRUE(other.text.endsWith(gbkRow));
}

// Letters score in the reading they belong to: accented Latin letters and
// pinyin with tone marks are letters in UTF-8 (and ideographs between Latin
// letters in GBK); a file too short to tell is unclear, never silently the
// wrong reading.
TEST(ImportText, LettersOfAnyScriptReadInTheirEncoding)
{
    const struct {
        const char *name;
        QString text;
        bool mayBeUnclear;
    } cases[] = {
        {"pinyin beside the name", QStringLiteral("1\t赵丽\t0\t城关镇1号\tZhào Lì\r\n"), true},
        {"an accented name", QStringLiteral("1\tJosé\t1\r\n"), true},
        {"a rare ideograph", QStringLiteral("1\t赵䶮\t1\r\n"), true},
        {"a list with pinyin", classList(1, 40, QStringLiteral(" Lǚ Zhào")), false},
        {"a list with accented names", classList(1, 40, QStringLiteral(" José Müller")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ImportText read = readImportText(c.text.toUtf8());
        EXPECT_TRUE(read.text == c.text || read.unclear);
        if (!c.mayBeUnclear) {
            EXPECT_EQ(read.text, c.text);
            EXPECT_FALSE(read.unclear);
        }
        // unclear: UTF-8 is taken, GBK offered
        if (read.unclear) {
            EXPECT_EQ(read.used, TextEncoding::Utf8);
            EXPECT_EQ(read.other, TextEncoding::Gbk);
        }
    }
    // Short files of one to three rows with pinyin in tone marks: read as
    // written or shown in both readings, never silently as GBK.
    const QStringList syllables = {QStringLiteral("Zhāng"), QStringLiteral("Wěi"), QStringLiteral("Lǚ"), QStringLiteral("Xiǎo"),
                                   QStringLiteral("Míng"), QStringLiteral("Guō"), QStringLiteral("Lì"), QStringLiteral("Huá"),
                                   QStringLiteral("Jìng"), QStringLiteral("Ōu"), QStringLiteral("Yáng"), QStringLiteral("Nǚ")};
    const QStringList hanzi = {QStringLiteral("张"), QStringLiteral("伟"), QStringLiteral("吕"), QStringLiteral("晓"),
                               QStringLiteral("明"), QStringLiteral("郭"), QStringLiteral("丽"), QStringLiteral("华")};
    quint32 seed = 47;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (int i = 0; i < 2000; ++i) {
        QString text;
        for (int r = int(next() % 3); r >= 0; --r)
            text += QStringLiteral("%1\t%2%3\t%4 %5\r\n")
                        .arg(next() % 100)
                        .arg(hanzi[next() % hanzi.size()], hanzi[next() % hanzi.size()], syllables[next() % syllables.size()],
                             syllables[next() % syllables.size()]);
        const ImportText read = readImportText(text.toUtf8());
        ASSERT_TRUE(read.text == text || read.unclear) << text.toStdString();
    }
}

// The rule each line is read by, in a UTF-8 file (its first line UTF-8 the
// code page cannot read): a line one reading alone holds names in is given
// to it; a line both readings hold names in, or neither, is in question;
// two readings of Chinese characters alone go to the one reading clearly
// better (of fewer, more common characters). The reading more lines are
// given to is taken, UTF-8 when even. Lines are numbered by LF, CR LF
// and a CR alone, in any mix.
TEST(ImportText, TheRuleLinesAreReadBy)
{
    const QByteArray utf8Only = QStringLiteral("1\t甲\t1\r\n").toUtf8();   // (甲 and a TAB are no GB18030)
    const QByteArray gbkOnly = gbk(QStringLiteral("3\t张三\t1\r\n"));     // no UTF-8
    const QByteArray accents = "2\t\xC3\xA9\xC3\xA9x\r\n";      // "ééx", and "茅茅x": a small letter joined to Chinese
    const QByteArray accentAfter = "2\tx\xC3\xA9\t\r\n";      // "xé", and "x茅"
    const QByteArray capitalFirst = "2\t\xC3\x89mile\r\n";      // "Émile", and "脡mile"
    const QByteArray joinedToLatin = "2\t\xC4\xAALily\t\r\n";  // "ĪLily", a word of no name's shape, and "莫Lily"
    const QByteArray neither = "2\tx\xD8\xA1\t\r\n";          // "xء", a letter of no name's script, and "x亍"
    const QByteArray both = "2\t\xC4\xAA\t\r\n";              // "Ī", a letter, and "莫", a character
    const QByteArray chinese = QStringLiteral("2\t赵丽\t1\r\n").toUtf8();   // and "璧典附": Chinese characters in both
    const QByteArray phonetic = "2\tMary\xC6\xAB\tJack\xCC\xB3\r\n";   // "Maryƫ", "Jack̳", and "Mary偏", "Jack坛"
    const struct {
        const char *name;
        QByteArray bytes;
        TextEncoding used;
        std::vector<long> bad;
    } cases[] = {
        {"UTF-8 alone holds names: not in question", utf8Only + accents, TextEncoding::Utf8, {}},
        {"a small letter after a Latin one, not", utf8Only + accentAfter, TextEncoding::Utf8, {}},
        {"a capital with a mark beginning a word, not", utf8Only + capitalFirst, TextEncoding::Utf8, {}},
        {"the code page alone holds names: in question", utf8Only + joinedToLatin, TextEncoding::Utf8, {2}},
        {"and a vote for it", utf8Only + joinedToLatin + joinedToLatin, TextEncoding::Gbk, {1}},
        {"neither holds names: in question", utf8Only + neither, TextEncoding::Utf8, {2}},
        {"both hold names: in question", utf8Only + both + both, TextEncoding::Utf8, {2, 3}},
        {"phonetic letters and marks after a Latin word: in question", utf8Only + phonetic, TextEncoding::Utf8, {2}},
        // (what a name holds cannot tell two readings of Chinese characters
        // alone: the one making fewer characters of the bytes, of the more
        // common ones, takes the line)
        {"Chinese characters in both: UTF-8's", utf8Only + chinese, TextEncoding::Utf8, {}},
        {"and so in question in a file of the code page", gbkOnly + gbkOnly + chinese, TextEncoding::Gbk, {3}},
        {"a CR alone ends a line", "a\rb\r" + utf8Only.chopped(2) + "\r\r\r" + neither.chopped(2) + "\r", TextEncoding::Utf8, {6}},
        {"CR LF, LF and CR", "a\r\n\nb\r" + utf8Only + "\r\n" + neither, TextEncoding::Utf8, {6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ImportText read = readImportText(c.bytes);
        EXPECT_EQ(read.used, c.used);
        EXPECT_EQ(read.badLines, c.bad);
        EXPECT_EQ(read.unclear, !c.bad.empty());
        EXPECT_FALSE(read.tooShort);
    }
    // No line given to either reading, too few to tell: all in question,
    // the reading that reads better taken ("莫" is "Ī" in UTF-8: the code
    // page; "赵丽" is "璧典附" in the code page: UTF-8).
    const struct {
        const char *name;
        QByteArray bytes;
        TextEncoding used;
    } short_[] = {
        {"one character of the code page", gbk(QStringLiteral("1008\t莫\t1\t2010-01-10\r\n")), TextEncoding::Gbk},   // and "Ī"
        {"two characters of UTF-8", QStringLiteral("1\t赵丽\t1\r\n").toUtf8(), TextEncoding::Utf8},
        {"one letter of UTF-8", "1\t\xC3\xA9\t1\r\n", TextEncoding::Gbk},   // "é" and "茅"
    };
    for (const auto &c : short_) {
        SCOPED_TRACE(c.name);
        const ImportText read = readImportText(c.bytes);
        EXPECT_TRUE(read.tooShort);
        EXPECT_TRUE(read.unclear);
        EXPECT_EQ(read.used, c.used);
        EXPECT_EQ(read.badLines, std::vector<long>{1});
    }
    // lines the reading fails on come first, then those the rule gives to
    // the other, then those asked about (the other reading reading them
    // better first); alike in the order of their lines
    const ImportText ranked = readImportText(utf8Only + utf8Only + utf8Only + neither + both + gbkOnly + joinedToLatin + both + accents);
    EXPECT_EQ(ranked.used, TextEncoding::Utf8);
    EXPECT_EQ(ranked.badLines, (std::vector<long>{4, 5, 6, 7, 8}));
    EXPECT_EQ(ranked.named, (std::vector<long>{6, 7, 5, 8, 4}));
    // in a reading the user chose, only the lines it fails on and those
    // the rule gives to the other
    const ImportText chosen = readImportText(utf8Only + neither + both + joinedToLatin + chinese + gbkOnly, TextEncoding::Utf8);
    EXPECT_EQ(chosen.badLines, (std::vector<long>{4, 6}));
}

// What a line of a class list holds, as one reading reads it: names,
// addresses and remarks, or something no such line holds.
TEST(ImportText, WhatANameHolds)
{
    const struct {
        QString line;
        bool names;
    } cases[] = {
        {QStringLiteral("1\t张伟\t1\t城关镇幸福路5号B栋1331室\t转学"), true},
        {QStringLiteral("2\t欧阳娜娜\t0\t3A座，101室（东）"), true},
        {QStringLiteral("3\t莫Lily\t1"), true},
        {QStringLiteral("4\tLILY莫\t1"), false},   // a Latin word then Chinese: only capitals between them
        {QStringLiteral("5\tJos茅\t1"), false},
        {QStringLiteral("6\t艁ukasz\t1"), false},
        {QStringLiteral("7\tŁukasz Dubois\t1\tMcDonald O'Brien DE LA CRUZ"), true},
        {QStringLiteral("8\tĪLily\t1"), false},
        {QStringLiteral("9\tLilyĪ\t1"), false},
        {QStringLiteral("10\tiPhone"), false},
        {QStringLiteral("11\tZhāng Lǚ Ōuyáng"), true},
        {QStringLiteral("12\tИван Петров\tΕλένη"), true},
        {QStringLiteral("13\tЖǿ"), false},   // scripts mixed in a word
        {QStringLiteral("14\t张Ж"), false},
        {QStringLiteral("15\t山田たろう\t김민준"), true},
        {QStringLiteral("16\t\u05A3\u03B0"), false},   // a mark set on no letter
        {QStringLiteral("17\t独\uE000懂"), false},        // private use
        {QStringLiteral("18\t㈠号"), false},             // a symbol
        {QStringLiteral("19\t①"), false},
        {QStringLiteral("20\tɐ"), false},                // a phonetic letter
        {QStringLiteral("21\tˇ"), false},                // a modifier letter
        {QStringLiteral("22\tㄅㄆ"), false},             // zhuyin
        {QStringLiteral("23\t\u0085"), false},          // a control
        {QStringLiteral("24\t\uFFFD"), false},
        {QStringLiteral("25\t\u0378"), false},          // not assigned
        {QStringLiteral("26\tJose\u0301"), true},       // a mark set on a letter
        {QStringLiteral("27\t二〇一〇年々"), true},
        {QStringLiteral("28\tשלום"), false},             // a script no name here is written in
        {QStringLiteral("29\tԬӣ"), false},               // Cyrillic of other alphabets
        {QStringLiteral("30\t١٢"), false},               // digits of another script
        {QStringLiteral("31\t玛丽·居里\tLily·"), false},  // a middle dot joins letters
        {QStringLiteral("32\t玛丽·居里"), true},
        {QStringLiteral("33\tLily¡"), false},
        {QStringLiteral("34\tκΰ"), false},               // a Greek word of a name begins with a capital
        {QStringLiteral("35\tǮƽ\tТͮ"), false},          // letters of no alphabet, a mark of no accent
        {QStringLiteral("36\tNguyễn Văn Ơn\tȘtefan"), true},
        {QStringLiteral("37\tMaryƫ\tƣ"), false},         // letters no alphabet of today holds
        {QStringLiteral("40\tMaryſ\tĸ"), false},
        {QStringLiteral("38\tJack\u0333\tJack\u032D"), false},   // marks of phonetic writing
        {QStringLiteral("39\tĐặng Thị Ư\tPhạm Hữu"), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(holdsNames(c.line), c.names) << c.line.toStdString();
}

// Generated tables of a thousand files each (fixed seeds): no file is
// stored other than as written without a question; where one is asked
// about, the lines the reading got wrong are named first; correct lists of
// either encoding, with pinyin or accented names too (Łukasz Dubois,
// whose Ł reads as 艁 in the code page), are asked about in under one in a
// hundred, while a row of the code page among them is always named.
TEST(ImportText, GeneratedListsAreReadAsWrittenOrAskedAboutNamingTheWrongLinesFirst)
{
    using rt::test::EncodingTable;
    auto lines = [](QString t) { return t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n').split(u'\n'); };
    const struct {
        const char *name;
        EncodingTable table;
        bool allAsked;   // every file holds lines of another encoding
    } tables[] = {
        {"marked UTF-8 with rows of the code page", EncodingTable::MarkedUtf8WithGbkRows, true},
        {"UTF-8 with rows of the code page", EncodingTable::Utf8WithGbkRows, true},
        {"marked UTF-8 and the code page joined", EncodingTable::MarkedUtf8ThenGbk, true},
        {"UTF-16 joined with another", EncodingTable::JoinedUtf16, true},
        {"one row, one character", EncodingTable::OneCharacterRow, false},
        {"pinyin", EncodingTable::PinyinList, false},
        {"accented names", EncodingTable::AccentedList, false},
        {"UTF-8", EncodingTable::Utf8List, false},
        {"the code page", EncodingTable::GbkList, false},
        {"Latin names, marks beginning words", EncodingTable::LatinNameList, false},
        {"Latin names with rows of the code page", EncodingTable::LatinNamesWithGbkRows, true},
    };
    // the characters of GB2312, from its rows of two bytes
    QSet<QChar> gb2312;
    for (int lead = 0xA1; lead <= 0xF7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char pair[2] = {char(lead), char(trail)};
            QStringDecoder dec("GB18030", QStringDecoder::Flag::Stateless);
            const QString c = dec.decode(QByteArrayView(pair, 2));
            if (c.size() == 1 && !dec.hasError() && !(c[0].unicode() >= 0xE000 && c[0].unicode() <= 0xF8FF))
                gb2312.insert(c[0]);
        }
    quint32 seed = 5800;
    for (const auto &t : tables) {
        SCOPED_TRACE(t.name);
        int asked = 0, askedBig5 = 0, n = 0;
        for (const rt::test::EncodedFile &f : rt::test::encodingTable(t.table, 1000, ++seed)) {
            SCOPED_TRACE(n++);
            const ImportText read = readImportText(f.bytes);
            if (!importTextRefusal(read).isEmpty()) {
                ASSERT_TRUE(f.utf16) << f.text.left(200).toStdString();   // (a broken UTF-16 text, a NUL)
                ++asked;
                continue;
            }
            asked += read.unclear;
            if (read.big5AskLine > 0) {
                // asked about as maybe Big5 only for a line holding a
                // character GB2312 has not (a rare name's: 赟, 玥), never
                // for one of GB2312's and Latin letters alone
                ++askedBig5;
                const QString line = lines(f.text).value(read.big5AskLine - 1);
                ASSERT_TRUE(std::any_of(line.cbegin(), line.cend(), [&gb2312](QChar c) { return c.unicode() >= 0x80 && !gb2312.contains(c); }))
                    << line.toStdString();
            }
            ASSERT_EQ(read.unclear, !read.badLines.empty());
            ASSERT_TRUE(read.text == f.text || read.unclear) << f.text.left(300).toStdString();
            if (t.allAsked)
                ASSERT_TRUE(read.unclear) << f.text.left(300).toStdString();
            if (!read.unclear)
                continue;
            ASSERT_EQ(std::set<long>(read.named.begin(), read.named.end()), std::set<long>(read.badLines.begin(), read.badLines.end()));
            const QStringList written = lines(f.text), taken = lines(read.text);
            if (f.utf16) {
                // the line named first is none of the file's
                ASSERT_FALSE(written.contains(taken.value(read.named.front() - 1))) << read.named.front();
                continue;
            }
            // the lines read wrongly are all named, and first
            std::set<long> wrong;
            for (qsizetype i = 0; i < written.size(); ++i)
                if (taken.value(i) != written[i])
                    wrong.insert(long(i) + 1);
            ASSERT_LE(wrong.size(), read.named.size());
            ASSERT_EQ(std::set<long>(read.named.begin(), read.named.begin() + qsizetype(wrong.size())), wrong);
            // a file too short to tell: the reading that reads better
            if (t.table == EncodingTable::OneCharacterRow)
                ASSERT_EQ(read.used, f.gbk ? TextEncoding::Gbk : TextEncoding::Utf8) << f.text.toStdString();
        }
        std::printf("%s: %d of 1000 files asked about or refused; %d asked about as maybe Big5 (rare names' characters)\n", t.name, asked,
                    askedBig5);
        if (!t.allAsked && t.table != EncodingTable::OneCharacterRow)
            EXPECT_LT(asked, 10);
    }
}

// A NUL anywhere makes a file no text, in every encoding: its line is named.
TEST(ImportText, ANulAnywhereIsNoText)
{
    QByteArray big = gbk(classList(1, 2000));
    ASSERT_GT(big.size(), 64 * 1024 + 10);
    const long lineOfNul = long(big.left(70000).count('\n')) + 1;
    big.insert(70000, '\0');
    EXPECT_EQ(importNotText(big), importNulReason(lineOfNul));
    EXPECT_EQ(importNulReason(3), QStringLiteral("文件第 3 行有空字符（NUL），不是文本文件。"));
    EXPECT_EQ(importNotText(QByteArray("a\rb\r\0", 5)), importNulReason(3));
    EXPECT_TRUE(importNotText(gbk(classList(1, 10))).isEmpty());
    EXPECT_FALSE(importNotText(QByteArray("PK\x03\x04rest", 8)).isEmpty());
    // UTF-16 holds NUL bytes; a NUL character is looked for once it is read
    QStringEncoder le(QStringEncoder::Utf16LE);
    const QString withNul = QStringLiteral("1\t甲\r\n2\t乙") + QChar(0) + QStringLiteral("\r\n");
    const QByteArray utf16 = QByteArray("\xFF\xFE") + QByteArray(le.encode(withNul));
    EXPECT_TRUE(importNotText(utf16).isEmpty());
    EXPECT_EQ(readImportText(utf16).nulLine, 2);
    EXPECT_EQ(readImportText(QByteArray("\xFF\xFE") + QByteArray(le.encode(classList(1, 3)))).nulLine, 0);
}

// A text read as the code page that may be Big5: where a line's code page
// reading is garbled (no names) and its Big5 reading holds names, the file
// is refused; where the code page's reading holds names all the same but a
// character beyond GB2312's Chinese characters, and the Big5 reading holds
// names too, the user is asked first, both readings of the first such line
// shown. A rare name's character written in the code page may be so (玥);
// one whose Big5 reading is no letter (喆: a character of private use) is
// not, nor a list of the common characters, nor one in UTF-8, nor a list
// where another line of names is no Big5 (任强 is invalid there).
TEST(ImportText, ACodePageTextThatMayBeBig5IsAskedAboutOrRefused)
{
    auto big5 = [](const QString &s) {
        QStringEncoder e("Big5");
        return QByteArray(e.encode(s));
    };
    auto rows = [](const QStringList &names) {
        QString t;
        for (qsizetype i = 0; i < names.size(); ++i)
            t += QStringLiteral("%1\t%2\t%3\r\n").arg(i + 1).arg(names[i]).arg(i % 2);
        return t;
    };
    const QStringList taiwan = {QStringLiteral("許瑋甯"), QStringLiteral("張家豪"), QStringLiteral("許瑋甯")};
    const struct {
        const char *name;
        QByteArray bytes;
        long refused, asked;
        QString gbkShown, big5Shown;
    } cases[] = {
        {"Big5 names that read as names in the code page", big5(rows(taiwan)), 0, 1, QStringLiteral("1\t砛蕹诂\t0"),
         QStringLiteral("1\t許瑋甯\t0")},
        {"a rare name's character of the code page, valid Big5", gbk(rows({QStringLiteral("张伟"), QStringLiteral("李玥")})), 0, 2,
         QStringLiteral("2\t李玥\t1"), QStringLiteral("2\t燠則\t1")},
        {"one whose Big5 reading is of private use", gbk(rows({QStringLiteral("张伟"), QStringLiteral("王喆")})), 0, 0, {}, {}},
        // (another line of names is no Big5: the text is the code page's)
        {"the rare name among names Big5 cannot read", gbk(rows({QStringLiteral("张伟"), QStringLiteral("李玥"), QStringLiteral("任强")})), 0, 0,
         {}, {}},
        {"the rare name before names Big5 reads as no names", gbk(rows({QStringLiteral("李玥"), QStringLiteral("张伟"), QStringLiteral("秦岚")})),
         0, 0, {}, {}},
        // (decided: the same bytes as a Big5 row joined to rows of the code
        // page that Big5 cannot read; a file is taken as written in one
        // encoding, and asking here would ask about most lists of the code
        // page holding a rare name)
        {"a Big5 row joined to rows Big5 cannot read", big5(rows({QStringLiteral("許瑋甯")})) + gbk(rows({QStringLiteral("任强")})), 0, 0, {}, {}},
        {"common names of the code page", gbk(rows({QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("梁娜")})), 0, 0, {}, {}},
        {"the same names in UTF-8", rows(taiwan).toUtf8(), 0, 0, {}, {}},
        {"Big5 garbled in the code page", big5(rows({QStringLiteral("王小明"), QStringLiteral("許瑋甯")})), 1, 0, {}, {}},
        {"Big5 garbled on a later line", big5(rows({QStringLiteral("許瑋甯"), QStringLiteral("王小明")})), 2, 0, {}, {}},
        {"a NUL", big5(rows(taiwan)) + QByteArray("4\t\0\t1\r\n", 7), 0, 0, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ImportText read = readImportText(c.bytes);
        EXPECT_EQ(read.big5Line, c.refused);
        EXPECT_EQ(read.big5AskLine, c.asked);
        EXPECT_EQ(read.big5AskGbk, c.gbkShown);
        EXPECT_EQ(read.big5AskText, c.big5Shown);
        if (c.asked > 0) {
            EXPECT_TRUE(importTextRefusal(read).isEmpty());
            EXPECT_EQ(read.used, TextEncoding::Gbk);
            EXPECT_EQ(importBig5Question(read),
                      QStringLiteral("文件可能是 Big5（繁体中文）编码：第 %1 行按 GBK 读是“%2”，按 Big5 读是“%3”。本程序不能读取 Big5 编码；"
                                     "如果文件是 Big5 编码，请选“否”，用文本编辑器把文件另存为 UTF-8 或 GBK 编码后再导入。\n\n是否按 GBK 读取？")
                          .arg(c.asked)
                          .arg(c.gbkShown, c.big5Shown));
        }
    }
    // the reading the user chose asks too, when it is the code page's
    EXPECT_EQ(readImportText(big5(rows(taiwan)), TextEncoding::Gbk).big5AskLine, 1);
    EXPECT_EQ(readImportText(big5(rows(taiwan)), TextEncoding::Utf8).big5AskLine, 0);
}

// UTF-16 without a mark is read as UTF-16 (not refused for its NUL bytes);
// a UTF-16 text cut short or holding a lone surrogate is refused, its line
// named; a mark within a line (a file joined on without a line end) is no
// character of the text.
TEST(ImportText, Utf16WithoutAMarkBrokenUtf16AndMarksWithinALine)
{
    const QString list = classList(1, 30);
    QStringEncoder le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE);
    const QByteArray unmarkedLe = le.encode(list), unmarkedBe = be.encode(list);
    for (const auto &[bytes, e] : {std::pair(unmarkedLe, TextEncoding::Utf16LE), std::pair(unmarkedBe, TextEncoding::Utf16BE)}) {
        EXPECT_TRUE(importNotText(bytes).isEmpty());
        const ImportText read = readImportText(bytes);
        EXPECT_EQ(read.text, list);
        EXPECT_EQ(read.used, e);
        EXPECT_TRUE(importTextRefusal(read).isEmpty());
    }
    // a NUL in text of the code page stays a NUL, whatever side it falls on
    for (qsizetype at : {qsizetype(10), qsizetype(11)}) {
        QByteArray bytes = gbk(list);
        bytes[at] = '\0';
        EXPECT_FALSE(importNotText(bytes).isEmpty()) << at;
    }
    const struct {
        const char *name;
        QByteArray bytes;
        long line;
    } broken[] = {
        {"cut after a byte", QByteArray("\xFF\xFE") + unmarkedLe + 'x', 31},
        {"cut without a mark", unmarkedLe + 'x', 0},   // (odd: no UTF-16 at all, a NUL)
        {"a lone surrogate", QByteArray("\xFF\xFE") + QByteArray(le.encode(classList(1, 2))) + QByteArray("\x00\xD8\x41\x00\x0D\x00\x0A\x00", 8) +
                                 QByteArray(le.encode(classList(3, 2))), 3},
        {"big-endian cut", QByteArray("\xFE\xFF") + QByteArray(be.encode(classList(1, 3))).chopped(3), 3},
    };
    for (const auto &c : broken) {
        SCOPED_TRACE(c.name);
        if (c.line == 0) {
            EXPECT_FALSE(importNotText(c.bytes).isEmpty());
            continue;
        }
        EXPECT_TRUE(importNotText(c.bytes).isEmpty());
        const ImportText read = readImportText(c.bytes);
        EXPECT_EQ(read.brokenLine, c.line);
        EXPECT_EQ(importTextRefusal(read), QStringLiteral("文件第 %1 行不是有效的 UTF-16 文本，文件不完整或已损坏。").arg(c.line));
    }
    // marks within a line, in UTF-8 and UTF-16
    const QString marked = QStringLiteral("1\t张三") + QChar(0xFEFF) + QStringLiteral("\t1\r\n2\t李四\t0") + QChar(0xFEFF);
    const QString clean = QStringLiteral("1\t张三\t1\r\n2\t李四\t0");
    EXPECT_EQ(readImportText(list.toUtf8() + marked.toUtf8()).text, list + clean);
    EXPECT_EQ(readImportText(QByteArray("\xEF\xBB\xBF") + marked.toUtf8()).text, clean);
    EXPECT_EQ(readImportText(QByteArray("\xFF\xFE") + QByteArray(le.encode(marked))).text, clean);
    EXPECT_EQ(readImportText(marked.toUtf8(), TextEncoding::Utf8).text, clean);
}

TEST(ImportCsv, QuotedFieldsAndBreaks)
{
    std::vector<ImportRecord> out;
    ASSERT_EQ(readCsvText(QStringLiteral("1,\"a,b\",\"say \"\"hi\"\"\"\r\n2,\"two\nlines\",\r\n"), out), 2);
    EXPECT_EQ(fields(out[0]), (QStringList{"1", "a,b", "say \"hi\""}));
    EXPECT_EQ(fields(out[1]), (QStringList{"2", "two\nlines", ""}));
    // An empty field is an empty text, quoted or not, as in tab-separated text.
    ASSERT_EQ(readCsvText(QStringLiteral(",\"\",x,\r\n"), out), 1);
    EXPECT_EQ(fields(out[0]), (QStringList{"", "", "x", ""}));
    EXPECT_EQ(readCsvText(QStringLiteral("1,\"open\n"), out), ImportUnknownFormat);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(readCsvText(QString(), out), ImportEmpty);
    // Empty lines hold no record, at the end or between others.
    ASSERT_EQ(readCsvText(QStringLiteral("1,a\r\n\r\n2,b\r\n\r\n\r\n"), out), 2);
    EXPECT_EQ(fields(out[1]), (QStringList{"2", "b"}));
    EXPECT_EQ(readCsvText(QStringLiteral("\n\r\n"), out), ImportEmpty);
}

namespace {

// A dBASE III file written with shapelib's writer.
QByteArray makeDbf(const QString &dir, const char *ldid, bool deleteSecond)
{
    const QString path = dir + QStringLiteral("/t.dbf");
    DBFHandle h = DBFCreateEx(path.toLocal8Bit().constData(), ldid);
    EXPECT_NE(h, nullptr);
    DBFAddField(h, "NAME", FTString, 10, 0);
    DBFAddField(h, "ZCJ", FTDouble, 8, 2);
    DBFAddField(h, "BIRTH", FTDate, 8, 0);
    DBFAddNativeFieldType(h, "OK", 'L', 1, 0);
    const QByteArray zhang = gbk(QString::fromUtf8("张三"));
    DBFWriteStringAttribute(h, 0, 0, zhang.constData());
    DBFWriteDoubleAttribute(h, 0, 1, 512.5);
    DBFWriteAttributeDirectly(h, 0, 2, const_cast<char *>("20080301"));   // shapelib writes D fields as numbers otherwise
    DBFWriteLogicalAttribute(h, 0, 3, 'T');
    DBFWriteStringAttribute(h, 1, 0, "gone");
    DBFWriteDoubleAttribute(h, 1, 1, 1);
    DBFWriteNULLAttribute(h, 1, 2);
    DBFWriteLogicalAttribute(h, 1, 3, 'F');
    DBFWriteStringAttribute(h, 2, 0, "  lee ");
    DBFWriteNULLAttribute(h, 2, 1);
    DBFWriteNULLAttribute(h, 2, 2);
    DBFWriteNULLAttribute(h, 2, 3);
    if (deleteSecond)
        DBFMarkRecordDeleted(h, 1, 1);
    DBFClose(h);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

TEST(ImportDbf, RecordsFieldsAndDeletedRecords)
{
    QTemporaryDir dir;
    const QByteArray bytes = makeDbf(dir.path(), "LDID/122", true);
    std::vector<ImportRecord> out;
    QString error;
    ASSERT_EQ(readDbf(bytes, out, error), 2) << error.toStdString();
    EXPECT_EQ(out[0][0].toString(), QString::fromUtf8("张三"));
    EXPECT_EQ(out[0][1].toString(), QStringLiteral("512.50"));
    EXPECT_EQ(out[0][2].toDate(), QDate(2008, 3, 1));
    EXPECT_EQ(out[0][3], QVariant(true));
    // leading blanks of a character field stay, trailing ones go
    EXPECT_EQ(out[1][0].toString(), QStringLiteral("  lee"));
    EXPECT_TRUE(out[1][1].toString().isEmpty());
    EXPECT_TRUE(rt::isNull(out[1][2]));
    EXPECT_TRUE(rt::isNull(out[1][3]));
}

// A character field cut at its width in the middle of a character (as
// writers cut them): the half character ends that field and never runs
// into the next one.
TEST(ImportDbf, AFieldCutWithinACharacterKeepsTheNextOne)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/cut.dbf");
    DBFHandle h = DBFCreateEx(path.toLocal8Bit().constData(), "LDID/122");
    ASSERT_NE(h, nullptr);
    DBFAddField(h, "LXDZ", FTString, 10, 0);
    DBFAddField(h, "NAME", FTString, 10, 0);
    DBFWriteStringAttribute(h, 0, 0, gbk(QStringLiteral("a城关镇人民")).constData());   // 11 bytes: cut after the first of 民
    DBFWriteStringAttribute(h, 0, 1, gbk(QStringLiteral("李四")).constData());
    DBFWriteStringAttribute(h, 1, 0, gbk(QStringLiteral("城关镇")).constData());
    DBFWriteStringAttribute(h, 1, 1, gbk(QStringLiteral("王五")).constData());
    DBFClose(h);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<ImportRecord> out;
    QString error;
    ASSERT_EQ(readDbf(f.readAll(), out, error), 2) << error.toStdString();
    EXPECT_EQ(out[0][0].toString(), QStringLiteral("a城关镇人"));
    EXPECT_EQ(out[0][1].toString(), QStringLiteral("李四"));
    EXPECT_EQ(out[1][0].toString(), QStringLiteral("城关镇"));
    EXPECT_EQ(out[1][1].toString(), QStringLiteral("王五"));
}

TEST(ImportDbf, DbaseTwoFile)
{
    // version 2, 2 records, record length 1 + 4 + 3, fields NAME C4, N N3
    QByteArray b;
    b.append(char(0x02));
    b.append(char(2)).append(char(0));
    b.append(char(1)).append(char(1)).append(char(90));
    b.append(char(8)).append(char(0));
    auto field = [&](const char *name, char type, int len) {
        QByteArray f(16, '\0');
        for (int i = 0; name[i]; ++i)
            f[i] = name[i];
        f[11] = type;
        f[12] = char(len);
        b.append(f);
    };
    field("NAME", 'C', 4);
    field("N", 'N', 3);
    b.append(char(0x0D));
    b.append(QByteArray(521 - b.size(), '\0'));
    b.append(" ab   12");
    b.append("*zz    1");
    b.append(char(0x1A));
    std::vector<ImportRecord> out;
    QString error;
    ASSERT_EQ(readDbf(b, out, error), 1) << error.toStdString();
    EXPECT_EQ(fields(out[0]), (QStringList{"ab", "12"}));
}

TEST(ImportDbf, RefusesBrokenFiles)
{
    QTemporaryDir dir;
    const QByteArray good = makeDbf(dir.path(), "LDID/122", false);
    const struct {
        const char *name;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"text", QByteArray("name\tsex\n"), ImportUnknownFormat},
        {"header only", good.left(20), ImportUnknownFormat},
        {"record length lies", [&] { QByteArray b = good; b[10] = char(b[10] + 1); return b; }(), ImportUnknownFormat},
        {"header length past the end", [&] { QByteArray b = good; b[8] = char(0xff); b[9] = char(0x7f); return b; }(),
         ImportUnknownFormat},
        {"bad field type", [&] { QByteArray b = good; b[32 + 11] = 'Q'; return b; }(), ImportUnknownFormat},
        {"empty", QByteArray(), ImportEmpty},
    };
    for (const auto &c : cases) {
        std::vector<ImportRecord> out;
        QString error;
        EXPECT_EQ(readDbf(c.bytes, out, error), c.code) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
    // records cut short: only the whole ones are read
    std::vector<ImportRecord> out;
    QString error;
    EXPECT_EQ(readDbf(good.left(good.size() - 10), out, error), 2);
}

TEST(ImportDbf, CodePageFromLanguageByte)
{
    EXPECT_EQ(dbfCodePage(0), QByteArray("GB18030"));
    EXPECT_EQ(dbfCodePage(0x7A), QByteArray("GB18030"));
    EXPECT_EQ(dbfCodePage(0x57), QByteArray("windows-1252"));
    EXPECT_EQ(dbfCodePage(0x78), QByteArray("Big5"));
}

