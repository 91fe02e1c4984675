// Changing one's own password: the checks in their order, the old password
// proved against the stored value, the new one stored as a hash and
// committed, failures rolled back.
#include "users/w_change_password.h"

#include "runtime/ui/driver.h"
#include "users/users_test_support.h"

using users::test::legacy;

namespace {

// Drives the change-password window through its real controls and checks message boxes, focus,
// stored value and transaction state. The fixture logs in one user, li; run opens the window and
// hands it to a callback, and fill enters the three passwords and presses OK. The message
// constants repeat the window's wording in full, so a changed text fails here. Tests that read the
// stored value back skip themselves when the sqlite3 client is not installed.
const QString kOldWrong = QStringLiteral("旧密码错误，请重新输入!!!");
const QString kNewEmpty = QStringLiteral("新密码不能为空，请重新输入!!!");
const QString kConfirmWrong = QStringLiteral("确认新密码错误，请重新输入或重新确认!!!");
const QString kDone = QStringLiteral("您的新密码已被确认，下次登录时请用新密码!!!");
const QString kFailed = QStringLiteral("数据更新失败!!!");

class ChangePassword : public users::test::UsersTest {
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        // The capital letter and the blank inside "Old pw" let the cases below tell a change of
        // case or an added blank from the right password.
        addHashed(QStringLiteral("li"), QStringLiteral("李明"), QStringLiteral("一般用户"), QStringLiteral("Old pw"));
        logIn(QStringLiteral("li"), QStringLiteral("一般用户"));
        gs_truename = QStringLiteral("李明");
    }
    // The handler has to be registered before rt::open, because act runs while the window is open.
    // It holds act by reference, so it is cleared before run returns. The callbacks here end with
    // the window closed, either by the change itself or by cancelling.
    void run(const std::function<void(w_change_password *)> &act)
    {
        rt::test::onOpen(QStringLiteral("w_change_password"), [&](rt::Window *w) { act(static_cast<w_change_password *>(w)); });
        EXPECT_EQ(rt::open(QStringLiteral("w_change_password")), 1);
        rt::test::clearOnOpen(QStringLiteral("w_change_password"));
    }
    static void fill(w_change_password *w, const QString &old, const QString &n1, const QString &n2)
    {
        const std::pair<rt::SingleLineEdit *, QString> fields[] = {{w->sle_1, old}, {w->sle_2, n1}, {w->sle_3, n2}};
        for (const auto &[sle, text] : fields) {
            // An empty text means the field is left untouched, which in a fresh window is an empty
            // field.
            if (text.isEmpty())
                continue;
            rt::test::type(sle, text);
        }
        rt::test::click(w->cb_ok);
    }
};

TEST_F(ChangePassword, ShowsTheCurrentUserAndStartsInTheOldPassword)
{
    run([](w_change_password *w) {
        EXPECT_EQ(w->sle_username->text(), QStringLiteral("li(李明)"));
        EXPECT_TRUE(w->sle_username->displayOnly());
        EXPECT_TRUE(focused(w->sle_1));
        for (rt::SingleLineEdit *sle : {w->sle_1, w->sle_2, w->sle_3})
            EXPECT_TRUE(sle->password());
        rt::test::click(w->cb_cancel);
    });
}

TEST_F(ChangePassword, RefusalsInTheirOrderKeepTheWindowOpen)
{
    struct Case {
        const char *what;
        const char *old;
        const char *n1;
        const char *n2;
        QString message;
        int focus;   // 1, 2 or 3: sle_1, sle_2, sle_3
    };
    // Each row breaks the check it names, and sometimes a later one too, to pin the order. The
    // first has a wrong old password and two empty new ones, yet reports the old one. "a" with an
    // empty confirmation reports an empty new password and not a mismatch, so emptiness is tested
    // before equality.
    const Case cases[] = {
        {"wrong old password before anything else", "old pw", "", "", kOldWrong, 1},
        {"old password with a trailing blank", "Old pw ", "a", "a", kOldWrong, 1},
        {"empty new password", "Old pw", "", "a", kNewEmpty, 2},
        {"empty confirmation points at the new password", "Old pw", "a", "", kNewEmpty, 2},
        {"confirmation differs in letter case", "Old pw", "New", "new", kConfirmWrong, 3},
        {"confirmation differs by a blank", "Old pw", "New", "New ", kConfirmWrong, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the boxes of the previous case, so that boxTexts holds this case's message alone.
        rt::test::clearMessageBoxes();
        expectBoxes(1);
        run([&](w_change_password *w) {
            fill(w, QString::fromUtf8(c.old), QString::fromUtf8(c.n1), QString::fromUtf8(c.n2));
            EXPECT_TRUE(w->isOpen());
            rt::SingleLineEdit *focus = c.focus == 1 ? w->sle_1 : c.focus == 2 ? w->sle_2 : w->sle_3;
            EXPECT_TRUE(focused(focus));
            EXPECT_EQ(w->sle_2->text(), QString::fromUtf8(c.n1));   // entries stay as typed
            rt::test::click(w->cb_cancel);
        });
        EXPECT_EQ(boxTexts(), QStringList{c.message});
    }
}

TEST_F(ChangePassword, NewPasswordIsStoredAsAHashAndCommitted)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    // Taken once, so all three rounds are compared with the hash of "Old pw" and not with the
    // round before. The rows depend on their order: "Old pw" becomes "新口令", that becomes three
    // blanks, and these are then replaced by themselves.
    const QString before = storedPassword(QStringLiteral("li"));
    struct Case {
        const char *what;
        const char *old;
        const char *next;
    };
    // Each change starts from the password stored by the one before.
    const Case cases[] = {
        {"plain change", "Old pw", "新口令"},
        {"blanks only, never trimmed", "新口令", "   "},
        {"the same password again", "   ", "   "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rt::test::clearMessageBoxes();
        expectBoxes(1);
        bool closed = false;
        run([&](w_change_password *w) {
            fill(w, QString::fromUtf8(c.old), QString::fromUtf8(c.next), QString::fromUtf8(c.next));
            closed = w->isClosed();
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(boxTexts(), QStringList{kDone});
        const QString stored = storedPassword(QStringLiteral("li"));
        EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$")));
        EXPECT_EQ(password::verify(QString::fromUtf8(c.next), stored), password::Check::Right);
        EXPECT_NE(stored, before);
        EXPECT_FALSE(sqlca.inTransaction());
    }
    // The new password must not end up in the global either.
    EXPECT_TRUE(gs_password.isEmpty());
}

TEST_F(ChangePassword, LegacyStoredPasswordIsTheOldPasswordOnce)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    // Overwrites the hash from SetUp with a legacy value. It is committed before the window opens,
    // so it is not part of the transaction the window ends.
    rt::sql::execute(sqlca, QStringLiteral("UPDATE sys_user SET password = :p WHERE username = 'li'"), {legacy(QStringLiteral("旧"))});
    ASSERT_EQ(sqlca.commit(), 0);
    expectBoxes(1);
    run([](w_change_password *w) { fill(w, QStringLiteral("旧"), QStringLiteral("新"), QStringLiteral("新")); });
    EXPECT_EQ(boxTexts(), QStringList{kDone});
    EXPECT_EQ(password::verify(QStringLiteral("新"), storedPassword(QStringLiteral("li"))), password::Check::Right);
}

TEST_F(ChangePassword, FailedUpdateIsRolledBackAndClosesTheWindow)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    const QString before = storedPassword(QStringLiteral("li"));
    // The fragment "SET password" fits the window's UPDATE but neither its SELECT nor the truename
    // update in the callback, so only the password write fails.
    rt::test::failNextSql(QStringLiteral("SET password"), 5, QStringLiteral("database is locked"));
    expectBoxes(1);
    bool closed = false;
    run([&](w_change_password *w) {
        // Work left pending in the transaction goes with the rollback.
        rt::sql::execute(sqlca, QStringLiteral("UPDATE sys_user SET truename = '改过' WHERE username = 'li'"));
        fill(w, QStringLiteral("Old pw"), QStringLiteral("abc"), QStringLiteral("abc"));
        closed = w->isClosed();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(boxTexts(), QStringList{kFailed + "\n数据库正被另一台工作站使用，数据没有写入数据库。请稍后再试一次（database is locked）"});
    EXPECT_FALSE(sqlca.inTransaction());
    // If the truename change were still pending after the rollback, this commit would make it
    // permanent and the last check would find 改过.
    ASSERT_EQ(sqlca.commit(), 0);
    EXPECT_EQ(storedPassword(QStringLiteral("li")), before);
    EXPECT_EQ(column(QStringLiteral("li"), QStringLiteral("truename")), QStringLiteral("李明"));
}

TEST_F(ChangePassword, VanishedAccountReportsAFailedUpdate)
{
    // gs_username still says li, so the SELECT finds no row and okClicked takes its code 100
    // branch. No SQL error occurred, so the box holds the plain failure text without a database
    // message.
    rt::sql::execute(sqlca, QStringLiteral("DELETE FROM sys_user"));
    ASSERT_EQ(sqlca.commit(), 0);
    expectBoxes(1);
    bool closed = false;
    run([&](w_change_password *w) {
        fill(w, QStringLiteral("Old pw"), QStringLiteral("abc"), QStringLiteral("abc"));
        closed = w->isClosed();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(boxTexts(), QStringList{kFailed});
}

TEST_F(ChangePassword, ReadErrorIsADatabaseErrorAndTheWindowStays)
{
    // Fails the read instead of the write: okClicked returns on the negative code before it
    // compares any password, and the user can try again.
    rt::test::failNextSql(QStringLiteral("SELECT password"), 5, QStringLiteral("database is locked"));
    expectBoxes(1);
    run([](w_change_password *w) {
        fill(w, QStringLiteral("Old pw"), QStringLiteral("abc"), QStringLiteral("abc"));
        EXPECT_TRUE(w->isOpen());
        rt::test::click(w->cb_cancel);
    });
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].startsWith(QStringLiteral("数据库错误：")));
    EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("database is locked")));
}

TEST_F(ChangePassword, CancelStoresNothing)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    const QString before = storedPassword(QStringLiteral("li"));
    run([](w_change_password *w) {
        // The entries are ones that OK would accept, so an unchanged stored value shows that
        // Escape did not run okClicked.
        rt::test::type(w->sle_1, QStringLiteral("Old pw"));
        rt::test::type(w->sle_2, QStringLiteral("x"));
        rt::test::type(w->sle_3, QStringLiteral("x"));
        rt::test::pressKey(w, Qt::Key_Escape);
    });
    EXPECT_EQ(storedPassword(QStringLiteral("li")), before);
    EXPECT_EQ(rt::message().StringParm, QString());
}

} // namespace
