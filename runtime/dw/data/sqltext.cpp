/*
 * Rewrites and reads SQL text by scanning characters, without parsing statements. Most of the work
 * goes through walkSql(), which copies quoted text and comments through untouched and hands the
 * remaining positions to a callback that may write a replacement. One caller turns named arguments
 * into "?", another writes bound values over "?" for reading, and withValueRead() uses the walk
 * just to find a position and drops the copy. The name helpers split a dbname at its last dot.
 */
#include "runtime/dw/data/sqltext.h"

#include "runtime/core/value.h"
#include "runtime/dw/data/coltype.h"

namespace rt::dw {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Walks the text, calling `plain` for every position outside quotes and
// comments. `plain` answers how many characters it consumed (0 = one,
// copied as is).
template <class F> QString walkSql(const QString &sql, F plain)
{
    // The callback gets an index into `sql` and the output so far. When it answers more than 0 it
    // must have appended its own replacement, as the characters it consumed are skipped, not
    // copied.
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            const int start = i++;
            while (i < n) {
                if (sql[i] == c) {
                    // A doubled quote stays inside the text: 'it''s' is one literal, not two. A
                    // quote left open runs to the end of the statement.
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out += QStringView(sql).mid(start, i - start);
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const int start = i;
            // Stops before the line break, which then goes to `plain` like other text.
            while (i < n && sql[i] != u'\n')
                ++i;
            out += QStringView(sql).mid(start, i - start);
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int start = i;
            const int end = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            i = end < 0 ? n : end + 2;
            out += QStringView(sql).mid(start, i - start);
            continue;
        }
        const int used = plain(i, out);
        if (used > 0)
            i += used;
        else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

QString positionalPlaceholders(const QString &sql, QStringList &names)
{
    names.clear();
    const int n = int(sql.size());
    return walkSql(sql, [&](int i, QString &out) -> int {
        if (sql[i] != u':')
            return 0;
        // Both colons are consumed together, so the type in "x::text" is not read as an argument
        // name.
        if (i + 1 < n && sql[i + 1] == u':') {
            out += QStringLiteral("::");
            return 2;
        }
        if (i > 0 && sql[i - 1] == u':')
            return 0;
        // A colon before a digit or a space, as in 12:30, is no placeholder and stays.
        if (i + 1 >= n || !isNameStart(sql[i + 1]))
            return 0;
        int j = i + 1;
        while (j < n && isNameChar(sql[j]))
            ++j;
        // A name used twice is listed twice, so the list lines up with the "?" marks one to one.
        names.append(sql.mid(i + 1, j - i - 1));
        out += u'?';
        return j - i;
    });
}

QString sqlLiteral(const QVariant &v)
{
    if (isNull(v))
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plainNumber(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate:
        return u'\'' + v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
    case QMetaType::QDateTime:
        return u'\'' + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\'';
    case QMetaType::QTime:
        return u'\'' + v.toTime().toString(QStringLiteral("HH:mm:ss")) + u'\'';
    default: {
        QString s = v.toString();
        // An embedded quote is doubled so that it does not end the literal: O'Neil becomes
        // 'O''Neil'.
        s.replace(u'\'', QStringLiteral("''"));
        return u'\'' + s + u'\'';
    }
    }
}

QString statementWithValues(const QString &sql, const QVariantList &values)
{
    int k = 0;
    return walkSql(sql, [&](int i, QString &out) -> int {
        if (sql[i] != u'?')
            return 0;
        // Marks beyond the last value stay "?". A written value goes straight to the output and is
        // not scanned again, so a "?" inside it takes no value.
        out += k < values.size() ? sqlLiteral(values[k]) : QStringLiteral("?");
        ++k;
        return 1;
    });
}

QString dbColumnName(const QString &dbname)
{
    // The last dot counts: "a.b.c" gives "c" here and "a.b" in dbTableName().
    const int dot = int(dbname.lastIndexOf(u'.'));
    QString c = dot < 0 ? dbname : dbname.mid(dot + 1);
    c = c.trimmed();
    if (c.size() >= 2 && c.startsWith(u'"') && c.endsWith(u'"'))
        c = c.mid(1, c.size() - 2);
    return c;
}

QString dbTableName(const QString &dbname)
{
    const int dot = int(dbname.lastIndexOf(u'.'));
    if (dot < 0)
        return QString();
    QString t = dbname.left(dot).trimmed();
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"'))
        t = t.mid(1, t.size() - 2);
    return t;
}

QString withValueRead(const QString &select, const QString &item)
{
    // `depth` counts open brackets, so the FROM of a subselect is passed over. In "SELECT (a FROM"
    // the bracket stays open, no FROM is found at depth 0 and the result is empty.
    int depth = 0, from = -1;
    const int n = int(select.size());
    walkSql(select, [&](int i, QString &) -> int {
        const QChar c = select[i];
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (from < 0 && depth == 0 && (c == u'f' || c == u'F') && i + 4 <= n &&
                 QStringView(select).mid(i, 4).compare(QLatin1String("from"), Qt::CaseInsensitive) == 0 &&
                 (i == 0 || !isNameChar(select[i - 1])) && (i + 4 == n || !isNameChar(select[i + 4])))
            from = i;
        // Consuming nothing moves the walk on by one character, so no bracket is skipped.
        return 0;
    });
    if (from < 0)
        return QString();
    return select.left(from) + QStringLiteral(", ") + item + u' ' + select.mid(from);
}

QString fromTable(const QString &select)
{
    // blank out quoted text so that a FROM inside a literal is not taken
    QString plain = walkSql(select, [](int, QString &) { return 0; });
    const QString lower = plain.toLower();
    int i = 0;
    while (true) {
        i = int(lower.indexOf(QStringLiteral("from"), i));
        if (i < 0)
            return QString();
        // FROM must stand as a word of its own: "fromage" fails the test after it and "a_from" the
        // one before it, and the search goes on four characters later.
        const bool before = i == 0 || !isNameChar(lower[i - 1]);
        const bool after = i + 4 >= lower.size() || !isNameChar(lower[i + 4]);
        if (before && after)
            break;
        i += 4;
    }
    int j = i + 4;
    while (j < plain.size() && plain[j].isSpace())
        ++j;
    int k = j;
    // A quoted name is returned without its quotes; one that is not closed gives an empty result.
    if (k < plain.size() && plain[k] == u'"') {
        const int end = int(plain.indexOf(u'"', k + 1));
        if (end < 0)
            return QString();
        return plain.mid(k + 1, end - k - 1);
    }
    // Dots belong to the name, so "s.t" comes back whole. After "FROM (" nothing matches and the
    // result is empty.
    while (k < plain.size() && (isNameChar(plain[k]) || plain[k] == u'.'))
        ++k;
    return plain.mid(j, k - j);
}

} // namespace rt::dw
