#pragma once
// What a PostgreSQL server process waits for, asked on a connection of its
// own when a statement let the bound pass: a wait for a lock that another
// session holds (another workstation's save, or an uncommitted change to
// the same rows) is the server answering, not its silence.

#include "runtime/sql/pgtool.h"
#include "runtime/sql/statementwatch.h"

#include <chrono>

namespace rt::sql {

// Whether server process `pid` of `t`'s server waits for a lock, and the
// processes that hold it; asked within `bound` (the connection and the
// question), nothing (no wait) when the server does not answer in time.
StatementWatch::LockWait askLockWait(const PgTarget &t, int pid, std::chrono::milliseconds bound);

} // namespace rt::sql
