// Rows appended to a DataWindow in one call, as InsertRow(0) and SetItem
// of each value would leave them, without a database.
#include "runtime/dw/dwbase_test_support.h"
#include "runtime/dw/newrows.h"

#include <memory>

using namespace dwtest;

// Appending rows in one call leaves the DataWindow as InsertRow(0) and a
// SetItem of each value would: values converted, one that does not convert
// leaving the new row's item, item and row statuses, ids, the current row,
// rows hidden by a filter staying where they are.
TEST(DataRows, AppendRowsEqualsInsertingRowsAndSettingEachItem)
{
    using Values = std::vector<QVariant>;
    struct Case {
        const char *what;
        const char *filter;   // after loading A and B; nullptr: an empty list
        std::vector<Values> rows;
    };
    const QVariant null;
    const std::vector<Case> cases{
        {"into an empty list", nullptr,
         {{"S1", QStringLiteral("张三"), 0, 85.456, QStringLiteral("2024-03-01"), "pw"},
          {"S2", null, null, QStringLiteral(" "), null, null}}},
        {"after retrieved rows", "", {{"S3", "x", QVariant::fromValue<qlonglong>(1), 90.0, QDate(2024, 1, 2), "y"}}},
        {"after rows a filter hides", "sex = 0", {{"S4"}, {"S5", "z"}}},
        {"values that do not convert keep the new row's", "",
         {{"S6", QStringLiteral("一二三四五"), "abc", "x", "never", QString(21, u'p')}}},
        {"no value converts", nullptr, {{QStringLiteral("一二三四五六"), QStringLiteral("长长长长长")}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store each, all;
        for (Store *s : {&each, &all}) {
            if (!c.filter)
                continue;
            s->load(letters(QStringLiteral("AB")));
            ASSERT_EQ(s->ds.setFilter(QString::fromUtf8(c.filter)), 1);
            ASSERT_EQ(s->ds.filter(), 1);
        }
        for (const Values &r : c.rows) {
            const long row = each.ds.insertRow(0);
            for (size_t i = 0; i < r.size(); ++i)
                each.ds.setItem(row, int(i) + 1, r[i]);
        }
        std::vector<Values> rows = c.rows;
        EXPECT_EQ(all.ds.appendRows(std::move(rows)), long(c.rows.size()));
        EXPECT_EQ(all.ds.dumpState(), each.ds.dumpState());
        EXPECT_EQ(all.ds.modifiedCount(), each.ds.modifiedCount());
    }
    DataStore none;
    EXPECT_EQ(none.appendRows({{"A"}}), -1);
}

// Appending rows of some columns leaves the DataWindow as InsertRow(0) and
// a SetItem of each given value into its column would, whether a row's list
// has room for every column (and becomes the row) or not; a value that
// does not convert appends nothing when the caller asks for refusals, and
// names its row and position with the row's values as given.
TEST(DataRows, AppendRowsOfSomeColumnsEqualsSettingThoseItems)
{
    using Values = std::vector<QVariant>;
    const std::vector<int> columns{4, 2, 1};   // score, name, code
    const std::vector<Values> given{{QStringLiteral("85.456"), QStringLiteral("张三"), "S1"},
                                    {QVariant(), QStringLiteral(" "), "S2"},
                                    {90, "x"},
                                    {"abc", QStringLiteral("一二三四五"), "S4", "beyond the columns"}};
    for (const bool room : {false, true}) {
        SCOPED_TRACE(room ? "lists with room for every column" : "lists of the given values");
        Store each, all;
        for (Store *s : {&each, &all})
            s->load(letters(QStringLiteral("AB")));
        for (const Values &r : given) {
            const long row = each.ds.insertRow(0);
            for (size_t k = 0; k < r.size() && k < columns.size(); ++k)
                each.ds.setItem(row, columns[k], r[k]);
        }
        std::vector<Values> rows = given;
        if (room)
            for (Values &r : rows)
                r.reserve(size_t(all.ds.columnCount()));
        EXPECT_EQ(all.ds.appendRows(std::move(rows), columns), long(given.size()));
        EXPECT_EQ(all.ds.dumpState(), each.ds.dumpState());
        EXPECT_EQ(all.ds.modifiedCount(), each.ds.modifiedCount());

        Store refusing;
        refusing.load(letters(QStringLiteral("AB")));
        const QString before = refusing.ds.dumpState();
        rows = given;
        if (room)
            for (Values &r : rows)
                r.reserve(size_t(refusing.ds.columnCount()));
        long refusedRow = 0;
        int refusedAt = 0;
        EXPECT_EQ(refusing.ds.appendRows(std::move(rows), columns, &refusedRow, &refusedAt), -1);
        EXPECT_EQ(refusedRow, 4);
        EXPECT_EQ(refusedAt, 1);
        ASSERT_EQ(rows.size(), given.size());
        EXPECT_EQ(rows[3], given[3]);
        EXPECT_EQ(refusing.ds.dumpState(), before);
    }
    DataStore none;
    EXPECT_EQ(none.appendRows({{"A"}}, {1}), -1);
}

// Many rows are converted in stretches side by side: the list ends as one
// appended row after the other would leave it, and of two refused rows in
// different stretches the first is named, with nothing appended.
TEST(DataRows, ManyRowsAppendAsOneByOneAndTheFirstRefusalIsNamed)
{
    using Values = std::vector<QVariant>;
    const std::vector<int> columns{4, 2, 1};   // score, name, code
    constexpr int kRows = 40000;
    std::vector<Values> given;
    given.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        given.push_back({QString::number(i % 1000) + QStringLiteral(".5"), QStringLiteral("名%1").arg(i % 97), QStringLiteral("S%1").arg(i % 10)});
    Store each, all;
    for (int i = 0; i < kRows; ++i) {
        const long row = each.ds.insertRow(0);
        for (size_t k = 0; k < columns.size(); ++k)
            each.ds.setItem(row, columns[k], given[size_t(i)][k]);
    }
    std::vector<Values> rows = given;
    EXPECT_EQ(all.ds.appendRows(std::move(rows), columns), kRows);
    EXPECT_EQ(all.ds.dumpState(), each.ds.dumpState());

    Store refusing;
    const QString before = refusing.ds.dumpState();
    rows = given;
    rows[33000][0] = QStringLiteral("不是数");
    rows[25001][0] = QStringLiteral("也不是");
    const Values firstRefused = rows[25001];
    long refusedRow = 0;
    int refusedAt = 0;
    EXPECT_EQ(refusing.ds.appendRows(std::move(rows), columns, &refusedRow, &refusedAt), -1);
    EXPECT_EQ(refusedRow, 25002);
    EXPECT_EQ(refusedAt, 1);
    ASSERT_EQ(rows.size(), given.size());
    EXPECT_EQ(rows[25001], firstRefused);
    EXPECT_EQ(refusing.ds.rowCount(), 0);
    EXPECT_EQ(refusing.ds.dumpState(), before);
}

// Rows made apart append only to a list of the columns they were made for
// (as many, each of the same type: the list itself or another of its
// kind). Rows made for text columns, appended to a list of other columns,
// answer -1 and change nothing there; they stay made, and the list they
// were made for still takes them.
TEST(DataRows, RowsMadeApartAppendOnlyToAListOfTheirColumns)
{
    auto list = [](const char *columns) {
        auto ds = std::make_unique<DataStore>();
        QString err;
        EXPECT_EQ(ds->create(QStringLiteral("release 8; datawindow(units=0 processing=1 ) table(%1 )").arg(QString::fromUtf8(columns)), &err), 1)
            << err.toStdString();
        return ds;
    };
    const char *texts = R"(column=(type=char(20) name=a dbname="t.a" ) column=(type=char(20) name=b dbname="t.b" ))";
    const std::unique_ptr<DataStore> made = list(texts);
    rt::NewRows rows(*made, {1, 2}, 2);
    ASSERT_TRUE(rows.ok());
    std::vector<QVariant> first{QStringLiteral("abc"), QStringLiteral("not a date")}, second{QStringLiteral("12"), QStringLiteral("2024-03-01")};
    ASSERT_EQ(rows.make(0, first), 0);
    ASSERT_EQ(rows.make(1, second), 0);
    const struct {
        const char *what;
        const char *columns;
    } others[] = {
        {"long and date", R"(column=(type=long name=n dbname="u.n" ) column=(type=date name=d dbname="u.d" ))"},
        {"text and date", R"(column=(type=char(20) name=a dbname="u.a" ) column=(type=date name=d dbname="u.d" ))"},
        {"shorter texts", R"(column=(type=char(10) name=a dbname="u.a" ) column=(type=char(10) name=b dbname="u.b" ))"},
        {"one text", R"(column=(type=char(20) name=a dbname="u.a" ))"},
        {"the texts and one more", R"(column=(type=char(20) name=a dbname="u.a" ) column=(type=char(20) name=b dbname="u.b" ) )"
                                   R"(column=(type=long name=n dbname="u.n" ))"},
    };
    for (const auto &o : others) {
        SCOPED_TRACE(o.what);
        const std::unique_ptr<DataStore> other = list(o.columns);
        ASSERT_EQ(other->insertRow(0), 1);
        other->setItem(1, 1, QStringLiteral("1"));
        const QString before = other->dumpState();
        EXPECT_EQ(other->appendRows(rows, {0, 1}), -1);
        EXPECT_EQ(other->rowCount(), 1);
        EXPECT_EQ(other->dumpState(), before);
        EXPECT_TRUE(rows.made(0) && rows.made(1));
    }
    // another list of the same columns takes them, as made
    const std::unique_ptr<DataStore> same = list(texts);
    EXPECT_EQ(same->appendRows(rows, {1, 0}), 2);
    EXPECT_EQ(same->getItemString(1, "a") + u'|' + same->getItemString(2, "b"), QStringLiteral("12|not a date"));
    EXPECT_EQ(same->getItemStatus(1, 0, DWBuffer::Primary), DWItemStatus::NewModified);
    EXPECT_FALSE(rows.made(0) || rows.made(1));
}
