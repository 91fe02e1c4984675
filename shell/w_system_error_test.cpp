// The system-error window: the record bytes of error.log, appending, the
// form, and what happens when the log cannot be written.
#include "shell/w_system_error.h"

#include "runtime/testing/full_disk.h"

#include "runtime/core/strings.h"
#include "runtime/testing/core_hooks.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/units.h"
#include "session/test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

using sessiontest::Installation;

namespace {

// A file that can't be opened gives the same empty array as an empty one, so tests that expect
// content fail on the comparison itself.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The cases fill `err` by position: number, text, window, object, event, line. The expected text
// follows that same order under its labels.
struct RecordCase {
    // Becomes the last part of the test's name, so googletest needs it unique and made of ASCII
    // letters, digits or underscores.
    const char *name;
    QString user;
    rt::ErrorInfo err;
    // The record's bytes in GBK, written as hex-free text with \r\n.
    QByteArray expected;
};

class ErrorLogRecord : public ::testing::TestWithParam<RecordCase> {};

// Both sides go through rt::toAnsi, so this pins labels, order and line ends. The encoding itself
// is pinned by the literal bytes in ChineseLabelsAreGbkNotUtf8.
TEST_P(ErrorLogRecord, LabelledLinesInTheAnsiCodePageWithCrLf)
{
    const RecordCase &c = GetParam();
    // One-digit parts show the zero padding, and month and minute differ because the stamp pattern
    // writes both as mm: month 3 must give 03月 and minute 7 must give :07:.
    const QDateTime when(QDate(2006, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(rt::toAnsi(w_system_error::logRecord(when, c.user, c.err)), c.expected);
}

// Decodes the literal as UTF-8 first, so that the conversion works on characters and not on the
// source's bytes.
QByteArray gbk(const char *utf8) { return rt::toAnsi(QString::fromUtf8(utf8)); }

// Each expected text ends in CRLF and one blank, with no line end after it. Negative numbers keep
// their sign, as -5 and -1 show.
INSTANTIATE_TEST_SUITE_P(
    Records, ErrorLogRecord,
    ::testing::Values(
        RecordCase{"Full", QStringLiteral("admin"),
                   rt::ErrorInfo{3, QStringLiteral("Divide by zero"), QStringLiteral("w_varn_guide"),
                                 QStringLiteral("cb_start"), QStringLiteral("clicked"), 127},
                   gbk(" 出错时间 : 2006年03月05日 14:07:09\r\n 操作人员 : admin\r\n 错误代码 : 3\r\n"
                       " 错误信息 : Divide by zero\r\n 出错地方 : w_varn_guide\r\n 出错对象 : cb_start\r\n"
                       " 出错事件 : clicked\r\n 出错行数 : 127\r\n ")},
        // Before anybody logged in the user is empty.
        RecordCase{"NoUser", QString(), rt::ErrorInfo{1, QStringLiteral("x"), QString(), QString(), QString(), 0},
                   gbk(" 出错时间 : 2006年03月05日 14:07:09\r\n 操作人员 : \r\n 错误代码 : 1\r\n 错误信息 : x\r\n"
                       " 出错地方 : \r\n 出错对象 : \r\n 出错事件 : \r\n 出错行数 : 0\r\n ")},
        // A text with line breaks of its own is written as it is.
        RecordCase{"TextWithLineBreaks", QStringLiteral("王"),
                   rt::ErrorInfo{-5, QStringLiteral("第一行\n第二行"), QStringLiteral("w_main"), QStringLiteral("dw_1"),
                                 QStringLiteral("ue_itemclicked"), -1},
                   gbk(" 出错时间 : 2006年03月05日 14:07:09\r\n 操作人员 : 王\r\n 错误代码 : -5\r\n"
                       " 错误信息 : 第一行\n第二行\r\n 出错地方 : w_main\r\n 出错对象 : dw_1\r\n"
                       " 出错事件 : ue_itemclicked\r\n 出错行数 : -1\r\n ")}),
    [](const auto &info) { return std::string(info.param.name); });

// An empty user and a default error leave little but the labels, whose bytes are compared with
// literals here.
TEST(ErrorLogRecordBytes, ChineseLabelsAreGbkNotUtf8)
{
    const QByteArray b = rt::toAnsi(w_system_error::logRecord(QDateTime(QDate(2006, 3, 5), QTime(0, 0)), QString(), {}));
    // "出" is 0xB3 0xF6 in GBK.
    EXPECT_EQ(b.mid(1, 2), QByteArray("\xB3\xF6"));
    EXPECT_FALSE(b.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(b.endsWith("\r\n "));
}

// Fixes everything fillAndLog reads from outside the window: the clock, the shared error and the
// user name. The values must be in place before rt::open, because the form is filled and the log
// written during the window's creation.
class SystemError : public ::testing::Test {
protected:
    void SetUp() override
    {
        uo_fun = new uo_function;
        // fillAndLog asks for the time twice, once for the form and once for the record; a fixed
        // clock makes both 14:07:09.
        rt::test::setNow(QDateTime(QDate(2006, 3, 5), QTime(14, 7, 9)));
        rt::error() = rt::ErrorInfo{2, QStringLiteral("Array boundary exceeded: 128"), QStringLiteral("w_login"),
                                    QStringLiteral("cb_login"), QStringLiteral("clicked"), 42};
        gs_username = QStringLiteral("admin");
    }
    void TearDown() override { rt::test::releaseClock(); }

    // Opens the window as systemerror does and hands it to `look` while it
    // is shown; then closes it with its close button.
    void show(const std::function<void(w_system_error *)> &look)
    {
        // `look` can be captured by reference because the window is modal: rt::open returns only
        // after it has closed, while show is still running.
        rt::test::onOpen(QStringLiteral("w_system_error"), [&look](rt::Window *w) {
            auto *win = qobject_cast<w_system_error *>(w);
            ASSERT_NE(win, nullptr);
            look(win);
            // Ends the modal loop. An ASSERT that fails inside `look` leaves only `look`, so the
            // window is still closed here.
            rt::test::click(win->cb_close);
        });
        EXPECT_EQ(rt::open(QStringLiteral("w_system_error")), 1);
    }
    Installation inst;
};

TEST_F(SystemError, FormShowsTheErrorAndTheLogPath)
{
    show([this](w_system_error *w) {
        EXPECT_EQ(w->title(), QStringLiteral("系统错误"));
        EXPECT_EQ(w->dw_1->rowCount(), 1);
        EXPECT_EQ(w->dw_1->getItemString(1, "enum"), QStringLiteral("2"));
        EXPECT_EQ(w->dw_1->getItemString(1, "emessage"), QStringLiteral("Array boundary exceeded: 128"));
        EXPECT_EQ(w->dw_1->getItemString(1, "ewhere"), QStringLiteral("w_login"));
        EXPECT_EQ(w->dw_1->getItemString(1, "eobject"), QStringLiteral("cb_login"));
        EXPECT_EQ(w->dw_1->getItemString(1, "eevent"), QStringLiteral("clicked"));
        EXPECT_EQ(w->dw_1->getItemString(1, "eline"), QStringLiteral("42"));
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("st_time.text")), QStringLiteral("2006年03月05日 14:07:09"));
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("st_user.text")), QStringLiteral("admin"));
        EXPECT_EQ(w->st_1->text(), QStringLiteral("请将") + inst.logPath() + w_system_error::designText());
    });
    // Every failure path of fillAndLog shows a box, so an empty list also means that the record
    // was written.
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

TEST_F(SystemError, TwoErrorsAppendTwoRecordsToANewLog)
{
    // Makes sure the first record takes the path on which there is no old log to read.
    ASSERT_FALSE(QFile::exists(inst.logPath()));
    show([](w_system_error *) {});
    // 61000 ms is one minute and one second, taking 14:07:09 to 14:08:10, so the two stamps differ
    // in both minute and second.
    rt::test::advance(61000);
    rt::error().Text = QStringLiteral("Null object reference");
    show([](w_system_error *) {});
    const QByteArray log = readAll(inst.logPath());
    // The shared error now holds the second text; the first record differs from it only in Text,
    // which is put back in this copy.
    rt::ErrorInfo e1 = rt::error();
    e1.Text = QStringLiteral("Array boundary exceeded: 128");
    const QByteArray expected =
        rt::toAnsi(w_system_error::logRecord(QDateTime(QDate(2006, 3, 5), QTime(14, 7, 9)), QStringLiteral("admin"), e1))
        + rt::toAnsi(w_system_error::logRecord(QDateTime(QDate(2006, 3, 5), QTime(14, 8, 10)), QStringLiteral("admin"),
                                               rt::error()));
    EXPECT_EQ(log, expected);
    // The second record's first line starts with two blanks.
    EXPECT_NE(log.indexOf(QByteArray("\r\n  ") + rt::toAnsi(QStringLiteral("出错时间"))), -1);
}

TEST_F(SystemError, ExistingLogIsNeverTruncated)
{
    QFile f(inst.logPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier\r\n");
    f.close();
    show([](w_system_error *) {});
    EXPECT_TRUE(readAll(inst.logPath()).startsWith(QByteArray("earlier\r\n ") + rt::toAnsi(QStringLiteral("出错时间"))));
}

TEST_F(SystemError, LogThatCannotBeOpenedIsReportedAndTheWindowStillShows)
{
    // A directory where the file should be.
    ASSERT_TRUE(QDir(inst.dir()).mkdir(QStringLiteral("error.log")));
    // Queued before the window opens, since the box appears while the window is still being
    // created.
    rt::test::answerMessageBox(1);
    bool shown = false;
    show([&shown](w_system_error *w) {
        shown = true;
        // The row is filled before the log is touched, so an early return from the logging leaves
        // the form complete.
        EXPECT_EQ(w->dw_1->getItemString(1, "eline"), QStringLiteral("42"));
    });
    EXPECT_TRUE(shown);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().title, QStringLiteral("Morvel软件"));
    EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("不能打开系统出错日志文件!"));
    EXPECT_EQ(rt::test::messageBoxes().front().icon, rt::Exclamation);
}

TEST_F(SystemError, FailedWriteIsReportedAndTheWindowStillShows)
{
    // A disk that is full.
    rt::test::FullDisk disk;
    if (!disk.available())
        GTEST_SKIP() << disk.skipReason().toStdString();
    // The old log has to be stored before fill() takes the remaining space.
    ASSERT_TRUE(disk.put(QStringLiteral("error.log"), "earlier\r\n"));
    disk.fill();
    rt::test::setErrorLog(disk.path(QStringLiteral("error.log")));
    rt::test::answerMessageBox(1);
    bool shown = false;
    show([&shown](w_system_error *) { shown = true; });
    EXPECT_TRUE(shown);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("写系统出错日志文件出错!"));
    EXPECT_EQ(rt::test::messageBoxes().front().icon, rt::Exclamation);
    // The log is as it was, and nothing of the write stays beside it.
    EXPECT_EQ(readAll(disk.path(QStringLiteral("error.log"))), QByteArray("earlier\r\n"));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up.
    EXPECT_EQ(QDir(disk.path(QString())).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral(".filler"), QStringLiteral("error.log")}));
}

TEST_F(SystemError, PrintButtonPrintsTheFormAndTheWindowStays)
{
    rt::test::resetPrintHooks();
    rt::test::setCapturePrinter(true);
    show([](w_system_error *w) {
        rt::test::click(w->cb_print);
        EXPECT_FALSE(w->isClosed());
    });
    ASSERT_EQ(rt::test::capturedPrints().size(), 1u);
    EXPECT_EQ(rt::test::capturedPrints().front().pages, std::vector<int>{1});
    EXPECT_EQ(rt::test::capturedPrints().front().result, 1);
    rt::test::resetPrintHooks();
}

TEST_F(SystemError, EscapeClosesTheWindow)
{
    // Sets its own hook instead of using show, which would click the close button after Escape had
    // already closed the window. Escape works through cb_close, marked as the cancel button.
    rt::test::onOpen(QStringLiteral("w_system_error"), [](rt::Window *w) {
        rt::test::pressKey(w, Qt::Key_Escape);
        EXPECT_TRUE(w->isClosed());
    });
    EXPECT_EQ(rt::open(QStringLiteral("w_system_error")), 1);
    EXPECT_TRUE(rt::message().StringParm.isEmpty());
}

} // namespace

TEST_F(SystemError, ALongLogPathWrapsAndPushesTheFormDown)
{
    const QString deep = inst.dir() + QStringLiteral("/") + QStringLiteral("学校办公室/").repeated(12);
    // The folders must exist, or the log could not be written and a box would appear that no
    // answer is queued for.
    ASSERT_TRUE(QDir().mkpath(deep));
    rt::test::setErrorLog(deep + QStringLiteral("error.log"));
    show([](w_system_error *w) {
        auto *label = qobject_cast<QLabel *>(w->st_1->widget());
        ASSERT_NE(label, nullptr);
        const int needed = label->heightForWidth(rt::unitsToPixelsX(w->st_1->width()));
        // 48 units is the label's design height, so a greater need proves that the path wrapped.
        EXPECT_GT(needed, rt::unitsToPixelsY(48));   // more than one line
        EXPECT_GE(rt::unitsToPixelsY(w->st_1->height()), needed);
        // Everything below the label moves by the same amount, which keeps the design gaps. If the
        // label needed 144 units, the growth would be 96: gb_1 goes from 76 to 172, the buttons
        // from 1196 to 1292 and the window's height from 1436 to 1532.
        EXPECT_GE(w->gb_1->y(), w->st_1->y() + w->st_1->height());
        EXPECT_GE(w->cb_close->y(), w->gb_1->y() + w->gb_1->height());
        EXPECT_GT(w->height(), 1436);
    });
}
