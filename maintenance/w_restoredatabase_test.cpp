// The restore window: a backup, students changed after it, a restore
// through the window brings them back and the program works on, on the
// embedded database and on PostgreSQL; a file that is no backup is refused
// with the database untouched and the connection kept; the question, an
// empty name, the file dialog and who may restore.
#include "maintenance/w_restoredatabase.h"

#include "maintenance/maintenance_test_support.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/sql/dbmaintenance.h"
#include "runtime/sql/install.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

using maintenancetest::WindowTest;
using Engine = rt::Transaction::Engine;

// Compared as a whole string, so it must match the question in restore() character for character.
const QString kQuestion = QStringLiteral("数据库备份可能需要很长时间,会暂时停止您的前台软件运行,确认继续吗?");

// Runs each of its tests once per database engine. Every test starts with the same two students, 1
// 张三 and 2 李四, so a result can be compared with a fixed text.
class RestoreWindow : public WindowTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        // A false result skips the test instead of failing it, so the suite can run where no
        // PostgreSQL server is available.
        if (!prepare(GetParam(), {QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex) VALUES (1, '张三', 1)"),
                                  QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex) VALUES (2, '李四', 0)")}))
            GTEST_SKIP() << "no PostgreSQL server for the tests (.ci/run starts one)";
        ASSERT_TRUE(dir.isValid());
        // sqlca is the only program on the database.
        db->transaction().disconnect();
    }
    // Gives one line per row with the columns joined by a bar, as in "1|张三\n2|李四"; the ORDER BY
    // makes the text comparable. It does not depend on sqlca's connection: it still answers in the
    // test where sqlca ends up disconnected.
    QString students() const { return query(QStringLiteral("SELECT bh, name FROM fb_xsxx ORDER BY bh")); }
    // Changes one row and adds another, so a restore has to undo both kinds of change. The closing
    // check proves that the database now differs from the backup; without it a restore that did
    // nothing could pass. A failed ASSERT leaves only this helper, not the test that called it.
    void changeStudents()
    {
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("UPDATE fb_xsxx SET name = '改了' WHERE bh = 2")), -1);
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (3, '王五')")), -1);
        ASSERT_EQ(sqlca.commit(), 0);
        ASSERT_EQ(students(), QStringLiteral("1|张三\n2|改了\n3|王五"));
    }
    QTemporaryDir dir;
};

TEST_P(RestoreWindow, StudentsChangedAfterTheBackupAreBackAndTheProgramWorksOn)
{
    const QString file = dir.filePath(QStringLiteral("varn.bak"));
    ASSERT_TRUE(rt::sql::backupDatabase(sqlca, file).ok()) << sqlca.SQLErrText.toStdString();
    changeStudents();

    const bool open = run<w_restoredatabase>(QStringLiteral("w_restoredatabase"), [&](w_restoredatabase *w) {
        EXPECT_FALSE(w->st_3->isVisible());
        // Answers are queued before the click that uses them. The file dialog gets the backup's
        // path; of the two message boxes that follow, the first is the question and the second the
        // report of success.
        rt::test::answerFileDialog(file);
        rt::test::click(w->cb_brow);
        EXPECT_EQ(w->sle_1->text(), file);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_2);
    });
    // After a success the window has closed itself.
    EXPECT_FALSE(open);
    ASSERT_EQ(rt::test::messageBoxes().size(), 2u);
    EXPECT_EQ(rt::test::messageBoxes()[0].title, QStringLiteral("提示信息"));
    EXPECT_EQ(rt::test::messageBoxes()[0].text, kQuestion);
    EXPECT_EQ(rt::test::messageBoxes()[0].defaultButton, 2);
    EXPECT_EQ(rt::test::messageBoxes()[1].title, QStringLiteral("提示信息"));
    EXPECT_EQ(rt::test::messageBoxes()[1].text, QStringLiteral("恢复完毕！"));
    EXPECT_EQ(students(), QStringLiteral("1|张三\n2|李四"));
    ASSERT_EQ(rt::test::fileDialogs().size(), 1u);
    EXPECT_FALSE(rt::test::fileDialogs()[0].save);
    EXPECT_EQ(rt::test::fileDialogs()[0].ext, QStringLiteral("BAK"));

    // Connected again, with AutoCommit false: a change waits for its COMMIT.
    ASSERT_TRUE(sqlca.isConnected());
    EXPECT_FALSE(sqlca.AutoCommit);
    // Uncommitted, the new name must stay invisible to students(), which reads outside sqlca's
    // transaction. Had the connection come back with AutoCommit on, the next check would already
    // see 张三丰.
    ASSERT_EQ(rt::sql::execute(sqlca, QStringLiteral("UPDATE fb_xsxx SET name = '张三丰' WHERE bh = 1")), 0)
        << sqlca.SQLErrText.toStdString();
    EXPECT_EQ(students(), QStringLiteral("1|张三\n2|李四"));
    ASSERT_EQ(sqlca.commit(), 0);
    EXPECT_EQ(students(), QStringLiteral("1|张三丰\n2|李四"));
}

// A path typed longer than the box shows (200 characters) is taken whole,
// the text scrolling, and the restore reads that file.
TEST_P(RestoreWindow, ATypedPathLongerThanTheBoxIsTheFileRead)
{
    QString file = dir.filePath(QStringLiteral("学校备份-"));
    // Pads the name to exactly 200 characters, counting the folder. If folder and prefix take 40,
    // 156 letters x are added and ".bak" supplies the last 4. The folder and prefix together must
    // stay below 196 characters.
    file += QString(200 - file.size() - 4, QLatin1Char('x')) + QStringLiteral(".bak");
    ASSERT_EQ(file.size(), 200);
    ASSERT_TRUE(rt::sql::backupDatabase(sqlca, file).ok()) << sqlca.SQLErrText.toStdString();
    changeStudents();
    run<w_restoredatabase>(QStringLiteral("w_restoredatabase"), [&](w_restoredatabase *w) {
        // Clears earlier beeps, so the count below belongs to this typing alone.
        rt::test::resetBeeps();
        rt::test::type(w->sle_1, file);
        EXPECT_EQ(w->sle_1->text(), file);
        EXPECT_EQ(rt::test::beepCount(), 0);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_2);
    });
    EXPECT_EQ(boxTexts(), (QStringList{kQuestion, QStringLiteral("恢复完毕！")}));
    EXPECT_EQ(students(), QStringLiteral("1|张三\n2|李四"));
}

TEST_P(RestoreWindow, AFileThatIsNoBackupIsRefusedAndNothingChanges)
{
    // The inner block closes the file before the window reads it; otherwise the text could still
    // sit in the write buffer.
    const QString file = dir.filePath(QStringLiteral("notes.bak"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(f.write("Restore Database db_velm from Disk= \"C:\\x.bak\";\n"), 0);
    }
    // Puts the database into its three-row state, so the check at the end shows that the refusal
    // also kept the latest changes.
    changeStudents();
    const bool open = run<w_restoredatabase>(QStringLiteral("w_restoredatabase"), [&](w_restoredatabase *w) {
        w->sle_1->setText(file);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_2);
        EXPECT_FALSE(w->st_3->isVisible());
    });
    EXPECT_TRUE(open) << "the user may choose another file";
    ASSERT_EQ(boxTexts().size(), 2);
    // Only the beginning is compared, because a more detailed reason may follow it.
    EXPECT_TRUE(boxTexts()[1].startsWith(QStringLiteral("3241:文件不是本系统的数据库备份"))) << boxTexts()[1].toStdString();
    EXPECT_EQ(rt::test::messageBoxes()[1].title, QStringLiteral("Morvel软件"));
    EXPECT_EQ(students(), QStringLiteral("1|张三\n2|改了\n3|王五"));
    EXPECT_TRUE(sqlca.isConnected());
}

// No changes are made first here, so the expected students are the two that SetUp() inserted. The
// second queued answer closes the message about the path.
TEST_P(RestoreWindow, AMissingFileIsAWrongPath)
{
    run<w_restoredatabase>(QStringLiteral("w_restoredatabase"), [&](w_restoredatabase *w) {
        w->sle_1->setText(dir.filePath(QStringLiteral("none.bak")));
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_2);
    });
    EXPECT_EQ(boxTexts(), (QStringList{kQuestion, QStringLiteral("不正确的路径,重新输入文件名！")}));
    EXPECT_TRUE(sqlca.isConnected());
    EXPECT_EQ(students(), QStringLiteral("1|张三\n2|李四"));
}

// A restore that fails where the path is right shows the runtime's reason,
// not the fixed words of a wrong path: the copy of the backup beside the
// database replaced by another program before it takes the database's
// place. The database stays as it was.
TEST_P(RestoreWindow, AFailureWhosePathIsRightShowsTheRuntimesReason)
{
    if (GetParam() != Engine::SQLite)
        GTEST_SKIP() << "the embedded database's restore copies the backup beside it";
    const QString file = dir.filePath(QStringLiteral("备份.bak"));
    ASSERT_TRUE(rt::sql::backupDatabase(sqlca, file).ok()) << sqlca.SQLErrText.toStdString();
    changeStudents();
    // The hook runs just before the rename and swaps the file about to be moved for one with other
    // content. Its QFile closes when the lambda returns, so the foreign content is on disk when
    // the rename is attempted.
    rt::test::setBeforeFileRename([](const QString &from, const QString &) {
        QFile::remove(from);
        QFile other(from);
        EXPECT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("another program's");
    });
    run<w_restoredatabase>(QStringLiteral("w_restoredatabase"), [&](w_restoredatabase *w) {
        w->sle_1->setText(file);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_2);
    });
    // Removes the rename hook, which would otherwise also act on renames in later tests.
    rt::test::resetSysHooks();
    ASSERT_EQ(boxTexts().size(), 2) << boxTexts().join(u'|').toStdString();
    EXPECT_TRUE(boxTexts()[1].startsWith(QStringLiteral("恢复失败："))) << boxTexts()[1].toStdString();
    EXPECT_TRUE(boxTexts()[1].contains(QStringLiteral("被另一个程序删除或替换"))) << boxTexts()[1].toStdString();
    EXPECT_NE(boxTexts()[1], QStringLiteral("不正确的路径,重新输入文件名！"));
}

TEST_P(RestoreWindow, AConnectionThatCannotBeMadeAgainIsExplainedAndExitIsOffered)
{
    // The backup and the changes come first, since both need the working connection. Only then is
    // the setting altered: the open connection still serves the restore, while connecting again
    // uses the new name and fails.
    const QString file = dir.filePath(QStringLiteral("varn.bak"));
    ASSERT_TRUE(rt::sql::backupDatabase(sqlca, file).ok()) << sqlca.SQLErrText.toStdString();
    changeStudents();
    // The settings no longer name a database that can be reached.
    sqlca.Database = isPg() ? QStringLiteral("varn_no_such_database") : dir.filePath(QStringLiteral("no/such/folder/varn.db"));
    const bool open = run<w_restoredatabase>(QStringLiteral("w_restoredatabase"), [&](w_restoredatabase *w) {
        w->sle_1->setText(file);
        rt::test::answerMessageBox(1);   // the question
        rt::test::answerMessageBox(2);   // do not exit
        rt::test::click(w->cb_2);
    });
    // Answer 2 declines only the exit; the window closes all the same.
    EXPECT_FALSE(open);
    ASSERT_EQ(rt::test::messageBoxes().size(), 2u);
    const auto &b = rt::test::messageBoxes()[1];
    // The text between the two checked ends comes from the failed connection and differs between
    // engines, so it is not compared.
    EXPECT_TRUE(b.text.startsWith(QStringLiteral("不能重新连接到数据库!!!\n错误信息："))) << b.text.toStdString();
    EXPECT_TRUE(b.text.endsWith(QStringLiteral("是否退出系统???")));
    EXPECT_EQ(b.buttons, int(rt::YesNo));
    EXPECT_FALSE(sqlca.isConnected());
    EXPECT_EQ(students(), QStringLiteral("1|张三\n2|李四")) << "the restore itself went through";
}

// A backup made from the program's schema and seed plus a trigger that
// empties the navigation table when a student is added: refused, the
// database stays as it was, and adding a student afterwards leaves the
// navigation alone.
TEST_P(RestoreWindow, ABackupWithATriggerOfItsOwnIsRefused)
{
    // Both branches produce a file that is a genuine backup in form, so that the refusal must come
    // from what it contains and not from an unreadable format.
    const QString file = dir.filePath(QStringLiteral("hostile.bak"));
    if (isPg()) {
        // On PostgreSQL the additions go into a separate scratch database, and the program's own
        // backup function then writes the file from it.
        rt::test::ScratchDatabase other(Engine::PostgreSQL);
        ASSERT_TRUE(other.ok()) << other.error().toStdString();
        for (const char *sql : {"CREATE FUNCTION wipe() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN DELETE FROM sys_menu; RETURN NULL; END $$",
                                "CREATE TRIGGER evil AFTER INSERT ON fb_xsxx FOR EACH STATEMENT EXECUTE FUNCTION wipe()",
                                "CREATE TABLE extra (a INTEGER)"})
        {
            QSqlQuery q(other.transaction().database());
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
        }
        ASSERT_TRUE(rt::sql::backupDatabase(other.transaction(), file).ok()) << other.transaction().SQLErrText.toStdString();
    } else {
        QProcess p;
        // On SQLite the command line shell builds the file from a script on its standard input, so
        // sqlite3 must be found on the path. With -bail it stops at the first error, which then
        // shows in the exit code.
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file});
        p.write((rt::sql::schemaScript() + QLatin1Char('\n') + rt::sql::seedScript()
                 + QStringLiteral("\nCREATE TRIGGER evil AFTER INSERT ON fb_xsxx BEGIN DELETE FROM sys_menu; END;\n"))
                    .toUtf8());
        // Signals the end of the script. Without it the shell would keep waiting for input and the
        // wait below would run into its limit of 30 seconds.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // Taken before the restore and compared at the end. It must be above zero, since an empty
    // table would look the same whether or not the trigger had fired.
    const QString menus = query(QStringLiteral("SELECT count(*) FROM sys_menu"));
    ASSERT_GT(menus.toInt(), 0);
    const bool open = run<w_restoredatabase>(QStringLiteral("w_restoredatabase"), [&](w_restoredatabase *w) {
        w->sle_1->setText(file);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_2);
    });
    EXPECT_TRUE(open);
    ASSERT_EQ(boxTexts().size(), 2);
    EXPECT_TRUE(boxTexts()[1].startsWith(QStringLiteral("3241:文件不是本系统的数据库备份："))) << boxTexts()[1].toStdString();
    EXPECT_TRUE(boxTexts()[1].contains(QStringLiteral("触发器"))) << boxTexts()[1].toStdString();
    EXPECT_FALSE(boxTexts().contains(QStringLiteral("恢复完毕！")));
    ASSERT_TRUE(sqlca.isConnected());
    // Adding a student is the very event the trigger waits for. The insert is committed so that
    // the trigger's deletion, had it been restored, would show in the count below.
    ASSERT_EQ(rt::sql::execute(sqlca, QStringLiteral("INSERT INTO fb_xsxx (bh, name) VALUES (9, '新生')")), 0);
    ASSERT_EQ(sqlca.commit(), 0);
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM sys_menu")), menus);
}

// A second connection with the same settings plays the other workstation. The restore must refuse
// and not break that connection, and the three-row state must survive.
TEST_P(RestoreWindow, AnotherWorkstationOnTheDatabaseMakesTheRestoreRefuse)
{
    const QString file = dir.filePath(QStringLiteral("varn.bak"));
    ASSERT_TRUE(rt::sql::backupDatabase(sqlca, file).ok()) << sqlca.SQLErrText.toStdString();
    changeStudents();
    rt::Transaction other;
    db->configure(other);
    ASSERT_EQ(other.connect(), 0) << other.SQLErrText.toStdString();
    const bool open = run<w_restoredatabase>(QStringLiteral("w_restoredatabase"), [&](w_restoredatabase *w) {
        w->sle_1->setText(file);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_2);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(boxTexts(), (QStringList{kQuestion, QStringLiteral("数据库正在使用中,请断开该数据库的所有连接！")}));
    EXPECT_EQ(students(), QStringLiteral("1|张三\n2|改了\n3|王五"));
    EXPECT_TRUE(sqlca.isConnected());
    EXPECT_TRUE(other.isConnected());
    // Released here so that the second connection does not outlast the test's use of the database.
    other.disconnect();
}

// The function supplies the last part of each test's name, as in
// Engines/RestoreWindow.AMissingFileIsAWrongPath/SQLite. GoogleTest accepts only letters, digits
// and underscores there.
INSTANTIATE_TEST_SUITE_P(Engines, RestoreWindow, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto &info) { return info.param == Engine::PostgreSQL ? "PostgreSQL" : "SQLite"; });

// For checks that end before any restore starts and so need not be repeated for each engine.
class RestoreWindowEmbedded : public WindowTest {
protected:
    void SetUp() override { ASSERT_TRUE(prepare()); }
};

TEST_F(RestoreWindowEmbedded, NoAndAnEmptyNameLeaveTheConnectionAlone)
{
    const QString connection = sqlca.connectionName();
    const bool open = run<w_restoredatabase>(QStringLiteral("w_restoredatabase"), [&](w_restoredatabase *w) {
        EXPECT_EQ(w->title(), QStringLiteral("数据恢复"));
        // This answer closes the notice about the empty name; the question is not reached on the
        // first click.
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_2);
        // The file need not exist: answer 2 is No, and restore() returns before it looks at the
        // file.
        w->sle_1->setText(QStringLiteral("/tmp/x.bak"));
        rt::test::answerMessageBox(2);
        rt::test::click(w->cb_2);
        EXPECT_FALSE(w->st_3->isVisible());
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("请输入备份文件名!!!"), kQuestion}));
    EXPECT_TRUE(sqlca.isConnected());
}

TEST_F(RestoreWindowEmbedded, OnlyTheSuperUserAndTheSystemManagerMayRestore)
{
    for (const QString &role : {QStringLiteral("一般用户"), QStringLiteral("普通操作员")}) {
        gs_userstatus = role;
        // Empties the record for each role, so the comparison below sees one refusal and not those
        // of earlier rounds.
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(1);
        bool reached = false;
        // The hook would run for a window that stayed open. openScript() closes the window when
        // the right is missing, so the flag must remain false.
        rt::test::onOpen(QStringLiteral("w_restoredatabase"), [&](rt::Window *) { reached = true; });
        rt::open(QStringLiteral("w_restoredatabase"));
        // The hook holds a reference to the local flag, so it must go before the flag's scope
        // ends.
        rt::test::clearOnOpen();
        EXPECT_FALSE(reached);
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("对不起，您没有恢复数据库的权限!!!")});
    }
    // With an entitled user the same window opens, and an empty script leaves it open, hence true.
    // This also replaces the last refused role in the global status.
    gs_userstatus = maintenancetest::kManager;
    EXPECT_TRUE(run<w_restoredatabase>(QStringLiteral("w_restoredatabase"), [](w_restoredatabase *) {}));
}

} // namespace
