// A COMMIT whose answer is lost, and then the server taken over by a copy
// of it (a standby taken up at the same address): the copy has the same
// system identifier and the same database, but never had that COMMIT, and
// hands the same transaction number to another workstation's work. What
// became of the COMMIT cannot be learnt from the copy.
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

using rt::Transaction;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

// pg_ctl on the test server's own data folder (as its owner when root).
int pgCtl(const QString &bin, const QString &data, const QString &what, const QString &pgdir, int port)
{
    QString cmd = QStringLiteral("'%1/pg_ctl' -D '%2' -m fast -w -l '%3/log' ").arg(bin, data, pgdir);
    if (what == QLatin1String("start"))
        cmd += QStringLiteral("-o '-p %1 -k %2 -c listen_addresses=127.0.0.1' ").arg(port).arg(pgdir);
    cmd += what + QStringLiteral(" >/dev/null 2>&1");
    if (::getuid() == 0)
        cmd = QStringLiteral("runuser -u postgres -- sh -c \"%1\"").arg(cmd);
    return std::system(cmd.toLocal8Bit().constData());
}

long txidOf(Transaction &t)
{
    long x = 0;
    rt::sql::selectInto(t, QStringLiteral("SELECT txid_current()"), {}, {x});
    return x;
}

// Not run yet: it shows a fault still to mend (a copy of the server is
// not told from the server the COMMIT was sent to).
TEST(Failover, DISABLED_AnOutcomeIsNeverLearntFromACopyOfTheServer)
{
    const QByteArray restart = qgetenv("VARN_TEST_PG_RESTART_SCRIPT");
    const int port = qEnvironmentVariableIntValue("VARN_TEST_PGPORT");
    if (restart.isEmpty() || port <= 0)
        GTEST_SKIP() << "needs a private PostgreSQL server of the test scripts";
    const QString pgdir = QFileInfo(QString::fromLocal8Bit(restart)).absolutePath();
    const QString data = pgdir + QStringLiteral("/data"), copy = pgdir + QStringLiteral("/copy");
    QString bin;
    {
        QFile f(QString::fromLocal8Bit(restart));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromLocal8Bit(f.readAll());
        const qsizetype at = text.indexOf(QStringLiteral("/pg_ctl'"));
        ASSERT_GT(at, 0);
        bin = text.left(at).section(u'\'', -1);
    }
    rt::test::ScratchDatabase db(Transaction::Engine::PostgreSQL);
    if (!db.skipReason().isEmpty())
        GTEST_SKIP() << s(db.skipReason());
    ASSERT_TRUE(db.ok()) << s(db.error());
    {
        Transaction t;
        db.configure(t);
        ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
        ASSERT_NE(rt::sql::executeImmediate(t, QStringLiteral("CREATE TABLE fo_log (v varchar(20))")), -1) << s(t.SQLErrText);
        ASSERT_EQ(t.commit(), 0);
        t.disconnect();
    }
    // Whatever fails below, the server is back as it was for the tests
    // after this one.
    struct Restore {
        std::function<void()> f;
        ~Restore() { f(); }
    } restore{[&] {
        pgCtl(bin, copy, QStringLiteral("stop"), pgdir, port);
        QDir(copy).removeRecursively();
        pgCtl(bin, data, QStringLiteral("start"), pgdir, port);
    }};
    // The copy: the server's folder as it is now.
    ASSERT_EQ(pgCtl(bin, data, QStringLiteral("stop"), pgdir, port), 0);
    QDir(copy).removeRecursively();
    ASSERT_EQ(std::system(QStringLiteral("cp -a '%1' '%2'").arg(data, copy).toLocal8Bit().constData()), 0);
    ASSERT_EQ(pgCtl(bin, data, QStringLiteral("start"), pgdir, port), 0);

    rt::test::PgServer server;
    QString why;
    ASSERT_TRUE(rt::test::testPgServer(server, why)) << s(why);
    rt::test::PgProxy link(server.host, server.port);
    ASSERT_TRUE(link.ok());
    Transaction a;
    db.configure(a);
    a.ServerName = link.serverName();
    ASSERT_EQ(a.connect(), 0) << s(a.SQLErrText);
    a.AutoCommit = false;
    ASSERT_NE(rt::sql::execute(a, QStringLiteral("INSERT INTO fo_log VALUES ('A')")), -1) << s(a.SQLErrText);
    const long xid = txidOf(a);
    ASSERT_GT(xid, 0);
    link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
    link.refuse(true);
    EXPECT_NE(a.commit(), 0);
    ASSERT_TRUE(link.commitBroken());
    ASSERT_EQ(a.failure(), Transaction::Failure::NotKnown) << s(a.SQLErrText);
    ASSERT_TRUE(a.outcomePending());

    // The copy takes the server's place at its address; another
    // workstation's work there reaches the same transaction number.
    ASSERT_EQ(pgCtl(bin, data, QStringLiteral("stop"), pgdir, port), 0);
    ASSERT_EQ(pgCtl(bin, copy, QStringLiteral("start"), pgdir, port), 0);
    long reached = 0;
    {
        Transaction b;
        db.configure(b);
        ASSERT_EQ(b.connect(), 0) << s(b.SQLErrText);
        b.AutoCommit = false;
        for (int i = 0; i < 100000 && reached < xid; ++i) {
            reached = txidOf(b);
            if (reached == xid)
                rt::sql::execute(b, QStringLiteral("INSERT INTO fo_log VALUES ('B')"));
            ASSERT_EQ(b.commit(), 0) << s(b.SQLErrText);
        }
        b.disconnect();
    }
    const bool sameNumber = reached == xid;

    // The workstation saves again: its change goes to the copy.
    link.refuse(false);
    const long rc = rt::sql::execute(a, QStringLiteral("INSERT INTO fo_log VALUES ('A')"));
    const Transaction::Failure failure = a.failure();
    const QString said = a.SQLErrText;
    a.rollback();
    a.disconnect();
    QString stored;
    {
        Transaction c;
        db.configure(c);
        if (c.connect() == 0) {
            QSqlQuery q(c.database());
            q.exec(QStringLiteral("SELECT string_agg(v, ',' ORDER BY v) FROM fo_log"));
            if (q.next())
                stored = q.value(0).toString();
            c.disconnect();
        }
    }
    restore.f();
    restore.f = [] {};

    ASSERT_TRUE(sameNumber) << "the copy did not reach transaction " << xid;
    EXPECT_EQ(stored, QStringLiteral("B")) << "the copy never had the lost COMMIT";
    // The copy's transaction of that number is another one: the earlier
    // save is not learnt stored there (its change is not in the copy).
    EXPECT_NE(failure, Transaction::Failure::EarlierStored) << "rc " << rc << ": " << s(said);
    EXPECT_FALSE(said.contains(QStringLiteral("已经写入数据库"))) << s(said);
}

} // namespace
