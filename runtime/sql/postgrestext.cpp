/*
 * Rewrites the statement in one pass, token by token, without parsing it. Two flags carry what the
 * last token means for the next: afterValue decides whether a LIKE is the operator, pattern
 * whether the coming literal or placeholder takes the collation. skipQuoted finds where quoted
 * text and comments end, so a LIKE inside them is not read as a word.
 */
#include "runtime/sql/postgrestext.h"

#include "runtime/sql/singlestatement.h"

namespace rt::sql {

namespace {

// Digits and the underscore count, so likely and unlike are read whole and do not match LIKE.
bool wordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

QString forPostgres(const QString &sql)
{
    const qsizetype n = sql.size();
    QString out;
    out.reserve(n + 16);
    bool afterValue = false;   // the last token ends a value (LIKE may follow)
    bool pattern = false;      // the token after a LIKE comes
    // The token [from, to) copied, a value; the pattern's collation after it.
    auto value = [&](qsizetype from, qsizetype to, bool literalOrPlaceholder) {
        out += QStringView(sql).mid(from, to - from);
        if (pattern && literalOrPlaceholder)
            out += QLatin1String(" COLLATE \"C\"");
        pattern = false;
        afterValue = true;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // Blanks, like comments below, leave both flags as they are: a LIKE still finds its value,
        // and its pattern, across them.
        if (c.isSpace()) {
            out += c;
            ++i;
            continue;
        }
        // E'...': one literal with its prefix
        const bool prefixed = (c == u'E' || c == u'e') && i + 1 < n && sql[i + 1] == u'\'' && (i == 0 || !wordChar(sql[i - 1]));
        const qsizetype start = prefixed ? i + 1 : i;
        const qsizetype end = skipQuoted(sql, start);
        if (end < 0) {
            out += QStringView(sql).mid(i);   // never ends: the server says so
            break;
        }
        if (end > start) {
            if (sql[start] == u'\'' || sql[start] == u'"' || sql[start] == u'$') {
                value(i, end, sql[start] != u'"');
            } else {
                out += QStringView(sql).mid(i, end - i);   // a comment
            }
            i = end;
            continue;
        }
        if (wordChar(c)) {
            qsizetype j = i;
            while (j < n && wordChar(sql[j]))
                ++j;
            const QStringView word = QStringView(sql).mid(i, j - i);
            // Keywords count as values too, so the NOT in a NOT LIKE 'x' lets the LIKE through.
            if (afterValue && word.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0) {
                out += QLatin1String("ILIKE");
                pattern = true;
                afterValue = false;
            } else {
                value(i, j, false);
            }
            i = j;
            continue;
        }
        // placeholders: ?, $1, :name (not a cast's ::)
        qsizetype j = i + 1;
        // In a::text the first colon has no letter after it and the second has a colon before it,
        // so both are copied as plain signs.
        if (c == u'$' || (c == u':' && (i == 0 || sql[i - 1] != u':') && j < n && (sql[j].isLetter() || sql[j] == u'_'))) {
            while (j < n && wordChar(sql[j]))
                ++j;
        }
        if (c == u'?' || j > i + 1) {
            value(i, j, true);
            i = j;
            continue;
        }
        out += c;
        pattern = false;
        afterValue = c == u')';
        ++i;
    }
    return out;
}

} // namespace rt::sql
