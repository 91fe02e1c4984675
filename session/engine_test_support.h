#pragma once
// Shared by tests that run a window's work on both engines: sqlca connected
// without AutoCommit to the test's fresh database (embedded, or on the
// PostgreSQL server of the test run), and the utility object.

#include "runtime/sql/sql_test_support.h"
#include "session/session.h"
#include "session/uo_function.h"

namespace sessiontest {

class EngineSessionTest : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db->configure(sqlca);
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        sqlca.AutoCommit = false;
        uo_fun = new uo_function;
        gs_inc = QStringLiteral("Morvel");
    }
    void TearDown() override
    {
        if (sqlca.isConnected()) {
            sqlca.rollback();
            sqlca.disconnect();
        }
        delete uo_fun;
        uo_fun = nullptr;
        EngineTest::TearDown();
    }
};

} // namespace sessiontest
