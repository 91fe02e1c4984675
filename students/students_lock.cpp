#include "students/students_lock.h"

#include "runtime/sql/embedded.h"
#include "runtime/sql/transaction.h"

namespace students {

namespace {

// How long the reading again after a failed save waits for the students'
// lock on PostgreSQL: another workstation's save ends within it, a server
// process that stopped answering while it held the lock (the failed save's
// own, left behind) does not, and the user is not kept waiting a second
// statement bound for it.
constexpr qint64 kRereadLockMs = 1500;

} // namespace

bool lockStudents(rt::Transaction &tr, bool shortWait)
{
    if (tr.AutoCommit)
        return true;   // no transaction to hold a lock in
    if (tr.engine() == rt::Transaction::Engine::PostgreSQL) {
        if (shortWait && rt::sql::executeImmediate(tr, QStringLiteral("SET LOCAL lock_timeout = %1").arg(kRereadLockMs)) != 0)
            return false;
        if (rt::sql::executeImmediate(tr, QStringLiteral("LOCK TABLE fb_xsxx IN SHARE ROW EXCLUSIVE MODE")) != 0)
            return false;
        return !shortWait || rt::sql::executeImmediate(tr, QStringLiteral("SET LOCAL lock_timeout TO DEFAULT")) == 0;
    }
    // The embedded database: a change that touches no row takes its write
    // lock, which a second writer waits for.
    return rt::sql::execute(tr, QStringLiteral("UPDATE fb_xsxx SET bh = bh WHERE 1 = 0")) != -1;
}

} // namespace students
