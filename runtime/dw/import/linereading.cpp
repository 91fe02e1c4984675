// The rule one line of an imported text is read by (linereading.h).
#include "runtime/dw/import/linereading.h"

#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace rt::dw {

namespace {

// The kinds of letters a word of a name is written in: Chinese characters
// (with kana, which Japanese names mix with them), Latin letters, and
// Greek, Cyrillic and Hangul apart.
enum Kind : int { NoLetter = -1, Chinese = 0, Latin = 1, OtherScript = 2 };

struct Letter {
    int kind = NoLetter;   // Kind, or OtherScript + the script's number
    bool upper = false, lower = false;
};

// A letter of the words of a name: its kind, or NoLetter when no name
// holds it (phonetic letters, zhuyin, modifier letters but the iteration
// and length marks of Chinese and Japanese, Greek and Cyrillic letters of
// other times, letters of the scripts no name of a class list is written
// in: the two bytes of a code page character read as UTF-8 make letters of
// Armenian, Hebrew, Arabic, Syriac, Thaana, N'Ko, which would put such rows
// in question by the hundred).
Letter letterOf(char32_t c)
{
    Letter l;
    if (c < 0x80) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return l;
        l.kind = Latin;
        l.upper = c <= u'Z';
        l.lower = !l.upper;
        return l;
    }
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF)) {
        l.kind = Chinese;   // (the most of them, without a look-up)
        return l;
    }
    const QChar::Category cat = QChar::category(c);
    if (cat == QChar::Letter_Modifier) {
        if (c == 0x3005 || c == 0x303B || c == 0x30FC || c == 0x309D || c == 0x309E || c == 0x30FD || c == 0x30FE)
            l.kind = Chinese;
        return l;
    }
    if (c == 0x3007) {   // 〇, a number that is written as a character
        l.kind = Chinese;
        return l;
    }
    if (cat != QChar::Letter_Uppercase && cat != QChar::Letter_Lowercase && cat != QChar::Letter_Titlecase && cat != QChar::Letter_Other)
        return l;
    l.upper = cat == QChar::Letter_Uppercase || cat == QChar::Letter_Titlecase;
    l.lower = cat == QChar::Letter_Lowercase;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana: l.kind = Chinese; break;
    case QChar::Script_Latin:
        // the letters of the languages' alphabets: Latin-1, Extended-A, of
        // Extended-B those of Vietnamese, pinyin and Romanian, Extended
        // Additional, the full-width ones (not the phonetic alphabets, nor
        // the letters of tones, clicks and other times)
        if (!((c >= 0xC0 && c <= 0x17F) || c == 0x1A0 || c == 0x1A1 || c == 0x1AF || c == 0x1B0 || (c >= 0x1CD && c <= 0x1DC) || (c >= 0x218 && c <= 0x21B)
              || (c >= 0x1E00 && c <= 0x1EFF) || (c >= 0xFF21 && c <= 0xFF5A)))
            return Letter{};
        if (c == 0x138 || c == 0x17F)
            return Letter{};   // ĸ, ſ: letters of other times
        l.kind = Latin;
        break;
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
        // the letters of today's alphabets
        if (!((c >= 0x386 && c <= 0x3CE) || (c >= 0x400 && c <= 0x45F)))
            return Letter{};
        l.kind = OtherScript + int(QChar::script(c));
        break;
    case QChar::Script_Hangul: l.kind = OtherScript + int(QChar::script(c)); break;
    default: return Letter{};   // (zhuyin, and scripts no name of a class list is written in)
    }
    return l;
}

// Whether the cased letters of a run of one script have the shape of a
// name's word: all small, all capitals, or each capital followed by small
// letters (Lily, McDonald).
bool nameShape(const std::vector<Letter> &word, size_t from, size_t to)
{
    bool anyUpper = false, anyLower = false;
    for (size_t i = from; i < to; ++i)
        anyUpper = anyUpper || word[i].upper, anyLower = anyLower || word[i].lower;
    if (!anyUpper || !anyLower)
        return true;
    const Letter *prev = nullptr;
    for (size_t i = from; i < to; ++i) {
        const Letter &l = word[i];
        if (!l.upper && !l.lower)
            continue;
        if (!prev && !l.upper)
            return false;   // iPhone
        if (prev && prev->upper && l.upper)
            return false;   // ĪLily
        prev = &l;
    }
    return prev && prev->lower;   // (LilyĪ ends with a capital alone)
}

bool allCapitals(const std::vector<Letter> &word, size_t from, size_t to)
{
    bool any = false;
    for (size_t i = from; i < to; ++i) {
        if (word[i].lower)
            return false;
        any = any || word[i].upper;
    }
    return any;
}

// Whether a word (a run of letters and the marks set on them) is one a
// name, an address or a remark holds. `afterDigit`: a digit stands just
// before it.
bool nameWord(const std::vector<Letter> &word, bool afterDigit)
{
    // (a word of one kind, as most are: no runs to find)
    if (std::all_of(word.begin(), word.end(), [&word](const Letter &l) { return l.kind == word.front().kind; }))
        return word.front().kind == Chinese || (nameShape(word, 0, word.size()) && !(word.front().kind >= OtherScript && word.front().lower));
    // runs of one kind
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < word.size();) {
        size_t j = i + 1;
        while (j < word.size() && word[j].kind == word[i].kind)
            ++j;
        runs.emplace_back(i, j);
        i = j;
    }
    for (size_t r = 0; r < runs.size(); ++r) {
        const auto [from, to] = runs[r];
        const int kind = word[from].kind;
        if (kind != Chinese && !nameShape(word, from, to))
            return false;
        // a Greek or Cyrillic word of a name begins with a capital
        if (kind >= OtherScript && (word[from].lower))
            return false;
        if (r == 0)
            continue;
        const int before = word[runs[r - 1].first].kind;
        if (before == Chinese && kind == Latin) {
            // 莫Lily, 幸福路5号B栋: a Latin word after a Chinese character
            // begins with a capital
            if (!word[from].upper)
                return false;
        } else if (before == Latin && kind == Chinese) {
            // B栋, 3A座: capitals between Chinese characters or after a
            // digit, never small letters (Jos茅) nor a word beginning one
            const auto [lf, lt] = runs[r - 1];
            if (!allCapitals(word, lf, lt) || !(r >= 2 || afterDigit))
                return false;
        } else {
            return false;   // scripts mixed within a word
        }
    }
    return true;
}

bool markOn(char32_t mark, const Letter &letter)
{
    // the accents, dots, hooks, horns, cedillas and ogoneks of alphabets (not
    // the lines, bridges and tildes below of phonetic writing: Jack̳ is the
    // code page's Jack坛 read as UTF-8)
    if ((mark >= 0x300 && mark <= 0x30C) || mark == 0x31B || mark == 0x323 || (mark >= 0x326 && mark <= 0x328))
        return true;
    const QChar::Script script = QChar::script(mark);
    return script != QChar::Script_Inherited && script != QChar::Script_Common && script != QChar::Script_Latin
        && letter.kind == OtherScript + int(script);
}

bool listPunctuation(char32_t c)
{
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x2010 && c <= 0x2027) || c == 0x00B7 || (c >= 0xFF01 && c <= 0xFF65) || c == 0x30FB;
}

char32_t codePointAt(QStringView s, qsizetype &i)
{
    const char16_t u = s[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(u, s[++i].unicode());
    return u;
}

// The code point after the one ending at i (0 at the end).
char32_t codePointAfter(QStringView s, qsizetype i)
{
    if (++i >= s.size())
        return 0;
    return codePointAt(s, i);
}

} // namespace

bool holdsNames(QStringView line)
{
    std::vector<Letter> word;
    word.reserve(32);
    bool wordAfterDigit = false, lastWasDigit = false;
    auto endWord = [&] {
        const bool ok = word.empty() || nameWord(word, wordAfterDigit);
        word.clear();
        return ok;
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char32_t c = codePointAt(line, i);
        if (c < 0x80) {
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
                if (word.empty())
                    wordAfterDigit = lastWasDigit;
                word.push_back(letterOf(c));
                lastWasDigit = false;
                continue;
            }
            if (!endWord())
                return false;
            lastWasDigit = c >= u'0' && c <= u'9';
            continue;
        }
        if (c == 0xFFFD || QChar::isNonCharacter(c))
            return false;
        const QChar::Category cat = QChar::category(c);
        switch (cat) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            // a mark set on a letter: one of every script (the accents
            // of U+0300 on), or one of the letter's own script
            if (word.empty() || word.back().kind == Chinese || !markOn(c, word.back()))
                return false;
            lastWasDigit = false;
            continue;
        case QChar::Number_DecimalDigit:
        case QChar::Separator_Space:
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
            // the punctuation and blanks Chinese text is written with
            // (、。《》“”—…·, the full-width forms, the ideographic space);
            // others (¡ § « ¶, a no-break space) no class list holds
            // (digits beyond ASCII: the full-width ones only)
            if (cat == QChar::Number_DecimalDigit ? !(c >= 0xFF10 && c <= 0xFF19) : !listPunctuation(c))
                return false;
            // a middle dot joins the parts of a name (玛丽·居里): a letter
            // on either side
            if ((c == 0x00B7 || c == 0x30FB || c == 0x2027) && (word.empty() || letterOf(codePointAfter(line, i)).kind == NoLetter))
                return false;
            if (!endWord())
                return false;
            lastWasDigit = cat == QChar::Number_DecimalDigit;
            continue;
        default: break;
        }
        const Letter l = letterOf(c);
        if (l.kind == NoLetter)
            return false;   // symbols, controls, private use, unassigned, ...
        if (word.empty())
            wordAfterDigit = lastWasDigit;
        word.push_back(l);
        lastWasDigit = false;
    }
    return endWord();
}

bool chineseLettersOnly(QStringView line)
{
    bool any = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char32_t c = codePointAt(line, i);
        if (c < 0x80)
            continue;
        const Letter l = letterOf(c);
        if (l.kind != NoLetter && l.kind != Chinese)
            return false;
        any = any || l.kind == Chinese;
    }
    return any;
}

bool validGb18030(QByteArrayView in)
{
    const auto *p = reinterpret_cast<const uchar *>(in.data());
    const qsizetype n = in.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b == 0x80 || b == 0xFF || i + 1 >= n)
            return false;
        const uchar t = p[i + 1];
        if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
            i += 2;
            continue;
        }
        if (t < 0x30 || t > 0x39 || i + 3 >= n)
            return false;
        const uchar t2 = p[i + 2], t3 = p[i + 3];
        if (t2 < 0x81 || t2 > 0xFE || t3 < 0x30 || t3 > 0x39)
            return false;
        // four bytes: the rest of the BMP (81 30 81 30 to 84 31 A4 39) and
        // the planes beyond (90 30 81 30 to E3 32 9A 35)
        const quint32 v = (quint32(b) << 24) | (quint32(t) << 16) | (quint32(t2) << 8) | t3;
        if (!((v >= 0x81308130 && v <= 0x8431A439) || (v >= 0x90308130 && v <= 0xE3329A35)))
            return false;
        i += 4;
    }
    return true;
}

TextEncoding lineReading(const LineReadings &l)
{
    if (l.utf8 != l.gbk)
        return l.utf8 ? TextEncoding::Utf8 : TextEncoding::Gbk;
    if (!l.utf8)
        return TextEncoding::Auto;
    if (l.utf8Names != l.gbkNames)
        return l.utf8Names ? TextEncoding::Utf8 : TextEncoding::Gbk;
    if (l.chineseBoth)
        return l.chineseReads;
    return TextEncoding::Auto;
}

bool readsAsBig5(QByteArrayView bytes, QString *big5)
{
    QStringDecoder gbk("GB18030", QStringDecoder::Flag::Stateless);
    return !holdsNames(QString(gbk.decode(bytes))) && readsAsBig5Names(bytes, big5);
}

bool beyondGb2312Hanzi(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 >= n)
            return false;
        const uchar t = p[i + 1];
        if (t >= 0x30 && t <= 0x39) {
            i += 4;   // four bytes of GB18030: no Big5 reads them
            continue;
        }
        if (b < 0xB0 || b > 0xF7 || t < 0xA1 || t > 0xFE)
            return true;
        i += 2;
    }
    return false;
}

bool readsAsBig5Names(QByteArrayView bytes, QString *big5)
{
    QStringDecoder dec("Big5", QStringDecoder::Flag::Stateless);
    if (!dec.isValid())
        return false;
    const QString s = dec.decode(bytes);
    if (dec.hasError() || !holdsNames(s))
        return false;
    if (big5)
        *big5 = s;
    return true;
}

bool mayBeBig5(QByteArrayView bytes, QString *big5)
{
    return beyondGb2312Hanzi(bytes) && readsAsBig5Names(bytes, big5);
}

} // namespace rt::dw
