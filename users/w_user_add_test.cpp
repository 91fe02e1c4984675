// The add-and-modify dialog over a user list: rights, the checks in their
// order, what goes into the list and the database, the globals of one's
// own account, the last 超级用户, and failed saves that leave nothing
// pending.
#include "users/w_user_add.h"

#include "runtime/dw/datastore.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"
#include "users/users_test_support.h"

#include "runtime/testing/sys_hooks.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// The dialog's message texts, which the tests compare whole, so a change of wording there has to
// be made here too. kFailed is just the first line of the box after a refused save; the tests
// append the explanation and the database's own text.
const QString kNameEmpty = QStringLiteral("用户名不能为空，请重新输入!!!");
const QString kNameTaken = QStringLiteral("用户名不能重复，请重新输入");
const QString kFullNameEmpty = QStringLiteral("真实姓名不能为空，请重新输入!!!");
const QString kPasswordEmpty = QStringLiteral("密码不能为空，请重新输入!!!");
const QString kConfirmWrong = QStringLiteral("确认密码错误，请重新确认或输入新密码!!!");
const QString kFailed = QStringLiteral("数据更新失败!!!");
const QString kNoRight = QStringLiteral("对不起，您没有管理用户的权限!!!");
const QString kOnlySuper = QStringLiteral("对不起，只有超级用户才能管理超级用户的帐号!!!");
const QString kKeepOne = QStringLiteral("至少要保留一个使用中的超级用户!!!");
// Expected on st_3 at opening in both modes and on st_3 and st_4 after 超级用户 is picked; picking
// 一般用户 gives 0 instead.
constexpr long kNavy = 8388608;

// Gives each test three accounts, one per role, with admin logged in, and a DataStore in place of
// the manager's grid. admin is the only 超级用户 added here, which the test of the last super user
// relies on; a test that wants to demote admin must add a second one first.
class UserAdd : public users::test::UsersTest {
protected:
    // The accounts go into the database before the list is retrieved, so that the list starts with
    // a row for each of them.
    void SetUp() override
    {
        UsersTest::SetUp();
        addHashed(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("超级用户"), QStringLiteral("a"));
        addHashed(QStringLiteral("ma"), QStringLiteral("马丽"), QStringLiteral("系统管理员"), QStringLiteral("m"));
        addHashed(QStringLiteral("li"), QStringLiteral("李明"), QStringLiteral("一般用户"), QStringLiteral("l"));
        logIn(QStringLiteral("admin"), QStringLiteral("超级用户"));
        list = std::make_unique<rt::DataStore>();
        list->setDataObject(QStringLiteral("dw_user_brow"));
        // The list works on the same sqlca as the statements the tests execute directly. What such
        // a statement changes shows up in the list only after another retrieve().
        list->setTransObject(&sqlca);
        // As the manager's grid: the dialog reports database errors itself.
        list->on(QStringLiteral("dberror"), [] { return 1; });
        list->retrieve();
    }
    void TearDown() override
    {
        // The list was bound to sqlca, so it is released before the base class tears down; left to
        // the destructor, it would outlive that step.
        list.reset();
        UsersTest::TearDown();
    }
    // The list row of an account, 0 when it has none.
    long rowOf(const QString &name) const
    {
        // Rows count from 1 up to and including rowCount(), which leaves 0 free to mean "no such
        // account".
        for (long r = 1; r <= list->rowCount(); ++r) {
            if (list->getItemString(r, "username") == name)
                return r;
        }
        return 0;
    }
    // Opens the dialog in a mode; in modify mode on the row of `name`.
    // Answers whether the handler ran.
    bool run(const QString &mode, const std::function<void(w_user_add *)> &act, const QString &name = QString())
    {
        // An empty name leaves the current row alone, as in add mode. A name that is not in the
        // list would set row 0, so a test that adds or renames accounts must have them in the list
        // before it gets here.
        if (!name.isEmpty())
            list->setRow(rowOf(name));
        // The mode has to be in gs_parm before the window opens, because the open parameter is
        // already taken by the list.
        gs_parm = mode;
        bool ran = false;
        // The steps of a test run from inside openWithParm(), while the dialog is open. They
        // therefore have to close it themselves, by cb_cancel or, in modify mode, by a successful
        // cb_yes. When the rights check refuses the dialog, the handler is not reached and ran
        // stays false.
        rt::test::onOpen(QStringLiteral("w_user_add"), [&](rt::Window *w) {
            ran = true;
            act(static_cast<w_user_add *>(w));
        });
        // The answer 1 is expected for a refused opening as well, so it cannot tell whether the
        // dialog was shown; ran does that.
        EXPECT_EQ(rt::openWithParm(QStringLiteral("w_user_add"), list.get()), 1);
        // The handler holds references to ran and act, which end with this call, so it must not
        // stay registered for a later opening.
        rt::test::clearOnOpen(QStringLiteral("w_user_add"));
        return ran;
    }
    // What a test puts into the dialog. A null string leaves its box untouched, while an empty but
    // non-null name means a box that was edited and emptied again; role and state are positions in
    // their lists, counted from 1.
    struct Entries {
        QString name, fullName;
        int role = 0;    // 1 超级用户, 2 一般用户, 0 untouched
        int state = 0;   // 1 使用中, 2 未授权, 3 暂停使用, 0 untouched
        QString pw, confirm;
        bool typePw = true;
    };
    static void enter(w_user_add *w, const Entries &e)
    {
        // An empty name cannot be typed, so "x" is typed and then deleted with Backspace: the box
        // has seen real keystrokes and ends up empty. A name of blanks is typed as it is.
        if (!e.name.isNull())
            rt::test::type(w->sle_1, e.name.isEmpty() ? QStringLiteral("x") : e.name);
        if (e.name.isEmpty() && !e.name.isNull())
            rt::test::pressKey(w->sle_1, Qt::Key_Backspace);
        // The full name is typed as free text into a drop-down box, so it need not be among the
        // items.
        if (!e.fullName.isNull())
            rt::test::type(w->ddlb_2, e.fullName);
        // Picking a role also rewrites the description and the label colours. Role 2 in add mode
        // therefore has an effect although 一般用户 is already shown, whereas role 0 keeps the
        // design's description.
        if (e.role)
            rt::test::choose(w->ddlb_1, e.role);
        if (e.state)
            rt::test::choose(w->ddlb_3, e.state);
        // Each box is typed into only when its text is not empty, so {} with "cd" edits the
        // confirmation alone.
        if (e.typePw) {
            if (!e.pw.isEmpty())
                rt::test::type(w->sle_3, e.pw);
            if (!e.confirm.isEmpty())
                rt::test::type(w->sle_4, e.confirm);
        }
    }

    // The dialog's open parameter. The dialog writes into it, and the tests read rowCount() and
    // modifiedCount() from it to see whether a refused or failed save left anything pending.
    std::unique_ptr<rt::DataStore> list;
};

// ---- opening -----------------------------------------------------------------------

TEST_F(UserAdd, AddModeStartsWithTheDesignValues)
{
    // The description expected at opening differs from the one that picking 一般用户 sets, although
    // that role is the one shown.
    run(QStringLiteral("add"), [](w_user_add *w) {
        EXPECT_EQ(w->title(), QStringLiteral("\"添加\"用户"));
        EXPECT_EQ(w->cb_yes->text(), QStringLiteral("添加"));
        EXPECT_TRUE(w->sle_1->text().isEmpty());
        EXPECT_TRUE(w->ddlb_2->text().isEmpty());
        EXPECT_EQ(w->ddlb_1->text(), QStringLiteral("一般用户"));
        // 系统管理员 is not among the items: an account may keep that role, but it cannot be picked
        // here.
        EXPECT_EQ(w->ddlb_1->items(), (QStringList{QStringLiteral("超级用户"), QStringLiteral("一般用户")}));
        EXPECT_EQ(w->ddlb_3->text(), QStringLiteral("使用中"));
        EXPECT_EQ(w->ddlb_3->items(), (QStringList{QStringLiteral("使用中"), QStringLiteral("未授权"), QStringLiteral("暂停使用")}));
        EXPECT_EQ(w->sle_2->text(), QStringLiteral("拥有授权模块的数据操作权限。"));
        EXPECT_EQ(w->sle_1->limit(), 30);
        EXPECT_EQ(w->sle_3->limit(), 50);
        EXPECT_TRUE(w->sle_3->password() && w->sle_4->password());
        EXPECT_EQ(w->st_3->textColor(), kNavy);
        EXPECT_TRUE(focused(w->sle_1));
        rt::test::click(w->cb_cancel);
    });
}

TEST_F(UserAdd, ModifyModeShowsTheRowWithMaskedPasswords)
{
    // The new state and description reach the dialog through the list, hence the commit and the
    // second retrieve. The letter is lower case on purpose and must still be shown as 暂停使用.
    rt::sql::execute(sqlca, QStringLiteral("UPDATE sys_user SET usertag = 's', describe = '说明' WHERE username = 'ma'"));
    ASSERT_EQ(sqlca.commit(), 0);
    list->retrieve();
    run(QStringLiteral("modify"), [](w_user_add *w) {
        EXPECT_EQ(w->title(), QStringLiteral("\"修改\"用户"));
        EXPECT_EQ(w->cb_yes->text(), QStringLiteral("确定"));
        EXPECT_EQ(w->sle_1->text(), QStringLiteral("ma"));
        EXPECT_EQ(w->ddlb_2->text(), QStringLiteral("马丽"));
        EXPECT_EQ(w->ddlb_1->text(), QStringLiteral("系统管理员"));   // a role the list does not offer
        EXPECT_EQ(w->ddlb_3->text(), QStringLiteral("暂停使用"));
        EXPECT_EQ(w->sle_2->text(), QStringLiteral("说明"));
        // The boxes hold ten asterisks whatever the password is, so neither the hash nor the
        // password's length shows.
        EXPECT_EQ(w->sle_3->text(), QStringLiteral("**********"));
        EXPECT_EQ(w->sle_4->text(), QStringLiteral("**********"));
        EXPECT_EQ(w->iw_username, QStringLiteral("ma"));
        // Filling in the mask must not count as an edit; otherwise a save would take the asterisks
        // for a new password.
        EXPECT_FALSE(w->iw_modify);
        EXPECT_EQ(w->st_3->textColor(), kNavy);
        rt::test::click(w->cb_cancel);
    }, QStringLiteral("ma"));
}

TEST_F(UserAdd, StateListFollowsTheStoredLetter)
{
    // A stored letter, the text shown for it and the letter written back. Case does not matter
    // when reading, and an unknown letter or null falls back to 使用中.
    struct Case {
        QVariant tag;
        const char *shown;
        const char *saved;
    };
    const Case cases[] = {
        {QStringLiteral("U"), "使用中", "U"}, {QStringLiteral("r"), "未授权", "R"}, {QStringLiteral("S"), "暂停使用", "S"},
        {QStringLiteral("X"), "使用中", "U"}, {QVariant(QMetaType::fromType<QString>()), "使用中", "U"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        rt::sql::execute(sqlca, QStringLiteral("UPDATE sys_user SET usertag = :t WHERE username = 'li'"), {c.tag});
        ASSERT_EQ(sqlca.commit(), 0);
        list->retrieve();
        run(QStringLiteral("modify"), [&](w_user_add *w) {
            EXPECT_EQ(w->ddlb_3->text(), QString::fromUtf8(c.shown));
            // Saved without any edit, so the letter written comes from the text shown: "r" is
            // shown as 未授权 and stored as "R", while "X" is shown as 使用中 and stored as "U".
            rt::test::click(w->cb_yes);
        }, QStringLiteral("li"));
        // Only reading back from the database needs the sqlite3 client; the shown text is checked
        // without it.
        if (haveClient()) {
            EXPECT_EQ(column(QStringLiteral("li"), QStringLiteral("usertag")), QString::fromUtf8(c.saved));
        }
    }
}

TEST_F(UserAdd, WhoMayOpenIt)
{
    // An empty refusal means that the dialog opens. The row matters in modify mode only, where the
    // role of the account to be modified counts as well as that of the user logged in.
    struct Case {
        const char *role;
        const char *mode;
        const char *row;   // modify mode: the account
        QString refusal;
    };
    const Case cases[] = {
        {"超级用户", "add", "", ""},
        {"系统管理员", "add", "", ""},
        {"系统管理员", "modify", "li", ""},
        {"系统管理员", "modify", "admin", kOnlySuper},
        {"一般用户", "add", "", kNoRight},
        {"普通操作员", "modify", "li", kNoRight},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + c.mode + " " + c.row);
        // "someone" has no account in the list, so the refusal can depend only on the role held in
        // the globals.
        logIn(QStringLiteral("someone"), QString::fromUtf8(c.role));
        // The boxes are compared as a whole list, so those of the previous case have to go first.
        rt::test::clearMessageBoxes();
        if (!c.refusal.isEmpty())
            expectBoxes(1);
        const bool opened = run(QString::fromUtf8(c.mode), [](w_user_add *w) { rt::test::click(w->cb_cancel); }, QString::fromUtf8(c.row));
        EXPECT_EQ(opened, c.refusal.isEmpty());
        EXPECT_EQ(boxTexts(), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(rt::test::messageBoxes().front().icon, int(rt::Exclamation));
        }
    }
}

// ---- the checks --------------------------------------------------------------------------

TEST_F(UserAdd, ChecksComeInTheirOrderAndKeepTheEntries)
{
    struct Case {
        const char *what;
        const char *loggedInRole;
        Entries e;
        QString message;
        const char *focus;   // control that gets the focus
    };
    // Each case has one thing wrong and is otherwise acceptable. Where the role is 0 it stays
    // 一般用户, who may have an empty password, so those cases need none. A password of two blanks
    // counts as empty, yet " ab" and "ab" differ: blanks are ignored only when testing for
    // emptiness.
    const Case cases[] = {
        {"empty name", "超级用户", {QStringLiteral(""), QStringLiteral("甲"), 0, 0, {}, {}}, kNameEmpty, "sle_1"},
        {"blank name", "超级用户", {QStringLiteral("   "), QStringLiteral("甲"), 0, 0, {}, {}}, kNameEmpty, "sle_1"},
        {"existing name", "超级用户", {QStringLiteral("li"), QStringLiteral("甲"), 0, 0, {}, {}}, kNameTaken, "sle_1"},
        {"empty full name", "超级用户", {QStringLiteral("new"), QStringLiteral("  "), 0, 0, {}, {}}, kFullNameEmpty, "ddlb_2"},
        {"super user without password", "超级用户", {QStringLiteral("new"), QStringLiteral("甲"), 1, 0, {}, {}}, kPasswordEmpty, "sle_3"},
        {"super user with blank password", "超级用户", {QStringLiteral("new"), QStringLiteral("甲"), 1, 0, QStringLiteral("  "), QStringLiteral("  ")}, kPasswordEmpty, "sle_3"},
        {"super user, confirmation differs", "超级用户", {QStringLiteral("new"), QStringLiteral("甲"), 1, 0, QStringLiteral("ab"), QStringLiteral("aB")}, kConfirmWrong, "sle_4"},
        // The confirmation is what is stored: compared untrimmed, for every role.
        {"leading blank differs", "超级用户", {QStringLiteral("new"), QStringLiteral("甲"), 1, 0, QStringLiteral(" ab"), QStringLiteral("ab")}, kConfirmWrong, "sle_4"},
        {"plain user, confirmation differs", "超级用户", {QStringLiteral("new"), QStringLiteral("甲"), 2, 0, QStringLiteral("ab"), QStringLiteral("cd")}, kConfirmWrong, "sle_4"},
        {"plain user, only a confirmation", "超级用户", {QStringLiteral("new"), QStringLiteral("甲"), 2, 0, {}, QStringLiteral("cd")}, kConfirmWrong, "sle_4"},
        {"a manager gives the super role", "系统管理员", {QStringLiteral("new"), QStringLiteral("甲"), 1, 0, QStringLiteral("ab"), QStringLiteral("ab")}, kOnlySuper, "ddlb_1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the role changes between the cases; the user logged in stays admin.
        logIn(QStringLiteral("admin"), QString::fromUtf8(c.loggedInRole));
        rt::test::clearMessageBoxes();
        expectBoxes(1);
        const long rows = list->rowCount();
        run(QStringLiteral("add"), [&](w_user_add *w) {
            enter(w, c.e);
            rt::test::click(w->cb_yes);
            EXPECT_TRUE(w->isOpen());
            // A refusal leaves the dialog open and puts the focus on the control at fault, which
            // is looked up by its name on the tab page.
            EXPECT_TRUE(focused(w->tabpage_1->control(QString::fromUtf8(c.focus))));
            EXPECT_EQ(w->ddlb_2->text(), c.e.fullName);
            rt::test::click(w->cb_cancel);
        });
        EXPECT_EQ(boxTexts(), QStringList{c.message});
        EXPECT_EQ(rt::test::messageBoxes().front().icon, int(rt::Exclamation));
        // The checks must refuse before anything stays in the list, since a new or changed row
        // left there would go out with the next save.
        EXPECT_EQ(list->rowCount(), rows);
        EXPECT_EQ(list->modifiedCount(), 0);
    }
}

TEST_F(UserAdd, FailedCountIsAFailureNotAFreeName)
{
    // The name entered below, "li", exists. If the failed count were read as 0, the name would
    // look free and the dialog would try to add it a second time.
    rt::test::failNextSql(QStringLiteral("count(*)"), 5, QStringLiteral("database is locked"));
    expectBoxes(1);
    run(QStringLiteral("add"), [](w_user_add *w) {
        enter(w, {QStringLiteral("li"), QStringLiteral("甲"), 2, 0, {}, {}});
        rt::test::click(w->cb_yes);
        EXPECT_TRUE(w->isOpen());
        rt::test::click(w->cb_cancel);
    });
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].startsWith(QStringLiteral("数据库错误：")));
    EXPECT_EQ(list->modifiedCount(), 0);
}

// ---- adding ---------------------------------------------------------------------------------

TEST_F(UserAdd, AddedAccountsAreSavedOneAfterTheOther)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    const long before = list->rowCount();
    run(QStringLiteral("add"), [&](w_user_add *w) {
        // A plain user with an empty password, then a super user, suspended.
        enter(w, {QStringLiteral("zhao"), QStringLiteral("赵"), 2, 0, {}, {}});
        rt::test::click(w->cb_yes);
        ASSERT_TRUE(w->isOpen());
        EXPECT_TRUE(w->sle_1->text().isEmpty());
        EXPECT_TRUE(w->ddlb_2->text().isEmpty());
        EXPECT_TRUE(w->sle_3->text().isEmpty());
        EXPECT_EQ(w->ddlb_1->text(), QStringLiteral("一般用户"));
        // The description comes from picking role 2 in enter(), not from the design.
        EXPECT_EQ(w->sle_2->text(), QStringLiteral("只有查看数据的权限。"));
        // The row just added is the current row of the list, so the grid behind the dialog stands
        // on the new account.
        EXPECT_EQ(list->getItemString(list->getRow(), "username"), QStringLiteral("zhao"));
        EXPECT_TRUE(focused(w->sle_1));

        // The blanks around the password belong to it; the checks at the end show that it is
        // stored with them.
        enter(w, {QStringLiteral("qian"), QStringLiteral("钱"), 1, 3, QStringLiteral(" 口令 "), QStringLiteral(" 口令 ")});
        rt::test::click(w->cb_yes);
        EXPECT_EQ(w->ddlb_3->text(), QStringLiteral("暂停使用"));   // kept for the next account
        rt::test::click(w->cb_cancel);
    });
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    EXPECT_EQ(list->rowCount(), before + 2);
    EXPECT_EQ(list->modifiedCount(), 0);
    // The sqlite3 client reads over its own connection, so it sees the rows only if the dialog has
    // committed them.
    EXPECT_EQ(client(QStringLiteral("SELECT username, truename, userstatus, usertag, describe FROM sys_user "
                                    "WHERE username IN ('zhao', 'qian') ORDER BY username")),
              QStringLiteral("qian|钱|超级用户|S|拥有系统管理及授权模块的数据操作权限。\n"
                             "zhao|赵|一般用户|U|只有查看数据的权限。"));
    // An empty password is stored as a hash too, not as an empty column, and verifying the empty
    // string against it succeeds.
    const QString zhao = storedPassword(QStringLiteral("zhao"));
    EXPECT_TRUE(zhao.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_EQ(password::verify(QString(), zhao), password::Check::Right);
    EXPECT_EQ(password::verify(QStringLiteral(" 口令 "), storedPassword(QStringLiteral("qian"))), password::Check::Right);
    EXPECT_EQ(password::verify(QStringLiteral("口令"), storedPassword(QStringLiteral("qian"))), password::Check::Wrong);
}

TEST_F(UserAdd, RolePickSetsDescriptionAndLabelColours)
{
    struct Case {
        int pick;
        const char *description;
        long colour;
    };
    // 一般用户 comes first because st_3 is navy at opening: the first pick has to turn it to 0 and the
    // second back to navy, so neither colour can be a leftover.
    const Case cases[] = {{2, "只有查看数据的权限。", 0}, {1, "拥有系统管理及授权模块的数据操作权限。", kNavy}};
    run(QStringLiteral("add"), [&](w_user_add *w) {
        for (const Case &c : cases) {
            // A description of one's own is typed before each pick to show that the pick replaces
            // it.
            rt::test::type(w->sle_2, QStringLiteral("自己写的"));
            rt::test::choose(w->ddlb_1, c.pick);
            EXPECT_EQ(w->sle_2->text(), QString::fromUtf8(c.description));
            EXPECT_EQ(w->st_3->textColor(), c.colour);
            EXPECT_EQ(w->st_4->textColor(), c.colour);
        }
        rt::test::click(w->cb_cancel);
    });
}

TEST_F(UserAdd, FailedAddLeavesNoRowPendingAndARetrySavesOnce)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    const long before = list->rowCount();
    // Only the next INSERT fails, so the second click on cb_yes below gets through.
    rt::test::failNextSql(QStringLiteral("INSERT INTO"), 19, QStringLiteral("constraint failed"));
    expectBoxes(1);
    run(QStringLiteral("add"), [&](w_user_add *w) {
        enter(w, {QStringLiteral("zhao"), QStringLiteral("赵"), 2, 0, {}, {}});
        rt::test::click(w->cb_yes);
        ASSERT_TRUE(w->isOpen());
        EXPECT_EQ(w->sle_1->text(), QStringLiteral("zhao"));   // the entries stay
        // The row of the failed insert must be gone again. If it stayed, the retry would add a
        // second row for "zhao" and the save would send both.
        EXPECT_EQ(list->rowCount(), before);
        EXPECT_EQ(list->modifiedCount(), 0);
        rt::test::click(w->cb_yes);   // the same entries again
        rt::test::click(w->cb_cancel);
    });
    // The box joins the general text, an explanation chosen for the kind of error and, in
    // brackets, the database's own message.
    EXPECT_EQ(boxTexts(), QStringList{kFailed + "\n有数据重复、空着或超出了范围，不符合数据库的规定，数据没有写入数据库。请检查输入的数据后再试（constraint failed）"});
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM sys_user WHERE username = 'zhao'")), QStringLiteral("1"));
    EXPECT_EQ(list->rowCount(), before + 1);
}

// The entries take no more than their columns hold (用户名 and 真实姓名 30
// bytes): a keystroke or a paste that does not fit is refused with a beep,
// the text as it was, and the account is saved with what the entries show.
TEST_F(UserAdd, TheEntriesRefuseWhatTheirColumnsCannotHoldWithABeep)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    const QString fifteen(15, QChar(0x738B));   // 30 bytes in the ANSI code page
    run(QStringLiteral("add"), [&](w_user_add *w) {
        EXPECT_EQ(w->ddlb_2->limit(), 30);
        rt::test::resetBeeps();
        // Fifteen characters of two bytes fill the limit of 30; the sixteenth would make 32, so it
        // alone is dropped, with one beep.
        rt::test::type(w->ddlb_2, fifteen + QChar(0x738B));   // the 16th character is refused
        EXPECT_EQ(w->ddlb_2->text(), fifteen);
        EXPECT_EQ(rt::test::beepCount(), 1);
        rt::test::type(w->sle_1, QStringLiteral("zhao"));
        QGuiApplication::clipboard()->setText(QString(27, QLatin1Char('x')));   // 31 bytes with what is there
        rt::test::pressKey(w->sle_1, Qt::Key_V, Qt::ControlModifier);
        // "zhao" and the 27 pasted characters make 31 bytes, one too many. The paste is refused as
        // a whole and not cut to the 26 that would fit.
        EXPECT_EQ(w->sle_1->text(), QStringLiteral("zhao"));
        EXPECT_EQ(rt::test::beepCount(), 2);
        // The null strings keep the name and full name typed above; only the role is picked.
        enter(w, {QString(), QString(), 2, 0, {}, {}});
        rt::test::click(w->cb_yes);
        if (w->isOpen())
            rt::test::click(w->cb_cancel);
    });
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(u'\n').toStdString();
    EXPECT_EQ(client(QStringLiteral("SELECT truename FROM sys_user WHERE username = 'zhao'")), fifteen);
}

// ---- modifying ------------------------------------------------------------------------------

TEST_F(UserAdd, ModifyWithoutTouchingThePasswordsKeepsTheStoredPassword)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    // Comparing the stored text itself is stricter than verifying the password: Argon2id hashes
    // are salted, so hashing the same password anew would normally give a different text.
    const QString before = storedPassword(QStringLiteral("ma"));
    run(QStringLiteral("modify"), [](w_user_add *w) {
        rt::test::type(w->ddlb_2, QStringLiteral("马丽丽"));
        rt::test::click(w->cb_yes);
    }, QStringLiteral("ma"));
    // The dialog's answer arrives in the message object's StringParm: the account's name after the
    // save, followed by "&&&&&".
    EXPECT_EQ(rt::message().StringParm, QStringLiteral("ma&&&&&"));
    EXPECT_EQ(storedPassword(QStringLiteral("ma")), before);
    // The stored role is written back as it was.
    EXPECT_EQ(client(QStringLiteral("SELECT truename, userstatus FROM sys_user WHERE username = 'ma'")),
              QStringLiteral("马丽丽|系统管理员"));
}

TEST_F(UserAdd, ModifyChecksNameAndPasswordMasks)
{
    struct Case {
        const char *what;
        const char *account;
        std::function<void(w_user_add *)> edit;
        QString message;   // "" when saved
        const char *answer;
    };
    // The cases build on each other, so their order matters: the first renames "li" to "li2", and
    // the other two open that account under its new name. The list is not read again in between,
    // so the save itself must have put the new name into its row.
    const Case cases[] = {
        {"a free name renames the account", "li", [](w_user_add *w) { rt::test::type(w->sle_1, QStringLiteral("li2")); }, "", "li2&&&&&"},
        {"another account's name", "li2", [](w_user_add *w) { rt::test::type(w->sle_1, QStringLiteral("ma")); }, kNameTaken, ""},
        {"only the confirmation changed", "li2", [](w_user_add *w) { rt::test::type(w->sle_4, QStringLiteral("x")); }, kConfirmWrong, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rt::test::clearMessageBoxes();
        if (!c.message.isEmpty())
            expectBoxes(1);
        run(QStringLiteral("modify"), [&](w_user_add *w) {
            c.edit(w);
            rt::test::click(w->cb_yes);
            if (w->isOpen())
                rt::test::click(w->cb_cancel);
        }, QString::fromUtf8(c.account));
        EXPECT_EQ(boxTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // A dialog that was refused and then cancelled answers an empty string, so the caller can
        // tell it from a save.
        EXPECT_EQ(rt::message().StringParm, QString::fromUtf8(c.answer));
    }
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    // The rename that was refused must not have touched the database: "li2" and "ma" are both
    // still there.
    EXPECT_EQ(client(QStringLiteral("SELECT username FROM sys_user ORDER BY username")), QStringLiteral("admin\nli2\nma"));
}

TEST_F(UserAdd, ModifyWithNewPasswordStoresItsHash)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    run(QStringLiteral("modify"), [](w_user_add *w) {
        rt::test::type(w->sle_3, QStringLiteral("新密码"));
        rt::test::type(w->sle_4, QStringLiteral("新密码"));
        rt::test::click(w->cb_yes);
    }, QStringLiteral("li"));
    EXPECT_EQ(password::verify(QStringLiteral("新密码"), storedPassword(QStringLiteral("li"))), password::Check::Right);
    // The mask must not end up in the column in place of a hash.
    EXPECT_NE(storedPassword(QStringLiteral("li")), QStringLiteral("**********"));
}

TEST_F(UserAdd, OwnAccountUpdatesTheGlobalsButKeepsNoPassword)
{
    struct Case {
        const char *who;        // the account modified
        const char *newName;
        bool own;
    };
    // admin modifies the account it is logged in with, then someone else's; the globals may follow
    // only in the first case.
    const Case cases[] = {{"admin", "root", true}, {"li", "li3", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        // A second 超级用户 in use, so that admin may become a plain user.
        rt::sql::execute(sqlca, QStringLiteral("DELETE FROM sys_user WHERE username = 'boss'"));
        // The account is deleted and added anew in each round. The first round finds nothing to
        // delete; without the deletion the second would add "boss" twice.
        addHashed(QStringLiteral("boss"), QStringLiteral("老板"), QStringLiteral("超级用户"), QStringLiteral("b"));
        list->retrieve();
        // The first round changes the globals to "root" and 一般用户, so the login is set again before
        // the next.
        logIn(QStringLiteral("admin"), QStringLiteral("超级用户"));
        run(QStringLiteral("modify"), [&](w_user_add *w) {
            rt::test::type(w->sle_1, QString::fromUtf8(c.newName));
            rt::test::choose(w->ddlb_1, 2);
            rt::test::type(w->sle_3, QStringLiteral("pw"));
            rt::test::type(w->sle_4, QStringLiteral("pw"));
            rt::test::click(w->cb_yes);
        }, QString::fromUtf8(c.who));
        EXPECT_EQ(rt::message().StringParm, QString::fromUtf8(c.newName) + QStringLiteral("&&&&&"));
        EXPECT_EQ(gs_username, c.own ? QString::fromUtf8(c.newName) : QStringLiteral("admin"));
        EXPECT_EQ(gs_userstatus, c.own ? QStringLiteral("一般用户") : QStringLiteral("超级用户"));
        // The full name stored for admin is 管理员, so this also shows that a save does not copy it
        // into gs_truename.
        EXPECT_EQ(gs_truename, QStringLiteral("admin"));
        // Empty even after the user's own password has just been changed to "pw": the typed
        // password must not stay in a global.
        EXPECT_TRUE(gs_password.isEmpty());
    }
}

TEST_F(UserAdd, LastSuperUserInUseKeepsRoleAndState)
{
    struct Case {
        const char *what;
        int role;
        int state;
        bool refused;
    };
    // admin is the only 超级用户 here, and "ma" as 系统管理员 does not count as one. The three refused
    // cases change nothing, so each case starts from the same account; picking 使用中 again in the
    // last one is no change and is saved.
    const Case cases[] = {
        {"to a plain user", 2, 0, true},
        {"suspended", 0, 3, true},
        {"not authorised", 0, 2, true},
        {"kept as it is", 0, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rt::test::clearMessageBoxes();
        if (c.refused)
            expectBoxes(1);
        run(QStringLiteral("modify"), [&](w_user_add *w) {
            if (c.role)
                rt::test::choose(w->ddlb_1, c.role);
            if (c.state)
                rt::test::choose(w->ddlb_3, c.state);
            rt::test::click(w->cb_yes);
            if (w->isOpen())
                rt::test::click(w->cb_cancel);
        }, QStringLiteral("admin"));
        EXPECT_EQ(boxTexts(), c.refused ? QStringList{kKeepOne} : QStringList());
    }
    // With a second one in use, the first may go.
    addHashed(QStringLiteral("boss"), QStringLiteral("老板"), QStringLiteral("超级用户"), QStringLiteral("b"));
    // "boss" was added directly to the database; the list is read again so that it has the account
    // too.
    list->retrieve();
    rt::test::clearMessageBoxes();
    run(QStringLiteral("modify"), [](w_user_add *w) {
        rt::test::choose(w->ddlb_3, 3);
        rt::test::click(w->cb_yes);
    }, QStringLiteral("admin"));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    // The account itself stays in the list; only its state letter has changed.
    EXPECT_EQ(list->getItemString(rowOf(QStringLiteral("admin")), "usertag"), QStringLiteral("S"));
}

TEST_F(UserAdd, FailedModifyIsRolledBackAndTheListReadAgain)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    // Fails one UPDATE only, so the first save is refused and the retry goes through.
    rt::test::failNextSql(QStringLiteral("UPDATE"), 5, QStringLiteral("database is locked"));
    expectBoxes(1);
    run(QStringLiteral("modify"), [&](w_user_add *w) {
        rt::test::type(w->ddlb_2, QStringLiteral("新名字"));
        rt::test::click(w->cb_yes);
        ASSERT_TRUE(w->isOpen());
        EXPECT_EQ(list->modifiedCount(), 0);
        // Reading the list again brings back the stored name, while the new one remains in the
        // dialog's box for the retry.
        EXPECT_EQ(list->getItemString(rowOf(QStringLiteral("li")), "truename"), QStringLiteral("李明"));
        // Reading again must also return to the row of "li", or the second click could write the
        // entries into another account.
        EXPECT_EQ(list->getItemString(list->getRow(), "username"), QStringLiteral("li"));
        rt::test::click(w->cb_yes);   // the retry reaches the same account
    }, QStringLiteral("li"));
    EXPECT_EQ(boxTexts(), QStringList{kFailed + "\n数据库正被另一台工作站使用，数据没有写入数据库。请稍后再试一次（database is locked）"});
    EXPECT_EQ(rt::message().StringParm, QStringLiteral("li&&&&&"));
    EXPECT_EQ(column(QStringLiteral("li"), QStringLiteral("truename")), QStringLiteral("新名字"));
}

} // namespace
