// The login window driven as a person would: the user list, the full-name
// lookup, the checks in their order with their messages, the account
// states, the upgrade of a legacy stored password, database errors, and the
// main frame's status bar and navigation bar after a login.
#include "users/w_login.h"

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/userobject.h"
#include "users/users_test_support.h"

#include <QApplication>

using users::test::legacy;

namespace {

const QString kAccountError = QStringLiteral("对不起，您的帐号输入有错误!!!");
const QString kPasswordError = QStringLiteral("对不起，您的密码输入有错误!!!");
const QString kNotAuthorised = QStringLiteral("对不起，您的帐号还没有通过管理员验证，暂时不能使用!!!");
const QString kSuspended = QStringLiteral("对不起，您的帐号已被停止使用，请向管理开通!!!");

class Login : public users::test::UsersTest {
protected:
    // Opens the login; the handler acts on the window while it is open.
    QString run(const std::function<void(w_login *)> &act)
    {
        // The handler holds act by reference, so it must be cleared again before run returns.
        rt::test::onOpen(QStringLiteral("w_login"), [&](rt::Window *w) { act(static_cast<w_login *>(w)); });
        // The result of open is 1 for a cancelled login too. Whether somebody logged in shows only
        // in StringParm: "success" or an empty text.
        EXPECT_EQ(rt::open(QStringLiteral("w_login")), 1);
        rt::test::clearOnOpen(QStringLiteral("w_login"));
        return rt::message().StringParm;
    }
    // Types a name and a password and presses the login button.
    static void attempt(w_login *w, const QString &name, const QString &typed)
    {
        rt::test::type(w->ddlb_username, name);
        // An empty password is entered as x and then deleted, which also removes text left by an
        // earlier attempt. After " " a following empty entry thus really leaves the field empty.
        rt::test::type(w->sle_password, typed.isEmpty() ? QStringLiteral("x") : typed);
        if (typed.isEmpty())
            rt::test::pressKey(w->sle_password, Qt::Key_Backspace);
        rt::test::click(w->cb_login);
    }
};

// ---- refusals ---------------------------------------------------------------

TEST_F(Login, RefusalsComeInTheirOrderWithTheirMessages)
{
    struct Case {
        const char *what;
        const char *name;
        // A QVariant, because these columns can also be NULL, which a plain string in the table of
        // cases could not express apart from an empty text.
        QVariant stored;      // the account's stored password
        QVariant usertag;
        const char *typed;
        QString message;
        bool focusOnPassword;
    };
    // Each row is refused for one reason, and the mixed ones fix the order. A suspended account
    // with the wrong password x reports the password, not the suspension. "PW" and "pw " show that
    // neither letter case nor a trailing blank is forgiven, for a hash and for a legacy value. The
    // rows with r and s show that the tag is compared without regard to case.
    const Case cases[] = {
        {"no such user", "nobody", legacy("pw"), "U", "pw", kAccountError, false},
        {"empty name", "", legacy("pw"), "U", "pw", kAccountError, false},
        {"wrong password", "li", password::hash("pw"), "U", "PW", kPasswordError, true},
        {"wrong legacy password", "li", legacy("pw"), "U", "pw ", kPasswordError, true},
        {"the Base64 text itself is no password", "li", legacy("pw"), "U", "cHc", kPasswordError, true},
        {"wrong password before the state", "li", password::hash("pw"), "S", "x", kPasswordError, true},
        {"not authorised", "li", password::hash("pw"), "R", "pw", kNotAuthorised, false},
        {"not authorised, lower case", "li", password::hash("pw"), "r", "pw", kNotAuthorised, false},
        {"suspended", "li", password::hash("pw"), "S", "pw", kSuspended, false},
        {"suspended, lower case", "li", password::hash("pw"), "s", "pw", kSuspended, false},
        // A NULL stored password matches nothing, not even an empty field.
        {"null password, empty field", "li", QVariant(QMetaType::fromType<QString>()), "U", "", kPasswordError, true},
        {"null password, any text", "li", QVariant(QMetaType::fromType<QString>()), "U", "x", kPasswordError, true},
        // An empty stored text is the empty password, nothing else.
        {"empty password, typed text", "li", QStringLiteral(""), "U", "x", kPasswordError, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a table with the one account li, committed so that nothing of the
        // case before is pending. The name "nobody" and the empty name therefore match no row.
        rt::sql::execute(sqlca, QStringLiteral("DELETE FROM sys_user"));
        ASSERT_EQ(sqlca.commit(), 0);
        addUser(QStringLiteral("li"), QStringLiteral("李明"), QStringLiteral("一般用户"), c.stored, c.usertag);
        rt::test::clearMessageBoxes();
        expectBoxes(1);
        const QString answer = run([&](w_login *w) {
            attempt(w, QString::fromUtf8(c.name), QString::fromUtf8(c.typed));
            EXPECT_TRUE(w->isOpen());
            EXPECT_EQ(w->sle_password->text(), QString::fromUtf8(c.typed));   // never cleared
            if (c.focusOnPassword) {
                EXPECT_TRUE(focused(w->sle_password));
            }
            rt::test::click(w->cb_cancel);
        });
        EXPECT_EQ(boxTexts(), QStringList{c.message});
        EXPECT_EQ(rt::test::messageBoxes().front().title, QStringLiteral("Morvel软件"));
        // The window's own refusals carry the information icon. The box for an unreadable user
        // list, tested further below, has the stop sign.
        EXPECT_EQ(rt::test::messageBoxes().front().icon, int(rt::Information));
        EXPECT_EQ(answer, QString());
        // The globals are filled only after the last check, so a refusal followed by Cancel has to
        // leave them empty.
        EXPECT_TRUE(gs_username.isEmpty());
        EXPECT_TRUE(gs_userstatus.isEmpty());
    }
}

// Three wrong passwords and then the right one in the same window: no attempt is counted, and the
// fourth is admitted. The wrong ones differ from "Secret" only by letter case or a trailing blank.
// The last attempt closes the window, so no Cancel follows.
TEST_F(Login, RefusalsAreNotCountedAndTheNextAttemptIsCheckedAlike)
{
    addHashed(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("超级用户"), QStringLiteral("Secret"));
    expectBoxes(3);
    const QString answer = run([&](w_login *w) {
        attempt(w, QStringLiteral("admin"), QStringLiteral("secret"));
        attempt(w, QStringLiteral("admin"), QStringLiteral("SECRET"));
        attempt(w, QStringLiteral("admin"), QStringLiteral("Secret "));
        attempt(w, QStringLiteral("admin"), QStringLiteral("Secret"));
    });
    EXPECT_EQ(boxTexts(), QStringList(3, kPasswordError));
    EXPECT_EQ(answer, QStringLiteral("success"));
}

// ---- admission ----------------------------------------------------------------

TEST_F(Login, EveryStateButRAndSIsAdmittedAndFillsTheGlobals)
{
    // Five tags that are neither R nor S: U in both cases, an empty text, NULL and the unknown X.
    // loginClicked names only the two refused states, so a new tag value is admitted until it is
    // added there.
    const QVariant tags[] = {QStringLiteral("U"), QStringLiteral("u"), QStringLiteral(""), QVariant(QMetaType::fromType<QString>()),
                             QStringLiteral("X")};
    for (const QVariant &tag : tags) {
        SCOPED_TRACE(tag.toString().toStdString());
        rt::sql::execute(sqlca, QStringLiteral("DELETE FROM sys_user"));
        ASSERT_EQ(sqlca.commit(), 0);
        addHashed(QStringLiteral("Wang"), QStringLiteral("王芳"), QStringLiteral("普通操作员"), QStringLiteral("口令1"), tag);
        // Without this the name from the round before would satisfy the check below even if the
        // login had set nothing.
        gs_username.clear();
        // Filled on purpose, so that the empty value afterwards proves that the login clears it.
        gs_password = QStringLiteral("left over");
        const QString answer = run([](w_login *w) { attempt(w, QStringLiteral("Wang"), QStringLiteral("口令1")); });
        EXPECT_EQ(answer, QStringLiteral("success"));
        EXPECT_EQ(gs_username, QStringLiteral("Wang"));
        EXPECT_EQ(gs_truename, QStringLiteral("王芳"));
        EXPECT_EQ(gs_userstatus, QStringLiteral("普通操作员"));
        EXPECT_TRUE(gs_password.isEmpty());   // no password stays in a global
        EXPECT_TRUE(rt::test::messageBoxes().empty());
    }
}

TEST_F(Login, EnterPressesTheLoginButton)
{
    addHashed(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("超级用户"), QStringLiteral("pw"));
    const QString answer = run([](w_login *w) {
        rt::test::type(w->ddlb_username, QStringLiteral("admin"));
        rt::test::type(w->sle_password, QStringLiteral("pw"));
        // The key goes to the window and not to the button; it works because cb_login is the
        // default button.
        rt::test::pressKey(w, Qt::Key_Return);
    });
    EXPECT_EQ(answer, QStringLiteral("success"));
}

TEST_F(Login, EmptyPasswordOfTheAccountAdmitsExactlyAnEmptyField)
{
    // Hashed empty password (as the user dialog stores it) and the legacy
    // empty text.
    addUser(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("一般用户"), password::hash(QString()));
    // Account b holds the empty text itself and account a the hash of an empty password. Both must
    // behave alike: a single blank is refused with one box, then the empty field is admitted.
    addUser(QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("一般用户"), QStringLiteral(""));
    for (const char *name : {"a", "b"}) {
        SCOPED_TRACE(name);
        rt::test::clearMessageBoxes();
        expectBoxes(1);
        const QString answer = run([&](w_login *w) {
            attempt(w, QString::fromUtf8(name), QStringLiteral(" "));
            attempt(w, QString::fromUtf8(name), QString());
        });
        EXPECT_EQ(boxTexts(), QStringList{kPasswordError});
        EXPECT_EQ(answer, QStringLiteral("success"));
    }
    // Placed after the loop, so that the admission part also runs without the client and only the
    // look at the stored value is skipped.
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    // The upgrade applies to an empty legacy text too: after b's login a hash stands in its place.
    EXPECT_TRUE(storedPassword(QStringLiteral("b")).startsWith(QStringLiteral("$argon2id$")));
}

TEST_F(Login, CancelLeavesNoAnswerAndNoUser)
{
    addHashed(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("超级用户"), QStringLiteral("pw"));
    // If opening or cancelling left StringParm untouched, this old "success" would be read as a
    // new login.
    rt::message().StringParm = QStringLiteral("success");   // a stale answer
    const QString answer = run([](w_login *w) {
        rt::test::type(w->ddlb_username, QStringLiteral("admin"));
        rt::test::type(w->sle_password, QStringLiteral("pw"));
        // Escape reaches cb_cancel, the window's cancel button. Name and password are right, so
        // only the choice of key keeps the user out.
        rt::test::pressKey(w, Qt::Key_Escape);
    });
    EXPECT_EQ(answer, QString());
    EXPECT_TRUE(gs_username.isEmpty());
}

// ---- stored passwords -----------------------------------------------------------

TEST_F(Login, LegacyBase64PasswordIsAcceptedOnceAndReplacedByItsHash)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    addUser(QStringLiteral("zhang"), QStringLiteral("张三"), QStringLiteral("超级用户"), legacy(QStringLiteral("旧口令")));
    // Makes sure the legacy text really is in the table before the login; otherwise the hash found
    // afterwards would prove no replacement.
    ASSERT_EQ(storedPassword(QStringLiteral("zhang")), legacy(QStringLiteral("旧口令")));

    EXPECT_EQ(run([](w_login *w) { attempt(w, QStringLiteral("zhang"), QStringLiteral("旧口令")); }), QStringLiteral("success"));
    const QString stored = storedPassword(QStringLiteral("zhang"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$"))) << stored.toStdString();
    EXPECT_EQ(password::verify(QStringLiteral("旧口令"), stored), password::Check::Right);
    EXPECT_FALSE(sqlca.inTransaction());   // committed

    // The next login checks the hash; the value stays as it is.
    EXPECT_EQ(run([](w_login *w) { attempt(w, QStringLiteral("zhang"), QStringLiteral("旧口令")); }), QStringLiteral("success"));
    EXPECT_EQ(storedPassword(QStringLiteral("zhang")), stored);
}

TEST_F(Login, FailedUpgradeIsRolledBackAndTheLoginStillSucceeds)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    addUser(QStringLiteral("zhang"), QStringLiteral("张三"), QStringLiteral("超级用户"), legacy(QStringLiteral("pw")));
    // The upgrade is the statement with this fragment. Its error makes upgradeStoredPassword roll
    // back. loginClicked does not look at the outcome, so the answer and the globals are those of
    // a normal login.
    rt::test::failNextSql(QStringLiteral("UPDATE sys_user"), 1, QStringLiteral("disk I/O error"));
    EXPECT_EQ(run([](w_login *w) { attempt(w, QStringLiteral("zhang"), QStringLiteral("pw")); }), QStringLiteral("success"));
    EXPECT_EQ(storedPassword(QStringLiteral("zhang")), legacy(QStringLiteral("pw")));
    EXPECT_FALSE(sqlca.inTransaction());
    EXPECT_EQ(gs_username, QStringLiteral("zhang"));
}

TEST_F(Login, RefusedAccountKeepsItsLegacyPassword)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    // The password is right and legacy, so the upgrade would be due. The tag S ends loginClicked
    // before that step, and the old value must remain.
    addUser(QStringLiteral("zhang"), QStringLiteral("张三"), QStringLiteral("一般用户"), legacy(QStringLiteral("pw")), QStringLiteral("S"));
    expectBoxes(1);
    run([](w_login *w) {
        attempt(w, QStringLiteral("zhang"), QStringLiteral("pw"));
        rt::test::click(w->cb_cancel);
    });
    EXPECT_EQ(boxTexts(), QStringList{kSuspended});
    EXPECT_EQ(storedPassword(QStringLiteral("zhang")), legacy(QStringLiteral("pw")));
}

// ---- the database ---------------------------------------------------------------

TEST_F(Login, DatabaseErrorIsReportedWithItsTextNotAsAWrongAccount)
{
    addHashed(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("超级用户"), QStringLiteral("pw"));
    // This fragment is meant for the account query of loginClicked and not for the query that
    // fills the list when the window opens.
    rt::test::failNextSql(QStringLiteral("WHERE username ="), 1, QStringLiteral("database is locked"));
    expectBoxes(1);
    run([](w_login *w) {
        attempt(w, QStringLiteral("admin"), QStringLiteral("pw"));
        EXPECT_TRUE(w->isOpen());
        rt::test::click(w->cb_cancel);
    });
    ASSERT_EQ(boxTexts().size(), 1);
    // A failed read must not look like an unknown account: the box starts with the database error
    // prefix and carries the engine's text. The window stays open for another attempt.
    EXPECT_TRUE(boxTexts()[0].startsWith(QStringLiteral("数据库错误："))) << boxTexts()[0].toStdString();
    EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("database is locked")));
    EXPECT_TRUE(gs_username.isEmpty());
}

TEST_F(Login, UnreadableUserListShowsTheEngineBoxAndNamesCanStillBeTyped)
{
    addHashed(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("超级用户"), QStringLiteral("pw"));
    // Fits only the query for the list; the account query starts with "SELECT username" and still
    // works. That is why the same window can show an empty list and then log the user in.
    rt::test::failNextSql(QStringLiteral("SELECT sys_user.username"), 5, QStringLiteral("database is locked"));
    expectBoxes(1);
    const QString answer = run([](w_login *w) {
        EXPECT_EQ(w->ddlb_username->totalItems(), 0);
        attempt(w, QStringLiteral("admin"), QStringLiteral("pw"));
    });
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    // The stop sign tells that this box comes from the failed retrieve and not from loginClicked,
    // whose boxes have the information icon.
    EXPECT_EQ(rt::test::messageBoxes().front().icon, int(rt::StopSign));
    EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("database is locked")));
    EXPECT_EQ(answer, QStringLiteral("success"));
}

TEST_F(Login, TypedNameReachesTheDatabaseOnlyAsABoundValue)
{
    addHashed(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("超级用户"), QStringLiteral("pw"));
    rt::test::setSqlLogging(true);
    // Put into the statement as text, the quotes in this name would change its condition. Bound as
    // a value, it is just a name that no account has.
    const QString typed = QStringLiteral("x' OR '1'='1");
    expectBoxes(1);
    run([&](w_login *w) {
        attempt(w, typed, QStringLiteral("pw"));
        rt::test::click(w->cb_cancel);
    });
    EXPECT_EQ(boxTexts(), QStringList{kAccountError});
    // Both halves are needed. No logged statement may contain the text, and at least one must have
    // it among its values; without the second check an empty log would pass.
    bool seen = false;
    for (const auto &s : rt::test::sqlLog()) {
        EXPECT_FALSE(s.sql.contains(QStringLiteral("OR '1'"))) << s.sql.toStdString();
        if (s.values.contains(QVariant(typed)))
            seen = true;
    }
    EXPECT_TRUE(seen);
}

// ---- the user list and the full name -------------------------------------------------

TEST_F(Login, ListHoldsEveryNameAlphabeticallyWhateverTheRole)
{
    // Added out of alphabetical order and with three different roles, so the expected list shows
    // both the sorting and that no role is left out.
    addHashed(QStringLiteral("zhao"), QStringLiteral("赵"), QStringLiteral("超级用户"), QStringLiteral("1"));
    addHashed(QStringLiteral("Bai"), QStringLiteral("白"), QStringLiteral("一般用户"), QStringLiteral("1"));
    addHashed(QStringLiteral("ma"), QStringLiteral("马"), QStringLiteral("系统管理员"), QStringLiteral("1"));
    run([](w_login *w) {
        EXPECT_EQ(w->ddlb_username->items(), (QStringList{QStringLiteral("Bai"), QStringLiteral("ma"), QStringLiteral("zhao")}));
        // Opening the window selects no name: the list is filled, but the entry, the full name and
        // the password start empty.
        EXPECT_TRUE(w->ddlb_username->text().isEmpty());
        EXPECT_TRUE(w->sle_truename->text().isEmpty());
        EXPECT_TRUE(w->sle_password->text().isEmpty());
        EXPECT_TRUE(w->sle_truename->displayOnly());
        EXPECT_TRUE(w->sle_password->password());
        rt::test::click(w->cb_cancel);
    });
}

TEST_F(Login, FullNameFollowsTheEnteredName)
{
    addHashed(QStringLiteral("Admin"), QStringLiteral("管理员"), QStringLiteral("超级用户"), QStringLiteral("1"));
    addHashed(QStringLiteral("o'neil"), QStringLiteral("奥尼尔"), QStringLiteral("一般用户"), QStringLiteral("1"));
    struct Case {
        const char *what;
        // A list, because the last case needs two entries in the same window: "admin" shows 管理员,
        // then "zz" finds nothing and the name stays.
        QStringList typed;   // names entered one after the other
        const char *shown;
        bool focusOnPassword;
    };
    const Case cases[] = {
        {"exact name", {QStringLiteral("Admin")}, "管理员", true},
        {"other letter case", {QStringLiteral("aDMIN")}, "管理员", true},
        {"a name with a quote is a value", {QStringLiteral("O'NEIL")}, "奥尼尔", true},
        {"unknown name shows nothing", {QStringLiteral("nobody")}, "", false},
        {"a quote alone finds nothing", {QStringLiteral("'")}, "", false},
        {"an unknown name keeps the name shown before", {QStringLiteral("admin"), QStringLiteral("zz")}, "管理员", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run([&](w_login *w) {
            // The change is reported when the focus leaves the box, so each name needs the full
            // round: into the box, type, then out to another control.
            for (const QString &name : c.typed) {
                rt::test::focus(w->ddlb_username);
                rt::test::type(w->ddlb_username, name);
                rt::test::focus(w->cb_cancel);   // leaving the box reports the change
            }
            EXPECT_EQ(w->sle_truename->text(), QString::fromUtf8(c.shown));
            // A match moves the focus on to the password field, away from cb_cancel. Without a
            // match it stays where the test put it, so the focus tells whether the last name was
            // found.
            EXPECT_EQ(focused(w->sle_password), c.focusOnPassword);
            rt::test::click(w->cb_cancel);
        });
    }
}

TEST_F(Login, PickingANameFromTheListShowsItsFullName)
{
    addHashed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("一般用户"), QStringLiteral("1"));
    addHashed(QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("一般用户"), QStringLiteral("1"));
    run([](w_login *w) {
        rt::test::focus(w->ddlb_username);
        rt::test::focus(w->ddlb_username);
        // Positions count from 1, so 2 is b with the full name 乙. The focus is not moved out of
        // the box afterwards: choosing an entry reports the change at once.
        rt::test::choose(w->ddlb_username, 2);
        EXPECT_EQ(w->sle_truename->text(), QStringLiteral("乙"));
        EXPECT_TRUE(focused(w->sle_password));
        rt::test::click(w->cb_cancel);
    });
}

// A name typed over a name picked from the list is the name the login
// takes, however the entry ends.
TEST_F(Login, ANameTypedOverAPickedNameIsTheNameThatLogsIn)
{
    // The two passwords differ, so a login that still used the picked name a would be refused with
    // "2" and show a box.
    addHashed(QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("一般用户"), QStringLiteral("1"));
    addHashed(QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("一般用户"), QStringLiteral("2"));
    struct Ending {
        const char *what;
        std::function<void(w_login *)> end;
    };
    // The endings differ in where the focus is when the login starts. In the first, Tab leaves the
    // name box before the password is typed. In the other three the focus goes back to the box
    // last, so the login begins from there and must still take the typed b.
    const Ending endings[] = {
        {"Tab, then the password and Enter", [](w_login *w) {
             rt::test::pressKey(w, Qt::Key_Tab);
             rt::test::type(w->sle_password, QStringLiteral("2"));
             rt::test::pressKey(w, Qt::Key_Return);
         }},
        {"the password, then the access key", [](w_login *w) {
             rt::test::type(w->sle_password, QStringLiteral("2"));
             rt::test::focus(w->ddlb_username);
             // Alt+L is the access key given by the &L in the button's text.
             rt::test::pressKey(w, Qt::Key_L, Qt::AltModifier);
         }},
        {"the password, then Enter in the box", [](w_login *w) {
             rt::test::type(w->sle_password, QStringLiteral("2"));
             rt::test::focus(w->ddlb_username);
             rt::test::pressKey(w, Qt::Key_Return);
         }},
        {"the password, then a click on 登录", [](w_login *w) {
             rt::test::type(w->sle_password, QStringLiteral("2"));
             rt::test::focus(w->ddlb_username);
             rt::test::click(w->cb_login);
         }},
    };
    for (const Ending &e : endings) {
        SCOPED_TRACE(e.what);
        gs_username.clear();
        const QString answer = run([&](w_login *w) {
            rt::test::focus(w->ddlb_username);
            rt::test::choose(w->ddlb_username, 1);
            ASSERT_EQ(w->ddlb_username->text(), QStringLiteral("a"));
            rt::test::type(w->ddlb_username, QStringLiteral("b"));
            e.end(w);
            // Open here means that the login was refused. Cancelling lets run return, and the
            // checks below then report the failure.
            if (w->isOpen())
                rt::test::click(w->cb_cancel);
        });
        EXPECT_EQ(answer, QStringLiteral("success"));
        EXPECT_EQ(gs_username, QStringLiteral("b"));
        EXPECT_TRUE(rt::test::messageBoxes().empty());
    }
}

// ---- the change-password button ---------------------------------------------------------

TEST_F(Login, ChangePasswordButtonOnlyWithParameterOne)
{
    struct Case {
        const char *parm;
        int loginX;
        bool changeVisible;
    };
    // Only the exact text "1" shows the button and keeps the login button at 457. Empty, "0" and "
    // 1" hide it and give 864. The cancel button stays at 1271 in all four cases.
    const Case cases[] = {{"", 864, false}, {"1", 457, true}, {"0", 864, false}, {" 1", 864, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parm);
        // Has to be set before run, since openScript reads it while the window opens.
        gs_parm = QString::fromUtf8(c.parm);
        run([&](w_login *w) {
            EXPECT_EQ(w->cb_login->x(), c.loginX);
            EXPECT_EQ(w->cb_changepassword->isVisible(), c.changeVisible);
            EXPECT_EQ(w->cb_cancel->x(), 1271);
            rt::test::click(w->cb_cancel);
        });
    }
}

TEST_F(Login, ChangePasswordWorksOnTheLoggedInUserNotOnTheTypedName)
{
    addHashed(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("超级用户"), QStringLiteral("1"));
    addHashed(QStringLiteral("li"), QStringLiteral("李明"), QStringLiteral("一般用户"), QStringLiteral("1"));
    logIn(QStringLiteral("admin"), QStringLiteral("超级用户"));
    gs_truename = QStringLiteral("管理员");
    gs_parm = QStringLiteral("1");
    QString shown;
    // Handles the inner window: it notes the user shown and closes the window at once, so that the
    // click on the change button can return to the login.
    rt::test::onOpen(QStringLiteral("w_change_password"), [&](rt::Window *w) {
        shown = w->control<rt::SingleLineEdit>(QStringLiteral("sle_username"))->text();
        rt::closeWindow(w);
    });
    run([](w_login *w) {
        // The typed name li differs from the logged-in admin. The inner window takes its user from
        // the globals, so admin(管理员) is expected.
        rt::test::type(w->ddlb_username, QStringLiteral("li"));
        rt::test::click(w->cb_changepassword);
        EXPECT_TRUE(w->isOpen());
        rt::test::click(w->cb_cancel);
    });
    EXPECT_EQ(shown, QStringLiteral("admin(管理员)"));
}

// ---- the main frame ------------------------------------------------------------------------

// Stands in for the main frame: a status bar with its operator field, a
// navigation bar and the frame's function that fills it.
class FakeMainFrame : public rt::Window {
public:
    // The names are what counts here. tellMainFrame finds the frame by its class name, st_user
    // inside uo_help, and the bar as dw_1; with another name or nesting the update would pass this
    // frame by.
    FakeMainFrame()
    {
        setClassName(QStringLiteral("w_main"));
        resize(3000, 2000);
        uo_help = new rt::UserObject(this, QStringLiteral("uo_help"));
        st_user = new rt::StaticText(uo_help, QStringLiteral("st_user"));
        st_user->setText(QStringLiteral("操作员：old"));
        dw_1 = new rt::DataWindowControl(this);
        dw_1->setInstanceName(QStringLiteral("dw_1"));
        dw_1->defineFunction(QStringLiteral("of_reset"), [this] { calls << QStringLiteral("of_reset"); });
        // Records the role at the moment of the call. This shows not only that the function ran
        // but also that gs_userstatus already held the new user's role.
        defineFunction(QStringLiteral("wf_setmenu"), [this] { calls << QStringLiteral("wf_setmenu:") + gs_userstatus; });
    }
    rt::UserObject *uo_help;
    rt::StaticText *st_user;
    rt::DataWindowControl *dw_1;
    QStringList calls;
};

TEST_F(Login, LoginOverTheMainFrameUpdatesItsStatusBarAndNavigation)
{
    addHashed(QStringLiteral("ma"), QStringLiteral("马丽"), QStringLiteral("一般用户"), QStringLiteral("pw"));
    // The session belongs to admin when the login opens, so the recorded role 一般用户 can come only
    // from the new login of ma.
    logIn(QStringLiteral("admin"), QStringLiteral("超级用户"));
    auto *frame = new FakeMainFrame;
    // The frame must be open before the login runs, because tellMainFrame looks only among open
    // windows.
    ASSERT_EQ(rt::open(frame), 1);
    gs_parm = QStringLiteral("1");
    EXPECT_EQ(run([](w_login *w) { attempt(w, QStringLiteral("ma"), QStringLiteral("pw")); }), QStringLiteral("success"));
    EXPECT_EQ(frame->st_user->text(), QStringLiteral("操作员：马丽"));
    // The bar is emptied and filled again for the new role.
    EXPECT_EQ(frame->calls, (QStringList{QStringLiteral("of_reset"), QStringLiteral("wf_setmenu:一般用户")}));
    rt::closeWindow(frame);
}

TEST_F(Login, RefusedLoginLeavesTheMainFrameAlone)
{
    addHashed(QStringLiteral("ma"), QStringLiteral("马丽"), QStringLiteral("一般用户"), QStringLiteral("pw"));
    logIn(QStringLiteral("admin"), QStringLiteral("超级用户"));
    auto *frame = new FakeMainFrame;
    ASSERT_EQ(rt::open(frame), 1);
    expectBoxes(1);
    // A refused login returns long before tellMainFrame, and Cancel does not call it. The old
    // operator text, the empty call list and the unchanged gs_username together show that the
    // running session of admin is untouched.
    run([](w_login *w) {
        attempt(w, QStringLiteral("ma"), QStringLiteral("wrong"));
        rt::test::click(w->cb_cancel);
    });
    EXPECT_EQ(frame->st_user->text(), QStringLiteral("操作员：old"));
    EXPECT_TRUE(frame->calls.isEmpty());
    EXPECT_EQ(gs_username, QStringLiteral("admin"));
    rt::closeWindow(frame);
}

} // namespace
