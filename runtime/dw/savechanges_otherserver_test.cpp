// A list's save loses its COMMIT's answer (stored) while the server is out
// of reach; then a server answers at the same address again: another
// cluster, made from a dump of the database taken before the save, or the
// same cluster started again after a crash. Another workstation writes
// there. The save is said stored only where it is held: on the other
// cluster it stays not known, said as a server that is another one, and
// no save goes there, the list's edits kept; on the same cluster it is
// learnt stored, the list reads it again with the edit made since, and
// nothing is stored twice. With the program's own account and with the
// cluster's superuser. Each case on clusters of the test's own.
#include "runtime/dw/datastore.h"
#include "runtime/dw/quietstore_test_support.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/failover_test_support.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/statementtimeout.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using rt::test::s;

using rt::test::QuietStore;

const char *const kItems = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long update=yes updatewhereclause=yes key=yes name=id dbname="os_item.id" )
 column=(type=char(20) update=yes updatewhereclause=yes name=name dbname="os_item.name" )
 retrieve="SELECT os_item.id, os_item.name FROM os_item" update="os_item" updatewhere=1 sort="id A" )
)";

// A cluster with the program's account and database varn, and in it the
// table os_item with rows 1:a, 2:b, 3:c.
struct Server : rt::test::FailoverCluster {
    // "id:name" of the rows, read as the cluster's superuser.
    QString items()
    {
        rt::Transaction c;
        configure(c, direct());
        c.LogID = QStringLiteral("postgres");
        c.LogPass.clear();
        if (c.connect() != 0)
            return QStringLiteral("<no connection: ") + c.SQLErrText + u'>';
        const QString v = rt::test::textOf(
            c, QStringLiteral("SELECT coalesce(string_agg(id || ':' || trim(name), ',' ORDER BY id), '') FROM os_item"));
        c.disconnect();
        return v;
    }
    // Another workstation's statements, committed, as the program's account.
    bool another(std::initializer_list<const char *> sql)
    {
        rt::Transaction o;
        configure(o, direct());
        if (o.connect() != 0)
            return false;
        bool ok = true;
        for (const char *one : sql)
            ok = ok && rt::sql::executeImmediate(o, QString::fromUtf8(one)) != -1;
        ok = ok && o.commit() == 0;
        o.disconnect();
        return ok;
    }
    // The list's save of row 2 changed and row 4 added, through `link`:
    // the server stores it, its COMMIT's answer is lost and the link then
    // refuses, so that the program cannot tell. `added`: the row added.
    void saveAnswerLost(rt::DataStore &a, rt::Transaction &t, rt::test::PgProxy &link, long &added)
    {
        a.setItem(2, "name", "B2");
        added = a.insertRow(0);
        a.setItem(added, "id", 4);
        a.setItem(added, "name", "d");
        link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
        link.refuse(true);
        QString err;
        ASSERT_EQ(rt::saveChanges(a, t, &err), -1);
        ASSERT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << s(err);
        ASSERT_EQ(items(), QStringLiteral("1:a,2:B2,3:c,4:d"));
    }
};

enum class Answering { AnotherCluster, SameClusterAgain };

TEST(SaveOtherServer, ASaveIsSaidStoredOnlyWhereItIsHeldAndNothingGoesToAnotherServer)
{
    const struct {
        const char *what;
        Answering answering;
        bool superuser;
    } cases[] = {
        {"another cluster, the program's account", Answering::AnotherCluster, false},
        {"another cluster, the superuser", Answering::AnotherCluster, true},
        {"the same cluster again, the program's account", Answering::SameClusterAgain, false},
        {"the same cluster again, the superuser", Answering::SameClusterAgain, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        Server first;
        ASSERT_NO_FATAL_FAILURE(first.start());
        if (::testing::Test::IsSkipped())
            return;
        ASSERT_TRUE(first.another({"CREATE TABLE os_item (id integer PRIMARY KEY, name varchar(20))",
                                   "INSERT INTO os_item VALUES (1, 'a'), (2, 'b'), (3, 'c')"}));
        // The other cluster: the database as it was before the save, put
        // back from a dump.
        Server second;
        if (c.answering == Answering::AnotherCluster) {
            ASSERT_NO_FATAL_FAILURE(second.start());
            const QString bin = rt::test::serverBin();
            const rt::test::ProgramRun r = rt::test::runProgram(
                QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("set -o pipefail; '%1/pg_dump' -h 127.0.0.1 -p %2 -U postgres varn | "
                                                      "'%1/psql' -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p %3 -U postgres -d varn")
                                           .arg(bin)
                                           .arg(first.cluster.port())
                                           .arg(second.cluster.port())});
            ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
            ASSERT_EQ(second.items(), QStringLiteral("1:a,2:b,3:c"));
        }

        rt::test::PgProxy link(QStringLiteral("127.0.0.1"), first.cluster.port());
        ASSERT_TRUE(link.ok());
        rt::Transaction t;
        first.configure(t, link.serverName());
        if (c.superuser) {
            t.LogID = QStringLiteral("postgres");
            t.LogPass.clear();
        }
        ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
        QuietStore a, b;
        for (QuietStore *ds : {&a, &b}) {
            ASSERT_EQ(ds->create(QString::fromUtf8(kItems)), 1);
            ds->setTransObject(&t);
            ASSERT_EQ(ds->retrieve(), 3);
        }
        long added = 0;
        ASSERT_NO_FATAL_FAILURE(first.saveAnswerLost(a, t, link, added));
        QString err;

        // The server at the address now, and another workstation's work there.
        if (c.answering == Answering::AnotherCluster) {
            link.pointTo(QStringLiteral("127.0.0.1"), second.cluster.port());
        } else {
            ASSERT_TRUE(first.cluster.replaceBy(rt::test::PrivateCluster::Copy::SameServer, {}, why)) << why;
        }
        Server &now = c.answering == Answering::AnotherCluster ? second : first;
        ASSERT_TRUE(now.another({"UPDATE os_item SET name = 'X3' WHERE id = 3", "DELETE FROM os_item WHERE id = 1"}));
        const QString there = now.items();
        link.refuse(false);
        a.setItem(1, "name", "A1");
        a.setItem(added, "name", "D4");

        if (c.answering == Answering::SameClusterAgain) {
            // Learnt stored there: read again, the edit made since on a
            // row as sent kept, the one on a row deleted there named.
            EXPECT_EQ(rt::saveChanges(a, t, &err), -1);
            EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored) << s(err);
            EXPECT_EQ(err, rt::sql::earlierSaveStoredLaterEditsText(true, {QStringLiteral("1，a")})) << s(err);
            EXPECT_EQ(first.items(), there) << "nothing sent a second time";
            EXPECT_FALSE(t.outcomePending());
            EXPECT_EQ(rt::saveChanges(a, t, &err), 1) << s(err);
            EXPECT_EQ(first.items(), QStringLiteral("2:B2,3:X3,4:D4"));
            t.disconnect();
            continue;
        }
        // The other cluster answers, on the lost connection's settings and
        // then on a new connection (another list read meanwhile): it cannot
        // tell, and no save goes there.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "asked aside" : "on a new connection");
            if (round == 1) {
                ASSERT_EQ(b.retrieve(), 2) << s(t.SQLErrText);
            }
            EXPECT_EQ(rt::saveChanges(a, t, &err), -1);
            EXPECT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << s(err);
            EXPECT_EQ(err, rt::sql::earlierSaveElsewhereText()) << s(err);
            EXPECT_TRUE(t.outcomePending());
            EXPECT_EQ(a.modifiedCount(), 3) << "the edits are kept";
        }
        b.setItem(1, "name", "B-list");
        EXPECT_EQ(rt::saveChanges(b, t, &err), -1);
        EXPECT_EQ(err, rt::sql::earlierSaveElsewhereText()) << s(err);
        t.disconnect();
        EXPECT_EQ(second.items(), there) << "nothing of the save reached another server";
        EXPECT_EQ(first.items(), QStringLiteral("1:a,2:B2,3:c,4:d")) << "the save is held once where it went";
    }
}


// The same with a server that tells its cluster's identifier to no
// ordinary account and lets the program's account write no marks (its
// administrator made the marks table and granted nothing): the program
// knows the server only by the address it answers at. Another cluster
// comes to that very address and port, made from a dump taken before the
// save, and hands the save's transaction number to a workstation's work
// of its own. The number alone says "committed" there: the save is never
// said stored on it, it stays not known and nothing goes there.
TEST(SaveOtherServer, AServerKnownByItsAddressAloneIsNeverSaidToHoldTheSaveByANumber)
{
    std::string why;
    Server srv;
    ASSERT_NO_FATAL_FAILURE(srv.start());
    if (::testing::Test::IsSkipped())
        return;
    const QString varn = QStringLiteral("varn");
    auto harden = [&] {
        return srv.cluster.psqlIn(varn, QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_catalog.pg_control_system() FROM PUBLIC"), why);
    };
    ASSERT_TRUE(harden()) << why;
    ASSERT_TRUE(srv.cluster.psqlIn(varn, QStringLiteral("CREATE TABLE public.varn_save_mark (token varchar(40) PRIMARY KEY, "
                                                        "saved_at timestamp NOT NULL DEFAULT now())"),
                                   why))
        << why;
    ASSERT_TRUE(srv.another({"CREATE TABLE os_item (id integer PRIMARY KEY, name varchar(20))",
                             "INSERT INTO os_item VALUES (1, 'a'), (2, 'b'), (3, 'c')"}));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dump = dir.filePath(QStringLiteral("varn.sql"));
    const QString bin = rt::test::serverBin();
    rt::test::ProgramRun r = rt::test::runProgram(bin + QStringLiteral("/pg_dump"),
                                                  {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                   QString::number(srv.cluster.port()), QStringLiteral("-U"), QStringLiteral("postgres"),
                                                   QStringLiteral("-f"), dump, varn});
    ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();

    rt::test::PgProxy link(QStringLiteral("127.0.0.1"), srv.cluster.port());
    ASSERT_TRUE(link.ok());
    rt::Transaction t;
    srv.configure(t, link.serverName());
    ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
    QuietStore a;
    ASSERT_EQ(a.create(QString::fromUtf8(kItems)), 1);
    a.setTransObject(&t);
    ASSERT_EQ(a.retrieve(), 3);
    long added = 0;
    ASSERT_NO_FATAL_FAILURE(srv.saveAnswerLost(a, t, link, added));
    QString err;
    // the save's number, and how far the server's WAL had come
    rt::Transaction look;
    srv.configure(look, srv.direct());
    ASSERT_EQ(look.connect(), 0) << s(look.SQLErrText);
    const QString xid = rt::test::textOf(look, QStringLiteral("SELECT xmin::text FROM os_item WHERE id = 4"));
    const QString lsn = rt::test::textOf(look, QStringLiteral("SELECT pg_current_wal_insert_lsn()::text"));
    look.disconnect();
    ASSERT_FALSE(xid.isEmpty());

    // Another cluster at the same address and port, from the dump.
    ASSERT_TRUE(srv.cluster.another(QStringLiteral("other"), why)) << why;
    ASSERT_TRUE(srv.cluster.replaceBy(rt::test::PrivateCluster::Copy::RestoredAsItIs, QStringLiteral("other"), why)) << why;
    ASSERT_TRUE(srv.cluster.psql(QStringLiteral("CREATE ROLE varn LOGIN PASSWORD 'x'"), why)) << why;
    ASSERT_TRUE(srv.cluster.psql(QStringLiteral("CREATE DATABASE varn OWNER varn ENCODING 'UTF8' TEMPLATE template0"), why)) << why;
    r = rt::test::runProgram(bin + QStringLiteral("/psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                                             QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                                             QStringLiteral("-p"), QString::number(srv.cluster.port()), QStringLiteral("-U"),
                                                             QStringLiteral("postgres"), QStringLiteral("-d"), varn, QStringLiteral("-f"), dump});
    ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
    ASSERT_TRUE(harden()) << why;
    ASSERT_EQ(srv.items(), QStringLiteral("1:a,2:b,3:c"));
    // its workstations' work: past the save's number and its place in the WAL
    {
        rt::Transaction b;
        srv.configure(b, srv.direct());
        ASSERT_EQ(b.connect(), 0) << s(b.SQLErrText);
        ASSERT_NE(rt::sql::executeImmediate(b, QStringLiteral("CREATE TABLE os_pad (v varchar(60))")), -1) << s(b.SQLErrText);
        ASSERT_EQ(b.commit(), 0);
        bool past = false;
        for (int i = 0; i < 40 && !past; ++i) {
            ASSERT_NE(rt::sql::executeImmediate(b, QStringLiteral("INSERT INTO os_pad SELECT repeat('y', 60) FROM generate_series(1, 3000)")),
                      -1)
                << s(b.SQLErrText);
            ASSERT_EQ(b.commit(), 0);
            past = rt::test::textOf(b, QStringLiteral("SELECT (pg_current_wal_insert_lsn() > '%1'::pg_lsn AND txid_current() > %2)::text")
                                           .arg(lsn, xid))
                == QLatin1String("true");
            b.commit();
        }
        ASSERT_TRUE(past);
        ASSERT_EQ(rt::test::textOf(b, QStringLiteral("SELECT txid_status(%1)").arg(xid)), QStringLiteral("committed"));
        b.disconnect();
    }
    const QString there = srv.items();

    link.refuse(false);
    a.setItem(1, "name", "A1");
    EXPECT_EQ(rt::saveChanges(a, t, &err), -1);
    EXPECT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << s(err);
    EXPECT_EQ(err, rt::sql::earlierSaveCannotTellText()) << s(err);
    EXPECT_TRUE(t.outcomePending());
    EXPECT_EQ(a.modifiedCount(), 3) << "the edits are kept";
    t.disconnect();
    EXPECT_EQ(srv.items(), there) << "nothing of the save reached another server";
}

} // namespace
