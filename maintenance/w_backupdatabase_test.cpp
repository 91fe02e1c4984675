// The backup window: who may use it, the file dialog, the question, an
// empty name, a backup that lands in the chosen file (on the embedded
// database and on PostgreSQL), a path that cannot be written, and the
// second button doing the same checked backup.
#include "maintenance/w_backupdatabase.h"

#include "maintenance/maintenance_test_support.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/testing/full_disk.h"
#include "runtime/testing/sql_hooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <sys/stat.h>

namespace {

using maintenancetest::WindowTest;
using Engine = rt::Transaction::Engine;

// Has to match the window's question character for character, ASCII commas included, because the
// tests compare whole texts.
const QString kQuestion = QStringLiteral("数据库备份可能需要很长时间,会暂时停止您的前台软件运行,确认继续吗?");

// The parameter is the database engine, so each TEST_P of this class runs once per engine. Every
// test gets its own folder, which QTemporaryDir removes with the fixture.
class BackupWindow : public WindowTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also skips the body, so a machine without the server reports these
        // tests as skipped instead of failed.
        if (!prepare(GetParam()))
            GTEST_SKIP() << "no PostgreSQL server for the tests (.ci/run starts one)";
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
};

// A full disk is said as such, not as a wrong path, and an older backup
// of the same name stays as it was.
TEST_P(BackupWindow, AFullDiskIsSaidAsSuch)
{
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older backup" : "a new file");
        rt::test::FullDisk disk;
        if (!disk.available())
            GTEST_SKIP() << disk.skipReason().toStdString();
        if (older) {
            // The older backup has to be put there before the disk is filled, as there would be no
            // room for it afterwards.
            ASSERT_TRUE(disk.put(QStringLiteral("varn.BAK"), "an older backup"));
        }
        disk.fill();
        rt::test::clearMessageBoxes();
        run<w_backupdatabase>(QStringLiteral("w_backupdatabase"), [&](w_backupdatabase *w) {
            w->sle_file->setText(disk.path(QStringLiteral("varn.BAK")));
            // The answers are queued before the click because the click returns only after the
            // backup is over: the first is for the question, the second for the failure report.
            rt::test::answerMessageBox(1);
            rt::test::answerMessageBox(1);
            rt::test::click(w->cb_ok);
        });
        // Fatal on purpose: the next line reads element 1, which does not exist if only the
        // question was shown.
        ASSERT_EQ(boxTexts().size(), 2);
        EXPECT_TRUE(boxTexts()[1].startsWith(QStringLiteral("3202:磁盘已满"))) << boxTexts()[1].toStdString();
        QFile f(disk.path(QStringLiteral("varn.BAK")));
        if (older) {
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("an older backup"));
        } else {
            EXPECT_FALSE(f.exists());
        }
        // The whole folder is listed, so a temporary file left under some other name is found too.
        EXPECT_EQ(QDir(QFileInfo(f).path()).entryList(QDir::Files), older ? QStringList{QStringLiteral("varn.BAK")} : QStringList{})
            << "no partial file";
        EXPECT_TRUE(sqlca.isConnected());
    }
}

TEST_P(BackupWindow, ABackupLandsInTheChosenFileAndTheWindowCloses)
{
    // The name holds Chinese characters and a blank, so it also proves that the path reaches both
    // engines without being split or recoded.
    const QString file = dir.filePath(QStringLiteral("学校 备份.BAK"));
    const bool open = run<w_backupdatabase>(QStringLiteral("w_backupdatabase"), [&](w_backupdatabase *w) {
        EXPECT_TRUE(w->sle_file->isVisible());
        EXPECT_FALSE(w->st_3->isVisible());
        // Queued before the click, since the dialog is opened and answered while the click is
        // being handled.
        rt::test::answerFileDialog(file);
        rt::test::click(w->cb_brow);
        EXPECT_EQ(w->sle_file->text(), file);
        rt::test::answerMessageBox(1);   // the question
        rt::test::answerMessageBox(1);   // the success
        rt::test::click(w->cb_ok);
    });
    EXPECT_FALSE(open);
    ASSERT_EQ(rt::test::messageBoxes().size(), 2u);
    const auto &q = rt::test::messageBoxes()[0];
    EXPECT_EQ(q.title, QStringLiteral("Morvel软件"));
    EXPECT_EQ(q.text, kQuestion);
    EXPECT_EQ(q.buttons, int(rt::YesNo));
    // The test itself answers 1, so only this line shows that Enter alone would mean No.
    EXPECT_EQ(q.defaultButton, 2);
    EXPECT_EQ(rt::test::messageBoxes()[1].text, QStringLiteral("恭喜：数据库备份成功！"));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_GT(QFileInfo(file).size(), 0);
    const auto &d = rt::test::fileDialogs();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].save);
    EXPECT_EQ(d[0].title, QStringLiteral("保存文件"));
    EXPECT_EQ(d[0].ext, QStringLiteral("BAK"));
    EXPECT_EQ(d[0].filter, QStringLiteral("数据库备份文件(*.BAK),*.BAK,所有文件(*.*),*.*"));
    EXPECT_TRUE(sqlca.isConnected());
}

TEST_P(BackupWindow, APathThatCannotBeWrittenIsReportedAndTheWindowCloses)
{
    // The file name is fine, but none of the three folders exists in the temporary folder. That
    // makes it a wrong path, reported with the fixed words.
    const QString file = dir.filePath(QStringLiteral("no/such/folder/x.bak"));
    const bool open = run<w_backupdatabase>(QStringLiteral("w_backupdatabase"), [&](w_backupdatabase *w) {
        w->sle_file->setText(file);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_ok);
    });
    EXPECT_FALSE(open);
    EXPECT_EQ(boxTexts(), (QStringList{kQuestion, QStringLiteral("不正确的路径,重新输入文件名！")}));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(sqlca.isConnected());
}

// Each failure of a backup is shown as it is: the fixed words of a wrong
// path only where the path is wrong (no such folder), the runtime's own
// reason wherever the path is right (a read-only disk or file, a pipe, the
// part file replaced or the link pointed elsewhere by another program, a
// backup that does not read back). The older backup stays as it was.
TEST_P(BackupWindow, EachFailureIsShownWithTheRuntimesReason)
{
    const bool embedded = GetParam() == Engine::SQLite;
    // One row per kind of failure. `prepare` sets the scene and returns the path to type;
    // `wrongPath` tells whether the fixed words or the runtime's text must appear in the box.
    struct Case {
        const char *what;
        std::function<QString()> prepare;   // the file named
        bool wrongPath;
        const char *said;                  // in the runtime's text
        bool embeddedOnly = false;
    };
    rt::test::FullDisk disk;
    // Writes a file of 15 bytes, the length of "an older backup", and returns its full path. The
    // comparison with 15 also catches a short write.
    auto older = [this](const QString &name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write("an older backup") == 15);
        return f.fileName();
    };
    const Case cases[] = {
        {"no such folder", [this] { return dir.filePath(QStringLiteral("no/such/folder/x.bak")); }, true, ""},
        {"a read-only disk",
         [&disk] {
             // The file must be stored before the disk turns read-only; the other way round the
             // put itself would fail.
             EXPECT_TRUE(disk.put(QStringLiteral("x.bak"), "an older backup"));
             EXPECT_TRUE(disk.makeReadOnly());
             return disk.path(QStringLiteral("x.bak"));
         },
         false, "只读"},
        {"a read-only file",
         [&] {
             // Only the file loses its write permission while the folder stays writable. A rename
             // over the file would therefore not be stopped by its mode, and the refusal has to
             // come from looking at the file.
             const QString f = older(QStringLiteral("ro.bak"));
             ::chmod(QFile::encodeName(f).constData(), 0444);
             return f;
         },
         false, "只读"},
        {"a pipe",
         [this] {
             const QString f = dir.filePath(QStringLiteral("pipe.bak"));
             // Opening a pipe for writing normally waits for a reader, and there is none here. A
             // backup that opened the path without looking at its kind first could hang the test.
             EXPECT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0666), 0);
             return f;
         },
         false, "管道"},
        {"the part file replaced by another program",
         [&] {
             const QString f = older(QStringLiteral("replaced.bak"));
             // The hook runs between the writing and the rename. It puts a different file under
             // the same name as the part file, so a check by name alone would notice nothing and
             // would move the foreign content over the older backup.
             rt::test::setBeforeFileRename([](const QString &from, const QString &) {
                 QFile::remove(from);
                 QFile other(from);
                 EXPECT_TRUE(other.open(QIODevice::WriteOnly));
                 other.write("another program's");
             });
             return f;
         },
         false, "被另一个程序删除或替换"},
        {"the link pointed elsewhere",
         [&] {
             older(QStringLiteral("real.bak"));
             older(QStringLiteral("elsewhere.bak"));
             const QString link = dir.filePath(QStringLiteral("link.bak"));
             EXPECT_TRUE(QFile::link(dir.filePath(QStringLiteral("real.bak")), link));
             // The link still leads to real.bak while the backup is written and to elsewhere.bak
             // when the rename is due. The hook runs after `prepare` has returned, so `link` is
             // captured by value; a reference would dangle.
             rt::test::setBeforeFileRename([link, this](const QString &, const QString &) {
                 QFile::remove(link);
                 QFile::link(dir.filePath(QStringLiteral("elsewhere.bak")), link);
             });
             return link;
         },
         false, "指向别的文件"},
        {"a backup that does not read back",
         [&] {
             const QString f = older(QStringLiteral("unreadable.bak"));
             // Damages the part file just before the backup is read back. The first 100 bytes, the
             // header of a SQLite database, stay intact and the rest becomes 0xff; of a file of
             // 8192 bytes, 8092 are overwritten. The file still looks like a database, and only
             // reading its pages shows the damage.
             rt::test::beforeSql(QStringLiteral("PRAGMA quick_check"), 1, [this] {
                 for (const QString &part : QDir(dir.path()).entryList({QStringLiteral("unreadable.bak.*.part")}, QDir::Files)) {
                     QFile p(dir.filePath(part));
                     ASSERT_TRUE(p.open(QIODevice::ReadWrite));
                     p.seek(100);
                     p.write(QByteArray(int(p.size() - 100), '\xff'));
                 }
             });
             return f;
         },
         false, "读不出数据库", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.embeddedOnly && !embedded)
            continue;
        // Only this case needs the special disk. Passing over it keeps the others running where no
        // such disk can be made, which GTEST_SKIP would not.
        if (QByteArray(c.what) == "a read-only disk" && !disk.available())
            continue;
        // Called here and not while the table is built, because the hooks are shared: each case
        // must set its own just before its window runs.
        const QString file = c.prepare();
        // Taken through the link if there is one, as QFileInfo follows links. The test for a
        // regular file keeps the pipe from being opened for reading, which would wait for a
        // writer; the pipe and the missing file give an empty array.
        const QByteArray before = QFileInfo(file).isFile() ? [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }() : QByteArray();
        rt::test::clearMessageBoxes();
        run<w_backupdatabase>(QStringLiteral("w_backupdatabase"), [&](w_backupdatabase *w) {
            w->sle_file->setText(file);
            rt::test::answerMessageBox(1);
            rt::test::answerMessageBox(1);
            rt::test::click(w->cb_ok);
        });
        // The hooks go before the results are examined, so that neither these checks nor the next
        // case sets them off.
        rt::test::resetSysHooks();
        rt::test::resetSqlHooks();
        ASSERT_EQ(boxTexts().size(), 2) << boxTexts().join(u'|').toStdString();
        // Still the text of the failed backup, because the test has sent no statement through
        // sqlca since.
        const QString runtime = sqlca.SQLErrText;
        EXPECT_TRUE(runtime.contains(QString::fromUtf8(c.said))) << runtime.toStdString();
        // Where the path is right the box must hold the runtime's text and nothing else; merely
        // containing it is not enough.
        EXPECT_EQ(boxTexts()[1], c.wrongPath ? QStringLiteral("不正确的路径,重新输入文件名！") : runtime);
        if (QFileInfo(file).isFile()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // For the moved link this reads elsewhere.bak, whereas `before` came from real.bak.
            // Both were written with the same content, so equality shows that the new target was
            // not overwritten.
            EXPECT_EQ(f.readAll(), before);
        }
        // Nothing of the program's own is left; the other program's file stays.
        for (const QString &part : QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files)) {
            // The file planted by the replacing case stays in the shared folder during the later
            // cases, so the content is compared instead of expecting no part file at all.
            QFile f(dir.filePath(part));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("another program's")) << part.toStdString();
        }
        EXPECT_TRUE(sqlca.isConnected());
    }
}

// The generator turns the engine into the last part of the test name, so a failure tells which
// engine it came from.
INSTANTIATE_TEST_SUITE_P(Engines, BackupWindow, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto &info) { return info.param == Engine::PostgreSQL ? "PostgreSQL" : "SQLite"; });

// For tests of the window's own behaviour, which need no run per engine.
class BackupWindowEmbedded : public WindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
};

TEST_F(BackupWindowEmbedded, NoAnEmptyNameAndACancelledDialogChangeNothing)
{
    const bool open = run<w_backupdatabase>(QStringLiteral("w_backupdatabase"), [&](w_backupdatabase *w) {
        // An empty name is refused before the question.
        rt::test::answerMessageBox(1);
        // The first queued answer goes to the box about the empty name. The question must not
        // appear here, or the list of texts at the end would hold one entry more.
        rt::test::click(w->cb_ok);
        // A cancelled dialog keeps the name typed.
        w->sle_file->setText(dir.filePath(QStringLiteral("a.bak")));
        rt::test::cancelFileDialog();
        rt::test::click(w->cb_brow);
        EXPECT_EQ(w->sle_file->text(), dir.filePath(QStringLiteral("a.bak")));
        // No to the question.
        rt::test::answerMessageBox(2);
        // The file row is swapped for the progress text only after a Yes, so after a No the field
        // is still visible and keeps its name.
        rt::test::click(w->cb_ok);
        EXPECT_TRUE(w->isOpen());
        EXPECT_TRUE(w->sle_file->isVisible());
        EXPECT_FALSE(w->st_3->isVisible());
        EXPECT_EQ(w->sle_file->text(), dir.filePath(QStringLiteral("a.bak")));
    });
    // run() returned true because the window was still open when the callback ended, unlike in the
    // tests where a backup was made.
    EXPECT_TRUE(open);
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("请输入备份文件名!!!"), kQuestion}));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.bak"))));
}

// A path typed longer than the box shows (200 characters) is taken whole,
// the text scrolling, and the backup is written to that file.
TEST_F(BackupWindowEmbedded, ATypedPathLongerThanTheBoxIsTheFileWritten)
{
    QString file = dir.filePath(QStringLiteral("学校备份-"));
    // Fills the name up to 200 characters: if folder and prefix take 40, then 200 - 40 - 4 = 156
    // times x are added, and the extension brings the last 4.
    file += QString(200 - file.size() - 4, QLatin1Char('x')) + QStringLiteral(".BAK");
    ASSERT_EQ(file.size(), 200);
    run<w_backupdatabase>(QStringLiteral("w_backupdatabase"), [&](w_backupdatabase *w) {
        rt::test::resetBeeps();
        // Typed key by key, because setText would not show whether the field refuses input once
        // its visible width is full. No beep means that no key was turned down.
        rt::test::type(w->sle_file, file);
        EXPECT_EQ(w->sle_file->text(), file);
        EXPECT_EQ(rt::test::beepCount(), 0);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_ok);
    });
    EXPECT_EQ(boxTexts(), (QStringList{kQuestion, QStringLiteral("恭喜：数据库备份成功！")}));
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(BackupWindowEmbedded, TheSecondButtonMakesTheSameCheckedBackup)
{
    const QString file = dir.filePath(QStringLiteral("b.bak"));
    run<w_backupdatabase>(QStringLiteral("w_backupdatabase"), [&](w_backupdatabase *w) {
        // The caption is fixed here together with the behaviour, so a change to either is noticed.
        EXPECT_EQ(w->cb_1->text(), QStringLiteral("none"));
        w->sle_file->setText(file);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_1);
    });
    EXPECT_EQ(boxTexts(), (QStringList{kQuestion, QStringLiteral("恭喜：数据库备份成功！")}));
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(BackupWindowEmbedded, OnlyTheSuperUserAndTheSystemManagerMayBackUp)
{
    // The empty role stands for a user whose status is not set; it must be refused like a named
    // role without the right.
    for (const QString &role : {QStringLiteral("一般用户"), QStringLiteral("普通操作员"), QString()}) {
        gs_userstatus = role;
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(1);
        bool reached = false;
        // The callback must not be reached: the window closes itself in its open event, before the
        // test could use it.
        rt::test::onOpen(QStringLiteral("w_backupdatabase"), [&](rt::Window *) { reached = true; });
        rt::open(QStringLiteral("w_backupdatabase"));
        // The callback refers to `reached`, which ends with this round of the loop, so it must not
        // stay registered.
        rt::test::clearOnOpen();
        EXPECT_FALSE(reached) << role.toStdString();
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("对不起，您没有备份数据库的权限!!!")});
    }
    // The same steps succeed once the role is kManager, which shows that the refusals above came
    // from the role alone.
    gs_userstatus = maintenancetest::kManager;
    const QString file = dir.filePath(QStringLiteral("m.bak"));
    run<w_backupdatabase>(QStringLiteral("w_backupdatabase"), [&](w_backupdatabase *w) {
        w->sle_file->setText(file);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_ok);
    });
    EXPECT_TRUE(QFile::exists(file));
}

} // namespace

// While a backup on the server waits (here for another workstation's lock)
// the window's events run: its progress text counts the seconds, and 取消
// cancels the backup. The client program's session on the server ends (the
// other workstation still holds its lock), the window says so and closes,
// and no file is written.
class BackupWindowServer : public WindowTest {
protected:
    void SetUp() override
    {
        if (!prepare(Engine::PostgreSQL))
            GTEST_SKIP() << "no PostgreSQL server for the tests (.ci/run starts one)";
    }
    void TearDown() override
    {
        // The bounds are set through a free function and would outlive this fixture. TearDown also
        // runs after a fatal assertion, so later tests get them back in any case.
        rt::test::setMaintenanceBounds(0, 0);
        WindowTest::TearDown();
    }
};

TEST_F(BackupWindowServer, CancelEndsARunningBackup)
{
        QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("varn.bak"));
    rt::Transaction &other = db->transaction();
    // ACCESS EXCLUSIVE conflicts even with the lock that a plain read takes, so the backup has to
    // wait at this table. The lock lasts until this transaction ends, at the rollback near the end
    // of the test.
    ASSERT_TRUE(other.execImmediate(QStringLiteral("LOCK TABLE fb_xsxx IN ACCESS EXCLUSIVE MODE"))) << other.SQLErrText.toStdString();
    rt::test::setMaintenanceBounds(60000, 60000);
    // The process id narrows the match to this test run: with pid 4711 the pattern is "varn backup
    // 4711-%", where the last % is the wildcard of LIKE. Backups of other processes on the same
    // server are not counted.
    const QString ours = QStringLiteral("varn backup %1-%").arg(QCoreApplication::applicationPid());
    // Counts the lock requests of the backup's session that are not granted yet; 1 means that it
    // is really waiting.
    const QString waiting = QStringLiteral("SELECT count(*) FROM pg_stat_activity a JOIN pg_locks l ON l.pid = a.pid "
                                           "WHERE a.application_name LIKE '%1' AND NOT l.granted").arg(ours);
    w_backupdatabase *window = nullptr;
    QString progress;
    QTimer look;
    // Runs from the event loop while the click on cb_ok is still being handled. It acts once only:
    // after the click on cb_cancel `progress` is no longer empty.
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!window || !progress.isEmpty() || !window->st_3->text().contains(QStringLiteral("已用")))
            return;
        // Cancelling earlier could hit a backup that has not reached the lock, and the test would
        // then not prove that a blocked one can be ended.
        if (query(waiting) != QLatin1String("1"))
            return;
        // Read before the click, because the cancel ends the backup and with it the progress text.
        progress = window->st_3->text();
        rt::test::click(window->cb_cancel);
    });
    // Started before the window runs, as the callback below does not get past its click until the
    // backup has ended.
    look.start(100);
    const bool open = run<w_backupdatabase>(QStringLiteral("w_backupdatabase"), [&](w_backupdatabase *w) {
        window = w;
        w->sle_file->setText(file);
        rt::test::answerMessageBox(1);   // the question
        rt::test::answerMessageBox(1);   // the cancel
        rt::test::click(w->cb_ok);
    });
    look.stop();
    EXPECT_FALSE(open);
    EXPECT_TRUE(progress.startsWith(QStringLiteral("正在备份数据库，请稍候....（已用 "))) << progress.toStdString();
    const QStringList boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("已取消备份"))) << boxes[1].toStdString();
    // Has to be asked before `other` rolls back. Once the lock is free a session that ignored the
    // cancel could finish by itself, and the count would prove nothing.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE '%1'").arg(ours)),
              QStringLiteral("0"))
        << "the backup's session ended while the other workstation holds its lock";
    EXPECT_FALSE(QFile::exists(file));
    // Listing the whole folder also rules out a part file left by the cancelled backup.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(other.rollback(), 0);
    EXPECT_TRUE(sqlca.isConnected());
}
