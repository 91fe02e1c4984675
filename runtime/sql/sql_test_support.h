#pragma once
// Shared by the database tests: the same test on the embedded database and
// on PostgreSQL.

#include "runtime/sql/scratch_database.h"
#include "runtime/testing/sql_hooks.h"

#include <gtest/gtest.h>

#include <QString>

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

#define VRT_ON_BOTH_ENGINES(Suite)                                                                                \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                                      \
                             ::testing::Values(rt::Transaction::Engine::SQLite, rt::Transaction::Engine::PostgreSQL), \
                             rt::test::engineName)

} // namespace rt::test
