#pragma once
// Shared by the database tests: the same test on the embedded database and
// on PostgreSQL.

#include "runtime/sql/scratch_database.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/testing/sql_hooks.h"

#include <gtest/gtest.h>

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
// this goes.
class StoppedServerProcess {
public:
    explicit StoppedServerProcess(long pid) : m_pid(pid) {}
    ~StoppedServerProcess() { resume(); }
    StoppedServerProcess(const StoppedServerProcess &) = delete;
    StoppedServerProcess &operator=(const StoppedServerProcess &) = delete;
    // False with the reason when this run may not stop it (the server runs
    // as another user).
    bool stop(std::string &why)
    {
        if (m_pid <= 0 || ::kill(pid_t(m_pid), SIGSTOP) != 0) {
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
