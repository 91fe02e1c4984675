// What became of a job, read from the job itself, on the tests' CUPS server
// and on servers of the tests' own (one that keeps no list of finished
// jobs, one restarted while a job is sent): 取消 after the last byte of
// the document never says the job was not sent, and a job the server will
// not take back prints once; a job left with no document is taken back
// and said not printed; a job the server no longer knows is said not
// known; a job held for a name and password is said so, with what to do;
// a queue that takes a document only from the job's owner says so, and
// the job is taken back as its owner; a job given up is taken back though
// the answer to its cancel is lost; the job's state is asked as its owner;
// a printed job whose state goes untold is never purged; a job whose
// answer to its making is lost is found and taken back, and never another
// workstation's job of the same name, though both lose it at once, and
// nothing is left to print when an administrator cancels every job or the
// server restarts before the look-up.
#include "printing/print_jobs_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QPainter>
#include <QPdfWriter>
#include <QThread>

#include <atomic>
#include <functional>

namespace {

using printingtest::askAsAdministrator;
using printingtest::askServer;
using printingtest::await;
using printingtest::bigPdf;
using printingtest::ForwardQueue;
using printingtest::ListedJob;
using printingtest::listedJob;
using printingtest::onePagePdf;
using printingtest::PolicyQueue;
using printingtest::PrintOutcome;
using printingtest::PrintOutcomeAsAccount;
using printingtest::queueRequest;
using printingtest::jobsLeft;
using printingtest::PrinterCups;
using printingtest::saidInChinese;
using printingtest::SendBound;
using printingtest::sendVia;
using rt::test::CupsProxy;
using rt::test::OwnCupsServer;
using rt::test::SecondQueue;
using rt::test::ServerSwitch;

TEST_F(PrintOutcome, CancelAfterTheLastByteNeverSaysNotSent)
{
    // Every byte of the document is written; the server has not all of it
    // yet (a slow link holds the tail) when the user presses 取消. On a
    // queue whose jobs only administrators take back, the job stays: the
    // user is told it will print, not that it failed, and it prints once
    // when the tail arrives. On a queue that takes it back, it is
    // cancelled and nothing is left.
    struct Case {
        const char *name;
        bool refusesCancel;
    } cases[] = {{"the cancel refused", true}, {"the cancel done", false}};
    SendBound bound(60, 10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PolicyQueue q(c.refusesCancel ? "tail-keep" : "tail", c.refusesCancel ? "varn-keep" : "default");
        ASSERT_TRUE(q.made());
        if (!c.refusesCancel)
            ASSERT_TRUE(q.stop());
        CupsProxy::Options o;
        o.mode = CupsProxy::Hold;
        o.afterBytes = 64 * 1024;
        o.marks = 1;
        o.serverTcp = true;   // not the administrator that the socket's peer is
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        rt::CupsPrinterConfig config;
        config.setSendWatcher([&] { return !proxy.requestHeld(); });
        const QString title = uniqueTitle("tail");
        QString reason;
        const bool sent = sendVia(proxy.path(), config, q.name(), title, 256 * 1024, reason);
        ASSERT_TRUE(proxy.requestHeld()) << "the document's end never left the program";
        proxy.release(c.refusesCancel);
        if (c.refusesCancel) {
            EXPECT_TRUE(sent) << "a job that prints was said not sent: " << reason.toStdString();
            EXPECT_NE(config.status(), rt::PrinterStatus::Cancelled);
            const QString text = config.notice();
            EXPECT_TRUE(text.contains(QStringLiteral("打印服务器没有取消打印作业"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("可能还会打印"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("没有发完"))) << text.toStdString();
            EXPECT_TRUE(saidInChinese(text, {q.name()})) << text.toStdString();
            // The tail arrives and the job goes to the printer, once.
            EXPECT_TRUE(await([&] {
                const ListedJob job = listedJob(qEnvironmentVariable("VARN_TEST_CUPS"), q.name(), title);
                return job.state >= IPP_JSTATE_PROCESSING && job.state != IPP_JSTATE_CANCELED && job.state != IPP_JSTATE_ABORTED
                    && !job.reasons.contains(QStringLiteral("job-incoming"));
            })) << "the job never went to the printer";
            EXPECT_EQ(rt::test::jobTitles(q.name()).count(title), 1);
        } else {
            EXPECT_FALSE(sent);
            EXPECT_EQ(config.status(), rt::PrinterStatus::Cancelled) << reason.toStdString();
            EXPECT_EQ(jobsLeft(q.name()), QStringList()) << "the cancelled job was left on the server";
        }
    }
}

TEST_F(PrintOutcome, AJobLeftWithNoDocumentIsTakenBackAndSaidNotPrinted)
{
    // The server restarts while the document's last bytes are on the way:
    // the job it keeps has no document and will never print. It is taken
    // back, and the user is told it was not printed.
    OwnCupsServer own;
    if (!ownServer(own))
        return;
    CupsProxy::Options o;
    o.mode = CupsProxy::Hold;
    o.afterBytes = 32 * 1024;
    o.marks = 1;
    o.server = own.socket();
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    // The answer never comes: whether the program learns that from the
    // closed connection or from the bound, it is the same lost answer.
    SendBound bound(5, 10);
    rt::CupsPrinterConfig config;
    bool restarted = false;
    config.setSendWatcher([&] {
        if (!restarted && proxy.requestHeld()) {
            restarted = true;
            EXPECT_TRUE(own.restart());
            proxy.release(false);
        }
        return true;
    });
    const QString title = uniqueTitle("restarted");
    QString reason;
    const bool sent = sendVia(proxy.path(), config, own.queue(), title, 128 * 1024, reason);
    ASSERT_TRUE(restarted) << "the document's end never left the program";
    EXPECT_FALSE(sent) << config.notice().toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("没有收到文档"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("没有在打印机 %1 上打印").arg(own.queue()))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("已交给"))) << reason.toStdString();
    EXPECT_TRUE(saidInChinese(reason, {own.queue()})) << reason.toStdString();
    EXPECT_EQ(listedJob(own.socket(), own.queue(), title).id, 0) << "the job with no document was left on the server";
}

TEST_F(PrintOutcome, AJobTheServerNoLongerKnowsIsSaidNotKnown)
{
    // A server that keeps no list of finished jobs prints the job and
    // forgets it; the answer to the document was lost, and the user
    // presses 取消. The
    // server's "not found" is no cancel: the user is told the job's end is
    // not known.
    OwnCupsServer own({QStringLiteral("no-history")});
    if (!ownServer(own))
        return;
    CupsProxy::Options o;
    o.mode = CupsProxy::Mute;
    o.afterBytes = 1024;   // inside the small document
    o.marks = 1;
    o.server = own.socket();
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(120, 10);
    rt::CupsPrinterConfig config;
    const QString title = uniqueTitle("forgotten");
    int id = 0;
    bool forgotten = false;
    // 取消 once the server was done with the job and forgot it (it clears
    // a finished job from its memory in its own time: its administrator
    // clears this one as soon as the job is done).
    config.setSendWatcher([&] {
        if (proxy.muted() == 0)
            return true;
        // The first job of the server's life (a finished job is not listed).
        id = 1;
        int state = 0;
        const int status = id > 0 ? askAsAdministrator(own.socket(), own.queue(), id, IPP_OP_GET_JOB_ATTRIBUTES, &state) : -1;
        if (state == IPP_JSTATE_COMPLETED || state == IPP_JSTATE_STOPPED)
            askAsAdministrator(own.socket(), own.queue(), id, IPP_OP_CANCEL_JOB);
        forgotten = status == IPP_STATUS_ERROR_NOT_FOUND;
        return !forgotten;
    });
    QString reason;
    bool sent = false;
    {
        ServerSwitch to(proxy.path());
        sent = config.sendPdf(own.queue(), title, onePagePdf(), QPageSize(QPageSize::A4), reason);
    }
    ASSERT_TRUE(forgotten) << "the server never forgot the job";
    EXPECT_NE(config.status(), rt::PrinterStatus::Cancelled) << "a job the server no longer knows was said cancelled";
    const QString text = sent ? config.notice() : reason;
    EXPECT_TRUE(text.contains(QStringLiteral("打印服务器已经不知道这个打印作业了"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("看一看打印机"))) << text.toStdString();
    EXPECT_TRUE(saidInChinese(text, {own.queue()})) << text.toStdString();
}

TEST_F(PrintOutcome, AJobHeldForANameAndPasswordIsSaidSoWithWhatToDo)
{
    // A queue that forwards its jobs to a queue wanting a password holds
    // them for a name and password: they never print. Whether the answer
    // to the document comes late or is lost, the user is told the printer
    // waits for a name and password and what to do, and the job is taken
    // back.
    PolicyQueue target("fwd-target", "varn-auth", {QStringLiteral("-o"), QStringLiteral("auth-info-required=username,password")});
    ASSERT_TRUE(target.made());
    ForwardQueue q(QStringLiteral("varn-fwd-%1").arg(QCoreApplication::applicationPid()), target.name());
    ASSERT_TRUE(q.made());
    SendBound bound(120, 10);
    for (bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "the answer lost" : "the answer late");
        CupsProxy::Options o;
        o.mode = CupsProxy::HoldAnswer;
        o.afterBytes = 16 * 1024;
        o.marks = 1;
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        rt::CupsPrinterConfig config;
        const QString title = uniqueTitle("held");
        bool held = false;
        config.setSendWatcher([&] {
            if (!held && proxy.answersHeld() > 0
                && listedJob(qEnvironmentVariable("VARN_TEST_CUPS"), q.name(), title).reasons.contains(QStringLiteral("cups-held-for-authentication"))) {
                held = true;
                proxy.release(!lost);
            }
            return true;
        });
        QString reason;
        const bool sent = sendVia(proxy.path(), config, q.name(), title, 64 * 1024, reason);
        ASSERT_TRUE(held) << "the job was never held for a name and password";
        EXPECT_FALSE(sent) << config.notice().toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("打印机 %1 在等用户名和密码").arg(q.name()))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("管理员"))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("可能已经打印"))) << reason.toStdString();
        EXPECT_TRUE(saidInChinese(reason, {q.name()})) << reason.toStdString();
        EXPECT_EQ(jobsLeft(q.name()), QStringList()) << "the held job was left on the server";
    }
}

TEST_F(PrintOutcomeAsAccount, AQueueThatTakesDocumentsOnlyFromTheOwnerSaysSoAndTakesTheJobBack)
{
    // The job is made under the user's own name; the queue takes its
    // document only with the owner's password, and the user types another
    // account's, which the server knows. The user is told that account is
    // not the job's owner (not that the password was wrong), and the job
    // is taken back under the owner's name.
    PolicyQueue q("owner-only", "varn-owner");
    ASSERT_TRUE(q.made());
    ASSERT_TRUE(q.stop());
    const QString owner = QStringLiteral("varn-teacher-%1").arg(QCoreApplication::applicationPid());
    printingtest::ProgramUser name(owner);
    SendBound bound(30, 10);
    rt::CupsPrinterConfig config;
    int asked = 0;
    config.setCredentialsAsker([&](const QString &, bool, QString &u, QString &p) {
        ++asked;
        u = user;
        p = password;
        return asked == 1;
    });
    const QString title = uniqueTitle("owner-only");
    QString reason;
    const bool sent = sendVia(qEnvironmentVariable("VARN_TEST_CUPS_TCP"), config, q.name(), title, 64 * 1024, reason);
    EXPECT_FALSE(sent);
    EXPECT_GE(asked, 1) << "the server never asked for a name and password";
    EXPECT_TRUE(reason.contains(QStringLiteral("用户 %1 不是这个打印作业的主人").arg(user))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(owner)) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("不接受这个用户名和密码"))) << reason.toStdString();
    EXPECT_TRUE(saidInChinese(reason, {q.name(), user, owner})) << reason.toStdString();
    EXPECT_EQ(jobsLeft(q.name()), QStringList()) << "the half-made job was left on the server";
}

TEST_F(PrintOutcome, AJobGivenUpIsTakenBackThoughTheAnswerToItsCancelIsLost)
{
    // The document is refused; the answer to the cancel that takes the job
    // back is lost on the way (the server did cancel it). The job is still
    // taken back: asked again, and removed from the server's list.
    SecondQueue second(QStringLiteral("varn-lostcancel-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    ASSERT_TRUE(second.stop());
    CupsProxy::Options o;
    o.mode = CupsProxy::Refuse;
    o.status = 0x0400;
    o.loseAnswerOperation = IPP_OP_CANCEL_JOB;
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(30, 10);
    rt::CupsPrinterConfig config;
    const QString title = uniqueTitle("lost-cancel");
    QString reason;
    const bool sent = sendVia(proxy.path(), config, second.name(), title, 64 * 1024, reason);
    EXPECT_GE(proxy.changed(), 1) << "the document was not refused";
    EXPECT_EQ(proxy.lost(), 1) << "no answer to a cancel was lost";
    EXPECT_FALSE(sent);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("打印服务器没有接受打印作业"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("没有取消"))) << reason.toStdString();
    EXPECT_EQ(jobsLeft(second.name()), QStringList()) << "the given-up job was left on the server";
}

TEST_F(PrintOutcome, AJobWhoseMakingWasNotAnsweredIsTakenBackAndNoOtherJob)
{
    // The server makes the job; the answer that tells its number is lost,
    // or the user presses 取消 while it is awaited. The job, with no
    // document, is found and taken back. The same user
    // sends the same document from another workstation at that moment: a
    // job of the same name, owner and printer, made just after; it is
    // never taken back. Where the server does not tell which job is which
    // (it keeps no job-uuid), or refuses to list the jobs, no job is taken
    // back, and the user is told one may be left.
    SecondQueue second(QStringLiteral("varn-unmade-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    ASSERT_TRUE(second.stop());
    const QString server = qEnvironmentVariable("VARN_TEST_CUPS");
    const QByteArray me(cupsUser());
    struct Case {
        const char *name;
        bool other;   // another workstation's job of the same name
        bool told;    // the server tells the jobs' job-uuid
        bool cancel;  // 取消 pressed while the answer is awaited
        bool listed;  // the server lists the jobs
        const char *said;   // what the user is told of a job left ("": none is)
    } cases[] = {{"alone", false, true, false, true, ""},
                 {"beside another workstation's", true, true, false, true, ""},
                 {"取消 pressed", false, true, true, true, ""},
                 {"no job-uuid told", true, false, false, true, "的作业列表里可能留下了一个名为"},
                 {"the jobs not listed", false, true, false, false, "问不到它：打印服务器拒绝了请求（Forbidden）"}};
    SendBound bound(30, 10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = uniqueTitle("unmade");
        int other = 0;
        std::atomic<bool> awaited{false}, cancelled{false};
        CupsProxy::Options o;
        o.mode = CupsProxy::Late;
        o.lateMs = o.lateJobMs = 0;
        o.loseAnswerOperation = IPP_OP_CREATE_JOB;
        o.hideJobUuid = !c.told;
        o.forbidOperation = c.listed ? 0 : IPP_OP_GET_JOBS;
        o.whenLost = [&] {
            // (the answer is held until the program stops waiting for it)
            awaited = true;
            for (QDeadlineTimer until(60000); c.cancel && !cancelled && !until.hasExpired();)
                QThread::msleep(20);
            if (!c.other)
                return;
            // The other workstation's job, made on the server itself.
            ipp_t *req = queueRequest(IPP_OP_CREATE_JOB, second.name());
            ippDeleteAttribute(req, ippFindAttribute(req, "requesting-user-name", IPP_TAG_NAME));
            ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, me.constData());
            ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.toUtf8().constData());
            ipp_t *answer = askServer(server, req);
            ipp_attribute_t *id = answer ? ippFindAttribute(answer, "job-id", IPP_TAG_INTEGER) : nullptr;
            other = id ? ippGetInteger(id, 0) : 0;
            ippDelete(answer);
        };
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        rt::CupsPrinterConfig config;
        config.setSendWatcher([&] {
            if (c.cancel && awaited)
                cancelled = true;
            return !cancelled;
        });
        QString reason;
        const bool sent = sendVia(proxy.path(), config, second.name(), title, 64 * 1024, reason);
        // (the proxy counts the loss once the program stopped waiting)
        for (QDeadlineTimer until(30000); proxy.lost() < 1 && !until.hasExpired();)
            QThread::msleep(20);
        ASSERT_EQ(proxy.lost(), 1) << "the answer to the job's making was not lost";
        EXPECT_FALSE(sent);
        if (c.cancel)
            EXPECT_EQ(config.status(), rt::PrinterStatus::Cancelled) << reason.toStdString();
        else
            EXPECT_TRUE(reason.startsWith(QStringLiteral("与打印服务器的连接中断了"))) << reason.toStdString();
        EXPECT_TRUE(c.cancel ? reason.isEmpty() : saidInChinese(reason, {second.name(), title})) << reason.toStdString();
        // Settled: a cancelled job may take a moment to go.
        const bool oursLeft = *c.said != 0;
        QStringList left = rt::test::jobTitles(second.name());
        for (QDeadlineTimer settle(10000); left.count(title) > int(c.other) + int(oursLeft) && !settle.hasExpired();
             left = rt::test::jobTitles(second.name()))
            QThread::msleep(200);
        if (c.other) {
            ASSERT_GT(other, 0) << "the other workstation's job was not made";
            int state = 0;
            EXPECT_EQ(askAsAdministrator(server, second.name(), other, IPP_OP_GET_JOB_ATTRIBUTES, &state), IPP_STATUS_OK);
            EXPECT_EQ(state, IPP_JSTATE_HELD) << "the other workstation's job was taken back";
        }
        EXPECT_EQ(left.count(title), int(c.other) + int(oursLeft))
            << (oursLeft ? "a job that may be another workstation's was taken back" : "the job with no document was left on the server");
        if (oursLeft) {
            EXPECT_TRUE(reason.contains(QString::fromUtf8(c.said))) << reason.toStdString();
            EXPECT_TRUE(reason.contains(QStringLiteral("“%1”的打印作业").arg(title))) << reason.toStdString();
            EXPECT_TRUE(reason.contains(QStringLiteral("不会打印"))) << reason.toStdString();
        } else {
            EXPECT_FALSE(reason.contains(QStringLiteral("的打印作业"))) << reason.toStdString();
        }
        if (other > 0)
            askAsAdministrator(server, second.name(), other, IPP_OP_CANCEL_JOB);
    }
}

TEST_F(PrintOutcomeAsAccount, TheJobsStateIsAskedAsItsOwner)
{
    // A queue that tells a job's state only to its owner: the job, sent
    // with the name and password the user typed, is asked after as that
    // user, and its state is learnt (no "may have printed").
    PolicyQueue q("private", "varn-private", {QStringLiteral("-o"), QStringLiteral("auth-info-required=username,password")});
    ASSERT_TRUE(q.made());
    ASSERT_TRUE(q.stop());
    // The program's own user is not the server's account.
    printingtest::ProgramUser name(QStringLiteral("varn-teacher-%1").arg(QCoreApplication::applicationPid()));
    SendBound bound(30, 10);
    rt::CupsPrinterConfig config;
    config.setCredentialsAsker([&](const QString &, bool, QString &u, QString &p) {
        u = user;
        p = password;
        return true;
    });
    const QString title = uniqueTitle("private");
    QString reason;
    const bool sent = sendVia(qEnvironmentVariable("VARN_TEST_CUPS_TCP"), config, q.name(), title, 64 * 1024, reason);
    EXPECT_TRUE(sent) << reason.toStdString();
    EXPECT_TRUE(config.notice().isEmpty()) << "the job's state was not learnt: " << config.notice().toStdString();
    EXPECT_GT(listedJob(qEnvironmentVariable("VARN_TEST_CUPS"), q.name(), title).id, 0);
}

TEST_F(PrintOutcome, APrintedJobWhoseStateGoesUntoldIsNeverPurged)
{
    // The answer to the document is lost; the user presses 取消 after the
    // job printed; the server calls the cancel impossible, and never tells
    // the job's state. The job may have printed: it stays on the server's
    // list, and the user is told to look at the printer.
    rt::dw::render::setCurrentPrinterName(queue);
    CupsProxy::Options o;
    o.mode = CupsProxy::Mute;
    o.marks = 1;
    o.forbidOperation = IPP_OP_GET_JOB_ATTRIBUTES;
    CupsProxy proxy(o);
    ASSERT_FALSE(proxy.path().isEmpty());
    SendBound bound(120, 10);
    rt::CupsPrinterConfig config;
    const QString title = uniqueTitle("untold-printed");
    int id = 0;
    config.setSendWatcher([&] {
        if (proxy.muted() == 0)
            return true;
        const ListedJob job = listedJob(qEnvironmentVariable("VARN_TEST_CUPS"), queue, title);
        id = job.id;
        return job.state != IPP_JSTATE_COMPLETED;
    });
    QString reason;
    const bool sent = sendVia(proxy.path(), config, queue, title, 64 * 1024, reason);
    EXPECT_GE(proxy.forbidden(), 2) << "the job's state was told";
    EXPECT_NE(config.status(), rt::PrinterStatus::Cancelled) << "a job that printed was said cancelled";
    const QString text = sent ? config.notice() : reason;
    EXPECT_TRUE(text.contains(QStringLiteral("看一看打印机"))) << text.toStdString();
    EXPECT_TRUE(saidInChinese(text, {queue})) << text.toStdString();
    ASSERT_GT(id, 0);
    int state = 0;
    EXPECT_EQ(askAsAdministrator(qEnvironmentVariable("VARN_TEST_CUPS"), queue, id, IPP_OP_GET_JOB_ATTRIBUTES, &state), IPP_STATUS_OK)
        << "the printed job was purged from the server's list";
    EXPECT_EQ(state, IPP_JSTATE_COMPLETED);
}

// Sends `title` to `queue` of `server` through a proxy that loses the
// answer to the job's making: the loss (and the program's look-up after
// it) waits until `meet`, a folder shared by the workstations that send at
// once, holds `count` marks, one of each that lost its own; `between` is
// done then, before the program learns of the loss.
bool sendLosingTheMaking(const QString &server, const QString &queue, const QString &title, const QString &meet, int count,
                         const std::function<void()> &between, QString &reason, QString &notice)
{
    CupsProxy::Options o;
    o.mode = CupsProxy::Late;
    o.lateMs = o.lateJobMs = 0;
    o.loseAnswerOperation = IPP_OP_CREATE_JOB;
    o.server = server;
    o.whenLost = [&] {
        QFile mark(QDir(meet).filePath(QString::number(QCoreApplication::applicationPid())));
        mark.open(QIODevice::WriteOnly);
        for (QDeadlineTimer until(60000); QDir(meet).entryList(QDir::Files).size() < count && !until.hasExpired();)
            QThread::msleep(20);
        if (between)
            between();
    };
    CupsProxy proxy(o);
    if (proxy.path().isEmpty()) {
        reason = QStringLiteral("no proxy");
        return false;
    }
    rt::CupsPrinterConfig config;
    const bool sent = sendVia(proxy.path(), config, queue, title, 16 * 1024, reason);
    notice = config.notice();
    return sent;
}

TEST(PrintOutcomeTwinChild, LosesTheMakingsAnswerBesideAnother)
{
    const QString queue = qEnvironmentVariable("VARN_TWIN_QUEUE");
    if (queue.isEmpty())
        GTEST_SKIP() << "run by PrintOutcome.TwoWorkstationsThatLoseTheMakingAtOnceEachTakeBackOnlyTheirOwn";
    SendBound bound(30, 10);
    QString reason, notice;
    const bool sent = sendLosingTheMaking(qEnvironmentVariable("VARN_TEST_CUPS"), queue, qEnvironmentVariable("VARN_TWIN_TITLE"),
                                          qEnvironmentVariable("VARN_TWIN_MEET"), 2, nullptr, reason, notice);
    std::printf("\nchild: sent=%d reason=%s\n", int(sent), reason.toUtf8().constData());
    std::fflush(stdout);
}

TEST_F(PrintOutcome, TwoWorkstationsThatLoseTheMakingAtOnceEachTakeBackOnlyTheirOwn)
{
    // Two workstations send a document of the same name to the same
    // printer at once, as the same account or as two, and the answer to
    // each job's making is lost; both jobs are on the server when each
    // looks for its own. Each takes back its own job and no other, and
    // neither is told a job may be left. Alone, an administrator cancels
    // every job of the queue, or the server restarts, between the loss and
    // the look-up: nothing of the job is left to print, and the user is
    // told it was not sent.
    SecondQueue second(QStringLiteral("varn-twins-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    ASSERT_TRUE(second.stop());
    const QString server = qEnvironmentVariable("VARN_TEST_CUPS");
    const QString self = QCoreApplication::applicationFilePath();
    SendBound bound(30, 10);
    struct Case {
        const char *name;
        const char *otherAccount;   // the second workstation's account (null: none is there)
    } twins[] = {{"the same account", ""}, {"two accounts", "varn-twin-other"}};
    for (const Case &c : twins) {
        SCOPED_TRACE(c.name);
        QTemporaryDir meet;
        ASSERT_TRUE(meet.isValid());
        const QString title = uniqueTitle("twins");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARN_TWIN_QUEUE"), second.name());
        env.insert(QStringLiteral("VARN_TWIN_TITLE"), title);
        env.insert(QStringLiteral("VARN_TWIN_MEET"), meet.path());
        if (*c.otherAccount)
            env.insert(QStringLiteral("CUPS_USER"), QString::fromUtf8(c.otherAccount));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(self, {QStringLiteral("--gtest_filter=PrintOutcomeTwinChild.LosesTheMakingsAnswerBesideAnother")});
        ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
        QString reason, notice;
        const bool sent = sendLosingTheMaking(server, second.name(), title, meet.path(), 2, nullptr, reason, notice);
        const bool ended = child.waitForFinished(180000);
        if (!ended)
            child.kill();
        const QString out = QString::fromUtf8(child.readAll());
        ASSERT_TRUE(ended) << out.toStdString();
        ASSERT_EQ(QDir(meet.path()).entryList(QDir::Files).size(), 2) << "the two did not both lose the answer" << out.toStdString();
        EXPECT_FALSE(sent) << notice.toStdString();
        EXPECT_TRUE(saidInChinese(reason, {second.name(), title})) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("可能留下"))) << reason.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("child: sent=0 reason=与打印服务器的连接中断了"))) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("可能留下"))) << out.toStdString();
        // Each took back its own: none of the two is left unfinished.
        QStringList left = rt::test::jobTitles(second.name(), true);
        for (QDeadlineTimer settle(10000); left.contains(title) && !settle.hasExpired(); left = rt::test::jobTitles(second.name(), true))
            QThread::msleep(200);
        EXPECT_EQ(left.count(title), 0) << "a job was left, or the other's taken back and one's own left";
    }
    {
        SCOPED_TRACE("an administrator cancels every job of the queue between");
        QTemporaryDir meet;
        const QString title = uniqueTitle("purged");
        QString reason, notice;
        const bool sent = sendLosingTheMaking(server, second.name(), title, meet.path(), 1, [&] {
            QProcess::execute(QStringLiteral("cancel"), {QStringLiteral("-a"), second.name()});
        }, reason, notice);
        EXPECT_FALSE(sent) << notice.toStdString();
        EXPECT_TRUE(saidInChinese(reason, {second.name(), title})) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("可能留下"))) << reason.toStdString();
        EXPECT_EQ(rt::test::jobTitles(second.name(), true).count(title), 0);
    }
    {
        SCOPED_TRACE("the server restarts between");
        OwnCupsServer own;
        if (!ownServer(own))
            return;
        QTemporaryDir meet;
        const QString title = uniqueTitle("restart");
        QString reason, notice;
        const bool sent = sendLosingTheMaking(own.socket(), own.queue(), title, meet.path(), 1, [&] { EXPECT_TRUE(own.restart()); },
                                              reason, notice);
        EXPECT_FALSE(sent) << notice.toStdString();
        EXPECT_TRUE(saidInChinese(reason, {own.queue(), title})) << reason.toStdString();
        ServerSwitch to(own.socket());
        QStringList left = rt::test::jobTitles(own.queue(), true);
        for (QDeadlineTimer settle(10000); left.contains(title) && !settle.hasExpired(); left = rt::test::jobTitles(own.queue(), true))
            QThread::msleep(200);
        if (!reason.contains(QStringLiteral("可能")))
            EXPECT_EQ(left.count(title), 0) << "a job was left and the user not told: " << reason.toStdString();
    }
}

} // namespace
