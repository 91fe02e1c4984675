// Setting a user's password: who may open the window, whose rows a role
// reaches, the two checks, the hashed and committed value, failures.
#include "users/w_setup_password.h"

#include "runtime/ui/driver.h"
#include "users/users_test_support.h"

namespace {

// Drives the password window through the runtime's UI test hooks against a small set of accounts.
// A test logs in with a role, opens the window through run(), acts on it inside the callback, and
// afterwards compares the message boxes and the stored row with what is expected. The expected
// texts are spelled out here instead of being taken from the code under test, so a changed message
// makes a test fail.
const QString kNewEmpty = QStringLiteral("新密码不能为空，请重新输入!!!");
const QString kConfirmWrong = QStringLiteral("确认新密码错误，请重新输入或重新确认!!!");
const QString kFailed = QStringLiteral("数据更新失败!!!");
const QString kNoRight = QStringLiteral("对不起，您没有管理用户的权限!!!");
const QString kOnlySuper = QStringLiteral("对不起，只有超级用户才能管理超级用户的帐号!!!");

class SetupPassword : public users::test::UsersTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the accounts below are added to what it prepares.
        UsersTest::SetUp();
        addHashed(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("超级用户"), QStringLiteral("a"));
        addHashed(QStringLiteral("ma"), QStringLiteral("马丽"), QStringLiteral("系统管理员"), QStringLiteral("m"));
        // The extra argument S marks this account as suspended; the hash test reads it back as
        // usertag.
        addHashed(QStringLiteral("li"), QStringLiteral("李明"), QStringLiteral("一般用户"), QStringLiteral("l"), QStringLiteral("S"));
    }
    // Opens the window for a user name; answers whether the handler ran
    // (a window that refuses to open closes before anyone acts on it).
    bool run(const QString &name, const std::function<void(w_setup_password *)> &act)
    {
        bool ran = false;
        // The hook gets the window once it has opened. A window that closes itself in its open
        // handler does not reach it, so ran stays false.
        rt::test::onOpen(QStringLiteral("w_setup_password"), [&](rt::Window *w) {
            ran = true;
            act(static_cast<w_setup_password *>(w));
        });
        // The call is expected to return 1 even for a window that refuses, so its result cannot
        // tell the two outcomes apart; ran does.
        EXPECT_EQ(rt::openWithParm(QStringLiteral("w_setup_password"), name), 1);
        // The hook captures locals of this call by reference and must be removed before they go
        // out of scope.
        rt::test::clearOnOpen(QStringLiteral("w_setup_password"));
        return ran;
    }
    // Types into the two fields and presses the OK button. An empty argument leaves its field
    // untouched, which is how the empty cases are made.
    static void fill(w_setup_password *w, const QString &n1, const QString &n2)
    {
        if (!n1.isEmpty())
            rt::test::type(w->sle_2, n1);
        if (!n2.isEmpty())
            rt::test::type(w->sle_3, n2);
        rt::test::click(w->cb_ok);
    }
};

TEST_F(SetupPassword, WhoMayOpenItForWhom)
{
    struct Case {
        const char *role;      // of the logged-in user
        const char *account;   // whose password is set
        QString refusal;       // "" when the window opens
    };
    // The pair "admin" and " admin " must be refused alike: without trimming, the status query
    // would find no row for the second and the window would open. The empty role stands for a
    // login without any status.
    const Case cases[] = {
        {"超级用户", "admin", ""},
        {"超级用户", "ma", ""},
        {"系统管理员", "li", ""},
        {"系统管理员", "ma", ""},
        {"系统管理员", "admin", kOnlySuper},
        {"系统管理员", " admin ", kOnlySuper},
        {"一般用户", "li", kNoRight},
        {"普通操作员", "li", kNoRight},
        {"", "li", kNoRight},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.role) + " / " + c.account);
        logIn(QStringLiteral("someone"), QString::fromUtf8(c.role));
        rt::test::clearMessageBoxes();
        if (!c.refusal.isEmpty())
            expectBoxes(1);
        const bool opened = run(QString::fromUtf8(c.account), [](w_setup_password *w) {
            EXPECT_TRUE(focused(w->sle_2));
            // Cancelling ends the window without a write, so the accounts stay the same for the
            // next case.
            rt::test::click(w->cb_cancel);
        });
        EXPECT_EQ(opened, c.refusal.isEmpty());
        EXPECT_EQ(boxTexts(), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
    }
}

TEST_F(SetupPassword, ChecksKeepTheWindowOpen)
{
    logIn(QStringLiteral("admin"), QStringLiteral("超级用户"));
    struct Case {
        const char *what;
        const char *n1;
        const char *n2;
        QString message;
        bool focusOnFirst;
    };
    // An empty confirmation gets the empty-password message and the focus on the first field, not
    // the mismatch message. Only two filled fields that differ, such as "Abc" and "abc", send the
    // focus to the second.
    const Case cases[] = {
        {"both empty", "", "", kNewEmpty, true},
        {"confirmation empty", "abc", "", kNewEmpty, true},
        {"new password empty", "", "abc", kNewEmpty, true},
        {"letter case differs", "Abc", "abc", kConfirmWrong, false},
        {"trailing blank differs", "abc", "abc ", kConfirmWrong, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rt::test::clearMessageBoxes();
        expectBoxes(1);
        run(QStringLiteral("li"), [&](w_setup_password *w) {
            fill(w, QString::fromUtf8(c.n1), QString::fromUtf8(c.n2));
            // A failed check returns before the UPDATE and before closeWindow, so the user can
            // correct the entry in the same window.
            EXPECT_TRUE(w->isOpen());
            EXPECT_TRUE(focused(c.focusOnFirst ? w->sle_2 : w->sle_3));
            rt::test::click(w->cb_cancel);
        });
        EXPECT_EQ(boxTexts(), QStringList{c.message});
    }
}

TEST_F(SetupPassword, StoresAHashSilentlyWhateverTheAccountState)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    logIn(QStringLiteral("ma"), QStringLiteral("系统管理员"));
    bool closed = false;
    // The name comes with blanks around it, as the grid may give it.
    run(QStringLiteral("  li "), [&](w_setup_password *w) {
        // The password's leading blanks must survive, although the blanks around the login name
        // are dropped. The two verify calls below show it: with the blanks the hash matches,
        // without them it does not.
        fill(w, QStringLiteral("  两个空格"), QStringLiteral("  两个空格"));
        closed = w->isClosed();
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    const QString stored = storedPassword(QStringLiteral("li"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_EQ(password::verify(QStringLiteral("  两个空格"), stored), password::Check::Right);
    EXPECT_EQ(password::verify(QStringLiteral("两个空格"), stored), password::Check::Wrong);
    // The account is suspended, yet its password can be set, and the UPDATE leaves the state as it
    // was.
    EXPECT_EQ(column(QStringLiteral("li"), QStringLiteral("usertag")), QStringLiteral("S"));
    // No transaction left open means that the handler ended its own work.
    EXPECT_FALSE(sqlca.inTransaction());
    // The window changes no global of the logged-in user.
    EXPECT_EQ(gs_username, QStringLiteral("ma"));
    EXPECT_TRUE(gs_password.isEmpty());
}

TEST_F(SetupPassword, NoRowTouchedIsAFailedUpdate)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    logIn(QStringLiteral("admin"), QStringLiteral("超级用户"));
    struct Case {
        const char *what;
        const char *name;
        const char *failing;   // statement made to fail, "" for none
    };
    const Case cases[] = {
        {"empty name", "", ""},
        {"nobody of that name", "nobody", ""},
        {"the update fails", "li", "SET password"},
    };
    const QString before = storedPassword(QStringLiteral("li"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears a failure armed by an earlier case, so it cannot reach a statement of this one.
        rt::test::resetSqlHooks();
        rt::test::clearMessageBoxes();
        // The failure is tied to the text "SET password", so the truename UPDATE below runs
        // normally and only the window's own UPDATE is refused.
        if (*c.failing)
            rt::test::failNextSql(QString::fromUtf8(c.failing), 5, QStringLiteral("database is locked"));
        expectBoxes(1);
        bool closed = false;
        run(QString::fromUtf8(c.name), [&](w_setup_password *w) {
            // Leaves an uncommitted change on the same connection before the click. It must vanish
            // with the failed password, which the truename check after the run confirms.
            rt::sql::execute(sqlca, QStringLiteral("UPDATE sys_user SET truename = '改过' WHERE username = 'ma'"));
            fill(w, QStringLiteral("x"), QStringLiteral("x"));
            closed = w->isClosed();
        });
        EXPECT_TRUE(closed);
        // With the database's text when the database refused it.
        EXPECT_EQ(boxTexts(), QStringList{*c.failing ? kFailed + "\n数据库正被另一台工作站使用，数据没有写入数据库。请稍后再试一次（database is locked）" : kFailed});
        // Rolled back, the pending change with it.
        EXPECT_FALSE(sqlca.inTransaction());
        EXPECT_EQ(column(QStringLiteral("ma"), QStringLiteral("truename")), QStringLiteral("马丽"));
    }
    EXPECT_EQ(storedPassword(QStringLiteral("li")), before);
}

TEST_F(SetupPassword, RoleIsCheckedAgainWhereTheRowChanges)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    logIn(QStringLiteral("ma"), QStringLiteral("系统管理员"));
    const QString before = storedPassword(QStringLiteral("li"));
    expectBoxes(1);
    run(QStringLiteral("li"), [&](w_setup_password *w) {
        // While the window is open the account becomes a 超级用户.
        rt::sql::execute(sqlca, QStringLiteral("UPDATE sys_user SET userstatus = '超级用户' WHERE username = 'li'"));
        // Committed here, because the rollback in the click handler would otherwise undo the role
        // change along with the refused password.
        ASSERT_EQ(sqlca.commit(), 0);
        fill(w, QStringLiteral("x"), QStringLiteral("x"));
    });
    // The status condition excludes the row, so the UPDATE succeeds with no row changed. That is
    // why the general failure text appears, without any database text and without the message
    // about 超级用户.
    EXPECT_EQ(boxTexts(), QStringList{kFailed});
    EXPECT_EQ(storedPassword(QStringLiteral("li")), before);
}

} // namespace
