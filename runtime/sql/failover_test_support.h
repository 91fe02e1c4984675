// What the tests of a COMMIT whose answer is lost, and of the server lost
// after it, share: a cluster of the test's own with the program's account
// and its database varn, and the workstations' transactions on it.
#pragma once

#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/private_cluster_test_support.h"
#include "runtime/sql/transaction.h"

#include <gtest/gtest.h>

#include <string>

namespace rt::test {

inline std::string s(const QString &q) { return q.toStdString(); }

inline long txidOf(rt::Transaction &t)
{
    long x = 0;
    rt::sql::selectInto(t, QStringLiteral("SELECT txid_current()"), {}, {x});
    return x;
}

inline QString textOf(rt::Transaction &t, const QString &sql)
{
    QString v;
    rt::sql::selectInto(t, sql, {}, {v});
    return v;
}

// The cluster, started with `settings` (server options) and access rules
// that let its superuser replicate (for copies of it); the program's own
// account varn, no superuser, as a school's server has it, owns database
// varn.
class FailoverCluster {
public:
    // Fatal failures and the skip are the caller's (see the fixtures).
    void start(const QString &settings = {})
    {
        if (!cluster.skipReason().empty())
            GTEST_SKIP() << cluster.skipReason();
        std::string why;
        ASSERT_TRUE(cluster.start("local all all trust\nhost all all 127.0.0.1/32 trust\nhost replication postgres 127.0.0.1/32 trust\n",
                                  why, settings))
            << why;
        ASSERT_TRUE(cluster.psql(QStringLiteral("CREATE ROLE varn LOGIN PASSWORD 'x'"), why)) << why;
        ASSERT_TRUE(cluster.psql(QStringLiteral("CREATE DATABASE varn OWNER varn ENCODING 'UTF8' TEMPLATE template0"), why)) << why;
    }
    void configure(rt::Transaction &t, const QString &server) const
    {
        t.DBMS = QStringLiteral("PostgreSQL");
        t.Database = QStringLiteral("varn");
        t.ServerName = server;
        t.LogID = QStringLiteral("varn");
        t.LogPass = QStringLiteral("x");
    }
    QString direct() const { return QStringLiteral("127.0.0.1:%1").arg(cluster.port()); }
    // Tables fo_log (the saves' rows) and fo_pad (rows that move the WAL on).
    void makeTables()
    {
        rt::Transaction t;
        configure(t, direct());
        ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
        ASSERT_NE(rt::sql::executeImmediate(t, QStringLiteral("CREATE TABLE fo_log (v varchar(20))")), -1) << s(t.SQLErrText);
        ASSERT_NE(rt::sql::executeImmediate(t, QStringLiteral("CREATE TABLE fo_pad (v varchar(60))")), -1) << s(t.SQLErrText);
        ASSERT_EQ(t.commit(), 0) << s(t.SQLErrText);
        t.disconnect();
    }
    // What fo_log holds, in order, read on a connection of its own.
    QString logged()
    {
        rt::Transaction check;
        configure(check, direct());
        if (check.connect() != 0)
            return QStringLiteral("<no connection: ") + check.SQLErrText + u'>';
        const QString v = textOf(check, QStringLiteral("SELECT coalesce(string_agg(v, ',' ORDER BY v), '') FROM fo_log"));
        check.disconnect();
        return v;
    }
    // A workstation's save through `link`, connected as `a`: 'A' into fo_log
    // (with `pad`, rows beside it that put its COMMIT well ahead in the WAL
    // of a backup taken before), its COMMIT stored and the answer lost, the
    // server unreachable from then on. Its transaction number and the
    // server's WAL insert position before the COMMIT in `xid` and
    // `position`.
    void saveWhoseAnswerIsLost(rt::Transaction &a, rt::test::PgProxy &link, bool pad, long &xid, QString &position)
    {
        configure(a, link.serverName());
        ASSERT_EQ(a.connect(), 0) << s(a.SQLErrText);
        a.AutoCommit = false;
        ASSERT_NE(rt::sql::execute(a, QStringLiteral("INSERT INTO fo_log VALUES ('A')")), -1) << s(a.SQLErrText);
        if (pad) {
            ASSERT_NE(rt::sql::execute(a, QStringLiteral("INSERT INTO fo_pad SELECT repeat('x', 60) FROM generate_series(1, 3000)")), -1)
                << s(a.SQLErrText);
        }
        xid = txidOf(a);
        ASSERT_GT(xid, 0);
        position = textOf(a, QStringLiteral("SELECT pg_current_wal_insert_lsn()::text"));
        link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
        link.refuse(true);
        EXPECT_NE(a.commit(), 0);
        ASSERT_TRUE(link.commitBroken());
        ASSERT_EQ(a.failure(), rt::Transaction::Failure::NotKnown) << s(a.SQLErrText);
        ASSERT_TRUE(a.outcomePending());
    }
    // Another workstation's work on the server at its address now: its
    // transactions until one of them has number `xid` (that one writes
    // 'B'), then as much again as moves the WAL past `position`. False
    // when the server never reached the number.
    bool workUpTo(long xid, const QString &position, long &reached)
    {
        rt::Transaction b;
        configure(b, direct());
        EXPECT_EQ(b.connect(), 0) << s(b.SQLErrText);
        b.AutoCommit = false;
        reached = 0;
        for (int i = 0; i < 1000 && reached < xid; ++i) {
            reached = txidOf(b);
            if (reached == xid) {
                EXPECT_NE(rt::sql::execute(b, QStringLiteral("INSERT INTO fo_log VALUES ('B')")), -1) << s(b.SQLErrText);
            }
            EXPECT_EQ(b.commit(), 0) << s(b.SQLErrText);
        }
        if (reached != xid)
            return false;
        bool past = position.isEmpty();
        for (int i = 0; i < 20 && !past; ++i) {
            EXPECT_NE(rt::sql::execute(b, QStringLiteral("INSERT INTO fo_pad SELECT repeat('y', 60) FROM generate_series(1, 3000)")), -1)
                << s(b.SQLErrText);
            EXPECT_EQ(b.commit(), 0) << s(b.SQLErrText);
            past = textOf(b, QStringLiteral("SELECT (pg_current_wal_insert_lsn() > '%1'::pg_lsn)::text").arg(position))
                == QLatin1String("true");
        }
        EXPECT_TRUE(past) << "the WAL did not pass " << s(position);
        b.disconnect();
        return true;
    }

    rt::test::PrivateCluster cluster;
};

} // namespace rt::test
