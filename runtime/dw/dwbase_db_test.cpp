// Retrieve and Update against a real database: the embedded one, and
// PostgreSQL when the test run was given a server.
#include "runtime/dw/datastore.h"
#include "runtime/dw/syntaxfromsql.h"
#include "runtime/dw/syntax/definition.h"

#include "runtime/core/value.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/statementwatch.h"
#include "runtime/sql/transaction.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/machine_delay.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSet>
#include <QThread>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using rt::DataStore;
using rt::DWBuffer;
using rt::DWItemStatus;
using Engine = rt::Transaction::Engine;

namespace {

// A DataStore that counts the engine's own error boxes instead of showing them.
class CountingStore : public DataStore {
public:
    int boxes = 0;
    QString lastBoxText;

protected:
    void showDbError(long, const QString &text, const QString &) override
    {
        ++boxes;
        lastBoxText = text;
    }
};

// The sort-key table with its key edited by users.
const char *const kSortKeys = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long update=yes updatewhereclause=yes key=yes name=xh dbname="sys_sort.xh" )
 column=(type=char(20) update=yes updatewhereclause=yes name=ywm dbname="sys_sort.ywm" )
 column=(type=char(20) update=yes updatewhereclause=yes name=zwm dbname="sys_sort.zwm" )
 column=(type=char(10) update=yes updatewhereclause=yes name=sort dbname="sys_sort.sort" initial="D" )
 retrieve="SELECT sys_sort.xh, sys_sort.ywm, sys_sort.zwm, sys_sort.sort FROM sys_sort" update="sys_sort" updatewhere=0 sort="xh A" )
)";

// A code list with a retrieval argument.
const char *const kCodes = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long update=yes updatewhereclause=yes key=yes name=bh dbname="sys_code.bh" )
 column=(type=char(30) update=yes updatewhereclause=yes name=code dbname="sys_code.code" )
 column=(type=long update=yes updatewhereclause=yes name=xh dbname="sys_code.xh" )
 column=(type=char(60) update=yes updatewhereclause=yes name=name dbname="sys_code.name" )
 retrieve="SELECT sys_code.bh, sys_code.code, sys_code.xh, sys_code.name FROM sys_code WHERE sys_code.code = :ls_code" update="sys_code" updatewhere=0
 arguments=(("ls_code", string)) sort="xh A" )
)";

class DbTest : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tr = &db->transaction();
        rt::test::resetSqlHooks();
    }

    void sql(const QString &text, const QVariantList &values = {})
    {
        QSqlQuery q(tr->database());
        ASSERT_TRUE(q.prepare(text)) << text.toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(tr->exec(q)) << text.toStdString() << ": " << tr->SQLErrText.toStdString();
    }
    // One column of a SELECT, as text, joined by ",".
    QString column(const QString &select)
    {
        QSqlQuery q(tr->database());
        EXPECT_TRUE(q.exec(select)) << select.toStdString();
        QStringList out;
        while (q.next())
            out << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
        return out.join(u',');
    }
    void users()
    {
        const char *rows[][3] = {
            {"zhao", "普通用户", "U"}, {"admin", "超级用户", "U"}, {"qian", "系统管理员", "S"},
            {"sun", "普通用户", "R"},  {"li", "超级用户", "U"},
        };
        for (auto &r : rows)
            sql(QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, usertag) VALUES (?, ?, ?, ?)"),
                {QString::fromUtf8(r[0]), QString::fromUtf8(r[0]).toUpper(), QString::fromUtf8(r[1]), QString::fromUtf8(r[2])});
        ASSERT_EQ(tr->commit(), 0);
    }
    void sortKeys(int n)
    {
        for (int i = 1; i <= n; ++i)
            sql(QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (?, ?, ?, 'D')"),
                {i, QStringLiteral("k%1").arg(i), QStringLiteral("key%1").arg(i)});
        ASSERT_EQ(tr->commit(), 0);
    }
    // The server process of the test's connection (it runs on this machine).
    qint64 serverProcess()
    {
        QVariant pid;
        EXPECT_EQ(rt::sql::selectInto(*tr, QStringLiteral("SELECT pg_backend_pid()"), {}, {pid}), 0) << tr->SQLErrText.toStdString();
        return pid.toLongLong();
    }
    QStringList changes()   // DELETE / UPDATE / INSERT statements of the log, in order
    {
        QStringList out;
        for (const QString &s : rt::test::sqlLogTexts())
            if (!s.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) &&
                !s.startsWith(QLatin1String("SAVEPOINT"), Qt::CaseInsensitive) &&
                !s.startsWith(QLatin1String("RELEASE"), Qt::CaseInsensitive))
                out << s;
        return out;
    }

    // The user names stored, as another connection sees them, joined by ",".
    QString storedUsers()
    {
        rt::Transaction watch;
        db->configure(watch);
        EXPECT_EQ(watch.connect(), 0) << watch.SQLErrText.toStdString();
        QSqlQuery q(watch.database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT username FROM sys_user ORDER BY username")));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        q.finish();
        watch.disconnect();
        return names.join(u',');
    }

    rt::Transaction *tr = nullptr;
};

QString q(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST_P(DbTest, RetrieveAppliesTheDefinitionSortAndAPendingFilter)
{
    users();
    DataStore ds;
    ASSERT_EQ(ds.setDataObject("dw_user_brow"), 1);
    EXPECT_EQ(ds.retrieve(), -1);   // no transaction yet: no message, nothing
    ASSERT_EQ(ds.setTransObject(tr), 1);
    ASSERT_EQ(ds.retrieve(), 5);
    QStringList names;
    for (long r = 1; r <= ds.rowCount(); ++r)
        names << ds.getItemString(r, "username");
    // 超级用户 first, then 系统管理员, then 普通用户; by name inside
    EXPECT_EQ(names.join(u','), QStringLiteral("admin,li,qian,sun,zhao"));
    EXPECT_EQ(ds.getItemStatus(1, 0), DWItemStatus::NotModified);
    EXPECT_EQ(ds.getRow(), 1);

    // a filter set before Retrieve applies to the rows retrieved
    ASSERT_EQ(ds.setFilter(q("usertag = 'U'")), 1);
    EXPECT_EQ(ds.retrieve(), 3);
    EXPECT_EQ(ds.filteredCount(), 2);
    EXPECT_EQ(ds.describe("DataWindow.Table.SQLSelect"), ds.getSQLSelect());
}

// A retrieve without arguments goes to the server as its text: a prepared
// SELECT run by EXECUTE has PostgreSQL gather every row before the first is
// sent (a quarter of a second for a year's 100,000 students), where the
// text's rows come as they are found.
TEST_P(DbTest, ARetrieveWithoutArgumentsIsSentAsItsText)
{
    users();
    QVariant pid;
    if (isPg()) {
        ASSERT_EQ(rt::sql::selectInto(*tr, QStringLiteral("SELECT pg_backend_pid()"), {}, {pid}), 0) << tr->SQLErrText.toStdString();
    }
    DataStore ds;
    ASSERT_EQ(ds.setDataObject("dw_user_brow"), 1);
    ASSERT_EQ(ds.setTransObject(tr), 1);
    ASSERT_EQ(ds.retrieve(), 5);
    EXPECT_EQ(tr->SQLCode, 0);
    if (!isPg())
        return;
    rt::Transaction watch;
    db->configure(watch);
    ASSERT_EQ(watch.connect(), 0) << watch.SQLErrText.toStdString();
    QVariant last;
    ASSERT_EQ(rt::sql::selectInto(watch, QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = :pid"), {pid}, {last}), 0)
        << watch.SQLErrText.toStdString();
    const QString text = last.toString().trimmed();
    EXPECT_TRUE(text.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) && text.contains(QLatin1String("sys_user")))
        << text.toStdString();
    watch.disconnect();
}

TEST_P(DbTest, RetrieveBindsArgumentsByPosition)
{
    sql(QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (1, 'A', 2, 'a2'), (2, 'B', 1, 'b1'), "
                       "(3, 'A', 1, 'a1'), (4, 'A''x', 1, 'q')"));
    DataStore ds;
    ASSERT_EQ(ds.create(q(kCodes)), 1);
    ds.setTransObject(tr);
    EXPECT_EQ(ds.retrieve(QStringLiteral("A")), 2);
    EXPECT_EQ(ds.getItemString(1, "name"), QStringLiteral("a1"));
    EXPECT_EQ(ds.retrieve(QStringLiteral("A'x")), 1);   // a value, never SQL text
    EXPECT_EQ(ds.retrieve(QStringLiteral("' OR '1'='1")), 0);
}

TEST_P(DbTest, UpdateSendsDeletesThenUpdatesThenInsertsAndNeverCommits)
{
    users();
    DataStore ds;
    ds.setDataObject("dw_user_brow");
    ds.setTransObject(tr);
    ASSERT_EQ(ds.retrieve(), 5);
    ASSERT_EQ(ds.find("username = 'zhao'", 1, 5), 5);
    // changes in the reverse order of what is sent
    const long r = ds.insertRow(0);
    ds.setItem(r, "username", "wu");
    ds.setItem(r, "userstatus", q("普通用户"));
    ds.setItem(2, "truename", q("李四"));      // li
    ds.deleteRow(5);                            // zhao
    const long untouched = ds.insertRow(0);     // New: never sent
    EXPECT_EQ(ds.getItemStatus(untouched, 0), DWItemStatus::New);
    ASSERT_EQ(tr->commit(), 0);
    rt::test::setSqlLogging(true);
    ASSERT_EQ(ds.update(), 1);
    const QStringList sent = changes();
    ASSERT_EQ(sent.size(), 3) << sent.join(u'\n').toStdString();
    EXPECT_TRUE(sent[0].startsWith(QLatin1String("DELETE FROM \"sys_user\" WHERE \"username\" = ?"))) << sent[0].toStdString();
    EXPECT_TRUE(sent[1].startsWith(QLatin1String("UPDATE \"sys_user\" SET \"truename\" = ? WHERE \"username\" = ?")))
        << sent[1].toStdString();
    EXPECT_TRUE(sent[2].startsWith(QLatin1String("INSERT INTO \"sys_user\" (\"username\", \"userstatus\") VALUES (?, ?)")))
        << sent[2].toStdString();
    for (const QString &s : sent)
        EXPECT_FALSE(s.contains(QLatin1String("COMMIT"), Qt::CaseInsensitive));
    EXPECT_TRUE(tr->inTransaction());
    // statuses are reset, the New row stays New
    EXPECT_EQ(ds.modifiedCount(), 0);
    EXPECT_EQ(ds.deletedCount(), 0);
    EXPECT_EQ(ds.getItemStatus(untouched, 0), DWItemStatus::New);
    ASSERT_EQ(tr->rollback(), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT username FROM sys_user ORDER BY username")), QStringLiteral("admin,li,qian,sun,zhao"));
}

TEST_P(DbTest, AFailedUpdateKeepsEverythingPendingAndIsSentAgainAfterRollback)
{
    users();
    DataStore ds;
    ds.setDataObject("dw_user_brow");
    ds.setTransObject(tr);
    ASSERT_EQ(ds.retrieve(), 5);
    ds.deleteRow(5);
    ds.setItem(1, "describe", "first");
    const long r = ds.insertRow(0);
    ds.setItem(r, "username", "wu");
    QList<rt::Args> errors;
    ds.on("dberror", [&](rt::Args &a) {
        errors << a;
        return 1;
    });
    const QString before = ds.dumpState();
    rt::test::failNextSql(QStringLiteral("INSERT INTO"), 2627, QStringLiteral("duplicate key"));
    EXPECT_EQ(ds.update(), -1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toLongLong(), 2627);
    EXPECT_EQ(errors[0][1].toString(), QStringLiteral("duplicate key"));
    EXPECT_TRUE(errors[0][2].toString().startsWith(QLatin1String("INSERT INTO \"sys_user\""))) << errors[0][2].toString().toStdString();
    EXPECT_TRUE(errors[0][2].toString().contains(QLatin1String("'wu'")));
    EXPECT_EQ(errors[0][3].toInt(), int(DWBuffer::Primary));
    EXPECT_EQ(errors[0][4].toLongLong(), r);
    EXPECT_EQ(ds.dumpState(), before);

    ASSERT_EQ(tr->rollback(), 0);
    rt::test::setSqlLogging(true);
    ASSERT_EQ(ds.update(), 1);
    EXPECT_EQ(changes().size(), 3);
    ASSERT_EQ(tr->commit(), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT username FROM sys_user ORDER BY username")), QStringLiteral("admin,li,qian,sun,wu"));
    EXPECT_EQ(column(QStringLiteral("SELECT describe FROM sys_user WHERE username = 'admin'")), QStringLiteral("first"));
}

// Rows whose statements differ only in their values share one statement
// (a null original value is matched by IS NULL, a statement shape of its
// own). An update the database refuses is taken back whole before the error
// event runs: the event's script finds the transaction usable, and what was
// pending before the update stays.
TEST_P(DbTest, RowsOfOneShapeShareAStatementAndARefusedUpdateIsTakenBackWhole)
{
    users();
    sql(QStringLiteral("UPDATE sys_user SET describe = 'has one' WHERE username = 'qian'"));
    ASSERT_EQ(tr->commit(), 0);
    DataStore ds;
    ds.setDataObject("dw_user_brow");
    ds.setTransObject(tr);
    ASSERT_EQ(ds.retrieve(), 5);
    for (long r = 1; r <= 4; ++r)
        ds.setItem(r, "truename", QStringLiteral("T%1").arg(r));
    rt::test::setSqlLogging(true);
    ASSERT_EQ(ds.update(), 1);
    const QStringList sent = changes();
    ASSERT_EQ(sent.size(), 4) << sent.join(u'\n').toStdString();
    EXPECT_EQ(QSet<QString>(sent.begin(), sent.end()).size(), 2) << sent.join(u'\n').toStdString();
    ASSERT_EQ(tr->commit(), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT truename FROM sys_user ORDER BY username")), QStringLiteral("T1,T2,T3,T4,ZHAO"));

    sql(QStringLiteral("UPDATE sys_user SET describe = 'pending' WHERE username = 'zhao'"));
    ds.setItem(1, "truename", "U1");
    ds.setItem(2, "truename", "U2");
    const long r = ds.insertRow(0);
    ds.setItem(r, "username", "admin");   // taken: the database refuses it
    long inEvent = -1, seen = -1;
    QString text;
    ds.on("dberror", [&](rt::Args &a) {
        text = a[1].toString();
        QSqlQuery q(tr->database());
        if (tr->prepare(q, QStringLiteral("SELECT count(*) FROM sys_user WHERE truename LIKE 'U%'")) && tr->exec(q) && q.next())
            seen = q.value(0).toLongLong();
        inEvent = tr->SQLCode;
        return 1;
    });
    EXPECT_EQ(ds.update(), -1);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(inEvent, 0);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(column(QStringLiteral("SELECT describe FROM sys_user WHERE username = 'zhao'")), QStringLiteral("pending"));
    ASSERT_EQ(tr->commit(), 0) << tr->SQLErrText.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT truename FROM sys_user ORDER BY username")), QStringLiteral("T1,T2,T3,T4,ZHAO"));
    EXPECT_EQ(ds.getItemStatus(1, 0), DWItemStatus::DataModified);
    EXPECT_EQ(ds.getItemStatus(r, 0), DWItemStatus::NewModified);
}

TEST_P(DbTest, WithoutAnAnsweringHandlerTheEngineShowsTheError)
{
    users();
    for (int answer : {0, 1}) {
        CountingStore ds;
        ds.setDataObject("dw_user_brow");
        ds.setTransObject(tr);
        ASSERT_EQ(ds.retrieve(), 5);
        if (answer == 1)
            ds.on("dberror", [] { return 1; });
        ds.setItem(1, "truename", "x");
        rt::test::failNextSql(QStringLiteral("UPDATE"), 547, QStringLiteral("refused"));
        EXPECT_EQ(ds.update(), -1);
        EXPECT_EQ(ds.boxes, answer == 1 ? 0 : 1);
        if (answer == 0) {
            EXPECT_EQ(ds.lastBoxText, QStringLiteral("refused"));
        }
        tr->rollback();
    }
}

TEST_P(DbTest, ARowThatFailsWhileFetchedFailsTheRetrieveWithNoRowsKept)
{
    const bool pg = GetParam() == Engine::PostgreSQL;
    sortKeys(3);
    CountingStore ds;
    // the first row is read, the second overflows abs(); on PostgreSQL the
    // third divides by zero, after the first two rows have come
    const QString where = pg ? QStringLiteral("FROM sys_sort WHERE 10 / (sys_sort.xh - 3) <> 0\"")
                             : QStringLiteral("FROM sys_sort WHERE abs(-9223372036854775806 - sys_sort.xh) > 0 ORDER BY sys_sort.xh\"");
    ASSERT_EQ(ds.create(QString::fromUtf8(kSortKeys).replace(QStringLiteral("FROM sys_sort\""), where)), 1);
    ds.setTransObject(tr);
    EXPECT_EQ(ds.retrieve(), -1);
    EXPECT_EQ(ds.rowCount(), 0);
    EXPECT_EQ(ds.boxes, 1);
    EXPECT_TRUE(ds.lastBoxText.contains(pg ? QStringLiteral("division by zero") : QStringLiteral("overflow")))
        << ds.lastBoxText.toStdString();
    EXPECT_EQ(tr->SQLCode, -1);
}

TEST_P(DbTest, AnUpdateOfARowChangedBehindTheListFails)
{
    users();
    DataStore ds;
    ds.setDataObject("dw_user_brow");
    ds.setTransObject(tr);
    ASSERT_EQ(ds.retrieve(), 5);
    ds.on("dberror", [] { return 1; });
    sql(QStringLiteral("DELETE FROM sys_user WHERE username = 'admin'"));
    ds.setItem(1, "truename", "gone");
    EXPECT_EQ(ds.update(), -1);
    EXPECT_EQ(ds.getItemStatus(1, 0), DWItemStatus::DataModified);
}

TEST_P(DbTest, UpdateWithoutResetKeepsFlagsUntilResetUpdate)
{
    sortKeys(2);
    DataStore ds;
    ds.create(q(kSortKeys));
    ds.setTransObject(tr);
    ASSERT_EQ(ds.retrieve(), 2);
    ds.setItem(1, "zwm", "x");
    ASSERT_EQ(ds.update(true, false), 1);
    EXPECT_EQ(ds.modifiedCount(), 1);
    ASSERT_EQ(tr->commit(), 0);
    ds.resetUpdate();
    EXPECT_EQ(ds.modifiedCount(), 0);
    rt::test::setSqlLogging(true);
    ASSERT_EQ(ds.update(), 1);
    EXPECT_TRUE(changes().isEmpty());
}

// Key changes that overlap or cycle: every case ends with the keys as the
// list shows them, inside one transaction.
TEST_P(DbTest, KeyChangesThatOverlapOrCycle)
{
    const struct {
        const char *what;
        std::vector<int> newKeys;   // new xh of rows 1..5 (xh 1..5 retrieved)
        int deleteRow;              // 0 none
        int insertKey;              // 0 none
        const char *result;         // zwm ordered by xh afterwards
    } cases[] = {
        {"swap two", {2, 1, 3, 4, 5}, 0, 0, "key2,key1,key3,key4,key5"},
        {"rotate three", {2, 3, 1, 4, 5}, 0, 0, "key3,key1,key2,key4,key5"},
        {"shift up to make room", {1, 3, 4, 5, 6}, 0, 2, "key1,new,key2,key3,key4,key5"},
        {"close a gap", {1, 2, 0, 3, 4}, 3, 0, "key1,key2,key4,key5"},
        {"reverse all", {5, 4, 3, 2, 1}, 0, 0, "key5,key4,key3,key2,key1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sql(QStringLiteral("DELETE FROM sys_sort"));
        sortKeys(5);
        DataStore ds;
        ASSERT_EQ(ds.create(q(kSortKeys)), 1);
        ds.setTransObject(tr);
        ds.on("dberror", [](rt::Args &a) {
            ADD_FAILURE() << a[1].toString().toStdString() << " in " << a[2].toString().toStdString();
            return 1;
        });
        ASSERT_EQ(ds.retrieve(), 5);
        for (int i = 0; i < 5; ++i)
            if (i + 1 != c.deleteRow)
                ds.setItem(i + 1, "xh", c.newKeys[size_t(i)]);
        if (c.deleteRow)
            ds.deleteRow(c.deleteRow);
        if (c.insertKey) {
            const long r = ds.insertRow(0);
            ds.setItem(r, "xh", c.insertKey);
            ds.setItem(r, "zwm", "new");
        }
        ASSERT_EQ(ds.update(), 1);
        EXPECT_EQ(column(QStringLiteral("SELECT zwm FROM sys_sort ORDER BY xh")), QString::fromUtf8(c.result));
        ASSERT_EQ(tr->commit(), 0);
    }
}

TEST_P(DbTest, StudentListRenumbersItsKeyAfterDeleteAndInsert)
{
    for (int i = 1; i <= 4; ++i)
        sql(QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, zcj) VALUES (?, ?, ?, 1, ?)"),
            {i, 1000 + i, QStringLiteral("s%1").arg(i), 500.25 + i});
    ASSERT_EQ(tr->commit(), 0);
    DataStore ds;
    ASSERT_EQ(ds.setDataObject("dw_varn_xsxx"), 1);
    ds.setTransObject(tr);
    ASSERT_EQ(ds.retrieve(), 4);
    EXPECT_DOUBLE_EQ(ds.getItemNumber(1, "zcj"), 501.25);
    ds.deleteRow(1);
    const long r = ds.insertRow(2);
    ds.setItem(r, "name", "new");
    ds.setItem(r, "ksh", 2000);
    for (long i = 1; i <= ds.rowCount(); ++i)
        ds.setItem(i, "bh", i);
    ds.on("dberror", [](rt::Args &a) {
        ADD_FAILURE() << a[1].toString().toStdString();
        return 1;
    });
    ASSERT_EQ(ds.update(), 1);
    ASSERT_EQ(tr->commit(), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM fb_xsxx ORDER BY bh")), QStringLiteral("s2,new,s3,s4"));
    EXPECT_EQ(column(QStringLiteral("SELECT zcj FROM fb_xsxx WHERE bh = 1")).toDouble(), 502.25);
}

TEST_P(DbTest, TableSelectIsCheckedAgainstTheDatabase)
{
    sortKeys(3);
    DataStore ds;
    ds.create(q(kSortKeys));
    ds.setTransObject(tr);
    const QString old = ds.describe("DataWindow.Table.Select");
    // wrong column count, bad SQL: refused, the old SELECT stays
    EXPECT_FALSE(ds.modify("DataWindow.Table.Select=\"SELECT sys_sort.xh FROM sys_sort\"").isEmpty());
    EXPECT_FALSE(ds.modify("DataWindow.Table.Select=\"SELECT xh, ywm, zwm, sort FROM no_such_table\"").isEmpty());
    EXPECT_EQ(ds.describe("DataWindow.Table.Select"), old);
    const QString narrowed =
        QStringLiteral("SELECT sys_sort.xh, sys_sort.ywm, sys_sort.zwm, sys_sort.sort FROM sys_sort WHERE sys_sort.xh > 1");
    EXPECT_EQ(ds.modify(QStringLiteral("DataWindow.Table.Select=\"") + narrowed + u'"'), QString());
    EXPECT_EQ(ds.retrieve(), 2);
    EXPECT_EQ(ds.describe("DataWindow.Table.SQLSelect"), narrowed);
    // a second DataStore on the same definition keeps its own SELECT
    DataStore other;
    other.create(q(kSortKeys));
    other.setTransObject(tr);
    EXPECT_EQ(other.retrieve(), 3);
    EXPECT_EQ(ds.setSQLSelect(QStringLiteral("SELECT xh FROM sys_sort")), -1);
    EXPECT_EQ(ds.setSQLSelect(old), 1);
    EXPECT_EQ(ds.retrieve(), 3);
}

TEST_P(DbTest, ChildrenRetrieveWithTheParentAndKeepTheirFilter)
{
    sql(QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (1, 'A', 1, 'a1'), (2, 'B', 1, 'b1'), (3, 'A', 2, 'a2')"));
    sql(QStringLiteral("INSERT INTO fb_xsxx (bh, name, tj1) VALUES (1, 'x', 2)"));
    DataStore ds;
    ASSERT_EQ(ds.setDataObject("dw_varn_xsxx"), 1);
    ds.setTransObject(tr);
    rt::DWBase *child = nullptr;
    ASSERT_EQ(ds.getChild("tj1", child), 1);
    ASSERT_NE(child, nullptr);
    rt::DWBase *none = nullptr;
    EXPECT_EQ(ds.getChild("name", none), -1);
    child->setFilter("code='A'");   // no Filter(): in force when the rows come
    ASSERT_EQ(ds.retrieve(), 1);
    EXPECT_EQ(child->rowCount(), 2);
    EXPECT_EQ(child->filteredCount(), 1);
    rt::DWBase *other = nullptr;
    ASSERT_EQ(ds.getChild("tj2", other), 1);
    EXPECT_EQ(other->rowCount(), 3);
    // a child the script retrieved itself is left alone afterwards
    other->setFilter("code='B'");
    other->retrieve();
    EXPECT_EQ(other->rowCount(), 1);
    sql(QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (4, 'B', 2, 'b2')"));
    ds.retrieve();
    EXPECT_EQ(other->rowCount(), 1);
    EXPECT_EQ(child->rowCount(), 2);
}

TEST_P(DbTest, SyntaxFromSqlMakesAGridThatRetrievesAndUpdates)
{
    sql(QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, zcj) VALUES (1, 'a', 1, 90.5), (2, 'b', 0, 80), (3, 'c', 1, 70)"));
    ASSERT_EQ(tr->commit(), 0);
    QString errors = QStringLiteral("stale");
    const QString src = rt::syntaxFromSQL(
        *tr, QStringLiteral("SELECT fb_xsxx.bh,fb_xsxx.name,fb_xsxx.zcj FROM fb_xsxx WHERE fb_xsxx.sex = 1"),
        QStringLiteral("Style(Type=grid)"), errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();
    DataStore ds;
    QString createErrors;
    ASSERT_EQ(ds.create(src, &createErrors), 1) << createErrors.toStdString() << "\n" << src.toStdString();
    EXPECT_EQ(ds.describe("DataWindow.Processing"), QStringLiteral("1"));
    EXPECT_EQ(ds.describe("DataWindow.Column.Count"), QStringLiteral("3"));
    EXPECT_EQ(ds.describe("#2.Name"), QStringLiteral("name"));
    EXPECT_EQ(ds.describe("#2.DBName"), QStringLiteral("fb_xsxx.name"));
    EXPECT_EQ(ds.describe("name_t.Text"), QStringLiteral("name"));
    EXPECT_EQ(ds.describe("bh.Key"), QStringLiteral("yes"));
    EXPECT_EQ(ds.describe("zcj.ColType").left(4), QStringLiteral("deci"));
    EXPECT_EQ(ds.definition()->table.updateTable, QStringLiteral("fb_xsxx"));
    ds.setTransObject(tr);
    ASSERT_EQ(ds.retrieve(), 2);
    EXPECT_DOUBLE_EQ(ds.getItemNumber(1, "zcj"), 90.5);
    ds.setItem(2, "name", "changed");
    ASSERT_EQ(ds.update(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 3")), QStringLiteral("changed"));

    // a refused SELECT: no source, the database's text
    EXPECT_TRUE(rt::syntaxFromSQL(*tr, QStringLiteral("SELECT nosuch FROM fb_xsxx"), QStringLiteral("Style(Type=grid)"), errors)
                    .isEmpty());
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_TRUE(rt::syntaxFromSQL(*tr, QStringLiteral("SELECT FROM fb_xsxx"), QStringLiteral("Style(Type=grid)"), errors).isEmpty());
    EXPECT_FALSE(errors.isEmpty());
}

// Retrieve texts with no arguments whose quoted text, comments or casts look
// like placeholders or statement ends: each gives its rows as the text
// says; two statements are refused and the second never runs.
TEST_P(DbTest, ARetrieveTextWithoutArgumentsIsRunAsWritten)
{
    sortKeys(3);
    const struct {
        const char *what;
        const char *from;   // what replaces FROM sys_sort in the retrieve
        long rows;
    } cases[] = {
        {"a question mark in quoted text", "FROM sys_sort WHERE sys_sort.ywm <> '?' AND sys_sort.zwm <> 'a ? b'", 3},
        {"a name after a colon in quoted text", "FROM sys_sort WHERE sys_sort.ywm <> ':ls_code' AND sys_sort.zwm <> 'x:y'", 3},
        {"a comment with a question mark", "FROM sys_sort /* why? :because; */ WHERE sys_sort.xh < 3 -- ? :x ;\n", 2},
        {"a trailing semicolon", "FROM sys_sort WHERE sys_sort.xh > 1 ;", 2},
        {"a cast", "FROM sys_sort WHERE CAST(sys_sort.xh AS CHAR(5)) <> '2'", 2},
        {"a quoted name", "FROM sys_sort WHERE sys_sort.xh IN (SELECT \"t?;\".xh FROM sys_sort AS \"t?;\" WHERE \"t?;\".xh = 3)", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CountingStore ds;
        QString from = QString::fromUtf8(c.from);
        from.replace(u'"', QStringLiteral("~\""));
        ASSERT_EQ(ds.create(QString::fromUtf8(kSortKeys).replace(QStringLiteral("FROM sys_sort\""), from + u'"')), 1);
        ds.setTransObject(tr);
        EXPECT_EQ(ds.retrieve(), c.rows) << ds.lastBoxText.toStdString();
        EXPECT_EQ(ds.boxes, 0);
    }
    if (isPg()) {
        CountingStore ds;
        ASSERT_EQ(ds.create(QString::fromUtf8(kSortKeys).replace(QStringLiteral("FROM sys_sort\""),
                                                                QStringLiteral("FROM sys_sort WHERE sys_sort.xh::text <> '2'\""))),
                  1);
        ds.setTransObject(tr);
        EXPECT_EQ(ds.retrieve(), 2) << ds.lastBoxText.toStdString();
    }
    CountingStore two;
    ASSERT_EQ(two.create(QString::fromUtf8(kSortKeys).replace(QStringLiteral("FROM sys_sort\""),
                                                             QStringLiteral("FROM sys_sort; DELETE FROM sys_sort\""))),
              1);
    two.setTransObject(tr);
    EXPECT_EQ(two.retrieve(), -1);
    EXPECT_EQ(two.boxes, 1);
    ASSERT_EQ(tr->rollback(), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM sys_sort")), QStringLiteral("3"));
}

// A retrieve that fails after some of its rows came, inside a transaction
// the program keeps open: the statements before it are still committed, and
// the transaction takes the statements after it.
TEST_P(DbTest, ARetrieveThatFailsHalfWayLeavesTheOpenTransactionUsable)
{
    sortKeys(5);
    tr->AutoCommit = false;
    sql(QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, usertag) VALUES ('before', 'B', 'U', 'U')"));
    CountingStore ds;
    // on PostgreSQL the first two rows come before the third divides by zero
    const QString where = isPg() ? QStringLiteral("FROM sys_sort WHERE 10 / (sys_sort.xh - 3) <> 0\"")
                                 : QStringLiteral("FROM sys_sort WHERE abs(-9223372036854775806 - sys_sort.xh) > 0 ORDER BY sys_sort.xh\"");
    ASSERT_EQ(ds.create(QString::fromUtf8(kSortKeys).replace(QStringLiteral("FROM sys_sort\""), where)), 1);
    ds.setTransObject(tr);
    EXPECT_EQ(ds.retrieve(), -1);
    EXPECT_EQ(ds.boxes, 1);
    sql(QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, usertag) VALUES ('after', 'A', 'U', 'U')"));
    ASSERT_EQ(tr->commit(), 0) << tr->SQLErrText.toStdString();
    EXPECT_EQ(storedUsers(), QStringLiteral("after,before"));
}

// ---- a streamed retrieve whose server goes or takes too long ----------------

// The rows of a retrieve come while the server still makes the later ones:
// a server that ends the session after the first rows came (its
// administrator, a restart) is reported as a lost connection that the next
// statement opens again, and unsaved statements before the retrieve as
// taken back with it (never sent again); a retrieve whose server falls silent for the time a
// statement may take is cancelled, says so, and leaves the open transaction
// usable, however slowly the rows sent before are read; rows that come
// steadily are never cut off.
TEST_P(DbTest, AStreamedRetrieveWhoseServerEndsOrTakesTooLongFailsAsSuch)
{
    if (!isPg())
        GTEST_SKIP() << "the embedded database has no server";
    sortKeys(5);
    tr->AutoCommit = false;
    const auto retrieve = [&](const QString &where) {
        CountingStore ds;
        EXPECT_EQ(ds.create(QString::fromUtf8(kSortKeys).replace(QStringLiteral("FROM sys_sort\""), where + u'"')), 1);
        ds.setTransObject(tr);
        const long n = ds.retrieve();
        EXPECT_EQ(ds.boxes, n < 0 ? 1 : 0);
        return std::make_pair(n, ds.lastBoxText);
    };

    const QString ends = QStringLiteral(
        "FROM sys_sort WHERE CASE WHEN sys_sort.xh = 3 THEN pg_terminate_backend(pg_backend_pid()) ELSE true END");
    // Ended by the server during the retrieve, nothing unsaved: the retrieve
    // says that the connection was ended and that the next one connects
    // again (none was tried), and the next one does.
    const auto ended = retrieve(ends);
    EXPECT_EQ(ended.first, -1);
    EXPECT_TRUE(ended.second.startsWith(rt::sql::connectionEndedText())) << ended.second.toStdString();
    EXPECT_EQ(retrieve(QStringLiteral("FROM sys_sort")).first, 5);
    EXPECT_EQ(tr->reconnects(), 1);

    // With an unsaved statement: the server took it back with the
    // connection, the retrieve says so, and the COMMIT stores nothing.
    sql(QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, usertag) VALUES ('before', 'B', 'U', 'U')"));
    const auto endedUnsaved = retrieve(ends);
    EXPECT_EQ(endedUnsaved.first, -1);
    EXPECT_TRUE(endedUnsaved.second.startsWith(rt::sql::workLostText())) << endedUnsaved.second.toStdString();
    EXPECT_EQ(retrieve(QStringLiteral("FROM sys_sort")).first, 5);
    EXPECT_EQ(tr->reconnects(), 2);
    EXPECT_EQ(tr->commit(), -1);
    EXPECT_EQ(tr->SQLErrText, rt::sql::workLostText());
    EXPECT_EQ(storedUsers(), QString());
    sql(QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, usertag) VALUES ('before', 'B', 'U', 'U')"));
    ASSERT_EQ(tr->commit(), 0) << tr->SQLErrText.toStdString();
    EXPECT_EQ(storedUsers(), QStringLiteral("before"));

    // ended while the program waits for the user: the next retrieve meets
    // it and runs on a new connection
    {
        QVariant pid;
        ASSERT_EQ(rt::sql::selectInto(*tr, QStringLiteral("SELECT pg_backend_pid()"), {}, {pid}), 0);
        rt::Transaction admin;
        db->configure(admin);
        ASSERT_EQ(admin.connect(), 0) << admin.SQLErrText.toStdString();
        admin.AutoCommit = true;
        QVariant done;
        ASSERT_EQ(rt::sql::selectInto(admin, QStringLiteral("SELECT pg_terminate_backend(:pid)"), {pid}, {done}), 0);
        for (long alive = 1, i = 0; alive != 0 && i < 100; ++i) {
            rt::sql::selectInto(admin, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = :pid"), {pid}, {alive});
            if (alive != 0)
                QThread::msleep(20);
        }
        admin.disconnect();
    }
    EXPECT_EQ(retrieve(QStringLiteral("FROM sys_sort")).first, 5);
    EXPECT_EQ(tr->reconnects(), 3);
    sql(QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, usertag) VALUES ('idle', 'I', 'U', 'U')"));
    ASSERT_EQ(tr->commit(), 0) << tr->SQLErrText.toStdString();
    EXPECT_EQ(storedUsers(), QStringLiteral("before,idle"));

    sql(QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, usertag) VALUES ('bound', 'B', 'U', 'U')"));
    {
        const rt::test::StatementTimeoutForTest bound{std::chrono::milliseconds(500)};
        rt::test::MachineDelay delay;
        delay.countServer(serverProcess());
        QElapsedTimer t;
        // the same rows without the wait: what reading them costs this
        // build (a sanitizer's is several times the plain one's). Before its
        // first row the server plans and compiles the statement: held back
        // by a busy machine for half the bound, it was silent for the bound
        // in truth, and the rows are asked for again.
        std::pair<long, QString> fast;
        for (int attempt = 0; attempt < 5; ++attempt) {
            delay.restart();
            t.start();
            fast = retrieve(QStringLiteral("FROM sys_sort, generate_series(1, 19999) AS g"));
            if (fast.first >= 0 || delay.serverWaitedMs() < 250)
                break;
        }
        EXPECT_EQ(fast.first, 5 * 19999) << fast.second.toStdString() << delay << ", the server's process waited up to "
                                         << delay.serverWaitedMs() << " ms for a core";
        const qint64 reading = t.elapsed();
        t.start();
        // many rows come at once, then one takes two minutes; the program
        // reads the rows sent before the cancel however slowly it goes
        const auto slow = retrieve(QStringLiteral("FROM sys_sort, generate_series(1, 20000) AS g "
                                                  "WHERE g.g < 20000 OR pg_sleep(120) IS NOT NULL"));
        EXPECT_EQ(slow.first, -1);
        EXPECT_EQ(tr->SQLDBCode, rt::sql::kStatementTimeoutCode) << slow.second.toStdString();
        EXPECT_TRUE(slow.second.startsWith(rt::sql::statementTimeoutText(false))) << slow.second.toStdString();
        // not the two minutes (the bound's own code above says the bound
        // ended it)
        EXPECT_LT(t.elapsed(), reading + 500 + delay.allow(2000)) << "reading the rows alone took " << reading << " ms" << delay;
    }
    EXPECT_EQ(retrieve(QStringLiteral("FROM sys_sort")).first, 5);
    ASSERT_EQ(tr->commit(), 0) << tr->SQLErrText.toStdString();
    EXPECT_EQ(storedUsers(), QStringLiteral("before,bound,idle"));

    // rows that come steadily, each a tenth of a second after the one
    // before, for four times the bound: the bound measures silence (each row
    // is wider than what the server gathers before it sends)
    {
        const rt::test::StatementTimeoutForTest bound{std::chrono::seconds(1)};
        CountingStore ds;
        QString steady = QString::fromUtf8(kSortKeys);
        steady.replace(QStringLiteral("SELECT sys_sort.xh, sys_sort.ywm,"), QStringLiteral("SELECT sys_sort.xh, repeat('x', 20000),"))
            .replace(QStringLiteral("FROM sys_sort\""),
                     QStringLiteral("FROM sys_sort, generate_series(1, 8) AS g WHERE pg_sleep(0.1) IS NOT NULL\""));
        ASSERT_EQ(ds.create(steady), 1);
        ds.setTransObject(tr);
        // (a server held back by the machine for most of the bound was
        // silent in truth: the rows are asked for again)
        rt::test::MachineDelay delay;
        delay.countServer(serverProcess());
        long n = -1;
        for (int attempt = 0; attempt < 5 && n < 0; ++attempt) {
            delay.restart();
            ds.boxes = 0;
            n = ds.retrieve();
            if (delay.serverWaitedMs() < 500)
                break;
        }
        EXPECT_EQ(n, 40) << ds.lastBoxText.toStdString() << delay << ", the server's process waited up to "
                         << delay.serverWaitedMs() << " ms for a core";
        EXPECT_EQ(ds.boxes, 0);
        EXPECT_EQ(tr->reconnects(), 3);
    }
}

// The message of a failed retrieve is read by the user, who may take long:
// the server waits meanwhile, and nothing the user leaves open for the time
// the program waits on the server costs the connection or the transaction's
// unsaved work; the busy pointer is not over the message either.
TEST_P(DbTest, AFailedRetrieveWhoseMessageIsReadSlowlyKeepsItsConnection)
{
    if (!isPg())
        GTEST_SKIP() << "the embedded database has no server";
    sortKeys(5);
    tr->AutoCommit = false;
    const rt::test::StatementTimeoutForTest bound{std::chrono::milliseconds(200)};
    class SlowlyRead : public CountingStore {
    public:
        bool busyPointer = false;

    protected:
        void showDbError(long code, const QString &text, const QString &sql) override
        {
            CountingStore::showDbError(code, text, sql);
            const QCursor *shown = QGuiApplication::overrideCursor();
            busyPointer = busyPointer || (shown && shown->shape() == Qt::WaitCursor);
            // read for longer than the bound and the grace after it
            QThread::msleep(std::chrono::duration_cast<std::chrono::milliseconds>(
                                rt::sql::statementTimeout() + rt::sql::StatementWatch::kGrace)
                                .count() +
                            1500);
        }
    };
    struct Case {
        const char *what;
        const char *select;   // the list's SELECT, failing
        const char *argument;   // a retrieval argument, or none
    };
    const Case cases[] = {
        {"refused", "SELECT sys_sort.xh, sys_sort.nosuch, sys_sort.zwm, sys_sort.sort FROM sys_sort", nullptr},
        {"failed in the rows",
         "SELECT sys_sort.xh, sys_sort.ywm, sys_sort.zwm, sys_sort.sort FROM sys_sort WHERE 1 / (sys_sort.xh - 4) < 10",
         nullptr},
        {"with an argument, refused",
         "SELECT sys_sort.xh, sys_sort.ywm, sys_sort.zwm, sys_sort.sort FROM sys_sort WHERE sys_sort.xh = :a AND sys_sort.nosuch = 1",
         "1"},
    };
    QStringList users;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString user = QStringLiteral("u%1").arg(users.size() + 1);
        sql(QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, usertag) VALUES (?, 'U', 'U', 'U')"), {user});
        users << user;
        QString syntax = QString::fromUtf8(kSortKeys).replace(
            QStringLiteral("SELECT sys_sort.xh, sys_sort.ywm, sys_sort.zwm, sys_sort.sort FROM sys_sort"),
            QString::fromUtf8(c.select));
        if (c.argument)
            syntax.replace(QStringLiteral("updatewhere=0"), QStringLiteral("updatewhere=0 arguments=((\"a\", number))"));
        SlowlyRead ds;
        ASSERT_EQ(ds.create(syntax), 1) << syntax.toStdString();
        ds.setTransObject(tr);
        EXPECT_EQ(c.argument ? ds.retrieve(QVariantList{QString::fromUtf8(c.argument).toInt()}) : ds.retrieve(), -1);
        EXPECT_EQ(ds.boxes, 1);
        EXPECT_FALSE(ds.lastBoxText.startsWith(rt::sql::statementTimeoutText(false))) << ds.lastBoxText.toStdString();
        EXPECT_FALSE(ds.busyPointer);
        EXPECT_EQ(tr->reconnects(), 0);
        ASSERT_EQ(tr->commit(), 0) << tr->SQLErrText.toStdString();
        EXPECT_EQ(storedUsers(), users.join(u','));
    }
}

// A child list that fails as it comes with its parent tells the script,
// which may take long over it (a message read): no wait on the server is
// open meanwhile, and the connection and the transaction's unsaved work stay.
TEST_P(DbTest, AChildListsFailureHandledSlowlyKeepsTheConnection)
{
    if (!isPg())
        GTEST_SKIP() << "the embedded database has no server";
    sql(QStringLiteral("INSERT INTO sys_code (bh, code, xh, name) VALUES (1, 'A', 1, 'a1'), (2, 'B', 1, 'b1')"));
    sql(QStringLiteral("INSERT INTO fb_xsxx (bh, name, tj1) VALUES (1, 'x', 2)"));
    ASSERT_EQ(tr->commit(), 0);
    tr->AutoCommit = false;
    sql(QStringLiteral("INSERT INTO fb_xsxx (bh, name, tj1) VALUES (2, 'unsaved', 1)"));
    const rt::test::StatementTimeoutForTest bound{std::chrono::milliseconds(200)};
    DataStore ds;
    ASSERT_EQ(ds.setDataObject("dw_varn_xsxx"), 1);
    ds.setTransObject(tr);
    rt::DWBase *child = nullptr;
    ASSERT_EQ(ds.getChild("tj1", child), 1);
    // fails on the server once it runs
    ASSERT_EQ(child->setSQLSelect(QStringLiteral("SELECT sys_code.xh, sys_code.name, sys_code.code FROM sys_code "
                                                 "WHERE 1 / (sys_code.xh - sys_code.xh) = 1")),
              1);
    int told = 0;
    child->on("dberror", [&] {
        ++told;
        QThread::msleep(std::chrono::duration_cast<std::chrono::milliseconds>(rt::sql::statementTimeout() +
                                                                              rt::sql::StatementWatch::kGrace)
                            .count() +
                        1500);
        return 1;
    });
    EXPECT_EQ(ds.retrieve(), 2);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(tr->reconnects(), 0);
    ASSERT_EQ(tr->commit(), 0) << tr->SQLErrText.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM fb_xsxx ORDER BY bh")), QStringLiteral("x,unsaved"));
}

// Null items set to null are saved: the row's UPDATE sets them and finds
// the row by their retrieved null, after a round trip through the list's
// full state too; a row whose item another user filled meanwhile is not
// overwritten.
TEST_P(DbTest, ANullItemSetToNullIsSavedAndFoundByItsNull)
{
    sql(QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (1, NULL, 'a', 'D'), (2, NULL, 'b', 'D'), "
                       "(3, 'c', 'c', 'D')"));
    ASSERT_EQ(tr->commit(), 0);
    QString syntax = QString::fromUtf8(kSortKeys).replace(QStringLiteral("updatewhere=0"), QStringLiteral("updatewhere=1"));
    for (const bool viaState : {false, true}) {
        SCOPED_TRACE(viaState ? "through the full state" : "as set");
        sql(QStringLiteral("UPDATE sys_sort SET ywm = CASE xh WHEN 3 THEN 'c' END"));
        ASSERT_EQ(tr->commit(), 0);
        CountingStore set;
        ASSERT_EQ(set.create(syntax), 1);
        set.setTransObject(tr);
        ASSERT_EQ(set.retrieve(), 3);
        const QVariant none = set.getItem(1, "ywm");
        ASSERT_TRUE(rt::isNull(none));
        for (long r = 1; r <= 3; ++r)
            ASSERT_EQ(set.setItem(r, "ywm", set.getItem(1, "ywm")), 1);
        CountingStore restored;
        CountingStore *ds = &set;
        if (viaState) {
            QByteArray blob;
            ASSERT_GT(set.getFullState(blob), 0);
            ASSERT_EQ(restored.setFullState(blob), 1);
            restored.setTransObject(tr);
            ds = &restored;
        }
        EXPECT_EQ(ds->getItemStatus(1, "ywm"), DWItemStatus::DataModified);
        EXPECT_TRUE(rt::isNull(ds->getItem(1, "ywm", DWBuffer::Primary, true)));
        EXPECT_EQ(ds->getItem(3, "ywm", DWBuffer::Primary, true).toString().trimmed(), QStringLiteral("c"));
        // another user fills row 2's item meanwhile
        {
            rt::Transaction other;
            db->configure(other);
            ASSERT_EQ(other.connect(), 0) << other.SQLErrText.toStdString();
            other.AutoCommit = true;
            QSqlQuery q(other.database());
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE sys_sort SET ywm = 'theirs' WHERE xh = 2")));
            q.finish();
            other.disconnect();
        }
        rt::test::setSqlLogging(true);
        ds->on("dberror", [] { return 1; });
        EXPECT_EQ(ds->update(), -1);
        rt::test::setSqlLogging(false);
        const QStringList sent = changes();
        EXPECT_GE(sent.size(), 2) << sent.join(u'\n').toStdString();
        ASSERT_EQ(tr->rollback(), 0);
        EXPECT_EQ(column(QStringLiteral("SELECT COALESCE(ywm, '<null>') FROM sys_sort ORDER BY xh")),
                  QStringLiteral("<null>,theirs,c"));
        // without the other user's change the save goes through
        sql(QStringLiteral("UPDATE sys_sort SET ywm = NULL WHERE xh = 2"));
        ASSERT_EQ(tr->commit(), 0);
        EXPECT_EQ(ds->update(), 1) << tr->SQLErrText.toStdString();
        ASSERT_EQ(tr->commit(), 0);
        EXPECT_EQ(column(QStringLiteral("SELECT COALESCE(ywm, '<null>') FROM sys_sort ORDER BY xh")),
                  QStringLiteral("<null>,<null>,<null>"));
        EXPECT_EQ(ds->modifiedCount(), 0);
    }
}

// A list that does not read every column of its table reads the others
// with each row as one text: NULL where they all are, different wherever
// they differ (a NULL, an empty text, the text NULL, a comma inside a
// value), kept with the row through sort, filter, delete, save and a copy
// taken as stored, and never with a row made new.
TEST_P(DbTest, TheValuesAListDoesNotReadAreKeptWithEachRowAndToldApart)
{
    sql(QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (1, NULL, 'a', NULL), (2, '', 'a', NULL), (3, NULL, 'a', ''), "
                       "(4, 'NULL', 'a', NULL), (5, 'x,y', 'a', NULL), (6, 'x', 'a', 'y'), (7, 'it''s', 'a', '备')"));
    ASSERT_EQ(tr->commit(), 0);
    const QString syntax = q(R"dw(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long update=yes updatewhereclause=yes key=yes name=xh dbname="sys_sort.xh" )
 column=(type=char(20) update=yes updatewhereclause=yes name=zwm dbname="sys_sort.zwm" )
 retrieve="SELECT sys_sort.xh, sys_sort.zwm FROM sys_sort WHERE sys_sort.xh IN (SELECT xh FROM sys_sort WHERE zwm = 'a')" update="sys_sort" updatewhere=1 sort="xh A" )
)dw");
    CountingStore ds;
    ASSERT_EQ(ds.create(syntax), 1);
    ds.setTransObject(tr);
    ASSERT_EQ(ds.retrieve(), 7);
    EXPECT_FALSE(ds.getRowOtherValues(1).isValid()) << "none asked for";
    ds.setOtherColumns({QStringLiteral("ywm"), QStringLiteral("sort")});
    ASSERT_EQ(ds.retrieve(), 7) << ds.lastBoxText.toStdString();
    auto byKey = [](const rt::DWBase &d, DWBuffer buf) {
        QHash<long, QByteArray> out;
        const long n = buf == DWBuffer::Primary ? d.rowCount() : buf == DWBuffer::Filter ? d.filteredCount() : d.deletedCount();
        for (long r = 1; r <= n; ++r) {
            const QVariant v = d.getRowOtherValues(r, buf);
            out.insert(long(d.getItemNumber(r, "xh", buf)), v.isValid() ? v.toByteArray() : QByteArray("<none>"));
        }
        return out;
    };
    const QHash<long, QByteArray> read = byKey(ds, DWBuffer::Primary);
    EXPECT_EQ(read.value(1), QByteArray("<none>"));
    QSet<QByteArray> distinct;
    for (long k = 2; k <= 7; ++k) {
        EXPECT_NE(read.value(k), QByteArray("<none>")) << k;
        distinct.insert(read.value(k));
    }
    EXPECT_EQ(distinct.size(), 6);
    // a change of one of those values elsewhere reads otherwise
    sql(QStringLiteral("UPDATE sys_sort SET sort = 'z' WHERE xh = 6"));
    ASSERT_EQ(tr->commit(), 0);
    CountingStore again;
    ASSERT_EQ(again.create(syntax), 1);
    again.setTransObject(tr);
    again.setOtherColumns(ds.otherColumns());
    ASSERT_EQ(again.retrieve(), 7);
    EXPECT_NE(byKey(again, DWBuffer::Primary).value(6), read.value(6));
    EXPECT_EQ(byKey(again, DWBuffer::Primary).value(5), read.value(5));
    sql(QStringLiteral("UPDATE sys_sort SET sort = 'y' WHERE xh = 6"));
    ASSERT_EQ(tr->commit(), 0);

    // sorted, filtered, a row deleted, an item changed and saved
    ds.setSort(QStringLiteral("xh D"));
    ds.sort();
    ds.setFilter(QStringLiteral("xh <> 3"));
    ds.filter();
    ASSERT_EQ(ds.deleteRow(ds.find(QStringLiteral("xh = 2"), 1, ds.rowCount())), 1);
    ASSERT_EQ(ds.setItem(ds.find(QStringLiteral("xh = 5"), 1, ds.rowCount()), "zwm", q("b")), 1);
    QHash<long, QByteArray> now = byKey(ds, DWBuffer::Primary);
    now.insert(byKey(ds, DWBuffer::Filter));
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        EXPECT_EQ(it.value(), read.value(it.key())) << it.key();
    EXPECT_EQ(byKey(ds, DWBuffer::Delete).value(2), read.value(2));
    ASSERT_EQ(ds.update(), 1) << tr->SQLErrText.toStdString();
    ASSERT_EQ(tr->commit(), 0);
    ds.setFilter(QString());
    ds.filter();
    const QHash<long, QByteArray> saved = byKey(ds, DWBuffer::Primary);
    EXPECT_EQ(saved.size(), 6);
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        EXPECT_EQ(it.value(), read.value(it.key())) << it.key();

    // copied as stored: kept; copied as new rows: none
    CountingStore asStored, asNew;
    for (CountingStore *to : {&asStored, &asNew}) {
        ASSERT_EQ(to->create(syntax), 1);
        to->setTransObject(tr);
        to->setOtherColumns(ds.otherColumns());
    }
    ASSERT_EQ(ds.rowsCopyAsStored(1, ds.rowCount(), DWBuffer::Primary, &asStored, 1, DWBuffer::Primary), 1);
    ASSERT_EQ(ds.rowsCopy(1, ds.rowCount(), DWBuffer::Primary, &asNew, 1, DWBuffer::Primary), 1);
    EXPECT_EQ(byKey(asStored, DWBuffer::Primary), saved);
    for (long r = 1; r <= asNew.rowCount(); ++r)
        EXPECT_FALSE(asNew.getRowOtherValues(r).isValid()) << r;
}

VRT_ON_BOTH_ENGINES(DbTest);

// Tests that stop a server process, on a cluster of their own.
class StoppedServerDbTest : public DbTest {
protected:
    bool ownServer() const override { return true; }
};

// A server process that stops answering (stopped, swapped out) while the
// rows of a retrieve come: the bound on the wait still holds, the retrieve
// fails with the bound's text, and the next one runs on a new connection.
TEST_P(StoppedServerDbTest, AStreamedRetrieveWhoseServerStopsAnsweringIsGivenUpWithinItsBound)
{
    sortKeys(5);
    tr->AutoCommit = false;
    sql(QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, usertag) VALUES ('before', 'B', 'U', 'U')"));
    long pid = 0;
    ASSERT_EQ(rt::sql::selectInto(*tr, QStringLiteral("SELECT pg_backend_pid()"), {}, {pid}), 0);
    rt::test::StoppedServerProcess server(pid);
    std::string why;
    std::atomic<bool> stopped{false};
    // stops the process once it sleeps on the row after the first ones
    std::thread stopper([&] {
        rt::Transaction watch;
        db->configure(watch);
        if (watch.connect() != 0)
            return;
        for (int i = 0; i < 1000 && !stopped; ++i) {
            QVariant event;
            rt::sql::selectInto(watch, QStringLiteral("SELECT wait_event FROM pg_stat_activity WHERE pid = :pid"),
                                {qlonglong(pid)}, {event});
            if (event.toString() == QLatin1String("PgSleep"))
                stopped = server.stop(why);
            else
                QThread::msleep(10);
        }
        watch.disconnect();
    });
    const rt::test::StatementTimeoutForTest bound{std::chrono::seconds(2)};
    const rt::test::MachineDelay delay;
    QElapsedTimer t;
    t.start();
    CountingStore ds;
    ASSERT_EQ(ds.create(QString::fromUtf8(kSortKeys).replace(
                  QStringLiteral("FROM sys_sort\""),
                  QStringLiteral("FROM sys_sort, generate_series(1, 2000) AS g WHERE g.g < 2000 OR pg_sleep(30) IS NOT NULL\""))),
              1);
    ds.setTransObject(tr);
    EXPECT_EQ(ds.retrieve(), -1);
    const qint64 took = t.elapsed();
    stopper.join();
    server.resume();
    ASSERT_TRUE(stopped.load()) << why;
    EXPECT_EQ(ds.boxes, 1);
    EXPECT_EQ(tr->SQLDBCode, rt::sql::kStatementTimeoutCode);
    EXPECT_TRUE(ds.lastBoxText.startsWith(rt::sql::statementTimeoutText(true))) << ds.lastBoxText.toStdString();
    EXPECT_LT(took, 2000 + delay.allow(6000)) << delay;
    ASSERT_EQ(ds.create(q(kSortKeys)), 1);
    ds.setTransObject(tr);
    EXPECT_EQ(ds.retrieve(), 5) << tr->SQLErrText.toStdString();

    // The unsaved INSERT went with the connection: the COMMIT says so, and
    // stores nothing of what came after it either (half a save); the one
    // after stores again.
    sql(QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, usertag) VALUES ('after', 'A', 'U', 'U')"));
    EXPECT_EQ(tr->commit(), -1);
    EXPECT_EQ(tr->SQLErrText, rt::sql::workLostText());
    EXPECT_EQ(storedUsers(), QString());
    sql(QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, usertag) VALUES ('again', 'A', 'U', 'U')"));
    ASSERT_EQ(tr->commit(), 0) << tr->SQLErrText.toStdString();
    EXPECT_EQ(storedUsers(), QStringLiteral("again"));
}

INSTANTIATE_TEST_SUITE_P(Engines, StoppedServerDbTest, ::testing::Values(rt::Transaction::Engine::PostgreSQL), rt::test::engineName);
