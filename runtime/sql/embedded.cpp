/*
 * Runs SQL statements and moves result columns into the caller's variables. An Into wraps a setter
 * that holds its target by reference, so the target has to outlive it. Parameters are bound by
 * position after a successful prepare, and outcomes are left in the Transaction, whose SQLCode
 * most functions hand back. selectInto checks that there is exactly one row before it writes a
 * target, while a Cursor writes row by row between open and close.
 */
#include "runtime/sql/embedded.h"

#include "runtime/core/value.h"

#include <QSqlError>
#include <QSqlRecord>

namespace rt::sql {

namespace {

bool isNullValue(const QVariant &v) { return rt::isNull(v); }

void bindAll(QSqlQuery &q, const Params &params)
{
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
}

// False means the prepare failed; callers then return tr.SQLCode and so rely on tr.prepare having
// set it.
bool prepared(Transaction &tr, QSqlQuery &q, const QString &sql, const Params &params)
{
    if (!tr.prepare(q, sql))
        return false;
    bindAll(q, params);
    return true;
}

// Two columns for one target set -1 here, before a value is assigned, so a mismatch never fills
// part of the targets.
bool sameCount(Transaction &tr, int columns, size_t targets)
{
    if (size_t(columns) == targets)
        return true;
    tr.setError(-1, QStringLiteral("INTO 的变量个数 (%1) 与查询的列数 (%2) 不符").arg(targets).arg(columns));
    return false;
}

} // namespace

// ---- Into ---------------------------------------------------------------

Into::Into(QVariant &v) : m_set([&v](const QVariant &x) { v = x; }) {}

// QString() is null, not just empty, so isNull() on the target shows a NULL.
Into::Into(QString &v)
    : m_set([&v](const QVariant &x) { v = isNullValue(x) ? QString() : x.toString(); })
{
}

Into::Into(long &v)
    : m_set([&v](const QVariant &x) { v = isNullValue(x) ? 0 : long(x.toLongLong()); })
{
}

Into::Into(int &v)
    : m_set([&v](const QVariant &x) { v = isNullValue(x) ? 0 : x.toInt(); })
{
}

Into::Into(double &v)
    : m_set([&v](const QVariant &x) { v = isNullValue(x) ? 0.0 : x.toDouble(); })
{
}

Into::Into(QDate &v)
    : m_set([&v](const QVariant &x) { v = isNullValue(x) ? QDate() : x.toDate(); })
{
}

Into::Into(QDateTime &v)
    : m_set([&v](const QVariant &x) { v = isNullValue(x) ? QDateTime() : x.toDateTime(); })
{
}

Into::Into(QTime &v)
    : m_set([&v](const QVariant &x) { v = isNullValue(x) ? QTime() : x.toTime(); })
{
}

// The reset drops the value of an earlier row when one variable serves a whole fetch loop.
Into::Into(std::optional<long> &v)
    : m_set([&v](const QVariant &x) {
          if (isNullValue(x))
              v.reset();
          else
              v = long(x.toLongLong());
      })
{
}

Into::Into(std::optional<double> &v)
    : m_set([&v](const QVariant &x) {
          if (isNullValue(x))
              v.reset();
          else
              v = x.toDouble();
      })
{
}

Into::Into(std::optional<QString> &v)
    : m_set([&v](const QVariant &x) {
          if (isNullValue(x))
              v.reset();
          else
              v = x.toString();
      })
{
}

// ---- statements ---------------------------------------------------------

long selectInto(Transaction &tr, const QString &sql, const Params &params, std::initializer_list<Into> into)
{
    // the row comes after the statement ran: one bound for both
    const Transaction::ServerWait serverWait(tr);
    QSqlQuery q(tr.database());
    q.setForwardOnly(true);
    if (!prepared(tr, q, sql, params) || !tr.exec(q))
        return tr.SQLCode;
    if (!q.next()) {
        // next() answers false both at the end of the result and on failure; only lastError tells
        // them apart.
        if (q.lastError().isValid() && q.lastError().type() != QSqlError::NoError) {
            tr.setServerError(-1, q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText());
            return tr.SQLCode;
        }
        tr.setSuccess(100, 0);
        return 100;
    }
    const QSqlRecord first = q.record();
    // The count is compared only once a row exists, so a mismatch on an empty result still answers
    // 100.
    if (!sameCount(tr, first.count(), into.size()))
        return tr.SQLCode;
    // The values are copied out because the probe for a second row leaves the first, and a
    // forward-only query cannot go back.
    QVariantList values;
    for (int i = 0; i < first.count(); ++i)
        values << first.value(i);
    if (q.next()) {
        tr.setError(-1, QStringLiteral("SELECT INTO 查到了不止一行"));
        return tr.SQLCode;
    }
    int i = 0;
    for (const Into &t : into)
        t.assign(values[i++]);
    tr.setSuccess(0, 1);
    return 0;
}

long execute(Transaction &tr, const QString &sql, const Params &params)
{
    QSqlQuery q(tr.database());
    q.setForwardOnly(true);
    if (prepared(tr, q, sql, params))
        tr.exec(q);
    return tr.SQLCode;
}

// Trimming after each cut lets "x ; ;" shrink to "x"; a lone ";" becomes an empty text.
QString immediateText(const QString &sql)
{
    QString text = sql.trimmed();
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    return text;
}

long executeImmediate(Transaction &tr, const QString &sql)
{
    tr.execImmediate(immediateText(sql));
    return tr.SQLCode;
}

// setSuccess runs only after a good prepare, so the error of a failed one stays readable in tr.
Statement::Statement(Transaction &tr, const QString &sql) : m_tr(tr), m_query(tr.database())
{
    m_query.setForwardOnly(true);
    m_prepared = tr.prepare(m_query, sql);
    if (m_prepared)
        tr.setSuccess();
}

long Statement::execute(const Params &params)
{
    if (!m_prepared) {
        m_tr.setError(-1, QStringLiteral("语句没有准备好"));
        return -1;
    }
    bindAll(m_query, params);
    m_tr.exec(m_query);
    return m_tr.SQLCode;
}

// ---- cursor -------------------------------------------------------------

Cursor::Cursor(Transaction &tr, const QString &select) : m_tr(tr), m_select(select) {}

// Destroying an open cursor frees its query through the unique_ptr and leaves SQLCode as it was.
Cursor::~Cursor() = default;

long Cursor::open(const Params &params)
{
    if (m_open) {
        m_tr.setError(-1, QStringLiteral("游标已经打开"));
        return -1;
    }
    m_query = std::make_unique<QSqlQuery>(m_tr.database());
    // A forward-only result of the PostgreSQL driver is lost when another
    // statement runs on the connection before the last fetch; the loop of a
    // cursor may well run statements, so there the rows are read at OPEN.
    m_query->setForwardOnly(m_tr.engine() != Transaction::Engine::PostgreSQL);
    // On failure m_open is still false, so open may be tried again.
    if (!prepared(m_tr, *m_query, m_select, params) || !m_tr.exec(*m_query)) {
        m_query.reset();
        return m_tr.SQLCode;
    }
    m_open = true;
    // -1 makes the first fetch after each open count the columns anew.
    m_columns = -1;
    // An empty result opens with 0 too; the first fetch reports the 100.
    m_tr.setSuccess();
    return 0;
}

long Cursor::fetch(std::initializer_list<Into> into)
{
    if (!m_open) {
        m_tr.setError(-1, QStringLiteral("游标没有打开"));
        return -1;
    }
    if (!m_query->next()) {
        const QSqlError e = m_query->lastError();
        if (e.type() != QSqlError::NoError) {
            m_tr.setError(-1, e.databaseText().isEmpty() ? e.text() : e.databaseText());
            return -1;
        }
        m_tr.setSuccess(100, 0);
        return 100;
    }
    // (the columns counted once: a record made for each row costs more
    // than the row's values)
    if (m_columns < 0)
        m_columns = m_query->record().count();
    // next() has already moved, so after a mismatch the following fetch reads the next row.
    if (!sameCount(m_tr, m_columns, into.size()))
        return -1;
    int i = 0;
    for (const Into &t : into)
        t.assign(m_query->value(i++));
    m_tr.setSuccess(0, 1);
    return 0;
}

long Cursor::close()
{
    if (!m_open) {
        m_tr.setError(-1, QStringLiteral("游标没有打开"));
        return -1;
    }
    m_query->finish();
    m_query.reset();
    m_open = false;
    m_tr.setSuccess();
    return 0;
}

// Doubles single quotes only, so it's becomes 'it''s' and a backslash passes unchanged. A null
// text gives '', not NULL.
QString quoteLiteral(const QString &text)
{
    QString t = text;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

} // namespace rt::sql
