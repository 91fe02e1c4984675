#pragma once
// The work of a backup or restore run away from the window's events: the
// window repaints and its 取消 can be pressed meanwhile. A PostgreSQL client
// program that talks to the server runs under a watcher (pgwatcher.h) and
// within the program bound; one that only reads an archive runs within the
// program bound and stops when the user cancels.

#include "runtime/sql/pgtool.h"
#include "runtime/sql/pgwatcher.h"

#include <atomic>
#include <functional>

namespace rt::sql {

// The user's wish to stop the backup or restore in progress; cleared when
// one starts.
std::atomic<bool> &maintenanceCancel();

// Runs work on a thread of its own while this thread goes on handling its
// events (on a thread without an event loop of the application, in place).
void awayFromEvents(const std::function<void()> &work);

// A client program's run against the server: why it was stopped before its
// end, and the application name its session had.
struct BoundedRun {
    ToolRun run;
    bool waitedForLock = false;
    PgWatcher::Stop stop = PgWatcher::Stop::None;
    QString application;
    // False when the program was stopped and the server could not be asked
    // to end its session (it answered no new connection either).
    bool serverReached = true;
};
// what: "backup" or "restore", in the session's application name.
BoundedRun runOnServer(const PgTarget &t, ToolCommand c, bool watchLocks, const char *what, const QString &progressFile = {});

// Sessions of cancelled programs still being ended on the server (a server
// that does not answer keeps one going up to the clean-up bound).
int pendingMaintenanceCleanUps();

// A client program that does not talk to the server (reading an archive);
// cancelled tells whether the user pressed 取消 before it ended (it was
// stopped then, or its work is not to be used).
ToolRun runAway(const ToolCommand &c, const ToolOutput &output, bool &cancelled);

} // namespace rt::sql
