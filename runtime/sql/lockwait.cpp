/*
 * Asks the server about one process over a separate connection, opened under the program's own
 * application name. One deadline covers both connecting and querying.
 */
#include "runtime/sql/lockwait.h"

#include "runtime/sql/pgwatcher.h"
#include "runtime/sql/sideconnection.h"

namespace rt::sql {

StatementWatch::LockWait askLockWait(const PgTarget &t, int pid, std::chrono::milliseconds bound)
{
    StatementWatch::LockWait said;
    const auto deadline = SideConnection::Clock::now() + bound;
    SideConnection c;
    if (!c.open(t, PgWatcher::ownApplication(), deadline)
        || !c.exec(QStringLiteral("SELECT a.wait_event_type = 'Lock', "
                                  "pg_catalog.array_to_string(pg_catalog.pg_blocking_pids(a.pid), ',') "
                                  "FROM pg_catalog.pg_stat_activity a WHERE a.pid = $1::integer"),
                   {QString::number(pid)}, deadline)
        || c.rows().isEmpty())
        return said;
    const QStringList row = c.rows().front();
    // The comparison yields NULL when the process waits for nothing; anything but "t" counts as no
    // wait.
    said.waits = row.value(0) == QLatin1String("t");
    // "12,40" gives holders 12 and 40; skipping empty parts keeps an empty list from yielding
    // holder 0.
    for (const QString &holder : row.value(1).split(u',', Qt::SkipEmptyParts))
        said.holders.push_back(holder.toInt());
    return said;
}

} // namespace rt::sql
