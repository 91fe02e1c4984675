// Items of many rows at once (setColumnsItems, getColumnsItems) against
// setting and reading each item alone, and what a changed item keeps of its
// retrieved value.
#include "runtime/dw/dwbase_test_support.h"

#include <atomic>
#include <vector>

using namespace dwtest;

// Items that are null set to null (a new class cleared before its first
// division) are changed, so that a save writes them, and still hold what
// was retrieved: their original is that null, also after a later change.
TEST(DataItems, ANullItemSetToNullIsChangedAndKeepsItsRetrievedValue)
{
    for (const bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "setColumnsItems" : "setItem");
        Store s;
        s.load(QStringLiteral("A\tna\t1\t\t\nB\tnb\t0\t2.5\t\n"));
        const QVariant none = s.ds.getItem(1, "score");
        ASSERT_TRUE(rt::isNull(none));
        if (bulk) {
            ASSERT_EQ(s.ds.setColumnsItems({"score"}, 2, [&](long, int) { return none; }), 1);
        } else {
            for (long r = 1; r <= 2; ++r)
                ASSERT_EQ(s.ds.setItem(r, "score", none), 1);
        }
        for (long r = 1; r <= 2; ++r) {
            EXPECT_EQ(s.ds.getItemStatus(r, "score"), DWItemStatus::DataModified) << r;
            EXPECT_TRUE(rt::isNull(s.ds.getItem(r, "score"))) << r;
        }
        EXPECT_EQ(s.ds.modifiedCount(), 2);
        EXPECT_TRUE(rt::isNull(s.ds.getItem(1, "score", DWBuffer::Primary, true)));
        EXPECT_EQ(s.ds.getItem(2, "score", DWBuffer::Primary, true).toDouble(), 2.5);
        ASSERT_EQ(s.ds.setItem(1, "score", 3.5), 1);
        EXPECT_EQ(s.ds.getItem(1, "score").toDouble(), 3.5);
        EXPECT_TRUE(rt::isNull(s.ds.getItem(1, "score", DWBuffer::Primary, true)));
        ASSERT_EQ(s.ds.setItem(2, "score", 4.5), 1);
        EXPECT_EQ(s.ds.getItem(2, "score", DWBuffer::Primary, true).toDouble(), 2.5);
    }
}

TEST(DataItems, SetColumnsItemsEqualsSettingEachItem)
{
    // Many rows, so that the rows are written in the order of their memory
    // rather than their numbers once a sort has moved them.
    QString tsv;
    for (int i = 0; i < 1500; ++i)
        tsv += QStringLiteral("C%1\tn%2\t%3\t%4\t\n").arg(i).arg(i % 7).arg(i % 2).arg(i % 97);
    const QVariant null;
    struct Case {
        const char *what;
        const char *sort;     // before writing; "" none
        const char *filter;   // before writing; "" none
        long inserted;        // new rows inserted at the top first
        std::vector<rt::DWColumn> cols;
        long rows;
        int result;
    };
    const std::vector<Case> cases{
        {"retrieved rows after a sort", "score D, code A", "", 0, {"sex", "name", "score"}, 1500, 1},
        {"the first rows only, new rows among them", "", "", 3, {"score", "sex"}, 20, 1},
        {"rows a filter leaves", "code D", "sex = 1", 0, {"name", "score"}, 750, 1},
        {"a column named twice: the last value stays, the retrieved one is kept", "score D", "", 0, {"sex", "score", "sex"}, 1500, 1},
        {"a value that does not convert changes nothing", "score A", "", 0, {"sex", "score"}, 1500, -1},
        {"a column the list does not have", "", "", 0, {"sex", "nosuch"}, 10, -1},
        {"more rows than the list has", "", "", 0, {"sex"}, 1501, -1},
    };
    // The value of row i (0-based) and the k-th column.
    auto value = [&](const Case &c, long i, int k) -> QVariant {
        if (c.result < 0 && i == c.rows - 1 && k == 1)
            return QStringLiteral("not a number");
        switch ((i + k) % 4) {
        case 0: return null;
        case 1: return QVariant::fromValue<qlonglong>(i % 2);
        case 2: return QString::number(i % 50);
        default: return QVariant(double(i) / 4);
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store each, all;
        for (Store *s : {&each, &all}) {
            s->load(tsv);
            for (long i = 0; i < c.inserted; ++i)
                s->ds.insertRow(1);
            if (*c.sort) {
                ASSERT_EQ(s->ds.setSort(QString::fromUtf8(c.sort)), 1);
                ASSERT_EQ(s->ds.sort(), 1);
            }
            if (*c.filter) {
                ASSERT_EQ(s->ds.setFilter(QString::fromUtf8(c.filter)), 1);
                ASSERT_EQ(s->ds.filter(), 1);
            }
        }
        const QString before = each.ds.dumpState();
        if (c.result > 0) {
            for (long i = 0; i < c.rows; ++i)
                for (size_t k = 0; k < c.cols.size(); ++k)
                    ASSERT_EQ(each.ds.setItem(i + 1, c.cols[k], value(c, i, int(k))), 1);
        }
        EXPECT_EQ(all.ds.setColumnsItems(c.cols, c.rows, [&](long i, int k) { return value(c, i, k); }), c.result);
        EXPECT_EQ(all.ds.dumpState(), c.result > 0 ? each.ds.dumpState() : before);
        EXPECT_EQ(all.ds.modifiedCount(), each.ds.modifiedCount());
        for (long r = 1; r <= each.ds.rowCount(); ++r)
            for (int col = 1; col <= each.ds.columnCount(); ++col)
                ASSERT_EQ(all.ds.getItem(r, col, DWBuffer::Primary, true), each.ds.getItem(r, col, DWBuffer::Primary, true))
                    << "original of row " << r << " column " << col;
        // the bulk reader answers what GetItem answers, row by row
        std::vector<std::vector<QVariant>> read(2);
        EXPECT_EQ(all.ds.getColumnsItems({"code", "sex"}, [&](long i, int k, const QVariant &v) {
            EXPECT_EQ(i, long(read[size_t(k)].size()));
            read[size_t(k)].push_back(v);
        }), 1);
        ASSERT_EQ(long(read[0].size()), all.ds.rowCount());
        for (long r = 1; r <= all.ds.rowCount(); ++r) {
            EXPECT_EQ(read[0][size_t(r - 1)], all.ds.getItem(r, "code"));
            EXPECT_EQ(read[1][size_t(r - 1)], all.ds.getItem(r, "sex"));
        }
        // and in the order the rows lie in memory, each row once
        std::vector<std::vector<QVariant>> anyOrder(2, std::vector<QVariant>(size_t(all.ds.rowCount())));
        std::vector<int> seen(size_t(all.ds.rowCount()), 0);
        EXPECT_EQ(all.ds.getColumnsItems({"code", "sex"}, [&](long i, int k, const QVariant &v) {
            anyOrder[size_t(k)][size_t(i)] = v;
            seen[size_t(i)] += k == 0 ? 1 : 0;
        }, true), 1);
        EXPECT_EQ(anyOrder, read);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), all.ds.rowCount());
        EXPECT_EQ(all.ds.getColumnsItems({"code", "nosuch"}, [](long, int, const QVariant &) { FAIL(); }), -1);
    }
}

TEST(DataItems, SetColumnsItemsOnManyRowsWritesThemInPartsAsEachItemAlone)
{
    // Enough rows for the write to go in parts on several threads.
    QString tsv;
    for (int i = 0; i < 70000; ++i)
        tsv += QStringLiteral("C%1\tn%2\t%3\t%4\t\n").arg(i).arg(i % 13).arg(i % 2).arg(i % 89);
    Store each, all;
    for (Store *s : {&each, &all}) {
        s->load(tsv);
        ASSERT_EQ(s->ds.setSort(QStringLiteral("score D, code A")), 1);
        ASSERT_EQ(s->ds.sort(), 1);
    }
    const std::vector<rt::DWColumn> cols{"name", "score", "sex"};
    auto value = [](long i, int k) -> QVariant {
        switch (k) {
        case 0: return QStringLiteral("m%1").arg(i % 7);
        case 1: return i % 5 == 0 ? QVariant() : QVariant(double(i) / 2);
        default: return QVariant::fromValue<qlonglong>((i / 3) % 2);
        }
    };
    for (long i = 0; i < each.ds.rowCount(); ++i)
        for (size_t k = 0; k < cols.size(); ++k)
            ASSERT_EQ(each.ds.setItem(i + 1, cols[k], value(i, int(k))), 1);
    // The values are made in parts too: one that does not convert, in one
    // part, changes nothing in any.
    const QString untouched = all.ds.dumpState();
    EXPECT_EQ(all.ds.setColumnsItems(cols, all.ds.rowCount(), [&](long i, int k) {
        return i == 52000 && k == 1 ? QVariant(QStringLiteral("not a number")) : value(i, k);
    }), -1);
    EXPECT_EQ(all.ds.dumpState(), untouched);
    EXPECT_EQ(all.ds.setColumnsItems(cols, all.ds.rowCount(), value), 1);
    EXPECT_EQ(all.ds.modifiedCount(), 70000);
    EXPECT_EQ(all.ds.dumpState(), each.ds.dumpState());
    for (long r = 1; r <= each.ds.rowCount(); ++r)
        for (int col = 1; col <= each.ds.columnCount(); ++col)
            ASSERT_EQ(all.ds.getItem(r, col, DWBuffer::Primary, true), each.ds.getItem(r, col, DWBuffer::Primary, true))
                << "original of row " << r << " column " << col;
    // Read back in the order of memory, in parts on several threads: each
    // row once, with what GetItem answers.
    std::vector<QVariant> names(70000), sexes(70000);
    std::vector<std::atomic<int>> seen(70000);
    EXPECT_EQ(all.ds.getColumnsItems({"name", "sex"}, [&](long i, int k, const QVariant &v) {
        (k == 0 ? names : sexes)[size_t(i)] = v;
        seen[size_t(i)] += k == 0 ? 1 : 0;
    }, true), 1);
    for (long r = 1; r <= all.ds.rowCount(); ++r) {
        ASSERT_EQ(seen[size_t(r - 1)].load(), 1) << "row " << r;
        ASSERT_EQ(names[size_t(r - 1)], all.ds.getItem(r, "name")) << "row " << r;
        ASSERT_EQ(sexes[size_t(r - 1)], all.ds.getItem(r, "sex")) << "row " << r;
    }
}
