// dBASE tables: III read by dbfread, II by the program's own dBASE reader
// (the outside readers know the dBASE III layout only).
#include "runtime/dw/saveas/saveas_test_support.h"

using namespace saveas_test;

// Checks the same file twice: a few raw bytes first, then the fields and values as an outside
// reader sees them.
TEST(SaveAsDbase, DbfreadReadsEveryFieldOfADbaseIIITable)
{
    List l;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.dbf"));
    ASSERT_EQ(l.ds.saveAs(path, rt::SaveAsType::dBASE3, true), 1);
    const QByteArray b = bytesOf(path);
    // Guards the fixed offsets below; the highest, 29, lies inside the 32-byte header.
    ASSERT_GT(b.size(), 32);
    EXPECT_EQ(uchar(b[0]), 0x03);
    EXPECT_EQ(uchar(b[29]), 0x4D) << "the language byte of GBK";
    EXPECT_EQ(uchar(b[b.size() - 1]), 0x1A);
    // The script prints one JSON list: a line describing the fields, then a line per record, with
    // None turned into empty text.
    const QString out = python(QStringLiteral("import sys, json, dbfread\n"
                                              "t = dbfread.DBF(sys.argv[1])\n"
                                              "rows = [[f.name + ':' + f.type + str(f.length) + '.' + str(f.decimal_count) for f in t.fields]]\n"
                                              "for r in t:\n"
                                              "    rows.append(['' if v is None else str(v) for v in r.values()])\n"
                                              "print(json.dumps(rows, ensure_ascii=False))\n"),
                               path);
    QList<QStringList> rows = rowsOf(out);
    ASSERT_EQ(rows.size(), 4) << out.toStdString();
    // Taking off the field line leaves just the records to compare with kCells. The widths follow
    // fieldsOf(): 11 for a long, 18 with the column's scale for a decimal, 8 for a date.
    EXPECT_EQ(rows.takeFirst(), (QStringList{"BH:N11.0", "NAME:C30.0", "SEX:N11.0", "ZCJ:N18.2", "BZ:C200.0", "BORN:D8.0"}));
    EXPECT_EQ(rows, kCells);
}

TEST(SaveAsDbase, FieldNamesAreCutToTenAndKeptUnique)
{
    const char *def = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=char(4) name=examination_no dbname="t.a" )
 column=(type=char(4) name=examination_no2 dbname="t.b" )
 column=(type=decimal(3) name=x dbname="t.c" ) )
column(band=detail id=1 name=examination_no x="0" y="0" height="64" width="100" )
column(band=detail id=2 name=examination_no2 x="100" y="0" height="64" width="100" )
column(band=detail id=3 name=x x="200" y="0" height="64" width="100" )
)";
    rt::DataStore ds;
    ASSERT_EQ(ds.create(QString::fromUtf8(def)), 1);
    ds.insertRow(0);
    ds.setItem(1, 1, QStringLiteral("长名字"));   // six bytes of GBK in a four-byte field: cut before the half character
    ds.setItem(1, 3, 1.2345);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("n.dbf"));
    ASSERT_EQ(ds.saveAs(path, rt::SaveAsType::dBASE3, false), 1);
    const QString out = python(QStringLiteral("import sys, json, dbfread\n"
                                              "t = dbfread.DBF(sys.argv[1])\n"
                                              "print(json.dumps([t.field_names] + [[str(v) for v in r.values()] for r in t], ensure_ascii=False))\n"),
                               path);
    const QList<QStringList> rows = rowsOf(out);
    ASSERT_EQ(rows.size(), 2) << out.toStdString();
    // Both names share their first ten letters. The second finds EXAMINATIO used, so it keeps
    // eight letters and gets the tail _2, again ten bytes.
    EXPECT_EQ(rows[0], (QStringList{"EXAMINATIO", "EXAMINAT_2", "X"}));
    EXPECT_EQ(rows[1][1], QString());
    // The field takes its three decimals from the column type, decimal(3).
    EXPECT_EQ(rows[1][2], QStringLiteral("1.235"));
}

TEST(SaveAsDbase, ADbaseIITableReadsBackThroughImportFile)
{
    List l;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list2.dbf"));
    ASSERT_EQ(l.ds.saveAs(path, rt::SaveAsType::dBASE2, false), 1);
    const QByteArray b = bytesOf(path);
    // A record is the deletion byte plus the field widths, 281 bytes, with the date as ten
    // characters of text: 521 + 3 * 281 = 1364.
    ASSERT_EQ(b.size(), 521 + 3 * (1 + 11 + 30 + 11 + 18 + 200 + 10));
    EXPECT_EQ(uchar(b[0]), 0x02);
    EXPECT_EQ(uchar(b[1]) | (uchar(b[2]) << 8), 3) << "record count";
    EXPECT_EQ(b.mid(8, 3), QByteArray("BH\0", 3));
    // Six 16-byte descriptors follow the 8-byte header, which puts the end mark at byte 104.
    EXPECT_EQ(uchar(b[8 + 6 * 16]), 0x0D) << "the field list ends after six fields";

    QStringList lines = QString::fromUtf8(kList).split(u'\n');
    // The target is created without the lines naming lxdh, so that its columns 1 to 6 line up with
    // the six fields in the file.
    lines.removeIf([](const QString &line) { return line.contains(QLatin1String("lxdh")); });
    rt::DataStore back;
    ASSERT_EQ(back.create(lines.join(u'\n')), 1);
    ASSERT_EQ(back.importFile(path), 3) << rt::lastImportError().text.toStdString();
    for (long r = 1; r <= 3; ++r)
        for (int c = 1; c <= 6; ++c)
            EXPECT_EQ(back.getItemString(r, c), kCells[int(r) - 1][c - 1]) << r << " " << c;
}

TEST(SaveAsDbase, ADbaseIITableCountsAtMost65535Records)
{
    // The record count is two bytes: 65535 records are written and counted,
    // one more is refused and leaves the file that was there.
    const char *def = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=char(1) name=c dbname="t.c" ) )
column(band=detail id=1 name=c x="0" y="0" height="64" width="100" )
)";
    struct Case {
        long rows;
        bool written;
    } cases[] = {{65534, true}, {65535, true}, {65536, false}};
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        rt::DataStore ds;
        ASSERT_EQ(ds.create(QString::fromUtf8(def)), 1);
        // insertRow() returns the new row's number, which setItem() then fills. The letter changes
        // from row to row, so a last record that is off by one shows up below.
        for (long r = 1; r <= c.rows; ++r)
            ds.setItem(ds.insertRow(0), 1, QString(QChar(u'a' + int(r % 26))));
        const QString path = dir.filePath(QStringLiteral("n%1.dbf").arg(c.rows));
        {
            // The inner scope closes the file, so "old" is on disk before saveAs() runs.
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        EXPECT_EQ(ds.saveAs(path, rt::SaveAsType::dBASE2, false), c.written ? 1 : -1);
        const QByteArray b = bytesOf(path);
        if (!c.written) {
            EXPECT_EQ(b, QByteArray("old"));
            continue;
        }
        // Two bytes a record, the deletion byte and one character: 65535 rows make 521 + 131070 =
        // 131591.
        ASSERT_EQ(b.size(), 521 + c.rows * 2);
        EXPECT_EQ(uchar(b[1]) | (uchar(b[2]) << 8), c.rows) << "record count";
        // For 65535 rows the remainder is 15, so the last record is a blank and 'p'.
        EXPECT_EQ(b.mid(521 + (c.rows - 1) * 2, 2), QByteArray(" ") + char('a' + int(c.rows % 26))) << "the last record";
    }
}
