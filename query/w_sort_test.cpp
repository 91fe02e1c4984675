// The sort dialog: the lists it fills from the list's columns and sort
// text, moving fields by double click and drag and drop, and what confirm
// and cancel do to the list.
#include "query/query_test_support.h"
#include "query/w_sort.h"

#include "runtime/ui/units.h"

using namespace query::test;

namespace {

class SortDialog : public QueryTest {
protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        setSubjects({"语文", "数学", "英语", "<自定义>", "<自定义>"});
        for (int i = 1; i <= 6; ++i) {
            Student s;
            s.bh = i;
            s.ksh = 200 + i;
            s.name = QStringLiteral("学生%1").arg(i);
            s.sex = i % 2;
            s.zcj = (i * 37) % 11 * 10;
            addStudent(s);
        }
        openList();
    }
    // Field names of a list, top to bottom, with the direction in dw_2.
    static QStringList rows(rt::DataWindowControl *dw, bool withDirection)
    {
        QStringList l;
        for (long r = 1; r <= dw->rowCount(); ++r)
            l << dw->getItemString(r, "fieldname") + (withDirection ? dw->getItemString(r, "asc") : QString());
        return l;
    }
    // The middle of a row's field name in the list, in its units; below the
    // last row for row 0.
    static QPoint at(rt::DataWindowControl *dw, long row)
    {
        dw->widget()->show();
        if (row == 0)
            return QPoint(200, dw->height() - 40);
        dw->scrollToRow(row);
        const QRect r = dw->objectPixelRect(QStringLiteral("fieldname"), row);
        EXPECT_FALSE(r.isEmpty()) << row;
        return QPoint(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y()));
    }
    static void press(rt::DataWindowControl *dw, long row) { rt::test::clickAt(dw->control(), at(dw, row)); }
    static void dblClick(rt::DataWindowControl *dw, long row) { rt::test::doubleClick(dw->control(), at(dw, row)); }
    // Presses on a row's field name and drops it on a row of a list.
    static void dragTo(rt::DataWindowControl *from, long row, rt::DataWindowControl *to, long dropRow)
    {
        const QPoint start = at(from, row);
        rt::test::dragDrop(from->control(), to->control(), at(to, dropRow), start);
    }
    // Opens the dialog with the list's sort, runs act and answers with it.
    void sortWith(const QString &sort, const std::function<void(w_sort *)> &act)
    {
        list->dw_1->setSort(sort);
        list->dw_1->sort();
        withTool<w_sort>(QStringLiteral("ue_sort"), QStringLiteral("w_sort"), act);
    }
};

TEST_F(SortDialog, ListsTheCurrentKeysInPriorityOrderAndConfirmingChangesNothing)
{
    struct Case {
        const char *sort;
        QStringList keys;
        const char *applied;
    };
    // #3 is sex in the register's definition.
    for (const Case &c : {Case{"bh A,zcj D", {"bh A", "zcj D"}, "bh A,zcj D"},
                          Case{"#3 D, name A", {"sex D", "name A"}, "sex D,name A"},
                          Case{"zcj D bh A ", {"zcj D", "bh A"}, "zcj D,bh A"},
                          Case{"name", {"name A"}, "name A"}, Case{"", {}, ""}}) {
        QString shown;
        sortWith(QString::fromLatin1(c.sort), [&](w_sort *w) {
            EXPECT_EQ(rows(w->dw_2, true), c.keys) << c.sort;
            EXPECT_EQ(w->of_sorttext(), QString::fromLatin1(c.applied));
            rt::test::click(w->cb_ok);
        });
        const QString now = list->dw_1->describe(QStringLiteral("datawindow.table.sort"));
        EXPECT_EQ(w_sort::sortKeys(now == "?" ? QString() : now, list->dw_1).size(), size_t(c.keys.size())) << c.sort;
    }
}

TEST_F(SortDialog, ColumnNumbersRunFromOneToTheColumnCount)
{
    const int count = list->dw_1->columnCount();
    ASSERT_GT(count, 1);
    struct Case {
        int number;
        bool known;
    } cases[] = {{0, false}, {1, true}, {count, true}, {count + 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        const auto keys = w_sort::sortKeys(QStringLiteral("#%1 D").arg(c.number), list->dw_1);
        ASSERT_EQ(keys.size(), c.known ? 1u : 0u);
        if (c.known) {
            EXPECT_EQ(keys[0].first, list->dw_1->columnName(c.number));
            EXPECT_FALSE(keys[0].second);
        }
    }
}

TEST_F(SortDialog, EveryOfferedColumnCanBeAKeyAndNoMore)
{
    // All the columns offered as keys at once: none left to offer, all of
    // them in the sort; a column the dialog does not offer (hidden cj4) is
    // not listed as a key beside them.
    QStringList offered;
    sortWith(QString(), [&](w_sort *w) {
        offered = rows(w->dw_1, false);
        rt::test::click(w->cb_cancel);
    });
    ASSERT_GT(offered.size(), 3);
    QStringList all;
    for (const QString &f : offered)
        all << f + QStringLiteral(" D");
    for (bool withHidden : {false, true}) {
        SCOPED_TRACE(withHidden ? "and cj4" : "every offered column");
        const QString sort = all.join(QLatin1Char(',')) + (withHidden ? QStringLiteral(",cj4 A") : QString());
        sortWith(sort, [&](w_sort *w) {
            EXPECT_EQ(w->dw_1->rowCount(), 0);
            EXPECT_EQ(rows(w->dw_2, true), all);
            EXPECT_EQ(w->of_sorttext(), all.join(QLatin1Char(',')));
            rt::test::click(w->cb_ok);
        });
        const QString now = list->dw_1->describe(QStringLiteral("datawindow.table.sort"));
        EXPECT_EQ(int(w_sort::sortKeys(now, list->dw_1).size()), all.size());
    }
}

TEST_F(SortDialog, OffersVisibleColumnsInColumnOrderUnderTheirHeaders)
{
    sortWith(QStringLiteral("zcj D"), [&](w_sort *w) {
        const QStringList avail = rows(w->dw_1, false);
        EXPECT_EQ(w->title(), QStringLiteral("记录排序"));
        EXPECT_EQ(avail.value(0), QStringLiteral("ksh"));
        EXPECT_EQ(avail.value(1), QStringLiteral("name"));
        EXPECT_FALSE(avail.contains(QStringLiteral("zcj")));   // a key
        EXPECT_FALSE(avail.contains(QStringLiteral("cj4")));   // hidden by the caption rule
        EXPECT_TRUE(avail.contains(QStringLiteral("cj3")));
        // The rows hold names and show the header texts.
        EXPECT_TRUE(w->dw_1->describe(QStringLiteral("fieldname.values")).contains(QStringLiteral("姓名\tname")));
        EXPECT_TRUE(w->dw_2->describe(QStringLiteral("fieldname.values")).contains(QStringLiteral("总分\tzcj")));
        rt::test::click(w->cb_cancel);
    });
}

TEST_F(SortDialog, DoubleClickMovesFieldsBetweenTheLists)
{
    sortWith(QStringLiteral("zcj D"), [&](w_sort *w) {
        const QStringList before = rows(w->dw_1, false);
        dblClick(w->dw_1, 2);   // name
        EXPECT_EQ(rows(w->dw_2, true), (QStringList{"zcj D", "name A"}));
        QStringList rest = before;
        rest.removeAt(1);
        EXPECT_EQ(rows(w->dw_1, false), rest);
        dblClick(w->dw_2, 1);   // zcj goes back to its column position
        EXPECT_EQ(rows(w->dw_2, true), (QStringList{"name A"}));
        EXPECT_EQ(rows(w->dw_1, false).indexOf(QStringLiteral("zcj")), rest.indexOf(QStringLiteral("sex")) + 1);
        rt::test::click(w->cb_ok);
    });
    EXPECT_EQ(list->dw_1->describe(QStringLiteral("datawindow.table.sort")), QStringLiteral("name A"));
}

TEST_F(SortDialog, DragAndDropInsertsReordersAndReturnsKeys)
{
    sortWith(QStringLiteral("bh A, zcj D, ksh A"), [&](w_sort *w) {
        ASSERT_EQ(rows(w->dw_2, false), (QStringList{"bh", "zcj", "ksh"}));
        // An available field dropped on the second key becomes the second.
        const long nameRow = rows(w->dw_1, false).indexOf(QStringLiteral("name")) + 1;
        dragTo(w->dw_1, nameRow, w->dw_2, 2);
        EXPECT_EQ(rows(w->dw_2, false), (QStringList{"bh", "name", "zcj", "ksh"}));
        // Below the last row: appended.
        const long sexRow = rows(w->dw_1, false).indexOf(QStringLiteral("sex")) + 1;
        dragTo(w->dw_1, sexRow, w->dw_2, 0);
        EXPECT_EQ(rows(w->dw_2, false), (QStringList{"bh", "name", "zcj", "ksh", "sex"}));
        // The third key dropped on the first becomes the first.
        dragTo(w->dw_2, 3, w->dw_2, 1);
        EXPECT_EQ(rows(w->dw_2, false), (QStringList{"zcj", "bh", "name", "ksh", "sex"}));
        // On itself: unchanged.
        dragTo(w->dw_2, 2, w->dw_2, 2);
        EXPECT_EQ(rows(w->dw_2, false), (QStringList{"zcj", "bh", "name", "ksh", "sex"}));
        // A key dropped on the available list goes back to its column place.
        dragTo(w->dw_2, 3, w->dw_1, 1);
        EXPECT_EQ(rows(w->dw_2, false), (QStringList{"zcj", "bh", "ksh", "sex"}));
        EXPECT_EQ(rows(w->dw_1, false).value(0), QStringLiteral("name"));   // ksh is a key
        // Within the available list nothing moves, and the highlight goes.
        const QStringList now = rows(w->dw_1, false);
        dragTo(w->dw_1, 3, w->dw_1, 1);
        EXPECT_EQ(rows(w->dw_1, false), now);
        EXPECT_EQ(w->dw_1->getSelectedRow(0), 0);
        rt::test::click(w->cb_ok);
    });
    EXPECT_EQ(list->dw_1->describe(QStringLiteral("datawindow.table.sort")), QStringLiteral("zcj D, bh A, ksh A, sex A"));
}

TEST_F(SortDialog, ConfirmKeepsTheCurrentRecordAndColumnAndCancelLeavesTheList)
{
    sortWith(QStringLiteral("bh A"), [&](w_sort *w) { rt::test::click(w->cb_cancel); });
    list->dw_1->scrollToRow(2);
    list->dw_1->setColumn("zcj");
    const long bh = long(list->dw_1->getItemNumber(2, "bh"));
    sortWith(QStringLiteral("bh A"), [&](w_sort *w) {
        dblClick(w->dw_2, 1);
        const long zcjRow = rows(w->dw_1, false).indexOf(QStringLiteral("zcj")) + 1;
        dblClick(w->dw_1, zcjRow);
        w->dw_2->setItem(1, "asc", QStringLiteral(" D"));
        rt::test::click(w->cb_ok);
    });
    EXPECT_EQ(list->dw_1->describe(QStringLiteral("datawindow.table.sort")), QStringLiteral("zcj D"));
    EXPECT_EQ(long(list->dw_1->getItemNumber(list->dw_1->getRow(), "bh")), bh);
    EXPECT_EQ(list->dw_1->getColumnName(), QStringLiteral("zcj"));
    double last = 1e9;
    for (long r = 1; r <= list->dw_1->rowCount(); ++r) {
        EXPECT_LE(list->dw_1->getItemNumber(r, "zcj"), last);
        last = list->dw_1->getItemNumber(r, "zcj");
    }
    // Cancel, Esc and the close box leave sort and rows alone.
    const QString order = column(QStringLiteral("bh"));
    for (int how = 0; how < 3; ++how) {
        sortWith(QStringLiteral("zcj D"), [&](w_sort *w) {
            dblClick(w->dw_2, 1);
            if (how == 0)
                rt::test::click(w->cb_cancel);
            else if (how == 1)
                rt::test::pressKey(w, Qt::Key_Escape);
            else
                rt::test::closeBox(w);
        });
        EXPECT_EQ(list->dw_1->describe(QStringLiteral("datawindow.table.sort")), QStringLiteral("zcj D"));
        EXPECT_EQ(column(QStringLiteral("bh")), order);
    }
}

TEST_F(SortDialog, WithoutACurrentRowConfirmStillSorts)
{
    list->dw_1->setRow(0);
    sortWith(QStringLiteral("zcj D"), [&](w_sort *w) {
        w->dw_2->setItem(1, "asc", QStringLiteral(" A"));
        rt::test::click(w->cb_ok);
    });
    EXPECT_EQ(list->dw_1->describe(QStringLiteral("datawindow.table.sort")), QStringLiteral("zcj A"));
}

TEST_F(SortDialog, MovingTheMouseOverTheWindowEndsADragUnlessOnlyTheLeftButtonIsDown)
{
    sortWith(QString(), [&](w_sort *w) {
        press(w->dw_1, 2);
        EXPECT_TRUE(w->dw_1->dragAuto());
        EXPECT_EQ(w->dw_1->getSelectedRow(0), 2);
        rt::test::mouseMove(w, QPoint(1200, 1040), true);
        EXPECT_TRUE(w->dw_1->dragAuto());
        rt::test::mouseMove(w, QPoint(1200, 1040), false);
        EXPECT_FALSE(w->dw_1->dragAuto());
        EXPECT_EQ(w->dw_1->getSelectedRow(0), 0);
        rt::test::click(w->cb_cancel);
    });
}

TEST_F(SortDialog, WithoutATargetSaysSoAndCloses)
{
    ok();
    rt::openWithParm(QStringLiteral("w_sort"), static_cast<rt::Object *>(nullptr));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("请传递数据窗口名称!")});
}

} // namespace
