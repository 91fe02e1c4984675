#pragma once
// The marks saves leave on a PostgreSQL server: a transaction that wrote
// also writes, just before its COMMIT, a row with a random token of its
// own into a small table of the program's runtime. When the COMMIT's
// answer is lost, the token is asked for: the server that holds the row
// holds the save, whatever transaction of the same number another
// workstation had there since (a copy started on the same timeline, the
// server after a crash that took the COMMIT with it). The table is no
// part of the program's schema: backups leave it out, a restore leaves it
// alone.

#include <QByteArray>
#include <QString>

struct pg_conn;

namespace rt::sql {

// The table's name, and as every statement names it.
inline constexpr char kSaveMarkTable[] = "varn_save_mark";
inline constexpr char kSaveMarkTableQualified[] = "public.varn_save_mark";

// Whether marks can be written on connection `c` (a connection of its
// own, no transaction open): the table is there and the account may write
// and read it. The table is made where it is missing and the account may
// (tolerating another workstation making it at the same moment); a few marks older than thirty days are removed on
// the way, never waiting for another workstation's removal. One round trip
// when the table is there. False (no marks: a COMMIT's outcome is asked
// by its transaction's number alone) on a standby, without the right, or
// when the server refuses. Without the right, said once in the server's
// log, for its administrator.
bool prepareSaveMarks(pg_conn *c);

// A new token: 128 random bits of the system's generator, 32 hex digits.
QByteArray newSaveToken();

// The statements that write mark `token` (from newSaveToken(): hex digits
// only) inside the open transaction when it wrote anything, under a
// savepoint of their own, and then note what a lost COMMIT is asked by:
// the transaction's id (NULL when it wrote nothing: no mark then) and the
// server's WAL insert position, and the marks table's oid (a table of
// that name made again since is another one). One simple query.
QString saveMarkSql(const QByteArray &token);
// What undoes a failed saveMarkSql(): the transaction as it was before it.
QString saveMarkUndoSql();

// The question whether mark $1 is held in the marks table of oid $2 (a
// later statement than the one that learnt the transaction is no longer in
// progress: a snapshot of its own sees it committed or not): "true",
// "false", or "gone" when that table was removed since, made again or
// not (not there at all: refused as an undefined table, 42P01).
const char *saveMarkHeldSql();

} // namespace rt::sql
