// Lotus worksheets (WKS, WK1) as the spreadsheet program reads them.
#include "runtime/dw/saveas/saveas_test_support.h"

using namespace saveas_test;

TEST(SaveAsLotus, TheSpreadsheetProgramReadsEveryCellOfBothReleases)
{
    List l;
    QTemporaryDir dir;
    const struct {
        rt::SaveAsType type;
        const char *file;
        QByteArray bof;
    } cases[] = {
        {rt::SaveAsType::WKS, "list.wks", QByteArray("\x00\x00\x02\x00\x04\x04", 6)},
        {rt::SaveAsType::WK1, "list.wk1", QByteArray("\x00\x00\x02\x00\x06\x04", 6)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        ASSERT_EQ(l.ds.saveAs(path, c.type, true), 1);
        const QByteArray bytes = bytesOf(path);
        EXPECT_TRUE(bytes.startsWith(c.bof));
        EXPECT_TRUE(bytes.endsWith(QByteArray("\x01\x00\x00\x00", 4)));
        // the program reads label bytes in its multi-byte set, which is
        // code page 850 for bytes from 0x80
        QList<QStringList> expected = kCells;
        expected.prepend(kHeadings);
        EXPECT_EQ(spreadsheetCells(path, QStringLiteral("cp850")), expected);
    }
}
