// Lists sharing one transaction after a save whose outcome was not known,
// learnt later by another list's save: edits made after that save, and
// edits of a list that carried none of it, are not to be read away with a
// message that calls them stored; a change made with AutoCommit on whose
// answer is lost is learnt before the next change goes. Not run yet (the
// program does not do this yet).
#include "runtime/dw/datastore.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/transaction.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <iostream>

namespace {

class QuietStore : public rt::DataStore {
protected:
    void showDbError(long, const QString &, const QString &) override {}
};

// A list of one group's items (retrieve argument), kept sorted by id.
const char *const kGroup = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long update=yes updatewhereclause=yes key=yes name=id dbname="rx_item.id" )
 column=(type=long update=yes updatewhereclause=yes name=grp dbname="rx_item.grp" )
 column=(type=char(20) update=yes updatewhereclause=yes name=name dbname="rx_item.name" )
 retrieve="SELECT rx_item.id, rx_item.grp, rx_item.name FROM rx_item WHERE rx_item.grp = :g" update="rx_item" updatewhere=1
 arguments=(("g", number)) sort="id A" )
)";

class SaveReadAgainAttack : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        if (!isPg())
            GTEST_SKIP() << "the embedded database has no server to lose";
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE rx_item (id integer PRIMARY KEY, grp integer, name varchar(20))")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO rx_item VALUES (1, 1, 'a1'), (2, 1, 'b1'), (3, 1, 'c1'), "
                                          "(11, 2, 'a2'), (12, 2, 'b2')")));
        ASSERT_EQ(tr().commit(), 0);
    }
    // What a third connection reads: "id:name" of the group's rows the
    // filter lets through, by id.
    QString table(int grp, const char *where = "true")
    {
        rt::Transaction c;
        db->configure(c);
        if (c.connect() != 0)
            return QStringLiteral("<no connection>");
        QSqlQuery q(c.database());
        q.exec(QStringLiteral("SELECT id, name FROM rx_item WHERE grp = %1 AND %2 ORDER BY id").arg(grp).arg(QString::fromUtf8(where)));
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + u':' + q.value(1).toString();
        return out.join(u',');
    }
    static QString shown(rt::DataStore &ds)
    {
        QStringList out;
        for (long r = 1; r <= ds.rowCount(); ++r)
            out << ds.getItemString(r, "id") + u':' + ds.getItemString(r, "name");
        return out.join(u',');
    }
};


// List A's save has a COMMIT whose answer is lost (stored, the server not
// reachable): not known, A keeps its edits. The user goes on editing in A
// (a row the lost save did not touch) and in B. B's save learns that A's
// save was stored. Neither A's newer edit nor B's own edit was ever sent in
// a save that is stored: each is stored by the next save, or kept, or the
// user is told that it was dropped.
TEST_P(SaveReadAgainAttack, DISABLED_EditsMadeAfterTheNotKnownSaveAreNotDroppedWithoutAWord)
{
    rt::test::PgServer server;
    QString why;
    ASSERT_TRUE(rt::test::testPgServer(server, why)) << why.toStdString();
    rt::test::PgProxy link(server.host, server.port);
    ASSERT_TRUE(link.ok());
    rt::Transaction t;
    db->configure(t);
    t.ServerName = link.serverName();
    ASSERT_EQ(t.connect(), 0) << t.SQLErrText.toStdString();
    QuietStore a, b;
    for (QuietStore *ds : {&a, &b}) {
        ASSERT_EQ(ds->create(QString::fromUtf8(kGroup)), 1);
        ds->setTransObject(&t);
    }
    ASSERT_EQ(a.retrieve({1}), 3);
    ASSERT_EQ(b.retrieve({2}), 2);
    a.setItem(1, "name", "A1");
    link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
    link.refuse(true);
    QString err;
    ASSERT_EQ(rt::saveChanges(a, t, &err), -1);
    ASSERT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << err.toStdString();
    link.refuse(false);
    ASSERT_EQ(table(1), QStringLiteral("1:A1,2:b1,3:c1"));

    // newer edits: A's on row 3 (not in the lost save), B's on row 11
    a.setItem(3, "name", "NEWER");
    b.setItem(1, "name", "OWN");
    const int bSaved = rt::saveChanges(b, t, &err);
    const QString bSaid = err;
    std::cerr << "B's save " << bSaved << " failure " << int(t.failure()) << ": " << bSaid.toStdString() << "\n";
    const int aSaved = rt::saveChanges(a, t, &err);
    const QString aSaid = err;
    std::cerr << "A's save " << aSaved << " failure " << int(t.failure()) << ": " << aSaid.toStdString() << "\n";
    std::cerr << "table 1: " << table(1).toStdString() << "  A shows: " << shown(a).toStdString() << "\n";
    std::cerr << "table 2: " << table(2).toStdString() << "  B shows: " << shown(b).toStdString() << "\n";

    // nothing stored twice, A's lost save there once
    EXPECT_TRUE(table(1).startsWith(QStringLiteral("1:A1,"))) << table(1).toStdString();
    const bool aKept = table(1).contains(QStringLiteral("3:NEWER")) || shown(a).contains(QStringLiteral("3:NEWER"));
    const bool bKept = table(2).contains(QStringLiteral("11:OWN")) || shown(b).contains(QStringLiteral("11:OWN"));
    EXPECT_TRUE(aKept) << "A's edit made after the not-known save is neither stored nor kept; A was told: " << aSaid.toStdString();
    EXPECT_TRUE(bKept) << "B's own edit, never part of A's save, is neither stored nor kept; B was told: " << bSaid.toStdString();
    t.disconnect();
}

// AutoCommit on: a change whose answer is lost was stored alone by the
// server, or not; not known. What the next change on the transaction meets,
// and what the table holds once the caller sends the same change again.
TEST_P(SaveReadAgainAttack, DISABLED_AutoCommitAChangeWhoseAnswerIsLost)
{
    rt::test::PgServer server;
    QString why;
    ASSERT_TRUE(rt::test::testPgServer(server, why)) << why.toStdString();
    {
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE rx_log (v varchar(20))")));
        ASSERT_EQ(tr().commit(), 0);
    }
    rt::test::PgProxy link(server.host, server.port);
    ASSERT_TRUE(link.ok());
    rt::Transaction t;
    db->configure(t);
    t.ServerName = link.serverName();
    ASSERT_EQ(t.connect(), 0) << t.SQLErrText.toStdString();
    t.AutoCommit = true;
    link.atStatement(rt::test::PgProxy::AtCommit::AnswerSwallowed, "INSERT INTO rx_log");
    link.refuse(true);
    EXPECT_EQ(rt::sql::executeImmediate(t, QStringLiteral("INSERT INTO rx_log VALUES ('once')")), -1);
    std::cerr << "lost answer: failure " << int(t.failure()) << " pending " << t.outcomePending() << " said: " << t.SQLErrText.toStdString() << "\n";
    EXPECT_EQ(t.failure(), rt::Transaction::Failure::NotKnown);
    link.refuse(false);
    const long rc = rt::sql::executeImmediate(t, QStringLiteral("INSERT INTO rx_log VALUES ('next')"));
    std::cerr << "next change: " << rc << " failure " << int(t.failure()) << " said: " << t.SQLErrText.toStdString() << "\n";
    QSqlQuery q(tr().database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT string_agg(v, ',' ORDER BY v) FROM rx_log")) && q.next());
    std::cerr << "table: " << q.value(0).toString().toStdString() << "\n";
    EXPECT_TRUE(rc == -1 || t.outcomePending()) << "a change went while an earlier one's outcome was not known";
    t.disconnect();
}
VRT_ON_BOTH_ENGINES(SaveReadAgainAttack);

} // namespace
