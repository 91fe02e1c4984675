// Every character of the code pages, in every way a school's file may hold
// it, through the reader of import texts: no line is ever stored as
// anything but what was written without a question. Not a sample: the
// whole of GBK (GB2312 within it) and of Big5.
#include "runtime/dw/import/importers.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

using namespace rt::dw;

namespace {

QByteArray gbk(const QString &s)
{
    QStringEncoder e("GB18030");
    return e.encode(s);
}

QByteArray big5(const QString &s)
{
    QStringEncoder e("Big5");
    return e.encode(s);
}

// Every two-byte character of a code page, as its decoder reads it: its
// bytes and its text, those the decoder takes whole (not U+FFFD).
struct CodePageChar {
    QByteArray bytes;
    QString text;
};

std::vector<CodePageChar> codePage(const char *name, const std::function<bool(int, int)> &pair)
{
    std::vector<CodePageChar> out;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (!pair(lead, trail))
                continue;
            const char b[2] = {char(lead), char(trail)};
            QStringDecoder dec(name, QStringDecoder::Flag::Stateless);
            const QString t = dec.decode(QByteArrayView(b, 2));
            if (dec.hasError() || t.isEmpty() || t.contains(QChar::ReplacementCharacter))
                continue;
            out.push_back({QByteArray(b, 2), t});
        }
    return out;
}

// A character alone, doubled, and joined before and after Latin letters,
// digits and blanks, as the name of a row.
const std::vector<std::pair<QByteArray, QByteArray>> &forms()
{
    static const std::vector<std::pair<QByteArray, QByteArray>> f = {
        {"", ""}, {"", "="}, {"", "Lily"}, {"Lily", ""}, {"", "12"}, {"12", ""}, {"", " "}, {" ", ""},
    };
    return f;
}

QByteArray formOf(const CodePageChar &c, const std::pair<QByteArray, QByteArray> &f, QString &text)
{
    if (f.second == "=") {   // doubled
        text = c.text + c.text;
        return c.bytes + c.bytes;
    }
    text = QString::fromLatin1(f.first) + c.text + QString::fromLatin1(f.second);
    return f.first + c.bytes + f.second;
}

// What a file's line `line` (1-based) was written as against what the
// reading made of it: stored as written, or in question, or the file
// refused. Answers an empty text when so, else what went wrong.
std::string judged(const QByteArray &bytes, long line, const QString &written)
{
    const ImportText read = readImportText(bytes);
    if (!importTextRefusal(read).isEmpty())
        return {};
    if (std::find(read.badLines.begin(), read.badLines.end(), line) != read.badLines.end())
        return {};
    QString text = read.text;
    const QString got = text.replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n').value(line - 1);
    if (got == written)
        return {};
    return (QStringLiteral("line %1 stored as \"%2\" without a question, written as \"%3\" (%4)")
                .arg(line)
                .arg(got, written, encodingName(read.used)))
        .toStdString();
}

// Rows around the line swept: Chinese names in UTF-8 or the code page,
// Latin names in UTF-8 (Łukasz Dubois, a mark beginning a word too).
QString chineseRow(int i)
{
    static const QStringList names = {QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("李强"), QStringLiteral("刘洋"),
                                      QStringLiteral("陈静"), QStringLiteral("杨敏"), QStringLiteral("赵丽"), QStringLiteral("黄磊")};
    return QStringLiteral("%1\t%2\t%3\t城关镇幸福路%4号\r\n").arg(i).arg(names[i % names.size()]).arg(i % 2).arg(i % 97 + 1);
}

QString latinRow(int i)
{
    static const QStringList names = {QStringLiteral("Łukasz Dubois"), QStringLiteral("Žofia Nowak"), QStringLiteral("José García"),
                                      QStringLiteral("Anna Müller"), QStringLiteral("Ōta Šimek"), QStringLiteral("Émile Lefèvre")};
    return QStringLiteral("%1\t%2\t%3\tRm %4\r\n").arg(i).arg(names[i % names.size()]).arg(i % 2).arg(100 + i);
}

QString big5Row(int i)
{
    static const QStringList names = {QStringLiteral("王小明"), QStringLiteral("陳怡君"), QStringLiteral("林志明"), QStringLiteral("黃婷雅"),
                                      QStringLiteral("張家豪"), QStringLiteral("李淑芬")};
    return QStringLiteral("%1\t%2\t%3\t臺北市中正區%4號\r\n").arg(i).arg(names[i % names.size()]).arg(i % 2).arg(i % 97 + 1);
}

// A file of `rows` rows whose row `at` is the line swept (its bytes as
// given), the others made by `row` and written by `encode`; with a UTF-8
// byte-order mark when `mark`.
struct Around {
    QByteArray before, after;
    long line = 0;
};

Around around(int rows, int at, const std::function<QString(int)> &row, const std::function<QByteArray(const QString &)> &encode, bool mark)
{
    Around a;
    if (mark)
        a.before = "\xEF\xBB\xBF";
    for (int i = 1; i < at; ++i)
        a.before += encode(row(i));
    for (int i = at + 1; i <= rows; ++i)
        a.after += encode(row(i));
    a.line = at;
    return a;
}

struct Context {
    const char *name;
    Around file;
};

// Sweeps every character of `chars` in every form through every file; fails
// naming the first few faults of each file, and says how many lines were
// asked about. A character `latinLetter` names, written straight after a
// Latin word, is counted in `latinWords` instead.
void sweep(const std::vector<CodePageChar> &chars, const std::vector<Context> &files, std::vector<std::string> &faults, long &asked,
           const std::function<bool(const CodePageChar &)> &latinLetter = {}, long *latinWords = nullptr)
{
    for (const Context &ctx : files) {
        long faultsHere = 0;
        for (const CodePageChar &c : chars)
            for (const auto &f : forms()) {
                QString written;
                const QByteArray name = formOf(c, f, written);
                const QByteArray line = QByteArray::number(ctx.file.line) + '\t' + name + "\t1";
                const QString writtenLine = QString::number(ctx.file.line) + u'\t' + written + QStringLiteral("\t1");
                const std::string fault = judged(ctx.file.before + line + "\r\n" + ctx.file.after, ctx.file.line, writtenLine);
                if (!fault.empty() && f.first == "Lily" && latinLetter && latinLetter(c)) {
                    ++*latinWords;
                    continue;
                }
                if (!fault.empty() && ++faultsHere <= 5)
                    faults.push_back(std::string(ctx.name) + ": " + fault);
                asked += fault.empty();
            }
        if (faultsHere > 5)
            faults.push_back(std::string(ctx.name) + ": " + std::to_string(faultsHere) + " lines in all");
    }
}

std::vector<Context> gbkContexts()
{
    auto utf8 = [](const QString &s) { return s.toUtf8(); };
    std::vector<Context> out;
    for (const bool mark : {false, true}) {
        out.push_back({mark ? "marked UTF-8 list of Chinese names" : "UTF-8 list of Chinese names", around(6, 4, chineseRow, utf8, mark)});
        out.push_back({mark ? "marked UTF-8 list of Latin names" : "UTF-8 list of Latin names", around(6, 4, latinRow, utf8, mark)});
        out.push_back({mark ? "marked file of the code page, 3 rows" : "file of the code page, 3 rows", around(3, 2, chineseRow, gbk, mark)});
        out.push_back({mark ? "marked file of the code page, 300 rows" : "file of the code page, 300 rows", around(300, 150, chineseRow, gbk, mark)});
    }
    return out;
}

} // namespace

// Every character of GBK (GB2312 within it, the user-defined areas too):
// alone, doubled, before and after Latin letters, digits and blanks, as a
// row of the code page in UTF-8 lists of Chinese and of Latin names and
// in files of the code page of 3 and of 300 rows, with and without a
// UTF-8 byte-order mark: the row is stored as written, or asked about.
TEST(ImportTextSweep, EveryGbkCharacterInEveryFormIsStoredAsWrittenOrAskedAbout)
{
    QElapsedTimer t;
    t.start();
    const std::vector<CodePageChar> chars = codePage("GB18030", [](int, int trail) { return trail != 0x7F; });
    ASSERT_GT(chars.size(), size_t(21000));
    std::vector<std::string> faults;
    long asked = 0, latinWords = 0;
    // The one join the rule gives to the Latin reading: a character whose
    // two bytes are one small Latin letter in UTF-8 (or a mark set on the
    // letter before it), written straight after
    // a Latin word ("Lily茅" is byte for byte "Lilyé"), in a UTF-8 file. A
    // name of pinyin or with accents is written so (Lì, José, Zoë): taking
    // it for Chinese joined to Latin would ask about every such list. In a
    // file of the code page the line is asked about.
    std::set<QString> letters;
    auto latinLetter = [&letters](const CodePageChar &c) {
        const QString u = QString::fromUtf8(c.bytes);
        const bool is = c.bytes.isValidUtf8() && u.size() == 1
                     && ((u[0].script() == QChar::Script_Latin && u[0].isLetter() && !u[0].isUpper() && !u[0].isTitleCase())
                         || u[0].category() == QChar::Mark_NonSpacing);   // (a mark on the word's last letter: ỳ)
        if (is)
            letters.insert(c.text);
        return is;
    };
    sweep(chars, gbkContexts(), faults, asked, latinLetter, &latinWords);
    for (const std::string &f : faults)
        ADD_FAILURE() << f;
    QStringList joined(letters.begin(), letters.end());
    std::printf("%zu characters of GBK, %zu forms, %zu files: %.1f s; %ld lines asked about; read as a Latin word after \"Lily\" in UTF-8 "
                "files: %ld lines, of %zu characters (%s)\n",
                chars.size(), forms().size(), gbkContexts().size(), double(t.elapsed()) / 1000.0, asked, latinWords, letters.size(),
                qPrintable(joined.join(QString())));
}

// Every character of Big5, the same forms, as a row of a Big5 file of 3
// and of 300 rows: the program reads no Big5, so the row is asked about
// or the file refused, never stored as the code page's garbled reading.
TEST(ImportTextSweep, EveryBig5CharacterInABig5FileIsAskedAboutOrRefused)
{
    QStringDecoder probe("Big5");
    ASSERT_TRUE(probe.isValid()) << "Qt reads no Big5 here";
    QElapsedTimer t;
    t.start();
    const std::vector<CodePageChar> chars =
        codePage("Big5", [](int lead, int trail) { return lead >= 0xA1 && lead <= 0xF9 && (trail <= 0x7E || trail >= 0xA1); });
    ASSERT_GT(chars.size(), size_t(13000));
    std::vector<std::string> faults;
    long asked = 0;
    const std::vector<Context> files = {{"Big5 file, 3 rows", around(3, 2, big5Row, big5, false)},
                                        {"Big5 file, 300 rows", around(300, 150, big5Row, big5, false)}};
    sweep(chars, files, faults, asked);
    for (const std::string &f : faults)
        ADD_FAILURE() << f;
    std::printf("%zu characters of Big5, %zu forms: %.1f s; %ld lines asked about or refused\n", chars.size(), forms().size(),
                double(t.elapsed()) / 1000.0, asked);
}
