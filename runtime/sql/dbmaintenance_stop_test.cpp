// Backup and restore on PostgreSQL while the client program's session on the
// server stops answering (its server process stopped with SIGSTOP), and
// when the user cancels: the work ends within the statement bound plus a
// few seconds, the events of the program run all the while, the client
// program and its server session are ended, and nothing changed.
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/maintenance_test_support.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/testing/tick_gaps.h"
#include "runtime/testing/machine_delay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

using rt::Transaction;
using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

class MaintenanceStop : public rt::test::BackedUpAndChanged {
protected:
    bool ownServer() const override { return true; }
    void connect(Transaction &t)
    {
        db->configure(t);
        ASSERT_EQ(t.connect(), 0) << s(t.SQLErrText);
    }

    // What the database holds that a restore would change.
    QString state()
    {
        QString students;
        long menus = 0;
        EXPECT_EQ(selectInto(tr(), QStringLiteral("SELECT string_agg(bh || ' ' || name, ',' ORDER BY bh) FROM fb_xsxx"), {}, {students}), 0);
        EXPECT_EQ(selectInto(tr(), QStringLiteral("SELECT count(*) FROM sys_menu"), {}, {menus}), 0);
        tr().rollback();
        return students + QStringLiteral(" / %1").arg(menus);
    }

    // The server session of this process's backup or restore client program
    // that waits for a lock, with its application name; 0 while there is none.
    long waitingSession(bool restore, QString &application)
    {
        long pid = 0;
        selectInto(admin,
                   QStringLiteral("SELECT a.pid, a.application_name FROM pg_stat_activity a JOIN pg_locks l ON l.pid = a.pid "
                                  "WHERE a.application_name LIKE ? AND NOT l.granted LIMIT 1"),
                   {QStringLiteral("varn %1 %2-%").arg(restore ? QStringLiteral("restore") : QStringLiteral("backup")).arg(QCoreApplication::applicationPid())},
                   {pid, application});
        return pid;
    }
    bool sessionGone(long pid, qint64 withinMs)
    {
        QElapsedTimer t;
        t.start();
        do {
            long n = 1;
            selectInto(admin, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {qlonglong(pid)}, {n});
            if (n == 0)
                return true;
            QThread::msleep(50);
        } while (t.elapsed() < withinMs);
        return false;
    }
    // A process of this user whose environment names the application.
    static bool toolRunning(const QString &application)
    {
        const QByteArray want = "PGAPPNAME=" + application.toUtf8();
        for (const QString &p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(QStringLiteral("/proc/%1/environ").arg(p));
            if (f.open(QIODevice::ReadOnly) && f.readAll().split('\0').contains(want))
                return true;
        }
        return false;
    }

    // Another workstation holds a lock the client program will wait for:
    // for a backup from the start, for a restore from just before its
    // client program starts (a restore refuses while anyone else is
    // connected).
    void holdLockFor(bool restore)
    {
        if (!restore) {
            connect(other);
            ASSERT_TRUE(other.execImmediate(QStringLiteral("LOCK TABLE fb_xsxx IN ACCESS EXCLUSIVE MODE"))) << s(other.SQLErrText);
            return;
        }
        rt::test::setBeforeMaintenanceTool([this](const QString &program, const QStringList &arguments) {
            if (program != QLatin1String("pg_restore") || arguments.contains(QStringLiteral("--list"))
                || arguments.contains(QStringLiteral("--file=-")))
                return;
            connect(other);
            ASSERT_EQ(execute(other, QStringLiteral("UPDATE fb_xsxx SET name = name WHERE bh = 1")), 0) << s(other.SQLErrText);
        });
    }

    MaintenanceResult run(bool restore) { return restore ? restoreDatabase(tr(), backup()) : backupDatabase(tr(), dir.filePath(QStringLiteral("new.bak"))); }
};

// The client program's server process stops while it waits for a lock,
// and the lock is let go: the session would go on but does not answer. The
// backup and the restore give up within the statement bound plus a few
// seconds (nothing else bounds them: the lock bound and the program bound
// are far longer), say so in Chinese, and a timer of the program fires all
// the while. Once the process goes on, its session ends; nothing changed.
TEST_P(MaintenanceStop, AServerProcessThatStopsAnsweringIsGivenUpWithinTheBound)
{
    using namespace std::chrono;
    constexpr qint64 kBoundMs = 3000;
    const rt::test::StatementTimeoutForTest bound{milliseconds(kBoundMs)};
    rt::test::setMaintenanceBounds(60000, 60000);
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "backup");
        const QString before = state();
        holdLockFor(restore);
        std::unique_ptr<rt::test::StoppedServerProcess> stopped;
        std::string why;
        QString application;
        long stoppedPid = 0;
        QElapsedTimer sinceStop;
        rt::test::TickGaps whileStopped;
        rt::test::MachineDelay delay;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (stopped) {
                whileStopped.tick();
                return;
            }
            const long pid = waitingSession(restore, application);
            if (pid == 0 || !why.empty())
                return;
            auto p = std::make_unique<rt::test::StoppedServerProcess>(pid);
            if (!p->stop(why))
                return;
            stopped = std::move(p);
            stoppedPid = pid;
            sinceStop.start();
            whileStopped.begin();
            delay.restart();
            other.rollback();   // the lock is let go: only the stopped process holds the work up
        });
        look.start(50);
        const MaintenanceResult r = run(restore);
        const qint64 took = sinceStop.isValid() ? sinceStop.elapsed() : -1;
        whileStopped.end();
        look.stop();
        rt::test::setBeforeMaintenanceTool({});
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(stopped) << "the client program never waited for the lock: " << s(r.text);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.cancelled);
        EXPECT_TRUE(r.text.contains(QStringLiteral("没有回应"))) << s(r.text);
        EXPECT_TRUE(r.text.contains(restore ? QStringLiteral("数据库没有改变") : QStringLiteral("备份文件没有改变"))) << s(r.text);
        // Given up by the statement bound: the lock and program bounds would
        // take a minute (a margin a busy machine cannot eat).
        EXPECT_GE(took, kBoundMs - 2100);
        EXPECT_LT(took, kBoundMs + delay.allow(6000)) << delay;
        // A frozen program would go the whole wait without a tick.
        EXPECT_TRUE(whileStopped.alive(std::max<qint64>(took / 2, 1000))) << "the program's events ran while it waited";
        EXPECT_FALSE(toolRunning(application));
        stopped->resume();
        EXPECT_TRUE(sessionGone(stoppedPid, delay.allow(5000))) << "the stopped session ends once it goes on" << delay;
        EXPECT_TRUE(r.reconnected) << s(r.reconnectError);
        EXPECT_TRUE(tr().isConnected());
        EXPECT_EQ(state(), before);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new.bak"))));
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
        other.disconnect();
    }
}

// 取消 while the client program waits for another workstation's lock: the
// program and its server session end at once (the other workstation still
// holds its lock, so nothing but the cancel ends them), the answer says
// so, and nothing changed.
TEST_P(MaintenanceStop, CancelEndsTheClientProgramAndItsServerSession)
{
    rt::test::setMaintenanceBounds(60000, 60000);
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "backup");
        const QString before = state();
        holdLockFor(restore);
        long session = 0;
        QString application;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (session == 0 && (session = waitingSession(restore, application)) != 0)
                cancelMaintenance();
        });
        look.start(50);
        const rt::test::MachineDelay delay;
        QElapsedTimer t;
        t.start();
        const MaintenanceResult r = run(restore);
        look.stop();
        rt::test::setBeforeMaintenanceTool({});
        ASSERT_NE(session, 0) << "the client program never waited for the lock: " << s(r.text);
        EXPECT_LT(t.elapsed(), delay.allow(20000)) << delay;
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.cancelled);
        EXPECT_TRUE(r.text.startsWith(restore ? QStringLiteral("已取消恢复") : QStringLiteral("已取消备份"))) << s(r.text);
        EXPECT_FALSE(toolRunning(application));
        EXPECT_TRUE(sessionGone(session, delay.allow(3000))) << "the session waits on while the other workstation holds its lock" << delay;
        ASSERT_TRUE(other.isConnected());
        EXPECT_EQ(other.rollback(), 0) << s(other.SQLErrText);
        other.disconnect();
        EXPECT_TRUE(tr().isConnected());
        EXPECT_EQ(state(), before);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new.bak"))));
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, MaintenanceStop, ::testing::Values(Transaction::Engine::PostgreSQL), rt::test::engineName);
