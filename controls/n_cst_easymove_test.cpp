// Window dragging: a handle that names no window only gives up the mouse.
#include "controls/n_cst_easymove.h"

#include "runtime/ui/controls.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/window.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(EasyMove, AnUnknownHandleOnlyReleasesTheMouse)
{
    auto *w = new rt::Window;
    w->setClassName(QStringLiteral("w_about"));
    w->resize(1800, 1200);
    auto *st = rt::create<rt::StaticText>(w, QStringLiteral("st_title"));
    st->place(0, 0, 400, 80);
    ASSERT_EQ(rt::open(w), 1);
    const int x = w->x(), y = w->y();
    st->widget()->grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), st->widget());

    n_cst_easymove mover;
    mover.of_easymove(1);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(w->x(), x);
    EXPECT_EQ(w->y(), y);

    // With the window's own handle the move starts without a test failure.
    mover.of_easymove(rt::handle(w));
    EXPECT_EQ(w->x(), x);
    rt::closeWindow(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
