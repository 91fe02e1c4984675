// The student list's 打印 against the tests' CUPS server (.ci/run starts
// one: scripts/test-servers) through a proxy that cuts the connection
// part-way through the job or stalls mid-job: the print is reported as
// failed, with the reason in Chinese, and nothing of the job is left on
// the server.
#include "students/students_test_support.h"

#include "runtime/dw/render/printjob.h"
#include "runtime/sys/cupsprinterconfig.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/print_servers.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

using namespace students::test;

namespace {

// Runs against a real CUPS queue, so each test needs the server named by VARN_TEST_CUPS and is
// skipped without it.
class StudentListPrint : public StudentsTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VARN_TEST_CUPS"))
            GTEST_SKIP() << "no CUPS server for the tests (.ci/run starts one: scripts/private-cupsd)";
        StudentsTest::SetUp();
        // The options file lies in the temporary directory, so the settings used here are not
        // those of the user running the tests.
        rt::setPrinterConfig(std::make_unique<rt::CupsPrinterConfig>(home.filePath(QStringLiteral(".cups/lpoptions"))));
        rt::test::setRealPrinter(true);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped, and then neither the base SetUp nor
        // the print setup has run, so there is nothing to undo.
        if (IsSkipped())
            return;
        rt::test::resetPrintHooks();
        rt::setPrinterConfig(nullptr);
        rt::dw::render::setCurrentPrinterName(QString());
        StudentsTest::TearDown();
    }
    QTemporaryDir home;
};

TEST_F(StudentListPrint, AJobCutOffOrStalledIsReportedAndLeavesNothingOnTheServer)
{
    addStudents(300);
    ASSERT_NE(openList(), nullptr);
    // The process id in the name keeps test runs going on at the same time from sharing a queue.
    rt::test::SecondQueue queue(QStringLiteral("varn-list-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(queue.made());
    rt::dw::render::setCurrentPrinterName(queue.name());
    const rt::CupsPrinterConfig::Bounds before = rt::CupsPrinterConfig::bounds();
    // Only the second bound changes, to 3; the list bound keeps its value.
    rt::CupsPrinterConfig::setBounds({before.listSeconds, 3});
    for (rt::test::CupsProxy::Mode mode : {rt::test::CupsProxy::Cut, rt::test::CupsProxy::Stall}) {
        SCOPED_TRACE(mode == rt::test::CupsProxy::Cut ? "cut" : "stalled");
        rt::test::clearMessageBoxes();
        rt::test::CupsProxy proxy(mode);
        ASSERT_FALSE(proxy.path().isEmpty());
        {
            // Scoped to the print alone, so the job queries below run after this object is gone.
            rt::test::ServerSwitch to(proxy.path());
            rt::test::answerMessageBox(mode == rt::test::CupsProxy::Cut ? 1 : 2);   // no file instead
            list->triggerEvent(QStringLiteral("ue_print"));
        }
        EXPECT_GE(proxy.stopped(), 1);
        // Stops the test here if there is no box, since the next line reads the first one.
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        const QString text = rt::test::messageBoxes()[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("打印失败!!!\n"))) << text.toStdString();
        // The heading is 4 characters, 3 exclamation marks and a line break, 8 in all, so the
        // reason starts at index 8.
        QString why = text.mid(8);
        // Text in full-width brackets may hold Latin letters: 失败（timeout） becomes 失败 and passes
        // the check below.
        why.remove(QRegularExpression(QStringLiteral("（[^）]*）")));
        EXPECT_FALSE(why.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << text.toStdString();
        QStringList left = rt::test::queueJobs(queue.name());
        // Asks again every 200 ms for up to 10 seconds, as a job may take a moment to go; an empty
        // queue ends the wait at once.
        for (QDeadlineTimer d(10000); !left.isEmpty() && !d.hasExpired(); left = rt::test::queueJobs(queue.name()))
            QThread::msleep(200);
        EXPECT_EQ(left, QStringList());
    }
    rt::CupsPrinterConfig::setBounds(before);
}

} // namespace
