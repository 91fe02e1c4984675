// The one save pattern against real databases: a COMMIT the database refuses
// leaves every edit pending and reports the database's text; nothing of a
// failed save is stored, and the same save goes through once the cause is gone.
#include "runtime/dw/savechanges.h"

#include "runtime/dw/datastore.h"
#include "runtime/dw/quietstore_test_support.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/transaction.h"
#include "runtime/testing/sql_hooks.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

using rt::DataStore;
using rt::DWItemStatus;
using Engine = rt::Transaction::Engine;

namespace {

// The engine's own error box is kept away: the windows report failures.
using rt::test::QuietStore;

const char *const kItems = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long update=yes updatewhereclause=yes key=yes name=id dbname="sv_item.id" )
 column=(type=char(20) update=yes updatewhereclause=yes name=name dbname="sv_item.name" )
 retrieve="SELECT sv_item.id, sv_item.name FROM sv_item" update="sv_item" updatewhere=0 sort="id A" )
)";

class SaveChangesTest : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // On PostgreSQL the name is checked only at COMMIT.
        ddl(isPg() ? "CREATE TABLE sv_item (id integer PRIMARY KEY, name varchar(20), "
                     "CONSTRAINT sv_item_name UNIQUE (name) DEFERRABLE INITIALLY DEFERRED)"
                   : "CREATE TABLE sv_item (id integer PRIMARY KEY, name varchar(20) UNIQUE)");
        sql("INSERT INTO sv_item (id, name) VALUES (1, 'one'), (2, 'two'), (5, 'five')");
        ASSERT_EQ(tr().commit(), 0);
        for (DataStore *ds : {&a, &b}) {
            ASSERT_EQ(ds->create(QString::fromUtf8(kItems)), 1);
            ds->setTransObject(&tr());
            ASSERT_EQ(ds->retrieve(), 3);
        }
    }
    void ddl(const char *text)
    {
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(QString::fromUtf8(text))) << text << ": " << q.lastError().text().toStdString();
    }
    void sql(const char *text)
    {
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.prepare(QString::fromUtf8(text))) << text;
        ASSERT_TRUE(tr().exec(q)) << text << ": " << tr().SQLErrText.toStdString();
    }
    // The names as stored, read by a connection of its own.
    QString stored()
    {
        rt::Transaction other;
        db->configure(other);
        if (other.connect() != 0)
            return QStringLiteral("<no connection: %1>").arg(other.SQLErrText);
        QSqlQuery q(other.database());
        q.exec(QStringLiteral("SELECT name FROM sv_item ORDER BY id"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out.join(u',');
    }

    QuietStore a, b;
};

TEST_P(SaveChangesTest, SavesCommitsAndResetsEveryList)
{
    a.setItem(1, "name", "uno");
    const long r = b.insertRow(0);
    b.setItem(r, "id", 3);
    b.setItem(r, "name", "three");
    QString err = "stale";
    EXPECT_EQ(rt::saveChanges({&a, &b}, tr(), &err), 1);
    EXPECT_TRUE(err.isEmpty());
    EXPECT_EQ(a.modifiedCount(), 0);
    EXPECT_EQ(b.modifiedCount(), 0);
    EXPECT_FALSE(tr().inTransaction());
    EXPECT_EQ(stored(), "uno,two,three,five");
}

// Statements of the caller's own between the updates and the COMMIT: they
// see the updates, are committed with them, and a refusal rolls back all.
TEST_P(SaveChangesTest, StepsBeforeTheCommitShareTheSavesTransaction)
{
    a.setItem(1, "name", "uno");
    QString err;
    bool sawUpdate = false;
    auto rename = [&] {
        QSqlQuery q(tr().database());
        sawUpdate = q.exec(QStringLiteral("SELECT name FROM sv_item WHERE id = 1")) && q.next() && q.value(0).toString() == "uno";
        q.finish();
        QSqlQuery u(tr().database());
        return tr().prepare(u, QStringLiteral("UPDATE sv_item SET name = 'cinq' WHERE id = 5")) && tr().exec(u);
    };
    auto refuse = [&] {
        QSqlQuery u(tr().database());
        tr().prepare(u, QStringLiteral("UPDATE sv_item SET id = 1 WHERE id = 2"));   // the key of another row
        return tr().exec(u);
    };
    EXPECT_EQ(rt::saveChanges(a, tr(), &err, refuse), -1);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(a.getItemStatus(1, 0), DWItemStatus::DataModified);
    EXPECT_FALSE(tr().inTransaction());
    EXPECT_EQ(stored(), "one,two,five");

    EXPECT_EQ(rt::saveChanges(a, tr(), &err, rename), 1) << err.toStdString();
    EXPECT_TRUE(sawUpdate);
    EXPECT_EQ(a.modifiedCount(), 0);
    EXPECT_EQ(stored(), "uno,two,cinq");
}

// A statement the database refuses in the second list: the first list's
// statements are rolled back with it, both keep their edits, and the text is
// the failing statement's, not the ROLLBACK's.
TEST_P(SaveChangesTest, ARefusedStatementRollsBackEveryListAndKeepsTheEdits)
{
    a.setItem(1, "name", "uno");
    const long r = b.insertRow(0);
    b.setItem(r, "id", 2);   // the key of another row
    b.setItem(r, "name", "dup");
    QString err;
    EXPECT_EQ(rt::saveChanges({&a, &b}, tr(), &err), -1);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(tr().SQLCode, -1);
    EXPECT_EQ(tr().SQLErrText, err);
    EXPECT_EQ(a.modifiedCount(), 1);
    EXPECT_EQ(a.getItemStatus(1, 0), DWItemStatus::DataModified);
    EXPECT_EQ(b.getItemStatus(r, 0), DWItemStatus::NewModified);
    EXPECT_FALSE(tr().inTransaction());
    EXPECT_EQ(stored(), "one,two,five");

    b.setItem(r, "id", 3);
    EXPECT_EQ(rt::saveChanges({&a, &b}, tr(), &err), 1) << err.toStdString();
    EXPECT_EQ(stored(), "uno,two,dup,five");
}

// The connection ended between the statements of a save of two lists (its
// administrator, a restart), another workstation deleting the changed row
// meanwhile: the save fails saying that nothing was stored, every edit
// stays pending, failure() says that nothing was stored, and nothing of it
// is sent again behind the caller. The save run again from its start meets
// the deletion (the change finds no row) instead of storing half of itself.
TEST_P(SaveChangesTest, AConnectionEndedDuringTheSaveStoresNothingAndKeepsEveryEdit)
{
    if (!isPg())
        GTEST_SKIP() << "the embedded database has no server to lose";
    a.setItem(1, "name", "uno");
    const long r = b.insertRow(0);
    b.setItem(r, "id", 9);
    b.setItem(r, "name", "nine");
    long pid = 0;
    {
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
        pid = q.value(0).toLongLong();
    }
    bool met = false;
    rt::test::beforeSql(QString(), 2, [&] {
        met = true;
        rt::Transaction other;
        db->configure(other);
        ASSERT_EQ(other.connect(), 0) << other.SQLErrText.toStdString();
        QSqlQuery q(other.database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
        for (int i = 0; i < 250; ++i) {
            QSqlQuery alive(other.database());
            if (alive.exec(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = %1").arg(pid)) && !alive.next())
                break;
            QThread::msleep(20);
        }
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM sv_item WHERE id = 1")));
        ASSERT_EQ(other.commit(), 0) << other.SQLErrText.toStdString();
    });
    QString err;
    EXPECT_EQ(rt::saveChanges({&a, &b}, tr(), &err), -1);
    rt::test::resetSqlHooks();
    ASSERT_TRUE(met);
    EXPECT_EQ(err, rt::sql::workLostText());
    EXPECT_EQ(tr().failure(), rt::Transaction::Failure::NothingStored);
    EXPECT_EQ(a.getItemStatus(1, 0), DWItemStatus::DataModified);
    EXPECT_EQ(b.getItemStatus(r, 0), DWItemStatus::NewModified);
    EXPECT_EQ(stored(), "two,five");

    // run again from its start: the change meets the deletion
    EXPECT_EQ(rt::saveChanges({&a, &b}, tr(), &err), -1);
    EXPECT_EQ(tr().failure(), rt::Transaction::Failure::None);
    EXPECT_EQ(stored(), "two,five");
}

// A generic list's save whose COMMIT answer is lost while the server cannot
// be asked: not known, and never said to have failed; the edits stay. Its
// next save learns that it was stored and sends nothing; the list then
// holds what is stored, nothing of that save pending, so that a later save
// stores its own edits once and meets no row "changed since it was read".
TEST_P(SaveChangesTest, AfterAnEarlierSaveIsLearntStoredTheListHoldsWhatIsStored)
{
    if (!isPg())
        GTEST_SKIP() << "the embedded database has no server to lose";
    const auto link = rt::test::linkToTestServer();
    ASSERT_TRUE(link);
    rt::Transaction t;
    db->configure(t);
    t.ServerName = link->serverName();
    ASSERT_EQ(t.connect(), 0) << t.SQLErrText.toStdString();
    QuietStore list;
    ASSERT_EQ(list.create(QString::fromUtf8(kItems)), 1);
    list.setTransObject(&t);
    ASSERT_EQ(list.retrieve(), 3);
    list.setItem(1, "name", "uno");
    const long r = list.insertRow(0);
    list.setItem(r, "id", 9);
    list.setItem(r, "name", "nine");
    link->atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
    link->refuse(true);
    QString err;
    const QString failed = QStringLiteral("数据更新失败!!!");
    EXPECT_EQ(rt::saveChanges(list, t, &err), -1);
    EXPECT_EQ(t.failure(), rt::Transaction::Failure::NotKnown);
    const QString notKnown = rt::withDatabaseText(failed, err, t);
    EXPECT_TRUE(notKnown.startsWith(rt::sql::commitConnectionLostText())) << notKnown.toStdString();
    EXPECT_FALSE(notKnown.contains(QStringLiteral("失败"))) << notKnown.toStdString();
    EXPECT_EQ(stored(), "uno,two,five,nine");
    EXPECT_EQ(list.modifiedCount(), 2);

    link->refuse(false);
    EXPECT_EQ(rt::saveChanges(list, t, &err), -1);
    EXPECT_EQ(t.failure(), rt::Transaction::Failure::EarlierStored);
    EXPECT_EQ(err, rt::sql::earlierSaveStoredReadAgainText());
    EXPECT_EQ(rt::withDatabaseText(failed, err, t), err);
    EXPECT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.modifiedCount() + list.deletedCount(), 0);
    EXPECT_EQ(list.getItemString(1, "name"), "uno");
    EXPECT_EQ(stored(), "uno,two,five,nine");

    // a later edit is stored once
    list.setItem(2, "name", "dos");
    EXPECT_EQ(rt::saveChanges(list, t, &err), 1) << err.toStdString();
    EXPECT_EQ(stored(), "uno,dos,five,nine");
    // what is said of a failure that is no loss keeps the window's words
    t.setError(-1, QStringLiteral("ERROR:  something nobody has seen"));
    EXPECT_TRUE(rt::withDatabaseText(failed, t.SQLErrText, t).startsWith(failed + u'\n'));
    t.disconnect();
}

// The COMMIT itself is refused: on PostgreSQL by a deferred constraint, on
// the embedded database by a second connection that is reading (the COMMIT
// answers "database is locked" after the busy wait).
TEST_P(SaveChangesTest, ARefusedCommitKeepsEveryEditPendingAndReportsTheDatabasesText)
{
    std::unique_ptr<QSqlQuery> reading;
    const QString readerName = QStringLiteral("savechanges_reader");
    a.setItem(1, "name", "uno");
    if (!isPg()) {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), readerName);
        reader.setDatabaseName(db->name());
        ASSERT_TRUE(reader.open());
        reading = std::make_unique<QSqlQuery>(reader);
        ASSERT_TRUE(reading->exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(reading->exec(QStringLiteral("SELECT name FROM sv_item")));
        ASSERT_TRUE(reading->next());
    }
    const long r = a.insertRow(0);
    a.setItem(r, "id", 4);
    a.setItem(r, "name", isPg() ? "two" : "four");   // on PostgreSQL a second "two", refused only at COMMIT
    a.deleteRow(3);   // five

    QString err;
    EXPECT_EQ(rt::saveChanges(a, tr(), &err), -1);
    EXPECT_TRUE(err.contains(isPg() ? "sv_item_name" : "locked")) << err.toStdString();
    EXPECT_EQ(tr().SQLErrText, err);
    EXPECT_FALSE(tr().inTransaction());
    // Every edit is still there to be sent again.
    EXPECT_EQ(a.modifiedCount(), 2);
    EXPECT_EQ(a.deletedCount(), 1);
    // A second failure rolls nothing of the first away: still nothing stored.
    EXPECT_EQ(rt::saveChanges(a, tr(), &err), -1);

    if (reading) {
        reading->finish();
        reading->exec(QStringLiteral("ROLLBACK"));
        reading.reset();
        QSqlDatabase::database(readerName, false).close();
    }
    QSqlDatabase::removeDatabase(readerName);
    EXPECT_EQ(stored(), "one,two,five");

    if (isPg())
        a.setItem(a.rowCount(), "name", "four");
    EXPECT_EQ(rt::saveChanges(a, tr(), &err), 1) << err.toStdString();
    EXPECT_EQ(a.modifiedCount(), 0);
    EXPECT_EQ(a.deletedCount(), 0);
    EXPECT_EQ(stored(), "uno,two,four");
}

// Embedded statements end the same way.
TEST_P(SaveChangesTest, CommitOrRollbackKeepsTheStatementsText)
{
    QSqlQuery q(tr().database());
    ASSERT_TRUE(tr().prepare(q, QStringLiteral("UPDATE sv_item SET name = 'uno' WHERE id = 1")));
    ASSERT_TRUE(tr().exec(q));
    QSqlQuery bad(tr().database());
    ASSERT_TRUE(tr().prepare(bad, QStringLiteral("INSERT INTO sv_item (id, name) VALUES (1, 'x')")));
    EXPECT_FALSE(tr().exec(bad));
    const QString text = tr().SQLErrText;
    QString err;
    EXPECT_EQ(rt::commitOrRollback(tr(), false, &err), -1);
    EXPECT_EQ(err, text);
    EXPECT_EQ(tr().SQLErrText, text);
    EXPECT_EQ(stored(), "one,two,five");
}

// Every refusal the database can give a save reaches the user in Chinese,
// the window's own first line kept and the database's words only in
// brackets after what happened and what to do.
TEST_P(SaveChangesTest, EveryRefusalOfASaveIsSaidInChineseWithTheDatabasesWordsInBrackets)
{
    ddl("CREATE TABLE sv_rule (id integer PRIMARY KEY, code varchar(4) NOT NULL, n integer CHECK (n >= 0))");
    sql("INSERT INTO sv_rule (id, code, n) VALUES (1, 'a', 1)");
    ASSERT_EQ(tr().commit(), 0);
    struct Case {
        const char *statement;
        const char *said;
        bool pgOnly;
    };
    const Case cases[] = {
        {"INSERT INTO sv_rule (id, code, n) VALUES (1, 'b', 1)", "重复", false},
        {"INSERT INTO sv_rule (id, code, n) VALUES (2, NULL, 1)", "必须填写的数据是空的", false},
        {"INSERT INTO sv_rule (id, code, n) VALUES (3, 'c', -1)", "不在允许的范围内", false},
        {"INSERT INTO sv_rule (id, code, n) VALUES (4, 'toolong', 1)", "超过了允许的长度", true},
        {"INSERT INTO sv_rule (id, code, n) VALUES (5, 'd', 'x')", "格式或大小不对", true},
    };
    const QString first = QStringLiteral("数据更新失败!!!");
    for (const Case &c : cases) {
        if (c.pgOnly && !isPg())
            continue;
        QSqlQuery q(tr().database());
        if (tr().prepare(q, QString::fromUtf8(c.statement))) {
            EXPECT_FALSE(tr().exec(q)) << c.statement;
        }
        const QString database = tr().SQLErrText;
        tr().rollback();
        ASSERT_FALSE(database.isEmpty()) << c.statement;
        const QString shown = rt::withDatabaseText(first, database);
        const QStringList lines = shown.split(u'\n');
        ASSERT_EQ(lines.size(), 2) << shown.toStdString();
        EXPECT_EQ(lines[0], first);
        EXPECT_TRUE(lines[1].contains(QString::fromUtf8(c.said))) << c.statement << "\n" << shown.toStdString();
        // The database's words follow in brackets, never first, never alone.
        const qsizetype open = lines[1].indexOf(QStringLiteral("（"));
        ASSERT_GT(open, 0) << shown.toStdString();
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral("）"))) << shown.toStdString();
        EXPECT_TRUE(lines[1].mid(open).contains(database.simplified())) << shown.toStdString();
    }
    // What the program says itself is kept as it is.
    EXPECT_EQ(rt::withDatabaseText(first, QStringLiteral("另一台工作站正在写入数据，请稍后再保存一次。")),
              first + QStringLiteral("\n另一台工作站正在写入数据，请稍后再保存一次。"));
    EXPECT_EQ(rt::withDatabaseText(first, QString()), first);
    // A locked database, a lost connection and words never met before.
    struct Said {
        const char *database;
        const char *said;
    };
    const Said said[] = {
        {"database is locked", "另一台工作站"},
        {"server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally", "连接断开"},
        {"FATAL:  terminating connection due to administrator command", "连接断开"},
        {"ERROR:  something nobody has seen", "数据库拒绝了这次操作"},
    };
    for (const Said &c : said) {
        const QString shown = rt::withDatabaseText(first, QString::fromUtf8(c.database));
        EXPECT_TRUE(shown.startsWith(first + u'\n')) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.said))) << shown.toStdString();
        EXPECT_EQ(shown.count(u'\n'), 1) << shown.toStdString();
    }
    // A Chinese text with the database's words on a line of their own: the
    // words join the line before them, in brackets.
    EXPECT_EQ(rt::withDatabaseText(first, QStringLiteral("与数据库服务器的连接已断开，无法重新连接。\nno connection to the server")),
              first + QStringLiteral("\n与数据库服务器的连接已断开，无法重新连接。（no connection to the server）"));
}

VRT_ON_BOTH_ENGINES(SaveChangesTest);

} // namespace
