// Jobs on the tests' CUPS server through a proxy that answers late, cuts the
// connection part-way through a job or stalls mid-job: a job counts as
// printed only when the server took it whole, a failed one leaves nothing
// on the server and says why in Chinese, and the window stays alive while
// the program waits. A default printer that names a queue no longer there
// is refused in a later run too, and the set-up shows the printer the next
// print uses.
#include "preview/m_preview.h"
#include "preview/w_preview.h"
#include "printing/roster_cups_test_support.h"
#include "printing/uo_printer.h"
#include "runtime/testing/tick_gaps.h"
#include "runtime/testing/machine_delay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

namespace {

using printingtest::EnvVar;
using printingtest::jobsLeft;
using printingtest::PrinterCups;
using printingtest::reasonIsChinese;
using printingtest::SendBound;
using rt::test::CupsProxy;
using rt::test::queueJobs;
using rt::test::SecondQueue;
using rt::test::ServerSwitch;

class PrintJobs : public PrinterCups {
protected:
    // The report's print commands, as the user gives them.
    struct Path {
        const char *name;
        std::function<void()> print;
    };
    std::vector<Path> paths()
    {
        auto inPreview = [this](const std::function<void(w_preview *)> &act) {
            rt::test::onOpen(QStringLiteral("w_preview"), [&](rt::Window *w) {
                auto *preview = qobject_cast<w_preview *>(w);
                ASSERT_NE(preview, nullptr);
                act(preview);
                rt::closeWindow(w);
            });
            report->triggerEvent(QStringLiteral("ue_preview"));
            rt::test::clearOnOpen(QStringLiteral("w_preview"));
        };
        return {
            {"the roster's command", [this] { report->triggerEvent(QStringLiteral("ue_print")); }},
            {"the list's print button", [this] { report->p_1->triggerEvent(QStringLiteral("clicked")); }},
            {"the preview's button", [=] { inPreview([](w_preview *w) { w->p_print->triggerEvent(QStringLiteral("clicked")); }); }},
            {"the preview's menu",
             [=] {
                 inPreview([](w_preview *w) {
                     m_preview menu;
                     menu.setParentWindow(w);
                     menu.m_file->m_print->triggerEvent(QStringLiteral("clicked"));
                 });
             }},
        };
    }
};

TEST_F(PrintJobs, AJobCutOffOrStalledIsNeverReportedAsPrintedAndLeavesNothingOnTheServer)
{
    SecondQueue second(QStringLiteral("varn-cut-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    rt::dw::render::setCurrentPrinterName(second.name());
    SendBound bound(3);   // the stalled job gives up sooner than a user would
    for (CupsProxy::Mode mode : {CupsProxy::Cut, CupsProxy::Stall}) {
        for (const Path &path : paths()) {
            SCOPED_TRACE(std::string(mode == CupsProxy::Cut ? "cut, " : "stalled, ") + path.name);
            rt::test::clearMessageBoxes();
            CupsProxy proxy(mode);
            ASSERT_FALSE(proxy.path().isEmpty());
            const QString title = uniqueTitle("cut");
            report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.DocumentName"), title);
            {
                ServerSwitch to(proxy.path());
                rt::test::answerMessageBox(mode == CupsProxy::Stall ? 2 : 1);
                path.print();
            }
            EXPECT_GE(proxy.stopped(), 1) << "the job never reached the proxy's mark";
            ASSERT_EQ(rt::test::messageBoxes().size(), 1u) << "the failure was not reported";
            const QString text = rt::test::messageBoxes()[0].text;
            EXPECT_TRUE(reasonIsChinese(text, second.name())) << text.toStdString();
            // A server that stops answering leaves printing to a file (no,
            // here).
            if (mode == CupsProxy::Stall)
                EXPECT_TRUE(text.startsWith(QStringLiteral("打印失败!!!\n打印服务器在3秒内没有应答\n"))) << text.toStdString();
            EXPECT_EQ(jobsLeft(second.name()), QStringList()) << "a half-made job was left on the server";
        }
    }
}

TEST_F(PrintJobs, AServerThatAnswersAfterASecondIsWaitedForWithTheWindowAlive)
{
    // Every answer a second late; the answer to the job's document six
    // seconds late: longer than a listing may wait, well within a job's
    // bound.
    CupsProxy proxy(CupsProxy::Late, 8192, 1000, 6000);
    ASSERT_FALSE(proxy.path().isEmpty());
    ServerSwitch to(proxy.path());
    // A timer of the window's own keeps firing while the program waits: a
    // frozen window would go the whole wait without a tick. (The client
    // library's own wait for the start of each answer, a second at most,
    // does not call back: no stretch takes half the wait.)
    rt::test::TickGaps ticks;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks.tick(); });
    timer.start(50);
    QElapsedTimer clock;
    clock.start();
    ticks.begin();
    pageSetup([&](w_printer *w) {
        const int index = w->ddlb_printername->items().indexOf(queue) + 1;
        ASSERT_GT(index, 0) << w->ddlb_printername->items().join(",").toStdString();
        rt::test::choose(w->ddlb_printername, index);
        rt::test::click(w->pb_ok);
        EXPECT_FALSE(w->isOpen());
    });
    ticks.end();
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_TRUE(ticks.alive(ticks.elapsedMs() / 2)) << "the window was frozen while the printers were listed";
    clock.restart();
    ticks.begin();
    const QString title = uniqueTitle("late");
    report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.DocumentName"), title);
    report->triggerEvent(QStringLiteral("ue_print"));
    EXPECT_TRUE(rt::test::messageBoxes().empty()) << rt::test::messageBoxes()[0].text.toStdString();
    ticks.end();
    EXPECT_GE(clock.elapsed(), 6000);
    EXPECT_TRUE(ticks.alive(ticks.elapsedMs() / 2)) << "the window was frozen while the job was sent";
    timer.stop();
    EXPECT_FALSE(awaitPdf(title).isEmpty()) << "the job did not print";
}

TEST_F(PrintJobs, AStalledJobShowsItIsSendingAndItsCancelTakesItBack)
{
    SecondQueue second(QStringLiteral("varn-stall-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(second.made());
    rt::dw::render::setCurrentPrinterName(second.name());
    CupsProxy proxy(CupsProxy::Stall);
    ASSERT_FALSE(proxy.path().isEmpty());
    ServerSwitch to(proxy.path());
    // The user waits a little while, sees the box that says the job is
    // being sent, and presses its 取消.
    rt::test::TickGaps ticks;
    rt::test::MachineDelay delay;
    QString shown;
    QElapsedTimer clock;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ticks.tick();
        if (clock.elapsed() < 1500 || !shown.isEmpty())
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QProgressDialog *>(w);
            if (!box || !box->isVisible())
                continue;
            for (QLabel *l : box->findChildren<QLabel *>())
                shown += l->text();
            for (QPushButton *b : box->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("取消"))
                    b->click();
        }
    });
    clock.start();
    timer.start(50);
    const QString title = uniqueTitle("stall");
    report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.DocumentName"), title);
    ticks.begin();
    report->triggerEvent(QStringLiteral("ue_print"));
    ticks.end();
    timer.stop();
    // (frozen, the stalled job would hold the window until the send bound;
    // alive, no stretch is longer than the window's thread waited for a
    // core, on top of the client library's own short waits)
    EXPECT_TRUE(ticks.alive(5000 + delay.waitedMs())) << "the window was frozen while the job waited" << delay;
    EXPECT_TRUE(shown.contains(second.name())) << "no box said the job is being sent: " << shown.toStdString();
    EXPECT_LT(clock.elapsed(), delay.allow(30000)) << "取消 did not stop the wait" << delay;
    EXPECT_TRUE(rt::test::messageBoxes().empty()) << "a cancelled print says nothing";
    EXPECT_GE(proxy.stopped(), 1);
    EXPECT_EQ(jobsLeft(second.name()), QStringList()) << "the cancelled job was left on the server";
}

TEST_F(PrintJobs, ADefaultNamingARemovedQueueIsRefusedInALaterRun)
{
    // The default as the user's lpoptions, LPDEST or PRINTER names it; the
    // other sources name the tests' queue, which must not be printed on.
    const char *sources[] = {"lpoptions", "LPDEST", "PRINTER"};
    const QString options = home.filePath(QStringLiteral(".cups/lpoptions"));
    for (const char *source : sources) {
        SCOPED_TRACE(source);
        rt::test::clearMessageBoxes();
        SecondQueue gone(QStringLiteral("varn-gone-%1").arg(QCoreApplication::applicationPid()));
        ASSERT_TRUE(gone.made());
        const bool fromOptions = QByteArray(source) == "lpoptions";
        if (fromOptions) {
            // Chosen in the set-up, which writes it into lpoptions.
            pageSetup([&](w_printer *w) {
                const int index = w->ddlb_printername->items().indexOf(gone.name()) + 1;
                ASSERT_GT(index, 0);
                rt::test::choose(w->ddlb_printername, index);
                rt::test::click(w->pb_ok);
                EXPECT_FALSE(w->isOpen());
            });
            ASSERT_EQ(rt::CupsPrinterConfig::readDefault(options), gone.name());
        } else {
            ASSERT_EQ(rt::CupsPrinterConfig::writeDefault(options, queue), 1);
        }
        ASSERT_TRUE(gone.remove());
        // The program started again: nothing chosen in this run.
        rt::dw::render::setCurrentPrinterName(QString());
        rt::setPrinterConfig(std::make_unique<rt::CupsPrinterConfig>(options));
        EnvVar lpdest("LPDEST", QByteArray(source) == "LPDEST" ? gone.name() : QString());
        EnvVar printer("PRINTER", QByteArray(source) == "PRINTER" ? gone.name() : QString());
        const QString title = uniqueTitle("gone");
        report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.DocumentName"), title);
        rt::test::answerMessageBox(1);
        report->triggerEvent(QStringLiteral("ue_print"));
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("打印失败!!!\n打印机 ") + gone.name() + QStringLiteral(" 不存在"));
        EXPECT_FALSE(rt::test::jobTitles().contains(title)) << "the pages went to another queue";
    }
}

TEST_F(PrintJobs, TheSetUpShowsThePrinterTheNextPrintUses)
{
    SecondQueue chosen(QStringLiteral("varn-chosen-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(chosen.made());
    pageSetup([&](w_printer *w) {
        const int index = w->ddlb_printername->items().indexOf(chosen.name()) + 1;
        ASSERT_GT(index, 0);
        rt::test::choose(w->ddlb_printername, index);
        rt::test::click(w->pb_ok);
    });
    // LPDEST names the tests' queue; this run prints on the chosen one.
    EnvVar lpdest("LPDEST", queue);
    pageSetup([&](w_printer *w) {
        EXPECT_EQ(w->ddlb_printername->text(), chosen.name());
        rt::test::click(w->pb_ok);   // without looking
    });
    const QString title = uniqueTitle("chosen");
    report->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.DocumentName"), title);
    report->triggerEvent(QStringLiteral("ue_print"));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    EXPECT_TRUE(rt::test::jobTitles(chosen.name()).contains(title)) << "the print went elsewhere";
    EXPECT_FALSE(rt::test::jobTitles(queue).contains(title));
    // In a later run LPDEST decides, as for lp, and the set-up says so.
    rt::dw::render::setCurrentPrinterName(QString());
    pageSetup([&](w_printer *w) {
        EXPECT_EQ(w->ddlb_printername->text(), queue);
        rt::test::click(w->pb_cancel);
    });
}

} // namespace
