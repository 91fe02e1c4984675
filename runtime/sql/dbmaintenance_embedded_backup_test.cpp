// The embedded database's backup: written once beside the target (it needs
// its own size and a margin free, not twice that), away from the window's
// events, and stopped by 取消 with the old backup left as it was.
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/testing/full_disk.h"
#include "runtime/testing/sql_hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/statvfs.h>

using rt::Transaction;
using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

class EmbeddedBackup : public rt::test::EngineTest {
protected:
    // Students enough for a file of some megabytes.
    void fill(int students)
    {
        ASSERT_TRUE(tr().execImmediate(QStringLiteral("INSERT INTO fb_xsxx (bh, name) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                                      "SELECT i + 1 FROM n WHERE i < %1) SELECT i, hex(randomblob(60)) FROM n")
                                           .arg(students)))
            << s(tr().SQLErrText);
        ASSERT_EQ(tr().commit(), 0) << s(tr().SQLErrText);
    }
    qint64 databaseSize() { return QFileInfo(tr().database().databaseName()).size(); }
};

TEST_P(EmbeddedBackup, ABackupNeedsItsOwnSizeAndAMarginFree)
{
    rt::test::FullDisk disk;
    if (!disk.available())
        GTEST_SKIP() << s(disk.skipReason());
    fill(500);
    const qint64 size = databaseSize();
    ASSERT_GT(size, 40 * 1024);
    struct statvfs st {};
    ASSERT_EQ(::statvfs(QFile::encodeName(disk.path(QString())).constData(), &st), 0);
    const qint64 free = qint64(st.f_bavail) * qint64(st.f_frsize);
    const qint64 leave = size + 32 * 1024;
    ASSERT_GT(free, leave) << "the small file system is too small for this database";
    ASSERT_TRUE(disk.put(QStringLiteral(".filler"), QByteArray(free - leave, 'x')));
    const MaintenanceResult r = backupDatabase(tr(), disk.path(QStringLiteral("备份.bak")));
    EXPECT_TRUE(r.ok()) << s(r.text);
    EXPECT_GE(QFileInfo(disk.path(QStringLiteral("备份.bak"))).size(), size / 2);
    EXPECT_TRUE(QDir(disk.path(QString())).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
}

// The window's timer fires while the backup is written, and 取消 pressed
// then stops it: the backup that was there stays, and nothing is left.
TEST_P(EmbeddedBackup, TheWindowStaysAliveAndCancelStopsTheBackup)
{
    fill(200000);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("备份[1].bak"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older backup");
    }
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks == 1)
            cancelMaintenance();
    });
    tick.start(0);
    const MaintenanceResult r = backupDatabase(tr(), target);
    tick.stop();
    EXPECT_GT(ticks, 0) << "the window's events ran while the backup was written";
    EXPECT_TRUE(r.cancelled) << s(r.text);
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("已取消备份"))) << s(r.text);
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an older backup"));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
    // The next backup is not cancelled by the last one's 取消.
    EXPECT_TRUE(backupDatabase(tr(), target).ok()) << s(tr().SQLErrText);
    EXPECT_GT(QFileInfo(target).size(), 1000);
    EXPECT_TRUE(tr().isConnected());
}

// The backup is read back as a database (its pages and their order)
// before it takes the older one's place: one the disk handed back damaged
// is refused with that reason, the older backup stays, and nothing is left.
TEST_P(EmbeddedBackup, ABackupThatDoesNotReadBackKeepsTheOlderOne)
{
    fill(200);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("备份.bak"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older backup");
    }
    int damaged = 0;
    rt::test::beforeSql(QStringLiteral("PRAGMA quick_check"), 1, [&] {
        for (const QString &part : QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files)) {
            QFile p(dir.filePath(part));
            ASSERT_TRUE(p.open(QIODevice::ReadWrite));
            ASSERT_GT(p.size(), 4096);
            p.seek(100);
            p.write(QByteArray(int(p.size() - 100), '\xff'));
            ++damaged;
        }
    });
    const MaintenanceResult r = backupDatabase(tr(), target);
    rt::test::resetSqlHooks();
    EXPECT_EQ(damaged, 1);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.dbCode, kFileFailed) << s(r.text);
    EXPECT_TRUE(r.text.contains(QStringLiteral("读不出数据库"))) << s(r.text);
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an older backup"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("备份.bak")});
    // Undamaged, the same backup is taken.
    EXPECT_TRUE(backupDatabase(tr(), target).ok()) << s(tr().SQLErrText);
    EXPECT_GT(QFileInfo(target).size(), 4096);
}

// A backup into the database's own file, or a file beside it that belongs
// to it, is refused: it would take the place of the file in use.
TEST_P(EmbeddedBackup, TheDatabasesOwnFileIsNoPlaceForItsBackup)
{
    fill(10);
    const QString live = tr().database().databaseName();
    const QByteArray before = [&] {
        QFile f(live);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const QString &file : {live, live + QStringLiteral("-inuse")}) {
        const MaintenanceResult r = backupDatabase(tr(), file);
        EXPECT_FALSE(r.ok()) << s(file);
        EXPECT_EQ(r.dbCode, kFileNotOpened) << s(r.text);
        EXPECT_TRUE(r.text.contains(QStringLiteral("数据库文件本身"))) << s(r.text);
    }
    QFile f(live);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_TRUE(tr().isConnected());
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, EmbeddedBackup, ::testing::Values(Transaction::Engine::SQLite), rt::test::engineName);
