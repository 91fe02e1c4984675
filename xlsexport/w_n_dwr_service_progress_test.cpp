// The export progress window: its opening (title, place, range, the work
// requested after it has opened), the remaining-time estimate, the cancel
// button and Enter, and the opening without the screen's size.
#include "xlsexport/w_n_dwr_service_progress.h"

#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/testing/core_hooks.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/units.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The object that opens the window, recording the requests it gets.
class Requester : public rt::Object {
public:
    // Stands in for the export service. It does no work and only notes the order in which the
    // window's two events arrive.
    Requester()
    {
        on(QStringLiteral("ue_process_work"), [this] { calls << QStringLiteral("work"); });
        on(QStringLiteral("ue_cancel"), [this] { calls << QStringLiteral("cancel"); });
    }
    QStringList calls;
};

class ProgressWindow : public ::testing::Test {
protected:
    // The DPI and the screen size feed the unit conversion in open(), and the clock feeds the
    // estimate. Fixing all three makes the expected positions and labels exact.
    void SetUp() override
    {
        rt::test::setLogicalDpi(96);
        rt::test::setScreenSize(QSize(1280, 800));
        rt::test::setNow(start);
    }
    void TearDown() override
    {
        // The hook set by openWith holds references to that call's argument and to this fixture,
        // so it must not outlive the test.
        rt::test::clearOnOpen();
        rt::test::releaseClock();
        rt::test::resetSysHooks();
    }
    // Opens the window with the requester as its parameter; `act` runs
    // while it is open.
    void openWith(const std::function<void(w_n_dwr_service_progress *)> &act)
    {
        // The hook runs inside the openWithParm call below, so whatever act checks or records is
        // done by the time openWith returns.
        rt::test::onOpen(QStringLiteral("w_n_dwr_service_progress"), [&](rt::Window *w) {
            auto *p = qobject_cast<w_n_dwr_service_progress *>(w);
            ASSERT_NE(p, nullptr);
            act(p);
            // act may already have closed the window through the cancel button, so it is closed
            // here only if still open.
            if (!p->isClosed())
                rt::closeWindow(p);
        });
        EXPECT_EQ(rt::openWithParm(QStringLiteral("w_n_dwr_service_progress"), &requester), 1);
    }
    const QDateTime start = QDateTime(QDate(2026, 9, 1), QTime(8, 0, 0));
    // gtest builds a new fixture for each test, so calls starts empty in each. Within one test it
    // keeps growing across openWith calls.
    Requester requester;
};

} // namespace

TEST_F(ProgressWindow, OpensCentredWithItsRangeAndAsksForTheWorkOnceShown)
{
    openWith([&](w_n_dwr_service_progress *w) {
        EXPECT_EQ(w->title(), QStringLiteral("请稍后，正在导出数据到Excel"));
        EXPECT_TRUE(w->isModal());
        EXPECT_FALSE(w->controlMenu());
        // Repeats the formula of open(), including the cut to int, so that the two sides cannot
        // differ by a rounding step.
        EXPECT_EQ(w->x(), int((rt::pixelsToUnitsX(1280) - w->width()) * 0.5));
        EXPECT_EQ(w->y(), int((rt::pixelsToUnitsY(800) - w->height()) * 0.5));
        EXPECT_EQ(w->uo_prog->minPosition(), 1);
        EXPECT_EQ(w->uo_prog->maxPosition(), 100);
        EXPECT_EQ(w->cb_cancel->text(), QStringLiteral("取消(&C)"));
        EXPECT_EQ(w->defaultButton(), w->cb_cancel);
        EXPECT_TRUE(w->st_title->text().isEmpty());
        EXPECT_TRUE(w->st_remain->text().isEmpty());
        EXPECT_EQ(w->parm, &requester);
        EXPECT_EQ(w->idt_start, start);
        // Checked before the queue is run: a triggered event would already be in the list at this
        // point, while a posted one shows up only after processPosted.
        EXPECT_TRUE(requester.calls.isEmpty()) << "the work is posted, not run inside the open step";
        rt::processPosted();
        EXPECT_EQ(requester.calls, QStringList{QStringLiteral("work")});
    });
    // Stops the test here if no opening was recorded, since back() on an empty list is undefined.
    ASSERT_FALSE(rt::test::opens().empty());
    EXPECT_EQ(rt::test::opens().back().objectParm, &requester);
}

TEST_F(ProgressWindow, TheEstimateFollowsTheElapsedTimeInStepsOfFiveSeconds)
{
    // The labels follow from elapsed * 100 / pct - elapsed, rounded to 5. For {12, 60} that is 20
    // - 12 = 8, which becomes 10, and for {600, 10} it is 6000 - 600 = 5400, an hour and a half.
    struct Case {
        int elapsed;
        int pct;
        const char *label;
    } cases[] = {
        {10, 20, "40 Seconds Remaining"},
        {30, 25, "1 Minute 30 Seconds Remaining"},
        {12, 60, "10 Seconds Remaining"},
        {600, 10, "1 Hour 30 Minutes 0 Seconds Remaining"},
        {7200, 50, "2 Hours 0 Minutes 0 Seconds Remaining"},
        {61, 50, "1 Minute 0 Seconds Remaining"},
        {8, 80, ""},      // 2 seconds become 0: no estimate
        {5, 20, ""},      // not more than 5 seconds since the opening
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The clock goes back before each opening because open() takes both of its start times
        // from it. Each case then gets its own window with an empty label.
        rt::test::setNow(start);
        openWith([&](w_n_dwr_service_progress *w) {
            // Moved on only once the window is open, so the whole step counts as elapsed time.
            rt::test::setNow(start.addSecs(c.elapsed));
            EXPECT_EQ(w->ue_show_progress(c.pct), 1);
            EXPECT_EQ(w->st_remain->text(), QString::fromUtf8(c.label));
            EXPECT_EQ(w->uo_prog->position(), c.pct);
        });
    }
}

TEST_F(ProgressWindow, TheLabelIsRecomputedOnlyFiveSecondsAfterTheLastTime)
{
    openWith([&](w_n_dwr_service_progress *w) {
        rt::Args a{20};
        rt::test::setNow(start.addSecs(10));
        // Goes through the event name, which also covers the handler bound in the constructor and
        // the passing on of its return value. The other calls use the method directly.
        EXPECT_EQ(w->fireEvent(QStringLiteral("ue_show_progress"), a).value.toInt(), 1);
        EXPECT_EQ(w->st_remain->text(), QStringLiteral("40 Seconds Remaining"));
        // Three seconds later: the bar moves, the label stays.
        rt::test::setNow(start.addSecs(13));
        w->ue_show_progress(50);
        EXPECT_EQ(w->uo_prog->position(), 50);
        EXPECT_EQ(w->st_remain->text(), QStringLiteral("40 Seconds Remaining"));
        // A call with 0 % moves the bar to its start and keeps the label.
        rt::test::setNow(start.addSecs(30));
        w->ue_show_progress(0);
        // The range starts at 1, so a position of 0 ends up at that minimum.
        EXPECT_EQ(w->uo_prog->position(), w->uo_prog->minPosition());
        EXPECT_EQ(w->st_remain->text(), QStringLiteral("40 Seconds Remaining"));
        rt::test::setNow(start.addSecs(36));
        // Six seconds after the 0 % call, which had restarted the interval although it left the
        // label alone. The estimate is 40 - 36 = 4, rounded to 5.
        w->ue_show_progress(90);
        EXPECT_EQ(w->st_remain->text(), QStringLiteral("5 Seconds Remaining"));
    });
}

TEST_F(ProgressWindow, CancelAndEnterAskTheRequesterToStopAndClose)
{
    for (bool byEnter : {false, true}) {
        // Both rounds share one requester, so a "cancel" left from the first would let the second
        // pass without one.
        requester.calls.clear();
        bool closed = false;
        openWith([&](w_n_dwr_service_progress *w) {
            if (byEnter)
                rt::test::pressKey(w, Qt::Key_Return);
            else
                rt::test::click(w->cb_cancel);
            // Has to be read inside the hook, because openWith closes a window that is still open
            // and would hide a cancel that did not.
            closed = w->isClosed();
        });
        EXPECT_TRUE(closed) << byEnter;
        // Looks for "cancel" alone, as the posted "work" may be in the list as well.
        EXPECT_TRUE(requester.calls.contains(QStringLiteral("cancel"))) << byEnter;
    }
}

TEST_F(ProgressWindow, WithoutTheScreenSizeTheWindowStillAsksForTheWork)
{
    // Set before the opening, since open() asks for the screen's size while it places the window.
    rt::test::setScreenUnavailable(true);
    openWith([&](w_n_dwr_service_progress *w) {
        EXPECT_EQ(w->uo_prog->maxPosition(), 100);
        EXPECT_EQ(w->idt_start, start);
        // The place of the window is left unchecked. What counts is that the steps after the
        // placing still ran: the range, the start time and the posted request.
        rt::processPosted();
        EXPECT_EQ(requester.calls, QStringList{QStringLiteral("work")});
    });
}
