// The bound on the server's answer: the watch over a call that waits for
// the PostgreSQL server, and what the transaction makes of it.
#include "runtime/sql/transaction_p.h"

#include "runtime/sql/lockwait.h"

namespace rt {

using namespace txn;

Transaction::ServerWait::ServerWait(Transaction &t) : m_t(t)
{
    if (m_t.m_waitDepth++ > 0) {
        // a call within the wait: where the program had turned to work of
        // its own, the server is waited for from now
        m_t.serverBack();
        return;
    }
    m_outer = true;
    m_t.m_waitFired = 0;
    m_t.m_waitedForLock = false;
    m_t.m_lockHolders.clear();
    if (m_t.m_engine != Engine::PostgreSQL || !m_t.m_connected)
        return;
    m_t.watchServer();
    // The program cannot answer while it waits: the busy pointer says so
    // (unless it shows already).
    if (onGuiThread()) {
        const QCursor *shown = QGuiApplication::overrideCursor();
        if (!shown || shown->shape() != Qt::WaitCursor) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_pointer = true;
        }
    }
}

Transaction::ServerWait::~ServerWait()
{
    if (--m_t.m_waitDepth > 0)
        return;
    m_t.unwatchServer();
    if (m_t.m_waitFired == 2) {
        // The connection was given up: its transaction is over, and the
        // server process it leaves behind is ended. Only statements it had
        // carried out are lost (a transaction that read, or whose
        // statements were refused or taken back, lost nothing).
        m_t.m_workLost = m_t.m_workLost || (m_t.m_inTransaction && m_t.m_written > 0);
        m_t.endTransaction();
        m_t.endAbandoned();
    }
    if (m_pointer)
        QGuiApplication::restoreOverrideCursor();
}

void Transaction::watchServer()
{
    if (m_waitDepth == 0 || m_watch || m_engine != Engine::PostgreSQL || !m_connected)
        return;
    PGconn *c = pgHandle(database());
    if (!c || PQstatus(c) != CONNECTION_OK)
        return;
    std::shared_ptr<PGcancel> cancel(PQgetCancel(c), [](PGcancel *p) {
        if (p)
            PQfreeCancel(p);
    });
    m_watchedPid = PQbackendPID(c);
    // When the bound passes, the server is asked, within a grace of its
    // own, whether the statement waits for a lock.
    const QSqlDatabase db = database();
    const sql::PgTarget target{db.hostName(), db.port(), db.userName(), db.password(), db.databaseName()};
    auto ask = [target, pid = m_watchedPid] { return sql::askLockWait(target, pid, sql::StatementWatch::kGrace); };
    m_watch = sql::StatementWatch::instance().start(PQsocket(c), std::move(cancel), sql::statementTimeout(),
                                                    sql::StatementWatch::kGrace, std::move(ask));
}

namespace {

int firedLevel(sql::StatementWatch::Outcome o)
{
    switch (o) {
    case sql::StatementWatch::Outcome::Cancelled:
        return 1;
    case sql::StatementWatch::Outcome::Dropped:
        return 2;
    case sql::StatementWatch::Outcome::Waiting:
        break;
    }
    return 0;
}

} // namespace

void Transaction::unwatchServer()
{
    if (!m_watch)
        return;
    noteLockWait();
    m_waitFired = std::max(m_waitFired, firedLevel(sql::StatementWatch::instance().stop(m_watch)));
    m_watch = 0;
    if (m_waitFired == 2)
        m_abandonedPid = m_watchedPid;
}

void Transaction::serverHeard() const
{
    if (m_watch)
        sql::StatementWatch::instance().heard(m_watch);
}

void Transaction::serverAway() const
{
    if (m_watch)
        sql::StatementWatch::instance().away(m_watch);
}

void Transaction::serverBack() const
{
    if (m_watch)
        sql::StatementWatch::instance().back(m_watch);
}

void Transaction::noteLockWait() const
{
    const sql::StatementWatch::LockWait said = sql::StatementWatch::instance().lockWait(m_watch);
    if (!said.waits)
        return;
    m_waitedForLock = true;
    m_lockHolders = said.holders;
}

bool Transaction::lockHeldByOwnGivenUp() const
{
    return !m_lockHolders.empty() && std::all_of(m_lockHolders.begin(), m_lockHolders.end(), [this](int pid) {
        return std::find(m_givenUp.begin(), m_givenUp.end(), pid) != m_givenUp.end();
    });
}

bool Transaction::waitedForOther(bool dropped) const { return !dropped && m_waitedForLock && !lockHeldByOwnGivenUp(); }

QString Transaction::timedOutText(bool dropped) const
{
    // A connection given up did not answer the cancel either: silence,
    // whatever its process had been waiting for.
    if (dropped || !m_waitedForLock)
        return sql::statementTimeoutText(dropped);
    const bool own = lockHeldByOwnGivenUp();
    QStringList pids;
    for (int pid : m_lockHolders)
        pids << QString::number(pid);
    return sql::lockWaitText(own, pids.join(QStringLiteral("、")));
}

bool Transaction::waitTimedOut(bool *dropped) const
{
    if (m_watch) {
        noteLockWait();
        m_waitFired = std::max(m_waitFired, firedLevel(sql::StatementWatch::instance().outcome(m_watch)));
        if (m_waitFired == 2)
            m_abandonedPid = m_watchedPid;
    }
    if (dropped)
        *dropped = m_waitFired == 2;
    return m_waitFired > 0;
}

} // namespace rt
