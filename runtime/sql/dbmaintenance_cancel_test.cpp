// 取消 at each step of a backup or restore on PostgreSQL is said as a cancel,
// and leaves the files and the database as they were: while the backup
// file is read and checked (its table of contents, the statements its
// restore would send), just before the restore itself, and while the
// written backup is read back before it takes the older one's place.
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/testing/sql_hooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using rt::Transaction;
using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class MaintenanceCancel : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        setStudents(QStringLiteral("张三"));
    }
    void setStudents(const QString &name)
    {
        ASSERT_NE(execute(tr(), QStringLiteral("DELETE FROM fb_xsxx")), -1) << s(tr().SQLErrText);
        ASSERT_EQ(execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (1, ?)"), {name}), 0) << s(tr().SQLErrText);
        ASSERT_EQ(tr().commit(), 0);
    }
    QString student()
    {
        QString name;
        EXPECT_EQ(selectInto(tr(), QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 1"), {}, {name}), 0) << s(tr().SQLErrText);
        return name;
    }
    // 取消 pressed just as the client program whose arguments hold `step`
    // starts; the programs started are noted in `started`.
    void cancelAt(const QString &step)
    {
        rt::test::setBeforeMaintenanceTool([this, step](const QString &program, const QStringList &arguments) {
            started << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
            if (arguments.join(QLatin1Char(' ')).contains(step))
                cancelMaintenance();
        });
    }
    QStringList parts() const { return QDir(dir.path()).entryList({QStringLiteral("*.part*")}, QDir::Files); }

    QTemporaryDir dir;
    QStringList started;
};

TEST_P(MaintenanceCancel, CancelWhileTheWrittenBackupIsReadBackKeepsTheOlderBackup)
{
    const QString file = dir.filePath(QStringLiteral("备份.bak"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older backup");
    }
    cancelAt(QStringLiteral("--file=-"));
    const MaintenanceResult r = backupDatabase(tr(), file);
    EXPECT_TRUE(r.cancelled) << s(r.text);
    EXPECT_EQ(r.text, QStringLiteral("已取消备份，备份文件没有改变"));
    EXPECT_EQ(bytesOf(file), QByteArray("an older backup"));
    EXPECT_TRUE(parts().isEmpty()) << s(parts().join(u' '));
    ASSERT_EQ(started.size(), 2) << s(started.join(u'\n'));
    EXPECT_TRUE(started[0].startsWith(QStringLiteral("pg_dump")));
    // The next backup is not cancelled by this one's 取消.
    rt::test::setBeforeMaintenanceTool({});
    const MaintenanceResult next = backupDatabase(tr(), file);
    EXPECT_TRUE(next.ok()) << s(next.text);
    EXPECT_NE(bytesOf(file), QByteArray("an older backup"));
}

TEST_P(MaintenanceCancel, CancelWhileTheBackupIsCheckedOrBeforeTheRestoreChangesNothing)
{
    const QString file = dir.filePath(QStringLiteral("备份.bak"));
    const MaintenanceResult b = backupDatabase(tr(), file);
    ASSERT_TRUE(b.ok()) << s(b.text);
    const QByteArray backup = bytesOf(file);
    // --list: its table of contents; --file=-: the statements its restore
    // would send; --dbname: the restore itself, just as it starts.
    for (const QString &step : {QStringLiteral("--list"), QStringLiteral("--file=-"), QStringLiteral("--dbname")}) {
        SCOPED_TRACE(s(step));
        setStudents(QStringLiteral("改了"));
        started.clear();
        cancelAt(step);
        const MaintenanceResult r = restoreDatabase(tr(), file);
        EXPECT_TRUE(r.cancelled) << s(r.text);
        EXPECT_EQ(r.text, QStringLiteral("已取消恢复，数据库没有改变"));
        EXPECT_TRUE(r.reconnected) << s(r.reconnectError);
        EXPECT_EQ(student(), QStringLiteral("改了"));
        EXPECT_EQ(bytesOf(file), backup);
        ASSERT_FALSE(started.isEmpty());
        EXPECT_TRUE(started.last().contains(step)) << "nothing after the cancelled step: " << s(started.join(u'\n'));
    }
    rt::test::setBeforeMaintenanceTool({});
    const MaintenanceResult r = restoreDatabase(tr(), file);
    EXPECT_TRUE(r.ok()) << s(r.text);
    EXPECT_EQ(student(), QStringLiteral("张三"));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, MaintenanceCancel, ::testing::Values(Transaction::Engine::PostgreSQL), rt::test::engineName);
