#pragma once
// The watch over a PostgreSQL client program (pg_dump, pg_restore) while it
// runs: a connection of its own looks every few seconds at the program's
// session on the server (found by its application name). The program is to
// be stopped when the user cancels, when its session waits for another
// session's lock longer than the lock bound (when locks are watched), and
// when the server does not answer a look, or shows no sign of the session's
// work, for a whole statement bound. A look never waits: it is sent, and
// its answer read when it has come, so the user's cancel is seen at once
// whatever the server does. The program's session is ended with the
// program, on a connection of its own: a server session does not notice
// that its client went away.

#include "runtime/sql/pgtool.h"
#include "runtime/sql/sideconnection.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>

namespace rt::sql {

class PgWatcher {
public:
    // Why the program is to be stopped.
    enum class Stop { None, Lock, NoAnswer, Cancelled };

    // progressFile: a file the program writes, whose growth is a sign of
    // its work too (a server before PostgreSQL 14 shows no progress of a
    // COPY). cancel is the user's wish to stop.
    PgWatcher(const PgTarget &t, QString application, bool watchLocks, QString progressFile,
              const std::atomic<bool> &cancel);

    // Connects within the statement bound; false with connectError() (and
    // stop() Cancelled when the user cancelled meanwhile).
    bool connect();
    QString connectError() const { return m_connectError; }
    // The server's name and the address of it that answered the watcher:
    // the client program goes there straight, rather than spending its
    // own bound on a silent address before it.
    QString reachedHost() const { return m_side.host(); }
    QString reachedAddress() const { return m_side.hostAddress(); }

    // Asked a few times a second while the program runs; never waits. A
    // reason to stop the program, or empty.
    QString watch();
    Stop stop() const { return m_stop; }
    // Whether the program's session waited for a lock at the last look.
    bool waitedForLock() const { return m_lastWaits; }

    // Ends the program's session on the server, on a new connection, within
    // the clean-up bound. False when the server could not be asked.
    bool end();
    // The same for any program's session, found by its application name.
    static bool endSession(const PgTarget &t, const QString &application);

    // The application name of the watcher's own connections.
    static QString ownApplication();
    // A mark of this run of the program that no program on another
    // workstation shares, in the names of its sessions: a session is ended
    // by its name, and process ids repeat from one machine to the next.
    static QString processTag();

    // How long a clean-up after a server gave no answer may wait for it.
    static std::chrono::milliseconds cleanUpBound();

private:
    QString noAnswer() const;
    void look(const QList<QStringList> &rows);
    PgTarget m_target;
    QString m_application;
    bool m_watchLocks;
    QString m_progressFile;
    const std::atomic<bool> &m_cancel;
    SideConnection m_side;
    QString m_connectError;
    QString m_lookSql;   // what each look asks
    QString m_serverState;   // the session's record at the last look
    QString m_state;         // with the progress file's size
    bool m_inFlight = false;
    bool m_lastWaits = false;
    QElapsedTimer m_quiet, m_looked, m_sent, m_waiting;
    Stop m_stop = Stop::None;
};

} // namespace rt::sql
