#pragma once
// Shared by the database tests: the same test on the embedded database and
// on PostgreSQL.

#include "runtime/sql/scratch_database.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/testing/sql_hooks.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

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
// this goes, and in any case after resumeAfterSeconds: a program of its own,
// in a session of its own, sends the kill -CONT then even when the test
// process was killed or hangs, so that no later test meets a stopped server.
class StoppedServerProcess {
public:
    explicit StoppedServerProcess(long pid, int resumeAfterSeconds = 90) : m_pid(pid), m_resumeAfter(resumeAfterSeconds) {}
    ~StoppedServerProcess() { resume(); }
    StoppedServerProcess(const StoppedServerProcess &) = delete;
    StoppedServerProcess &operator=(const StoppedServerProcess &) = delete;
    // False with the reason when this run may not stop it (the server runs
    // as another user).
    bool stop(std::string &why)
    {
        if (m_pid <= 0) {
            why = "no server process to stop";
            return false;
        }
        if (!QProcess::startDetached(QStringLiteral("setsid"),
                                     {QStringLiteral("sh"), QStringLiteral("-c"),
                                      QStringLiteral("sleep %1; kill -CONT %2 2>/dev/null").arg(m_resumeAfter).arg(m_pid)})) {
            why = "cannot start the program that resumes the server process";
            return false;
        }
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
    long m_pid;
    int m_resumeAfter;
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
