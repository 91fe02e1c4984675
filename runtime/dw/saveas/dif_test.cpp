// DIF files as the spreadsheet program reads them.
#include "runtime/dw/saveas/saveas_test_support.h"

using namespace saveas_test;

TEST(SaveAsDif, TheSpreadsheetProgramReadsEveryCell)
{
    List l;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.dif"));
    ASSERT_EQ(l.ds.saveAs(path, rt::SaveAsType::DIF, false), 1);
    const QByteArray bytes = bytesOf(path);
    EXPECT_TRUE(bytes.startsWith("TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,6\r\n\"\"\r\nTUPLES\r\n0,3\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n"))
        << bytes.left(80).toStdString();
    EXPECT_TRUE(bytes.endsWith("-1,0\r\nEOD\r\n"));
    EXPECT_TRUE(bytes.contains("0,-12.25\r\nV\r\n"));
    // the program takes a text that reads as a date for a date
    QList<QStringList> expected = oneLineCells();
    for (QStringList &row : expected)
        row[5].replace(u'-', u'/');
    EXPECT_EQ(spreadsheetCells(path, QStringLiteral("latin-1")), expected);
}
