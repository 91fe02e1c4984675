// Adding a condition to a list's SELECT.
#include "listframe/gf_add_where.h"

#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/dw/dwbase.h"
#include "runtime/dw/expr/expression.h"

#include <QObject>
#include <QVariant>

namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 127; }

// Skips a quoted text or name that starts at i (the quote); a doubled quote
// stays inside. Answers the index after the closing quote (the end of the
// text when it is not closed).
qsizetype skipQuoted(const QString &s, qsizetype i)
{
    const QChar q = s.at(i);
    ++i;
    while (i < s.size()) {
        if (s.at(i) == q) {
            if (i + 1 < s.size() && s.at(i + 1) == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

// Skips white space and comments from i; answers the first index after them.
qsizetype skipBlank(const QString &s, qsizetype i)
{
    while (i < s.size()) {
        if (s.at(i).isSpace()) {
            ++i;
        } else if (s.mid(i, 2) == QLatin1String("--")) {
            const qsizetype nl = s.indexOf(u'\n', i);
            i = nl < 0 ? s.size() : nl + 1;
        } else if (s.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? s.size() : end + 2;
        } else {
            break;
        }
    }
    return i;
}

qsizetype wordEnd(const QString &s, qsizetype i)
{
    while (i < s.size() && isWordChar(s.at(i)))
        ++i;
    return i;
}

// Leading and trailing white space of a text, and what lies between.
void splitBlanks(const QString &s, QString &lead, QString &body, QString &trail)
{
    qsizetype a = 0;
    while (a < s.size() && s.at(a).isSpace())
        ++a;
    qsizetype b = s.size();
    while (b > a && s.at(b - 1).isSpace())
        --b;
    lead = s.left(a);
    body = s.mid(a, b - a);
    trail = s.mid(b);
}

rt::DWBase *dwArgument(const QVariant &v)
{
    QObject *o = v.value<QObject *>();
    if (auto *dw = qobject_cast<rt::DWBase *>(o))
        return dw;
    return nullptr;
}

[[maybe_unused]] const bool registered = [] {
    rt::registerGlobalFunction(QStringLiteral("gf_add_where"), [](rt::Args &a) -> QVariant {
        const QVariant where = a.value(1);
        return gf_add_where(dwArgument(a.value(0)), where.isNull() ? QString() : where.toString());
    });
    return true;
}();

} // namespace

SqlClauses gf_sql_clauses(const QString &s)
{
    SqlClauses c;
    int depth = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar ch = s.at(i);
        if (ch == u'\'' || ch == u'"') {
            i = skipQuoted(s, i);
            continue;
        }
        if (ch.isSpace() || s.mid(i, 2) == QLatin1String("--") || s.mid(i, 2) == QLatin1String("/*")) {
            i = skipBlank(s, i);
            continue;
        }
        if (ch == u'(') {
            ++depth;
            ++i;
            continue;
        }
        if (ch == u')') {
            if (depth > 0)
                --depth;
            ++i;
            continue;
        }
        if (!isWordChar(ch)) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        const qsizetype end = wordEnd(s, i);
        i = end;
        // A word that is part of a qualified name (t.where) is a name.
        const bool qualified = (start > 0 && s.at(start - 1) == u'.') || (end < s.size() && s.at(end) == u'.');
        if (depth != 0 || qualified)
            continue;
        const QString word = s.mid(start, end - start).toLower();
        if (word == QLatin1String("from")) {
            if (c.from < 0)
                c.from = start;
        } else if (word == QLatin1String("where")) {
            if (c.where < 0)
                c.where = start;
        } else if (word == QLatin1String("group") || word == QLatin1String("order")) {
            const qsizetype next = skipBlank(s, end);
            if (next == end || next >= s.size())
                continue;
            const qsizetype nextEnd = wordEnd(s, next);
            if (s.mid(next, nextEnd - next).compare(QLatin1String("by"), Qt::CaseInsensitive) != 0)
                continue;
            qsizetype &slot = word == QLatin1String("group") ? c.groupBy : c.orderBy;
            if (slot < 0)
                slot = start;
        }
    }
    return c;
}

QString gf_add_where_select(const QString &ls_old, const QString &ls_where)
{
    const QString ls_cond = QLatin1Char('(') + ls_where + QLatin1Char(')');
    const SqlClauses c = gf_sql_clauses(ls_old);

    // The insertion point: the earlier of GROUP BY and ORDER BY. The blank
    // in front of the clause stays at the end of the first part and starts
    // the tail as well.
    qsizetype li_pos = -1;
    if (c.groupBy >= 0 && c.orderBy >= 0)
        li_pos = qMin(c.groupBy, c.orderBy);
    else
        li_pos = qMax(c.groupBy, c.orderBy);

    QString ls_old1 = ls_old;
    QString ls_old2;
    if (li_pos >= 0) {
        ls_old1 = ls_old.left(li_pos);
        const QChar blank = li_pos > 0 && ls_old.at(li_pos - 1).isSpace() ? ls_old.at(li_pos - 1) : QChar(u' ');
        ls_old2 = blank + ls_old.mid(li_pos);
    }

    if (c.where >= 0 && (li_pos < 0 || c.where < li_pos)) {
        // WHERE (old) AND (new): the old condition keeps its own blanks
        // around it.
        QString lead, body, trail;
        splitBlanks(ls_old1.mid(c.where + 5), lead, body, trail);
        return ls_old1.left(c.where) + QStringLiteral("WHERE") + lead + QLatin1Char('(') + body + QLatin1Char(')') + trail
               + QStringLiteral(" AND ") + ls_cond + ls_old2;
    }
    return ls_old1 + QStringLiteral(" WHERE ") + ls_cond + ls_old2;
}

int gf_add_where(rt::DWBase *dw, const QString &ls_where)
{
    if (ls_where.isNull() || ls_where.isEmpty())
        return 1;
    if (!dw)
        rt::throwNullObject(QStringLiteral("dw"));

    const QString ls_old = dw->describe(QStringLiteral("DataWindow.Table.Select"));
    const QString ls_new = gf_add_where_select(ls_old, ls_where);
    const QString answer = dw->modify(QStringLiteral("DataWindow.Table.Select = \"") + rt::dwQuote(ls_new) + QLatin1Char('"'));
    if (answer.isEmpty())
        return 1;
    dw->modify(QStringLiteral("DataWindow.Table.Select = \"") + rt::dwQuote(ls_old) + QLatin1Char('"'));
    return -1;
}
