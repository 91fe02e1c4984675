// Text and CSV files of SaveAs read back by Python's csv module and by
// ImportFile; what every writer leaves out; failures keep the old file.
#include "runtime/dw/saveas/saveas_test_support.h"

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/import/importers.h"
#include "runtime/testing/print_hooks.h"

#include <QDir>

using namespace saveas_test;

namespace {

// EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns a string.
QString save(List &l, const QTemporaryDir &dir, const QString &name, rt::SaveAsType type, bool heading)
{
    const QString path = dir.filePath(name);
    EXPECT_EQ(l.ds.saveAs(path, type, heading), 1) << name.toStdString();
    return path;
}

} // namespace

// Both formats are read back with the same CSV reader and differ only in the delimiter. Each is
// saved without and then with headings to the same path, so the second save also replaces an
// existing file.
TEST(SaveAsText, TextAndCsvReadBackCellByCell)
{
    List l;
    QTemporaryDir dir;
    const struct {
        rt::SaveAsType type;
        const char *file;
        QString delimiter;
    } cases[] = {
        {rt::SaveAsType::Text, "list.txt", QStringLiteral("\t")},
        {rt::SaveAsType::CSV, "list.csv", QStringLiteral(",")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        for (bool heading : {false, true}) {
            const QString path = save(l, dir, QString::fromLatin1(c.file), c.type, heading);
            QList<QStringList> expected = kCells;
            if (heading)
                expected.prepend(kHeadings);
            EXPECT_EQ(csvCells(path, c.delimiter), expected) << "heading " << heading;
            const QByteArray bytes = bytesOf(path);
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 with its mark";
            // The first data row starts with 1, bare or in quotes, after the mark or after a
            // heading line. The literal is split before "1" because 1 is a hex digit and would
            // otherwise be taken into the \xBF escape.
            EXPECT_TRUE(bytes.contains("\r\n1") || bytes.startsWith("\xEF\xBB\xBF" "1") || bytes.contains("\r\n\"1\"")) << "CRLF lines";
        }
    }
    // numbers bare, texts quoted, null empty
    const QByteArray csv = bytesOf(save(l, dir, QStringLiteral("n.csv"), rt::SaveAsType::CSV, false));
    // In the third row columns 2 to 4 are null and column 5 is an empty string: three fields with
    // nothing in them, then a pair of quotes.
    EXPECT_TRUE(csv.contains("\r\n3,,,,\"\",2010-12-31\r\n")) << csv.toStdString();
}

// A list saved without headings is imported into a fresh DataStore and compared with the source
// cell by cell.
TEST(SaveAsText, ImportFileReadsBackWhatTextAndCsvWrite)
{
    List l;
    QTemporaryDir dir;
    for (rt::SaveAsType type : {rt::SaveAsType::Text, rt::SaveAsType::CSV}) {
        const QString path = save(l, dir, type == rt::SaveAsType::Text ? QStringLiteral("a.txt") : QStringLiteral("a.csv"), type, false);
        // the hidden column is not in the file: read into a list without it
        QStringList lines = QString::fromUtf8(kList).split(u'\n');
        // Dropping the definition lines that name lxdh leaves the six columns the file holds, so
        // fields and columns line up by position.
        lines.removeIf([](const QString &line) { return line.contains(QLatin1String("lxdh")); });
        rt::DataStore back;
        ASSERT_EQ(back.create(lines.join(u'\n')), 1);
        ASSERT_EQ(back.importFile(path), 3) << rt::lastImportError().text.toStdString();
        for (long r = 1; r <= 3; ++r)
            for (int c = 1; c <= 6; ++c)
                EXPECT_EQ(back.getItemString(r, c), l.ds.getItemString(r, c)) << int(type) << " row " << r << " col " << c;
    }
}

// A quote has a meaning only where it opens a field and its closing quote is followed by a tab, a
// line end or the end of the text. The second case holds a tab, a line break and doubled quotes
// inside such fields. In the third a quote stands in mid-field, one is not closed and one is
// followed by more text, and all of them stay as plain characters.
TEST(SaveAsText, TabTextReaderTakesQuotedFieldsAndLeavesOtherQuotesAlone)
{
    const struct {
        const char *text;
        QList<QStringList> rows;
    } cases[] = {
        {"a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
        {"\"x\ty\"\t\"1\r\n2\"\nz\t\"\"\"q\"\"\"", {{"x\ty", "1\r\n2"}, {"z", "\"q\""}}},
        {"张\"三\t\"open\n\"a\"b\tc", {{"张\"三", "\"open"}, {"\"a\"b", "c"}}},
        {"a\n\nb\n", {{"a"}, {"b"}}},   // an empty line is no record
    };
    for (const auto &c : cases) {
        std::vector<rt::dw::ImportRecord> out;
        ASSERT_EQ(rt::dw::readTabText(QString::fromUtf8(c.text), out), int(c.rows.size())) << c.text;
        QList<QStringList> rows;
        for (const auto &rec : out) {
            QStringList cells;
            for (const QVariant &v : rec)
                cells << v.toString();
            rows << cells;
        }
        EXPECT_EQ(rows, c.rows) << c.text;
    }
}

// Two ways of not being shown are covered: a hidden column of the list, and a password column
// without an object on the layout. A new file type has to be added to the array to be checked
// here.
TEST(SaveAsText, NoWriterLetsAHiddenColumnOut)
{
    List l;
    QTemporaryDir dir;
    const rt::SaveAsType types[] = {rt::SaveAsType::Text,   rt::SaveAsType::CSV,       rt::SaveAsType::SYLK,
                                    rt::SaveAsType::WKS,    rt::SaveAsType::WK1,       rt::SaveAsType::DIF,
                                    rt::SaveAsType::dBASE2, rt::SaveAsType::dBASE3,    rt::SaveAsType::SQLInsert,
                                    rt::SaveAsType::PSReport, rt::SaveAsType::WMF,     rt::SaveAsType::HTMLTable};
    // the user list's password has no column object at all
    rt::DataStore users;
    ASSERT_EQ(users.setDataObject(QStringLiteral("dw_user_brow")), 1);
    users.insertRow(0);
    users.setItem(1, "username", QStringLiteral("zhao"));
    users.setItem(1, "password", QStringLiteral("secret-hash"));
    for (rt::SaveAsType type : types) {
        // The type's number makes the name, so no save overwrites another one's file.
        const QString path = dir.filePath(QStringLiteral("f%1").arg(int(type)));
        ASSERT_EQ(l.ds.saveAs(path, type, true), 1) << int(type);
        const QByteArray bytes = bytesOf(path);
        EXPECT_FALSE(bytes.contains("secret")) << int(type);
        // The report file is let off because it carries the definition, where the column's name
        // stands; its value must still be absent, as the check above demands for every type.
        EXPECT_FALSE(bytes.contains("lxdh") && type != rt::SaveAsType::PSReport) << int(type);
        const QString upath = dir.filePath(QStringLiteral("u%1").arg(int(type)));
        ASSERT_EQ(users.saveAs(upath, type, true), 1) << int(type);
        const QByteArray ubytes = bytesOf(upath);
        EXPECT_FALSE(ubytes.contains("secret")) << "user list " << int(type);
        // This guards against a file that passes merely because it holds no rows: the name that is
        // shown must be there. The metafile is exempt from the search.
        EXPECT_TRUE(ubytes.contains("zhao") || type == rt::SaveAsType::WMF) << "user list " << int(type);
    }
}

// Two failures are tried: a writer that refuses the list, with an older file at the target path,
// and a path whose folder does not exist. Both must give -1.
TEST(SaveAsText, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    List l;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // dBASE II holds 32 fields at most: a wider list is refused
    QString wide = QStringLiteral("release 8;\ndatawindow(units=0 processing=1 )\ntable(");
    // 33 is one more than the limit. Each column also needs its object in the second loop, since
    // saveColumns skips columns without one and the list would then not be too wide.
    for (int i = 1; i <= 33; ++i)
        wide += QStringLiteral("column=(type=long name=c%1 dbname=\"t.c%1\" )\n").arg(i);
    wide += QStringLiteral(")\n");
    // The first arg fills both %1, the second the x position: column 3 gets id=3, name=c3 and
    // x="150".
    for (int i = 1; i <= 33; ++i)
        wide += QStringLiteral("column(band=detail id=%1 name=c%1 x=\"%2\" y=\"4\" height=\"64\" width=\"40\" )\n").arg(i).arg(i * 50);
    rt::DataStore w;
    ASSERT_EQ(w.create(wide), 1);
    w.insertRow(0);
    EXPECT_EQ(w.saveAs(path, rt::SaveAsType::dBASE2, false), -1);
    EXPECT_EQ(bytesOf(path), QByteArray("old"));
    // keep.txt as the sole entry shows that the temporary file is gone as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
    // a folder that is not there
    EXPECT_EQ(l.ds.saveAs(dir.filePath(QStringLiteral("no/such/x.csv")), rt::SaveAsType::CSV, false), -1);
}

TEST(SaveAsText, TheSaveDialogOffersEveryFileTypeAndWritesTheChosenOne)
{
    rt::DataWindowControl dw;
    ASSERT_EQ(dw.create(QString::fromUtf8(kList)), 1);
    dw.insertRow(0);
    dw.setItem(1, "bh", 7);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chosen.dbf"));
    // The answer has to be set before saveAs() is called, because the call without arguments takes
    // its path, type and heading choice from the dialog.
    rt::test::answerSaveAsDialog({1, path, int(rt::SaveAsType::dBASE3), true});
    EXPECT_EQ(dw.saveAs(), 1);
    ASSERT_FALSE(rt::test::saveAsDialogs().empty());
    EXPECT_EQ(rt::test::saveAsDialogs().back().offered.size(), 13) << "twelve file types and PDF";
    const QByteArray b = bytesOf(path);
    ASSERT_FALSE(b.isEmpty());
    // 0x03 is the version byte a dBASE III file without a memo starts with, so the chosen type was
    // written and not a default one.
    EXPECT_EQ(uchar(b[0]), 0x03);
}
