/*
 * Scans text in one forward pass without backtracking. readTildeQuoted decodes as it goes, handing
 * the character after each "~" to tildeEscape and moving the caller's position along.
 * splitTopLevel leaves quotes and escapes in its pieces as written, so a piece can still be
 * decoded later.
 */
#include "runtime/core/textscan.h"

namespace rt {

QChar tildeEscape(QChar c)
{
    switch (c.unicode()) {
    case 't': case 'T': return QLatin1Char('\t');
    case 'n': case 'N': return QLatin1Char('\n');
    case 'r': case 'R': return QLatin1Char('\r');
    default: return c;
    }
}

bool readTildeQuoted(QStringView text, qsizetype &pos, QChar quote, QString &out)
{
    out.clear();
    const qsizetype n = text.size();
    while (pos < n) {
        const QChar c = text[pos++];
        if (c == quote)
            return true;
        if (c == QLatin1Char('~')) {
            // A "~" with nothing after it is dropped, and the text counts as unclosed.
            if (pos >= n)
                break;
            out += tildeEscape(text[pos++]);
            continue;
        }
        out += c;
    }
    pos = n;
    return false;
}

TopLevel splitTopLevel(QStringView text, const TopLevelSplit &how, QStringList &pieces)
{
    pieces.clear();
    QString cur;
    int depth = 0;
    bool stray = false;
    QChar quote;
    auto flush = [&](bool last) {
        if (how.atBlanks) {
            if (!cur.isEmpty())
                pieces << cur;
        } else if (!last || !cur.trimmed().isEmpty()) {
            pieces << cur.trimmed();
        }
        cur.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            cur += c;
            // The escaped character is copied together with its "~", so the quote in "~'" never
            // reaches the closing test.
            if (how.tildeEscapes && c == QLatin1Char('~') && i + 1 < text.size())
                cur += text[++i];
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (depth > 0)
                --depth;
            else
                stray = true;
        } else if (depth == 0 && ((how.atCommas && c == QLatin1Char(',')) || (how.atBlanks && c.isSpace()))) {
            flush(false);
            // The mark follows the flush, so it stands after the piece the comma ended: "A, f"
            // gives "A", ",", "f".
            if (how.markCommas && c == QLatin1Char(','))
                pieces << QStringLiteral(",");
            continue;
        }
        cur += c;
    }
    flush(true);
    // A stray ")" outranks an open quote or parenthesis.
    if (stray)
        return TopLevel::StrayClose;
    return quote.isNull() && depth == 0 ? TopLevel::Balanced : TopLevel::Unclosed;
}

} // namespace rt
