// Two workstations set up one new database at one moment, on both engines:
// the other workstation's set-up is held in its transaction just before it
// writes, while this one's window checks and writes. One of them stores its
// school and administrator, the other is refused as a system set up
// already; the database holds one school and one administrator.
#include "shell/w_init.h"

#include "runtime/core/message.h"
#include "runtime/dw/datastore.h"
#include "runtime/sql/embedded.h"
#include "runtime/testing/keys.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"
#include "session/engine_test_support.h"
#include "session/session.h"
#include "users/password.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class TwoFirstRuns : public sessiontest::EngineSessionTest {
protected:
    void TearDown() override
    {
        for (rt::Window *w : rt::openWindows())
            rt::closeWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gs_xxmc.clear();
        rt::test::clearMessageBoxes();
        EngineSessionTest::TearDown();
    }
    // The rows of a query, "a|b" each, read by a connection of its own.
    QString client(const QString &select)
    {
        rt::Transaction third;
        db->configure(third);
        EXPECT_EQ(third.connect(), 0);
        QSqlQuery q(third.database());
        EXPECT_TRUE(q.exec(select)) << select.toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            rows << row.join(u'|');
        }
        third.disconnect();
        return rows.join(u' ');
    }
    // Whether this workstation's connection waits for a lock of the school
    // record (PostgreSQL), asked on a connection of the calling thread.
    bool waitsForTheSchool(rt::Transaction &watch)
    {
        QVariant waiting;
        return rt::sql::selectInto(watch,
                                   QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted "
                                                  "AND relation = 'sys_school'::regclass"),
                                   {}, {waiting})
                   == 0
               && waiting.toLongLong() > 0;
    }
    // The other workstation's set-up of 乙中学 with its administrator yi, on a
    // connection of its own (on the calling thread): what store() answered,
    // -1 when it could not connect.
    int storeElsewhere(QString &err)
    {
        rt::Transaction t;
        db->configure(t);
        if (t.connect() != 0)
            return -1;
        t.AutoCommit = false;
        rt::DataStore school, users;
        school.setDataObject(QStringLiteral("dw_company"));
        users.setDataObject(QStringLiteral("dw_user_brow"));
        school.setTransObject(&t);
        school.setItem(school.insertRow(0), "xxmc", QStringLiteral("乙中学"));
        const int stored = int(w_init::store(t, school, users, QStringLiteral("yi"), password::hash(QStringLiteral("pw2")), err));
        t.rollback();
        t.disconnect();
        return stored;
    }
    // The other workstation's set-up held just before it writes while this
    // one's window checks and writes: the other one stores its school and
    // administrator, this one is refused.
    void bothAtOnce();
};

TEST_P(TwoFirstRuns, TheSecondIsRefusedAndOneSchoolAndOneAdministratorStay)
{
    // A new database, and an older one that already holds a school record
    // without a name (details filled in) and a user of an earlier system.
    const struct {
        const char *what;
        const char *school, *user;
    } databases[] = {
        {"a new database", nullptr, nullptr},
        {"a school record without a name",
         "INSERT INTO sys_school (xxmc, charge, phone, address) VALUES ('', '老校长', '12345', '旧址')",
         "INSERT INTO sys_user (username, truename, userstatus) VALUES ('old', '旧用户', '超级用户')"},
    };
    for (const auto &d : databases) {
        SCOPED_TRACE(d.what);
        for (const char *sql : {"DELETE FROM sys_school", "DELETE FROM sys_user", d.school, d.user})
            if (sql)
                ASSERT_NE(rt::sql::execute(tr(), QString::fromUtf8(sql)), -1) << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
        rt::test::clearMessageBoxes();
        bothAtOnce();
        if (HasFatalFailure())
            return;
    }
}

void TwoFirstRuns::bothAtOnce()
{
    std::mutex m;
    std::condition_variable cv;
    bool held = false, go = false;
    std::atomic<bool> thisDone{false};

    // The other workstation: stopped just before it replaces the school
    // record, until this one's set-up has checked or waits for it.
    rt::test::beforeSql(QStringLiteral("DELETE FROM sys_school"), 1, [&] {
        std::unique_lock<std::mutex> lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return go; });
    });
    std::atomic<int> otherStored{-1};
    QString otherErr;
    std::thread other([&] {
        otherStored = storeElsewhere(otherErr);
        std::lock_guard<std::mutex> lock(m);
        held = true;   // (also when it never came so far)
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }

    // This workstation's 确定: the other one goes on once this one's first
    // statement on the school record has gone out and it waits for the
    // other's lock, or has ended.
    std::thread release;
    rt::test::onOpen(QStringLiteral("w_init"), [&](rt::Window *w) {
        auto *win = qobject_cast<w_init *>(w);
        ASSERT_NE(win, nullptr);
        win->dw_1->setItem(1, "xxmc", QStringLiteral("甲中学"));
        rt::test::type(win->sle_2, QStringLiteral("jia"));
        rt::test::type(win->sle_3, QStringLiteral("pw1"));
        rt::test::type(win->sle_4, QStringLiteral("pw1"));
        rt::test::beforeSql(QStringLiteral("sys_school"), 1, [&] {
            release = std::thread([&] {
                rt::Transaction watch;
                bool pg = isPg();
                if (pg) {
                    db->configure(watch);
                    pg = watch.connect() == 0;
                }
                QElapsedTimer waited;
                waited.start();
                // (on the embedded database nobody can see a wait for its
                // lock: a while is given to it)
                while (!thisDone && waited.elapsed() < 10000 && !(pg ? waitsForTheSchool(watch) : waited.elapsed() > 500))
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                watch.disconnect();
                std::lock_guard<std::mutex> lock(m);
                go = true;
                cv.notify_all();
            });
        });
        rt::test::click(win->cb_yes);
        thisDone = true;
        if (!win->isClosed())
            rt::test::click(win->cb_cancel);
    });
    rt::test::answerMessageBox(1);
    rt::message().clear();
    EXPECT_EQ(rt::open(QStringLiteral("w_init")), 1);
    thisDone = true;
    if (release.joinable())
        release.join();
    {
        std::lock_guard<std::mutex> lock(m);
        go = true;
        cv.notify_all();
    }
    other.join();

    // The other one, first to check, stored its set-up; this one was
    // refused, and its window closed without an answer.
    EXPECT_EQ(otherStored, int(w_init::Stored::Done)) << otherErr.toStdString();
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("系统已经初始化，不能再次初始化!!!"));
    EXPECT_TRUE(rt::message().StringParm.isEmpty());
    EXPECT_EQ(client(QStringLiteral("SELECT xxmc FROM sys_school")), QStringLiteral("乙中学"));
    EXPECT_EQ(client(QStringLiteral("SELECT username, userstatus FROM sys_user")), QStringLiteral("yi|超级用户"));
}

// An older database whose school record is named: both workstations' set-up
// is refused at once, and the school and its users stay as they were.
TEST_P(TwoFirstRuns, ANamedSchoolOfAnOlderDatabaseIsSetUpByNeither)
{
    for (const char *sql : {"DELETE FROM sys_school", "DELETE FROM sys_user",
                            "INSERT INTO sys_school (xxmc, charge) VALUES ('老中学', '老校长')",
                            "INSERT INTO sys_user (username, truename, userstatus) VALUES ('old', '旧用户', '超级用户')"})
        ASSERT_NE(rt::sql::execute(tr(), QString::fromUtf8(sql)), -1) << tr().SQLErrText.toStdString();
    ASSERT_EQ(tr().commit(), 0);

    std::atomic<int> otherStored{-1};
    QString otherErr;
    std::thread other([&] { otherStored = storeElsewhere(otherErr); });
    rt::test::answerMessageBox(1);
    rt::message().clear();
    rt::open(QStringLiteral("w_init"));
    other.join();
    EXPECT_EQ(otherStored, int(w_init::Stored::SetUpAlready)) << otherErr.toStdString();
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("系统已经初始化，不能再次初始化!!!"));
    EXPECT_TRUE(rt::message().StringParm.isEmpty());
    EXPECT_EQ(client(QStringLiteral("SELECT xxmc, charge FROM sys_school")), QStringLiteral("老中学|老校长"));
    EXPECT_EQ(client(QStringLiteral("SELECT username, truename FROM sys_user")), QStringLiteral("old|旧用户"));
}

VRT_ON_BOTH_ENGINES(TwoFirstRuns);

} // namespace
