#include "runtime/sys/savefile.h"
#include "runtime/testing/full_disk.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

} // namespace
