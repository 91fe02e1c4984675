// The marks saves leave before their COMMIT: the table made by whichever
// workstation connects first (several at once too), left alone by an
// account that may not make or write it (its saves go on without marks),
// and kept small.
#include "runtime/sql/failover_test_support.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/savemark.h"
#include "runtime/sql/statementtimeout.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <thread>
#include <vector>

using rt::Transaction;
using rt::test::s;
using rt::test::textOf;

namespace {

class SaveMarks : public ::testing::Test, protected rt::test::FailoverCluster {
protected:
    void SetUp() override
    {
        start();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(makeTables());
    }
    PGconn *open(const char *user = "varn") const
    {
        const QByteArray info = QStringLiteral("host=127.0.0.1 port=%1 dbname=varn user=%2 password=x")
                                    .arg(cluster.port())
                                    .arg(QLatin1String(user))
                                    .toUtf8();
        return PQconnectdb(info.constData());
    }
    // One value of `sql` in database varn as `user`; "<error>" when refused.
    QString ask(const char *sql, const char *user = "varn") const
    {
        PGconn *c = open(user);
        PGresult *r = PQexec(c, sql);
        QString v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                  : PQresultStatus(r) == PGRES_COMMAND_OK                       ? QString()
                                                                                : QStringLiteral("<error>");
        PQclear(r);
        PQfinish(c);
        return v;
    }
    QString marks() const { return ask("SELECT count(*) FROM varn_save_mark"); }
    // A save of 'B' through `link`, stored, its COMMIT's answer lost and the
    // server out of reach through `link` until it lets connections through
    // again: its outcome still to learn. With `beforeTheSave`, that run by
    // the administrator once the workstation has connected.
    void storedWhileItsAnswerIsLost(Transaction &t, rt::test::PgProxy &link, const char *beforeTheSave = nullptr)
    {
        configure(t, link.serverName());
        ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
        if (beforeTheSave)
            ASSERT_EQ(ask(beforeTheSave, "postgres"), QString());
        t.AutoCommit = false;
        ASSERT_NE(rt::sql::execute(t, QStringLiteral("INSERT INTO fo_log VALUES ('B')")), -1) << s(t.SQLErrText);
        link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
        link.refuse(true);
        EXPECT_EQ(t.commit(), -1);
        ASSERT_TRUE(t.outcomePending()) << s(t.SQLErrText);
        ASSERT_EQ(logged(), QStringLiteral("B"));
    }
};

// Workstations that connect at the same moment to a database without the
// table: each of them finds it made, by itself or by another one.
TEST_F(SaveMarks, WorkstationsConnectingAtOnceAllFindTheTableMade)
{
    constexpr int kWorkstations = 8;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(ask("DROP TABLE IF EXISTS varn_save_mark"), QString());
        std::vector<PGconn *> connections;
        for (int i = 0; i < kWorkstations; ++i) {
            connections.push_back(open());
            ASSERT_EQ(PQstatus(connections.back()), CONNECTION_OK);
        }
        std::latch go(kWorkstations);
        std::vector<int> ready(kWorkstations, -1);
        std::vector<std::thread> threads;
        for (int i = 0; i < kWorkstations; ++i)
            threads.emplace_back([&, i] {
                go.arrive_and_wait();
                ready[i] = rt::sql::prepareSaveMarks(connections[i]) ? 1 : 0;
            });
        for (std::thread &t : threads)
            t.join();
        for (int i = 0; i < kWorkstations; ++i) {
            EXPECT_EQ(ready[i], 1) << "workstation " << i;
            // and the connection is fit for work (no transaction left open)
            EXPECT_EQ(PQtransactionStatus(connections[i]), PQTRANS_IDLE);
            PQfinish(connections[i]);
        }
    }
    // A save then leaves its mark, and the table holds nothing else.
    Transaction t;
    configure(t, direct());
    ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
    t.AutoCommit = false;
    ASSERT_NE(rt::sql::execute(t, QStringLiteral("INSERT INTO fo_log VALUES ('A')")), -1) << s(t.SQLErrText);
    ASSERT_EQ(t.commit(), 0) << s(t.SQLErrText);
    // (reading alone leaves none)
    textOf(t, QStringLiteral("SELECT v FROM fo_log"));
    ASSERT_EQ(t.commit(), 0) << s(t.SQLErrText);
    t.disconnect();
    EXPECT_EQ(marks(), QStringLiteral("1"));
}

// An account that may not make the table, or may not write it: its saves
// go on as without marks, the outcome of a lost COMMIT learnt by its
// transaction's number alone, and nothing is made or written for it.
TEST_F(SaveMarks, AnAccountWithoutTheRightSavesWithoutMarks)
{
    std::string why;
    ASSERT_TRUE(cluster.psql(QStringLiteral("CREATE ROLE clerk LOGIN PASSWORD 'x'"), why)) << why;
    ASSERT_EQ(ask("GRANT SELECT, INSERT ON fo_log TO clerk"), QString());
    struct Case {
        const char *name;
        const char *before;   // as the database's owner
        QString marks;        // what the table then holds: "<error>" for no table
    };
    for (const Case &c : {Case{"no right to make the table", "DROP TABLE IF EXISTS varn_save_mark", QStringLiteral("<error>")},
                          Case{"the table there, no right to write it", "DROP TABLE IF EXISTS varn_save_mark; CREATE TABLE varn_save_mark (token varchar(40) PRIMARY KEY, "
                                                                         "saved_at timestamp NOT NULL DEFAULT now())",
                               QStringLiteral("0")}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ask(c.before), QString());
        rt::test::PgProxy link(QStringLiteral("127.0.0.1"), cluster.port());
        ASSERT_TRUE(link.ok());
        Transaction t;
        configure(t, link.serverName());
        t.LogID = QStringLiteral("clerk");
        ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
        t.AutoCommit = false;
        ASSERT_NE(rt::sql::execute(t, QStringLiteral("INSERT INTO fo_log VALUES ('A')")), -1) << s(t.SQLErrText);
        ASSERT_EQ(t.commit(), 0) << s(t.SQLErrText);
        // a COMMIT whose answer is lost: learnt stored all the same
        ASSERT_NE(rt::sql::execute(t, QStringLiteral("INSERT INTO fo_log VALUES ('B')")), -1) << s(t.SQLErrText);
        link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
        EXPECT_EQ(t.commit(), 0) << s(t.SQLErrText);
        EXPECT_TRUE(link.commitBroken());
        EXPECT_FALSE(t.outcomePending());
        t.disconnect();
        EXPECT_EQ(marks(), c.marks);
        EXPECT_EQ(logged(), QStringLiteral("A,B"));
        ASSERT_EQ(ask("DELETE FROM fo_log"), QString());
    }
}

// Marks older than thirty days are removed as workstations connect; newer
// ones stay (an outcome may still be learnt from them).
TEST_F(SaveMarks, OldMarksAreRemovedAsWorkstationsConnect)
{
    Transaction t;
    configure(t, direct());
    ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
    t.disconnect();
    ASSERT_EQ(ask("INSERT INTO varn_save_mark SELECT 'old' || i, now() - interval '31 days' FROM generate_series(1, 150) i"), QString());
    ASSERT_EQ(ask("INSERT INTO varn_save_mark SELECT 'new' || i, now() - interval '29 days' FROM generate_series(1, 5) i"), QString());
    // (a few at a time: a connection never takes long over them)
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
        t.disconnect();
    }
    EXPECT_EQ(ask("SELECT count(*) FROM varn_save_mark WHERE token LIKE 'old%'"), QStringLiteral("0"));
    EXPECT_EQ(ask("SELECT count(*) FROM varn_save_mark WHERE token LIKE 'new%'"), QStringLiteral("5"));
}


// A COMMIT whose answer is lost while the server cannot be asked, its
// outcome learnt later: the marks table emptied in between (an
// administrator, a tool that empties every table) never turns a stored
// save into one taken back, which the caller would send again. The run of
// the server that had the COMMIT still tells by the number; a server
// started again since says "committed" without the mark: not known, and
// never to be known.
TEST_F(SaveMarks, AStoredSaveIsNeverLearntTakenBackWhenItsMarkIsGone)
{
    for (const bool restarted : {false, true}) {
        for (const char *emptied : {"TRUNCATE varn_save_mark", "DELETE FROM varn_save_mark"}) {
            SCOPED_TRACE(emptied);
            SCOPED_TRACE(restarted ? "the server started again" : "the same run of the server");
            rt::test::PgProxy link(QStringLiteral("127.0.0.1"), cluster.port());
            ASSERT_TRUE(link.ok());
            Transaction t;
            ASSERT_NO_FATAL_FAILURE(storedWhileItsAnswerIsLost(t, link));
            ASSERT_EQ(ask(emptied), QString());
            if (restarted) {
                std::string why;
                ASSERT_TRUE(cluster.restart(why)) << why;
            }
            link.refuse(false);
            const bool mayGoOn = t.learnPending();
            // stored: never "taken back, send it again"
            EXPECT_FALSE(mayGoOn) << s(t.SQLErrText);
            EXPECT_EQ(t.failure(), restarted ? Transaction::Failure::NotKnown : Transaction::Failure::EarlierStored) << s(t.SQLErrText);
            // said as what it is: it can never be learnt, and what to do then
            EXPECT_EQ(t.SQLErrText, restarted ? rt::sql::earlierSaveCannotTellText() : rt::sql::earlierSaveStoredText());
            EXPECT_EQ(t.outcomePending(), restarted);
            t.disconnect();
            EXPECT_EQ(logged(), QStringLiteral("B"));
            ASSERT_EQ(ask("DELETE FROM fo_log"), QString());
        }
    }
}

// The marks table removed (an administrator, a tool that drops what it
// does not know) while a COMMIT's outcome is still to learn: the mark is
// gone with it. The server run that had the COMMIT still tells by the
// transaction's number, whether the table was made again since or not; a
// server started again since cannot, and the save says that it never can,
// and what to do, instead of asking to try again.
TEST_F(SaveMarks, AnOutcomeIsLearntOrSaidUnknowableWhenTheMarksTableIsRemoved)
{
    struct Case {
        const char *name;
        bool madeAgain;       // another workstation connects and makes it again
        bool serverStarted;   // the server crashed and was started again
        Transaction::Failure failure;
        QString (*text)();
    };
    for (const Case &c : {Case{"removed", false, false, Transaction::Failure::EarlierStored, rt::sql::earlierSaveStoredText},
                          Case{"removed and made again", true, false, Transaction::Failure::EarlierStored, rt::sql::earlierSaveStoredText},
                          Case{"removed, the server started again", false, true, Transaction::Failure::NotKnown,
                               rt::sql::earlierSaveMarksGoneText}}) {
        SCOPED_TRACE(c.name);
        rt::test::PgProxy link(QStringLiteral("127.0.0.1"), cluster.port());
        ASSERT_TRUE(link.ok());
        Transaction t;
        ASSERT_NO_FATAL_FAILURE(storedWhileItsAnswerIsLost(t, link));
        ASSERT_EQ(ask("DROP TABLE varn_save_mark"), QString());
        if (c.madeAgain) {
            Transaction other;
            configure(other, direct());
            ASSERT_EQ(other.connect(), 0) << s(other.SQLErrText);
            other.disconnect();
            ASSERT_EQ(marks(), QStringLiteral("0"));
        }
        if (c.serverStarted) {
            std::string why;
            ASSERT_TRUE(cluster.replaceBy(rt::test::PrivateCluster::Copy::SameServer, QString(), why)) << why;
        }
        link.refuse(false);
        EXPECT_FALSE(t.learnPending());
        EXPECT_EQ(t.failure(), c.failure) << s(t.SQLErrText);
        EXPECT_EQ(t.SQLErrText, c.text());
        EXPECT_EQ(t.outcomePending(), c.failure == Transaction::Failure::NotKnown);
        t.disconnect();
        EXPECT_EQ(logged(), QStringLiteral("B"));
        ASSERT_EQ(ask("DELETE FROM fo_log"), QString());
    }
}

// The account's right to the marks taken away by an administrator, before
// a save or between its lost COMMIT and the learning. Refused before it,
// the save goes without its mark and its number tells on the server run
// that had it. Refused after it, the mark cannot be read: the run that had
// the COMMIT still tells by the number; a server started again since
// cannot, and the save says why and what the administrator is to do
// (never to check a network that answers), and learns it once the right
// is given back.
TEST_F(SaveMarks, AnOutcomeIsLearntOrSaidWhyNotWhenTheMarksMayNotBeRead)
{
    struct Case {
        const char *name;
        bool beforeTheSave;   // taken away before the save, else after it
        bool serverStarted;   // the server crashed and was started again
        Transaction::Failure failure;
        QString (*text)();
    };
    for (const Case &c : {Case{"taken away before the save", true, false, Transaction::Failure::EarlierStored, rt::sql::earlierSaveStoredText},
                          Case{"taken away after the save", false, false, Transaction::Failure::EarlierStored, rt::sql::earlierSaveStoredText},
                          Case{"taken away after the save, the server started again", false, true, Transaction::Failure::NotKnown,
                               rt::sql::earlierSaveMarksDeniedText}}) {
        SCOPED_TRACE(c.name);
        rt::test::PgProxy link(QStringLiteral("127.0.0.1"), cluster.port());
        ASSERT_TRUE(link.ok());
        ASSERT_EQ(ask("DELETE FROM varn_save_mark"), QString());
        Transaction t;
        ASSERT_NO_FATAL_FAILURE(storedWhileItsAnswerIsLost(t, link, c.beforeTheSave ? "REVOKE ALL ON varn_save_mark FROM varn" : nullptr));
        if (!c.beforeTheSave)
            ASSERT_EQ(ask("REVOKE ALL ON varn_save_mark FROM varn", "postgres"), QString());
        if (c.serverStarted) {
            std::string why;
            ASSERT_TRUE(cluster.replaceBy(rt::test::PrivateCluster::Copy::SameServer, QString(), why)) << why;
        }
        link.refuse(false);
        EXPECT_FALSE(t.learnPending());
        EXPECT_EQ(t.failure(), c.failure) << s(t.SQLErrText);
        EXPECT_EQ(t.SQLErrText, c.text());
        EXPECT_EQ(t.outcomePending(), c.failure == Transaction::Failure::NotKnown);
        ASSERT_EQ(ask("GRANT SELECT, INSERT, DELETE ON varn_save_mark TO varn", "postgres"), QString());
        if (t.outcomePending()) {
            // the right given back: learnt from the mark after all
            EXPECT_FALSE(t.learnPending());
            EXPECT_EQ(t.failure(), Transaction::Failure::EarlierStored) << s(t.SQLErrText);
            EXPECT_FALSE(t.outcomePending());
        }
        t.disconnect();
        EXPECT_EQ(logged(), QStringLiteral("B"));
        EXPECT_EQ(marks(), c.beforeTheSave ? QStringLiteral("0") : QStringLiteral("1"));
        ASSERT_EQ(ask("DELETE FROM fo_log; DELETE FROM varn_save_mark", "postgres"), QString());
    }
}

// Between a stored save's lost COMMIT and its learning, the server's run
// changes or seems to (another session resets the archiver's statistics,
// the server is stopped cleanly and started again), or the marks table is
// renamed: the mark tells where it is read; where it is not, the number
// is believed only from the run that had the COMMIT, and the save says it
// cannot be learnt, truly.
TEST_F(SaveMarks, AStoredSaveIsLearntFromItsMarkAcrossRunsOfTheServer)
{
    struct Case {
        const char *name;
        const char *between;   // run by the administrator in database varn
        bool restarted;        // the server stopped cleanly and started again
        Transaction::Failure failure;
        QString (*text)();
    };
    for (const Case &c : {Case{"archiver statistics reset", "SELECT pg_stat_reset_shared('archiver')", false, Transaction::Failure::EarlierStored,
                               rt::sql::earlierSaveStoredText},
                          Case{"stopped cleanly and started again", nullptr, true, Transaction::Failure::EarlierStored,
                               rt::sql::earlierSaveStoredText},
                          Case{"marks renamed", "ALTER TABLE varn_save_mark RENAME TO varn_save_mark_old", false, Transaction::Failure::EarlierStored,
                               rt::sql::earlierSaveStoredText},
                          Case{"marks renamed, statistics reset", "ALTER TABLE varn_save_mark RENAME TO varn_save_mark_old; "
                               "SELECT pg_stat_reset_shared('archiver')", false, Transaction::Failure::NotKnown, rt::sql::earlierSaveMarksGoneText}}) {
        SCOPED_TRACE(c.name);
        rt::test::PgProxy link(QStringLiteral("127.0.0.1"), cluster.port());
        ASSERT_TRUE(link.ok());
        Transaction t;
        ASSERT_NO_FATAL_FAILURE(storedWhileItsAnswerIsLost(t, link));
        if (c.between)
            ASSERT_NE(ask(c.between, "postgres"), QStringLiteral("<error>"));
        if (c.restarted) {
            std::string why;
            ASSERT_TRUE(cluster.restart(why)) << why;
        }
        link.refuse(false);
        EXPECT_FALSE(t.learnPending());
        EXPECT_EQ(t.failure(), c.failure) << s(t.SQLErrText);
        EXPECT_EQ(t.SQLErrText, c.text());
        EXPECT_EQ(t.outcomePending(), c.failure == Transaction::Failure::NotKnown);
        t.disconnect();
        EXPECT_EQ(logged(), QStringLiteral("B"));
        ASSERT_EQ(ask("DELETE FROM fo_log; DROP TABLE IF EXISTS varn_save_mark_old", "postgres"), QString());
    }
}

// Two workstations whose COMMIT answers are lost before either learns, one
// with its mark, one of an account that may not write the marks (saved
// without one): each learns its own save, on the run that had them.
TEST_F(SaveMarks, TwoWorkstationsLosingTheirCommitsAtOnceEachLearnTheirOwn)
{
    ASSERT_EQ(ask("CREATE ROLE other LOGIN PASSWORD 'x'; GRANT ALL ON fo_log TO other", "postgres"), QString());
    rt::test::PgProxy linkA(QStringLiteral("127.0.0.1"), cluster.port()), linkB(QStringLiteral("127.0.0.1"), cluster.port());
    ASSERT_TRUE(linkA.ok() && linkB.ok());
    Transaction a, b;
    configure(a, linkA.serverName());
    configure(b, linkB.serverName());
    b.LogID = QStringLiteral("other");
    ASSERT_EQ(a.connect(), 0) << s(a.SQLErrText);
    ASSERT_EQ(b.connect(), 0) << s(b.SQLErrText);
    a.AutoCommit = b.AutoCommit = false;
    ASSERT_NE(rt::sql::execute(a, QStringLiteral("INSERT INTO fo_log VALUES ('A')")), -1) << s(a.SQLErrText);
    ASSERT_NE(rt::sql::execute(b, QStringLiteral("INSERT INTO fo_log VALUES ('B')")), -1) << s(b.SQLErrText);
    for (rt::test::PgProxy *link : {&linkA, &linkB}) {
        link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
        link->refuse(true);
    }
    // (each on the thread its connection was made on)
    EXPECT_EQ(a.commit(), -1);
    EXPECT_EQ(b.commit(), -1);
    ASSERT_TRUE(a.outcomePending()) << s(a.SQLErrText);
    ASSERT_TRUE(b.outcomePending()) << s(b.SQLErrText);
    ASSERT_EQ(logged(), QStringLiteral("A,B"));
    for (rt::test::PgProxy *link : {&linkA, &linkB})
        link->refuse(false);
    for (Transaction *t : {&a, &b}) {
        EXPECT_FALSE(t->learnPending());
        EXPECT_EQ(t->failure(), Transaction::Failure::EarlierStored) << s(t->SQLErrText);
        EXPECT_FALSE(t->outcomePending());
        t->disconnect();
    }
    EXPECT_EQ(logged(), QStringLiteral("A,B"));
}

// An administrator holding the marks table locked (LOCK TABLE, a VACUUM
// FULL of it): the holder commits only once the program is done, or once
// it gives up (`bound`). `done` is set by the program's side.
class MarksLocked {
public:
    MarksLocked(PGconn *admin, std::atomic<bool> &done) : m_admin(admin)
    {
        PQclear(PQexec(m_admin, "BEGIN; LOCK TABLE varn_save_mark IN ACCESS EXCLUSIVE MODE"));
        m_thread = std::thread([this, &done] {
            // a generous bound on a wait that must not be forever
            for (int i = 0; i < 12000 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            m_heldToTheEnd = done.load();
            PQclear(PQexec(m_admin, "COMMIT"));
        });
    }
    ~MarksLocked()
    {
        if (m_thread.joinable())
            m_thread.join();
        PQfinish(m_admin);
    }
    // Whether the program was done while the lock was still held.
    bool heldToTheEnd()
    {
        m_thread.join();
        return m_heldToTheEnd;
    }

private:
    PGconn *m_admin;
    std::thread m_thread;
    std::atomic<bool> m_heldToTheEnd{false};
};

// A save while an administrator holds the marks table locked: it goes on
// without its mark once the wait is given up, stored and said stored, the
// lock still held.
TEST_F(SaveMarks, ASaveWhileTheMarksAreLockedIsStoredAndSaidStored)
{
    Transaction t;
    configure(t, direct());
    ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
    t.AutoCommit = false;
    ASSERT_NE(rt::sql::execute(t, QStringLiteral("INSERT INTO fo_log VALUES ('A')")), -1) << s(t.SQLErrText);
    std::atomic<bool> done{false};
    MarksLocked lock(open(), done);
    const int rc = t.commit();
    done = true;
    EXPECT_TRUE(lock.heldToTheEnd());
    EXPECT_EQ(rc, 0) << s(t.SQLErrText);
    EXPECT_FALSE(t.outcomePending());
    EXPECT_EQ(logged(), QStringLiteral("A"));
}

// A workstation that connects while an administrator holds the marks
// table locked: its connection is made (saves going on without marks) or
// refused with a word, never left waiting for the lock.
TEST_F(SaveMarks, AWorkstationConnectsWhileTheMarksAreLocked)
{
    {
        Transaction first;
        configure(first, direct());
        ASSERT_EQ(first.connect(), 0) << s(first.SQLErrText);
        first.disconnect();
    }
    std::atomic<bool> done{false};
    MarksLocked lock(open(), done);
    Transaction t;
    configure(t, direct());
    const int rc = t.connect();
    done = true;
    EXPECT_TRUE(lock.heldToTheEnd()) << "the connection waited for the lock to end";
    if (rc == 0) {
        t.AutoCommit = false;
        ASSERT_NE(rt::sql::execute(t, QStringLiteral("INSERT INTO fo_log VALUES ('A')")), -1) << s(t.SQLErrText);
        EXPECT_EQ(t.commit(), 0) << s(t.SQLErrText);
        EXPECT_EQ(logged(), QStringLiteral("A"));
    } else {
        EXPECT_FALSE(t.SQLErrText.isEmpty());
    }
}

} // namespace
