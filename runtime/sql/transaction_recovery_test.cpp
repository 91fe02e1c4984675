// The transaction when the engine does something of its own: a transaction
// it ended by itself, a connection it lost, and SQL texts holding more than
// one statement, which are never sent.
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/statementwatch.h"
#include "runtime/sql/transaction.h"
#include "runtime/testing/machine_delay.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <QVariant>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using rt::Transaction;
using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

class RecoveryTest : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ddl("CREATE TABLE rc_item (id integer PRIMARY KEY, v varchar(20))");
    }
    // Definitions are no prepared statements on PostgreSQL: sent as they are.
    void ddl(const QString &text)
    {
        ASSERT_FALSE(tr().inTransaction());
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(text)) << s(text) << ": " << s(q.lastError().text());
    }
    long insert(int id, const QString &v) { return execute(tr(), "INSERT INTO rc_item (id, v) VALUES (:id, :v)", {id, v}); }
    // What is stored, read by a connection of its own.
    QString stored()
    {
        Transaction other;
        db->configure(other);
        if (other.connect() != 0)
            return "<no connection: " + other.SQLErrText + ">";
        QSqlQuery q(other.database());
        q.exec("SELECT id, v FROM rc_item ORDER BY id");
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + "=" + q.value(1).toString();
        return out.join(u',');
    }
};
VRT_ON_BOTH_ENGINES(RecoveryTest);

// The engine ends the transaction by itself (SQLite: a trigger's
// RAISE(ROLLBACK), as after a full disk; PostgreSQL: a COMMIT refused by a
// deferred constraint). The transaction must follow: the next save is one
// transaction again, its failure stores none of its rows, and COMMIT works.
TEST_P(RecoveryTest, ATransactionEndedByTheEngineIsNoLongerThoughtOpen)
{
    if (isPg()) {
        ddl("ALTER TABLE rc_item ADD CONSTRAINT rc_v UNIQUE (v) DEFERRABLE INITIALLY DEFERRED");
        ASSERT_EQ(insert(1, "same"), 0);
        ASSERT_EQ(insert(2, "same"), 0);
        EXPECT_EQ(tr().commit(), -1);
        EXPECT_TRUE(tr().SQLErrText.contains("rc_v")) << s(tr().SQLErrText);
    } else {
        ddl("CREATE TRIGGER rc_refuse BEFORE INSERT ON rc_item WHEN NEW.v = 'refused' "
            "BEGIN SELECT RAISE(ROLLBACK, 'refused by the trigger'); END");
        ASSERT_EQ(insert(1, "a"), 0);
        EXPECT_EQ(insert(2, "refused"), -1);
        EXPECT_TRUE(tr().SQLErrText.contains("refused by the trigger")) << s(tr().SQLErrText);
    }
    EXPECT_FALSE(tr().inTransaction());
    EXPECT_EQ(tr().rollback(), 0);

    // A save of two rows whose second fails: neither is stored.
    ASSERT_EQ(insert(3, "c"), 0);
    EXPECT_TRUE(tr().inTransaction());
    EXPECT_EQ(insert(3, "dup"), -1);
    EXPECT_EQ(tr().rollback(), 0);
    EXPECT_EQ(stored(), "");

    ASSERT_EQ(insert(4, "d"), 0);
    EXPECT_EQ(tr().commit(), 0);
    EXPECT_EQ(stored(), "4=d");
}

// The engine takes the open transaction back on its own, with no statement
// of the program failing for it (SQLite after an I/O error or a full disk in
// a statement's reading; here the engine's own ROLLBACK on the
// connection): the COMMIT that follows says that nothing was stored, never
// that it was, and the next save is a whole one.
TEST_P(RecoveryTest, ACommitAfterTheEngineTookTheTransactionBackSaysNothingWasStored)
{
    ASSERT_EQ(insert(1, "a"), 0);
    ASSERT_TRUE(tr().inTransaction());
    {
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(QStringLiteral("ROLLBACK"))) << s(q.lastError().text());
    }
    EXPECT_EQ(tr().commit(), -1);
    EXPECT_TRUE(tr().SQLErrText.contains(QStringLiteral("数据库已经撤销了这个事务"))) << s(tr().SQLErrText);
    EXPECT_FALSE(tr().inTransaction());
    EXPECT_EQ(stored(), "");
    ASSERT_EQ(insert(2, "b"), 0);
    EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(stored(), "2=b");
}

// A run of statements (a list's update) fails as a whole: the statements
// before it stay, its own are taken back, and the transaction goes on, on
// both engines, also after a statement the database itself refused.
TEST_P(RecoveryTest, AFailedRunIsTakenBackWholeAndTheTransactionGoesOn)
{
    ASSERT_EQ(insert(1, "before"), 0);
    tr().beginRun();
    ASSERT_EQ(insert(2, "a"), 0);
    ASSERT_EQ(insert(3, "b"), 0);
    EXPECT_EQ(insert(2, "duplicate"), -1);
    const QString refused = tr().SQLErrText;
    tr().endRun(false);
    EXPECT_EQ(tr().SQLCode, -1);
    EXPECT_EQ(tr().SQLErrText, refused);
    EXPECT_TRUE(tr().inTransaction());
    long n = -1;
    ASSERT_EQ(selectInto(tr(), "SELECT count(*) FROM rc_item", {}, {n}), 0) << s(tr().SQLErrText);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(insert(4, "after"), 0) << s(tr().SQLErrText);
    tr().beginRun();
    ASSERT_EQ(insert(5, "kept"), 0);
    tr().endRun(true);
    EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(stored(), "1=before,4=after,5=kept");

    // A run that opens the transaction: taken back, nothing stays open
    // half-done.
    tr().beginRun();
    ASSERT_EQ(insert(6, "x"), 0);
    EXPECT_EQ(insert(6, "again"), -1);
    tr().endRun(false);
    EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(stored(), "1=before,4=after,5=kept");
}

// A condition text holding "; DELETE ..." is refused before anything is sent,
// in a prepared statement, a retrieve and a description.
TEST_P(RecoveryTest, StackedStatementsAreNeverSent)
{
    ASSERT_EQ(insert(1, "keep"), 0);
    ASSERT_EQ(tr().commit(), 0);
    const QString crafted = "SELECT id, v FROM rc_item WHERE (v = 'x'); DELETE FROM rc_item; --')";
    rt::test::setSqlLogging(true);
    QSqlQuery q(tr().database());
    EXPECT_FALSE(tr().prepare(q, crafted));
    EXPECT_EQ(tr().SQLCode, -1);
    EXPECT_FALSE(tr().SQLErrText.isEmpty());
    long n = -1;
    EXPECT_EQ(selectInto(tr(), "SELECT count(*) FROM rc_item WHERE v = 'x'; DELETE FROM rc_item", {}, {n}), -1);
    QList<Transaction::ColumnInfo> cols;
    QString error;
    EXPECT_FALSE(tr().describeSelect(crafted, cols, error));
    EXPECT_FALSE(error.isEmpty());
    // A quoted ";" is no second statement.
    EXPECT_EQ(selectInto(tr(), "SELECT count(*) FROM rc_item WHERE v <> 'a;b'", {}, {n}), 0) << s(tr().SQLErrText);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(tr().commit(), 0);
    EXPECT_EQ(stored(), "1=keep");
}

// A description runs nothing that stays: a SELECT calling a function that
// writes is refused by the read-only transaction or rolled back with its
// savepoint.
TEST_P(RecoveryTest, DescriptionsChangeNothing)
{
    if (!isPg())
        GTEST_SKIP() << "functions that write exist on PostgreSQL only";
    ddl("CREATE FUNCTION rc_write() RETURNS integer LANGUAGE sql AS "
        "'INSERT INTO rc_item (id, v) VALUES (9, ''written''); SELECT 1'");
    QList<Transaction::ColumnInfo> cols;
    QString error;
    tr().describeSelect("SELECT rc_write() AS w", cols, error);
    EXPECT_EQ(tr().commit(), 0);
    EXPECT_EQ(stored(), "");
    ASSERT_EQ(insert(1, "open"), 0);   // inside an open transaction
    tr().describeSelect("SELECT rc_write() AS w", cols, error);
    EXPECT_EQ(tr().commit(), 0);
    EXPECT_EQ(stored(), "1=open");
}

// ---- a lost PostgreSQL server ---------------------------------------------------

class LostServerTest : public RecoveryTest {
protected:
    void SetUp() override
    {
        if (!isPg())
            GTEST_SKIP() << "the embedded database has no server to lose";
        RecoveryTest::SetUp();
    }
    // Ends this transaction's server process, as a restart of the server does.
    void dropConnection()
    {
        long pid = 0;
        ASSERT_EQ(selectInto(tr(), "SELECT pg_backend_pid()", {}, {pid}), 0);
        endServerProcess(pid);
    }
    void endServerProcess(long pid)
    {
        Transaction admin;
        db->configure(admin);
        ASSERT_EQ(admin.connect(), 0) << s(admin.SQLErrText);
        admin.AutoCommit = true;
        QVariant done;
        ASSERT_EQ(selectInto(admin, "SELECT pg_terminate_backend(:pid)", {qlonglong(pid)}, {done}), 0) << s(admin.SQLErrText);
        ASSERT_TRUE(done.toBool());
        // until the server has noticed
        for (int i = 0; i < 100; ++i) {
            long alive = 1;
            selectInto(admin, "SELECT count(*) FROM pg_stat_activity WHERE pid = :pid", {qlonglong(pid)}, {alive});
            if (alive == 0)
                break;
            QThread::msleep(20);
        }
    }
    // Every session of a cluster of the test's own commits locally (the
    // settings it starts with), except this test's own, which after its
    // COMMIT waits for a standby that never comes: the transaction is
    // written and stored then, its answer not yet sent. `why` says why it
    // may not (on the shared server: the settings are not the test's).
    QString ownServerSettings() const override
    {
        return QStringLiteral("-c synchronous_commit=local -c synchronous_standby_names=varn_no_standby");
    }
    struct StandbyAtCommit {
        explicit StandbyAtCommit(LostServerTest &test)
        {
            Transaction &tr = test.tr();
            QString names;
            if (!rt::test::onOwnServer()) {
                why = QStringLiteral("runs only on a cluster of its own, started with a standby to wait for");
            } else if (executeImmediate(tr, "SET synchronous_commit = on") != 0 || tr.commit() != 0
                       || selectInto(tr, "SELECT current_setting('synchronous_standby_names')", {}, {names}) != 0) {
                why = tr.SQLErrText;
            } else if (names != QLatin1String("varn_no_standby")) {
                why = QStringLiteral("the cluster was not started with a standby to wait for");
            }
        }
        QString why;
    };
    // A thread that does `act` to the server process `pid` once it waits
    // for the standby (until `act` answers true).
    std::thread whenWaitingForTheStandby(long pid, std::function<bool()> act)
    {
        return std::thread([this, pid, act = std::move(act)] {
            Transaction watch;
            db->configure(watch);
            if (watch.connect() != 0)
                return;
            watch.AutoCommit = true;
            bool done = false;
            for (int i = 0; i < 1000 && !done; ++i) {
                QVariant event;
                selectInto(watch, "SELECT wait_event FROM pg_stat_activity WHERE pid = :pid", {qlonglong(pid)}, {event});
                if (event.toString() == QLatin1String("SyncRep"))
                    done = act();
                else
                    QThread::msleep(10);
            }
            watch.disconnect();
        });
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, LostServerTest, ::testing::Values(Transaction::Engine::PostgreSQL), rt::test::engineName);

// Tests that stop a server process or wait for a standby, on a cluster of
// their own.
class OwnServerTest : public LostServerTest {
protected:
    bool ownServer() const override { return true; }
};
INSTANTIATE_TEST_SUITE_P(Engines, OwnServerTest, ::testing::Values(Transaction::Engine::PostgreSQL), rt::test::engineName);

// A server that stops taking the rows of a COPY (stopped, swapped out) half
// way: the pieces it took before say nothing of it afterwards, and the COPY
// is given up within its bound and the grace after the cancel.
TEST_P(OwnServerTest, ACopyWhoseServerStopsTakingItsRowsIsGivenUpWithinItsBound)
{
    ddl("CREATE TABLE rc_wide (id integer, v text)");
    const rt::test::StatementTimeoutForTest bound{std::chrono::milliseconds(500)};
    rt::test::MachineDelay delay;
    long pid = 0;
    ASSERT_EQ(selectInto(tr(), "SELECT pg_backend_pid()", {}, {pid}), 0);
    rt::test::StoppedServerProcess server(pid);
    std::string why;
    const QString wide(1000, u'x');
    Transaction::CopyRows rows(tr());
    QElapsedTimer sinceStopped;
    bool stopped = false;
    const bool ok = tr().copyRows(QStringLiteral("rc_wide"), {QStringLiteral("id"), QStringLiteral("v")}, rows, [&](long from) {
        // rows for far more than the connection's buffers hold; the server
        // process stops once it has taken a few, before the buffers of a
        // connection whose server keeps up have grown to their largest
        // (megabytes the rows would first have to fill on a slow machine)
        for (int id = 1 + int(from); id <= 200000; ++id) {
            if (id == 200 && !stopped) {
                stopped = server.stop(why);
                sinceStopped.start();
            }
            const QVariant a(id), b(wide);
            if (!rows.append({&a, &b}))
                return;
        }
    });
    const qint64 took = sinceStopped.elapsed();
    server.resume();
    ASSERT_TRUE(stopped) << why;
    EXPECT_FALSE(ok);
    EXPECT_TRUE(tr().SQLErrText.startsWith(rt::sql::statementTimeoutText(true))) << s(tr().SQLErrText);
    EXPECT_LT(took, (rt::sql::statementTimeout() + rt::sql::StatementWatch::kGrace).count() + delay.allow(20000)) << delay;
}

TEST_P(LostServerTest, ASaveAfterTheConnectionWasLostGoesThroughOnANewOne)
{
    ASSERT_EQ(insert(1, "first"), 0);
    ASSERT_EQ(tr().commit(), 0);
    // A statement the server refuses is no lost connection.
    EXPECT_EQ(insert(1, "again"), -1);
    EXPECT_EQ(tr().reconnects(), 0);
    EXPECT_EQ(tr().rollback(), 0);
    dropConnection();
    EXPECT_EQ(insert(2, "second"), 0) << s(tr().SQLErrText);
    EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(tr().reconnects(), 1);
    EXPECT_EQ(stored(), "1=first,2=second");
}

// Lost in the middle of a save: the server took the open transaction back
// with the connection. Whatever meets the loss (a statement prepared or
// sent as text, a SELECT, a COPY, a prepare, the COMMIT) fails saying that
// nothing was stored and the edits are kept; nothing of the transaction is
// sent again behind the caller, whose checks were made on the old
// connection: another workstation's change made after the loss stays, and
// the caller's save, run again from its start on a new connection, meets
// it in its own check (the row found no longer as read). Without the other
// change the save run again is stored, once.
TEST_P(LostServerTest, AConnectionLostInsideASaveStoresNothingAndSendsNothingAgain)
{
    const auto copy = [&](int from, int to) {
        Transaction::CopyRows rows(tr());
        for (int id = from; id <= to; ++id) {
            const QVariant a(id), b(QStringLiteral("copied\t%1").arg(id));
            EXPECT_TRUE(rows.append({&a, &b}));
        }
        return tr().copyRows(QStringLiteral("rc_item"), {QStringLiteral("id"), QStringLiteral("v")}, rows);
    };
    // the save's own change, checked against the value it read
    const auto change = [&] { return execute(tr(), "UPDATE rc_item SET v = 'mine' WHERE id = 1 AND v = 'read'"); };
    const struct {
        const char *what;
        std::function<void()> before;   // the save's statements after its change, before the loss
        std::function<bool()> meets;    // what meets the loss: true when it went through
    } cases[] = {
        {"a prepared statement", [] {}, [&] { return insert(2, "new") == 0; }},
        {"a statement sent as text", [] {},
         [&] { return executeImmediate(tr(), "LOCK TABLE rc_item IN SHARE ROW EXCLUSIVE MODE") == 0; }},
        {"a SELECT", [&] { ASSERT_EQ(insert(2, "new"), 0); },
         [&] {
             long n = 0;
             return selectInto(tr(), "SELECT count(*) FROM rc_item", {}, {n}) == 0;
         }},
        {"a statement after rows by COPY", [&] { ASSERT_TRUE(copy(10, 12)) << s(tr().SQLErrText); },
         [&] { return insert(2, "new") == 0; }},
        {"a COPY", [&] { ASSERT_EQ(insert(2, "new"), 0); }, [&] { return copy(10, 12); }},
        {"a prepare", [] {},
         [&] {
             QSqlQuery q(tr().database());
             return tr().prepare(q, "INSERT INTO rc_item (id, v) VALUES (?, ?)");
         }},
        {"a statement inside a run",
         [&] {
             tr().beginRun();
             ASSERT_EQ(insert(2, "in run"), 0);
         },
         [&] {
             const bool ok = insert(3, "in run") == 0;
             tr().endRun(ok);
             return ok;
         }},
        {"the COMMIT", [&] { ASSERT_EQ(insert(2, "new"), 0); }, [&] { return tr().commit() == 0; }},
    };
    for (const auto &c : cases) {
        for (const bool otherChanges : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (otherChanges ? ", another workstation changing the row" : ""));
            ASSERT_NE(execute(tr(), "DELETE FROM rc_item"), -1) << s(tr().SQLErrText);
            ASSERT_EQ(insert(1, "read"), 0);
            ASSERT_EQ(tr().commit(), 0) << s(tr().SQLErrText);

            ASSERT_EQ(change(), 0) << s(tr().SQLErrText);
            c.before();
            dropConnection();
            if (otherChanges) {
                Transaction other;
                db->configure(other);
                ASSERT_EQ(other.connect(), 0) << s(other.SQLErrText);
                ASSERT_EQ(execute(other, "UPDATE rc_item SET v = 'theirs' WHERE id = 1"), 0) << s(other.SQLErrText);
                ASSERT_EQ(other.commit(), 0) << s(other.SQLErrText);
            }
            EXPECT_FALSE(c.meets());
            EXPECT_EQ(tr().SQLErrText, rt::sql::workLostText());
            EXPECT_EQ(tr().failure(), Transaction::Failure::NothingStored);
            EXPECT_FALSE(tr().inTransaction());
            // a COMMIT after it stores nothing either (never half a save)
            EXPECT_EQ(tr().commit(), -1);
            EXPECT_EQ(stored(), otherChanges ? "1=theirs" : "1=read");
            EXPECT_EQ(tr().rollback(), 0) << s(tr().SQLErrText);

            // the save again from its start: its check meets the other change
            EXPECT_EQ(change(), otherChanges ? 100 : 0) << s(tr().SQLErrText);
            EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
            EXPECT_EQ(stored(), otherChanges ? "1=theirs" : "1=mine");
        }
    }
}

// A connection lost while no transaction had written anything (idle, the
// first statement of a transaction, or only reads) lost nothing: the
// statement goes once more on a new connection, and the save is stored.
TEST_P(LostServerTest, AConnectionLostBeforeTheTransactionWroteIsOpenedAgain)
{
    const struct {
        const char *what;
        std::function<void()> before;
    } cases[] = {
        {"idle", [] {}},
        {"after a read", [&] {
             long n = 0;
             ASSERT_EQ(selectInto(tr(), "SELECT count(*) FROM rc_item", {}, {n}), 0);
         }},
        {"after a refused statement", [&] { ASSERT_EQ(insert(1, "duplicate"), -1); }},
    };
    ASSERT_EQ(insert(1, "first"), 0);
    ASSERT_EQ(tr().commit(), 0);
    int id = 1, reconnects = 0;
    QStringList expected{"1=first"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        dropConnection();
        ++id;
        EXPECT_EQ(insert(id, "after"), 0) << s(tr().SQLErrText);
        EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
        EXPECT_EQ(tr().reconnects(), ++reconnects);
        expected << QString::number(id) + "=after";
        EXPECT_EQ(stored(), expected.join(u','));
    }
}

// Rows whose COPY's text is sent while it is made, the COPY the first
// statement of its transaction: the connection lost after the first pieces
// went lost nothing else, and the COPY goes again on a new connection with
// every row, made again from the first (the text that went is not kept).
TEST_P(LostServerTest, RowsMadeWhileTheirCopyIsSentAreSentAgainWhole)
{
    // (a piece of the text goes once it holds a megabyte)
    const QString wide(5, u'字');
    constexpr int kRows = 100000;
    Transaction::CopyRows rows(tr());
    rows.expectRows(kRows);
    long pid = 0;
    ASSERT_EQ(selectInto(tr(), "SELECT pg_backend_pid()", {}, {pid}), 0);
    bool dropped = false;
    int calls = 0;
    const bool ok = tr().copyRows(QStringLiteral("rc_item"), {QStringLiteral("id"), QStringLiteral("v")}, rows, [&](long from) {
        // (made again from the first row on the new connection)
        EXPECT_EQ(from, 0);
        ++calls;
        for (int id = 2 + int(from); id < 2 + kRows; ++id) {
            if (id == 2 + kRows / 2 && !dropped) {
                dropped = true;
                endServerProcess(pid);
            }
            const QVariant a(id), b(wide + QString::number(id));
            if (!rows.append({&a, &b}))
                break;
        }
    });
    EXPECT_TRUE(ok) << s(tr().SQLErrText);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(tr().reconnects(), 1);
    long n = 0, low = 0, high = 0;
    ASSERT_EQ(selectInto(tr(), "SELECT count(*), min(id), max(id) FROM rc_item WHERE v LIKE '字%'", {}, {n, low, high}), 0);
    EXPECT_EQ(n, kRows);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 1 + kRows);
}

// Rows whose COPY's text is made slowly (a busy machine) while it is sent:
// the server takes every piece and waits for the next, which is no silence
// of its own; the COPY is neither cancelled nor given up, however long the
// making takes, and stores every row. The text that went is let go of: no
// more than a piece is held at a time.
TEST_P(LostServerTest, RowsMadeSlowlyWhileTheirCopyIsSentAreNotCutOff)
{
    ddl("CREATE TABLE rc_wide (id integer, v text)");
    ASSERT_EQ(insert(1, "a"), 0);
    const rt::test::StatementTimeoutForTest bound{std::chrono::milliseconds(12000)};
    // (a piece of the text goes once it holds a megabyte)
    const QString wide(1000, u'x');
    constexpr int kPieces = 12, kRowsInPiece = 1100;
    Transaction::CopyRows rows(tr());
    rows.expectRows(kPieces * kRowsInPiece);
    qsizetype held = 0;   // the most text held
    const bool ok = tr().copyRows(QStringLiteral("rc_wide"), {QStringLiteral("id"), QStringLiteral("v")}, rows, [&](long from) {
        int id = 2 + int(from);
        for (int piece = 0; piece < kPieces; ++piece) {
            for (int i = 0; i < kRowsInPiece; ++i, ++id) {
                const QVariant a(id), b(wide);
                if (!rows.append({&a, &b}))
                    return;
                held = std::max(held, rows.data().size());
            }
            // the next rows take a while to make: together longer than
            // the bound
            QThread::msleep(1500);
        }
    });
    EXPECT_TRUE(ok) << s(tr().SQLErrText);
    EXPECT_EQ(tr().reconnects(), 0);
    EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    long n = 0;
    ASSERT_EQ(selectInto(tr(), "SELECT count(*) FROM rc_wide", {}, {n}), 0);
    EXPECT_EQ(n, kPieces * kRowsInPiece);
    EXPECT_EQ(stored(), "1=a");
    // (a piece is a megabyte; the rows' whole text 13)
    EXPECT_LT(held, 2 << 20);
}

TEST_P(LostServerTest, NoWaitOnTheServerIsUnbounded)
{
    QString timeout;
    ASSERT_EQ(selectInto(tr(), "SELECT current_setting('statement_timeout')", {}, {timeout}), 0);
    EXPECT_NE(timeout, "0");
    QString keepalives;
    ASSERT_EQ(selectInto(tr(), "SELECT current_setting('tcp_keepalives_idle')", {}, {keepalives}), 0);
    EXPECT_NE(keepalives, "0");
}

// ---- a server that stops answering ------------------------------------------------------

class StoppedServerTest : public LostServerTest {
protected:
    bool ownServer() const override { return true; }
    long backendPid()
    {
        long pid = 0;
        EXPECT_EQ(selectInto(tr(), "SELECT pg_backend_pid()", {}, {pid}), 0) << s(tr().SQLErrText);
        return pid;
    }
    // Whether the server process `pid` is gone, asked on a connection of its own.
    bool gone(long pid)
    {
        Transaction admin;
        db->configure(admin);
        if (admin.connect() != 0)
            return false;
        admin.AutoCommit = true;
        for (int i = 0; i < 250; ++i) {
            long alive = 1;
            selectInto(admin, "SELECT count(*) FROM pg_stat_activity WHERE pid = :pid", {qlonglong(pid)}, {alive});
            if (alive == 0)
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    static constexpr qint64 kBoundMs = 3000;
    // Nothing but the bound ends these waits: past it, a margin as on a
    // quiet machine, grown with what the machine does meanwhile.
    static constexpr qint64 kMarginMs = 6000;
    rt::test::MachineDelay delay;
    const rt::test::StatementTimeoutForTest bound{std::chrono::milliseconds(kBoundMs)};
};
INSTANTIATE_TEST_SUITE_P(Engines, StoppedServerTest, ::testing::Values(Transaction::Engine::PostgreSQL), rt::test::engineName);

// Its machine still answers for the connection, so nothing but the bound
// ends the wait: the statement, and a COMMIT, fail after the bound (the
// cancel request unanswered, the connection given up), the transaction is
// over, the ROLLBACK of the failed save gets a new connection, and the next
// save goes through. Nothing the stopped process still holds is carried out
// when it goes on: not the statements, not the COMMIT sent to it.
TEST_P(StoppedServerTest, AStatementOrCommitIsGivenUpAfterTheBound)
{
    for (const bool atCommit : {false, true}) {
        SCOPED_TRACE(atCommit ? "at COMMIT" : "at a statement");
        ASSERT_EQ(insert(atCommit ? 10 : 1, "before"), 0) << s(tr().SQLErrText);
        const long pid = backendPid();
        rt::test::StoppedServerProcess server(pid);
        std::string why;
        bool stopped = false;
        // at a COMMIT: stopped as it goes (the transaction's id noted)
        if (atCommit)
            rt::test::beforeSql("COMMIT", 1, [&] { stopped = server.stop(why); });
        else
            stopped = server.stop(why);
        delay.restart();
        QElapsedTimer t;
        t.start();
        if (atCommit)
            EXPECT_EQ(tr().commit(), -1);
        else
            EXPECT_EQ(insert(2, "during"), -1);
        if (!stopped)
            GTEST_SKIP() << why;
        // (the server could not be asked: the process still had it)
        EXPECT_EQ(tr().failure(), atCommit ? Transaction::Failure::NotKnown : Transaction::Failure::None);
        EXPECT_GE(t.elapsed(), kBoundMs);
        EXPECT_LT(t.elapsed(), kBoundMs + delay.allow(kMarginMs)) << delay;
        // (whether a COMMIT given up was stored cannot be known: it may have been)
        EXPECT_EQ(tr().SQLErrText, atCommit ? rt::sql::commitAnswerLostText() : rt::sql::statementTimeoutText(true));
        EXPECT_EQ(tr().SQLDBCode, rt::sql::kStatementTimeoutCode);
        EXPECT_FALSE(tr().inTransaction());
        EXPECT_EQ(tr().rollback(), 0) << s(tr().SQLErrText);
        server.resume();
        EXPECT_TRUE(gone(pid));
        EXPECT_EQ(stored(), atCommit ? "3=after" : "");
        ASSERT_EQ(insert(3 + (atCommit ? 1 : 0), "after"), 0) << s(tr().SQLErrText);
        ASSERT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
        EXPECT_EQ(stored(), atCommit ? "3=after,4=after" : "3=after");
    }
}

// A statement that waits longer than the bound for a server that answers
// (here for a row another connection holds) is cancelled: it fails saying
// that another workstation is changing the same data (the server, asked
// before the cancel, said it waited for a lock; not the text of a silent
// server), and the transaction goes on with what came before it on the
// same connection.
TEST_P(StoppedServerTest, AStatementWaitingLongerThanTheBoundIsCancelled)
{
    ASSERT_EQ(insert(1, "a"), 0);
    ASSERT_EQ(tr().commit(), 0);
    ASSERT_EQ(insert(2, "b"), 0);
    Transaction other;
    db->configure(other);
    ASSERT_EQ(other.connect(), 0) << s(other.SQLErrText);
    ASSERT_EQ(execute(other, "UPDATE rc_item SET v = 'other' WHERE id = 1"), 0) << s(other.SQLErrText);
    delay.restart();
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(execute(tr(), "UPDATE rc_item SET v = 'x' WHERE id = 1"), -1);
    EXPECT_GE(t.elapsed(), kBoundMs);
    EXPECT_LT(t.elapsed(), kBoundMs + delay.allow(kMarginMs)) << delay;
    EXPECT_EQ(tr().SQLErrText, rt::sql::lockWaitText(false));
    EXPECT_EQ(tr().SQLDBCode, rt::sql::kStatementTimeoutCode);
    EXPECT_TRUE(tr().inTransaction());
    EXPECT_EQ(other.rollback(), 0);
    EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(tr().reconnects(), 0);
    EXPECT_EQ(stored(), "1=a,2=b");
}

// A connection given up while the transaction holds no stored statement
// (only a refused one, a run taken back whole, or AutoCommit on) lost
// nothing: the next save on the new connection is stored. One that held a
// row lost it, and the next COMMIT says so and stores nothing of the half
// after.
TEST_P(StoppedServerTest, AConnectionGivenUpLosesOnlyWhatTheTransactionHadWritten)
{
    ASSERT_EQ(insert(1, "kept"), 0);
    ASSERT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    const struct {
        const char *what;
        bool autoCommit;
        std::function<void()> before;
        bool lost;
    } cases[] = {
        {"a row written", false, [&] { ASSERT_EQ(insert(2, "lost"), 0) << s(tr().SQLErrText); }, true},
        {"only a refused row", false, [&] { ASSERT_EQ(insert(1, "duplicate"), -1); }, false},
        {"a run taken back whole", false,
         [&] {
             tr().beginRun();
             ASSERT_EQ(insert(3, "taken back"), 0) << s(tr().SQLErrText);
             ASSERT_EQ(insert(1, "duplicate"), -1);
             tr().endRun(false);
         },
         false},
        {"AutoCommit on", true, [&] { ASSERT_EQ(insert(4, "自己提交"), 0) << s(tr().SQLErrText); }, false},
    };
    QMap<int, QString> expected{{1, "kept"}};
    auto joined = [&] {
        QStringList out;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            out << QString::number(it.key()) + "=" + it.value();
        return out.join(u',');
    };
    int id = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tr().AutoCommit = c.autoCommit;
        c.before();
        if (c.autoCommit)
            expected.insert(4, "自己提交");
        EXPECT_EQ(tr().inTransaction(), !c.autoCommit);
        const long pid = backendPid();
        {
            rt::test::StoppedServerProcess server(pid);
            std::string why;
            if (!server.stop(why))
                GTEST_SKIP() << why;
            long n = 0;
            EXPECT_EQ(selectInto(tr(), "SELECT count(*) FROM rc_item", {}, {n}), -1);
            EXPECT_EQ(tr().SQLErrText, rt::sql::statementTimeoutText(true));
        }
        EXPECT_TRUE(gone(pid));
        ASSERT_EQ(insert(++id, "after"), 0) << s(tr().SQLErrText);
        if (c.lost) {
            EXPECT_EQ(tr().commit(), -1);
            EXPECT_EQ(tr().SQLErrText, rt::sql::workLostText());
        } else {
            EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
            expected.insert(id, "after");
        }
        EXPECT_EQ(stored(), joined());
        // the next save after either goes through
        ASSERT_EQ(insert(++id, "next"), 0) << s(tr().SQLErrText);
        EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
        expected.insert(id, "next");
        EXPECT_EQ(stored(), joined());
    }
    tr().AutoCommit = false;
}

// A DISCONNECT commits: given up at its COMMIT, it fails saying so, and the
// server process left behind does not store the rows when it goes on.
TEST_P(StoppedServerTest, ADisconnectWhoseCommitIsGivenUpStoresNothingLater)
{
    ASSERT_EQ(insert(1, "during"), 0) << s(tr().SQLErrText);
    const long pid = backendPid();
    rt::test::StoppedServerProcess server(pid);
    std::string why;
    bool stopped = false;
    rt::test::beforeSql("COMMIT", 1, [&] { stopped = server.stop(why); });
    EXPECT_EQ(tr().disconnect(), -1);
    if (!stopped)
        GTEST_SKIP() << why;
    EXPECT_EQ(tr().SQLErrText, rt::sql::commitAnswerLostText());
    EXPECT_FALSE(tr().isConnected());
    server.resume();
    EXPECT_TRUE(gone(pid));
    EXPECT_EQ(stored(), "");
    ASSERT_EQ(tr().connect(), 0) << s(tr().SQLErrText);
}

// A server that stores the transaction at the COMMIT and then stops
// answering (here: it waits for a standby that never comes, and is stopped
// there): the COMMIT is given up after the bound, and its failure must not
// say the work was not done, for it was. (The whole server waits for the
// standby meanwhile, except sessions that commit locally, as every other
// one is set to.)
TEST_P(StoppedServerTest, ACommitStoredBeforeItsAnswerWasLostIsNotSaidToHaveFailed)
{
    const StandbyAtCommit standby(*this);
    if (!standby.why.isEmpty())
        GTEST_SKIP() << s(standby.why);
    ASSERT_EQ(insert(1, "stored"), 0) << s(tr().SQLErrText);
    const long pid = backendPid();
    rt::test::StoppedServerProcess server(pid);
    std::string why;
    std::atomic<bool> stopped{false};
    std::thread stopper = whenWaitingForTheStandby(pid, [&] { return stopped = server.stop(why); });
    EXPECT_EQ(tr().commit(), -1);
    stopper.join();
    server.resume();
    ASSERT_TRUE(stopped.load()) << why;
    EXPECT_TRUE(gone(pid));
    EXPECT_EQ(stored(), "1=stored");
    EXPECT_EQ(tr().SQLErrText, rt::sql::commitAnswerLostText());
    EXPECT_EQ(tr().failure(), Transaction::Failure::NotKnown);
    // Learnt before the next change: stored. That change does not go (the
    // edits of the save told "not known" may still be pending), the one
    // after it does.
    EXPECT_TRUE(tr().outcomePending());
    EXPECT_EQ(insert(2, "next"), -1);
    EXPECT_EQ(tr().SQLErrText, rt::sql::earlierSaveStoredText());
    EXPECT_EQ(tr().failure(), Transaction::Failure::EarlierStored);
    EXPECT_FALSE(tr().outcomePending());
    ASSERT_EQ(insert(2, "next"), 0) << s(tr().SQLErrText);
    EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(stored(), "1=stored,2=next");
}

// The server ends the session while it has the COMMIT (its administrator,
// a restart), after it stored the transaction: the answer never comes. The
// statements are not sent again on a new connection (they would be stored
// twice): the server is asked, and says the transaction was stored, so
// the COMMIT succeeded.
TEST_P(OwnServerTest, ACommitWhoseSessionEndsWhileTheServerHasItIsLearntStoredOnce)
{
    ddl("CREATE TABLE rc_log (v varchar(20))");
    // a DISCONNECT commits too
    for (const bool atDisconnect : {false, true}) {
        SCOPED_TRACE(atDisconnect ? "DISCONNECT" : "COMMIT");
        const StandbyAtCommit standby(*this);
        if (!standby.why.isEmpty())
            GTEST_SKIP() << s(standby.why);
        ASSERT_EQ(execute(tr(), "INSERT INTO rc_log (v) VALUES ('once')"), 0) << s(tr().SQLErrText);
        long pid = 0;
        ASSERT_EQ(selectInto(tr(), "SELECT pg_backend_pid()", {}, {pid}), 0);
        std::thread ender = whenWaitingForTheStandby(pid, [&] {
            endServerProcess(pid);
            return true;
        });
        EXPECT_EQ(atDisconnect ? tr().disconnect() : tr().commit(), 0) << s(tr().SQLErrText);
        ender.join();
        EXPECT_EQ(tr().failure(), Transaction::Failure::None);
        EXPECT_FALSE(tr().outcomePending());
        if (atDisconnect) {
            ASSERT_EQ(tr().connect(), 0) << s(tr().SQLErrText);
        }
        long n = 0;
        ASSERT_EQ(selectInto(tr(), "SELECT count(*) FROM rc_log", {}, {n}), 0) << s(tr().SQLErrText);
        EXPECT_EQ(n, atDisconnect ? 2 : 1);
    }
    ASSERT_EQ(insert(1, "next"), 0) << s(tr().SQLErrText);
    EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(stored(), "1=next");
}

// A COMMIT whose answer is lost on the way (a link that carries the COMMIT
// to the server and cuts before the answer comes back, or cuts with the
// COMMIT still on its way): nothing is sent again, and the server is asked
// on a connection of its own what became of the transaction. Stored: the
// COMMIT succeeded, the rows are there once. Taken back: nothing stored,
// and the save may go again. The server not reachable to ask: whether it
// was stored is said to be unknown, and no change goes until it is learnt
// (each one asks again); once learnt stored, the next change is refused
// once, saying so; once learnt taken back, the next change goes.
TEST_P(LostServerTest, TheOutcomeOfACommitWhoseAnswerIsLostIsLearntFromTheServer)
{
    const auto link = rt::test::linkToTestServer();
    ASSERT_TRUE(link);
    using At = rt::test::PgProxy::AtCommit;
    using F = Transaction::Failure;
    const struct {
        const char *what;
        At at;
        bool unreachable;      // the server cannot be reached to ask
        int rc;
        F failure;
        QString text;
        const char *stored;
    } cases[] = {
        {"stored, the answer lost", At::AnswerSwallowed, false, 0, F::None, QString(), "1=once"},
        {"the COMMIT lost on its way", At::NeverArrives, false, -1, F::NothingStored, rt::sql::commitTakenBackText(), ""},
        {"stored, the server not reachable", At::AnswerSwallowed, true, -1, F::NotKnown, rt::sql::commitConnectionLostText(),
         "1=once"},
        {"taken back, the server not reachable", At::NeverArrives, true, -1, F::NotKnown, rt::sql::commitConnectionLostText(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(execute(tr(), "DELETE FROM rc_item"), -1) << s(tr().SQLErrText);
        ASSERT_EQ(tr().commit(), 0);
        Transaction a;
        db->configure(a);
        a.ServerName = link->serverName();
        ASSERT_EQ(a.connect(), 0) << s(a.SQLErrText);
        ASSERT_EQ(execute(a, "INSERT INTO rc_item (id, v) VALUES (1, 'once')"), 0) << s(a.SQLErrText);
        link->atCommit(c.at);
        link->refuse(c.unreachable);
        EXPECT_EQ(a.commit(), c.rc) << s(a.SQLErrText);
        EXPECT_TRUE(link->commitBroken());
        EXPECT_EQ(a.failure(), c.failure);
        EXPECT_TRUE(a.SQLErrText.startsWith(c.text)) << s(a.SQLErrText);
        EXPECT_EQ(stored(), c.stored);
        EXPECT_EQ(a.outcomePending(), c.unreachable);
        if (c.unreachable) {
            // no change while it is not known
            EXPECT_EQ(execute(a, "INSERT INTO rc_item (id, v) VALUES (2, 'later')"), -1);
            EXPECT_EQ(a.SQLErrText, rt::sql::earlierSaveNotKnownText());
            EXPECT_EQ(a.failure(), F::NotKnown);
            EXPECT_TRUE(a.outcomePending());
            link->refuse(false);
            const bool wasStored = QLatin1String(c.stored) == QLatin1String("1=once");
            const long rc = execute(a, "INSERT INTO rc_item (id, v) VALUES (2, 'later')");
            EXPECT_FALSE(a.outcomePending());
            if (wasStored) {
                EXPECT_EQ(rc, -1);
                EXPECT_EQ(a.SQLErrText, rt::sql::earlierSaveStoredText());
                ASSERT_EQ(execute(a, "INSERT INTO rc_item (id, v) VALUES (2, 'later')"), 0) << s(a.SQLErrText);
            } else {
                EXPECT_EQ(rc, 0) << s(a.SQLErrText);
            }
            EXPECT_EQ(a.commit(), 0) << s(a.SQLErrText);
            EXPECT_EQ(stored(), wasStored ? "1=once,2=later" : "2=later");
        } else {
            // the next save goes on a new connection
            ASSERT_EQ(execute(a, "INSERT INTO rc_item (id, v) VALUES (2, 'later')"), 0) << s(a.SQLErrText);
            EXPECT_EQ(a.commit(), 0) << s(a.SQLErrText);
            EXPECT_EQ(stored(), QString(c.stored).isEmpty() ? "2=later" : "1=once,2=later");
        }
    }
}

// The link cut on the program's side while the server process holds the
// transaction and a lock of the table (it does not learn of the cut): the
// save fails saying that nothing was stored, and the process is ended
// before the save goes again, so that its lock does not stop it.
TEST_P(LostServerTest, AServerProcessLeftHoldingALockIsEndedBeforeTheNextSave)
{
    const auto link = rt::test::linkToTestServer();
    ASSERT_TRUE(link);
    Transaction a;
    db->configure(a);
    a.ServerName = link->serverName();
    ASSERT_EQ(a.connect(), 0) << s(a.SQLErrText);
    ASSERT_EQ(executeImmediate(a, "LOCK TABLE rc_item IN SHARE ROW EXCLUSIVE MODE"), 0) << s(a.SQLErrText);
    ASSERT_EQ(execute(a, "INSERT INTO rc_item (id, v) VALUES (1, 'lost')"), 0) << s(a.SQLErrText);
    long pid = 0;
    ASSERT_EQ(selectInto(a, "SELECT pg_backend_pid()", {}, {pid}), 0);
    link->cutProgramSide();
    EXPECT_EQ(execute(a, "INSERT INTO rc_item (id, v) VALUES (2, 'lost')"), -1);
    EXPECT_EQ(a.SQLErrText, rt::sql::workLostText());
    EXPECT_EQ(a.failure(), Transaction::Failure::NothingStored);
    EXPECT_EQ(a.rollback(), 0) << s(a.SQLErrText);
    // the save again: its lock is had at once (waited for no longer than
    // a busy machine needs, where the left process would hold it for ever)
    ASSERT_EQ(executeImmediate(a, "SET LOCAL lock_timeout = 20000"), 0) << s(a.SQLErrText);
    EXPECT_EQ(executeImmediate(a, "LOCK TABLE rc_item IN SHARE ROW EXCLUSIVE MODE"), 0) << s(a.SQLErrText);
    ASSERT_EQ(execute(a, "INSERT INTO rc_item (id, v) VALUES (1, 'again')"), 0) << s(a.SQLErrText);
    EXPECT_EQ(a.commit(), 0) << s(a.SQLErrText);
    EXPECT_EQ(stored(), "1=again");
    long alive = 1;
    for (int i = 0; i < 250 && alive != 0; ++i) {
        ASSERT_EQ(selectInto(tr(), "SELECT count(*) FROM pg_stat_activity WHERE pid = :pid", {qlonglong(pid)}, {alive}), 0);
        if (alive != 0)
            QThread::msleep(20);
    }
    EXPECT_EQ(alive, 0);
}

// A statement sent as text (one the server cannot prepare) meets a lost
// connection as the first statement of its transaction: it goes once more
// as text on a new connection, and the save after it is stored.
TEST_P(LostServerTest, AStatementSentAsTextFirstInItsTransactionGoesOnANewConnection)
{
    dropConnection();
    EXPECT_EQ(executeImmediate(tr(), "LOCK TABLE rc_item IN SHARE ROW EXCLUSIVE MODE"), 0) << s(tr().SQLErrText);
    EXPECT_EQ(insert(3, "c"), 0) << s(tr().SQLErrText);
    EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(tr().reconnects(), 1);
    EXPECT_EQ(stored(), "3=c");
}

// The server itself stopped and started again between two saves. The test
// restarts the server only when the run says how (VARN_TEST_PG_RESTART, a
// command that restarts the test server and waits for it).
TEST_P(LostServerTest, ServerRestartedBetweenTwoSaves)
{
    const QString restart = qEnvironmentVariable("VARN_TEST_PG_RESTART");
    if (restart.isEmpty())
        GTEST_SKIP() << "VARN_TEST_PG_RESTART not set: this run may not restart its PostgreSQL server";
    ASSERT_EQ(insert(1, "before"), 0);
    ASSERT_EQ(tr().commit(), 0);
    QProcess p;
    p.start("/bin/sh", {"-c", restart});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << s(QString::fromLocal8Bit(p.readAllStandardError()));
    EXPECT_EQ(insert(2, "after"), 0) << s(tr().SQLErrText);
    EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(stored(), "1=before,2=after");
}

// A server that ends the session while a statement of a save runs (its
// administrator ends the process): the statement's error is the server's
// last word, the close comes a moment later. The connection is found lost:
// as the first statement of its transaction the statement goes once more
// on a new connection; after a statement that wrote, it fails saying that
// nothing was stored. Prepared or sent as text the same.
TEST_P(LostServerTest, ASessionEndedWhileAStatementRunsIsALostConnection)
{
    ddl("CREATE SEQUENCE rc_once");
    // the first run of each ends its own session, a second goes through
    const struct {
        const char *what;
        bool text;
        bool first;
        const char *sql;
    } cases[] = {
        {"prepared, first", false, true,
         "UPDATE rc_item SET v = 'b' WHERE id = 1 AND (nextval('rc_once') % 2 = 0 OR pg_terminate_backend(pg_backend_pid()))"},
        {"as text, first", true, true,
         "UPDATE rc_item SET v = 'c' WHERE id = 1 AND (nextval('rc_once') % 2 = 0 OR pg_terminate_backend(pg_backend_pid()))"},
        {"prepared, after a row", false, false,
         "UPDATE rc_item SET v = 'd' WHERE id = 1 AND (nextval('rc_once') % 2 = 0 OR pg_terminate_backend(pg_backend_pid()))"},
        {"as text, after a row", true, false,
         "UPDATE rc_item SET v = 'e' WHERE id = 1 AND (nextval('rc_once') % 2 = 0 OR pg_terminate_backend(pg_backend_pid()))"},
    };
    ASSERT_EQ(insert(1, "a"), 0);
    ASSERT_EQ(tr().commit(), 0);
    int reconnects = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.first) {
            ASSERT_EQ(insert(9, "before"), 0);
        }
        const long rc = c.text ? executeImmediate(tr(), c.sql) : execute(tr(), c.sql, {});
        if (c.first) {
            EXPECT_EQ(rc, 0) << s(tr().SQLErrText);
            EXPECT_EQ(tr().reconnects(), ++reconnects);
            EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(tr().SQLErrText, rt::sql::workLostText());
            EXPECT_EQ(tr().rollback(), 0);
            ++reconnects;
            // (the lost statement took the sequence's odd turn alone)
            ASSERT_EQ(executeImmediate(tr(), "SELECT nextval('rc_once')"), 0) << s(tr().SQLErrText);
        }
    }
    EXPECT_EQ(stored(), "1=c");
}

// A SELECT whose rows still come, inside an open transaction, when the
// connection is checked for a loss (which reads what has come): the check
// takes nothing from the rows, and the transaction's statements are stored.
TEST_P(LostServerTest, RowsStillComingWhenTheConnectionIsCheckedAreKeptInOrder)
{
    for (int id = 1; id <= 3; ++id)
        ASSERT_EQ(insert(id, QString::number(id)), 0);
    ASSERT_EQ(tr().commit(), 0);
    ASSERT_EQ(insert(4, "4"), 0);
    QSqlQuery q(tr().database());
    q.setForwardOnly(true);
    ASSERT_TRUE(tr().execQuery(q, "SELECT g FROM generate_series(1, 50000) AS g ORDER BY g")) << s(tr().SQLErrText);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    // a refused text is checked against a lost connection, and sends nothing
    QSqlQuery other(tr().database());
    EXPECT_FALSE(tr().prepare(other, "SELECT 1; SELECT 2"));
    int expected = 2, wrong = 0;
    while (q.next())
        wrong += q.value(0).toInt() != expected++;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(expected, 50001);
    q.finish();
    EXPECT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    EXPECT_EQ(stored(), "1=1,2=2,3=3,4=4");
}

} // namespace
