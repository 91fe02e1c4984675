#pragma once
// A PostgreSQL server process of a test ended from outside, as the
// server's administrator or a restart does it.

#include "runtime/sql/embedded.h"
#include "runtime/sql/scratch_database.h"

#include <gtest/gtest.h>

#include <QString>
#include <QThread>
#include <QVariant>

namespace rt::test {

// The number of the server process of `t`'s connection (PostgreSQL).
inline long serverProcessOf(rt::Transaction &t)
{
    long pid = 0;
    EXPECT_EQ(rt::sql::selectInto(t, QStringLiteral("SELECT pg_backend_pid()"), {}, {pid}), 0) << t.SQLErrText.toStdString();
    return pid;
}

// Ends server process `pid` of `db`'s server (as its administrator or a
// restart does), until the server has noticed.
inline void endServerProcess(const ScratchDatabase &db, long pid)
{
    rt::Transaction admin;
    db.configure(admin);
    ASSERT_EQ(admin.connect(), 0) << admin.SQLErrText.toStdString();
    admin.AutoCommit = true;
    QVariant done;
    ASSERT_EQ(rt::sql::selectInto(admin, QStringLiteral("SELECT pg_terminate_backend(:pid)"), {qlonglong(pid)}, {done}), 0);
    for (long alive = 1, i = 0; alive != 0 && i < 250; ++i) {
        rt::sql::selectInto(admin, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = :pid"), {qlonglong(pid)}, {alive});
        if (alive != 0)
            QThread::msleep(20);
    }
    admin.disconnect();
}

} // namespace rt::test
