// The environment of the windows: pointer position, KeyDown, mouse events
// over a window and its controls, resize events, pictures by name.
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/images.h"
#include "runtime/ui/units.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets an open window of 3200 x 2000 units holding one static text. The logical DPI is
// fixed at 96, where 32 units across are 7 pixels and 4 units down are 1 pixel, so the pixel
// figures in the tests hold on any screen.
class Surface : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::test::setLogicalDpi(96);
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_ui_sort"));
        w->resize(3200, 2000);
        st = new rt::StaticText(w, QStringLiteral("st_1"));
        st->place(320, 400, 640, 200);
        ASSERT_EQ(rt::open(w), 1);
    }
    void TearDown() override
    {
        rt::closeWindow(w);
        // No event loop runs between tests, so deletions put off with deleteLater are carried out
        // here, before the DPI setting changes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rt::test::setLogicalDpi(0);
    }
    rt::Window *w = nullptr;
    rt::StaticText *st = nullptr;
};

TEST_F(Surface, PointerIsInUnitsOfTheClientArea)
{
    // Taken from the widget, so the test does not depend on where the window system placed the
    // window.
    const QPoint origin = w->widget()->mapToGlobal(QPoint(0, 0));
    rt::test::setPointerPosition(origin + QPoint(70, 100));   // 70 px = 320 units, 100 px = 400 units
    EXPECT_EQ(rt::pointerGlobalPixels(), origin + QPoint(70, 100));
    EXPECT_EQ(w->pointerX(), 320);
    EXPECT_EQ(w->pointerY(), 400);
    // Relative to a control: its top-left corner.
    EXPECT_EQ(st->pointerX(), 0);
    // The text was placed at (320, 400) units, just where the pointer is, hence 0 on both axes.
    EXPECT_EQ(st->pointerY(), 0);
    // 7 pixels further right are 32 units and 10 pixels further down are 40.
    rt::test::setPointerPosition(origin + QPoint(77, 110));
    EXPECT_EQ(st->pointerX(), 32);
    EXPECT_EQ(st->pointerY(), 40);
}

TEST_F(Surface, KeyDownAnswersTheInjectedState)
{
    rt::test::setKeyDown(rt::KeyControl, true);
    rt::test::setKeyDown(rt::KeyLeftButton, true);
    EXPECT_TRUE(rt::keyDown(rt::KeyControl));
    EXPECT_TRUE(rt::keyDown(rt::KeyLeftButton));
    // Shift and Insert were not injected. They must read as up whatever the real keyboard does,
    // since keyDown asks no device while injection is on.
    EXPECT_FALSE(rt::keyDown(rt::KeyShift));
    EXPECT_FALSE(rt::keyDown(rt::KeyInsert));
    rt::test::setKeyDown(rt::KeyLeftButton, false);
    EXPECT_FALSE(rt::keyDown(rt::KeyLeftButton));
}

TEST_F(Surface, MouseMovesOverTheBareSurfaceOnly)
{
    QStringList log;
    w->on(QStringLiteral("mousemove"), [&](rt::Args &a) {
        log << QStringLiteral("w %1 %2 %3").arg(a[0].toInt()).arg(a[1].toInt()).arg(a[2].toInt());
    });
    st->on(QStringLiteral("ue_mousemove"), [&](rt::Args &a) {
        log << QStringLiteral("st %1 %2 %3").arg(a[0].toInt()).arg(a[1].toInt()).arg(a[2].toInt());
    });
    // The last argument arrives as the first number of the event, 1 here and 0 for the move below
    // that leaves it out; the coordinates arrive unchanged.
    rt::test::mouseMove(w, QPoint(64, 40), true);
    rt::test::mouseMove(st, QPoint(32, 8));   // does not reach the window
    EXPECT_EQ(log, (QStringList{QStringLiteral("w 1 64 40"), QStringLiteral("st 0 32 8")}));
}

TEST_F(Surface, BoundUserEventsFollowTheirNotification)
{
    QStringList log;
    // Only ue_press is bound by hand; ue_lbuttonup gets its notification without a bindEvent call
    // here. The log also fixes the order: press, release, then clicked.
    st->bindEvent(QStringLiteral("ue_press"), rt::Notify::LButtonDown);
    st->on(QStringLiteral("ue_press"), [&] { log << QStringLiteral("ue_press"); });
    st->on(QStringLiteral("ue_lbuttonup"), [&] { log << QStringLiteral("ue_lbuttonup"); });
    st->on(QStringLiteral("clicked"), [&] { log << QStringLiteral("clicked"); });
    rt::test::click(st);
    EXPECT_EQ(log, (QStringList{QStringLiteral("ue_press"), QStringLiteral("ue_lbuttonup"), QStringLiteral("clicked")}));
}

TEST_F(Surface, ResizeEventsCarryTheClientSize)
{
    QList<QList<int>> seen;
    w->on(QStringLiteral("resize"), [&](rt::Args &a) { seen << QList<int>{a[0].toInt(), a[1].toInt(), a[2].toInt()}; });
    w->resize(1600, 1000);
    QCoreApplication::processEvents();
    ASSERT_FALSE(seen.isEmpty());
    // Only the last event counts, as one resize may be reported more than once on the way to the
    // final size.
    EXPECT_EQ(seen.last(), (QList<int>{0, w->workSpaceWidth(), w->workSpaceHeight()}));
    // Width and Height are the outer size; the work space is what the frame
    // leaves inside.
    EXPECT_EQ(w->width(), 1600);
    EXPECT_EQ(w->height(), 1000);
    // The frame's thickness depends on the platform, so the work space is only held to within 100
    // units of the outer size.
    EXPECT_GT(w->workSpaceWidth(), 1500);
    EXPECT_LE(w->workSpaceWidth(), 1600);
    EXPECT_GT(w->workSpaceHeight(), 900);
    EXPECT_LE(w->workSpaceHeight(), 1000);

    auto *uo = new rt::UserObject(w, QStringLiteral("uo_1"));
    QList<int> uoSeen;
    uo->on(QStringLiteral("resize"), [&](rt::Args &a) { uoSeen = {a[0].toInt(), a[1].toInt(), a[2].toInt()}; });
    uo->resize(1000, 400);
    // The user object reports the very size it was given, and does so during the call, with no
    // event processing in between.
    EXPECT_EQ(uoSeen, (QList<int>{0, 1000, 400}));
    // Emptied first, so that anything found after the move can only come from the move.
    uoSeen.clear();
    uo->move(10, 10);   // a move is no resize
    EXPECT_TRUE(uoSeen.isEmpty());
}

TEST_F(Surface, CentredWindowSitsInTheMiddleOfTheScreen)
{
    rt::test::setScreenSize(QSize(1280, 800));
    w->resize(1600, 1200);   // 350 x 300 px
    w->moveToCenter();
    rt::test::resetSysHooks();
    const QPoint at = rt::unitsToPixels(QPoint(w->x(), w->y()));
    // The expected corner is (465, 250). One pixel of slack is left because the position is kept
    // in whole units, and 465 pixels are not a whole number of them.
    EXPECT_NEAR(at.x(), (1280 - 350) / 2, 1);
    EXPECT_NEAR(at.y(), (800 - 300) / 2, 1);
}

TEST_F(Surface, SetPointerHoldsUntilArrow)
{
    // Control does not return to the event loop between these calls, so the timer that restores
    // the arrow cannot run before the checks.
    EXPECT_EQ(rt::setPointer(QStringLiteral("HourGlass!")), QStringLiteral("Arrow!"));
    // Has to be an ASSERT, as the next line dereferences the cursor.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The answer is the name as it was passed in, so a script can hand it back later to restore
    // the pointer.
    EXPECT_EQ(rt::setPointer(QStringLiteral("Arrow!")), QStringLiteral("HourGlass!"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    struct Case {
        const char *name;
        Qt::CursorShape shape;
    };
    // The lower-case "hourglass!" shows that case does not matter, and the empty name that it
    // means the arrow.
    const Case cases[] = {{"HyperLink!", Qt::PointingHandCursor}, {"SizeWE!", Qt::SizeHorCursor},
                          {"SizeNS!", Qt::SizeVerCursor},       {"hourglass!", Qt::WaitCursor},
                          {"Arrow!", Qt::ArrowCursor},          {"", Qt::ArrowCursor}};
    for (const Case &c : cases)
        EXPECT_EQ(rt::cursorFor(QString::fromLatin1(c.name)).shape(), c.shape) << c.name;
    // A control's pointer sits on its own widget and leaves the application-wide override alone.
    st->setPointer(QStringLiteral("HyperLink!"));
    EXPECT_EQ(st->widget()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(Surface, HandlesNameWindowsUntilTheyGo)
{
    const long h = rt::handle(w);
    EXPECT_NE(h, 0);
    EXPECT_NE(h, 1);   // a script may pass 1, which names no window
    EXPECT_EQ(rt::handle(w), h);
    EXPECT_EQ(rt::objectFromHandle(h), w);
    EXPECT_EQ(rt::handle(nullptr), 0);
    EXPECT_EQ(rt::objectFromHandle(1), nullptr);
    rt::easyMove(1L);   // only releases the capture
    auto *other = new rt::Window;
    const long h2 = rt::handle(other);
    EXPECT_NE(h2, h);
    // Destroying the window clears the guarded pointer behind the handle; the id itself stays in
    // the table and now gives null.
    delete other;
    EXPECT_EQ(rt::objectFromHandle(h2), nullptr);
}

TEST(Pictures, FoundInImageDirectoryThenProgramDirectoryInAnyCase)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    QDir(program.path()).mkdir(QStringLiteral("images"));
    // A failed ASSERT inside the lambda leaves only the lambda, and the test goes on without that
    // picture.
    auto write = [](const QString &path, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(path, "PNG"));
    };
    // Each picture has its own size, so the size alone tells which file was loaded.
    write(program.path() + QStringLiteral("/images/Add1.png"), 10, 10);
    write(program.path() + QStringLiteral("/add1.png"), 20, 20);   // shadowed by the image directory
    write(program.path() + QStringLiteral("/key.png"), 32, 24);
    write(program.path() + QStringLiteral("/images/preview.png"), 16, 16);
    rt::test::setProgramDir(program.path());
    // With no directory set, the images folder under the program directory is used.
    rt::setImageDirectory(QString());
    EXPECT_EQ(rt::imageDirectory(), program.path() + QStringLiteral("/images"));
    // The answer carries the file's spelling on disk, Add1.png, not the one asked for, so it also
    // opens where file names are case-sensitive.
    EXPECT_EQ(rt::findPicture(QStringLiteral("add1.PNG")), program.path() + QStringLiteral("/images/Add1.png"));
    EXPECT_EQ(rt::findPicture(QStringLiteral("KEY.png")), program.path() + QStringLiteral("/key.png"));
    // A name ending in "!" has no extension, yet it leads to the .png file of that name.
    EXPECT_EQ(rt::findPicture(QStringLiteral("Preview!")), program.path() + QStringLiteral("/images/preview.png"));
    EXPECT_EQ(rt::findPicture(QStringLiteral("missing.gif")), QString());
    EXPECT_TRUE(rt::loadPicture(QStringLiteral("missing.gif")).isNull());
    EXPECT_EQ(rt::loadPicture(QStringLiteral("add1.png")).size(), QSize(10, 10));

    // OriginalSize: the control takes the picture's size; otherwise the
    // picture stretches over the control.
    rt::test::setLogicalDpi(96);
    rt::Window w;
    auto *p = new rt::Picture(&w, QStringLiteral("p_1"));
    p->place(0, 0, 640, 400);
    p->setOriginalSize(true);
    EXPECT_EQ(p->setPictureName(QStringLiteral("key.png")), 1);
    // Compared through the conversion, since 32 pixels are about 146.3 units across and have to be
    // rounded.
    EXPECT_EQ(p->width(), rt::pixelsToUnitsX(32));
    EXPECT_EQ(p->height(), rt::pixelsToUnitsY(24));
    p->setOriginalSize(false);
    p->resize(640, 400);
    EXPECT_TRUE(p->label()->hasScaledContents());
    EXPECT_EQ(p->width(), 640);
    // A picture that cannot be found is answered with -1, against 1 for the one loaded above.
    EXPECT_EQ(p->setPictureName(QStringLiteral("none.bmp")), -1);
    rt::test::setLogicalDpi(0);
    rt::test::resetSysHooks();
}

} // namespace
