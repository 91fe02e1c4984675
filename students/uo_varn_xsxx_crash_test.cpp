// A server process killed (SIGKILL) in the middle of the student list's
// save. The server then ends every session and recovers the whole cluster,
// so the test runs on a cluster of its own, out of the way of the tests
// beside it. At each statement of the save in turn: the save is refused
// with the edits kept (or, lost before anything was written, stored whole
// on a new connection), and once the server is back the save stores the
// edits once.
#include "students/two_workstations_test_support.h"

#include <QThread>

#include <csignal>

namespace {

class CrashedServer : public students::test::TwoWorkstations {
protected:
    bool ownServer() const override { return true; }
    void SetUp() override
    {
        if (GetParam() != rt::Transaction::Engine::PostgreSQL)
            GTEST_SKIP();
        TwoWorkstations::SetUp();
    }
    void TearDown() override
    {
        waitForServer();
        TwoWorkstations::TearDown();
    }
    void waitForServer()
    {
        if (own)
            own->waitUntilReady();
    }
    // Kills server process `pid` as the system does to a process that runs
    // out of memory, until it is gone.
    static void kill(long pid)
    {
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        for (int i = 0; i < 500 && ::kill(pid_t(pid), 0) == 0; ++i)
            QThread::msleep(10);
    }
    void closeAll()
    {
        for (auto &f : frames)
            if (f)
                rt::closeWindow(f);
        frames.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    const QString kBefore = QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生5 6:学生6 7:学生7 8:学生8 9:学生9 10:学生10");
    const QString kSaved = QStringLiteral("1:学生1 2:改2 3:学生3 4:学生4 5:学生6 6:学生7 7:学生8 8:学生9 9:学生10 10:新生");
};

TEST_P(CrashedServer, ABackendKilledAtEachStatementOfTheSaveIsRefusedWithTheEditsKeptThenStoredOnce)
{
    int refused = 0;
    for (int k = 1;; ++k) {
        SCOPED_TRACE("statement " + std::to_string(k));
        ASSERT_LT(k, 60);
        waitForServer();
        students();
        uo_varn_xsxx *a = openList(sqlca);
        add(a, QStringLiteral("新生"));
        a->dw_1->setItem(2, "name", QStringLiteral("改2"));
        a->dw_1->deleteRow(5);
        const long pid = rt::test::serverProcessOf(sqlca);
        sqlca.rollback();
        bool met = false;
        rt::test::beforeSql(QString(), k, [&] {
            met = true;
            kill(pid);
        });
        rt::test::clearMessageBoxes();
        const int rc = save(a);
        rt::test::resetSqlHooks();
        const QString said = rt::test::messageBoxes().empty() ? QString() : rt::test::messageBoxes().back().text;
        waitForServer();
        if (!met) {
            EXPECT_EQ(rc, 1) << said.toStdString();
            EXPECT_EQ(stored(), kSaved);
            closeAll();
            break;
        }
        if (rc == 1) {
            // lost before anything was written, stored whole on a new connection
            EXPECT_EQ(stored(), kSaved) << said.toStdString();
        } else {
            ++refused;
            EXPECT_EQ(stored(), kBefore) << said.toStdString();
            EXPECT_TRUE(said.startsWith(QStringLiteral("数据更新失败!!!"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("成功"))) << said.toStdString();
            // the edits kept
            EXPECT_EQ(a->dw_1->rowCount(), 10);
            EXPECT_EQ(a->dw_1->deletedCount(), 1);
            EXPECT_GE(a->dw_1->modifiedCount(), 2);
            rt::test::clearMessageBoxes();
            EXPECT_EQ(save(a), 1) << (rt::test::messageBoxes().empty() ? "" : rt::test::messageBoxes().back().text.toStdString());
            EXPECT_EQ(stored(), kSaved);
        }
        EXPECT_EQ(client(QStringLiteral("SELECT count(*) - count(DISTINCT name) FROM fb_xsxx")), QStringLiteral("0"));
        closeAll();
        if (sqlca.isConnected())
            sqlca.rollback();
    }
    EXPECT_GT(refused, 0) << "a kill after the first write must refuse the save";
}

INSTANTIATE_TEST_SUITE_P(Engines, CrashedServer, ::testing::Values(rt::Transaction::Engine::PostgreSQL), rt::test::engineName);

} // namespace
