#include "runtime/sql/statementwatch.h"

#include <libpq-fe.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace rt::sql {

using Clock = std::chrono::steady_clock;

struct StatementWatch::Private {
    // When the connection last took bytes from the server, and the bytes
    // the server took from it so far, as the kernel counts them (none
    // where it does not: not TCP, an older kernel).
    struct Traffic {
        bool known = false;
        Clock::time_point received;
        std::uint64_t acked = 0;
    };
    // Bytes waiting in the socket: FIONREAD those the server sent that the
    // call has not read yet, SIOCOUTQ those of the call's own still to go.
    static bool queued(int socket, unsigned long which)
    {
        int n = 0;
        return socket >= 0 && ::ioctl(socket, which, &n) == 0 && n > 0;
    }
    static Traffic trafficOf(int socket)
    {
        tcp_info info{};
        socklen_t size = sizeof info;
        if (socket < 0 || ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
            size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
            return {};
        return {true, Clock::now() - std::chrono::milliseconds(info.tcpi_last_data_recv), info.tcpi_bytes_acked};
    }

    struct Watch {
        int socket = -1;
        pid_t thread = 0;               // the thread that waits
        std::shared_ptr<pg_cancel> cancel;
        Clock::time_point due;          // the bound, then the end of the grace
        std::chrono::milliseconds bound{0};
        std::chrono::milliseconds grace{0};
        Outcome outcome = Outcome::Waiting;
        Ask ask;
        LockWait lockWait;
        bool cancelling = false;        // its cancel request on the way
        bool asking = false;            // the server asked what the call waits for
        bool away = false;              // the call works on what it heard
        Traffic traffic;                // at the last look
    };

    // Whether the waiting thread sleeps, as one waiting for the server
    // does: one that runs, waits for a core or for the disk does not wait
    // for the server. Not known: it sleeps.
    static bool sleeps(pid_t thread)
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(thread));
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return true;
        char stat[512];
        const ssize_t n = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (n <= 0)
            return true;
        stat[n] = 0;
        // "tid (name) state ...": the name may hold anything
        const char *name = std::strrchr(stat, ')');
        return !name || name[1] != ' ' || name[2] == 'S' || name[2] == 0;
    }

    mutable std::mutex m;
    std::condition_variable cv;
    std::condition_variable cancelSent;   // a cancel request went
    std::map<unsigned long long, Watch> watches;
    unsigned long long next = 0;
    bool quit = false;
    Clock::time_point sleepingUntil = Clock::time_point::max();   // the thread's wake-up
    std::thread thread;

    void run()
    {
        std::unique_lock<std::mutex> lock(m);
        while (!quit) {
            bool any = false;
            Clock::time_point first = Clock::time_point::max();
            for (const auto &[token, w] : watches)
                if (w.outcome != Outcome::Dropped && !w.away && !w.asking && w.due < first) {
                    first = w.due;
                    any = true;
                }
            if (!any) {
                sleepingUntil = Clock::time_point::max();
                cv.wait(lock);
                continue;
            }
            if (Clock::now() < first) {
                sleepingUntil = first;
                cv.wait_until(lock, first);
                continue;
            }
            sleepingUntil = Clock::time_point::min();
            // The first watch that is due.
            for (auto &[token, w] : watches) {
                if (w.outcome == Outcome::Dropped || w.away || w.asking || w.due > Clock::now())
                    continue;
                // The server is not silent while bytes come from it (a
                // slow link, a wide row: the bound or the grace runs from
                // the last that came) or go to it (a long statement sent),
                // or what it sent waits to be read; nor is it waited for
                // while the waiting thread does not sleep (the program is
                // busy or the machine slow). Bytes the server took count
                // while more are to go: once all went, the call waits for
                // its answer.
                const auto period = w.outcome == Outcome::Waiting ? w.bound : w.grace;
                const Traffic now = trafficOf(w.socket);
                const bool took = now.known && w.traffic.known && now.acked != w.traffic.acked && queued(w.socket, SIOCOUTQ);
                w.traffic = now;
                if (now.known && now.received + period > Clock::now()) {
                    w.due = now.received + period;
                    break;
                }
                if (took || queued(w.socket, FIONREAD) || !sleeps(w.thread)) {
                    w.due = Clock::now() + period;
                    break;
                }
                if (w.outcome == Outcome::Waiting) {
                    // The cancel request opens a connection of its own to
                    // the server, which may not answer that either: it is
                    // sent from a thread of its own, and the grace runs
                    // from then whatever becomes of it. The server is asked
                    // first, within a grace of its own, what the call
                    // waits for (the cancel ends the wait); a call that
                    // has ended meanwhile is not cancelled.
                    w.outcome = Outcome::Cancelled;
                    w.asking = bool(w.ask);
                    w.due = Clock::now() + w.grace;
                    // A cancel request reaches whatever the server process
                    // runs when it arrives: while one is on the way the
                    // call's watch is not ended (stop() waits for it), so
                    // that it never meets the connection's next statement.
                    w.cancelling = w.cancel && !w.ask;
                    if (w.cancel || w.ask)
                        std::thread([this, token = token, cancel = w.cancel, ask = std::move(w.ask)] {
                            if (ask) {
                                LockWait said = ask();
                                std::lock_guard<std::mutex> lock(m);
                                const auto it = watches.find(token);
                                if (it == watches.end())
                                    return;   // the call has ended: nothing to cancel
                                it->second.lockWait = std::move(said);
                                it->second.cancelling = bool(cancel);
                                it->second.asking = false;
                                it->second.due = Clock::now() + it->second.grace;
                                cv.notify_one();
                            }
                            if (cancel) {
                                char error[256];
                                PQcancel(cancel.get(), error, int(sizeof error));
                                std::lock_guard<std::mutex> lock(m);
                                if (const auto it = watches.find(token); it != watches.end())
                                    it->second.cancelling = false;
                                cancelSent.notify_all();
                            }
                        }).detach();
                } else {
                    // No answer to the cancel either: the connection is
                    // given up. The call still owns the socket (it cannot
                    // have closed it while watched).
                    ::shutdown(w.socket, SHUT_RDWR);
                    w.outcome = Outcome::Dropped;
                }
                break;
            }
        }
    }
};

StatementWatch::StatementWatch() : d(std::make_unique<Private>()) {}

StatementWatch::~StatementWatch()
{
    {
        std::lock_guard<std::mutex> lock(d->m);
        d->quit = true;
    }
    d->cv.notify_all();
    if (d->thread.joinable())
        d->thread.join();
}

StatementWatch &StatementWatch::instance()
{
    // Never destroyed: a transaction may still end its last call while the
    // process's static objects go.
    static StatementWatch *watch = new StatementWatch;
    return *watch;
}

unsigned long long StatementWatch::start(int socket, std::shared_ptr<pg_cancel> cancel, std::chrono::milliseconds bound,
                                         std::chrono::milliseconds grace, Ask ask)
{
    std::lock_guard<std::mutex> lock(d->m);
    if (!d->thread.joinable())
        d->thread = std::thread([this] { d->run(); });
    const unsigned long long token = ++d->next;
    Private::Watch w;
    w.socket = socket;
    w.thread = ::gettid();
    w.traffic = Private::trafficOf(socket);
    w.cancel = std::move(cancel);
    w.due = Clock::now() + bound;
    w.bound = bound;
    w.grace = grace;
    w.ask = std::move(ask);
    const Clock::time_point due = w.due;
    d->watches.emplace(token, std::move(w));
    // The thread is woken only when this watch is due before it wakes anyway.
    if (due < d->sleepingUntil)
        d->cv.notify_one();
    return token;
}

StatementWatch::Outcome StatementWatch::outcome(unsigned long long token) const
{
    std::lock_guard<std::mutex> lock(d->m);
    const auto it = d->watches.find(token);
    if (it == d->watches.end())
        return Outcome::Waiting;
    return it->second.outcome;
}

StatementWatch::LockWait StatementWatch::lockWait(unsigned long long token) const
{
    std::lock_guard<std::mutex> lock(d->m);
    const auto it = d->watches.find(token);
    return it == d->watches.end() ? LockWait{} : it->second.lockWait;
}

void StatementWatch::heard(unsigned long long token)
{
    std::lock_guard<std::mutex> lock(d->m);
    const auto it = d->watches.find(token);
    if (it == d->watches.end())
        return;
    Private::Watch &w = it->second;
    const bool wasAway = w.away;
    w.away = false;
    w.traffic = Private::trafficOf(w.socket);   // (what came so far is heard)
    // (while the server is asked, the grace starts with its answer)
    if (w.outcome == Outcome::Waiting)
        w.due = Clock::now() + w.bound;
    else if (w.outcome == Outcome::Cancelled && !w.asking)
        w.due = Clock::now() + w.grace;
    if (wasAway && w.due < d->sleepingUntil)
        d->cv.notify_one();
}

void StatementWatch::back(unsigned long long token)
{
    bool away = false;
    {
        std::lock_guard<std::mutex> lock(d->m);
        const auto it = d->watches.find(token);
        away = it != d->watches.end() && it->second.away;
    }
    if (away)
        heard(token);
}

void StatementWatch::away(unsigned long long token)
{
    std::lock_guard<std::mutex> lock(d->m);
    const auto it = d->watches.find(token);
    if (it != d->watches.end())
        it->second.away = true;
}

StatementWatch::Outcome StatementWatch::stop(unsigned long long token)
{
    std::unique_lock<std::mutex> lock(d->m);
    auto it = d->watches.find(token);
    if (it == d->watches.end())
        return Outcome::Waiting;
    // A cancel request on the way is let arrive first (within the grace,
    // which a server that does not take it may not hold up longer): once
    // the call's answer is in, the server process drops a cancel that comes
    // while it waits for the next statement.
    if (it->second.cancelling) {
        const auto until = Clock::now() + it->second.grace;
        d->cancelSent.wait_until(lock, until, [&] {
            it = d->watches.find(token);
            return it == d->watches.end() || !it->second.cancelling;
        });
        it = d->watches.find(token);
        if (it == d->watches.end())
            return Outcome::Waiting;
    }
    const Outcome o = it->second.outcome;
    d->watches.erase(it);
    return o;
}

} // namespace rt::sql
