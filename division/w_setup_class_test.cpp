// The class-count window: the spin within 1..999, the rights, and a save
// that reaches the database (checked with the sqlite3 client) before the
// global changes, also when the table has lost its row; failures keep the
// old number.
#include "division/w_setup_class.h"

#include "division/division_test_support.h"

#include "runtime/core/convert.h"

#include <QApplication>
#include <QLineEdit>

#include <cstdlib>

namespace {

using divisiontest::WindowTest;

// Drives the class-count window as a user would and compares three things afterwards: the stored
// row, gl_bjs and the message boxes. SetUp prepares the database for each test, with 4 as the
// stored count. A test sets gl_bjs before run opens the window, because the open script copies it
// into the edit; the actions happen inside the callback, and run's result tells whether the window
// is still open after them. Starting numbers that differ from 4 show that the window reads the
// global, not the table.
class SetupClass : public WindowTest {
protected:
    void SetUp() override { prepare(); }
    QString stored() const { return inst.query(QStringLiteral("SELECT bjs FROM fb_bjs")); }
    // Arrow presses on the spin bar: + up, - down.
    static void spin(w_setup_class *w, int steps)
    {
        // The bar counts the other way round from the steps: -1 is its up arrow, so spin(w, -2)
        // scrolls by 1 twice.
        for (int i = 0; i < std::abs(steps); ++i)
            rt::test::scroll(w->vsb_1, steps > 0 ? -1 : 1);
    }
};

TEST_F(SetupClass, SpinStaysWithinOneToNineHundredNinetyNine)
{
    struct Case {
        long start;
        int steps;
        QString shown;
    };
    // The extra presses test the ends: from 6, five presses down reach 1 and the sixth changes
    // nothing; from 998, the second and third press up both stay at 999. A global of 0 may be
    // shown, and only the up arrow moves it into the range.
    const std::vector<Case> cases = {
        {6, -5, QStringLiteral("1")},   {6, -6, QStringLiteral("1")},     {1, 1, QStringLiteral("2")},
        {998, 1, QStringLiteral("999")}, {998, 3, QStringLiteral("999")}, {999, -1, QStringLiteral("998")},
        {0, 1, QStringLiteral("1")},     {0, -1, QStringLiteral("0")},
    };
    for (const Case &c : cases) {
        gl_bjs = c.start;
        run<w_setup_class>(QStringLiteral("w_setup_class"), [&](w_setup_class *w) {
            EXPECT_EQ(w->em_1->text(), QString::number(c.start));
            spin(w, c.steps);
            EXPECT_EQ(w->em_1->text(), c.shown) << c.start << " " << c.steps;
        });
    }
    EXPECT_EQ(stored(), QStringLiteral("4")) << "nothing saved without the confirm button";
}

TEST_F(SetupClass, ConfirmSavesCommitsAndThenSetsTheGlobal)
{
    gl_bjs = 6;
    const bool open = run<w_setup_class>(QStringLiteral("w_setup_class"), [&](w_setup_class *w) {
        spin(w, -2);
        rt::test::click(w->pb_ok);
    });
    EXPECT_FALSE(open);
    EXPECT_EQ(gl_bjs, 4);
    EXPECT_EQ(stored(), QStringLiteral("4"));

    // Confirm without a spin writes the shown number.
    gl_bjs = 7;
    // The table holds 4 by now, so reading 7 back proves that this confirm wrote it.
    run<w_setup_class>(QStringLiteral("w_setup_class"), [&](w_setup_class *w) { rt::test::click(w->pb_ok); });
    EXPECT_EQ(stored(), QStringLiteral("7"));
    EXPECT_FALSE(sqlca.inTransaction()) << "committed, nothing left pending";
}

TEST_F(SetupClass, TheCountCanBeTyped)
{
    gl_bjs = 6;
    run<w_setup_class>(QStringLiteral("w_setup_class"), [&](w_setup_class *w) {
        // Typing replaces the 6 shown at opening; appended digits would give 612.
        rt::test::type(w->em_1, QStringLiteral("12"));
        EXPECT_EQ(w->em_1->text().trimmed(), QStringLiteral("12"));
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(gl_bjs, 12);
    EXPECT_EQ(stored(), QStringLiteral("12"));
}

TEST_F(SetupClass, AMissingRowIsMade)
{
    // With the row gone the UPDATE finds nothing and the INSERT has to run; 5 plus one press gives
    // the 6 expected below.
    inst.prepareDatabase({QStringLiteral("DELETE FROM fb_bjs")});
    gl_bjs = 5;
    run<w_setup_class>(QStringLiteral("w_setup_class"), [&](w_setup_class *w) {
        spin(w, 1);
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(stored(), QStringLiteral("6"));
    EXPECT_EQ(gl_bjs, 6);
}

TEST_F(SetupClass, AFailedSaveKeepsTheOldNumberAndTheWindow)
{
    gl_bjs = 4;
    const bool open = run<w_setup_class>(QStringLiteral("w_setup_class"), [&](w_setup_class *w) {
        spin(w, 3);
        // The failure is aimed at a statement naming fb_bjs, so that the save itself breaks. Its
        // error is not the "no row" code, so no INSERT follows and the transaction is rolled back.
        rt::test::failNextSql(QStringLiteral("fb_bjs"), 5, QStringLiteral("database is locked"));
        rt::test::answerMessageBox(1);
        rt::test::click(w->pb_ok);
        EXPECT_TRUE(w->isOpen());
        // 4 plus three presses: the user's number survives the failure, while the global and the
        // table keep 4.
        EXPECT_EQ(w->em_1->text(), QStringLiteral("7"));
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("数据更新失败!!!\n数据库正被另一台工作站使用，数据没有写入数据库。请稍后再试一次（database is locked）")});
    EXPECT_EQ(gl_bjs, 4);
    EXPECT_EQ(stored(), QStringLiteral("4"));
}

TEST_F(SetupClass, ANumberBelowOneIsRefused)
{
    gl_bjs = 0;
    const bool open = run<w_setup_class>(QStringLiteral("w_setup_class"), [&](w_setup_class *w) {
        // The answer is queued before the click that raises the box. The 0 from the global is
        // confirmed as it stands and refused before the database is touched.
        rt::test::answerMessageBox(1);
        rt::test::click(w->pb_ok);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("班级数必须在1到999之间!!!")});
    EXPECT_EQ(stored(), QStringLiteral("4"));
    EXPECT_EQ(gl_bjs, 0);
}

TEST_F(SetupClass, OtherRolesOnlyReadTheNumber)
{
    // The administrator's role name gives no right to save either, and the empty string stands for
    // a session without a role.
    for (const QString &role : {QStringLiteral("一般用户"), QStringLiteral("系统管理员"), QString()}) {
        gs_userstatus = role;
        gl_bjs = 6;
        const bool open = run<w_setup_class>(QStringLiteral("w_setup_class"), [&](w_setup_class *w) {
            EXPECT_EQ(w->em_1->text(), QStringLiteral("6"));
            EXPECT_FALSE(w->em_1->isEnabled());
            EXPECT_FALSE(w->vsb_1->isVisible());
            EXPECT_FALSE(w->pb_ok->isVisible());
            rt::test::click(w->pb_cancel);
        });
        EXPECT_FALSE(open);
    }
    EXPECT_EQ(stored(), QStringLiteral("4"));
}

TEST_F(SetupClass, CancelAfterSpinningChangesNothing)
{
    gl_bjs = 4;
    run<w_setup_class>(QStringLiteral("w_setup_class"), [&](w_setup_class *w) {
        // The presses bring the edit to 9, but that number lives only in its text, and cancel
        // closes without reading it.
        spin(w, 5);
        rt::test::click(w->pb_cancel);
    });
    EXPECT_EQ(gl_bjs, 4);
    EXPECT_EQ(stored(), QStringLiteral("4"));
}

} // namespace

// 班级数 takes a typed text whole, by keys or by one input-method commit:
// the number typed is stored, any other text (a fraction, Chinese
// punctuation, four digits, a minus) is refused with the range message;
// never the digits left after some keys were dropped.
TEST_F(SetupClass, ATypedCountIsTakenWholeOrRefusedWhole)
{
    struct Case {
        const char *typed;
        const char *stored;   // nullptr: refused
    };
    // 1000 is a whole number but above 999; the fractions and the percent text are no whole
    // numbers and count as 0. The full-width １２３ is accepted and stored as plain 123.
    const Case cases[] = {{"８５．５", nullptr}, {"85。5", nullptr}, {"1000", nullptr}, {"－３", nullptr}, {"８５％", nullptr}, {"１２３", "123"}};
    for (bool byInputMethod : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (byInputMethod ? " by an input method" : " by keys"));
            // The accepted case leaves 123 in the table, so each round puts back the 4 that a
            // refusal must leave untouched.
            inst.prepareDatabase({QStringLiteral("UPDATE fb_bjs SET bjs = 4")});
            rt::test::clearMessageBoxes();
            gl_bjs = 4;
            const QString typed = QString::fromUtf8(c.typed);
            // Noted inside the callback, because a refused window is closed there by hand and
            // run's result could no longer tell the two outcomes apart.
            bool stayed = false;
            run<w_setup_class>(QStringLiteral("w_setup_class"), [&](w_setup_class *w) {
                rt::test::typeAs(w->em_1, typed, byInputMethod);
                EXPECT_EQ(w->em_1->lineEdit()->text(), typed) << "the text whole, never a remainder";
                // Only a refusal may raise a box; for an accepted text the list of boxes has to
                // stay empty.
                if (!c.stored)
                    rt::test::answerMessageBox(1);
                rt::test::click(w->pb_ok);
                stayed = w->isOpen();
                if (stayed)
                    rt::closeWindow(w);
            });
            EXPECT_EQ(stayed, !c.stored);
            if (c.stored) {
                EXPECT_TRUE(boxTexts().isEmpty());
                EXPECT_EQ(stored(), QString::fromUtf8(c.stored));
                EXPECT_EQ(gl_bjs, rt::toLong(QString::fromUtf8(c.stored)));
            } else {
                EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("班级数必须在1到999之间!!!")});
                EXPECT_EQ(stored(), QStringLiteral("4"));
                EXPECT_EQ(gl_bjs, 4);
            }
        }
    }
}
