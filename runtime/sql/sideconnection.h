#pragma once
// A connection of its own to a PostgreSQL server that a backup or restore
// opens beside its client program: to watch the program's session, to end
// it, to ask what a stopped restore left. Every step of it (the connection
// and each statement) waits at most until its deadline and no longer than
// an asked question says to go on; the client library is driven without
// blocking, so a server that stops answering (a stopped process, a stopped
// server) never holds the thread that uses it. A statement given up is not
// cancelled on the server: the connection is dropped instead (a cancel
// request is itself a connection to the server, which may not answer).

#include "runtime/sql/pgtool.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

struct pg_conn;

namespace rt::sql {

class SideConnection {
public:
    using Clock = std::chrono::steady_clock;
    // Asked a few times a second while a step waits: true stops it.
    using Stop = std::function<bool()>;
    enum class Step { Busy, Done, Failed };

    SideConnection() = default;
    ~SideConnection();
    SideConnection(const SideConnection &) = delete;
    SideConnection &operator=(const SideConnection &) = delete;

    // Connects to t's database as application; false (with error()) when it
    // fails, the deadline passes or stop says so. A server name with several
    // addresses, or a list of names ("a,b"), is tried address by address,
    // each with its share of the time left, as the client library does at a
    // login: a silent first address leaves time for the next.
    bool open(const PgTarget &t, const QString &application, Clock::time_point deadline, const Stop &stop = {});
    bool isOpen() const { return m_conn != nullptr; }
    // The name and the address (empty for a socket, or a name that did not
    // resolve) the open connection reached.
    QString host() const { return m_host; }
    QString hostAddress() const { return m_hostaddr; }
    int serverVersion() const;

    // Sends a statement (its parameters $1, $2 … as texts) without waiting.
    bool send(const QString &sql, const QStringList &parameters = {});
    // Looks, without waiting, whether the statement sent has answered: Done
    // with rows() filled, Failed with error(), else Busy.
    Step poll();
    // Sends a statement and waits for its answer at most until deadline.
    bool exec(const QString &sql, const QStringList &parameters, Clock::time_point deadline, const Stop &stop = {});

    // The rows of the last answer, each a list of texts.
    const QList<QStringList> &rows() const { return m_rows; }
    QString error() const { return m_error; }
    // True when the last failure was a deadline that passed.
    bool timedOut() const { return m_timedOut; }
    // Drops the connection (a statement in flight is given up with it).
    void close();

private:
    bool openOne(const PgTarget &t, const QString &host, const QString &hostaddr, const QString &application,
                 Clock::time_point deadline, const Stop &stop);
    bool waitFor(bool forWrite, Clock::time_point deadline, const Stop &stop);
    pg_conn *m_conn = nullptr;
    QString m_host, m_hostaddr;
    bool m_busy = false;
    bool m_answered = false;   // a test's answer stands in for the server's
    bool m_timedOut = false;
    QString m_error;
    QList<QStringList> m_rows;
};

} // namespace rt::sql
