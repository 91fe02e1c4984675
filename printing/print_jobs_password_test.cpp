// A queue that wants a user name and password for every job (a Basic-auth
// policy and `auth-info-required username,password` on the tests' CUPS
// server, reached over TCP where root is not let in on its credentials):
// the program asks for them in its own dialog with 取消, or refuses with
// "打印机 … 需要用户名和密码"; it never reads the terminal, whether it was
// started from one or not, and never waits past the bound. A name and
// password typed again after a refusal are the ones sent; a job taken
// back (cut off, or 取消) is taken back as its owner, with the name and
// password it was sent with, so nothing of it is left.
#include "printing/roster_cups_test_support.h"
#include "runtime/testing/machine_delay.h"

#include <QElapsedTimer>
#include <QProcess>

namespace {

using printingtest::bigPdf;
using printingtest::EnvVar;
using printingtest::jobsLeft;
using printingtest::PrinterCups;
using printingtest::reasonIsChinese;
using printingtest::SendBound;
using printingtest::sendVia;
using rt::test::CupsProxy;
using rt::test::SecondQueue;
using rt::test::ServerSwitch;

// The tests' server over TCP ("" when it gives no such address).
QString tcpServer() { return qEnvironmentVariable("VARN_TEST_CUPS_TCP"); }

// A queue of the tests' server that wants a name and password for a job
// (`what` in its name: the server keeps the list of a queue's jobs when
// it is removed, and gives it to the next queue of the same name).
class PasswordQueue : public SecondQueue {
public:
    explicit PasswordQueue(const char *what = "auth")
        : SecondQueue(QStringLiteral("varn-%1-%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid()),
                      {QStringLiteral("-o"), QStringLiteral("printer-op-policy=varn-auth"), QStringLiteral("-o"),
                       QStringLiteral("auth-info-required=username,password")})
    {
    }
};

class PrintPassword : public PrinterCups {
protected:
    void SetUp() override
    {
        PrinterCups::SetUp();
        if (!skipped && tcpServer().isEmpty()) {
            skipped = true;
            GTEST_SKIP() << "the tests' CUPS server has no TCP address (VARN_TEST_CUPS_TCP)";
        }
    }
};

// The tests' server's own account (scripts/private-cupsd), which its
// password queues take.
class PrintAsOwner : public PrintPassword {
protected:
    void SetUp() override
    {
        PrintPassword::SetUp();
        if (skipped)
            return;
        if (!printingtest::serverAccount(user, password)) {
            skipped = true;
            GTEST_SKIP() << "the tests' CUPS server has no account (VARN_TEST_CUPS_USER)";
        }
    }
    // Each time the server wants a name and password, the account's are
    // given, without a dialog; `asked` counts the times.
    void giveTheAccount(rt::CupsPrinterConfig &config, int &asked)
    {
        config.setCredentialsAsker([this, &asked](const QString &, bool, QString &u, QString &p) {
            ++asked;
            u = user;
            p = password;
            return true;
        });
    }
    QString user;
    QString password;
};

TEST_F(PrintPassword, TheDialogAsksForTheNameAndPasswordAndItsCancelRefusesThePrint)
{
    PasswordQueue q;
    ASSERT_TRUE(q.made());
    rt::dw::render::setCurrentPrinterName(q.name());
    SendBound bound(10);
    ServerSwitch to(tcpServer());
    // A name and password the server does not take, then 取消.
    rt::test::answerCredentialsDialog(QStringLiteral("nobody-%1").arg(QCoreApplication::applicationPid()), QStringLiteral("wrong"));
    rt::test::cancelCredentialsDialog();
    rt::test::answerMessageBox(1);
    const rt::test::MachineDelay delay;
    QElapsedTimer clock;
    clock.start();
    const QString title = uniqueTitle("password");
    report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.DocumentName"), title);
    report->triggerEvent(QStringLiteral("ue_print"));
    EXPECT_LT(clock.elapsed(), 10000 + delay.allow(20000)) << "the print waited past its bound" << delay;
    const QStringList asked = rt::test::credentialsDialogs();
    ASSERT_EQ(asked.size(), 2) << asked.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(asked[0], QStringLiteral("打印机 %1 需要用户名和密码").arg(q.name()));
    EXPECT_TRUE(asked[1].contains(QStringLiteral("不对"))) << asked[1].toStdString();
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    const QString text = rt::test::messageBoxes()[0].text;
    EXPECT_EQ(text, QStringLiteral("打印失败!!!\n打印机 %1 需要用户名和密码").arg(q.name()));
    EXPECT_TRUE(reasonIsChinese(text, q.name())) << text.toStdString();
    EXPECT_FALSE(rt::test::jobTitles(q.name()).contains(title));
}

TEST_F(PrintAsOwner, ANameAndPasswordTypedAgainAfterARefusalAreTheOnesSent)
{
    // A wrong password, then the right one: the job goes with the right
    // one and prints once.
    PasswordQueue q("retyped");
    ASSERT_TRUE(q.made());
    rt::dw::render::setCurrentPrinterName(q.name());
    SendBound bound(30);
    ServerSwitch to(tcpServer());
    rt::test::answerCredentialsDialog(user, QStringLiteral("wrong-%1").arg(QCoreApplication::applicationPid()));
    rt::test::answerCredentialsDialog(user, password);
    const QString title = uniqueTitle("retyped");
    report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.DocumentName"), title);
    report->triggerEvent(QStringLiteral("ue_print"));
    const QStringList asked = rt::test::credentialsDialogs();
    ASSERT_EQ(asked.size(), 2) << asked.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(asked[1], QStringLiteral("打印机 %1 需要用户名和密码\n刚才的用户名或密码不对，请重新输入").arg(q.name()));
    EXPECT_TRUE(rt::test::messageBoxes().empty()) << rt::test::messageBoxes()[0].text.toStdString();
    EXPECT_EQ(rt::test::jobTitles(q.name()).count(title), 1) << "the job did not reach the queue once";
}

TEST_F(PrintAsOwner, AJobTakenBackIsTakenBackAsItsOwnerAndNothingIsLeft)
{
    // The queue takes a job back only from its owner, who gives the
    // password again (the stock server's rule). A job cut off part of the
    // way, stopped while its document goes, or stopped while its answer is
    // lost: each is taken back with the name and password it was sent
    // with, and nothing of it stays on the server.
    PasswordQueue q("owner");
    ASSERT_TRUE(q.made());
    ASSERT_TRUE(q.stop());   // a job taken waits there, unprinted
    struct Case {
        const char *name;
        CupsProxy::Mode mode;
        // When the user presses 取消 (null: never).
        std::function<bool(const CupsProxy &)> cancel;
    } cases[] = {
        {"cut off at 4 KB", CupsProxy::Cut, nullptr},
        {"取消 while the document goes", CupsProxy::Slow, [](const CupsProxy &p) { return p.stopped() > 0; }},
        {"取消 while the answer is lost", CupsProxy::Mute, [](const CupsProxy &p) { return p.muted() > 0; }},
    };
    SendBound bound(20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CupsProxy::Options o;
        o.mode = c.mode;
        o.afterBytes = 4096;
        o.bytesPerSecond = 64 * 1024;
        o.marks = 1;
        o.serverTcp = true;
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        rt::CupsPrinterConfig config;
        int asked = 0;
        giveTheAccount(config, asked);
        config.setSendWatcher([&] { return !(c.cancel && c.cancel(proxy)); });
        const QString title = uniqueTitle("owner");
        QString reason;
        const bool sent = sendVia(proxy.path(), config, q.name(), title, 1024 * 1024, reason);
        EXPECT_GE(proxy.stopped(), 1) << "the job never reached the proxy's mark";
        EXPECT_FALSE(sent);
        EXPECT_EQ(asked, 1) << "the user was asked for the password again";
        if (c.cancel) {
            EXPECT_EQ(config.status(), rt::PrinterStatus::Cancelled) << reason.toStdString();
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
        } else {
            EXPECT_TRUE(printingtest::saidInChinese(reason, {q.name()})) << reason.toStdString();
        }
        EXPECT_EQ(jobsLeft(q.name()), QStringList()) << "the job was left on the server";
    }
}

TEST_F(PrintAsOwner, ARefusalThatComesInPiecesAsksOnceAndTheJobPrintsOnce)
{
    // Every answer of the server, its refusal that wants a name and
    // password among them, comes a few bytes at a time: at once, or a
    // while apart (the whole of each taking longer than the bound of
    // silence). The user is asked once, and the job goes once.
    PasswordQueue q("pieces");
    ASSERT_TRUE(q.made());
    struct Case {
        const char *name;
        int bytes;
        int pauseMs;
    } cases[] = {{"a few bytes at a time", 7, 0}, {"pieces a while apart", 24, 300}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CupsProxy::Options o = printingtest::answersInPieces(c.bytes, c.pauseMs);
        o.serverTcp = true;
        CupsProxy proxy(o);
        ASSERT_FALSE(proxy.path().isEmpty());
        SendBound bound(3, 3);
        rt::CupsPrinterConfig config;
        int asked = 0;
        giveTheAccount(config, asked);
        const QString title = uniqueTitle("pieces");
        QString reason;
        const bool sent = sendVia(proxy.path(), config, q.name(), title, 16 * 1024, reason);
        EXPECT_TRUE(sent) << reason.toStdString();
        EXPECT_EQ(asked, 1) << "the user was not asked once";
        EXPECT_EQ(rt::test::jobTitles(q.name()).count(title), 1) << "the job did not reach the queue once";
    }
}

// Run as a program of its own by the test below (VARN_PASSWORD_QUEUE set):
// sends a job to the queue without a dialog, as a call from a program
// without windows, and says how it went on its standard output.
TEST(PrintPasswordChild, SendsToTheQueueAndSaysHowItWent)
{
    const QString queue = qEnvironmentVariable("VARN_PASSWORD_QUEUE");
    if (queue.isEmpty())
        GTEST_SKIP() << "run by PrintPassword.NeverReadsTheTerminal";
    rt::CupsPrinterConfig config;
    QString reason;
    const bool sent = config.sendPdf(queue, QStringLiteral("varn-password-child"), QByteArrayLiteral("%PDF-1.4\n%%EOF\n"),
                                     QPageSize(QPageSize::A4), reason);
    std::printf("\nchild: sent=%d reason=%s\n", int(sent), reason.toUtf8().constData());
    std::fflush(stdout);
}

TEST_F(PrintPassword, NeverReadsTheTerminal)
{
    // The same job from a program started from a terminal (under script,
    // which gives it one) and from one without (setsid): each returns at
    // once with the refusal; the print library's own question on the
    // terminal would hold the first for ever.
    PasswordQueue q;
    ASSERT_TRUE(q.made());
    const QString self = QCoreApplication::applicationFilePath();
    const QString filter = QStringLiteral("--gtest_filter=PrintPasswordChild.SendsToTheQueueAndSaysHowItWent");
    struct Start {
        const char *name;
        QString program;
        QStringList arguments;
    } starts[] = {
        {"from a terminal", QStringLiteral("script"),
         {QStringLiteral("-qec"), QStringLiteral("'%1' %2").arg(self, filter), QStringLiteral("/dev/null")}},
        {"without one", QStringLiteral("setsid"), {self, filter}},
    };
    EnvVar server("CUPS_SERVER", tcpServer());
    EnvVar child("VARN_PASSWORD_QUEUE", q.name());
    for (const Start &s : starts) {
        SCOPED_TRACE(s.name);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(s.program, s.arguments);
        ASSERT_TRUE(p.waitForStarted(30000)) << p.errorString().toStdString();
        // The child's bounds are 5 s and 60 s; far more than either is a
        // wait on the terminal.
        const bool ended = p.waitForFinished(150000);
        if (!ended) {
            p.kill();
            p.waitForFinished(10000);
        }
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_TRUE(ended) << "the program waited for a password on the terminal: " << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("Password for"))) << out.toStdString();
        // (A terminal ends a line with a carriage return too.)
        EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("child: sent=0 reason=打印机 %1 需要用户名和密码\r?\n").arg(q.name()))))
            << out.toStdString();
    }
    EXPECT_EQ(jobsLeft(q.name()), QStringList()) << "a refused job was left on the server";
}

} // namespace
