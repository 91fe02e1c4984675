// Every character of the code pages, in every way a school's file may hold
// it, through the reader of import texts: no line is ever stored as
// anything but what was written without a question. Not a sample: the
// whole of GBK (GB2312 within it) and of Big5.
#include "runtime/dw/import/importers.h"
#include "runtime/dw/import/linereading.h"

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

// Every character of Big5 (leads 0xA1 to 0xF9).
std::vector<CodePageChar> big5Chars()
{
    return codePage("Big5", [](int lead, int trail) { return lead >= 0xA1 && lead <= 0xF9 && (trail <= 0x7E || trail >= 0xA1); });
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

// What an import does with a file's line `line` (1-based) written as
// `written`: stores it as written, asks about the file as maybe Big5 before
// anything else, asks about the line, refuses the file, or stores it as
// something else without a question (`wrong` then says how).
enum class Outcome { Stored, AskedBig5, Asked, Refused, Wrong };

Outcome outcomeOf(const QByteArray &bytes, long line, const QString &written, std::string *wrong = nullptr)
{
    const ImportText read = readImportText(bytes);
    if (!importTextRefusal(read).isEmpty())
        return Outcome::Refused;
    if (read.big5AskLine > 0)
        return Outcome::AskedBig5;
    if (std::find(read.badLines.begin(), read.badLines.end(), line) != read.badLines.end())
        return Outcome::Asked;
    QString text = read.text;
    const QString got = text.replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n').value(line - 1);
    if (got == written)
        return Outcome::Stored;
    if (wrong)
        *wrong = (QStringLiteral("line %1 stored as \"%2\" without a question, written as \"%3\" (%4)")
                      .arg(line)
                      .arg(got, written, encodingName(read.used)))
                     .toStdString();
    return Outcome::Wrong;
}

// The same, as a fault: an empty text when the line is stored as written,
// in question or the file refused, else what went wrong.
std::string judged(const QByteArray &bytes, long line, const QString &written)
{
    std::string wrong;
    outcomeOf(bytes, line, written, &wrong);
    return wrong;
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

// A character in a form as the row at the file's line: the row's bytes,
// the file's, and the row as written.
struct Row {
    QByteArray line, file;
    QString written;
};
Row rowIn(const Context &ctx, const CodePageChar &c, const std::pair<QByteArray, QByteArray> &f)
{
    Row r;
    QString name;
    r.line = QByteArray::number(ctx.file.line) + '\t' + formOf(c, f, name) + "\t1";
    r.file = ctx.file.before + r.line + "\r\n" + ctx.file.after;
    r.written = QString::number(ctx.file.line) + u'\t' + name + QStringLiteral("\t1");
    return r;
}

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
                const Row row = rowIn(ctx, c, f);
                const std::string fault = judged(row.file, ctx.file.line, row.written);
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
    const std::vector<CodePageChar> chars = big5Chars();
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

namespace {

bool han(const QString &s)
{
    return s.size() == 1 && s[0].script() == QChar::Script_Han && s[0].isLetter();
}

// Big5 characters whose two bytes are one of GB2312's Chinese characters
// in the code page: a Big5 text of them is byte for byte a list of the
// code page. Those with a lead byte of 0xB0 to 0xBF (never the first byte
// of a UTF-8 character, so that a line holding one is no UTF-8) fill the
// rows around the line swept.
bool gb2312Alike(const CodePageChar &c)
{
    const uchar lead = uchar(c.bytes[0]), trail = uchar(c.bytes[1]);
    QStringDecoder gbkDecoder("GB18030", QStringDecoder::Flag::Stateless);
    return lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE && han(gbkDecoder.decode(c.bytes));
}

struct Big5Filler {
    std::vector<CodePageChar> chars;
    // `count` of them from the k-th on, every seventh
    QByteArray bytes(int k, int count, QString &big5Text) const
    {
        QByteArray out;
        for (int i = 0; i < count; ++i) {
            const CodePageChar &c = chars[size_t(k + 7 * i) % chars.size()];
            out += c.bytes;
            big5Text += c.text;
        }
        return out;
    }
    // A row of a Big5 file: number, name, sex, an address with its number.
    QByteArray row(int i, QString *big5Text = nullptr) const
    {
        QString t;
        QByteArray out = QByteArray::number(i) + '\t';
        t += QString::number(i) + u'\t';
        out += bytes(i, 3, t);
        out += '\t' + QByteArray::number(i % 2) + '\t';
        t += u'\t' + QString::number(i % 2) + u'\t';
        out += address(i, t);
        out += "\r\n";
        t += QStringLiteral("\r\n");
        if (big5Text)
            *big5Text = t;
        return out;
    }
    QByteArray address(int i, QString &big5Text) const
    {
        QByteArray out = bytes(i + 11, 4, big5Text) + QByteArray::number(i % 97 + 1);
        big5Text += QString::number(i % 97 + 1);
        return out + bytes(i + 5, 1, big5Text);
    }
};

} // namespace

// Every Big5 character whose two bytes the code page reads as a character
// beyond GB2312's Chinese characters (the whole of Big5 but for the
// characters alike in both), in every form, as a row of a Big5 file of 3
// and of 300 rows whose other characters the code page reads as common
// Chinese characters: the file reads as names in the code page but for that
// character, and is asked about as maybe Big5, or refused, never stored as
// the code page's reading without a question. A line no reading makes
// names of (a Latin word joined before the character, a symbol) is counted
// apart: nothing tells it from a line of the code page. The characters
// alike in both (byte for byte a GB2312 character) are counted and read as
// the code page.
TEST(ImportTextSweep, EveryBig5CharacterBeyondGb2312InAFileOfCommonCharactersIsAskedAboutOrRefused)
{
    QStringDecoder probe("Big5");
    ASSERT_TRUE(probe.isValid()) << "Qt reads no Big5 here";
    QElapsedTimer t;
    t.start();
    const std::vector<CodePageChar> chars = big5Chars();
    Big5Filler filler;
    long alike = 0;
    for (const CodePageChar &c : chars) {
        if (!gb2312Alike(c))
            continue;
        ++alike;
        if (uchar(c.bytes[0]) <= 0xBF && han(c.text))
            filler.chars.push_back(c);
    }
    ASSERT_GT(filler.chars.size(), size_t(500));
    struct File {
        const char *name;
        int rows, at;
        QByteArray before, after;
    };
    std::vector<File> files = {{"Big5 file of common characters, 3 rows", 3, 2, {}, {}},
                               {"Big5 file of common characters, 300 rows", 300, 150, {}, {}}};
    for (File &f : files) {
        for (int i = 1; i < f.at; ++i)
            f.before += filler.row(i);
        for (int i = f.at + 1; i <= f.rows; ++i)
            f.after += filler.row(i);
        // (the rows around read as names in the code page, unquestioned)
        const ImportText read = readImportText(f.before + f.after);
        ASSERT_TRUE(importTextRefusal(read).isEmpty() && read.big5AskLine == 0 && !read.unclear && read.used == TextEncoding::Gbk) << f.name;
    }
    QStringDecoder gbkDecoder("GB18030", QStringDecoder::Flag::Stateless), big5Decoder("Big5", QStringDecoder::Flag::Stateless);
    std::vector<std::string> faults;
    long beyond = 0, askedBig5 = 0, asked = 0, refused = 0, namesInNeither = 0;
    std::set<QString> namesInNeitherChars;
    for (const File &f : files) {
        long faultsHere = 0;
        for (const CodePageChar &c : chars) {
            const bool isAlike = gb2312Alike(c);
            if (&f == &files.front())
                beyond += !isAlike;
            for (const auto &form : forms()) {
                QString written;
                const QByteArray name = formOf(c, form, written);
                QString address;
                const QByteArray line = QByteArray::number(f.at) + '\t' + name + "\t1\t" + filler.address(f.at, address);
                const QString big5Line = QString::number(f.at) + u'\t' + written + QStringLiteral("\t1\t") + address;
                const QByteArray bytes = f.before + line + "\r\n" + f.after;
                std::string wrong;
                if (isAlike) {
                    // the code page's reading, unquestioned
                    const Outcome o = outcomeOf(bytes, f.at, QString(gbkDecoder.decode(line)), &wrong);
                    if (o != Outcome::Stored && ++faultsHere <= 5)
                        faults.push_back(std::string(f.name) + ": " + c.bytes.toHex().toStdString() + " alike in both: "
                                         + (wrong.empty() ? "asked or refused" : wrong));
                    continue;
                }
                switch (outcomeOf(bytes, f.at, big5Line, &wrong)) {
                case Outcome::AskedBig5: ++askedBig5; continue;
                case Outcome::Asked: ++asked; continue;
                case Outcome::Refused: ++refused; continue;
                case Outcome::Stored:
                case Outcome::Wrong: break;
                }
                if (!holdsNames(QString(big5Decoder.decode(line)))) {
                    ++namesInNeither;
                    namesInNeitherChars.insert(c.text);
                    continue;
                }
                if (++faultsHere <= 5)
                    faults.push_back(std::string(f.name) + ": " + c.bytes.toHex().toStdString() + ": " + wrong);
            }
        }
        if (faultsHere > 5)
            faults.push_back(std::string(f.name) + ": " + std::to_string(faultsHere) + " lines in all");
    }
    for (const std::string &fault : faults)
        ADD_FAILURE() << fault;
    std::printf("%zu characters of Big5, %ld beyond GB2312's Chinese characters in the code page, %zu forms, 2 files: %.1f s; "
                "lines asked about as maybe Big5: %ld, asked about: %ld, refused: %ld; read as the code page, names in neither reading: "
                "%ld lines, of %zu characters; alike in both, read as the code page: %ld characters\n",
                chars.size(), beyond, forms().size(), double(t.elapsed()) / 1000.0, askedBig5, asked, refused, namesInNeither,
                namesInNeitherChars.size(), alike);
}

// Every character GBK adds to GB2312 (its areas 3, 4 and 5), in every form,
// as a row of a file of the code page of 3 and of 300 rows of common names:
// stored as written, or asked about (as maybe Big5: a rare name's
// character is valid Big5 too), never stored wrongly, and never refused
// where the row reads as names in the code page. A row of a symbol of
// area 5 holds no names (ˊ), and where its Big5 reading does (A8 40 is 刷)
// the file is refused as maybe Big5: those are counted.
TEST(ImportTextSweep, EveryGbkCharacterBeyondGb2312InAListOfTheCodePageIsStoredAsWrittenOrAskedAbout)
{
    QElapsedTimer t;
    t.start();
    const std::vector<CodePageChar> chars = codePage("GB18030", [](int lead, int trail) {
        return trail != 0x7F && ((lead <= 0xA0) || (lead >= 0xAA && trail <= 0xA0) || ((lead == 0xA8 || lead == 0xA9) && trail <= 0xA0));
    });
    ASSERT_GT(chars.size(), size_t(21000 - 6763 - 700));
    const std::vector<Context> files = {{"file of the code page, 3 rows", around(3, 2, chineseRow, gbk, false)},
                                        {"file of the code page, 300 rows", around(300, 150, chineseRow, gbk, false)}};
    std::vector<std::string> faults;
    long stored = 0, askedBig5 = 0, asked = 0, refusedSymbols = 0;
    std::set<QString> symbols;
    for (const Context &ctx : files) {
        long faultsHere = 0;
        for (const CodePageChar &c : chars)
            for (const auto &f : forms()) {
                const Row row = rowIn(ctx, c, f);
                std::string wrong;
                switch (outcomeOf(row.file, ctx.file.line, row.written, &wrong)) {
                case Outcome::Stored: ++stored; continue;
                case Outcome::AskedBig5: ++askedBig5; continue;
                case Outcome::Asked: ++asked; continue;
                case Outcome::Refused:
                    if (!holdsNames(row.written)) {
                        ++refusedSymbols;
                        symbols.insert(c.text);
                        continue;
                    }
                    wrong = "refused: " + row.line.toHex().toStdString();
                    break;
                case Outcome::Wrong: break;
                }
                if (++faultsHere <= 5)
                    faults.push_back(std::string(ctx.name) + ": " + wrong);
            }
        if (faultsHere > 5)
            faults.push_back(std::string(ctx.name) + ": " + std::to_string(faultsHere) + " lines in all");
    }
    for (const std::string &f : faults)
        ADD_FAILURE() << f;
    QStringList joined(symbols.begin(), symbols.end());
    std::printf("%zu characters GBK adds to GB2312, %zu forms, %zu files: %.1f s; stored as written: %ld lines; asked about as maybe "
                "Big5: %ld, asked about: %ld; refused as maybe Big5, holding no names in the code page: %ld lines, of %zu characters (%s)\n",
                chars.size(), forms().size(), files.size(), double(t.elapsed()) / 1000.0, stored, askedBig5, asked, refusedSymbols,
                symbols.size(), qPrintable(joined.join(QString())));
}
