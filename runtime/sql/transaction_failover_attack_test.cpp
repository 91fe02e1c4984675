// A COMMIT whose answer is lost, and then a server at its address that
// hands the lost transaction's number to another workstation's work and
// writes past the COMMIT's place in its WAL: a backup started as it was
// (same system identifier, same timeline), or the server itself after a
// crash that took the COMMIT with it (synchronous_commit off). The number
// alone says "committed" there, but the mark the save wrote before its
// COMMIT is not: the number is another transaction's, or the mark was
// removed since, which cannot be told apart. The save is never said
// stored: not known, kept to learn, nothing more sent. Nor where the
// program's account cannot write marks at all (an administrator made their
// table and granted nothing, or the account may not make tables): the
// number's "committed" is believed only from the run of the server that
// had the COMMIT (not after a crash of the server or of any of its
// processes), and the server's log says once that marks cannot be written. Each case on a cluster of the test's own.
#include "runtime/sql/failover_test_support.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/statementtimeout.h"

#include <QThread>

#include <csignal>

using rt::Transaction;
using Copy = rt::test::PrivateCluster::Copy;
using rt::test::s;
using rt::test::textOf;

namespace {

// How the program's account stands to the marks.
enum class Marks {
    Written,             // it owns the database and makes the table
    TableNotGranted,     // an administrator made the table and granted nothing
    NoCreateOnPublic,    // it does not own the database: no table of its own in public
};

struct PastCase {
    const char *name;
    Copy copy;
    QString settings;   // the cluster's
    Marks marks = Marks::Written;
    // For the server itself: one of its processes crashed instead, the
    // postmaster going on (it starts the others again after recovery).
    bool processCrash = false;
};

void PrintTo(const PastCase &c, std::ostream *os) { *os << c.name; }

class FailoverPast : public ::testing::TestWithParam<PastCase>, protected rt::test::FailoverCluster {
protected:
    void SetUp() override { start(GetParam().settings); }
};

TEST_P(FailoverPast, AServerThatHandsTheNumberOutAgainIsNeverSaidToHoldTheSave)
{
    const PastCase &c = GetParam();
    std::string why;
    switch (c.marks) {
    case Marks::Written:
        ASSERT_NO_FATAL_FAILURE(makeTables());
        break;
    case Marks::TableNotGranted:
        ASSERT_TRUE(cluster.psqlIn(QStringLiteral("varn"), QStringLiteral("CREATE TABLE public.varn_save_mark (token varchar(40) PRIMARY KEY, "
                                                                          "saved_at timestamp NOT NULL DEFAULT now())"),
                                   why))
            << why;
        ASSERT_NO_FATAL_FAILURE(makeTables());
        break;
    case Marks::NoCreateOnPublic:
        ASSERT_TRUE(cluster.psql(QStringLiteral("ALTER DATABASE varn OWNER TO postgres"), why)) << why;
        ASSERT_TRUE(cluster.psqlIn(QStringLiteral("varn"), QStringLiteral("CREATE TABLE fo_log (v varchar(20)); CREATE TABLE fo_pad (v varchar(60)); "
                                                                          "GRANT ALL ON fo_log, fo_pad TO varn"),
                                   why))
            << why;
        break;
    }
    const QString copy = QStringLiteral("copy");
    if (c.copy == Copy::SameServer) {
        ASSERT_TRUE(cluster.psql(QStringLiteral("CHECKPOINT"), why)) << why;
    } else {
        ASSERT_TRUE(cluster.backup(copy, false, why)) << why;
    }

    rt::test::PgProxy link(QStringLiteral("127.0.0.1"), cluster.port());
    ASSERT_TRUE(link.ok());
    Transaction a;
    long xid = 0;
    QString position;
    ASSERT_NO_FATAL_FAILURE(saveWhoseAnswerIsLost(a, link, c.copy != Copy::SameServer, xid, position));

    if (c.processCrash) {
        Transaction victim;
        configure(victim, direct());
        ASSERT_EQ(victim.connect(), 0) << s(victim.SQLErrText);
        const long pid = textOf(victim, QStringLiteral("SELECT pg_backend_pid()::text")).toLong();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0) << "this test may not end the server's processes";
        victim.disconnect();
        // (refused while it recovers, then ready again)
        QThread::msleep(500);
        for (int i = 0; i < 1200 && !cluster.ready(); ++i)
            QThread::msleep(50);
        ASSERT_TRUE(cluster.ready());
    } else {
        ASSERT_TRUE(cluster.replaceBy(c.copy, copy, why)) << why;
    }
    // The same number, another workstation's, and a day's work past the place.
    long reached = 0;
    if (!workUpTo(xid, position, reached)) {
        if (c.copy == Copy::SameServer)
            GTEST_SKIP() << "the server did not hand out " << xid << " again (reached " << reached << ")";
        FAIL() << "the copy did not reach transaction " << xid << " (reached " << reached << ")";
    }
    ASSERT_FALSE(HasFailure());

    // Asked: never stored (the number's "committed" is not the save's), and
    // nothing more goes while it is not known.
    link.refuse(false);
    EXPECT_EQ(rt::sql::execute(a, QStringLiteral("INSERT INTO fo_log VALUES ('A')")), -1);
    EXPECT_EQ(a.failure(), Transaction::Failure::NotKnown) << s(a.SQLErrText);
    EXPECT_EQ(a.SQLErrText, rt::sql::earlierSaveCannotTellText());
    EXPECT_TRUE(a.outcomePending());
    a.rollback();
    a.disconnect();
    EXPECT_EQ(logged(), QStringLiteral("B"));

    // Said once for its administrator, however often the account connected.
    const qsizetype said = cluster.log().count(QStringLiteral("LOG:  varn 程序的数据库账号 varn 不能写入保存标记表"));
    EXPECT_EQ(said, c.marks == Marks::Written ? 0 : 1) << s(cluster.log());
}

INSTANTIATE_TEST_SUITE_P(
    Attack, FailoverPast,
    ::testing::Values(PastCase{"CopyOnTheSameTimelineWrittenPast", Copy::RestoredAsItIs, QString()},
                      // (the COMMIT's record still in the WAL buffers when the server crashes)
                      PastCase{"ServerAfterACrashThatTookTheCommit", Copy::SameServer,
                               QStringLiteral("-c synchronous_commit=off -c wal_writer_delay=10000 -c wal_writer_flush_after=1GB")},
                      PastCase{"CopyOnTheSameTimelineTableNotGranted", Copy::RestoredAsItIs, QString(), Marks::TableNotGranted},
                      PastCase{"CrashThatTookTheCommitTableNotGranted", Copy::SameServer,
                               QStringLiteral("-c synchronous_commit=off -c wal_writer_delay=10000 -c wal_writer_flush_after=1GB"),
                               Marks::TableNotGranted},
                      PastCase{"CopyOnTheSameTimelineNoCreateOnPublic", Copy::RestoredAsItIs, QString(), Marks::NoCreateOnPublic},
                      PastCase{"CrashThatTookTheCommitNoCreateOnPublic", Copy::SameServer,
                               QStringLiteral("-c synchronous_commit=off -c wal_writer_delay=10000 -c wal_writer_flush_after=1GB"),
                               Marks::NoCreateOnPublic},
                      PastCase{"ProcessCrashThatTookTheCommitNoCreateOnPublic", Copy::SameServer,
                               QStringLiteral("-c synchronous_commit=off -c wal_writer_delay=10000 -c wal_writer_flush_after=1GB"),
                               Marks::NoCreateOnPublic, true}),
    [](const ::testing::TestParamInfo<PastCase> &i) { return std::string(i.param.name); });

} // namespace
