// The backup's file among other programs' files: a part file another
// program deleted and replaced mid-backup never takes the older backup's
// place (nor is the other program's file removed), and a backup through a
// symbolic link (to a USB or network disk) replaces the file the link leads
// to and keeps the link.
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/sql_test_support.h"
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

// A file that can't be opened gives the text "<missing>", so a comparison with the expected bytes
// fails and shows why, where an empty result could pass for an empty file.
QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Another program deletes the file and writes one of its own of that name.
void replace(const QString &file, const QByteArray &with)
{
    // Removed first, because opening the existing file for writing would only truncate it and
    // leave the same file in place. A failed ASSERT leaves this helper alone; the caller goes on.
    ASSERT_TRUE(QFile::remove(file)) << s(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(with), with.size());
}

class MaintenanceFiles : public rt::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skip in the base's SetUp returns only from that function, so it is asked for again
        // here.
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        // Only -1 fails the test here: the table may hold nothing to delete. The INSERT must give
        // 0.
        ASSERT_NE(execute(tr(), QStringLiteral("DELETE FROM fb_xsxx")), -1) << s(tr().SQLErrText);
        ASSERT_EQ(execute(tr(), QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (1, ?)"), {QStringLiteral("张三")}), 0);
        ASSERT_EQ(tr().commit(), 0);
    }
    void TearDown() override
    {
        // Also reached when a test leaves early at an ASSERT, so a rename hook holding references
        // to that test's locals, or a failing fsync, does not outlive it.
        rt::test::resetSysHooks();
        EngineTest::TearDown();
    }
    QString student()
    {
        QString name;
        EXPECT_EQ(selectInto(tr(), QStringLiteral("SELECT name FROM fb_xsxx WHERE bh = 1"), {}, {name}), 0) << s(tr().SQLErrText);
        return name;
    }
    // The trailing star also finds names that go on after ".part", such as "x.part1".
    QStringList parts(const QString &in) const { return QDir(in).entryList({QStringLiteral("*.part*")}, QDir::Files); }

    QTemporaryDir dir;
};

TEST_P(MaintenanceFiles, APartFileAnotherProgramReplacedIsRefusedAndTheOlderBackupKept)
{
    const QString file = dir.filePath(QStringLiteral("备份.bak"));
    const MaintenanceResult first = backupDatabase(tr(), file);
    ASSERT_TRUE(first.ok()) << s(first.text);
    const QByteArray older = bytesOf(file);

    struct Moment {
        const char *name;
        QByteArray planted;   // what the other program writes
        // Only sets a hook; the replacing happens later, inside backupDatabase.
        std::function<void(const QByteArray &)> arm;
    };
    const QString partPattern = QStringLiteral("*.part");
    // The part file's name is not known beforehand, so the folder is searched. This relies on each
    // round removing its planted file; with no part file the result is empty.
    auto anyPart = [&] {
        const QStringList l = QDir(dir.path()).entryList({partPattern}, QDir::Files);
        return l.isEmpty() ? QString() : dir.filePath(l.first());
    };
    // Written by the hooks and read by the loop: the path of the file that was replaced.
    QString planted;
    std::vector<Moment> moments;
    moments.push_back({"just before the rename", QByteArray("12345"), [&](const QByteArray &with) {
                           // `with` is copied because the hook runs after arm has returned;
                           // `planted` is taken by reference so that the loop sees the path.
                           rt::test::setBeforeFileRename([&, with](const QString &from, const QString &) {
                               planted = from;
                               replace(from, with);
                           });
                       }});
    if (isPg())
        moments.push_back({"before the written backup is read back", QByteArray("12345"), [&](const QByteArray &with) {
                               rt::test::setBeforeMaintenanceTool([&, with](const QString &program, const QStringList &arguments) {
                                   // The hook is called with the program's name, and only
                                   // pg_restore reads the written backup; its last argument is the
                                   // part file.
                                   if (program == QLatin1String("pg_restore")) {
                                       planted = arguments.last();
                                       replace(planted, with);
                                   }
                               });
                           }});
    else
        // An empty file of the same name, which the engine would write into.
        moments.push_back({"before the engine writes the backup", QByteArray(), [&](const QByteArray &with) {
                               rt::test::beforeSql(QStringLiteral("VACUUM INTO"), 1, [&, with] {
                                   planted = anyPart();
                                   replace(planted, with);
                               });
                           }});
    for (const Moment &m : moments) {
        SCOPED_TRACE(m.name);
        // Otherwise the path of the round before would satisfy the check that this round's hook
        // ran.
        planted.clear();
        m.arm(m.planted);
        const MaintenanceResult r = backupDatabase(tr(), file);
        // Both hooks go before the next round: the rename hook of the first would fire again in
        // the second.
        rt::test::resetSysHooks();
        rt::test::setBeforeMaintenanceTool({});
        ASSERT_FALSE(planted.isEmpty()) << "the other program had its moment";
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.cancelled);
        EXPECT_TRUE(r.text.contains(QStringLiteral("被另一个程序删除或替换"))) << s(r.text);
        EXPECT_EQ(bytesOf(file), older);
        // The other program's file is its own: left where it put it.
        EXPECT_TRUE(QFileInfo::exists(planted));
        // For the empty file only its presence is checked, not its content.
        if (!m.planted.isEmpty())
            EXPECT_EQ(bytesOf(planted), m.planted);
        QFile::remove(planted);
    }
    // The older backup is whole: it restores.
    ASSERT_EQ(execute(tr(), QStringLiteral("UPDATE fb_xsxx SET name = ? WHERE bh = 1"), {QStringLiteral("改了")}), 0);
    // The stored name now differs from the backup's, so reading 张三 below proves that the restore
    // brought it back.
    ASSERT_EQ(tr().commit(), 0);
    const MaintenanceResult r = restoreDatabase(tr(), file);
    ASSERT_TRUE(r.ok()) << s(r.text);
    EXPECT_EQ(student(), QStringLiteral("张三"));
}

// A disk that fails to bring the written backup's blocks to it: the backup
// fails and the older one stays.
TEST_P(MaintenanceFiles, ABackupTheDiskCouldNotSyncKeepsTheOlderBackup)
{
    const QString file = dir.filePath(QStringLiteral("备份.bak"));
    {
        // Plain text is enough, as only the bytes are compared. The block closes the file, and so
        // writes it out, before the backup starts.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older backup");
    }
    rt::test::setFsyncFailure(EIO);
    const MaintenanceResult r = backupDatabase(tr(), file);
    rt::test::resetSysHooks();
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.dbCode, kFileNotOpened) << s(r.text);
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("无法写入文件"))) << s(r.text);
    EXPECT_EQ(bytesOf(file), QByteArray("an older backup"));
    EXPECT_TRUE(parts(dir.path()).isEmpty());
}

TEST_P(MaintenanceFiles, ABackupThroughASymbolicLinkReplacesTheFileItLeadsTo)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("usb")));
    const QString real = dir.filePath(QStringLiteral("usb/备份.bak"));
    {
        QFile old(real);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older backup");
    }
    const QString link = dir.filePath(QStringLiteral("备份.bak"));
    // The target is relative, so it counts from the link's folder, not from the working directory.
    ASSERT_TRUE(QFile::link(QStringLiteral("usb/备份.bak"), link));
    const MaintenanceResult b = backupDatabase(tr(), link);
    ASSERT_TRUE(b.ok()) << s(b.text);
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays";
    EXPECT_NE(bytesOf(real), QByteArray("an older backup"));
    // A missing file would also differ from the old text, but has size 0; the old text itself is
    // 15 bytes.
    EXPECT_GT(QFileInfo(real).size(), 100);
    EXPECT_TRUE(parts(dir.path()).isEmpty());
    // A part file could be left beside the link or beside the real file, so both folders are
    // looked at.
    EXPECT_TRUE(parts(dir.filePath(QStringLiteral("usb"))).isEmpty());

    ASSERT_EQ(execute(tr(), QStringLiteral("UPDATE fb_xsxx SET name = ? WHERE bh = 1"), {QStringLiteral("改了")}), 0);
    ASSERT_EQ(tr().commit(), 0);
    const MaintenanceResult r = restoreDatabase(tr(), link);
    ASSERT_TRUE(r.ok()) << s(r.text);
    EXPECT_EQ(student(), QStringLiteral("张三"));
}

} // namespace

// Each test runs once per engine; isPg() picks the second moment of the replaced part file
// accordingly.
INSTANTIATE_TEST_SUITE_P(Engines, MaintenanceFiles, ::testing::Values(Transaction::Engine::SQLite, Transaction::Engine::PostgreSQL),
                         rt::test::engineName);
