#include "runtime/sql/transaction_p.h"

#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded_use.h"
#include "runtime/sql/failuretext.h"
#include "runtime/sql/partfile.h"
#include "runtime/sql/passwordfile.h"
#include "runtime/sql/savemark.h"
#include "runtime/sys/files.h"

#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace rt {

using namespace txn;

namespace {

// The first start makes the embedded database: whether it is there, whether
// it is empty and making its tables are one step, under a lock on the
// folder that holds it. A second copy of the program started at the same
// moment waits here for the first and then opens what the first made. The
// lock goes with the descriptor (also when the program is killed). -1 with
// failure set when the folder cannot be opened or the wait ran out.
int lockForSetUp(const QString &database, QString &failure)
{
    const QString folder = QFileInfo(database).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;   // the folder's own fault is said by the open that follows
    QElapsedTimer waited;
    waited.start();
    const int bound = sql::maintenanceLockBound();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return -1;   // a file system without locks: nothing to wait for
        }
        if (waited.elapsed() > bound) {
            ::close(fd);
            failure = QStringLiteral("另一个程序正在数据文件夹 %1 中建立数据库，等了 %2 秒仍没有完成；请等它完成（或关闭它）后再启动程序")
                          .arg(QDir::toNativeSeparators(folder))
                          .arg((bound + 999) / 1000);
            return -2;
        }
        QThread::msleep(20);
    }
    return fd;
}

QAtomicInt g_connectionCounter;

const QString kSavepoint = QStringLiteral("vrt_statement");
const QString kRunSavepoint = QStringLiteral("vrt_run");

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

// No wait on the server is unbounded: a connection that is not made within
// the statement bound is given up, a server that does not answer within it
// is cancelled and then left (see ServerWait), dead peers are found by TCP
// keepalives and unacknowledged sends, and a statement that runs longer than
// five minutes is cancelled by the server itself.
QString pgOptions()
{
    // libpq waits at least two seconds for a connection
    const qint64 connectSeconds = std::max<qint64>(2, (sql::statementTimeout().count() + 999) / 1000);
    return QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=30;keepalives_interval=10;"
                          "keepalives_count=3;tcp_user_timeout=60000;"
                          "options='-c statement_timeout=300000 -c standard_conforming_strings=on'")
        .arg(connectSeconds);
}

// Texts written into statements are quoted by doubling their quotes alone,
// which keeps them texts only while the session takes a backslash in a
// literal as it stands (standard_conforming_strings). The connection's
// options ask for it over whatever the server, the database or the account
// set; a session that has it otherwise all the same is set once more, and
// refused when it will not take it.
bool standardStrings(const QSqlDatabase &db, QString &why)
{
    PGconn *c = pgHandle(db);
    auto on = [c] {
        const char *v = c ? PQparameterStatus(c, "standard_conforming_strings") : nullptr;
        return v && qstrcmp(v, "on") == 0;
    };
    if (on())
        return true;
    if (c)
        PQclear(PQexec(c, "SET standard_conforming_strings = on"));
    if (on())
        return true;
    why = QStringLiteral("数据库服务器的会话没有打开 standard_conforming_strings，文本不能安全地写入语句，连接已放弃。");
    return false;
}

// The port the client library connects to: the plan's, else PGPORT's,
// else PostgreSQL's own.
QString pgPort(int port)
{
    if (port > 0)
        return QString::number(port);
    const QString fromEnvironment = qEnvironmentVariable("PGPORT");
    return fromEnvironment.isEmpty() ? QStringLiteral("5432") : fromEnvironment;
}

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

void Transaction::setError(long dbCode, const QString &text, Failure failure)
{
    SQLCode = -1;
    SQLNRows = 0;
    SQLDBCode = dbCode;
    SQLErrText = text;
    m_failure = failure;
    m_heldByOther = false;
    // A server that is gone is the reason, whatever the driver said (it may
    // say nothing at all); a statement given up after its bound, and a
    // failure that says what the loss left stored, say so themselves.
    if (failure != Failure::None || dbCode == sql::kStatementTimeoutCode || !connectionLost())
        return;
    // (a new connection is tried only where one was needed and nothing
    // was lost: a retrieve the server ended has not tried it yet)
    const QString lost = m_reconnectFailed ? sql::reconnectFailedText() : sql::connectionEndedText();
    if (!text.startsWith(lost))
        SQLErrText = text.isEmpty() ? lost : lost + u'\n' + text;
}

void Transaction::setSuccess(long code, long rows)
{
    SQLCode = code;
    SQLNRows = rows;
    SQLDBCode = 0;
    SQLErrText.clear();
    m_failure = Failure::None;
    m_heldByOther = false;
}

void Transaction::setQueryError(const QSqlError &e) { setServerError(errorCode(e), errorText(e)); }

void Transaction::setServerError(long dbCode, const QString &text)
{
    bool dropped = false;
    if (waitTimedOut(&dropped)) {
        setError(sql::kStatementTimeoutCode, timedOutText(dropped));
        m_heldByOther = waitedForOther(dropped);
    } else if (m_engine == Engine::SQLite && (dbCode & 0xff) == SQLITE_BUSY) {
        // Another connection to the file held its lock past the wait: under
        // several workstations that is one of them writing.
        setError(dbCode, sql::embeddedBusyText());
        m_heldByOther = true;
    } else
        setError(dbCode, sql::statementFailureText(text, m_engine == Engine::SQLite ? database().databaseName() : QString()));
}

bool Transaction::checkConnected()
{
    if (m_connected)
        return true;
    setError(-1, kNotConnected);
    return false;
}

bool Transaction::maySend(const QString &sql)
{
    if (!checkConnected())
        return false;
    if (!m_inTransaction && followReplacedFile())
        return false;
    rt::test::aboutToSendSql(sql);
    const auto injected = rt::test::takeSqlFailure(sql);
    if (injected.matched) {
        setError(injected.dbCode, injected.text);
        return false;
    }
    return true;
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

    if (plan.driver == sql::Driver::SQLite && plan.makeFolder && plan.database != QLatin1String(":memory:")) {
        const QString folder = QFileInfo(plan.database).absolutePath();
        QString failedAt;
        if (const int number = rt::makeFolders(folder, &failedAt); number != 0) {
            setError(-1, sql::dataFolderFailureText(folder, failedAt, number));
            return -1;
        }
    }

    QString failure;
    long failureCode = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driverName(plan.driver), m_connectionName);
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        bool created = false;
        int setUpLock = -1;
        switch (plan.driver) {
        case sql::Driver::SQLite: {
            const bool memory = plan.database == QLatin1String(":memory:");
            // A connection to a file registers as one of its users (a
            // restore in progress is waited for).
            if (!memory) {
                m_use = std::make_unique<sql::EmbeddedUse>();
                QString busy;
                if (!m_use->join(QFileInfo(plan.database).absoluteFilePath(), sql::maintenanceLockBound(), busy)) {
                    m_use.reset();
                    failure = busy;
                    break;
                }
                // What a backup or restore killed part-way left beside the file.
                sql::PartFile::removeLeftovers(QFileInfo(plan.database).absoluteFilePath());
                if (plan.createIfNew) {
                    setUpLock = lockForSetUp(plan.database, failure);
                    if (setUpLock == -2)
                        break;
                }
            }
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
            // No password given: the user's password file's, looked up with
            // the server named in any letter case (see passwordfile.h).
            if (plan.password.isEmpty() && !plan.host.isEmpty() && !plan.host.startsWith(u'/'))
                plan.password = sql::passwordFromFile(sql::passwordFilePath(), plan.host, pgPort(plan.port), plan.database,
                                                      plan.user)
                                    .value_or(QString());
            if (!plan.password.isEmpty())
                db.setPassword(plan.password);
            db.setConnectOptions(pgOptions());
            break;
        case sql::Driver::ODBC:
            db.setDatabaseName(plan.database);
            break;
        case sql::Driver::None:
            break;
        }
        if (!failure.isEmpty()) {
            // not opened
        } else if (!db.open()) {
            failure = errorText(db.lastError());
            failureCode = errorCode(db.lastError());
            // The client library's fixed words (never translated) for a
            // server that asked for a password that was not there.
            if (plan.driver == sql::Driver::PostgreSQL && plan.password.isEmpty()
                && failure.contains(QLatin1String(PQnoPasswordSupplied).trimmed()))
                failure = sql::missingPasswordText(plan.host, pgPort(plan.port), plan.database, plan.user,
                                                   QDir::toNativeSeparators(sql::passwordFilePath()));
            else if (plan.driver == sql::Driver::PostgreSQL) {
                const QString why = sql::connectFailureText(failure, plan.host, pgPort(plan.port));
                if (!why.isEmpty())
                    failure = why;
            } else if (plan.driver == sql::Driver::SQLite)
                failure = sql::statementFailureText(failure, plan.database);
        } else if (plan.driver == sql::Driver::PostgreSQL && !standardStrings(db, failure)) {
            // refused
        } else if (plan.createIfNew) {
            // A new (or empty) embedded database gets the schema and the seed.
            QString error;
            const bool empty = sql::databaseIsEmpty(db, error);
            if (!error.isEmpty()) {
                failure = error;
            } else if (empty) {
                rt::test::aboutToSendSql(QStringLiteral("CREATE TABLE"));   // (the schema's statements follow)
                if (!sql::installSchema(db, error))
                    failure = error;
            }
        }
        if (!failure.isEmpty()) {
            db.close();
            // Only the file this program made, while no other program can
            // have opened it (the lock is still held).
            if (created)
                QFile::remove(plan.database);
        }
        if (setUpLock >= 0)
            ::close(setUpLock);
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(m_connectionName);
        m_use.reset();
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
    m_workLost = false;
    m_written = 0;
    m_reconnectFailed = false;
    noteServer(m_engine == Engine::PostgreSQL ? pgHandle(database()) : nullptr);
    setSuccess();
    return 0;
}

int Transaction::disconnect()
{
    const MayWait mayWait;
    const ServerWait serverWait(*this);
    if (!m_connected) {
        setSuccess();
        return 0;
    }
    int rc = refuseLostWork() ? -1 : 0;
    {
        QSqlDatabase db = database();
        if (m_inTransaction && !commitOpen()) {
            if (m_inTransaction && !connectionLost())
                db.rollback();
            rc = -1;
        }
        unwatchServer();
        // Given up at its COMMIT: the server process left behind must not
        // carry it out once it goes on (this connection's settings are
        // still at hand).
        endAbandoned();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_use.reset();
    m_connected = false;
    endTransaction();
    if (rc == 0)
        setSuccess();
    return rc;
}

int Transaction::commit()
{
    const MayWait mayWait;
    const ServerWait serverWait(*this);
    if (!checkConnected())
        return -1;
    if (refuseLostWork())
        return -1;
    if (m_inTransaction) {
        // Work done on a file that is no longer the database is not stored.
        if (followReplacedFile())
            return -1;
        if (!engineInTransaction() && !connectionLost()) {
            // The engine rolled the transaction back by itself: nothing of it
            // is stored, and a COMMIT must not say otherwise.
            endTransaction();
            setError(-1, QStringLiteral("数据库已经撤销了这个事务，其中的修改没有写入数据库。请重新操作。"));
            return -1;
        }
        if (!commitOpen()) {
            followEngine();
            return -1;
        }
    }
    setSuccess();
    return 0;
}

bool Transaction::commitOpen()
{
    QSqlDatabase db = database();
    // The transaction's id and server process, noted before the COMMIT so
    // that its outcome can be asked for when the answer is lost (-1: not
    // known; 0: the transaction wrote nothing), and the server's WAL
    // insert position: a server whose WAL is not past it cannot hold the
    // COMMIT. A transaction that wrote also writes its mark first, in the
    // same round trip: the server that holds the mark holds the save. A
    // mark refused is taken back alone; the save goes on without one.
    CommitNote note;
    if (m_engine == Engine::PostgreSQL && !connectionLost()) {
        PGconn *c = pgHandle(db);
        note.pid = c ? PQbackendPID(c) : 0;
        // (the mark's statements in one simple query of their own, while no
        // rows of a query are still coming on the connection)
        if (m_saveMarks && c && PQtransactionStatus(c) == PQTRANS_INTRANS) {
            note.token = sql::newSaveToken();
            PGresult *r = PQexec(c, sql::saveMarkSql(note.token).toUtf8().constData());
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
                note.xid = PQgetisnull(r, 0, 0) ? 0 : QByteArray(PQgetvalue(r, 0, 0)).toLongLong();
                note.position = QString::fromUtf8(PQgetvalue(r, 0, 1));
                note.marks = QByteArray(PQgetvalue(r, 0, 2));
            } else {
                note.token.clear();
                if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_INERROR)
                    PQclear(PQexec(c, sql::saveMarkUndoSql().toUtf8().constData()));
            }
            PQclear(r);
        }
        if (note.xid < 0 && !connectionLost()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT txid_current_if_assigned(), CASE WHEN txid_current_if_assigned() IS NOT NULL "
                                      "THEN pg_current_wal_insert_lsn()::text END"))
                && q.next()) {
                note.xid = q.isNull(0) ? 0 : q.value(0).toLongLong();
                note.position = q.value(1).toString();
            }
            q.finish();
        }
        if (note.xid <= 0) {
            note.token.clear();
            note.marks.clear();
        }
        note.server = m_serverIdentity;
        note.instance = m_serverInstance;
    }
    rt::test::aboutToSendSql(QStringLiteral("COMMIT"));
    // Lost before the COMMIT goes: the server has taken the transaction
    // back with the connection, and nothing of it is stored.
    if (connectionLostBeforeCommit()) {
        if (loseWrittenWork())
            return false;   // (and a second COMMIT says so too)
        endTransaction();
        if (waitTimedOut()) {
            setServerError(-1, QString());
            return false;
        }
        // nothing written: nothing to store
        setSuccess();
        return true;
    }
    const bool ok = db.commit();
    if (!ok)
        awaitSessionEnd(db.lastError());
    if (!ok && connectionLost()) {
        // The connection broke, or was given up, while the server had the
        // COMMIT: it may have stored the transaction before. Its statements
        // are never sent again (they would be stored twice): the server is
        // asked what became of it.
        return commitAnswerLost(note);
    }
    if (!ok) {
        setQueryError(db.lastError());
        return false;
    }
    endTransaction();
    setSuccess();
    return true;
}

int Transaction::rollback()
{
    const MayWait mayWait;
    const ServerWait serverWait(*this);
    m_workLost = false;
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

bool Transaction::commitAnswerLost(const CommitNote &note)
{
    bool dropped = false;
    const bool timedOut = waitTimedOut(&dropped) && dropped;
    const QSqlError e = database().lastError();
    endTransaction();
    const Learnt learnt = note.xid > 0 ? learnOutcome(note) : note.xid == 0 ? Learnt::Committed : Learnt::NotKnown;
    if (note.xid > 0 && note.pid == m_abandonedPid)
        m_abandonedPid = 0;   // ended while learning it
    switch (learnt) {
    case Learnt::Committed:
        // stored (or nothing there was to store): the save succeeded
        setSuccess();
        return true;
    case Learnt::Aborted:
        setError(timedOut ? sql::kStatementTimeoutCode : errorCode(e), sql::commitTakenBackText(), Failure::NothingStored);
        return false;
    case Learnt::NotKnown:
    case Learnt::CopyCannotTell:
    case Learnt::CannotTell:
    case Learnt::MarksHeld:
    case Learnt::MarksGone:
    case Learnt::MarksDenied:
    case Learnt::Elsewhere:
        break;
    }
    // Not known: kept to learn before the next save.
    m_pending = note;
    m_pending.xid = std::max<qint64>(0, note.xid);
    m_pendingUnit = m_unit;
    if (timedOut) {
        setError(sql::kStatementTimeoutCode, sql::commitAnswerLostText(), Failure::NotKnown);
    } else {
        // (not "cannot connect again": it was not tried)
        const QString said = errorText(e);
        setError(errorCode(e),
                 said.isEmpty() ? sql::commitConnectionLostText() : sql::commitConnectionLostText() + u'\n' + said,
                 Failure::NotKnown);
    }
    return false;
}

bool Transaction::refuseLostWork()
{
    if (!m_workLost)
        return false;
    m_workLost = false;
    // what came after on the new connection is no whole save either
    if (m_inTransaction) {
        QSqlDatabase db = database();
        if (!connectionLost() && engineInTransaction())
            db.rollback();
        endTransaction();
    }
    setError(-1, sql::workLostText(), Failure::NothingStored);
    return true;
}

bool Transaction::loseWrittenWork()
{
    if (!m_inTransaction || m_written == 0 || waitTimedOut() || !connectionLost())
        return false;
    endTransaction();
    // what comes after on a new connection is no whole save either
    m_workLost = true;
    setError(-1, sql::workLostText(), Failure::NothingStored);
    return true;
}

bool Transaction::settlePending()
{
    // (see learnPending(): a unit a list carried is refused by that list)
    return learnPending();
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
    m_written = 0;
    m_runStart = 0;
}

void Transaction::followEngine()
{
    if (m_inTransaction && !engineInTransaction())
        endTransaction();
}

bool Transaction::reconnect(QSqlQuery *pending)
{
    if (m_reconnecting || !connectionLost())
        return false;
    if (waitTimedOut()) {
        // Given up on the server within this wait: the statement fails.
        setServerError(-1, QString());
        return false;
    }
    m_reconnecting = true;
    endTransaction();
    QSqlDatabase db = database();
    unwatchServer();
    db.close();
    // The server process of the broken connection may not know yet that it
    // is broken (a link cut on the way): it would hold the open
    // transaction's locks, and the next save would wait for them.
    const int old = m_backendPid;
    const qint64 oldStarted = m_backendStarted;
    m_backendPid = 0;
    m_backendStarted = 0;
    if (old)
        endServerProcess(old, 0, oldStarted);
    noteServer(nullptr);
    bool ok = db.open();
    // (the status says that it was tried and failed)
    m_reconnectFailed = !ok;
    if (!ok) {
        setQueryError(db.lastError());
    } else if (QString why; !standardStrings(db, why)) {
        db.close();
        m_reconnectFailed = true;
        setError(-1, why);
        ok = false;
    }
    if (ok) {
        ++m_reconnects;
        noteServer(pgHandle(db));
    }
    // the new connection has a bound of its own
    watchServer();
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

bool Transaction::beginImplicit(bool *settled)
{
    if (settled)
        *settled = false;
    if (m_inTransaction) {
        if (engineInTransaction())
            return true;
        // The connection broke under the transaction: what it had written
        // is taken back, and the statement does not start a new one alone.
        if (loseWrittenWork()) {
            if (settled)
                *settled = true;
            return false;
        }
        // Ended by the engine itself: the next statements begin a new one
        // instead of each committing alone.
        endTransaction();
    }
    // An earlier COMMIT whose outcome is not known yet: nothing is changed
    // until it is.
    if (!settlePending()) {
        if (settled)
            *settled = true;
        return false;
    }
    ++m_unit;
    if (AutoCommit && !m_ownChange)
        return true;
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
        m_runStart = m_written;
    }
}

void Transaction::endRun(bool ok)
{
    const ServerWait serverWait(*this);
    if (m_runSavepoint && m_connected && m_inTransaction && !connectionLost()) {
        QSqlQuery s(database());
        if (!ok) {
            s.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kRunSavepoint);
            m_written = std::min(m_written, m_runStart);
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
    const ServerWait serverWait(*this);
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
    // A change waits for an earlier COMMIT's outcome still to learn (see
    // beginImplicit()), here before a new connection is tried for it.
    if (!m_inTransaction && m_pending.xid > 0 && isChange(firstKeyword(sql)) && !settlePending()) {
        rt::test::recordSql({m_connectionName, sql, {}, -1});
        return false;
    }
    // Inside a run a refused text ends the run, and the run's savepoint
    // takes it back.
    runSavepoint();
    const bool sp = !m_runSavepoint && savepoint();
    const QString text = m_engine == Engine::PostgreSQL ? sql::forPostgres(sql) : sql;
    bool ok = q.prepare(text);
    if (sp)
        releaseSavepoint(ok);
    if (!ok)
        awaitSessionEnd(q.lastError());
    if (!ok && connectionLost() && loseWrittenWork()) {
        rt::test::recordSql({m_connectionName, sql, {}, -1});
        return false;
    }
    if (!ok && connectionLost() && reconnect(nullptr)) {
        runSavepoint();
        const bool sp2 = !m_runSavepoint && savepoint();
        ok = q.prepare(text);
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
    QSqlQuery q(database());
    q.setForwardOnly(true);
    return execQuery(q, sql);
}

bool Transaction::execQuery(QSqlQuery &q, const QString &sql)
{
    // As its text on every engine: a prepared statement's values are counted
    // by the driver from the question marks outside quotes, also those in a
    // comment, which the engine then finds no place for.
    if (!checkConnected()) {
        rt::test::recordSql({m_connectionName, sql, {}, -1});
        return false;
    }
    if (!sql::isSingleStatement(sql)) {
        setError(-1, sql::multipleStatementsText());
        rt::test::recordSql({m_connectionName, sql, {}, -1});
        return false;
    }
    const QString text = m_engine == Engine::PostgreSQL ? sql::forPostgres(sql) : sql;
    return run(q, &text);
}

void Transaction::selectFailed(const QSqlError &e)
{
    awaitSessionEnd(e);
    setServerError(e.nativeErrorCode().toLong(), e.databaseText().isEmpty() ? e.text() : e.databaseText());
    const bool sp = m_selectSavepoint;
    m_selectSavepoint = false;
    // A connection lost on the way took the transaction's statements with
    // it (the server's own words follow).
    if (m_connected && m_inTransaction && connectionLost()) {
        const QString said = errorText(e);
        if (loseWrittenWork() && !said.isEmpty())
            SQLErrText += u'\n' + said;
        return;
    }
    if (!sp || !m_connected || !m_inTransaction)
        return;
    const ServerWait serverWait(*this);
    releaseSavepoint(false);
    if (!loseWrittenWork())
        followEngine();
}

bool Transaction::run(QSqlQuery &q, const QString *immediate)
{
    const MayWait mayWait;
    const ServerWait serverWait(*this);
    const QString sql = immediate ? *immediate : q.lastQuery();
    const QVariantList values = immediate ? QVariantList() : q.boundValues();
    auto record = [&] { rt::test::recordSql({m_connectionName, sql, values, SQLCode}); };
    if (!maySend(sql)) {
        record();
        return false;
    }
    // The implicit transaction starts with the first statement that can
    // change data. A plain SELECT reads committed data either way; outside a
    // transaction it holds no lock that would stop another connection of the
    // embedded database from writing.
    const QString keyword = keywordOf(sql);
    bool ok = false;
    QSqlError first;
    m_ownChange = ownChange(keyword);
    const Sending sent = sendRetrying(
        keyword != QLatin1String("SELECT"), !storesNothing(keyword), immediate ? nullptr : &q,
        [&] {
            ok = immediate ? q.exec(*immediate) : q.exec();
            if (!ok) {
                first = q.lastError();
                awaitSessionEnd(first);
            }
            return ok ? Sending::Sent : Sending::Refused;
        },
        [&] { return returnsRows(keyword) && q.isForwardOnly(); }, [&] { setQueryError(first); });
    if (sent == Sending::NotSent) {
        endOwnChange(false);
        record();
        return false;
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
    if (ok && m_inTransaction && keyword != QLatin1String("SELECT"))
        ++m_written;
    ok = endOwnChange(ok);
    record();
    return ok;
}

bool Transaction::ownChange(const QString &keyword) const
{
    return AutoCommit && m_engine == Engine::PostgreSQL && !m_inTransaction
        && (isChange(keyword) || keyword == QLatin1String("COPY"));
}

bool Transaction::endOwnChange(bool ok)
{
    if (!m_ownChange)
        return ok;
    m_ownChange = false;
    // Lost with the connection: the server took it back, the status says so.
    if (!m_inTransaction)
        return ok;
    if (!ok) {
        // refused: its transaction ends, the status stays the refusal's
        if (!connectionLost() && engineInTransaction())
            database().rollback();
        endTransaction();
        return false;
    }
    // Its COMMIT, whose outcome is learnt (and kept to learn) as any
    // COMMIT's; stored, the statement's own status.
    const long code = SQLCode, rows = SQLNRows;
    if (!commitOpen()) {
        followEngine();
        return false;
    }
    setSuccess(code, rows);
    return true;
}

void Transaction::releaseReadCache()
{
    if (!m_connected || m_engine != Engine::SQLite)
        return;
    if (sqlite3 *h = driverHandle<sqlite3>(database(), {"sqlite3*"}))
        sqlite3_db_release_memory(h);
}

} // namespace rt
