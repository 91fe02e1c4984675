// The rows of a SELECT read into storage types hold exactly what the
// driver's values brought through fromDatabase() hold, on both databases:
// every kind of stored value (nulls, empty and padded texts, texts in number
// columns, numbers to round, dates and times) read into every kind of column.
#include "runtime/dw/data/rowreader.h"

#include "runtime/dw/data/rowstore.h"

#include "runtime/sql/sql_test_support.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <cmath>

using rt::dw::ColKind;
using rt::dw::ColType;
using rt::dw::RowReader;

namespace {

class RowReaderTest : public rt::test::EngineTest {
protected:
    void sql(const QString &text)
    {
        QSqlQuery q(tr().database());
        ASSERT_TRUE(q.exec(text)) << text.toStdString() << ": " << q.lastError().text().toStdString();
    }
};

QString show(const QVariant &v)
{
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()),
                                        rt::dw::storedNull(v) ? QStringLiteral("null") : v.toString());
}

bool same(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId() || rt::dw::storedNull(a) != rt::dw::storedNull(b))
        return false;
    if (rt::dw::storedNull(a))
        return true;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    if (a.typeId() == QMetaType::QString)   // empty and null texts differ
        return a.toString() == b.toString() && a.toString().isNull() == b.toString().isNull();
    return a == b;
}

} // namespace

TEST_P(RowReaderTest, EveryStoredValueReadsAsTheDriverAndTheConversionGiveIt)
{
    // Columns of each database's own kinds, and rows of values meant to reach
    // every path: the embedded database keeps whatever it is given.
    if (isPg()) {
        sql(QStringLiteral("CREATE TABLE rr (k INTEGER, i INTEGER, s SMALLINT, b BIGINT, n NUMERIC(12,2), f DOUBLE PRECISION, "
                           "r REAL, v VARCHAR(30), c CHAR(5), t TEXT, d DATE, ts TIMESTAMP, tm TIME, y BOOLEAN)"));
        const char *rows[] = {
            "1, 1, 2, 3, 85.5, 1.25, 0.1, 'abc', 'ab', '12', '2024-01-02', '2024-01-02 03:04:05', '03:04:05', true",
            "2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
            "3, -7, -32768, 9007199254740993, -2.67, 2.675, -1.5, '', '', ' 3.5 ', '1999-12-31', '2000-02-29 23:59:59.5', '00:00:00', false",
            "4, 2147483647, 0, -9223372036854775808, 9999999999.99, 'NaN', 'Infinity', '中文 ', '中', '2024-01-02', '0001-01-01', '2024-06-01 12:00:00', '23:59:59.999', NULL",
            "5, 0, 1, 0, 0, -0.0, '-Infinity', ' ', 'x', '', NULL, NULL, NULL, true",
            "6, 1, 1, 1, 1, 1, 1, 'ab😀', '文', '第一中学 No.1', NULL, NULL, NULL, NULL",
        };
        for (const char *r : rows)
            sql(QStringLiteral("INSERT INTO rr VALUES (%1)").arg(QString::fromUtf8(r)));
    } else {
        sql(QStringLiteral("CREATE TABLE rr (k INTEGER, i INTEGER, s INTEGER, b INTEGER, n NUMERIC(12,2), f DOUBLE, "
                           "r REAL, v VARCHAR(30), c CHAR(5), t TEXT, d DATE, ts TIMESTAMP, tm TIME, y BLOB)"));
        const char *rows[] = {
            "1, 1, 2, 3, 85.5, 1.25, 0.1, 'abc', 'ab', '12', '2024-01-02', '2024-01-02 03:04:05', '03:04:05', x'414243'",
            "2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
            "3, -7, '  ', 9007199254740993, -2.67, 2.675, -1.5, '', '', ' 3.5 ', '1999-12-31', '2000-02-29 23:59:59.5', '00:00:00', x''",
            "4, 2147483647, '12.5', -9223372036854775808, 9999999999.99, 'x', 1e300, '中文 ', 42, '2024-01-02', 20240102, 1.5, 'noon', '12'",
            "5, 0, 'abc', 0.0, '7', -0.0, 3, ' ', 2.5, '', '2024-13-45', '', ' ', x'e4b8ad'",
            // texts of bytes that are no valid UTF-8: a stray byte, a cut
            // character, a surrogate, an overlong slash; and valid ones
            "6, 1, CAST(x'ff41' AS TEXT), CAST(x'41e4b8' AS TEXT), CAST(x'eda080' AS TEXT), CAST(x'c0af' AS TEXT), 1, "
            "'ab😀', '文', '第一中学 No.1', NULL, NULL, NULL, NULL",
        };
        for (const char *r : rows)
            sql(QStringLiteral("INSERT INTO rr VALUES (%1)").arg(QString::fromUtf8(r)));
    }
    ASSERT_EQ(tr().commit(), 0);

    // Every stored column read as every kind of column.
    const QStringList stored = {QStringLiteral("i"), QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("n"),
                                QStringLiteral("f"), QStringLiteral("r"), QStringLiteral("v"), QStringLiteral("c"),
                                QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("ts"), QStringLiteral("tm"),
                                QStringLiteral("y")};
    const QStringList kinds = {QStringLiteral("char(10)"), QStringLiteral("long"),     QStringLiteral("ulong"),
                               QStringLiteral("decimal(1)"), QStringLiteral("decimal(2)"), QStringLiteral("number"),
                               QStringLiteral("real"),     QStringLiteral("date"),     QStringLiteral("datetime"),
                               QStringLiteral("time")};
    QStringList select;
    std::vector<ColType> types;
    for (const QString &k : kinds)
        for (const QString &c : stored) {
            select << c;
            types.push_back(ColType::fromText(k));
        }
    // one column more than the SELECT delivers: null of its kind
    types.push_back(ColType::fromText(QStringLiteral("decimal(2)")));
    const QString text = QStringLiteral("SELECT %1 FROM rr ORDER BY k").arg(select.join(u','));

    QSqlQuery expected(tr().database());
    expected.setForwardOnly(true);
    ASSERT_TRUE(expected.exec(text)) << expected.lastError().text().toStdString();
    std::vector<std::vector<QVariant>> want;
    while (expected.next()) {
        std::vector<QVariant> row;
        for (int i = 0; i < int(select.size()); ++i)
            row.push_back(rt::dw::fromDatabase(types[size_t(i)], expected.value(i)));
        row.push_back(types.back().nullValue());
        want.push_back(std::move(row));
    }
    expected.finish();
    ASSERT_EQ(want.size(), 6u);

    QSqlQuery query(tr().database());
    query.setForwardOnly(true);
    ASSERT_TRUE(tr().prepare(query, text));
    ASSERT_TRUE(tr().exec(query));
    RowReader reader(query, types);
    std::vector<QVariant> got;
    size_t row = 0;
    while (reader.next(got)) {
        ASSERT_LT(row, want.size());
        ASSERT_EQ(got.size(), types.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const QString what = i < size_t(select.size())
                                     ? QStringLiteral("row %1, %2 as %3").arg(row + 1).arg(select[qsizetype(i)], types[i].text())
                                     : QStringLiteral("row %1, the column past the SELECT").arg(row + 1);
            EXPECT_TRUE(same(got[i], want[row][i]))
                << what.toStdString() << ": " << show(got[i]).toStdString() << " != " << show(want[row][i]).toStdString();
        }
        ++row;
    }
    EXPECT_EQ(reader.error().type(), QSqlError::NoError) << reader.error().text().toStdString();
    EXPECT_EQ(row, want.size());
    EXPECT_FALSE(reader.next(got));   // stays at the end

    // The same rows read whole into a store, in stretches made on several
    // threads (one row, two rows, four and the two left, all at once).
    for (const std::size_t stretch : {std::size_t(1), std::size_t(2), std::size_t(4), std::size_t(0)}) {
        RowReader::setStretchRows(stretch);
        rt::dw::RowStore store;
        std::vector<rt::dw::DataColumn> columns;
        for (const ColType &t : types)
            columns.push_back({QStringLiteral("c%1").arg(columns.size()), t, {}});
        store.setColumns(columns);
        QSqlQuery all(tr().database());
        all.setForwardOnly(true);
        ASSERT_TRUE(tr().prepare(all, text));
        ASSERT_TRUE(tr().exec(all));
        RowReader whole(all, types);
        EXPECT_TRUE(whole.readAll(store));
        RowReader::setStretchRows(0);
        EXPECT_EQ(whole.error().type(), QSqlError::NoError) << whole.error().text().toStdString();
        ASSERT_EQ(store.count(rt::dw::Buf::Primary), long(want.size())) << "stretch " << stretch;
        for (size_t r = 0; r < want.size(); ++r) {
            const rt::dw::Row *made = store.row(rt::dw::Buf::Primary, long(r));
            EXPECT_EQ(made->status, rt::dw::RowStatus::NotModified);
            EXPECT_EQ(made->id, std::uint32_t(r + 1));
            ASSERT_EQ(made->values.size(), types.size());
            for (size_t i = 0; i < types.size(); ++i)
                EXPECT_TRUE(same(made->values[i], want[r][i]))
                    << "stretch " << stretch << ", row " << r + 1 << ", value " << i << ": " << show(made->values[i]).toStdString()
                    << " != " << show(want[r][i]).toStdString();
        }
    }
}

TEST_P(RowReaderTest, ASelectWithoutRowsReadsNone)
{
    QSqlQuery query(tr().database());
    query.setForwardOnly(true);
    ASSERT_TRUE(tr().prepare(query, QStringLiteral("SELECT bh, name FROM fb_xsxx WHERE bh < 0")));
    ASSERT_TRUE(tr().exec(query));
    RowReader reader(query, {ColType::fromText(QStringLiteral("long")), ColType::fromText(QStringLiteral("char(30)"))});
    std::vector<QVariant> got;
    EXPECT_FALSE(reader.next(got));
    EXPECT_EQ(reader.error().type(), QSqlError::NoError);
    EXPECT_TRUE(got.empty());
}

// The reader tells the database's wait when it works on rows it read (away)
// and when it turns to the database again (heard): whichever way its rows
// end, all of them read or a row failing, it ends turned to the database,
// so that what follows (the statement ended, a failure taken back) is
// waited for under the bound.
TEST_P(RowReaderTest, WhicheverWayTheRowsEndTheReaderEndsWaitingForTheDatabase)
{
    const QString series = isPg() ? QStringLiteral("SELECT g, %1 FROM generate_series(1, 9) AS g")
                                  : QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 9) "
                                                   "SELECT g, %1 FROM s");
    // the fifth row fails on the database
    const QString fails = isPg() ? QStringLiteral("10 / (g - 5)")
                                 : QStringLiteral("abs(CASE WHEN g = 5 THEN -9223372036854775807 - 1 ELSE g END)");
    const std::vector<ColType> types = {ColType::fromText(QStringLiteral("long")), ColType::fromText(QStringLiteral("long"))};
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "a row fails" : "every row read");
        RowReader::setStretchRows(2);
        rt::dw::RowStore store;
        store.setColumns({{QStringLiteral("g"), types[0], {}}, {QStringLiteral("v"), types[1], {}}});
        QSqlQuery query(tr().database());
        query.setForwardOnly(true);
        ASSERT_TRUE(tr().execQuery(query, series.arg(failing ? fails : QStringLiteral("g"))));
        QString said;
        RowReader reader(query, types);
        reader.setHeard([&] { said += u'h'; }, [&] { said += u'a'; });
        EXPECT_EQ(reader.readAll(store), !failing);
        RowReader::setStretchRows(0);
        query.finish();
        EXPECT_EQ(reader.error().type() != QSqlError::NoError, failing);
        ASSERT_FALSE(said.isEmpty());
        EXPECT_EQ(said.front(), u'h') << said.toStdString();
        EXPECT_EQ(said.back(), u'h') << said.toStdString();
        EXPECT_GE(said.count(u'a'), failing ? 1 : 4) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("aa"))) << said.toStdString();
    }
}

VRT_ON_BOTH_ENGINES(RowReaderTest);
