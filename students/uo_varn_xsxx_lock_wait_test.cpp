// A save of the student list on PostgreSQL that waits past the bound for a
// lock: another session holds the students' table, or has changed a
// student without committing, or the lock is held by a server process of
// this workstation's own whose connection was given up. The server
// answered all along: the save says who holds the data (not the text of a
// silent server), keeps every edit, and the next save, once the lock is
// free, stores them; a holder that finishes just after the bound lets the
// same save store them. A server process that stops answering is still said
// as silence (uo_varn_xsxx_network_test.cpp).
#include "students/students_test_support.h"
#include "students/two_workstations_test_support.h"

#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/testing/sql_hooks.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using students::test::TwoWorkstations;

namespace {

class LockWait : public TwoWorkstations {
protected:
    bool ownServer() const override { return true; }
    void SetUp() override
    {
        if (!isPg())
            GTEST_SKIP() << "the embedded database's own lock is said by its engine (SQLITE_BUSY)";
        TwoWorkstations::SetUp();
    }
    // A list of this workstation with its edits: student 5 renamed, one added.
    uo_varn_xsxx *listWithEdits()
    {
        uo_varn_xsxx *a = openList(sqlca);
        a->dw_1->setItem(5, "name", QStringLiteral("甲改5"));
        add(a, QStringLiteral("新生"));
        return a;
    }
    void expectPending(uo_varn_xsxx *a)
    {
        EXPECT_EQ(a->dw_1->rowCount(), 11);
        EXPECT_EQ(a->dw_1->modifiedCount(), 2);
        EXPECT_EQ(stored(), kBefore);
    }
    void expectSavedNext(uo_varn_xsxx *a)
    {
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), 1) << rt::test::messageBoxes().back().text.toStdString();
        EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:甲改5 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10 11:新生"));
        EXPECT_EQ(a->dw_1->modifiedCount(), 0);
    }
    long serverProcess()
    {
        long pid = 0;
        EXPECT_EQ(rt::sql::selectInto(sqlca, QStringLiteral("SELECT pg_backend_pid()"), {}, {pid}), 0);
        return pid;
    }
    // Another workstation's session on a thread of its own: it runs
    // `held` in its transaction and keeps it open until finish() commits it.
    class Holder {
    public:
        Holder(rt::test::ScratchDatabase &db, const QString &held)
            : m_thread([this, &db, held] {
                  rt::Transaction t;
                  db.configure(t);
                  bool ok = t.connect() == 0;
                  t.AutoCommit = false;
                  ok = ok && rt::sql::executeImmediate(t, held) == 0;
                  std::unique_lock<std::mutex> lock(m_m);
                  m_holding = ok ? 1 : -1;
                  m_why = t.SQLErrText;
                  m_cv.notify_all();
                  m_cv.wait(lock, [this] { return m_finish; });
                  t.commit();
                  t.disconnect();
                  m_holding = 0;
                  m_cv.notify_all();
              })
        {
        }
        ~Holder()
        {
            finish();
            m_thread.join();
        }
        // Whether the statement holds (the server's words when it failed).
        bool holds(QString &why)
        {
            std::unique_lock<std::mutex> lock(m_m);
            m_cv.wait(lock, [this] { return m_holding != 2; });
            why = m_why;
            return m_holding == 1;
        }
        // Commits, and returns once it is committed.
        void finish()
        {
            std::unique_lock<std::mutex> lock(m_m);
            m_finish = true;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return m_holding <= 0; });
        }

    private:
        std::mutex m_m;
        std::condition_variable m_cv;
        int m_holding = 2;   // 2 not yet, 1 holds, 0 committed, -1 failed
        bool m_finish = false;
        QString m_why;
        std::thread m_thread;
    };

    const QString kBefore = QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生5 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10");
    const rt::test::StatementTimeoutForTest bound{std::chrono::milliseconds(3000)};
};
INSTANTIATE_TEST_SUITE_P(Engines, LockWait, ::testing::Values(rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

// Another workstation's session holds the students' table locked, or has
// changed student 5 (the one this list changed) or another student without
// committing: this save waits for its lock past the bound, and says so.
TEST_P(LockWait, AnotherSessionHoldingTheStudentsIsSaidAsAnotherWorkstationChangingThem)
{
    const struct {
        const char *what;
        const char *held;
    } cases[] = {
        {"the table locked", "LOCK TABLE fb_xsxx IN SHARE ROW EXCLUSIVE MODE"},
        {"the same student changed, not committed", "UPDATE fb_xsxx SET sex = 0 WHERE bh = 5"},
        {"another student changed, not committed", "UPDATE fb_xsxx SET sex = 0 WHERE bh = 8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        uo_varn_xsxx *a = listWithEdits();
        rt::Transaction other;
        db->configure(other);
        ASSERT_EQ(other.connect(), 0) << other.SQLErrText.toStdString();
        other.AutoCommit = false;
        ASSERT_EQ(rt::sql::executeImmediate(other, QString::fromUtf8(c.held)), 0) << other.SQLErrText.toStdString();

        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), -1);
        ASSERT_EQ(rt::test::messageBoxes().size(), size_t(1));
        EXPECT_EQ(rt::test::messageBoxes()[0].text, rt::withDatabaseText(QStringLiteral("数据更新失败!!!"), rt::sql::lockWaitText(false)));
        EXPECT_EQ(other.rollback(), 0);
        other.disconnect();
        expectPending(a);
        expectSavedNext(a);
        closeAll();
        students();
    }
}

// The save's server process stops answering just after it took the
// students' lock: that save is given up after the bound as a silent server
// (the connection dropped), and the stopped process, asked to end, still
// holds the lock. The next save, on a new connection, waits for it: it says
// that this workstation's own connection given up earlier holds the data,
// naming the process. Once that process goes on (and ends), the save after
// stores the edits.
TEST_P(LockWait, TheLockHeldByThisWorkstationsGivenUpServerProcessIsSaidAsSuch)
{
    uo_varn_xsxx *a = listWithEdits();
    const long pid = serverProcess();
    rt::test::StoppedServerProcess server(pid);
    std::string why;
    bool stopped = false;
    rt::test::beforeSql(QStringLiteral("LOCK TABLE fb_xsxx"), 1, [&] {
        rt::test::beforeSql(QString(), 1, [&] { stopped = server.stop(why); });
    });
    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), -1);
    rt::test::resetSqlHooks();
    if (!stopped)
        GTEST_SKIP() << why;
    ASSERT_EQ(rt::test::messageBoxes().size(), size_t(1));
    EXPECT_EQ(rt::test::messageBoxes()[0].text,
              rt::withDatabaseText(QStringLiteral("数据更新失败!!!"), rt::sql::statementTimeoutText(true)));
    expectPending(a);

    rt::test::clearMessageBoxes();
    EXPECT_EQ(save(a), -1);
    ASSERT_EQ(rt::test::messageBoxes().size(), size_t(1));
    EXPECT_EQ(rt::test::messageBoxes()[0].text,
              rt::withDatabaseText(QStringLiteral("数据更新失败!!!"), rt::sql::lockWaitText(true, QString::number(pid))));
    expectPending(a);

    server.resume();
    expectSavedNext(a);
}

// Another workstation's session holds the students and finishes just
// after this save gave up waiting for it: the save reads the students again
// under their lock, and, the wait over and nothing stored, stores the edits
// and says so, whether the other one changed a student or nothing.
TEST_P(LockWait, AHolderFinishingJustAfterTheBoundLetsTheSaveStore)
{
    const struct {
        const char *what;
        const char *held;
    } cases[] = {
        {"the table locked", "LOCK TABLE fb_xsxx IN SHARE ROW EXCLUSIVE MODE"},
        {"another student changed", "UPDATE fb_xsxx SET sex = 0 WHERE bh = 8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        uo_varn_xsxx *a = listWithEdits();
        Holder other(*db, QString::fromUtf8(c.held));
        QString why;
        ASSERT_TRUE(other.holds(why)) << why.toStdString();
        // (the reading again's first statement comes once the save has
        // given up its wait)
        rt::test::beforeSql(QStringLiteral("SET LOCAL lock_timeout"), 1, [&] { other.finish(); });
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(a), 1);
        rt::test::resetSqlHooks();
        EXPECT_EQ(said(), QStringList{QStringLiteral("数据保存成功!!!")});
        EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:甲改5 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10 11:新生"));
        EXPECT_EQ(a->dw_1->modifiedCount(), 0);
        closeAll();
        students();
    }
}

} // namespace
