// The marks saves leave before their COMMIT: the table made by whichever
// workstation connects first (several at once too), left alone by an
// account that may not make or write it (its saves go on without marks),
// and kept small.
#include "runtime/sql/failover_test_support.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/savemark.h"

#include <libpq-fe.h>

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

} // namespace
