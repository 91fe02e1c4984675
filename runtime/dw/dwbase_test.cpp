// The data side of a DataWindow without a database: statuses, the one row
// order over primary and filtered rows, sort, selection, find, moves, items
// and state.
#include "runtime/dw/dwbase_test_support.h"

#include "runtime/dw/data/fastpred.h"
#include "runtime/dw/expr/context.h"

#include <vector>

using namespace dwtest;

TEST(DataStatus, RowAndItemStatusesFollowTheChanges)
{
    Store s;
    s.load(QStringLiteral("A\tAnn\t0\t90\t2008-01-02\nB\tBob\t1\t80\t\n"));
    EXPECT_EQ(s.ds.getItemStatus(1, 0), DWItemStatus::NotModified);
    EXPECT_EQ(s.ds.modifiedCount(), 0);

    // an equal value still marks the item and the row
    EXPECT_EQ(s.ds.setItem(1, "name", "Ann"), 1);
    EXPECT_EQ(s.ds.getItemStatus(1, 0), DWItemStatus::DataModified);
    EXPECT_EQ(s.ds.getItemStatus(1, "name"), DWItemStatus::DataModified);
    EXPECT_EQ(s.ds.getItemStatus(1, "sex"), DWItemStatus::NotModified);
    EXPECT_EQ(s.ds.setItem(1, "score", 91.236), 1);
    EXPECT_DOUBLE_EQ(s.ds.getItemNumber(1, "score"), 91.24);
    EXPECT_DOUBLE_EQ(s.ds.getItemNumber(1, "score", DWBuffer::Primary, true), 90.0);

    // a new row is New until a value is set, then NewModified
    const long r = s.ds.insertRow(0);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(s.ds.getItemStatus(r, 0), DWItemStatus::New);
    EXPECT_EQ(s.ds.getItemNumber(r, "sex"), 1);   // initial value
    EXPECT_EQ(s.ds.modifiedCount(), 1);
    s.ds.setItem(r, "code", "C");
    EXPECT_EQ(s.ds.getItemStatus(r, 0), DWItemStatus::NewModified);
    EXPECT_EQ(s.ds.modifiedCount(), 2);

    // deleting: a retrieved row goes to the delete buffer, a new one is dropped
    EXPECT_EQ(s.ds.deleteRow(r), 1);
    EXPECT_EQ(s.ds.deletedCount(), 0);
    EXPECT_EQ(s.ds.deleteRow(2), 1);
    EXPECT_EQ(s.ds.deletedCount(), 1);
    EXPECT_EQ(s.codes(DWBuffer::Delete), QStringLiteral("B"));
    EXPECT_EQ(s.ds.getItemStatus(1, 0, DWBuffer::Delete), DWItemStatus::NotModified);

    // modified rows that are filtered out still count
    ASSERT_EQ(s.ds.setFilter("code = 'X'"), 1);
    ASSERT_EQ(s.ds.filter(), 1);
    EXPECT_EQ(s.ds.rowCount(), 0);
    EXPECT_EQ(s.ds.modifiedCount(), 1);

    EXPECT_EQ(s.ds.resetUpdate(), 1);
    EXPECT_EQ(s.ds.modifiedCount(), 0);
    EXPECT_EQ(s.ds.deletedCount(), 0);
    EXPECT_EQ(s.ds.getItemStatus(1, 0, DWBuffer::Filter), DWItemStatus::NotModified);
    EXPECT_DOUBLE_EQ(s.ds.getItemNumber(1, "score", DWBuffer::Filter, true), 91.24);
}

TEST(DataItems, SetItemConvertsOrRefusesAndLeavesTheItem)
{
    Store s;
    s.load(QStringLiteral("A\tAnn\t0\t90\t2008-01-02\n"));
    const struct {
        const char *col;
        QVariant value;
        int result;
        const char *after;   // GetItemString afterwards
    } cases[] = {
        {"sex", QStringLiteral("1"), 1, "1"},
        {"sex", QStringLiteral("男"), -1, "1"},
        {"score", QStringLiteral("88.555"), 1, "88.56"},
        {"score", QStringLiteral("8x"), -1, "88.56"},
        {"born", QStringLiteral("2009/7/1"), 1, "2009-07-01"},
        {"born", QStringLiteral("2009-13-01"), -1, "2009-07-01"},
        {"name", QString::fromUtf8("欧阳小明"), 1, "欧阳小明"},   // 8 bytes fit char(8)
        {"name", QString::fromUtf8("欧阳小明a"), -1, "欧阳小明"},
        {"nosuch", QStringLiteral("1"), -1, ""},
        {"#2", QStringLiteral("Amy"), 1, "Amy"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(s.ds.setItem(1, c.col, c.value), c.result) << c.col << " <- " << c.value.toString().toStdString();
        EXPECT_EQ(s.ds.getItemString(1, c.col), QString::fromUtf8(c.after)) << c.col;
    }
    EXPECT_EQ(s.ds.setItem(2, "sex", 1), -1);   // no such row
    EXPECT_EQ(s.ds.setItem(1, "born", QVariant()), 1);
    EXPECT_TRUE(s.ds.getItemString(1, "born").isNull());
    EXPECT_FALSE(s.ds.getItemDate(1, "born").isValid());
    EXPECT_EQ(s.ds.setItem(1, "score", rt::null<double>()), 1);
    EXPECT_TRUE(std::isnan(s.ds.getItemNumber(1, "score")));
    EXPECT_TRUE(rt::isNull(s.ds.getItem(1, "score")));
}

TEST(DataOrder, FilterHidesWithoutReorderingAndHiddenRowsComeBackInPlace)
{
    Store s;
    // sex: A0 B1 C0 D1 E1 F0
    ASSERT_GT(s.ds.importString(QStringLiteral("A\ta\t0\nB\tb\t1\nC\tc\t0\nD\td\t1\nE\te\t1\nF\tf\t0\n")), 0);
    // a hand-made order first: F to the top, B to the end
    ASSERT_EQ(s.ds.rowsMove(6, 6, DWBuffer::Primary, &s.ds, 1, DWBuffer::Primary), 1);
    ASSERT_EQ(s.ds.rowsMove(3, 3, DWBuffer::Primary, &s.ds, 7, DWBuffer::Primary), 1);
    ASSERT_EQ(s.codes(), QStringLiteral("FACDEB"));

    ASSERT_EQ(s.ds.setFilter("sex = 1"), 1);
    ASSERT_EQ(s.ds.filter(), 1);
    EXPECT_EQ(s.codes(), QStringLiteral("DEB"));
    EXPECT_EQ(s.codes(DWBuffer::Filter), QStringLiteral("FAC"));
    EXPECT_EQ(s.ds.filteredCount(), 3);

    // a row inserted while filtered goes before the visible row it names
    const long r = s.ds.insertRow(2);
    s.ds.setItem(r, "code", "N");
    s.ds.setItem(r, "sex", 1);
    EXPECT_EQ(s.codes(), QStringLiteral("DNEB"));

    ASSERT_EQ(s.ds.setFilter(""), 1);
    ASSERT_EQ(s.ds.filter(), 1);
    EXPECT_EQ(s.codes(), QStringLiteral("FACDNEB"));
    EXPECT_EQ(s.ds.filteredCount(), 0);

    // an invalid filter is refused and the old one stays
    ASSERT_EQ(s.ds.setFilter("sex = 0"), 1);
    EXPECT_EQ(s.ds.setFilter("sex = = 1"), -1);
    EXPECT_EQ(s.ds.setFilter("nosuch = 1"), -1);
    ASSERT_EQ(s.ds.filter(), 1);
    EXPECT_EQ(s.codes(), QStringLiteral("FAC"));
    EXPECT_EQ(s.ds.filterText(), QStringLiteral("sex = 0"));
}

TEST(DataOrder, SortIsStableOverAllRowsAndKeepsItsCriteria)
{
    Store s;
    ASSERT_GT(s.ds.importString(QStringLiteral("A\t\t1\t80\nB\t\t0\t90\nC\t\t1\t90\nD\t\t0\t80\nE\t\t1\t90\nF\t\t0\t\n")), 0);
    const struct {
        const char *criteria;
        const char *order;
    } cases[] = {
        {"score D", "BCEADF"},
        {"sex A, score D", "BDFCEA"},
        {"#3 A #4 D", "BDFCEA"},
        {"score A", "FADBCE"},   // null first
        {"code D", "FEDCBA"},
        {"if(sex = 1, 0, 1) A", "ACEBDF"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(s.ds.setSort(c.criteria), 1) << c.criteria;
        ASSERT_EQ(s.ds.sort(), 1) << c.criteria;
        EXPECT_EQ(s.codes(), QString::fromUtf8(c.order)) << c.criteria;
        // back to the original order for the next case (stability is seen
        // from a known start)
        ASSERT_EQ(s.ds.setSort("code A"), 1);
        ASSERT_EQ(s.ds.sort(), 1);
    }
    // unknown column and null keep the criteria in force
    ASSERT_EQ(s.ds.setSort("score D"), 1);
    EXPECT_EQ(s.ds.setSort("nosuch A"), -1);
    EXPECT_EQ(s.ds.setSort(QVariant()), -1);
    EXPECT_EQ(s.ds.setSort(rt::nullString()), -1);
    ASSERT_EQ(s.ds.sort(), 1);
    EXPECT_EQ(s.codes(), QStringLiteral("BCEADF"));

    // sorting while filtered orders the hidden rows too
    ASSERT_EQ(s.ds.setSort("code A"), 1);
    ASSERT_EQ(s.ds.sort(), 1);
    ASSERT_EQ(s.ds.setFilter("sex = 1"), 1);
    ASSERT_EQ(s.ds.filter(), 1);
    ASSERT_EQ(s.ds.setSort("code D"), 1);
    ASSERT_EQ(s.ds.sort(), 1);
    EXPECT_EQ(s.codes(), QStringLiteral("ECA"));
    ASSERT_EQ(s.ds.setFilter(""), 1);
    ASSERT_EQ(s.ds.filter(), 1);
    EXPECT_EQ(s.codes(), QStringLiteral("FEDCBA"));
}

// The order a sort would give, taken without moving a row and applied later
// (a pass over the rows in between reads them where they are), is the
// order sort() gives; an order that is not one of all the rows moves none.
TEST(DataOrder, SortOrderTakenFirstAndAppliedLaterEqualsSort)
{
    Store s;
    ASSERT_GT(s.ds.importString(QStringLiteral("A\t\t1\t80\nB\t\t0\t90\nC\t\t1\t90\nD\t\t0\t80\nE\t\t1\t90\nF\t\t0\t\n")), 0);
    for (const char *criteria : {"score D", "sex A, score D", "score A", "if(sex = 1, 0, 1) A", "code D, sex A, score D, #2 A"}) {
        ASSERT_EQ(s.ds.setSort(criteria), 1) << criteria;
        const QString before = s.codes();
        const std::vector<std::uint32_t> order = s.ds.sortOrder();
        EXPECT_EQ(s.codes(), before) << criteria;
        ASSERT_EQ(s.ds.sort(), 1);
        const QString sorted = s.codes();
        QString taken;
        for (std::uint32_t i : order)
            taken += before[qsizetype(i)];
        EXPECT_EQ(taken, sorted) << criteria;
        // back, then the order applied
        ASSERT_EQ(s.ds.setSort("code A"), 1);
        ASSERT_EQ(s.ds.sort(), 1);
        ASSERT_EQ(s.codes(), before);
        EXPECT_EQ(s.ds.reorderRows(order), 1);
        EXPECT_EQ(s.codes(), sorted) << criteria;
        ASSERT_EQ(s.ds.sort(), 1);
    }
    // no keys: the present order
    ASSERT_EQ(s.ds.setSort(""), 1);
    EXPECT_EQ(s.ds.sortOrder(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));

    const std::vector<std::vector<std::uint32_t>> refused{
        {0, 1, 2, 3, 4},          // a row left out
        {0, 1, 2, 3, 4, 5, 0},    // one too many
        {0, 1, 2, 3, 4, 4},       // a row twice
        {0, 1, 2, 3, 4, 6},       // no such row
    };
    for (const auto &order : refused) {
        EXPECT_EQ(s.ds.reorderRows(order), -1) << order.size();
        EXPECT_EQ(s.codes(), QStringLiteral("ABCDEF"));
    }
    // filtered rows: neither
    ASSERT_EQ(s.ds.setSort("code D"), 1);
    ASSERT_EQ(s.ds.setFilter("sex = 1"), 1);
    ASSERT_EQ(s.ds.filter(), 1);
    EXPECT_TRUE(s.ds.sortOrder().empty());
    EXPECT_EQ(s.ds.reorderRows({2, 1, 0}), -1);
    EXPECT_EQ(s.codes(), QStringLiteral("ACE"));
}

TEST(DataOrder, ChineseTextSortsInCodePageOrder)
{
    Store s;
    ASSERT_GT(s.ds.importString(QString::fromUtf8("1\t张\n2\t李\n3\t王\n4\t阿\n")), 0);
    ASSERT_EQ(s.ds.setSort("name A"), 1);
    ASSERT_EQ(s.ds.sort(), 1);
    // a (阿), li (李), wang (王), zhang (张)
    EXPECT_EQ(s.codes(), QStringLiteral("4231"));
}

TEST(DataRows, RowsMoveWithinOneDataWindow)
{
    const struct {
        long start, end, before;
        const char *result;
    } cases[] = {
        {2, 2, 5, "ACDBE"},
        {5, 5, 2, "AEBCD"},
        {2, 2, 6, "ACDEB"},
        {1, 2, 4, "CABDE"},
        {4, 5, 1, "DEABC"},
        {2, 3, 3, "ABCDE"},   // before a moved row: they stay together in place
    };
    for (const auto &c : cases) {
        Store s;
        s.load(letters(QStringLiteral("ABCDE")));
        s.ds.setItem(2, "name", "x");   // B is DataModified
        const long idB = s.ds.getRowIdFromRow(2);
        ASSERT_EQ(s.ds.rowsMove(c.start, c.end, DWBuffer::Primary, &s.ds, c.before, DWBuffer::Primary), 1);
        EXPECT_EQ(s.codes(), QString::fromUtf8(c.result)) << c.start << "-" << c.end << " before " << c.before;
        // statuses and ids are kept inside one DataWindow
        const long rowB = s.ds.getRowFromRowId(idB);
        ASSERT_GT(rowB, 0);
        EXPECT_EQ(s.ds.getItemString(rowB, "code"), QStringLiteral("B"));
        EXPECT_EQ(s.ds.getItemStatus(rowB, 0), DWItemStatus::DataModified);
        EXPECT_EQ(s.ds.getItemStatus(1, 0) == DWItemStatus::DataModified, rowB == 1);
    }
    Store s;
    s.load(letters(QStringLiteral("ABC")));
    EXPECT_EQ(s.ds.rowsMove(0, 1, DWBuffer::Primary, &s.ds, 1, DWBuffer::Primary), -1);
    EXPECT_EQ(s.ds.rowsMove(2, 4, DWBuffer::Primary, &s.ds, 1, DWBuffer::Primary), -1);
    EXPECT_EQ(s.codes(), QStringLiteral("ABC"));
}

TEST(DataRows, MovesAndCopiesBetweenDataWindowsArriveAsNewModified)
{
    Store a, b;
    a.load(letters(QStringLiteral("ABC")));
    b.load(letters(QStringLiteral("XY")));
    ASSERT_EQ(a.ds.rowsCopy(1, 2, DWBuffer::Primary, &b.ds, 2, DWBuffer::Primary), 1);
    EXPECT_EQ(b.codes(), QStringLiteral("XABY"));
    EXPECT_EQ(b.ds.getItemStatus(2, 0), DWItemStatus::NewModified);
    EXPECT_EQ(b.ds.getItemStatus(1, 0), DWItemStatus::NotModified);
    EXPECT_EQ(a.codes(), QStringLiteral("ABC"));

    ASSERT_EQ(a.ds.rowsMove(3, 3, DWBuffer::Primary, &b.ds, 0, DWBuffer::Primary), 1);
    EXPECT_EQ(a.codes(), QStringLiteral("AB"));
    EXPECT_EQ(b.codes(), QStringLiteral("XABYC"));
    EXPECT_EQ(b.ds.getItemStatus(5, 0), DWItemStatus::NewModified);
    // ids are per DataWindow: the copies got fresh ones
    QSet<long> ids;
    for (long r = 1; r <= b.ds.rowCount(); ++r)
        ids.insert(b.ds.getRowIdFromRow(r));
    EXPECT_EQ(ids.size(), 5);

    // moving into the delete buffer and back
    ASSERT_EQ(a.ds.rowsMove(1, 1, DWBuffer::Primary, &a.ds, 1, DWBuffer::Delete), 1);
    EXPECT_EQ(a.ds.deletedCount(), 1);
    ASSERT_EQ(a.ds.rowsMove(1, 1, DWBuffer::Delete, &a.ds, 0, DWBuffer::Primary), 1);
    EXPECT_EQ(a.codes(), QStringLiteral("BA"));
    EXPECT_EQ(a.ds.getItemStatus(2, 0), DWItemStatus::NotModified);
}

TEST(DataRows, RowIdsSurviveSortFilterAndMoves)
{
    Store s;
    s.load(letters(QStringLiteral("ABCD")));
    long ids[4];
    for (int i = 0; i < 4; ++i)
        ids[i] = s.ds.getRowIdFromRow(i + 1);
    s.ds.setSort("code D");
    s.ds.sort();
    s.ds.setFilter("code <> 'C'");
    s.ds.filter();
    s.ds.rowsMove(1, 1, DWBuffer::Primary, &s.ds, 3, DWBuffer::Primary);
    ASSERT_EQ(s.codes(), QStringLiteral("BDA"));
    EXPECT_EQ(s.ds.getRowFromRowId(ids[0]), 3);
    EXPECT_EQ(s.ds.getRowFromRowId(ids[1]), 1);
    EXPECT_EQ(s.ds.getRowFromRowId(ids[3]), 2);
    EXPECT_EQ(s.ds.getRowFromRowId(ids[2]), 0);   // hidden
    EXPECT_EQ(s.ds.getRowFromRowId(ids[2], DWBuffer::Filter), 1);
    EXPECT_EQ(s.ds.getRowFromRowId(9999), 0);
    // the bulk readers answer what the row-by-row calls answer, primary rows only
    const std::vector<long> all = s.ds.getRowIds();
    const std::vector<QVariant> names = s.ds.getColumnItems("name");
    ASSERT_EQ(all.size(), 3u);
    ASSERT_EQ(names.size(), 3u);
    for (long r = 1; r <= 3; ++r) {
        EXPECT_EQ(all[size_t(r - 1)], s.ds.getRowIdFromRow(r));
        EXPECT_EQ(names[size_t(r - 1)], s.ds.getItem(r, "name"));
    }
    EXPECT_TRUE(s.ds.getColumnItems("nosuch").empty());
}

TEST(DataRows, InsertAndDeleteRowNumbers)
{
    Store s;
    s.load(letters(QStringLiteral("ABC")));
    EXPECT_EQ(s.ds.insertRow(5), -1);
    EXPECT_EQ(s.ds.insertRow(4), 4);   // count + 1 appends
    EXPECT_EQ(s.ds.insertRow(1), 1);
    EXPECT_EQ(s.ds.rowCount(), 5);
    EXPECT_EQ(s.ds.deleteRow(9), -1);
    EXPECT_EQ(s.ds.getRow(), 2);   // the current row moved down with its row
    EXPECT_EQ(s.ds.deleteRow(0), 1);   // the current row
    EXPECT_EQ(s.codes(), QStringLiteral("BC"));
}

// The first row inserted into an empty DataWindow becomes current (scripts
// insert a row into an empty form and fill it); later inserts keep the
// current row on its row.
// Deleting a range at once leaves what deleting its rows one by one from
// the last to the first leaves: the rows shown and hidden, the delete
// buffer and its order, new rows dropped, and the current row.
TEST(DataRows, DeleteRowsEqualsDeletingEachFromTheLast)
{
    struct Case {
        const char *what;
        const char *filter;
        long first, last, current;
    };
    const Case cases[] = {
        {"all shown rows under a filter", "sex = 1", 1, 4, 3},
        {"a middle range, current below it", "", 2, 4, 6},
        {"a range holding the current row", "", 2, 5, 3},
        {"the last rows, current last", "", 5, 7, 7},
        {"every row", "", 1, 7, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store one, range;
        for (Store *s : {&one, &range}) {
            s->load(QStringLiteral("A\tnA\t1\t1\t\nB\tnB\t0\t1\t\nC\tnC\t1\t1\t\nD\tnD\t1\t1\t\nE\tnE\t0\t1\t\n"));
            s->ds.insertRow(2);   // a new row, dropped when deleted
            s->ds.setItem(2, "code", "N");
            s->ds.insertRow(0);
            s->ds.setItem(7, "code", "M");
            ASSERT_EQ(s->ds.setFilter(QString::fromUtf8(c.filter)), 1);
            ASSERT_EQ(s->ds.filter(), 1);
            s->ds.setRow(std::min(c.current, s->ds.rowCount()));
        }
        if (c.last > one.ds.rowCount())
            continue;
        for (long r = c.last; r >= c.first; --r)
            ASSERT_EQ(one.ds.deleteRow(r), 1);
        ASSERT_EQ(range.ds.deleteRows(c.first, c.last), 1);
        EXPECT_EQ(range.codes(), one.codes());
        EXPECT_EQ(range.codes(DWBuffer::Filter), one.codes(DWBuffer::Filter));
        EXPECT_EQ(range.codes(DWBuffer::Delete), one.codes(DWBuffer::Delete));
        EXPECT_EQ(range.ds.getRow(), one.ds.getRow());
        EXPECT_EQ(range.ds.modifiedCount(), one.ds.modifiedCount());
    }
    Store s;
    s.load(letters(QStringLiteral("ABC")));
    EXPECT_EQ(s.ds.deleteRows(2, 4), -1);
    EXPECT_EQ(s.ds.deleteRows(0, 1), -1);
    EXPECT_EQ(s.ds.deleteRows(3, 2), -1);
    EXPECT_EQ(s.codes(), QStringLiteral("ABC"));
}

TEST(DataRows, TheFirstInsertedRowBecomesCurrent)
{
    struct Case {
        const char *what;
        std::function<void(DataStore &)> before;
        long insertBefore;
        long currentRow;
    };
    const std::vector<Case> cases{
        {"empty, appended", [](DataStore &) {}, 0, 1},
        {"empty, before row 1", [](DataStore &) {}, 1, 1},
        {"emptied by Reset", [](DataStore &ds) { ds.insertRow(0); ds.insertRow(0); ds.reset(); }, 0, 1},
        {"emptied by DeleteRow", [](DataStore &ds) { ds.insertRow(0); ds.deleteRow(1); }, 0, 1},
        {"every row filtered out", [](DataStore &ds) {
             ds.importString(letters(QStringLiteral("AB")));
             ds.setFilter(QStringLiteral("sex = 0"));
             ds.filter();
         }, 0, 1},
        {"rows, the second current, appended", [](DataStore &ds) {
             ds.importString(letters(QStringLiteral("AB")));
             ds.setRow(2);
         }, 0, 2},
        {"rows, the first current, inserted before it", [](DataStore &ds) { ds.importString(letters(QStringLiteral("AB"))); }, 1, 2},
        {"rows copied in without a current row", [](DataStore &ds) {
             DataStore from;
             ASSERT_EQ(from.create(QString::fromUtf8(kStudents)), 1);
             from.importString(letters(QStringLiteral("AB")));
             ASSERT_EQ(from.rowsCopy(1, 2, DWBuffer::Primary, &ds, 1, DWBuffer::Primary), 1);
         }, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store s;
        c.before(s.ds);
        const long rows = s.ds.rowCount();
        EXPECT_EQ(s.ds.insertRow(c.insertBefore), c.insertBefore == 0 ? rows + 1 : c.insertBefore);
        EXPECT_EQ(s.ds.getRow(), c.currentRow);
    }
}

TEST(DataSelection, KeptBySortAndFilter)
{
    Store s;
    s.load(letters(QStringLiteral("ABCD")));
    s.ds.selectRow(2, true);
    s.ds.selectRow(4, true);
    s.ds.setSort("code D");
    s.ds.sort();
    EXPECT_TRUE(s.ds.isSelected(1));    // D
    EXPECT_TRUE(s.ds.isSelected(3));    // B
    EXPECT_FALSE(s.ds.isSelected(2));
    EXPECT_EQ(s.ds.getSelectedRow(0), 1);
    EXPECT_EQ(s.ds.getSelectedRow(1), 3);
    EXPECT_EQ(s.ds.getSelectedRow(3), 0);
    // a filter on the selection itself
    ASSERT_EQ(s.ds.setFilter("IsSelected()"), 1);
    ASSERT_EQ(s.ds.filter(), 1);
    EXPECT_EQ(s.codes(), QStringLiteral("DB"));
    s.ds.selectRow(0, false);
    EXPECT_FALSE(s.ds.isSelected(1));
    s.ds.setFilter("");
    s.ds.filter();
    EXPECT_EQ(s.ds.getSelectedRow(0), 0);
}

namespace {

// The selected primary rows' codes, once as getSelectedRow walks them and
// once row by row through isSelected.
QString walkedSelection(const DataStore &ds)
{
    QString s;
    for (long r = ds.getSelectedRow(0); r > 0; r = ds.getSelectedRow(r))
        s += ds.getItemString(r, "code");
    return s;
}

QString flaggedSelection(const DataStore &ds)
{
    QString s;
    for (long r = 1; r <= ds.rowCount(); ++r)
        if (ds.isSelected(r))
            s += ds.getItemString(r, "code");
    return s;
}

} // namespace

// Selecting, deselecting and clearing the selection after the row changes
// that take rows out of the list, bring them back or reorder them. After
// the steps the selected rows are `selected`, and the rows a second list
// received `other`. Clearing the selection leaves the other list's rows
// alone and keeps the selection of filtered and deleted rows: `afterClear`
// once every row is shown again and the deleted rows are moved back.
TEST(DataSelection, ClearingAfterRowChangesReachesExactlyTheSelectedRows)
{
    using Steps = std::function<void(DataStore &, DataStore &)>;
    const auto select = [](DataStore &ds, const char *codes) {
        for (const char *c = codes; *c; ++c)
            ds.selectRow(ds.find(QStringLiteral("code = '%1'").arg(QChar(*c)), 1, ds.rowCount()), true);
    };
    const struct {
        const char *name;
        Steps steps;
        const char *selected;
        const char *afterClear;
        const char *other = "";
    } cases[] = {
        {"select and deselect", [&](DataStore &ds, DataStore &) { select(ds, "BDF"); ds.selectRow(2, false); },
         "DF", ""},
        {"all but one", [&](DataStore &ds, DataStore &) { ds.selectRow(0, true); ds.selectRow(3, false); },
         "ABDEFGHIJ", ""},
        {"filtered rows keep theirs", [&](DataStore &ds, DataStore &) {
             select(ds, "BDFH");
             ds.setFilter("code <> 'D' and code <> 'H'");
             ds.filter();
         }, "BF", "DH"},
        {"selected while filtered, then shown", [&](DataStore &ds, DataStore &) {
             ds.setFilter("code > 'E'");
             ds.filter();
             select(ds, "FG");
             ds.setFilter("");
             ds.filter();
             select(ds, "A");
         }, "AFG", ""},
        {"delete a selected row", [&](DataStore &ds, DataStore &) { select(ds, "BDF"); ds.deleteRow(4); }, "BF", "D"},
        {"delete a range", [&](DataStore &ds, DataStore &) { ds.selectRow(0, true); ds.deleteRows(2, 4); },
         "AEFGHIJ", "DCB"},
        {"delete while filtered", [&](DataStore &ds, DataStore &) {
             select(ds, "BDH");
             ds.setFilter("code <> 'H'");
             ds.filter();
             ds.deleteRow(4);
         }, "B", "HD"},
        {"deleted row moved back", [&](DataStore &ds, DataStore &) {
             select(ds, "BD");
             ds.deleteRow(4);
             ds.rowsMove(1, 1, DWBuffer::Delete, &ds, 0, DWBuffer::Primary);
         }, "BD", ""},
        {"discarded", [&](DataStore &ds, DataStore &) { select(ds, "BC"); ds.rowsDiscard(2, 2, DWBuffer::Primary); },
         "C", ""},
        {"sorted", [&](DataStore &ds, DataStore &) { select(ds, "CH"); ds.setSort("code D"); ds.sort(); }, "HC", ""},
        {"moved inside the list", [&](DataStore &ds, DataStore &) {
             select(ds, "AE");
             ds.rowsMove(1, 1, DWBuffer::Primary, &ds, 0, DWBuffer::Primary);
         }, "EA", ""},
        {"filtered rows moved", [&](DataStore &ds, DataStore &) {
             select(ds, "BC");
             ds.setFilter("code <> 'C'");
             ds.filter();
             ds.rowsMove(1, 1, DWBuffer::Filter, &ds, 1, DWBuffer::Primary);
         }, "CB", ""},
        {"moved to another list", [&](DataStore &ds, DataStore &other) {
             select(ds, "ABEJ");
             ds.setFilter("code <> 'J'");
             ds.filter();
             ds.rowsMove(1, 2, DWBuffer::Primary, &other, 0, DWBuffer::Primary);
         }, "E", "J", "AB"},
        {"copied to another list", [&](DataStore &ds, DataStore &other) {
             select(ds, "AB");
             ds.rowsCopy(1, 3, DWBuffer::Primary, &other, 0, DWBuffer::Primary);
         }, "AB", ""},
        {"reset", [&](DataStore &ds, DataStore &) {
             select(ds, "CH");
             ds.reset();
             ds.importString(letters(QStringLiteral("XYZ")));
         }, "", ""},
        {"imported rows", [&](DataStore &ds, DataStore &) {
             select(ds, "J");
             ds.importString(letters(QStringLiteral("K")));
             select(ds, "K");
         }, "JK", ""},
        {"selected, filtered out, sorted, shown again", [&](DataStore &ds, DataStore &) {
             select(ds, "BDH");
             ds.setFilter("code <> 'D'");
             ds.filter();
             ds.setSort("code D");
             ds.sort();
             ds.setFilter("");
             ds.filter();
         }, "HDB", ""},
        {"inserted while filtered", [&](DataStore &ds, DataStore &) {
             select(ds, "BDH");
             ds.setFilter("code <> 'D'");
             ds.filter();
             const long r = ds.insertRow(3);
             ds.setItem(r, "code", QStringLiteral("K"));
             ds.selectRow(r, true);
             ds.selectRow(ds.find("code = 'H'", 1, ds.rowCount()), false);
         }, "BK", "D"},
        {"filtered on the selection", [&](DataStore &ds, DataStore &) {
             select(ds, "BDF");
             ds.setFilter("IsSelected()");
             ds.filter();
         }, "BDF", ""},
        {"filtered rows from the middle moved to another list", [&](DataStore &ds, DataStore &other) {
             select(ds, "BCEFH");
             ds.setFilter("code <> 'C' and code <> 'E' and code <> 'G'");
             ds.filter();
             ds.rowsMove(2, 3, DWBuffer::Filter, &other, 1, DWBuffer::Primary);
         }, "BFH", "C", "E"},
        {"moved in from another list", [&](DataStore &ds, DataStore &other) {
             other.selectRow(2, true);
             other.rowsMove(2, 2, DWBuffer::Primary, &ds, 1, DWBuffer::Primary);
             select(ds, "C");
         }, "YC", ""},
        {"filtered rows discarded", [&](DataStore &ds, DataStore &) {
             select(ds, "ABCD");
             ds.setFilter("code = 'A' or code = 'D'");
             ds.filter();
             ds.rowsDiscard(1, 1, DWBuffer::Filter);
         }, "AD", "C"},
        {"full state", [&](DataStore &ds, DataStore &) {
             select(ds, "BDI");
             ds.setFilter("code <> 'I'");
             ds.filter();
             QByteArray blob;
             ds.getFullState(blob);
             ds.reset();
             ds.setFullState(blob);
         }, "BD", "I"},
    };
    for (const auto &c : cases) {
        Store s, other;
        s.load(letters(QStringLiteral("ABCDEFGHIJ")));
        other.load(letters(QStringLiteral("XY")));
        c.steps(s.ds, other.ds);
        const QString want = QString::fromUtf8(c.selected);
        EXPECT_EQ(walkedSelection(s.ds), want) << c.name;
        EXPECT_EQ(flaggedSelection(s.ds), want) << c.name;

        s.ds.selectRow(0, false);
        EXPECT_EQ(s.ds.getSelectedRow(0), 0) << c.name;
        EXPECT_EQ(flaggedSelection(s.ds), QString()) << c.name;
        EXPECT_EQ(walkedSelection(other.ds), QString::fromUtf8(c.other)) << c.name;
        EXPECT_EQ(flaggedSelection(other.ds), QString::fromUtf8(c.other)) << c.name;
        other.ds.selectRow(0, false);
        EXPECT_EQ(other.ds.getSelectedRow(0), 0) << c.name;
        EXPECT_EQ(flaggedSelection(other.ds), QString()) << c.name;
        s.ds.setFilter("");
        s.ds.filter();
        if (s.ds.deletedCount() > 0)
            s.ds.rowsMove(1, s.ds.deletedCount(), DWBuffer::Delete, &s.ds, 0, DWBuffer::Primary);
        const QString kept = QString::fromUtf8(c.afterClear);
        EXPECT_EQ(walkedSelection(s.ds), kept) << c.name;
        EXPECT_EQ(flaggedSelection(s.ds), kept) << c.name;
        // and a selection made afterwards is exactly what was selected
        s.ds.selectRow(0, false);
        s.ds.selectRow(s.ds.rowCount(), true);
        EXPECT_EQ(walkedSelection(s.ds), s.ds.getItemString(s.ds.rowCount(), "code")) << c.name;
    }

    // A selection larger than a few rows, with a third of it filtered.
    Store s;
    QString tsv;
    for (int i = 0; i < 300; ++i)
        tsv += QStringLiteral("r%1\tn\t%2\t1\t\n").arg(i, 3, 10, QChar(u'0')).arg(i % 3);
    s.load(tsv);
    s.ds.selectRow(0, true);
    s.ds.selectRow(5, false);
    s.ds.setFilter("sex <> 0");
    s.ds.filter();
    long walked = 0;
    for (long r = s.ds.getSelectedRow(0); r > 0; r = s.ds.getSelectedRow(r))
        ++walked;
    EXPECT_EQ(walked, 199);   // row 5 ("r004", sex 1) deselected
    s.ds.selectRow(0, false);
    EXPECT_EQ(s.ds.getSelectedRow(0), 0);
    s.ds.setFilter("");
    s.ds.filter();
    walked = 0;
    for (long r = s.ds.getSelectedRow(0); r > 0; r = s.ds.getSelectedRow(r)) {
        EXPECT_EQ(s.ds.getItemNumber(r, "sex"), 0) << r;
        ++walked;
    }
    EXPECT_EQ(walked, 100);
}

// Finding the selected rows among many, from either end and inside a
// range, with and without rows filtered out: the shortcut and the
// evaluator answer the first row that reports itself selected.
TEST(DataFind, SelectedRowsFromEitherEndAmongMany)
{
    Store s;
    QString tsv;
    for (int i = 0; i < 300; ++i)
        tsv += QStringLiteral("r%1\tn\t%2\t1\t\n").arg(i, 3, 10, QChar(u'0')).arg(i % 3);
    s.load(tsv);
    for (long r : {4, 6, 17, 18, 151, 300})
        s.ds.selectRow(r, true);
    const std::pair<long, long> ranges[] = {{1, 300}, {300, 1}, {7, 300}, {149, 1}, {151, 299}, {299, 151},
                                            {18, 18}, {19, 149}, {16, 9}, {1, 5}};
    for (const char *filter : {"", "sex <> 0"}) {
        s.ds.setFilter(filter);
        s.ds.filter();
        const long n = s.ds.rowCount();
        for (auto [from, to] : ranges) {
            from = std::min(from, n);
            to = std::min(to, n);
            long want = 0;
            for (long r = from;; r += from <= to ? 1 : -1) {
                if (s.ds.isSelected(r)) {
                    want = r;
                    break;
                }
                if (r == to)
                    break;
            }
            for (bool shortcut : {true, false}) {
                rt::dw::FastPredicate::setEnabled(shortcut);
                EXPECT_EQ(s.ds.find("IsSelected()", from, to), want) << filter << ' ' << from << '-' << to << ' ' << shortcut;
                EXPECT_EQ(s.ds.find("IsSelected() and sex <> 5", from, to), want) << filter << ' ' << from << '-' << to;
            }
            rt::dw::FastPredicate::setEnabled(true);
        }
        long walked = 0, last = 0;
        for (long r = s.ds.getSelectedRow(0); r > 0; r = s.ds.getSelectedRow(r)) {
            EXPECT_TRUE(s.ds.isSelected(r)) << r;
            EXPECT_GT(r, last);
            last = r;
            ++walked;
        }
        EXPECT_EQ(walked, *filter ? 4 : 6) << filter;   // r003 and r150 are filtered out
    }
}

TEST(DataFind, ForwardsBackwardsAndInvalid)
{
    Store s;
    ASSERT_GT(s.ds.importString(QStringLiteral("A\t\t1\nB\t\t0\nC\t\t1\nD\t\t0\nE\t\t1\n")), 0);
    const struct {
        const char *expr;
        long start, end, result;
    } cases[] = {
        {"sex = 0", 1, 5, 2},
        {"sex = 0", 3, 5, 4},
        {"sex = 0", 5, 1, 4},
        {"sex = 0", 3, 1, 2},
        {"sex = 0", 5, 5, 0},
        {"code = 'E'", 1, 99, 5},   // an end past the last row stops there
        {"code = 'Z'", 1, 5, 0},
        {"sex = '0'", 1, 5, 2},     // a text literal compared with a number column
        {"sex = ", 1, 5, -1},
        {"nosuch = 1", 1, 5, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s.ds.find(c.expr, c.start, c.end), c.result) << c.expr << " " << c.start << ".." << c.end;
}

TEST(DataState, FullStateRoundTrip)
{
    Store a;
    a.load(letters(QStringLiteral("ABCDE")));
    a.ds.setItem(2, "name", "changed");
    a.ds.deleteRow(1);   // A to delete
    const long r = a.ds.insertRow(0);
    a.ds.setItem(r, "code", "N");
    a.ds.selectRow(2, true);   // C
    a.ds.setFilter("code <> 'D'");
    a.ds.filter();
    a.ds.setRow(2);
    a.ds.setSort("code D");
    QByteArray blob;
    ASSERT_GT(a.ds.getFullState(blob), 0);

    DataStore b;
    ASSERT_EQ(b.setFullState(blob), 1);
    EXPECT_EQ(b.dumpState(), a.ds.dumpState());
    EXPECT_EQ(b.rowCount(), 4);
    EXPECT_EQ(b.filteredCount(), 1);
    EXPECT_EQ(b.deletedCount(), 1);
    EXPECT_EQ(b.getRow(), 2);
    EXPECT_TRUE(b.isSelected(2));
    EXPECT_EQ(b.getItemString(1, "name", DWBuffer::Primary, true), QStringLiteral("nB"));
    EXPECT_EQ(b.getItemStatus(1, "name"), DWItemStatus::DataModified);
    EXPECT_EQ(b.filterText(), QStringLiteral("code <> 'D'"));
    EXPECT_EQ(b.sortText(), a.ds.sortText());
    EXPECT_EQ(b.describe("DataWindow.Column.Count"), QStringLiteral("6"));
    // ids stay valid after the copy and new ones do not collide
    EXPECT_EQ(b.getRowIdFromRow(1), a.ds.getRowIdFromRow(1));
    const long nr = b.insertRow(0);
    EXPECT_GT(b.getRowIdFromRow(nr), a.ds.getRowIdFromRow(r));

    // straight from the source, without the blob: the same copy
    DataStore c;
    ASSERT_EQ(c.setFullState(a.ds), 1);
    EXPECT_EQ(c.dumpState(), a.ds.dumpState());
    EXPECT_EQ(c.getRow(), 2);
    EXPECT_EQ(c.filterText(), a.ds.filterText());
    EXPECT_EQ(c.describe("DataWindow.Syntax"), a.ds.describe("DataWindow.Syntax"));
    // and the two go their own ways after it
    const QString source = a.ds.dumpState();
    c.setItem(1, "name", "copy");
    EXPECT_EQ(c.getItemString(1, "name"), QStringLiteral("copy"));
    c.deleteRow(2);
    c.filter();
    c.sort();
    EXPECT_EQ(a.ds.dumpState(), source);
    DataStore empty;
    EXPECT_EQ(c.setFullState(empty), -1);

    // a damaged blob changes nothing
    const QString before = b.dumpState();
    EXPECT_EQ(b.setFullState(blob.left(blob.size() / 2)), -1);
    EXPECT_EQ(b.setFullState(QByteArray("junk")), -1);
    EXPECT_EQ(b.dumpState(), before);
}

// A copy made straight from another DataWindow shares the rows' storage
// with it, and a write on either side afterwards, to a row of any buffer,
// shows on that side alone.
TEST(DataState, FullStateCopySharesRowsUntilOneSideWrites)
{
    // Source: A B C D E with C filtered out, B deleted, D's name changed.
    auto prepare = [](Store &s) {
        s.load(letters(QStringLiteral("ABCDE")));
        s.ds.setItem(4, "name", "changed");
        s.ds.deleteRow(2);   // B
        s.ds.setFilter("code <> 'C'");
        s.ds.filter();       // primary A D E, filter C, delete B
    };
    // The originals of every row of every buffer, beside what dumpState shows.
    auto state = [](DataStore &ds) {
        QString out = ds.dumpState();
        for (DWBuffer b : {DWBuffer::Primary, DWBuffer::Filter, DWBuffer::Delete}) {
            const long n = b == DWBuffer::Primary ? ds.rowCount() : b == DWBuffer::Filter ? ds.filteredCount() : ds.deletedCount();
            for (long r = 1; r <= n; ++r)
                out += ds.getItemString(r, "name", b, true) + u'|';
        }
        return out;
    };
    // Writes to one row of a buffer: its value (the row brought to the
    // primary buffer, changed and put back where it was) or its status.
    struct Write {
        const char *what;
        std::function<void(DataStore &)> write;
        std::function<void(DataStore &)> check;   // on the side written
    };
    const std::vector<Write> writes = {
        {"primary value", [](DataStore &ds) { ds.setItem(1, "name", "W"); },
         [](DataStore &ds) { EXPECT_EQ(ds.getItemString(1, "name"), QStringLiteral("W")); }},
        {"primary value of a changed row", [](DataStore &ds) { ds.setItem(2, "name", "W"); },
         [](DataStore &ds) {
             EXPECT_EQ(ds.getItemString(2, "name"), QStringLiteral("W"));
             EXPECT_EQ(ds.getItemString(2, "name", DWBuffer::Primary, true), QStringLiteral("nD"));
         }},
        {"primary status", [](DataStore &ds) { ds.setItemStatus(2, 0, DWBuffer::Primary, DWItemStatus::NotModified); },
         [](DataStore &ds) { EXPECT_EQ(ds.getItemStatus(2, 0), DWItemStatus::NotModified); }},
        {"filter value",
         [](DataStore &ds) {
             ds.setFilter("");
             ds.filter();
             ds.setItem(2, "name", "W");   // C, between A and D
             ds.setFilter("code <> 'C'");
             ds.filter();
         },
         [](DataStore &ds) {
             EXPECT_EQ(ds.getItemString(1, "name", DWBuffer::Filter), QStringLiteral("W"));
             EXPECT_EQ(ds.getItemStatus(1, "name", DWBuffer::Filter), DWItemStatus::DataModified);
         }},
        {"filter status", [](DataStore &ds) { ds.setItemStatus(1, "name", DWBuffer::Filter, DWItemStatus::DataModified); },
         [](DataStore &ds) { EXPECT_EQ(ds.getItemStatus(1, 0, DWBuffer::Filter), DWItemStatus::DataModified); }},
        {"delete value",
         [](DataStore &ds) {
             ASSERT_EQ(ds.rowsMove(1, 1, DWBuffer::Delete, &ds, 1, DWBuffer::Primary), 1);
             ds.setItem(1, "name", "W");
             ds.deleteRow(1);
         },
         [](DataStore &ds) {
             EXPECT_EQ(ds.getItemString(1, "name", DWBuffer::Delete), QStringLiteral("W"));
             EXPECT_EQ(ds.getItemString(1, "name", DWBuffer::Delete, true), QStringLiteral("nB"));
         }},
        {"delete status", [](DataStore &ds) { ds.setItemStatus(1, "name", DWBuffer::Delete, DWItemStatus::DataModified); },
         [](DataStore &ds) { EXPECT_EQ(ds.getItemStatus(1, "name", DWBuffer::Delete), DWItemStatus::DataModified); }},
        {"sort and filter", [](DataStore &ds) {
             ds.setSort("code D");
             ds.sort();
             ds.setFilter("code <> 'A'");
             ds.filter();
         },
         [](DataStore &ds) { EXPECT_EQ(ds.getItemString(1, "code"), QStringLiteral("E")); }},
    };
    for (const Write &w : writes) {
        for (bool onCopy : {true, false}) {
            SCOPED_TRACE(std::string(w.what) + (onCopy ? " on the copy" : " on the source"));
            Store source;
            prepare(source);
            DataStore copy;
            ASSERT_EQ(copy.setFullState(source.ds), 1);
            ASSERT_EQ(state(copy), state(source.ds));
            // the copy's rows are the source's until written
            const void *shared = copy.exprContext().valuesOf(1);
            ASSERT_NE(shared, nullptr);
            EXPECT_EQ(shared, source.ds.exprContext().valuesOf(1));

            DataStore &written = onCopy ? copy : source.ds;
            DataStore &other = onCopy ? source.ds : copy;
            const QString otherBefore = state(other);
            w.write(written);
            w.check(written);
            EXPECT_EQ(state(other), otherBefore);
            EXPECT_NE(state(written), otherBefore);
            // and the other side can still change its own rows
            other.setItem(1, "born", QDate(2010, 1, 1));
            EXPECT_EQ(other.getItemDate(1, "born"), QDate(2010, 1, 1));
            EXPECT_NE(written.getItemDate(1, "born"), QDate(2010, 1, 1));
        }
    }
}
