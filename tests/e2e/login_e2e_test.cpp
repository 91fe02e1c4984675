// Whole-program scenarios through the real login: a new installation set up
// and logged into, an older installation whose administrator still has a
// Base64 password, refused and cancelled logins, and a new login through
// the navigation bar while the main frame is open.
#include "navigation/uo_outlookbar.h"
#include "users/password.h"
#include "session/test_support.h"
#include "shell/varn.h"
#include "shell/w_init.h"
#include "shell/w_main.h"
#include "controls/uo_state.h"
#include "runtime/ui/driver.h"
#include "users/w_login.h"

#include <QStandardPaths>

namespace {

using sessiontest::Installation;

// Runs the application's create and open events against an installation made for each test, and
// checks what the login leaves behind: the windows opened, the session globals, the navigation
// items and the stored password. A test first prepares the database, or leaves it unprepared so
// that the set-up window comes up. It then registers handlers that work the windows as they open
// and queues the message box answers. Windows open and are worked inside start(), so handlers and
// answers must be in place before that call; the checks follow it.
class LoginScenario : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs, and the installation
    // member has already been built by then.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            GTEST_SKIP() << "the sqlite3 client is not installed";
    }
    // These are the two classes the fixture's tests register handlers for. A new test that handles
    // another window class has to add it here, or its handler outlives the test.
    void TearDown() override
    {
        for (const char *cls : {"w_init", "w_login"})
            rt::test::clearOnOpen(QString::fromUtf8(cls));
    }
    // The application's create and open events, as the runtime runs them.
    static void start(varn &app)
    {
        app.triggerEvent(QStringLiteral("create"));
        // The login runs to its end within this call, so a handler registered after it would come
        // too late.
        app.triggerEvent(QStringLiteral("open"), rt::Args{QString()});
    }
    // Null when no main frame is open. That is an expected result: the cancelled login checks for
    // it, while the other tests assert a frame before using it.
    static w_main *frame()
    {
        for (rt::Window *w : rt::openWindows())
            if (auto *m = qobject_cast<w_main *>(w))
                return m;
        return nullptr;
    }
    // The item texts held by the frame's navigation bar (shown and
    // filtered-out rows of its item store).
    static QStringList navigationItems(w_main *m)
    {
        QStringList l;
        // A null frame gives a null bar and so an empty list. A check that an item is absent
        // therefore needs a second check that some other item is present.
        auto *bar = qobject_cast<uo_outlookbar *>(m ? m->dw_1 : nullptr);
        if (!bar || !bar->ids_data)
            return l;
        rt::DataStore *store = bar->ids_data;
        // Rows count from 1 in both buffers. The shown rows come first and the filtered-out ones
        // after them, so the list's order is not the order on screen.
        for (long r = 1; r <= store->rowCount(); ++r)
            l << store->getItemString(r, "icontext");
        for (long r = 1; r <= store->filteredCount(); ++r)
            l << store->getItemString(r, "icontext", rt::DWBuffer::Filter);
        return l;
    }
    // One login attempt as a person makes it.
    static void attempt(w_login *w, const QString &name, const QString &typed)
    {
        // Works the real controls, so the window's own checks decide the outcome. A refused
        // attempt leaves the window open, and several attempts can follow each other in one
        // handler.
        rt::test::type(w->ddlb_username, name);
        rt::test::type(w->sle_password, typed);
        rt::test::click(w->cb_login);
    }
    static void onLogin(const std::function<void(w_login *)> &act)
    {
        // The callback is captured by value, because the handler runs after onLogin has returned
        // and the caller's temporary is gone.
        rt::test::onOpen(QStringLiteral("w_login"), [act](rt::Window *w) { act(static_cast<w_login *>(w)); });
    }

    // Built before SetUp and destroyed after TearDown, so the installation is there for the whole
    // of the test.
    std::unique_ptr<Installation> inst = std::make_unique<Installation>();
};

TEST_F(LoginScenario, NewInstallationIsSetUpAndLoggedIntoThroughTheRealLogin)
{
    // No database was prepared, so the start-up opens this window before the login.
    rt::test::onOpen(QStringLiteral("w_init"), [](rt::Window *w) {
        auto *init = static_cast<w_init *>(w);
        init->dw_1->setItem(1, "xxmc", QStringLiteral("第一中学"));
        rt::test::type(init->sle_2, QStringLiteral("admin"));
        rt::test::type(init->sle_3, QStringLiteral("开始的口令"));
        rt::test::type(init->sle_4, QStringLiteral("开始的口令"));
        rt::test::click(init->cb_yes);
    });
    rt::test::answerMessageBox(1);   // the set-up's success message
    onLogin([](w_login *w) {
        // A login at start-up hides this button; the login from the navigation bar, further down,
        // shows it.
        EXPECT_FALSE(w->cb_changepassword->isVisible());
        // The list offers just the account the set-up created a moment before.
        EXPECT_EQ(w->ddlb_username->items(), QStringList{QStringLiteral("admin")});
        attempt(w, QStringLiteral("admin"), QStringLiteral("开始的口令"));
    });
    varn app;
    start(app);
    EXPECT_EQ(sessiontest::openedClasses(), (QStringList{QStringLiteral("w_init"), QStringLiteral("w_login"), QStringLiteral("w_main")}));
    EXPECT_EQ(gs_username, QStringLiteral("admin"));
    EXPECT_EQ(gs_truename, QStringLiteral("管理员"));
    EXPECT_EQ(gs_userstatus, QStringLiteral("超级用户"));
    // The login leaves no password in the session global, though the name, true name and status
    // are filled.
    EXPECT_TRUE(gs_password.isEmpty());
    w_main *m = frame();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->uo_help->st_user->text(), QStringLiteral("操作员：管理员"));
    EXPECT_TRUE(navigationItems(m).contains(QStringLiteral("用户管理")));
    const QString stored = inst->query(QStringLiteral("SELECT password FROM sys_user WHERE username = 'admin'"));
    EXPECT_EQ(password::verify(QStringLiteral("开始的口令"), stored), password::Check::Right);
}

TEST_F(LoginScenario, OlderInstallationUpgradesTheStoredPasswordAtLogin)
{
    uo_function fun;
    // With a school and accounts already stored, the start-up goes straight to w_login and w_init
    // is not opened. The account li has the usertag S, which the login refuses as stopped.
    inst->prepareDatabase({
        QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')"),
        QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES "
                       "('admin', '管理员', '超级用户', '%1', 'U')").arg(fun.f_encode(QStringLiteral("旧口令"))),
        QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES "
                       "('li', '李明', '一般用户', '%1', 'S')").arg(fun.f_encode(QStringLiteral("pw"))),
    });
    // One answer for each of the three refused attempts; the fourth succeeds and shows no box.
    for (int i = 0; i < 3; ++i)
        rt::test::answerMessageBox(1);
    // The Base64 text itself is no password.
    const QString encoded = fun.f_encode(QStringLiteral("旧口令"));
    onLogin([encoded](w_login *w) {
        // The password is the right one, so the refusal can only come from the account being
        // stopped.
        attempt(w, QStringLiteral("li"), QStringLiteral("pw"));
        attempt(w, QStringLiteral("admin"), encoded);
        attempt(w, QStringLiteral("nobody"), QStringLiteral("x"));
        // The accepted attempt has to be the last, since it ends the login.
        attempt(w, QStringLiteral("admin"), QStringLiteral("旧口令"));
    });
    varn app;
    start(app);
    QStringList texts;
    for (const auto &b : rt::test::messageBoxes())
        texts << b.text;
    // The exact list fixes one message for each reason, in the order of the attempts: stopped
    // account, wrong password, unknown name. It also shows that the successful login and its
    // password upgrade say nothing.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("对不起，您的帐号已被停止使用，请向管理开通!!!"),
                                  QStringLiteral("对不起，您的密码输入有错误!!!"), QStringLiteral("对不起，您的帐号输入有错误!!!")}));
    // w_login appears once, so all four attempts were made in the same window.
    EXPECT_EQ(sessiontest::openedClasses(), (QStringList{QStringLiteral("w_login"), QStringLiteral("w_main")}));
    const QString stored = inst->query(QStringLiteral("SELECT password FROM sys_user WHERE username = 'admin'"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$"))) << stored.toStdString();
    // An Argon2 string carries its own salt, so the new value is checked through verify and not
    // against a fixed text.
    EXPECT_EQ(password::verify(QStringLiteral("旧口令"), stored), password::Check::Right);
    // The refused account keeps its value.
    EXPECT_EQ(inst->query(QStringLiteral("SELECT password FROM sys_user WHERE username = 'li'")), fun.f_encode(QStringLiteral("pw")));
}

TEST_F(LoginScenario, CancelledLoginEndsTheStartUp)
{
    inst->prepareDatabase({
        QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')"),
        QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES "
                       "('admin', '管理员', '超级用户', '%1', 'U')").arg(password::hash(QStringLiteral("pw"))),
    });
    // The name and password would be accepted, so nothing but the cancel button can stop this
    // login.
    onLogin([](w_login *w) {
        rt::test::type(w->ddlb_username, QStringLiteral("admin"));
        rt::test::type(w->sle_password, QStringLiteral("pw"));
        rt::test::click(w->cb_cancel);
    });
    varn app;
    start(app);
    EXPECT_EQ(sessiontest::openedClasses(), QStringList{QStringLiteral("w_login")});
    EXPECT_EQ(frame(), nullptr);
    // What was typed must not reach the session globals when the login is cancelled.
    EXPECT_TRUE(gs_username.isEmpty());
}

TEST_F(LoginScenario, NewLoginThroughTheNavigationBarChangesOperatorAndItems)
{
    inst->prepareDatabase({
        QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')"),
        QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES "
                       "('admin', '管理员', '超级用户', '%1', 'U')").arg(password::hash(QStringLiteral("a"))),
        QStringLiteral("INSERT INTO sys_user (username, truename, userstatus, password, usertag) VALUES "
                       "('li', '李明', '一般用户', '%1', 'U')").arg(password::hash(QStringLiteral("l"))),
    });
    onLogin([](w_login *w) { attempt(w, QStringLiteral("admin"), QStringLiteral("a")); });
    varn app;
    start(app);
    w_main *m = frame();
    ASSERT_NE(m, nullptr);
    // Needed for the later check: the item must be there for the administrator before its absence
    // for li means anything.
    ASSERT_TRUE(navigationItems(m).contains(QStringLiteral("用户管理")));

    // The navigation row of the login: gs_parm "1" shows the password button.
    onLogin([](w_login *w) {
        EXPECT_TRUE(w->cb_changepassword->isVisible());
        attempt(w, QStringLiteral("li"), QStringLiteral("l"));
    });
    // The second login also completes inside this call. The sixth argument, "1", is the row's
    // parameter.
    m->dw_1->triggerEvent(QStringLiteral("ue_itemclicked"),
                          rt::Args{1, 3, QStringLiteral("w_login"), QStringLiteral("W"), QString(), QStringLiteral("1"), QString()});
    EXPECT_EQ(gs_userstatus, QStringLiteral("一般用户"));
    // Read through the frame pointer taken before the second login: the same frame is updated in
    // place.
    EXPECT_EQ(m->uo_help->st_user->text(), QStringLiteral("操作员：李明"));
    const QStringList items = navigationItems(m);
    EXPECT_FALSE(items.contains(QStringLiteral("用户管理")));
    // Also proves that the item list was really read, since an empty one would pass the check
    // above.
    EXPECT_TRUE(items.contains(QStringLiteral("重新登录")));
}

} // namespace
