#pragma once
// The PostgreSQL client programs of a backup and a restore (pg_dump,
// pg_restore): their command lines, running them within a bound, and what
// their errors mean, said in Chinese.
//
// They run as programs with argument lists (never a shell); host, port,
// user, database and password go in their environment, never on a command
// line. A run that goes past its bound, or that its watcher stops, is
// killed.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace rt::sql {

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
// pg_dump in its custom format into file; waits for a table lock at most
// lockWaitMs.
ToolCommand pgDumpCommand(const PgTarget &t, const QString &file, int lockWaitMs = 15000);
// pg_restore's table of contents of an archive.
ToolCommand pgRestoreListCommand(const PgTarget &t, const QString &file);
// The statements a restore of file would send, written to standard output
// instead of to a database.
ToolCommand pgRestoreScriptCommand(const PgTarget &t, const QString &file);
// The restore itself, into t's database, in one transaction.
ToolCommand pgRestoreCommand(const PgTarget &t, const QString &file);

struct ToolRun {
    bool started = false;
    int exitCode = -1;
    QString err;             // the program's error output (or why it did not start)
    bool timedOut = false;   // killed past its bound
    QString stopped;         // killed because the watcher said so: its reason
};
// Receives the program's standard output as it comes; false stops the run.
using ToolOutput = std::function<bool(const QByteArray &)>;
// Asked a few times a second while the program runs: a reason to stop it,
// or empty.
using ToolWatch = std::function<QString()>;
// Runs the program on the caller's thread until it ends, its bound passes,
// output refuses more or watch gives a reason (toolworker.h runs it away
// from the window's events). A program that ended while watch was asked
// counts as ended on its own.
ToolRun runTool(const ToolCommand &c, int boundMs, const ToolOutput &output = {}, const ToolWatch &watch = {});

// The native code for a PostgreSQL client program's error text.
long pgToolErrorCode(const QString &stderrText, int exitCode);
// What went wrong, in Chinese, for a client program's error text.
QString pgToolErrorText(const QString &stderrText);
// A client program of another PostgreSQL version than the archive it reads
// (archive: its file) or the server it backs up: the versions and which
// client to install, in Chinese; empty for any other failure.
QString pgToolVersionText(const QString &stderrText, const QString &archive);

} // namespace rt::sql
