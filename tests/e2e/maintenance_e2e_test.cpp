// Whole-program scenario of the maintenance rows of the navigation bar: the
// administrator logs in, backs the database up through 数据备份, changes
// students, brings them back through 数据恢复, empties the student table
// through 清除数据 on the restored connection, and opens the about box from
// the version display. The database is looked at with the sqlite3 client.
#include "maintenance/w_about.h"
#include "maintenance/w_backupdatabase.h"
#include "maintenance/w_clean_data.h"
#include "maintenance/w_restoredatabase.h"
#include "users/password.h"
#include "session/test_support.h"
#include "shell/varn.h"
#include "shell/w_main.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/driver.h"
#include "users/w_login.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

using sessiontest::Installation;

// Walks one scenario through the maintenance windows, each opened by the navigation bar's own
// click event and worked by a handler registered just before. The steps build on each other and
// cannot be reordered: the restore reads the file the backup wrote, and the clearing runs on the
// connection the restore leaves. After each step the last message box is compared and the stored
// rows or the written file are checked.
class MaintenanceRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            GTEST_SKIP() << "the sqlite3 client is not installed";
    }
    // Handlers capture locals of the test body by reference, such as the file path and the about
    // flag, so none may stay registered once the body has returned.
    void TearDown() override { rt::test::clearOnOpen(); }

    static w_main *frame()
    {
        for (rt::Window *w : rt::openWindows())
            if (auto *m = qobject_cast<w_main *>(w))
                return m;
        return nullptr;
    }
    // A click on a navigation row naming a window.
    void openRow(w_main *m, const QString &itemname)
    {
        // The window's class is looked up in the stored menu by the item's text, so the test
        // follows the row as the installation defines it.
        const QString objectname = inst->query(QStringLiteral("SELECT objectname FROM sys_menu WHERE itemname = '%1'").arg(itemname));
        // A fatal failure here leaves only this helper; the test body goes on to its next check.
        ASSERT_FALSE(objectname.isEmpty()) << itemname.toStdString();
        m->dw_1->triggerEvent(QStringLiteral("ue_itemclicked"),
                              rt::Args{1, 1, objectname, QStringLiteral("W"), QString(), QString(), QString()});
    }
    template <class W> static void onOpen(const char *cls, const std::function<void(W *)> &act)
    {
        // The callback is copied into the handler, which runs after this function has returned. A
        // window of another class fails the test and is not acted on.
        rt::test::onOpen(QString::fromLatin1(cls), [act](rt::Window *w) {
            auto *win = qobject_cast<W *>(w);
            ASSERT_NE(win, nullptr);
            act(win);
        });
    }

    std::unique_ptr<Installation> inst = std::make_unique<Installation>();
};

TEST_F(MaintenanceRoad, BackupRestoreClearAndAboutFromTheNavigationBar)
{
    inst->prepareDatabase({
        QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')"),
        QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES "
                       "('admin', '管理员', '超级用户', '%1', 'U')").arg(password::hash(QStringLiteral("a"))),
        QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex) VALUES (1, '张三', 1)"),
        QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex) VALUES (2, '李四', 0)"),
    });
    onOpen<w_login>("w_login", [](w_login *w) {
        rt::test::type(w->ddlb_username, QStringLiteral("admin"));
        rt::test::type(w->sle_password, QStringLiteral("a"));
        rt::test::click(w->cb_login);
    });
    varn app;
    app.triggerEvent(QStringLiteral("create"));
    app.triggerEvent(QStringLiteral("open"), rt::Args{QString()});
    w_main *m = frame();
    ASSERT_NE(m, nullptr);

    // 数据备份
    const QString file = inst->dir() + QStringLiteral("/备份/varn.BAK");
    // The folder must exist before the backup; the file does not, so finding it afterwards shows
    // that the window wrote it.
    ASSERT_TRUE(QDir().mkpath(inst->dir() + QStringLiteral("/备份")));
    onOpen<w_backupdatabase>("w_backupdatabase", [&](w_backupdatabase *w) {
        // The file dialog's answer is queued before the click that opens the dialog, and the
        // message box answers before the click on cb_ok.
        rt::test::answerFileDialog(file);
        rt::test::click(w->cb_brow);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_ok);
    });
    openRow(m, QStringLiteral("数据备份"));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(rt::test::messageBoxes().back().text, QStringLiteral("恭喜：数据库备份成功！"));

    // Work after the backup.
    ASSERT_EQ(rt::sql::execute(sqlca, QStringLiteral("UPDATE fb_xsxx SET name = '改了' WHERE bh = 2")), 0);
    // Without the commit the sqlite3 client, which has a connection of its own, would not see the
    // new name.
    ASSERT_EQ(sqlca.commit(), 0);
    // Makes sure the change is really stored; otherwise the check after the restore would pass
    // even if nothing had been restored. The client prints one name on each line.
    ASSERT_EQ(inst->query(QStringLiteral("SELECT name FROM fb_xsxx ORDER BY bh")), QStringLiteral("张三\n改了"));

    // 数据恢复
    onOpen<w_restoredatabase>("w_restoredatabase", [&](w_restoredatabase *w) {
        // The path is typed in here, where the backup took it from the file dialog.
        rt::test::type(w->sle_1, file);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_2);
    });
    openRow(m, QStringLiteral("数据恢复"));
    EXPECT_EQ(rt::test::messageBoxes().back().text, QStringLiteral("恢复完毕！"));
    // Student 2 reads 李四 again, so the change committed after the backup is gone, and student 1 is
    // as before.
    EXPECT_EQ(inst->query(QStringLiteral("SELECT name FROM fb_xsxx ORDER BY bh")), QStringLiteral("张三\n李四"));
    // Fatal, because the clearing that follows needs the program's connection to be open again.
    ASSERT_TRUE(sqlca.isConnected());

    // 清除数据, on the connection made again.
    onOpen<w_clean_data>("w_clean_data", [&](w_clean_data *w) {
        rt::test::click(w->cb_1);
        rt::test::answerMessageBox(1);
        rt::test::answerMessageBox(1);
        rt::test::click(w->cb_clean);
    });
    openRow(m, QStringLiteral("清除数据"));
    EXPECT_EQ(rt::test::messageBoxes().back().text, QStringLiteral("数据清除成功，您可以正常开始使用了!!!"));
    // Both counts come back in one row, which the client separates with a bar: 0 students left and
    // 1 user, the administrator, kept.
    EXPECT_EQ(inst->query(QStringLiteral("SELECT (SELECT count(*) FROM fb_xsxx), (SELECT count(*) FROM sys_user)")),
              QStringLiteral("0|1"));

    // The about box, from the version display.
    bool about = false;
    // The flag shows that the window opened at all. Without it the check inside the handler would
    // simply not run, and the test would still pass.
    onOpen<w_about>("w_about", [&](w_about *w) {
        about = true;
        // The school's name from the start of the test has come through the backup, the restore
        // and the clearing.
        EXPECT_EQ(w->st_7->text(), QStringLiteral("第一中学"));
        rt::test::click(w->cb_yes);
    });
    m->dw_ver->triggerEvent(QStringLiteral("clicked"));
    EXPECT_TRUE(about);
}

} // namespace
