/*
 * Runs prepared statements for a transaction by one of two ways. On SQLite a changing statement
 * goes straight to the engine's C interface, where execStatement() binds its values in place and
 * steps it once; anything else goes through QSqlQuery. prepare() picks the way and must come
 * before exec(), which takes the engine's own statement when there is one. Both ways report
 * through the transaction's error and success state. batchValueLimit() and valueTypes() tell
 * beforehand how many values a statement may carry and which types they need.
 */
#include "runtime/sql/transaction_p.h"

#include <algorithm>
#include <vector>

namespace rt {

using namespace txn;

// ---- statements of a list's update ---------------------------------------------

namespace {

// The engine takes its own copy, because callers pass temporary strings that are gone once this
// returns. The length is in bytes: 3 UTF-16 units give 6.
int bindText(sqlite3_stmt *stmt, int i, const QString &text)
{
    return sqlite3_bind_text16(stmt, i, text.utf16(), int(text.size() * qsizetype(sizeof(QChar))), SQLITE_TRANSIENT);
}

// The texts of one run, as UTF-8, which the engine stores: bound where they
// lie here until the run ends, the engine neither copies nor converts them.
struct Utf8Texts {
    std::vector<char> bytes;
    // Next free byte. Each bound text moves it past its own end, so the texts of a run lie one
    // behind the other.
    char *at = nullptr;

    // Room for every text of a run, taken before the first is bound (the
    // bound texts must not move).
    template <typename Values> void makeRoom(const Values &values, qsizetype count);
};

// One buffer for each thread, kept between runs. makeRoom() starts it over, so only one run at a
// time may have texts bound in it.
thread_local Utf8Texts t_texts;

// Parameters count from 1. makeRoom() must have counted this value already, and the value must
// stay unchanged until the step is done, since blobs and texts are bound without a copy.
int bindSqlite(sqlite3_stmt *stmt, int i, const QVariant &v)
{
    // Tested before the type: a null of type Int would otherwise be stored as 0.
    if (nullForDriver(v))
        return sqlite3_bind_null(stmt, i);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray *b = static_cast<const QByteArray *>(v.constData());
        return sqlite3_bind_blob(stmt, i, b->constData(), int(b->size()), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, i, v.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, i, v.toDouble());
    // An unsigned value can exceed a signed int, 3000000000 for example, so it is bound with 64
    // bits.
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, i, v.toLongLong());
    case QMetaType::QDateTime:
        return bindText(stmt, i, v.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return bindText(stmt, i, v.toTime().toString(u"hh:mm:ss.zzz"));
    case QMetaType::QString: {
        // the value outlives the statement's run
        const QString *t = static_cast<const QString *>(v.constData());
        char *from = t_texts.at;
        // When the conversion fails, the free position stays put and the next text overwrites what
        // was begun.
        if (char *end = utf8Into(from, *t)) {
            t_texts.at = end;
            return sqlite3_bind_text(stmt, i, from, int(end - from), SQLITE_STATIC);
        }
        // no valid UTF-16 (a lone surrogate): as the driver binds it
        return sqlite3_bind_text16(stmt, i, t->utf16(), int(t->size() * qsizetype(sizeof(QChar))), SQLITE_STATIC);
    }
    default:
        return bindText(stmt, i, v.toString());
    }
}

QString sqliteMessage(sqlite3 *h) { return QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(h))); }

} // namespace

// A statement left unfinalized would keep its connection from closing fully.
Transaction::Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

bool Transaction::Statement::prepare(const QString &sql)
{
    m_sql = sql;
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    if (!m_t.checkConnected())
        return false;
    // Only changes go this way, as execStatement() hands back no rows.
    if (m_t.m_engine == Engine::SQLite && isChange(firstKeyword(sql))) {
        if (sqlite3 *h = driverHandle<sqlite3>(m_t.database(), {"sqlite3*"})) {
            const int rc = sqlite3_prepare16_v2(h, sql.utf16(), int(sql.size() * qsizetype(sizeof(QChar))), &m_stmt, nullptr);
            if (rc == SQLITE_OK && m_stmt)
                return true;
            m_t.setServerError(rc, sqliteMessage(h));
            if (m_stmt) {
                sqlite3_finalize(m_stmt);
                m_stmt = nullptr;
            }
            // Recorded here, because execStatement() records only statements that were prepared.
            rt::test::recordSql({m_t.m_connectionName, sql, {}, -1});
            return false;
        }
    }
    m_query = std::make_unique<QSqlQuery>(m_t.database());
    return m_t.prepare(*m_query, sql);
}

bool Transaction::Statement::exec(const QVariantList &values)
{
    if (m_stmt)
        return m_t.execStatement(m_stmt, m_sql, values);
    if (!m_query) {
        m_t.setError(-1, QStringLiteral("语句没有准备好"));
        return false;
    }
    // QSqlQuery counts positions from 0, the engine's own interface from 1.
    for (int i = 0; i < values.size(); ++i)
        m_query->bindValue(i, values[i]);
    return m_t.exec(*m_query);
}

// The result is the most values one statement may bind; 0 means that no batch can be used on this
// connection.
int Transaction::batchValueLimit() const
{
    if (!m_connected)
        return 0;
    switch (m_engine) {
    case Engine::SQLite:
        // UPDATE ... FROM came with 3.33
        if (sqlite3_libversion_number() < 3033000)
            return 0;
        // A new limit of -1 changes nothing and only returns the present one.
        if (sqlite3 *h = driverHandle<sqlite3>(database(), {"sqlite3*"}))
            return sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
        return 0;
    case Engine::PostgreSQL:
        return 32767;
    case Engine::ODBC:
        break;
    }
    return 0;
}

// On success, types has one entry for each column, in the same order: an integer column gives
// pg_catalog.int4, and engines other than PostgreSQL give empty strings. After a false return the
// list may be partly filled.
bool Transaction::valueTypes(const QString &table, const QStringList &columns, QStringList &types)
{
    types.clear();
    if (m_engine != Engine::PostgreSQL) {
        for (qsizetype i = 0; i < columns.size(); ++i)
            types << QString();
        return true;
    }
    // A value in a VALUES list has no type of its own there: it takes its
    // column's type, without length or scale (those are checked when it is
    // stored, as for any other value).
    QSqlQuery q(database());
    // to_regclass() gives null for an unknown table instead of an error, which would abort the
    // open transaction. No row is then found, and the first column looked up returns false.
    if (!prepare(q, QStringLiteral("SELECT a.attname, quote_ident(n.nspname) || '.' || quote_ident(t.typname) "
                                   "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
                                   "JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace "
                                   "WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped")))
        return false;
    q.addBindValue(quoteIdentifier(table));
    if (!exec(q))
        return false;
    QHash<QString, QString> found;
    while (q.next())
        found.insert(q.value(0).toString(), q.value(1).toString());
    for (const QString &c : columns) {
        // names are folded as quoteIdentifier() folds them
        QString folded = c;
        for (QChar &ch : folded)
            if (ch >= u'A' && ch <= u'Z')
                ch = QChar(ch.unicode() + 32);
        const QString type = found.value(folded);
        if (type.isEmpty())
            return false;
        types << type;
    }
    return true;
}

namespace {

// These overloads let one template run both forms of a value list. The pointers must not be null.
const QVariant &valueAt(const QVariantList &values, qsizetype i) { return values[i]; }
const QVariant &valueAt(const std::vector<const QVariant *> &values, qsizetype i) { return *values[size_t(i)]; }
qsizetype valueCount(const QVariantList &values) { return values.size(); }
qsizetype valueCount(const std::vector<const QVariant *> &values) { return qsizetype(values.size()); }
QVariantList valueList(const QVariantList &values) { return values; }
QVariantList valueList(const std::vector<const QVariant *> &values)
{
    QVariantList out;
    out.reserve(qsizetype(values.size()));
    for (const QVariant *v : values)
        out << *v;
    return out;
}

// A UTF-16 unit needs at most 3 bytes in UTF-8, so texts of 4 and 10 units take 1 + 12 + 30 = 43
// bytes. Counting the worst case saves converting twice.
template <typename Values> void Utf8Texts::makeRoom(const Values &values, qsizetype count)
{
    std::size_t room = 1;   // never a null pointer: that would bind a null
    for (qsizetype i = 0; i < count; ++i) {
        const QVariant &v = valueAt(values, i);
        if (v.typeId() == QMetaType::QString)
            room += std::size_t(static_cast<const QString *>(v.constData())->size()) * 3;
    }
    // Growing may move the buffer, so the start is taken only afterwards. At least doubling keeps
    // later runs from growing it again and again.
    if (bytes.size() < room)
        bytes.resize(std::max(room, bytes.size() * 2));
    at = bytes.data();
}

} // namespace

bool Transaction::Statement::exec(const std::vector<const QVariant *> &values)
{
    if (m_stmt)
        return m_t.execStatement(m_stmt, m_sql, values);
    return exec(valueList(values));
}

// exec() for a statement of the embedded engine's own.
template <typename Values>
bool Transaction::execStatement(sqlite3_stmt *stmt, const QString &sql, const Values &values)
{
    const MayWait mayWait;
    // Reads SQLCode when called, so it must follow the call that sets the outcome. The values are
    // copied only while logging is on.
    auto record = [&] {
        if (rt::test::sqlLogging())
            rt::test::recordSql({m_connectionName, sql, valueList(values), SQLCode});
    };
    if (!maySend(sql)) {
        record();
        return false;
    }
    if (!beginImplicit()) {
        record();
        return false;
    }
    runSavepoint();
    sqlite3 *h = sqlite3_db_handle(stmt);
    // The engine refuses to bind to a statement that has been stepped and not reset. Reset keeps
    // old bindings, so they are cleared too: a parameter without a value is then null, not the
    // last run's value.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    int rc = SQLITE_OK;
    const qsizetype count = valueCount(values);
    t_texts.makeRoom(values, count);
    for (qsizetype i = 0; i < count && rc == SQLITE_OK; ++i)
        rc = bindSqlite(stmt, int(i) + 1, valueAt(values, i));
    // A failed bind skips the step and ends in the same error branch.
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (ok) {
        const long n = sqlite3_changes(h);
        sqlite3_reset(stmt);
        // A change that touches no row still returns true, but with code 100.
        setSuccess(n > 0 ? 0 : 100, n);
    } else {
        // The message is read before the reset, while it still belongs to this failure.
        setServerError(rc, sqliteMessage(h));
        sqlite3_reset(stmt);
        followEngine();
    }
    // The bindings point into the thread's buffer and the caller's values, which the next run may
    // overwrite or the caller may free.
    sqlite3_clear_bindings(stmt);
    record();
    return ok;
}

} // namespace rt
