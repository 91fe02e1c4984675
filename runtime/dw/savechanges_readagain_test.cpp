// After an earlier save is learnt stored, the lists that carried it read
// what is stored again: a list retrieved with an argument and filtered, and
// a second list of the same call, while another workstation changed rows
// meanwhile; the edits made in them since are put back, still pending. A
// list that carried nothing of it keeps its edits and saves them. Nothing
// is stored twice.
#include "runtime/dw/datastore.h"
#include "runtime/dw/quietstore_test_support.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/transaction.h"

#include <QDateTime>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

using rt::test::QuietStore;

// A list of one group's items (retrieve argument), kept sorted by id.
const char *const kGroup = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long update=yes updatewhereclause=yes key=yes name=id dbname="ra_item.id" )
 column=(type=long update=yes updatewhereclause=yes name=grp dbname="ra_item.grp" )
 column=(type=char(20) update=yes updatewhereclause=yes name=name dbname="ra_item.name" )
 retrieve="SELECT ra_item.id, ra_item.grp, ra_item.name FROM ra_item WHERE ra_item.grp = :g" update="ra_item" updatewhere=1
 arguments=(("g", number)) sort="id A" )
)";

class SaveReadAgain : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        if (!isPg())
            GTEST_SKIP() << "the embedded database has no server to lose";
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE ra_item (id integer PRIMARY KEY, grp integer, name varchar(20))")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO ra_item VALUES (1, 1, 'a1'), (2, 1, 'b1'), (3, 1, 'c1'), "
                                          "(11, 2, 'a2'), (12, 2, 'b2')")));
        ASSERT_EQ(tr().commit(), 0);
    }
    // Lists of the group table on `t`.
    static bool groupLists(rt::Transaction &t, std::initializer_list<QuietStore *> lists)
    {
        for (QuietStore *ds : lists) {
            if (ds->create(QString::fromUtf8(kGroup)) != 1)
                return false;
            ds->setTransObject(&t);
        }
        return true;
    }
    // Lists of groups 1 (a: three rows) and 2 (b: two rows) read on `t`.
    static bool groupsRead(rt::Transaction &t, QuietStore &a, QuietStore &b)
    {
        return groupLists(t, {&a, &b}) && a.retrieve({1}) == 3 && b.retrieve({2}) == 2;
    }
    // A new row e1 (id 5) in group 1.
    static void addE1(QuietStore &a)
    {
        const long r = a.insertRow(0);
        a.setItem(r, "id", 5);
        a.setItem(r, "grp", 1);
        a.setItem(r, "name", "e1");
    }
    // `t` connected to the test server through a proxy of its own (`link`),
    // which a test tells to cut the link or swallow an answer; false, the
    // failure recorded, when either cannot be made.
    bool connectThroughLink(rt::Transaction &t, std::unique_ptr<rt::test::PgProxy> &link)
    {
        link = rt::test::linkToTestServer();
        if (!link)
            return false;
        db->configure(t);
        t.ServerName = link->serverName();
        if (t.connect() != 0) {
            ADD_FAILURE() << t.SQLErrText.toStdString();
            return false;
        }
        return true;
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
        q.exec(QStringLiteral("SELECT id, name FROM ra_item WHERE grp = %1 AND %2 ORDER BY id").arg(grp).arg(QString::fromUtf8(where)));
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + u':' + q.value(1).toString();
        return out.join(u',');
    }
    // `a` showing `syntax`, on `t` connected through a link of its own.
    bool listThroughLink(QuietStore &a, const char *syntax, rt::Transaction &t, std::unique_ptr<rt::test::PgProxy> &link)
    {
        if (!connectThroughLink(t, link) || a.create(QString::fromUtf8(syntax)) != 1)
            return false;
        a.setTransObject(&t);
        return true;
    }
    // Saves `a` through `t` with the COMMIT's answer swallowed and the
    // server out of reach while it is asked: the outcome is not known.
    static void saveWithAnswerLost(rt::DataStore &a, rt::Transaction &t, rt::test::PgProxy &link)
    {
        link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
        link.refuse(true);
        QString err;
        ASSERT_EQ(rt::saveChanges(a, t, &err), -1);
        ASSERT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << err.toStdString();
        link.refuse(false);
    }
    static QString shown(rt::DataStore &ds)
    {
        QStringList out;
        for (long r = 1; r <= ds.rowCount(); ++r)
            out << ds.getItemString(r, "id") + u':' + ds.getItemString(r, "name");
        return out.join(u',');
    }
};

TEST_P(SaveReadAgain, EveryListEndsAsTheTableIsUnderItsArgumentAndFilter)
{
    std::unique_ptr<rt::test::PgProxy> link;
    rt::Transaction t;
    ASSERT_TRUE(connectThroughLink(t, link));
    QuietStore g1, g2;
    ASSERT_TRUE(groupLists(t, {&g1, &g2}));
    ASSERT_EQ(g1.retrieve({1}), 3);
    ASSERT_EQ(g1.setFilter(QStringLiteral("name <> 'c1'")), 1);
    ASSERT_EQ(g1.filter(), 1);
    ASSERT_EQ(g1.rowCount(), 2);
    ASSERT_EQ(g2.retrieve({2}), 2);

    g1.setItem(1, "name", "A1");
    const long r = g2.insertRow(0);
    g2.setItem(r, "id", 13);
    g2.setItem(r, "grp", 2);
    g2.setItem(r, "name", "c2");
    g2.deleteRow(1);   // a2
    link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
    link->refuse(true);
    QString err;
    ASSERT_EQ(rt::saveChanges({&g1, &g2}, t, &err), -1);
    ASSERT_EQ(t.failure(), rt::Transaction::Failure::NotKnown);
    link->refuse(false);

    // Another workstation meanwhile: a row of each group added, one changed.
    {
        rt::Transaction b;
        db->configure(b);
        ASSERT_EQ(b.connect(), 0);
        QSqlQuery q(b.database());
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO ra_item VALUES (4, 1, 'd1'), (14, 2, 'd2'), (21, 3, 'x3')")));
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE ra_item SET name = 'B1' WHERE id = 2")));
        ASSERT_EQ(b.commit(), 0);
        b.disconnect();
    }
    // a further edit in the second list, then the next save
    g2.setItem(1, "name", "B2");
    EXPECT_EQ(rt::saveChanges({&g1, &g2}, t, &err), -1);
    EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored) << err.toStdString();
    EXPECT_EQ(err, rt::sql::earlierSaveStoredLaterEditsText(true, {}));

    EXPECT_EQ(table(1), QStringLiteral("1:A1,2:B1,3:c1,4:d1"));
    EXPECT_EQ(table(2), QStringLiteral("12:b2,13:c2,14:d2"));
    // each list as the table is, under its own argument and filter, the
    // edit made after the lost save still on it and pending
    EXPECT_EQ(shown(g1), table(1, "name <> 'c1'"));
    EXPECT_EQ(g1.filteredCount(), 1);
    EXPECT_EQ(shown(g2), QStringLiteral("12:B2,13:c2,14:d2"));
    EXPECT_EQ(g1.modifiedCount() + g1.deletedCount() + g2.deletedCount(), 0);
    EXPECT_EQ(g2.modifiedCount(), 1);

    // a later save stores its edit once and nothing else
    g2.setItem(1, "name", "bb2");
    EXPECT_EQ(rt::saveChanges({&g1, &g2}, t, &err), 1) << err.toStdString();
    EXPECT_EQ(table(1), QStringLiteral("1:A1,2:B1,3:c1,4:d1"));
    EXPECT_EQ(table(2), QStringLiteral("12:bb2,13:c2,14:d2"));
    t.disconnect();
}

// Two lists on one transaction. A's save has a COMMIT whose answer is lost
// while the server cannot be asked: not known, A keeps its edits. B's save
// is the next to ask the server, and goes whatever it learns: B carried
// nothing of A's save. Learnt stored: A's save is then refused before it
// sends anything, and A takes what is stored, its rows there once. Learnt
// taken back: A's save then stores A's edits once.
TEST_P(SaveReadAgain, AnOutcomeLearntByAnotherListsSaveBelongsToTheListThatCarriedIt)
{
    const struct {
        const char *what;
        rt::test::PgProxy::AtCommit at;
        bool stored;
    } cases[] = {
        {"learnt stored", rt::test::PgProxy::AtCommit::AnswerSwallowed, true},
        {"learnt taken back", rt::test::PgProxy::AtCommit::NeverArrives, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            QSqlQuery q(tr().database());
            ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM ra_item WHERE id IN (5, 13) OR grp = 3")));
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE ra_item SET name = CASE id WHEN 1 THEN 'a1' ELSE 'b1' END WHERE id IN (1, 2)")));
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE ra_item SET name = 'a2' WHERE id = 11")));
            ASSERT_EQ(tr().commit(), 0);
        }
        std::unique_ptr<rt::test::PgProxy> link;
        rt::Transaction t;
        ASSERT_TRUE(connectThroughLink(t, link));
        QuietStore a, b;
        ASSERT_TRUE(groupsRead(t, a, b));
        a.setItem(1, "name", "A1");
        addE1(a);
        link->atCommit(c.at);
        link->refuse(true);
        QString err;
        ASSERT_EQ(rt::saveChanges(a, t, &err), -1);
        ASSERT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << err.toStdString();
        link->refuse(false);

        b.setItem(1, "name", "A2");
        EXPECT_EQ(rt::saveChanges(b, t, &err), 1) << err.toStdString();
        EXPECT_EQ(b.modifiedCount(), 0);
        EXPECT_EQ(table(2), QStringLiteral("11:A2,12:b2"));

        const int aSaved = rt::saveChanges(a, t, &err);
        if (c.stored) {
            EXPECT_EQ(aSaved, -1);
            EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored) << err.toStdString();
            EXPECT_EQ(err, rt::sql::earlierSaveStoredReadAgainText());
            EXPECT_EQ(shown(a), table(1));
            EXPECT_EQ(a.modifiedCount() + a.deletedCount(), 0);
            // once refused and read again, its next edit goes
            a.setItem(2, "name", "B1");
            EXPECT_EQ(rt::saveChanges(a, t, &err), 1) << err.toStdString();
        } else {
            EXPECT_EQ(aSaved, 1) << err.toStdString();
            a.setItem(2, "name", "B1");
            EXPECT_EQ(rt::saveChanges(a, t, &err), 1) << err.toStdString();
        }
        EXPECT_EQ(table(1), QStringLiteral("1:A1,2:B1,3:c1,5:e1"));
        t.disconnect();
    }
}
// List A's save has a COMMIT whose answer is lost (stored, the server not
// reachable): not known, A keeps its edits. The user goes on in A (changes
// a row the lost save did not touch and the key of one it did, adds a row,
// deletes the row the lost save added, changes a row another workstation
// deletes meanwhile) and in
// B. B's save learns that A's save was stored and goes: B carried nothing
// of it. A's next save is refused: A shows what is stored with its later
// edits put back and pending, the one whose row is gone named, and the
// save after stores them once.
TEST_P(SaveReadAgain, EditsMadeAfterTheNotKnownSaveAreKeptAndAnotherListsSaveGoes)
{
    std::unique_ptr<rt::test::PgProxy> link;
    rt::Transaction t;
    ASSERT_TRUE(connectThroughLink(t, link));
    QuietStore a, b;
    ASSERT_TRUE(groupsRead(t, a, b));
    a.setItem(1, "name", "A1");
    long r = a.insertRow(0);
    a.setItem(r, "id", 5);
    a.setItem(r, "grp", 1);
    a.setItem(r, "name", "e1");
    ASSERT_NO_FATAL_FAILURE(saveWithAnswerLost(a, t, *link));
    QString err;
    ASSERT_EQ(table(1), QStringLiteral("1:A1,2:b1,3:c1,5:e1"));

    // later edits in A: rows 1:A1 2:b1 3:c1 5:e1
    a.setItem(1, "id", 7);   // its key, found by the key it was sent with
    a.setItem(3, "name", "NEWER");
    a.setItem(2, "name", "LATE2");
    ASSERT_EQ(a.deleteRow(4), 1);   // 5:e1, stored by the lost save
    r = a.insertRow(0);
    a.setItem(r, "id", 6);
    a.setItem(r, "grp", 1);
    a.setItem(r, "name", "f1");
    {
        // another workstation deletes row 2 meanwhile
        rt::Transaction o;
        db->configure(o);
        ASSERT_EQ(o.connect(), 0);
        ASSERT_EQ(rt::sql::executeImmediate(o, QStringLiteral("DELETE FROM ra_item WHERE id = 2")), 0);
        ASSERT_EQ(o.commit(), 0);
        o.disconnect();
    }
    // B's own edit, never part of A's save
    b.setItem(1, "name", "OWN");
    EXPECT_EQ(rt::saveChanges(b, t, &err), 1) << err.toStdString();
    EXPECT_EQ(table(2), QStringLiteral("11:OWN,12:b2"));
    EXPECT_FALSE(t.outcomePending());

    EXPECT_EQ(rt::saveChanges(a, t, &err), -1);
    EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored) << err.toStdString();
    EXPECT_EQ(err, rt::sql::earlierSaveStoredLaterEditsText(true, {QStringLiteral("2，1，b1")})) << err.toStdString();
    EXPECT_EQ(table(1), QStringLiteral("1:A1,3:c1,5:e1")) << "nothing sent a second time";
    EXPECT_EQ(shown(a), QStringLiteral("7:A1,3:NEWER,6:f1"));
    EXPECT_EQ(a.modifiedCount(), 3);
    EXPECT_EQ(a.deletedCount(), 1);

    EXPECT_EQ(rt::saveChanges(a, t, &err), 1) << err.toStdString();
    EXPECT_EQ(table(1), QStringLiteral("3:NEWER,6:f1,7:A1"));
    EXPECT_EQ(a.modifiedCount() + a.deletedCount(), 0);
    t.disconnect();
}

// Between the not-known save and the learning the rows move under the
// marks of the send: the list is sorted, an edited row is then filtered
// out, another edited row deleted, a row inserted. Learnt stored, each
// later edit is put back on its own row, pending, nothing of the lost save is sent again, and the next save
// stores each later edit once.
TEST_P(SaveReadAgain, EditsKeptAcrossASortAFilterADeleteAndAnInsertAfterTheSend)
{
    std::unique_ptr<rt::test::PgProxy> link;
    rt::Transaction t;
    ASSERT_TRUE(connectThroughLink(t, link));
    QuietStore a, b;
    ASSERT_TRUE(groupsRead(t, a, b));
    a.setItem(1, "name", "A1");
    ASSERT_NO_FATAL_FAILURE(saveWithAnswerLost(a, t, *link));
    QString err;

    // later, in A: sorted by name descending (c1 b1 A1), c1 edited and
    // filtered out, A1 edited again then deleted, b1 edited, a row added
    ASSERT_EQ(a.setSort(QStringLiteral("name D")), 1);
    ASSERT_EQ(a.sort(), 1);
    ASSERT_EQ(shown(a), QStringLiteral("3:c1,2:b1,1:A1"));
    a.setItem(1, "name", "hidden3");
    ASSERT_EQ(a.setFilter(QStringLiteral("name <> 'hidden3'")), 1);
    ASSERT_EQ(a.filter(), 1);
    ASSERT_EQ(shown(a), QStringLiteral("2:b1,1:A1"));
    a.setItem(2, "name", "AA1");
    ASSERT_EQ(a.deleteRow(2), 1);
    a.setItem(1, "name", "late2");
    const long r = a.insertRow(0);
    a.setItem(r, "id", 8);
    a.setItem(r, "grp", 1);
    a.setItem(r, "name", "h1");

    b.setItem(1, "name", "OWN");
    EXPECT_EQ(rt::saveChanges(b, t, &err), 1) << err.toStdString();
    EXPECT_FALSE(t.outcomePending());
    EXPECT_EQ(rt::saveChanges(a, t, &err), -1);
    EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored) << err.toStdString();
    EXPECT_EQ(err, rt::sql::earlierSaveStoredLaterEditsText(true, {})) << err.toStdString();
    EXPECT_EQ(table(1), QStringLiteral("1:A1,2:b1,3:c1")) << "nothing sent a second time";
    EXPECT_EQ(a.deletedCount(), 1);

    EXPECT_EQ(rt::saveChanges(a, t, &err), 1) << err.toStdString();
    EXPECT_EQ(table(1), QStringLiteral("2:late2,3:hidden3,8:h1"));
    EXPECT_EQ(a.modifiedCount() + a.deletedCount(), 0);
    t.disconnect();
}

// With AutoCommit on, a change runs in a transaction of its own: its
// answer lost before its COMMIT, the server took it back; its COMMIT's
// answer lost, the outcome is kept to learn, no change goes until it is,
// and then it is known stored (once).
TEST_P(SaveReadAgain, AutoCommitAChangeWhoseAnswerIsLost)
{
    if (!isPg())
        GTEST_SKIP() << "the embedded database has no answer to lose";
    {
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE rx_log (v varchar(20))")));
        ASSERT_EQ(tr().commit(), 0);
    }
    struct Case {
        const char *name;
        bool atCommit;    // else at the statement
        QString stored;   // what rx_log holds in the end
    };
    for (const Case &c : {Case{"the statement's answer", false, QStringLiteral("next")},
                          Case{"its COMMIT's answer", true, QStringLiteral("next,once")}}) {
        SCOPED_TRACE(c.name);
        {
            QSqlQuery q(tr().database());
            ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM rx_log")));
            ASSERT_EQ(tr().commit(), 0);
        }
        std::unique_ptr<rt::test::PgProxy> link;
        rt::Transaction t;
        ASSERT_TRUE(connectThroughLink(t, link));
        t.AutoCommit = true;
        if (c.atCommit)
            link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
        else
            link->atStatement(rt::test::PgProxy::AtCommit::AnswerSwallowed, "INSERT INTO rx_log");
        // (nothing to ask the server on until the link is back)
        link->refuse(true);
        EXPECT_EQ(rt::sql::executeImmediate(t, QStringLiteral("INSERT INTO rx_log VALUES ('once')")), -1);
        EXPECT_TRUE(link->commitBroken());
        EXPECT_EQ(t.outcomePending(), c.atCommit) << t.SQLErrText.toStdString();
        if (c.atCommit) {
            EXPECT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << t.SQLErrText.toStdString();
        }
        link->refuse(false);
        if (c.atCommit) {
            // learnt stored: the next change does not go (the edits of that
            // one may still be kept to save again), the one after does
            EXPECT_EQ(rt::sql::executeImmediate(t, QStringLiteral("INSERT INTO rx_log VALUES ('next')")), -1);
            EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored) << t.SQLErrText.toStdString();
        }
        EXPECT_NE(rt::sql::executeImmediate(t, QStringLiteral("INSERT INTO rx_log VALUES ('next')")), -1) << t.SQLErrText.toStdString();
        EXPECT_EQ(t.SQLNRows, 1);
        EXPECT_FALSE(t.outcomePending());
        t.disconnect();
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT coalesce(string_agg(v, ',' ORDER BY v), '') FROM rx_log")) && q.next());
        EXPECT_EQ(q.value(0).toString(), c.stored);
        tr().commit();
    }
}

// Two lists saved together (as the set-up window saves), the lost save
// carried by the second: learnt taken back by the same window's next save,
// that save goes, never refused as if the edits were another window's.
TEST_P(SaveReadAgain, AnOutcomeLearntTakenBackByTheSameTwoListsSaveLetsItGo)
{
    const struct {
        const char *what;
        bool firstEdited;   // the first list had edits in the lost save too
    } cases[] = {
        {"only the second list in the lost save", false},
        {"both lists in the lost save", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            QSqlQuery q(tr().database());
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE ra_item SET name = 'a' || id")));
            ASSERT_EQ(tr().commit(), 0);
        }
        std::unique_ptr<rt::test::PgProxy> link;
        rt::Transaction t;
        ASSERT_TRUE(connectThroughLink(t, link));
        QuietStore a, b;
        ASSERT_TRUE(groupsRead(t, a, b));
        if (c.firstEdited)
            a.setItem(2, "name", "X1");
        b.setItem(1, "name", "X2");
        link->atCommit(rt::test::PgProxy::AtCommit::NeverArrives);
        link->refuse(true);
        QString err;
        ASSERT_EQ(rt::saveChanges({&a, &b}, t, &err), -1);
        ASSERT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << err.toStdString();
        link->refuse(false);
        a.setItem(1, "name", "Y1");
        EXPECT_EQ(rt::saveChanges({&a, &b}, t, &err), 1) << err.toStdString();
        EXPECT_FALSE(t.outcomePending());
        if (!c.firstEdited) {
            EXPECT_EQ(table(1), QStringLiteral("1:Y1,2:a2,3:a3"));
        } else {
            EXPECT_EQ(table(1), QStringLiteral("1:Y1,2:X1,3:a3"));
        }
        EXPECT_EQ(table(2), QStringLiteral("11:X2,12:a12"));
        t.disconnect();
    }
}

// Another session holds the marks table in a mode a save's mark waits for
// (SHARE, as CREATE INDEX takes; SHARE ROW EXCLUSIVE) while a list's save
// loses its COMMIT answer: the save goes without its mark, and the next
// save still learns it stored from the server, nothing sent twice.
TEST_P(SaveReadAgain, ASaveWhoseMarkWaitedForAHeldMarksTableIsStillLearnt)
{
    for (const char *mode : {"SHARE", "SHARE ROW EXCLUSIVE", "ROW EXCLUSIVE"}) {
        SCOPED_TRACE(mode);
        {
            QSqlQuery q(tr().database());
            ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM ra_item WHERE id = 5")));
            ASSERT_EQ(tr().commit(), 0);
        }
        std::unique_ptr<rt::test::PgProxy> link;
        rt::Transaction t;
        ASSERT_TRUE(connectThroughLink(t, link));
        QuietStore a;
        ASSERT_TRUE(groupLists(t, {&a}));
        ASSERT_EQ(a.retrieve({1}), 3);
        addE1(a);
        rt::Transaction o;
        db->configure(o);
        ASSERT_EQ(o.connect(), 0);
        o.AutoCommit = false;
        ASSERT_EQ(rt::sql::executeImmediate(o, QStringLiteral("LOCK TABLE varn_save_mark IN %1 MODE").arg(QLatin1String(mode))), 0)
            << o.SQLErrText.toStdString();
        ASSERT_NO_FATAL_FAILURE(saveWithAnswerLost(a, t, *link));
        QString err;
        a.setItem(2, "name", "L2");
        const int learnt = rt::saveChanges(a, t, &err);
        o.rollback();
        o.disconnect();
        EXPECT_EQ(learnt, -1);
        EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored) << err.toStdString();
        EXPECT_EQ(table(1), QStringLiteral("1:a1,2:b1,3:c1,5:e1"));
        EXPECT_EQ(rt::saveChanges(a, t, &err), 1) << err.toStdString();
        EXPECT_EQ(table(1), QStringLiteral("1:a1,2:L2,3:c1,5:e1"));
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE ra_item SET name = 'b1' WHERE id = 2")));
        ASSERT_EQ(tr().commit(), 0);
        t.disconnect();
    }
}

// A list's save loses its COMMIT answer while the server is out of reach;
// another list's retrieve then fails to connect again. The server back,
// the list's next save (or another list's) connects again first and learns
// the outcome on the server that had the COMMIT.
TEST_P(SaveReadAgain, AfterAFailedReconnectAListsSaveLearnsTheOutcome)
{
    const struct {
        const char *what;
        rt::test::PgProxy::AtCommit at;
        bool ownList;   // learnt by the list that carried it
    } cases[] = {
        {"stored, its own list", rt::test::PgProxy::AtCommit::AnswerSwallowed, true},
        {"taken back, its own list", rt::test::PgProxy::AtCommit::NeverArrives, true},
        {"stored, another list", rt::test::PgProxy::AtCommit::AnswerSwallowed, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            QSqlQuery q(tr().database());
            ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM ra_item WHERE id = 5")));
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE ra_item SET name = 'a2' WHERE id = 11")));
            ASSERT_EQ(tr().commit(), 0);
        }
        std::unique_ptr<rt::test::PgProxy> link;
        rt::Transaction t;
        ASSERT_TRUE(connectThroughLink(t, link));
        QuietStore a, b;
        ASSERT_TRUE(groupsRead(t, a, b));
        addE1(a);
        link->atCommit(c.at);
        link->refuse(true);
        QString err;
        ASSERT_EQ(rt::saveChanges(a, t, &err), -1);
        ASSERT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << err.toStdString();
        EXPECT_LT(b.retrieve({2}), 0);
        link->refuse(false);
        if (c.ownList) {
            const int first = rt::saveChanges(a, t, &err);
            if (c.at == rt::test::PgProxy::AtCommit::AnswerSwallowed) {
                EXPECT_EQ(first, -1);
                EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored) << err.toStdString();
                EXPECT_EQ(shown(a), QStringLiteral("1:a1,2:b1,3:c1,5:e1"));
            } else {
                EXPECT_EQ(first, 1) << err.toStdString();
            }
        } else {
            ASSERT_EQ(b.retrieve({2}), 2);
            b.setItem(1, "name", "B2");
            EXPECT_EQ(rt::saveChanges(b, t, &err), 1) << err.toStdString();
            EXPECT_EQ(table(2), QStringLiteral("11:B2,12:b2"));
        }
        EXPECT_FALSE(t.outcomePending()) << err.toStdString();
        EXPECT_EQ(table(1), QStringLiteral("1:a1,2:b1,3:c1,5:e1")) << "stored once";
        t.disconnect();
    }
}

// A list of values of many kinds, and a later edit in its own column.
const char *const kValues = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long update=yes updatewhereclause=yes key=yes name=id dbname="rv_item.id" )
 column=(type=decimal(2) update=yes updatewhereclause=yes name=score dbname="rv_item.score" )
 column=(type=char(6) update=yes updatewhereclause=yes name=code dbname="rv_item.code" )
 column=(type=date update=yes updatewhereclause=yes name=born dbname="rv_item.born" )
 column=(type=datetime update=yes updatewhereclause=yes name=at dbname="rv_item.at" )
 column=(type=char(20) update=yes updatewhereclause=yes name=note dbname="rv_item.note" )
 column=(type=long update=yes updatewhereclause=yes name=dflt dbname="rv_item.dflt" )
 column=(type=long update=yes updatewhereclause=yes name=later dbname="rv_item.later" )
 retrieve="SELECT id, score, code, born, at, note, dflt, later FROM rv_item" update="rv_item" updatewhere=1 sort="id A" )
)";

// Pupils: a number, a name that tells the pupil, a class and a score.
const char *const kPupils = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long update=yes updatewhereclause=yes key=yes name=id dbname="ra_pupil.id" )
 column=(type=char(20) update=yes updatewhereclause=yes name=name dbname="ra_pupil.name" )
 column=(type=long update=yes updatewhereclause=yes name=cls dbname="ra_pupil.cls" )
 column=(type=long update=yes updatewhereclause=yes name=score dbname="ra_pupil.score" )
 retrieve="SELECT id, name, cls, score FROM ra_pupil" update="ra_pupil" updatewhere=1 sort="id A" )
)";

// A list that names the columns telling the same row: learnt stored, a
// later edit goes back onto its row although another workstation stored
// another column of it meanwhile (a class for every pupil); an edit of a
// column changed on both sides, and one whose number now holds another
// pupil (renumbered elsewhere), are named and not put back.
TEST_P(SaveReadAgain, ALaterEditGoesOntoTheSameRowWhateverElseWasStoredOnIt)
{
    {
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE ra_pupil (id integer PRIMARY KEY, name varchar(20), cls integer, score integer)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO ra_pupil VALUES (1, 'p1', NULL, 10), (2, 'p2', NULL, 20), (3, 'p3', NULL, 30), "
                                          "(4, 'p4', NULL, 40), (5, 'p5', NULL, 50)")));
        ASSERT_EQ(tr().commit(), 0);
    }
    std::unique_ptr<rt::test::PgProxy> link;
    rt::Transaction t;
    QuietStore a;
    ASSERT_TRUE(listThroughLink(a, kPupils, t, link));
    a.setSameRowColumns({QStringLiteral("name")});
    ASSERT_EQ(a.retrieve(), 5);
    a.setItem(1, "score", 11);
    ASSERT_NO_FATAL_FAILURE(saveWithAnswerLost(a, t, *link));
    QString err;

    // later edits: a score on 2 and on 3, a rename of 4
    a.setItem(2, "score", 21);
    a.setItem(3, "score", 31);
    a.setItem(4, "name", "P4");
    {
        // meanwhile: a class for every pupil, 3's score, 4 deleted and 5
        // renumbered into its place
        rt::Transaction o;
        db->configure(o);
        ASSERT_EQ(o.connect(), 0);
        for (const char *sql : {"UPDATE ra_pupil SET cls = id % 2 + 1", "UPDATE ra_pupil SET score = 33 WHERE id = 3",
                                "DELETE FROM ra_pupil WHERE id = 4", "UPDATE ra_pupil SET id = 4 WHERE id = 5"})
            ASSERT_EQ(rt::sql::executeImmediate(o, QString::fromLatin1(sql)), 0) << sql << ": " << o.SQLErrText.toStdString();
        ASSERT_EQ(o.commit(), 0);
        o.disconnect();
    }
    EXPECT_EQ(rt::saveChanges(a, t, &err), -1);
    EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored) << err.toStdString();
    EXPECT_EQ(err, rt::sql::earlierSaveStoredLaterEditsText(true, {QStringLiteral("3，p3，30"), QStringLiteral("4，p4，40")}))
        << err.toStdString();
    EXPECT_EQ(rt::saveChanges(a, t, &err), 1) << err.toStdString();
    QSqlQuery q(tr().database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT string_agg(id || ':' || name || ':' || cls || ':' || score, ' ' ORDER BY id) FROM ra_pupil")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("1:p1:2:11 2:p2:1:21 3:p3:2:33 4:p5:2:50"));
    tr().rollback();
    t.disconnect();
}

struct ValueCase {
    const char *what;
    const char *column;   // none: the lost save adds row 2
    QVariant value;
};

class SaveReadAgainValues : public SaveReadAgain {
protected:
    // With nobody else writing: the lost save writes `c` on a row, the
    // user then edits that row's `later`; learnt stored, the later edit is
    // put back (the row is as sent) and the next save stores it.
    void laterEditKept(std::initializer_list<ValueCase> cases)
    {
        {
            QSqlQuery q(tr().database());
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE rv_item (id integer PRIMARY KEY, score numeric(12,2), code char(6), born date, "
                                              "at timestamp, note varchar(20), dflt integer DEFAULT 7, later integer)")));
            ASSERT_EQ(tr().commit(), 0);
        }
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            {
                QSqlQuery q(tr().database());
                ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM rv_item")));
                ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO rv_item (id, score, code, note, dflt) VALUES (1, 60, 'x', 'n', 1)")));
                ASSERT_EQ(tr().commit(), 0);
            }
            std::unique_ptr<rt::test::PgProxy> link;
            rt::Transaction t;
            QuietStore a;
            ASSERT_TRUE(listThroughLink(a, kValues, t, link));
            ASSERT_EQ(a.retrieve(), 1);
            long row = 1;
            if (c.column) {
                a.setItem(1, c.column, c.value);
            } else {
                row = a.insertRow(0);
                a.setItem(row, "id", 2);
            }
            ASSERT_NO_FATAL_FAILURE(saveWithAnswerLost(a, t, *link));
            QString err;
            a.setItem(row, "later", 902);
            EXPECT_EQ(rt::saveChanges(a, t, &err), -1);
            EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored) << err.toStdString();
            EXPECT_EQ(err, rt::sql::earlierSaveStoredLaterEditsText(true, {})) << err.toStdString();
            EXPECT_EQ(rt::saveChanges(a, t, &err), 1) << err.toStdString();
            QSqlQuery q(tr().database());
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT later FROM rv_item WHERE id = %1").arg(c.column ? 1 : 2)));
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("902")) << "the later edit dropped with no other workstation";
            tr().commit();
            t.disconnect();
        }
    }
};

TEST_P(SaveReadAgainValues, ALaterEditOnARowTheLostSaveWroteIsKeptWhateverItsValuesAreStoredAs)
{
    laterEditKept({
        {"a decimal with one place", "score", QStringLiteral("95.5")},
        {"a decimal with three places", "score", QStringLiteral("95.555")},
        {"a decimal as a double", "score", 0.1},
        {"a date", "born", QDate(2026, 9, 1)},
        {"a date and time with milliseconds", "at", QDateTime(QDate(2026, 9, 1), QTime(8, 30, 15, 123))},
        {"an empty text", "note", QString(QLatin1String(""))},
    });
}

// A later edit on a row the lost save wrote, whose text the server pads to
// its char(n) width or whose empty column it fills by its default, is kept
// with nobody else writing, never taken for a change elsewhere.
TEST_P(SaveReadAgainValues, ALaterEditIsKeptOnARowTheServerPaddedOrFilledByDefault)
{
    laterEditKept({
        {"a fixed width text", "code", QStringLiteral("ab")},
        {"a new row, a column left to the server's default", nullptr, {}},
    });
}

VRT_ON_BOTH_ENGINES(SaveReadAgainValues);

VRT_ON_BOTH_ENGINES(SaveReadAgain);

} // namespace
