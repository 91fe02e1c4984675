// Editing the register: adding, inserting, deleting and saving with the
// numbering of bh checked in the database, the row commands' pictures, the
// keys, the live total and the assigned-class check while typing, a full
// name refusing what does not fit, and the commands refusing every role but
// "超级用户".
#include "students/students_test_support.h"

#include "runtime/core/convert.h"
#include "runtime/core/value.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/messagebox.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <functional>

using namespace students::test;

namespace {

const QString kSaved = QStringLiteral("数据保存成功!!!");
const QString kFailed = QStringLiteral("数据更新失败!!!");
const QString kAskDelete = QStringLiteral("确定删除选定的学生吗???");

class StudentEditing : public StudentsTest {
protected:
    void click(const char *column, long row)
    {
        const QRect r = list->dw_1->objectPixelRect(QString::fromLatin1(column), row);
        ASSERT_FALSE(r.isEmpty()) << column;
        rt::test::clickAt(list->dw_1->control(), QPoint(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y())));
    }
    QString editorText() const
    {
        auto *e = qobject_cast<QLineEdit *>(list->dw_1->editorWidget());
        return e ? e->text() : QStringLiteral("<no editor>");
    }
    void save(int expectedBoxes = 1)
    {
        const size_t before = rt::test::messageBoxes().size();
        for (int i = 0; i < expectedBoxes; ++i)
            rt::test::answerMessageBox(1);
        list->triggerEvent(QStringLiteral("ue_save"));
        EXPECT_EQ(rt::test::messageBoxes().size() - before, size_t(expectedBoxes));
    }
    QString lastBox() const { return rt::test::messageBoxes().empty() ? QString() : rt::test::messageBoxes().back().text; }
    // Closes the list with its edits dropped: nothing asks to save them.
    void closeListUnsaved()
    {
        list->dw_1->reset();
        closeList();
    }
};

// ---- add and insert ------------------------------------------------------------------------

TEST_F(StudentEditing, AddAppendsARowNumberedByTheRowsShown)
{
    struct Case {
        const char *name;
        std::vector<QVariant> ksh;   // ksh of the stored students, bh 1..n
        const char *filter;          // filter in force before the add
        long bh;                     // of the new row
        QVariant newKsh;
    } cases[] = {
        {"empty grid", {}, "", 1, QVariant()},
        {"after 15", {QVariant(3), QVariant(15)}, "", 3, QVariant(16)},
        {"after an empty ksh", {QVariant(3), QVariant()}, "", 3, QVariant()},
        // Two of four rows shown: the new row counts the shown rows and follows the last shown one.
        {"filtered", {QVariant(101), QVariant(102), QVariant(103), QVariant(104)}, "bh = 1 OR bh = 3", 3, QVariant(104)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM fb_xsxx"));
        for (size_t i = 0; i < c.ksh.size(); ++i) {
            Student s;
            s.bh = long(i) + 1;
            s.ksh = c.ksh[i];
            s.name = QStringLiteral("学生%1").arg(i + 1);
            addStudent(s);
        }
        openList();
        if (*c.filter) {
            list->dw_1->setFilter(QString::fromUtf8(c.filter));
            list->dw_1->filter();
        }
        const long before = list->dw_1->rowCount();
        if (before > 0)
            list->dw_1->setColumn(QStringLiteral("lxdz"));
        list->triggerEvent(QStringLiteral("ue_add"));
        ASSERT_EQ(list->dw_1->rowCount(), before + 1);
        const long r = list->dw_1->rowCount();
        EXPECT_EQ(list->dw_1->getRow(), r);
        // Typing starts in the first column of the tab order, wherever the cursor was.
        EXPECT_EQ(list->dw_1->getColumnName(), QStringLiteral("ksh"));
        EXPECT_EQ(list->dw_1->getItem(r, "bh").toLongLong(), c.bh);
        if (c.newKsh.isNull())
            EXPECT_TRUE(rt::isNull(list->dw_1->getItem(r, "ksh")));
        else
            EXPECT_EQ(list->dw_1->getItem(r, "ksh").toLongLong(), c.newKsh.toLongLong());
        EXPECT_EQ(list->dw_1->getItem(r, "sex").toLongLong(), 1) << "the definition's initial value";
        closeList();
    }
}

TEST_F(StudentEditing, InsertGoesBeforeTheCurrentRowAndRenumbersEveryRow)
{
    struct Case {
        int students;
        long current;   // 0: no current row
        long newRow;
    } cases[] = {{0, 0, 1}, {3, 1, 1}, {3, 2, 2}, {3, 3, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.current);
        exec(QStringLiteral("DELETE FROM fb_xsxx"));
        addStudents(c.students);
        openList();
        if (c.current > 0)
            list->dw_1->scrollToRow(c.current);
        list->triggerEvent(QStringLiteral("ue_insert"));
        ASSERT_EQ(list->dw_1->rowCount(), c.students + 1);
        EXPECT_EQ(list->dw_1->getRow(), c.newRow);
        EXPECT_TRUE(list->dw_1->getItemString(c.newRow, "name").isNull());
        EXPECT_TRUE(rt::isNull(list->dw_1->getItem(c.newRow, "ksh")));
        QStringList bh;
        for (long r = 1; r <= list->dw_1->rowCount(); ++r)
            bh << QString::number(list->dw_1->getItem(r, "bh").toLongLong());
        EXPECT_EQ(bh.join(QLatin1Char(' ')), QStringLiteral("1 2 3 4").left(2 * (c.students + 1) - 1));
        closeList();
    }
}

// ---- saving ------------------------------------------------------------------------------------

TEST_F(StudentEditing, AnInsertInTheMiddleIsStoredWithEveryStudentRenumbered)
{
    addStudents(4);
    openList();
    list->dw_1->scrollToRow(3);
    list->triggerEvent(QStringLiteral("ue_insert"));
    list->dw_1->setItem(3, "name", QStringLiteral("新生"));
    save();
    EXPECT_EQ(lastBox(), kSaved);
    EXPECT_EQ(rt::test::messageBoxes().back().title, kTitle);
    // Four stored keys moved up by one: 3 -> 4 and 4 -> 5 in one update.
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:新生 4:学生3 5:学生4"));
    EXPECT_EQ(client(QStringLiteral("SELECT ksh FROM fb_xsxx WHERE bh = 4")), QStringLiteral("103"));
}

TEST_F(StudentEditing, AnInsertAtTheTopMovesEveryNumberInAFewStatements)
{
    addStudents(300);
    openList();
    list->dw_1->scrollToRow(1);
    list->triggerEvent(QStringLiteral("ue_insert"));
    list->dw_1->setItem(1, "name", QStringLiteral("新生"));
    rt::test::setSqlLogging(true);
    save();
    const QStringList sent = rt::test::sqlLogTexts();
    rt::test::setSqlLogging(false);
    EXPECT_EQ(lastBox(), kSaved);
    EXPECT_TRUE(stored().startsWith(QStringLiteral("1:新生 2:学生1 3:学生2 4:学生3 ")));
    EXPECT_TRUE(stored().endsWith(QStringLiteral(" 300:学生299 301:学生300")));
    EXPECT_EQ(client(QStringLiteral("SELECT ksh FROM fb_xsxx WHERE bh = 301")), QStringLiteral("400"));
    // Not one statement per student: the new row, the moves, the checks.
    EXPECT_LE(sent.filter(QStringLiteral("fb_xsxx")).size(), 8) << sent.join(u'\n').toStdString();
    EXPECT_EQ(list->dw_1->modifiedCount(), 0);
    EXPECT_EQ(list->dw_1->getItem(301, "bh").toLongLong(), 301);
}

TEST_F(StudentEditing, SavingNumbersTheRowsInTheirShownOrder)
{
    addStudents(5);
    openList();
    // A header click sorts by name descending after ascending.
    for (int i = 0; i < 2; ++i) {
        const QRect r = list->dw_1->objectPixelRect(QStringLiteral("name_t"), 0);
        rt::test::clickAt(list->dw_1->control(), QPoint(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y())));
    }
    ASSERT_EQ(names().first(), QStringLiteral("学生5"));
    // A filter hides two rows; saving shows them again and numbers them too.
    list->dw_1->setFilter(QStringLiteral("sex = 1"));
    list->dw_1->filter();
    save();
    EXPECT_EQ(lastBox(), kSaved);
    EXPECT_EQ(list->dw_1->rowCount(), 5);
    EXPECT_EQ(list->dw_1->filteredCount(), 0);
    EXPECT_EQ(stored(), QStringLiteral("1:学生5 2:学生4 3:学生3 4:学生2 5:学生1"));
}

TEST_F(StudentEditing, SavingDeletionsOnlyWritesThemAndClosesTheGaps)
{
    addStudents(5);
    openList();
    list->dw_1->setRow(2);
    list->dw_1->selectRow(0, false);
    list->dw_1->selectRow(2, true);
    list->dw_1->selectRow(4, true);
    rt::test::answerMessageBox(1);
    list->triggerEvent(QStringLiteral("ue_delete"));
    EXPECT_EQ(list->dw_1->deletedCount(), 2);
    EXPECT_EQ(list->dw_1->modifiedCount(), 0);
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生5")) << "nothing is written before the save";
    save();
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生3 3:学生5"));
}

TEST_F(StudentEditing, SavingTwiceWithoutChangesSaysSavedAgain)
{
    addStudents(2);
    openList();
    save();
    save();
    EXPECT_EQ(boxTexts(), (QStringList{kSaved, kSaved}));
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2"));
}

TEST_F(StudentEditing, AFailedSaveRollsBackAndKeepsTheChangesForTheNextTry)
{
    addStudents(3);
    openList();
    list->triggerEvent(QStringLiteral("ue_add"));
    list->dw_1->setItem(4, "name", QStringLiteral("丁"));
    list->dw_1->setItem(1, "name", QStringLiteral("甲"));
    rt::test::failNextSql(QStringLiteral("INSERT"), 19, QStringLiteral("constraint failed"));
    save();
    EXPECT_EQ(boxTexts(), QStringList{kFailed + "\n有数据重复、空着或超出了范围，不符合数据库的规定，数据没有写入数据库。请检查输入的数据后再试（constraint failed）"}) << "the grid's class keeps the engine's own box away";
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3")) << "the UPDATE before the failed INSERT is rolled back";
    EXPECT_EQ(list->dw_1->modifiedCount(), 2);
    save();
    EXPECT_EQ(lastBox(), kSaved);
    EXPECT_EQ(stored(), QStringLiteral("1:甲 2:学生2 3:学生3 4:丁"));
}

TEST_F(StudentEditing, ARefusedEditWithNothingElseChangedSavesNothing)
{
    addStudents(1);
    openList();
    click("ksh", 1);
    rt::test::type(list->dw_1->control(), QStringLiteral("99999999999"));   // a number, too large for the column
    // The engine tells the user itself that the text does not fit.
    rt::test::answerMessageBox(1);
    rt::test::answerMessageBox(1);
    rt::test::setStrict(false);
    list->triggerEvent(QStringLiteral("ue_save"));
    rt::test::setStrict(true);
    EXPECT_FALSE(boxTexts().contains(kSaved));
    EXPECT_FALSE(boxTexts().contains(kFailed));
    EXPECT_EQ(client(QStringLiteral("SELECT ksh FROM fb_xsxx")), QStringLiteral("101"));
}

// ---- deleting ------------------------------------------------------------------------------------

TEST_F(StudentEditing, DeleteAsksAndRemovesTheSelectedRowsOnly)
{
    addStudents(4);
    openList();
    list->dw_1->setRow(1);
    list->dw_1->selectRow(0, false);
    list->dw_1->selectRow(1, true);
    list->dw_1->selectRow(3, true);
    // The quick filter's kind of filter is in force: rows 1..3 shown.
    list->dw_1->setFilter(QStringLiteral("bh < 4"));
    list->dw_1->filter();

    rt::test::answerMessageBox(2);
    list->triggerEvent(QStringLiteral("ue_delete"));
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    const rt::test::MessageBoxRecord &box = rt::test::messageBoxes().front();
    EXPECT_EQ(box.title, kTitle);
    EXPECT_EQ(box.text, kAskDelete);
    EXPECT_EQ(box.icon, int(rt::Question));
    EXPECT_EQ(box.buttons, int(rt::YesNo));
    EXPECT_EQ(box.defaultButton, 1);
    EXPECT_EQ(names(), (QStringList{"学生1", "学生2", "学生3"})) << "No changes nothing";

    rt::test::answerMessageBox(1);
    list->triggerEvent(QStringLiteral("ue_delete"));
    EXPECT_EQ(names(), (QStringList{"学生2", "学生4"})) << "the filter is gone afterwards";
    EXPECT_EQ(list->dw_1->deletedCount(), 2);
    EXPECT_TRUE(list->dw_1->filterText().isEmpty());
}

TEST_F(StudentEditing, DeleteWithoutASelectionStillShowsEveryRowInSortOrder)
{
    addStudents(3);
    openList();
    list->dw_1->setSort(QStringLiteral("bh D"));
    list->dw_1->setFilter(QStringLiteral("bh <> 2"));
    list->dw_1->filter();
    list->dw_1->selectRow(0, false);
    rt::test::answerMessageBox(1);
    list->triggerEvent(QStringLiteral("ue_delete"));
    EXPECT_EQ(names(), (QStringList{"学生3", "学生2", "学生1"}));
    EXPECT_EQ(list->dw_1->deletedCount(), 0);
}

TEST_F(StudentEditing, DeleteWithoutACurrentRowAsksNothing)
{
    openList();
    list->triggerEvent(QStringLiteral("ue_delete"));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// ---- the row commands' pictures ----------------------------------------------------------

TEST_F(StudentEditing, RowCommandsFollowTheRoleAndTheCurrentRow)
{
    struct Case {
        const char *role;
        int students;
        const char *add, *insert, *del;   // picture names; digit 4 means disabled
    } cases[] = {
        {"超级用户", 2, "add1.gif", "insert1.gif", "delete1.gif"},
        {"超级用户", 0, "add1.gif", "insert4.gif", "delete4.gif"},
        {"系统管理员", 2, "add4.gif", "insert4.gif", "delete4.gif"},
        {"一般用户", 0, "add4.gif", "insert4.gif", "delete4.gif"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.students));
        gs_userstatus = QString::fromUtf8(c.role);
        exec(QStringLiteral("DELETE FROM fb_xsxx"));
        addStudents(c.students);
        openList();
        for (auto [p, name] : {std::pair{list->p_add, c.add}, std::pair{list->p_insert, c.insert}, std::pair{list->p_delete, c.del}}) {
            EXPECT_EQ(p->pictureName(), QString::fromLatin1(name));
            EXPECT_EQ(p->isEnabled(), !QString::fromLatin1(name).contains(QLatin1Char('4')));
        }
        closeList();
    }
}

TEST_F(StudentEditing, DeletingTheLastRowsDisablesInsertAndDelete)
{
    addStudents(1);
    openList();
    ASSERT_TRUE(list->p_delete->isEnabled());
    rt::test::answerMessageBox(1);
    list->triggerEvent(QStringLiteral("ue_delete"));
    EXPECT_EQ(list->dw_1->rowCount(), 0);
    EXPECT_EQ(list->p_delete->pictureName(), QStringLiteral("delete4.gif"));
    EXPECT_FALSE(list->p_insert->isEnabled());
    EXPECT_TRUE(list->p_add->isEnabled());
    // A disabled picture does nothing when clicked.
    rt::test::click(list->p_insert);
    EXPECT_EQ(list->dw_1->rowCount(), 0);
    rt::test::click(list->p_add);
    EXPECT_EQ(list->dw_1->rowCount(), 1);
}

// ---- keys -------------------------------------------------------------------------------------------

TEST_F(StudentEditing, DownOnTheLastRowAddsAndInsertInserts)
{
    // The grid's key script reads the keyboard state, whatever key code
    // it is raised with.
    struct Case {
        int students;
        long current;
        rt::Key key;
        int rows;       // afterwards
        long newRow;    // the current row afterwards
    } cases[] = {
        {3, 3, rt::KeyDownArrow, 4, 4},
        {0, 0, rt::KeyDownArrow, 1, 1},
        {3, 2, rt::KeyDownArrow, 3, 2},
        {3, 2, rt::KeyInsert, 4, 2},
        {3, 3, rt::KeyInsert, 4, 3},
        {0, 0, rt::KeyInsert, 1, 1},
        {3, 3, rt::KeyEnter, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.students) + " " + std::to_string(int(c.key)) + " " + std::to_string(c.current));
        exec(QStringLiteral("DELETE FROM fb_xsxx"));
        addStudents(c.students);
        openList();
        if (c.current > 0)
            list->dw_1->scrollToRow(c.current);
        rt::test::setKeyDown(c.key, true);
        list->dw_1->triggerEvent(QStringLiteral("key"), rt::Args{int(c.key), 0});
        rt::test::setKeyDown(c.key, false);
        EXPECT_EQ(list->dw_1->rowCount(), c.rows);
        EXPECT_EQ(list->dw_1->getRow(), c.newRow);
        closeList();
    }
}

TEST_F(StudentEditing, PressingDownOnTheLastRowAppendsARow)
{
    addStudents(2);
    openList();
    list->dw_1->scrollToRow(2);
    rt::test::pressKey(list->dw_1->control(), Qt::Key_Down);
    EXPECT_EQ(list->dw_1->rowCount(), 3);
    EXPECT_EQ(list->dw_1->getRow(), 3);
}

TEST_F(StudentEditing, PressingInsertInsertsOneRowBeforeTheCurrentRow)
{
    addStudents(3);
    openList();
    list->dw_1->scrollToRow(2);
    rt::test::pressKey(list->dw_1->control(), Qt::Key_Insert);
    EXPECT_EQ(list->dw_1->rowCount(), 4);
    EXPECT_EQ(list->dw_1->getRow(), 2);
}

TEST_F(StudentEditing, DownAboveTheLastRowOnlyMoves)
{
    addStudents(3);
    openList();
    list->dw_1->scrollToRow(1);
    rt::test::pressKey(list->dw_1->control(), Qt::Key_Down);
    EXPECT_EQ(list->dw_1->rowCount(), 3);
    EXPECT_EQ(list->dw_1->getRow(), 2);
}

// ---- typing into a cell ------------------------------------------------------------------------

TEST_F(StudentEditing, TheTotalFollowsTheScoresAsTheyAreTyped)
{
    Student s;
    s.bh = 1;
    s.name = QStringLiteral("甲");
    s.cj1 = 80;
    s.cj4 = 60.5;
    s.cj5 = 70;
    s.zcj = 210.5;
    addStudent(s);
    setSubjects({"语文", "数学", "英语", "物理", "化学"});
    openList();
    click("cj2", 1);
    rt::test::type(list->dw_1->control(), QStringLiteral("7"));
    EXPECT_DOUBLE_EQ(list->dw_1->getItemNumber(1, "zcj"), 217.5);
    rt::test::type(list->dw_1->control(), QStringLiteral("5"), false);
    EXPECT_DOUBLE_EQ(list->dw_1->getItemNumber(1, "zcj"), 285.5);
    // A letter empties the score and counts 0; the letter stays typed.
    rt::test::type(list->dw_1->control(), QStringLiteral("x"));
    EXPECT_DOUBLE_EQ(list->dw_1->getItemNumber(1, "zcj"), 210.5);
    EXPECT_TRUE(rt::isNull(list->dw_1->getItem(1, "cj2")));
    EXPECT_EQ(editorText(), QStringLiteral("x"));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    // Full-width digits are the number they write.
    rt::test::type(list->dw_1->control(), QStringLiteral("９．５"));
    EXPECT_DOUBLE_EQ(list->dw_1->getItemNumber(1, "zcj"), 220);
    // Decimals add exactly.
    rt::test::type(list->dw_1->control(), QStringLiteral("0.1"));
    EXPECT_EQ(list->dw_1->getItemString(1, "zcj"), QStringLiteral("210.6"));
}

TEST_F(StudentEditing, TheTotalFollowsTheFirstAndTheLastNamedSubject)
{
    // Scores 1, 2, 4, 8, 16: a subject left out of the total shows in it.
    // With one to five subjects named, typing into the first and the last
    // named subject; the total is always of all five.
    Student s;
    s.bh = 1;
    s.name = QStringLiteral("甲");
    s.cj1 = 1;
    s.cj2 = 2;
    s.cj3 = 4;
    s.cj4 = 8;
    s.cj5 = 16;
    s.zcj = 31;
    addStudent(s);
    const QStringList all{"语文", "数学", "英语", "物理", "化学"};
    for (int n = 1; n <= 5; ++n) {
        QStringList names = all.mid(0, n);
        while (names.size() < 5)
            names << QStringLiteral("<自定义>");
        setSubjects(names);
        for (int k : {1, n}) {
            SCOPED_TRACE(QStringLiteral("%1 subjects, cj%2").arg(n).arg(k).toStdString());
            closeList();
            openList();
            const QByteArray column = QStringLiteral("cj%1").arg(k).toLatin1();
            click(column.constData(), 1);
            rt::test::type(list->dw_1->control(), QStringLiteral("100"));
            EXPECT_DOUBLE_EQ(list->dw_1->getItemNumber(1, "zcj"), 31 - (1 << (k - 1)) + 100);
        }
    }
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// Every way of typing a number into the list's number columns × every way
// of ending the edit: the text stays as typed (the item empty while it is
// no number), the number it writes is what 保存 stores, and a text that is
// no number is refused with the grid's message, the text left in the cell,
// nothing else stored and no word of success.
TEST_F(StudentEditing, WhatIsTypedIntoANumberColumnIsStoredOrRefused)
{
    setSubjects({"语文", "数学", "英语", "物理", "化学"});
    struct Case {
        const char *typed;
        const char *ksh;   // stored in the whole-number ksh; nullptr: refused
        const char *cj1;   // stored in the score cj1 (zcj follows it)
    };
    const Case cases[] = {
        // 考生号 holds whole numbers: a fraction is refused, never rounded.
        {"85", "85", "85"},         {"85.5", nullptr, "85.5"},     {"８５", "85", "85"},
        {"８５．５", nullptr, "85.5"}, {"－５", "-5", "-5"},       {"85。5", nullptr, nullptr},
        {"20260１", "202601", "202601"}, {"abc", nullptr, nullptr}, {"", "<null>", "<null>"},
    };
    struct Ending {
        const char *name;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"Tab", [&] { rt::test::pressKey(list->dw_1->control(), Qt::Key_Tab); }},
        {"Enter", [&] { rt::test::pressKey(list->dw_1->control(), Qt::Key_Return); }},
        {"保存", [] {}},
        {"a click elsewhere", [&] { click("name", 2); }},
    };
    for (const char *column : {"ksh", "cj1"}) {
        for (const Ending &e : endings) {
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(column) + ", " + c.typed + ", " + e.name);
                exec(QStringLiteral("DELETE FROM fb_xsxx"));
                addStudents(2);
                exec(QStringLiteral("UPDATE fb_xsxx SET cj1 = 70, cj2 = 10, zcj = 80 WHERE bh = 1"));
                rt::test::clearMessageBoxes();
                openList();
                const bool ksh = QByteArray(column) == "ksh";
                const char *expected = ksh ? c.ksh : c.cj1;
                const QString typed = QString::fromUtf8(c.typed);
                const QString refused = QStringLiteral("数据项 '%1' 没有通过有效性检查。").arg(typed);
                click(column, 1);
                rt::test::type(list->dw_1->control(), typed);
                if (typed.isEmpty())
                    rt::test::pressKey(list->dw_1->control(), Qt::Key_Delete);   // the text the typing selected
                EXPECT_EQ(editorText(), typed) << "the typed text is never rewritten";
                if (!expected && QByteArray(e.name) != "保存")
                    rt::test::answerMessageBox(1);
                e.end();
                if (expected) {
                    save();
                    EXPECT_EQ(boxTexts(), QStringList{kSaved});
                    const QString row = client(QStringLiteral("SELECT coalesce(ksh, '<null>') || ' ' || coalesce(cj1, '<null>') || ' ' "
                                                              "|| coalesce(zcj, '<null>') FROM fb_xsxx WHERE bh = 1"));
                    const QString value = QString::fromUtf8(expected);
                    const QString total = value == QLatin1String("<null>") ? QStringLiteral("10") : QString::number(rt::toDouble(value) + 10);
                    EXPECT_EQ(row, ksh ? value + QStringLiteral(" 70 80") : QStringLiteral("101 ") + value + QLatin1Char(' ') + total);
                } else {
                    // Refused where the edit ends (when it ends before the
                    // save) and again by the save, which stores nothing.
                    rt::test::answerMessageBox(1);
                    rt::test::setStrict(false);
                    list->triggerEvent(QStringLiteral("ue_save"));
                    rt::test::setStrict(true);
                    EXPECT_FALSE(boxTexts().isEmpty());
                    for (const QString &box : boxTexts())
                        EXPECT_EQ(box, refused);
                    EXPECT_EQ(editorText(), typed);
                    EXPECT_EQ(list->dw_1->getColumnName(), QString::fromLatin1(column));
                    EXPECT_EQ(client(QStringLiteral("SELECT ksh || ' ' || cj1 || ' ' || zcj FROM fb_xsxx WHERE bh = 1")),
                              QStringLiteral("101 70 80"));
                }
                closeListUnsaved();
            }
        }
    }
}

TEST_F(StudentEditing, AnAssignedClassAboveTheClassCountIsRefusedAsItIsTyped)
{
    addStudents(1);
    gl_bjs = 8;
    openList();
    struct Case {
        const char *typed;
        bool append;
        bool refused;
    } cases[] = {{"1", false, false}, {"2", true, true}, {"8", false, false}, {"0", false, false}, {"-3", false, false}, {"9", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        rt::test::clearMessageBoxes();
        if (c.refused)
            rt::test::answerMessageBox(1);
        click("zdbj", 1);
        rt::test::type(list->dw_1->control(), QString::fromLatin1(c.typed), !c.append);
        if (c.refused) {
            EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("指定班级不能超过 8")});
            EXPECT_EQ(rt::test::messageBoxes().front().title, kTitle);
            EXPECT_TRUE(rt::isNull(list->dw_1->getItem(1, "zdbj")));
            EXPECT_EQ(editorText(), QString());
        } else {
            EXPECT_TRUE(boxTexts().isEmpty());
        }
    }
    list->dw_1->acceptText();
    EXPECT_TRUE(rt::isNull(list->dw_1->getItem(1, "zdbj")));
}

// ---- rights ---------------------------------------------------------------------------------------

TEST_F(StudentEditing, NoCommandChangesStudentsForOtherRoles)
{
    addStudents(3);
    gs_userstatus = QStringLiteral("普通操作员");
    openList();
    list->dw_1->selectRow(1, true);
    // A change a script made is not saved either.
    list->dw_1->setItem(2, "name", QStringLiteral("改"));
    for (const char *event : {"ue_add", "ue_insert", "ue_delete", "ue_save", "ue_import"}) {
        SCOPED_TRACE(event);
        list->triggerEvent(QString::fromLatin1(event));
        // Through the frame too, as the popup items reach the list.
        frame->triggerEvent(QString::fromLatin1(event));
    }
    for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Down}) {
        list->dw_1->scrollToRow(3);
        rt::test::pressKey(list->dw_1->control(), key);
    }
    EXPECT_EQ(list->dw_1->rowCount(), 3);
    EXPECT_EQ(list->dw_1->deletedCount(), 0);
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    EXPECT_TRUE(rt::test::fileDialogs().empty());
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3"));
}

} // namespace

// ---- the unsaved-edit question ------------------------------------------------------------------

namespace {
const QString kAskSave = QStringLiteral("数据已修改，是否保存???");
}

// Every way the list is read again asks first: Yes saves and goes on, No
// drops the changes and goes on, Cancel stays, and a failed save stays with
// every change pending.
TEST_F(StudentEditing, ReadingTheListAgainAsksAboutUnsavedChanges)
{
    struct Case {
        const char *name;
        int answer;           // 1 Yes, 2 No, 3 Cancel
        bool failSave;
        QStringList boxes;
        QString stored;
        QStringList shown;
    } cases[] = {
        {"yes saves", 1, false, {kAskSave, kSaved}, "1:学生1 2:改", {"学生1", "改"}},
        {"no drops", 2, false, {kAskSave}, "1:学生1 2:学生2", {"学生1", "学生2"}},
        {"cancel stays", 3, false, {kAskSave}, "1:学生1 2:学生2", {"学生1", "改"}},
        {"a failed save stays", 1, true, {kAskSave, kFailed + "\n有数据重复、空着或超出了范围，不符合数据库的规定，数据没有写入数据库。请检查输入的数据后再试（constraint failed）"}, "1:学生1 2:学生2", {"学生1", "改"}},
    };
    const std::vector<std::pair<const char *, std::function<void(uo_varn_xsxx *)>>> ways = {
        {"ue_retrieve", [](uo_varn_xsxx *l) { l->triggerEvent(QStringLiteral("ue_retrieve")); }},
        {"of_set_where", [](uo_varn_xsxx *l) { l->of_set_where(QString()); }},
    };
    for (const auto &way : ways) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(way.first) + ": " + c.name);
            addStudents(2);
            openList();
            list->dw_1->setItem(2, "name", QStringLiteral("改"));
            rt::test::clearMessageBoxes();
            rt::test::answerMessageBox(c.answer);
            if (c.answer == 1)
                rt::test::answerMessageBox(1);
            if (c.failSave)
                rt::test::failNextSql(QStringLiteral("UPDATE"), 19, QStringLiteral("constraint failed"));
            way.second(list);
            EXPECT_EQ(boxTexts(), c.boxes);
            ASSERT_FALSE(rt::test::messageBoxes().empty());
            EXPECT_EQ(rt::test::messageBoxes().front().buttons, rt::YesNoCancel);
            EXPECT_EQ(stored(), c.stored);
            EXPECT_EQ(names(), c.shown);
            EXPECT_EQ(list->dw_1->modifiedCount(), c.answer == 3 || c.failSave ? 1 : 0);
            closeList();
            exec(QStringLiteral("DELETE FROM fb_xsxx"));
            rt::test::resetSqlHooks();
        }
    }
}

// Closing the list with a text the grid refuses in a cell (a 考生号 past 32
// bits, a score that is no number): the grid says why once, the list stays
// open with the text to correct, nothing is asked or stored.
TEST_F(StudentEditing, ClosingWithARefusedTextKeepsTheListOpenForCorrecting)
{
    setSubjects({"语文", "数学", "英语", "物理", "化学"});
    for (auto [column, typed] : {std::pair{"ksh", "99999999999"}, std::pair{"cj1", "85。5"}}) {
        SCOPED_TRACE(column);
        exec(QStringLiteral("DELETE FROM fb_xsxx"));
        addStudents(2);
        openList();
        rt::test::clearMessageBoxes();
        click(column, 1);
        rt::test::type(list->dw_1->control(), QString::fromUtf8(typed));
        rt::test::answerMessageBox(1);
        EXPECT_FALSE(list->of_closequery());
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("数据项 '%1' 没有通过有效性检查。").arg(QString::fromUtf8(typed))});
        EXPECT_EQ(editorText(), QString::fromUtf8(typed));
        EXPECT_EQ(client(QStringLiteral("SELECT ksh || ' ' || coalesce(cj1, '<null>') FROM fb_xsxx WHERE bh = 1")), QStringLiteral("101 <null>"));
        closeListUnsaved();
        EXPECT_EQ(boxTexts().size(), 1);
    }
}

// 打印预览 and 导出Excel with a text still in a cell: a number is taken
// first, so the preview shows what the cell shows; a text the grid refuses
// is told once and nothing opens.
TEST_F(StudentEditing, PreviewAndExportTakeTheTypedTextOrStopAtItsRefusal)
{
    setSubjects({"语文", "数学", "英语", "物理", "化学"});
    addStudents(2);
    openList();
    click("cj1", 1);
    rt::test::type(list->dw_1->control(), QStringLiteral("90"));
    double previewed = -1;
    rt::test::onOpen(QStringLiteral("w_preview"), [&](rt::Window *w) {
        previewed = list->dw_1->getItemNumber(1, "cj1");
        rt::closeWindow(w);
    });
    list->triggerEvent(QStringLiteral("ue_preview"));
    EXPECT_EQ(previewed, 90);

    click("cj1", 2);
    rt::test::type(list->dw_1->control(), QString::fromUtf8("85。5"));
    const QString refused = QStringLiteral("数据项 '85。5' 没有通过有效性检查。");
    for (const char *command : {"ue_preview", "p_excel"}) {
        SCOPED_TRACE(command);
        rt::test::clearMessageBoxes();
        previewed = -1;
        rt::test::answerMessageBox(1);
        if (QByteArray(command) == "p_excel")
            rt::test::click(list->p_excel);
        else
            list->triggerEvent(QString::fromLatin1(command));
        EXPECT_EQ(boxTexts(), QStringList{refused});
        EXPECT_EQ(previewed, -1);
        EXPECT_EQ(editorText(), QString::fromUtf8("85。5"));
    }
    rt::test::clearOnOpen();
    closeListUnsaved();
}

// Values another program stored that the list's own typing would refuse (a
// 考生号 past 32 bits, a 姓名 over 30 bytes) are shown as stored and saved
// back unchanged when another cell of the row is changed.
TEST_F(StudentEditing, ValuesAnotherProgramStoredAreShownAndSavedBackUnchanged)
{
    setSubjects({"语文", "数学", "英语", "物理", "化学"});
    addStudents(2);
    const QString longName(16, QChar(u'王'));
    exec(QStringLiteral("UPDATE fb_xsxx SET ksh = 99999999999, name = :n WHERE bh = 1"), {longName});
    openList();
    EXPECT_EQ(list->dw_1->getItemString(1, "ksh"), QStringLiteral("99999999999"));
    EXPECT_EQ(list->dw_1->getItemString(1, "name"), longName);
    rt::test::clearMessageBoxes();
    click("cj1", 1);
    rt::test::type(list->dw_1->control(), QStringLiteral("90"));
    rt::test::pressKey(list->dw_1->control(), Qt::Key_Tab);
    save();
    EXPECT_EQ(boxTexts(), QStringList{kSaved});
    EXPECT_EQ(client(QStringLiteral("SELECT ksh || ' ' || name || ' ' || cj1 FROM fb_xsxx WHERE bh = 1")),
              QStringLiteral("99999999999 ") + longName + QStringLiteral(" 90"));
}

TEST_F(StudentEditing, ImportedRowsAndDeletionsCountAsUnsavedAndAReadOnlyUserIsNeverAsked)
{
    addStudents(2);
    openList();
    list->dw_1->deleteRow(1);
    rt::test::answerMessageBox(3);
    EXPECT_FALSE(list->of_closequery());
    EXPECT_EQ(boxTexts(), QStringList{kAskSave});
    closeList();

    gs_userstatus = QStringLiteral("一般用户");
    openList();
    list->dw_1->setItem(1, "name", QStringLiteral("改"));   // a script may still touch the grid
    rt::test::clearMessageBoxes();
    EXPECT_TRUE(list->of_closequery());
    list->triggerEvent(QStringLiteral("ue_retrieve"));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// ---- numbering -----------------------------------------------------------------------------------

// A list narrowed by a condition saves without renumbering: the stored
// students keep their numbers and new rows follow the largest stored one.
TEST_F(StudentEditing, ASaveAfterAQueryKeepsTheStoredNumbers)
{
    addStudents(10);
    openList(QStringLiteral("bh > 5"));
    ASSERT_EQ(list->dw_1->rowCount(), 5);
    list->dw_1->setItem(1, "name", QStringLiteral("改6"));
    list->dw_1->setRow(1);
    list->triggerEvent(QStringLiteral("ue_insert"));   // renumbers the shown rows 1..6
    list->dw_1->setItem(1, "name", QStringLiteral("插"));
    list->triggerEvent(QStringLiteral("ue_add"));
    list->dw_1->setItem(list->dw_1->rowCount(), "name", QStringLiteral("加"));
    save();
    EXPECT_EQ(lastBox(), kSaved);
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:学生2 3:学生3 4:学生4 5:学生5 6:改6 7:学生7 8:学生8 9:学生9 10:学生10 11:插 12:加"));
    EXPECT_EQ(list->dw_1->modifiedCount(), 0);
    // Saved again with nothing changed: nothing moves.
    save();
    EXPECT_EQ(lastBox(), kSaved);
    EXPECT_EQ(client(QStringLiteral("SELECT count(*) FROM fb_xsxx")), QStringLiteral("12"));

    // The whole list again: numbered 1..n in the order shown.
    closeList();
    openList();
    list->dw_1->deleteRow(1);
    save();
    EXPECT_EQ(lastBox(), kSaved);
    EXPECT_EQ(client(QStringLiteral("SELECT min(bh) || '-' || max(bh) || '-' || count(*) FROM fb_xsxx")), QStringLiteral("1-11-11"));
}

// 姓名 at the 30 bytes its column holds: a character typed at its start, or
// pasted, is refused with a beep; the name stays whole and unchanged.
TEST_F(StudentEditing, AFullNameRefusesAKeystrokeOrAPasteWithABeep)
{
    const QString full(15, QChar(u'王'));
    Student s;
    s.bh = 1;
    s.ksh = 101;
    s.name = full;
    addStudent(s);
    openList();
    rt::test::resetBeeps();
    click("name", 1);
    QWidget *editor = list->dw_1->editorWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Home);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("新"));
    QApplication::sendEvent(editor, &press);
    EXPECT_EQ(editorText(), full);
    EXPECT_EQ(rt::test::beepCount(), 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("新"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editorText(), full);
    EXPECT_EQ(rt::test::beepCount(), 2);
    EXPECT_EQ(list->dw_1->acceptText(), 1);
    EXPECT_EQ(list->dw_1->getItemString(1, "name"), full);
    EXPECT_EQ(list->dw_1->modifiedCount(), 0);
}

// A 姓名 over the 30 bytes, stored by another client (PostgreSQL counts
// characters): Backspace shortens it without a beep, a character typed is
// refused with one; a name still over the limit is refused by the grid with
// its message and nothing is saved, one that fits is saved as shown.
TEST_F(StudentEditing, ANameStoredOverTheLimitIsShortenedNeverLengthened)
{
    const QString over(17, QChar(u'王'));   // 34 bytes
    Student s;
    s.bh = 1;
    s.ksh = 101;
    s.name = over;
    addStudent(s);
    openList();
    ASSERT_EQ(list->dw_1->getItemString(1, "name"), over);
    click("name", 1);
    QWidget *editor = list->dw_1->editorWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editorText(), over);
    QTest::keyClick(editor, Qt::Key_End);
    rt::test::resetBeeps();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("新"));
    QApplication::sendEvent(editor, &press);
    EXPECT_EQ(editorText(), over);
    EXPECT_EQ(rt::test::beepCount(), 1);
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(editorText(), QString(16, QChar(u'王')));
    EXPECT_EQ(rt::test::beepCount(), 1) << "a keystroke that shortens is taken without a beep";
    // 32 bytes: still too long for the column.
    rt::test::answerMessageBox(1);
    rt::test::setStrict(false);
    list->triggerEvent(QStringLiteral("ue_save"));
    rt::test::setStrict(true);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("数据项 '%1' 没有通过有效性检查。").arg(QString(16, QChar(u'王')))});
    EXPECT_EQ(client(QStringLiteral("SELECT name FROM fb_xsxx")), over);
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(rt::test::beepCount(), 1);
    rt::test::clearMessageBoxes();
    save();
    EXPECT_EQ(lastBox(), kSaved);
    EXPECT_EQ(client(QStringLiteral("SELECT name FROM fb_xsxx")), QString(15, QChar(u'王')));
}
