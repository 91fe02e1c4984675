#pragma once
// Backup and restore of the database a transaction is connected to, on
// every engine the program runs on:
//
//   embedded (SQLite)  backup: VACUUM INTO a new file (the name a bound
//                      value), renamed over the chosen file once complete.
//                      restore: the file is checked (integrity check, the
//                      program's tables present), the connection closed,
//                      the database file replaced atomically, and the
//                      transaction connected again with its own settings.
//   PostgreSQL         backup: pg_dump in its custom format; restore:
//                      pg_restore --clean --if-exists in one transaction,
//                      after pg_restore --list showed the program's tables.
//                      Both run as programs with argument lists (never a
//                      shell); host, port, user, database and password go
//                      in their environment, never on a command line.
//
// Failures carry a native code the maintenance windows know (3101 the
// database is in use, 3201 the file cannot be opened or written, 911 the
// database does not exist, 3241 the file is no backup of this system), else
// the back end's own number, and the back end's text. The result is also
// left in the transaction's SQLCode, SQLDBCode and SQLErrText.

#include <QMap>
#include <QString>
#include <QStringList>

namespace rt {
class Transaction;
}

namespace rt::sql {

inline constexpr long kDbInUse = 3101;
inline constexpr long kFileNotOpened = 3201;
inline constexpr long kNoDatabase = 911;
inline constexpr long kNotABackup = 3241;

struct MaintenanceResult {
    int code = 0;          // 0 done, -1 failed
    long dbCode = 0;       // the failure's native code
    QString text;          // the failure's text
    // Restore only: the transaction is connected to its database again
    // (after success and after failure alike); when not, reconnectError
    // says why.
    bool reconnected = true;
    QString reconnectError;
    bool ok() const { return code == 0; }
};

// Writes a backup of the connected database into file (replaced whole once
// the backup is complete; a failed backup leaves the file that was there).
// Pending work of the transaction is committed first.
MaintenanceResult backupDatabase(Transaction &tr, const QString &file);

// Replaces the connected database by the backup in file. Pending work of
// the transaction is rolled back. A file that is no backup of this system
// is refused before anything changes.
MaintenanceResult restoreDatabase(Transaction &tr, const QString &file);

// The tables of the program's schema (db/schema.sql), lower case.
QStringList programTables();

// A PostgreSQL client program's run: the program, its arguments and the
// environment it gets on top of the process's own.
struct ToolCommand {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;
};
struct PgTarget {
    QString host;
    int port = -1;   // -1: the client library's default (PGPORT)
    QString user;
    QString password;
    QString database;
};
ToolCommand pgDumpCommand(const PgTarget &t, const QString &file);
ToolCommand pgRestoreListCommand(const PgTarget &t, const QString &file);
ToolCommand pgRestoreCommand(const PgTarget &t, const QString &file);

// The native code for a PostgreSQL client program's error text.
long pgToolErrorCode(const QString &stderrText, int exitCode);

} // namespace rt::sql
