// Whether the PostgreSQL server has ended the connection, and the end of a
// server process the program gave up on.
#include "runtime/sql/transaction_p.h"

#include <QDeadlineTimer>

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

void Transaction::endAbandoned()
{
    if (!m_abandonedPid)
        return;
    const int pid = m_abandonedPid;
    m_abandonedPid = 0;
    if (!m_connected)
        return;
    // A connection of its own, at once: the process may go on any moment
    // and would then carry out what it holds. It waits for the server no
    // longer than the client library allows (two seconds).
    const QSqlDatabase db = database();
    const QByteArray host = db.hostName().toUtf8(), port = db.port() > 0 ? QByteArray::number(db.port()) : QByteArray(),
                     name = db.databaseName().toUtf8(), user = db.userName().toUtf8(), password = db.password().toUtf8();
    std::vector<const char *> keys, values;
    auto add = [&](const char *key, const QByteArray &value) {
        if (!value.isEmpty()) {
            keys.push_back(key);
            values.push_back(value.constData());
        }
    };
    add("host", host);
    add("port", port);
    add("dbname", name);
    add("user", user);
    add("password", password);
    keys.push_back("connect_timeout");
    values.push_back("2");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn *c = PQconnectdbParams(keys.data(), values.data(), 0);
    if (c && PQstatus(c) == CONNECTION_OK) {
        // Only a process of this account on this database (its number may
        // have been given to another process since).
        const QByteArray text = QByteArray::number(pid);
        const char *params[] = {text.constData()};
        PQclear(PQexecParams(c,
                             "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                             "WHERE pid = $1::integer AND usename = current_user AND datname = current_database()",
                             1, nullptr, params, nullptr, nullptr, 0));
    }
    PQfinish(c);
}

} // namespace rt
