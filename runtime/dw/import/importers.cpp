// The readers of imported files: text (the decoder of their encodings,
// tab-separated and CSV). dBASE in importers_dbase.cpp.
#include "runtime/dw/import/importers.h"
#include "runtime/dw/import/linereading.h"

#include "runtime/sys/allocator.h"
#include "runtime/sys/files.h"

#include <QDate>
#include <QStringDecoder>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace rt::dw {

// ---- text ------------------------------------------------------------------

namespace {

// UTF-8 of ordinary characters (no noncharacters) decoded in one pass, runs
// of ASCII eight bytes at a time; false at the first byte that is not such
// UTF-8, and the general decoder then decides. A U+FEFF (the mark of a
// file joined on, at a line start or, without a line end before it, within
// a line) is dropped.
bool plainUtf8(QByteArrayView in, QString &out)
{
    const auto *p = reinterpret_cast<const uchar *>(in.data());
    const qsizetype n = in.size();
    QString s(n, Qt::Uninitialized);   // never more units than bytes
    char16_t *d = reinterpret_cast<char16_t *>(s.data());
    qsizetype i = 0, o = 0;
    while (i < n) {
        while (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            for (int k = 0; k < 8; ++k)
                d[o + k] = p[i + k];
            i += 8;
            o += 8;
        }
        if (i >= n)
            break;
        const uchar b = p[i];
        if (b < 0x80) {
            d[o++] = b;
            ++i;
            continue;
        }
        char32_t c = 0;
        int len = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            c = b & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            const uchar x = p[i + k];
            if ((x & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (x & 0x3F);
        }
        if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)))
            return false;   // overlong, or beyond Unicode
        if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
            return false;   // surrogates and noncharacters: the general decoder
        i += len;
        if (c == 0xFEFF)
            continue;   // a mark of a file joined on, wherever it landed
        if (c >= 0x10000) {
            c -= 0x10000;
            d[o++] = char16_t(0xD800 + (c >> 10));
            d[o++] = char16_t(0xDC00 + (c & 0x3FF));
        } else {
            d[o++] = char16_t(c);
        }
    }
    s.resize(o);
    out = std::move(s);
    return true;
}

} // namespace

namespace {

// The characters that read as common Chinese text: the hanzi and the
// punctuation (rows 1 and 3) of GB2312, found once from the code page; the
// hanzi of its first level (the 3,755 most used) marked apart.
struct CommonChinese {
    std::bitset<0x10000> common, first;
};

const CommonChinese &commonChinese()
{
    static const CommonChinese set = [] {
        CommonChinese b;
        auto add = [](std::bitset<0x10000> &into, int fromRow, int toRow) {
            QByteArray pairs;
            for (int r = fromRow; r <= toRow; ++r)
                for (int c = 0xA1; c <= 0xFE; ++c)
                    pairs += char(r), pairs += char(c);
            QStringDecoder gbk("GB18030");
            const QString chars = gbk.decode(pairs);
            for (QChar ch : chars)
                if (ch.unicode() >= 0x80 && !(ch.unicode() >= 0xE000 && ch.unicode() <= 0xF8FF) && ch != QChar::ReplacementCharacter)
                    into.set(ch.unicode());
        };
        add(b.common, 0xA1, 0xA1);
        add(b.common, 0xA3, 0xA3);
        add(b.common, 0xB0, 0xF7);
        add(b.first, 0xB0, 0xD7);
        return b;
    }();
    return set;
}

// Ideographs and Chinese punctuation beyond the common ones.
bool chineseChar(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3134F)
        || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E) || c == 0x2014 || c == 0x2018 || c == 0x2019 || c == 0x201C
        || c == 0x201D || c == 0x2026 || c == 0x00B7;
}

bool asciiLetter(char32_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A Latin letter with a mark (José, the tone marks of pinyin: à, ǎ, ü).
bool accentedLatin(char32_t c)
{
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x1E00 && c <= 0x1EFF);
}

// A capital with a mark that begins a word of Latin letters (Łukasz,
// Ángel, Ōuyáng): no letter before it, a Latin letter after it.
bool capitalBeginningAWord(char32_t c, char32_t before, char32_t after)
{
    return QChar::isUpper(c) && asciiLetter(after) && !asciiLetter(before) && !(before >= 0x80 && QChar::isLetter(before));
}

// How one line of a reading reads: the points of its characters beyond
// ASCII, how many there are, and whether the reading failed on it.
struct LineScore {
    long line = 0;
    qsizetype points = 0;
    qsizetype chars = 0;
    bool invalid = false;
    double mean() const { return chars == 0 ? 0 : double(points) / double(chars); }
};

struct Reading {
    qsizetype points = 0;
    qsizetype chars = 0;
    std::vector<LineScore> lines;   // the lines with characters beyond ASCII
    double mean() const { return chars == 0 ? 0 : double(points) / double(chars); }
};

// The characters of a reading scored as text of the language they belong
// to: 3 for a Chinese character of the most used, for a letter with a
// mark after a Latin letter (the tone marks of pinyin, José) and for a
// capital with a mark beginning a word of Latin letters (Łukasz), 2 for
// another common Chinese character or punctuation and for a letter with a
// mark beside one, 1 for another ideograph or Chinese punctuation and for
// a letter of another script beside one of the same, 0 for anything else,
// -3 for bytes the reading fails on (U+FFFD) and for a character of
// private use, -6 for one that is not assigned. An ideograph beside a
// Latin letter is seldom Chinese ("Jos茅" is the code page's reading of
// "José"): 1, and 0 between two. Lines end at LF, CR or CR LF.
Reading scoreReading(QStringView s)
{
    const std::bitset<0x10000> &common = commonChinese().common, &first = commonChinese().first;
    Reading r;
    LineScore cur;
    cur.line = 1;
    auto at = [&s](qsizetype i, int step) -> char32_t {
        // the code point before (step -1) or after (step 1) the one at i
        qsizetype j = i + step;
        if (step > 0 && QChar::isHighSurrogate(s[i].unicode()))
            ++j;
        if (j < 0 || j >= s.size())
            return 0;
        if (step < 0 && s[j].isLowSurrogate() && j > 0 && s[j - 1].isHighSurrogate())
            return QChar::surrogateToUcs4(s[j - 1], s[j]);
        if (step > 0 && s[j].isHighSurrogate() && j + 1 < s.size() && s[j + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(s[j], s[j + 1]);
        return s[j].unicode();
    };
    auto endLine = [&r, &cur] {
        if (cur.chars > 0) {
            r.points += cur.points;
            r.chars += cur.chars;
            r.lines.push_back(cur);
        }
        cur = LineScore{cur.line + 1};
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        if (c < 0x80) {
            if (c == u'\n' || (c == u'\r' && (i + 1 == s.size() || s[i + 1] != u'\n')))
                endLine();
            continue;
        }
        const char32_t before = at(i, -1), after = at(i, 1);
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), s[++i].unicode());
        int points = 0;
        if (c == 0xFFFD) {
            points = -3;
            cur.invalid = true;
        } else if (QChar::isNonCharacter(c) || QChar::category(c) == QChar::Other_NotAssigned || c >= 0xF0000) {
            points = -6;   // no text holds it (two characters of the code page read as UTF-8 of four bytes)
        } else if (c >= 0xE000 && c <= 0xF8FF) {
            points = -3;   // of private use: a character some program made up, at best
        } else if ((c < 0x10000 && common.test(c)) || chineseChar(c)) {
            const int beside = int(asciiLetter(before)) + int(asciiLetter(after));
            points = beside == 2 ? 0 : beside == 1 ? 1 : c < 0x10000 && first.test(c) ? 3 : c < 0x10000 && common.test(c) ? 2 : 1;
        } else if (accentedLatin(c)) {
            points = asciiLetter(before) || capitalBeginningAWord(c, before, after) ? 3
                   : accentedLatin(before) || asciiLetter(after) || accentedLatin(after) ? 2
                                                                                       : 0;
        } else if (c >= 0x300 && c <= 0x36F) {
            points = asciiLetter(before) || accentedLatin(before) ? 2 : 0;   // a mark set on a letter
        } else if (QChar::isLetter(c)) {
            const QChar::Script script = QChar::script(c);
            auto same = [script](char32_t x) { return x >= 0x80 && QChar::isLetter(x) && QChar::script(x) == script; };
            points = same(before) || same(after) ? 1 : 0;
        }
        cur.points += points;
        ++cur.chars;
    }
    endLine();
    return r;
}

// The bytes in the given encoding; `valid` false when some of them are no
// such text.
QString decodeIn(TextEncoding e, QByteArrayView bytes, bool *valid = nullptr)
{
    if (e == TextEncoding::Utf8) {
        if (QString s; !bytes.isEmpty() && plainUtf8(bytes, s)) {
            if (valid)
                *valid = true;
            return s;
        }
    }
    QStringDecoder dec = e == TextEncoding::Utf8      ? QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
                         : e == TextEncoding::Utf16LE ? QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless)
                         : e == TextEncoding::Utf16BE ? QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless)
                                                      : QStringDecoder("GB18030", QStringDecoder::Flag::Stateless);
    QString s = dec.decode(bytes);
    if (valid)
        *valid = !dec.hasError();
    if (e != TextEncoding::Gbk)
        s.remove(QChar(0xFEFF));   // a mark of a file joined on: no character of any text
    return s;
}

// A line of the bytes holding some beyond ASCII: where it lies (without
// its line end), its number (LF, CR and CR LF end a line) and how it reads
// (linereading.h): valid in UTF-8, in GB18030, and of a line valid in both
// whether each reading holds names.
struct LineBytes {
    qsizetype from = 0, to = 0;
    long line = 0;
    LineReadings reads;
    // of a line valid in both: how much more it weighs in the code page's
    // reading than in UTF-8's (scoreBoth()), only to put the lines in
    // question in order and to offer first the reading of a text too short
    // to tell that reads better; no reading is taken by it
    qsizetype gbkOverUtf8 = 0;
};

std::vector<LineBytes> lineBytes(QByteArrayView in, bool allUtf8 = false)
{
    std::vector<LineBytes> out;
    const char *p = in.data();
    const qsizetype n = in.size();
    long line = 1;
    for (qsizetype from = 0; from < n;) {
        qsizetype to = from;
        bool high = false;
        while (to < n && p[to] != '\n' && p[to] != '\r') {
            high = high || uchar(p[to]) >= 0x80;
            ++to;
        }
        if (high) {
            const QByteArrayView bytes = in.sliced(from, to - from);
            LineBytes l;
            l.from = from;
            l.to = to;
            l.line = line;
            l.reads.utf8 = allUtf8 || bytes.isValidUtf8();
            l.reads.gbk = validGb18030(bytes);
            out.push_back(l);
        }
        if (to < n && p[to] == '\r' && to + 1 < n && p[to + 1] == '\n')
            ++to;
        from = to + 1;
        ++line;
    }
    return out;
}

// A line's weight in a reading: the points of its characters less what
// each costs, so that a reading which makes more characters of the same
// bytes (the code page's reading of UTF-8 makes three of two: "张彧" is
// "寮犲涧") pays for every one it adds. It orders the lines in question,
// and tells apart only two readings both of Chinese characters alone (the
// one reading better by more than kLineMargin is taken), where what a name
// holds cannot.
constexpr qsizetype kCharCost = 6;
constexpr qsizetype kLineMargin = 1;

// Weighs both readings of the lines valid in both: whether each holds
// names, and how much better one reads (for the order only).
void scoreBoth(QByteArrayView in, std::vector<LineBytes> &lines)
{
    for (LineBytes &l : lines) {
        if (!l.reads.utf8 || !l.reads.gbk)
            continue;
        const QByteArrayView bytes = in.sliced(l.from, l.to - l.from);
        const QString utf8 = decodeIn(TextEncoding::Utf8, bytes), gbk = decodeIn(TextEncoding::Gbk, bytes);
        l.reads.utf8Names = holdsNames(utf8);
        l.reads.gbkNames = holdsNames(gbk);
        l.reads.chineseBoth = l.reads.utf8Names && l.reads.gbkNames && chineseLettersOnly(utf8) && chineseLettersOnly(gbk);
        const Reading u = scoreReading(utf8), g = scoreReading(gbk);
        l.gbkOverUtf8 = (g.points - kCharCost * g.chars) - (u.points - kCharCost * u.chars);
        if (l.reads.chineseBoth)
            l.reads.chineseReads = l.gbkOverUtf8 > kLineMargin ? TextEncoding::Gbk : l.gbkOverUtf8 < -kLineMargin ? TextEncoding::Utf8 : TextEncoding::Auto;
    }
}

// How likely the reading `used` got a line wrong, the most first: a line
// it fails on, then one the rule gives to the other reading, then one
// asked about (by how much better the other reads it); a line the rule
// gives to `used`: below any.
std::pair<int, qsizetype> suspicion(const LineBytes &l, TextEncoding used)
{
    const bool gbk = used == TextEncoding::Gbk;
    if (!(gbk ? l.reads.gbk : l.reads.utf8))
        return {3, 0};
    const TextEncoding by = lineReading(l.reads);
    if (by == used)
        return {0, 0};
    if (by != TextEncoding::Auto)
        return {2, 0};
    return {1, gbk ? -l.gbkOverUtf8 : l.gbkOverUtf8};
}

// The lines in question in the reading `used`: every line the rule does not
// give to it (linereading.h); in a reading the user chose, only those it
// fails on and those the rule gives to the other; every line of a text too
// short to tell. In the order of their lines.
std::vector<long> linesInQuestion(const std::vector<LineBytes> &lines, TextEncoding used, bool chosen, bool tooShort = false)
{
    const TextEncoding other = used == TextEncoding::Gbk ? TextEncoding::Utf8 : TextEncoding::Gbk;
    std::vector<long> out;
    for (const LineBytes &l : lines) {
        const bool fails = !(used == TextEncoding::Gbk ? l.reads.gbk : l.reads.utf8);
        const bool in = tooShort || fails || (chosen ? lineReading(l.reads) == other : lineReading(l.reads) != used);
        if (in)
            out.push_back(l.line);
    }
    return out;
}

// The lines in question, those the reading most likely got wrong first;
// lines alike in order.
std::vector<long> worstFirst(const std::vector<LineBytes> &lines, const std::vector<long> &inQuestion, TextEncoding used)
{
    std::vector<std::pair<std::pair<int, qsizetype>, long>> ranked;
    size_t k = 0;
    for (const LineBytes &l : lines) {
        while (k < inQuestion.size() && inQuestion[k] < l.line)
            ++k;
        if (k < inQuestion.size() && inQuestion[k] == l.line)
            ranked.emplace_back(suspicion(l, used), l.line);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<long> out;
    out.reserve(ranked.size());
    for (const auto &r : ranked)
        out.push_back(r.second);
    return out;
}

// The lines of a text read as the code page that may be Big5 instead, into
// `out`: the first whose code page reading holds no names where its Big5
// reading does (readsAsBig5(): the file is refused), else the first whose
// code page reading holds names but may be Big5 all the same (mayBeBig5():
// the user is asked), with both its readings -- unless another line of
// names in the code page is no Big5 (its Big5 reading invalid or no names:
// 任强, 钱伟, 何平 in a list of the code page), which says the text is the
// code page's: a list of the code page holding a rare name (李玥) among
// such names is not asked about. Only the lines whose code page reading
// holds something no name holds, or a character beyond GB2312's Chinese
// characters, are read again, found in the text already read, and the
// other lines of names only where a line is to be asked about, until one
// is no Big5.
void big5LinesOf(QByteArrayView in, QStringView text, const std::vector<LineBytes> &lines, ImportText &out)
{
    const qsizetype n = text.size();
    qsizetype at = 0;
    long line = 1;
    long asked = 0;
    QString askedBig5, askedGbk;
    std::vector<QByteArrayView> names;   // the other lines of names in the code page
    for (const LineBytes &l : lines) {
        // (a line that reads as names in UTF-8 is a UTF-8 row, in question
        // in the code page's reading already)
        if (!l.reads.gbk || (l.reads.utf8 && l.reads.utf8Names))
            continue;
        while (line < l.line && at < n) {
            const QChar c = text[at++];
            if (c == u'\n' || (c == u'\r' && (at == n || text[at] != u'\n')))
                ++line;
        }
        // (a line of the common Chinese characters, digits and blanks,
        // none joined to a Latin letter, holds names: no closer look)
        qsizetype end = at;
        bool plain = true;
        for (char16_t prev = 0; end < n && text[end] != u'\n' && text[end] != u'\r'; ++end) {
            const char16_t c = text[end].unicode();
            const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            const bool han = c >= 0x4E00 && c <= 0x9FFF;
            const bool prevLetter = (prev >= u'a' && prev <= u'z') || (prev >= u'A' && prev <= u'Z');
            plain = plain && (c < 0x80 || han) && !(han && prevLetter) && !(letter && prev >= 0x4E00 && prev <= 0x9FFF);
            prev = c;
        }
        const QByteArrayView bytes = in.sliced(l.from, l.to - l.from);
        if (line == l.line && (plain || holdsNames(text.sliced(at, end - at)))) {
            if (asked == 0 && mayBeBig5(bytes, &askedBig5)) {
                asked = l.line;
                askedGbk = text.sliced(at, end - at).toString();
            } else {
                names.push_back(bytes);
            }
            continue;
        }
        if (readsAsBig5(bytes, &out.big5Text)) {
            out.big5Line = l.line;
            return;
        }
    }
    if (asked == 0 || std::any_of(names.cbegin(), names.cend(), [](QByteArrayView b) { return !readsAsBig5Names(b); }))
        return;
    out.big5AskLine = asked;
    out.big5AskText = std::move(askedBig5);
    out.big5AskGbk = std::move(askedGbk);
}

// Whether a UTF-16 text holds half of a character alone.
bool hasLoneSurrogate(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

// UTF-16 without a byte-order mark, known by its NUL bytes: all of them
// halves of characters on the same side (the high halves of ASCII: tabs,
// line ends, digits), some of every sixteen bytes, and the text they read
// wholly valid and without a NUL. Auto when the bytes are no such text (a
// NUL in text of the code page or UTF-8 is no UTF-16).
TextEncoding unmarkedUtf16(QByteArrayView in)
{
    const qsizetype n = in.size();
    if (n < 2 || n % 2 != 0)
        return TextEncoding::Auto;
    const char *p = in.data();
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        even += p[i] == 0;
        odd += p[i + 1] == 0;
    }
    if ((even > 0) == (odd > 0) || std::max(even, odd) < n / 16)
        return TextEncoding::Auto;
    const TextEncoding e = odd > 0 ? TextEncoding::Utf16LE : TextEncoding::Utf16BE;
    QStringDecoder dec(e == TextEncoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
    const QString s = dec.decode(in);
    if (dec.hasError() || s.contains(QChar(0)) || s.contains(QChar::ReplacementCharacter) || hasLoneSurrogate(s))
        return TextEncoding::Auto;
    return e;
}

// The first line of a UTF-16 reading that fails: the first holding U+FFFD
// or a lone surrogate, else the last (a byte left over at the end).
long brokenUtf16Line(QStringView s)
{
    long line = 1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 == s.size() || s[i + 1] != u'\n')))
            ++line;
        else if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (c == QChar::ReplacementCharacter || c.isSurrogate())
            return line;
    }
    return s.endsWith(u'\n') || s.endsWith(u'\r') ? line - 1 : line;
}

// The lines of a UTF-16 reading in question: those holding a character of
// private use, a noncharacter or one no text holds (not assigned), and
// those that swallow a line end another reading sees (CR LF as adjacent
// bytes, never so in UTF-16 text). Part of another encoding joined on reads
// so: UTF-8 hanzi become characters of private use, its line ends vanish.
std::vector<long> utf16LinesInQuestion(QByteArrayView in, TextEncoding e)
{
    std::vector<long> out;
    const auto *p = reinterpret_cast<const uchar *>(in.data());
    const qsizetype units = in.size() / 2;
    const bool le = e == TextEncoding::Utf16LE;
    auto unit = [p, le](qsizetype k) -> char16_t { return le ? char16_t(p[2 * k] | (p[2 * k + 1] << 8)) : char16_t((p[2 * k] << 8) | p[2 * k + 1]); };
    long line = 1;
    bool flagged = false;
    for (qsizetype k = 0; k < units; ++k) {
        const char16_t u = unit(k);
        if (u == u'\n' || (u == u'\r' && (k + 1 == units || unit(k + 1) != u'\n'))) {
            ++line;
            flagged = false;
            continue;
        }
        if (u == u'\r' || flagged)
            continue;
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && k + 1 < units && QChar::isLowSurrogate(unit(k + 1)))
            c = QChar::surrogateToUcs4(u, unit(++k));
        const bool swallowed = (p[2 * k] == '\r' && p[2 * k + 1] == '\n') || (p[2 * k + 1] == '\r' && 2 * k + 2 < in.size() && p[2 * k + 2] == '\n');
        if (swallowed || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000 || QChar::isNonCharacter(c)
            || QChar::category(c) == QChar::Other_NotAssigned) {
            out.push_back(line);
            flagged = true;
        }
    }
    return out;
}

// The first line holding U+0000, 0 when none does.
long nulLineOf(QStringView s)
{
    const qsizetype at = s.indexOf(QChar(0));
    if (at < 0)
        return 0;
    long line = 1;
    for (qsizetype i = 0; i < at; ++i)
        if (s[i] == u'\n' || (s[i] == u'\r' && s[i + 1] != u'\n'))
            ++line;
    return line;
}

} // namespace

ImportText readImportText(const QByteArray &bytes, TextEncoding forced)
{
    ImportText out;
    QByteArrayView rest(bytes);
    TextEncoding marked = TextEncoding::Auto;
    bool markedUtf8 = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        markedUtf8 = true;   // how the file began; its lines are weighed all the same
        rest = rest.sliced(3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        marked = TextEncoding::Utf16LE;
        rest = rest.sliced(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        marked = TextEncoding::Utf16BE;
        rest = rest.sliced(2);
    }
    if (marked == TextEncoding::Auto && !markedUtf8)
        marked = unmarkedUtf16(rest);
    auto finish = [&out] {
        out.nulLine = nulLineOf(out.text);
        if (out.nulLine > 0) {
            // (refused: nothing to ask)
            out.big5AskLine = 0;
            out.big5AskText.clear();
            out.big5AskGbk.clear();
        }
        if (out.named.empty())
            out.named = out.badLines;
        out.unclear = out.unclear || !out.badLines.empty();
        return std::move(out);
    };
    const bool utf16 = forced == TextEncoding::Utf16LE || forced == TextEncoding::Utf16BE
                    || (forced == TextEncoding::Auto && (marked == TextEncoding::Utf16LE || marked == TextEncoding::Utf16BE));
    if (utf16) {
        out.used = forced != TextEncoding::Auto ? forced : marked;
        bool valid = true;
        out.text = decodeIn(out.used, rest, &valid);
        if (!valid || rest.size() % 2 != 0 || hasLoneSurrogate(out.text)) {
            // a UTF-16 text cut short or broken: no other reading to offer
            out.brokenLine = brokenUtf16Line(out.text);
        } else {
            // lines of another encoding joined on read as UTF-16
            out.badLines = utf16LinesInQuestion(rest, out.used);
            out.other = TextEncoding::Utf8;
        }
        return finish();
    }
    // (a text of the code page that may be Big5 is refused, or asked about
    // where its code page reading holds names too: the program reads no
    // Big5, and its code page reading is garbled)
    auto big5 = [&out, &rest](const std::vector<LineBytes> &lines) {
        if (out.used == TextEncoding::Gbk)
            big5LinesOf(rest, out.text, lines, out);
    };
    // Each line with bytes beyond ASCII is valid in one reading, in both or
    // in neither (a byte sequence of either never holds a CR or a LF, so the
    // lines are the same in both), with or without a byte-order mark (which
    // says how the file began, not how every line was written); the rule
    // of linereading.h gives it to one reading or asks about it.
    // (text that is wholly UTF-8 is decoded once, in one pass; its lines
    // need no look whether they are UTF-8)
    QString utf8;
    const bool allUtf8 = forced == TextEncoding::Auto && (rest.isEmpty() || plainUtf8(rest, utf8));
    std::vector<LineBytes> lines = lineBytes(rest, allUtf8);
    scoreBoth(rest, lines);
    if (forced != TextEncoding::Auto) {
        // the reading the user chose: in question only the lines it fails
        // on and those the rule gives to the other
        out.used = forced;
        out.other = forced == TextEncoding::Utf8 ? TextEncoding::Gbk : TextEncoding::Utf8;
        out.text = decodeIn(out.used, rest);
        out.badLines = linesInQuestion(lines, out.used, true);
        out.named = worstFirst(lines, out.badLines, out.used);
        big5(lines);
        return finish();
    }
    // The reading taken is the one more lines are given to (UTF-8 when they
    // are even or the file is marked). Where no line is given to a reading
    // by what a name holds, the text is too short to tell: every line is in
    // question, and the reading that reads better is offered first.
    qsizetype forUtf8 = 0, forGbk = 0, byNames = 0, gbkOverUtf8 = 0;
    for (const LineBytes &l : lines) {
        const TextEncoding by = lineReading(l.reads);
        forUtf8 += by == TextEncoding::Utf8;
        forGbk += by == TextEncoding::Gbk;
        // (two readings of Chinese characters alone, told apart by how they
        // read, vote but do not make a text long enough to tell)
        byNames += by != TextEncoding::Auto && !l.reads.chineseBoth;
        gbkOverUtf8 += l.gbkOverUtf8;
    }
    bool takeGbk = forGbk > forUtf8;
    if (byNames == 0 && !lines.empty()) {
        takeGbk = gbkOverUtf8 > 0;
        out.tooShort = true;
    }
    if (markedUtf8) {
        // the mark says how the file began: UTF-8, its lines in question
        // all the same
        takeGbk = false;
        out.tooShort = false;
    }
    out.used = takeGbk ? TextEncoding::Gbk : TextEncoding::Utf8;
    out.other = takeGbk ? TextEncoding::Utf8 : TextEncoding::Gbk;
    out.text = takeGbk ? decodeIn(TextEncoding::Gbk, rest) : allUtf8 ? std::move(utf8) : decodeIn(TextEncoding::Utf8, rest);
    out.badLines = linesInQuestion(lines, out.used, false, out.tooShort);
    out.named = worstFirst(lines, out.badLines, out.used);
    big5(lines);
    return finish();
}

QString decodeImportText(const QByteArray &bytes)
{
    return readImportText(bytes).text;
}

QString encodingName(TextEncoding e)
{
    switch (e) {
    case TextEncoding::Gbk: return QStringLiteral("GBK");
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: return QStringLiteral("UTF-16");
    default: return QStringLiteral("UTF-8");
    }
}

namespace {

// At an empty line (LF, CR LF or CR): its length, else 0. An empty line
// holds no record (it would become a row of nulls).
int emptyLineAt(const char16_t *s, qsizetype n, qsizetype i)
{
    if (s[i] == u'\n')
        return 1;
    if (s[i] == u'\r')
        return i + 1 < n && s[i + 1] == u'\n' ? 2 : 1;
    return 0;
}

// The line breaks in s[from, to): LF, CR LF and a CR alone each one.
long lineBreaks(const char16_t *s, qsizetype n, qsizetype from, qsizetype to)
{
    long count = 0;
    for (qsizetype i = from; i < to; ++i)
        if (s[i] == u'\n' || (s[i] == u'\r' && (i + 1 == n || s[i + 1] != u'\n')))
            ++count;
    return count;
}

} // namespace

QString importNotText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || bytes.startsWith("PK\x03\x04"))
        return QStringLiteral("不支持这种文件格式，只能导入文本文件（TAB 或逗号分隔）和 dBASE 文件。");
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || unmarkedUtf16(bytes) != TextEncoding::Auto)
        return QString();   // UTF-16: its NULs are looked for once it is read
    // Text in the code page or in UTF-8 never holds a NUL byte, anywhere.
    const qsizetype at = bytes.indexOf('\0');
    if (at < 0)
        return QString();
    const char *p = bytes.constData();
    long line = 1;
    for (qsizetype i = 0; i < at; ++i)
        if (p[i] == '\n' || (p[i] == '\r' && p[i + 1] != '\n'))
            ++line;
    return importNulReason(line);
}

QString importTextRefusal(const ImportText &read)
{
    if (read.nulLine > 0)
        return importNulReason(read.nulLine);
    if (read.brokenLine > 0)
        return QStringLiteral("文件第 %1 行不是有效的 UTF-16 文本，文件不完整或已损坏。").arg(read.brokenLine);
    if (read.big5Line > 0)
        return QStringLiteral("文件可能是 Big5（繁体中文）编码，本程序不能读取：第 %1 行按 GBK 读是乱码，按 Big5 读是“%2”。\n"
                              "请用文本编辑器把文件另存为 UTF-8 或 GBK 编码后再导入。")
            .arg(read.big5Line)
            .arg(read.big5Text.trimmed().left(60));
    return QString();
}

QString importBig5Question(const ImportText &read)
{
    return QStringLiteral("文件可能是 Big5（繁体中文）编码：第 %1 行按 GBK 读是“%2”，按 Big5 读是“%3”。本程序不能读取 Big5 编码；"
                          "如果文件是 Big5 编码，请选“否”，用文本编辑器把文件另存为 UTF-8 或 GBK 编码后再导入。\n\n是否按 GBK 读取？")
        .arg(read.big5AskLine)
        .arg(read.big5AskGbk.trimmed().left(60), read.big5AskText.trimmed().left(60));
}

QString importNulReason(long line)
{
    return QStringLiteral("文件第 %1 行有空字符（NUL），不是文本文件。").arg(line);
}

bool importFitsMemory(qint64 size, QString &why)
{
    // Read, decoded, split and converted, a file takes up to some twenty
    // times its size: one the memory cannot hold is refused before it is read.
    constexpr qint64 kGrowth = 24;
    const qint64 free = availableMemory();
    if (free > 0 && size > free / kGrowth) {
        why = QStringLiteral("文件太大（%1 MB），可用内存只能导入 %2 MB 以内的文件。")
                  .arg((size + (1 << 20) - 1) >> 20)
                  .arg(free / kGrowth >> 20);
        return false;
    }
    return true;
}

long forEachTabRecord(const QString &text, const std::function<bool(long line, const std::vector<QStringView> &fields)> &take)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype i = 0;
    qsizetype counted = 0;   // line breaks before `counted` are in `line`
    long line = 1;
    long records = 0;
    std::vector<QStringView> fields;
    std::vector<QString> unquoted;   // fields that held "" for a quote
    while (i < n) {
        if (const int skip = emptyLineAt(s, n, i)) {
            i += skip;
            continue;
        }
        line += lineBreaks(s, n, counted, i);
        counted = i;
        fields.clear();
        unquoted.clear();
        while (true) {
            QStringView field;
            bool quoted = false;
            if (i < n && s[i] == u'"') {
                // "…" with "" for a quote, as tab-separated text writes a
                // field holding a tab or a line break; anything else that
                // starts with a quote is taken as it stands
                qsizetype j = i + 1;
                bool doubled = false;
                while (j < n) {
                    if (s[j] == u'"') {
                        if (j + 1 < n && s[j + 1] == u'"') {
                            doubled = true;
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    ++j;
                }
                if (j < n && (j + 1 == n || s[j + 1] == u'\t' || s[j + 1] == u'\n' || s[j + 1] == u'\r')) {
                    field = QStringView(s + i + 1, j - i - 1);
                    if (doubled) {
                        // moving a QString keeps its characters where they are
                        unquoted.push_back(field.toString().replace(QLatin1String("\"\""), QLatin1String("\"")));
                        field = unquoted.back();
                    }
                    i = j + 1;
                    quoted = true;
                }
            }
            if (!quoted) {
                qsizetype j = i;
                while (j < n && s[j] != u'\t' && s[j] != u'\n' && s[j] != u'\r')
                    ++j;
                field = QStringView(s + i, j - i);
                i = j;
            }
            fields.push_back(field);
            if (i < n && s[i] == u'\t') {
                ++i;
                continue;
            }
            if (i < n && s[i] == u'\r')
                ++i;   // CR LF or a CR alone ends the line
            if (i < n && s[i] == u'\n')
                ++i;
            break;
        }
        ++records;
        if (!take(line, fields))
            break;
    }
    return records;
}

void tabRecord(const std::vector<QStringView> &fields, ImportRecord &out)
{
    out.clear();
    out.reserve(fields.size());
    for (QStringView f : fields)
        out.emplace_back(f.isEmpty() ? QString(QLatin1String("")) : f.toString());
}

int readTabText(const QString &text, std::vector<ImportRecord> &out, std::vector<long> *lines)
{
    out.clear();
    if (lines)
        lines->clear();
    forEachTabRecord(text, [&](long line, const std::vector<QStringView> &fields) {
        if (lines)
            lines->push_back(line);
        ImportRecord rec;
        tabRecord(fields, rec);
        out.push_back(std::move(rec));
        return true;
    });
    if (out.empty())
        return ImportEmpty;
    return int(out.size());
}

int readCsvText(const QString &text, std::vector<ImportRecord> &out, std::vector<long> *lines)
{
    out.clear();
    if (lines)
        lines->clear();
    qsizetype counted = 0;   // line breaks before `counted` are in `line`
    long line = 1;
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    // Appends s[from, to) to the field.
    auto add = [s](QString &field, qsizetype from, qsizetype to) {
        if (to > from)
            field.append(QStringView(s + from, to - from));
    };
    auto plainEnd = [s, n](qsizetype j) {
        while (j < n && s[j] != u',' && s[j] != u'\n' && s[j] != u'\r')
            ++j;
        return j;
    };
    qsizetype i = 0;
    while (i < n) {
        if (const int skip = emptyLineAt(s, n, i)) {
            i += skip;
            continue;
        }
        if (lines) {
            line += lineBreaks(s, n, counted, i);
            counted = i;
            lines->push_back(line);
        }
        // (the records come by the thousand, each in many small pieces:
        // the heap they grow gets large pages)
        rt::adviseHeapGrowth();
        ImportRecord rec;
        while (true) {
            QString field;
            if (i < n && s[i] == u'"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    qsizetype j = i;
                    while (j < n && s[j] != u'"')
                        ++j;
                    add(field, i, j);
                    i = j;
                    if (i == n)
                        break;
                    if (i + 1 < n && s[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (!closed) {
                    out.clear();
                    return ImportUnknownFormat;
                }
                // text after the closing quote up to the separator is kept
                const qsizetype j = plainEnd(i);
                add(field, i, j);
                i = j;
            } else {
                const qsizetype j = plainEnd(i);
                add(field, i, j);
                i = j;
            }
            // an empty field is an empty text, as in tab-separated text
            rec.emplace_back(field.isNull() ? QString(QLatin1String("")) : std::move(field));
            if (i < n && s[i] == u',') {
                ++i;
                continue;
            }
            break;
        }
        if (i < n && s[i] == u'\r')
            ++i;
        if (i < n && s[i] == u'\n')
            ++i;
        out.push_back(std::move(rec));
    }
    if (out.empty())
        return ImportEmpty;
    return int(out.size());
}

} // namespace rt::dw
