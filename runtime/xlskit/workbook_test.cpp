// The workbook writer read back by xlrd: cell types and values, Chinese
// text, formats, fonts, borders, merged ranges and widths; the shared
// string table past one record; a stream large enough for the allocation
// table's extension sectors, over two sheets.
#include "runtime/xlskit/biff.h"
#include "runtime/xlskit/sharedstrings.h"
#include "runtime/xlskit/workbook.h"
#include "runtime/xlskit/xlrd_test_support.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace rt::xls;
using rt::xls::test::cellOf;
using rt::xls::test::readWithXlrd;

namespace {

// Returns the path even when opening or saving failed. The expectations here are non-fatal, so the
// caller goes on and the reader's "error" entry then stops the test.
QString saveTo(Workbook &wb, const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_TRUE(wb.save(f)) << wb.error().toStdString();
    // The reader is another process, so buffered bytes must reach the disk before the path is
    // handed out.
    f.close();
    return path;
}

// A book without "sheets" gives an empty array, which is why the tests look for "error" before
// they index into it.
QJsonArray sheets(const QJsonObject &book) { return book.value(QStringLiteral("sheets")).toArray(); }

} // namespace

// Writes a small sheet with gaps in it, then checks three layers of what was read back: the
// sheet's extent and merges, the cells' types and values, and the formats reached through each
// cell's XF index.
TEST(Workbook, CellsComeBackWithTheirTypesFormatsFontsAndMerges)
{
    QTemporaryDir dir;
    Workbook wb;
    ASSERT_TRUE(wb.open());
    // The height is in 1/20 point, so 400 is 20 points and the 180 of the next font is 9.
    const int title = wb.font({QStringLiteral("楷体_GB2312"), 400, true});
    const int body = wb.font({QStringLiteral("宋体"), 180});
    const int xfTitle = wb.cellFormat({title, QString(), HAlign::Center});
    const int xfText = wb.cellFormat({body, QString(), HAlign::Left, VAlign::Center, false, Left | Right | Top | Bottom});
    const int xfScore = wb.cellFormat({body, QStringLiteral("0.0"), HAlign::Right});
    const int xfDate = wb.cellFormat({body, QStringLiteral("yyyy年mm月dd日"), HAlign::Right});
    ASSERT_EQ(wb.cellFormat({body, QStringLiteral("0.0"), HAlign::Right}), xfScore) << "equal formats share one XF";

    Sheet &s = wb.addSheet(QStringLiteral("Sheet1"));
    // Widths are in 1/256 of a character: 2560 is 10 characters, 1024 is 4. Column 1 is left at
    // the default.
    s.setColumnWidth(0, 2560);
    s.setColumnWidth(2, 1024);
    s.beginRow(0, 600, true);
    s.text(0, QStringLiteral("分 班 结 果 分 析"), xfTitle);
    // Both corners are inclusive here, given as row and column pairs. The reader answers first
    // row, end row, first column, end column with exclusive ends, so 0, 0, 0, 3 returns as 0, 1,
    // 0, 4.
    s.merge(0, 0, 0, 3);
    // Starting row 2 also finishes row 0, which had no endRow(). Row 1 is skipped and must read
    // back as an empty row.
    s.beginRow(2);
    s.text(0, QStringLiteral("张三"), xfText);
    s.number(1, 87.5, xfScore);
    s.blank(2, xfText);
    // A date is stored as a plain number, 46266 for this day. The reader reports type 3 because of
    // the cell's number format, so the format has to survive for the type to match.
    s.number(3, Workbook::serial(QDate(2026, 9, 1)), xfDate);
    s.beginRow(3);
    s.text(0, QStringLiteral("O'Brien \"x\" <b>&"), xfText);
    s.number(1, -0.25, xfScore);
    // Column 2 is passed over without a blank(), so it reads back as type 0, while the formatted
    // blank in row 2 is type 6.
    s.number(3, 1234567.0, xfScore);
    s.endRow();

    const QJsonObject book = readWithXlrd(saveTo(wb, dir, QStringLiteral("cells.xls")));
    ASSERT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject sh = sheets(book).at(0).toObject();
    EXPECT_EQ(sh.value(QStringLiteral("name")).toString(), QStringLiteral("Sheet1"));
    // The counts are the last used index plus one: row 3 and column 3 both give 4.
    EXPECT_EQ(sh.value(QStringLiteral("nrows")).toInt(), 4);
    EXPECT_EQ(sh.value(QStringLiteral("ncols")).toInt(), 4);
    EXPECT_EQ(sh.value(QStringLiteral("merged")).toArray(), (QJsonArray{QJsonArray{0, 1, 0, 4}}));

    struct Expect {
        int r, c, type;
        QVariant value;
    } cases[] = {
        {0, 0, 1, QStringLiteral("分 班 结 果 分 析")},
        {1, 0, 0, QString()},
        {2, 0, 1, QStringLiteral("张三")},
        {2, 1, 2, 87.5},
        {2, 2, 6, QString()},
        {2, 3, 3, Workbook::serial(QDate(2026, 9, 1))},
        {3, 0, 1, QStringLiteral("O'Brien \"x\" <b>&")},
        {3, 1, 2, -0.25},
        {3, 2, 0, QString()},
        {3, 3, 2, 1234567.0},
    };
    for (const Expect &e : cases) {
        const QJsonArray cell = cellOf(book, 0, e.r, e.c);
        EXPECT_EQ(cell.at(0).toInt(), e.type) << e.r << "," << e.c;
        // Types 0 and 6 are compared by type alone; the empty strings in their table rows are
        // fillers.
        if (e.type == 1) {
            EXPECT_EQ(cell.at(1).toString(), e.value.toString()) << e.r << "," << e.c;
        } else if (e.type == 2 || e.type == 3) {
            EXPECT_DOUBLE_EQ(cell.at(1).toDouble(), e.value.toDouble()) << e.r << "," << e.c;
        }
    }

    const QJsonArray xfs = book.value(QStringLiteral("xf")).toArray();
    const QJsonArray fonts = book.value(QStringLiteral("fonts")).toArray();
    // Index chain: the third item of a cell picks its XF, and that XF's "font" picks the entry in
    // the font list. The reader's own indexes are used throughout, so the numbers returned by
    // font() and cellFormat() need not equal them.
    auto xfOf = [&](int r, int c) { return xfs.at(cellOf(book, 0, r, c).at(2).toInt()).toObject(); };
    auto fontOf = [&](int r, int c) { return fonts.at(xfOf(r, c).value(QStringLiteral("font")).toInt()).toObject(); };
    EXPECT_EQ(fontOf(0, 0).value(QStringLiteral("name")).toString(), QStringLiteral("楷体_GB2312"));
    EXPECT_EQ(fontOf(0, 0).value(QStringLiteral("height")).toInt(), 400);
    EXPECT_TRUE(fontOf(0, 0).value(QStringLiteral("bold")).toBool());
    EXPECT_EQ(fontOf(2, 0).value(QStringLiteral("name")).toString(), QStringLiteral("宋体"));
    EXPECT_FALSE(fontOf(2, 0).value(QStringLiteral("bold")).toBool());
    EXPECT_EQ(xfOf(2, 1).value(QStringLiteral("format")).toString(), QStringLiteral("0.0"));
    EXPECT_EQ(xfOf(2, 3).value(QStringLiteral("format")).toString(), QStringLiteral("yyyy年mm月dd日"));
    EXPECT_EQ(xfOf(0, 0).value(QStringLiteral("halign")).toInt(), 2);
    EXPECT_EQ(xfOf(2, 1).value(QStringLiteral("halign")).toInt(), 3);
    // The order is left, right, top, bottom, and line style 1 is a thin line.
    EXPECT_EQ(xfOf(2, 0).value(QStringLiteral("borders")).toArray(), (QJsonArray{1, 1, 1, 1}));
    EXPECT_EQ(xfOf(2, 1).value(QStringLiteral("borders")).toArray(), (QJsonArray{0, 0, 0, 0}));
    const QJsonObject widths = sh.value(QStringLiteral("widths")).toObject();
    EXPECT_EQ(widths.value(QStringLiteral("0")).toInt(), 2560);
    EXPECT_EQ(widths.value(QStringLiteral("2")).toInt(), 1024);
}

// Checks that an index never changes once given, whatever the table's growth, since cells refer to
// their text by that index.
TEST(SharedStrings, EachDistinctStringOnceWithItsFirstIndexWhileTheTableGrows)
{
    // Texts that differ only a little (and the empty one), added twice in
    // turns over several growths of the table, reserved room or none.
    for (const std::size_t reserved : {std::size_t(0), std::size_t(100), std::size_t(50000)}) {
        SharedStrings sst;
        sst.reserve(reserved);
        // The empty string goes in first and so must get index 0, like any other text.
        std::vector<QString> texts{QString()};
        for (int i = 0; i < 20000; ++i)
            texts.push_back(QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')) + (i % 3 ? QStringLiteral("号") : QString()));
        std::vector<std::uint32_t> first;
        for (const QString &t : texts)
            first.push_back(sst.add(t));
        // The second pass runs backwards, so look-ups come in another order than the insertions.
        // Testing i-- > 0 lets the unsigned counter reach 0 and stop without wrapping into the
        // body.
        for (std::size_t i = texts.size(); i-- > 0;)
            ASSERT_EQ(sst.add(texts[i]), first[i]) << reserved << " " << i;
        for (std::size_t i = 0; i < texts.size(); ++i)
            ASSERT_EQ(first[i], std::uint32_t(i)) << "indexes in the order of first use";
        EXPECT_EQ(sst.uniqueCount(), texts.size());
        // The total counts each add(), repeats included: 20,001 texts added twice make 40,002,
        // against 20,001 unique.
        EXPECT_EQ(sst.totalCount(), 2 * texts.size());
    }
}

// Looks at the raw records first, then sends similar long strings through a saved workbook, as a
// cut in the wrong place would show up as damaged text.
TEST(SharedStrings, TheTableGoesOnInContinueRecordsAndStringsSurviveTheCut)
{
    // Records: SST first, CONTINUE after it, every body at most 8,224
    // bytes, EXTSST last.
    SharedStrings sst;
    for (int i = 0; i < 3000; ++i)
        sst.add(QStringLiteral("学生%1号").arg(i));
    sst.add(QString(9000, QChar(u'汉')));   // wider than two records
    // Even at one byte per character this needs more than two record bodies.
    sst.add(QString(20000, QLatin1Char('a')));
    sst.add(QStringLiteral("学生7号"));     // a repeat
    EXPECT_EQ(sst.uniqueCount(), 3002u);
    EXPECT_EQ(sst.totalCount(), 3003u);
    const QByteArray recs = sst.records(1000);
    QList<int> types;
    int pos = 0;
    while (pos + 4 <= recs.size()) {
        // Type and length are little-endian 16-bit values. The quint8 casts keep a byte of 0x80 or
        // more from being sign-extended where char is signed; bytes 20 20 give 0x2020, or 8,224.
        const int type = quint8(recs[pos]) | quint8(recs[pos + 1]) << 8;
        const int len = quint8(recs[pos + 2]) | quint8(recs[pos + 3]) << 8;
        EXPECT_LE(len, kMaxRecordData);
        types << type;
        pos += 4 + len;
    }
    // Each step trusts the length in the header, so landing exactly on the end shows that the
    // lengths add up and no partial record trails.
    EXPECT_EQ(pos, recs.size());
    // Fatal, because first() and last() below need a list that is not empty.
    ASSERT_GE(types.size(), 8);
    EXPECT_EQ(types.first(), rec::SST);
    EXPECT_EQ(types.last(), rec::EXTSST);
    for (int i = 1; i + 1 < types.size(); ++i)
        EXPECT_EQ(types[i], rec::CONTINUE);

    // Read back through a workbook: every string, in its cell.
    QTemporaryDir dir;
    Workbook wb;
    ASSERT_TRUE(wb.open());
    const int xf = wb.cellFormat({});
    Sheet &s = wb.addSheet(QStringLiteral("名单"));
    QStringList expected;
    for (int i = 0; i < 3000; ++i)
        expected << QStringLiteral("学生%1号").arg(i);
    // The last item is one string of 5,001 characters, as + binds tighter than <<. Its é is
    // outside ASCII but still below 256.
    expected << QString(9000, QChar(u'汉')) << QString(20000, QLatin1Char('a')) << QStringLiteral("x") + QString(5000, QChar(u'é'));
    for (int i = 0; i < expected.size(); ++i) {
        // No endRow() follows the loop, so the last row is still open when save() is called and
        // must be written all the same.
        s.beginRow(i);
        s.text(0, expected[i], xf);
    }
    const QJsonObject book = readWithXlrd(saveTo(wb, dir, QStringLiteral("sst.xls")));
    ASSERT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(sheets(book).at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("名单"));
    for (int i = 0; i < expected.size(); ++i)
        ASSERT_EQ(cellOf(book, 0, i, 0).at(1).toString(), expected[i]) << "row " << i;
}

TEST(SharedStrings, TwoStringsOfOneHashAreTwoStrings)
{
    // 学生449599 and 学生612382 share their hash: the look-up compares the
    // strings, so each keeps its own index and its own cell, whichever
    // comes first, in a table of its own size or grown on the way.
    const QString a = QStringLiteral("学生449599"), b = QStringLiteral("学生612382");
    for (const bool reserved : {false, true}) {
        for (const bool aFirst : {true, false}) {
            SCOPED_TRACE(std::string(reserved ? "reserved, " : "grown, ") + (aFirst ? "学生449599 first" : "学生612382 first"));
            const QString first = aFirst ? a : b, second = aFirst ? b : a;
            SharedStrings sst;
            if (reserved)
                sst.reserve(2);
            EXPECT_EQ(sst.add(first), 0u);
            EXPECT_EQ(sst.add(second), 1u);
            // Both strings are in the table now, so a look-up that stopped at an equal hash would
            // return the wrong index for one of them.
            EXPECT_EQ(sst.add(first), 0u);
            EXPECT_EQ(sst.add(second), 1u);
            EXPECT_EQ(sst.uniqueCount(), 2u);

            QTemporaryDir dir;
            Workbook wb;
            ASSERT_TRUE(wb.open());
            const int xf = wb.cellFormat({});
            Sheet &s = wb.addSheet(QStringLiteral("名单"));
            s.beginRow(0);
            s.text(0, first, xf);
            s.text(1, second, xf);
            // The second row swaps the two texts, so a mix-up of their indexes shows in either
            // column.
            s.beginRow(1);
            s.text(0, second, xf);
            s.text(1, first, xf);
            s.endRow();
            const QJsonObject book = readWithXlrd(saveTo(wb, dir, QStringLiteral("hash.xls")));
            ASSERT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
            EXPECT_EQ(cellOf(book, 0, 0, 0).at(1).toString(), first);
            EXPECT_EQ(cellOf(book, 0, 0, 1).at(1).toString(), second);
            EXPECT_EQ(cellOf(book, 0, 1, 0).at(1).toString(), second);
            EXPECT_EQ(cellOf(book, 0, 1, 1).at(1).toString(), first);
        }
    }
}

TEST(Workbook, ALargeStreamOverTwoSheetsReadsBack)
{
    // 65,536 + 20,000 rows of six numbers: about 9 MB, more sectors than the
    // header's 109 allocation-table entries can list.
    QTemporaryDir dir;
    Workbook wb;
    ASSERT_TRUE(wb.open());
    const int xf = wb.cellFormat({0, QStringLiteral("0.00")});
    const int total = kMaxRows + 20000;
    for (int i = 0; i < total; ++i) {
        // True at i = 0 and i = 65,536, which makes sheets S1 and S2. Row numbers start again from
        // 0 on the second.
        if (i % kMaxRows == 0)
            wb.addSheet(QStringLiteral("S%1").arg(i / kMaxRows + 1));
        Sheet &s = wb.sheet(wb.sheetCount() - 1);
        s.beginRow(i % kMaxRows);
        for (int c = 0; c < 6; ++c)
            s.number(c, i + c / 10.0, xf);
    }
    const QString path = saveTo(wb, dir, QStringLiteral("large.xls"));
    // An allocation-table sector lists 128 sectors of 512 bytes, so 109 of them cover 7,143,424
    // bytes. A smaller file would not need the extension sectors.
    EXPECT_GT(QFile(path).size(), 109LL * 128 * 512);
    const QJsonObject book = readWithXlrd(path);
    ASSERT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
    ASSERT_EQ(sheets(book).size(), 2);
    EXPECT_EQ(sheets(book).at(0).toObject().value(QStringLiteral("nrows")).toInt(), kMaxRows);
    EXPECT_EQ(sheets(book).at(1).toObject().value(QStringLiteral("nrows")).toInt(), 20000);
    // The last cell of the full sheet: row 65,535, column 5, holds 65,535.5.
    EXPECT_DOUBLE_EQ(cellOf(book, 0, kMaxRows - 1, 5).at(1).toDouble(), kMaxRows - 1 + 0.5);
    // Row 19,999 of the second sheet was written at i = 65,536 + 19,999 = 85,535, which is total -
    // 1; column 3 adds 0.3.
    EXPECT_DOUBLE_EQ(cellOf(book, 1, 19999, 3).at(1).toDouble(), total - 1 + 0.3);
}
