#pragma once
// Windows of the program on a scratch PostgreSQL database: sqlca connected
// to it without AutoCommit, the super user logged in; at the end every
// window closed, what is open taken back and the connection given back.
#include "runtime/sql/client_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/sql_hooks.h"
#include "session/test_support.h"
#include "session/uo_function.h"

#include <gtest/gtest.h>

#include <memory>

namespace e2etest {

template <class Base = ::testing::Test>
class PgWindows : public Base {
protected:
    void SetUp() override
    {
        db = std::make_unique<rt::test::ScratchDatabase>(rt::Transaction::Engine::PostgreSQL);
        if (!db->skipReason().isEmpty())
            GTEST_SKIP() << db->skipReason().toStdString();
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        db->configure(sqlca);
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        sqlca.AutoCommit = false;
        uo_fun = new uo_function;
        gs_username = QStringLiteral("admin");
        gs_userstatus = QStringLiteral("超级用户");
    }
    void TearDown() override
    {
        rt::test::clearOnOpen();
        sessiontest::closeAllWindows();
        rt::test::resetSqlHooks();
        if (sqlca.isConnected()) {
            sqlca.rollback();
            sqlca.disconnect();
        }
        sessiontest::resetGlobals();
        db.reset();
    }
    // One value read by a connection of the test's own.
    QString query(const char *sql) const { return rt::test::clientQuery(*db, QString::fromUtf8(sql)); }
    QString query(const QString &sql) const { return rt::test::clientQuery(*db, sql); }

    sessiontest::Installation inst;
    std::unique_ptr<rt::test::ScratchDatabase> db;
};

} // namespace e2etest
