#include "runtime/sql/toolworker.h"

#include "runtime/sql/dbmaintenance.h"
#include "runtime/testing/sql_hooks.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rt::sql {

namespace {

QAtomicInt g_counter;

QString applicationName(const char *what)
{
    return QStringLiteral("varn %1 %2-%3-%4")
        .arg(QLatin1String(what))
        .arg(QCoreApplication::applicationPid())
        .arg(g_counter.fetchAndAddOrdered(1))
        .arg(PgWatcher::processTag());
}

// How long a cancel waits for the program's session to be ended before it
// returns and leaves the ending to go on by itself: a server that answers
// ends it well within this; one that does not would hold the cancel for the
// whole clean-up bound.
constexpr auto kCancelWait = std::chrono::milliseconds(500);

// The endings that went on after their cancel returned, each within the
// clean-up bound: waited for before the next backup or restore starts (its
// restore would see the old session as another workstation) and when the
// program ends.
class CleanUps {
public:
    ~CleanUps() { joinAll(); }
    // Ends the session; true when it was ended within `wait`, reached the
    // server, else it goes on in the background.
    bool end(const PgTarget &t, const QString &application, std::chrono::milliseconds wait)
    {
        auto state = std::make_shared<State>();
        std::thread ending([state, t, application] {
            const bool reached = PgWatcher::endSession(t, application);
            std::lock_guard<std::mutex> lock(state->mutex);
            state->reached = reached;
            state->done = true;
            state->ended.notify_all();
        });
        std::unique_lock<std::mutex> lock(state->mutex);
        if (state->ended.wait_for(lock, wait, [&] { return state->done; })) {
            lock.unlock();
            ending.join();
            return state->reached;
        }
        lock.unlock();
        std::lock_guard<std::mutex> guard(m_mutex);
        m_pending.push_back(Pending{std::move(ending), state});
        return false;
    }
    void joinAll()
    {
        std::vector<Pending> pending;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            pending.swap(m_pending);
        }
        for (Pending &p : pending)
            p.thread.join();
    }
    int count()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        int n = 0;
        for (const Pending &p : m_pending) {
            std::lock_guard<std::mutex> lock(p.state->mutex);
            n += p.state->done ? 0 : 1;
        }
        return n;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool reached = false;
    };
    struct Pending {
        std::thread thread;
        std::shared_ptr<State> state;
    };
    std::mutex m_mutex;
    std::vector<Pending> m_pending;
};

CleanUps &cleanUps()
{
    static CleanUps c;
    return c;
}

} // namespace

int pendingMaintenanceCleanUps() { return cleanUps().count(); }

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
        cleanUps().joinAll();
        PgWatcher watcher(t, b.application, watchLocks, progressFile, maintenanceCancel());
        if (!watcher.connect()) {
            b.run.err = watcher.connectError();
            b.stop = watcher.stop() == PgWatcher::Stop::Cancelled ? PgWatcher::Stop::Cancelled : PgWatcher::Stop::NoAnswer;
            return;
        }
        // The address that answered: a server name whose first address is
        // silent (localhost as ::1 and 127.0.0.1) would cost the program
        // its connect bound there, a time in which its session shows no
        // work to the watcher.
        if (!watcher.reachedAddress().isEmpty()) {
            c.environment.insert(QStringLiteral("PGHOST"), watcher.reachedHost());
            c.environment.insert(QStringLiteral("PGHOSTADDR"), watcher.reachedAddress());
        }
        b.run = runTool(c, maintenanceToolBound(), {}, [&] { return watcher.watch(); });
        b.stop = watcher.stop();
        if (b.run.timedOut || !b.run.stopped.isEmpty()) {
            if (b.stop == PgWatcher::Stop::Lock || (b.run.timedOut && watcher.waitedForLock()))
                b.waitedForLock = true;
            // The user waits for nothing after 取消.
            b.serverReached = b.stop == PgWatcher::Stop::Cancelled ? cleanUps().end(t, b.application, kCancelWait) : watcher.end();
        }
    });
    return b;
}

ToolRun runAway(const ToolCommand &c, const ToolOutput &output, bool &cancelled)
{
    ToolRun r;
    rt::test::beforeMaintenanceTool(c.program, c.arguments);
    const QString byUser = QStringLiteral("已取消");
    awayFromEvents([&] {
        r = runTool(c, maintenanceToolBound(), output, [&byUser] { return maintenanceCancel() ? byUser : QString(); });
    });
    // 取消 pressed while the program ran, stopping it or not: what it read
    // or wrote is not used.
    cancelled = r.stopped == byUser || maintenanceCancel();
    return r;
}

} // namespace rt::sql
