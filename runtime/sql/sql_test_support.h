#pragma once
// Shared by the database tests: the same test on the embedded database and
// on PostgreSQL.

#include "runtime/sql/scratch_database.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/testing/sql_hooks.h"

#include <gtest/gtest.h>

#include <QString>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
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
        db = std::make_unique<ScratchDatabase>(GetParam());
        if (!db->skipReason().isEmpty())
            GTEST_SKIP() << db->skipReason().toStdString();
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
    }
    void TearDown() override
    {
        db.reset();
        rt::test::resetSqlHooks();
    }
    rt::Transaction &tr() { return db->transaction(); }
    bool isPg() const { return GetParam() == rt::Transaction::Engine::PostgreSQL; }

    std::unique_ptr<ScratchDatabase> db;
};

inline std::string engineName(const ::testing::TestParamInfo<rt::Transaction::Engine> &info)
{
    return info.param == rt::Transaction::Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

// A PostgreSQL server process that stops answering (kill -STOP), as one that
// is stuck or swapped out; it goes on again (kill -CONT) at the latest when
// this goes, and when the test process dies before, a process of its own
// (detached, its output nowhere) sends it on after `latest` seconds, so
// that no later test meets a cluster whose process stays stopped.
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
        if (!resumeLater(why))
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
    }

private:
    // `sleep latest; kill -CONT pid` in a session of its own, not a child
    // of this process (whose end it must outlive).
    bool resumeLater(std::string &why) const
    {
        const std::string command = "sleep " + std::to_string(m_latest) + "; kill -CONT " + std::to_string(m_pid);
        const pid_t child = ::fork();
        if (child < 0) {
            why = std::string("cannot start the process that resumes the server process: ") + std::strerror(errno);
            return false;
        }
        if (child == 0) {
            ::setsid();
            if (::fork() == 0) {
                const int null = ::open("/dev/null", O_RDWR);
                for (int fd = 0; fd < 3; ++fd)
                    ::dup2(null, fd);
                ::closefrom(3);
                ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return true;
    }

    long m_pid;
    int m_latest;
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
