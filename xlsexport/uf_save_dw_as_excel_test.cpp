// The spreadsheet export entry on the student register: the save dialog,
// the empty name, the overwrite question, the progress window while the
// export runs, the workbook read back by xlrd, the offer to open it with
// the desktop's program, a cancel in the progress window and a failed
// write.
#include "students/students_test_support.h"

#include "runtime/core/registry.h"
#include "runtime/testing/core_hooks.h"
#include "runtime/testing/full_disk.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"
#include "runtime/xlskit/xlrd_test_support.h"
#include "xlsexport/w_n_dwr_service_progress.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace students::test;
using rt::xls::test::readWithXlrd;

namespace {

// Runs the export entry from end to end on the student list: answers for the file dialog and the
// message boxes are queued first, the export is started, then the recorded dialogs, the desktop
// opens and the files on disk are checked. The rows are written by work posted to the progress
// window, so the hook on that window's opening calls processPosted to run it. A yield callback set
// inside the hook lets a test act while rows are being written.
class ExcelExport : public StudentsTest {
protected:
    void SetUp() override
    {
        StudentsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The record of desktop opens lives outside the fixture, so entries from an earlier test
        // would spoil the checks that nothing was opened.
        rt::test::clearDesktopOpens();
    }
    void TearDown() override
    {
        // Both callbacks go before the base class tears down, since they may refer to locals of a
        // test body that has already returned.
        rt::test::clearOnOpen();
        rt::test::onYield(nullptr);
        StudentsTest::TearDown();
    }
    // Calls the entry by name, as the list and the export window do.
    int exportGrid()
    {
        // The grid travels as a plain QObject pointer, which the registered function casts back to
        // a DataWindow.
        rt::Args args{QVariant::fromValue<QObject *>(list->dw_1)};
        return rt::callGlobal(QStringLiteral("uf_save_dw_as_excel"), args).toInt();
    }
    // Lists the texts in recorded order, so one comparison checks the number of boxes as well as
    // their wording.
    QStringList boxTexts() const
    {
        QStringList l;
        for (const auto &b : rt::test::messageBoxes())
            l << b.text;
        return l;
    }
    // Tells whether the export got past the questions, as the progress window opens only after
    // them.
    bool progressOpened() const
    {
        for (const auto &o : rt::test::opens())
            if (o.className == QLatin1String("w_n_dwr_service_progress"))
                return true;
        return false;
    }
    // Answers an empty array when the file cannot be opened, so an old file that has vanished also
    // differs from its earlier digest.
    static QByteArray digest(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
    }
    // A new directory for each test, removed with its contents at the end. This is what lets a
    // test compare the complete list of files in it.
    QTemporaryDir dir;
};

// Column index of each header text in row 0.
QHash<QString, int> headerColumns(const QJsonObject &book)
{
    QHash<QString, int> h;
    const QJsonArray row = book.value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("cells")).toArray().at(0).toArray();
    // A cell's array starts with xlrd's type code, followed by the value. Code 1 is text, 2 a
    // number and 0 an empty cell, so only text cells are taken as headers.
    for (int c = 0; c < row.size(); ++c)
        if (row.at(c).toArray().at(0).toInt() == 1)
            h.insert(row.at(c).toArray().at(1).toString(), c);
    return h;
}

} // namespace

TEST_F(ExcelExport, TheStudentListIsWrittenWithAProgressWindowAndReadsBack)
{
    Student a;
    a.bh = 1, a.ksh = 101, a.name = QStringLiteral("张三"), a.sex = 1, a.cj1 = 95.5, a.cj2 = 88, a.zcj = 183.5;
    Student b;
    b.bh = 2, b.ksh = 102, b.name = QStringLiteral("李四"), b.sex = 0;   // no scores: null cells
    addStudent(a);
    addStudent(b);
    openList();
    const QString path = dir.filePath(QStringLiteral("学生 名单.xls"));
    rt::test::answerFileDialog(path);
    rt::test::answerMessageBox(2);   // not now
    // Only a marker: 100 means the window was closed or gone after the posted work, and -1 that it
    // was still open or that the hook never ran.
    double reported = -1;
    rt::test::onOpen(QStringLiteral("w_n_dwr_service_progress"), [&](rt::Window *w) {
        // Runs the posted work as the window's own loop would.
        QPointer<rt::Window> keep(w);
        // The export runs inside this call and may leave the window deleted, so the guarded
        // pointer is tested before isClosed is asked.
        rt::processPosted();
        reported = !keep || keep->isClosed() ? 100 : -1;
    });
    EXPECT_EQ(exportGrid(), 1);

    ASSERT_EQ(rt::test::fileDialogs().size(), 1u);
    const auto &fd = rt::test::fileDialogs().front();
    EXPECT_TRUE(fd.save);
    EXPECT_EQ(fd.title, QStringLiteral("保存文件"));
    EXPECT_EQ(fd.ext, QStringLiteral("XLS"));
    EXPECT_EQ(fd.filter, QStringLiteral("微软电子表格(*.xls),*.xls"));
    EXPECT_TRUE(progressOpened());
    EXPECT_EQ(reported, 100) << "the service closed the window when done";
    // The file is new, so no overwrite question comes first and the offer to open is the only box.
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    const auto &box = rt::test::messageBoxes().front();
    EXPECT_EQ(box.title, kTitle);
    EXPECT_EQ(box.text, QStringLiteral("导出Excel成功，是否现在打开???"));
    EXPECT_EQ(box.icon, int(rt::Question));
    EXPECT_EQ(box.buttons, int(rt::YesNo));
    EXPECT_TRUE(rt::test::desktopOpens().isEmpty());

    const QJsonObject book = readWithXlrd(path);
    ASSERT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject sheet = book.value(QStringLiteral("sheets")).toArray().at(0).toObject();
    // One header row and two students.
    EXPECT_EQ(sheet.value(QStringLiteral("nrows")).toInt(), 3);
    const QHash<QString, int> col = headerColumns(book);
    // QHash answers 0 for an unknown key, so without these checks a missing header would quietly
    // read column 0.
    ASSERT_TRUE(col.contains(QStringLiteral("姓名")));
    ASSERT_TRUE(col.contains(QStringLiteral("性别")));
    ASSERT_TRUE(col.contains(QStringLiteral("总分")));
    auto cell = [&](int r, const QString &h) { return rt::xls::test::cellOf(book, 0, r, col.value(h)); };
    EXPECT_EQ(cell(1, QStringLiteral("姓名")).at(1).toString(), QStringLiteral("张三"));
    // The workbook carries what the grid displays: the stored 1 arrives as 男 and the stored 0 as
    // 女.
    EXPECT_EQ(cell(1, QStringLiteral("性别")).at(1).toString(), QStringLiteral("男"));
    // Type 2 shows that the total is stored as a number and not as its text.
    EXPECT_EQ(cell(1, QStringLiteral("总分")).at(0).toInt(), 2);
    EXPECT_DOUBLE_EQ(cell(1, QStringLiteral("总分")).at(1).toDouble(), 183.5);
    EXPECT_EQ(cell(2, QStringLiteral("姓名")).at(1).toString(), QStringLiteral("李四"));
    EXPECT_EQ(cell(2, QStringLiteral("性别")).at(1).toString(), QStringLiteral("女"));
    EXPECT_EQ(cell(2, QStringLiteral("总分")).at(0).toInt(), 0) << "a null score is an empty cell";
}

TEST_F(ExcelExport, OpenNowHandsThePathWithItsBlanksToTheDesktopAsOneArgument)
{
    addStudents(3);
    openList();
    const QString path = dir.filePath(QStringLiteral("my exports/class list 2026.xls"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("my exports")));
    rt::test::answerFileDialog(path);
    rt::test::answerMessageBox(1);   // open now
    rt::test::onOpen(QStringLiteral("w_n_dwr_service_progress"), [](rt::Window *) { rt::processPosted(); });
    // Through the list's spreadsheet picture, as a person would.
    rt::test::click(list->p_excel);
    EXPECT_EQ(rt::test::desktopOpens(), QStringList{path});
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ExcelExport, NoFileNameIsReportedAndNothingRuns)
{
    addStudents(1);
    openList();
    // Cancelling leaves the name empty, so the entry takes the same path as for an empty name.
    rt::test::cancelFileDialog();
    rt::test::answerMessageBox(1);
    EXPECT_EQ(exportGrid(), -1);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("文件名不能为空，请重新输入!!!")});
    EXPECT_EQ(rt::test::messageBoxes().front().icon, int(rt::Information));
    EXPECT_EQ(rt::test::messageBoxes().front().title, kTitle);
    EXPECT_FALSE(progressOpened());
}

TEST_F(ExcelExport, DecliningToOverwriteKeepsTheOldFile)
{
    addStudents(1);
    openList();
    const QString path = dir.filePath(QStringLiteral("old.xls"));
    {
        // The inner block closes the file, which flushes its bytes before the digest is taken.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the old workbook");
    }
    const QByteArray before = digest(path);
    rt::test::answerFileDialog(path);
    // 2 is the No button. The question's default is still button 1, as checked below.
    rt::test::answerMessageBox(2);
    EXPECT_EQ(exportGrid(), -1);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("文件已经存在，是否覆盖???"));
    EXPECT_EQ(rt::test::messageBoxes().front().icon, int(rt::Question));
    EXPECT_EQ(rt::test::messageBoxes().front().defaultButton, 1);
    EXPECT_FALSE(progressOpened());
    EXPECT_EQ(digest(path), before);
}

TEST_F(ExcelExport, CancelInTheProgressWindowLeavesTheOldFileByteIdentical)
{
    // Far more rows than the ten reached before the cancel, so an export that ran on would be
    // noticed.
    addStudents(40);
    openList();
    const QString path = dir.filePath(QStringLiteral("old.xls"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the old workbook, kept");
    }
    const QByteArray before = digest(path);
    rt::test::answerFileDialog(path);
    rt::test::answerMessageBox(1);   // overwrite
    int rowsSeen = 0;
    rt::test::onOpen(QStringLiteral("w_n_dwr_service_progress"), [&](rt::Window *w) {
        // The yield callback copies this pointer, because it is a local of the hook while the
        // callback stays set until TearDown.
        auto *p = qobject_cast<w_n_dwr_service_progress *>(w);
        // A person presses Cancel while the tenth row is being written.
        rt::test::onYield([&, p] {
            // The count goes on after the click, so a row written after the cancel would bring it
            // to 11 or more.
            if (++rowsSeen == 10 && !p->isClosed())
                rt::test::click(p->cb_cancel);
        });
        rt::processPosted();
    });
    EXPECT_EQ(exportGrid(), -1);
    EXPECT_EQ(rowsSeen, 10) << "the export stopped at the next row";
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("文件已经存在，是否覆盖???")}) << "no offer to open, no error";
    EXPECT_EQ(digest(path), before);
    // The workbook is built in a temporary file beside the target, so a leftover would appear in
    // this list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.xls")}) << "no partial file";
}

TEST_F(ExcelExport, AFailedWriteIsReportedByTheKitAndTheEntryAddsNothing)
{
    addStudents(2);
    openList();
    // A folder where the file should be (no file exists there, so there is
    // no question): it cannot be written.
    const QString path = dir.filePath(QStringLiteral("taken.xls"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.xls")));
    rt::test::answerFileDialog(path);
    rt::test::answerMessageBox(1);   // the kit's error
    bool closed = false;
    rt::test::onOpen(QStringLiteral("w_n_dwr_service_progress"), [&](rt::Window *w) {
        QPointer<rt::Window> keep(w);
        rt::processPosted();
        closed = !keep || keep->isClosed();
    });
    const int r = exportGrid();
    // A failure must differ from both 1, written, and -1, cancelled; the export answers -2 for it.
    EXPECT_NE(r, 1);
    EXPECT_NE(r, -1);
    EXPECT_TRUE(closed) << "the service closes its window after a failure too";
    // One box only: the kit has already reported the error, and the entry passes the result on
    // without a word of its own.
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().back().text, QStringLiteral("File sharing violation\nCannot open the file"));
    EXPECT_EQ(rt::test::messageBoxes().back().title, QStringLiteral("Error"));
    EXPECT_EQ(rt::test::messageBoxes().back().icon, int(rt::StopSign));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(ExcelExport, AWorkbookThatNoLongerFitsOnTheDiskKeepsTheOldFileAndSaysSo)
{
    rt::test::FullDisk disk;
    if (!disk.available())
        GTEST_SKIP() << disk.skipReason().toStdString();
    addStudents(40);
    openList();
    const QString path = disk.path(QStringLiteral("old.xls"));
    // The old file has to be in place before the disk is filled, as there is no room for it
    // afterwards.
    ASSERT_TRUE(disk.put(QStringLiteral("old.xls"), "the old workbook"));
    disk.fill();
    rt::test::answerFileDialog(path);
    // The answers are used in the order queued: first the overwrite question, then the error box.
    rt::test::answerMessageBox(1);   // overwrite
    rt::test::answerMessageBox(1);   // the kit's error
    rt::test::onOpen(QStringLiteral("w_n_dwr_service_progress"), [&](rt::Window *) { rt::processPosted(); });
    const int r = exportGrid();
    EXPECT_NE(r, 1);
    // An ASSERT, because the next check reads the second text by index.
    ASSERT_EQ(rt::test::messageBoxes().size(), 2u) << boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxTexts()[1].startsWith(QStringLiteral("Cannot write the file"))) << boxTexts()[1].toStdString();
    EXPECT_EQ(rt::test::messageBoxes().back().icon, int(rt::StopSign));
    EXPECT_TRUE(rt::test::desktopOpens().isEmpty()) << "nothing offered to open";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the old workbook"));
    // The temporary file must be gone too, even though the write broke off half way.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{QStringLiteral("old.xls")}) << "no partial file";
}

// With VARN_E2E_SHOTS naming a directory, a picture of the progress window
// half way through an export of the student list, its estimate shown.
TEST_F(ExcelExport, ThePictureOfTheProgressWindowDuringAnExport)
{
    addStudents(40);
    openList();
    const QString path = dir.filePath(QStringLiteral("scene.xls"));
    rt::test::answerFileDialog(path);
    rt::test::answerMessageBox(2);
    const QDateTime start(QDate(2026, 9, 1), QTime(8, 0, 0));
    // The clock is fixed before the export starts, so the elapsed time behind the estimate comes
    // from this test alone and the label is predictable.
    rt::test::setNow(start);
    QString label;
    int bar = 0;
    rt::test::onOpen(QStringLiteral("w_n_dwr_service_progress"), [&](rt::Window *w) {
        auto *p = qobject_cast<w_n_dwr_service_progress *>(w);
        int rows = 0;
        rt::test::onYield([&, p] {
            ++rows;
            // Each row seems to take a second.
            rt::test::setNow(start.addSecs(rows));
            // Only the 24th row is sampled, where the bar stands at 24 * 100 / 40 = 60.
            if (rows != 24 || p->isClosed())
                return;
            // Read while the window is still open, since the export closes it when done.
            label = p->st_remain->text();
            bar = p->uo_prog->position();
            const QString shots = qEnvironmentVariable("VARN_E2E_SHOTS");
            if (!shots.isEmpty()) {
                QDir().mkpath(shots);
                p->widget()->grab().save(QDir(shots).filePath(QStringLiteral("xls_progress.png")), "PNG");
            }
        });
        rt::processPosted();
    });
    EXPECT_EQ(exportGrid(), 1);
    // This fixture's own TearDown leaves the clock alone, so the test hands it back itself.
    rt::test::releaseClock();
    EXPECT_EQ(bar, 60) << "24 of 40 rows";
    // Last estimated at the 19th row, 18 seconds in, at 47 %.
    EXPECT_EQ(label, QStringLiteral("20 Seconds Remaining"));
}

// 是 opens the workbook with the desktop's program for it; when the
// desktop has none, the user is told so, with the file's name, instead of
// nothing happening.
TEST_F(ExcelExport, OpeningNowSaysSoWhenTheDesktopHasNoProgramForTheFile)
{
    Student a;
    a.bh = 1, a.ksh = 101, a.name = QStringLiteral("张三"), a.sex = 1;
    addStudent(a);
    openList();
    for (bool handler : {true, false}) {
        SCOPED_TRACE(handler ? "a handler" : "no handler");
        // Both passes run in one test, so the records are emptied to make the comparisons below
        // cover a single pass.
        rt::test::clearMessageBoxes();
        rt::test::clearDesktopOpens();
        rt::test::setDesktopHandlerMissing(!handler);
        // A separate name for each pass, as the second would otherwise find the first one's file
        // and be asked about overwriting.
        const QString path = dir.filePath(handler ? QStringLiteral("有.xls") : QStringLiteral("无.xls"));
        rt::test::answerFileDialog(path);
        rt::test::answerMessageBox(1);   // open it now
        // The notice that no program was found is a second box and needs its own answer.
        if (!handler)
            rt::test::answerMessageBox(1);
        rt::test::onOpen(QStringLiteral("w_n_dwr_service_progress"), [&](rt::Window *) { rt::processPosted(); });
        EXPECT_EQ(exportGrid(), 1);
        // The attempt is recorded with or without a handler, so the path is the same in both
        // passes.
        EXPECT_EQ(rt::test::desktopOpens(), QStringList{path});
        QStringList texts;
        for (const auto &box : rt::test::messageBoxes())
            texts << box.text;
        QStringList expected{QStringLiteral("导出Excel成功，是否现在打开???")};
        if (!handler)
            expected << QStringLiteral("没有找到能打开这个文件的程序，请另行打开：\n") + path;
        EXPECT_EQ(texts, expected);
    }
    // The switch is not part of the fixture, so it is put back here for the tests that follow.
    rt::test::setDesktopHandlerMissing(false);
}
