#include "runtime/sql/toolworker.h"

#include "runtime/sql/dbmaintenance.h"
#include "runtime/testing/sql_hooks.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <thread>

namespace rt::sql {

namespace {

QAtomicInt g_counter;

QString applicationName(const char *what)
{
    return QStringLiteral("varn %1 %2-%3").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid()).arg(g_counter.fetchAndAddOrdered(1));
}

} // namespace

std::atomic<bool> &maintenanceCancel()
{
    static std::atomic<bool> cancel{false};
    return cancel;
}

void awayFromEvents(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::atomic<bool> done{false};
    QEventLoop loop;
    // The worker only sets done, which the window's thread looks at every
    // tick: nothing of Qt's is touched from the worker (an event posted from
    // it would be handed over under Qt's own lock, which a thread checker
    // built into the program cannot see).
    std::thread worker([&] {
        work();
        done = true;
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    tick.start(20);
    while (!done)
        loop.exec();
    worker.join();
}

BoundedRun runOnServer(const PgTarget &t, ToolCommand c, bool watchLocks, const char *what, const QString &progressFile)
{
    BoundedRun b;
    b.application = applicationName(what);
    c.environment.insert(QStringLiteral("PGAPPNAME"), b.application);
    rt::test::beforeMaintenanceTool(c.program, c.arguments);
    awayFromEvents([&] {
        PgWatcher watcher(t, b.application, watchLocks, progressFile, maintenanceCancel());
        if (!watcher.connect()) {
            b.run.err = watcher.connectError();
            b.stop = watcher.stop() == PgWatcher::Stop::Cancelled ? PgWatcher::Stop::Cancelled : PgWatcher::Stop::NoAnswer;
            return;
        }
        b.run = runTool(c, maintenanceToolBound(), {}, [&] { return watcher.watch(); });
        b.stop = watcher.stop();
        if (b.run.timedOut || !b.run.stopped.isEmpty()) {
            if (b.stop == PgWatcher::Stop::Lock || (b.run.timedOut && watcher.waitedForLock()))
                b.waitedForLock = true;
            b.serverReached = watcher.end();
        }
    });
    return b;
}

ToolRun runAway(const ToolCommand &c, const ToolOutput &output, bool &cancelled)
{
    ToolRun r;
    rt::test::beforeMaintenanceTool(c.program, c.arguments);
    awayFromEvents([&] {
        r = runTool(c, maintenanceToolBound(), output,
                    [] { return maintenanceCancel() ? QStringLiteral("已取消") : QString(); });
    });
    cancelled = r.stopped == QLatin1String("已取消");
    return r;
}

} // namespace rt::sql
