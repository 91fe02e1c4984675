#include "runtime/sql/statementwatch.h"

#include "runtime/sql/scratch_database.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using rt::sql::StatementWatch;
using namespace std::chrono_literals;

namespace {

// Both ends of a connected pair of sockets, closed at the end.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~SocketPair()
    {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
    // Whether the watched end was shut down: the other end reads its end.
    bool shutDown() const
    {
        char c;
        return ::recv(fd[1], &c, 1, MSG_DONTWAIT) == 0;
    }
};

// Both ends of a TCP connection over the loopback, closed at the end: the
// kernel counts what goes each way.
struct TcpPair {
    int fd[2] = {-1, -1};   // the program's end, the server's
    TcpPair()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&at), &size), 0);
        fd[0] = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(::connect(fd[0], reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
        fd[1] = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~TcpPair()
    {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
};

// Polls the watch until it has done `want`, at most `most`.
bool comesTo(StatementWatch &w, unsigned long long token, StatementWatch::Outcome want, std::chrono::milliseconds most)
{
    QElapsedTimer t;
    t.start();
    while (w.outcome(token) != want) {
        if (t.elapsed() > most.count())
            return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace

// A result whose rows still come: the bound measures the server's silence,
// so rows coming put it off; once they stop, it passes and the statement is
// cancelled. The server answers the cancel behind the rows it had sent: the
// connection is not given up while they come, however long the program
// takes to read them; once they stop, the grace runs out and it is.
TEST(StatementWatch, AConnectionStillDeliveringIsGivenUpOnlyWhenItFallsSilent)
{
    StatementWatch &watch = StatementWatch::instance();
    SocketPair link;
    const unsigned long long token = watch.start(link.fd[0], nullptr, 300ms, 1500ms);
    // Hears from the server every 10 ms for `ms` (five bounds, three graces).
    const auto hearFor = [&](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            watch.heard(token);
            QThread::msleep(10);
        }
    };

    hearFor(1500);
    EXPECT_EQ(watch.outcome(token), StatementWatch::Outcome::Waiting);
    // silence
    ASSERT_TRUE(comesTo(watch, token, StatementWatch::Outcome::Cancelled, 10s));

    hearFor(4500);
    EXPECT_EQ(watch.outcome(token), StatementWatch::Outcome::Cancelled);
    EXPECT_FALSE(link.shutDown());
    // silence
    EXPECT_TRUE(comesTo(watch, token, StatementWatch::Outcome::Dropped, 20s));
    EXPECT_EQ(watch.stop(token), StatementWatch::Outcome::Dropped);
    EXPECT_TRUE(link.shutDown());
}

// The bound measures the server's silence while the program waits for it.
// Bytes the server sent that the program has not read yet are no silence,
// however long the program (busy, or starved of the machine) leaves them:
// neither the cancel nor the giving up comes while they wait, both come
// once they are read and the silence lasts. Time the program says it works
// on what it heard (away) is no silence either, until it waits again; nor
// is time the waiting thread runs (or waits for a core) without saying so.
TEST(StatementWatch, WhatTheServerSentUnreadAndTheProgramsOwnWorkAreNoSilence)
{
    StatementWatch &watch = StatementWatch::instance();
    const auto drain = [](int fd) {
        char buf[64];
        while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    };

    // unread before the bound, then after the cancel
    {
        SocketPair link;
        const unsigned long long token = watch.start(link.fd[0], nullptr, 100ms, 300ms);
        ASSERT_EQ(::send(link.fd[1], "rows", 4, 0), 4);
        QThread::msleep(1000);   // ten bounds
        EXPECT_EQ(watch.outcome(token), StatementWatch::Outcome::Waiting);
        drain(link.fd[0]);
        ASSERT_TRUE(comesTo(watch, token, StatementWatch::Outcome::Cancelled, 10s));
        ASSERT_EQ(::send(link.fd[1], "error", 5, 0), 5);
        QThread::msleep(1500);   // five graces
        EXPECT_EQ(watch.outcome(token), StatementWatch::Outcome::Cancelled);
        EXPECT_FALSE(link.shutDown());
        drain(link.fd[0]);
        EXPECT_TRUE(comesTo(watch, token, StatementWatch::Outcome::Dropped, 10s));
        EXPECT_EQ(watch.stop(token), StatementWatch::Outcome::Dropped);
    }
    // away before the bound, then after the cancel; heard starts the
    // bound (the grace) from then
    {
        SocketPair link;
        const unsigned long long token = watch.start(link.fd[0], nullptr, 100ms, 300ms);
        watch.away(token);
        QThread::msleep(1000);
        EXPECT_EQ(watch.outcome(token), StatementWatch::Outcome::Waiting);
        watch.heard(token);
        ASSERT_TRUE(comesTo(watch, token, StatementWatch::Outcome::Cancelled, 10s));
        watch.away(token);
        QThread::msleep(1500);
        EXPECT_EQ(watch.outcome(token), StatementWatch::Outcome::Cancelled);
        QElapsedTimer t;
        t.start();
        watch.heard(token);
        EXPECT_TRUE(comesTo(watch, token, StatementWatch::Outcome::Dropped, 10s));
        EXPECT_GE(t.elapsed(), 290);
        EXPECT_EQ(watch.stop(token), StatementWatch::Outcome::Dropped);
        EXPECT_TRUE(link.shutDown());
    }
    // the waiting thread runs for ten bounds, then sleeps
    {
        SocketPair link;
        StatementWatch::Outcome whileRunning = StatementWatch::Outcome::Dropped;
        std::thread waiting([&] {
            const unsigned long long token = watch.start(link.fd[0], nullptr, 100ms, 300ms);
            QElapsedTimer t;
            t.start();
            volatile unsigned long spin = 0;
            while (t.elapsed() < 1000)
                spin = spin + 1;
            whileRunning = watch.outcome(token);
            EXPECT_TRUE(comesTo(watch, token, StatementWatch::Outcome::Dropped, 10s));
            watch.stop(token);
        });
        waiting.join();
        EXPECT_EQ(whileRunning, StatementWatch::Outcome::Waiting);
    }
}

// A slow but steady link either way is no silence: a wide row coming a few
// bytes at a time that the program takes at once (heard only once the row
// is whole), and a long statement going out that the server takes a few
// bytes at a time. Once the bytes stop, the bound passes and the grace
// runs out as for any silence.
TEST(StatementWatch, ASlowSteadyLinkEitherWayIsNoSilence)
{
    StatementWatch &watch = StatementWatch::instance();
    // coming
    {
        TcpPair link;
        std::atomic<bool> stop{false};
        std::thread server([&] {
            while (!stop) {
                ::send(link.fd[1], "r", 1, MSG_NOSIGNAL);
                QThread::msleep(50);
            }
        });
        const unsigned long long token = watch.start(link.fd[0], nullptr, 500ms, 500ms);
        QElapsedTimer t;
        t.start();
        char c[64];
        while (t.elapsed() < 2500) {   // five bounds, reading what comes
            ::recv(link.fd[0], c, sizeof c, MSG_DONTWAIT);
            QThread::msleep(20);
        }
        EXPECT_EQ(watch.outcome(token), StatementWatch::Outcome::Waiting);
        stop = true;
        server.join();
        ::recv(link.fd[0], c, sizeof c, MSG_DONTWAIT);
        EXPECT_TRUE(comesTo(watch, token, StatementWatch::Outcome::Dropped, 10s));
        watch.stop(token);
    }
    // going
    {
        TcpPair link;
        std::atomic<bool> reading{true};
        std::thread server([&] {
            std::vector<char> c(65536);
            while (reading) {
                ::recv(link.fd[1], c.data(), c.size(), MSG_DONTWAIT);
                QThread::msleep(20);
            }
        });
        StatementWatch::Outcome sending = StatementWatch::Outcome::Dropped;
        // far more than the sockets hold: the send waits for the server
        const std::string statement(64 << 20, 'x');
        std::thread program([&] {
            const unsigned long long token = watch.start(link.fd[0], nullptr, 500ms, 500ms);
            QElapsedTimer t;
            t.start();
            for (std::size_t sent = 0; sent < statement.size() && t.elapsed() < 2500;) {
                const ssize_t n = ::send(link.fd[0], statement.data() + sent, std::min<std::size_t>(statement.size() - sent, 65536),
                                         MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += std::size_t(n);
            }
            sending = watch.outcome(token);
            reading = false;   // the server stops taking the statement
            ::send(link.fd[0], statement.data(), statement.size(), MSG_NOSIGNAL);   // ended by the giving up
            EXPECT_EQ(watch.stop(token), StatementWatch::Outcome::Dropped);
        });
        program.join();
        server.join();
        EXPECT_EQ(sending, StatementWatch::Outcome::Waiting);
    }
}

// The bound passes while the server is asked what the call waits for, and
// the call ends just after the answer, its cancel request already on the
// way (another workstation's lock let go just then): the request never
// reaches the statement the connection sends next.
TEST(StatementWatch, ACancelOnTheWayWhenTheCallEndsNeverMeetsTheNextStatement)
{
    rt::test::PgServer server;
    QString why;
    if (!rt::test::testPgServer(server, why))
        GTEST_SKIP() << why.toStdString();
    const QByteArray info =
        QStringLiteral("host=%1 port=%2 user=%3 dbname=postgres").arg(server.host).arg(server.port).arg(server.user).toUtf8();
    PGconn *c = PQconnectdb(info.constData());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    std::shared_ptr<PGcancel> cancel(PQgetCancel(c), [](PGcancel *p) { PQfreeCancel(p); });

    std::mutex m;
    std::condition_variable cv;
    bool asked = false, answer = false;
    StatementWatch &watch = StatementWatch::instance();
    const unsigned long long token = watch.start(PQsocket(c), cancel, 50ms, StatementWatch::kGrace, [&] {
        std::unique_lock<std::mutex> lock(m);
        asked = true;
        cv.notify_all();
        cv.wait(lock, [&] { return answer; });
        return StatementWatch::LockWait{true, {}};
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return asked; });
        answer = true;
        cv.notify_all();
    }
    // Once the watch holds the answer, the cancel request is on its way.
    QElapsedTimer t;
    t.start();
    while (!watch.lockWait(token).waits && t.elapsed() < 30000)
        QThread::msleep(1);
    ASSERT_TRUE(watch.lockWait(token).waits);
    EXPECT_EQ(watch.stop(token), StatementWatch::Outcome::Cancelled);
    // The next statement, for long enough that a request on the way
    // arrives while it runs.
    PGresult *r = PQexec(c, "SELECT pg_sleep(0.5)");
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
}
