// Two workstations on one database: each adds and changes students in its
// own list and saves; both saves are stored, numbered without a clash, and
// neither changes the other's students, also when both save at the same
// instant. A save that meets the other's change reads the students again
// and puts its edits back on them, or names the students changed on both
// sides. Run on the embedded database and, when CI has started one, on
// PostgreSQL.
#include "students/students_test_support.h"
#include "students/two_workstations_test_support.h"

#include "runtime/dw/datastore.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/machine_delay.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSet>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using students::test::TwoWorkstations;
using students::test::w_student_frame;

namespace {


TEST_P(TwoWorkstations, BothAddAndChangeStudentsAndBothSavesAreStored)
{
    uo_varn_xsxx *a = openList(sqlca);
    uo_varn_xsxx *b = openList(tr());
    ASSERT_EQ(a->dw_1->rowCount(), 10);
    ASSERT_EQ(b->dw_1->rowCount(), 10);

    add(a, QStringLiteral("甲1"));
    a->dw_1->setItem(3, "name", QStringLiteral("甲改3"));
    add(b, QStringLiteral("乙1"));
    add(b, QStringLiteral("乙2"));
    b->dw_1->setItem(8, "name", QStringLiteral("乙改8"));

    EXPECT_EQ(save(a), 1);
    EXPECT_EQ(save(b), 1) << rt::test::messageBoxes().back().text.toStdString();
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:甲改3 4:学生4 5:学生5 6:学生6 7:学生7 8:乙改8 9:学生9 10:学生10 "
                                       "11:甲1 12:乙1 13:乙2"));

    // Each goes on working: another round of additions on both.
    add(a, QStringLiteral("甲2"));
    add(b, QStringLiteral("乙3"));
    EXPECT_EQ(save(b), 1);
    EXPECT_EQ(save(a), 1) << rt::test::messageBoxes().back().text.toStdString();
    EXPECT_TRUE(stored().endsWith(QStringLiteral("14:乙3 15:甲2")));
}

TEST_P(TwoWorkstations, BothSavingAtTheSameInstantAreBothStoredWithUniqueNumbers)
{
    // Each workstation is a thread with its own connection and its own copy
    // of the list; both read the students, add three and save at once, in
    // several rounds. The second save waits for the first one's numbers.
    std::mutex m;
    std::condition_variable cv;
    int ready = 0, round = 0;
    QString failures;
    auto station = [&](const QString &who) {
        rt::Transaction t;
        rt::DataStore ds;
        {
            std::lock_guard<std::mutex> lock(m);   // the definitions are read one at a time
            db->configure(t);
            if (t.connect() != 0) {
                failures += who + QStringLiteral(": ") + t.SQLErrText + u'\n';
                return;
            }
            t.AutoCommit = false;
            ds.setDataObject(QStringLiteral("dw_varn_xsxx"));
            ds.setTransObject(&t);
        }
        for (int r = 0; r < 3; ++r) {
            ds.retrieve();
            t.rollback();
            for (int k = 1; k <= 3; ++k) {
                const long row = ds.insertRow(0);
                ds.setItem(row, "name", QStringLiteral("%1%2-%3").arg(who).arg(r).arg(k));
                ds.setItem(row, "bh", ds.rowCount());
            }
            {
                std::unique_lock<std::mutex> lock(m);
                const int target = (r + 1) * 2;
                ++ready;
                cv.notify_all();
                cv.wait(lock, [&] { return ready >= target; });
            }
            QString err;
            const int rc = uo_varn_xsxx::saveStudents(ds, t, err);
            std::lock_guard<std::mutex> lock(m);
            if (rc != 1)
                failures += QStringLiteral("%1 round %2: %3\n").arg(who).arg(r).arg(err);
            ++round;
        }
        t.disconnect();
    };
    std::thread a(station, QStringLiteral("甲")), b(station, QStringLiteral("乙"));
    a.join();
    b.join();
    EXPECT_TRUE(failures.isEmpty()) << failures.toStdString();
    EXPECT_EQ(round, 6);
    // 10 + 2 x 3 x 3 students, numbered 1..28, every name once.
    const QStringList all = stored().split(u' ');
    ASSERT_EQ(all.size(), 28) << stored().toStdString();
    QSet<QString> names;
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(all[i].startsWith(QString::number(i + 1) + u':')) << all[i].toStdString();
        names << all[i].section(u':', 1);
    }
    EXPECT_EQ(names.size(), 28);
}

TEST_P(TwoWorkstations, AChangeElsewhereIsReadAgainAndTheEditsArePutBackOnIt)
{
    uo_varn_xsxx *a = openList(sqlca);
    uo_varn_xsxx *b = openList(tr());
    // The second workstation inserts a student at the top (every student's
    // number moves up by one), changes the name of 学生3 and saves.
    b->dw_1->scrollToRow(1);
    b->triggerEvent(QStringLiteral("ue_insert"));
    b->dw_1->setItem(1, "name", QStringLiteral("乙新"));
    b->dw_1->setItem(4, "name", QStringLiteral("乙改3"));
    ASSERT_EQ(save(b), 1);
    ASSERT_EQ(stored(), QStringLiteral("1:乙新 2:学生1 3:学生2 4:乙改3 5:学生4 6:学生5 7:学生6 8:学生7 9:学生8 10:学生9 11:学生10"));

    // The first one, read before, changes other columns of 学生3 and 学生5,
    // deletes 学生9 and adds a student after 学生10.
    a->dw_1->setItem(3, "sex", 0);
    a->dw_1->setItem(5, "name", QStringLiteral("甲改5"));
    a->dw_1->setItem(5, "zcj", 321.5);
    a->dw_1->deleteRow(9);
    add(a, QStringLiteral("甲新"));
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), 1) << rt::test::messageBoxes().back().text.toStdString();
    EXPECT_EQ(rt::test::messageBoxes().back().text, QStringLiteral("数据保存成功!!!"));
    EXPECT_EQ(stored(), QStringLiteral("1:乙新 2:学生1 3:学生2 4:乙改3 5:学生4 6:甲改5 7:学生6 8:学生7 9:学生8 10:学生10 11:甲新"));
    EXPECT_EQ(client(QStringLiteral("SELECT sex FROM fb_xsxx WHERE bh = 4")), QStringLiteral("0"));
    EXPECT_EQ(client(QStringLiteral("SELECT zcj FROM fb_xsxx WHERE bh = 6")).toDouble(), 321.5);
    EXPECT_EQ(a->dw_1->rowCount(), 11);
    EXPECT_EQ(a->dw_1->modifiedCount() + a->dw_1->deletedCount(), 0);
    EXPECT_EQ(a->dw_1->getItemString(1, "name"), QStringLiteral("乙新"));
}

TEST_P(TwoWorkstations, StudentsChangedOnBothSidesAreNamedAndTheEditsStayPending)
{
    uo_varn_xsxx *a = openList(sqlca);
    uo_varn_xsxx *b = openList(tr());
    b->dw_1->setItem(3, "name", QStringLiteral("乙改3"));
    b->dw_1->setItem(4, "cj1", 80);
    b->dw_1->deleteRow(7);
    ASSERT_EQ(save(b), 1);

    a->dw_1->setItem(3, "name", QStringLiteral("甲改3"));   // the same column: a clash
    a->dw_1->setItem(4, "cj2", 90);                          // another column: put back
    a->dw_1->setItem(7, "name", QStringLiteral("甲改7"));   // deleted elsewhere
    a->dw_1->setItem(8, "name", QStringLiteral("甲改8"));
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), -1);
    ASSERT_FALSE(rt::test::messageBoxes().empty());
    const QString text = rt::test::messageBoxes().back().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("数据更新失败!!!\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("3 乙改3（已被修改）"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("7 学生7（已被删除）"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("学生4"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("甲改8"))) << text.toStdString();
    // Nothing of the first workstation is stored yet; its list shows the
    // stored students with its edits on them, pending.
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:乙改3 4:学生4 5:学生5 6:学生6 7:学生8 8:学生9 9:学生10"));
    QStringList shown;
    for (long r = 1; r <= a->dw_1->rowCount(); ++r)
        shown << a->dw_1->getItemString(r, "name");
    EXPECT_EQ(shown.join(u' '), QStringLiteral("学生1 学生2 甲改3 学生4 学生5 学生6 甲改7 甲改8 学生9 学生10"));
    EXPECT_EQ(a->dw_1->getItemNumber(4, "cj1"), 80);
    EXPECT_EQ(a->dw_1->getItemNumber(4, "cj2"), 90);
    EXPECT_GT(a->dw_1->modifiedCount(), 0);

    // Saved again after a look, the first workstation's edits are stored.
    EXPECT_EQ(save(a), 1) << rt::test::messageBoxes().back().text.toStdString();
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:甲改3 4:学生4 5:学生5 6:学生6 7:甲改7 8:甲改8 9:学生9 10:学生10"));
}

TEST_P(TwoWorkstations, AFailureThatIsNoChangeElsewhereLeavesTheListAsItWas)
{
    uo_varn_xsxx *a = openList(sqlca);
    a->dw_1->setItem(2, "name", QStringLiteral("甲改2"));
    add(a, QStringLiteral("甲新"));
    rt::test::failNextSql(QStringLiteral("INSERT"), 19, QStringLiteral("constraint failed"));
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), -1);
    EXPECT_EQ(rt::test::messageBoxes().back().text, QStringLiteral("数据更新失败!!!\n有数据重复、空着或超出了范围，不符合数据库的规定，数据没有写入数据库。请检查输入的数据后再试（constraint failed）"));
    EXPECT_EQ(a->dw_1->modifiedCount(), 2);
    EXPECT_EQ(a->dw_1->getItemString(2, "name"), QStringLiteral("甲改2"));
    EXPECT_EQ(save(a), 1);
    EXPECT_TRUE(stored().startsWith(QStringLiteral("1:学生1 2:甲改2 3:学生3")));
    EXPECT_TRUE(stored().endsWith(QStringLiteral("11:甲新")));
}

// A deletion of a student the other workstation deleted meanwhile is done:
// the reading again drops it from the pending edits. A save whose only edit
// it was, refused after the reading again, leaves nothing pending, with the
// reason told; the list shows the stored students and saves again.
TEST_P(TwoWorkstations, ADeletionDoneElsewhereLeavesNothingPendingWhenTheSaveIsRefusedAfterTheReadingAgain)
{
    uo_varn_xsxx *a = openList(sqlca);
    uo_varn_xsxx *b = openList(tr());
    b->dw_1->deleteRow(5);
    ASSERT_EQ(save(b), 1);
    a->dw_1->deleteRow(5);
    ASSERT_EQ(a->dw_1->deletedCount(), 1);

    // The students' lock: the first save's, the reading again's, the second
    // save's; the statement after the third one is refused.
    const QString lockText = isPg() ? QStringLiteral("LOCK TABLE fb_xsxx") : QStringLiteral("UPDATE fb_xsxx SET bh = bh WHERE 1 = 0");
    rt::test::beforeSql(lockText, 3, [] { rt::test::failNextSql(QStringLiteral("MAX(bh) FROM fb_xsxx"), 1, QStringLiteral("server busy")); });
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), -1);
    ASSERT_FALSE(rt::test::messageBoxes().empty());
    const QString refused = rt::test::messageBoxes().back().text;
    EXPECT_TRUE(refused.startsWith(QStringLiteral("数据更新失败!!!\n")) && refused.endsWith(QStringLiteral("（server busy）")))
        << refused.toStdString();
    EXPECT_EQ(rt::test::pendingSqlFailures(), 0);
    EXPECT_EQ(a->dw_1->deletedCount(), 0);
    EXPECT_EQ(a->dw_1->modifiedCount(), 0);
    QStringList shown;
    for (long r = 1; r <= a->dw_1->rowCount(); ++r)
        shown << a->dw_1->getItemString(r, "name");
    EXPECT_EQ(shown.join(u' '), QStringLiteral("学生1 学生2 学生3 学生4 学生6 学生7 学生8 学生9 学生10"));
    EXPECT_EQ(save(a), 1) << rt::test::messageBoxes().back().text.toStdString();
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生6 6:学生7 7:学生8 8:学生9 9:学生10"));
}

TEST_P(TwoWorkstations, ANarrowedListMeetingAChangeElsewhereIsReadAgainUnderItsCondition)
{
    uo_varn_xsxx *a = openList(sqlca);
    ASSERT_EQ(a->of_set_where(QStringLiteral("bh <= 5")), 1);
    sqlca.rollback();
    ASSERT_EQ(a->dw_1->rowCount(), 5);
    uo_varn_xsxx *b = openList(tr());
    b->dw_1->setItem(3, "name", QStringLiteral("乙改3"));
    add(b, QStringLiteral("乙新"));
    ASSERT_EQ(save(b), 1);

    a->dw_1->setItem(3, "sex", 0);
    add(a, QStringLiteral("甲新"));
    EXPECT_EQ(save(a), 1) << rt::test::messageBoxes().back().text.toStdString();
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:乙改3 4:学生4 5:学生5 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10 "
                                       "11:乙新 12:甲新"));
    EXPECT_EQ(client(QStringLiteral("SELECT sex FROM fb_xsxx WHERE bh = 3")), QStringLiteral("0"));
    // The list still shows its part of the students, and the one it added.
    EXPECT_EQ(a->dw_1->rowCount(), 6);
}

TEST_P(TwoWorkstations, AListInAnotherOrderIsStoredInTheShownOrder)
{
    // 500 students shown by examination number from the largest: every
    // number moves, each student a run of its own.
    for (int i = 11; i <= 500; ++i)
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex) VALUES (:b, :k, :n, 1)"),
                                   {i, 100 + i, QStringLiteral("学生%1").arg(i)}),
                  -1);
    ASSERT_EQ(tr().commit(), 0);
    uo_varn_xsxx *a = openList(sqlca);
    ASSERT_EQ(a->dw_1->rowCount(), 500);
    a->dw_1->setSort(QStringLiteral("ksh D"));
    a->dw_1->sort();
    a->dw_1->setItem(3, "name", QStringLiteral("甲改"));
    QStringList shown;
    for (long r = 1; r <= a->dw_1->rowCount(); ++r)
        shown << QStringLiteral("%1:%2").arg(r).arg(a->dw_1->getItemString(r, "name"));
    rt::test::setSqlLogging(true);
    EXPECT_EQ(save(a), 1) << rt::test::messageBoxes().back().text.toStdString();
    const int statements = int(rt::test::sqlLogTexts().size());
    rt::test::setSqlLogging(false);
    EXPECT_EQ(stored(), shown.join(u' '));
    EXPECT_LT(statements, 20);
    EXPECT_EQ(a->dw_1->getItem(1, "bh").toLongLong(), 1);
    EXPECT_EQ(a->dw_1->modifiedCount(), 0);
}

// Another workstation's list, numbered 1..n when it saved, holds a student
// at a number the first one thinks free (a gap it read): the first one's
// renumbering is refused as a change elsewhere, never by the key, and its
// list, read again, is stored.
TEST_P(TwoWorkstations, ANumberTheListThinksFreeHeldByAnotherStudentIsAChangeElsewhere)
{
    ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("DELETE FROM fb_xsxx WHERE bh = 5")), -1);
    ASSERT_EQ(tr().commit(), 0);
    uo_varn_xsxx *a = openList(sqlca);
    uo_varn_xsxx *b = openList(tr());
    ASSERT_EQ(a->dw_1->rowCount(), 9);
    // The second one deletes 学生10 and adds one: as many students as the
    // first one read, numbered 1..9, with a student at 5.
    b->dw_1->deleteRow(9);
    add(b, QStringLiteral("乙新"));
    ASSERT_EQ(save(b), 1);
    ASSERT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生6 6:学生7 7:学生8 8:学生9 9:乙新"));

    a->dw_1->setItem(1, "name", QStringLiteral("甲改1"));
    QString err;
    EXPECT_EQ(uo_varn_xsxx::saveStudents(*a->dw_1, sqlca, err), -1);
    EXPECT_EQ(err, QStringLiteral("学生名单已被其他工作站修改。"));
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生6 6:学生7 7:学生8 8:学生9 9:乙新"));

    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), 1) << rt::test::messageBoxes().back().text.toStdString();
    EXPECT_EQ(stored(), QStringLiteral("1:甲改1 2:学生2 3:学生3 4:学生4 5:学生6 6:学生7 7:学生8 8:学生9 9:乙新"));
}

// This one's first save meets a change elsewhere, and a third workstation
// stores a change to the student this one edits while it goes about its
// second save. The students stay locked from its reading them again to the
// second save: the third one's change is read with them or waits, and the
// second save is stored.
TEST_P(TwoWorkstations, NoSaveElsewhereComesBetweenTheReadingAgainAndTheSecondSave)
{
    uo_varn_xsxx *a = openList(sqlca);
    uo_varn_xsxx *b = openList(tr());
    b->dw_1->setItem(5, "name", QStringLiteral("乙改5"));
    ASSERT_EQ(save(b), 1);
    a->dw_1->setItem(5, "sex", 0);

    // The third workstation's save, started before the second statement
    // that locks the students (the first belongs to the first save).
    std::thread third;
    std::atomic<bool> done{false};
    std::atomic<int> thirdRc{0};
    const QString lockText = isPg() ? QStringLiteral("LOCK TABLE fb_xsxx") : QStringLiteral("UPDATE fb_xsxx SET bh = bh WHERE 1 = 0");
    rt::test::beforeSql(lockText, 2, [&] {
        third = std::thread([&] {
            rt::Transaction t;
            db->configure(t);
            if (t.connect() == 0) {
                t.AutoCommit = false;
                rt::DataStore ds;
                ds.setDataObject(QStringLiteral("dw_varn_xsxx"));
                ds.setTransObject(&t);
                ds.retrieve();
                t.rollback();
                ds.setItem(5, "name", QStringLiteral("丙改5"));
                QString err;
                thirdRc = uo_varn_xsxx::saveStudents(ds, t, err);
                t.disconnect();
            }
            done = true;
        });
        // It either ends at once or waits for the lock this one holds.
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 1500)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    rt::test::clearMessageBoxes();
    const int rc = save(a);
    if (third.joinable())
        third.join();
    EXPECT_EQ(rc, 1) << rt::test::messageBoxes().back().text.toStdString();
    EXPECT_EQ(thirdRc, 1);
    EXPECT_EQ(client(QStringLiteral("SELECT sex FROM fb_xsxx WHERE bh = 5")), QStringLiteral("0"));
    EXPECT_EQ(a->dw_1->modifiedCount(), 0);
}

// Another workstation writing to the embedded database: its connection
// holds the write lock from its start until end().
class EmbeddedWriter {
public:
    explicit EmbeddedWriter(const QString &file)
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        other.setDatabaseName(file);
        m_holds = other.open() && QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~EmbeddedWriter()
    {
        end();
        QSqlDatabase::database(kName, false).close();
        QSqlDatabase::removeDatabase(kName);
    }
    bool holds() const { return m_holds; }
    void end()
    {
        if (m_holds)
            QSqlQuery(QSqlDatabase::database(kName, false)).exec(QStringLiteral("ROLLBACK"));
        m_holds = false;
    }

private:
    static inline const QString kName = QStringLiteral("embedded_writer");
    bool m_holds = false;
};

// On the embedded database another workstation's write lock, held past the
// wait, refuses the save: the user reads in Chinese that another
// workstation is writing and to save again (not the engine's "database is
// locked"), once; the edits stay pending, and the next save stores them.
// A write that ends just after the wait lets the same save store them.
TEST_P(TwoWorkstations, ASaveRefusedByTheEmbeddedLockSaysAnotherWorkstationWritesAndKeepsTheEdits)
{
    if (isPg())
        GTEST_SKIP() << "a server has no lock of the whole database";
    uo_varn_xsxx *a = openList(sqlca);
    add(a, QStringLiteral("新生"));
    a->dw_1->setItem(2, "name", QStringLiteral("改2"));
    {
        EmbeddedWriter other(db->name());
        ASSERT_TRUE(other.holds());
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), -1);
    }
    ASSERT_EQ(rt::test::messageBoxes().size(), size_t(1));
    EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("数据更新失败!!!\n另一台工作站正在写入数据，请稍后再保存一次。"));
    EXPECT_EQ(a->dw_1->rowCount(), 11);
    EXPECT_EQ(a->dw_1->modifiedCount(), 2);
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生5 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10"));

    EXPECT_EQ(save(a), 1) << rt::test::messageBoxes().back().text.toStdString();
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:改2 3:学生3 4:学生4 5:学生5 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10 11:新生"));

    // A write held past the wait that ends just after the save was refused:
    // the reading again has the lock, the wait is over and nothing of the
    // refused save is stored, so the save is made again and said saved.
    a->dw_1->setItem(3, "name", QStringLiteral("改3"));
    {
        EmbeddedWriter other(db->name());
        ASSERT_TRUE(other.holds());
        // the students' lock: the save's, then the reading again's
        rt::test::beforeSql(QStringLiteral("UPDATE fb_xsxx SET bh = bh WHERE 1 = 0"), 2, [&] { other.end(); });
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), 1);
        rt::test::resetSqlHooks();
    }
    EXPECT_EQ(said(), QStringList{QStringLiteral("数据保存成功!!!")});
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:改2 3:改3 4:学生4 5:学生5 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10 11:新生"));
    EXPECT_EQ(a->dw_1->modifiedCount(), 0);
}

VRT_ON_BOTH_ENGINES(TwoWorkstations);

// ---- a server that stops answering during a save ----------------------------------------

class StoppedServer : public TwoWorkstations {
protected:
    bool ownServer() const override { return true; }
    void SetUp() override
    {
        if (!isPg())
            GTEST_SKIP() << "the embedded database has no server process";
        TwoWorkstations::SetUp();
    }
    // A list of this workstation with its edits: a student added, one
    // renamed, one deleted.
    uo_varn_xsxx *listWithEdits()
    {
        uo_varn_xsxx *a = openList(sqlca);
        add(a, QStringLiteral("新生"));
        a->dw_1->setItem(2, "name", QStringLiteral("改2"));
        a->dw_1->deleteRow(5);
        return a;
    }
    int stopAtEachStatement(int first, int last);
    std::string m_cannotStop;
    // The server process of the list's connection.
    long serverProcess()
    {
        long pid = 0;
        EXPECT_EQ(rt::sql::selectInto(sqlca, QStringLiteral("SELECT pg_backend_pid()"), {}, {pid}), 0);
        return pid;
    }
    // Every edit still pending, none of them stored.
    void expectPending(uo_varn_xsxx *a)
    {
        EXPECT_EQ(a->dw_1->rowCount(), 10);
        EXPECT_EQ(a->dw_1->deletedCount(), 1);
        EXPECT_EQ(a->dw_1->modifiedCount(), 2);
        EXPECT_EQ(stored(), kBefore);
    }
    // The next save, with the server process going on, stores them.
    void expectSavedNext(uo_varn_xsxx *a)
    {
        EXPECT_EQ(save(a), 1) << rt::test::messageBoxes().back().text.toStdString();
        EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:改2 3:学生3 4:学生4 5:学生6 6:学生7 7:学生8 8:学生9 9:学生10 10:新生"));
        EXPECT_EQ(a->dw_1->modifiedCount(), 0);
        EXPECT_EQ(a->dw_1->deletedCount(), 0);
    }
    const QString kBefore = QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生5 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10");
};
INSTANTIATE_TEST_SUITE_P(Engines, StoppedServer, ::testing::Values(rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

// The server process of the workstation stops answering while it saves
// (stuck, swapped out: its machine still answers for the connection). The
// save gives up after the bound, says why, keeps every edit pending and
// shows the busy pointer while it waits; once the server process goes on,
// the next save stores the edits.
TEST_P(StoppedServer, TheSaveGivesUpAfterTheBoundAndTheNextOneStoresTheEdits)
{
    using namespace std::chrono;
    constexpr qint64 kBoundMs = 3000;
    const rt::test::StatementTimeoutForTest bound{milliseconds(kBoundMs)};
    uo_varn_xsxx *a = listWithEdits();
    const long backend = serverProcess();
    rt::test::StoppedServerProcess server(backend);
    std::string why;
    if (!server.stop(why))
        GTEST_SKIP() << why;

    // The pointer, looked at while the save waits (the window cannot change
    // it then).
    std::atomic<bool> busy{false};
    std::thread look([&] {
        std::this_thread::sleep_for(milliseconds(kBoundMs / 2));
        const QCursor *c = QGuiApplication::overrideCursor();
        busy = c && c->shape() == Qt::WaitCursor;
    });
    rt::test::answerMessageBox(1);
    // (the cancel request, the session that ends the stopped one and the
    // connection opened again are the server's processes started meanwhile)
    rt::test::MachineDelay delay;
    delay.countServerOf(backend);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(a->ue_save(), -1);
    const qint64 took = t.elapsed();
    look.join();
    EXPECT_GE(took, kBoundMs);
    EXPECT_LT(took, kBoundMs + delay.allow(6000)) << delay;   // nothing but the bound ends the wait
    EXPECT_TRUE(busy);
    ASSERT_FALSE(rt::test::messageBoxes().empty());
    EXPECT_EQ(rt::test::messageBoxes().back().text,
              rt::withDatabaseText(QStringLiteral("数据更新失败!!!"), rt::sql::statementTimeoutText(true)));
    expectPending(a);

    server.resume();
    expectSavedNext(a);
}

// The server process stops answering just before one of the save's
// statements, each in turn from the first to `last` or up to the COMMIT,
// when it may hold the students' lock already. The save returns within one
// bound and a few seconds (the reading again waits for the lock only a
// short while), tells the failure once and keeps every edit pending;
// nothing of it is stored, and once the process goes on the next save
// stores the edits. Answers the number of the first statement the save did
// not reach (one past its last), or `last` + 1; where the server process
// cannot be stopped, m_cannotStop says why.
int StoppedServer::stopAtEachStatement(int first, int last)
{
    using namespace std::chrono;
    constexpr qint64 kBoundMs = 4000;
    // After the bound, two short waits of their own: the grace in which the
    // server is asked to cancel the statement (2 s: the stopped process
    // cannot answer) and, on a new connection, the wait for the students'
    // lock the stopped process holds while the list is read again (1.5 s).
    // The bound or the grace ten times longer fails.
    constexpr qint64 kGivenUpMs = 2000 + 1500;
    const rt::test::StatementTimeoutForTest bound{milliseconds(kBoundMs)};
    int k = first;
    for (; k <= last; ++k) {
        SCOPED_TRACE(k);
        if (k >= 60) {
            ADD_FAILURE() << "the save never ended";
            break;
        }
        uo_varn_xsxx *a = listWithEdits();
        const long backend = serverProcess();
        rt::test::StoppedServerProcess server(backend);
        std::string why;
        bool stopped = false, refused = false;
        rt::test::beforeSql(QString(), k, [&] {
            stopped = server.stop(why);
            refused = !stopped;
        });
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(1);
        rt::test::MachineDelay delay;
        delay.countServerOf(backend);
        QElapsedTimer t;
        t.start();
        const int rc = a->ue_save();
        const qint64 took = t.elapsed();
        rt::test::resetSqlHooks();
        if (refused) {
            m_cannotStop = why;
            break;
        }
        if (!stopped) {
            // fewer statements than k: every one of them was met
            EXPECT_EQ(rc, 1);
            break;
        }
        EXPECT_EQ(rc, -1);
        EXPECT_LT(took, kBoundMs + kGivenUpMs + delay.allow(5000)) << delay;
        EXPECT_EQ(rt::test::messageBoxes().size(), size_t(1));
        if (rt::test::messageBoxes().size() != 1)
            break;
        // Stopped at its COMMIT, whether the save was stored is not known:
        // that is said, never that it failed.
        const QString said = rt::test::messageBoxes()[0].text;
        if (said.contains(QStringLiteral("不能确定修改是否已经写入数据库")))
            EXPECT_FALSE(said.contains(QStringLiteral("失败"))) << said.toStdString();
        else
            EXPECT_TRUE(said.startsWith(QStringLiteral("数据更新失败!!!"))) << said.toStdString();
        expectPending(a);

        server.resume();
        expectSavedNext(a);
        students();
        EXPECT_EQ(stored(), kBefore);
        if (stored() != kBefore)
            break;
    }
    return k;
}

// The first statements: the lock, the students' count, the deletion, the
// change. (Three tests, so that the parts run side by side.)
TEST_P(StoppedServer, StoppedAtAnyOfTheSavesFirstStatementsItReturnsWithinOneBoundAndKeepsTheEdits)
{
    const int reached = stopAtEachStatement(1, 4);
    if (!m_cannotStop.empty())
        GTEST_SKIP() << m_cannotStop;
    EXPECT_EQ(reached, 5) << "the save has fewer statements than the lock, the count, the deletion and the change";
}

// The next three: the new row, the renumbering and the COMMIT at least.
TEST_P(StoppedServer, StoppedAtAnyOfTheSavesMiddleStatementsItReturnsWithinOneBoundAndKeepsTheEdits)
{
    const int reached = stopAtEachStatement(5, 7);
    if (!m_cannotStop.empty())
        GTEST_SKIP() << m_cannotStop;
    EXPECT_EQ(reached, 8) << "the save has fewer statements than those before, the new row, the renumbering and the COMMIT";
}

// The rest, up to its COMMIT.
TEST_P(StoppedServer, StoppedAtAnyOfTheSavesLaterStatementsUpToItsCommitItReturnsWithinOneBoundAndKeepsTheEdits)
{
    const int reached = stopAtEachStatement(8, 1000);
    if (!m_cannotStop.empty())
        GTEST_SKIP() << m_cannotStop;
    EXPECT_GE(reached, 8);
}

// ---- a connection lost during a save ----------------------------------------------------

class LostConnection : public StoppedServer {
protected:
    // Every student's number and name once, none twice.
    void expectEachOnce()
    {
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) - count(DISTINCT name) FROM fb_xsxx")), QStringLiteral("0"));
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, LostConnection, ::testing::Values(rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

// The workstation's server process is ended just before one of the save's
// statements, each in turn up to the COMMIT (not sent yet): the server
// takes the whole save back. The list saves once more from its start on a
// new connection, every check made again: alone, it stores every edit,
// each student once. When another workstation changes the same student
// between the loss and the save again, that change stays and the student
// is named; this workstation's edits stay pending, nothing of them stored.
TEST_P(LostConnection, EndedAtAnyStatementOfTheSaveTheSaveRunsAgainFromItsStartOrNamesTheOtherChange)
{
    for (const bool otherChanges : {false, true}) {
        int k = 1;
        for (;; ++k) {
            SCOPED_TRACE(std::to_string(k) + (otherChanges ? ", another workstation changing student 2" : ""));
            ASSERT_LT(k, 60) << "the save never ended";
            students();
            uo_varn_xsxx *a = listWithEdits();
            uo_varn_xsxx *b = otherChanges ? openList(tr()) : nullptr;
            const long pid = serverProcess();
            bool met = false;
            rt::test::beforeSql(QString(), k, [&] {
                met = true;
                endServerProcess(pid);
                if (b) {
                    b->dw_1->setItem(2, "name", QStringLiteral("乙改2"));
                    EXPECT_EQ(save(b), 1) << rt::test::messageBoxes().back().text.toStdString();
                }
            });
            rt::test::clearMessageBoxes();
            const int rc = save(a);
            rt::test::resetSqlHooks();
            ASSERT_FALSE(rt::test::messageBoxes().empty());
            const QString said = rt::test::messageBoxes().back().text;
            expectEachOnce();
            if (!otherChanges || !met) {
                EXPECT_EQ(rc, 1) << said.toStdString();
                EXPECT_EQ(said, QStringLiteral("数据保存成功!!!"));
                EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:改2 3:学生3 4:学生4 5:学生6 6:学生7 7:学生8 8:学生9 9:学生10 10:新生"));
                EXPECT_EQ(a->dw_1->modifiedCount(), 0);
            } else {
                EXPECT_EQ(rc, -1);
                EXPECT_TRUE(said.contains(QStringLiteral("其他工作站同时修改了以下学生"))) << said.toStdString();
                EXPECT_TRUE(said.contains(QStringLiteral("乙改2"))) << said.toStdString();
                EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:乙改2 3:学生3 4:学生4 5:学生5 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10"));
                EXPECT_GT(a->dw_1->modifiedCount(), 0);
            }
            if (!met)
                break;
        }
        // the lock, the students' count, the deletion, the change, the new
        // row, the renumbering and the COMMIT at least
        EXPECT_GE(k, 8);
    }
}

// The answer to the save's COMMIT is lost on the way (the link cut after
// the server had it). The list does not take the failure for a change
// elsewhere and never saves its new students again: the server is asked.
// Stored: the save succeeded, each new student once. Taken back: nothing
// of it stored, so the list saves once more and stores them once. The
// server not reachable to ask: the list says that whether the save was
// stored is not known and keeps its edits; its next save, the server
// reachable again, learns that it was stored and stores nothing twice.
TEST_P(LostConnection, ASaveWhoseCommitAnswerIsLostStoresItsNewStudentsOnce)
{
    const auto link = students::test::connectThroughLink();
    ASSERT_TRUE(link);
    using At = rt::test::PgProxy::AtCommit;
    const struct {
        const char *what;
        At at;
        bool unreachable;
        int rc;
    } cases[] = {
        {"stored, the answer lost", At::AnswerSwallowed, false, 1},
        {"the COMMIT lost on its way", At::NeverArrives, false, 1},
        {"stored, the server not reachable to ask", At::AnswerSwallowed, true, -1},
    };
    const QString expected = QStringLiteral("1:学生1 2:改2 3:学生3 4:学生4 5:学生6 6:学生7 7:学生8 8:学生9 9:学生10 10:新生");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        students();
        uo_varn_xsxx *a = listWithEdits();
        link->atCommit(c.at);
        link->refuse(c.unreachable);
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), c.rc);
        EXPECT_TRUE(link->commitBroken());
        ASSERT_FALSE(rt::test::messageBoxes().empty());
        const QString said = rt::test::messageBoxes().back().text;
        EXPECT_EQ(stored(), expected);
        expectEachOnce();
        if (!c.unreachable) {
            EXPECT_EQ(said, QStringLiteral("数据保存成功!!!"));
            EXPECT_EQ(a->dw_1->modifiedCount(), 0);
            continue;
        }
        EXPECT_TRUE(said.contains(QStringLiteral("不能确定修改是否已经写入数据库"))) << said.toStdString();
        EXPECT_EQ(rt::test::messageBoxes().size(), size_t(1));
        EXPECT_GT(a->dw_1->modifiedCount(), 0);
        // the next save learns it stored, and sends nothing
        link->refuse(false);
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), -1);
        ASSERT_FALSE(rt::test::messageBoxes().empty());
        EXPECT_TRUE(rt::test::messageBoxes().back().text.contains(rt::sql::earlierSaveStoredText()))
            << rt::test::messageBoxes().back().text.toStdString();
        EXPECT_EQ(stored(), expected);
        expectEachOnce();
    }
    sqlca.rollback();
    sqlca.disconnect();
}

} // namespace
