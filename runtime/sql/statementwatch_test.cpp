#include "runtime/sql/statementwatch.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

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

// A result whose rows still come after the bound passed: the server answers
// the cancel behind the rows it had sent, so the connection is not given up
// while they come, however long the program takes to read them; once they
// stop coming, the grace runs out and it is. Rows coming before the bound do
// not put the bound off.
TEST(StatementWatch, AConnectionStillDeliveringIsGivenUpOnlyWhenItFallsSilent)
{
    StatementWatch &watch = StatementWatch::instance();

    SocketPair before;
    const unsigned long long early = watch.start(before.fd[0], nullptr, 300ms, 60s);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && watch.outcome(early) == StatementWatch::Outcome::Waiting) {
        watch.heard(early);
        QThread::msleep(5);
    }
    EXPECT_EQ(watch.stop(early), StatementWatch::Outcome::Cancelled) << "rows before the bound put it off";

    SocketPair after;
    const unsigned long long token = watch.start(after.fd[0], nullptr, 50ms, 1500ms);
    ASSERT_TRUE(comesTo(watch, token, StatementWatch::Outcome::Cancelled, 10s));
    // three graces long, hearing from the server all the while
    t.restart();
    while (t.elapsed() < 4500) {
        watch.heard(token);
        QThread::msleep(10);
    }
    EXPECT_EQ(watch.outcome(token), StatementWatch::Outcome::Cancelled);
    EXPECT_FALSE(after.shutDown());
    // then silence
    EXPECT_TRUE(comesTo(watch, token, StatementWatch::Outcome::Dropped, 20s));
    EXPECT_EQ(watch.stop(token), StatementWatch::Outcome::Dropped);
    EXPECT_TRUE(after.shutDown());
}
