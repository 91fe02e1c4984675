// The three set-up lists (condition names, subject names, sort keys): what
// the confirm button does in each case, the rights, and for the sort keys
// the rows that opening appends. Saved values are read back with the sqlite3
// client.
#include "division/w_setup_kskm.h"
#include "division/w_setup_sort.h"
#include "division/w_setup_tiao.h"

#include "division/division_test_support.h"

namespace {

using divisiontest::typeCell;
using divisiontest::WindowTest;

// One set-up list: its window, the column a person edits, a text that the
// column takes, one it refuses, and how the edited column reads back.
struct ListCase {
    // Class name the window is opened by. It also names the test instance, so it may hold only
    // letters, digits and underscores.
    const char *window;
    const char *column;
    // Must differ from the value the first row starts with, or a save could not be told from no
    // save.
    const char *good;
    // Twelve characters where the column holds a name, more than it takes; letters where it holds
    // a number.
    const char *bad;
    const char *readBack;   // SQL answering the edited value of the first row
};

rt::DataWindowControl *listOf(rt::Window *w) { return rt::DataWindowControl::fromObject(w->control(QStringLiteral("dw_1"))); }
rt::PictureButton *button(rt::Window *w, const char *name) { return w->control<rt::PictureButton>(QString::fromLatin1(name)); }

class SetupList : public WindowTest, public ::testing::WithParamInterface<ListCase> {
protected:
    void SetUp() override
    {
        // The sort list needs a row to edit: one stored key.
        prepare({QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (1, 'zcj', '总分', 'D')")});
    }
    QString window() const { return QString::fromLatin1(GetParam().window); }
    QString column() const { return QString::fromLatin1(GetParam().column); }
    // Asks the database, not the list, so a value that was typed but not saved does not show up
    // here.
    QString stored() const { return inst.query(QString::fromLatin1(GetParam().readBack)); }
    // Opens the window by name and runs act on it; the tests expect false once act has closed the
    // window.
    bool open(const std::function<void(rt::Window *)> &act) { return run<rt::Window>(window(), act); }
};

// The whole path of a good edit: typed into row 1, confirmed, window closed without a message, and
// found in the database by a separate client, which sees it only if it was committed.
TEST_P(SetupList, AnEditIsSavedAndCommitted)
{
    const bool left = open([&](rt::Window *w) {
        typeCell(listOf(w), 1, column(), QString::fromUtf8(GetParam().good));
        rt::test::click(button(w, "pb_ok"));
    });
    EXPECT_FALSE(left);
    EXPECT_TRUE(boxTexts().isEmpty());
    EXPECT_EQ(stored(), QString::fromUtf8(GetParam().good));
}

TEST_P(SetupList, ConfirmWithoutChangesClosesAndWritesNothing)
{
    const QString before = stored();
    // Turned on before the window opens, so that changes() can show that confirming sent no write;
    // an unchanged value alone would not prove it, since the same value could have been written
    // again.
    rt::test::setSqlLogging(true);
    const bool left = open([&](rt::Window *w) { rt::test::click(button(w, "pb_ok")); });
    EXPECT_FALSE(left);
    EXPECT_TRUE(changes().isEmpty()) << changes().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(stored(), before);
}

// A refusal must leave the window usable: the bad text brings one message and no close, then a
// good text in the same cell saves normally.
TEST_P(SetupList, ARefusedEditKeepsTheWindowOpen)
{
    const QString before = stored();
    const bool left = open([&](rt::Window *w) {
        rt::DataWindowControl *dw = listOf(w);
        // No edit limit, so that the list itself has to refuse the text. A
        // text cell takes no more than its column holds as it is typed, so
        // the text longer than that is put into the cell by script.
        dw->modify(column() + QStringLiteral(".Edit.Limit=0"));
        typeCell(dw, 1, column(), QString::fromUtf8(GetParam().bad));
        dw->setText(QString::fromUtf8(GetParam().bad));
        // Queued before the click, because the box opens and needs its answer while the click is
        // still being handled.
        rt::test::answerMessageBox(1);   // the list's own report of the refused item
        rt::test::click(button(w, "pb_ok"));
        EXPECT_TRUE(w->isOpen());
        // Corrected, the same window saves.
        typeCell(dw, 1, column(), QString::fromUtf8(GetParam().good));
        rt::test::click(button(w, "pb_ok"));
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_FALSE(left);
    EXPECT_EQ(boxTexts().size(), 1);
    EXPECT_NE(stored(), before);
    EXPECT_EQ(stored(), QString::fromUtf8(GetParam().good));
}

// Checks both halves of a failed save: the database keeps its old value, while the list keeps the
// edit as unsaved, so a second confirm sends it again without retyping.
TEST_P(SetupList, AFailedSaveIsRolledBackAndCanBeRepeated)
{
    const QString before = stored();
    QString between;
    const bool left = open([&](rt::Window *w) {
        typeCell(listOf(w), 1, column(), QString::fromUtf8(GetParam().good));
        // Set after the typing and right before the confirm, so the failure meets the save and not
        // the reading of the list on opening.
        rt::test::failNextSql(QString(), 19, QStringLiteral("constraint failed"));
        rt::test::answerMessageBox(1);   // the database's refusal, shown by the list
        rt::test::answerMessageBox(1);
        rt::test::click(button(w, "pb_ok"));
        EXPECT_TRUE(w->isOpen());
        EXPECT_EQ(listOf(w)->getItemString(1, column()), QString::fromUtf8(GetParam().good)) << "the edit stays";
        // Read between the two confirms, while the window is still open; equal to the value
        // before, it shows that the failed save left nothing behind.
        between = stored();
        rt::test::click(button(w, "pb_ok"));
    });
    EXPECT_FALSE(left);
    ASSERT_EQ(boxTexts().size(), 2);
    EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("constraint failed")));
    // The window's message with the database's text below it.
    EXPECT_TRUE(boxTexts()[1].startsWith(QStringLiteral("数据更新失败!!!\n"))) << boxTexts()[1].toStdString();
    EXPECT_EQ(rt::test::messageBoxes().back().title, QStringLiteral("Morvel软件"));
    EXPECT_EQ(between, before);
    EXPECT_EQ(stored(), QString::fromUtf8(GetParam().good));
}

// Without the right to save, the list still loads its rows but is read-only, and of the two
// buttons just the cancel one shows. 系统管理员 is among the roles tested, so that title gives no right
// to edit here.
TEST_P(SetupList, OtherRolesOnlyLook)
{
    for (const QString &role : {QStringLiteral("一般用户"), QStringLiteral("系统管理员"), QString()}) {
        gs_userstatus = role;
        open([&](rt::Window *w) {
            EXPECT_EQ(listOf(w)->describe(QStringLiteral("DataWindow.ReadOnly")), QStringLiteral("yes"));
            EXPECT_FALSE(button(w, "pb_ok")->isVisible());
            EXPECT_TRUE(button(w, "pb_cancel")->isVisible());
            EXPECT_GT(listOf(w)->rowCount(), 0);
        });
    }
}

TEST_P(SetupList, CancelDiscardsTheEdits)
{
    const QString before = stored();
    open([&](rt::Window *w) {
        typeCell(listOf(w), 1, column(), QString::fromUtf8(GetParam().good));
        rt::test::click(button(w, "pb_cancel"));
    });
    EXPECT_EQ(stored(), before);
}

// The read-back of the sort list finds its row by ywm, because xh is the value being changed: the
// seeded row goes from 1 to 7. The name lists are read by bh = 1, which is their first row.
INSTANTIATE_TEST_SUITE_P(
    Lists, SetupList,
    ::testing::Values(ListCase{"w_setup_tiao", "tjm", "城乡", "一二三四五六七八九十一二", "SELECT tjm FROM fb_tiao WHERE bh = 1"},
                      ListCase{"w_setup_kskm", "zwm", "语文", "一二三四五六七八九十一二", "SELECT zwm FROM fb_kskm WHERE bh = 1"},
                      ListCase{"w_setup_sort", "xh", "7", "abc", "SELECT xh FROM sys_sort WHERE ywm = 'zcj'"}),
    [](const ::testing::TestParamInfo<ListCase> &info) { return std::string(info.param.window); });

// ---- what each list shows ------------------------------------------------------------

class SetupNames : public WindowTest {
protected:
    void SetUp() override { prepare(); }
};

// Covers what opening alone must achieve: rows ordered by bh, the name column current and the key
// columns closed to editing.
TEST_F(SetupNames, ListsShowTheRowsInNumberOrderWithTheNameColumnCurrent)
{
    inst.prepareDatabase({QStringLiteral("UPDATE fb_tiao SET tjm = '特长' WHERE bh = 3")});
    run<w_setup_tiao>(QStringLiteral("w_setup_tiao"), [&](w_setup_tiao *w) {
        EXPECT_EQ(w->title(), QStringLiteral("分班条件"));
        ASSERT_EQ(w->dw_1->rowCount(), 5);
        for (long r = 1; r <= 5; ++r) {
            EXPECT_EQ(w->dw_1->getItemNumber(r, "bh"), r);
            EXPECT_EQ(w->dw_1->getItemString(r, "zdm"), QStringLiteral("tj") + QString::number(r));
        }
        EXPECT_EQ(w->dw_1->getItemString(3, "tjm"), QStringLiteral("特长"));
        EXPECT_EQ(w->dw_1->getColumnName(), QStringLiteral("tjm"));
        // A tab sequence of 0 keeps the focus out of a column, so bh and zdm cannot be edited.
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("bh.TabSequence")), QStringLiteral("0"));
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("zdm.TabSequence")), QStringLiteral("0"));
    });
    run<w_setup_kskm>(QStringLiteral("w_setup_kskm"), [&](w_setup_kskm *w) {
        EXPECT_EQ(w->title(), QStringLiteral("科目设置"));
        ASSERT_EQ(w->dw_1->rowCount(), 5);
        EXPECT_EQ(w->dw_1->getItemString(5, "ywm"), QStringLiteral("cj5"));
        EXPECT_EQ(w->dw_1->getColumnName(), QStringLiteral("zwm"));
        // bh and ywm take the focus but cannot be changed
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("ywm.Edit.DisplayOnly")), QStringLiteral("yes"));
    });
}

// ---- the sort keys -----------------------------------------------------------------------

// The list's rows as "xh|ywm|zwm|sort".
QStringList rowsOf(rt::DataWindowControl *dw)
{
    // Fields are joined with | as in the sqlite3 client's default output, so rows of the list and
    // rows read back compare as plain text.
    QStringList l;
    for (long r = 1; r <= dw->rowCount(); ++r)
        l << QStringLiteral("%1|%2|%3|%4")
                 .arg(dw->getItemString(r, "xh"), dw->getItemString(r, "ywm"), dw->getItemString(r, "zwm"), dw->getItemString(r, "sort"));
    return l;
}

struct KeyCase {
    // Printed when a check fails. The instances are named by index instead, since test names take
    // no spaces.
    const char *what;
    QStringList statements;
    // In list order, where appended rows come last whatever their number.
    QStringList rows;   // the list after opening
};

class SortKeyRows : public WindowTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    void SetUp() override { prepare(GetParam().statements); }
    QString stored() const { return inst.query(QStringLiteral("SELECT xh, ywm, zwm, sort FROM sys_sort ORDER BY xh")); }
};

// Opens the window twice. The first opening must append the expected rows and save them on
// confirm; the second must find each name in the stored rows and so append and write nothing. That
// proves the search by name matches what was saved, including trimmed names and names with quotes.
TEST_P(SortKeyRows, OpeningAppendsNamedSubjectsAndConditionsOnce)
{
    QStringList rows;
    run<w_setup_sort>(QStringLiteral("w_setup_sort"), [&](w_setup_sort *w) {
        rows = rowsOf(w->dw_1);
        rt::test::click(w->pb_ok);
        EXPECT_FALSE(w->isOpen());
    });
    EXPECT_EQ(rows, GetParam().rows) << GetParam().what;
    QStringList byNumber = GetParam().rows;
    // Compares the leading xh as a number, since as text 10 would come before 9. In the last case
    // the list ends 5, 4 and the saved rows 4, 5.
    std::sort(byNumber.begin(), byNumber.end(), [](const QString &a, const QString &b) {
        return a.section(QLatin1Char('|'), 0, 0).toInt() < b.section(QLatin1Char('|'), 0, 0).toInt();
    });
    EXPECT_EQ(stored(), byNumber.join(QLatin1Char('\n'))) << GetParam().what;

    // Opened again: nothing more to append, nothing to save.
    rt::test::setSqlLogging(true);
    run<w_setup_sort>(QStringLiteral("w_setup_sort"), [&](w_setup_sort *w) {
        // Now the rows come from the table, so they stand in number order and no longer in the
        // order of appending.
        EXPECT_EQ(rowsOf(w->dw_1), byNumber);
        rt::test::click(w->pb_ok);
    });
    EXPECT_TRUE(changes().isEmpty()) << changes().join(QLatin1Char('\n')).toStdString();
}

// The cj and tj numbers count named entries and not bh: with subjects 1 and 3 named, 英语 of bh 3
// becomes cj2, and a condition at bh 4 becomes tj1. In the last case 化学 is the fourth row and gets
// xh 4 after a stored 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortKeyRows,
    ::testing::Values(
        KeyCase{"first opening",
                {QStringLiteral("UPDATE fb_kskm SET zwm = '语文' WHERE bh = 1"), QStringLiteral("UPDATE fb_kskm SET zwm = '数学' WHERE bh = 2"),
                 QStringLiteral("UPDATE fb_tiao SET tjm = '体育' WHERE bh = 1")},
                {QStringLiteral("1|cj1|语文|D"), QStringLiteral("2|cj2|数学|D"), QStringLiteral("3|tj1|体育|D")}},
        KeyCase{"an unnamed row between named ones shifts the column",
                {QStringLiteral("UPDATE fb_kskm SET zwm = '语文' WHERE bh = 1"), QStringLiteral("UPDATE fb_kskm SET zwm = '英语' WHERE bh = 3"),
                 QStringLiteral("UPDATE fb_tiao SET tjm = '特长' WHERE bh = 4")},
                {QStringLiteral("1|cj1|语文|D"), QStringLiteral("2|cj2|英语|D"), QStringLiteral("3|tj1|特长|D")}},
        KeyCase{"a condition named like a subject and subjects of one name get one row",
                {QStringLiteral("UPDATE fb_kskm SET zwm = '体育' WHERE bh = 1"), QStringLiteral("UPDATE fb_kskm SET zwm = '体育' WHERE bh = 2"),
                 QStringLiteral("UPDATE fb_tiao SET tjm = '体育' WHERE bh = 1")},
                {QStringLiteral("1|cj1|体育|D")}},
        KeyCase{"subject names trimmed, condition names as stored",
                {QStringLiteral("UPDATE fb_kskm SET zwm = ' 物理 ' WHERE bh = 1"), QStringLiteral("UPDATE fb_tiao SET tjm = ' 城乡' WHERE bh = 1")},
                {QStringLiteral("1|cj1|物理|D"), QStringLiteral("2|tj1| 城乡|D")}},
        KeyCase{"a name with quotes is found again",
                {QStringLiteral("UPDATE fb_kskm SET zwm = 'O''Neil \"A\"' WHERE bh = 1"),
                 QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (1, 'cj1', 'O''Neil \"A\"', 'A')")},
                {QStringLiteral("1|cj1|O'Neil \"A\"|A")}},
        KeyCase{"the appended number is the row count",
                {QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (1, 'zcj', '总分', 'D')"),
                 QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (2, 'sex', '性别', 'D')"),
                 QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (5, 'cj3', '旧科目', 'A')"),
                 QStringLiteral("UPDATE fb_kskm SET zwm = '化学' WHERE bh = 1")},
                {QStringLiteral("1|zcj|总分|D"), QStringLiteral("2|sex|性别|D"), QStringLiteral("5|cj3|旧科目|A"), QStringLiteral("4|cj1|化学|D")}}),
    [](const ::testing::TestParamInfo<KeyCase> &info) { return "case" + std::to_string(info.index); });

class SortKeys : public WindowTest {
protected:
    QString stored() const { return inst.query(QStringLiteral("SELECT xh, ywm, zwm, sort FROM sys_sort ORDER BY xh")); }
};

// Stored numbers are 1, 2 and 4, so the appended 化学 becomes the fourth row and also takes 4. The
// save then fails as a whole until the user gives it a free number, here 3.
TEST_F(SortKeys, ADuplicateNumberIsRefusedUntilRenumbered)
{
    prepare({QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (1, 'zcj', '总分', 'D')"),
             QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (2, 'sex', '性别', 'D')"),
             QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (4, 'cj3', '旧科目', 'A')"),
             QStringLiteral("UPDATE fb_kskm SET zwm = '化学' WHERE bh = 1")});
    const QString before = stored();
    const bool left = run<w_setup_sort>(QStringLiteral("w_setup_sort"), [&](w_setup_sort *w) {
        ASSERT_EQ(w->dw_1->rowCount(), 4);
        EXPECT_EQ(w->dw_1->getItemNumber(4, "xh"), 4);
        rt::test::answerMessageBox(1);   // the database's refusal
        rt::test::answerMessageBox(1);
        rt::test::click(w->pb_ok);
        EXPECT_TRUE(w->isOpen());
        EXPECT_EQ(stored(), before);
        typeCell(w->dw_1, 4, QStringLiteral("xh"), QStringLiteral("3"));
        rt::test::click(w->pb_ok);
    });
    EXPECT_FALSE(left);
    ASSERT_EQ(boxTexts().size(), 2);
    EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("sys_sort"))) << boxTexts()[0].toStdString();
    // The window's message with the database's text below it.
    EXPECT_TRUE(boxTexts()[1].startsWith(QStringLiteral("数据更新失败!!!\n"))) << boxTexts()[1].toStdString();
    EXPECT_EQ(stored(), QStringLiteral("1|zcj|总分|D\n2|sex|性别|D\n3|cj1|化学|D\n4|cj3|旧科目|A"));
}

// Opening appends the missing key for this role too, so a reader sees the full list; what must not
// happen is that the row reaches sys_sort, even when the hidden button's script is run directly.
TEST_F(SortKeys, AppendedRowsOfOtherRolesAreShownButNeverSaved)
{
    prepare({QStringLiteral("UPDATE fb_kskm SET zwm = '语文' WHERE bh = 1")});
    gs_userstatus = QStringLiteral("普通操作员");
    run<w_setup_sort>(QStringLiteral("w_setup_sort"), [&](w_setup_sort *w) {
        EXPECT_EQ(rowsOf(w->dw_1), QStringList{QStringLiteral("1|cj1|语文|D")});
        EXPECT_FALSE(w->pb_ok->isVisible());
        // A call of the confirm script itself still writes nothing.
        w->pb_ok->triggerEvent(QStringLiteral("clicked"));
    });
    EXPECT_EQ(stored(), QString());
}

TEST_F(SortKeys, TheDirectionIsAChoiceOfTwo)
{
    prepare({QStringLiteral("INSERT INTO sys_sort (xh, ywm, zwm, sort) VALUES (1, 'zcj', '总分', 'D')")});
    run<w_setup_sort>(QStringLiteral("w_setup_sort"), [&](w_setup_sort *w) {
        // Each entry is the text shown, a tab and the value stored: choosing 升序 stores A, 降序
        // stores D.
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("sort.Values")), QStringLiteral("升序\tA/降序\tD/"));
        w->dw_1->setItem(1, "sort", "A");
        rt::test::click(w->pb_ok);
    });
    EXPECT_EQ(stored(), QStringLiteral("1|zcj|总分|A"));
}

} // namespace
