// Every file the program writes, against what is already under the target's
// name and what happens around the write: a read-only file (the user's own,
// and another account's in a folder the user may write to), a pipe, a
// device, a file with a second name, a file of a group with extended
// attributes, a write killed part-way and the next save and start, and a
// hung program holding the settings file's lock. Each is refused with its
// reason and left as it was, or written whole with what the old file had;
// nothing of the program's own is left beside it, nothing of another's is
// removed.
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/partfile.h"
#include "runtime/sql/transaction.h"
#include "runtime/sys/changelock.h"
#include "runtime/sys/savefile.h"
#include "runtime/xlskit/every_writer_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <thread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The embedded database's backup, as the backup window makes it.
Writer backupWriter()
{
    Writer w;
    w.name = QStringLiteral("数据库备份 (SQLite)");
    w.write = [](const QString &path, QString &told) {
        const QString folder = QFileInfo(path).absolutePath() + QStringLiteral("/db");
        QDir().mkpath(folder);
        rt::Transaction tr;
        tr.DBMS = QStringLiteral("SQLite");
        tr.Database = folder + QStringLiteral("/varn.db");
        if (tr.connect() != 0) {
            told = tr.SQLErrText;
            return false;
        }
        const rt::sql::MaintenanceResult r = rt::sql::backupDatabase(tr, path);
        told = r.text;
        tr.disconnect();
        return r.ok();
    };
    w.whole = [](const QString &path, const QByteArray &) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
    };
    return w;
}

std::vector<Writer> allWriters(Roster &roster)
{
    std::vector<Writer> all = writers(roster);
    all.push_back(backupWriter());
    return all;
}

bool isSettings(const Writer &w) { return w.name.contains(QStringLiteral("ini")) || w.name.contains(QStringLiteral("注册表")); }
bool isBackup(const Writer &w) { return w.name.contains(QStringLiteral("备份")); }

// What a change of the settings or the registry file tells the user.
QString g_notice;

// Writes and takes the notice as what the user was told.
bool writeTold(const Writer &w, const QString &path, QString &told)
{
    g_notice.clear();
    const bool ok = w.write(path, told);
    if (told.isEmpty())
        told = g_notice;
    return ok;
}

// The files in dir besides the writers' own work folder.
QStringList filesOf(const QString &dir)
{
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.removeIf([](const QString &n) { return n.startsWith(QStringLiteral("reference")); });
    return left;
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The writer's file where nothing stands in its way: the bytes a whole file
// of it has (the outside readers of the others ignore them).
QByteArray referenceOf(const Writer &w, const QString &folder)
{
    const QString path = folder + QStringLiteral("/reference-") + QString::number(qHash(w.name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(w.older) != w.older.size())
        return {};
    f.close();
    QString told;
    g_notice.clear();
    EXPECT_TRUE(w.write(path, told)) << s(told) << s(g_notice);
    const QByteArray bytes = readAll(path);
    QFile::remove(path);
    return bytes;
}

bool chineseReason(const QString &told)
{
    for (const QChar c : told)
        if (c.unicode() >= 0x4e00 && c.unicode() < 0xa000)
            return true;
    return false;
}

// This test program again, as a program of its own running one of the
// children below; as another account when uid is given.
struct Child {
    QProcess p;
    Child(const QString &test, const QMap<QString, QString> &env, std::optional<uid_t> uid = {})
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (auto it = env.begin(); it != env.end(); ++it)
            e.insert(it.key(), it.value());
        QString program = QCoreApplication::applicationFilePath();
        QStringList args{QStringLiteral("--gtest_filter=EveryWriterChild.") + test};
        if (uid) {
            e.insert(QStringLiteral("HOME"), env.value(QStringLiteral("VARN_TEST_HOME")));
            e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            args = QStringList{QStringLiteral("--reuid=%1").arg(*uid), QStringLiteral("--regid=%1").arg(*uid),
                               QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
                + args;
            program = QStringLiteral("setpriv");
        }
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
    }
};

Writer writerNamed(std::vector<Writer> &all, const QString &name)
{
    for (const Writer &w : all)
        if (w.name == name)
            return w;
    ADD_FAILURE() << "no writer " << s(name);
    return {};
}

} // namespace

// ---- the other programs ------------------------------------------------------

// Writes each target named (one a line) with the writer named and prints
// "ok" or "refused" and what the user was told, one line each.
TEST(EveryWriterChild, Write)
{
    const QString name = qEnvironmentVariable("VARN_TEST_WRITER");
    if (name.isEmpty())
        GTEST_SKIP() << "only run by the tests below, as a program of its own";
    rt::ChangeLock::setNotice([](const QString &t) { g_notice = t; });
    Roster roster;
    std::vector<Writer> all = allWriters(roster);
    const Writer w = writerNamed(all, name);
    for (const QString &target : qEnvironmentVariable("VARN_TEST_TARGETS").split(u'\n', Qt::SkipEmptyParts)) {
        QString told;
        const bool ok = writeTold(w, target, told);
        std::printf("%s\t%s\n", ok ? "ok" : "refused", told.simplified().toUtf8().constData());
    }
    std::fflush(stdout);
}

// Writes the target and is killed (as by a power cut) when every byte is
// written and the file is about to take the target's place.
TEST(EveryWriterChild, KilledMidWrite)
{
    const QString name = qEnvironmentVariable("VARN_TEST_KILLED_WRITER");
    if (name.isEmpty())
        GTEST_SKIP() << "only run by the tests below, as a program of its own";
    Roster roster;
    std::vector<Writer> all = allWriters(roster);
    const Writer w = writerNamed(all, name);
    rt::test::setBeforeFileRename([](const QString &, const QString &) { ::raise(SIGKILL); });
    QString told;
    w.write(qEnvironmentVariable("VARN_TEST_TARGET"), told);
    ADD_FAILURE() << "the write ended without reaching its rename: " << s(told);
}

// Holds the change of a file and hangs.
TEST(EveryWriterChild, HangsHoldingTheChange)
{
    const QString file = qEnvironmentVariable("VARN_TEST_HELD");
    if (file.isEmpty())
        GTEST_SKIP() << "only run by the tests below, as a program of its own";
    const rt::ChangeLock lock(file);
    ASSERT_TRUE(lock.held());
    QFile mark(file + QStringLiteral(".holding"));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();
    std::this_thread::sleep_for(std::chrono::seconds(600));
}

// ---- the tests -------------------------------------------------------------

class EveryWriterTarget : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        rt::test::resetPrintHooks();
        rt::test::setCapturePrinter(false);
        rt::ChangeLock::setNotice([](const QString &t) { g_notice = t; });
    }
    void TearDown() override
    {
        rt::ChangeLock::setNotice({});
        rt::test::resetSysHooks();
        rt::test::resetPrintHooks();
    }

public:
    QString put(const QString &name, const QByteArray &data)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
        return path;
    }
    QTemporaryDir dir;
};

// What may not be replaced is refused with its reason in Chinese, and is
// left as it was: a read-only file (also for the administrator, whom the
// system would let write it), a pipe, a device, a file with a second name.
TEST_F(EveryWriterTarget, WhatMayNotBeReplacedIsRefusedWithItsReasonAndLeftAsItWas)
{
    Roster roster;
    struct Case {
        const char *what;
        const char *reason;   // in what the user is told
        std::function<QString(EveryWriterTarget &, const QString &name, const QByteArray &older)> make;
        std::function<void(const QString &path, const QByteArray &older)> unchanged;
    };
    auto sameFile = [](const QString &path, const QByteArray &older) { EXPECT_EQ(readAll(path), older); };
    const Case cases[] = {
        {"a read-only file", "只读",
         [](EveryWriterTarget &t, const QString &name, const QByteArray &older) {
             const QString p = t.put(name, older);
             ::chmod(QFile::encodeName(p).constData(), 0444);
             return p;
         },
         [&](const QString &path, const QByteArray &older) {
             sameFile(path, older);
             EXPECT_EQ(statOf(path).st_mode & 0777, mode_t(0444));
         }},
        {"a pipe", "管道",
         [](EveryWriterTarget &t, const QString &name, const QByteArray &) {
             const QString p = t.dir.filePath(name);
             EXPECT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0666), 0);
             return p;
         },
         [](const QString &path, const QByteArray &) { EXPECT_TRUE(S_ISFIFO(statOf(path).st_mode)); }},
        {"a device", "设备",
         [](EveryWriterTarget &t, const QString &name, const QByteArray &) {
             const QString p = t.dir.filePath(name);
             EXPECT_EQ(::mknod(QFile::encodeName(p).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);   // as /dev/null
             return p;
         },
         [](const QString &path, const QByteArray &) {
             EXPECT_TRUE(S_ISCHR(statOf(path).st_mode));
             EXPECT_EQ(statOf(path).st_rdev, makedev(1, 3));
         }},
        {"a file with a second name", "硬链接",
         [](EveryWriterTarget &t, const QString &name, const QByteArray &older) {
             const QString p = t.put(name, older);
             EXPECT_EQ(::link(QFile::encodeName(p).constData(), QFile::encodeName(p + QStringLiteral(" second")).constData()), 0);
             return p;
         },
         [&](const QString &path, const QByteArray &older) {
             sameFile(path, older);
             EXPECT_EQ(statOf(path).st_nlink, nlink_t(2));
             EXPECT_EQ(statOf(path).st_ino, statOf(path + QStringLiteral(" second")).st_ino);
         }},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "a device is made by root only";
    for (const Writer &w : allWriters(roster)) {
        SCOPED_TRACE(s(w.name));
        int n = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const QString name = QStringLiteral("名单 %1.out").arg(++n);
            const QString path = c.make(*this, name, w.older);
            const QStringList before = filesOf(dir.path());
            QString told;
            EXPECT_FALSE(writeTold(w, path, told));
            EXPECT_TRUE(told.contains(QString::fromUtf8(c.reason))) << s(told);
            EXPECT_TRUE(chineseReason(told)) << s(told);
            c.unchanged(path, w.older);
            EXPECT_EQ(filesOf(dir.path()), before);
        }
        for (const QString &f : filesOf(dir.path())) {
            ::chmod(QFile::encodeName(dir.filePath(f)).constData(), 0644);
            QFile::remove(dir.filePath(f));
        }
    }
}

// Another account's file in a folder the user may write to: read-only, it
// is refused; writable, it is refused too, since the new file would be the
// user's and no longer the other account's. A file of a group the user is
// in is written whole and keeps its group, mode and extended attributes.
TEST_F(EveryWriterTarget, AnotherAccountsFileIsRefusedAndAGroupsFileKeepsWhatItHas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another account is taken by root only";
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t other = nobody->pw_uid;
    const group *g = ::getgrnam("nogroup");
    const gid_t group = g ? g->gr_gid : nobody->pw_gid;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);   // writable by all, not sticky
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), other, group), 0);
    Roster roster;
    for (const Writer &w : allWriters(roster)) {
        SCOPED_TRACE(s(w.name));
        const QString readOnly = put(QStringLiteral("只读 %1.out").arg(qHash(w.name)), w.older);
        const QString writable = put(QStringLiteral("可写 %1.out").arg(qHash(w.name)), w.older);
        ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(writable).constData(), 0666), 0);
        const QStringList before = filesOf(dir.path());
        Child child(QStringLiteral("Write"),
                    {{QStringLiteral("VARN_TEST_WRITER"), w.name},
                     {QStringLiteral("VARN_TEST_TARGETS"), readOnly + u'\n' + writable},
                     {QStringLiteral("VARN_TEST_HOME"), home}},
                    other);
        ASSERT_TRUE(child.p.waitForFinished(300000));
        const QString out = QString::fromUtf8(child.p.readAll());
        ASSERT_EQ(child.p.exitCode(), 0) << s(out);
        QStringList lines;
        for (const QString &l : out.split(u'\n'))
            if (l.startsWith(QStringLiteral("ok\t")) || l.startsWith(QStringLiteral("refused\t")))
                lines << l;
        ASSERT_EQ(lines.size(), 2) << s(out);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("refused\t"))) << s(lines[0]);
        EXPECT_TRUE(lines[0].contains(QStringLiteral("只读"))) << s(lines[0]);
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("refused\t"))) << s(lines[1]);
        EXPECT_TRUE(lines[1].contains(QStringLiteral("属于账户 root"))) << s(lines[1]);
        for (const QString &p : {readOnly, writable}) {
            EXPECT_EQ(readAll(p), w.older);
            EXPECT_EQ(statOf(p).st_uid, uid_t(0));
        }
        EXPECT_EQ(filesOf(dir.path()), before);

        // A group's file with an attribute of its own.
        const QString shared = put(QStringLiteral("组 %1.out").arg(qHash(w.name)), w.older);
        ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 0, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0640), 0);
        ASSERT_EQ(::setxattr(QFile::encodeName(shared).constData(), "user.school", "东城", 6, 0), 0);
        QString told;
        ASSERT_TRUE(writeTold(w, shared, told)) << s(told);
        EXPECT_TRUE(w.whole(shared, referenceOf(w, dir.path())));
        const struct stat st = statOf(shared);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
        char value[16] = {};
        EXPECT_EQ(::getxattr(QFile::encodeName(shared).constData(), "user.school", value, sizeof value), 6);
        EXPECT_EQ(QByteArray(value), QByteArray("东城"));
        EXPECT_LT(::getxattr(QFile::encodeName(shared).constData(), "user.varn.own", value, sizeof value), 0)
            << "the program's mark does not stay on the file";
        for (const QString &f : {readOnly, writable, shared}) {
            ::chmod(QFile::encodeName(f).constData(), 0644);
            QFile::remove(f);
        }
    }
}

// A write killed when its file is written whole but has not yet taken the
// target's place (SIGKILL, a crash, a power cut) leaves that file. The next
// save of the same target removes it, and the start removes what is left
// beside the program's own files; a file of the same kind of name that the
// program did not make stays.
TEST_F(EveryWriterTarget, WhatAKilledWriteLeftGoesAtTheNextSaveAndStartAndNothingElse)
{
    Roster roster;
    for (const Writer &w : allWriters(roster)) {
        SCOPED_TRACE(s(w.name));
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("名单.out"));
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(w.older) == w.older.size());
        }
        // Names of the program's kind that another program (or the user) chose.
        const QStringList others = {QStringLiteral("名单.out.Notes1"), QStringLiteral("名单.out.Notes1.part"),
                                    QStringLiteral("名单.out.a1b2c3")};
        for (const QString &o : others) {
            QFile f(folder.filePath(o));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("another program's") == 17);
        }
        auto kill = [&] {
            Child child(QStringLiteral("KilledMidWrite"), {{QStringLiteral("VARN_TEST_KILLED_WRITER"), w.name},
                                                          {QStringLiteral("VARN_TEST_TARGET"), target}});
            ASSERT_TRUE(child.p.waitForFinished(300000));
            ASSERT_EQ(child.p.exitStatus(), QProcess::CrashExit) << s(QString::fromUtf8(child.p.readAll()));
        };
        // (the lock of a change of the settings killed part-way is another
        // program's as long as that program could be alive: it is looked at
        // apart)
        const QString lock = QStringLiteral("名单.out.lock");
        auto leftovers = [&] {
            QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
            left.removeAll(QStringLiteral("名单.out"));
            left.removeAll(lock);
            for (const QString &o : others)
                left.removeAll(o);
            return left;
        };
        kill();
        ASSERT_EQ(leftovers().size(), 1) << s(leftovers().join(u' '));
        EXPECT_EQ(readAll(target), w.older);

        // The next save.
        QString told;
        ASSERT_TRUE(writeTold(w, target, told)) << s(told);
        EXPECT_TRUE(w.whole(target, referenceOf(w, dir.path())));
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_FALSE(QFile::exists(folder.filePath(lock)));

        // Killed again; then the start, for the files it knows.
        kill();
        ASSERT_EQ(leftovers().size(), 1);
        if (isSettings(w)) {
            rt::removeSaveLeftovers(target);
            rt::ChangeLock::removeLeftover(target);
            EXPECT_FALSE(QFile::exists(folder.filePath(lock)));
        } else if (isBackup(w)) {
            rt::sql::PartFile::removeLeftovers(target);
        } else {
            rt::removeSaveLeftovers(target);   // as the next save does first
        }
        EXPECT_EQ(leftovers(), QStringList());
        for (const QString &o : others)
            EXPECT_EQ(readAll(folder.filePath(o)), QByteArray("another program's")) << s(o);
    }
}

// A program that holds the change of the settings or the registry file and
// hangs: the change waits only for the bound, then says which program holds
// the file and what to do, and the file stays as it was. Once that program
// is gone the change is made at once.
TEST_F(EveryWriterTarget, AHungHolderOfTheSettingsLockIsNamedAfterTheBound)
{
    Roster roster;
    rt::test::setChangeLockBound(2000);
    for (const Writer &w : allWriters(roster)) {
        if (!isSettings(w))
            continue;
        SCOPED_TRACE(s(w.name));
        const QString target = put(QStringLiteral("varn %1.ini").arg(qHash(w.name)), w.older);
        Child holder(QStringLiteral("HangsHoldingTheChange"), {{QStringLiteral("VARN_TEST_HELD"), target}});
        while (!QFile::exists(target + QStringLiteral(".holding")) && holder.p.state() != QProcess::NotRunning)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(QFile::exists(target + QStringLiteral(".holding"))) << s(QString::fromUtf8(holder.p.readAll()));
        QElapsedTimer took;
        took.start();
        QString told;
        EXPECT_FALSE(writeTold(w, target, told));
        EXPECT_GE(took.elapsed(), 2000 - 50);
        EXPECT_TRUE(told.contains(QStringLiteral("进程号 %1").arg(holder.p.processId()))) << s(told);
        EXPECT_TRUE(told.contains(QStringLiteral("请关闭那个程序"))) << s(told);
        EXPECT_EQ(readAll(target), w.older);
        holder.p.kill();
        ASSERT_TRUE(holder.p.waitForFinished(60000));
        ASSERT_TRUE(writeTold(w, target, told)) << s(told);
        EXPECT_TRUE(w.whole(target, referenceOf(w, dir.path())));
    }
}
