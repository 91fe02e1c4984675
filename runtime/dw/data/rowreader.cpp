#include "runtime/dw/data/rowreader.h"

#include "runtime/core/value.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cstring>

namespace rt::dw {

namespace {

// The driver's own handle of the statement or result, when it has this type.
void *resultHandle(const QSqlQuery &q, std::initializer_list<const char *> typeNames)
{
    const QSqlResult *r = q.result();
    if (!r)
        return nullptr;
    const QVariant h = r->handle();
    if (!h.isValid())
        return nullptr;
    for (const char *name : typeNames)
        if (qstrcmp(h.typeName(), name) == 0)
            return *static_cast<void *const *>(h.constData());
    return nullptr;
}

const std::initializer_list<const char *> kPgResult = {"PGresult*", "pg_result*"};

// PostgreSQL's type ids of the values read here without the driver.
enum : Oid {
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kName = 19,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kNumeric = 1700,
};


// One value of the current row of the embedded engine's statement, as the
// driver would make it and fromDatabase() would then store it.
QVariant sqliteValue(sqlite3_stmt *st, int i, const ColType &t, const QVariant &null)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return null;
    case SQLITE_INTEGER: {
        const qlonglong v = sqlite3_column_int64(st, i);
        if (isIntegerKind(t.kind))
            return QVariant(v);
        if (t.kind == ColKind::Number || t.kind == ColKind::Decimal)
            return QVariant(double(v));
        return fromDatabase(t, QVariant(v));
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(st, i);
        if (t.kind == ColKind::Number)
            return QVariant(v);
        if (t.kind == ColKind::Decimal)
            return QVariant(roundDecimal(v, t.size));
        return fromDatabase(t, QVariant(v));
    }
    case SQLITE_BLOB:
        return fromDatabase(t, QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)),
                                                   sqlite3_column_bytes(st, i))));
    default: {
        // The stored UTF-8 read as it lies; only what is no valid UTF-8
        // goes the engine's own way to UTF-16.
        const char *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        const QByteArrayView bytes(utf8, utf8 ? sqlite3_column_bytes(st, i) : 0);
        QString s = bytes.isValidUtf8() ? QString::fromUtf8(bytes)
                                        : QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(st, i)),
                                                  sqlite3_column_bytes16(st, i) / qsizetype(sizeof(QChar)));
        if (t.kind == ColKind::Char)
            return QVariant(std::move(s));
        return fromDatabase(t, QVariant(std::move(s)));
    }
    }
}

bool parseWhole(const char *text, int len, qlonglong &out)
{
    const auto r = std::from_chars(text, text + len, out);
    return r.ec == std::errc() && r.ptr == text + len;
}

// A plain decimal number as the server writes it (no NaN or Infinity,
// which go the driver's way).
bool parseWhole(const char *text, int len, double &out)
{
    if (len == 0 || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9')))
        return false;
    const auto r = std::from_chars(text, text + len, out);
    return r.ec == std::errc() && r.ptr == text + len;
}

} // namespace

RowReader::RowReader(QSqlQuery &query, const std::vector<ColType> &columns) : m_query(query), m_types(columns)
{
    m_nulls.reserve(m_types.size());
    for (const ColType &t : m_types)
        m_nulls.push_back(t.nullValue());
    m_fields = std::min(int(m_types.size()), query.record().count());
    m_stmt = static_cast<sqlite3_stmt *>(resultHandle(query, {"sqlite3_stmt*"}));
    if (!m_stmt) {
        // Texts come as UTF-8 when the connection speaks it; numbers as the
        // driver makes them only in its default precision.
        const QSqlDriver *drv = query.driver();
        const QVariant conn = drv ? drv->handle() : QVariant();
        if (conn.isValid() && (qstrcmp(conn.typeName(), "PGconn*") == 0 || qstrcmp(conn.typeName(), "pg_conn*") == 0))
            m_postgres = true;
    }
}

bool RowReader::next(std::vector<QVariant> &values)
{
    if (m_done)
        return false;
    values.clear();
    values.reserve(m_types.size());
    const bool ok = m_stmt ? nextSqlite(values) : m_postgres ? nextPostgres(values) : [&] {
        if (!m_query.next())
            return false;
        for (int i = 0; i < m_fields; ++i)
            values.push_back(fromDatabase(m_types[size_t(i)], m_query.value(i)));
        return true;
    }();
    if (!ok) {
        m_done = true;
        if (!m_stmt)
            m_error = m_query.lastError();
        values.clear();
        return false;
    }
    for (size_t i = size_t(m_fields); i < m_types.size(); ++i)
        values.push_back(m_nulls[i]);
    return true;
}

// The driver has stepped to the first row while running the statement and
// holds it: it is still the statement's current row. The rows after it are
// stepped here.
bool RowReader::nextSqlite(std::vector<QVariant> &values)
{
    if (m_first) {
        m_first = false;
        if (sqlite3_data_count(m_stmt) == 0)
            return false;   // no row: the driver has already reset the statement
    } else {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(m_stmt);
            return false;
        }
        if (rc != SQLITE_ROW) {
            // The generic codes have their specific error from the reset.
            const bool generic = rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT;
            const int code = generic ? sqlite3_reset(m_stmt) : rc;
            const QString text(reinterpret_cast<const QChar *>(sqlite3_errmsg16(sqlite3_db_handle(m_stmt))));
            if (!generic)
                sqlite3_reset(m_stmt);
            m_error = QSqlError(QStringLiteral("Unable to fetch row"), text, QSqlError::ConnectionError,
                                QString::number(code));
            return false;
        }
    }
    for (int i = 0; i < m_fields; ++i)
        values.push_back(sqliteValue(m_stmt, i, m_types[size_t(i)], m_nulls[size_t(i)]));
    return true;
}

void RowReader::choosePostgres(const void *result)
{
    const auto *res = static_cast<const PGresult *>(result);
    const QSqlDriver *drv = m_query.driver();
    const QVariant conn = drv ? drv->handle() : QVariant();
    const PGconn *pg = conn.isValid() ? *static_cast<PGconn *const *>(conn.constData()) : nullptr;
    const bool utf8 = pg && qstrcmp(pg_encoding_to_char(PQclientEncoding(pg)), "UTF8") == 0;
    const bool doubles = m_query.numericalPrecisionPolicy() == QSql::LowPrecisionDouble;
    m_ways.assign(size_t(m_fields), Way::Driver);
    for (int i = 0; i < m_fields && i < PQnfields(res); ++i) {
        const ColKind k = m_types[size_t(i)].kind;
        const bool numeric = k == ColKind::Number || k == ColKind::Decimal;
        switch (PQftype(res, i)) {
        case kText:
        case kVarchar:
        case kBpchar:
        case kName:
            if (k == ColKind::Char && utf8)
                m_ways[size_t(i)] = Way::Text;
            break;
        case kInt2:
        case kInt4:
            if (isIntegerKind(k))
                m_ways[size_t(i)] = Way::Integer;
            else if (numeric)
                m_ways[size_t(i)] = Way::IntegerAsDouble;
            break;
        case kNumeric:
        case kFloat4:
        case kFloat8:
            if (numeric && doubles)
                m_ways[size_t(i)] = k == ColKind::Decimal ? Way::Decimal : Way::Double;
            break;
        default:
            break;
        }
    }
}

// The driver fetches each row (its own result in single-row mode); its
// values are read from that result.
bool RowReader::nextPostgres(std::vector<QVariant> &values)
{
    if (!m_query.next())
        return false;
    // Each row has a result of its own: the handle's type is looked at once.
    const PGresult *res = nullptr;
    if (m_ways.empty()) {
        res = static_cast<const PGresult *>(resultHandle(m_query, kPgResult));
        if (res)
            choosePostgres(res);
        else
            m_postgres = false;   // a driver that does not hand its results out
    } else {
        const QVariant h = m_query.result()->handle();
        res = h.isValid() ? *static_cast<const PGresult *const *>(h.constData()) : nullptr;
    }
    if (!res) {
        for (int i = 0; i < m_fields; ++i)
            values.push_back(fromDatabase(m_types[size_t(i)], m_query.value(i)));
        return true;
    }
    const int row = m_query.isForwardOnly() ? 0 : m_query.at();
    for (int i = 0; i < m_fields; ++i) {
        const ColType &t = m_types[size_t(i)];
        if (PQgetisnull(res, row, i)) {
            values.push_back(m_nulls[size_t(i)]);
            continue;
        }
        const char *text = PQgetvalue(res, row, i);
        const int len = PQgetlength(res, row, i);
        switch (m_ways[size_t(i)]) {
        case Way::Text:
            values.push_back(QVariant(QString::fromUtf8(text, len)));
            continue;
        case Way::Integer:
        case Way::IntegerAsDouble: {
            qlonglong v;
            if (!parseWhole(text, len, v))
                break;
            values.push_back(m_ways[size_t(i)] == Way::Integer ? QVariant(v) : QVariant(double(v)));
            continue;
        }
        case Way::Double:
        case Way::Decimal: {
            double v;
            if (!parseWhole(text, len, v))
                break;
            values.push_back(QVariant(m_ways[size_t(i)] == Way::Decimal ? roundDecimal(v, t.size) : v));
            continue;
        }
        case Way::Driver:
            break;
        }
        values.push_back(fromDatabase(t, m_query.value(i)));
    }
    return true;
}

} // namespace rt::dw
