// The quick column filter: where the value list opens, what it lists, the
// filter each entry sets (escaped values, empty values, the advanced entry),
// and the pointer following the list.
#include "students/students_test_support.h"

#include "runtime/core/convert.h"
#include "runtime/core/value.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/testing/print_hooks.h"

#include <QApplication>

#include <algorithm>

using namespace students::test;

namespace {

// Exercises the value list of the register from the outside: students are stored first, the list
// is opened, and an object name in is_colname plus ue_filter (or the popup command) brings up
// dw_list. The tests then read the rows of dw_list, or click one and compare the bh values left in
// dw_1. Which column of dw_list holds the entries depends on the DataWindow object it has loaded,
// so the helpers give useful rows only after ue_filter has run.
class QuickFilter : public StudentsTest {
protected:
    void SetUp() override
    {
        StudentsTest::SetUp();
        setSubjects({"语文", "数学", "英语", "物理", "化学"});
    }
    // Right-clicks an object of the grid and chooses 筛选 in the popup; the
    // frame passes the command on to the list.
    void filterBy(const QString &object, long row) { rightClickOn(object, row, QStringLiteral("m_filter")); }
    // Returns the entries from row 1 down, so index 0 is row 1. A null value is written as
    // "<null>", which keeps it apart from an empty text; getItemString alone would not make that
    // difference plain in a failure message.
    QStringList entries() const
    {
        QStringList l;
        // The integer definition names its value column pbv_cntr; every other definition is read
        // through pbv_name.
        const bool numeric = list->dw_list->dataObject() == QLatin1String("dw_none_record_int");
        for (long r = 1; r <= list->dw_list->rowCount(); ++r) {
            const QVariant v = list->dw_list->getItem(r, numeric ? "pbv_cntr" : "pbv_name");
            l << (rt::isNull(v) ? QStringLiteral("<null>") : list->dw_list->getItemString(r, numeric ? "pbv_cntr" : "pbv_name"));
        }
        return l;
    }
    // A click on the entry of a row of the list, as a person does.
    void clickEntry(long row)
    {
        const QString col = list->dw_list->dataObject() == QLatin1String("dw_none_record_int") ? QStringLiteral("pbv_cntr")
                                                                                                : QStringLiteral("pbv_name");
        // The rectangle is in pixels while clickAt takes DataWindow units, hence the conversion of
        // both coordinates. The point lies 10 pixels inside the left edge rather than at the
        // centre, because the column can be wider than the list.
        const QRect r = list->dw_list->objectPixelRect(col, row);
        // A fatal assertion leaves only this helper, not the test that called it, so a missing row
        // also shows up in the checks after the click.
        ASSERT_FALSE(r.isEmpty()) << row;
        rt::test::clickAt(list->dw_list->control(), QPoint(rt::pixelsToUnitsX(r.left() + 10), rt::pixelsToUnitsY(r.center().y())));
    }
    // Gives the 1-based row of the first entry with this text. indexOf returns -1 when there is
    // none, so a missing entry becomes 0, which is no valid row; callers can test for a result
    // above 0.
    long rowOf(const QString &entry) const { return entries().indexOf(entry) + 1; }
    // A class left out stays an invalid QVariant and a name passed as QString() stays a null
    // string; the tests below expect both to come back from the value list as "<null>".
    void addNamed(long bh, const QString &name, const QVariant &cls = QVariant(), const QString &bz = QString(), const QVariant &zcj = QVariant())
    {
        Student s;
        s.bh = bh;
        s.name = name;
        s.cls = cls;
        s.bz = bz;
        s.zcj = zcj;
        addStudent(s);
    }
};

// The list takes the width of the header, except that a header narrower than 200 gives 250: 199
// becomes 250, while 200 stays 200. Its left edge follows the horizontal scroll, so at 320 it is
// 575 - 320 + 8 = 263, plus the position of the grid itself.
TEST_F(QuickFilter, OpensUnderTheHeaderAsItIsShown)
{
    addNamed(1, QStringLiteral("甲"));
    openList();
    struct Case {
        int headerWidth;   // 0: as defined (343)
        int scroll;        // horizontal scroll position
        int x, width;
    } cases[] = {
        {0, 0, 575 + 8, 343},
        {150, 0, 575 + 8, 250},
        {199, 0, 575 + 8, 250},
        {200, 0, 575 + 8, 200},
        {220, 0, 575 + 8, 220},
        {0, 320, 575 - 320 + 8, 343},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.headerWidth) + " " + std::to_string(c.scroll));
        if (c.headerWidth)
            list->dw_1->modify(QStringLiteral("name_t.Width=%1").arg(c.headerWidth));
        // Set in each case, also to 0, so that no case depends on the scroll position of the one
        // before.
        list->dw_1->setHorizontalScrollPosition(c.scroll);
        list->is_colname = QStringLiteral("name_t");
        list->triggerEvent(QStringLiteral("ue_filter"));
        EXPECT_TRUE(list->dw_list->isVisible());
        EXPECT_EQ(list->dw_list->x(), c.x + list->dw_1->x());
        EXPECT_EQ(list->dw_list->y(), 4 + 64 + 16 + list->dw_1->y());
        EXPECT_EQ(list->dw_list->width(), c.width);
        EXPECT_EQ(list->dw_list->height(), 808);
        // Puts the defined width back. The last case has headerWidth 0 and skips the Modify above,
        // so without this it would meet the 220 of the case before instead of 343.
        list->dw_1->modify(QStringLiteral("name_t.Width=343"));
    }
}

// The value 乙 is stored twice but may be listed once only. The two openings are compared unsorted,
// so they must agree in their order as well as in their values.
TEST_F(QuickFilter, AHeaderAndItsColumnOpenTheSameList)
{
    addNamed(1, QStringLiteral("乙"));
    addNamed(2, QStringLiteral("甲"));
    addNamed(3, QStringLiteral("乙"));
    openList();
    filterBy(QStringLiteral("name_t"), 0);
    EXPECT_EQ(list->is_colname, QStringLiteral("name_t"));
    const QStringList fromHeader = entries();
    // Hidden by hand so that the visibility check further down proves the second command opened
    // the list again.
    list->dw_list->hide();
    filterBy(QStringLiteral("name"), 2);
    EXPECT_EQ(list->is_colname, QStringLiteral("name"));
    EXPECT_TRUE(list->dw_list->isVisible());
    EXPECT_EQ(entries(), fromHeader);
    // The first three entries are commands. The values behind them are sorted here, as are the
    // expected ones, so the test does not depend on the order in which the database returns
    // Chinese text.
    QStringList values = fromHeader.mid(3);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(fromHeader.mid(0, 3), (QStringList{"[全部]", "[空值]", "[高级]"}));
    QStringList want{"甲", "乙"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(values, want);
}

// The grid is opened with bh 1 and 2 only, yet the null name of bh 3 and the name of bh 4 must be
// listed: the values come from the table, whatever the grid has retrieved.
TEST_F(QuickFilter, ListsTheTableNotTheGrid)
{
    addNamed(1, QStringLiteral("甲"), 3);
    addNamed(2, QStringLiteral("乙"), 1);
    addNamed(3, QString(), 3);
    addNamed(4, QStringLiteral("丙"));
    openList(QStringLiteral("bh <= 2"));
    // A row added in the grid and not saved is not listed.
    list->triggerEvent(QStringLiteral("ue_add"));
    // The grid holds two retrieved rows, so the added one is row 3. Its name and class 9 occur
    // nowhere in the table and would show up at once if the list were built from the grid.
    list->dw_1->setItem(3, "name", QStringLiteral("新"));
    list->dw_1->setItem(3, "class", 9);

    struct Case {
        const char *object;
        const char *definition;
        QStringList listed;   // sorted after the fixed entries
        int fixed;            // "[全部]", "[空值]", "[高级]" in front
    } cases[] = {
        {"name", "dw_none_record", {"<null>", "丙", "乙", "甲"}, 3},
        {"class_t", "dw_none_record_int", {"1", "3", "<null>"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object);
        list->is_colname = QString::fromLatin1(c.object);
        list->triggerEvent(QStringLiteral("ue_filter"));
        EXPECT_EQ(list->dw_list->dataObject(), QString::fromLatin1(c.definition));
        EXPECT_EQ(list->dw_list->describe(QStringLiteral("DataWindow.ReadOnly")), QStringLiteral("yes"));
        QStringList got = entries();
        if (c.fixed) {
            EXPECT_EQ(got.mid(0, 3), (QStringList{"[全部]", "[空值]", "[高级]"}));
        }
        // With fixed at 0 nothing is cut off, so the comparison below also proves that the class
        // list has no command entries in front.
        got = got.mid(c.fixed);
        std::sort(got.begin(), got.end());
        QStringList want = c.listed;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// The cases run on one open list, each starting from the filter the previous one left. After the
// first case shows 2, 3 and 5, the entry A must still bring up bh 1, which works only if the
// values and the filter do not build on the rows shown.
TEST_F(QuickFilter, AnEntryFiltersTheGridToIt)
{
    addNamed(1, QStringLiteral("A"), 3, QStringLiteral("走读"), 217.5);
    addNamed(2, QStringLiteral("B"), 1, QString(), 198);
    addNamed(3, QStringLiteral("O'Brien"), 3, QString(), 217.5);
    addNamed(4, QString(), QVariant(), QStringLiteral("住校"));
    addNamed(5, QStringLiteral("a~b\"c"), 2);
    openList();
    struct Case {
        const char *object;
        QString entry;     // "<null>" for the empty entry
        QStringList shown;   // bh of the rows shown afterwards
    } cases[] = {
        {"bz", QStringLiteral("[空值]"), {"2", "3", "5"}},
        {"name_t", QStringLiteral("A"), {"1"}},
        {"class", QStringLiteral("3"), {"1", "3"}},
        // Quotes and tildes in a value stay part of the value.
        {"name", QStringLiteral("O'Brien"), {"3"}},
        {"name", QStringLiteral("a~b\"c"), {"5"}},
        // The empty entry of the list means the empty value.
        {"name", QStringLiteral("<null>"), {"4"}},
        {"class", QStringLiteral("<null>"), {"4"}},
        // Scores are listed and matched with their decimals.
        {"zcj", QStringLiteral("217.5"), {"1", "3"}},
        {"name", QStringLiteral("[全部]"), {"1", "2", "3", "4", "5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + c.entry.toStdString());
        list->is_colname = QString::fromLatin1(c.object);
        list->triggerEvent(QStringLiteral("ue_filter"));
        const long row = rowOf(c.entry);
        // Stops before clicking row 0 and prints the entries actually listed, which tells a
        // wrongly formatted value from a missing one.
        ASSERT_GT(row, 0) << entries().join(QLatin1Char(',')).toStdString();
        clickEntry(row);
        EXPECT_FALSE(list->dw_list->isVisible());
        // column() joins the bh values with blanks; they are split again so that a failure names
        // the rows that differ.
        EXPECT_EQ(column(QStringLiteral("bh")).split(QLatin1Char(' '), Qt::SkipEmptyParts), c.shown);
    }
}

// Class 3 leaves bh 1 and 2, then name A must give 1 and 3. Had the conditions been joined, only
// bh 1 would remain.
TEST_F(QuickFilter, EachEntryReplacesTheFilterBefore)
{
    addNamed(1, QStringLiteral("A"), 3);
    addNamed(2, QStringLiteral("B"), 3);
    addNamed(3, QStringLiteral("A"), 1);
    openList();
    list->is_colname = QStringLiteral("class");
    list->triggerEvent(QStringLiteral("ue_filter"));
    clickEntry(rowOf(QStringLiteral("3")));
    list->is_colname = QStringLiteral("name");
    list->triggerEvent(QStringLiteral("ue_filter"));
    clickEntry(rowOf(QStringLiteral("A")));
    EXPECT_EQ(column(QStringLiteral("bh")), QStringLiteral("1 3"));
    // The filter text itself is compared too, to show that no trace of the class condition is left
    // in it.
    EXPECT_EQ(list->dw_1->filterText(), QStringLiteral("name = 'A'"));
}

TEST_F(QuickFilter, TheAdvancedEntryAsksForTheExpressionAndCancelKeepsTheFilter)
{
    addNamed(1, QStringLiteral("A"));
    addNamed(2, QStringLiteral("B"));
    openList();
    list->dw_1->setFilter(QStringLiteral("bh = 2"));
    // setFilter only stores the expression; filter applies it, so the grid really shows bh 2 alone
    // before the dialog is cancelled.
    list->dw_1->filter();
    list->is_colname = QStringLiteral("name");
    list->triggerEvent(QStringLiteral("ue_filter"));
    rt::test::resetPrintHooks();
    // The answer has to be in place before the click, because the dialog opens while the click is
    // being handled.
    rt::test::cancelFilterDialog();
    clickEntry(rowOf(QStringLiteral("[高级]")));
    EXPECT_FALSE(list->dw_list->isVisible());
    // Fatal on purpose: front() on the next line needs at least one recorded dialog.
    ASSERT_EQ(rt::test::filterDialogs().size(), 1u) << "the filter dialog opened";
    EXPECT_FALSE(rt::test::filterDialogs().front().ok);
    EXPECT_EQ(column(QStringLiteral("bh")), QStringLiteral("2"));
}

// Stored texts that are easily confused with each other or with a command: " A" against "A", and a
// student whose name is the very text of the first command. Commands must be told by their row,
// values by their exact text.
TEST_F(QuickFilter, AValueFiltersExactlyAsStoredAndTheCommandsByTheirRows)
{
    addNamed(1, QStringLiteral(" A"));
    addNamed(2, QStringLiteral("A"));
    addNamed(3, QStringLiteral("[全部]"));
    addNamed(4, QStringLiteral(""));
    addNamed(5, QStringLiteral("B"));
    // Written by SQL so that bh 4 surely holds the empty text and bh 5 a null, the two kinds that
    // the command in row 2 has to find together.
    exec(QStringLiteral("UPDATE fb_xsxx SET name = '' WHERE bh = 4"));
    exec(QStringLiteral("UPDATE fb_xsxx SET name = NULL WHERE bh = 5"));
    openList();
    struct Case {
        long row;              // of the value list; 0: the row whose text is `value` after the commands
        const char *value;
        const char *shown;     // bh of the rows the grid keeps
    } cases[] = {
        {0, " A", "1"},
        {0, "A", "2"},
        {0, "[全部]", "3"},        // a stored value, not the command
        {2, "[空值]", "4 5"},      // the command: null and the empty text
        {1, "[全部]", "1 2 3 4 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        list->is_colname = QStringLiteral("name");
        list->triggerEvent(QStringLiteral("ue_filter"));
        long row = c.row;
        // Starts behind the three command rows, so the stored "[全部]" is found and not the command
        // of that name in row 1. The loop ends at the first match, and a given row skips it
        // altogether.
        for (long r = 4; row == 0 && r <= list->dw_list->rowCount(); ++r)
            if (list->dw_list->getItemString(r, "pbv_name") == QString::fromUtf8(c.value))
                row = r;
        ASSERT_GT(row, 0);
        clickEntry(row);
        EXPECT_EQ(column(QStringLiteral("bh")), QString::fromUtf8(c.shown));
    }
}

// Sixty values make the list longer than its page, so rows at the lower edge are the ones where
// following the pointer could scroll it. The current row must change while the first row on the
// page stays put.
TEST_F(QuickFilter, TheListStaysWhereItIsUnderAMovingPointer)
{
    for (int i = 1; i <= 60; ++i)
        addNamed(i, QStringLiteral("学生%1").arg(i, 2, 10, QLatin1Char('0')));
    openList();
    list->is_colname = QStringLiteral("name");
    list->triggerEvent(QStringLiteral("ue_filter"));
    const QString first = list->dw_list->describe(QStringLiteral("DataWindow.FirstRowOnPage"));
    const long last = rt::toLong(list->dw_list->describe(QStringLiteral("DataWindow.LastRowOnPage")));
    // With last at 5 or more, the rows last, last - 1 and 3 are three different rows, so each move
    // really changes the current row.
    ASSERT_GT(last, 4);
    for (long row : {last, last - 1, 3L}) {
        SCOPED_TRACE(row);
        const QRect r = list->dw_list->objectPixelRect(QStringLiteral("pbv_name"), row);
        ASSERT_FALSE(r.isEmpty());
        const QPoint at(r.left() + 10, r.center().y());
        // The pointer position, in global pixels, and the move event, in units of the control,
        // must name the same point.
        rt::test::setPointerPosition(list->dw_list->widget()->mapToGlobal(at));
        rt::test::mouseMove(list->dw_list->control(), QPoint(rt::pixelsToUnitsX(at.x()), rt::pixelsToUnitsY(at.y())));
        EXPECT_EQ(list->dw_list->getRow(), row);
        EXPECT_EQ(list->dw_list->describe(QStringLiteral("DataWindow.FirstRowOnPage")), first);
    }
}

TEST_F(QuickFilter, WithoutAColumnThereIsNothingToFilter)
{
    addNamed(1, QStringLiteral("A"));
    openList();
    for (const char *name : {"", "datawindow"}) {
        SCOPED_TRACE(name);
        // Emptied in each pass, so the texts and the title compared below belong to the box of
        // this pass alone.
        rt::test::clearMessageBoxes();
        list->is_colname = QString::fromLatin1(name);
        rt::test::answerMessageBox(1);
        list->triggerEvent(QStringLiteral("ue_filter"));
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("请选择要筛选的列!!!")});
        EXPECT_EQ(rt::test::messageBoxes().front().title, kTitle);
        EXPECT_FALSE(list->dw_list->isVisible());
    }
    // A right click beside the rows names the empty area.
    rt::test::choosePopupItem(QStringLiteral("m_filter"));
    rt::test::answerMessageBox(1);
    // With one student the lower right corner of the grid lies beside the rows, so the click hits
    // no column or header.
    rt::test::rightClick(list->dw_1->control(), QPoint(list->dw_1->width() - 100, list->dw_1->height() - 100));
    EXPECT_EQ(list->is_colname, QStringLiteral("datawindow"));
    EXPECT_FALSE(list->dw_list->isVisible());
}

// Four names and three commands make seven rows. The pointer jumps down and up among them, and
// every row is checked after each move, so a highlight left behind on an earlier row is caught.
TEST_F(QuickFilter, TheEntryUnderThePointerIsTheOnlyHighlightedOne)
{
    for (int i = 1; i <= 4; ++i)
        addNamed(i, QStringLiteral("学生%1").arg(i));
    openList();
    list->is_colname = QStringLiteral("name");
    list->triggerEvent(QStringLiteral("ue_filter"));
    for (long row : {5L, 2L, 6L}) {
        SCOPED_TRACE(row);
        const QRect r = list->dw_list->objectPixelRect(QStringLiteral("pbv_name"), row);
        ASSERT_FALSE(r.isEmpty());
        // The list is narrower than its column: a point near the left edge.
        const QPoint at(r.left() + 10, r.center().y());
        rt::test::setPointerPosition(list->dw_list->widget()->mapToGlobal(at));
        rt::test::mouseMove(list->dw_list->control(), QPoint(rt::pixelsToUnitsX(at.x()), rt::pixelsToUnitsY(at.y())));
        EXPECT_EQ(list->dw_list->getRow(), row);
        for (long k = 1; k <= list->dw_list->rowCount(); ++k)
            EXPECT_EQ(list->dw_list->isSelected(k), k == row) << k;
    }
    // Moving over entries only highlights them; taking one would have closed the list.
    EXPECT_TRUE(list->dw_list->isVisible());
}

} // namespace

// By keyboard: Esc closes the list with the filter unchanged and the focus
// back on the grid; Enter takes the entry the arrows moved to.
TEST_F(QuickFilter, EscClosesTheListAndEnterTakesTheCurrentEntry)
{
    addNamed(1, QStringLiteral("甲"));
    addNamed(2, QStringLiteral("乙"));
    openList();
    filterBy(QStringLiteral("name_t"), 0);
    ASSERT_TRUE(list->dw_list->isVisible());
    rt::test::pressKey(list->dw_list->control(), Qt::Key_Escape);
    EXPECT_FALSE(list->dw_list->isVisible());
    EXPECT_EQ(list->dw_1->rowCount(), 2);
    // The focus may rest on the grid widget itself or on a child inside it; both count as being
    // back on the grid.
    EXPECT_TRUE(list->dw_1->widget()->hasFocus() || list->dw_1->widget()->isAncestorOf(QApplication::focusWidget()));

    filterBy(QStringLiteral("name_t"), 0);
    ASSERT_TRUE(list->dw_list->isVisible());
    const long at = entries().indexOf(QStringLiteral("乙")) + 1;
    ASSERT_GT(at, 0);
    // Setting the current row stands in for the arrow keys; Enter must then take this row without
    // any pointer.
    list->dw_list->setRow(at);
    rt::test::pressKey(list->dw_list->control(), Qt::Key_Return);
    EXPECT_FALSE(list->dw_list->isVisible());
    EXPECT_EQ(names(), QStringList{QStringLiteral("乙")});
}
