// A new installation, through the real windows: the program creates its
// database, the first-run set-up records the school and the administrator,
// the administrator logs in and the main frame opens with the navigation
// bar filled from the seed. A second start of the same installation goes
// straight to the login.
#include "controls/uo_state.h"
#include "navigation/uo_outlookbar.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"
#include "users/password.h"
#include "session/test_support.h"
#include "shell/varn.h"
#include "shell/w_init.h"
#include "shell/w_main.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <gtest/gtest.h>

using sessiontest::Installation;

namespace {

const QString kSchool = QStringLiteral("第一中学");
const QString kContact = QStringLiteral("张老师");
const QString kAdmin = QStringLiteral("admin");
const QString kPassword = QStringLiteral("口令Pw1");

void start(varn &app)
{
    app.triggerEvent(QStringLiteral("create"));
    app.triggerEvent(QStringLiteral("open"), rt::Args{QString()});
}

w_main *frame()
{
    for (rt::Window *w : rt::openWindows())
        if (auto *m = qobject_cast<w_main *>(w))
            return m;
    return nullptr;
}

using sessiontest::shoot;

// Types into a field of the school form as a person does: a click on the
// field, then the keys.
void typeInForm(w_init *w, const char *column, const QString &text)
{
    const QString name = QString::fromLatin1(column);
    const int x = int(w->dw_1->describe(name + QStringLiteral(".x")).toInt());
    const int y = int(w->dw_1->describe(name + QStringLiteral(".y")).toInt());
    rt::test::clickAt(w->dw_1->control(), QPoint(x + 40, y + 30));
    ASSERT_EQ(w->dw_1->getColumnName(), name);
    rt::test::type(w->dw_1->control(), text);
}

// The login as a person does it: the name from the list, the password,
// the login button.
void logIn(rt::Window *w, const QString &user, const QString &pw)
{
    auto *names = w->control<rt::DropDownListBox>(QStringLiteral("ddlb_username"));
    auto *password = w->control<rt::SingleLineEdit>(QStringLiteral("sle_password"));
    auto *login = w->control<rt::CommandButton>(QStringLiteral("cb_login"));
    ASSERT_NE(names, nullptr);
    ASSERT_NE(password, nullptr);
    ASSERT_NE(login, nullptr);
    const int index = names->items().indexOf(user) + 1;
    ASSERT_GT(index, 0) << "user not listed";
    rt::test::choose(names, index);
    rt::test::type(password, pw);
    rt::test::click(login);
}

class NewInstallation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rt::classExists(QStringLiteral("w_login")));
        ASSERT_EQ(rt::classKind(QStringLiteral("uo_outlookbar")), rt::ClassKind::DataWindowControl);
    }
    Installation inst;
};

TEST_F(NewInstallation, FirstRunLoginAndMainFrame)
{
    ASSERT_FALSE(QFile::exists(inst.dbPath()));

    rt::test::onOpen(QStringLiteral("w_init"), [](rt::Window *w) {
        auto *win = qobject_cast<w_init *>(w);
        ASSERT_NE(win, nullptr);
        // Confirming the empty form is refused first.
        rt::test::answerMessageBox(1);
        rt::test::click(win->cb_yes);
        ASSERT_FALSE(win->isClosed());
        typeInForm(win, "xxmc", kSchool);
        typeInForm(win, "charge", kContact);
        rt::test::type(win->sle_2, kAdmin);
        rt::test::type(win->sle_3, kPassword);
        rt::test::type(win->sle_4, kPassword);
        shoot(win, "first_run.png");
        rt::test::answerMessageBox(1);
        rt::test::click(win->cb_yes);
        EXPECT_TRUE(win->isClosed());
    });
    rt::test::onOpen(QStringLiteral("w_login"), [](rt::Window *w) {
        // A wrong password is refused and the window stays; the right one
        // logs in.
        rt::test::answerMessageBox(1);
        logIn(w, kAdmin, QStringLiteral("口令pw1"));
        ASSERT_FALSE(w->isClosed());
        logIn(w, kAdmin, kPassword);
        EXPECT_TRUE(w->isClosed());
    });

    varn app;
    start(app);

    EXPECT_EQ(sessiontest::openedClasses(),
              (QStringList{QStringLiteral("w_init"), QStringLiteral("w_login"), QStringLiteral("w_main")}));
    QStringList texts;
    for (const auto &box : rt::test::messageBoxes())
        texts << box.text;
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("学校名称不能为空，请重新输入!!!"));
    EXPECT_EQ(texts[1], QStringLiteral("恭喜：系统初始化成功!!!"));

    // What the set-up wrote, as the database's own client sees it.
    EXPECT_TRUE(QFile::exists(inst.dbPath()));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT xxmc, charge FROM sys_school")), kSchool + QLatin1Char('|') + kContact);
    EXPECT_EQ(inst.query(QStringLiteral("SELECT username, truename, userstatus, usertag FROM sys_user")),
              QStringLiteral("admin|管理员|超级用户|U"));
    const QString stored = inst.query(QStringLiteral("SELECT password FROM sys_user"));
    EXPECT_TRUE(password::isHash(stored)) << stored.toStdString();
    EXPECT_EQ(password::verify(kPassword, stored), password::Check::Right);

    // The user of the run and the frame.
    EXPECT_EQ(gs_username, kAdmin);
    EXPECT_EQ(gs_userstatus, QStringLiteral("超级用户"));
    EXPECT_EQ(gs_xxmc, kSchool);
    w_main *f = frame();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->title(), QStringLiteral("Solvane系统 Ver 2.5"));
    EXPECT_EQ(f->uo_help->st_user->text(), QStringLiteral("操作员：管理员"));
    EXPECT_EQ(gl_bjs, 4);

    // The navigation bar holds every shown row of the seed (the
    // administrator sees user management too) and shows the first group.
    auto *bar = qobject_cast<uo_outlookbar *>(f->dw_1);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->ids_data);
    const QString shown = inst.query(QStringLiteral("SELECT count(*) FROM sys_menu WHERE show = 'T'"));
    QStringList stored_items;
    for (long r = 1; r <= bar->ids_data->rowCount(); ++r)
        if (!bar->ids_data->getItemString(r, "objectname").isEmpty())
            stored_items << bar->ids_data->getItemString(r, "icontext");
    EXPECT_EQ(QString::number(stored_items.size()), shown);
    EXPECT_TRUE(stored_items.contains(QStringLiteral("用户管理")));
    EXPECT_GE(bar->rowCount(), 1);
    shoot(f, "main_frame.png");

    // Closing the frame ends the run: the connection and uo_fun are gone,
    // and the application's own close finds nothing left to free.
    rt::closeWindow(f);
    EXPECT_FALSE(sqlca.isConnected());
    EXPECT_EQ(uo_fun, nullptr);
    app.runClose();
}

TEST_F(NewInstallation, SecondStartGoesStraightToTheLogin)
{
    rt::test::answerMessageBox(1);
    rt::test::onOpen(QStringLiteral("w_init"), [](rt::Window *w) {
        auto *win = qobject_cast<w_init *>(w);
        typeInForm(win, "xxmc", kSchool);
        rt::test::type(win->sle_2, kAdmin);
        rt::test::type(win->sle_3, kPassword);
        rt::test::type(win->sle_4, kPassword);
        rt::test::click(win->cb_yes);
    });
    // Cancelling the login ends the first run without a frame.
    rt::test::onOpen(QStringLiteral("w_login"), [](rt::Window *w) { rt::test::click(w->control<rt::CommandButton>(QStringLiteral("cb_cancel"))); });
    {
        varn app;
        start(app);
        EXPECT_EQ(frame(), nullptr);
        app.runClose();
    }
    EXPECT_FALSE(sqlca.isConnected());

    rt::test::clearOpens();
    rt::test::clearOnOpen(QStringLiteral("w_init"));
    rt::test::onOpen(QStringLiteral("w_login"), [](rt::Window *w) { logIn(w, kAdmin, kPassword); });
    varn app;
    start(app);
    EXPECT_EQ(sessiontest::openedClasses(), (QStringList{QStringLiteral("w_login"), QStringLiteral("w_main")}));
    EXPECT_EQ(gs_xxmc, kSchool);
    ASSERT_NE(frame(), nullptr);
    rt::closeWindow(frame());
    app.runClose();
}

} // namespace
