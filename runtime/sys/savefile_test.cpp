#include "runtime/sys/savefile.h"
#include "runtime/testing/full_disk.h"
#include "runtime/testing/sys_hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(SaveFile, WritesTheWholeFileAndReplacesTheOldOne)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("out.txt");
    ASSERT_TRUE(rt::saveFile(p, "old contents"));
    ASSERT_TRUE(rt::saveFile(p, "new"));
    EXPECT_EQ(readAll(p), "new");

    // Written through the device by another writer, as a PDF writer does.
    rt::SaveFile f(p);
    ASSERT_TRUE(f.open());
    f.device().write("through the device");
    EXPECT_TRUE(f.commit());
    EXPECT_EQ(readAll(p), "through the device");
}

TEST(SaveFile, ACancelledOrUnopenableWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("out.txt");
    ASSERT_TRUE(rt::saveFile(p, "old"));
    {
        rt::SaveFile f(p);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("half of the new"));
        f.cancel();
        EXPECT_FALSE(f.commit());
    }
    {
        rt::SaveFile f(p);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("never committed"));
    }
    EXPECT_EQ(readAll(p), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.txt"});   // no temporary file left

    QString error;
    EXPECT_FALSE(rt::saveFile(dir.filePath("no/such/dir/out.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

// A small file (smaller than the device's buffer) reaches the disk only at the
// final flush; on a full disk that flush fails, and the old file must stay.
TEST(SaveFile, OnAFullDiskTheOldFileSurvives)
{
    rt::test::FullDisk disk;
    if (!disk.available())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const QByteArray old(3000, 'o');
    ASSERT_TRUE(disk.put("report.txt", old));
    disk.fill();

    QString error;
    EXPECT_FALSE(rt::saveFile(disk.path("report.txt"), QByteArray(9000, 'n'), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(disk.path("report.txt")), old);

    // The same through the device, the way writers that stream into it work.
    rt::SaveFile f(disk.path("report.txt"));
    if (f.open()) {
        f.device().write(QByteArray(100, 'n'));
        EXPECT_FALSE(f.commit());
    }
    EXPECT_EQ(readAll(disk.path("report.txt")), old);
}

// The disk fills anywhere in the file: nothing left, a few blocks, half of
// what the file needs, just under it. The system takes part of a block and
// refuses the rest; Qt's device answers such a short count without an error,
// and a writer that streams into the device (as the PDF writer does) never
// looks at the count. Either the whole new file or the old one, nothing
// beside it, and a reason that names the full disk's folder.
TEST(SaveFile, ADiskThatFillsAnywhereLeavesTheWholeNewFileOrTheOldOne)
{
    QByteArray next(120 * 1024, 0);
    for (qsizetype i = 0; i < next.size(); ++i)
        next[i] = char('a' + i % 26);
    const QByteArray old(3000, 'o');
    struct Way {
        const char *name;
        bool (*write)(rt::SaveFile &, const QByteArray &);
    } ways[] = {
        {"one write", [](rt::SaveFile &f, const QByteArray &b) { return f.write(b); }},
        {"a stream of small pieces through the device",
         [](rt::SaveFile &f, const QByteArray &b) {
             for (qsizetype at = 0; at < b.size(); at += 100)
                 f.device().write(b.mid(at, 100));
             return true;
         }},
        {"one piece larger than Qt's buffer through the device",
         [](rt::SaveFile &f, const QByteArray &b) {
             f.device().write(b);
             return true;
         }},
    };
    for (const Way &way : ways) {
        for (qint64 free : {qint64(0), qint64(4096), qint64(32 * 1024), qint64(next.size() / 2), qint64(next.size() - 100),
                            qint64(next.size() + 16 * 1024)}) {
            SCOPED_TRACE(std::string(way.name) + ", free " + std::to_string(free));
            rt::test::FullDisk disk(512);
            if (!disk.available())
                GTEST_SKIP() << disk.skipReason().toStdString();
            ASSERT_TRUE(disk.put("report.txt", old));
            disk.leave(free);
            const bool fits = disk.free() >= next.size() + 4096;
            rt::SaveFile f(disk.path("report.txt"));
            const bool ok = f.open() && way.write(f, next) && f.commit();
            const QByteArray now = readAll(disk.path("report.txt"));
            if (ok) {
                EXPECT_EQ(now.size(), next.size());
                EXPECT_TRUE(now == next);
            } else {
                EXPECT_FALSE(fits) << f.errorString().toStdString();
                EXPECT_TRUE(now == old) << now.size() << " bytes";
                EXPECT_TRUE(f.diskFull()) << f.errorString().toStdString();
                EXPECT_TRUE(f.reason().startsWith(QStringLiteral("磁盘已满：文件夹 %1 所在的磁盘").arg(QFileInfo(disk.path("x")).path())))
                    << f.reason().toStdString();
            }
            EXPECT_TRUE(ok || !fits);
            QStringList left = QDir(QFileInfo(disk.path("x")).path()).entryList(QDir::Files | QDir::Hidden);
            left.removeAll(QStringLiteral(".filler"));
            EXPECT_EQ(left, QStringList{"report.txt"});
        }
    }
}

// What a name stands for: a folder is said to be one (not a missing
// folder, whatever errno the last call left); a symbolic link (to a USB or
// network disk) stays a link and the file it leads to gets the new
// contents, its permissions kept; a new file gets those of a new file.
TEST(SaveFile, AFolderIsSaidToBeOneAndALinkStaysALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("成绩"));
    errno = ENOENT;
    QString error;
    EXPECT_FALSE(rt::saveFile(dir.filePath("成绩"), "x", &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("这是一个文件夹"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("不存在"))) << error.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("成绩")).isDir());

    ASSERT_TRUE(QDir(dir.path()).mkdir("usb"));
    const QString real = dir.filePath("usb/report.txt");
    ASSERT_TRUE(rt::saveFile(real, "old"));
    ASSERT_TRUE(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::link("usb/report.txt", dir.filePath("report.txt")));
    ASSERT_TRUE(QFile::link("report.txt", dir.filePath("again.txt")));   // a link to a link
    ASSERT_TRUE(rt::saveFile(dir.filePath("again.txt"), "new", &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("again.txt")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath("report.txt")).isSymLink());
    EXPECT_EQ(readAll(real), "new");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0600));
    // A link whose file is not there yet: the file is made where it leads.
    ASSERT_TRUE(QFile::link("usb/later.txt", dir.filePath("later.txt")));
    ASSERT_TRUE(rt::saveFile(dir.filePath("later.txt"), "made"));
    EXPECT_TRUE(QFileInfo(dir.filePath("later.txt")).isSymLink());
    EXPECT_EQ(readAll(dir.filePath("usb/later.txt")), "made");
    EXPECT_EQ(QDir(dir.filePath("usb")).entryList(QDir::Files), (QStringList{"later.txt", "report.txt"}));

    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(rt::saveFile(dir.filePath("new.txt"), "x"));
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("new.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0666 & ~mask));
}

// Another program (a synchronising or scanning tool) deletes the temporary
// file between the last byte and the rename and writes one of its own under
// that name: that file is not renamed over the target, and not removed
// either. And a disk that fails to bring the file's blocks to it fails the
// write.
TEST(SaveFile, AFileAnotherProgramPutUnderTheTemporaryNameOrAFailedSyncIsRefused)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("out.txt");
    ASSERT_TRUE(rt::saveFile(p, "old"));
    QString planted;
    rt::test::setBeforeFileRename([&](const QString &from, const QString &to) {
        EXPECT_EQ(to, p);
        planted = from;
        QFile::remove(from);
        QFile f(from);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("other");
    });
    QString error;
    EXPECT_FALSE(rt::saveFile(p, "new", &error));
    rt::test::resetSysHooks();
    EXPECT_TRUE(error.contains(QStringLiteral("被另一个程序删除或替换"))) << error.toStdString();
    EXPECT_EQ(readAll(p), "old");
    EXPECT_EQ(readAll(planted), "other");

    const QString q = dir.filePath("synced.txt");
    ASSERT_TRUE(rt::saveFile(q, "old"));
    rt::test::setFsyncFailure(EIO);
    EXPECT_FALSE(rt::saveFile(q, "new", &error));
    rt::test::resetSysHooks();
    EXPECT_TRUE(error.startsWith(QStringLiteral("读写磁盘出错"))) << error.toStdString();
    EXPECT_EQ(readAll(q), "old");
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.removeAll(QFileInfo(planted).fileName());
    EXPECT_EQ(left, (QStringList{"out.txt", "synced.txt"}));
}

// A link another program points elsewhere while the file is written (a
// synchronising tool, an administrator moving a share): the write is
// refused, neither the file the link led to nor the one it leads to now is
// changed, and the link is left as the other program set it.
TEST(SaveFile, ALinkPointedElsewhereMidWriteIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("usb"));
    ASSERT_TRUE(rt::saveFile(dir.filePath("usb/report.txt"), "old"));
    ASSERT_TRUE(rt::saveFile(dir.filePath("usb/other.txt"), "other"));
    const QString link = dir.filePath("report.txt");
    ASSERT_TRUE(QFile::link("usb/report.txt", link));
    rt::test::setBeforeFileRename([&](const QString &, const QString &) {
        ASSERT_TRUE(QFile::remove(link));
        ASSERT_TRUE(QFile::link("usb/other.txt", link));
    });
    QString error;
    EXPECT_FALSE(rt::saveFile(link, "new", &error));
    rt::test::resetSysHooks();
    EXPECT_TRUE(error.contains(QStringLiteral("被另一个程序改为指向别的文件"))) << error.toStdString();
    EXPECT_EQ(readAll(dir.filePath("usb/report.txt")), "old");
    EXPECT_EQ(readAll(dir.filePath("usb/other.txt")), "other");
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), dir.filePath("usb/other.txt"));
    EXPECT_EQ(QDir(dir.filePath("usb")).entryList(QDir::Files), (QStringList{"other.txt", "report.txt"}));
}

} // namespace
