/*
 * Scans an SQL text once, left to right, for anything but blanks, comments and further semicolons
 * after its first semicolon. isSingleStatement holds the position and asks skipQuoted at each
 * step: a larger index jumps a whole quoted or commented stretch, the same index leaves one plain
 * character to judge, and -1 refuses the text.
 */
#include "runtime/sql/singlestatement.h"

namespace rt::sql {

namespace {

bool isTagChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

bool commentAt(const QString &text, qsizetype i)
{
    return i + 1 < text.size() && ((text[i] == u'-' && text[i + 1] == u'-') || (text[i] == u'/' && text[i + 1] == u'*'));
}

} // namespace

// The caller keeps i below text.size(): text[i] is read unchecked.
qsizetype skipQuoted(const QString &text, qsizetype i)
{
    const qsizetype n = text.size();
    const QChar c = text[i];
    if (c == u'\'' || c == u'"') {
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
                return i + 1;
            }
            // Steps over the escaped character too, so in E'\'; x' the quote after the backslash
            // does not close the text.
            if (escapes && text[i] == u'\\')
                ++i;
            ++i;
        }
        return -1;
    }
    if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
        // PostgreSQL ends it at a carriage return too.
        while (i < n && text[i] != u'\n' && text[i] != u'\r')
            ++i;
        // The end of the text also closes a line comment, so this branch never gives -1.
        return i;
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
        return depth > 0 ? -1 : i;
    }
    if (c == u'$' && (i == 0 || !isTagChar(text[i - 1]))) {
        qsizetype j = i + 1;
        // In $1 the scan stops at the digit, which is no $, so a parameter stays plain text.
        while (j < n && isTagChar(text[j]) && !text[j].isDigit())
            ++j;
        if (j < n && text[j] == u'$') {
            // The tag keeps both dollars: for $q$;$q$ at 0, j is 2, the search from 3 finds 4, and
            // the result is 7.
            const QString tag = text.mid(i, j - i + 1);
            const qsizetype close = text.indexOf(tag, j + 1);
            return close < 0 ? -1 : close + tag.size();
        }
    }
    return i;
}

bool isSingleStatement(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool ended = false;   // a ";" was seen: only blanks, comments and ";" may follow
    while (i < n) {
        const qsizetype end = skipQuoted(text, i);
        if (end < 0)
            return false;   // unterminated: never sent
        if (end > i) {
            // Quoted text after the semicolon already belongs to another statement.
            if (ended && !commentAt(text, i))
                return false;
            i = end;
            continue;
        }
        const QChar c = text[i];
        if (c == u';') {
            ended = true;
        } else if (!c.isSpace() && ended) {
            return false;
        }
        ++i;
    }
    // An empty text passes too.
    return true;
}

QString multipleStatementsText()
{
    return QStringLiteral("The SQL text holds more than one statement; it was not sent.");
}

} // namespace rt::sql
