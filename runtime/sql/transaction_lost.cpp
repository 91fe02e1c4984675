// Whether the PostgreSQL server has ended the connection, and the end of a
// server process the program gave up on.
#include "runtime/sql/transaction_p.h"

#include "runtime/sql/savemark.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <poll.h>

namespace rt {

using namespace txn;

bool Transaction::connectionLost() const
{
    if (m_engine != Engine::PostgreSQL || !m_connected)
        return false;
    const QSqlDatabase db = database();
    // Closed by a reconnect that failed: still lost.
    if (!db.isOpen())
        return true;
    PGconn *c = pgHandle(db);
    if (!c)
        return false;
    // A server that ends the session (its administrator, a restart) sends its
    // last word and closes the socket; a statement that streams its rows has
    // that word as its error before the client meets the close. Reading what
    // has come meets it (never waiting: there may be nothing to read).
    if (PQstatus(c) == CONNECTION_OK)
        PQconsumeInput(c);
    return PQstatus(c) == CONNECTION_BAD;
}

bool Transaction::connectionLostBeforeCommit() const
{
    PGconn *c = m_engine == Engine::PostgreSQL && m_connected ? pgHandle(database()) : nullptr;
    // Between statements the server sends nothing of its own but its last
    // word on a session it ends, and the close a moment after it: once
    // anything has come, the close is awaited briefly.
    pollfd p{c ? PQsocket(c) : -1, POLLIN, 0};
    QDeadlineTimer deadline;
    bool heard = false;
    while (p.fd >= 0 && PQstatus(c) == CONNECTION_OK) {
        const int wait = heard ? int(std::max<qint64>(0, deadline.remainingTime())) : 0;
        p.revents = 0;
        if (::poll(&p, 1, wait) <= 0)
            break;
        if (!heard) {
            heard = true;
            deadline = QDeadlineTimer(kSessionEndWaitMs);
        }
        if (PQconsumeInput(c) == 0)
            break;
    }
    return connectionLost();
}

bool Transaction::connectionLostBeforeSending() const
{
    PGconn *c = m_engine == Engine::PostgreSQL && m_connected ? pgHandle(database()) : nullptr;
    if (c && PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE)
        return connectionLostBeforeCommit();
    return connectionLost();
}

void Transaction::awaitSessionEnd(const QSqlError &e) const
{
    // Errors of class 57P are the server's last word on a session it ends
    // (its administrator, a shutdown or restart, the database dropped); the
    // socket closes a moment after it. Met as a statement's error, the close
    // may not have come yet: it is awaited, briefly, so that the connection
    // is known to be lost.
    if (m_engine != Engine::PostgreSQL || !m_connected || !e.nativeErrorCode().startsWith(QLatin1String("57P")))
        return;
    PGconn *c = pgHandle(database());
    QDeadlineTimer deadline(kSessionEndWaitMs);
    while (c && PQstatus(c) == CONNECTION_OK && !deadline.hasExpired()) {
        pollfd p{PQsocket(c), POLLIN, 0};
        if (p.fd < 0 || (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) < 0 && errno != EINTR))
            break;
        if (PQconsumeInput(c) == 0)
            break;
    }
}

namespace {

// A connection of the program's own beside a transaction's, for a question
// or two after its connection was lost, every wait on it bounded: the
// connection by the client library's two seconds, each question by what
// is left of `deadline`. Given up when the server is silent past it.
class AsideConnection {
public:
    AsideConnection(const QSqlDatabase &db, const QDeadlineTimer &deadline) : m_deadline(deadline)
    {
        const QByteArray host = db.hostName().toUtf8(), port = db.port() > 0 ? QByteArray::number(db.port()) : QByteArray(),
                         name = db.databaseName().toUtf8(), user = db.userName().toUtf8(),
                         password = db.password().toUtf8();
        std::vector<const char *> keys, values;
        auto add = [&](const char *key, const char *value) {
            if (value && *value) {
                keys.push_back(key);
                values.push_back(value);
            }
        };
        add("host", host.constData());
        add("port", port.constData());
        add("dbname", name.constData());
        add("user", user.constData());
        add("password", password.constData());
        add("connect_timeout", "2");
        add("tcp_user_timeout", "5000");
        // a table held locked (the marks' by an administrator, a VACUUM
        // FULL) is waited for a second at most, and refused as such
        add("options", "-c lock_timeout=1000");
        keys.push_back(nullptr);
        values.push_back(nullptr);
        m_c = PQconnectdbParams(keys.data(), values.data(), 0);
        if (m_c && PQstatus(m_c) != CONNECTION_OK) {
            PQfinish(m_c);
            m_c = nullptr;
        }
    }
    ~AsideConnection()
    {
        if (m_c)
            PQfinish(m_c);
    }
    AsideConnection(const AsideConnection &) = delete;
    AsideConnection &operator=(const AsideConnection &) = delete;

    bool ok() const { return m_c != nullptr; }
    int serverVersion() const { return m_c ? PQserverVersion(m_c) : 0; }

    // The first value of the answer to `sql` with `params` ($1...): false
    // when it failed or did not come in time (the connection is then given
    // up); a null value is an empty text with `null` set.
    bool ask(const char *sql, const std::vector<QByteArray> &params, QByteArray &value, bool *null = nullptr)
    {
        if (!m_c)
            return false;
        std::vector<const char *> p;
        for (const QByteArray &v : params)
            p.push_back(v.constData());
        m_state.clear();
        if (!PQsendQueryParams(m_c, sql, int(p.size()), nullptr, p.data(), nullptr, nullptr, 0))
            return giveUp();
        bool answered = false;
        for (;;) {
            while (PQisBusy(m_c)) {
                pollfd w{PQsocket(m_c), POLLIN, 0};
                const int left = int(std::max<qint64>(0, m_deadline.remainingTime()));
                if (w.fd < 0 || left == 0)
                    return giveUp();
                const int r = ::poll(&w, 1, left);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0 || PQconsumeInput(m_c) == 0)
                    return giveUp();
            }
            PGresult *r = PQgetResult(m_c);
            if (!r)
                break;
            if (const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE))
                m_state = QByteArray(state);
            if (!answered && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0) {
                answered = true;
                value = QByteArray(PQgetvalue(r, 0, 0));
                if (null)
                    *null = PQgetisnull(r, 0, 0);
            }
            PQclear(r);
        }
        return answered;
    }

    // The SQLSTATE of the last question refused, empty when none.
    QByteArray refusedWith() const { return m_state; }

private:
    bool giveUp()
    {
        PQfinish(m_c);
        m_c = nullptr;
        return false;
    }
    PGconn *m_c = nullptr;
    QByteArray m_state;
    QDeadlineTimer m_deadline;
};

// Ends server process `pid` of this account on this database (its number
// may have been given to another process since), waiting up to `waitMs`
// for it to end where the server can (14 and later). With `xid`, only while
// that process still holds transaction `xid`: a number noted long ago may
// have come round to another workstation's process by now, and that one
// holds a transaction of its own, or none.
void endProcess(AsideConnection &c, int pid, int waitMs, qint64 xid = 0, qint64 started = 0)
{
    QByteArray done;
    const bool waits = waitMs > 0 && c.serverVersion() >= 140000;
    std::vector<QByteArray> values{QByteArray::number(pid)};
    QByteArray sql = waits ? QByteArrayLiteral("SELECT pg_terminate_backend(pid, $2::bigint) FROM pg_stat_activity ")
                           : QByteArrayLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity ");
    sql += "WHERE pid = $1::integer AND usename = current_user AND datname = current_database()";
    if (waits)
        values.push_back(QByteArray::number(waitMs));
    if (xid > 0) {
        // pg_stat_activity shows the 32-bit number, the epoch left out
        values.push_back(QByteArray::number(xid & 0xFFFFFFFFLL));
        sql += " AND backend_xid::text = $" + QByteArray::number(values.size());
    }
    if (started > 0) {
        values.push_back(QByteArray::number(started));
        sql += " AND floor(extract(epoch FROM backend_start) * 1000000)::bigint = $" + QByteArray::number(values.size())
               + "::bigint";
    }
    c.ask(sql.constData(), values, done);
}

// What a server says of itself (see Transaction::serverIdentity()): the
// cluster's system identifier and the timeline its WAL goes on (the first
// eight digits of a WAL file's name; a server still in recovery has none
// it writes on), or where it cannot say them (before 10, or refused), the
// address it answers at; and the database.
const char *const kIdentitySql =
    "SELECT (SELECT system_identifier::text FROM pg_catalog.pg_control_system()) || '/' "
    "|| CASE WHEN pg_catalog.pg_is_in_recovery() THEN 'recovery' "
    "ELSE substr(pg_catalog.pg_walfile_name(pg_catalog.pg_current_wal_lsn()), 1, 8) END "
    "|| '/' || pg_catalog.current_database()";
// The run of the server (see Transaction::serverInstance()).
const char *const kInstanceSql =
    "SELECT floor(extract(epoch FROM pg_catalog.pg_postmaster_start_time()) * 1000000)::bigint::text || '/' "
    "|| coalesce((SELECT floor(extract(epoch FROM stats_reset) * 1000000)::bigint::text FROM pg_catalog.pg_stat_archiver), '')";
const char *const kAddressSql = "SELECT coalesce(pg_catalog.host(pg_catalog.inet_server_addr()), 'local') || ':' "
                                "|| coalesce(pg_catalog.inet_server_port()::text, '') || '/' || pg_catalog.current_database()";

// Whether `identity` names the cluster by its system identifier (see
// Transaction::serverIdentity()), not by the address it answers at.
bool byCluster(const QString &identity)
{
    const qsizetype slash = identity.indexOf(u'/');
    return slash > 0 && std::all_of(identity.begin(), identity.begin() + slash, [](QChar c) { return c.isDigit(); });
}

// The bound on every question asked aside: the connection's two seconds,
// the wait for a process to end and the questions after it.
constexpr int kAsideMs = 5000;
constexpr int kProcessEndMs = 1500;

} // namespace

void Transaction::endServerProcess(int pid, int waitMs, qint64 started) const
{
    if (!pid || !m_connected || m_engine != Engine::PostgreSQL)
        return;
    m_givenUp.push_back(pid);
    if (m_givenUp.size() > 16)
        m_givenUp.erase(m_givenUp.begin());
    AsideConnection c(database(), QDeadlineTimer(kAsideMs));
    endProcess(c, pid, waitMs, 0, started);
}

qint64 Transaction::backendStarted(pg_conn *c)
{
    if (!c || PQstatus(c) != CONNECTION_OK)
        return 0;
    PGresult *r = PQexec(c, "SELECT floor(extract(epoch FROM backend_start) * 1000000)::bigint "
                            "FROM pg_catalog.pg_stat_activity WHERE pid = pg_catalog.pg_backend_pid()");
    qint64 started = 0;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0))
        started = QByteArray(PQgetvalue(r, 0, 0)).toLongLong();
    PQclear(r);
    return started;
}

void Transaction::noteServer(pg_conn *c)
{
    m_backendPid = c ? PQbackendPID(c) : 0;
    m_backendStarted = c ? backendStarted(c) : 0;
    m_serverIdentity = c ? serverIdentity(c) : QString();
    m_serverInstance = c ? serverInstance(c) : QString();
    m_saveMarks = c && sql::prepareSaveMarks(c);
}

void Transaction::endAbandoned()
{
    if (!m_abandonedPid)
        return;
    const int pid = m_abandonedPid;
    m_abandonedPid = 0;
    // A connection of its own, at once: the process may go on any moment
    // and would then carry out what it holds.
    endServerProcess(pid, 0, pid == m_backendPid ? m_backendStarted : 0);
}

QString Transaction::serverIdentity(pg_conn *c)
{
    if (!c || PQstatus(c) != CONNECTION_OK)
        return {};
    QString identity;
    for (const char *sql : {kIdentitySql, kAddressSql}) {
        PGresult *r = PQexec(c, sql);
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0))
            identity = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        if (!identity.isEmpty())
            break;
    }
    return identity;
}

QString Transaction::serverInstance(pg_conn *c)
{
    if (!c || PQstatus(c) != CONNECTION_OK)
        return {};
    PGresult *r = PQexec(c, kInstanceSql);
    QString instance;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0))
        instance = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    return instance;
}

bool Transaction::copyOf(const QString &a, const QString &b)
{
    // "<id>/<timeline>/<database>", the identifier all digits (an address
    // never is)
    auto parts = [](const QString &identity, QString &cluster, QString &timeline, QString &database) {
        const qsizetype first = identity.indexOf(u'/'), second = identity.indexOf(u'/', first + 1);
        if (first <= 0 || second < 0)
            return false;
        cluster = identity.left(first);
        timeline = identity.mid(first + 1, second - first - 1);
        database = identity.mid(second + 1);
        return byCluster(identity);
    };
    QString ca, ta, da, cb, tb, db;
    return parts(a, ca, ta, da) && parts(b, cb, tb, db) && ca == cb && da == db && ta != tb;
}

Transaction::Learnt Transaction::learnOutcome(const CommitNote &note) const
{
    const qint64 xid = note.xid;
    const QString &server = note.server;
    if (xid <= 0 || !m_connected || m_engine != Engine::PostgreSQL)
        return Learnt::NotKnown;
    AsideConnection c(database(), QDeadlineTimer(kAsideMs));
    if (!c.ok())
        return Learnt::NotKnown;
    // The same settings may reach another server by now (a name that
    // points elsewhere, a standby taken up): its transaction numbers are
    // its own. Only the server that had the COMMIT is asked.
    QByteArray identity;
    if (!c.ask(kIdentitySql, {}, identity) || identity.isEmpty())
        c.ask(kAddressSql, {}, identity);
    if (copyOf(server, QString::fromUtf8(identity)))
        return Learnt::CopyCannotTell;
    // Another cluster, or another database of it, that said who it is:
    // said so, never taken for a server out of reach. (Known only by the
    // address it answers at, it may be the same server reached another
    // way.)
    if (byCluster(server) && byCluster(QString::fromUtf8(identity)) && QString::fromUtf8(identity) != server)
        return Learnt::Elsewhere;
    if (server.isEmpty() || note.position.isEmpty() || QString::fromUtf8(identity) != server)
        return Learnt::NotKnown;
    // The number's own status names this transaction only on the very run
    // of the server that handed it out: told by its cluster's identifier
    // (one known only by its address may be another cluster come to it),
    // not started since (a copy started in its place on the same timeline,
    // the server after a crash that took the COMMIT with it) and no crash
    // of any of its processes since (the postmaster goes on, the WAL not
    // yet written is lost all the same).
    QByteArray instance;
    const bool sameRun = byCluster(server) && !note.instance.isEmpty() && c.ask(kInstanceSql, {}, instance)
                         && QString::fromUtf8(instance) == note.instance;
    // The process that had the COMMIT may still hold the transaction (it
    // waits for a standby, or was cut off from the program without
    // knowing): ended first, its transaction is either stored or taken
    // back. (Stored locally and then ended, it stays stored.)
    const QDeadlineTimer settle(kProcessEndMs);
    if (note.pid)
        endProcess(c, note.pid, kProcessEndMs * 2 / 3, xid);
    for (;;) {
        // A server on the same timeline whose WAL has not come past the
        // COMMIT's place cannot hold it: a copy started as it was (a backup
        // put back as it is), or the server after a crash that took the
        // COMMIT's end of the WAL with it. A transaction of that number
        // there is another one, or none.
        QByteArray status;
        bool null = false;
        if (!c.ask("SELECT CASE WHEN pg_catalog.pg_current_wal_insert_lsn() > $2::pg_lsn "
                   "THEN txid_status($1::bigint) ELSE 'behind' END",
                   {QByteArray::number(xid), note.position.toUtf8()}, status, &null)
            || (null && note.token.isEmpty()))
            return Learnt::NotKnown;
        // No longer in progress (or its number too old to be known): the
        // mark tells, asked in a statement of its own, whose snapshot comes
        // after the transaction's end. The number alone may be another
        // transaction's: a copy started as it was, or the server after a
        // crash that took the COMMIT, hands it out again.
        if (!note.token.isEmpty() && (null || status == "committed" || status == "aborted")) {
            // (the table held locked: said as what is in the way)
            QByteArray held;
            if (!c.ask(sql::saveMarkHeldSql(), {note.token, note.marks}, held)) {
                if (c.refusedWith() == "55P03")
                    return Learnt::MarksHeld;
                // (the account's right to read the marks taken away since)
                if (c.refusedWith() == "42501")
                    held = "denied";
                else if (c.refusedWith() == "42P01")
                    held = "gone";
                else
                    return Learnt::NotKnown;
            }
            if (held == "true")
                return Learnt::Committed;
            // The table the mark went into removed since (made again
            // empty, or not at all), or no longer to be read by this
            // account: the number alone, where it can tell.
            if (held == "gone" || held == "denied") {
                if (null || !sameRun)
                    return held == "gone" ? Learnt::MarksGone : Learnt::MarksDenied;
                return status == "aborted" ? Learnt::Aborted : Learnt::Committed;
            }
            // Without its mark, taken back only when the server says so
            // of the number. "Committed" is this transaction's with its
            // mark removed since (the table emptied by hand) on the run
            // that had the COMMIT; elsewhere it may be another
            // transaction's number, and that cannot be told, now or later
            // (nor where the number is too old to say). (No answer at all:
            // asked again later.)
            if (held != "false")
                return Learnt::NotKnown;
            if (status == "aborted")
                return Learnt::Aborted;
            return status == "committed" && sameRun ? Learnt::Committed : Learnt::CannotTell;
        }
        // Without a mark, the number alone: "committed" believed only from
        // the run that had the COMMIT.
        if (status == "committed")
            return sameRun ? Learnt::Committed : Learnt::CannotTell;
        if (status == "aborted")
            return Learnt::Aborted;
        // in progress: the process is still ending, or cannot (stopped);
        // behind: the process has not written its end yet, or the server
        // is not the one that had the COMMIT
        if (settle.hasExpired())
            return Learnt::NotKnown;
        QThread::msleep(50);
    }
}

} // namespace rt
