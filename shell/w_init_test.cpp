// The first-run set-up: its four checks, the writes of the school and the
// only administrator (looked at with the sqlite3 client), failed writes and
// a failed COMMIT, and the ways of leaving the window.
#include "shell/w_init.h"

#include "runtime/testing/keys.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"
#include "users/password.h"
#include "session/test_support.h"

#include <QApplication>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <functional>

using sessiontest::Installation;

namespace {

// Counts a focused descendant of `w` as well as `w` itself, so a control whose inner editor holds
// the focus passes. A null `w`, or no focused widget in the application, gives false rather than a
// crash.
bool hasFocus(QWidget *w)
{
    QWidget *f = QApplication::focusWidget();
    return w && f && (f == w || w->isAncestorOf(f));
}

// Fixture for driving the real window. The usual order is to queue the message box answers, call
// run() with the steps to do in the window, then look at the database through `inst`. googletest
// builds a new fixture object for each test, so each starts with its own Installation.
class FirstRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the window is opened: its open event reads sys_school through sqlca
        // at once.
        inst.connectSqlca();
        // The window's open event centres itself through this global, so it must be set before
        // run().
        uo_fun = new uo_function;
    }
    // Opens w_init and lets `act` work in it as a person would; answers
    // what the window answered (null when it closed without an answer).
    QString run(const std::function<void(w_init *)> &act)
    {
        // The steps run from inside the rt::open() below, after the open event has put the form's
        // row into dw_1. The ASSERT leaves just this callback, not run().
        rt::test::onOpen(QStringLiteral("w_init"), [&act](rt::Window *w) {
            auto *win = qobject_cast<w_init *>(w);
            ASSERT_NE(win, nullptr);
            act(win);
            // A refused confirm leaves the window open. Cancelling it here lets such a test end
            // with a closed window and no answer.
            if (!win->isClosed())
                rt::test::click(win->cb_cancel);
        });
        // Keeps a result left by an earlier open from being taken for this one's.
        rt::message().clear();
        EXPECT_EQ(rt::open(QStringLiteral("w_init")), 1);
        const auto &opens = rt::test::opens();
        // An empty answer becomes a null string, which is what lets the tests check isNull() for
        // "closed without an answer".
        if (opens.empty() || opens.back().answer.isEmpty())
            return QString();
        return opens.back().answer;
    }
    // Relies on row 1 of dw_1, which the window's open event inserts, so it can be called only
    // while the window is open. The school is set straight into the row, while the other three
    // values are typed into their edits. A null `school` leaves the field as it is; an empty
    // string is still written.
    static void fill(w_init *w, const QVariant &school, const QString &user, const QString &pw, const QString &confirm)
    {
        if (!school.isNull())
            w->dw_1->setItem(1, "xxmc", school.toString());
        rt::test::type(w->sle_2, user);
        rt::test::type(w->sle_3, pw);
        rt::test::type(w->sle_4, confirm);
    }
    // The password column is left out because its hash is salted and differs from run to run;
    // tests that care read it separately. The ORDER BY makes a before/after comparison independent
    // of the order in which rows are stored.
    QString users() const
    {
        return inst.query(QStringLiteral("SELECT username, truename, userstatus, module, userright, usertag, describe "
                                         "FROM sys_user ORDER BY username"));
    }
    Installation inst;
};

// One set of form values together with the single complaint it must cause.
struct CheckCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    QVariant school;   // null: the field left untouched
    QString user, pw, confirm;
    QString message;
    // Instance name of the control that must hold the focus afterwards; it is looked up with
    // w->control(), except for dw_1, whose column is checked too.
    const char *focus;   // dw_1, sle_2, sle_3 or sle_4
};

class FirstRunCheck : public FirstRun, public ::testing::WithParamInterface<CheckCase> {};

// confirm() returns at its first failing check, so one box is expected even where several values
// are wrong. "Untouched" has all four empty and still hears about the school alone.
TEST_P(FirstRunCheck, FirstFailingCheckIsTheOnlyMessageAndNothingIsWritten)
{
    const CheckCase &c = GetParam();
    const QString before = users();
    // The reply is queued before the click, since the box is opened and answered inside it.
    rt::test::answerMessageBox(1);
    const QString answer = run([&c](w_init *w) {
        fill(w, c.school, c.user, c.pw, c.confirm);
        rt::test::click(w->cb_yes);
        EXPECT_FALSE(w->isClosed());
        // Stops the callback when the count is wrong, so front() is not called on an empty list;
        // run() then still closes the window.
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        const auto &box = rt::test::messageBoxes().front();
        // The window builds its title from gs_inc followed by 软件, so this line also depends on the
        // value gs_inc has in the test session.
        EXPECT_EQ(box.title, QStringLiteral("Morvel软件"));
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.icon, rt::Exclamation);
        EXPECT_EQ(box.buttons, rt::OK);
        const QString focus = QString::fromLatin1(c.focus);
        // The school's fields share one control, so focus alone does not tell which field is
        // current; confirm() has to select the xxmc column as well.
        if (focus == QLatin1String("dw_1")) {
            EXPECT_TRUE(hasFocus(w->dw_1->widget()));
            EXPECT_EQ(w->dw_1->getColumnName(), QStringLiteral("xxmc"));
        } else {
            EXPECT_TRUE(hasFocus(w->control(focus)->widget())) << c.focus;
        }
    });
    // The window was still open after the refusal, so it was run() that cancelled it, which gives
    // no answer.
    EXPECT_TRUE(answer.isNull());
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM sys_school")), QStringLiteral("0"));
    EXPECT_EQ(users(), before);
}

// These repeat the window's literals exactly, so a change of wording there has to be made here
// too. Note that kMismatch has an ASCII comma where the other three have a full-width one.
const QString kNoSchool = QStringLiteral("学校名称不能为空，请重新输入!!!");
const QString kNoUser = QStringLiteral("系统管理员不能为空，请重新输入!!!");
const QString kNoPassword = QStringLiteral("初始口令不能为空，请重新输入!!!");
const QString kMismatch = QStringLiteral("确认口令错误,请重新输入!!!");

// The order of the checks shows in "NoPasswordButConfirmation": an empty password against "x" is
// also a mismatch, but the empty password is reported first. The last two cases show that the
// comparison is exact: "Secret" differs from "secret", and "pw" from "pw " with a trailing blank.
INSTANTIATE_TEST_SUITE_P(
    Checks, FirstRunCheck,
    ::testing::Values(CheckCase{"Untouched", QVariant(), "", "", "", kNoSchool, "dw_1"},
                      CheckCase{"OnlySchoolMissing", QVariant(), "admin", "pw", "pw", kNoSchool, "dw_1"},
                      CheckCase{"EmptySchoolText", QString(""), "admin", "pw", "pw", kNoSchool, "dw_1"},
                      CheckCase{"NoUser", QString("第一中学"), "", "pw", "pw", kNoUser, "sle_2"},
                      CheckCase{"NoPassword", QString("第一中学"), "admin", "", "", kNoPassword, "sle_3"},
                      CheckCase{"NoPasswordButConfirmation", QString("第一中学"), "admin", "", "x", kNoPassword, "sle_3"},
                      CheckCase{"ConfirmationInOtherCase", QString("第一中学"), "admin", "Secret", "secret", kMismatch,
                                "sle_4"},
                      CheckCase{"ConfirmationWithBlank", QString("第一中学"), "admin", "pw", "pw ", kMismatch, "sle_4"}),
    [](const auto &info) { return std::string(info.param.name); });

// Starts with two users of different status and tag. store() must retrieve both and delete rows 2
// and 1; a user that its list left out would survive and show up in users().
TEST_F(FirstRun, SuccessWritesTheSchoolAndMakesTheAdministratorTheOnlyUser)
{
    ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("INSERT INTO sys_user (username, truename, password, userstatus, usertag) "
                                                     "VALUES ('old1', '甲', 'YWJj', '普通操作员', 'U'), "
                                                     "('old2', '乙', 'YWJj', '系统管理员', 'S')")),
              -1);
    // Needed before the window opens: its open event ends with a rollback on this same
    // transaction, which would take the two inserted users away again.
    ASSERT_EQ(sqlca.commit(), 0);

    rt::test::answerMessageBox(1);
    const QString answer = run([](w_init *w) {
        // The open event has already inserted the form's row, so the setItem calls below have a
        // row 1 to write to.
        EXPECT_EQ(w->dw_1->rowCount(), 1);
        w->dw_1->setItem(1, "xxmc", QStringLiteral("第一中学"));
        w->dw_1->setItem(1, "charge", QStringLiteral("张老师"));
        w->dw_1->setItem(1, "phone", QStringLiteral("010-1234"));
        w->dw_1->setItem(1, "www", QStringLiteral("http://school.example"));
        fill(w, QVariant(), QStringLiteral("校长"), QStringLiteral("口令Pw1"), QStringLiteral("口令Pw1"));
        rt::test::click(w->cb_yes);
        EXPECT_TRUE(w->isClosed());
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("恭喜：系统初始化成功!!!"));
        EXPECT_EQ(rt::test::messageBoxes().front().icon, rt::Information);
        // The name is known before the window answers.
        EXPECT_EQ(gs_xxmc, QStringLiteral("第一中学"));
    });
    EXPECT_EQ(answer, QStringLiteral("success"));
    // Fields that were not filled in are stored as NULL, which query() shows as <null>, not as
    // empty text.
    EXPECT_EQ(inst.query(QStringLiteral("SELECT xxmc, charge, phone, fax, address, postcode, e_mail, www FROM sys_school")),
              QStringLiteral("第一中学|张老师|010-1234|<null>|<null>|<null>|<null>|http://school.example"));
    // The two neighbouring fields differ on purpose in store(): module is written as an empty
    // string and shows as nothing between the bars, while userright is not set and stays NULL.
    EXPECT_EQ(users(), QStringLiteral("校长|管理员|超级用户||<null>|U|用户可以管理其他用户及拥有所有操作功能。"));

    // The password is kept only as its hash.
    const QString stored = inst.query(QStringLiteral("SELECT password FROM sys_user"));
    EXPECT_TRUE(stored.startsWith(QLatin1String("$argon2id$"))) << stored.toStdString();
    EXPECT_EQ(password::verify(QStringLiteral("口令Pw1"), stored), password::Check::Right);
    // Differs from the right password in the case of one letter, so verification must not fold
    // case.
    EXPECT_EQ(password::verify(QStringLiteral("口令pw1"), stored), password::Check::Wrong);
    EXPECT_FALSE(stored.contains(uo_fun->f_encode(QStringLiteral("口令Pw1"))));
}

// confirm() tests with isEmpty() and does not trim, so two blanks for the school, one for the
// administrator and three for the password all count as filled in.
TEST_F(FirstRun, ValuesOfBlanksPassAndAreStoredAsTyped)
{
    rt::test::answerMessageBox(1);
    const QString answer = run([](w_init *w) {
        fill(w, QStringLiteral("  "), QStringLiteral(" "), QStringLiteral("   "), QStringLiteral("   "));
        rt::test::click(w->cb_yes);
    });
    EXPECT_EQ(answer, QStringLiteral("success"));
    // The brackets make the blanks visible in the result, so a trimmed or shortened value would
    // fail the comparison.
    EXPECT_EQ(inst.query(QStringLiteral("SELECT '[' || xxmc || ']' FROM sys_school")), QStringLiteral("[  ]"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT '[' || username || ']' FROM sys_user")), QStringLiteral("[ ]"));
    EXPECT_EQ(password::verify(QStringLiteral("   "), inst.query(QStringLiteral("SELECT password FROM sys_user"))),
              password::Check::Right);
    EXPECT_EQ(gs_xxmc, QStringLiteral("  "));
}

// The name is put in the column's editor with setText(), not in the row. confirm() must call
// acceptText() before it reads the row; otherwise it would see an empty name and stop at its first
// check.
TEST_F(FirstRun, PendingEditOfTheSchoolNameIsTakenIn)
{
    rt::test::answerMessageBox(1);
    const QString answer = run([](w_init *w) {
        rt::test::focus(w->dw_1->control());
        w->dw_1->setColumn("xxmc");
        w->dw_1->setText(QStringLiteral("实验学校"));
        fill(w, QVariant(), QStringLiteral("admin"), QStringLiteral("pw"), QStringLiteral("pw"));
        rt::test::click(w->cb_yes);
    });
    EXPECT_EQ(answer, QStringLiteral("success"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT xxmc FROM sys_school")), QStringLiteral("实验学校"));
}

// On an installed system the window closes at once: opened by name (a
// navigation row) it wipes nobody. The check is made again at the confirm,
// for a school set up elsewhere meanwhile.
TEST_F(FirstRun, AnInstalledSystemIsNotSetUpAgain)
{
    inst.prepareDatabase({QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')"),
                          QStringLiteral("INSERT INTO sys_user (username, userstatus, usertag) VALUES ('li', '一般用户', 'U')")});
    const QString before = inst.query(QStringLiteral("SELECT username, userstatus FROM sys_user"));
    rt::test::answerMessageBox(1);
    // run() is not used here, because the window closes itself in its open event and leaves no
    // form to work in.
    rt::open(QStringLiteral("w_init"));
    EXPECT_TRUE(rt::openWindows().isEmpty() || !rt::openWindows().back()->className().startsWith(QStringLiteral("w_init")));
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("系统已经初始化，不能再次初始化!!!"));
    // The window closed through closeWindow(), which hands back no result, so a caller cannot
    // mistake this for "success".
    EXPECT_TRUE(rt::message().StringParm.isEmpty());
    EXPECT_EQ(inst.query(QStringLiteral("SELECT username, userstatus FROM sys_user")), before);

    // Named after the window opened on a new installation.
    inst.prepareDatabase({QStringLiteral("DELETE FROM sys_school")});
    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(1);
    const QString answer = run([this](w_init *w) {
        fill(w, QStringLiteral("第二中学"), QStringLiteral("admin"), QStringLiteral("pw"), QStringLiteral("pw"));
        // Put in after the open event has found no named school and before the confirm. The check
        // at opening has therefore passed, and the one store() makes under its lock must find the
        // school and answer SetUpAlready.
        inst.prepareDatabase({QStringLiteral("INSERT INTO sys_school (xxmc) VALUES ('第一中学')")});
        rt::test::click(w->cb_yes);
        EXPECT_TRUE(w->isClosed());
    });
    EXPECT_TRUE(answer.isEmpty());
    // store() refuses before it retrieves or deletes a user, so the existing account is unchanged.
    EXPECT_EQ(inst.query(QStringLiteral("SELECT username, userstatus FROM sys_user")), before);
    EXPECT_EQ(inst.query(QStringLiteral("SELECT xxmc FROM sys_school")), QStringLiteral("第一中学"));
}

// A row with an empty name is not counted by `xxmc <> ''`, so both checks let the set-up go on.
// The NULL in charge proves that the old row was deleted and a new one inserted: an update of the
// name alone would have kept '旧的'.
TEST_F(FirstRun, SchoolLeftWithoutANameIsReplaced)
{
    inst.prepareDatabase({QStringLiteral("INSERT INTO sys_school (xxmc, charge) VALUES ('', '旧的')")});
    rt::test::answerMessageBox(1);
    const QString answer = run([](w_init *w) {
        fill(w, QStringLiteral("第二中学"), QStringLiteral("admin"), QStringLiteral("pw"), QStringLiteral("pw"));
        rt::test::click(w->cb_yes);
    });
    EXPECT_EQ(answer, QStringLiteral("success"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT xxmc, charge FROM sys_school")), QStringLiteral("第二中学|<null>"));
}

struct WriteFailureCase {
    const char *name;
    // The quotes round the table name matter: they match the statements sent by saveChanges(), not
    // the unquoted DELETE FROM sys_school that store() executes itself just before.
    const char *pattern;   // the statement that fails once
};

class FirstRunWriteFailure : public FirstRun, public ::testing::WithParamInterface<WriteFailureCase> {};

// Confirms twice in one window: the first attempt meets the staged failure, the second must go
// through with the same typed values. This also requires that a plain failure is not taken for an
// earlier set-up whose COMMIT answer was lost.
TEST_P(FirstRunWriteFailure, RollsBackStaysOpenAndTheNextConfirmWritesBoth)
{
    // Gives the "UserDelete" case a row to delete; with an empty user table that statement would
    // not be sent and the staged failure would not be met.
    inst.prepareDatabase({QStringLiteral("INSERT INTO sys_user (username, userstatus) VALUES ('old', '一般用户')")});
    rt::test::failNextSql(QString::fromLatin1(GetParam().pattern), 19, QStringLiteral("constraint failed"));
    // Two replies, one for the failure box and one for the success box of the second confirm.
    rt::test::answerMessageBox(1);
    rt::test::answerMessageBox(1);
    const QString answer = run([this](w_init *w) {
        fill(w, QStringLiteral("第一中学"), QStringLiteral("admin"), QStringLiteral("pw"), QStringLiteral("pw"));
        rt::test::click(w->cb_yes);
        EXPECT_FALSE(w->isClosed());
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("系统初始化失败!!!\n有数据重复、空着或超出了范围，不符合数据库的规定，数据没有写入数据库。请检查输入的数据后再试（constraint failed）"));
        EXPECT_EQ(rt::test::messageBoxes().front().icon, rt::Information);
        // Zero means the staged failure was used up, so the box above comes from the intended
        // statement and the next confirm meets no further one.
        EXPECT_EQ(rt::test::pendingSqlFailures(), 0);
        // Nothing of the attempt stays.
        EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM sys_school")), QStringLiteral("0"));
        EXPECT_EQ(inst.query(QStringLiteral("SELECT username FROM sys_user")), QStringLiteral("old"));
        EXPECT_TRUE(gs_xxmc.isEmpty());
        // The typed values are still there: confirming again writes both.
        EXPECT_EQ(w->sle_2->text(), QStringLiteral("admin"));
        // Works only if the rollback left the school's row still marked as new, so that its INSERT
        // is sent again. The user list is retrieved afresh by store(), so 'old' is deleted in this
        // attempt.
        rt::test::click(w->cb_yes);
        EXPECT_TRUE(w->isClosed());
    });
    EXPECT_EQ(answer, QStringLiteral("success"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT xxmc FROM sys_school")), QStringLiteral("第一中学"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT username FROM sys_user")), QStringLiteral("admin"));
}

// Covers the three row changes that saveChanges() has to send here: one new school, one deleted
// user and one new user.
INSTANTIATE_TEST_SUITE_P(Writes, FirstRunWriteFailure,
                         ::testing::Values(WriteFailureCase{"SchoolInsert", "INSERT INTO \"sys_school\""},
                                           WriteFailureCase{"UserDelete", "DELETE FROM \"sys_user\""},
                                           WriteFailureCase{"UserInsert", "INSERT INTO \"sys_user\""}),
                         [](const auto &info) { return std::string(info.param.name); });

// The foreign key is deferred and school_check is empty, so the INSERT of 第一中学 is accepted and the
// refusal comes with the COMMIT. A key checked at once would fail at the INSERT and merely repeat
// the write failures above.
TEST_F(FirstRun, FailedCommitIsAFailureNotASuccess)
{
    // A school name that no parent row knows, checked only at COMMIT.
    inst.prepareDatabase({QStringLiteral("CREATE TABLE school_check (name VARCHAR(60) PRIMARY KEY)"),
                          QStringLiteral("ALTER TABLE sys_school RENAME TO sys_school_old"),
                          QStringLiteral("CREATE TABLE sys_school (xxmc VARCHAR(60) NOT NULL PRIMARY KEY, charge VARCHAR(30), "
                                         "phone VARCHAR(30), fax VARCHAR(30), address VARCHAR(100), postcode VARCHAR(30), "
                                         "e_mail VARCHAR(255), www VARCHAR(255), FOREIGN KEY (xxmc) REFERENCES "
                                         "school_check (name) DEFERRABLE INITIALLY DEFERRED)")});
    sqlca.disconnect();
    inst.connectSqlca();
    // SQLite keeps this setting per connection and ignores it inside a transaction, so it is set
    // on the fresh connection before the window uses it. Reconnecting after this line would lose
    // it, and the COMMIT would then succeed.
    QSqlQuery(sqlca.database()).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    rt::test::answerMessageBox(1);

    const QString answer = run([this](w_init *w) {
        fill(w, QStringLiteral("第一中学"), QStringLiteral("admin"), QStringLiteral("pw"), QStringLiteral("pw"));
        rt::test::click(w->cb_yes);
        EXPECT_FALSE(w->isClosed());
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        // The COMMIT's refusal, in Chinese with the database's words.
        EXPECT_TRUE(rt::test::messageBoxes().front().text.startsWith(QStringLiteral("系统初始化失败!!!\n数据与其他数据相关联"))
                    && rt::test::messageBoxes().front().text.contains(QStringLiteral("（FOREIGN KEY")))
            << rt::test::messageBoxes().front().text.toStdString();
        // confirm() sets the global school name only after store() has answered Done, so a refused
        // COMMIT must leave it empty.
        EXPECT_TRUE(gs_xxmc.isEmpty());
    });
    EXPECT_TRUE(answer.isNull());
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM sys_school")), QStringLiteral("0"));
    // The administrator's row was part of the same transaction, so it must have gone back together
    // with the school.
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM sys_user")), QStringLiteral("0"));
}

// Both ways out end in the cancel button's handler, Escape because cb_cancel is marked as the
// window's cancel button. The form is filled in first, to show that complete and valid values are
// not written without a confirm.
TEST_F(FirstRun, CancelAndEscapeLeaveWithoutAnswerOrWrite)
{
    for (const bool escape : {false, true}) {
        const QString answer = run([escape](w_init *w) {
            fill(w, QStringLiteral("第一中学"), QStringLiteral("admin"), QStringLiteral("pw"), QStringLiteral("pw"));
            if (escape)
                rt::test::pressKey(w->sle_4, Qt::Key_Escape);
            else
                rt::test::click(w->cb_cancel);
            EXPECT_TRUE(w->isClosed());
        });
        EXPECT_TRUE(answer.isNull()) << escape;
    }
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    EXPECT_EQ(inst.query(QStringLiteral("SELECT count(*) FROM sys_school")), QStringLiteral("0"));
    EXPECT_TRUE(gs_xxmc.isEmpty());
}

// cb_yes is the window's default button, so Enter reaches its clicked handler although the focus
// is in sle_4.
TEST_F(FirstRun, EnterInAnEditConfirms)
{
    rt::test::answerMessageBox(1);
    const QString answer = run([](w_init *w) {
        fill(w, QStringLiteral("第一中学"), QStringLiteral("admin"), QStringLiteral("pw"), QStringLiteral("pw"));
        rt::test::pressKey(w->sle_4, Qt::Key_Return);
    });
    EXPECT_EQ(answer, QStringLiteral("success"));
}

// By keyboard alone: Tab goes through the school's fields, from the last
// one on to the administrator's, then to 确定; Enter in a school field
// confirms as in any other field.
TEST_F(FirstRun, TabGoesFromTheSchoolToTheAdministratorAndEnterConfirms)
{
    rt::test::answerMessageBox(1);
    const QString answer = run([](w_init *w) {
        QStringList path;
        // Names the current tab stop. The school's fields are told apart by column, since they all
        // lie within dw_1; a focus anywhere unexpected gives "?", which shows up in the path
        // instead of being skipped.
        auto where = [w] {
            QWidget *f = QApplication::focusWidget();
            if (f && (f == w->dw_1->widget() || w->dw_1->widget()->isAncestorOf(f)))
                return QStringLiteral("dw_1.") + w->dw_1->getColumnName();
            // The casts to the common base are needed because the list must hold a single type.
            for (rt::DragObject *c : {static_cast<rt::DragObject *>(w->sle_2), static_cast<rt::DragObject *>(w->sle_3),
                                      static_cast<rt::DragObject *>(w->sle_4), static_cast<rt::DragObject *>(w->cb_yes)})
                if (f && (f == c->widget() || c->widget()->isAncestorOf(f)))
                    return c->instanceName();
            return QStringLiteral("?");
        };
        rt::test::focus(w->dw_1->control());
        w->dw_1->setColumn("xxmc");
        rt::test::type(w->dw_1->control(), QStringLiteral("第一中学"));
        // Starting from xxmc, which is not recorded itself, there are seven more school columns,
        // three edits and the confirm button: 7 + 3 + 1 = 11 stops.
        for (int i = 0; i < 11; ++i) {
            rt::test::keyClick(w, Qt::Key_Tab);
            path << where();
        }
        EXPECT_EQ(path.join(QLatin1Char(' ')).toStdString(),
                  "dw_1.charge dw_1.phone dw_1.address dw_1.fax dw_1.postcode dw_1.e_mail dw_1.www sle_2 sle_3 sle_4 cb_yes");
        // The null school keeps the name typed by keyboard above, which the final query looks for.
        fill(w, QVariant(), QStringLiteral("admin"), QStringLiteral("pw"), QStringLiteral("pw"));
        rt::test::focus(w->dw_1->control());
        // Enter is pressed in a column other than the name, to show that the school's control
        // passes the key on to the default button.
        w->dw_1->setColumn("phone");
        rt::test::keyClick(w, Qt::Key_Return);
    });
    EXPECT_EQ(answer, QStringLiteral("success"));
    EXPECT_EQ(inst.query(QStringLiteral("SELECT xxmc FROM sys_school")), QStringLiteral("第一中学"));
}

// The help button's handler is empty, so the click must neither close the window nor show a box;
// run() then closes it with cancel.
TEST_F(FirstRun, HelpDoesNothing)
{
    run([](w_init *w) {
        rt::test::click(w->cb_help);
        EXPECT_FALSE(w->isClosed());
        EXPECT_TRUE(rt::test::messageBoxes().empty());
    });
}

} // namespace
