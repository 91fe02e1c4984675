// DataWindows as laid out, written as workbooks and read back by xlrd (and
// once by Gnumeric's ssconvert): a grid list with a code table, nulls and
// decimals; a group report with headers, trailers, summary and footer; the
// class rosters four students to a line, with merged name cells and the
// lines as borders; the result analysis; 70,000 rows over two sheets; the
// export service's cancel and failures.
#include "runtime/dw/datastore.h"
#include "runtime/dw/render/test_defs.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/color.h"
#include "runtime/ui/messagebox.h"
#include "runtime/xlskit/exportservice.h"
#include "runtime/xlskit/sheetwriter.h"
#include "runtime/xlskit/workbook.h"
#include "runtime/xlskit/xlrd_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rt::xls;
using rt::xls::test::cellOf;
using rt::xls::test::readWithXlrd;

namespace {

// Writes `ds` into `path`; the result of the writer.
ExportResult writeBook(rt::DWBase &ds, const QString &path, const ExportOptions &opt = {}, const RowProgress &progress = {})
{
    // Each call has its own workbook and writer, so no format index is carried from one export to
    // the next, even when a test exports the same DataStore several times.
    Workbook wb;
    EXPECT_TRUE(wb.open());
    SheetWriter writer(ds, opt);
    const ExportResult r = writer.write(wb, progress);
    if (r != ExportResult::Written)
        return r;
    // The file is opened only after a full export, so a cancelled or failed one leaves `path`
    // alone. Opening for writing empties an older file, which lets tests use one path again.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_TRUE(wb.save(f)) << wb.error().toStdString();
    return r;
}

QJsonObject readBack(const QString &path)
{
    // An error is reported but the book is still returned; the lookups below then yield empty
    // objects and zeros, and the comparisons of the test fail in their turn.
    const QJsonObject book = readWithXlrd(path);
    EXPECT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
    return book;
}

// An index past the last sheet gives an empty object instead of a crash, as Qt's JSON arrays
// answer undefined there.
QJsonObject sheetOf(const QJsonObject &book, int i) { return book.value(QStringLiteral("sheets")).toArray().at(i).toObject(); }

// A row of the sheet as "type:value" texts, empty cells as "".
QStringList rowOf(const QJsonObject &book, int sheet, int r)
{
    QStringList out;
    const QJsonArray row = sheetOf(book, sheet).value(QStringLiteral("cells")).toArray().at(r).toArray();
    for (const QJsonValue &v : row) {
        const QJsonArray c = v.toArray();
        // xlrd's cell types: 0 is empty, 1 text, 2 number, 3 date and 6 a blank that has only a
        // format. Empty and blank look the same here, so tests that care use cellOf().
        const int type = c.at(0).toInt();
        if (type == 0 || type == 6)
            out << QString();
        else if (type == 1)
            out << c.at(1).toString();
        else
            out << QStringLiteral("#") + QString::number(c.at(1).toDouble());
    }
    // Trailing empties are dropped so that expected rows can stop at their last filled cell. A row
    // may therefore be shorter than the sheet's column count, which is why single cells are often
    // read with value().
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

QJsonArray borders(const QJsonObject &book, int sheet, int r, int c)
{
    Q_UNUSED(sheet);
    // The third entry of a cell is an index into the book's list of formats, where the borders are
    // kept; cells of all sheets share that list.
    const int xf = cellOf(book, sheet, r, c).at(2).toInt();
    return book.value(QStringLiteral("xf")).toArray().at(xf).toObject().value(QStringLiteral("borders")).toArray();
}

QString formatOf(const QJsonObject &book, int sheet, int r, int c)
{
    // Follows the cell's format index as borders() does, to the number format as xlrd spells it.
    const int xf = cellOf(book, sheet, r, c).at(2).toInt();
    return book.value(QStringLiteral("xf")).toArray().at(xf).toObject().value(QStringLiteral("format")).toString();
}

// Returns void because ASSERT_EQ can only be used in such a function. The three rows cover both
// codes of `sex`, a missing label and a missing score, with whole and fractional scores among
// them.
void fillGrid(rt::DataStore &ds)
{
    QString err;
    ASSERT_EQ(ds.create(QString::fromUtf8(rt::dw::testdefs::kGrid), &err), 1) << err.toStdString();
    struct R {
        const char *code, *name;
        int sex;
        const char *label;
        QVariant score;
        int klass;
    } rows[] = {
        {"001", "张三", 1, "A", 87.5, 3},
        {"002", "李四", 0, "", QVariant(), 1},
        {"003", "王五", 1, "B", 100.0, 2},
    };
    for (const R &r : rows) {
        const long row = ds.insertRow(0);
        ds.setItem(row, "code", QString::fromUtf8(r.code));
        ds.setItem(row, "name", QString::fromUtf8(r.name));
        ds.setItem(row, "sex", r.sex);
        // An empty label is skipped, not stored as "", so row 2 keeps what a new row holds there.
        // The same goes for its score, which has no valid QVariant.
        if (*r.label)
            ds.setItem(row, "label", QString::fromUtf8(r.label));
        if (r.score.isValid())
            ds.setItem(row, "score", r.score.toDouble());
        ds.setItem(row, "klass", r.klass);
    }
}

} // namespace

// The plain case: one header line and three rows make 4 rows, and the six objects of a line make 6
// columns. Score is the one column read back as a number; `sex` shows its code's display, and
// `klass` comes back as the text "3".
TEST(SheetWriter, AGridListBecomesItsHeaderAndRowsWithTypedCells)
{
    QTemporaryDir dir;
    rt::DataStore ds;
    fillGrid(ds);
    const QString path = dir.filePath(QStringLiteral("grid.xls"));
    ASSERT_EQ(writeBook(ds, path), ExportResult::Written);
    const QJsonObject book = readBack(path);
    const QJsonObject sh = sheetOf(book, 0);
    EXPECT_EQ(sh.value(QStringLiteral("name")).toString(), QStringLiteral("Sheet1"));
    EXPECT_EQ(sh.value(QStringLiteral("nrows")).toInt(), 4);
    EXPECT_EQ(sh.value(QStringLiteral("ncols")).toInt(), 6);
    EXPECT_EQ(rowOf(book, 0, 0), (QStringList{"代码", "姓名", "性别", "标记", "成绩", "班级"}));
    EXPECT_EQ(rowOf(book, 0, 1), (QStringList{"001", "张三", "男", "A", "#87.5", "3"}));
    EXPECT_EQ(rowOf(book, 0, 2), (QStringList{"002", "李四", "女", "", "", "1"})) << "nulls stay empty cells";
    EXPECT_EQ(rowOf(book, 0, 3), (QStringList{"003", "王五", "男", "B", "#100", "2"}));
    EXPECT_EQ(cellOf(book, 0, 1, 4).at(0).toInt(), 2) << "a number stays a number";
    EXPECT_EQ(formatOf(book, 0, 1, 4), QStringLiteral("0.0"));
    // Type 0 and not 6: a null score in a cell with neither borders nor fill gets no record at
    // all, not even a blank.
    EXPECT_EQ(cellOf(book, 0, 2, 4).at(0).toInt(), 0);
    EXPECT_EQ(borders(book, 0, 0, 1), (QJsonArray{1, 1, 1, 1})) << "header texts with a border are boxed";
    EXPECT_EQ(borders(book, 0, 1, 1), (QJsonArray{0, 0, 0, 0}));
    // Nothing spans in this list, so writeBand() must not ask for a merge of a single cell.
    EXPECT_TRUE(sh.value(QStringLiteral("merged")).toArray().isEmpty());
    // Widths follow the objects: 320 units is 2560/256 characters.
    const QJsonObject widths = sh.value(QStringLiteral("widths")).toObject();
    // The tolerance of 80 equals 10 units, as a unit is 8 in this measure. The third column's 1536
    // stands for 192 units.
    EXPECT_NEAR(widths.value(QStringLiteral("0")).toInt(), 2560, 80);
    EXPECT_NEAR(widths.value(QStringLiteral("2")).toInt(), 1536, 80);
}

// A whole-number value shows the display of the code written as its digits,
// and only that: "01" is no code of 1.
TEST(SheetWriter, AWholeNumberShowsTheDisplayOfTheCodeWrittenAsItsDigits)
{
    QTemporaryDir dir;
    rt::DataStore ds;
    QString def = QString::fromUtf8(rt::dw::testdefs::kGrid);
    const QString codes = QString::fromUtf8("values=\"男\t1/女\t0/\"");
    // Guards the replacement: were the text not in the definition, replace() would change nothing
    // and the test would run with the old codes.
    ASSERT_TRUE(def.contains(codes));
    def.replace(codes, QString::fromUtf8("values=\"零一\t01/负二\t-2/三\t3/又三\t3/\""));
    QString err;
    ASSERT_EQ(ds.create(def, &err), 1) << err.toStdString();
    // Each value meets one case: 1 has only the code "01", which is not its digits; -2 has a code
    // with a sign; 3 has two displays; 4 has no code.
    for (int sex : {1, -2, 3, 4}) {
        const long row = ds.insertRow(0);
        ds.setItem(row, "code", QString::number(sex));
        ds.setItem(row, "sex", sex);
    }
    const QString path = dir.filePath(QStringLiteral("codes.xls"));
    ASSERT_EQ(writeBook(ds, path), ExportResult::Written);
    const QJsonObject book = readBack(path);
    QStringList shown;
    // Row 0 is the header, so the data starts at 1. Column 2 is `sex`, and value() gives an empty
    // string should the row be shorter.
    for (int r = 1; r <= 4; ++r)
        shown << rowOf(book, 0, r).value(2);
    EXPECT_EQ(shown, (QStringList{"1", "负二", "三", "4"})) << "the first display of a code wins; a value of no code shows itself";
}

// Two rows in class 1 and one in class 2 give 1 title, 2 group headers, 3 details, 2 trailers, 1
// summary and 1 footer: the 10 rows expected below.
TEST(SheetWriter, AGroupReportWritesHeadersTrailersSummaryAndFooterInBandOrder)
{
    QTemporaryDir dir;
    rt::DataStore ds;
    QString err;
    ASSERT_EQ(ds.create(QString::fromUtf8(rt::dw::testdefs::kGroupReport), &err), 1) << err.toStdString();
    for (auto [klass, name] : {std::pair{1, "甲"}, {1, "乙"}, {2, "丙"}}) {
        const long row = ds.insertRow(0);
        ds.setItem(row, "klass", klass);
        ds.setItem(row, "name", QString::fromUtf8(name));
    }
    const QString path = dir.filePath(QStringLiteral("groups.xls"));
    ASSERT_EQ(writeBook(ds, path), ExportResult::Written);
    const QJsonObject book = readBack(path);
    const QList<QStringList> expected = {
        {"分班名单"}, {"班级 1"}, {"", "甲"}, {"", "乙"}, {"", "小计 2"}, {"班级 2"}, {"", "丙"}, {"", "小计 1"}, {"", "合计 3"},
    };
    for (int r = 0; r < expected.size(); ++r)
        EXPECT_EQ(rowOf(book, 0, r), expected[r]) << "row " << r;
    // Only the start of the footer is compared, at row 9, right after the nine rows listed above.
    EXPECT_TRUE(rowOf(book, 0, 9).value(0).startsWith(QStringLiteral("第"))) << "the footer comes last";
    EXPECT_EQ(sheetOf(book, 0).value(QStringLiteral("nrows")).toInt(), 10);
    // The title and the group headers reach over both columns.
    const QJsonArray merged = sheetOf(book, 0).value(QStringLiteral("merged")).toArray();
    // xlrd gives merged ranges as first row, end row, first column, end column, with the ends not
    // included: 0, 1, 0, 2 is row 0 over columns 0 and 1.
    EXPECT_TRUE(merged.contains(QJsonArray{0, 1, 0, 2}));
    EXPECT_TRUE(merged.contains(QJsonArray{1, 2, 0, 2}));
    EXPECT_TRUE(merged.contains(QJsonArray{5, 6, 0, 2}));
    const QJsonArray fonts = book.value(QStringLiteral("fonts")).toArray();
    // Goes from the title's cell to its format and from there to its font.
    const int titleFont = book.value(QStringLiteral("xf")).toArray().at(cellOf(book, 0, 0, 0).at(2).toInt()).toObject().value(QStringLiteral("font")).toInt();
    EXPECT_EQ(fonts.at(titleFont).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("宋体"));
    // The height is in twips, so 240 is a font of 12 points.
    EXPECT_EQ(fonts.at(titleFont).toObject().value(QStringLiteral("height")).toInt(), 240);
    EXPECT_TRUE(fonts.at(titleFont).toObject().value(QStringLiteral("bold")).toBool());

    // Without group bands and summary only the header, details and footer remain.
    ExportOptions opt;
    opt.groupHeader = opt.groupTrailer = opt.summary = opt.footer = false;
    ASSERT_EQ(writeBook(ds, path, opt), ExportResult::Written);
    const QJsonObject plain = readBack(path);
    // What is left is the title and three details; the footer is switched off as well.
    EXPECT_EQ(sheetOf(plain, 0).value(QStringLiteral("nrows")).toInt(), 4);
    // The name stays in the second column although the group bands are gone.
    EXPECT_EQ(rowOf(plain, 0, 3), (QStringList{"", "丙"}));
}

// One DataStore row holds four students side by side, in name1 to name4 and sex1 to sex4. Class 1
// takes two such rows and class 2 one, so the test sees a full line, a line with one student and a
// line with two.
TEST(SheetWriter, RostersPutFourStudentsOnALineWithMergedNamesAndLinesAsBorders)
{
    QTemporaryDir dir;
    rt::DataStore ds;
    ASSERT_EQ(ds.setDataObject(QStringLiteral("dw_report_bjhmc")), 1);
    // Class 1: five students on two lines; class 2: two students.
    const QStringList names = {"赵一", "钱二", "孙三", "李四", "周五", "吴六", "郑七"};
    // Places without a student are not set at all. The sex alternates by place, so the first and
    // third are 男 and the second and fourth 女.
    auto add = [&](int klass, QStringList who) {
        const long row = ds.insertRow(0);
        ds.setItem(row, "class", klass);
        for (int i = 0; i < who.size(); ++i) {
            ds.setItem(row, QStringLiteral("name%1").arg(i + 1), who[i]);
            ds.setItem(row, QStringLiteral("sex%1").arg(i + 1), i % 2 ? QStringLiteral("女") : QStringLiteral("男"));
        }
    };
    add(1, names.mid(0, 4));
    add(1, names.mid(4, 1));
    add(2, names.mid(5, 2));
    const QString path = dir.filePath(QStringLiteral("rosters.xls"));
    ASSERT_EQ(writeBook(ds, path), ExportResult::Written);
    const QJsonObject book = readBack(path);
    const QJsonObject sh = sheetOf(book, 0);
    // Columns: class number, "班", the count, then name and sex four times;
    // the header's date starts one more inside the third name.
    EXPECT_EQ(sh.value(QStringLiteral("ncols")).toInt(), 11);
    EXPECT_EQ(rowOf(book, 0, 0).value(0), QStringLiteral("班 级 花 名 册"));
    int r = 0;
    // Finds the first group header by its class number, a numeric cell, so the test does not
    // depend on the height of the page header. Without a match r ends at nrows.
    while (r < sh.value(QStringLiteral("nrows")).toInt() && rowOf(book, 0, r).value(0) != QStringLiteral("#1"))
        ++r;
    ASSERT_LT(r, 10) << "the first group header";
    // The count is of students, not of DataStore rows: two rows, five people.
    EXPECT_EQ(rowOf(book, 0, r), (QStringList{"#1", "班", "共 5 人"}));
    // Names that span several columns leave the covered cells empty. The first name fills columns
    // 0 to 2, so its sex is in column 3; the third fills 6 and 7, with its sex in column 8.
    EXPECT_EQ(rowOf(book, 0, r + 1), (QStringList{"姓 名", "", "", "性别", "姓 名", "性别", "姓 名", "", "性别", "姓 名", "性别"}));
    EXPECT_EQ(rowOf(book, 0, r + 2), (QStringList{"赵一", "", "", "男", "钱二", "女", "孙三", "", "男", "李四", "女"}));
    EXPECT_EQ(rowOf(book, 0, r + 3), (QStringList{"周五", "", "", "男"}));
    EXPECT_EQ(rowOf(book, 0, r + 4), (QStringList{"#2", "班", "共 2 人"}));
    // The second group repeats the pattern: header at r + 4, column titles at r + 5, its one line
    // at r + 6. The closing note follows at r + 7, which makes r + 8 rows.
    EXPECT_EQ(rowOf(book, 0, r + 6), (QStringList{"吴六", "", "", "男", "郑七", "女"}));
    EXPECT_EQ(rowOf(book, 0, r + 7), (QStringList{"注："}));
    EXPECT_EQ(sh.value(QStringLiteral("nrows")).toInt(), r + 8);
    const QJsonArray merged = sh.value(QStringLiteral("merged")).toArray();
    // The end column is not included: 0 to 3 covers columns 0, 1 and 2.
    EXPECT_TRUE(merged.contains(QJsonArray{r + 2, r + 3, 0, 3})) << "the first name spans three columns";
    EXPECT_TRUE(merged.contains(QJsonArray{r + 2, r + 3, 6, 8})) << "the third name spans two";
    EXPECT_TRUE(merged.contains(QJsonArray{0, 1, 0, 11})) << "the title spans the page";
    // Type 3 is xlrd's date. The file holds only a serial number, and xlrd calls it a date because
    // of the cell's number format, so this checks the format along with the value.
    EXPECT_EQ(cellOf(book, 0, 1, 7).at(0).toInt(), 3) << "the date under the title's right end stays a date";
    EXPECT_EQ(formatOf(book, 0, 1, 7), QStringLiteral("yyyy年mm月dd日"));
    // The detail lines: a box around every cell of the table.
    EXPECT_EQ(borders(book, 0, r + 2, 0), (QJsonArray{1, 0, 0, 1}));
    EXPECT_EQ(borders(book, 0, r + 2, 3), (QJsonArray{1, 1, 0, 1}));
    // Column 10 is the sex of the fourth student, who is missing from the second line. The cell
    // has no value, so its borders can come only from the blank written for it.
    EXPECT_EQ(borders(book, 0, r + 3, 10), (QJsonArray{1, 1, 0, 1})) << "an empty place of the table keeps its lines";
    EXPECT_EQ(borders(book, 0, r + 1, 4), (QJsonArray{1, 1, 1, 1}));
}

// Looks for the values of the first class anywhere in its row, since their columns are not the
// point here. The "#" in front proves that they arrived as numbers, and 513.25 that no decimals
// were rounded away.
TEST(SheetWriter, TheResultAnalysisKeepsItsDecimalsAsNumbers)
{
    QTemporaryDir dir;
    rt::DataStore ds;
    ASSERT_EQ(ds.setDataObject(QStringLiteral("dw_varn_report")), 1);
    for (int k = 1; k <= 2; ++k) {
        const long row = ds.insertRow(0);
        ds.setItem(row, "class", k);
        ds.setItem(row, "zrs", 40 + k);
        ds.setItem(row, "pjf", 512.25 + k);
        ds.setItem(row, "cj1", 98.75);
    }
    const QString path = dir.filePath(QStringLiteral("analysis.xls"));
    ASSERT_EQ(writeBook(ds, path), ExportResult::Written);
    const QJsonObject book = readBack(path);
    const int n = sheetOf(book, 0).value(QStringLiteral("nrows")).toInt();
    QList<QStringList> rows;
    for (int r = 0; r < n; ++r)
        rows << rowOf(book, 0, r);
    EXPECT_EQ(rows.value(0).value(0), QStringLiteral("分 班 结 果 分 析"));
    // -1 means that no row starts with class 1; the assertion after the loop stops the test before
    // it is used as an index.
    int first = -1;
    for (int r = 0; r < n; ++r)
        if (rows[r].value(0) == QStringLiteral("#1"))
            first = r;
    ASSERT_GE(first, 0);
    EXPECT_TRUE(rows[first].contains(QStringLiteral("#41")));
    EXPECT_TRUE(rows[first].contains(QStringLiteral("#513.25")));
    EXPECT_TRUE(rows[first].contains(QStringLiteral("#98.75")));
    EXPECT_EQ(rows.value(first + 1).value(0), QStringLiteral("#2"));
}

// The colour a font or a fill shows, "RRGGBB", through the workbook's palette.
QString fontColour(const QJsonObject &book, int sheet, int r, int c)
{
    const int xf = cellOf(book, sheet, r, c).at(2).toInt();
    const int font = book.value(QStringLiteral("xf")).toArray().at(xf).toObject().value(QStringLiteral("font")).toInt();
    const int index = book.value(QStringLiteral("fonts")).toArray().at(font).toObject().value(QStringLiteral("colour")).toInt();
    // Colours in the book are palette indices. An index without an entry in the palette map reads
    // "auto".
    return book.value(QStringLiteral("colours")).toObject().value(QString::number(index)).toString(QStringLiteral("auto"));
}

QString fillColour(const QJsonObject &book, int sheet, int r, int c)
{
    const int xf = cellOf(book, sheet, r, c).at(2).toInt();
    const QJsonObject x = book.value(QStringLiteral("xf")).toArray().at(xf).toObject();
    // Pattern 1 is a solid fill. With another pattern the fill index does not show as a plain
    // background, so the answer is "none".
    if (x.value(QStringLiteral("pattern")).toInt() != 1)
        return QStringLiteral("none");
    return book.value(QStringLiteral("colours")).toObject().value(QString::number(x.value(QStringLiteral("fill")).toInt())).toString();
}

// Covers colours set on the object, a transparent background and a colour that depends on the row,
// each followed from the cell through format and palette to its RGB value.
TEST(SheetWriter, TextAndBackgroundColoursReachTheCellsThroughThePalette)
{
    QTemporaryDir dir;
    rt::DataStore ds;
    fillGrid(ds);
    // Colours are r + 256 g + 65536 b: 0x123456 is in no standard palette,
    // navy (0x000080) and yellow (0xFFFF00) are.
    const long custom = 0x12 + 0x34 * 256 + 0x56 * 65536;
    ASSERT_EQ(ds.modify(QStringLiteral("label_t.background.color='%1' code.color='%1' score.color='8388608' "
                                       "sex_t.background.color='65535' klass_t.background.mode='1'")
                            .arg(custom)),
              QString());
    const QString path = dir.filePath(QStringLiteral("colours.xls"));
    ASSERT_EQ(writeBook(ds, path), ExportResult::Written);
    const QJsonObject book = readBack(path);
    // Resolved here as well instead of being written down, so the test holds whatever colour the
    // button face has. The mask removes the alpha byte, and padding to six digits keeps leading
    // zeros.
    const QString buttonFace = QStringLiteral("%1").arg(rt::resolveColor(79741120).rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
    // A null fill stands for the button face computed above.
    struct Case {
        int r, c;
        const char *font, *fill;
    } cases[] = {
        {0, 0, "000000", nullptr},   // header text on the button face
        {0, 2, "000000", "FFFF00"},
        {0, 3, "000000", "123456"},
        {0, 5, "000000", "none"},    // transparent over the white DataWindow
        {1, 0, "123456", "none"},
        {1, 1, "000000", "none"},    // 张三 is 男: black
        {2, 1, "FF0000", "none"},    // 李四 is 女: red, a row's own colour
        {1, 4, "000080", "none"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(fontColour(book, 0, k.r, k.c), QString::fromLatin1(k.font)) << k.r << "," << k.c;
        // When the button face is white, no fill is expected, just as for the cells over the white
        // DataWindow.
        const QString fill = k.fill ? QString::fromLatin1(k.fill) : buttonFace == QLatin1String("FFFFFF") ? QStringLiteral("none") : buttonFace;
        EXPECT_EQ(fillColour(book, 0, k.r, k.c), fill) << k.r << "," << k.c;
    }
}

// One DataStore is exported four times with options that build on each other: no breaks, breaks
// with the header, breaks alone, and breaks without group headers.
TEST(SheetWriter, EachGroupCanBeginANewPageUnderTheHeaderAgain)
{
    QTemporaryDir dir;
    rt::DataStore ds;
    QString err;
    ASSERT_EQ(ds.create(QString::fromUtf8(rt::dw::testdefs::kGroupReport), &err), 1) << err.toStdString();
    for (auto [klass, name] : {std::pair{1, "甲"}, {1, "乙"}, {2, "丙"}, {3, "丁"}}) {
        const long row = ds.insertRow(0);
        ds.setItem(row, "klass", klass);
        ds.setItem(row, "name", QString::fromUtf8(name));
    }
    const QString path = dir.filePath(QStringLiteral("pages.xls"));
    auto breaksOf = [](const QJsonObject &book) {
        QList<int> out;
        for (const QJsonValue &v : sheetOf(book, 0).value(QStringLiteral("breaks")).toArray())
            out << v.toInt();
        return out;
    };

    // By default no page breaks.
    ASSERT_EQ(writeBook(ds, path), ExportResult::Written);
    EXPECT_TRUE(breaksOf(readBack(path)).isEmpty());

    // A break above each group but the first, and the header again under it.
    ExportOptions opt;
    opt.groupPageBreak = true;
    ASSERT_EQ(writeBook(ds, path, opt), ExportResult::Written);
    QJsonObject book = readBack(path);
    const QList<QStringList> expected = {
        {"分班名单"}, {"班级 1"}, {"", "甲"}, {"", "乙"}, {"", "小计 2"},
        {"分班名单"}, {"班级 2"}, {"", "丙"}, {"", "小计 1"},
        {"分班名单"}, {"班级 3"}, {"", "丁"}, {"", "小计 1"}, {"", "合计 4"},
    };
    for (int r = 0; r < expected.size(); ++r)
        EXPECT_EQ(rowOf(book, 0, r), expected[r]) << "row " << r;
    // A break is named by the row below it. The first group fills rows 1 to 4 under the title, so
    // the second page starts at 5; title, header, one detail and trailer take four rows, so the
    // third starts at 9.
    EXPECT_EQ(breaksOf(book), (QList<int>{5, 9}));
    EXPECT_TRUE(sheetOf(book, 0).value(QStringLiteral("merged")).toArray().contains(QJsonArray{5, 6, 0, 2}))
        << "the repeated title is merged as the first";

    // Without the page header the groups only break.
    opt.groupPageHeader = false;
    ASSERT_EQ(writeBook(ds, path, opt), ExportResult::Written);
    book = readBack(path);
    // Without the repeated title the second group is one row shorter, so the third starts at 8
    // instead of 9.
    EXPECT_EQ(breaksOf(book), (QList<int>{5, 8}));
    EXPECT_EQ(rowOf(book, 0, 5), (QStringList{"班级 2"}));
    EXPECT_EQ(rowOf(book, 0, 8), (QStringList{"班级 3"}));

    // Without group headers the break still comes above the group's first row.
    opt.groupHeader = false;
    ASSERT_EQ(writeBook(ds, path, opt), ExportResult::Written);
    book = readBack(path);
    // Title, two details and a trailer fill rows 0 to 3; the second group has only a detail and a
    // trailer, so the breaks stand at 4 and 6.
    EXPECT_EQ(breaksOf(book), (QList<int>{4, 6}));
    EXPECT_EQ(rowOf(book, 0, 4), (QStringList{"", "丙"}));
}

// The export crosses the sheet's limit in the middle of the rows. What counts is that no row is
// lost or repeated at the seam and that the progress goes on counting across it.
TEST(SheetWriter, SeventyThousandRowsGoOnInASecondSheetThatRepeatsTheHeader)
{
    QTemporaryDir dir;
    rt::DataStore ds;
    QString err;
    ASSERT_EQ(ds.create(QString::fromUtf8(rt::dw::testdefs::kGrid), &err), 1);
    const int total = 70000;
    for (int i = 1; i <= total; ++i) {
        const long row = ds.insertRow(0);
        ds.setItem(row, "code", QString::number(i));
        ds.setItem(row, "name", QStringLiteral("学%1").arg(i % 100));
        ds.setItem(row, "score", i / 10.0);
    }
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    long reported = 0;
    ASSERT_EQ(writeBook(ds, path, {}, [&](long done, long all) {
                  EXPECT_EQ(all, total);
                  // Comparing with the last report catches skipped, repeated and swapped rows at
                  // once.
                  EXPECT_EQ(done, reported + 1) << "once per row, in order";
                  reported = done;
                  return true;
              }),
              ExportResult::Written);
    EXPECT_EQ(reported, total);
    const QJsonObject book = readBack(path);
    ASSERT_EQ(book.value(QStringLiteral("sheets")).toArray().size(), 2);
    // The first sheet is full: the header and rows 1 to 65535.
    EXPECT_EQ(sheetOf(book, 0).value(QStringLiteral("nrows")).toInt(), 65536);
    EXPECT_EQ(sheetOf(book, 1).value(QStringLiteral("name")).toString(), QStringLiteral("Sheet1 (2)"));
    // The repeated header and the remaining 70000 - 65535 = 4465 rows, 4466 in all.
    EXPECT_EQ(sheetOf(book, 1).value(QStringLiteral("nrows")).toInt(), 1 + total - 65535);
    // Sheet rows count from 0 with the header at 0, so row 65535 is the last of the sheet and
    // holds the code of the same number.
    EXPECT_EQ(rowOf(book, 0, 65535).value(0), QStringLiteral("65535"));
    EXPECT_EQ(rowOf(book, 1, 0).value(1), QStringLiteral("姓名"));
    // The first row after the seam: 65536 % 100 is 36 and 65536 / 10.0 is 6553.6. `sex` is not set
    // by this test; 男 is what a new row shows.
    EXPECT_EQ(rowOf(book, 1, 1), (QStringList{"65536", "学36", "男", "", "#6553.6"}));
    EXPECT_EQ(rowOf(book, 1, total - 65535), (QStringList{"70000", "学0", "男", "", "#7000"}));
}

TEST(SheetWriter, ASheetHoldsTheHeadingAnd65535RowsAndTheNextRowBeginsTheSecondSheet)
{
    // Rows of a sheet are counted in 16 bits: the heading and 65,535 rows
    // fill one sheet exactly; the 65,536th row opens a second sheet, which
    // repeats the heading.
    struct Case {
        int rows;
        int sheets;
        int firstRows;    // rows of the first sheet, the heading included
        int secondRows;
    } cases[] = {{65534, 1, 65535, 0}, {65535, 1, 65536, 0}, {65536, 2, 65536, 2}};
    QTemporaryDir dir;
    // One row below the limit, exactly at it and one above it, so an error of one in either
    // direction fails.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        rt::DataStore ds;
        ASSERT_EQ(ds.create(QString::fromUtf8(rt::dw::testdefs::kGrid)), 1);
        // Only the code is set, as the number of rows is what matters; it also names the row on
        // either side of the seam.
        for (int i = 1; i <= c.rows; ++i)
            ds.setItem(ds.insertRow(0), "code", QString::number(i));
        const QString path = dir.filePath(QStringLiteral("rows%1.xls").arg(c.rows));
        ExportOptions opt;
        opt.hideGrid = c.sheets > 1;   // the further sheet hides its grid as well
        ASSERT_EQ(writeBook(ds, path, opt), ExportResult::Written);
        const QJsonObject book = readWithXlrd(path, c.sheets > 1);
        ASSERT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
        ASSERT_EQ(book.value(QStringLiteral("sheets")).toArray().size(), c.sheets);
        EXPECT_EQ(sheetOf(book, 0).value(QStringLiteral("nrows")).toInt(), c.firstRows);
        // The second sheet holds the header and one row, and its grid option is checked because
        // startSheet() has to set it for each sheet anew.
        if (c.sheets > 1) {
            EXPECT_EQ(sheetOf(book, 1).value(QStringLiteral("nrows")).toInt(), c.secondRows);
            EXPECT_FALSE(sheetOf(book, 0).value(QStringLiteral("grid")).toBool());
            EXPECT_FALSE(sheetOf(book, 1).value(QStringLiteral("grid")).toBool());
            EXPECT_EQ(rowOf(book, 0, 65535).value(0), QStringLiteral("65535"));
            EXPECT_EQ(rowOf(book, 1, 0).value(0), QStringLiteral("代码"));
            EXPECT_EQ(rowOf(book, 1, 1).value(0), QStringLiteral("65536"));
        }
    }
}

// All four combinations are tried, so that neither option can change the other's result.
TEST(SheetWriter, HiddenGridAndKeptRowHeightsAreInTheWrittenSheets)
{
    // Each option read back from the file: the sheets' grid lines, and the
    // rows' heights (the bands' heights of 72 and 76 units, 4 units to a
    // pixel, 15 twips to a pixel, marked as heights of their own).
    struct Case {
        bool hideGrid;
        bool keepBandHeight;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    QTemporaryDir dir;
    rt::DataStore ds;
    fillGrid(ds);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.hideGrid ? "hidden grid" : "grid") + (c.keepBandHeight ? ", kept heights" : ""));
        ExportOptions opt;
        opt.hideGrid = c.hideGrid;
        opt.keepBandHeight = c.keepBandHeight;
        // The same name is used in each round; the next export replaces the file after it has been
        // read.
        const QString path = dir.filePath(QStringLiteral("options.xls"));
        ASSERT_EQ(writeBook(ds, path, opt), ExportResult::Written);
        const QJsonObject book = readBack(path);
        const QJsonObject sheet = sheetOf(book, 0);
        EXPECT_EQ(sheet.value(QStringLiteral("grid")).toBool(), !c.hideGrid);
        const QJsonObject heights = sheet.value(QStringLiteral("heights")).toObject();
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE(r);
            const QJsonArray h = heights.value(QString::number(r)).toArray();
            if (c.keepBandHeight) {
                // Row 0 is the header with 72 * 15 / 4 = 270 twips, the others are details with 76
                // * 15 / 4 = 285.
                EXPECT_EQ(h.at(0).toInt(), r == 0 ? 72 * 15 / 4 : 76 * 15 / 4);
                EXPECT_TRUE(h.at(1).toBool());
            } else {
                // Only the flag is checked, because without the option a row may still be given a
                // height for a large font.
                EXPECT_FALSE(h.at(1).toBool()) << "no height of its own";
            }
        }
    }
}

// A second reader, independent of xlrd, so that a file only xlrd would accept does not pass.
TEST(SheetWriter, AnOutsideReaderConvertsTheListBackToItsRows)
{
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    // A missing program fails the test and does not skip it.
    ASSERT_FALSE(ssconvert.isEmpty()) << "Gnumeric's ssconvert is installed by scripts/install-deps";
    QTemporaryDir dir;
    rt::DataStore ds;
    fillGrid(ds);
    const QString path = dir.filePath(QStringLiteral("grid.xls"));
    ASSERT_EQ(writeBook(ds, path), ExportResult::Written);
    const QString csv = dir.filePath(QStringLiteral("grid.csv"));
    QProcess p;
    // Errors and normal output come in one stream, so the message below shows both when the
    // conversion fails.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(ssconvert, {path, csv});
    // Waits at most two minutes; a converter that hangs fails the test.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The converted list has the displays of the codes, not the codes, and nulls as empty fields
    // between commas. The last line reads 100, not 100.0.
    EXPECT_EQ(lines, (QStringList{"代码,姓名,性别,标记,成绩,班级", "001,张三,男,A,87.5,3", "002,李四,女,,,1", "003,王五,男,B,100,2"}));
}

// ---- the service -------------------------------------------------------------------------

TEST(ExportService, WritesWithoutAProgressWindowAndReplacesTheOldFile)
{
    QTemporaryDir dir;
    rt::DataStore ds;
    fillGrid(ds);
    // The name has Chinese characters and a space, so the path handling is tested along with the
    // writing.
    const QString path = dir.filePath(QStringLiteral("名单 2026.xls"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // These bytes are no workbook; that the file can be read afterwards shows that they were
        // replaced, not added to.
        old.write("old contents");
    }
    ExportService svc;
    ExportOptions opt;
    opt.showProgress = false;
    EXPECT_EQ(svc.run(ds, path, opt), ExportService::Written);
    EXPECT_EQ(rowOf(readBack(path), 0, 1).value(1), QStringLiteral("张三"));
    // The list must hold exactly the one name, which also shows that the target was not written
    // under another.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("名单 2026.xls")}) << "no temporary file stays";
}

TEST(ExportService, AFileThatCannotBeOpenedIsReportedAndNothingIsWritten)
{
    QTemporaryDir dir;
    rt::DataStore ds;
    fillGrid(ds);
    ExportService svc;
    ExportOptions opt;
    opt.showProgress = false;
    // The answer is set before run(), which puts up the message box while it is working.
    rt::test::answerMessageBox(1);
    // The folder "missing" does not exist, so opening the file has to fail.
    EXPECT_EQ(svc.run(ds, dir.filePath(QStringLiteral("missing/folder/x.xls")), opt), ExportService::Failed);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    const auto &box = rt::test::messageBoxes().front();
    EXPECT_EQ(box.title, QStringLiteral("Error"));
    EXPECT_EQ(box.text, QStringLiteral("File sharing violation\nCannot open the file"));
    EXPECT_EQ(box.icon, int(rt::StopSign));
    // Folders are listed too, so this also shows that the service did not create the missing one.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Uses the writer directly, without a file. The callback answers true for the first row and false
// for the second, so the third of the three rows is never reported.
TEST(SheetWriter, AStoppedExportAnswersCancelled)
{
    rt::DataStore ds;
    fillGrid(ds);
    Workbook wb;
    ASSERT_TRUE(wb.open());
    SheetWriter writer(ds, {});
    int calls = 0;
    EXPECT_EQ(writer.write(wb, [&](long, long) { return ++calls < 2; }), ExportResult::Cancelled);
    EXPECT_EQ(calls, 2) << "the export stops at the row after the answer";
}

// Covers empty and general formats, formats that pass unchanged, a colour in capitals and the
// DataWindow's own bracketed names, which fall back to the default of their kind.
TEST(SheetWriter, DataWindowFormatsBecomeWorkbookFormats)
{
    struct Case {
        const char *dw;
        int kind;
        const char *xls;
    } cases[] = {
        {"", 0, ""},
        {"[General]", 0, ""},
        {"0.00", 0, "0.00"},
        {"#,##0.0;[RED](#,##0.0)", 0, "#,##0.0;[RED](#,##0.0)"},
        {"[currency]", 0, ""},
        {"", 1, "yyyy-mm-dd"},
        {"yyyy年mm月dd日", 1, "yyyy年mm月dd日"},
        {"[shortdate]", 1, "yyyy-mm-dd"},
        {"", 2, "yyyy-mm-dd hh:mm:ss"},
        {"", 3, "hh:mm:ss"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SheetWriter::numberFormat(QString::fromUtf8(c.dw), c.kind), QString::fromUtf8(c.xls)) << c.dw;
}
