#pragma once
// Shared by the tests of the import and maintenance windows: a program
// directory of their own, sqlca connected to a new database of the chosen
// engine (the embedded file, or a database of its own on the test run's
// PostgreSQL server), the globals a logged-in user leaves, opening a window
// and acting in it as a person does, and the texts of the boxes shown.

#include "runtime/sql/embedded.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/sql/client_test_support.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"
#include "session/test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

namespace maintenancetest {

using sessiontest::shoot;

inline const QString kSuper = QStringLiteral("超级用户");
inline const QString kManager = QStringLiteral("系统管理员");

class WindowTest : public ::testing::Test {
protected:
    // sqlca on a new database of that engine with these statements run and
    // committed, and a super user logged in. Answers false (and skips the
    // test) when there is no PostgreSQL server for the tests.
    bool prepare(rt::Transaction::Engine engine = rt::Transaction::Engine::SQLite, const QStringList &statements = {})
    {
        db = std::make_unique<rt::test::ScratchDatabase>(engine);
        if (!db->skipReason().isEmpty()) {
            skipped = true;
            return false;
        }
        EXPECT_TRUE(db->ok()) << db->error().toStdString();
        if (!db->ok())
            return false;
        for (const QString &s : statements)
            EXPECT_NE(rt::sql::execute(db->transaction(), s), -1) << s.toStdString() << ": " << db->transaction().SQLErrText.toStdString();
        EXPECT_EQ(db->transaction().commit(), 0);
        db->configure(sqlca);
        EXPECT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        sqlca.AutoCommit = false;
        uo_fun = new uo_function;
        gs_userstatus = kSuper;
        gs_inc = QStringLiteral("Morvel");
        return true;
    }
    void TearDown() override
    {
        rt::test::clearOnOpen();
        sessiontest::closeAllWindows();
        sessiontest::resetGlobals();
    }

    // Opens the window class, lets `act` work in it and closes it when
    // `act` left it open; answers whether it was still open then.
    template <class W> bool run(const QString &className, const std::function<void(W *)> &act)
    {
        const bool open = sessiontest::actInWindow<W>(className, act, [&] { rt::open(className); });
        rt::test::clearOnOpen(className);
        return open;
    }

    static QStringList boxTexts() { return sessiontest::boxTexts(); }

    // What the database's own client answers for a query (sqlite3, psql):
    // rows by "\n", columns by "|", null as "<null>".
    QString query(const QString &sql) const { return rt::test::clientQuery(*db, sql); }

    bool isPg() const { return db && db->engine() == rt::Transaction::Engine::PostgreSQL; }

    sessiontest::Installation inst;
    std::unique_ptr<rt::test::ScratchDatabase> db;
    bool skipped = false;
};

} // namespace maintenancetest
