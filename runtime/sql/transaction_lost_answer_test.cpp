// The answer of a statement or COMMIT lost on the way: a change the server
// stores by itself (AutoCommit on) is never sent again when it may have
// been stored, and the outcome of a COMMIT still to learn is asked only of
// the server and database that had it.
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

using rt::Transaction;
using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

class LostAnswerTest : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        if (!isPg())
            GTEST_SKIP() << "the embedded database has no server to lose";
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QSqlQuery q(tr().database());
        // (no key: a row sent twice is stored twice)
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE la_log (v varchar(20))"))) << s(q.lastError().text());
        ASSERT_TRUE(testPgServer(server, why)) << s(why);
    }
    // The rows stored, read by a connection of its own.
    QString stored()
    {
        Transaction other;
        db->configure(other);
        if (other.connect() != 0)
            return "<no connection: " + other.SQLErrText + ">";
        QSqlQuery q(other.database());
        q.exec(QStringLiteral("SELECT v FROM la_log ORDER BY v"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out.join(u',');
    }
    // A transaction of the test's database through `link`.
    void connectThrough(Transaction &t, const rt::test::PgProxy &link)
    {
        db->configure(t);
        t.ServerName = link.serverName();
        ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
    }
    void endServerProcess(Transaction &t)
    {
        long pid = 0;
        ASSERT_EQ(selectInto(t, QStringLiteral("SELECT pg_backend_pid()"), {}, {pid}), 0);
        Transaction admin;
        db->configure(admin);
        ASSERT_EQ(admin.connect(), 0) << s(admin.SQLErrText);
        admin.AutoCommit = true;
        QVariant done;
        ASSERT_EQ(selectInto(admin, QStringLiteral("SELECT pg_terminate_backend(:pid)"), {qlonglong(pid)}, {done}), 0);
        for (long alive = 1, i = 0; alive != 0 && i < 250; ++i) {
            selectInto(admin, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = :pid"), {qlonglong(pid)}, {alive});
            if (alive != 0)
                QThread::msleep(20);
        }
    }
    rt::test::PgServer server;
    QString why;
};
VRT_ON_BOTH_ENGINES(LostAnswerTest);

// AutoCommit on: each change runs in a transaction of its own, committed
// at once. A change whose answer is lost on the way, or that is lost on
// its way, is not stored (its transaction has no COMMIT yet, and the server
// takes it back with the connection): it goes again on a new connection,
// and is stored once. So does a change meeting a connection the server had
// ended before it was sent, and a query. (A change whose COMMIT's answer
// is lost is learnt as any COMMIT's, see the tests of saving again.)
TEST_P(LostAnswerTest, AChangeWithAutoCommitWhoseAnswerIsLostIsStoredOnce)
{
    using At = rt::test::PgProxy::AtCommit;
    const struct {
        const char *what;
        At at;                 // at the statement
        bool endedBefore;      // the server ended the session before it
        bool query;            // a SELECT rather than an INSERT
        long rc;
        Transaction::Failure failure;
        const char *stored;
    } cases[] = {
        {"carried out, the answer lost", At::AnswerSwallowed, false, false, 0, Transaction::Failure::None, "once"},
        {"the change lost on its way", At::NeverArrives, false, false, 0, Transaction::Failure::None, "once"},
        {"the session ended before it was sent", At::Pass, true, false, 0, Transaction::Failure::None, "once"},
        {"a query whose answer is lost", At::AnswerSwallowed, false, true, 0, Transaction::Failure::None, ""},
    };
    rt::test::PgProxy link(server.host, server.port);
    ASSERT_TRUE(link.ok());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(executeImmediate(tr(), QStringLiteral("DELETE FROM la_log")), -1) << s(tr().SQLErrText);
        ASSERT_EQ(tr().commit(), 0);
        Transaction a;
        connectThrough(a, link);
        a.AutoCommit = true;
        if (c.endedBefore) {
            endServerProcess(a);
            // the program's side closed too, as a direct link would be:
            // otherwise the change would meet a link still open and its
            // outcome could rightly not be known
            for (int i = 0; i < 500 && link.openLinks() > 0; ++i)
                QThread::msleep(10);
            ASSERT_EQ(link.openLinks(), 0);
        }
        const std::string text = c.query ? "SELECT count(*) FROM la_log" : "INSERT INTO la_log";
        if (c.at != At::Pass)
            link.atStatement(c.at, text);
        long rc = 0;
        if (c.query) {
            QSqlQuery q(a.database());
            rc = a.execQuery(q, QStringLiteral("SELECT count(*) FROM la_log")) && q.next() ? 0 : -1;
        } else {
            rc = executeImmediate(a, QStringLiteral("INSERT INTO la_log (v) VALUES ('once')"));
        }
        EXPECT_EQ(rc, c.rc) << s(a.SQLErrText);
        EXPECT_EQ(a.failure(), c.failure);
        if (c.failure == Transaction::Failure::NotKnown) {
            EXPECT_EQ(a.SQLErrText, statementAnswerLostText());
        }
        EXPECT_EQ(stored(), QString::fromUtf8(c.stored));
        // the next change goes on a new connection, once
        ASSERT_EQ(executeImmediate(a, QStringLiteral("INSERT INTO la_log (v) VALUES ('next')")), 0) << s(a.SQLErrText);
        EXPECT_EQ(stored(), QString::fromUtf8(c.stored).isEmpty() ? QStringLiteral("next") : QStringLiteral("next,once"));
        a.disconnect();
        link.atCommit(At::Pass);
    }
    // What cannot run inside a transaction is sent as it is.
    Transaction v;
    connectThrough(v, link);
    v.AutoCommit = true;
    EXPECT_EQ(executeImmediate(v, QStringLiteral("VACUUM la_log")), 0) << s(v.SQLErrText);
    v.disconnect();
}

// A COMMIT whose answer is lost while its server cannot be reached is
// still to learn. Connected to another database meanwhile, no change goes
// there on a guess: the other database cannot tell what became of it, so
// the change is refused saying that the outcome on the former one is still
// not known. Back on the former one, the outcome is learnt there.
TEST_P(LostAnswerTest, AnOutcomeStillToLearnIsAskedOnlyOfItsOwnServerAndDatabase)
{
    rt::test::PgProxy link(server.host, server.port);
    ASSERT_TRUE(link.ok());
    Transaction a;
    connectThrough(a, link);
    ASSERT_EQ(execute(a, QStringLiteral("INSERT INTO la_log (v) VALUES ('once')")), 0) << s(a.SQLErrText);
    link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
    link.refuse(true);
    EXPECT_EQ(a.commit(), -1);
    EXPECT_EQ(a.failure(), Transaction::Failure::NotKnown);
    ASSERT_TRUE(a.outcomePending());
    EXPECT_EQ(stored(), QStringLiteral("once"));
    link.refuse(false);
    a.disconnect();
    // the cluster's own database, through the same link
    rt::test::ScratchDatabase::configure(a, Transaction::Engine::PostgreSQL, QStringLiteral("postgres"));
    a.ServerName = link.serverName();
    ASSERT_EQ(a.connect(), 0) << s(a.SQLErrText);
    EXPECT_EQ(executeImmediate(a, QStringLiteral("CREATE TEMPORARY TABLE la_here (v integer)")), -1);
    EXPECT_EQ(a.SQLErrText, earlierSaveElsewhereText());
    EXPECT_EQ(a.failure(), Transaction::Failure::NotKnown);
    EXPECT_TRUE(a.outcomePending());
    a.disconnect();
    // back where it was committed
    connectThrough(a, link);
    EXPECT_EQ(execute(a, QStringLiteral("INSERT INTO la_log (v) VALUES ('later')")), -1);
    EXPECT_EQ(a.failure(), Transaction::Failure::EarlierStored) << s(a.SQLErrText);
    EXPECT_FALSE(a.outcomePending());
    ASSERT_EQ(execute(a, QStringLiteral("INSERT INTO la_log (v) VALUES ('later')")), 0) << s(a.SQLErrText);
    EXPECT_EQ(a.commit(), 0) << s(a.SQLErrText);
    EXPECT_EQ(stored(), QStringLiteral("later,once"));
}

} // namespace
