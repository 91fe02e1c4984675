#include "runtime/dw/data/rowstore.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace rt::dw;

// What a retrieved row's changes keep of its retrieved values: the changed
// items only, each once, however wide the row and however often it changes,
// so that writing a few columns of 100,000 wide rows (the division's groups
// and classes) keeps three values a row, not a row's worth.
TEST(RowStore, ARowsChangesKeepTheRetrievedValueOfEachChangedItemOnce)
{
    constexpr int kWide = 40, kRows = 300;
    RowStore store;
    std::vector<DataColumn> cols;
    for (int c = 0; c < kWide; ++c)
        cols.push_back({QStringLiteral("c%1").arg(c), c % 2 ? ColType{ColKind::Long, 0} : ColType{ColKind::Char, 0}, QVariant()});
    store.setColumns(cols);
    auto retrieved = [&](int i) {
        std::vector<QVariant> v;
        for (int c = 0; c < kWide; ++c)
            v.push_back(c % 2 ? QVariant(qlonglong(i * 100 + c)) : QVariant(QStringLiteral("值%1-%2").arg(i).arg(c)));
        v[3] = QVariant(QMetaType::fromType<qlonglong>());   // a null, as a new class's group
        return v;
    };
    for (int i = 0; i < kRows; ++i)
        store.append(RowStore::newRow(retrieved(i), RowStatus::NotModified));
    struct Write {
        std::vector<int> cols;
        bool nulls;              // the null of each column's type
        std::vector<int> kept;   // the columns kept after it
    };
    const std::vector<Write> writes{
        {{3}, true, {}},                 // a null set to null: nothing to keep
        {{0, 3, 5}, false, {0, 3, 5}},   // the first change
        {{5, 0}, false, {0, 3, 5}},      // again: nothing more
        {{7, 7, 8}, false, {0, 3, 5, 7, 8}},
    };
    for (const Write &w : writes) {
        for (int i = 0; i < kRows; ++i) {
            std::vector<QVariant> values;
            for (int c : w.cols)
                values.push_back(w.nulls ? cols[size_t(c)].type.nullValue()
                                 : c % 2  ? QVariant(qlonglong(-i - c))
                                          : QVariant(QStringLiteral("新%1").arg(i)));
            store.setValues(store.row(Buf::Primary, i), w.cols.data(), values.data(), values.size());
        }
        size_t keptTotal = 0;
        for (int i = 0; i < kRows; ++i) {
            const Row *r = store.row(Buf::Primary, i);
            keptTotal += r->original.size();
            const std::vector<QVariant> was = retrieved(i);
            for (int c = 0; c < kWide; ++c) {
                const bool kept = std::find(w.kept.begin(), w.kept.end(), c) != w.kept.end();
                ASSERT_EQ(r->original.has(c), kept) << "row " << i << " column " << c;
                ASSERT_EQ(r->originalValue(c), was[size_t(c)]) << "row " << i << " column " << c;
            }
        }
        EXPECT_EQ(keptTotal, kRows * w.kept.size()) << "values kept after writing " << w.cols.size() << " columns";
    }
}
