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

} // namespace rt
