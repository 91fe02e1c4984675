// The splitter bar: its set-up, the registration of its neighbours, the
// limits of a drag, the repaint requests while it moves and the layout at
// the release, on a window like the main frame's.
#include "controls/uo_st_splitbar.h"

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/color.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/units.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// The bar with its state in view. The pointer in the parent is given by the
// test unless realPointer is set.
class Bar : public uo_st_splitbar {
public:
    using uo_st_splitbar::uo_st_splitbar;
    using uo_st_splitbar::ib_performredraw;
    using uo_st_splitbar::idrg_lefttop;
    using uo_st_splitbar::idrg_rightbottom;
    using uo_st_splitbar::ii_barwidth;
    using uo_st_splitbar::ii_lefttopbound;
    using uo_st_splitbar::ii_prevpositionx;
    using uo_st_splitbar::ii_prevpositiony;
    using uo_st_splitbar::ii_rightbottombound;
    using uo_st_splitbar::ii_style;
    using uo_st_splitbar::ir_lefttopwidth;
    using uo_st_splitbar::ir_lefttopx;
    using uo_st_splitbar::itab_parent;
    using uo_st_splitbar::iuo_parent;
    using uo_st_splitbar::iw_parent;
    using uo_st_splitbar::of_lbuttonup;
    using uo_st_splitbar::of_mousemove;
    using uo_st_splitbar::of_updateobjectdata;

    // Stands in for the parent's pointer so that a test can name exact coordinates. The bar calls
    // it only after finding a live parent, so a missing parent is still noticed.
    QPoint parentPointer(rt::Object *parent) const override
    {
        return realPointer ? uo_st_splitbar::parentPointer(parent) : pointerAt;
    }
    // Notes the name and then passes the call on, so the control's real redraw still takes place.
    void redrawControl(rt::DragObject *c) override
    {
        redrawn << c->instanceName();
        uo_st_splitbar::redrawControl(c);
    }

    QPoint pointerAt;
    bool realPointer = false;
    // Grows with each request until a test clears it.
    QStringList redrawn;
};

class Splitter : public ::testing::Test {
protected:
    // The splitter drag cases also call this by hand to get a new window for each row.
    void SetUp() override
    {
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_split"));
        w->resize(4000, 2500);
    }
    void TearDown() override
    {
        rt::closeWindow(w);
        // Carries out pending deferred deletions now, since no event loop runs between tests to do
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    rt::StaticText *control(const char *name, int x, int y, int width, int height)
    {
        auto *c = rt::create<rt::StaticText>(w, QString::fromLatin1(name));
        c->place(x, y, width, height);
        return c;
    }
    // The size is set before the constructor event has run, because that event turns it into style
    // and thickness. Creating the bar does not raise the event; opening the window does.
    Bar *bar(int x, int y, int width, int height)
    {
        auto *b = rt::create<Bar>(w, QStringLiteral("st_hs"));
        b->place(x, y, width, height);
        return b;
    }
    void open() { ASSERT_EQ(rt::open(w), 1); }

    // The frame's arrangement scaled down: a vertical bar at x 200, 23
    // wide, with a control on each side touching it.
    void frame()
    {
        // The order matters: the bar gets its size, the window opens and sets the bar up, and only
        // then can controls be registered. Registration before opening would answer -1. The right
        // control starts at 200 + 23 = 223.
        st_hs = bar(200, 0, 23, 1000);
        dw_left = control("dw_1", 0, 0, 200, 1000);
        p_right = control("p_1", 223, 0, 500, 1000);
        open();
        ASSERT_EQ(st_hs->of_register(dw_left, uo_st_splitbar::left), 1);
        ASSERT_EQ(st_hs->of_register(p_right, uo_st_splitbar::right), 1);
    }
    // A person's drag: moves with the left button down, then the release.
    void drag(Bar *b, std::initializer_list<int> positions, bool vertical = true)
    {
        // The bar asks the runtime for the button state, so the numbers in the event arguments do
        // not start a drag by themselves.
        rt::test::setKeyDown(rt::KeyLeftButton, true);
        for (int p : positions) {
            // The coordinate across the drag axis is a fixed 500, which the bar must ignore.
            b->pointerAt = vertical ? QPoint(p, 500) : QPoint(500, p);
            b->triggerEvent(QStringLiteral("mousemove"), rt::Args{1, 5, 5});
        }
        rt::test::setKeyDown(rt::KeyLeftButton, false);
        // The pointer still stands at the last position of the list, so the release lands there.
        b->triggerEvent(QStringLiteral("lbuttonup"), rt::Args{0, 5, 5});
    }

    rt::Window *w = nullptr;
    Bar *st_hs = nullptr;
    rt::StaticText *dw_left = nullptr;
    rt::StaticText *p_right = nullptr;
};

// ---- set-up and registration -------------------------------------------------------

TEST_F(Splitter, TheSizeAtConstructionDecidesStyleThicknessAndPointer)
{
    struct Case {
        int width, height;
        int style;
        int thickness;
        const char *pointer;
    };
    // The square case pins down the tie, which goes to vertical.
    const Case cases[] = {
        {23, 1932, uo_st_splitbar::vertical, 23, "SizeWE!"},   // the main frame's st_hs
        {200, 20, uo_st_splitbar::horizontal, 20, "SizeNS!"},
        {40, 40, uo_st_splitbar::vertical, 40, "SizeWE!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        Bar *b = bar(10, 10, c.width, c.height);
        EXPECT_EQ(b->ii_style, -1);
        // The window is never opened in this test, so the event is raised by hand. The style is
        // still -1 just before it.
        b->triggerEvent(QStringLiteral("constructor"));
        EXPECT_EQ(b->ii_style, c.style);
        EXPECT_EQ(b->ii_barwidth, c.thickness);
        EXPECT_EQ(b->pointer(), QString::fromLatin1(c.pointer));
        EXPECT_EQ(b->backColor(), 78682240);
        EXPECT_EQ(b->iw_parent.data(), w);
        EXPECT_FALSE(b->iuo_parent || b->itab_parent);
        // A later change of size does not change the style.
        b->resize(c.height, c.width);
        EXPECT_EQ(b->ii_style, c.style);
        delete b;
    }
}

TEST_F(Splitter, ABarInAUserObjectKnowsItsParentThere)
{
    auto *uo = rt::create<rt::UserObject>(w, QStringLiteral("uo_work"));
    uo->place(0, 0, 2000, 1000);
    auto *b = rt::create<Bar>(uo, QStringLiteral("st_1"));
    b->place(100, 0, 20, 900);
    open();
    // Only the direct parent counts: the window further up is not recorded, and the pointer will
    // be read in the user object's coordinates.
    EXPECT_EQ(b->iuo_parent.data(), uo);
    EXPECT_FALSE(b->iw_parent);
}

TEST_F(Splitter, RegistrationOnAVerticalBar)
{
    frame();
    auto *second = control("dw_2", 0, 0, 100, 100);
    auto *other = control("cb_1", 900, 0, 100, 100);
    struct Case {
        const char *what;
        rt::Object *object;
        int position;
        int result;
        int leftCount;
        int rightCount;
    };
    // The rows run in order on one bar and build on each other, so the counts are running totals.
    // The duplicate row, for instance, needs the row before it to have registered the control.
    const Case cases[] = {
        {"above a vertical bar", other, uo_st_splitbar::above, -1, 1, 1},
        {"below a vertical bar", other, uo_st_splitbar::below, -1, 1, 1},
        {"position 0", other, 0, -1, 1, 1},
        {"position 5", other, 5, -1, 1, 1},
        {"position -1", other, -1, -1, 1, 1},
        {"no control", nullptr, uo_st_splitbar::left, -1, 1, 1},
        {"a second control on the left", second, uo_st_splitbar::left, 1, 2, 1},
        {"the same control again", second, uo_st_splitbar::left, -1, 2, 1},
        {"a held control on the other side", dw_left, uo_st_splitbar::right, -1, 2, 1},
        {"another control on the right", other, uo_st_splitbar::right, 1, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(st_hs->of_register(c.object, c.position), c.result);
        EXPECT_EQ(st_hs->ii_lefttopbound, c.leftCount);
        EXPECT_EQ(int(st_hs->idrg_lefttop.size()), c.leftCount);
        EXPECT_EQ(st_hs->ii_rightbottombound, c.rightCount);
    }
    EXPECT_EQ(st_hs->idrg_lefttop.at(1).data(), second);

    // After the reset a control that was refused as a duplicate is accepted again and takes index
    // 0, which shows that the old entries are gone and not merely uncounted.
    EXPECT_EQ(st_hs->of_reset(), 1);
    EXPECT_EQ(st_hs->ii_lefttopbound, 0);
    EXPECT_EQ(st_hs->ii_rightbottombound, 0);
    EXPECT_EQ(st_hs->of_register(second, uo_st_splitbar::left), 1);
    EXPECT_EQ(st_hs->idrg_lefttop.at(0).data(), second);
}

TEST_F(Splitter, AHorizontalBarTakesControlsAboveAndBelowOnly)
{
    Bar *b = bar(0, 300, 2000, 20);
    auto *top = control("dw_top", 0, 0, 2000, 300);
    open();
    // The same control is refused twice and then accepted, so the position must be the cause of
    // the refusals.
    EXPECT_EQ(b->of_register(top, uo_st_splitbar::left), -1);
    EXPECT_EQ(b->of_register(top, uo_st_splitbar::right), -1);
    EXPECT_EQ(b->of_register(top, uo_st_splitbar::above), 1);
}

TEST_F(Splitter, ABarThatIsNotSetUpRefusesEveryRegistration)
{
    // The window stays closed here, which leaves style and thickness at -1. All four positions are
    // tried because the setup check has to come before the position check.
    Bar *b = bar(200, 0, 23, 1000);   // its constructor has not run
    auto *c = control("dw_1", 0, 0, 200, 1000);
    for (int position : {1, 2, 3, 4})
        EXPECT_EQ(b->of_register(c, position), -1);
}

TEST_F(Splitter, ADataWindowControlIsHeldThroughItsControl)
{
    st_hs = bar(635, 0, 23, 1932);
    auto *nav = new rt::DataWindowControl(w);
    nav->setInstanceName(QStringLiteral("dw_1"));
    nav->place(0, 0, 635, 1932);
    p_right = control("p_1", 658, 0, 2697, 1932);
    open();
    EXPECT_EQ(st_hs->of_register(nav, uo_st_splitbar::left), 1);
    // The DataWindow control was registered as a whole, yet its inner control is recognised as
    // held already, even for the other side.
    EXPECT_EQ(st_hs->of_register(nav->control(), uo_st_splitbar::right), -1);
    EXPECT_EQ(st_hs->of_register(p_right, uo_st_splitbar::right), 1);
    // The bar goes from 635 to 500, a distance of -135: the left width becomes 500, the right
    // control moves from 658 to 523 and grows by 135.
    drag(st_hs, {500});
    EXPECT_EQ(nav->width(), 500);
    EXPECT_EQ(p_right->x(), 523);
    EXPECT_EQ(p_right->width(), 2697 + 135);
}

TEST_F(Splitter, TheRefreshTakesOnlyChangesBeyondTheRounding)
{
    frame();
    struct Case {
        float recordedX;
        int actualX;
        float kept;
    };
    // Differences of exactly 5 in either direction keep the recorded 100; differences of 6 replace
    // it.
    const Case cases[] = {{100, 105, 100}, {100, 106, 106}, {100, 95, 100}, {100, 94, 94}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.actualX);
        // The recorded value is written directly, so each row starts from a known difference
        // whatever the previous one left behind.
        st_hs->ir_lefttopx[0] = c.recordedX;
        dw_left->setX(c.actualX);
        st_hs->of_updateobjectdata();
        EXPECT_EQ(st_hs->ir_lefttopx[0], c.kept);
    }
    // A difference of half a unit is within the tolerance, so the fraction survives and is not cut
    // to the control's whole number.
    st_hs->ir_lefttopwidth[0] = 300.5f;
    dw_left->setWidth(300);
    st_hs->of_updateobjectdata();
    EXPECT_EQ(st_hs->ir_lefttopwidth[0], 300.5f);
}

TEST_F(Splitter, SettersRefuseWhatTheyCannotUse)
{
    frame();
    EXPECT_EQ(st_hs->of_getbarcolor(), 78682240);
    // Zero is a valid minimum and only negative values are refused. The refused -1 further down
    // must leave the 20 set before it.
    EXPECT_EQ(st_hs->of_setminobjectsize(0), 1);
    EXPECT_EQ(st_hs->of_getminobjectsize(), 0);
    EXPECT_EQ(st_hs->of_setminobjectsize(20), 1);
    EXPECT_EQ(st_hs->of_setminobjectsize(-1), -1);
    EXPECT_EQ(st_hs->of_getminobjectsize(), 20);

    EXPECT_EQ(st_hs->of_setbarcolor(-1), -1);
    EXPECT_EQ(st_hs->backColor(), 78682240);
    EXPECT_EQ(st_hs->of_setbarcolor(12632256), 1);
    EXPECT_EQ(st_hs->of_getbarcolor(), 12632256);
    EXPECT_EQ(st_hs->backColor(), 12632256);   // repainted at once

    EXPECT_EQ(st_hs->of_sethorizontalpointer(QString()), -1);
    // A name made only of spaces counts as empty.
    EXPECT_EQ(st_hs->of_sethorizontalpointer(QStringLiteral("   ")), -1);
    EXPECT_EQ(st_hs->of_sethorizontalpointer(QStringLiteral("Cross!")), 1);
    EXPECT_EQ(st_hs->of_gethorizontalpointer(), QStringLiteral("Cross!"));
    EXPECT_EQ(st_hs->pointer(), QStringLiteral("SizeWE!"));   // a vertical bar keeps its pointer
    EXPECT_EQ(st_hs->of_setverticalpointer(QStringLiteral("Arrow!")), 1);
    EXPECT_EQ(st_hs->pointer(), QStringLiteral("Arrow!"));
    EXPECT_EQ(st_hs->of_getverticalpointer(), QStringLiteral("Arrow!"));
}

// ---- limits ---------------------------------------------------------------------------

TEST_F(Splitter, LimitsKeepTheMinimumSizeOnEachSide)
{
    frame();
    // The left control starts at 0, so the bar may come as near as the minimum of 20.
    EXPECT_EQ(st_hs->of_getextremepoint(1), 20);    // leftmost
    EXPECT_EQ(st_hs->of_getextremepoint(2), 680);   // rightmost: 723 - 23 - 20
    EXPECT_EQ(st_hs->of_getextremepoint(0), -1);
    EXPECT_EQ(st_hs->of_getextremepoint(5), -1);
    // The larger X on the left decides.
    st_hs->of_register(control("dw_2", 50, 0, 150, 1000), uo_st_splitbar::left);
    // The new control starts at 50 and would be the first to get too narrow, so the limit rises to
    // 50 + 20.
    EXPECT_EQ(st_hs->of_getextremepoint(1), 70);
    // A side whose controls are all closed decides nothing.
    delete p_right;
    EXPECT_EQ(st_hs->of_getextremepoint(2), -1);
}

// ---- dragging -------------------------------------------------------------------------

TEST_F(Splitter, DraggingPlacesTheBarAndTheControlsAtTheRelease)
{
    struct Case {
        std::initializer_list<int> moves;
        int barX;
        int leftWidth;
        int rightX;
        int rightWidth;
    };
    // Distances count from the bar's start at 200. A release at 5 is held at 20, a distance of
    // -180: left 200 - 180 = 20, right x 223 - 180 = 43, right width 500 + 180 = 680. A release at
    // 900 is held at 680, a distance of 480, which leaves the right control just 20 wide.
    const Case cases[] = {
        {{100}, 100, 100, 123, 600},
        {{5}, 20, 20, 43, 680},           // stops at the leftmost limit
        {{900}, 680, 680, 703, 20},       // stops at the rightmost limit
        {{150, 400, 300}, 300, 300, 323, 400},   // only where it is released counts
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.barX);
        frame();
        drag(st_hs, c.moves);
        EXPECT_EQ(st_hs->x(), c.barX);
        EXPECT_EQ(st_hs->width(), 23);
        EXPECT_EQ(dw_left->x(), 0);
        EXPECT_EQ(dw_left->width(), c.leftWidth);
        EXPECT_EQ(dw_left->height(), 1000);
        EXPECT_EQ(p_right->x(), c.rightX);
        EXPECT_EQ(p_right->width(), c.rightWidth);
        EXPECT_EQ(p_right->height(), 1000);
        EXPECT_EQ(st_hs->backColor(), 78682240);
        // The marker for no drag is back, so a following drag would take its own origin.
        EXPECT_EQ(st_hs->ii_prevpositionx, -32000);
        // Each row needs untouched controls, so the window is closed and replaced. The window made
        // after the last row is the one that TearDown closes.
        rt::closeWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetUp();
    }
}

TEST_F(Splitter, DuringTheDragOnlyTheBarMovesInItsMovingColour)
{
    frame();
    rt::test::setKeyDown(rt::KeyLeftButton, true);
    st_hs->pointerAt = QPoint(150, 400);
    st_hs->triggerEvent(QStringLiteral("mousemove"), rt::Args{1, 0, 0});
    EXPECT_EQ(st_hs->x(), 150);
    EXPECT_EQ(st_hs->backColor(), 8421504);
    // Later moves are not measured from each other; this value is what the release subtracts.
    EXPECT_EQ(st_hs->ii_prevpositionx, 200);   // the origin is where the bar stood
    EXPECT_EQ(dw_left->width(), 200);
    EXPECT_EQ(p_right->x(), 223);
}

TEST_F(Splitter, ReleasingAfterALaterReleaseElsewhereLaysOutFromTheFirstOrigin)
{
    frame();
    rt::test::setKeyDown(rt::KeyLeftButton, true);
    st_hs->pointerAt = QPoint(150, 0);
    st_hs->triggerEvent(QStringLiteral("mousemove"), rt::Args{1, 0, 0});
    // The release happened elsewhere; a new press and drag goes on.
    st_hs->pointerAt = QPoint(120, 0);
    // The origin of 200 is still set, so this move does not record the bar's present place at 150.
    st_hs->triggerEvent(QStringLiteral("mousemove"), rt::Args{1, 0, 0});
    rt::test::setKeyDown(rt::KeyLeftButton, false);
    st_hs->pointerAt = QPoint(110, 0);
    st_hs->triggerEvent(QStringLiteral("lbuttonup"), rt::Args{0, 0, 0});
    // The distance is 110 - 200 = -90, which gives a left width of 110, a right x of 223 - 90 =
    // 133 and a right width of 500 + 90 = 590.
    EXPECT_EQ(dw_left->width(), 110);
    EXPECT_EQ(p_right->x(), 133);
    EXPECT_EQ(p_right->width(), 590);
}

TEST_F(Splitter, RepaintRequestsGoToControlsTheBarUncovered)
{
    frame();
    rt::test::setKeyDown(rt::KeyLeftButton, true);
    // 200 to 190: the right control starts where the bar ended; the left
    // one ends where the bar began.
    st_hs->pointerAt = QPoint(190, 0);
    st_hs->triggerEvent(QStringLiteral("mousemove"), rt::Args{1, 0, 0});
    EXPECT_EQ(st_hs->redrawn, QStringList{QStringLiteral("p_1")});
    // The same place again: nothing to repaint.
    st_hs->redrawn.clear();
    // The bar does not change its x, so the handler never reaches the repaint pass.
    st_hs->triggerEvent(QStringLiteral("mousemove"), rt::Args{1, 0, 0});
    EXPECT_TRUE(st_hs->redrawn.isEmpty());
    // Repainting switched off.
    st_hs->ib_performredraw = false;
    st_hs->pointerAt = QPoint(100, 0);
    st_hs->triggerEvent(QStringLiteral("mousemove"), rt::Args{1, 0, 0});
    // The switch affects only the repaint requests; the bar itself still moves.
    EXPECT_EQ(st_hs->x(), 100);
    EXPECT_TRUE(st_hs->redrawn.isEmpty());
}

TEST_F(Splitter, CrossedLimitsFavourTheLowerTestFirst)
{
    st_hs = bar(290, 0, 23, 1000);
    auto *l = control("dw_1", 280, 0, 10, 1000);   // leftmost 300
    auto *r = control("p_1", 200, 0, 93, 1000);    // rightmost 293 - 23 - 20 = 250
    open();
    st_hs->of_register(l, uo_st_splitbar::left);
    st_hs->of_register(r, uo_st_splitbar::right);
    ASSERT_EQ(st_hs->of_getextremepoint(1), 300);
    ASSERT_EQ(st_hs->of_getextremepoint(2), 250);
    rt::test::setKeyDown(rt::KeyLeftButton, true);
    // The limits depend on the controls and not on the bar, so the three moves can share one drag.
    // 100 and 280 both lie below 300 and take it; 400 passes that test and is cut to 250.
    for (auto [pointer, expected] : {std::pair{100, 300}, std::pair{280, 300}, std::pair{400, 250}}) {
        st_hs->pointerAt = QPoint(pointer, 0);
        st_hs->triggerEvent(QStringLiteral("mousemove"), rt::Args{1, 0, 0});
        EXPECT_EQ(st_hs->x(), expected) << pointer;
    }
}

TEST_F(Splitter, AClickWithoutMovingChangesNothing)
{
    frame();
    // The moving colour is set by hand so that the restoring of the colour at rest can be seen
    // although no move took place.
    st_hs->setBackColor(8421504);
    // The answer 0 sets a plain click apart from a finished layout (1) and a refusal (-1).
    EXPECT_EQ(st_hs->of_lbuttonup(0, 0, 0), 0);
    EXPECT_EQ(st_hs->backColor(), 78682240);
    EXPECT_EQ(st_hs->x(), 200);
    EXPECT_EQ(dw_left->width(), 200);
    EXPECT_EQ(p_right->x(), 223);
}

TEST_F(Splitter, MovesWithTheLeftButtonUpAreNoDrag)
{
    frame();
    rt::test::setKeyDown(rt::KeyLeftButton, false);
    st_hs->pointerAt = QPoint(100, 0);
    st_hs->triggerEvent(QStringLiteral("mousemove"), rt::Args{0, 0, 0});
    EXPECT_EQ(st_hs->x(), 200);
    EXPECT_EQ(st_hs->ii_prevpositionx, -32000);
    EXPECT_EQ(st_hs->backColor(), 78682240);
    // Held down after a press elsewhere: the drag starts.
    rt::test::setKeyDown(rt::KeyLeftButton, true);
    // The pointer has not moved since the ignored event; only the button state differs, so that
    // alone decides whether a drag starts.
    st_hs->triggerEvent(QStringLiteral("mousemove"), rt::Args{1, 0, 0});
    EXPECT_EQ(st_hs->x(), 100);
}

TEST_F(Splitter, WithoutAControlOnOneSideTheBarDoesNotMove)
{
    st_hs = bar(200, 0, 23, 1000);
    dw_left = control("dw_1", 0, 0, 200, 1000);
    open();
    st_hs->of_register(dw_left, uo_st_splitbar::left);
    // With nothing registered on the right, the move is refused before an origin is recorded and
    // the release is refused as well, so the origin still holds its marker afterwards.
    drag(st_hs, {100});
    EXPECT_EQ(st_hs->x(), 200);
    EXPECT_EQ(st_hs->backColor(), 78682240);
    EXPECT_EQ(st_hs->ii_prevpositionx, -32000);
    EXPECT_EQ(dw_left->width(), 200);
}

TEST_F(Splitter, ASideOfClosedControlsRefusesTheDrag)
{
    frame();
    delete p_right;
    rt::test::setKeyDown(rt::KeyLeftButton, true);
    st_hs->pointerAt = QPoint(100, 0);
    // The right side still has an entry, so the check for empty sides passes and the missing limit
    // is what stops the move. By then the origin has been recorded.
    EXPECT_EQ(st_hs->of_mousemove(1, 0, 0), -1);
    EXPECT_EQ(st_hs->x(), 200);
    EXPECT_EQ(st_hs->backColor(), 78682240);
    // The release fails at the same missing limit but clears the origin that the refused move left
    // behind.
    EXPECT_EQ(st_hs->of_lbuttonup(0, 0, 0), -1);
    EXPECT_EQ(st_hs->x(), 200);
    EXPECT_EQ(dw_left->width(), 200);
    EXPECT_EQ(st_hs->ii_prevpositionx, -32000);
}

TEST_F(Splitter, WithoutAParentToAskThePointerNothingMoves)
{
    frame();
    // Dropping the only parent reference makes the pointer unreadable, whatever position the test
    // has set.
    st_hs->iw_parent = nullptr;
    st_hs->pointerAt = QPoint(100, 0);
    EXPECT_EQ(st_hs->of_mousemove(1, 0, 0), -1);
    EXPECT_EQ(st_hs->ii_prevpositionx, 200);   // the origin is recorded
    EXPECT_EQ(st_hs->x(), 200);
    EXPECT_EQ(st_hs->backColor(), 78682240);
    st_hs->setBackColor(8421504);
    EXPECT_EQ(st_hs->of_lbuttonup(0, 0, 0), -1);
    // The colour at rest is restored before the pointer is asked for, so a failed release does not
    // leave the bar in its moving colour.
    EXPECT_EQ(st_hs->backColor(), 78682240);
    EXPECT_EQ(st_hs->ii_prevpositionx, -32000);
    EXPECT_EQ(dw_left->width(), 200);
}

TEST_F(Splitter, AHorizontalBarDragsUpAndDown)
{
    Bar *b = bar(0, 300, 2000, 20);
    auto *top = control("dw_top", 0, 0, 2000, 300);
    auto *bottom = control("dw_bottom", 0, 320, 2000, 400);
    open();
    b->of_register(top, uo_st_splitbar::above);
    b->of_register(bottom, uo_st_splitbar::below);
    // From above: 0 + 20. From below: the lower control ends at 720, less the thickness of 20 and
    // the minimum of 20, which gives 680.
    EXPECT_EQ(b->of_getextremepoint(3), 20);
    EXPECT_EQ(b->of_getextremepoint(4), 680);
    // A move from 300 to 350 is a distance of 50: the upper height becomes 350, the lower control
    // starts at 320 + 50 = 370 and its height falls to 400 - 50 = 350.
    drag(b, {350}, false);
    EXPECT_EQ(b->y(), 350);
    EXPECT_EQ(b->height(), 20);
    EXPECT_EQ(top->height(), 350);
    EXPECT_EQ(top->width(), 2000);
    EXPECT_EQ(bottom->y(), 370);
    EXPECT_EQ(bottom->height(), 350);
}

TEST_F(Splitter, TheMovingColourCanBeChosen)
{
    frame();
    EXPECT_EQ(st_hs->of_setbarmovecolor(-1), -1);
    EXPECT_EQ(st_hs->of_getbarmovecolor(), 8421504);
    EXPECT_EQ(st_hs->of_setbarmovecolor(255), 1);
    rt::test::setKeyDown(rt::KeyLeftButton, true);
    st_hs->pointerAt = QPoint(150, 0);
    // The colour chosen by the setter shows only with this move; setting it does not repaint a bar
    // at rest.
    st_hs->triggerEvent(QStringLiteral("mousemove"), rt::Args{1, 0, 0});
    EXPECT_EQ(st_hs->backColor(), 255);
}

TEST_F(Splitter, TheOwnersReleaseScriptRunsAfterTheLayout)
{
    frame();
    int seenWidth = 0;
    // This handler is added after the bar's own, and it reads the width when it runs. Seeing 300
    // and not the former 200 proves that the layout was already done.
    st_hs->on(QStringLiteral("lbuttonup"), [&] { seenWidth = dw_left->width(); });
    drag(st_hs, {300});
    EXPECT_EQ(seenWidth, 300);
}

TEST_F(Splitter, ThePointerIsReadFromTheParentWindow)
{
    // Fixes the pixel density, so the conversion from pixels to units does not depend on the
    // machine's screen.
    rt::test::setLogicalDpi(96);
    frame();
    st_hs->realPointer = true;
    const int px = 30;
    // The hook takes a position on the screen, so the point inside the window is mapped to it
    // first.
    rt::test::setPointerPosition(w->widget()->mapToGlobal(QPoint(px, 100)));
    const int units = rt::pixelsToUnitsX(px);
    // Confirms that the window reports the expected units before the bar is tested with them. For
    // the bar to land exactly there, the value must lie within its limits of 20 and 680.
    ASSERT_EQ(w->pointerX(), units);
    // If the given 0 were used, the bar would stop at its lower limit of 20 and the next check
    // would fail.
    drag(st_hs, {0});   // the position given by the test is not used
    EXPECT_EQ(st_hs->x(), units);
    EXPECT_EQ(dw_left->width(), units);
}

} // namespace
