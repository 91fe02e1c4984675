// A backup or restore among what else happens to its files. 取消 at each
// step of one on PostgreSQL is said as a cancel and leaves the files and the
// database as they were: while the backup file is read and checked (its
// table of contents, the statements its restore would send), just before
// the restore itself, and while the written backup is read back before it
// takes the older one's place. A part file another program deleted and
// replaced mid-backup never takes the older backup's place (nor is the
// other program's file removed); a disk that cannot bring the backup's
// blocks to it keeps the older one, and one mounted read-only is said so in
// Chinese; a backup through a symbolic link (to a USB or network disk)
// replaces the file the link leads to and keeps the link.
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/testing/full_disk.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/sys_hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>

using rt::Transaction;
using namespace rt::sql;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Another program deletes the file and writes one of its own of that name.
void replace(const QString &file, const QByteArray &with)
{
    ASSERT_TRUE(QFile::remove(file)) << s(file);
    writeBytes(file, with);
}

// One student, 张三; the backup's file in a folder of its own.
class MaintenanceAround : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        setStudent(QStringLiteral("张三"));
    }
    void TearDown() override
    {
        rt::test::resetSysHooks();
        EngineTest::TearDown();
    }
    void setStudent(const QString &name)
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
    QStringList parts(const QString &in) const { return QDir(in).entryList({QStringLiteral("*.part*")}, QDir::Files); }
    QString file() const { return dir.filePath(QStringLiteral("备份.bak")); }

    QTemporaryDir dir;
};

class MaintenanceCancel : public MaintenanceAround {
protected:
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
    QStringList started;
};

TEST_P(MaintenanceCancel, CancelWhileTheWrittenBackupIsReadBackKeepsTheOlderBackup)
{
    const QString file = this->file();
    writeBytes(file, "an older backup");
    cancelAt(QStringLiteral("--file=-"));
    const MaintenanceResult r = backupDatabase(tr(), file);
    EXPECT_TRUE(r.cancelled) << s(r.text);
    EXPECT_EQ(r.text, QStringLiteral("已取消备份，备份文件没有改变"));
    EXPECT_EQ(bytesOf(file), QByteArray("an older backup"));
    EXPECT_TRUE(parts(dir.path()).isEmpty()) << s(parts(dir.path()).join(u' '));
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
    const QString file = this->file();
    const MaintenanceResult b = backupDatabase(tr(), file);
    ASSERT_TRUE(b.ok()) << s(b.text);
    const QByteArray backup = bytesOf(file);
    // --list: its table of contents; --file=-: the statements its restore
    // would send; --dbname: the restore itself, just as it starts.
    for (const QString &step : {QStringLiteral("--list"), QStringLiteral("--file=-"), QStringLiteral("--dbname")}) {
        SCOPED_TRACE(s(step));
        setStudent(QStringLiteral("改了"));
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

class MaintenanceFiles : public MaintenanceAround {};

TEST_P(MaintenanceFiles, APartFileAnotherProgramReplacedIsRefusedAndTheOlderBackupKept)
{
    const QString file = this->file();
    const MaintenanceResult first = backupDatabase(tr(), file);
    ASSERT_TRUE(first.ok()) << s(first.text);
    const QByteArray older = bytesOf(file);

    struct Moment {
        const char *name;
        QByteArray planted;   // what the other program writes
        std::function<void(const QByteArray &)> arm;
    };
    const QString partPattern = QStringLiteral("*.part");
    auto anyPart = [&] {
        const QStringList l = QDir(dir.path()).entryList({partPattern}, QDir::Files);
        return l.isEmpty() ? QString() : dir.filePath(l.first());
    };
    QString planted;
    std::vector<Moment> moments;
    moments.push_back({"just before the rename", QByteArray("12345"), [&](const QByteArray &with) {
                           rt::test::setBeforeFileRename([&, with](const QString &from, const QString &) {
                               planted = from;
                               replace(from, with);
                           });
                       }});
    if (isPg()) {
        // The client program writes the backup after the part file was
        // made: into the program's own file, never into the other one's.
        moments.push_back({"before pg_dump writes the backup", QByteArray("12345"), [&](const QByteArray &with) {
                               rt::test::setBeforeMaintenanceTool([&, with](const QString &program, const QStringList &) {
                                   if (program == QLatin1String("pg_dump")) {
                                       planted = anyPart();
                                       replace(planted, with);
                                   }
                               });
                           }});
        moments.push_back({"before the written backup is read back", QByteArray("12345"), [&](const QByteArray &with) {
                               rt::test::setBeforeMaintenanceTool([&, with](const QString &program, const QStringList &) {
                                   if (program == QLatin1String("pg_restore")) {
                                       planted = anyPart();
                                       replace(planted, with);
                                   }
                               });
                           }});
    } else {
        // An empty file of the same name, which the engine would write into.
        moments.push_back({"before the engine writes the backup", QByteArray(), [&](const QByteArray &with) {
                               rt::test::beforeSql(QStringLiteral("VACUUM INTO"), 1, [&, with] {
                                   planted = anyPart();
                                   replace(planted, with);
                               });
                           }});
    }
    for (const Moment &m : moments) {
        SCOPED_TRACE(m.name);
        planted.clear();
        m.arm(m.planted);
        const MaintenanceResult r = backupDatabase(tr(), file);
        rt::test::resetSysHooks();
        rt::test::setBeforeMaintenanceTool({});
        ASSERT_FALSE(planted.isEmpty()) << "the other program had its moment";
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.cancelled);
        EXPECT_TRUE(r.text.contains(QStringLiteral("被另一个程序删除或替换"))) << s(r.text);
        EXPECT_EQ(bytesOf(file), older);
        // The other program's file is its own: left where it put it.
        EXPECT_TRUE(QFileInfo::exists(planted));
        if (!m.planted.isEmpty())
            EXPECT_EQ(bytesOf(planted), m.planted);
        QFile::remove(planted);
    }
    // The older backup is whole: it restores.
    ASSERT_EQ(execute(tr(), QStringLiteral("UPDATE fb_xsxx SET name = ? WHERE bh = 1"), {QStringLiteral("改了")}), 0);
    ASSERT_EQ(tr().commit(), 0);
    const MaintenanceResult r = restoreDatabase(tr(), file);
    ASSERT_TRUE(r.ok()) << s(r.text);
    EXPECT_EQ(student(), QStringLiteral("张三"));
}

// A disk that fails to bring the written backup's blocks to it: the backup
// fails and the older one stays.
TEST_P(MaintenanceFiles, ABackupTheDiskCouldNotSyncKeepsTheOlderBackup)
{
    const QString file = this->file();
    writeBytes(file, "an older backup");
    rt::test::setFsyncFailure(EIO);
    const MaintenanceResult r = backupDatabase(tr(), file);
    rt::test::resetSysHooks();
    EXPECT_FALSE(r.ok());
    // (the path is right: not the code of a wrong path)
    EXPECT_EQ(r.dbCode, kFileFailed) << s(r.text);
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("无法写入文件"))) << s(r.text);
    EXPECT_EQ(bytesOf(file), QByteArray("an older backup"));
    EXPECT_TRUE(parts(dir.path()).isEmpty());
}

// A backup onto a disk mounted read-only: said in Chinese, the system's
// words only in brackets after it.
TEST_P(MaintenanceFiles, ABackupOntoAReadOnlyDiskSaysSoInChinese)
{
    rt::test::FullDisk disk(1024);
    if (!disk.available())
        GTEST_SKIP() << s(disk.skipReason());
    ASSERT_TRUE(disk.put(QStringLiteral("备份.bak"), "an older backup"));
    ASSERT_TRUE(disk.makeReadOnly());
    const MaintenanceResult r = backupDatabase(tr(), disk.path(QStringLiteral("备份.bak")));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.dbCode, kFileFailed);
    EXPECT_TRUE(r.text.contains(QStringLiteral("写入文件：文件系统是只读的（"))) << s(r.text);
    EXPECT_TRUE(r.text.endsWith(QStringLiteral("）"))) << s(r.text);
    EXPECT_EQ(bytesOf(disk.path(QStringLiteral("备份.bak"))), QByteArray("an older backup"));
}

TEST_P(MaintenanceFiles, ABackupThroughASymbolicLinkReplacesTheFileItLeadsTo)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("usb")));
    const QString real = dir.filePath(QStringLiteral("usb/备份.bak"));
    writeBytes(real, "an older backup");
    const QString link = dir.filePath(QStringLiteral("备份.bak"));
    ASSERT_TRUE(QFile::link(QStringLiteral("usb/备份.bak"), link));
    const MaintenanceResult b = backupDatabase(tr(), link);
    ASSERT_TRUE(b.ok()) << s(b.text);
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays";
    EXPECT_NE(bytesOf(real), QByteArray("an older backup"));
    EXPECT_GT(QFileInfo(real).size(), 100);
    EXPECT_TRUE(parts(dir.path()).isEmpty());
    EXPECT_TRUE(parts(dir.filePath(QStringLiteral("usb"))).isEmpty());

    ASSERT_EQ(execute(tr(), QStringLiteral("UPDATE fb_xsxx SET name = ? WHERE bh = 1"), {QStringLiteral("改了")}), 0);
    ASSERT_EQ(tr().commit(), 0);
    const MaintenanceResult r = restoreDatabase(tr(), link);
    ASSERT_TRUE(r.ok()) << s(r.text);
    EXPECT_EQ(student(), QStringLiteral("张三"));
}

// The link pointed at another file by another program while the backup is
// written: refused, both files as they were.
TEST_P(MaintenanceFiles, ABackupThroughALinkPointedElsewhereMidWayIsRefused)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("usb")));
    const QString real = dir.filePath(QStringLiteral("usb/备份.bak"));
    const QString other = dir.filePath(QStringLiteral("usb/另一个.bak"));
    writeBytes(real, "an older backup");
    writeBytes(other, "another file");
    const QString link = dir.filePath(QStringLiteral("备份.bak"));
    ASSERT_TRUE(QFile::link(QStringLiteral("usb/备份.bak"), link));
    rt::test::setBeforeFileRename([&](const QString &, const QString &) {
        ASSERT_TRUE(QFile::remove(link));
        ASSERT_TRUE(QFile::link(QStringLiteral("usb/另一个.bak"), link));
    });
    const MaintenanceResult b = backupDatabase(tr(), link);
    rt::test::resetSysHooks();
    EXPECT_FALSE(b.ok());
    EXPECT_FALSE(b.cancelled);
    EXPECT_TRUE(b.text.contains(QStringLiteral("被另一个程序改为指向别的文件"))) << s(b.text);
    EXPECT_EQ(bytesOf(real), QByteArray("an older backup"));
    EXPECT_EQ(bytesOf(other), QByteArray("another file"));
    EXPECT_TRUE(parts(dir.filePath(QStringLiteral("usb"))).isEmpty());
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, MaintenanceCancel, ::testing::Values(Transaction::Engine::PostgreSQL), rt::test::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, MaintenanceFiles, ::testing::Values(Transaction::Engine::SQLite, Transaction::Engine::PostgreSQL),
                         rt::test::engineName);
