#pragma once
// Shared by the printing tests against the tests' CUPS server (.ci/run
// starts one with a CUPS-PDF queue: scripts/test-servers): the class roster
// in a host window with the printer configuration of CUPS, the user's
// lpoptions in a home of its own, and reading back what was printed.

#include "division/division_test_support.h"
#include "division/uo_varn_report.h"
#include "printing/w_printer.h"
#include "runtime/dw/render/printjob.h"
#include "runtime/sys/cupsprinterconfig.h"
#include "runtime/testing/core_hooks.h"
#include "runtime/testing/pdf_probe.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/print_servers.h"
#include "runtime/testing/ui_hooks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>

namespace printingtest {

using rt::test::queueJobs;
using rt::test::programOutput;

// The text of one page, without blanks (their width depends on the font).
inline QString pageText(const QString &path, int page)
{
    return programOutput(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                             QString::number(page), path, QStringLiteral("-")})
        .remove(QRegularExpression(QStringLiteral("\\s")));
}

// The text of a whole PDF file, without blanks.
inline QString pdfText(const QString &path)
{
    return programOutput(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).remove(QRegularExpression(QStringLiteral("\\s")));
}

// Sets an environment variable (null: unsets it) while it lives.
class EnvVar {
public:
    EnvVar(const char *name, const QString &value) : m_name(name), m_before(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    ~EnvVar()
    {
        if (m_before.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_before);
    }
    EnvVar(const EnvVar &) = delete;
    EnvVar &operator=(const EnvVar &) = delete;

private:
    const char *m_name;
    QByteArray m_before;
};

// The job bound (and, when given, the bound of the other requests) while
// it lives.
class SendBound {
public:
    explicit SendBound(int seconds, int listSeconds = 0) : m_before(rt::CupsPrinterConfig::bounds())
    {
        rt::CupsPrinterConfig::Bounds b = m_before;
        b.sendSeconds = seconds;
        if (listSeconds > 0)
            b.listSeconds = listSeconds;
        rt::CupsPrinterConfig::setBounds(b);
    }
    ~SendBound() { rt::CupsPrinterConfig::setBounds(m_before); }
    SendBound(const SendBound &) = delete;
    SendBound &operator=(const SendBound &) = delete;

private:
    rt::CupsPrinterConfig::Bounds m_before;
};

// The jobs of a queue once the server has settled (a cancelled job may take
// a moment to go).
inline QStringList jobsLeft(const QString &queue)
{
    QDeadlineTimer deadline(10000);
    QStringList jobs = queueJobs(queue);
    while (!jobs.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(200);
        jobs = queueJobs(queue);
    }
    return jobs;
}

// A PDF document of `size` bytes: one blank page and a long comment.
inline QByteArray bigPdf(qsizetype size)
{
    QByteArray head("%PDF-1.4\n");
    const QByteArray tail("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                          "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n"
                          "trailer << /Root 1 0 R >>\n%%EOF\n");
    const QByteArray line = QByteArray(78, 'x').prepend('%') + '\n';
    head.reserve(size);
    while (head.size() + line.size() + tail.size() < size)
        head += line;
    return head + tail;
}

// The options of a proxy in front of the tests' server that passes every
// answer as soon as it comes, `bytes` bytes at a time, `pauseMs` apart.
inline rt::test::CupsProxy::Options answersInPieces(int bytes, int pauseMs)
{
    rt::test::CupsProxy::Options o;
    o.mode = rt::test::CupsProxy::Late;
    o.lateMs = o.lateJobMs = 0;
    o.pieceBytes = bytes;
    o.piecePauseMs = pauseMs;
    return o;
}

// Sends a PDF document of `size` bytes (bigPdf) on A4 paper to `queue`
// of `server` (a proxy's path, or another server) with `config`: whether
// it was sent, the reason why not in `reason`.
inline bool sendVia(const QString &server, rt::CupsPrinterConfig &config, const QString &queue, const QString &title, qsizetype size,
                    QString &reason)
{
    rt::test::ServerSwitch to(server);
    return config.sendPdf(queue, title, bigPdf(size), QPageSize(QPageSize::A4), reason);
}

// A text for the user is Chinese: outside brackets and the names given
// (a printer's, a file's) there is no Latin word (no "Broken pipe", no
// "Success", no "Unauthorized"), and it begins with a Chinese word.
inline bool saidInChinese(QString text, const QStringList &names = {})
{
    text.remove(QRegularExpression(QStringLiteral("（[^）]*）")));
    for (const QString &n : names)
        text.remove(n);
    text = text.trimmed();
    return !text.isEmpty() && !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))) && text.at(0).unicode() >= 0x4e00;
}

// The reason of a failure box is Chinese (saidInChinese).
inline bool reasonIsChinese(const QString &box, const QString &printer)
{
    const QString head = QStringLiteral("打印失败!!!\n");
    return box.startsWith(head) && saidInChinese(box.mid(head.size()), {printer});
}

// The tests' server's own account (scripts/private-cupsd), which its
// password queues take: false when it has none.
inline bool serverAccount(QString &user, QString &password)
{
    user = qEnvironmentVariable("VARN_TEST_CUPS_USER");
    password = qEnvironmentVariable("VARN_TEST_CUPS_PASSWORD");
    return !user.isEmpty() && !password.isEmpty();
}

// The class roster in a host window, as the main frame shows it, with the
// printer configuration of CUPS (the user's lpoptions in a home of its own).
class Roster : public divisiontest::WindowTest {
protected:
    void SetUp() override
    {
        queue = qEnvironmentVariable("VARN_TEST_CUPS_QUEUE");
        pdfDir = qEnvironmentVariable("VARN_TEST_CUPS_PDF_DIR");
        // Six classes of 40 students.
        QStringList students;
        for (int i = 1; i <= 240; ++i)
            students << QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, class) VALUES (%1, '学生%1', %2, %3)")
                            .arg(i)
                            .arg(i % 2)
                            .arg((i - 1) / 40 + 1);
        prepare(students);
        gs_xxmc = QStringLiteral("第一中学");
        rt::test::setNow(QDateTime(QDate(2024, 9, 1), QTime(8, 0)));
        rt::setPrinterConfig(std::make_unique<rt::CupsPrinterConfig>(home.filePath(QStringLiteral(".cups/lpoptions"))));
        rt::test::setRealPrinter(true);
        // This run prints on the tests' queue until a test chooses another.
        // Without a choice the set-up would offer the first printer the
        // server lists, which may be a queue another test program made
        // beside this one and is about to remove.
        rt::dw::render::setCurrentPrinterName(queue);
        host = new rt::Window;
        host->setClassName(QStringLiteral("w_report_host"));
        host->resize(5000, 2600);
        ASSERT_EQ(rt::open(host), 1);
        rt::UserObject *o = nullptr;
        ASSERT_EQ(rt::openUserObject(host, o, QStringLiteral("uo_varn_report"), 300, 50), 1);
        report = qobject_cast<uo_varn_report *>(o);
        ASSERT_NE(report, nullptr);
        report->resize(3749, 1528);
        report->call(QStringLiteral("of_resize"));
        report->call(QStringLiteral("of_initialize"), {QStringLiteral("dw_report_bjhmc"), QString()});
    }
    void TearDown() override
    {
        if (skipped)
            return;
        if (host && report)
            rt::closeUserObject(host, report);
        if (host)
            rt::closeWindow(host);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rt::test::releaseClock();
        rt::test::resetPrintHooks();
        rt::setPrinterConfig(nullptr);
        rt::dw::render::setCurrentPrinterName(QString());
        removePrinted();
        WindowTest::TearDown();
    }

    // The report's own page set-up command opens w_printer; act works in it.
    void pageSetup(const std::function<void(w_printer *)> &act)
    {
        bool ran = false;
        rt::test::onOpen(QStringLiteral("w_printer"), [&](rt::Window *w) {
            auto *win = qobject_cast<w_printer *>(w);
            ASSERT_NE(win, nullptr);
            ran = true;
            act(win);
        });
        report->triggerEvent(QStringLiteral("ue_pagesetup"));
        rt::test::clearOnOpen(QStringLiteral("w_printer"));
        EXPECT_TRUE(ran);
    }

    // A job title of this test's own: CUPS-PDF names its file after it, so
    // the file is found among those of other tests printing on the queue.
    QString uniqueTitle(const char *what)
    {
        const QString title = QStringLiteral("varn-%1-%2-%3")
                                  .arg(QString::fromLatin1(what))
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(QDateTime::currentMSecsSinceEpoch());
        titles << title;
        return title;
    }
    // CUPS-PDF's folder is the home's of the user the server prints for,
    // shared by every run on the machine: the files of this test's jobs go
    // when it ends (once the jobs still printing are done), unless it failed
    // (they are kept to be looked at).
    void removePrinted()
    {
        if (pdfDir.isEmpty() || titles.isEmpty() || ::testing::Test::HasFailure())
            return;
        for (QDeadlineTimer deadline(30000); !deadline.hasExpired(); QThread::msleep(200)) {
            const QStringList printing = rt::test::jobTitles(QString(), true);
            if (std::none_of(titles.cbegin(), titles.cend(), [&](const QString &t) { return printing.contains(t); }))
                break;
        }
        const QDir out(pdfDir);
        for (const QString &title : std::as_const(titles))
            for (const QString &file : out.entryList({title + QStringLiteral("*.pdf")}, QDir::Files))
                QFile::remove(out.filePath(file));
    }
    // The file CUPS-PDF writes for the job of that title (its name begins
    // with the title), once the queue has finished it.
    QString awaitPdf(const QString &title)
    {
        QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired()) {
            const bool pending = rt::test::jobTitles(queue, true).contains(title);
            const QStringList found = QDir(pdfDir).entryList({title + QStringLiteral("*.pdf")}, QDir::Files);
            if (!pending && rt::test::jobTitles(queue).contains(title) && !found.isEmpty())
                return QDir(pdfDir).filePath(found.first());
            QThread::msleep(200);
        }
        return QString();
    }
    QString queue;
    QString pdfDir;
    QStringList titles;   // of this test's jobs
    QTemporaryDir home;
    bool skipped = false;
    QTemporaryDir files;
    rt::Window *host = nullptr;
    uo_varn_report *report = nullptr;
};

class PrinterCups : public Roster {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VARN_TEST_CUPS") || qEnvironmentVariableIsEmpty("VARN_TEST_CUPS_QUEUE")
            || qEnvironmentVariableIsEmpty("VARN_TEST_CUPS_PDF_DIR")) {
            skipped = true;
            GTEST_SKIP() << "no CUPS server for the tests (.ci/run starts one: scripts/private-cupsd)";
        }
        Roster::SetUp();
    }
};

} // namespace printingtest
