// Every answer a print server may give, at every moment of a job, through a
// proxy in front of the tests' CUPS server: a job the server took whose
// answer was lost is left to print and the user is told so; 取消 takes back
// a job not yet printed and reports one already printed; a refused document
// and a job that ends aborted, cancelled or stopped fail in Chinese and
// leave nothing behind; a slow link that keeps moving carries a big job; a
// clean-up that goes unanswered does not make the next print fail unasked;
// a cancel the server refuses is never reported done, and a job whose
// state cannot be learnt is left alone; an answer that comes in parts a
// while apart is read whole, and one that stops half way is silence; an
// answer a few bytes at a time is read whole while the pieces keep coming;
// a garbled, cut or refused answer ends within the bound and what is said
// of the job holds, and so does what 取消 says while answers come in
// pieces.
#include "printing/roster_cups_test_support.h"
#include "runtime/testing/machine_delay.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

using printingtest::bigPdf;
using printingtest::jobsLeft;
using printingtest::PrinterCups;
using printingtest::reasonIsChinese;
using printingtest::saidInChinese;
using printingtest::SendBound;
using printingtest::sendVia;
using rt::test::CupsProxy;
using rt::test::SecondQueue;
using rt::test::ServerSwitch;

// Presses 取消 in the box that says the job is being sent, once `when`
// says so (asked while the program waits, from the window's own timer).
class CancelWhen {
public:
    explicit CancelWhen(std::function<bool()> when) : m_when(std::move(when))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(100);
    }
    bool pressed() const { return m_pressed; }
    // How long ago 取消 was pressed (ms).
    qint64 sincePressed() const { return m_pressed ? m_since.elapsed() : -1; }

private:
    void look()
    {
        if (m_pressed || !m_when())
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QProgressDialog *>(w);
            if (!box || !box->isVisible())
                continue;
            for (QPushButton *b : box->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("取消")) {
                    m_since.start();
                    b->click();
                    m_pressed = true;
                }
        }
    }
    std::function<bool()> m_when;
    QTimer m_timer;
    bool m_pressed = false;
    QElapsedTimer m_since;
};

class PrintAnswers : public PrinterCups {
protected:
    // Prints the roster on the printer chosen, with a title of its own.
    QString print(const char *what)
    {
        const QString title = uniqueTitle(what);
        report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.DocumentName"), title);
        report->triggerEvent(QStringLiteral("ue_print"));
        return title;
    }
    // Whether the queue holds the job, and whether it finished.
    static bool holds(const QString &queue, const QString &title) { return rt::test::jobTitles(queue).contains(title); }
    static bool finished(const QString &queue, const QString &title)
    {
        return holds(queue, title) && !rt::test::jobTitles(queue, true).contains(title);
    }

    // A job the server took whose answer or state went astray: the user was
    // told it is with the printer (no failure), it printed once, and a
    // print right after, through `proxy`, asks the server again and prints.
    void expectLeftToPrintAndTheNextPrintGoes(const QString &title, const QString &proxy, const char *next)
    {
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u) << "the user was told nothing";
        const QString text = rt::test::messageBoxes()[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("打印作业已交给打印机 ") + queue + QStringLiteral("，"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("失败"))) << text.toStdString();
        EXPECT_TRUE(saidInChinese(text, {queue})) << text.toStdString();
        EXPECT_FALSE(awaitPdf(title).isEmpty()) << "the job was taken back from the server";
        EXPECT_EQ(rt::test::jobTitles(queue).count(title), 1);
        rt::test::clearMessageBoxes();
        QString after;
        {
            ServerSwitch to(proxy);
            after = print(next);
        }
        EXPECT_TRUE(rt::test::messageBoxes().empty()) << rt::test::messageBoxes()[0].text.toStdString();
        EXPECT_TRUE(holds(queue, after));
    }
};

TEST_F(PrintAnswers, AJobTheServerTookWhoseAnswerWasLostIsLeftToPrintAndTheUserIsToldSo)
{
    // The server takes the whole document and prints it; its answer never
    // comes back. The job is asked after, not taken back, and printed once.
    rt::dw::render::setCurrentPrinterName(queue);
    for (const char *path : {"the roster's command", "the list's print button"}) {
        SCOPED_TRACE(path);
        rt::test::clearMessageBoxes();
        CupsProxy::Options o;
        o.mode = CupsProxy::Mute;
        o.marks = 1;   // the next job's answer comes
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        SendBound bound(3);
        const QString title = uniqueTitle("lost");
        report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.DocumentName"), title);
        {
            ServerSwitch to(proxy.path());
            rt::test::answerMessageBox(1);
            if (QByteArray(path) == "the list's print button")
                report->p_1->triggerEvent(QStringLiteral("clicked"));
            else
                report->triggerEvent(QStringLiteral("ue_print"));
        }
        EXPECT_GE(proxy.stopped(), 1) << "the job never reached the proxy's mark";
        // The server answered the question after: the next print asks it
        // again rather than calling it silent.
        expectLeftToPrintAndTheNextPrintGoes(title, proxy.path(), "after-lost");
    }
}

TEST_F(PrintAnswers, CancelTakesBackAJobNotYetPrintedAndReportsOneThatWasPrinted)
{
    // The answer to the document never comes; the user presses 取消 while
    // the job waits on a stopped queue, or after the queue printed it.
    SecondQueue stopped(QStringLiteral("varn-wait-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(stopped.made());
    ASSERT_TRUE(stopped.stop());
    struct Case {
        const char *name;
        bool printed;
    } cases[] = {{"before it printed", false}, {"after it printed", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt::test::clearMessageBoxes();
        const QString printer = c.printed ? queue : stopped.name();
        rt::dw::render::setCurrentPrinterName(printer);
        CupsProxy proxy(CupsProxy::Options{CupsProxy::Mute});
        ASSERT_FALSE(proxy.path().isEmpty());
        SendBound bound(120);
        const QString title = uniqueTitle(c.printed ? "late-cancel" : "cancel");
        const rt::test::MachineDelay delay;
        // Before: once the queue holds the job (its document whole or not);
        // after: once the queue has finished it (however long the server
        // takes to print it: the wait is timed from the press).
        CancelWhen cancel([&] { return c.printed ? finished(printer, title) : holds(printer, title); });
        report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.DocumentName"), title);
        {
            ServerSwitch to(proxy.path());
            if (c.printed)
                rt::test::answerMessageBox(1);
            report->triggerEvent(QStringLiteral("ue_print"));
        }
        EXPECT_TRUE(cancel.pressed()) << "the job never got where 取消 was to be pressed";
        EXPECT_LT(cancel.sincePressed(), delay.allow(20000)) << "取消 did not end the wait" << delay;
        if (!c.printed) {
            EXPECT_TRUE(rt::test::messageBoxes().empty()) << "a cancelled print says nothing";
            EXPECT_EQ(jobsLeft(printer), QStringList()) << "the cancelled job was left on the server";
            continue;
        }
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        const QString text = rt::test::messageBoxes()[0].text;
        EXPECT_FALSE(text.contains(QStringLiteral("失败"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("打印完了"))) << text.toStdString();
        EXPECT_TRUE(saidInChinese(text, {queue})) << text.toStdString();
        EXPECT_TRUE(finished(queue, title)) << "the printed job was purged";
        EXPECT_FALSE(awaitPdf(title).isEmpty());
    }
}

TEST_F(PrintAnswers, ARefusedDocumentOrAJobThatEndsBadlyFailsInChineseAndLeavesNothing)
{
    SecondQueue second(QStringLiteral("varn-bad-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    ASSERT_TRUE(second.stop());   // what is left stays to be seen
    rt::dw::render::setCurrentPrinterName(second.name());
    auto refused = [](int status) {
        CupsProxy::Options o;
        o.mode = CupsProxy::Refuse;
        o.status = status;
        return o;
    };
    auto endsAs = [](int state) {
        CupsProxy::Options o;
        o.mode = CupsProxy::Late;
        o.lateMs = o.lateJobMs = 0;
        o.jobState = state;
        return o;
    };
    struct Case {
        const char *name;
        CupsProxy::Options options;
        const char *reason;
    } cases[] = {
        {"the document refused (bad request)", refused(0x0400), "打印服务器没有接受打印作业"},
        {"the document refused (server error)", refused(0x0500), "打印服务器没有接受打印作业"},
        {"the job aborted", endsAs(IPP_JSTATE_ABORTED), "打印作业没有在打印服务器上等待打印（已中止）"},
        {"the job cancelled", endsAs(IPP_JSTATE_CANCELED), "打印作业没有在打印服务器上等待打印（已取消）"},
        {"the job stopped", endsAs(IPP_JSTATE_STOPPED), "打印作业没有在打印服务器上等待打印（已停止）"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt::test::clearMessageBoxes();
        CupsProxy proxy(c.options);
        ASSERT_FALSE(proxy.path().isEmpty());
        QString title;
        {
            ServerSwitch to(proxy.path());
            rt::test::answerMessageBox(1);
            title = print("bad");
        }
        EXPECT_GE(proxy.changed(), 1) << "the proxy changed no answer";
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u) << "the failure was not reported";
        const QString text = rt::test::messageBoxes()[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("打印失败!!!\n") + QString::fromUtf8(c.reason))) << text.toStdString();
        EXPECT_TRUE(reasonIsChinese(text, second.name())) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("successful"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_EQ(jobsLeft(second.name()), QStringList()) << "the failed job was left on the server";
    }
}

TEST_F(PrintAnswers, ASlowLinkThatKeepsMovingCarriesABigJobAndCancelEndsIt)
{
    // 16 MB through a link of 2 MB a second: eight seconds of upload, each
    // moment of it well within a bound of five seconds of silence.
    SecondQueue second(QStringLiteral("varn-slow-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    ASSERT_TRUE(second.stop());
    const QByteArray pdf = bigPdf(16 * 1024 * 1024);
    CupsProxy::Options o;
    o.mode = CupsProxy::Slow;
    o.bytesPerSecond = 2 * 1024 * 1024;
    SendBound bound(5);
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled on the way" : "carried whole");
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        rt::CupsPrinterConfig config;
        // The user presses 取消 a second into the upload: counted from when
        // the job reached the slow part of the link, however long a busy
        // machine took to get there.
        QElapsedTimer uploading;
        config.setSendWatcher([&] {
            if (!cancel || proxy.stopped() < 1)
                return true;
            if (!uploading.isValid())
                uploading.start();
            return uploading.elapsed() <= 1000;
        });
        const QString title = uniqueTitle(cancel ? "slow-cancel" : "slow");
        QString reason;
        bool sent = false;
        {
            ServerSwitch to(proxy.path());
            sent = config.sendPdf(second.name(), title, pdf, QPageSize(QPageSize::A4), reason);
        }
        EXPECT_GE(proxy.stopped(), 1) << "the job never reached the slow part of the link";
        if (cancel) {
            EXPECT_FALSE(sent);
            EXPECT_EQ(config.status(), rt::PrinterStatus::Cancelled) << reason.toStdString();
            EXPECT_EQ(jobsLeft(second.name()), QStringList()) << "the cancelled job was left on the server";
        } else {
            EXPECT_TRUE(sent) << reason.toStdString();
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
            EXPECT_TRUE(holds(second.name(), title));
        }
    }
}

TEST_F(PrintAnswers, ALinkThatTricklesIsNotSilence)
{
    // A link so slow that the program's buffer of the job takes longer
    // than the bound to drain, though the server takes bytes every tenth of
    // a second: never silent, so the job goes through whole.
    SecondQueue second(QStringLiteral("varn-trickle-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    ASSERT_TRUE(second.stop());
    const QByteArray pdf = bigPdf(640 * 1024);
    CupsProxy::Options o;
    o.mode = CupsProxy::Slow;
    o.bytesPerSecond = 32 * 1024;
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(2);
    rt::CupsPrinterConfig config;
    const QString title = uniqueTitle("trickle");
    QString reason;
    bool sent = false;
    {
        ServerSwitch to(proxy.path());
        sent = config.sendPdf(second.name(), title, pdf, QPageSize(QPageSize::A4), reason);
    }
    EXPECT_GE(proxy.stopped(), 1) << "the job never reached the slow part of the link";
    EXPECT_TRUE(sent) << reason.toStdString();
    EXPECT_TRUE(holds(second.name(), title));
}

TEST_F(PrintAnswers, AServerOverTheNetworkThatStopsReadingMidJobIsSilenceWithinTheBound)
{
    // The print server, reached over TCP, stops reading the document part
    // of the way: the link fills and the program can write no more. That
    // is silence: the print fails within the bound and leaves nothing.
    SecondQueue second(QStringLiteral("varn-deaf-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    CupsProxy::Options o;
    o.mode = CupsProxy::Deaf;
    o.afterBytes = 64 * 1024;
    o.marks = 1;
    o.tcp = true;
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    // Should the program wait for ever, the proxy lets it go after a
    // minute, and the test fails rather than hangs.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done)
            proxy.closeAll();
    });
    SendBound bound(3);
    rt::CupsPrinterConfig config;
    const QString title = uniqueTitle("deaf");
    QString reason;
    bool sent = true;
    const rt::test::MachineDelay delay;
    QElapsedTimer clock;
    clock.start();
    sent = sendVia(proxy.path(), config, second.name(), title, 16 * 1024 * 1024, reason);
    const qint64 took = clock.elapsed();
    done = true;
    watchdog.join();
    EXPECT_GE(proxy.stopped(), 1) << "the job never reached the proxy's mark";
    EXPECT_FALSE(sent);
    EXPECT_LT(took, 3000 + delay.allow(10000)) << "the program waited on a full link past its bound" << delay;
    EXPECT_EQ(reason, QStringLiteral("打印服务器在3秒内没有应答")) << reason.toStdString();
    EXPECT_EQ(jobsLeft(second.name()), QStringList()) << "a half-made job was left on the server";
}

TEST_F(PrintAnswers, ACleanUpLeftUnansweredDoesNotStopTheNextPrint)
{
    // The first job is cut off inside its document; the request that takes
    // it back (or asks what became of it) is never answered. The next print
    // a moment later asks the server again and prints.
    SecondQueue second(QStringLiteral("varn-tidy-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    rt::dw::render::setCurrentPrinterName(second.name());
    CupsProxy::Options o;
    o.mode = CupsProxy::Cut;
    o.silenceAfterMark = true;
    o.marks = 1;
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(5, 4);
    ServerSwitch to(proxy.path());
    rt::test::answerMessageBox(1);
    print("cut-first");
    ASSERT_EQ(proxy.stopped(), 1);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_TRUE(reasonIsChinese(rt::test::messageBoxes()[0].text, second.name())) << rt::test::messageBoxes()[0].text.toStdString();
    EXPECT_EQ(proxy.silenced(), 1) << "no clean-up went unanswered";
    rt::test::clearMessageBoxes();
    const QString title = print("after-cut");
    EXPECT_TRUE(rt::test::messageBoxes().empty()) << rt::test::messageBoxes()[0].text.toStdString();
    EXPECT_TRUE(holds(second.name(), title)) << "the next print did not reach the server";
}

TEST_F(PrintAnswers, AJobTakenWhoseStateIsNeverToldIsLeftToPrintAndTheUserIsToldSo)
{
    // The server takes the whole document and says so; the question after
    // it (what became of the job) is never answered. The job was taken: it
    // is not taken back, and the user is not told it failed, only that its
    // end is not known.
    rt::dw::render::setCurrentPrinterName(queue);
    CupsProxy::Options o;
    o.mode = CupsProxy::Late;
    o.lateMs = 0;
    o.lateJobMs = 0;
    o.silenceAfterMark = true;
    o.marks = 1;
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(3);
    QString title;
    {
        ServerSwitch to(proxy.path());
        rt::test::answerMessageBox(1);
        title = print("untold");
    }
    EXPECT_GE(proxy.stopped(), 1) << "the job never reached the proxy's mark";
    EXPECT_EQ(proxy.silenced(), 1) << "the question after the job was answered";
    // A second print right after asks the server again and prints.
    expectLeftToPrintAndTheNextPrintGoes(title, proxy.path(), "after-untold");
}

// A queue of the tests' server that takes a job back only for the
// server's administrators (the policy varn-keep of scripts/private-cupsd).
class KeepQueue : public SecondQueue {
public:
    KeepQueue()
        : SecondQueue(QStringLiteral("varn-keep-%1").arg(QCoreApplication::applicationPid()),
                      {QStringLiteral("-o"), QStringLiteral("printer-op-policy=varn-keep")})
    {
    }
};

TEST_F(PrintAnswers, ACancelTheServerRefusesIsSaidWithWhatIsKnownOfTheJob)
{
    // The job's answer is lost and the user presses 取消; the server does
    // not let this user take the job back. The job stays, and the user is
    // told that it was not cancelled and what became of it: waiting to
    // print where the server tells its state, not known where it refuses
    // to. Its whole document went: it is never said to have failed.
    KeepQueue q;
    ASSERT_TRUE(q.made());
    ASSERT_TRUE(q.stop());   // the job waits there, unprinted
    SendBound bound(20, 5);
    for (bool stateTold : {true, false}) {
        SCOPED_TRACE(stateTold ? "the state told" : "the state not told");
        CupsProxy::Options o;
        o.mode = CupsProxy::Mute;
        o.marks = 1;
        o.serverTcp = true;   // not the administrator that the socket's peer is
        o.forbidOperation = stateTold ? 0 : IPP_OP_GET_JOB_ATTRIBUTES;
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        rt::CupsPrinterConfig config;
        config.setSendWatcher([&] { return proxy.muted() == 0; });
        const QString title = uniqueTitle("refused-cancel");
        QString reason;
        const bool sent = sendVia(proxy.path(), config, q.name(), title, 256 * 1024, reason);
        ASSERT_GE(proxy.muted(), 1) << "the job's answer was never held back";
        EXPECT_NE(config.status(), rt::PrinterStatus::Cancelled) << "a refused cancel was reported done";
        EXPECT_TRUE(sent) << reason.toStdString();
        const QString text = sent ? config.notice() : reason;
        EXPECT_TRUE(text.contains(QStringLiteral("打印服务器没有取消打印作业"))) << text.toStdString();
        EXPECT_TRUE(saidInChinese(text, {q.name()})) << text.toStdString();
        if (stateTold) {
            // It is waiting on the queue: it will print.
            EXPECT_TRUE(text.contains(QStringLiteral("还在打印机 %1 上，可能还会打印").arg(q.name()))) << text.toStdString();
        } else {
            EXPECT_GE(proxy.forbidden(), 1);
            EXPECT_TRUE(text.contains(QStringLiteral("请先看一看打印机"))) << text.toStdString();
        }
        EXPECT_TRUE(rt::test::jobTitles(q.name(), true).contains(title)) << "the job is not there as the user was told";
    }
}

TEST_F(PrintAnswers, AJobWhoseStateCannotBeLearntIsLeftAlone)
{
    // The server takes the whole document; its answer is lost, and the
    // question what became of the job goes unanswered or is refused. The
    // job may be printing: it is not taken back, and the user is told to
    // look at the printer, with why its state is not known.
    SecondQueue second(QStringLiteral("varn-unknown-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    ASSERT_TRUE(second.stop());
    struct Case {
        const char *name;
        bool silence;   // the question goes unanswered (else refused)
        const char *why;
    } cases[] = {{"the question unanswered", true, "打印服务器在2秒内没有应答"},
                 {"the question refused", false, "打印服务器拒绝了请求（Forbidden）"}};
    SendBound bound(3, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CupsProxy::Options o;
        o.mode = CupsProxy::Mute;
        o.marks = 1;
        o.silenceAfterMark = c.silence;
        o.forbidOperation = c.silence ? 0 : IPP_OP_GET_JOB_ATTRIBUTES;
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        rt::CupsPrinterConfig config;
        const QString title = uniqueTitle("unknown");
        QString reason;
        const bool sent = sendVia(proxy.path(), config, second.name(), title, 64 * 1024, reason);
        ASSERT_GE(proxy.muted(), 1) << "the job's answer was never held back";
        EXPECT_EQ(c.silence ? proxy.silenced() : proxy.forbidden(), 1) << "the question was answered";
        // (the whole document went and the program stopped waiting: the
        // job may print, and is said so without a failure that would have
        // it printed twice)
        EXPECT_TRUE(sent) << reason.toStdString();
        const QString text = sent ? config.notice() : reason;
        EXPECT_TRUE(text.contains(QStringLiteral("打印作业可能已经交给了打印机 %1").arg(second.name()))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("可能还会打印"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("请先看一看打印机"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.why))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("连接中断了（Forbidden）"))) << text.toStdString();
        EXPECT_TRUE(saidInChinese(text, {second.name()})) << text.toStdString();
        EXPECT_TRUE(rt::test::jobTitles(second.name(), true).contains(title)) << "the job was taken back";
    }
}

TEST_F(PrintAnswers, TheQuestionAfterAJobTakenHasItsOwnShortBound)
{
    // The server takes the job and says so; the question after it goes
    // unanswered. It is given up after the short bound of a question, not
    // the job's long one.
    rt::dw::render::setCurrentPrinterName(queue);
    CupsProxy::Options o;
    o.mode = CupsProxy::Late;
    o.lateMs = 0;
    o.lateJobMs = 0;
    o.silenceAfterMark = true;
    o.marks = 1;
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(40, 2);
    const rt::test::MachineDelay delay;
    QElapsedTimer clock;
    clock.start();
    QString title;
    {
        ServerSwitch to(proxy.path());
        rt::test::answerMessageBox(1);
        title = print("short-question");
    }
    EXPECT_EQ(proxy.silenced(), 1) << "the question after the job was answered";
    // (the message below names the bound that ended it; on a quiet machine
    // the job's bound would also show here)
    EXPECT_LT(clock.elapsed(), 2000 + delay.allow(8000)) << "the question waited the job's bound" << delay;
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_TRUE(rt::test::messageBoxes()[0].text.contains(QStringLiteral("打印服务器在2秒内没有应答")))
        << rt::test::messageBoxes()[0].text.toStdString();
    EXPECT_TRUE(holds(queue, title));
}

TEST_F(PrintAnswers, AnAnswerThatComesInPartsIsReadWhole)
{
    // Every answer of the server comes in parts, a good while apart (a busy
    // server, a slow link), though well within the bounds: each question
    // and each job is answered as the server said, and a job that ends
    // badly leaves nothing behind.
    SecondQueue second(QStringLiteral("varn-parts-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    ASSERT_TRUE(second.stop());
    SendBound bound(30, 10);
    CupsProxy::Options o;
    o.mode = CupsProxy::Late;
    o.lateMs = o.lateJobMs = 0;
    o.partPauseMs = o.partPauseJobMs = 300;
    {
        SCOPED_TRACE("the questions");
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        rt::CupsPrinterConfig config;
        ServerSwitch to(proxy.path());
        QStringList names;
        EXPECT_TRUE(config.printers(names)) << config.problem().toStdString();
        EXPECT_TRUE(names.contains(second.name())) << names.join(u',').toStdString();
        QString reason;
        EXPECT_TRUE(config.exists(second.name(), reason)) << reason.toStdString();
        EXPECT_EQ(config.driver(second.name()), QStringLiteral("Generic CUPS-PDF Printer (w/ options)")) << config.problem().toStdString();
        EXPECT_FALSE(config.exists(second.name() + QStringLiteral("-gone"), reason));
        EXPECT_TRUE(reason.contains(QStringLiteral("-gone"))) << reason.toStdString();
        EXPECT_GE(proxy.paused(), 8) << "the answers did not come in parts";
    }
    struct Case {
        const char *name;
        int jobState;
    } cases[] = {{"the job aborted", IPP_JSTATE_ABORTED}, {"the job taken", 0}};   // (the queue empty before the first)
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        o.jobState = c.jobState;
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        rt::CupsPrinterConfig config;
        const QString title = uniqueTitle("parts");
        QString reason;
        const bool sent = sendVia(proxy.path(), config, second.name(), title, 64 * 1024, reason);
        EXPECT_GE(proxy.paused(), 6) << "the answers did not come in parts";
        if (!c.jobState) {
            EXPECT_TRUE(sent) << reason.toStdString();
            EXPECT_TRUE(config.notice().isEmpty()) << config.notice().toStdString();
            EXPECT_TRUE(holds(second.name(), title));
            continue;
        }
        EXPECT_FALSE(sent);
        EXPECT_TRUE(reason.startsWith(QStringLiteral("打印作业没有在打印服务器上等待打印（已中止）"))) << reason.toStdString();
        EXPECT_TRUE(saidInChinese(reason, {second.name()})) << reason.toStdString();
        EXPECT_EQ(jobsLeft(second.name()), QStringList()) << "the failed job was left on the server";
    }
}

TEST_F(PrintAnswers, AnAnswerThatStopsHalfWayIsSilenceWithinTheBoundAndCancelEndsIt)
{
    // The answer to the document begins, and its rest does not come for a
    // long while. The program waits for it within the bound of silence,
    // the window alive meanwhile: past the bound the answer is lost (the
    // job asked after), and 取消 ends the wait at once and takes the job
    // back.
    SecondQueue second(QStringLiteral("varn-halfway-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    ASSERT_TRUE(second.stop());
    for (bool cancel : {true, false}) {   // (the queue empty before the first)
        SCOPED_TRACE(cancel ? "取消 pressed" : "the bound passed");
        CupsProxy::Options o;
        o.mode = CupsProxy::Late;
        o.lateMs = o.lateJobMs = 0;
        o.marks = 1;
        o.partPauseJobMs = 600000;   // until the proxy goes
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        SendBound bound(cancel ? 300 : 3, 10);
        rt::CupsPrinterConfig config;
        // The window's turns while the rest of the answer is awaited.
        int turns = 0;
        config.setSendWatcher([&] {
            if (proxy.paused() == 0)
                return true;
            ++turns;
            return !cancel;
        });
        const QString title = uniqueTitle("halfway");
        QString reason;
        bool sent = false;
        const rt::test::MachineDelay delay;
        QElapsedTimer clock;
        clock.start();
        sent = sendVia(proxy.path(), config, second.name(), title, 64 * 1024, reason);
        const qint64 took = clock.elapsed();
        ASSERT_GE(proxy.paused(), 1) << "the answer never stopped half way";
        EXPECT_GE(turns, 1) << "the window did not turn while the answer was awaited";
        EXPECT_LT(took, 3000 + delay.allow(12000)) << "the wait outlasted the bound" << delay;
        if (cancel) {
            EXPECT_FALSE(sent);
            EXPECT_EQ(config.status(), rt::PrinterStatus::Cancelled) << reason.toStdString();
            EXPECT_EQ(jobsLeft(second.name()), QStringList()) << "the cancelled job was left on the server";
            continue;
        }
        // Every byte went and the job waits on the queue: the answer was
        // lost, the job is left to print, and the user is told so.
        EXPECT_TRUE(sent) << reason.toStdString();
        EXPECT_TRUE(config.notice().contains(QStringLiteral("打印服务器没有回答打印作业的结果"))) << config.notice().toStdString();
        EXPECT_TRUE(holds(second.name(), title));
    }
}

TEST_F(PrintAnswers, AnAnswerInSmallPiecesIsReadWholeWhileThePiecesKeepComing)
{
    // Every answer comes a few bytes at a time: split inside the HTTP
    // header, between the header and the message, inside a chunk's size
    // line and an attribute; the pieces come one after the other, or a
    // while apart (below and above the program's poll), the whole of an
    // answer taking longer than the bound of silence though no piece is
    // later than it. Each job goes and is said as it went.
    SecondQueue second(QStringLiteral("varn-pieces-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    ASSERT_TRUE(second.stop());
    struct Case {
        const char *name;
        int bytes;
        int pauseMs;
    } cases[] = {{"byte by byte", 1, 0}, {"a few bytes below the poll", 5, 40}, {"pieces above the poll", 24, 400}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CupsProxy proxy(printingtest::answersInPieces(c.bytes, c.pauseMs));
        ASSERT_FALSE(proxy.path().isEmpty());
        // The header of an answer alone takes longer than this.
        SendBound bound(3, 3);
        rt::CupsPrinterConfig config;
        const QString title = uniqueTitle("pieces");
        QString reason;
        const bool sent = sendVia(proxy.path(), config, second.name(), title, 16 * 1024, reason);
        EXPECT_TRUE(sent) << reason.toStdString();
        EXPECT_TRUE(config.notice().isEmpty()) << config.notice().toStdString();
        EXPECT_TRUE(holds(second.name(), title));
        EXPECT_EQ(rt::test::jobTitles(second.name()).count(title), 1);
    }
}

// Where the IPP message of a whole answer begins (-1: nowhere): after its
// HTTP header, and a chunk's size line when it comes in chunks.
qsizetype ippMessage(const QByteArray &a)
{
    const qsizetype end = a.indexOf("\r\n\r\n");
    if (end < 0)
        return -1;
    if (!a.left(end).toLower().contains("transfer-encoding: chunked"))
        return end + 4;
    const qsizetype line = a.indexOf("\r\n", end + 4);
    return line < 0 ? -1 : line + 2;
}

TEST_F(PrintAnswers, AHostileAnswerNeverCrashesOrHangsAndWhatIsSaidHolds)
{
    // The answer to the job's making or to its document is garbled, cut,
    // followed by garbage, or turned into an HTTP error by a gateway that
    // stands in front of the server (which did what was asked). The
    // program ends within the bound, says in Chinese what became of the
    // job, and what it says holds: a job said sent waits on the queue, once;
    // a job said not sent is not left there unless the user is told it may
    // be.
    using Rewrite = std::function<bool(QByteArray &)>;
    const Rewrite wrongRequestId = [](QByteArray &a) {
        const qsizetype m = ippMessage(a);
        if (m >= 0 && a.size() >= m + 8)
            a.replace(m + 4, 4, QByteArray("\x7f\xff\xff\xff", 4));
        return false;
    };
    // The first attribute's value (tag, name length, name, value length)
    // said far longer than the message.
    const Rewrite overlong = [](QByteArray &a) {
        const qsizetype m = ippMessage(a);
        if (m < 0 || a.size() < m + 12)
            return false;
        const int nameLength = (uchar(a[m + 10]) << 8) | uchar(a[m + 11]);
        if (a.size() >= m + 14 + nameLength)
            a.replace(m + 12 + nameLength, 2, QByteArray("\x7f\xf0", 2));
        return false;
    };
    const auto cut = [](bool close) {
        return Rewrite([close](QByteArray &a) {
            const qsizetype m = ippMessage(a);
            if (m >= 0)
                a.truncate(m + 14);   // inside the first attribute's name
            return close;
        });
    };
    const Rewrite garbageAfter = [](QByteArray &a) {
        a.append("\x03 garbage after the message\r\n\r\n");
        return false;
    };
    const auto status = [](const char *line) {
        return Rewrite([line](QByteArray &a) {
            const qsizetype end = a.indexOf("\r\n");
            if (end > 0)
                a.replace(0, end, QByteArray(line));
            return false;
        });
    };
    const Rewrite continueThenClose = [](QByteArray &a) {
        a = "HTTP/1.1 100 Continue\r\n\r\n";
        return true;
    };
    const Rewrite closeAfter = [](QByteArray &) { return true; };
    struct Case {
        const char *name;
        int operation;
        Rewrite rewrite;
        // The answer to the making is not the server's word on it: the job
        // is not sent (and, made, is found and taken back).
        bool notSent;
    } cases[] = {
        {"the making answered with another request's number", IPP_OP_CREATE_JOB, wrongRequestId, true},
        {"the making's answer with an attribute past its end", IPP_OP_CREATE_JOB, overlong, true},
        {"the making's answer cut inside an attribute, the link closed", IPP_OP_CREATE_JOB, cut(true), true},
        {"the making's answer cut inside an attribute, the link left open", IPP_OP_CREATE_JOB, cut(false), true},
        {"garbage after the making's answer", IPP_OP_CREATE_JOB, garbageAfter, false},
        {"a gateway's 502 to the making", IPP_OP_CREATE_JOB, status("HTTP/1.1 502 Bad Gateway"), true},
        {"a gateway's 504 to the making", IPP_OP_CREATE_JOB, status("HTTP/1.1 504 Gateway Timeout"), true},
        {"100 Continue to the making, then the link closed", IPP_OP_CREATE_JOB, continueThenClose, true},
        {"the document's answer with an attribute past its end", IPP_OP_SEND_DOCUMENT, overlong, false},
        {"the document's answer cut inside an attribute, the link closed", IPP_OP_SEND_DOCUMENT, cut(true), false},
        {"a gateway's 502 to the document", IPP_OP_SEND_DOCUMENT, status("HTTP/1.1 502 Bad Gateway"), false},
        {"the document's answer, then the link closed at once", IPP_OP_SEND_DOCUMENT, closeAfter, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A stopped queue of its own: what is left on it stays to be seen.
        SecondQueue second(QStringLiteral("varn-hostile-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n));
        ASSERT_TRUE(second.made());
        ASSERT_TRUE(second.stop());
        CupsProxy::Options o;
        o.mode = CupsProxy::Late;
        o.lateMs = o.lateJobMs = 0;
        o.rewriteOperation = c.operation;
        o.rewrite = c.rewrite;
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        SendBound bound(3, 3);
        rt::CupsPrinterConfig config;
        const QString title = uniqueTitle("hostile");
        QString reason;
        const rt::test::MachineDelay delay;
        QElapsedTimer clock;
        clock.start();
        const bool sent = sendVia(proxy.path(), config, second.name(), title, 16 * 1024, reason);
        EXPECT_LT(clock.elapsed(), 3000 + delay.allow(10000)) << "the wait outlasted the bound" << delay;
        EXPECT_EQ(proxy.rewritten(), 1) << "the answer was not rewritten";
        if (c.notSent)
            EXPECT_FALSE(sent) << "an answer that was not the server's word on the job was taken for it";
        if (sent) {
            EXPECT_EQ(rt::test::jobTitles(second.name()).count(title), 1) << config.notice().toStdString();
            if (!config.notice().isEmpty())
                EXPECT_TRUE(saidInChinese(config.notice(), {second.name()})) << config.notice().toStdString();
            continue;
        }
        EXPECT_TRUE(saidInChinese(reason, {second.name(), title})) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("Unknown"))) << "words that say nothing: " << reason.toStdString();
        const bool toldMaybeLeft = reason.contains(QStringLiteral("可能")) || reason.contains(QStringLiteral("留"));
        if (!toldMaybeLeft)
            EXPECT_EQ(jobsLeft(second.name()), QStringList()) << "a job was left and the user not told: " << reason.toStdString();
    }
}

TEST_F(PrintAnswers, CancelWhileAnAnswerComesInPiecesSaysWhatHoldsAndAPrintAfterPrintsOnce)
{
    // Every answer comes a few bytes at a time, a while apart. The user
    // presses 取消 while the answer to the job's making comes, while the
    // document goes, and while the answer to the document comes (every
    // byte written). Whatever the moment, what is said holds: a job said
    // not printed is not left to print, one said printed or to print is
    // there once; and the document printed again after a job said not
    // printed is there once.
    SecondQueue second(QStringLiteral("varn-cancel-pieces-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    ASSERT_TRUE(second.stop());
    const QString queue = second.name();
    struct Case {
        const char *name;
        int phase;   // 0: the making's answer, 1: the document going, 2: the document's answer
    } cases[] = {{"while the making's answer comes", 0}, {"while the document goes", 1}, {"while the document's answer comes", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CupsProxy::Options o = printingtest::answersInPieces(16, 150);
        o.afterBytes = 8192;   // the connection that carries the document
        // (the answer to the job's making counted as it begins to come)
        o.rewriteOperation = IPP_OP_CREATE_JOB;
        o.rewrite = [](QByteArray &) { return false; };
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        SendBound bound(30, 10);
        rt::CupsPrinterConfig config;
        const QString title = uniqueTitle("cancel-pieces");
        int pausedAtMark = -1;
        bool pressed = false;
        config.setSendWatcher([&] {
            if (pressed)
                return false;
            if (proxy.stopped() > 0 && pausedAtMark < 0)
                pausedAtMark = proxy.paused();
            if (c.phase == 0)
                pressed = proxy.rewritten() > 0 && proxy.stopped() == 0;
            else if (c.phase == 1)
                pressed = proxy.stopped() > 0 && proxy.paused() == pausedAtMark;
            else
                pressed = proxy.stopped() > 0 && proxy.paused() > pausedAtMark + 2;
            return !pressed;
        });
        QString reason;
        const bool sent = sendVia(proxy.path(), config, queue, title, 512 * 1024, reason);
        EXPECT_TRUE(pressed) << "取消 was never pressed";
        QStringList unfinished = rt::test::jobTitles(queue, true);
        const bool saidNotPrinted = !sent && !reason.contains(QStringLiteral("可能")) && !reason.contains(QStringLiteral("留"));
        if (sent) {
            EXPECT_EQ(rt::test::jobTitles(queue).count(title), 1) << config.notice().toStdString();
        } else if (!reason.isEmpty()) {
            EXPECT_TRUE(saidInChinese(reason, {queue, title})) << reason.toStdString();
        } else {
            EXPECT_EQ(config.status(), rt::PrinterStatus::Cancelled);
        }
        if (saidNotPrinted) {
            for (QDeadlineTimer settle(10000); unfinished.contains(title) && !settle.hasExpired(); unfinished = rt::test::jobTitles(queue, true))
                QThread::msleep(200);
            EXPECT_EQ(unfinished.count(title), 0) << "a job said not printed is left to print: " << reason.toStdString();
            // Printed again: there once.
            rt::CupsPrinterConfig again;
            QString why;
            EXPECT_TRUE(again.sendPdf(queue, title, printingtest::bigPdf(16 * 1024), QPageSize(QPageSize::A4), why)) << why.toStdString();
            EXPECT_EQ(rt::test::jobTitles(queue, true).count(title), 1) << "the document is there twice";
        }
    }
}

} // namespace
