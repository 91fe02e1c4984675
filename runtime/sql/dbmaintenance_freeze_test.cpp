// Backup and restore on PostgreSQL while the server stops answering: every
// server process of the database stopped (SIGSTOP), the watcher's own
// connection only, the server itself (its postmaster) too. Each returns
// within the statement bound plus a few seconds with a true message; 取消
// during a freeze returns at once; a restore that committed before the
// program could hear of it is not called unchanged. The test runs on a
// cluster of its own: a session stopped can hold what every other session
// of its server waits for. Only the sessions of the test's database and its
// watcher are stopped, each resumed when the test ends, and each only while
// it waits for its client or for a lock.
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgwatcher.h"
#include "runtime/sql/maintenance_test_support.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/toolworker.h"
#include "runtime/testing/machine_delay.h"
#include "runtime/testing/tick_gaps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <vector>

using rt::Transaction;
using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

enum class Freeze;
struct FreezeCase;

class MaintenanceFreeze : public rt::test::BackedUpAndChanged {
protected:
    bool ownServer() const override { return true; }
    void freezeEach(std::initializer_list<FreezeCase> cases);
    void SetUp() override
    {
        BackedUpAndChanged::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        database = tr().database().databaseName();
        // A look at a session stopped halfway through telling the server
        // what it does waits until it goes on: the look gives up instead.
        ASSERT_TRUE(admin.execImmediate(QStringLiteral("SET statement_timeout = 5000"))) << s(admin.SQLErrText);
    }
    void TearDown() override
    {
        stopped.clear();
        BackedUpAndChanged::TearDown();
    }

    QString students()
    {
        QString names;
        EXPECT_EQ(selectInto(tr(), QStringLiteral("SELECT string_agg(bh || ' ' || name, ',' ORDER BY bh) FROM fb_xsxx"), {}, {names}), 0);
        tr().rollback();
        return names;
    }
    // The server process of this run's backup or restore client program,
    // once it waits for the lock another workstation holds.
    long waitingTool(bool restore)
    {
        long pid = 0;
        QString application;
        selectInto(admin,
                   QStringLiteral("SELECT a.pid, a.application_name FROM pg_stat_activity a JOIN pg_locks l ON l.pid = a.pid "
                                  "WHERE a.application_name LIKE ? AND NOT l.granted LIMIT 1"),
                   {QStringLiteral("varn %1 %2-%").arg(restore ? QStringLiteral("restore") : QStringLiteral("backup")).arg(QCoreApplication::applicationPid())},
                   {pid, application});
        return pid;
    }
    // The client sessions (not the server's own workers, such as an
    // autovacuum worker in the database) that `where` picks.
    std::vector<long> pids(const QString &where, const QVariantList &values)
    {
        QSqlQuery q(admin.database());
        q.prepare(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                                 "AND backend_type = 'client backend' AND ")
                  + where);
        for (const QVariant &v : values)
            q.addBindValue(v);
        std::vector<long> out;
        if (q.exec())
            while (q.next())
                out.push_back(q.value(0).toLongLong());
        return out;
    }
    // The server's postmaster: the first line of postmaster.pid in its data folder.
    long postmaster()
    {
        QString data;
        selectInto(admin, QStringLiteral("SELECT current_setting('data_directory')"), {}, {data});
        QFile f(data + QStringLiteral("/postmaster.pid"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return f.readLine().trimmed().toLong();
    }
    // Whether each of the stopped sessions waits for its client or for a
    // lock: then it holds nothing of the server's shared memory that the
    // sessions of other tests may wait for (a session stopped at work may
    // hold a lock every session of the server needs, or be halfway through
    // telling the server what it does, which any look at the sessions
    // waits to see the end of). Asked while they are stopped, so the answer
    // cannot change after it.
    bool atRest(const std::vector<long> &sessions)
    {
        QStringList list;
        for (long pid : sessions)
            list << QString::number(pid);
        long resting = -1;
        const long rc = selectInto(admin,
                                   QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid IN (%1) "
                                                  "AND (wait_event = 'ClientRead' OR wait_event_type = 'Lock')")
                                       .arg(list.join(QLatin1Char(','))),
                                   {}, {resting});
        return rc == 0 && resting == long(sessions.size());
    }
    bool stop(long pid)
    {
        auto p = std::make_unique<rt::test::StoppedServerProcess>(pid);
        if (!p->stop(why))
            return false;
        stopped.push_back(std::move(p));
        return true;
    }
    void holdLock()
    {
        db->configure(other);
        ASSERT_EQ(other.connect(), 0) << s(other.SQLErrText);
        ASSERT_TRUE(other.execImmediate(QStringLiteral("LOCK TABLE fb_xsxx IN ACCESS EXCLUSIVE MODE"))) << s(other.SQLErrText);
    }
    // Another workstation holds a lock the client program waits for; the
    // restore refuses while anyone else is connected, so its lock is taken
    // just before its client program starts.
    void holdLockFor(bool restore)
    {
        if (!restore) {
            holdLock();
            return;
        }
        rt::test::setBeforeMaintenanceTool([this](const QString &program, const QStringList &arguments) {
            if (program == QLatin1String("pg_restore") && !arguments.contains(QStringLiteral("--list"))
                && !arguments.contains(QStringLiteral("--file=-")))
                holdLock();
        });
    }
    MaintenanceResult run(bool restore)
    {
        return restore ? restoreDatabase(tr(), backup()) : backupDatabase(tr(), dir.filePath(QStringLiteral("new.bak")));
    }
    void resumeAll()
    {
        for (auto &p : stopped)
            p->resume();
        stopped.clear();
    }

    QString database;
    std::string why;
    std::vector<std::unique_ptr<rt::test::StoppedServerProcess>> stopped;
};

enum class Freeze { Database, Watcher, Server, DatabaseThenCancel, ServerThenCancel };

struct FreezeCase {
    Freeze freeze;
    const char *name;
};

// Each freeze comes while the client program waits for another
// workstation's lock; the lock and program bounds are far longer than the
// statement bound, so only the freeze's handling ends the work.
void MaintenanceFreeze::freezeEach(std::initializer_list<FreezeCase> cases)
{
    using namespace std::chrono;
    constexpr qint64 kBoundMs = 3000;
    const rt::test::StatementTimeoutForTest bound{milliseconds(kBoundMs)};
    rt::test::setMaintenanceBounds(120000, 120000);
    using Case = FreezeCase;
    for (const Case c : cases) {
        const bool cancels = c.freeze == Freeze::DatabaseThenCancel || c.freeze == Freeze::ServerThenCancel;
        const bool server = c.freeze == Freeze::Server || c.freeze == Freeze::ServerThenCancel;
        for (const bool restore : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (restore ? ", restore" : ", backup"));
            const QString before = students();
            holdLockFor(restore);
            QElapsedTimer sinceFreeze, sinceCancel;
            rt::test::TickGaps whileFrozen;
            rt::test::MachineDelay delay;
            bool frozen = false, failed = false;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, [&] {
                if (frozen || failed) {
                    whileFrozen.tick();
                    if (cancels && frozen && !sinceCancel.isValid() && sinceFreeze.elapsed() > 500) {
                        sinceCancel.start();
                        cancelMaintenance();
                    }
                    return;
                }
                if (waitingTool(restore) == 0)
                    return;
                std::vector<long> victims;
                if (c.freeze == Freeze::Watcher)
                    victims = pids(QStringLiteral("application_name = ?"), {PgWatcher::ownApplication()});
                else
                    victims = pids(QStringLiteral("datname = ?"), {database});
                if (victims.empty())
                    return;
                for (long pid : victims)
                    if (pid <= 0 || !stop(pid))
                        failed = true;
                // A session caught at work goes on at once; the next look
                // tries again.
                if (!failed && !atRest(victims)) {
                    resumeAll();
                    return;
                }
                if (server) {
                    const long pm = postmaster();
                    if (pm <= 0 || !stop(pm))
                        failed = true;
                }
                frozen = !failed;
                sinceFreeze.start();
                whileFrozen.begin();
                delay.restart();
            });
            look.start(50);
            const MaintenanceResult r = run(restore);
            const qint64 took = sinceFreeze.isValid() ? sinceFreeze.elapsed() : -1;
            whileFrozen.end();
            const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
            const int endingsLeft = pendingMaintenanceCleanUps();
            look.stop();
            rt::test::setBeforeMaintenanceTool({});
            resumeAll();
            other.disconnect();
            if (failed)
                GTEST_SKIP() << "cannot stop the server's processes: " << why;
            ASSERT_TRUE(frozen) << "the client program never waited for the lock: " << s(r.text);
            EXPECT_FALSE(r.ok());
            // bound + 5 s, and the look's own pace
            EXPECT_LT(took, kBoundMs + delay.allow(5000 + 2000)) << s(r.text) << delay;
            // A frozen program would go the whole wait without a tick.
            EXPECT_TRUE(whileFrozen.alive(std::max<qint64>(took / 2, 1000))) << "the program's events ran while it waited";
            if (cancels) {
                EXPECT_TRUE(r.cancelled) << s(r.text);
                // at once: the moment the clean-up may wait for a silent server, and the busy machine's
                EXPECT_LT(afterCancel, delay.allow(2000 + 2500)) << "取消 during the freeze returns at once" << delay;
                // A server that answers no new connection: the ending of the
                // program's session goes on without the user.
                if (server) {
                    EXPECT_GT(endingsLeft, 0) << "取消 waited for the clean-up of a silent server";
                }
            } else {
                EXPECT_TRUE(r.text.contains(QStringLiteral("没有回应"))) << s(r.text);
            }
            // True about what it did: unchanged only when it is so.
            if (!restore) {
                EXPECT_TRUE(r.text.contains(QStringLiteral("备份文件没有改变"))) << s(r.text);
                EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new.bak"))));
            } else if (server && !cancels) {
                EXPECT_TRUE(r.text.contains(QStringLiteral("不能确定数据库是否已经恢复"))) << s(r.text);
            } else {
                EXPECT_TRUE(r.text.contains(QStringLiteral("数据库没有改变")) || r.text.contains(QStringLiteral("不能确定"))) << s(r.text);
            }
            if (!tr().isConnected()) {
                ASSERT_EQ(tr().connect(), 0) << s(tr().SQLErrText);
            }
            if (r.text.contains(QStringLiteral("没有改变"))) {
                EXPECT_EQ(students(), before);
            }
            EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
        }
    }
}

// The database's processes stop answering, or the watcher's connection
// alone: the rest of the server goes on.
TEST_P(MaintenanceFreeze, AFrozenDatabaseIsGivenUpWithinTheBoundWithATrueMessage)
{
    freezeEach({{Freeze::Database, "every process of the database"},
                {Freeze::Watcher, "the watcher only"},
                {Freeze::DatabaseThenCancel, "取消 during the freeze"}});
}

// The whole server stops, its postmaster too, so that not even a new
// connection is answered.
TEST_P(MaintenanceFreeze, AFrozenServerIsGivenUpWithinTheBoundWithATrueMessage)
{
    freezeEach({{Freeze::Server, "the postmaster too"},
                {Freeze::ServerThenCancel, "取消 while the postmaster is stopped too"}});
}

// The restore's client program commits and then does not end (its answer
// lost on the way): the program stops it past the bound and says what the
// server did, the database being the backup's.
TEST_P(MaintenanceFreeze, ARestoreThatCommittedBeforeItWasStoppedIsNotCalledUnchanged)
{
    using namespace std::chrono;
    const rt::test::StatementTimeoutForTest bound{milliseconds(3000)};
    rt::test::setMaintenanceBounds(120000, 120000);
    const QString real = QStandardPaths::findExecutable(QStringLiteral("pg_restore"));
    ASSERT_FALSE(real.isEmpty());
    QTemporaryDir bin;
    QFile f(bin.filePath(QStringLiteral("pg_restore")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n'" + real.toUtf8() + "' \"$@\"; rc=$?\n"
             "case \"$*\" in *--list*|*--file=-*) exit $rc;; esac\nexec sleep 600\n"));
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    const MaintenanceResult r = restoreDatabase(tr(), backup());
    qputenv("PATH", path);
    EXPECT_TRUE(r.ok() || r.text.contains(QStringLiteral("不能确定"))) << s(r.text);
    EXPECT_FALSE(r.text.contains(QStringLiteral("没有改变"))) << s(r.text);
    ASSERT_TRUE(tr().isConnected());
    EXPECT_EQ(students(), QStringLiteral("1 张三"));
}

// A cancelled backup leaves no wish to cancel behind: the restore after it
// in the same run goes through.
TEST_P(MaintenanceFreeze, ARestoreAfterACancelledBackupIsNotCancelled)
{
    rt::test::setMaintenanceBounds(60000, 60000);
    holdLock();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (waitingTool(false) != 0)
            cancelMaintenance();
    });
    look.start(50);
    const MaintenanceResult cancelled = backupDatabase(tr(), dir.filePath(QStringLiteral("new.bak")));
    look.stop();
    other.disconnect();
    ASSERT_TRUE(cancelled.cancelled) << s(cancelled.text);
    const MaintenanceResult r = restoreDatabase(tr(), backup());
    EXPECT_TRUE(r.ok()) << s(r.text);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(students(), QStringLiteral("1 张三"));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, MaintenanceFreeze, ::testing::Values(Transaction::Engine::PostgreSQL), rt::test::engineName);
