#pragma once
// The ground of the tests that stop server processes under a backup or a
// restore: one student backed up as 张三 and then renamed 改过 (so that a
// restore that happened shows), and an administrator's connection to the
// server's other database, from which the test looks on (a restore refuses
// while another session uses the program's database).
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/sql_test_support.h"

#include <QTemporaryDir>

#include <string>

namespace rt::test {

class BackedUpAndChanged : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(rt::sql::execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (1, ?)"), {QStringLiteral("张三")}), 0);
        ASSERT_EQ(tr().commit(), 0);
        ASSERT_TRUE(rt::sql::backupDatabase(tr(), backup()).ok()) << tr().SQLErrText.toStdString();
        ASSERT_EQ(rt::sql::execute(tr(), QStringLiteral("UPDATE fb_xsxx SET name = ? WHERE bh = 1"), {QStringLiteral("改过")}), 0);
        ASSERT_EQ(tr().commit(), 0);
        db->configure(admin);
        admin.Database = QStringLiteral("postgres");
        ASSERT_EQ(admin.connect(), 0) << admin.SQLErrText.toStdString();
        admin.AutoCommit = true;
    }
    void TearDown() override
    {
        other.disconnect();
        admin.disconnect();
        EngineTest::TearDown();
    }

    QString backup() const { return dir.filePath(QStringLiteral("varn.bak")); }

    QTemporaryDir dir;
    rt::Transaction admin, other;
};

} // namespace rt::test
