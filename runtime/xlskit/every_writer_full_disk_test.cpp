// Every file the program writes, on a small disk that fills somewhere inside
// the file: print to file and 另存为 PDF of a roster of many distinct
// characters (its font subset one object far over 16 KB, written in one
// piece), every SaveAs type, the workbook, the profile (ini) and the
// registry file. At each free size the file is whole (read back by its own
// outside reader, or the same bytes as the file written where there is
// room) or it is not there: the older file is kept, the message says which
// disk is full, nothing is left beside it. These writers are in this area's
// test program because it is the one that links all of them.
#include "runtime/xlskit/every_writer_test_support.h"

TEST(EveryWriter, OnADiskThatFillsInsideTheFileWritesItWholeOrKeepsTheOlderOne)
{
    {
        rt::test::FullDisk probe;
        if (!probe.available())
            GTEST_SKIP() << s(probe.skipReason());
    }
    rt::test::resetPrintHooks();
    rt::test::setCapturePrinter(false);
    Roster roster;
    QTemporaryDir roomy;
    for (const Writer &w : writers(roster)) {
        SCOPED_TRACE(s(w.name));
        // The file where there is room: its size, and the bytes to compare.
        const QString reference = roomy.filePath(QStringLiteral("reference-") + QString::number(qHash(w.name)));
        {
            QFile f(reference);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(w.older) == w.older.size());
        }
        QString told;
        ASSERT_TRUE(w.write(reference, told)) << s(told);
        const QByteArray bytes = readAll(reference);
        const qint64 size = bytes.size();
        ASSERT_TRUE(w.whole(reference, bytes));
        if (w.name.contains(QStringLiteral("PDF")) || w.name.contains(QStringLiteral("打印")))
            ASSERT_GT(size, 64 * 1024) << "a font subset far over 16 KB";
        for (qint64 free : {qint64(0), qint64(4096), qint64(32 * 1024), size / 2, size - 1, size + 64 * 1024}) {
            SCOPED_TRACE("free " + std::to_string(free) + " of " + std::to_string(size));
            rt::test::FullDisk disk(int(size / 1024) + 256);
            ASSERT_TRUE(disk.available());
            const QString file = disk.path(QStringLiteral("名单 old.out"));
            ASSERT_TRUE(disk.put(QStringLiteral("名单 old.out"), w.older));
            disk.leave(free);
            const bool ok = w.write(file, told);
            if (ok) {
                EXPECT_TRUE(w.whole(file, bytes)) << QFileInfo(file).size() << " bytes";
            } else {
                EXPECT_EQ(readAll(file), w.older);
                // The writers that tell the user why: the full disk, by its folder.
                if (w.older == "an older file")
                    EXPECT_TRUE(told.contains(QStringLiteral("磁盘已满：文件夹 %1 所在的磁盘").arg(QFileInfo(file).path()))) << s(told);
            }
            if (free >= size + 32 * 1024)
                EXPECT_TRUE(ok) << s(told);
            EXPECT_EQ(filesIn(QFileInfo(file).path()), QStringList{QStringLiteral("名单 old.out")});
        }
    }
    rt::test::resetPrintHooks();
}

// The workbook is made in the temporary folder first: when that folder's
// disk is full the message says so, and the target's folder, which has room,
// is not blamed.
TEST(EveryWriter, AFullTemporaryFolderIsNamedAndNotTheTarget)
{
    rt::test::FullDisk disk;
    if (!disk.available())
        GTEST_SKIP() << s(disk.skipReason());
    Roster roster;
    QTemporaryDir roomy;
    const QString target = roomy.filePath(QStringLiteral("名单.xls"));
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(QFileInfo(disk.path(QStringLiteral("x"))).path()));
    disk.fill();
    rt::xls::ExportService svc;
    rt::xls::ExportOptions opt;
    opt.showProgress = false;
    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(1);
    const int r = svc.run(roster.dw, target, opt);
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);
    EXPECT_EQ(r, rt::xls::ExportService::Failed);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    const QString text = rt::test::messageBoxes().back().text;
    EXPECT_TRUE(text.contains(QStringLiteral("磁盘已满：临时文件夹 %1 所在的磁盘").arg(QFileInfo(disk.path(QStringLiteral("x"))).path())))
        << s(text);
    EXPECT_FALSE(text.contains(target)) << s(text);
    EXPECT_FALSE(QFileInfo::exists(target));
    rt::test::clearMessageBoxes();
}
