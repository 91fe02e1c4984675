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
#include "runtime/dw/savechanges.h"
#include "runtime/sql/failover_test_support.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/statementtimeout.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

using rt::test::s;

class QuietStore : public rt::DataStore {
protected:
    void showDbError(long, const QString &, const QString &) override {}
};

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
        a.setItem(2, "name", "B2");
        const long added = a.insertRow(0);
        a.setItem(added, "id", 4);
        a.setItem(added, "name", "d");
        link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
        link.refuse(true);
        QString err;
        ASSERT_EQ(rt::saveChanges(a, t, &err), -1);
        ASSERT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << s(err);
        ASSERT_EQ(first.items(), QStringLiteral("1:a,2:B2,3:c,4:d"));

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

} // namespace
