#include "runtime/sql/singlestatement.h"

namespace rt::sql {

namespace {

bool isTagChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

bool isSingleStatement(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool ended = false;   // a ";" was seen: only blanks and ";" may follow
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            if (ended)
                return false;
            // Doubled quotes inside stay inside. A backslash escapes the next
            // character only in E'...' (standard strings take it as it is).
            const bool escapes = c == u'\'' && i > 0 && (text[i - 1] == u'E' || text[i - 1] == u'e')
                                 && (i < 2 || !isTagChar(text[i - 2]));
            ++i;
            while (i < n) {
                if (text[i] == c) {
                    if (i + 1 < n && text[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                if (escapes && text[i] == u'\\')
                    ++i;
                ++i;
            }
            if (i >= n)
                return false;   // unterminated: never sent
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            // PostgreSQL ends it at a carriage return too.
            while (i < n && text[i] != u'\n' && text[i] != u'\r')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            // PostgreSQL nests block comments.
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (text[i] == u'/' && i + 1 < n && text[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (text[i] == u'*' && i + 1 < n && text[i + 1] == u'/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
            if (depth > 0)
                return false;
            continue;
        }
        if (c == u'$' && (i == 0 || !isTagChar(text[i - 1]))) {
            qsizetype j = i + 1;
            while (j < n && isTagChar(text[j]) && !text[j].isDigit())
                ++j;
            if (j < n && text[j] == u'$') {
                if (ended)
                    return false;
                const QString tag = text.mid(i, j - i + 1);
                const qsizetype close = text.indexOf(tag, j + 1);
                if (close < 0)
                    return false;
                i = close + tag.size();
                continue;
            }
        }
        if (c == u';') {
            ended = true;
        } else if (!c.isSpace() && ended) {
            return false;
        }
        ++i;
    }
    return true;
}

QString multipleStatementsText()
{
    return QStringLiteral("The SQL text holds more than one statement; it was not sent.");
}

} // namespace rt::sql
