#pragma once
// How much the machine held this test's process back while it ran, so that a
// bound asserted on a wall clock grows with what the machine let happen
// instead of assuming a quiet machine.
//
// The kernel counts, for every thread, the time it ran and the time it was
// ready to run but waited for a core (/proc/self/task/<tid>/schedstat). A side
// thread of the test reads both for every thread of the process every few
// milliseconds, from the moment of construction (or restart()), so that
// threads the program starts and ends meanwhile are counted too:
//  - waitedMs(): the longest any one thread of the process waited for a core
//    in the window: wall time that thread's work took beyond its own;
//  - heldBackMs(): what all of them waited, summed: a piece of work handed
//    from thread to thread (the statement watch's thread gives a stuck
//    statement up, the main thread goes on) waits for a core on each in
//    turn (of a counted server, which serves others too, its longest
//    wait is added);
//  - stretch(): wall time over processor time of the process's work in the
//    window, (ran + waited) / ran, never below 1: said beside a failure,
//    never a margin (a process that mostly waits for others runs little,
//    and its ratio says nothing of the machine).
// Where the kernel keeps no such counts, the side thread's own oversleep of
// its naps stands for the wait, and the stretch is 1.
//
// A database server on this machine works for the test in a process of its
// own: countServer(pid) counts that process's threads too, and
// serverWaitedMs() says the longest any of them waited for a core in the
// window, the time the server was silent because the machine held it back
// (a bound on the server's silence is then no test of the program).
//
// A server such as PostgreSQL starts a process for every connection (and for
// every cancel request): countServerOf(pid) counts every process the parent
// of the server process `pid` started, and that parent, those started later
// in the window included, so that a wait for a core of a connection the
// program opens on its way (a side connection that ends a stuck session,
// a connection opened again) counts as the server's.
//
// allow(marginMs) is the margin a bound may take beyond what the program
// itself measured: the margin as on a quiet machine, with the time the
// machine held the test's work back added, heldBackMs(), and no more than
// the margin once again. A test asserts
//     EXPECT_LT(took, kBoundMs + delay.allow(5000)) << delay;
// and a failure says what the machine did meanwhile. The time added is what
// the kernel counted as a wait for a core, summed over the waiting thread's
// wake-ups: never a ratio of the process's own running to its idling (a
// process that waits on a silent server runs microseconds a wake-up, and any
// ratio of those grows without end), so that a wait the program itself makes
// too long is not hidden by a busy machine. The ceiling (at most twice the
// margin, whatever the machine did) means a slowness of the program beyond
// that fails at any load; the margin is what the program's own work needs
// beyond the bound, sized as on a quiet machine.

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace rt::test {

class MachineDelay {
public:
    MachineDelay() : m_side([this] { run(); }) {}
    ~MachineDelay()
    {
        m_stop = true;
        m_side.join();
    }
    MachineDelay(const MachineDelay &) = delete;
    MachineDelay &operator=(const MachineDelay &) = delete;

    // Starts a new window: what was measured so far is forgotten.
    void restart()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_restart = true;
    }

    // (ran + waited) / ran of the process's threads in the window, at least 1.
    double stretch() const { return read().stretch; }
    // The longest any one thread of the process waited for a core in the
    // window.
    qint64 waitedMs() const { return read().waitedMs; }
    // What every thread of the process waited for a core in the window,
    // summed, with the longest wait of a counted server's.
    qint64 heldBackMs() const { return read().heldBackMs; }
    // The threads of a server process on this machine count from now on.
    void countServer(qint64 pid)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (pid <= 0 || std::find(m_servers.begin(), m_servers.end(), long(pid)) != m_servers.end())
            return;
        m_servers.push_back(long(pid));
        sampleTasksLocked(long(pid), false, true);   // (what it did before does not count)
    }
    // Every process of the server `pid` belongs to counts from now on: its
    // parent and all the parent's children, those it starts later too.
    void countServerOf(qint64 pid)
    {
        const long parent = parentOf(long(pid));
        std::lock_guard<std::mutex> lock(m_mutex);
        if (parent <= 1 || parent == long(::getpid())
            || std::find(m_families.begin(), m_families.end(), parent) != m_families.end())
            return;
        m_families.push_back(parent);
        sampleFamilyLocked(parent, false, true);   // (what they did before does not count)
    }
    // The longest any one thread of the counted servers waited for a core
    // in the window.
    qint64 serverWaitedMs() const { return read().serverWaitedMs; }
    // The margin marginMs with what the machine held the work back added,
    // heldBackMs(), at most the margin once again.
    qint64 allow(qint64 marginMs) const { return marginMs + std::min(read().heldBackMs, marginMs); }

    friend std::ostream &operator<<(std::ostream &out, const MachineDelay &d)
    {
        const Reading r = d.read();
        return out << " (the machine meanwhile: work took " << r.stretch << " times its processor time, a thread waited up to "
                   << r.waitedMs << " ms for a core, all of them " << r.heldBackMs << " ms)";
    }

private:
    struct Reading {
        double stretch = 1.0;
        qint64 waitedMs = 0;
        qint64 heldBackMs = 0;
        qint64 serverWaitedMs = 0;
    };
    // Both measures from one reading of every thread's counts.
    Reading read() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sampleLocked();
        qint64 ran = 0, waited = 0, own = 0, worst = m_worstOversleepNs, server = 0;
        for (const auto &[tid, t] : m_threads) {
            ran += t.ran;
            waited += t.waited;
            worst = std::max(worst, t.waited);
            if (t.server)
                server = std::max(server, t.waited);
            else
                own += t.waited;
        }
        Reading r;
        if (ran > 0)
            r.stretch = std::max(1.0, double(ran + waited) / double(ran));
        r.waitedMs = worst / 1000000;
        // (a server's processes serve others too: only its longest wait)
        r.heldBackMs = std::max(worst, own + server) / 1000000;
        r.serverWaitedMs = server / 1000000;
        return r;
    }

    struct Counts {
        qint64 lastRan = 0, lastWaited = 0;   // the kernel's counts at the last reading
        qint64 ran = 0, waited = 0;           // what the window added
        bool server = false;                  // a thread of a counted server
    };
    static constexpr std::chrono::milliseconds kNap{5};

    // One reading of every thread's counts; the caller holds the mutex.
    void sampleLocked() const
    {
        const bool fresh = m_restart;
        m_restart = false;
        if (fresh)
            m_worstOversleepNs = 0;
        sampleTasksLocked(0, fresh, false);
        for (const long pid : m_servers)
            sampleTasksLocked(pid, fresh, false);
        for (const long parent : m_families)
            sampleFamilyLocked(parent, fresh, false);
        if (fresh) {
            for (auto &[tid, c] : m_threads)
                c.ran = c.waited = 0;
        }
        m_first = false;
    }
    // The threads of this process (pid 0) or of a counted server; at a
    // baseline, threads met first count from now.
    void sampleTasksLocked(long pid, bool fresh, bool baseline) const
    {
        char task[64];
        if (pid == 0)
            std::snprintf(task, sizeof task, "/proc/self/task");
        else
            std::snprintf(task, sizeof task, "/proc/%ld/task", pid);
        DIR *dir = opendir(task);
        if (!dir)
            return;
        while (dirent *e = readdir(dir)) {
            const long tid = std::strtol(e->d_name, nullptr, 10);
            if (tid <= 0 || tid == m_sideTid)
                continue;
            char path[96];
            std::snprintf(path, sizeof path, "%s/%ld/schedstat", task, tid);
            FILE *f = std::fopen(path, "r");
            if (!f)
                continue;
            long long ran = 0, waited = 0;
            const bool read = std::fscanf(f, "%lld %lld", &ran, &waited) == 2;
            std::fclose(f);
            if (!read)
                continue;
            auto found = m_threads.find(tid);
            if (found == m_threads.end()) {
                // A thread met first now: all it did since the window began
                // counts, or, at the window's start, nothing of what it did
                // before.
                Counts c;
                c.lastRan = c.lastWaited = 0;
                if (m_first || fresh || baseline) {
                    c.lastRan = ran;
                    c.lastWaited = waited;
                }
                found = m_threads.emplace(tid, c).first;
            } else if (fresh) {
                found->second = Counts{ran, waited, 0, 0};
            }
            Counts &c = found->second;
            if (ran < c.lastRan || waited < c.lastWaited)   // the number went to a new thread
                c = Counts{0, 0, c.ran, c.waited, c.server};
            c.server = pid != 0;
            c.ran += ran - c.lastRan;
            c.waited += waited - c.lastWaited;
            c.lastRan = ran;
            c.lastWaited = waited;
        }
        closedir(dir);
    }

    // A server's parent process and every child it has now; a child met
    // first after the baseline started in the window, and all it did counts.
    void sampleFamilyLocked(long parent, bool fresh, bool baseline) const
    {
        sampleTasksLocked(parent, fresh, baseline);
        char path[96];
        std::snprintf(path, sizeof path, "/proc/%ld/task/%ld/children", parent, parent);
        FILE *f = std::fopen(path, "r");
        if (!f)
            return;
        long child = 0;
        std::vector<long> children;
        while (std::fscanf(f, "%ld", &child) == 1)
            children.push_back(child);
        std::fclose(f);
        for (const long c : children)
            sampleTasksLocked(c, fresh, baseline);
    }
    // The parent of process `pid`, 0 where it cannot be read.
    static long parentOf(long pid)
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE *f = std::fopen(path, "r");
        if (!f)
            return 0;
        char line[1024];
        const size_t got = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[got] = 0;
        // "pid (name) state ppid ...": the name may hold blanks and
        // parentheses, the last ')' ends it
        const char *end = std::strrchr(line, ')');
        long parent = 0;
        char state = 0;
        if (!end || std::sscanf(end + 1, " %c %ld", &state, &parent) != 2)
            return 0;
        return parent;
    }

    void run()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sideTid = long(syscall(SYS_gettid));
            m_first = true;
            sampleLocked();
        }
        while (!m_stop) {
            const auto before = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(kNap);
            const qint64 over =
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - before - kNap)
                    .count();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_worstOversleepNs = std::max(m_worstOversleepNs, over);
            sampleLocked();
        }
    }

    mutable std::mutex m_mutex;
    mutable std::map<long, Counts> m_threads;
    std::vector<long> m_servers;
    std::vector<long> m_families;   // parents of counted servers' processes
    mutable qint64 m_worstOversleepNs = 0;
    mutable bool m_restart = false;
    mutable bool m_first = true;
    long m_sideTid = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_side;   // last: it starts once the rest is made
};

} // namespace rt::test
