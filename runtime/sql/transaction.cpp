#include "runtime/sql/transaction.h"

#include "runtime/sql/connect.h"
#include "runtime/sql/install.h"
#include "runtime/sql/singlestatement.h"
#include "runtime/testing/sql_hooks.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCursor>
#include <QDataStream>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>

#include <cstring>
#include <initializer_list>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace rt {

namespace {

QAtomicInt g_connectionCounter;

const QString kSavepoint = QStringLiteral("vrt_statement");
const QString kRunSavepoint = QStringLiteral("vrt_run");

// The first keyword of a statement, upper-cased ("SELECT", "UPDATE", ...).
QString firstKeyword(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("^[\\s(]*([A-Za-z]+)"));
    const auto m = re.match(sql);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

// The first keyword of the statement a prepared query runs again and again,
// found once.
QString keywordOf(const QString &sql)
{
    thread_local QString lastSql, lastKeyword;
    if (!sql.isSharedWith(lastSql) || sql.constData() != lastSql.constData() || sql.size() != lastSql.size()) {
        lastKeyword = firstKeyword(sql);
        lastSql = sql;
    }
    return lastKeyword;
}

// The bound values of a sent statement, packed for sending again after a
// lost connection: a few bytes a number instead of a QVariant each. The
// values come back with their types.
enum class Packed : quint8 { Invalid, Null, Integer, Double, String, Other };

template <typename T> void put(QByteArray &out, const T &v)
{
    out.append(reinterpret_cast<const char *>(&v), qsizetype(sizeof v));
}

template <typename T> T take(const QByteArray &in, qsizetype &at)
{
    T v;
    std::memcpy(&v, in.constData() + at, sizeof v);
    at += qsizetype(sizeof v);
    return v;
}

// Whole numbers in seven-bit groups (small numbers take one byte).
void putCount(QByteArray &out, quint64 n)
{
    while (n >= 0x80) {
        out.append(char(n | 0x80));
        n >>= 7;
    }
    out.append(char(n));
}

quint64 takeCount(const QByteArray &in, qsizetype &at)
{
    quint64 n = 0;
    for (int shift = 0; at < in.size() && shift < 64; shift += 7) {
        const quint8 b = quint8(in[at++]);
        n |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            break;
    }
    return n;
}

void putInteger(QByteArray &out, qlonglong v) { putCount(out, (quint64(v) << 1) ^ quint64(v >> 63)); }

qlonglong takeInteger(const QByteArray &in, qsizetype &at)
{
    const quint64 n = takeCount(in, at);
    return qlonglong(n >> 1) ^ -qlonglong(n & 1);
}

QByteArray packValues(const QVariantList &values)
{
    QByteArray out;
    out.reserve(values.size() * 8);
    for (const QVariant &v : values) {
        if (!v.isValid()) {
            put(out, Packed::Invalid);
            continue;
        }
        const int type = v.typeId();
        if (v.isNull()) {
            put(out, Packed::Null);
            putCount(out, quint64(type));
            continue;
        }
        switch (type) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Bool:
            put(out, Packed::Integer);
            putCount(out, quint64(type));
            putInteger(out, v.toLongLong());
            break;
        case QMetaType::Double:
            put(out, Packed::Double);
            put(out, v.toDouble());
            break;
        case QMetaType::QString: {
            const QString *text = static_cast<const QString *>(v.constData());
            put(out, Packed::String);
            putCount(out, quint64(text->size()));
            out.append(reinterpret_cast<const char *>(text->constData()), text->size() * qsizetype(sizeof(QChar)));
            break;
        }
        default: {
            QByteArray blob;
            QDataStream ds(&blob, QIODevice::WriteOnly);
            ds << v;
            put(out, Packed::Other);
            putCount(out, quint64(blob.size()));
            out.append(blob);
            break;
        }
        }
    }
    // kept until the transaction ends: no spare room
    out.squeeze();
    return out;
}

QVariantList unpackValues(const QByteArray &in)
{
    QVariantList out;
    qsizetype at = 0;
    while (at < in.size()) {
        switch (take<Packed>(in, at)) {
        case Packed::Invalid:
            out << QVariant();
            break;
        case Packed::Null:
            out << QVariant(QMetaType(int(takeCount(in, at))));
            break;
        case Packed::Integer: {
            const QMetaType type(int(takeCount(in, at)));
            QVariant v(takeInteger(in, at));
            v.convert(type);
            out << v;
            break;
        }
        case Packed::Double:
            out << QVariant(take<double>(in, at));
            break;
        case Packed::String: {
            const qsizetype n = qsizetype(takeCount(in, at));
            out << QVariant(QString(reinterpret_cast<const QChar *>(in.constData() + at), n));
            at += n * qsizetype(sizeof(QChar));
            break;
        }
        case Packed::Other: {
            const qsizetype n = qsizetype(takeCount(in, at));
            QDataStream ds(in.mid(at, n));
            QVariant v;
            ds >> v;
            out << v;
            at += n;
            break;
        }
        }
    }
    return out;
}

bool isChange(const QString &keyword)
{
    return keyword == QLatin1String("INSERT") || keyword == QLatin1String("UPDATE")
        || keyword == QLatin1String("DELETE") || keyword == QLatin1String("MERGE");
}

bool returnsRows(const QString &keyword)
{
    return keyword == QLatin1String("SELECT") || keyword == QLatin1String("WITH")
        || keyword == QLatin1String("VALUES");
}

QString errorText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    return t;
}

long errorCode(const QSqlError &e)
{
    bool ok = false;
    const long code = e.nativeErrorCode().trimmed().toLong(&ok);
    return ok ? code : -1;
}

// The system's type names from a declared SQL type ("VARCHAR(30)",
// "NUMERIC(12,2)", "INTEGER", ...); empty when the text names none of them.
QString typeFromDeclared(const QString &declared)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z ]+?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"));
    const auto m = re.match(declared);
    if (!m.hasMatch())
        return {};
    const QString base = m.captured(1).toUpper().simplified();
    const QString a = m.captured(2);
    const QString b = m.captured(3);
    if (base == QLatin1String("VARCHAR") || base == QLatin1String("CHAR") || base == QLatin1String("CHARACTER")
        || base == QLatin1String("CHARACTER VARYING") || base == QLatin1String("NVARCHAR")
        || base == QLatin1String("NCHAR") || base == QLatin1String("BPCHAR"))
        return a.isEmpty() ? QStringLiteral("char(32766)") : QStringLiteral("char(%1)").arg(a);
    if (base == QLatin1String("TEXT") || base == QLatin1String("CLOB"))
        return QStringLiteral("char(32766)");
    if (base == QLatin1String("INTEGER") || base == QLatin1String("INT") || base == QLatin1String("BIGINT")
        || base == QLatin1String("SMALLINT") || base == QLatin1String("INT2") || base == QLatin1String("INT4")
        || base == QLatin1String("INT8") || base == QLatin1String("BOOLEAN") || base == QLatin1String("BOOL"))
        return QStringLiteral("long");
    if (base == QLatin1String("NUMERIC") || base == QLatin1String("DECIMAL"))
        return b.isEmpty() ? QStringLiteral("number") : QStringLiteral("decimal(%1)").arg(b);
    if (base == QLatin1String("REAL") || base == QLatin1String("DOUBLE") || base == QLatin1String("DOUBLE PRECISION")
        || base == QLatin1String("FLOAT") || base == QLatin1String("FLOAT8") || base == QLatin1String("FLOAT4"))
        return QStringLiteral("number");
    if (base == QLatin1String("DATE"))
        return QStringLiteral("date");
    if (base == QLatin1String("DATETIME") || base == QLatin1String("TIMESTAMP"))
        return QStringLiteral("datetime");
    if (base == QLatin1String("TIME"))
        return QStringLiteral("time");
    return {};
}

// The system's type name of a result column as the driver describes it.
QString typeFromField(const QSqlField &f, Transaction::Engine engine)
{
    switch (f.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return QStringLiteral("long");
    case QMetaType::Double:
    case QMetaType::Float:
        // PostgreSQL describes numeric(p,s) with length p and precision s.
        if (engine == Transaction::Engine::PostgreSQL && f.length() > 0 && f.precision() >= 0)
            return QStringLiteral("decimal(%1)").arg(f.precision());
        return QStringLiteral("number");
    case QMetaType::QDate:
        return QStringLiteral("date");
    case QMetaType::QDateTime:
        return QStringLiteral("datetime");
    case QMetaType::QTime:
        return QStringLiteral("time");
    default:
        if (f.length() > 0 && f.length() < 32767)
            return QStringLiteral("char(%1)").arg(f.length());
        return QStringLiteral("char(32766)");
    }
}

QString driverName(sql::Driver d)
{
    switch (d) {
    case sql::Driver::SQLite:
        return QStringLiteral("QSQLITE");
    case sql::Driver::PostgreSQL:
        return QStringLiteral("QPSQL");
    case sql::Driver::ODBC:
        return QStringLiteral("QODBC");
    case sql::Driver::None:
        break;
    }
    return {};
}

const QString kNotConnected = QStringLiteral("未连接到数据库");

// The engines' own handles behind Qt's drivers (Qt names libpq's handle by
// its struct, "pg_conn*").
template <typename T>
T *driverHandle(const QSqlDatabase &db, std::initializer_list<const char *> typeNames)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid())
        return nullptr;
    for (const char *name : typeNames)
        if (qstrcmp(h.typeName(), name) == 0)
            return *static_cast<T *const *>(h.constData());
    return nullptr;
}

PGconn *pgHandle(const QSqlDatabase &db) { return driverHandle<PGconn>(db, {"pg_conn*", "PGconn*"}); }

// No wait on the server is unbounded: dead peers are found by TCP keepalives
// and unacknowledged sends, and a statement that runs longer than five
// minutes is cancelled by the server.
const QString kPgOptions = QStringLiteral("connect_timeout=15;keepalives=1;keepalives_idle=30;keepalives_interval=10;"
                                          "keepalives_count=3;tcp_user_timeout=60000;"
                                          "options='-c statement_timeout=300000'");

// ---- waiting for a lock of the embedded database -------------------------
// A lock another connection holds makes a statement wait up to five seconds.
// The busy pointer shows while it waits (on top of whatever pointer there
// was, which comes back once the statement is done).
constexpr qint64 kLockWaitMs = 5000;

struct LockWait {
    QElapsedTimer since;
    int depth = 0;               // calls of this thread that may wait, nested
    bool pointerShown = false;   // by a wait within them
};

LockWait &lockWait()
{
    thread_local LockWait w;
    return w;
}

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return qobject_cast<const QGuiApplication *>(app) && QThread::currentThread() == app->thread();
}

int waitForLock(void *, int count)
{
    LockWait &w = lockWait();
    if (count == 0) {
        w.since.start();
        // Only within a call that takes the pointer back when it is done.
        if (!w.pointerShown && w.depth > 0 && onGuiThread()) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            w.pointerShown = true;
        }
    }
    rt::test::lockWaitCalled(count);
    if (w.since.elapsed() >= kLockWaitMs)
        return 0;
    static constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};
    constexpr int kDelays = int(sizeof kDelaysMs / sizeof kDelaysMs[0]);
    sqlite3_sleep(count < kDelays ? kDelaysMs[count] : 50);
    return 1;
}

// Around each call that may wait for a lock.
class MayWait {
public:
    MayWait() { ++lockWait().depth; }
    ~MayWait()
    {
        LockWait &w = lockWait();
        if (--w.depth == 0 && w.pointerShown) {
            w.pointerShown = false;
            QGuiApplication::restoreOverrideCursor();
        }
    }
    MayWait(const MayWait &) = delete;
    MayWait &operator=(const MayWait &) = delete;
};

} // namespace

// ---- AutoCommit ---------------------------------------------------------

AutoCommitProperty &AutoCommitProperty::operator=(bool on)
{
    m_owner->applyAutoCommit(on);
    return *this;
}

// ---- Transaction --------------------------------------------------------

Transaction::Transaction(Object *parent)
    : Object(parent),
      m_connectionName(QStringLiteral("vrt_transaction_%1").arg(g_connectionCounter.fetchAndAddOrdered(1) + 1))
{
    setClassName(QStringLiteral("transaction"));
}

Transaction::~Transaction()
{
    // A global transaction may outlive the application; then the process is
    // ending and the driver's own clean-up is gone already.
    if (m_connected && QCoreApplication::instance())
        disconnect();
}

void Transaction::setError(long dbCode, const QString &text)
{
    SQLCode = -1;
    SQLNRows = 0;
    SQLDBCode = dbCode;
    SQLErrText = text;
}

void Transaction::setSuccess(long code, long rows)
{
    SQLCode = code;
    SQLNRows = rows;
    SQLDBCode = 0;
    SQLErrText.clear();
}

void Transaction::setQueryError(const QSqlError &e) { setError(errorCode(e), errorText(e)); }

bool Transaction::checkConnected()
{
    if (m_connected)
        return true;
    setError(-1, kNotConnected);
    return false;
}

bool Transaction::isConnected() const { return m_connected; }

QSqlDatabase Transaction::database() const
{
    if (!m_connected)
        return QSqlDatabase();
    return QSqlDatabase::database(m_connectionName, false);
}

Transaction::Engine Transaction::engine() const { return m_engine; }

int Transaction::connect()
{
    if (m_connected) {
        setError(-1, QStringLiteral("已经连接到数据库"));
        return -1;
    }
    const sql::ConnectSettings settings{DBMS, Database, LogID, LogPass, ServerName, DBParm};
    sql::ConnectPlan plan = sql::planConnection(settings, sql::currentEnvironment());
    if (!plan.error.isEmpty()) {
        setError(-1, plan.error);
        return -1;
    }
    if (plan.driver == sql::Driver::SQLite && rt::test::sqlInMemory())
        plan.database = QStringLiteral(":memory:");
    if (!QSqlDatabase::isDriverAvailable(driverName(plan.driver))) {
        setError(-1, QStringLiteral("数据库驱动 %1 没有安装").arg(driverName(plan.driver)));
        return -1;
    }

    QString failure;
    long failureCode = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driverName(plan.driver), m_connectionName);
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        bool created = false;
        switch (plan.driver) {
        case sql::Driver::SQLite: {
            const bool memory = plan.database == QLatin1String(":memory:");
            created = !memory && !QFileInfo::exists(plan.database);
            db.setDatabaseName(plan.database);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            break;
        }
        case sql::Driver::PostgreSQL:
            db.setHostName(plan.host);
            if (plan.port > 0)
                db.setPort(plan.port);
            db.setDatabaseName(plan.database);
            db.setUserName(plan.user);
            if (!plan.password.isEmpty())
                db.setPassword(plan.password);
            db.setConnectOptions(kPgOptions);
            break;
        case sql::Driver::ODBC:
            db.setDatabaseName(plan.database);
            break;
        case sql::Driver::None:
            break;
        }
        if (!db.open()) {
            failure = errorText(db.lastError());
            failureCode = errorCode(db.lastError());
        } else if (plan.createIfNew) {
            // A new (or empty) embedded database gets the schema and the seed.
            QString error;
            const bool empty = sql::databaseIsEmpty(db, error);
            if (!error.isEmpty()) {
                failure = error;
            } else if (empty && !sql::installSchema(db, error)) {
                failure = error;
            }
        }
        if (!failure.isEmpty()) {
            db.close();
            if (created)
                QFile::remove(plan.database);
        }
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(m_connectionName);
        setError(failureCode, failure);
        return -1;
    }
    if (plan.driver == sql::Driver::SQLite)
        if (sqlite3 *h = driverHandle<sqlite3>(QSqlDatabase::database(m_connectionName, false), {"sqlite3*"})) {
            sqlite3_busy_handler(h, waitForLock, nullptr);
            // A save of the whole student list changes every page of its
            // table in one transaction: with the default cache (2 MB) the
            // changed pages spill to the file and are read back while the
            // transaction runs. The cache grows only as far as it is used.
            sqlite3_exec(h, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
        }

    switch (plan.driver) {
    case sql::Driver::PostgreSQL:
        m_engine = Engine::PostgreSQL;
        break;
    case sql::Driver::ODBC:
        m_engine = Engine::ODBC;
        break;
    default:
        m_engine = Engine::SQLite;
        break;
    }
    m_connected = true;
    m_inTransaction = false;
    setSuccess();
    return 0;
}

int Transaction::disconnect()
{
    const MayWait mayWait;
    if (!m_connected) {
        setSuccess();
        return 0;
    }
    int rc = 0;
    {
        QSqlDatabase db = database();
        if (m_inTransaction && !db.commit()) {
            setQueryError(db.lastError());
            db.rollback();
            rc = -1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connected = false;
    endTransaction();
    if (rc == 0)
        setSuccess();
    return rc;
}

int Transaction::commit()
{
    const MayWait mayWait;
    if (!checkConnected())
        return -1;
    if (m_inTransaction) {
        if (!engineInTransaction() && !connectionLost()) {
            // The engine rolled the transaction back by itself: nothing of it
            // is stored, and a COMMIT must not say otherwise.
            endTransaction();
            setError(-1, QStringLiteral("The transaction was rolled back by the database."));
            return -1;
        }
        QSqlDatabase db = database();
        bool ok = db.commit();
        if (!ok && connectionLost()) {
            const QSqlError first = db.lastError();
            // The server lost the statements with the connection: send them
            // again on a new one and commit there.
            if (reconnect(nullptr)) {
                ok = db.commit();
                if (!ok)
                    setQueryError(db.lastError());
            } else if (SQLErrText.isEmpty()) {
                setQueryError(first);
            }
            if (!ok) {
                followEngine();
                return -1;
            }
        } else if (!ok) {
            setQueryError(db.lastError());
            followEngine();
            return -1;
        }
        endTransaction();
    }
    setSuccess();
    return 0;
}

int Transaction::rollback()
{
    const MayWait mayWait;
    if (!checkConnected())
        return -1;
    if (m_inTransaction) {
        QSqlDatabase db = database();
        if (connectionLost()) {
            // The server ended the transaction with the connection.
            endTransaction();
            reconnect(nullptr);
        } else if (engineInTransaction() && !db.rollback()) {
            setQueryError(db.lastError());
            followEngine();
            if (m_inTransaction)
                return -1;
        }
        endTransaction();
    }
    setSuccess();
    return 0;
}

bool Transaction::engineInTransaction() const
{
    const QSqlDatabase db = database();
    switch (m_engine) {
    case Engine::SQLite:
        if (sqlite3 *h = driverHandle<sqlite3>(db, {"sqlite3*"}))
            return sqlite3_get_autocommit(h) == 0;
        break;
    case Engine::PostgreSQL:
        if (PGconn *c = pgHandle(db)) {
            switch (PQtransactionStatus(c)) {
            case PQTRANS_IDLE:
            case PQTRANS_UNKNOWN:
                return false;
            default:
                return true;
            }
        }
        break;
    case Engine::ODBC:
        break;
    }
    return m_inTransaction;
}

void Transaction::endTransaction()
{
    m_inTransaction = false;
    m_selectSavepoint = false;
    m_runSavepoint = false;
    m_batch.clear();
}

void Transaction::followEngine()
{
    if (m_inTransaction && !engineInTransaction())
        endTransaction();
}

bool Transaction::connectionLost() const
{
    if (m_engine != Engine::PostgreSQL || !m_connected)
        return false;
    const QSqlDatabase db = database();
    // Closed by a reconnect that failed: still lost.
    if (!db.isOpen())
        return true;
    PGconn *c = pgHandle(db);
    return c && PQstatus(c) == CONNECTION_BAD;
}

bool Transaction::reconnect(QSqlQuery *pending)
{
    if (m_reconnecting || !connectionLost())
        return false;
    m_reconnecting = true;
    const QList<Sent> batch = m_inTransaction ? m_batch : QList<Sent>();
    // An open run has its savepoint again where it stood.
    const bool run = m_runSavepoint;
    const qsizetype runStart = m_runStart;
    endTransaction();
    QSqlDatabase db = database();
    db.close();
    bool ok = db.open();
    if (!ok)
        setQueryError(db.lastError());
    if (ok)
        ++m_reconnects;
    // The statement that met the broken connection, prepared on the new one
    // before a transaction starts there.
    if (ok && pending) {
        const QString sql = pending->lastQuery();
        const QVariantList values = pending->boundValues();
        ok = pending->prepare(sql);
        if (ok) {
            for (int i = 0; i < values.size(); ++i)
                pending->bindValue(i, values[i]);
        } else {
            setQueryError(pending->lastError());
        }
    }
    if (ok && !batch.isEmpty()) {
        ok = db.transaction();
        if (!ok)
            setQueryError(db.lastError());
        else
            m_inTransaction = true;
        for (qsizetype k = 0; k <= batch.size() && ok; ++k) {
            if (run && k == runStart) {
                QSqlQuery sp(db);
                ok = sp.exec(QStringLiteral("SAVEPOINT ") + kRunSavepoint);
                if (!ok) {
                    setQueryError(sp.lastError());
                    break;
                }
                m_runSavepoint = true;
                m_runStart = m_batch.size();
            }
            if (k == batch.size())
                break;
            const Sent &s = batch[k];
            QSqlQuery q(db);
            if (s.immediate) {
                ok = q.exec(s.sql);
            } else {
                ok = q.prepare(s.sql);
                const QVariantList values = unpackValues(s.values);
                for (int i = 0; ok && i < values.size(); ++i)
                    q.bindValue(i, values[i]);
                ok = ok && q.exec();
            }
            if (ok)
                m_batch << s;
            else
                setQueryError(q.lastError());
        }
        if (!ok && m_inTransaction) {
            db.rollback();
            endTransaction();
        }
    }
    m_reconnecting = false;
    return ok;
}

void Transaction::setAutoCommit(bool on) { applyAutoCommit(on); }

void Transaction::applyAutoCommit(bool on)
{
    AutoCommit.m_value = on;
    // Switching it on ends the implicit transaction with a commit.
    if (on && m_connected && m_inTransaction)
        commit();
}

bool Transaction::beginImplicit()
{
    if (AutoCommit)
        return true;
    if (m_inTransaction) {
        if (engineInTransaction())
            return true;
        // Ended by the engine itself: the next statements begin a new one
        // instead of each committing alone.
        endTransaction();
    }
    QSqlDatabase db = database();
    if (!db.transaction()) {
        setQueryError(db.lastError());
        return false;
    }
    m_inTransaction = true;
    return true;
}

// On PostgreSQL a failed statement ends the open transaction; a savepoint
// around each statement keeps the statements before it, as the other
// engines do.
bool Transaction::savepoint()
{
    if (m_engine != Engine::PostgreSQL || !m_inTransaction)
        return false;
    QSqlQuery s(database());
    // The savepoint of a forward-only SELECT ends once the next statement
    // comes, as that one ends the SELECT's rows on this connection anyway.
    if (m_selectSavepoint) {
        s.exec(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
        m_selectSavepoint = false;
    }
    return s.exec(QStringLiteral("SAVEPOINT ") + kSavepoint);
}

void Transaction::releaseSavepoint(bool ok)
{
    QSqlQuery s(database());
    if (!ok)
        s.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint);
    s.exec(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
}

void Transaction::beginRun()
{
    m_inRun = true;
    m_runSavepoint = false;
}

// The run's savepoint, once the run's statements are inside the open
// transaction.
void Transaction::runSavepoint()
{
    if (!m_inRun || m_runSavepoint || m_engine == Engine::ODBC || !m_inTransaction)
        return;
    QSqlQuery s(database());
    if (m_selectSavepoint) {
        s.exec(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
        m_selectSavepoint = false;
    }
    if (s.exec(QStringLiteral("SAVEPOINT ") + kRunSavepoint)) {
        m_runSavepoint = true;
        m_runStart = m_batch.size();
    }
}

void Transaction::endRun(bool ok)
{
    if (m_runSavepoint && m_connected && m_inTransaction && !connectionLost()) {
        QSqlQuery s(database());
        if (!ok) {
            s.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kRunSavepoint);
            if (m_batch.size() > m_runStart)
                m_batch.resize(m_runStart);
        }
        s.exec(QStringLiteral("RELEASE SAVEPOINT ") + kRunSavepoint);
        followEngine();
    }
    m_inRun = false;
    m_runSavepoint = false;
}

bool Transaction::prepare(QSqlQuery &q, const QString &sql)
{
    const MayWait mayWait;
    if (!checkConnected())
        return false;
    // A SELECT text may carry conditions that came from outside: more than
    // one statement in it is never prepared (on PostgreSQL a prepare would
    // run the statements after the first).
    if (returnsRows(firstKeyword(sql)) && !sql::isSingleStatement(sql)) {
        setError(-1, sql::multipleStatementsText());
        rt::test::recordSql({m_connectionName, sql, {}, -1});
        return false;
    }
    // Inside a run a refused text ends the run, and the run's savepoint
    // takes it back.
    runSavepoint();
    const bool sp = !m_runSavepoint && savepoint();
    bool ok = q.prepare(sql);
    if (sp)
        releaseSavepoint(ok);
    if (!ok && connectionLost() && reconnect(nullptr)) {
        runSavepoint();
        const bool sp2 = !m_runSavepoint && savepoint();
        ok = q.prepare(sql);
        if (sp2)
            releaseSavepoint(ok);
    }
    if (!ok) {
        setQueryError(q.lastError());
        rt::test::recordSql({m_connectionName, sql, {}, -1});
        return false;
    }
    return true;
}

bool Transaction::exec(QSqlQuery &q) { return run(q, nullptr); }

bool Transaction::execImmediate(const QString &sql)
{
    if (!checkConnected()) {
        rt::test::recordSql({m_connectionName, sql, {}, -1});
        return false;
    }
    if (!sql::isSingleStatement(sql)) {
        setError(-1, sql::multipleStatementsText());
        rt::test::recordSql({m_connectionName, sql, {}, -1});
        return false;
    }
    QSqlQuery q(database());
    q.setForwardOnly(true);
    return run(q, &sql);
}

bool Transaction::run(QSqlQuery &q, const QString *immediate)
{
    const MayWait mayWait;
    const QString sql = immediate ? *immediate : q.lastQuery();
    const QVariantList values = immediate ? QVariantList() : q.boundValues();
    auto record = [&] { rt::test::recordSql({m_connectionName, sql, values, SQLCode}); };
    if (!checkConnected()) {
        record();
        return false;
    }
    const auto injected = rt::test::takeSqlFailure(sql);
    if (injected.matched) {
        setError(injected.dbCode, injected.text);
        record();
        return false;
    }
    // The implicit transaction starts with the first statement that can
    // change data. A plain SELECT reads committed data either way; outside a
    // transaction it holds no lock that would stop another connection of the
    // embedded database from writing.
    const QString keyword = keywordOf(sql);
    bool ok = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (keyword != QLatin1String("SELECT") && !beginImplicit()) {
            if (attempt == 0 && connectionLost() && reconnect(immediate ? nullptr : &q))
                continue;
            record();
            return false;
        }
        runSavepoint();
        const bool sp = !m_runSavepoint && savepoint();
        ok = immediate ? q.exec(*immediate) : q.exec();
        if (sp) {
            if (ok && returnsRows(keyword) && q.isForwardOnly())
                m_selectSavepoint = true;   // its rows are still coming
            else
                releaseSavepoint(ok);
        }
        if (ok || attempt > 0 || !connectionLost())
            break;
        // A broken connection: once more on a new one, with the statements
        // the server rolled back sent again first.
        const QSqlError first = q.lastError();
        if (!reconnect(immediate ? nullptr : &q)) {
            if (SQLErrText.isEmpty())
                setQueryError(first);
            record();
            return false;
        }
    }
    if (!ok) {
        setQueryError(q.lastError());
        followEngine();
    } else if (isChange(keyword)) {
        const long n = std::max(0, q.numRowsAffected());
        setSuccess(n > 0 ? 0 : 100, n);
    } else {
        setSuccess(0, returnsRows(keyword) ? std::max(0, q.size()) : std::max(0, q.numRowsAffected()));
    }
    if (ok && m_inTransaction && m_engine == Engine::PostgreSQL && keyword != QLatin1String("SELECT"))
        m_batch << Sent{sql, packValues(values), immediate != nullptr};
    record();
    return ok;
}

// ---- statements of a list's update ---------------------------------------------

namespace {

// A value bound the way Qt's SQLite driver binds it (the same text for
// dates and times, the same null values), so that a value is stored alike
// either way.
bool nullForDriver(const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v.constData())->isNull();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime *>(v.constData())->isValid();
    case QMetaType::QDate:
        return !static_cast<const QDate *>(v.constData())->isValid();
    case QMetaType::QTime:
        return !static_cast<const QTime *>(v.constData())->isValid();
    default:
        return false;
    }
}

int bindText(sqlite3_stmt *stmt, int i, const QString &text)
{
    return sqlite3_bind_text16(stmt, i, text.utf16(), int(text.size() * qsizetype(sizeof(QChar))), SQLITE_TRANSIENT);
}

int bindSqlite(sqlite3_stmt *stmt, int i, const QVariant &v)
{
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
        return sqlite3_bind_text16(stmt, i, t->utf16(), int(t->size() * qsizetype(sizeof(QChar))), SQLITE_STATIC);
    }
    default:
        return bindText(stmt, i, v.toString());
    }
}

QString sqliteMessage(sqlite3 *h) { return QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(h))); }

} // namespace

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
    if (m_t.m_engine == Engine::SQLite && isChange(firstKeyword(sql))) {
        if (sqlite3 *h = driverHandle<sqlite3>(m_t.database(), {"sqlite3*"})) {
            const int rc = sqlite3_prepare16_v2(h, sql.utf16(), int(sql.size() * qsizetype(sizeof(QChar))), &m_stmt, nullptr);
            if (rc == SQLITE_OK && m_stmt)
                return true;
            m_t.setError(rc, sqliteMessage(h));
            if (m_stmt) {
                sqlite3_finalize(m_stmt);
                m_stmt = nullptr;
            }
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
    for (int i = 0; i < values.size(); ++i)
        m_query->bindValue(i, values[i]);
    return m_t.exec(*m_query);
}

// exec() for a statement of the embedded engine's own.
bool Transaction::execStatement(sqlite3_stmt *stmt, const QString &sql, const QVariantList &values)
{
    const MayWait mayWait;
    auto record = [&] { rt::test::recordSql({m_connectionName, sql, values, SQLCode}); };
    if (!checkConnected()) {
        record();
        return false;
    }
    const auto injected = rt::test::takeSqlFailure(sql);
    if (injected.matched) {
        setError(injected.dbCode, injected.text);
        record();
        return false;
    }
    if (!beginImplicit()) {
        record();
        return false;
    }
    runSavepoint();
    sqlite3 *h = sqlite3_db_handle(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    int rc = SQLITE_OK;
    for (int i = 0; i < values.size() && rc == SQLITE_OK; ++i)
        rc = bindSqlite(stmt, i + 1, values[i]);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (ok) {
        const long n = sqlite3_changes(h);
        sqlite3_reset(stmt);
        setSuccess(n > 0 ? 0 : 100, n);
    } else {
        setError(rc, sqliteMessage(h));
        sqlite3_reset(stmt);
        followEngine();
    }
    sqlite3_clear_bindings(stmt);
    record();
    return ok;
}

QString Transaction::quoteIdentifier(const QString &name) const
{
    QString folded = name;
    // The definitions name tables and columns as written, in any case, the
    // way unquoted names are meant: PostgreSQL folds those to lower case, so
    // a quoted name must be folded the same way to find them.
    if (m_engine == Engine::PostgreSQL) {
        for (QChar &c : folded)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
    }
    if (m_connected) {
        const QSqlDatabase db = database();
        if (db.driver())
            return db.driver()->escapeIdentifier(folded, QSqlDriver::FieldName);
    }
    QString n = folded;
    n.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

bool Transaction::describeSelect(const QString &select, QList<ColumnInfo> &out, QString &error)
{
    const MayWait mayWait;
    out.clear();
    error.clear();
    if (!m_connected) {
        error = kNotConnected;
        return false;
    }
    QString text = select.trimmed();
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    if (firstKeyword(text) != QLatin1String("SELECT")) {
        error = QStringLiteral("不是 SELECT 语句：") + select;
        return false;
    }
    if (!sql::isSingleStatement(text)) {
        error = sql::multipleStatementsText();
        return false;
    }
    // PostgreSQL describes a statement's columns without running it when it
    // selects nothing; SQLite stops after the first row.
    if (m_engine == Engine::PostgreSQL)
        text = QStringLiteral("SELECT * FROM (") + text + QStringLiteral(") vrt_describe WHERE 1 = 0");

    QSqlDatabase db = database();
    QSqlQuery q(db);
    // The PostgreSQL driver names the tables of a result only when it is not
    // forward-only; that result is empty anyway.
    q.setForwardOnly(m_engine != Engine::PostgreSQL);
    // Nothing a description runs may change data: inside the open
    // transaction it runs in a savepoint that is rolled back, outside it in a
    // read-only transaction of its own.
    const bool sp = savepoint();
    const bool readOnly = m_engine == Engine::PostgreSQL && !m_inTransaction
                          && QSqlQuery(db).exec(QStringLiteral("BEGIN TRANSACTION READ ONLY"));
    bool ok = q.prepare(text);
    if (ok) {
        for (int i = 0; i < q.boundValues().size(); ++i)
            q.bindValue(i, QVariant());
        ok = q.exec();
    }
    if (!ok)
        error = errorText(q.lastError());
    QSqlRecord rec;
    if (ok)
        rec = q.record();
    q.finish();
    if (sp)
        releaseSavepoint(false);   // nothing of the description stays
    if (readOnly)
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    if (!ok)
        return false;

    QHash<QString, QHash<QString, QString>> declared;   // table -> column -> declared type
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        ColumnInfo c;
        c.name = f.name();
        c.table = f.tableName();
        if (m_engine == Engine::SQLite && !c.table.isEmpty()) {
            const QString key = c.table.toLower();
            if (!declared.contains(key)) {
                QHash<QString, QString> cols;
                QSqlQuery info(db);
                if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(c.table))))
                    while (info.next())
                        cols.insert(info.value(1).toString().toLower(), info.value(2).toString());
                declared.insert(key, cols);
            }
            c.type = typeFromDeclared(declared[key].value(c.name.toLower()));
        }
        if (c.type.isEmpty())
            c.type = typeFromField(f, m_engine);
        out << c;
    }
    return true;
}

} // namespace rt
