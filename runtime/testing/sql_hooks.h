#pragma once
// Test hooks of the database layer: a log of every statement with its bound
// values, failure injection, and an in-memory embedded database. Inert
// until a test uses them; resetSqlHooks() puts everything back.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace rt::test {

// ---- statement log ----------------------------------------------------
struct SqlStatement {
    QString connection;    // the transaction's connection name
    QString sql;           // the text as sent (placeholders kept)
    QVariantList values;   // bound values in placeholder order
    long sqlCode = 0;      // the outcome: 0, 100 or -1
};
// Starts (or stops) recording; starting clears the log.
void setSqlLogging(bool on);
bool sqlLogging();
QList<SqlStatement> sqlLog();
// Only the texts, in order.
QStringList sqlLogTexts();
void clearSqlLog();
void recordSql(const SqlStatement &s);

// ---- failure injection --------------------------------------------------
// The next statement whose text contains pattern (letter case ignored; an
// empty pattern matches any statement) fails with this native code and text
// instead of running. Failures queue up and each is used once.
void failNextSql(const QString &pattern, long dbCode, const QString &text);
struct SqlFailure {
    long dbCode = 0;
    QString text;
    bool matched = false;
};
// Used by the transaction: takes the first queued failure that matches.
SqlFailure takeSqlFailure(const QString &sql);
int pendingSqlFailures();

// ---- a moment between statements ------------------------------------------
// Runs hook once, just before the occurrence-th statement from now (1: the
// next) whose text contains pattern (letter case ignored) is sent, on the
// thread that sends it; the hook may use other connections meanwhile.
void beforeSql(const QString &pattern, int occurrence, std::function<void()> hook);
// Used by the transaction, with every statement it is about to send (a
// COMMIT too).
void aboutToSendSql(const QString &sql);

// ---- embedded database ------------------------------------------------
// While on, the stand-alone mode connects to a private in-memory database
// made from the schema and the seed instead of the file in the program
// directory.
void setSqlInMemory(bool on);
bool sqlInMemory();

// ---- waiting for a lock ---------------------------------------------------
// Called each time a statement of the embedded database waits for a lock
// another connection holds; count is how often this statement waited before.
void setLockWaitObserver(std::function<void(int count)> observer);
// Used by the transaction.
void lockWaitCalled(int count);

// ---- backup and restore --------------------------------------------------
// The bounds of the backup and restore steps in milliseconds: how long a
// client program (pg_dump, pg_restore) may run, and how long any step may
// wait for a lock another session or program holds. 0 = the normal bound.
void setMaintenanceBounds(int toolMs, int lockWaitMs);
int maintenanceToolBoundOverride();
int maintenanceLockBoundOverride();
// Called just before a client program of a backup or restore starts, on
// the thread that asked for the backup or restore.
void setBeforeMaintenanceTool(std::function<void(const QString &program, const QStringList &arguments)> hook);
// Used by the backup and restore.
void beforeMaintenanceTool(const QString &program, const QStringList &arguments);

// ---- side connections ------------------------------------------------------
// Asked with each statement a side connection of a backup or restore (its
// watcher, its clean-up, its question after a failure) is about to send, on
// the thread that sends it: no value lets the statement go; a text refuses
// it with that text as the server's words; an empty text answers it with
// no rows at all.
void setSideStatementAnswer(std::function<std::optional<QString>(const QString &sql)> hook);
// Used by the side connection.
std::optional<QString> sideStatementAnswer(const QString &sql);

void resetSqlHooks();

} // namespace rt::test
