// A COMMIT whose answer is lost, and then the server lost too, and in its
// place at its address a copy of it: a standby taken up, a backup restored
// (through archive recovery, or started as it was). The copy has the same
// system identifier and the same database, but never had that COMMIT, and
// hands the same transaction number to another workstation's work. What
// became of the COMMIT is never learnt from the copy. The server itself,
// started again after its crash, still tells. Each case on a cluster of the
// test's own.
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/private_cluster_test_support.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/transaction.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using rt::Transaction;
using Copy = rt::test::PrivateCluster::Copy;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

long txidOf(Transaction &t)
{
    long x = 0;
    rt::sql::selectInto(t, QStringLiteral("SELECT txid_current()"), {}, {x});
    return x;
}

QString textOf(Transaction &t, const QString &sql)
{
    QString v;
    rt::sql::selectInto(t, sql, {}, {v});
    return v;
}

struct CopyCase {
    const char *name;
    Copy copy;
    // What the workstation's next save meets: the earlier one learnt stored
    // (only from the server itself), or not known, with this text.
    Transaction::Failure failure;
    QString (*text)();
};

void PrintTo(const CopyCase &c, std::ostream *os) { *os << c.name; }

class Failover : public ::testing::TestWithParam<CopyCase> {
protected:
    void SetUp() override
    {
        if (!cluster.skipReason().empty())
            GTEST_SKIP() << cluster.skipReason();
        std::string why;
        ASSERT_TRUE(cluster.start("local all all trust\nhost all all 127.0.0.1/32 trust\nhost replication postgres 127.0.0.1/32 trust\n", why))
            << why;
        // The program's own account, no superuser, as a school's server has it.
        ASSERT_TRUE(cluster.psql(QStringLiteral("CREATE ROLE varn LOGIN PASSWORD 'x'"), why)) << why;
        ASSERT_TRUE(cluster.psql(QStringLiteral("CREATE DATABASE varn OWNER varn ENCODING 'UTF8' TEMPLATE template0"), why)) << why;
    }
    void configure(Transaction &t, const QString &server) const
    {
        t.DBMS = QStringLiteral("PostgreSQL");
        t.Database = QStringLiteral("varn");
        t.ServerName = server;
        t.LogID = QStringLiteral("varn");
        t.LogPass = QStringLiteral("x");
    }
    QString direct() const { return QStringLiteral("127.0.0.1:%1").arg(cluster.port()); }

    rt::test::PrivateCluster cluster;
};

TEST_P(Failover, AnOutcomeIsLearntOnlyFromTheServerThatHadTheCommit)
{
    const CopyCase &c = GetParam();
    std::string why;
    {
        Transaction t;
        configure(t, direct());
        ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
        ASSERT_NE(rt::sql::executeImmediate(t, QStringLiteral("CREATE TABLE fo_log (v varchar(20))")), -1) << s(t.SQLErrText);
        ASSERT_NE(rt::sql::executeImmediate(t, QStringLiteral("CREATE TABLE fo_pad (v varchar(60))")), -1) << s(t.SQLErrText);
        ASSERT_EQ(t.commit(), 0);
        t.disconnect();
    }
    // The copy: the server as it is now, before the save.
    const QString copy = QStringLiteral("copy");
    if (c.copy != Copy::SameServer) {
        ASSERT_TRUE(cluster.backup(copy, c.copy == Copy::PromotedStandby, why)) << why;
    }

    // A workstation's save, its COMMIT stored and the answer lost. (Rows
    // beside its own put its COMMIT well ahead in the WAL of where the
    // backup ends.)
    rt::test::PgProxy link(QStringLiteral("127.0.0.1"), cluster.port());
    ASSERT_TRUE(link.ok());
    Transaction a;
    configure(a, link.serverName());
    ASSERT_EQ(a.connect(), 0) << s(a.SQLErrText);
    a.AutoCommit = false;
    ASSERT_NE(rt::sql::execute(a, QStringLiteral("INSERT INTO fo_log VALUES ('A')")), -1) << s(a.SQLErrText);
    ASSERT_NE(rt::sql::execute(a, QStringLiteral("INSERT INTO fo_pad SELECT repeat('x', 60) FROM generate_series(1, 3000)")), -1)
        << s(a.SQLErrText);
    const long xid = txidOf(a);
    ASSERT_GT(xid, 0);
    const QString position = textOf(a, QStringLiteral("SELECT pg_current_wal_insert_lsn()::text"));
    link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
    link.refuse(true);
    EXPECT_NE(a.commit(), 0);
    ASSERT_TRUE(link.commitBroken());
    ASSERT_EQ(a.failure(), Transaction::Failure::NotKnown) << s(a.SQLErrText);
    ASSERT_TRUE(a.outcomePending());

    // The server is lost; in its place at its address the copy (or the
    // server itself, after its crash). Another workstation's work on a
    // copy reaches the same transaction number.
    ASSERT_TRUE(cluster.replaceBy(c.copy, copy, why)) << why;
    if (c.copy != Copy::SameServer) {
        Transaction b;
        configure(b, direct());
        ASSERT_EQ(b.connect(), 0) << s(b.SQLErrText);
        b.AutoCommit = false;
        long reached = 0;
        for (int i = 0; i < 1000 && reached < xid; ++i) {
            reached = txidOf(b);
            if (reached == xid) {
                ASSERT_NE(rt::sql::execute(b, QStringLiteral("INSERT INTO fo_log VALUES ('B')")), -1) << s(b.SQLErrText);
            }
            ASSERT_EQ(b.commit(), 0) << s(b.SQLErrText);
        }
        ASSERT_EQ(reached, xid) << "the copy did not reach transaction " << xid;
        // The copy started as it was goes on on the same timeline: only its
        // place in the WAL tells it from the server.
        if (c.copy == Copy::RestoredAsItIs) {
            QSqlQuery q(b.database());
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_current_wal_insert_lsn() < '%1'::pg_lsn").arg(position)) && q.next());
            ASSERT_TRUE(q.value(0).toBool()) << "the copy's WAL is not behind the COMMIT's place " << s(position);
        }
        b.disconnect();
    }

    // The workstation saves again: first while its connection is still the
    // lost one (asked aside), then after a retrieve has opened a new one.
    link.refuse(false);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "on the lost connection" : "on a new connection");
        if (round == 1) {
            if (c.failure == Transaction::Failure::EarlierStored)
                break;   // learnt: the next save goes
            textOf(a, QStringLiteral("SELECT 'x'"));
            ASSERT_EQ(a.SQLCode, 0) << s(a.SQLErrText);
        }
        EXPECT_EQ(rt::sql::execute(a, QStringLiteral("INSERT INTO fo_log VALUES ('A')")), -1);
        EXPECT_EQ(a.failure(), c.failure) << s(a.SQLErrText);
        EXPECT_EQ(a.SQLErrText, c.text());
        a.rollback();
    }
    EXPECT_EQ(a.outcomePending(), c.failure != Transaction::Failure::EarlierStored);
    a.disconnect();

    Transaction check;
    configure(check, direct());
    ASSERT_EQ(check.connect(), 0) << s(check.SQLErrText);
    // The copy never had the lost COMMIT, nor any change sent since; the
    // server itself has it once.
    EXPECT_EQ(textOf(check, QStringLiteral("SELECT coalesce(string_agg(v, ',' ORDER BY v), '') FROM fo_log")),
              c.copy == Copy::SameServer ? QStringLiteral("A") : QStringLiteral("B"));
    check.disconnect();
}

INSTANTIATE_TEST_SUITE_P(
    Copies, Failover,
    ::testing::Values(CopyCase{"PromotedStandby", Copy::PromotedStandby, Transaction::Failure::NotKnown, rt::sql::earlierSaveOnCopyText},
                      CopyCase{"RestoredFromArchive", Copy::RestoredFromArchive, Transaction::Failure::NotKnown,
                               rt::sql::earlierSaveOnCopyText},
                      CopyCase{"RestoredAsItIs", Copy::RestoredAsItIs, Transaction::Failure::NotKnown, rt::sql::earlierSaveNotKnownText},
                      CopyCase{"SameServerAfterItsCrash", Copy::SameServer, Transaction::Failure::EarlierStored,
                               rt::sql::earlierSaveStoredText}),
    [](const ::testing::TestParamInfo<CopyCase> &i) { return std::string(i.param.name); });

} // namespace
