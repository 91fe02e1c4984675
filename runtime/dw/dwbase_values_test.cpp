// Values a list reads exactly as the database holds them, on both engines:
// texts that begin with a byte-order mark (U+FEFF), written by the engine's
// own client, read, exported and saved back unchanged; whole numbers of a
// BIGINT column around ±2^31 and ±2^63.
#include "runtime/dw/datastore.h"

#include "runtime/core/value.h"
#include "runtime/sql/program_run_test_support.h"
#include "runtime/sql/sql_test_support.h"
#include "runtime/sql/transaction.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using rt::DataStore;

namespace {

// The fixture reaches the database from outside the runtime: the engine's own client writes the
// tables and reads them back, with the DataStore in between. A change the runtime made alike on
// writing and on reading would cancel out if it checked itself; here it shows.
class ValuesTest : public rt::test::EngineTest {
protected:
    // Runs `sql` with the engine's own client on this test's database:
    // sqlite3, or psql. Answers its output, lines trimmed.
    QStringList client(const QString &sql)
    {
        rt::test::ProgramRun p;
        if (isPg()) {
            rt::test::PgServer server;
            QString reason;
            // The reason is handed back as the only line of output, so a caller that compares the
            // result shows it in its failure message.
            if (!rt::test::testPgServer(server, reason))
                return {reason};
            // psql is kept to bare values: no start-up file, no notices, no headings or alignment.
            // ON_ERROR_STOP makes a failed statement end in a failing exit, which the check below
            // relies on.
            p = rt::test::runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-tA"), QStringLiteral("-v"),
                                                              QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), server.host, QStringLiteral("-p"),
                                                              QString::number(server.port), QStringLiteral("-U"), server.user, QStringLiteral("-d"),
                                                              db->name(), QStringLiteral("-c"), sql});
        } else {
            p = rt::test::runProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db->name(), sql});
        }
        // A non-fatal failure is recorded, since a fatal assertion cannot stand in a function that
        // returns a value. When the program did not start there is no output of its own to show,
        // so the run's error text is taken instead.
        if (!p.ok()) {
            ADD_FAILURE() << "the client failed: " << sql.toStdString() << ": " << (p.started ? p.errorOutput.toStdString() : p.error.toStdString());
            return {};
        }
        // Skipping empty parts drops the end after the last newline, but also the line of an empty
        // or NULL value. A query whose rows are matched by position must therefore give some text
        // for each row.
        return QString::fromUtf8(p.output).split(u'\n', Qt::SkipEmptyParts);
    }
    // The UTF-8 of a text column in hexadecimal, as the client reads it.
    QStringList hexOf(const QString &column, const QString &table)
    {
        // Text is compared as hex because QString::fromUtf8 drops a mark at the very start of its
        // input, which would hide the thing under test. Both forms give upper-case digits: U+FEFF
        // comes out as EFBBBF.
        const QString hex = isPg() ? QStringLiteral("upper(encode(convert_to(%1, 'UTF8'), 'hex'))").arg(column)
                                   : QStringLiteral("hex(%1)").arg(column);
        return client(QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(hex, table));
    }
};
VRT_ON_BOTH_ENGINES(ValuesTest);

QString hexUtf8(const QString &s) { return QString::fromLatin1(s.toUtf8().toHex().toUpper()); }

} // namespace

// The client writes the texts, and the DataStore reads, exports and updates them. The client then
// reads the table again, so each step is held against the same expected hex.
TEST_P(ValuesTest, TextsBeginningWithAByteOrderMarkAreReadExportedAndSavedBackWhole)
{
    const QChar bom(0xFEFF);
    // The cases are a mark before text, a mark alone, two marks (dropping one would still leave
    // one), a mark at the end, and no mark at all. Their order is that of the ids 1 to 5 inserted
    // below.
    const QString texts[] = {bom + QStringLiteral("学生"), QString(bom), QString(bom) + bom + QStringLiteral("x"),
                             QStringLiteral("a") + bom, QStringLiteral("普通")};
    // (the client writes U+FEFF by its number)
    const QString chr = isPg() ? QStringLiteral("chr(65279)") : QStringLiteral("char(65279)");
    client(QStringLiteral("CREATE TABLE bom (id INTEGER PRIMARY KEY, t VARCHAR(40), n INTEGER); "
                          "INSERT INTO bom VALUES (1, %1 || '学生', 0), (2, %1, 0), (3, %1 || %1 || 'x', 0), (4, 'a' || %1, 0), (5, '普通', 0)")
               .arg(chr));
    QStringList expected;
    for (const QString &t : texts)
        expected << hexUtf8(t);
    // This settles that the client stored the marks as meant, so a later mismatch comes from the
    // DataStore's side.
    ASSERT_EQ(hexOf(QStringLiteral("t"), QStringLiteral("bom")), expected);

    DataStore ds;
    // every retrieved value in the WHERE of its update: a text read short
    // would find no row
    ASSERT_EQ(ds.create(QStringLiteral(R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname="bom.id" )
 column=(type=char(40) update=yes updatewhereclause=yes name=t dbname="bom.t" )
 column=(type=long update=yes updatewhereclause=yes name=n dbname="bom.n" )
 retrieve="SELECT bom.id, bom.t, bom.n FROM bom" update="bom" updatewhere=1 sort="id A" )
column(band=detail id=1 name=id x="0" y="0" height="64" width="100" )
column(band=detail id=2 name=t x="100" y="0" height="64" width="400" )
column(band=detail id=3 name=n x="500" y="0" height="64" width="100" )
)")),
              1);
    ds.setTransObject(&tr());
    ASSERT_EQ(ds.retrieve(), 5);
    // Rows count from 1 and the expected list from 0, hence r - 1.
    for (long r = 1; r <= 5; ++r)
        EXPECT_EQ(hexUtf8(ds.getItemString(r, "t")), expected[r - 1]) << r;

    // the export: UTF-8 with its own mark first, then the texts as read
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bom.txt"));
    ASSERT_EQ(ds.saveAs(file, rt::SaveAsType::Text, false), 1);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Only the file's own three-byte mark is cut off. What remains starts with the id of row 1,
    // not with that row's text, so fromUtf8 has no leading mark to drop and the text's own mark
    // survives the decoding.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // This has to be fatal, because the loop below indexes five lines.
    ASSERT_EQ(lines.size(), 5);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(hexUtf8(lines[r].section(u'\t', 1, 1)), expected[r]) << r;

    // saved back: another column changed, and a new row given a text read
    for (long r = 1; r <= 5; ++r)
        ds.setItem(r, "n", 1);
    // The new row's number is kept for the two setItem calls. With id 6 it sorts last in hexOf,
    // which is why its expected text, that of row 1, is appended at the end.
    const long added = ds.insertRow(0);
    ds.setItem(added, "id", 6);
    ds.setItem(added, "t", ds.getItemString(1, "t"));
    ASSERT_EQ(ds.update(), 1) << tr().SQLErrText.toStdString();
    ASSERT_EQ(tr().commit(), 0);
    expected << expected[0];
    EXPECT_EQ(hexOf(QStringLiteral("t"), QStringLiteral("bom")), expected);
    // Each of the five old rows went from 0 to 1, and the new row was given no n. An update that
    // missed its row would leave a 0 there and make the sum 4.
    EXPECT_EQ(client(QStringLiteral("SELECT sum(n) FROM bom")), QStringList{QStringLiteral("5")});
}

TEST_P(ValuesTest, BigintValuesAreReadAsTheColumnHoldsThem)
{
    // The values sit on both sides of each limit. 4294967296 has only zeros in its low 32 bits, so
    // cutting it to 32 bits would read 0. The largest value and the one below it become the same
    // number as a double, so a detour through double shows too.
    const qlonglong values[] = {2147483647LL,
                                2147483648LL,
                                -2147483648LL,
                                -2147483649LL,
                                4294967296LL,
                                std::numeric_limits<qlonglong>::max(),
                                std::numeric_limits<qlonglong>::max() - 1,
                                std::numeric_limits<qlonglong>::min(),
                                std::numeric_limits<qlonglong>::min() + 1,
                                0,
                                -1};
    QString rows;
    int id = 0;
    // The rows become "(1, 2147483647), (2, 2147483648)" and so on, with the separator left out
    // before the first. id ends as the number of rows, which the checks below use.
    for (qlonglong v : values)
        rows += QStringLiteral("%1(%2, %3)").arg(rows.isEmpty() ? "" : ", ").arg(++id).arg(v);
    rows += QStringLiteral(", (%1, NULL)").arg(++id);
    client(QStringLiteral("CREATE TABLE big (id INTEGER PRIMARY KEY, v BIGINT); INSERT INTO big VALUES ") + rows);

    DataStore ds;
    ASSERT_EQ(ds.create(QStringLiteral(R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname="big.id" )
 column=(type=long update=yes updatewhereclause=yes name=v dbname="big.v" )
 retrieve="SELECT big.id, big.v FROM big" update="big" updatewhere=1 sort="id A" )
)")),
              1);
    ds.setTransObject(&tr());
    ASSERT_EQ(ds.retrieve(), id);
    // The last row holds the NULL and has no entry in values, so the loop stops before it.
    for (long r = 1; r < id; ++r) {
        const QVariant v = ds.getItem(r, "v");
        // Null is ruled out first, because toLongLong() of a null gives 0, and 0 is one of the
        // values.
        ASSERT_FALSE(rt::isNull(v)) << values[r - 1];
        EXPECT_EQ(v.toLongLong(), values[r - 1]);
    }
    EXPECT_TRUE(rt::isNull(ds.getItem(id, "v")));
    // and stored back as read: each row is found by its values
    for (long r = 1; r <= id; ++r)
        ds.setItem(r, "id", r + 100);
    // The ids move from 1..12 to 101..112, so no new key meets an old one while the rows are
    // updated one by one, and ORDER BY id still gives the order of values.
    ASSERT_EQ(ds.update(), 1) << tr().SQLErrText.toStdString();
    ASSERT_EQ(tr().commit(), 0);
    QStringList expected;
    for (qlonglong v : values)
        expected << QString::number(v);
    expected << QStringLiteral("null");
    // NULL is turned into the word null because client() drops empty lines and the list would come
    // out one short. Joining both sides makes a failure print them whole.
    EXPECT_EQ(client(QStringLiteral("SELECT coalesce(CAST(v AS TEXT), 'null') FROM big ORDER BY id")).join(u'|'), expected.join(u'|'));
}
