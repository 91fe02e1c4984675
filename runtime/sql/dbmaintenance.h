#pragma once
// Backup and restore of the database a transaction is connected to, on
// every engine the program runs on:
//
//   embedded (SQLite)  backup: VACUUM INTO a new file beside the chosen one
//                      (the name a bound value), on a connection of its own
//                      away from the window's events, renamed over the
//                      chosen file once complete (written once).
//                      restore: the backup is copied beside the database
//                      file and that copy checked (integrity, the schema is
//                      the program's own and nothing else); then, when no
//                      other connection uses the database, the copy takes
//                      the database file's place in one step and the
//                      transaction connects again with its own settings.
//   PostgreSQL         backup: pg_dump in its custom format into a file
//                      beside the chosen one, renamed over it; restore: the
//                      archive's table of contents (pg_restore --list) and
//                      every statement the restore would send are checked
//                      first (the program's schema and nothing else), then,
//                      when no other session uses the database,
//                      pg_restore --clean --if-exists in one transaction.
//
// No step waits without a bound: a client program that runs past its bound,
// waits for another session's lock longer than the lock bound, or whose
// server does not answer (or shows no sign of the program's work) for a
// whole statement bound, is stopped (its session on the server ended too)
// and the failure says so. A restore whose client program did not end
// cleanly (stopped so, killed from outside, its server connection lost)
// ends the program's session on the server, waits for it to go (with it
// the locks it held), and asks on a new connection whether it committed:
// it says that the database was restored, did not change, or that this
// cannot be known. Files made beside a target on the way
// ("<name>.XXXXXX.part") never stay after the work; those of a program
// killed part-way go at the next start or the next backup or restore.
//
// Failures carry a native code the maintenance windows know (3101 the
// database is in use, 3201 the file's path is wrong (no such folder, a
// folder of that name, no name), 3203 the file could not be written or read
// back for another reason, 911 the
// database does not exist, 3241 the file is no backup of this system, 3202
// the disk is full), else the back end's own number, and a Chinese text
// that says why. The result is also left in the transaction's SQLCode,
// SQLDBCode and SQLErrText.

#include "runtime/sql/pgtool.h"
#include "runtime/sql/programschema.h"

#include <QString>

namespace rt {
class Transaction;
}

namespace rt::sql {

inline constexpr long kDbInUse = 3101;
inline constexpr long kFileNotOpened = 3201;
// The file's path is right, but it could not be written, or what was
// written could not be taken for the old one (a read-only file or folder,
// another program's file under the part file's name, a backup that does not
// read back): the text says which.
inline constexpr long kFileFailed = 3203;
inline constexpr long kDiskFull = 3202;
inline constexpr long kNoDatabase = 911;
inline constexpr long kNotABackup = 3241;

struct MaintenanceResult {
    int code = 0;          // 0 done, -1 failed
    long dbCode = 0;       // the failure's native code
    QString text;          // the failure's text
    // Restore only: the transaction is connected to its database again
    // (after success and after failure alike); when not, reconnectError
    // says why (a server that answered no new connection is not tried
    // again).
    bool reconnected = true;
    // The user cancelled the work (cancelMaintenance()).
    bool cancelled = false;
    QString reconnectError;
    bool ok() const { return code == 0; }
};

// Writes a backup of the connected database into file (replaced whole once
// the backup is complete; a failed backup leaves the file that was there).
// Pending work of the transaction is committed first.
MaintenanceResult backupDatabase(Transaction &tr, const QString &file);

// Replaces the connected database by the backup in file. Pending work of
// the transaction is rolled back. A file that is no backup of this system,
// and a database another program or session uses, are refused before
// anything changes.
MaintenanceResult restoreDatabase(Transaction &tr, const QString &file);

// The embedded backup and PostgreSQL's client programs run away from the
// window's events: the window repaints and its buttons work meanwhile. This
// asks the backup or restore in progress to stop, at any moment (also while
// the server does not answer): its work and its server session are ended,
// and it answers with cancelled set and says what it left.
void cancelMaintenance();

// The bounds (milliseconds): how long pg_dump or pg_restore may run, and how
// long any step may wait for a lock someone else holds.
int maintenanceToolBound();
int maintenanceLockBound();

} // namespace rt::sql
