// The user manager: who may open it, the grid and the buttons that follow
// its current row, authorise, suspend or resume and delete on the selected
// rows with their questions and rights, failed saves, and the windows it
// opens.
#include "users/w_user_manager.h"

#include "controls/uo_dwsort.h"
#include "runtime/core/registry.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"
#include "users/users_test_support.h"

namespace {

// These texts are spelled out again instead of being taken from the window's constants, so a
// changed wording there fails the comparisons below and has to be changed here too.
const QString kNoRight = QStringLiteral("对不起，您没有管理用户的权限!!!");
const QString kOnlySuper = QStringLiteral("对不起，只有超级用户才能管理超级用户的帐号!!!");
const QString kSuspendSuper = QStringLiteral("确定停止吗？停止后您将不能管理其它用户。");
const QString kDeleteSuper = QStringLiteral("确定删除吗？删除后您将不能管理整个系统。");
const QString kDeleteUsers = QStringLiteral("确认删除选定的用户吗？");
const QString kCannotSuspendLast = QStringLiteral("不能停用最后一个使用中的超级用户!!!");
const QString kCannotDeleteLast = QStringLiteral("不能删除最后一个使用中的超级用户!!!");
const QString kNotOwn = QStringLiteral("不能删除您自己的帐号!!!");
// Only the first part of the message: a failed save shows it followed by a line break and the
// database's own text.
const QString kFailed = QStringLiteral("数据更新失败!!!");

// Fixture for the window's tests. Each test starts logged in as a 超级用户 with no accounts added;
// those that need rows call addAccounts(), and those about rights call logIn() again before run().
// Selections are made through select(), and results are read either from the grid or from the
// database.
class UserManager : public users::test::UsersTest {
protected:
    // The login does not depend on a stored account: the empty-list test opens the window as admin
    // while sys_user gives no rows.
    void SetUp() override
    {
        UsersTest::SetUp();
        logIn(QStringLiteral("admin"), QStringLiteral("超级用户"));
    }
    // The standard set of accounts: grid order is role rank, then name.
    void addAccounts()
    {
        // The last argument, where given, is the usertag; the accounts without it are in use
        // ("U"). So li is "R", wu is "S", and exactly two 超级用户 are in use, admin and boss. The
        // tests about the last one in use count on that number.
        addHashed(QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("超级用户"), QStringLiteral("a"));
        addHashed(QStringLiteral("boss"), QStringLiteral("老板"), QStringLiteral("超级用户"), QStringLiteral("b"));
        addHashed(QStringLiteral("ma"), QStringLiteral("马丽"), QStringLiteral("系统管理员"), QStringLiteral("m"));
        addHashed(QStringLiteral("li"), QStringLiteral("李明"), QStringLiteral("一般用户"), QStringLiteral("l"), QStringLiteral("R"));
        addHashed(QStringLiteral("wu"), QStringLiteral("吴"), QStringLiteral("普通操作员"), QStringLiteral("w"), QStringLiteral("S"));
        addHashed(QStringLiteral("zhou"), QStringLiteral("周"), QStringLiteral("一般用户"), QStringLiteral("z"));
    }
    // Opens the manager; answers whether the handler ran.
    bool run(const std::function<void(w_user_manager *)> &act)
    {
        // Stays false when openScript() refuses the user and closes the window, which is how the
        // role test tells a refusal from an opening.
        bool ran = false;
        // The handler holds references to act and ran, so it must be cleared before run() returns;
        // a later opening of the window would otherwise call it with dead references.
        rt::test::onOpen(QStringLiteral("w_user_manager"), [&](rt::Window *w) {
            ran = true;
            act(static_cast<w_user_manager *>(w));
            // An action may have closed the window itself. Closing by the button goes through
            // mayClose(), so an action that leaves unsaved edits brings up the save question as an
            // extra message box.
            if (w->isOpen())
                rt::test::click(static_cast<w_user_manager *>(w)->cb_close);
        });
        // Holds for refused users as well: the opening answers 1 even when openScript() closes the
        // window at once.
        EXPECT_EQ(rt::open(QStringLiteral("w_user_manager")), 1);
        rt::test::clearOnOpen(QStringLiteral("w_user_manager"));
        return ran;
    }
    // Rows count from 1, so 0 means the account is not in the grid. Tests look rows up by name
    // because operate() sorts the grid again and row numbers do not last.
    static long rowOf(w_user_manager *w, const QString &name)
    {
        for (long r = 1; r <= w->dw_1->rowCount(); ++r) {
            if (w->dw_1->getItemString(r, "username") == name)
                return r;
        }
        return 0;
    }
    static QStringList names(w_user_manager *w)
    {
        QStringList l;
        for (long r = 1; r <= w->dw_1->rowCount(); ++r)
            l << w->dw_1->getItemString(r, "username");
        return l;
    }
    // Makes an account current (selecting it alone, as a click does), then
    // adds the others to the selection as Ctrl+click does.
    static void select(w_user_manager *w, const QString &current, const QStringList &more = {})
    {
        // The current row goes first: setting it selects that row alone and would drop rows added
        // to the selection before it. It also raises rowfocuschanged, through which the buttons
        // are refreshed.
        w->dw_1->setRow(rowOf(w, current));
        for (const QString &n : more)
            w->dw_1->selectRow(rowOf(w, n), true);
    }
    // Every account as name=tag in name order, for example "li=R", read from the database and not
    // from the grid, so that it shows what was really stored.
    QString tags() const
    {
        // Without coalesce a null usertag would make the whole joined text null, and group_concat
        // would leave that account out instead of showing it as "zhou=".
        return client(QStringLiteral("SELECT group_concat(username || '=' || coalesce(usertag, ''), ' ') FROM "
                                     "(SELECT username, usertag FROM sys_user ORDER BY username)"));
    }
};

TEST_F(UserManager, OnlyTheManagingRolesOpenIt)
{
    addAccounts();
    struct Case {
        const char *role;
        bool opens;
    };
    const Case cases[] = {{"超级用户", true}, {"系统管理员", true}, {"一般用户", false}, {"普通操作员", false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.role);
        // No account is called x: the role of the login alone decides whether the window opens.
        logIn(QStringLiteral("x"), QString::fromUtf8(c.role));
        // Boxes add up over the cases, and boxTexts() is compared as a whole list.
        rt::test::clearMessageBoxes();
        if (!c.opens)
            expectBoxes(1);
        EXPECT_EQ(run([](w_user_manager *) {}), c.opens);
        EXPECT_EQ(boxTexts(), c.opens ? QStringList() : QStringList{kNoRight});
    }
}

TEST_F(UserManager, ListsEveryAccountByRoleRankThenName)
{
    addAccounts();
    run([](w_user_manager *w) {
        EXPECT_EQ(w->title(), QStringLiteral("用户管理"));
        EXPECT_EQ(w->dw_1->title(), QStringLiteral("用户资料"));
        EXPECT_EQ(w->dw1, w->dw_1);
        // "普通操作员" and "一般用户" rank together after the managers.
        EXPECT_EQ(names(w), (QStringList{QStringLiteral("admin"), QStringLiteral("boss"), QStringLiteral("ma"), QStringLiteral("li"),
                                         QStringLiteral("wu"), QStringLiteral("zhou")}));
        // Retrieving alone makes the first row current and selected, and the buttons have already
        // followed it: the stop button no longer has the caption given in the constructor.
        EXPECT_EQ(w->dw_1->getRow(), 1);
        EXPECT_TRUE(w->dw_1->isSelected(1));
        EXPECT_EQ(w->cb_stop->text(), QStringLiteral("暂停(&S)"));
    });
}

TEST_F(UserManager, EmptyListLeavesOnlyAddPrintAndClose)
{
    run([](w_user_manager *w) {
        EXPECT_EQ(w->dw_1->rowCount(), 0);
        for (rt::CommandButton *cb : {w->cb_add, w->cb_print, w->cb_close})
            EXPECT_TRUE(cb->isEnabled());
        for (rt::CommandButton *cb : {w->cb_modify, w->cb_delete, w->cb_setpass, w->cb_right, w->cb_stop})
            EXPECT_FALSE(cb->isEnabled());
        // The caption from the constructor remains, since refreshButtons() only disables the
        // buttons when there is no current row.
        EXPECT_EQ(w->cb_stop->text(), QStringLiteral("停用(&S)"));
        // Nothing to modify: a double click below the rows opens nothing.
        rt::test::doubleClick(w->dw_1->control());
    });
    EXPECT_TRUE(rt::test::opens().size() == 1);   // the manager itself
}

TEST_F(UserManager, ButtonsFollowTheCurrentRow)
{
    addAccounts();
    rt::sql::execute(sqlca, QStringLiteral("UPDATE sys_user SET usertag = NULL WHERE username = 'zhou'"));
    ASSERT_EQ(sqlca.commit(), 0);
    struct Case {
        const char *account;
        bool rightEnabled;
        const char *stopText;
    };
    // Only "R" enables cb_right and only "U" gives the suspend caption. Every other tag, null
    // included, falls to the resume caption.
    const Case cases[] = {
        {"li", true, "恢复(&R)"},      // R
        {"wu", false, "恢复(&R)"},     // S
        {"admin", false, "暂停(&S)"},  // U
        {"zhou", false, "恢复(&R)"},   // null
    };
    // All cases run in one window, so the buttons have to change both ways: cb_right is enabled on
    // li and must be disabled again on wu.
    run([&](w_user_manager *w) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.account);
            select(w, QString::fromUtf8(c.account));
            for (rt::CommandButton *cb : {w->cb_modify, w->cb_delete, w->cb_setpass, w->cb_stop})
                EXPECT_TRUE(cb->isEnabled());
            EXPECT_EQ(w->cb_right->isEnabled(), c.rightEnabled);
            EXPECT_EQ(w->cb_stop->text(), QString::fromUtf8(c.stopText));
        }
    });
}

TEST_F(UserManager, AuthoriseAndSuspendOrResumeActOnEverySelectedRow)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    addAccounts();
    run([](w_user_manager *w) {
        // Current row in use, the others suspended and not authorised:
        // each row is switched on its own.
        select(w, QStringLiteral("zhou"), {QStringLiteral("wu"), QStringLiteral("li")});
        // The caption follows zhou, the current row, but operate() decides for each row by its own
        // tag: li goes from R to U, wu from S to U, and zhou from U to S.
        rt::test::click(w->cb_stop);
    });
    EXPECT_EQ(tags(), QStringLiteral("admin=U boss=U li=U ma=U wu=U zhou=S"));

    run([](w_user_manager *w) {
        select(w, QStringLiteral("zhou"), {QStringLiteral("ma")});
        EXPECT_FALSE(w->cb_right->isEnabled());   // the current row is not "R"
        // Triggering the event runs the handler although the button is disabled. operate() does
        // not look at the old tag when authorising, so zhou goes from S to U and ma, already U,
        // stays as it is.
        w->cb_right->triggerEvent(QStringLiteral("clicked"));
        // After the save the buttons follow the rows as they now are.
        EXPECT_EQ(w->cb_stop->text(), QStringLiteral("暂停(&S)"));
    });
    EXPECT_EQ(tags(), QStringLiteral("admin=U boss=U li=U ma=U wu=U zhou=U"));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

TEST_F(UserManager, SuspendingSuperUsersAsksForEachAndKeepsTheLastInUse)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    addAccounts();
    addHashed(QStringLiteral("chen"), QStringLiteral("陈"), QStringLiteral("超级用户"), QStringLiteral("c"));
    // admin, boss and chen in use: No for the first, Yes for the second.
    rt::test::answerMessageBox(2);
    // Answers are used in the order the questions come, which is grid order: 2 (No) keeps boss in
    // use, 1 (Yes) suspends chen. zhou is not a 超级用户 and is suspended without a question.
    rt::test::answerMessageBox(1);
    run([](w_user_manager *w) {
        select(w, QStringLiteral("boss"), {QStringLiteral("chen"), QStringLiteral("zhou")});
        rt::test::click(w->cb_stop);
    });
    EXPECT_EQ(boxTexts(), (QStringList{kSuspendSuper, kSuspendSuper}));
    EXPECT_EQ(rt::test::messageBoxes().front().buttons, int(rt::YesNo));
    EXPECT_EQ(rt::test::messageBoxes().front().icon, int(rt::Question));
    EXPECT_EQ(tags(), QStringLiteral("admin=U boss=U chen=S li=R ma=U wu=S zhou=S"));

    // boss and admin selected: the first may go, the last one in use stays
    // without being asked.
    rt::test::clearMessageBoxes();
    // One answer is enough. For admin, boss still counts as another one in use, so the question is
    // asked and admin becomes S. For boss no other is left, so the refusal comes in place of the
    // question. Suspending one's own account is not refused; that rule is for deletes.
    rt::test::answerMessageBox(1);
    expectBoxes(1);
    run([](w_user_manager *w) {
        select(w, QStringLiteral("admin"), {QStringLiteral("boss")});
        rt::test::click(w->cb_stop);
    });
    EXPECT_EQ(boxTexts(), (QStringList{kSuspendSuper, kCannotSuspendLast}));
    EXPECT_EQ(tags(), QStringLiteral("admin=S boss=U chen=S li=R ma=U wu=S zhou=S"));
}

TEST_F(UserManager, DeleteAsksOnceWarningWhenAnySelectedRowIsASuperUser)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    addAccounts();
    struct Case {
        const char *what;
        const char *current;
        QStringList more;
        int answer;
        QString question;
        const char *left;   // accounts after the delete
    };
    // The cases share one database, so each list of remaining accounts starts from the one before.
    // Deleting boss is allowed because 2 in use less 1 selected leaves admin.
    const Case cases[] = {
        {"No deletes nothing", "zhou", {}, 2, kDeleteUsers, "admin boss li ma wu zhou"},
        {"a super user among the selection", "zhou", {QStringLiteral("boss")}, 1, kDeleteSuper, "admin li ma wu"},
        {"ordinary users only", "li", {QStringLiteral("wu")}, 1, kDeleteUsers, "admin ma"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rt::test::clearMessageBoxes();
        rt::test::answerMessageBox(c.answer);
        run([&](w_user_manager *w) {
            select(w, QString::fromUtf8(c.current), c.more);
            rt::test::click(w->cb_delete);
            // Zero for both answers: No returns before a row is touched, and after Yes the save
            // has cleared the deleted rows.
            EXPECT_EQ(w->dw_1->deletedCount(), 0);
        });
        EXPECT_EQ(boxTexts(), QStringList{c.question});
        EXPECT_EQ(client(QStringLiteral("SELECT group_concat(username, ' ') FROM (SELECT username FROM sys_user ORDER BY username)")),
                  QString::fromUtf8(c.left));
    }
}

TEST_F(UserManager, RefusedOperationsChangeNothing)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    addAccounts();
    struct Case {
        const char *what;
        const char *loggedIn;
        const char *role;
        const char *current;
        QStringList more;
        int button;   // 0 authorise, 1 suspend, 2 delete
        QString message;
    };
    // Each case passes the checks that come before the one it is meant for. zhou logs in as a 超级用户
    // so that the role check lets the delete reach the own-account check. In the last case ma, who
    // is not selected, gets past both, and 2 in use less 2 selected is below 1.
    const Case cases[] = {
        {"own account", "zhou", "超级用户", "li", {QStringLiteral("zhou")}, 2, kNotOwn},
        {"a manager deletes a super user", "ma", "系统管理员", "li", {QStringLiteral("admin")}, 2, kOnlySuper},
        {"a manager suspends a super user", "ma", "系统管理员", "boss", {}, 1, kOnlySuper},
        {"a manager authorises a super user", "ma", "系统管理员", "li", {QStringLiteral("boss")}, 0, kOnlySuper},
        {"the last super users in use", "ma", "超级用户", "admin", {QStringLiteral("boss")}, 2, kCannotDeleteLast},
    };
    const QString before = tags();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The role given here need not match the stored account: ma is stored as 系统管理员 but logs in
        // as 超级用户 for the last case.
        logIn(QString::fromUtf8(c.loggedIn), QString::fromUtf8(c.role));
        rt::test::clearMessageBoxes();
        expectBoxes(1);
        run([&](w_user_manager *w) {
            select(w, QString::fromUtf8(c.current), c.more);
            rt::CommandButton *cb = c.button == 0 ? w->cb_right : c.button == 1 ? w->cb_stop : w->cb_delete;
            cb->triggerEvent(QStringLiteral("clicked"));
            // checkSelection() refuses before the delete question, the filter and any edit, so
            // nothing is pending and closing asks nothing.
            EXPECT_EQ(w->dw_1->modifiedCount() + w->dw_1->deletedCount(), 0);
        });
        EXPECT_EQ(boxTexts(), QStringList{c.message});
        EXPECT_EQ(tags(), before);
    }
}

TEST_F(UserManager, ManagerMayChangeOtherRoles)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    addAccounts();
    logIn(QStringLiteral("ma"), QStringLiteral("系统管理员"));
    rt::test::answerMessageBox(1);
    run([](w_user_manager *w) {
        select(w, QStringLiteral("zhou"), {QStringLiteral("wu")});
        rt::test::click(w->cb_delete);
    });
    EXPECT_EQ(boxTexts(), QStringList{kDeleteUsers});
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM sys_user WHERE username IN ('zhou', 'wu')")), QStringLiteral("0"));
}

TEST_F(UserManager, FailedSaveIsRolledBackAndTheListReadAgain)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    addAccounts();
    const QString before = tags();
    // Makes the delete fail inside save(), after the question was answered with Yes and the row
    // had already left the grid.
    rt::test::failNextSql(QStringLiteral("DELETE FROM"), 5, QStringLiteral("database is locked"));
    rt::test::answerMessageBox(1);
    expectBoxes(1);
    run([&](w_user_manager *w) {
        select(w, QStringLiteral("zhou"));
        rt::test::click(w->cb_delete);
        // The refused delete is not kept for a later save.
        EXPECT_EQ(w->dw_1->rowCount(), 6);
        // This failure takes the last branch of save(), which retrieves the list again. Were the
        // delete still pending, the authorisation of li below would store it too, and zhou would
        // be gone at the end.
        EXPECT_EQ(w->dw_1->deletedCount(), 0);
        EXPECT_EQ(w->dw_1->modifiedCount(), 0);
        EXPECT_EQ(tags(), before);
        // A later operation saves only its own change.
        select(w, QStringLiteral("li"));
        rt::test::click(w->cb_right);
    });
    EXPECT_EQ(boxTexts(), (QStringList{kDeleteUsers, kFailed + "\n数据库正被另一台工作站使用，数据没有写入数据库。请稍后再试一次（database is locked）"}));
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM sys_user WHERE username = 'zhou'")), QStringLiteral("1"));
    EXPECT_EQ(column(QStringLiteral("li"), QStringLiteral("usertag")), QStringLiteral("U"));
    EXPECT_FALSE(sqlca.inTransaction());
}

TEST_F(UserManager, OpensTheDialogsWithWhatTheyNeed)
{
    addAccounts();
    struct Seen {
        QString parm;
        QString stringParm;
        QObject *object = nullptr;
    };
    // Filled by the dialogs' handlers and emptied before each further step, so that a value left
    // from the step before cannot satisfy a check.
    Seen seen;
    for (const char *cls : {"w_user_add", "w_setup_password", "w_preview"}) {
        rt::test::onOpen(QString::fromUtf8(cls), [&](rt::Window *w) {
            seen.parm = gs_parm;
            seen.stringParm = rt::message().StringParm;
            seen.object = rt::message().PowerObjectParm.data();
            rt::closeWindow(w);
        });
    }
    run([&](w_user_manager *w) {
        rt::DWBase *grid = w->dw_1;
        // Add: no current row needed.
        rt::test::click(w->cb_add);
        EXPECT_EQ(seen.parm, QStringLiteral("add"));
        EXPECT_EQ(rt::DataWindowControl::fromObject(seen.object), grid);

        seen = {};
        select(w, QStringLiteral("ma"));
        rt::test::click(w->cb_modify);
        EXPECT_EQ(seen.parm, QStringLiteral("modify"));
        EXPECT_EQ(rt::DataWindowControl::fromObject(seen.object), grid);

        // A double click on a row is the modify button.
        seen = {};
        // gs_parm is global and still holds "modify" from the button; cleared, it can only be set
        // again by the double click.
        gs_parm.clear();
        w->dw_1->triggerEvent(QStringLiteral("doubleclicked"),
                              rt::Args{0, 0, QVariant::fromValue<qlonglong>(rowOf(w, QStringLiteral("li"))), QVariant()});
        EXPECT_EQ(seen.parm, QStringLiteral("modify"));
        seen = {};
        // Row 0 is a double click outside the rows. gs_parm still says "modify" here, but seen
        // stays empty because no dialog opens to copy it.
        w->dw_1->triggerEvent(QStringLiteral("doubleclicked"), rt::Args{0, 0, QVariant::fromValue<qlonglong>(0), QVariant()});
        EXPECT_TRUE(seen.parm.isEmpty());

        // The user name as the grid gives it.
        seen = {};
        select(w, QStringLiteral("wu"));
        rt::test::click(w->cb_setpass);
        EXPECT_EQ(seen.stringParm, QStringLiteral("wu"));

        seen = {};
        rt::test::click(w->cb_print);
        if (rt::classExists(QStringLiteral("w_preview"))) {
            EXPECT_EQ(rt::DataWindowControl::fromObject(seen.object), grid);
        }
        EXPECT_TRUE(w->isOpen());
    });
    // These handlers refer to seen, which ends with this test.
    for (const char *cls : {"w_user_add", "w_setup_password", "w_preview"})
        rt::test::clearOnOpen(QString::fromUtf8(cls));
}

TEST_F(UserManager, AddedAccountAppearsAtTheEndOfTheGrid)
{
    if (!haveClient())
        GTEST_SKIP() << "the sqlite3 client is not installed";
    addAccounts();
    rt::test::onOpen(QStringLiteral("w_user_add"), [](rt::Window *w) {
        auto *sle_1 = w->control<rt::SingleLineEdit>(QStringLiteral("sle_1"));
        auto *ddlb_2 = w->control<rt::DropDownListBox>(QStringLiteral("ddlb_2"));
        rt::test::type(sle_1, QStringLiteral("aaa"));
        rt::test::type(ddlb_2, QStringLiteral("新人"));
        rt::test::click(w->control<rt::CommandButton>(QStringLiteral("cb_yes")));
        rt::test::click(w->control<rt::CommandButton>(QStringLiteral("cb_cancel")));
    });
    run([](w_user_manager *w) {
        rt::test::click(w->cb_add);
        // The new account stays last and becomes current instead of being sorted in; the next
        // operate() sorts the grid.
        EXPECT_EQ(w->dw_1->getItemString(w->dw_1->rowCount(), "username"), QStringLiteral("aaa"));
        EXPECT_EQ(w->dw_1->getRow(), w->dw_1->rowCount());
    });
    rt::test::clearOnOpen(QStringLiteral("w_user_add"));
    EXPECT_EQ(column(QStringLiteral("aaa"), QStringLiteral("truename")), QStringLiteral("新人"));
}

} // namespace
