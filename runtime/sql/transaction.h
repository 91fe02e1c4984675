#pragma once
// The transaction object (sqlca and its kind): connection settings, connect
// and disconnect, commit and rollback, and the per-statement status that
// scripts read after every embedded SQL statement.
//
// AutoCommit false (the system's setting) is an open implicit transaction:
// it starts with the first statement that can change data and ends at
// COMMIT or ROLLBACK (reads see committed data before it starts). Every
// statement goes through exec(), which keeps that transaction, writes the
// statement log of the tests and answers injected failures.

#include "runtime/core/object.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct sqlite3_stmt;
struct pg_conn;

namespace rt::sql {
class EmbeddedUse;
}

namespace rt {

class Transaction;

// The AutoCommit property. Reads as a bool; assigning it while connected
// takes effect at once: switching it on commits the pending work first, as
// an ODBC connection does.
class AutoCommitProperty {
public:
    explicit AutoCommitProperty(Transaction *owner) : m_owner(owner) {}
    AutoCommitProperty(const AutoCommitProperty &) = delete;
    AutoCommitProperty &operator=(const AutoCommitProperty &other) { return *this = bool(other); }
    AutoCommitProperty &operator=(bool on);
    operator bool() const { return m_value; }

private:
    friend class Transaction;
    Transaction *m_owner;
    bool m_value = false;
};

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
    AutoCommitProperty AutoCommit{this};

    // Status of the last statement: SQLCode 0 success, 100 not found / end
    // of fetch / a change that touched no row, -1 error; SQLNRows rows
    // affected or fetched; SQLDBCode the database's native code; SQLErrText
    // the database's own text.
    long SQLCode = 0;
    long SQLNRows = 0;
    long SQLDBCode = 0;
    QString SQLErrText;

    // What a failed statement or COMMIT left stored, where a lost
    // connection is the reason (set with the status, None on success).
    enum class Failure {
        // No lost connection: the database answered (a refusal). Once the
        // transaction is rolled back nothing of it is stored.
        None,
        // The connection was lost before the COMMIT, or the COMMIT was
        // learnt from the server to have been taken back: nothing of the
        // transaction is stored. The save may be run again from its start,
        // every check made again; its statements are never sent again here.
        NothingStored,
        // Whether it was stored is not known (a COMMIT whose answer was
        // lost and whose outcome the server could not tell), or a save
        // refused because an earlier one's outcome is not settled, or
        // refused once so that the user reads what was learnt of it (taken
        // back, learnt by another save than its own). Never saved again
        // without the user.
        NotKnown,
        // A save refused because an earlier one, whose outcome was not
        // known, is now learnt from the server to have been stored: the
        // edits it carried are in the database. The list takes what is
        // stored (it reads it again); nothing is sent again.
        EarlierStored,
    };
    Failure failure() const { return m_failure; }
    // Whether the last failure is a statement given up because another
    // connection held what it waited for past the wait (another
    // workstation's session on the server, its write to the embedded
    // file): once rolled back nothing of it is stored, and the same work
    // may go through a moment later. markHeldByOther() says it again after
    // a status was put back (a rollback in between).
    bool heldByOther() const { return m_heldByOther; }
    void markHeldByOther() { m_heldByOther = true; }

    // ---- connection ---------------------------------------------------
    // CONNECT with the settings above: 0 success, -1 failure (also in
    // SQLCode, with the database's text in SQLErrText).
    int connect();
    // DISCONNECT: commits pending work, then closes. A second one is harmless.
    int disconnect();
    int commit();     // COMMIT: 0 or -1
    int rollback();   // ROLLBACK: 0 or -1
    void setAutoCommit(bool on);

    bool isConnected() const;
    QSqlDatabase database() const;   // for the DataWindow engine; invalid when not connected
    // After a read of many rows: the embedded database's pages it kept
    // unchanged in its cache go back, so that a long list read once does
    // not keep its table's pages in memory twice. Changed pages stay.
    void releaseReadCache();

    enum class Engine { SQLite, PostgreSQL, ODBC };
    Engine engine() const;

    // Prepares a statement of this connection. Use it rather than
    // QSqlQuery::prepare: on PostgreSQL a statement the server refuses would
    // otherwise end the whole open transaction. Answers false with the
    // status set when the database refuses the text.
    bool prepare(QSqlQuery &q, const QString &sql);

    // Runs a prepared query with its bound values: statement log, failure
    // injection, the implicit transaction; sets SQLCode (0; 100 when an
    // INSERT, UPDATE or DELETE touched no row; -1 on error), SQLNRows,
    // SQLDBCode and SQLErrText. A failed statement leaves the open
    // transaction as it was before the statement, on every engine. Answers
    // false on error. Note: on PostgreSQL a forward-only SELECT must be read
    // to its end before the next statement runs on this transaction, or its
    // remaining rows are lost; leave forward-only off where statements run
    // between fetches.
    bool exec(QSqlQuery &q);
    // Runs a statement without values as its text stands, unprepared, with
    // the rest of exec()'s handling. For statements the server cannot
    // prepare (PostgreSQL prepares only SELECT, INSERT, UPDATE, DELETE,
    // MERGE and VALUES: LOCK TABLE, SET, ... are refused there as a syntax
    // error). The text goes to the server whole, so it must be one
    // statement, whatever its kind. Answers false on error.
    bool execImmediate(const QString &sql);
    // Runs a statement without values that returns rows into `q` (set
    // forward-only or not by the caller), as exec() after prepare() does.
    // The text is sent as it stands rather than prepared: on PostgreSQL a
    // prepared SELECT run by EXECUTE has the server gather every row before
    // it sends the first one, and a question mark in a comment is no value
    // to bind. It must be one statement.
    bool execQuery(QSqlQuery &q, const QString &sql);
    // A forward-only SELECT whose rows failed while they were read (a row
    // the server could not make, after the first ones came) with error `e`:
    // sets the status as for a failed statement, and, as on PostgreSQL the
    // error has ended the open transaction, takes the transaction back to
    // where it stood before the SELECT, so that the statements before it
    // stay and later ones run. Call it once the query is finished.
    void selectFailed(const class QSqlError &e);

    // A run of statements that stands or falls as a whole (a DataWindow's
    // update). Inside it no statement has a savepoint of its own: the run
    // has one, set when its first statement opens or joins the transaction
    // (AutoCommit off). endRun(false) takes back every statement of the run
    // at once, leaving the transaction as it was before the run, and keeps
    // the status of the failed statement. Runs do not nest.
    void beginRun();
    void endRun(bool ok);

    // A statement that changes data, prepared once and run many times with
    // values (a list's update). On the embedded database it runs on the
    // engine's own statement, binding each value as the driver would but
    // without the driver's bookkeeping of every value; on the other engines
    // through QSqlQuery. Each run is one exec(): statement log, failure
    // injection, the implicit transaction, the run, the status.
    class Statement {
    public:
        explicit Statement(Transaction &t) : m_t(t) {}
        ~Statement();
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;
        // As Transaction::prepare: false with the status set when refused.
        bool prepare(const QString &sql);
        bool exec(const QVariantList &values);
        // The same with values that stay where they are (rows of a list)
        // while it runs.
        bool exec(const std::vector<const QVariant *> &values);

    private:
        Transaction &m_t;
        QString m_sql;
        std::unique_ptr<QSqlQuery> m_query;
        sqlite3_stmt *m_stmt = nullptr;
    };

    // Whether the open run can still be taken back whole (its savepoint is
    // set).
    bool runCanBeUndone() const { return m_inRun && m_runSavepoint; }

    // The most values one statement of a batched update may bind; 0 when
    // this connection cannot change a table's rows from a VALUES list joined
    // to it (UPDATE ... FROM).
    int batchValueLimit() const;
    // For each of `columns` of `table` (names as the definitions write
    // them), the type a placeholder in a VALUES list takes to stand for a
    // value of that column; empty where the engine needs none. False when a
    // column's type cannot be found.
    bool valueTypes(const QString &table, const QStringList &columns, QStringList &types);

    // New rows for copyRows(): each row's values appended as a line of
    // COPY's text format. False when a value has no text there that stores
    // it exactly as a bound value of an INSERT does (the rows then go as
    // INSERTs).
    class CopyRows {
    public:
        explicit CopyRows(const Transaction &t);
        // How many rows are coming: the text's room is taken once, when a
        // few rows show how long a row is (unless the text goes to the
        // server while it is made, see copyRows()).
        void expectRows(long rows) { m_expected = rows; }
        bool append(const std::vector<const QVariant *> &values);
        // The rows appended (those sent included).
        long rows() const { return m_rows; }
        // The text not sent yet.
        const QByteArray &data() const { return m_data; }

        // Rows' text made apart, on any thread (one piece on one thread),
        // then added after the rows appended so far with add().
        class Piece {
        public:
            // Made on the thread that appends to it.
            explicit Piece(const CopyRows &rows);
            // As CopyRows::append().
            bool append(const std::vector<const QVariant *> &values);

        private:
            friend class CopyRows;
            const QSqlDriver *m_driver = nullptr;
            QByteArray m_data;
            long m_rows = 0;
        };
        // The piece's rows after those made so far; the text goes to the
        // server as append() sends it.
        void add(Piece &&piece);
        // The caller waits for pieces being made on other threads, not for
        // the server: while a COPY is open, its bound stops until the next
        // piece goes.
        void waitsForPieces() const;

    private:
        friend class Transaction;
        // While a COPY is open: the text made since the last piece goes to
        // the server once it makes a piece (`all`: whatever there is), and
        // is let go of.
        void send(bool all);
        // No rows yet: the COPY made again from its first row.
        void restart();
        const QSqlDriver *m_driver = nullptr;
        QByteArray m_data;           // not sent yet
        long m_rows = 0;
        long m_expected = 0;
        pg_conn *m_copy = nullptr;   // the open COPY's connection
        // The open COPY's transaction: the server taking a piece is heard
        // from (its wait for the next one is no silence of its own).
        const Transaction *m_copying = nullptr;
        // The connection took a piece not: the text made after it goes
        // nowhere, and is not kept.
        bool m_sendFailed = false;
    };
    // Whether rows can go to this connection by COPY.
    bool canCopyRows() const;
    // The rows stored into `table`'s `columns` (quoted) by one COPY, as one
    // statement of the transaction: false with the status set when refused.
    // `fill`, when given, appends the rows from the `from`-th on (counted
    // from 0: those appended before are in `rows` already) while the COPY
    // is open, so that the server stores the first ones while the others
    // are made; it may stop early (the rows it appended go). The text that
    // went to the server is let go of: a COPY run again on a new connection
    // (the first one lost before the transaction had written anything)
    // starts `rows` afresh and has `fill` make every row again, from 0.
    bool copyRows(const QString &table, const QStringList &columns, CopyRows &rows,
                  const std::function<void(long from)> &fill = {});

    // Around a call that waits for the server (every statement, COMMIT and
    // ROLLBACK of this class holds one; the rows of a result fetched after
    // the statement ran need one of their own). On PostgreSQL the wait is
    // bounded by rt::sql::statementTimeout(): when the bound passes without
    // a word from the server (rows of a result that come put it off, see
    // heard()), the statement is cancelled, and a server that does not answer the cancel
    // either loses the connection; the statement fails with
    // rt::sql::statementTimeoutText(), and the connection is not opened
    // again within the same wait. The busy pointer shows meanwhile. Nested
    // waits of one transaction are one.
    class ServerWait {
    public:
        explicit ServerWait(Transaction &t);
        ~ServerWait();
        ServerWait(const ServerWait &) = delete;
        ServerWait &operator=(const ServerWait &) = delete;
        // Whether the bound passed during this wait so far.
        bool timedOut() const { return m_t.waitTimedOut(); }
        // The rows of a result are still coming: the bound (after a cancel,
        // the grace) runs again from now; it measures the server's silence.
        void heard() const { m_t.serverHeard(); }
        // The program works on what came and does not wait for the server:
        // the bound (or the grace) stops until heard() again.
        void away() const { m_t.serverAway(); }

    private:
        Transaction &m_t;
        bool m_outer = false;
        bool m_pointer = false;
    };

    // An identifier quoted the way the connected driver wants it.
    QString quoteIdentifier(const QString &name) const;

    // Column names and types of a SELECT, without fetching its rows.
    struct ColumnInfo {
        QString name;    // result column name
        QString table;   // the table it comes from, empty when computed
        QString type;    // "char(n)", "long", "decimal(n)", "number", "date", "datetime", "time"
    };
    bool describeSelect(const QString &select, QList<ColumnInfo> &out, QString &error);

    // ---- status helpers (used by the embedded SQL helpers) -------------
    void setError(long dbCode, const QString &text, Failure failure = Failure::None);
    void setSuccess(long code = 0, long rows = 0);
    // The status of a failure the server's client library reported: its own
    // code and text, or the bound's when the bound of the open ServerWait
    // passed.
    void setServerError(long dbCode, const QString &text);
    bool inTransaction() const { return m_inTransaction; }
    // How often the connection was found broken and opened again.
    int reconnects() const { return m_reconnects; }
    // A COMMIT whose outcome could not be learnt is still to be learnt:
    // no statement that changes data goes until it is (each one first asks
    // the server again).
    bool outcomePending() const { return m_pending.xid > 0; }
    // The work of one transaction, from the statement that opens it to its
    // COMMIT or ROLLBACK (with AutoCommit on, each statement that may
    // change data alone), is one unit, numbered on this transaction object
    // from 1: the open unit's number, or the last one's. A list notes the
    // unit its edits went in: when that unit's COMMIT had an outcome that
    // was not known, the outcome learnt later, by whichever save asked the
    // server, belongs to the edits the list kept.
    quint64 unit() const { return m_unit; }
    // Before a save of edits a list kept after sending them in unit
    // `unit`: when that unit's COMMIT, whose outcome was not known, has
    // since been learnt stored, the edits are in the database and sending
    // them again would store them twice. The save is then refused as one
    // that learns it itself is (the status Failure::EarlierStored, with
    // the same text) and the answer is true. Learnt taken back, still to
    // learn (the save's first statement asks the server), or never in
    // doubt: false, the status left as it is.
    bool refuseStoredUnit(quint64 unit);
    // Whether `unit`'s COMMIT, whose outcome was not known at first, has
    // since been learnt stored.
    bool unitLearntStored(quint64 unit) const { return unitLearnt(unit, true); }
    // Whether it has been learnt taken back (nothing of it stored).
    bool unitLearntTakenBack(quint64 unit) const { return unitLearnt(unit, false); }
    // The unit whose COMMIT's outcome is still to learn, 0 when none.
    quint64 pendingUnit() const { return m_pending.xid > 0 ? m_pendingUnit : 0; }
    // A list's update sent its edits in `unit` and keeps them until the
    // caller's COMMIT stores them: once learnt stored, that list refuses
    // its own next save (see refuseStoredUnit()), no other save is.
    void noteListUnit(quint64 unit)
    {
        m_listUnit = unit;
        m_listUnitGone = false;
    }
    // A list that carried `unit` is gone (its window closed, or it was a
    // window's list of the moment) while the outcome may still be to
    // learn: learnt taken back, no list holds those edits any more, and
    // the save that learns it says so (see learnPending()).
    void listGone(quint64 unit)
    {
        if (unit != 0 && unit == m_listUnit)
            m_listUnitGone = true;
    }
    // Learns the outcome of an earlier COMMIT still to learn, before
    // anything of a save is sent: a list asks this before it looks at the
    // unit its own kept edits went in. True when none is left to learn and
    // the save may go on: learnt taken back (the list that carried it
    // still holds its edits), or learnt stored while a list carried that
    // unit (that list refuses itself at its next save, every other save
    // goes on). False with the status set: not known yet (or only another
    // server could tell); learnt taken back when the list that carried it
    // is gone, the save refused once so that the user hears it
    // (Failure::NotKnown: the user was told only that it was not known);
    // or learnt stored when no list
    // carried it (statements of a window's own: the import's COPY, the
    // clearing, the wizard's placements), when the save that learns it is
    // refused (Failure::EarlierStored), since it may be that one sent
    // again.
    bool learnPending();
    // The Qt connection name (unique per transaction object).
    QString connectionName() const { return m_connectionName; }

private:
    friend class AutoCommitProperty;
    friend class ServerWait;
    // The watch over the server's answer while a ServerWait is open.
    void watchServer();
    void unwatchServer();
    void serverHeard() const;
    void serverAway() const;
    void serverBack() const;
    // Whether the bound of the open wait passed (and how: `dropped` when the
    // connection was given up).
    bool waitTimedOut(bool *dropped = nullptr) const;

    // Begins the implicit transaction where none is open. False with the
    // status set; `settled` then says that a new connection would not help
    // (the open transaction's work was lost with the connection, or an
    // earlier COMMIT's outcome is not settled).
    bool beginImplicit(bool *settled = nullptr);
    // When m_workLost: ends what was done since on the new connection too,
    // and says so (true).
    bool refuseLostWork();
    // The connection is found lost while the open transaction holds
    // statements the server carried out: the server took them back with
    // it. The transaction ends, the status says that nothing was stored
    // (true). Not when the bound gave the connection up (its own text).
    bool loseWrittenWork();
    // COMMIT of the open transaction (PostgreSQL: the transaction's id
    // noted before it, the outcome learnt when its answer is lost). True
    // with the status set on success.
    bool commitOpen();
    // With AutoCommit on, a statement of this kind on PostgreSQL runs in a
    // transaction of its own, committed as any (its outcome learnt when the
    // COMMIT's answer is lost, and kept to learn); see m_ownChange.
    bool ownChange(const QString &keyword) const;
    // After such a statement (`ok`: carried out): its COMMIT, or its
    // transaction ended when refused. Whether it is stored.
    bool endOwnChange(bool ok);
    // After a COMMIT whose answer was lost (the connection broke or was
    // given up while the server had it): the outcome asked of the server.
    // True when it was stored; else the status says what is known.
    // `position`: the server's WAL insert position before the COMMIT;
    // `token`: the mark the transaction wrote (see savemark.h), empty when
    // none.
    // What a COMMIT is asked by when its answer is lost, noted before it
    // is sent.
    struct CommitNote {
        qint64 xid = -1;    // the transaction's id; -1 not known, 0 it wrote nothing
        int pid = 0;        // the server process that had it
        QString server;     // the server and database (see serverIdentity())
        QString instance;   // the run of that server (see serverInstance())
        QString position;   // the server's WAL insert position before it
        QByteArray token;   // the mark it wrote (see savemark.h), empty: none
        QByteArray marks;   // the marks table the mark went into (its oid)
    };
    bool commitAnswerLost(const CommitNote &note);
    // Whether `unit` has been learnt stored (`stored`) or taken back.
    bool unitLearnt(quint64 unit, bool stored) const;
    // What the server tells of transaction `xid` on a connection of its
    // own, after ending server process `pid` (the one that had the
    // COMMIT), all within a few seconds.
    // CopyCannotTell: the server answering now is a copy of that one on a
    // history of its own (a standby taken up, a backup restored), which
    // may never have had the COMMIT. Elsewhere: another server or
    // database answers at its address now (another cluster, the database
    // made again), which cannot tell either.
    enum class Learnt { Committed, Aborted, NotKnown, CopyCannotTell, CannotTell, MarksHeld, MarksGone, MarksDenied, Elsewhere };
    // Only a server whose identity is `server` is asked (another one
    // would answer of a transaction of its own), and only once its WAL has
    // come past `position` (noted before the COMMIT): a server behind it
    // cannot hold the COMMIT, whatever it says of that number. With the
    // mark `token` the transaction wrote, once that number is no longer in
    // progress, the mark is asked for: held, the save is stored; not held,
    // this server does not hold the save (its transaction of that number
    // may be another workstation's).
    // Without a mark (none could be written, or the marks table was removed
    // since), the number's own status is believed only from the very run
    // of that server that had the COMMIT (`note.instance`): after a crash
    // or on a copy the number may be another transaction's. MarksGone: the
    // marks table was removed (or made again) since, and the number alone
    // cannot tell. MarksDenied: the account may no longer read the marks,
    // and the number alone cannot tell (learnt once the right is back).
    Learnt learnOutcome(const CommitNote &note) const;
    // Before a statement that changes data: an earlier COMMIT's outcome
    // still to learn is asked for (learnPending()). False with the status
    // set while it is not known, or once it is learnt stored where no
    // list carried it (sending it again would store it twice).
    bool settlePending();
    // Ends server process `pid` of this account and database from a
    // connection of its own, waiting for it up to `waitMs` (servers that
    // can); bounded. `started` (when known: the open connection's process,
    // see m_backendStarted) must be the process's start as well: its
    // number may have come round to another workstation's process.
    void endServerProcess(int pid, int waitMs, qint64 started = 0) const;
    // When the server process of connection `c` started (see
    // m_backendStarted); 0 when it cannot be asked.
    static qint64 backendStarted(pg_conn *c);
    // Notes who serves the new connection `c` (its process, that process's
    // start, the server's identity and run) and whether its saves write a
    // mark; all cleared when `c` is null.
    void noteServer(pg_conn *c);
    bool savepoint();
    void releaseSavepoint(bool ok);
    void applyAutoCommit(bool on);
    void setQueryError(const class QSqlError &e);
    // Waits briefly for the close that follows a server's word that it ends
    // the session, when `e` is that word.
    void awaitSessionEnd(const QSqlError &e) const;
    static constexpr int kSessionEndWaitMs = 2000;
    bool checkConnected();
    // Whether a statement may be sent: connected, and no failure a test
    // injected for it. False with the status set.
    bool maySend(const QString &sql);
    // The engine's own idea of an open transaction (it may have ended one
    // by itself: SQLite after a full disk or a trigger's RAISE(ROLLBACK),
    // PostgreSQL after a refused COMMIT or a lost connection).
    bool engineInTransaction() const;
    void endTransaction();
    // After a failed statement: the transaction flag follows the engine.
    void followEngine();
    // The connection to the server is broken (PostgreSQL).
    bool connectionLost() const;
    // The same, reading all that has come from the server, before a COMMIT
    // is sent: a connection that breaks after it cannot say whether the
    // server stored the transaction.
    bool connectionLostBeforeCommit() const;
    // The same before a statement that stores by itself is sent, while no
    // rows of another one are still coming on the connection (they would
    // be read as its last word).
    bool connectionLostBeforeSending() const;
    // The embedded database file was replaced under the connection (another
    // program restored it): connects to the new file and says so in the
    // status. False when the file is still the one that was opened.
    bool followReplacedFile();
    // Opens a broken connection again (after ending the server process the
    // broken one may have left holding its locks) and prepares `pending`
    // again on it. Only where the broken connection lost nothing: no
    // statement is ever sent again here. False with the status set when
    // that fails too.
    bool reconnect(QSqlQuery *pending);
    // exec() of a prepared query, or of `immediate`'s text unprepared.
    bool run(QSqlQuery &q, const QString *immediate);
    // How one sending of a statement ended.
    enum class Sending { Sent, Refused, NotSent };
    // Sends one statement through `attempt`: the implicit transaction begun
    // first when `begins`, a savepoint around it where its failure must be
    // undone alone (kept open when `keepSavepoint()` says its rows are still
    // coming). A statement that meets a broken connection is sent once more
    // on a new one (`pending` prepared again) only when the connection took
    // nothing with it; inside a transaction that had written it fails,
    // saying that nothing was stored. Refused: the statement's error is the
    // caller's to set. NotSent: the status is set (`firstError()` sets the
    // statement's own error when a reconnect failed without one).
    // A statement that `stores` (it may change data) and runs outside a
    // transaction is sent once more only when the connection was found
    // broken before it was sent: the server may have stored it before the
    // connection broke; it fails, saying that this is not known.
    template <class Attempt, class Keep, class FirstError>
    Sending sendRetrying(bool begins, bool stores, QSqlQuery *pending, Attempt attempt, Keep keepSavepoint, FirstError firstError);

    QString m_connectionName;
    bool m_connected = false;
    bool m_inTransaction = false;
    // A connection given up on took unsaved statements with it: the next
    // COMMIT must not say they were stored (a ROLLBACK forgets it).
    bool m_workLost = false;
    bool m_selectSavepoint = false;   // a forward-only SELECT's savepoint is still open
    bool m_inRun = false;             // between beginRun() and endRun()
    bool m_ownChange = false;         // the statement being sent opens a transaction of its own (see ownChange())
    bool m_runSavepoint = false;      // the run's savepoint is set
    // Statements of the open transaction the server carried out (not
    // taken back), and how many of them came before the open run.
    long m_written = 0;
    long m_runStart = 0;
    Failure m_failure = Failure::None;
    bool m_heldByOther = false;
    // A COMMIT whose outcome is still to learn (xid 0 or less: none): only the
    // server and database that had it can tell.
    CommitNote m_pending;
    // The open or last unit (see unit()), the unit of the COMMIT still to
    // learn, and the outcomes learnt of units whose COMMIT's outcome was
    // not known at first (true: stored, false: taken back).
    quint64 m_unit = 0;
    quint64 m_pendingUnit = 0;
    std::map<quint64, bool> m_learntUnits;
    quint64 m_listUnit = 0;   // the last unit a list's update carried (noteListUnit())
    bool m_listUnitGone = false;   // a list that carried it is gone (listGone())
    // The identity of the server and database of the open connection, and
    // the run of that server (see serverInstance()).
    QString m_serverIdentity;
    QString m_serverInstance;
    // The open connection's saves write a mark before their COMMIT (see
    // savemark.h).
    bool m_saveMarks = false;
    // The cluster's system identifier, the timeline of its WAL and the
    // database's name of connection `c` ("<id>/<timeline>/<database>"):
    // a standby taken up or a backup restored has the identifier of the
    // server it copies, but goes on on a timeline of its own. Where the
    // server cannot say its identifier, the address it was reached at
    // instead.
    static QString serverIdentity(pg_conn *c);
    // The run of the server of connection `c`: when its postmaster started
    // and when its shared statistics were last reset (which a crash of
    // any of its processes does, the postmaster going on), microseconds
    // each ("<start>/<reset>"); empty when it cannot be asked. A
    // transaction's number names that transaction only within one run: a
    // crash may take its COMMIT with it, and a copy started in its place
    // hands the number out again.
    static QString serverInstance(pg_conn *c);
    // Whether identities `a` and `b` are of the same cluster and database
    // on different timelines: one a copy of the other.
    static bool copyOf(const QString &a, const QString &b);
    // The server process of the open connection, to be ended once the
    // connection is found broken (it may still hold its locks).
    int m_backendPid = 0;
    // When that process started (microseconds of the server's clock), 0
    // when not known.
    qint64 m_backendStarted = 0;
    // The last new connection tried for the broken one failed (until one
    // is made): the connection is not going to be opened "next time" by
    // itself, it was tried and could not be.
    bool m_reconnectFailed = false;
    bool m_reconnecting = false;
    int m_waitDepth = 0;              // ServerWaits open
    unsigned long long m_watch = 0;   // the watch of the open wait, 0 none
    mutable int m_waitFired = 0;      // 1 the bound passed and the statement was cancelled, 2 dropped
    int m_watchedPid = 0;             // the server process of the watched connection
    mutable int m_abandonedPid = 0;   // a server process left with a dropped connection
    // The open wait's statement waited for a lock when its bound passed,
    // held by these server processes (as the server said before the cancel).
    mutable bool m_waitedForLock = false;
    mutable std::vector<int> m_lockHolders;
    // Server processes of this transaction's connections given up and
    // asked to end (the last few): a lock one of them still holds is this
    // workstation's own.
    mutable std::vector<int> m_givenUp;
    // The text of a statement whose wait let the bound pass: a wait for a
    // lock (the server answered the cancel) or the server's silence.
    QString timedOutText(bool dropped) const;
    // Whether the processes a timed-out statement waited for are all this
    // workstation's own connections given up earlier; whether it waited
    // for another's (not dropped itself).
    bool lockHeldByOwnGivenUp() const;
    bool waitedForOther(bool dropped) const;
    // Takes what the watch of the open wait learnt of a lock wait.
    void noteLockWait() const;
    // Ends the server process a dropped connection left behind, from the
    // new connection: once it answers again, it must not carry out what
    // was sent to it (a COMMIT) and must free its locks.
    void endAbandoned();
    int m_reconnects = 0;
    void runSavepoint();
    template <typename Values> bool execStatement(sqlite3_stmt *stmt, const QString &sql, const Values &values);
    Engine m_engine = Engine::SQLite;
    // This connection's registration as a user of the embedded database file.
    std::unique_ptr<sql::EmbeddedUse> m_use;
};

} // namespace rt
