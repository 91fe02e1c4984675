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

#include <iostream>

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


class FailoverPast : public ::testing::TestWithParam<Copy> {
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


// A backup started as it was goes on on the same timeline as the server
// it was taken from. Once other workstations have written on it past the
// place the lost COMMIT had in the server's WAL, and one of them had the
// lost COMMIT's transaction number, the copy still is not the server that
// had the COMMIT: what became of the save must not be learnt from it.
TEST_P(FailoverPast, DISABLED_ACopyOnTheSameTimelineWrittenPastTheCommitsPlaceCannotTell)
{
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
    const QString copy = QStringLiteral("copy");
    ASSERT_TRUE(cluster.backup(copy, false, why)) << why;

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

    ASSERT_TRUE(cluster.replaceBy(GetParam(), copy, why)) << why;
    {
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
        // an office's day of work on the copy: its WAL goes past the place
        bool past = false;
        for (int i = 0; i < 20 && !past; ++i) {
            ASSERT_NE(rt::sql::execute(b, QStringLiteral("INSERT INTO fo_pad SELECT repeat('y', 60) FROM generate_series(1, 3000)")), -1)
                << s(b.SQLErrText);
            ASSERT_EQ(b.commit(), 0) << s(b.SQLErrText);
            past = textOf(b, QStringLiteral("SELECT (pg_current_wal_insert_lsn() > '%1'::pg_lsn)::text").arg(position)) == QLatin1String("true");
        }
        ASSERT_TRUE(past) << "the copy's WAL did not pass " << s(position);
        std::cerr << "copy identity " << s(textOf(b, QStringLiteral("SELECT system_identifier::text || '/' || pg_walfile_name(pg_current_wal_lsn()) FROM pg_control_system()"))) << "\n";
        b.disconnect();
    }

    link.refuse(false);
    EXPECT_EQ(rt::sql::execute(a, QStringLiteral("INSERT INTO fo_log VALUES ('A2')")), -1);
    std::cerr << "failure " << int(a.failure()) << " said: " << s(a.SQLErrText) << "\n";
    EXPECT_EQ(a.failure(), Transaction::Failure::NotKnown) << s(a.SQLErrText);
    EXPECT_NE(a.SQLErrText, rt::sql::earlierSaveStoredText()) << "learnt 'stored' from a copy that never had the COMMIT";
    a.rollback();
    EXPECT_TRUE(a.outcomePending());
    a.disconnect();

    Transaction check;
    configure(check, direct());
    ASSERT_EQ(check.connect(), 0) << s(check.SQLErrText);
    std::cerr << "fo_log on the copy: " << s(textOf(check, QStringLiteral("SELECT coalesce(string_agg(v, ',' ORDER BY v), '') FROM fo_log"))) << "\n";
    check.disconnect();
}

INSTANTIATE_TEST_SUITE_P(Attack, FailoverPast, ::testing::Values(Copy::RestoredAsItIs),
                         [](const ::testing::TestParamInfo<Copy> &) { return std::string("RestoredAsItIs"); });

} // namespace

namespace {

// The server itself, set to answer a COMMIT before its record is on disk
// (synchronous_commit = off, as an office may set it for speed), crashes
// with the lost COMMIT still in its WAL buffers. Started again, it never
// had the COMMIT; another workstation's work takes the same transaction
// number and writes past the COMMIT's place. The outcome learnt must not
// be "stored".
class CrashLosesCommit : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!cluster.skipReason().empty())
            GTEST_SKIP() << cluster.skipReason();
        std::string why;
        ASSERT_TRUE(cluster.start("local all all trust\nhost all all 127.0.0.1/32 trust\n", why,
                                  QStringLiteral("-c synchronous_commit=off -c wal_writer_delay=10000 -c wal_writer_flush_after=1GB")))
            << why;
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

TEST_F(CrashLosesCommit, DISABLED_TheServerAfterACrashThatTookTheCommitCannotTellItStored)
{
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
    ASSERT_TRUE(cluster.psql(QStringLiteral("CHECKPOINT"), why)) << why;
    rt::test::PgProxy link(QStringLiteral("127.0.0.1"), cluster.port());
    ASSERT_TRUE(link.ok());
    Transaction a;
    configure(a, link.serverName());
    ASSERT_EQ(a.connect(), 0) << s(a.SQLErrText);
    a.AutoCommit = false;
    ASSERT_NE(rt::sql::execute(a, QStringLiteral("INSERT INTO fo_log VALUES ('A')")), -1) << s(a.SQLErrText);
    const long xid = txidOf(a);
    ASSERT_GT(xid, 0);
    const QString position = textOf(a, QStringLiteral("SELECT pg_current_wal_insert_lsn()::text"));
    link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
    link.refuse(true);
    EXPECT_NE(a.commit(), 0);
    ASSERT_TRUE(link.commitBroken());
    ASSERT_EQ(a.failure(), Transaction::Failure::NotKnown) << s(a.SQLErrText);
    ASSERT_TRUE(a.outcomePending());

    ASSERT_TRUE(cluster.replaceBy(Copy::SameServer, QString(), why)) << why;
    {
        Transaction b;
        configure(b, direct());
        ASSERT_EQ(b.connect(), 0) << s(b.SQLErrText);
        b.AutoCommit = false;
        std::cerr << "after the crash fo_log: '" << s(textOf(b, QStringLiteral("SELECT coalesce(string_agg(v, ','), '') FROM fo_log")))
                  << "' next txid " << s(textOf(b, QStringLiteral("SELECT txid_snapshot_xmax(txid_current_snapshot())::text")))
                  << " (the lost one " << xid << ")\n";
        long reached = 0;
        for (int i = 0; i < 1000 && reached < xid; ++i) {
            reached = txidOf(b);
            if (reached == xid) {
                ASSERT_NE(rt::sql::execute(b, QStringLiteral("INSERT INTO fo_log VALUES ('B')")), -1) << s(b.SQLErrText);
            }
            ASSERT_EQ(b.commit(), 0) << s(b.SQLErrText);
        }
        if (reached != xid)
            GTEST_SKIP() << "the server did not hand out " << xid << " again (reached " << reached << ")";
        bool past = false;
        for (int i = 0; i < 20 && !past; ++i) {
            ASSERT_NE(rt::sql::execute(b, QStringLiteral("INSERT INTO fo_pad SELECT repeat('y', 60) FROM generate_series(1, 3000)")), -1)
                << s(b.SQLErrText);
            ASSERT_EQ(b.commit(), 0) << s(b.SQLErrText);
            past = textOf(b, QStringLiteral("SELECT (pg_current_wal_insert_lsn() > '%1'::pg_lsn)::text").arg(position)) == QLatin1String("true");
        }
        ASSERT_TRUE(past);
        b.disconnect();
    }
    link.refuse(false);
    EXPECT_EQ(rt::sql::execute(a, QStringLiteral("INSERT INTO fo_log VALUES ('A2')")), -1);
    std::cerr << "failure " << int(a.failure()) << " said: " << s(a.SQLErrText) << "\n";
    EXPECT_NE(a.failure(), Transaction::Failure::EarlierStored) << "learnt 'stored' of a COMMIT the crash took";
    a.rollback();
    a.disconnect();
    Transaction check;
    configure(check, direct());
    ASSERT_EQ(check.connect(), 0) << s(check.SQLErrText);
    std::cerr << "fo_log: " << s(textOf(check, QStringLiteral("SELECT coalesce(string_agg(v, ',' ORDER BY v), '') FROM fo_log"))) << "\n";
    check.disconnect();
}

} // namespace
