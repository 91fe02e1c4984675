// Rows into a DataWindow from files (text, CSV, dBASE) and out of it
// through SaveAs, without a database.
#include "runtime/dw/dwbase_test_support.h"

using namespace dwtest;

TEST(DataImport, TextFileAppendsRowsAsNewModified)
{
    Store s;
    s.load(letters(QStringLiteral("A")));
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/in.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QStringEncoder gbk("GB18030");
    // The second record stops after two fields, which leaves its remaining columns to
    // importedRow()'s null filling.
    f.write(gbk.encode(QString::fromUtf8("S1\t张三\t1\t512.5\t2008-03-01\textra\r\nS2\t李四\r\n")));
    // Closing writes out what QFile still buffers; importFile() opens the path on its own.
    f.close();
    ASSERT_EQ(s.ds.importFile(path), 2);
    EXPECT_EQ(s.codes(), QStringLiteral("AS1S2"));
    // Row 1 is the "A" loaded beforehand, so the imported records are rows 2 and 3.
    EXPECT_EQ(s.ds.getItemString(2, "name"), QString::fromUtf8("张三"));
    EXPECT_DOUBLE_EQ(s.ds.getItemNumber(2, "score"), 512.5);
    EXPECT_EQ(s.ds.getItemDate(2, "born"), QDate(2008, 3, 1));
    // Column 0 asks for the status of the row itself, which importedRow() sets.
    EXPECT_EQ(s.ds.getItemStatus(2, 0), DWItemStatus::NewModified);
    // missing fields are null, not the initial value
    EXPECT_TRUE(rt::isNull(s.ds.getItem(3, "sex")));
}

// A file that adds nothing says why in the user's words, naming the line
// (empty lines counted) and the field: a workbook or another binary file is
// of an unknown format, even under a text name.
TEST(DataImport, ABadFileAddsNothing)
{
    QTemporaryDir dir;
    QByteArray workbook("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    // The explicit length 6 is needed because the piece contains a NUL, where a plain literal
    // would be cut off.
    workbook += QByteArray(600, '\0') + QByteArray("\xFF\xFE\x09\x00\x0D\x0A", 6) + QByteArray(600, 'x');
    const struct {
        const char *name;
        QByteArray bytes;
        const char *file;
        long result;
        long row;
        int column;
        long line;
        // Null where the exact wording is not pinned down; the loop then only requires that there
        // is some text.
        const char *text;
    } cases[] = {
        {"bad number", "S1\tx\t1\n\nS2\tx\tmale\n", "a.txt", -4, 2, 3, 3, "第 3 行第 3 个字段（sex）的数据不能放入该列（long）。"},
        {"too long", "S1\t123456789\n", "b.txt", -4, 1, 2, 1, "第 1 行第 2 个字段（name）太长，最多 8 个字节。"},
        {"bad date", "S1\tx\t1\t1\t2008-02-30\n", "c.txt", -4, 1, 5, 1, "第 1 行第 5 个字段（born）的数据不能放入该列（date）。"},
        {"empty", "", "d.txt", -2, 0, 0, 0, "文件中没有数据行。"},
        {"not dBASE", "S1\tx\n", "e.dbf", -3, 0, 0, 0, nullptr},
        {"workbook", workbook, "f.xls", -3, 0, 0, 0, "不支持这种文件格式，只能导入文本文件（TAB 或逗号分隔）和 dBASE 文件。"},
        {"workbook as text", workbook, "g.txt", -3, 0, 0, 0, "不支持这种文件格式，只能导入文本文件（TAB 或逗号分隔）和 dBASE 文件。"},
        {"missing", QByteArray(), "", -1, 0, 0, 0, nullptr},
    };
    for (const auto &c : cases) {
        Store s;
        s.load(letters(QStringLiteral("AB")));
        const QString before = s.ds.dumpState();
        // A case that names no file keeps this path, where nothing is ever written.
        QString path = dir.path() + QStringLiteral("/nothing-here.txt");
        if (*c.file) {
            path = dir.path() + u'/' + QString::fromUtf8(c.file);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // f closes at the end of this block, so the bytes are on disk before importFile()
            // reads them.
            f.write(c.bytes);
        }
        EXPECT_EQ(s.ds.importFile(path), c.result) << c.name;
        // Comparing the whole state shows that neither rows nor the current row changed, which a
        // row count alone would not.
        EXPECT_EQ(s.ds.dumpState(), before) << c.name;
        EXPECT_EQ(rt::lastImportError().row, c.row) << c.name;
        EXPECT_EQ(rt::lastImportError().column, c.column) << c.name;
        EXPECT_EQ(rt::lastImportError().line, c.line) << c.name;
        EXPECT_FALSE(rt::lastImportError().text.isEmpty()) << c.name;
        if (c.text) {
            EXPECT_EQ(rt::lastImportError().text, QString::fromUtf8(c.text)) << c.name;
        }
    }
    // A UTF-16 text holds NUL bytes and is text all the same.
    const QString text = QStringLiteral("S1\t甲\r\n");
    QByteArray utf16("\xFF\xFE");
    // Each UTF-16 unit takes two bytes, hence the doubled length. utf16() gives them in the
    // machine's own order, which agrees with the mark above on a little-endian machine.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const QString path = dir.path() + QStringLiteral("/u16.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(utf16);
    f.close();
    Store s;
    s.load(letters(QStringLiteral("A")));
    EXPECT_EQ(s.ds.importFile(path), 1) << rt::lastImportError().text.toStdString();
}

// Each added record's line and its number of fields, more or fewer than
// the columns, are kept for the caller to check.
TEST(DataImport, TheLinesAndFieldCountsOfTheAddedRecordsAreKept)
{
    Store s;
    s.load(letters(QStringLiteral("A")));
    const int columns = s.ds.columnCount();
    QStringList wide{QStringLiteral("S2"), QStringLiteral("x"), QStringLiteral("1")};
    // Three fields more than there are columns: importedRow() never looks at the surplus, but the
    // field count must still include it.
    while (wide.size() < columns + 3)
        wide << QString();
    ASSERT_EQ(s.ds.importString(QStringLiteral("S1\tx\n\n") + wide.join(u'\t') + QStringLiteral("\nS3\n")), 3);
    EXPECT_EQ(rt::lastImportRecords().lines, (std::vector<long>{1, 3, 4}));
    EXPECT_EQ(rt::lastImportRecords().fields, (std::vector<int>{2, columns + 3, 1}));
}

// An import that adds no row leaves no lines, widths or reading of the
// import before it to be taken for its own, whichever way it fails.
TEST(DataImport, AnImportThatAddsNothingKeepsNoRecordsOfTheOneBefore)
{
    QTemporaryDir dir;
    auto write = [&](const char *name, const QByteArray &bytes) {
        const QString path = dir.path() + u'/' + QString::fromUtf8(name);
        QFile f(path);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
        // returns a path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // f is closed as the lambda returns, before the caller can open the path.
        return path;
    };
    // (UTF-8 that reads as Chinese in GBK too: the reading is unclear)
    const QString earlier = write("earlier.txt", QByteArray("S1\t\xE8\xB5\xB5\xE4\xB8\xBD\r\n\r\nS2\ty\t1\r\n"));
    QByteArray workbook("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    workbook += QByteArray(600, '\0');
    const struct {
        const char *name;
        // A function, so that the file is written and imported only when its case runs, on that
        // case's own store and after the earlier import.
        std::function<long(DataStore &)> import;
        long result;
    } cases[] = {
        {"empty file", [&](DataStore &ds) { return ds.importFile(write("empty.txt", "")); }, -2},
        {"empty lines only", [&](DataStore &ds) { return ds.importFile(write("lines.txt", "\r\n\n\r")); }, -2},
        {"empty CSV", [&](DataStore &ds) { return ds.importFile(write("empty.csv", "\r\n")); }, -2},
        {"missing file", [&](DataStore &ds) { return ds.importFile(dir.path() + QStringLiteral("/none.txt")); }, -1},
        {"workbook", [&](DataStore &ds) { return ds.importFile(write("book.xls", workbook)); }, -3},
        {"NUL in text", [&](DataStore &ds) { return ds.importFile(write("nul.txt", QByteArray("S3\tx\0y\n", 7))); }, -3},
        {"not dBASE", [&](DataStore &ds) { return ds.importFile(write("no.dbf", "S3\tx\n")); }, -3},
        {"bad value", [&](DataStore &ds) { return ds.importFile(write("bad.txt", "S3\tx\t1\nS4\tx\tmale\n")); }, -4},
        {"empty string", [](DataStore &ds) { return ds.importString(QStringLiteral("\n\n")); }, -2},
        {"empty CSV string", [](DataStore &ds) { return ds.importString(QString(), rt::SaveAsType::CSV); }, -2},
        {"a format not read", [](DataStore &ds) { return ds.importString(QStringLiteral("S3\tx\n"), rt::SaveAsType::SYLK); }, -3},
    };
    for (const auto &c : cases) {
        Store s;
        // The records are shared by all stores, not kept per store. Filling them first, and
        // asserting it, matters: otherwise the checks for emptiness below would pass even if
        // nothing were reset.
        ASSERT_EQ(s.ds.importFile(earlier), 2) << c.name;
        ASSERT_EQ(rt::lastImportRecords().lines, (std::vector<long>{1, 3})) << c.name;
        ASSERT_TRUE(rt::lastImportRecords().isText) << c.name;
        ASSERT_TRUE(rt::lastImportRecords().unclear) << c.name;
        const QString before = s.ds.dumpState();
        EXPECT_EQ(c.import(s.ds), c.result) << c.name;
        EXPECT_EQ(s.ds.dumpState(), before) << c.name;
        // In "bad value" the record S3 is good and S4 fails, so even an import that had begun
        // making rows must end with no records.
        const rt::ImportRecords &records = rt::lastImportRecords();
        EXPECT_TRUE(records.lines.empty()) << c.name;
        EXPECT_TRUE(records.fields.empty()) << c.name;
        EXPECT_FALSE(records.isText) << c.name;
        EXPECT_FALSE(records.unclear) << c.name;
        EXPECT_TRUE(records.badLines.empty()) << c.name;
    }
}

// A trailing empty line (CRLF CRLF) and one in the middle add no row of
// nulls; a file larger than the memory can take is refused unread.
TEST(DataImport, EmptyLinesAddNoRowsAndAFileTooLargeIsRefused)
{
    Store s;
    s.load(letters(QStringLiteral("A")));
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/in.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("S1\tx\r\n\r\nS2\ty\r\n\r\n");
    f.close();
    ASSERT_EQ(s.ds.importFile(path), 2);
    EXPECT_EQ(s.codes(), QStringLiteral("AS1S2"));

    const QString before = s.ds.dumpState();
    // The file written above has 16 bytes, so it is over this limit although it was imported a
    // moment ago.
    rt::test::setAvailableMemory(24 * 10);   // room for a file of 10 bytes
    EXPECT_EQ(s.ds.importFile(path), -1);
    // The limit is global to the process; it is lifted before the checks so that it cannot reach
    // later tests.
    rt::test::resetSysHooks();
    EXPECT_TRUE(rt::lastImportError().text.contains(QStringLiteral("太大"))) << rt::lastImportError().text.toStdString();
    EXPECT_EQ(s.ds.dumpState(), before);
}

TEST(DataImport, DbaseFileIntoColumnsByPosition)
{
    QTemporaryDir dir;
    const QString made = dir.path() + QStringLiteral("/in.dbf");
    // The library takes a narrow path, hence the local encoding. The field names are in capitals
    // and play no part: importedRow() matches fields to columns by position.
    DBFHandle h = DBFCreateEx(made.toLocal8Bit().constData(), "LDID/122");
    DBFAddField(h, "CODE", FTString, 10, 0);
    DBFAddField(h, "NAME", FTString, 8, 0);
    DBFAddField(h, "SEX", FTInteger, 1, 0);
    DBFAddField(h, "SCORE", FTDouble, 6, 1);
    DBFAddField(h, "BORN", FTDate, 8, 0);
    QStringEncoder gbk("GB18030");
    const QByteArray name = gbk.encode(QString::fromUtf8("王五"));
    DBFWriteStringAttribute(h, 0, 0, "D1");
    DBFWriteStringAttribute(h, 0, 1, name.constData());
    DBFWriteIntegerAttribute(h, 0, 2, 0);
    DBFWriteDoubleAttribute(h, 0, 3, 77.5);
    // Writes the field's raw characters, eight digits for the date; the parameter is not const,
    // which is why the cast is there.
    DBFWriteAttributeDirectly(h, 0, 4, const_cast<char *>("20070615"));
    // The file is complete only once closed, so this has to come before the rename and the import.
    DBFClose(h);
    // the extension in any case
    const QString path = dir.path() + QStringLiteral("/in.DBF");
    // importFile() lowercases the suffix before comparing it. Without that, this file would go
    // down the text path and not to readDbf().
    ASSERT_TRUE(QFile::rename(made, path));
    Store s;
    ASSERT_EQ(s.ds.importFile(path), 1) << rt::lastImportError().text.toStdString();
    EXPECT_EQ(s.ds.getItemString(1, "name"), QString::fromUtf8("王五"));
    EXPECT_EQ(s.ds.getItemNumber(1, "sex"), 0);
    EXPECT_DOUBLE_EQ(s.ds.getItemNumber(1, "score"), 77.5);
    EXPECT_EQ(s.ds.getItemDate(1, "born"), QDate(2007, 6, 15));
}

TEST(DataSaveAs, TextAndCsvContent)
{
    Store s;
    s.load(QString::fromUtf8("A1\t张\"三\t1\t90.5\t2008-01-02\tsecret\nB2\tx,y\t0\t\t\tsecret\n"));
    QTemporaryDir dir;
    const struct {
        rt::SaveAsType type;
        bool heading;
        // The score and the last loaded value appear in no output; four columns are saved. CSV
        // quotes texts and doubles a quote inside them, while numbers and dates stay bare; Text
        // writes the quote as it is. A null date leaves an empty last field. One literal is split
        // before "A1" because a hex escape would otherwise swallow those characters as further
        // digits.
        const char *expected;
    } cases[] = {
        {rt::SaveAsType::Text, true, "\xEF\xBB\xBF代码\t姓名\tsex\tborn\r\nA1\t张\"三\t1\t2008-01-02\r\nB2\tx,y\t0\t\r\n"},
        {rt::SaveAsType::Text, false, "\xEF\xBB\xBF" "A1\t张\"三\t1\t2008-01-02\r\nB2\tx,y\t0\t\r\n"},
        {rt::SaveAsType::CSV, true,
         "\xEF\xBB\xBF\"代码\",\"姓名\",\"sex\",\"born\"\r\n\"A1\",\"张\"\"三\",1,2008-01-02\r\n\"B2\",\"x,y\",0,\r\n"},
    };
    for (const auto &c : cases) {
        const QString path = dir.path() + QStringLiteral("/out.txt");
        ASSERT_EQ(s.ds.saveAs(path, c.type, c.heading), 1);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), QString::fromUtf8(c.expected));
    }
    // what was saved as text without headings imports back to the same values
    const QString again = dir.path() + QStringLiteral("/again.txt");
    // Saved without headings because an import has no notion of them: the heading would be read as
    // a record, and its "sex" refused by the long column.
    ASSERT_EQ(s.ds.saveAs(again, rt::SaveAsType::Text, false), 1);
    DataStore back;
    // The store's own layout has a score between sex and born. As the import goes by position,
    // reading the file back takes a definition with just the four saved columns.
    const char *four = R"(release 8;
datawindow(units=0 processing=1 )
table(column=(type=char(10) name=code dbname="code" )
 column=(type=char(8) name=name dbname="name" )
 column=(type=long name=sex dbname="sex" )
 column=(type=date name=born dbname="born" ) )
)";
    ASSERT_EQ(back.create(QString::fromUtf8(four)), 1);
    ASSERT_EQ(back.importFile(again), 2) << rt::lastImportError().text.toStdString();
    for (long r = 1; r <= 2; ++r)
        for (const char *c : {"code", "name", "sex", "born"})
            EXPECT_EQ(back.getItemString(r, c), s.ds.getItemString(r, c)) << r << c;
}

TEST(DataSaveAs, AFailedWriterLeavesTheOldFile)
{
    Store s;
    s.load(letters(QStringLiteral("A")));
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/keep.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Writers are registered for the whole process, so the present one is kept and put back after
    // the call.
    const rt::dw::SaveAsWriter saved = rt::dw::saveAsWriter(rt::SaveAsType::DIF);
    rt::dw::registerSaveAsWriter(rt::SaveAsType::DIF, [](rt::DWBase &, QIODevice &out, bool, QString &error) {
        out.write("partial");
        error = QStringLiteral("disk full");
        // Returning false after writing some bytes makes saveAs() cancel the output, so "partial"
        // must not reach the existing file.
        return false;
    });
    EXPECT_EQ(s.ds.saveAs(path, rt::SaveAsType::DIF, false), -1);
    // Put back before the ASSERT below, which could leave the test early with the failing writer
    // still registered.
    rt::dw::registerSaveAsWriter(rt::SaveAsType::DIF, saved);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    EXPECT_EQ(s.ds.saveAs(dir.path() + QStringLiteral("/no/such/dir/x.txt"), rt::SaveAsType::Text, false), -1);
}

TEST(DataImport, CsvFileWithQuotedFields)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/in.CSV");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The second record covers two cases: doubled quotes inside a quoted field stand for one quote
    // each, and the comma at the end makes an empty fourth field, which the score column takes as
    // null.
    f.write(QString::fromUtf8("\xEF\xBB\xBF\"C1\",\"a,b\",1,88.5\r\n\"C2\",\"say \"\"hi\"\"\",0,\r\n").toUtf8());
    f.close();
    Store s;
    ASSERT_EQ(s.ds.importFile(path), 2) << rt::lastImportError().text.toStdString();
    EXPECT_EQ(s.ds.getItemString(1, "name"), QStringLiteral("a,b"));
    EXPECT_EQ(s.ds.getItemString(2, "name"), QStringLiteral("say \"hi\""));
    EXPECT_DOUBLE_EQ(s.ds.getItemNumber(1, "score"), 88.5);
    EXPECT_TRUE(rt::isNull(s.ds.getItem(2, "score")));
    // what SaveAs CSV writes comes back the same
    const QString out = dir.path() + QStringLiteral("/out.csv");
    ASSERT_EQ(s.ds.saveAs(out, rt::SaveAsType::CSV, false), 1);
    Store back;
    ASSERT_EQ(back.ds.importFile(out), 2);
    // Only the first three columns can be compared. The CSV leaves out the score, so its fourth
    // field is born, which a second store takes for the score.
    for (long r = 1; r <= 2; ++r)
        for (const char *c : {"code", "name", "sex"})
            EXPECT_EQ(back.ds.getItemString(r, c), s.ds.getItemString(r, c)) << r << c;
}
