// What becomes of a job at the edges of what the program learns, through a
// proxy in front of the tests' CUPS server and on servers of the tests'
// own: the server makes the job after the program looked for it; the job's
// state is asked while the server restarts; the document is cut after the
// system took it, or the bound passes with its tail in buffers, on a queue
// that refuses the cancel; the job's state says aborted or cancelled after
// the answer to its document was lost; 取消 while the document still
// arrives, or on a job the server keeps with no document; a server slow to
// take the connection. Each time the job prints once, is taken back, or
// is named to the user as possibly there, and what the server holds
// (`lpstat -W all`) and what CUPS-PDF wrote are checked.
#include "printing/print_jobs_test_support.h"
#include "runtime/testing/machine_delay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace {

using printingtest::askAsAdministrator;
using printingtest::await;
using printingtest::EnvVar;
using printingtest::ListedJob;
using printingtest::listedJob;
using printingtest::PolicyQueue;
using printingtest::PrintOutcome;
using printingtest::saidInChinese;
using printingtest::SendBound;
using printingtest::sendVia;
using rt::test::CupsProxy;
using rt::test::OwnCupsServer;
using rt::test::queueJobs;
using rt::test::SecondQueue;
using rt::test::ServerSwitch;

class PrintEdges : public PrintOutcome {
protected:
    // The files CUPS-PDF wrote for the job of that title.
    QStringList printedFiles(const QString &title) const
    {
        return QDir(pdfDir).entryList({title + QStringLiteral("*.pdf")}, QDir::Files);
    }
    static QString server() { return qEnvironmentVariable("VARN_TEST_CUPS"); }
    // The last lines of the test server's error log (beside its socket).
    static QString serverLogTail()
    {
        QFile log(QFileInfo(server()).dir().filePath(QStringLiteral("log/error_log")));
        if (!log.open(QIODevice::ReadOnly))
            return QStringLiteral("(no log)");
        const QList<QByteArray> lines = log.readAll().split('\n');
        return QString::fromUtf8(lines.mid(std::max<qsizetype>(0, lines.size() - 12)).join('\n'));
    }
    // A job still held at the end of a test is taken back by the server's
    // administrator.
    static void cancelAsAdministrator(const QString &at, const QString &queue, int id)
    {
        if (id > 0)
            askAsAdministrator(at, queue, id, IPP_OP_CANCEL_JOB);
    }
};

TEST_F(PrintEdges, AJobTheServerMakesAfterTheLookUpIsNamedToTheUser)
{
    // The server acts on the job's making only after the program stopped
    // waiting for it (the bound passed, or the user pressed 取消) and looked
    // for the job in vain. The user is told that a job of that name with
    // no document may appear and will not print; it appears, and nothing
    // of it prints.
    SecondQueue q(QStringLiteral("varn-late-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(q.made());
    SendBound bound(3, 10);
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "取消 pressed" : "the bound passed");
        CupsProxy::Options o;
        o.mode = CupsProxy::Late;
        o.lateMs = o.lateJobMs = 0;
        o.holdOperation = IPP_OP_CREATE_JOB;
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        rt::CupsPrinterConfig config;
        config.setSendWatcher([&] { return !(cancel && proxy.operationHeld()); });
        const QString title = uniqueTitle(cancel ? "late-cancel" : "late");
        QString reason;
        const bool sent = sendVia(proxy.path(), config, q.name(), title, 16 * 1024, reason);
        ASSERT_TRUE(proxy.operationHeld()) << "the job's making never reached the proxy";
        EXPECT_FALSE(sent) << config.notice().toStdString();
        if (!cancel) {
            EXPECT_TRUE(reason.startsWith(rt::PrinterConfig::noAnswerText(3))) << reason.toStdString();
        }
        EXPECT_TRUE(reason.contains(QStringLiteral("可能会出现一个名为“%1”的打印作业").arg(title))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("不会打印"))) << reason.toStdString();
        EXPECT_TRUE(saidInChinese(reason, {q.name(), title})) << reason.toStdString();
        // The server makes it now.
        const bool whole = proxy.requestHeld();
        proxy.release(true);
        ListedJob job;
        EXPECT_TRUE(await([&] {
            job = listedJob(server(), q.name(), title);
            return job.id > 0;
        })) << "the server never made the job (the request held " << (whole ? "whole" : "in part")
            << "; the server's last words: " << serverLogTail().toStdString() << ")";
        EXPECT_TRUE(job.state == IPP_JSTATE_PENDING || job.state == IPP_JSTATE_HELD) << job.state;
        EXPECT_EQ(queueJobs(q.name()).size(), 1) << queueJobs(q.name()).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(printedFiles(title), QStringList());
        cancelAsAdministrator(server(), q.name(), job.id);
    }
}

TEST_F(PrintEdges, TheJobsStateIsAskedAgainWhileTheServerRestarts)
{
    // The server restarts while the document's last bytes are on the way,
    // and the program asks what became of the job while it is down (each
    // connection the program opens closed at once until the server is
    // back, and at least the first). The question goes again until the
    // server answers: the job it keeps has no document and is taken back,
    // and the user is told it did not print.
    OwnCupsServer own;
    if (!ownServer(own))
        return;
    std::atomic<bool> restarting{false};
    std::atomic<int> refused{0};
    CupsProxy::Options o;
    o.mode = CupsProxy::Hold;
    o.afterBytes = 32 * 1024;
    o.marks = 1;
    o.server = own.socket();
    o.serverUp = [&] {
        if (!restarting || (refused > 0 && own.takesConnections()))
            return true;
        ++refused;
        return false;
    };
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(5, 10);
    rt::CupsPrinterConfig config;
    bool begun = false, down = false;
    config.setSendWatcher([&] {
        if (!begun && proxy.requestHeld()) {
            begun = true;
            EXPECT_TRUE(own.beginRestart());
            for (QDeadlineTimer until(60000); own.takesConnections() && !until.hasExpired();)
                QThread::msleep(10);
            down = !own.takesConnections();
            restarting = true;
            proxy.release(false);
        }
        return true;
    });
    const QString title = uniqueTitle("restarting");
    QString reason;
    const bool sent = sendVia(proxy.path(), config, own.queue(), title, 128 * 1024, reason);
    EXPECT_TRUE(own.awaitRestart());
    ASSERT_TRUE(down) << "the server never went down";
    EXPECT_GE(refused, 1) << "the program never met the server down";
    EXPECT_FALSE(sent) << config.notice().toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("没有收到文档"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("问不到"))) << reason.toStdString();
    EXPECT_TRUE(saidInChinese(reason, {own.queue()})) << reason.toStdString();
    const ListedJob job = listedJob(own.socket(), own.queue(), title);
    EXPECT_EQ(job.id, 0) << "the job with no document was left on the server";
}

TEST_F(PrintEdges, ADocumentCutAfterTheSystemTookItIsNotSaidSent)
{
    // Every byte of the document went into the system's buffers; the
    // connection is cut a few kilobytes in, the rest lost, on a queue whose
    // jobs only administrators take back. The server never said it had the
    // document: the user is not told it all went, but that the job is
    // there and to look before printing again; nothing of it prints.
    PolicyQueue q("cut-keep", "varn-keep");
    ASSERT_TRUE(q.made());
    CupsProxy::Options o;
    o.mode = CupsProxy::Hold;
    o.afterBytes = 4600;
    o.marks = 1;
    o.serverTcp = true;   // not the administrator that the socket's peer is
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(30, 10);
    rt::CupsPrinterConfig config;
    bool cut = false;
    config.setSendWatcher([&] {
        if (!cut && proxy.requestHeld()) {
            cut = true;
            proxy.release(false);
        }
        return true;
    });
    const QString title = uniqueTitle("cut");
    QString reason;
    const bool sent = sendVia(proxy.path(), config, q.name(), title, 32 * 1024, reason);
    ASSERT_TRUE(cut) << "the document's end never left the program";
    EXPECT_FALSE(sent) << config.notice().toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("全部发出"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("打印服务器没有取消打印作业"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("再次打印之前请先看一看"))) << reason.toStdString();
    EXPECT_TRUE(saidInChinese(reason, {q.name()})) << reason.toStdString();
    const ListedJob job = listedJob(server(), q.name(), title);
    ASSERT_GT(job.id, 0);
    EXPECT_NE(job.state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(queueJobs(q.name()).size(), 1);
    EXPECT_EQ(printedFiles(title), QStringList());
    cancelAsAdministrator(server(), q.name(), job.id);
}

TEST_F(PrintEdges, TheBoundPassedWithTheTailInBuffersSaysTheJobMayPrintAndItPrintsOnce)
{
    // Every byte of the document is written; its tail still sits between
    // the program and the server when the bound passes, on a queue whose
    // jobs only administrators take back. The job may print: the user is
    // told so, with no failure that would have the job printed again; the
    // tail arrives and it prints, once.
    PolicyQueue q("tail-bound", "varn-keep");
    ASSERT_TRUE(q.made());
    CupsProxy::Options o;
    o.mode = CupsProxy::Hold;
    o.afterBytes = 64 * 1024;
    o.marks = 1;
    o.serverTcp = true;
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(3, 10);
    rt::CupsPrinterConfig config;
    const QString title = uniqueTitle("tail-bound");
    QString reason;
    const bool sent = sendVia(proxy.path(), config, q.name(), title, 256 * 1024, reason);
    ASSERT_TRUE(proxy.requestHeld()) << "the document's end never left the program";
    const QString notice = config.notice();
    EXPECT_TRUE(sent) << "a job that may print was said to have failed: " << reason.toStdString();
    EXPECT_TRUE(notice.contains(rt::PrinterConfig::noAnswerText(3))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("可能还会打印"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("再次打印之前请先看一看"))) << notice.toStdString();
    EXPECT_TRUE(saidInChinese(notice, {q.name()})) << notice.toStdString();
    proxy.release(true);
    ListedJob job;
    EXPECT_TRUE(await([&] {
        job = listedJob(server(), q.name(), title);
        return job.state == IPP_JSTATE_COMPLETED && !printedFiles(title).isEmpty();
    })) << "the job never printed: state " << job.state;
    EXPECT_EQ(queueJobs(q.name()).size(), 1) << queueJobs(q.name()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rt::test::jobTitles(q.name()).count(title), 1);
    EXPECT_EQ(printedFiles(title).size(), 1);
}

TEST_F(PrintEdges, TheBoundPassedAndTheServerOutOfReachAfterSayTheJobMayPrintAndItPrintsOnce)
{
    // As above, and the server then takes no connection while the program
    // asks what became of the job and tries to take it back (it restarts,
    // or the link to it is down): nothing more is learnt. The job may still
    // print: no failure that would have it printed again; once the server
    // is reached again the tail arrives and it prints, once.
    PolicyQueue q("tail-away", "varn-keep");
    ASSERT_TRUE(q.made());
    std::atomic<bool> away{false};
    std::atomic<int> refused{0};
    CupsProxy::Options o;
    o.mode = CupsProxy::Hold;
    o.afterBytes = 64 * 1024;
    o.marks = 1;
    o.serverTcp = true;
    o.serverUp = [&] {
        if (!away)
            return true;
        ++refused;
        return false;
    };
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(3, 2);
    rt::CupsPrinterConfig config;
    config.setSendWatcher([&] {
        if (proxy.requestHeld())
            away = true;
        return true;
    });
    const QString title = uniqueTitle("tail-away");
    QString reason;
    const bool sent = sendVia(proxy.path(), config, q.name(), title, 256 * 1024, reason);
    away = false;
    ASSERT_TRUE(proxy.requestHeld()) << "the document's end never left the program";
    EXPECT_GE(refused, 1) << "the program never met the server out of reach";
    const QString notice = config.notice();
    EXPECT_TRUE(sent) << "a job that may print was said to have failed: " << reason.toStdString();
    EXPECT_TRUE(notice.contains(rt::PrinterConfig::noAnswerText(3))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("可能"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("再次打印之前请先看一看"))) << notice.toStdString();
    EXPECT_TRUE(saidInChinese(notice, {q.name()})) << notice.toStdString();
    proxy.release(true);
    ListedJob job;
    EXPECT_TRUE(await([&] {
        job = listedJob(server(), q.name(), title);
        return job.state == IPP_JSTATE_COMPLETED && !printedFiles(title).isEmpty();
    })) << "the job never printed: state " << job.state;
    EXPECT_EQ(queueJobs(q.name()).size(), 1) << queueJobs(q.name()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rt::test::jobTitles(q.name()).count(title), 1);
    EXPECT_EQ(printedFiles(title).size(), 1);
}

TEST_F(PrintEdges, AJobAbortedOrCancelledAfterItsAnswerWasLostIsNotSaidHandedOn)
{
    // The answer to the document is lost; the job's state then says the
    // server aborted it, or cancelled it. It was not handed to the
    // printer: the user is told it failed, and nothing is left of it.
    SecondQueue q(QStringLiteral("varn-ended-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(q.made());
    ASSERT_TRUE(q.stop());
    SendBound bound(30, 10);
    for (int state : {int(IPP_JSTATE_ABORTED), int(IPP_JSTATE_CANCELED)}) {
        SCOPED_TRACE(state == IPP_JSTATE_ABORTED ? "aborted" : "cancelled");
        CupsProxy::Options o;
        o.mode = CupsProxy::Late;
        o.lateMs = o.lateJobMs = 0;
        o.loseAnswerOperation = IPP_OP_SEND_DOCUMENT;
        o.jobState = state;
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        rt::CupsPrinterConfig config;
        const QString title = uniqueTitle("ended");
        QString reason;
        const bool sent = sendVia(proxy.path(), config, q.name(), title, 64 * 1024, reason);
        EXPECT_EQ(proxy.lost(), 1) << "the answer to the document was not lost";
        EXPECT_GE(proxy.changed(), 1) << "no job's state was told";
        EXPECT_FALSE(sent) << config.notice().toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("已交给"))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("可能已经打印"))) << reason.toStdString();
        EXPECT_TRUE(saidInChinese(reason, {q.name()})) << reason.toStdString();
        EXPECT_EQ(printingtest::jobsLeft(q.name()), QStringList()) << "the job was left on the server";
    }
}

TEST_F(PrintEdges, CancelWhileTheDocumentStillArrivesIsNotSaidPrinted)
{
    // The document goes slowly; the user presses 取消 part way, on a queue
    // whose jobs only administrators take back. The job is left receiving
    // a document whose end never comes: it is not said to print. (Its
    // administrator takes it back while it still waits for the rest.)
    PolicyQueue q("arriving-keep", "varn-keep");
    ASSERT_TRUE(q.made());
    CupsProxy::Options o;
    o.mode = CupsProxy::Hold;
    o.afterBytes = 32 * 1024;
    o.marks = 1;
    o.holdBytesPerSecond = 256 * 1024;
    o.serverTcp = true;
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(60, 10);
    rt::CupsPrinterConfig config;
    config.setSendWatcher([&] { return proxy.stopped() == 0; });
    const QString title = uniqueTitle("arriving");
    QString reason;
    const bool sent = sendVia(proxy.path(), config, q.name(), title, 2 * 1024 * 1024, reason);
    ASSERT_EQ(proxy.stopped(), 1) << "the document never reached the mark";
    EXPECT_FALSE(proxy.requestHeld()) << "the whole document went before 取消";
    EXPECT_FALSE(sent) << config.notice().toStdString();
    EXPECT_EQ(config.status(), rt::PrinterStatus::Error) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("没有发完"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("可能还会打印"))) << reason.toStdString();
    EXPECT_TRUE(saidInChinese(reason, {q.name()})) << reason.toStdString();
    const ListedJob job = listedJob(server(), q.name(), title);
    ASSERT_GT(job.id, 0);
    EXPECT_TRUE(job.reasons.contains(QStringLiteral("job-incoming"))) << job.reasons.join(QLatin1Char(',')).toStdString();
    cancelAsAdministrator(server(), q.name(), job.id);
    proxy.release(false);
    EXPECT_EQ(printedFiles(title), QStringList());
}

TEST_F(PrintEdges, CancelOnAJobLeftWithNoDocumentIsNotSaidPrinted)
{
    // The whole document is written; the server restarts before it has it
    // all, and keeps the job with no document; the user presses 取消 on a
    // queue whose jobs only administrators take back. The job cannot
    // print: it is said so, not that it prints.
    OwnCupsServer own;
    if (!ownServer(own))
        return;
    {
        EnvVar at("CUPS_SERVER", own.socket());
        ASSERT_TRUE(rt::test::lpadmin({QStringLiteral("-p"), own.queue(), QStringLiteral("-o"), QStringLiteral("printer-op-policy=varn-keep")}));
    }
    ASSERT_FALSE(own.tcp().isEmpty());
    CupsProxy::Options o;
    o.mode = CupsProxy::Hold;
    o.afterBytes = 32 * 1024;
    o.marks = 1;
    o.server = own.tcp();
    o.serverTcp = true;
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(30, 10);
    rt::CupsPrinterConfig config;
    bool restarted = false;
    config.setSendWatcher([&] {
        if (!restarted && proxy.requestHeld()) {
            restarted = true;
            EXPECT_TRUE(own.restart());
        }
        return !restarted;
    });
    const QString title = uniqueTitle("empty-cancel");
    QString reason;
    const bool sent = sendVia(proxy.path(), config, own.queue(), title, 128 * 1024, reason);
    proxy.release(false);
    ASSERT_TRUE(restarted) << "the document's end never left the program";
    EXPECT_FALSE(sent) << config.notice().toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("打印服务器没有取消打印作业"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("没有文档，不会打印"))) << reason.toStdString();
    EXPECT_TRUE(saidInChinese(reason, {own.queue()})) << reason.toStdString();
    const ListedJob job = listedJob(own.socket(), own.queue(), title);
    EXPECT_NE(job.state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(printedFiles(title), QStringList());
}

TEST_F(PrintEdges, AServerSlowToTakeTheConnectionIsWaitedForWithinTheBound)
{
    // The server's queue of connections is full: the program's connection
    // waits in the system's retries (a second or so) until the server
    // takes it, or for ever. One taken within the bound is used; one never
    // taken ends with the bound, and the user is told no server answered.
    struct Case {
        const char *name;
        int opensAfterMs;
    } cases[] = {{"taken after a while", 300}, {"never taken", -1}};
    constexpr int kBoundSeconds = 4;
    SendBound bound(60, kBoundSeconds);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CupsProxy::Options o;
        o.mode = CupsProxy::Late;
        o.lateMs = o.lateJobMs = 0;
        o.tcp = true;
        o.doorOpensAfterMs = c.opensAfterMs;
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        rt::CupsPrinterConfig config;
        rt::test::MachineDelay delay;
        QElapsedTimer took;
        took.start();
        QStringList names;
        bool listed = false;
        {
            ServerSwitch to(proxy.path());
            listed = config.printers(names);
        }
        const qint64 ms = took.elapsed();
        if (c.opensAfterMs > 0) {
            EXPECT_TRUE(listed) << config.problem().toStdString();
            EXPECT_TRUE(names.contains(queue)) << names.join(QLatin1Char(',')).toStdString();
            EXPECT_GE(proxy.accepted(), 1);
        } else {
            EXPECT_FALSE(listed);
            EXPECT_EQ(proxy.accepted(), 0);
            EXPECT_LT(ms, kBoundSeconds * 1000 + delay.allow(2000)) << delay;
            EXPECT_TRUE(saidInChinese(config.problem())) << config.problem().toStdString();
        }
    }
}

} // namespace
