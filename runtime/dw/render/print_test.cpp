// Printing: a print to file gives a PDF whose pages (pdfinfo) and text
// (pdftotext) are what the pagination says, in portrait and landscape, for a
// page range, odd pages only and copies; a group report repeats its group
// header on the next page; the capture printer, the cancel dialog,
// PrintSetup() and the SaveAs() dialog.
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/render/printjob.h"
#include "runtime/dw/render/renderer.h"
#include "runtime/core/error.h"
#include "runtime/dw/render/test_defs.h"
#include "runtime/sys/savefile.h"
#include "runtime/testing/full_disk.h"
#include "runtime/testing/pdf_probe.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/ui_hooks.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using rt::DataWindowControl;

namespace {

// Both tools are needed: pdfinfo gives the page count and size, pdftotext the words. A test that
// calls this skips itself when either is absent from the PATH.
bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

using rt::test::PdfInfo;
using rt::test::pdfInfo;

// The text of one page of a PDF, blanks squeezed.
QString pageText(const QString &path, int page)
{
    // Passing the same number to -f and -l limits the output to one page, counted from 1. -layout
    // keeps the cells of a row side by side, and the final "-" sends the text to standard output,
    // where it can be captured.
    const QString t = rt::test::programOutput(QStringLiteral("pdftotext"),
                          {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                           QStringLiteral("-layout"), path, QStringLiteral("-")});
    // simplified() turns runs of blanks, line breaks and the form feed at the page end into single
    // blanks, so expected strings can run across rows and bands without knowing the column
    // spacing.
    return t.simplified();
}

// One DataWindow with a scratch folder for its output. Members are destroyed in reverse order, so
// the control goes before the folder and its files are removed.
struct Printed {
    QTemporaryDir dir;
    DataWindowControl dw;
    explicit Printed(const char *syntax)
    {
        // The row and page counts below depend on the pixel size of text, so the resolution is
        // fixed before the DataWindow is created. The hooks are reset because tests compare dialog
        // counts with absolute numbers.
        rt::test::setLogicalDpi(96);
        rt::test::resetPrintHooks();
        QString err;
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // create() is recorded here and the test runs on.
        EXPECT_EQ(dw.create(QString::fromUtf8(syntax), &err), 1) << err.toStdString();
        dw.resize(3200, 800);
    }
    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // insertRow(0) appends, so on a fresh control the number in a student's code and name is also
    // the row number: row 56 reads S056 and 学生56. The page-break checks rely on this.
    void students(int n)
    {
        for (int i = 1; i <= n; ++i) {
            const long r = dw.insertRow(0);
            dw.setItem(r, "code", QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')));
            dw.setItem(r, "name", QStringLiteral("学生%1").arg(i));
            dw.setItem(r, "sex", i % 2);
        }
    }
};

} // namespace

TEST(Printing, APdfHasThePagesAndTextOfThePagination)
{
    if (!havePoppler())
        GTEST_SKIP() << "pdfinfo/pdftotext (poppler-utils) not installed";
    // Grid rows of 19 px under an 18 px header: 55 rows on an A4 portrait
    // page, 38 on a landscape one (body 746 - 18 px).
    struct Case {
        const char *name;
        const char *modify;
        // Pages in the finished PDF, copies included. With 120 rows portrait gives 3 pages (55 +
        // 55 + 10) and landscape 4 (38 * 3 + 6). Page 2 is the one even portrait page, so two
        // copies of it make a PDF of 2 pages that both start with row 56.
        int pages;
        bool landscape;
        std::vector<int> firstRowOfPage;   // what each printed page starts with
    } cases[] = {
        {"portrait", "", 3, false, {1, 56, 111}},
        {"landscape", "DataWindow.Print.Orientation=1", 4, true, {1, 39, 77, 115}},
        {"range", "DataWindow.Print.Page.Range='1,3'", 2, false, {1, 111}},
        {"odd", "DataWindow.Print.Orientation=1 DataWindow.Print.Page.RangeInclude=2", 2, true, {1, 77}},
        {"even copies", "DataWindow.Print.Page.RangeInclude=1 DataWindow.Print.Copies=2", 2, false, {56, 56}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Printed p(rt::dw::testdefs::kGrid);
        p.students(120);
        const QString pdf = p.file("out.pdf");
        if (*c.modify) {
            ASSERT_EQ(p.dw.modify(QString::fromLatin1(c.modify)), QString());
        }
        // With a file name set, print() writes a PDF there instead of going to a printer.
        p.dw.setObjectProperty(QStringLiteral("DataWindow.Print.FileName"), pdf);
        ASSERT_EQ(p.dw.print(), 1);
        const PdfInfo info = pdfInfo(pdf);
        EXPECT_EQ(info.pages, c.pages);
        EXPECT_EQ(info.width > info.height, c.landscape);
        // The long side of A4 is 297 mm, or 841.9 points. Taking the larger side lets one check
        // serve both orientations.
        EXPECT_NEAR(std::max(info.width, info.height), 841.9, 1.0) << "A4";
        for (size_t i = 0; i < c.firstRowOfPage.size(); ++i) {
            const QString text = pageText(pdf, int(i) + 1);
            const int first = c.firstRowOfPage[i];
            EXPECT_TRUE(text.startsWith(QStringLiteral("代码 姓名 性别 标记 成绩 班级"))) << text.left(40).toStdString();
            // The blank after the number ends the match, so that 学生1 is not found in 学生11 or
            // 学生111.
            const QString firstRow = QStringLiteral("S%1 学生%2 ").arg(first, 3, 10, QLatin1Char('0')).arg(first);
            EXPECT_TRUE(text.contains(firstRow)) << "page " << i + 1 << ": " << text.left(80).toStdString();
            // Finding the expected row does not show that it comes first. The row before it must
            // be missing from the page as well, which has no meaning for row 1.
            if (first > 1) {
                EXPECT_FALSE(text.contains(QStringLiteral("学生%1 ").arg(first - 1)));
            }
        }
    }
}

TEST(Printing, AGroupReportRepeatsItsGroupHeaderOnTheNextPage)
{
    if (!havePoppler())
        GTEST_SKIP() << "pdfinfo/pdftotext (poppler-utils) not installed";
    Printed p(rt::dw::testdefs::kGroupReport);
    // The rows go in already ordered by class, so each class forms one unbroken group: rows 1-30,
    // 31-60 and 61-65.
    for (auto [klass, n] : {std::pair{1, 30}, std::pair{2, 30}, std::pair{3, 5}})
        for (int i = 1; i <= n; ++i) {
            const long r = p.dw.insertRow(0);
            p.dw.setItem(r, "klass", klass);
            p.dw.setItem(r, "name", QStringLiteral("生%1_%2").arg(klass).arg(i));
        }
    const QString pdf = p.file("report.pdf");
    p.dw.setObjectProperty(QStringLiteral("DataWindow.Print.FileName"), pdf);
    ASSERT_EQ(p.dw.print(), 1);
    ASSERT_EQ(pdfInfo(pdf).pages, 2);
    const QString one = pageText(pdf, 1), two = pageText(pdf, 2);
    EXPECT_TRUE(one.startsWith(QStringLiteral("分班名单 班级 1 生1_1 "))) << one.left(60).toStdString();
    EXPECT_TRUE(one.contains(QStringLiteral("生1_30 小计 30 班级 2 生2_1 ")));
    // Page 1 holds 48 rows, the 30 of class 1 and 18 of class 2, and closes with the page footer.
    // No subtotal stands before the footer because class 2 is not finished.
    EXPECT_TRUE(one.endsWith(QStringLiteral("生2_18 第1页 共2页"))) << one.right(60).toStdString();
    // The header of class 2 appears again although that group began on page 1, and the rows go on
    // at the 19th.
    EXPECT_TRUE(two.startsWith(QStringLiteral("分班名单 班级 2 生2_19 "))) << two.left(60).toStdString();
    EXPECT_TRUE(two.contains(QStringLiteral("生2_30 小计 30 班级 3 生3_1 ")));
    // The last group's subtotal comes before the grand total, 30 + 30 + 5 = 65, which page 1 does
    // not show.
    EXPECT_TRUE(two.endsWith(QStringLiteral("生3_5 小计 5 合计 65 第2页 共2页"))) << two.right(60).toStdString();
    // page() for the rows and pagecount() as expressions see them.
    EXPECT_EQ(p.dw.describe(QStringLiteral("Evaluate('page()',48)")), QStringLiteral("1"));
    // Row 49 is 生2_19 (30 + 19), the first row of page 2, so page() must agree with the break
    // found in the PDF.
    EXPECT_EQ(p.dw.describe(QStringLiteral("Evaluate('page()',49)")), QStringLiteral("2"));
    EXPECT_EQ(p.dw.describe(QStringLiteral("Evaluate('pagecount()',1)")), QStringLiteral("2"));
}

TEST(Printing, TheCapturePrinterRecordsWhatWouldBePrinted)
{
    Printed p(rt::dw::testdefs::kGrid);
    p.students(60);
    // Set after the fixture is built, since its constructor resets the print hooks.
    rt::test::setCapturePrinter(true);
    rt::dw::render::setCurrentPrinterName(QStringLiteral("Office"));
    p.dw.modify(QStringLiteral("DataWindow.Print.Copies=3 DataWindow.Print.Orientation=1 DataWindow.Print.Page.Range='2-9'"));
    EXPECT_EQ(p.dw.print(), 1);
    ASSERT_EQ(rt::test::capturedPrints().size(), 1u);
    const rt::test::CapturedPrint &c = rt::test::capturedPrints()[0];
    EXPECT_EQ(c.printer, QStringLiteral("Office"));
    EXPECT_EQ(c.documentName, QStringLiteral("学生名单"));
    EXPECT_TRUE(c.landscape);
    EXPECT_EQ(c.copies, 3);
    // 60 rows at 38 to a landscape page make 2 pages, so the range 2-9 is cut down to page 2.
    // Copies are recorded as a number here and do not repeat the page in the list.
    EXPECT_EQ(c.pages, (std::vector<int>{2}));
    ASSERT_EQ(c.images.size(), 1u);
    EXPECT_GT(c.images[0].width(), c.images[0].height());
    // A range with no page prints nothing and says so.
    p.dw.modify(QStringLiteral("DataWindow.Print.Page.Range='5'"));
    EXPECT_EQ(p.dw.print(), -1);
    rt::test::setCapturePrinter(false);
    // The current printer name is held outside the control and would carry over into later tests,
    // so it is put back to empty.
    rt::dw::render::setCurrentPrinterName(QString());
}

TEST(Printing, CancellingThePrintDialogWritesNoFile)
{
    Printed p(rt::dw::testdefs::kGrid);
    p.students(120);
    const QString pdf = p.file("cancelled.pdf");
    // A file with known contents stands at the target path, so the test can tell an untouched file
    // from one that was emptied, removed or partly written.
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the file that was there");
    old.close();
    p.dw.setObjectProperty(QStringLiteral("DataWindow.Print.FileName"), pdf);
    // The cancellation holds for one print: the second print(true) below runs to its end without
    // another call.
    rt::test::cancelPrintAfter(1);
    EXPECT_EQ(p.dw.print(true), -1);
    EXPECT_EQ(rt::test::printCancelDialogsShown(), 1);
    QFile back(pdf);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("the file that was there"));
    // Not cancelled: the dialog shows and the file is replaced.
    EXPECT_EQ(p.dw.print(true), 1);
    // The counter adds up over both prints. The old contents do not begin with the PDF signature,
    // so reading it next proves that the file was replaced.
    EXPECT_EQ(rt::test::printCancelDialogsShown(), 2);
    QFile now(pdf);
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_TRUE(now.read(5) == "%PDF-");
}

TEST(Printing, PrintSetupChangesTheCurrentPrinter)
{
    Printed p(rt::dw::testdefs::kGrid);
    // The first answer is a refusal and the second a confirmation. printSetup() returns 0 and 1
    // for them, and both count as a dialog shown.
    rt::test::answerPrintSetup(false);
    EXPECT_EQ(p.dw.printSetup(), 0);
    rt::test::answerPrintSetup(true, QStringLiteral("Staff room"));
    EXPECT_EQ(p.dw.printSetup(), 1);
    EXPECT_EQ(rt::dw::render::currentPrinterName(), QStringLiteral("Staff room"));
    EXPECT_EQ(rt::test::printSetupDialogsShown(), 2);
    rt::dw::render::setCurrentPrinterName(QString());
}

TEST(Printing, PrintToFileInThePrintSetUpIsKeptUntilAPrinterIsChosen)
{
    Printed p(rt::dw::testdefs::kGrid);
    p.students(3);
    rt::test::setCapturePrinter(true);
    const QString pdf = p.file("setup.pdf");
    // The third argument is the output file chosen in the dialog. It goes before the capture
    // printer switched on above, so the prints that follow land in the PDF.
    rt::test::answerPrintSetup(true, QString(), pdf);
    EXPECT_EQ(p.dw.printSetup(), 1);
    EXPECT_EQ(rt::dw::render::currentOutputFile(), pdf);
    // Printing twice shows that the choice outlasts the first job. The file is removed before each
    // round, so the text read must come from that round.
    for (int i = 0; i < 2; ++i) {
        QFile::remove(pdf);
        EXPECT_EQ(p.dw.print(), 1);
        EXPECT_TRUE(pageText(pdf, 1).contains(QStringLiteral("学生3")));
    }
    // A Print.FileName of the DataWindow's own goes first.
    const QString own = p.file("own.pdf");
    p.dw.setObjectProperty(QStringLiteral("DataWindow.Print.FileName"), own);
    QFile::remove(pdf);
    EXPECT_EQ(p.dw.print(), 1);
    EXPECT_TRUE(QFile::exists(own));
    EXPECT_FALSE(QFile::exists(pdf));
    // An empty name takes the DataWindow's own file away again, otherwise it would go before the
    // printer chosen next.
    p.dw.setObjectProperty(QStringLiteral("DataWindow.Print.FileName"), QString());
    // A printer chosen in the dialog ends it: the capture printer takes the pages.
    rt::test::answerPrintSetup(true, QStringLiteral("Staff room"));
    EXPECT_EQ(p.dw.printSetup(), 1);
    EXPECT_EQ(rt::dw::render::currentOutputFile(), QString());
    // Captures are cleared so that the count of one below belongs to this print alone.
    rt::test::clearCapturedPrints();
    EXPECT_EQ(p.dw.print(), 1);
    ASSERT_EQ(rt::test::capturedPrints().size(), 1u);
    EXPECT_EQ(rt::test::capturedPrints()[0].fileName, QString());
    EXPECT_EQ(rt::test::capturedPrints()[0].printer, QStringLiteral("Staff room"));
    EXPECT_FALSE(QFile::exists(pdf));
    // An output file that cannot be written says why.
    rt::dw::render::setCurrentOutputFile(p.file("no/such/folder/x.pdf"));
    EXPECT_EQ(p.dw.print(), -1);
    EXPECT_TRUE(rt::dw::render::lastPrintProblem().startsWith(QStringLiteral("不能写入文件 ") + p.file("no/such/folder/x.pdf")))
        << rt::dw::render::lastPrintProblem().toStdString();
    EXPECT_FALSE(rt::dw::render::lastPrintNeedsFile());
    rt::dw::render::setCurrentPrinterName(QString());
    rt::test::resetPrintHooks();
}

TEST(Printing, SaveAsWithoutArgumentsAsksForNameTypeAndHeadings)
{
    Printed p(rt::dw::testdefs::kGrid);
    p.students(2);
    const QString csv = p.file("list.csv");
    // The answer holds the button (1 accepts, 0 cancels), the path, the file type and whether
    // headings are written. The type counts from 1 in the offered list, so 2 is CSV.
    rt::test::answerSaveAsDialog({1, csv, 2, true});
    EXPECT_EQ(p.dw.saveAs(), 1);
    ASSERT_EQ(rt::test::saveAsDialogs().size(), 1u);
    const QStringList offered = rt::test::saveAsDialogs()[0].offered;
    EXPECT_EQ(offered.mid(0, 2), (QStringList{QStringLiteral("文本文件(*.TXT)"), QStringLiteral("逗号分隔(*.CSV)")}));
    EXPECT_EQ(offered.last(), QStringLiteral("PDF文件(*.PDF)"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("代码"))) << "headings";
    EXPECT_TRUE(text.contains(QStringLiteral("学生2")));

    const QString pdf = p.file("list.pdf");
    // Type 14 is PDF, the last entry offered. The signature shows that the type reached the
    // writer.
    rt::test::answerSaveAsDialog({1, pdf, 14, true});
    EXPECT_EQ(p.dw.saveAs(), 1);
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.read(5) == "%PDF-");

    // A cancelled dialog makes saveAs() return 0, which sets it apart from a completed save.
    rt::test::answerSaveAsDialog({0, QString(), 1, true});
    EXPECT_EQ(p.dw.saveAs(), 0);
}

TEST(Printing, PageListsAndCopiesAtTheirBounds)
{
    // Six pages of 55 rows; the page list as typed, what is printed of it.
    Printed p(rt::dw::testdefs::kGrid);
    p.students(300);
    // 300 rows at 55 to a page fill five pages and leave 25 rows for a sixth. The cases below are
    // built around that last page.
    ASSERT_EQ(p.dw.printedPageCount(), 6);
    rt::test::setCapturePrinter(true);
    rt::dw::render::setCurrentPrinterName(QStringLiteral("Office"));
    struct Case {
        // Page numbers past the end are valid to type but are dropped when printing: "5-7" prints
        // 5 and 6, "7" nothing. The even or odd filter then applies to what is left, so "6" with
        // odd pages prints nothing.
        const char *range;
        int include;             // 0 all, 1 even, 2 odd
        std::vector<int> pages;  // empty: nothing printed
    } cases[] = {
        {"", 0, {1, 2, 3, 4, 5, 6}},
        {"1,3-5", 0, {1, 3, 4, 5}},
        {" 2 , 4 ", 0, {2, 4}},
        {"1", 0, {1}},
        {"6", 0, {6}},           // the last page
        {"7", 0, {}},            // one past it
        {"3-3", 0, {3}},
        {"5-7", 0, {5, 6}},
        {"1-6", 1, {2, 4, 6}},
        {"1-6", 2, {1, 3, 5}},
        {"6", 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.range + "' " + std::to_string(c.include));
        p.dw.setObjectProperty(QStringLiteral("DataWindow.Print.Page.Range"), QString::fromLatin1(c.range));
        p.dw.setObjectProperty(QStringLiteral("DataWindow.Print.Page.RangeInclude"), QString::number(c.include));
        rt::test::clearCapturedPrints();
        EXPECT_EQ(p.dw.print(), c.pages.empty() ? -1 : 1);
        if (c.pages.empty()) {
            // A print with no pages may leave a capture record or none, and either is accepted as
            // long as no page is in it.
            for (const rt::test::CapturedPrint &printed : rt::test::capturedPrints())
                EXPECT_TRUE(printed.pages.empty());
            continue;
        }
        ASSERT_EQ(rt::test::capturedPrints().size(), 1u);
        EXPECT_EQ(rt::test::capturedPrints()[0].pages, c.pages);
    }
    // Forms that are no page list are refused and the list stays as it was.
    p.dw.setObjectProperty(QStringLiteral("DataWindow.Print.Page.Range"), QStringLiteral("2-3"));
    // Refused are page zero, a reversed span, a span open at either end, an empty item, a letter
    // and a wrong separator.
    for (const char *bad : {"0", "0-2", "3-2", "1-", "-2", "1,,2", "1,", "a", "1;2"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(p.dw.setObjectProperty(QStringLiteral("DataWindow.Print.Page.Range"), QString::fromLatin1(bad)), rt::RuntimeError);
        EXPECT_EQ(p.dw.describe(QStringLiteral("DataWindow.Print.Page.Range")), QStringLiteral("2-3"));
        std::vector<std::pair<int, int>> spans;
        // The parser is also called directly, so the refusal is checked both in the property and
        // in the function itself.
        EXPECT_FALSE(rt::dw::render::parsePageRange(QString::fromLatin1(bad), spans));
    }
    // Copies: at least one.
    p.dw.setObjectProperty(QStringLiteral("DataWindow.Print.Page.Range"), QStringLiteral("2"));
    // The last case above left the filter at odd pages, under which page 2 would not print and
    // each print() below would return -1.
    p.dw.setObjectProperty(QStringLiteral("DataWindow.Print.Page.RangeInclude"), QStringLiteral("0"));
    // Each pair is the number set and the number printed: -1 and 0 are raised to 1, and larger
    // values pass unchanged up to 99.
    for (auto [copies, printed] : {std::pair{-1, 1}, std::pair{0, 1}, std::pair{1, 1}, std::pair{2, 2}, std::pair{99, 99}}) {
        SCOPED_TRACE(copies);
        p.dw.modify(QStringLiteral("DataWindow.Print.Copies=%1").arg(copies));
        rt::test::clearCapturedPrints();
        ASSERT_EQ(p.dw.print(), 1);
        ASSERT_EQ(rt::test::capturedPrints().size(), 1u);
        EXPECT_EQ(rt::test::capturedPrints()[0].copies, printed);
    }
    rt::test::setCapturePrinter(false);
    rt::dw::render::setCurrentPrinterName(QString());
}

TEST(Printing, AFileThatCannotBeWrittenSaysWhyInChinese)
{
    // A folder that is not there, a full disk, a read-only one: the reason
    // is Chinese, the system's words in brackets at most.
    Printed p(rt::dw::testdefs::kGroupReport);
    for (int i = 1; i <= 30; ++i) {
        const long r = p.dw.insertRow(0);
        p.dw.setItem(r, "klass", 1);
        p.dw.setItem(r, "name", QStringLiteral("学生%1").arg(i));
    }
    rt::test::setCapturePrinter(false);
    // Two separate disks are used, since one is filled and the other made read-only, and each must
    // fail for its own reason.
    rt::test::FullDisk full;
    rt::test::FullDisk readOnly;
    struct Case {
        const char *name;
        QString file;
        const char *reason;
        bool needsMount;
    } cases[] = {
        {"a folder that is not there", p.file("no/such/folder/x.pdf"), "文件夹不存在", false},
        {"a full disk", full.path(QStringLiteral("x.pdf")), "磁盘已满", true},
        {"a read-only disk", readOnly.path(QStringLiteral("x.pdf")), "文件系统是只读的", true},
    };
    full.fill();
    readOnly.makeReadOnly();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that need a special disk are passed over where it cannot be set up. The missing
        // folder is still tested there.
        if (c.needsMount && !full.available()) {
            std::printf("skipped: %s\n", full.skipReason().toUtf8().constData());
            continue;
        }
        p.dw.setObjectProperty(QStringLiteral("DataWindow.Print.FileName"), c.file);
        EXPECT_EQ(p.dw.print(), -1);
        const QString why = rt::dw::render::lastPrintProblem();
        const QString head = QStringLiteral("不能写入文件 %1：").arg(c.file);
        ASSERT_TRUE(why.startsWith(head)) << why.toStdString();
        // The folder whose disk is full is named; the rest is Chinese.
        const QString rest = why.mid(head.size()).remove(QFileInfo(c.file).path());
        EXPECT_TRUE(rest.startsWith(QString::fromUtf8(c.reason))) << why.toStdString();
        // The system's own words may stand in full-width brackets, so these are cut out before
        // looking for Latin letters. remove() changes the string in place, hence the copy.
        EXPECT_FALSE(QString(rest).remove(QRegularExpression(QStringLiteral("（[^）]*）"))).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << why.toStdString();
    }
    rt::test::resetPrintHooks();
}

TEST(Printing, EveryFileErrorTheSystemGivesIsSaidInChinese)
{
    // Each error a write may meet, as the system words it: no Latin word
    // outside the brackets.
    for (int code : {EROFS, ENOSPC, EDQUOT, EACCES, EPERM, ENOENT, ENOTDIR, EISDIR, ENAMETOOLONG, EIO, EFBIG, EBUSY}) {
        const QString system = QString::fromLocal8Bit(std::strerror(code));
        SCOPED_TRACE(system.toStdString());
        // The message is reached in two ways, from the system's text alone and from the error
        // number with no text, and both must come out in Chinese.
        for (const QString &said : {rt::fileErrorText(system), rt::fileErrorText(QString(), code)}) {
            EXPECT_FALSE(QString(said).remove(QRegularExpression(QStringLiteral("（[^）]*）"))).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                << said.toStdString();
            // U+4E00 begins the main block of Chinese characters. The check for Latin letters
            // would also pass a message that opens with a digit or a bracket, so the first
            // character is tested too.
            EXPECT_GE(said.at(0).unicode(), 0x4e00) << said.toStdString();
        }
    }
}
