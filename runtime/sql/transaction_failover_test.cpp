// A COMMIT whose answer is lost, and then the server lost too, and in its
// place at its address a copy of it: a standby taken up, a backup restored
// (through archive recovery, or started as it was). The copy has the same
// system identifier and the same database, but never had that COMMIT, and
// hands the same transaction number to another workstation's work. What
// became of the COMMIT is never learnt from the copy. The server itself,
// started again after its crash, still tells. Each case on a cluster of the
// test's own.
#include "runtime/sql/failover_test_support.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/statementtimeout.h"

#include <QSqlQuery>

using rt::Transaction;
using Copy = rt::test::PrivateCluster::Copy;
using rt::test::s;
using rt::test::textOf;

namespace {

struct CopyCase {
    const char *name;
    Copy copy;
    // What the workstation's next save meets: the earlier one learnt stored
    // (only from the server itself), or not known, with this text.
    Transaction::Failure failure;
    QString (*text)();
};

void PrintTo(const CopyCase &c, std::ostream *os) { *os << c.name; }

class Failover : public ::testing::TestWithParam<CopyCase>, protected rt::test::FailoverCluster {
protected:
    void SetUp() override { start(); }
};

TEST_P(Failover, AnOutcomeIsLearntOnlyFromTheServerThatHadTheCommit)
{
    const CopyCase &c = GetParam();
    std::string why;
    ASSERT_NO_FATAL_FAILURE(makeTables());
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
    long xid = 0;
    QString position;
    ASSERT_NO_FATAL_FAILURE(saveWhoseAnswerIsLost(a, link, true, xid, position));

    // The server is lost; in its place at its address the copy (or the
    // server itself, after its crash). Another workstation's work on a
    // copy reaches the same transaction number.
    ASSERT_TRUE(cluster.replaceBy(c.copy, copy, why)) << why;
    if (c.copy != Copy::SameServer) {
        long reached = 0;
        ASSERT_TRUE(workUpTo(xid, QString(), reached)) << "the copy did not reach transaction " << xid << " (reached " << reached << ")";
        // The copy started as it was goes on on the same timeline: only its
        // place in the WAL tells it from the server.
        if (c.copy == Copy::RestoredAsItIs) {
            Transaction b;
            configure(b, direct());
            ASSERT_EQ(b.connect(), 0) << s(b.SQLErrText);
            EXPECT_EQ(textOf(b, QStringLiteral("SELECT (pg_current_wal_insert_lsn() < '%1'::pg_lsn)::text").arg(position)),
                      QStringLiteral("true"))
                << "the copy's WAL is not behind the COMMIT's place " << s(position);
            b.disconnect();
        }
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

    // The copy never had the lost COMMIT, nor any change sent since; the
    // server itself has it once.
    EXPECT_EQ(logged(), c.copy == Copy::SameServer ? QStringLiteral("A") : QStringLiteral("B"));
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
