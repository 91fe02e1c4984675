// The status bar: its texts at construction, its layout when the frame
// gives it a width, and the user windows its operator field opens.
#include "controls/uo_state.h"

#include "runtime/core/registry.h"
#include "runtime/testing/core_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/window.h"
#include "session/session.h"

#include <QCoreApplication>
#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Gives each test a new frame window holding one bar. The clock, the operator's name and the role
// are shared by the whole process, so SetUp pins or saves them and TearDown puts them back;
// otherwise one test's values would show up in the next.
class StatusBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pinned before the bar is created, so the date box never has to show the real time.
        // Month, day, hour, minute and second are all single digits, which makes the expected
        // texts check the zero padding too.
        rt::test::setNow(QDateTime(QDate(2024, 9, 1), QTime(7, 5, 9)));
        savedName = gs_truename;
        savedStatus = gs_userstatus;
        gs_truename = QStringLiteral("王老师");
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_frame"));
        w->resize(3400, 2200);
        uo_help = rt::create<uo_state>(w, QStringLiteral("uo_help"));
        uo_help->move(0, 1952);
        ASSERT_EQ(rt::open(w), 1);
    }
    void TearDown() override
    {
        rt::closeWindow(w);
        // Deferred deletes otherwise wait for an event loop. Sending them here destroys what was
        // queued that way before the clock and the session globals are restored.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rt::test::releaseClock();
        gs_truename = savedName;
        gs_userstatus = savedStatus;
    }
    rt::Window *w = nullptr;
    uo_state *uo_help = nullptr;
    QString savedName, savedStatus;
};

TEST_F(StatusBar, ConstructionShowsTheOperatorTheVersionAndTheMoment)
{
    EXPECT_EQ(uo_help->height(), 108);
    EXPECT_EQ(uo_help->st_user->text(), QStringLiteral("操作员：王老师"));
    EXPECT_EQ(uo_help->st_help->text(), uo_state::caption() + gs_ver);
    EXPECT_TRUE(uo_help->st_help->text().endsWith(QStringLiteral("2.5")));
    EXPECT_EQ(uo_help->uo_1->st_date->text(), QStringLiteral("2024年09月01日"));
    EXPECT_EQ(uo_help->uo_1->st_time->text(), QStringLiteral("07:05:09"));
    EXPECT_EQ(uo_help->st_record->text(), QString());
}

TEST_F(StatusBar, TheDateBoxStaysAtTheRightEndAndTheFreeFieldFillsTheRest)
{
    struct Case {
        int width;
        int dateX;
        int recordWidth;
    };
    // The figures follow from a date box 901 wide and a free field starting at 1957: dateX is
    // width - 897 and recordWidth is width - 2858, cut off at 0. For 3310 that gives 2413 and 452;
    // for 2000 the difference is -858, so 0 is expected.
    const Case cases[] = {
        {3310, 2413, 452},            // the frame's design width
        {3310 + 500, 2913, 952},      // N wider: both move on by N
        {2858, 1961, 0},              // the fixed fields exactly
        {2000, 1103, 0},              // narrower: the free field is empty
        {8777, 7880, 5919},           // 1920 pixels: the rules run to the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // The same bar is resized from case to case, so the last one also shows that the free
        // field grows again after it was squeezed to 0.
        uo_help->resize(c.width, uo_help->height());
        EXPECT_EQ(uo_help->uo_1->x(), c.dateX);
        EXPECT_EQ(uo_help->st_record->x(), 1957);
        EXPECT_EQ(uo_help->st_record->width(), c.recordWidth);
        EXPECT_EQ(uo_help->st_record->height(), 56);
        // The first four widths lie below 5472 and expect the design end; only 8777 pushes the
        // rules further out.
        EXPECT_EQ(uo_help->ln_1->endX(), std::max(5472, c.width));
        EXPECT_EQ(uo_help->ln_2->endX(), std::max(5472, c.width));
    }
}

// Stand-ins for the user windows: they close as soon as they open.
class UserWindow : public rt::Window {
public:
    explicit UserWindow(rt::Object *parent = nullptr) : rt::Window(parent) { setWindowType(rt::WindowType::Response); }
};

TEST_F(StatusBar, ADoubleClickOnTheOperatorOpensTheUserWindowOfTheRole)
{
    for (const char *name : {"w_user_manager", "w_change_password"}) {
        rt::registerClass(QString::fromLatin1(name), rt::ClassKind::Window, [](rt::Object *p) { return new UserWindow(p); });
        rt::test::onOpen(QString::fromLatin1(name), [](rt::Window *win) { rt::closeWindow(win); });
    }
    struct Case {
        QString role;
        const char *opens;
    };
    const Case cases[] = {
        {QStringLiteral("超级用户"), "w_user_manager"},
        {QStringLiteral("系统管理员"), "w_user_manager"},
        {QStringLiteral("普通操作员"), "w_change_password"},
        {QStringLiteral("一般用户"), "w_change_password"},
        {QString(), "w_change_password"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.role.toStdString());
        // Changed after the bar was built, so the case passes only if the role is looked up at the
        // click and not remembered from construction.
        gs_userstatus = c.role;
        // Empties the log of opened windows; without this the second case would find two entries
        // where one is expected.
        rt::test::clearOpens();
        rt::test::doubleClick(uo_help->st_user);
        ASSERT_EQ(rt::test::opens().size(), 1u);
        EXPECT_EQ(rt::test::opens().front().className, QString::fromLatin1(c.opens));
    }
    rt::test::clearOnOpen();
    rt::unregisterClass(QStringLiteral("w_user_manager"));
    rt::unregisterClass(QStringLiteral("w_change_password"));
}

} // namespace
