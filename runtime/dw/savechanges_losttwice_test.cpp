// A list's save whose connection is ended before its COMMIT stores nothing
// and keeps the edits; the user runs it again, another workstation having
// changed or deleted rows in between, and that run loses its connection
// too: before its COMMIT, or its COMMIT's answer. Whatever comes of it,
// every row is stored once, the other workstation's change is never
// overwritten, and the message says what is stored.
#include "runtime/dw/datastore.h"
#include "runtime/dw/quietstore_test_support.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/server_process_test_support.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/transaction.h"
#include "runtime/testing/sql_hooks.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

using rt::test::QuietStore;

const char *const kItems = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long update=yes updatewhereclause=yes key=yes name=id dbname="lt_item.id" )
 column=(type=char(20) update=yes updatewhereclause=yes name=name dbname="lt_item.name" )
 retrieve="SELECT lt_item.id, lt_item.name FROM lt_item" update="lt_item" updatewhere=1 sort="id A" )
)";

class SaveLostTwice : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        if (!isPg())
            GTEST_SKIP() << "the embedded database has no connection to lose";
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE lt_item (id integer PRIMARY KEY, name varchar(20))")));
        ASSERT_EQ(tr().commit(), 0);
    }
    // Statements of another workstation (separated by ";"), committed.
    void another(const QString &sql)
    {
        rt::Transaction o;
        db->configure(o);
        ASSERT_EQ(o.connect(), 0);
        for (const QString &one : sql.split(u';'))
            ASSERT_NE(rt::sql::executeImmediate(o, one), -1) << o.SQLErrText.toStdString();
        ASSERT_EQ(o.commit(), 0);
        o.disconnect();
    }
    QString one(const QString &select)
    {
        rt::Transaction c;
        db->configure(c);
        if (c.connect() != 0)
            return QStringLiteral("<no connection>");
        QSqlQuery q(c.database());
        const QString v = q.exec(select) && q.next() ? q.value(0).toString() : QString();
        c.disconnect();
        return v;
    }
    QString table() { return one(QStringLiteral("SELECT coalesce(string_agg(id || ':' || name, ',' ORDER BY id), '') FROM lt_item")); }
    // The server process of the save on its way to its COMMIT (the one
    // transaction of this database that wrote), ended.
    void endSaver()
    {
        const QString pid = one(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                               "AND backend_xid IS NOT NULL AND pid <> pg_backend_pid()"));
        ASSERT_FALSE(pid.isEmpty()) << "no save on its way";
        rt::test::endServerProcess(*db, pid.toLong());
    }
};

TEST_P(SaveLostTwice, ASaveRunAgainThatLosesItsConnectionAgainStoresEachRowOnce)
{
    enum class Again { BeforeCommit, AnswerLost };
    const struct {
        const char *what;
        const char *meanwhile;
        bool runsAgain;       // the run again reaches its COMMIT (else refused: a row it changes was changed)
        const char *stored;   // in the end
    } cases[] = {
        {"another row changed", "UPDATE lt_item SET name = 'X1' WHERE id = 1", true, "1:X1,2:B2,4:d"},
        {"the same row changed", "UPDATE lt_item SET name = 'X2' WHERE id = 2", false, "1:a,2:X2,3:c"},
        {"a row it deletes deleted", "DELETE FROM lt_item WHERE id = 3", false, "1:a,2:b"},
        {"a row it adds added", "INSERT INTO lt_item VALUES (4, 'e')", false, "1:a,2:b,3:c,4:e"},
    };
    for (const Again again : {Again::BeforeCommit, Again::AnswerLost})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(again == Again::BeforeCommit ? "again before its COMMIT, " : "again its COMMIT's answer, ") + c.what);
            another(QStringLiteral("DELETE FROM lt_item;INSERT INTO lt_item VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
            std::unique_ptr<rt::test::PgProxy> link = rt::test::linkToTestServer();
            ASSERT_TRUE(link);
            rt::Transaction t;
            db->configure(t);
            t.ServerName = link->serverName();
            ASSERT_EQ(t.connect(), 0) << t.SQLErrText.toStdString();
            QuietStore a;
            ASSERT_EQ(a.create(QString::fromUtf8(kItems)), 1);
            a.setTransObject(&t);
            ASSERT_EQ(a.retrieve(), 3);
            a.setItem(2, "name", "B2");
            ASSERT_EQ(a.deleteRow(3), 1);
            const long r = a.insertRow(0);
            a.setItem(r, "id", 4);
            a.setItem(r, "name", "d");

            rt::test::beforeSql(QStringLiteral("COMMIT"), 1, [&] {
                endSaver();
                another(QString::fromUtf8(c.meanwhile));
            });
            QString err;
            ASSERT_EQ(rt::saveChanges(a, t, &err), -1);
            EXPECT_EQ(t.failure(), rt::Transaction::Failure::NothingStored) << err.toStdString();
            EXPECT_EQ(err, rt::sql::workLostText());
            const QString between = table();

            // run again by the user, and lost again
            bool armed = true;
            rt::test::beforeSql(QStringLiteral("COMMIT"), 1, [&] {
                armed = false;
                if (again == Again::BeforeCommit) {
                    endSaver();
                } else {
                    link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
                    link->refuse(true);
                }
            });
            EXPECT_EQ(rt::saveChanges(a, t, &err), -1);
            link->refuse(false);
            rt::test::beforeSql(QString(), 1, {});
            EXPECT_EQ(!armed, c.runsAgain);
            if (!c.runsAgain) {
                // refused as a change elsewhere: nothing of it stored, the edits kept
                EXPECT_EQ(t.failure(), rt::Transaction::Failure::None) << err.toStdString();
                EXPECT_EQ(table(), between);
                EXPECT_GT(a.modifiedCount() + a.deletedCount(), 0);
            } else if (again == Again::BeforeCommit) {
                EXPECT_EQ(t.failure(), rt::Transaction::Failure::NothingStored) << err.toStdString();
                EXPECT_EQ(table(), between);
                // the user once more: stored
                EXPECT_EQ(rt::saveChanges(a, t, &err), 1) << err.toStdString();
            } else {
                EXPECT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << err.toStdString();
                EXPECT_TRUE(t.outcomePending());
                // the user once more: learnt stored, read again, nothing sent twice
                EXPECT_EQ(rt::saveChanges(a, t, &err), -1);
                EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored) << err.toStdString();
                EXPECT_EQ(err, rt::sql::earlierSaveStoredReadAgainText());
                EXPECT_EQ(a.modifiedCount() + a.deletedCount(), 0);
            }
            EXPECT_EQ(table(), QString::fromUtf8(c.stored));
            EXPECT_FALSE(t.outcomePending());
            t.disconnect();
        }
}

VRT_ON_BOTH_ENGINES(SaveLostTwice);

} // namespace
