/*
 * Runs the file, path, desktop, screen and random functions of rt against real temporary folders,
 * steering what a test cannot control through the hooks in rt::test. Those hooks, the table of
 * open handles and the random engine are shared by the whole process, so FilesTest resets the
 * hooks after each test and the plain TEST cases reset theirs by hand. The desktop check takes two
 * tests: one starts this same program again under a virtual display, and an environment variable
 * tells the second that it is the child. Tests that need a special disk or display skip themselves
 * without it.
 */
#include "runtime/core/strings.h"
#include "runtime/sys/files.h"
#include "runtime/testing/full_disk.h"
#include "runtime/testing/sys_hooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Gives each test a new folder of its own. The hooks are reset in TearDown, which also runs when
// an ASSERT ends the test early.
struct FilesTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    void TearDown() override { rt::test::resetSysHooks(); }
};

// Bytes that show a lost, repeated or misplaced block. i * 7 alone would repeat every 256 bytes; i
// / 251 shifts the later rounds, so byte 0 is 0 but byte 256 is (1792 + 1) & 0xFF = 1.
QByteArray pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

TEST_F(FilesTest, StreamReadsComeInBlocksOf32765Bytes)
{
    const QByteArray data = pattern(70000);
    {
        // The inner scope closes the file, so all 70000 bytes are written out before the length is
        // asked for.
        QFile f(path("blob.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    EXPECT_TRUE(rt::fileExists(path("blob.bin")));
    EXPECT_EQ(rt::fileLength(path("blob.bin")), 70000);
    const int h = rt::fileOpen(path("blob.bin"), rt::StreamMode, rt::Read);
    ASSERT_GT(h, 0);
    QByteArray block, all;
    QList<long> counts;
    long n;
    // Stops at the first result that is not positive, which leaves n to tell the end of the file
    // (-100) from an error (-1).
    while ((n = rt::fileRead(h, block)) > 0) {
        counts << n;
        all += block;
    }
    EXPECT_EQ(n, -100);
    EXPECT_TRUE(block.isEmpty());
    // 2 * 32765 = 65530, which leaves 4470 bytes for the last block.
    EXPECT_EQ(counts, (QList<long>{32765, 32765, 4470}));
    EXPECT_EQ(all, data);
    EXPECT_EQ(rt::fileWrite(h, QByteArray("x")), -1);   // opened for reading
    EXPECT_EQ(rt::fileClose(h), 1);
    // The first close took the handle out of the table, so a second close and a later read both
    // find nothing.
    EXPECT_EQ(rt::fileClose(h), -1);
    EXPECT_EQ(rt::fileRead(h, block), -1);
}

TEST_F(FilesTest, WritesAppendInTheCodePageAndCreateTheFile)
{
    const QString log = path("error.log");
    const QString record = QStringLiteral(" 出错时间 : 2024年03月05日 17:08:09\r\n 操作人员 : admin\r\n ");
    for (int i = 0; i < 2; ++i) {
        const int h = rt::fileOpen(log, rt::StreamMode, rt::Write, rt::Append);
        ASSERT_GT(h, 0);
        // The answer counts encoded bytes, not characters of the QString; stream mode adds no line
        // end.
        EXPECT_EQ(rt::fileWrite(h, record), rt::len(record));
        EXPECT_EQ(rt::fileClose(h), 1);
    }
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, rt::toAnsi(record + record));
    EXPECT_TRUE(bytes.contains("\r\n  \xB3\xF6"));   // the second record starts after "CRLF blank" with a blank

    // Replace truncates at the open, so only the three new bytes remain of the two records.
    const int r = rt::fileOpen(log, rt::StreamMode, rt::Write, rt::Replace);
    EXPECT_EQ(rt::fileWrite(r, QByteArray("new")), 3);
    rt::fileClose(r);
    EXPECT_EQ(rt::fileLength(log), 3);

    EXPECT_EQ(rt::fileOpen(path("missing.txt"), rt::StreamMode, rt::Read), -1);
    // Opening for writing creates the file but not the folders above it.
    EXPECT_EQ(rt::fileOpen(path("no/dir/x.txt"), rt::StreamMode, rt::Write), -1);
    EXPECT_EQ(rt::fileLength(path("missing.txt")), -1);
    EXPECT_FALSE(rt::fileExists(dir.path()));   // a directory is no file
}

// An append that does not fit on the disk is taken back whole: the log keeps
// its earlier records and no part of the new one.
TEST_F(FilesTest, AnAppendOnAFullDiskLeavesNoPartOfTheRecord)
{
    rt::test::FullDisk disk;
    if (!disk.available())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const QByteArray first(1000, 'a');
    ASSERT_TRUE(disk.put("error.log", first));
    disk.fill();
    const int h = rt::fileOpen(disk.path("error.log"), rt::StreamMode, rt::Write, rt::Append);
    ASSERT_GT(h, 0);
    // Part of the record may still fit. If 3096 bytes went in, the file would end at 4096 and
    // fileWrite would cut it back to 4096 - 3096 = 1000, the length of the first record.
    EXPECT_EQ(rt::fileWrite(h, QByteArray(20000, 'b')), -1);
    rt::fileClose(h);
    QFile f(disk.path("error.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), first);
}

TEST_F(FilesTest, LineModeReadsLinesWithoutTheirEnds)
{
    {
        QFile f(path("menu.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rt::toAnsi(QStringLiteral("第一行\r\n\r\nlast")));
    }
    const int h = rt::fileOpen(path("menu.txt"), rt::LineMode, rt::Read);
    QString line;
    // The count is taken before decoding: three characters of two bytes each.
    EXPECT_EQ(rt::fileRead(h, line), 6);
    EXPECT_EQ(line, QStringLiteral("第一行"));
    // An empty line answers 0, which differs from the -100 at the end of the file, so a caller
    // must not stop at 0.
    EXPECT_EQ(rt::fileRead(h, line), 0);
    EXPECT_EQ(line, QString());
    // The last line has no line end and still comes back whole.
    EXPECT_EQ(rt::fileRead(h, line), 4);
    EXPECT_EQ(line, QStringLiteral("last"));
    EXPECT_EQ(rt::fileRead(h, line), -100);
    rt::fileClose(h);

    const int w = rt::fileOpen(path("out.txt"), rt::LineMode, rt::Write);
    EXPECT_EQ(rt::fileWrite(w, QStringLiteral("ab")), 4);   // with CRLF
    rt::fileClose(w);
    EXPECT_EQ(rt::fileLength(path("out.txt")), 4);
    EXPECT_TRUE(rt::fileDelete(path("out.txt")));
    // fileDelete answers false for a file that is already gone.
    EXPECT_FALSE(rt::fileDelete(path("out.txt")));
}

TEST_F(FilesTest, PlacesFollowTheInjectedPaths)
{
    // The slash added here must be gone again in programDir's answer.
    rt::test::setProgramDir(dir.path() + "/");
    rt::test::setDataDir(path("data"));
    EXPECT_EQ(rt::programDir(), dir.path());
    // With no ini file found in either place, iniFilePath still answers the program directory's
    // path.
    EXPECT_EQ(rt::iniFilePath(), dir.path() + "/varn.ini");
    EXPECT_EQ(rt::dataDir(), path("data"));
    // An injected file path wins over the one derived from the program or data folder.
    rt::test::setIniFile(path("other.ini"));
    rt::test::setErrorLog(path("other.log"));
    EXPECT_EQ(rt::iniFilePath(), path("other.ini"));
    EXPECT_EQ(rt::errorLogPath(), path("other.log"));
    rt::test::resetSysHooks();
    EXPECT_FALSE(rt::programDir().isEmpty());
    EXPECT_FALSE(rt::programDir().endsWith('/'));
}

// The school's data lives where no rebuild, reinstall or clean of the
// program's folder reaches it: the user's data folder. The error log goes
// there even when the program directory could take it.
TEST_F(FilesTest, TheDataFolderHoldsTheErrorLog)
{
    rt::test::setProgramDir(path("program"));
    // The program folder really exists, so the missing error.log at the end is not just due to a
    // missing folder.
    ASSERT_TRUE(QDir().mkpath(path("program")));
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    struct Case {
        const char *what;
        QByteArray xdg;
        QString folder;
    };
    // An empty xdg stands for an unset variable; the loop then removes it instead of setting it to
    // nothing.
    const Case cases[] = {
        {"XDG_DATA_HOME names it", path("xdg").toLocal8Bit(), path("xdg") + "/varn"},
        {"unset: ~/.local/share", QByteArray(), QDir::homePath() + "/.local/share/varn"},
        {"a relative XDG_DATA_HOME is ignored", "relative/data", QDir::homePath() + "/.local/share/varn"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.xdg.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(rt::dataDir().toStdString(), c.folder.toStdString());
    }
    // errorLogPath makes its folder, so the variable leads back into the temporary folder first;
    // otherwise the folder would be made in the user's home.
    qputenv("XDG_DATA_HOME", path("xdg").toLocal8Bit());
    // The log's folder is made when the log is asked for.
    EXPECT_EQ(rt::errorLogPath(), path("xdg") + "/varn/error.log");
    EXPECT_TRUE(QDir(path("xdg") + "/varn").exists());
    EXPECT_FALSE(QFile::exists(path("program") + "/error.log"));
    // A null value means the variable was not set at all, while an empty one was set and is put
    // back as such.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

TEST_F(FilesTest, DesktopOpensAreLoggedNotRun)
{
    rt::test::clearDesktopOpens();
    // The path is recorded before anything decides whether to open it, and the file need not
    // exist. The blank must not split it into two entries.
    rt::openWithDesktop(path("a b.xls"));
    EXPECT_EQ(rt::test::desktopOpens(), QStringList{path("a b.xls")});
}

// A desktop without any program to open files with: on a real display the
// file is not opened and the caller is told so, and nothing is written to
// the terminal (the caller tells the user in the program's own words).
// DesktopWithoutHandlers runs DesktopWithoutHandlersChild again under
// xvfb-run with a PATH that holds no launcher.
TEST(DesktopWithoutHandlersChild, OpenAnswersFalseQuietly)
{
    const QByteArray path = qgetenv("VARN_DESKTOP_CHILD_PATH");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only inside DesktopWithoutHandlers, under Xvfb";
    // PATH is replaced only here, inside the child, because xvfb-run needs the normal one to find
    // its own programs.
    qputenv("PATH", path);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("成绩 表.xls"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const bool opened = rt::openWithDesktop(file);
    // The parent reads this line from the child's output.
    std::fprintf(stdout, "opened=%d\n", opened ? 1 : 0);
    std::fflush(stdout);
    EXPECT_FALSE(opened);
}

TEST(DesktopWithoutHandlers, NoLauncherIsReportedToTheCallerNotOnTheTerminal)
{
    // Keeps the child from starting a further child if this test is ever run there.
    if (qEnvironmentVariableIsSet("VARN_DESKTOP_CHILD_PATH"))
        GTEST_SKIP() << "the open itself is DesktopWithoutHandlersChild";
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xvfb-run (scripts/install-deps installs them)";
    QTemporaryDir empty;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARN_DESKTOP_CHILD_PATH"), empty.path());
    // On the offscreen and minimal platforms openWithDesktop returns before it looks for a
    // launcher; xcb makes it search the PATH.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Some of these variables add desktop launchers to the search or name a browser, so the result
    // would depend on who runs the test.
    for (const char *var : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                            "BROWSER", "DEFAULT_BROWSER"})
        env.remove(QString::fromLatin1(var));
    child.setProcessEnvironment(env);
    child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
                          QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=DesktopWithoutHandlersChild.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QString err = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
    // A skipped child also exits with 0, so the exit code is not enough: the printed answer and
    // one passed test prove that the open was tried.
    EXPECT_TRUE(out.contains(QStringLiteral("opened=0")) && out.contains(QStringLiteral("[  PASSED  ] 1 test")))
        << out.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("launcher"))) << err.toStdString();
}

TEST(Environment, BeepsScreenAndName)
{
    rt::test::resetBeeps();
    rt::beep(2);
    // Zero returns before the count, so the total is 2 + 1 = 3.
    rt::beep(0);
    rt::beep(1);
    EXPECT_EQ(rt::test::beepCount(), 3);

    rt::test::setScreenSize(QSize(1024, 768));
    EXPECT_EQ(rt::screenWidth(), 1024);
    EXPECT_EQ(rt::screenHeight(), 768);
    rt::test::resetSysHooks();
    // Without the override the answer comes from the real screen, or is 0 when there is none.
    EXPECT_GE(rt::screenWidth(), 0);
    EXPECT_FALSE(rt::computerName().isEmpty());
}

TEST(Random, ASeedRepeatsItsSequenceAndValuesStayInRange)
{
    auto draw = [] {
        QList<long> v;
        for (int i = 0; i < 50; ++i)
            v << rt::rand(12);
        return v;
    };
    rt::test::setRandomSeed(20240901);
    const QList<long> first = draw();
    // A seed of 0 takes the injected seed while one is set, so the sequence starts over.
    rt::randomize(0);   // after login: the fixed seed, not the clock
    const QList<long> second = draw();
    // Setting the same number again restarts the sequence too, since rand watches the generation
    // of the seed and not its value.
    rt::test::setRandomSeed(20240901);
    EXPECT_EQ(draw(), first);
    EXPECT_EQ(second, first);
    for (long x : first) {
        EXPECT_GE(x, 1);
        EXPECT_LE(x, 12);
    }
    // A generator stuck on one value would pass the range checks above; this one catches it.
    EXPECT_GT(QSet<long>(first.begin(), first.end()).size(), 3);

    // A seed other than 0 wins over the injected one, which is still set here.
    rt::randomize(7);
    const QList<long> seven = draw();
    rt::randomize(7);
    EXPECT_EQ(draw(), seven);
    EXPECT_NE(seven, first);
    EXPECT_EQ(rt::rand(0), 0);
    EXPECT_EQ(rt::rand(1), 1);
    // There is no fixture to do this, and the seed would carry over into later tests.
    rt::test::clearRandomSeed();
}

} // namespace
