#pragma once
// Shared by the database tests: the same test on the embedded database and
// on PostgreSQL.

#include "runtime/sql/own_server_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/testing/sql_hooks.h"

#include <gtest/gtest.h>

#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

// Readable texts in the messages of failed expectations.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace rt::test {

class EngineTest : public ::testing::TestWithParam<rt::Transaction::Engine> {
protected:
    void SetUp() override
    {
        rt::test::resetSqlHooks();
        if (ownServer() && isPg()) {
            own = std::make_unique<OwnPgServer>();
            std::string why;
            ASSERT_TRUE(own->start(why, ownServerSettings())) << why;
        }
        db = std::make_unique<ScratchDatabase>(GetParam());
        if (!db->skipReason().isEmpty())
            GTEST_SKIP() << db->skipReason().toStdString();
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
    }
    void TearDown() override
    {
        db.reset();
        own.reset();
        rt::test::resetSqlHooks();
    }
    // A test that stops or crashes server processes runs on a cluster of
    // its own (see OwnPgServer).
    virtual bool ownServer() const { return false; }
    // That cluster's settings (`-c name=value` each), from its start.
    virtual QString ownServerSettings() const { return {}; }
    rt::Transaction &tr() { return db->transaction(); }
    bool isPg() const { return GetParam() == rt::Transaction::Engine::PostgreSQL; }

    std::unique_ptr<OwnPgServer> own;
    std::unique_ptr<ScratchDatabase> db;
};

inline std::string engineName(const ::testing::TestParamInfo<rt::Transaction::Engine> &info)
{
    return info.param == rt::Transaction::Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

// A PostgreSQL server process that stops answering (kill -STOP), as one that
// is stuck or swapped out; it goes on again (kill -CONT) at the latest when
// this goes. A guard of its own (a process in a session of its own, its
// output nowhere) sends it on when the test process dies first, or after
// `latest` seconds if the test hangs; the guard ends, sending nothing, when
// the test resumes the process itself, so that it can never touch a later
// run that stops a process of the same number.
class StoppedServerProcess {
public:
    explicit StoppedServerProcess(long pid, int latest = 120) : m_pid(pid), m_latest(latest) {}
    ~StoppedServerProcess() { resume(); }
    StoppedServerProcess(const StoppedServerProcess &) = delete;
    StoppedServerProcess &operator=(const StoppedServerProcess &) = delete;
    // False with the reason when this run may not stop it (the server runs
    // as another user) or cannot be sure it goes on again.
    bool stop(std::string &why)
    {
        if (m_pid <= 0 || ::kill(pid_t(m_pid), 0) != 0) {
            why = "cannot stop the server process " + std::to_string(m_pid) + ": " + std::strerror(errno);
            return false;
        }
        if (isServerProcess(m_pid) && !onOwnServer()) {
            why = "a process of the server the tests share is never stopped: the test runs on a cluster of its own (OwnPgServer)";
            ADD_FAILURE() << why;
            return false;
        }
        if (m_guard < 0 && !startGuard(why))
            return false;
        if (::kill(pid_t(m_pid), SIGSTOP) != 0) {
            why = "cannot stop the server process " + std::to_string(m_pid) + ": " + std::strerror(errno);
            return false;
        }
        m_stopped = true;
        return true;
    }
    void resume()
    {
        if (m_stopped)
            ::kill(pid_t(m_pid), SIGCONT);
        m_stopped = false;
        endGuard();
    }

private:
    static bool isServerProcess(long pid)
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/comm", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        char name[32] = {};
        const ssize_t n = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        return n > 0 && std::strncmp(name, "postgres", 8) == 0;
    }
    // The guard waits on a pipe whose writing end only this process holds:
    // a byte is the test's "done, send nothing"; the end of the pipe without
    // it is this process's death. Only calls a forked child of a threaded
    // process may make (no exec, no allocation).
    bool startGuard(std::string &why)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            why = std::string("cannot start the guard that resumes the server process: ") + std::strerror(errno);
            return false;
        }
        const pid_t child = ::fork();
        if (child < 0) {
            why = std::string("cannot start the guard that resumes the server process: ") + std::strerror(errno);
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
        if (child == 0) {
            ::setsid();
            if (::fork() == 0) {
                const int null = ::open("/dev/null", O_RDWR);
                for (int fd = 0; fd < 3; ++fd)
                    ::dup2(null, fd);
                // Only the reading end stays open: the writing ends of this
                // and any other guard's pipe belong to the test process.
                ::dup2(fds[0], 3);
                ::closefrom(4);
                pollfd wait{3, POLLIN, 0};
                int ready = 0;
                do
                    ready = ::poll(&wait, 1, m_latest * 1000);
                while (ready < 0 && errno == EINTR);
                char done = 0;
                if (ready > 0 && ::read(3, &done, 1) == 1)
                    ::_exit(0);
                ::kill(pid_t(m_pid), SIGCONT);
                ::_exit(0);
            }
            ::_exit(0);
        }
        ::close(fds[0]);
        m_guard = fds[1];
        int status = 0;
        ::waitpid(child, &status, 0);
        return true;
    }
    void endGuard()
    {
        if (m_guard < 0)
            return;
        const char done = 'd';
        while (::write(m_guard, &done, 1) < 0 && errno == EINTR) {
        }
        ::close(m_guard);
        m_guard = -1;
    }

    long m_pid;
    int m_latest;
    int m_guard = -1;
    bool m_stopped = false;
};

// A statement bound of the test's own, the usual one again at its end.
class StatementTimeoutForTest {
public:
    explicit StatementTimeoutForTest(std::chrono::milliseconds bound) { rt::sql::setStatementTimeout(bound); }
    ~StatementTimeoutForTest() { rt::sql::setStatementTimeout(std::chrono::milliseconds(0)); }
    StatementTimeoutForTest(const StatementTimeoutForTest &) = delete;
    StatementTimeoutForTest &operator=(const StatementTimeoutForTest &) = delete;
};

#define VRT_ON_BOTH_ENGINES(Suite)                                                                                \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                                      \
                             ::testing::Values(rt::Transaction::Engine::SQLite, rt::Transaction::Engine::PostgreSQL), \
                             rt::test::engineName)

} // namespace rt::test
