// The report file: created again, it shows the same rows.
#include "runtime/dw/saveas/saveas_test_support.h"

#include "runtime/core/value.h"
#include "runtime/dw/import/reportdata.h"

using namespace saveas_test;

// The list is saved, created again in a second DataStore from the file's text alone, compared cell
// by cell, and saved once more.
TEST(SaveAsReport, CreateOfASavedReportShowsTheSameRows)
{
    List l;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.psr"));
    ASSERT_EQ(l.ds.saveAs(path, rt::SaveAsType::PSReport, false), 1);
    const QString text = QString::fromUtf8(bytesOf(path));
    rt::DataStore back;
    QString err;
    ASSERT_EQ(back.create(text, &err), 1) << err.toStdString();
    ASSERT_EQ(back.rowCount(), 3);
    for (long r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 6; ++c) {
            // Rows and columns count from 1 in the DataStore and from 0 in kCells.
            EXPECT_EQ(back.getItemString(r, c), kCells[int(r) - 1][c - 1]) << r << " " << c;
            // Nulls are compared on their own, because a null and an empty text both stand as an
            // empty cell in the expected texts.
            EXPECT_EQ(rt::isNull(back.getItem(r, c)), rt::isNull(l.ds.getItem(r, c))) << r << " " << c;
        }
        // The writer puts null in the place of column 7, so the column exists after create but its
        // value is gone.
        EXPECT_TRUE(rt::isNull(back.getItem(r, 7))) << "the hidden column stays in the program";
        EXPECT_EQ(back.getItemStatus(r, 0), rt::DWItemStatus::NotModified);
    }
    EXPECT_EQ(back.describe(QStringLiteral("bz_t.Text")), QStringLiteral("备注"));
    EXPECT_FALSE(back.describe(QStringLiteral("DataWindow.Syntax")).contains(QLatin1String("data("))) << "the rows are not kept in the source";
    // saved again, the same file
    const QString again = dir.filePath(QStringLiteral("again.psr"));
    // Equal bytes show that neither the definition nor the rows drift from one round trip to the
    // next.
    ASSERT_EQ(back.saveAs(again, rt::SaveAsType::PSReport, false), 1);
    EXPECT_EQ(bytesOf(again), bytesOf(path));
}

// The reader is called directly with the number of values a row must have. The good block has two
// rows of three values, with ~" read as a quote inside a text and a bare null as a null value. The
// refused ones stop after two of three values and inside a text whose quote is not closed.
TEST(SaveAsReport, AMalformedDataBlockIsRefused)
{
    std::vector<rt::dw::ImportRecord> rows;
    QString err;
    EXPECT_TRUE(rt::dw::readReportData(QStringLiteral("1 \"a~\"b\" null\n2 \"x\" 3.5\n"), 3, rows, err));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("a\"b"));
    EXPECT_TRUE(rows[0][2].isNull());
    EXPECT_FALSE(rt::dw::readReportData(QStringLiteral("1 2"), 3, rows, err)) << "a row cut short";
    EXPECT_FALSE(rt::dw::readReportData(QStringLiteral("1 \"open"), 2, rows, err));
}
