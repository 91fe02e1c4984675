// The margin a test's bound takes on a busy machine: it grows by the time
// the test's threads waited for a core, never by how little the process ran
// while it waited on others, and never past twice the margin.

#include "runtime/testing/machine_delay.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The first core this process may run on.
int firstCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return -1;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            return c;
    return -1;
}

// Keeps this thread to `core` and spins there for `ms`; false where the
// thread could not be kept to it.
bool spinOn(int core, int ms)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    const bool pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    QElapsedTimer t;
    t.start();
    volatile unsigned long x = 1;
    while (t.elapsed() < ms)
        x = x * 6364136223846793005UL + 1;
    return pinned;
}

// Two threads spin 600 ms on one core, each waiting for it about half of
// that (the calling thread is one of them).
void spinTwoOnOneCore(int core)
{
    std::thread other([core] { spinOn(core, 600); });
    spinOn(core, 600);
    other.join();
}

// A "server" process of the test's own: `start` runs in it first (it may
// tell the test something on `told`), then `serve` for each request, after
// which it says done.
class FakeServer {
public:
    FakeServer(const std::function<void(int told)> &start, const std::function<void()> &serve)
    {
        if (::pipe(m_ask) != 0 || ::pipe(m_told) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(m_ask[1]);
            ::close(m_told[0]);
            start(m_told[1]);
            char c;
            while (::read(m_ask[0], &c, 1) == 1) {
                serve();
                if (::write(m_told[1], "d", 1) != 1)
                    break;
            }
            ::_exit(0);
        }
        ::close(m_ask[0]);
        ::close(m_told[1]);
    }
    ~FakeServer()
    {
        ::close(m_ask[1]);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
        ::close(m_told[0]);
    }
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;
    // One request, until the server says it is done.
    bool request()
    {
        char c = 'a';
        return ::write(m_ask[1], &c, 1) == 1 && ::read(m_told[0], &c, 1) == 1;
    }
    // What `start` told.
    template <class T> bool told(T &value) { return ::read(m_told[0], &value, sizeof value) == ssize_t(sizeof value); }
    pid_t pid = -1;

private:
    int m_ask[2] = {-1, -1}, m_told[2] = {-1, -1};
};

} // namespace

// A process that sleeps and wakes for a moment, as one waiting on a silent
// server does, runs microseconds a wake-up: its margin stays the margin and
// what the machine held its wake-ups back, at most the window's length.
TEST(MachineDelay, AProcessThatMostlyWaitsOnOthersKeepsItsMargin)
{
    const rt::test::MachineDelay delay;
    QElapsedTimer window;
    window.start();
    for (int i = 0; i < 300; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const qint64 allowed = delay.allow(10000);
    EXPECT_GE(allowed, 10000);
    EXPECT_LE(allowed, 10000 + window.elapsed()) << delay;
}

// Threads that wait for a core (three spinning on one core, each ready to
// run two thirds of the time) add that wait, and no more than the margin
// once again whatever they waited.
TEST(MachineDelay, TheWaitForACoreIsAddedUpToTheMarginOnceAgain)
{
    const int core = firstCore();
    if (core < 0)
        GTEST_SKIP() << "the process's cores cannot be read";
    const rt::test::MachineDelay delay;
    std::atomic<bool> pinned{true};
    std::vector<std::thread> spinners;
    for (int k = 0; k < 3; ++k)
        spinners.emplace_back([&] {
            if (!spinOn(core, 900))
                pinned = false;
        });
    for (std::thread &t : spinners)
        t.join();
    if (!pinned)
        GTEST_SKIP() << "a thread could not be kept to one core";
    const qint64 waited = delay.waitedMs();
    // each of the three ran at most a third of its 900 ms
    EXPECT_GE(waited, 400) << delay;
    EXPECT_EQ(delay.allow(100), 200) << delay;
    const qint64 large = delay.allow(100000);
    EXPECT_GE(large, 100000 + waited) << delay;
    EXPECT_LE(large, 100000 + 5000) << delay;
}

// A piece of work handed from one thread to the next (as a stuck statement
// is given up on the watch's thread and the main thread goes on) waits for
// a core on each in turn: both waits are added, not the longest alone.
TEST(MachineDelay, WorkHandedFromThreadToThreadAddsTheWaitOfEach)
{
    const int core = firstCore();
    if (core < 0)
        GTEST_SKIP() << "the process's cores cannot be read";
    // another process (not counted) spins on the same core meanwhile
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        spinOn(core, 1500);
        ::_exit(0);
    }
    const rt::test::MachineDelay delay;
    std::thread first([core] { spinOn(core, 500); });
    first.join();
    std::thread second([core] { spinOn(core, 500); });
    second.join();
    const qint64 longest = delay.waitedMs(), all = delay.heldBackMs();
    int status = 0;
    ::waitpid(other, &status, 0);
    EXPECT_GE(longest, 150) << delay;
    EXPECT_GE(all, longest + 150) << delay;
    const qint64 allowed = delay.allow(100000);
    EXPECT_GE(allowed, 100000 + all) << delay;
    EXPECT_LE(allowed, 100000 + all + 100) << delay;
}

// A server on this machine works for the test in a process of its own: the
// wait its threads had for a core counts once the process is counted, what
// it waited before does not, and the test's own threads' wait is not the
// server's.
TEST(MachineDelay, AServerProcessCountsFromWhenItIsCounted)
{
    const int core = firstCore();
    if (core < 0)
        GTEST_SKIP() << "the process's cores cannot be read";
    // each request: two threads spin 600 ms on one core (each waits about
    // half of it; the process's first thread is one of the two)
    FakeServer server([](int) {}, [core] { spinTwoOnOneCore(core); });
    ASSERT_GT(server.pid, 0);
    rt::test::MachineDelay delay;
    ASSERT_TRUE(server.request());
    EXPECT_EQ(delay.serverWaitedMs(), 0) << "not counted yet";
    delay.countServer(server.pid);
    EXPECT_LT(delay.serverWaitedMs(), 100) << "its work before it was counted";
    ASSERT_TRUE(server.request());
    EXPECT_GE(delay.serverWaitedMs(), 150) << delay;
    EXPECT_GE(delay.waitedMs(), delay.serverWaitedMs());
    delay.restart();
    EXPECT_LT(delay.serverWaitedMs(), 100) << "a new window";
}

// A server that starts a process for each connection (PostgreSQL does): the
// processes its parent starts after the counting began count as the
// server's, all they waited; one started for the test's own work before
// does not, nor a process of the test's own.
TEST(MachineDelay, TheProcessesAServerStartsMeanwhileCountAsTheServer)
{
    const int core = firstCore();
    if (core < 0)
        GTEST_SKIP() << "the process's cores cannot be read";
    // a session that stays (its pid told first, it ends with the server),
    // then for each request a new process whose two threads spin on one core
    FakeServer server(
        [](int told) {
            const pid_t session = ::fork();
            if (session == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::pause();
                ::_exit(0);
            }
            if (::write(told, &session, sizeof session) != sizeof session)
                ::_exit(1);
        },
        [core] {
            const pid_t worker = ::fork();
            if (worker == 0) {
                spinTwoOnOneCore(core);
                ::_exit(0);
            }
            ::waitpid(worker, nullptr, 0);
        });
    ASSERT_GT(server.pid, 0);
    pid_t session = 0;
    ASSERT_TRUE(server.told(session));
    rt::test::MachineDelay delay;
    ASSERT_TRUE(server.request());
    delay.countServer(session);
    EXPECT_LT(delay.serverWaitedMs(), 100) << "the session alone: the processes started later are not its own";
    delay.countServerOf(server.pid);
    EXPECT_LT(delay.serverWaitedMs(), 100) << "the parent of the test's own fork is the test: nothing more counted";
    delay.countServerOf(session);
    EXPECT_LT(delay.serverWaitedMs(), 100) << "a process started before the counting, ended since";
    ASSERT_TRUE(server.request());
    EXPECT_GE(delay.serverWaitedMs(), 150) << delay;
    EXPECT_GE(delay.allow(10000), 10000 + 150) << delay;
}
