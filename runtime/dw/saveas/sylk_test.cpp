// SYLK files as the spreadsheet program reads them.
#include "runtime/dw/saveas/saveas_test_support.h"

using namespace saveas_test;

TEST(SaveAsSylk, TheSpreadsheetProgramReadsEveryCell)
{
    List l;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.slk"));
    ASSERT_EQ(l.ds.saveAs(path, rt::SaveAsType::SYLK, true), 1);
    const QByteArray bytes = bytesOf(path);
    EXPECT_TRUE(bytes.startsWith("ID;P")) << bytes.left(20).toStdString();
    EXPECT_TRUE(bytes.endsWith("\r\nE\r\n"));
    // The heading line takes Y1, so the first student is Y2, and zcj is the fourth written column,
    // X4.
    EXPECT_TRUE(bytes.contains("C;Y2;X4;K90.5\r\n")) << "numbers bare";
    EXPECT_TRUE(bytes.contains(QByteArray("K\"") + QStringEncoder("GB18030").encode(QStringLiteral("张三")) + '"')) << "GBK text";
    // the program takes the bytes for Latin-1
    QList<QStringList> expected = oneLineCells();
    // Latin-1 maps each byte to one character and back, so the helper can recover the file's bytes
    // and decode them as GBK.
    expected.prepend(kHeadings);
    EXPECT_EQ(spreadsheetCells(path, QStringLiteral("latin-1")), expected);
}
