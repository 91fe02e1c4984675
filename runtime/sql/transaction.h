#pragma once
// The transaction object (sqlca and its kind): connection settings, connect
// and disconnect, commit and rollback, and the per-statement status that
// scripts read after every embedded SQL statement.

#include "runtime/core/object.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace rt {

class Transaction : public rt::Object {
    Q_OBJECT
public:
    explicit Transaction(Object *parent = nullptr);
    ~Transaction() override;

    // ---- properties, with the system's names -------------------------
    QString DBMS;
    QString Database;
    QString LogID;
    QString LogPass;
    QString ServerName;
    QString DBParm;
    // False: an implicit transaction is open from the first statement until
    // COMMIT or ROLLBACK. True: every statement commits by itself. Assigning
    // it directly takes effect at the next statement; setAutoCommit() commits
    // pending work at once, as switching it on a live connection does.
    bool AutoCommit = false;

    // Status of the last statement: SQLCode 0 success, 100 not found / end
    // of fetch, -1 error; SQLNRows rows affected or fetched; SQLDBCode the
    // database's native code; SQLErrText the database's own text.
    long SQLCode = 0;
    long SQLNRows = 0;
    long SQLDBCode = 0;
    QString SQLErrText;

    // ---- connection ---------------------------------------------------
    int connect();      // CONNECT: 0 success, -1 failure (SQLCode as well)
    int disconnect();   // DISCONNECT: commits pending work; a second one is harmless
    int commit();       // COMMIT
    int rollback();     // ROLLBACK
    void setAutoCommit(bool on);

    bool isConnected() const;
    QSqlDatabase database() const;   // for the DataWindow engine

    enum class Engine { SQLite, PostgreSQL, ODBC };
    Engine engine() const;

    // Runs a prepared query with its bound values: statement log, failure
    // injection, the implicit transaction; sets SQLCode (0, 100 when a
    // SELECT finds no row or a change touches none, -1 on error), SQLNRows,
    // SQLDBCode and SQLErrText. Answers false on error.
    bool exec(QSqlQuery &q);

    // An identifier quoted the way the connected driver wants it.
    QString quoteIdentifier(const QString &name) const;

    // Column names and types of a SELECT, without fetching its rows.
    struct ColumnInfo {
        QString name;    // result column name
        QString table;   // the table it comes from, empty when computed
        QString type;    // "char(n)", "long", "decimal(n)", "number", "date", "datetime", "time"
    };
    bool describeSelect(const QString &select, QList<ColumnInfo> &out, QString &error);

    // Sets the status after an error (used by the embedded SQL helpers).
    void setError(long dbCode, const QString &text);
    void setSuccess(long code = 0, long rows = 0);
    // Opens the implicit transaction when AutoCommit is false and none is
    // open yet.
    bool beginImplicit();
    bool inTransaction() const { return m_inTransaction; }
    // The Qt connection name (unique per transaction object).
    QString connectionName() const { return m_connectionName; }

private:
    QString m_connectionName;
    bool m_connected = false;
    bool m_inTransaction = false;
    Engine m_engine = Engine::SQLite;
};

} // namespace rt
