#pragma once
// Shared by the navigation bar's tests: a person's pointer over the bar,
// aimed at an object of a row as the bar draws it, and what the bar shows.

#include "navigation/uo_outlookbar.h"

#include "runtime/testing/ui_hooks.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QStringList>

#include <gtest/gtest.h>

namespace navtest {

// Where an object of a row is drawn now (its centre, in the view's pixels).
inline QPoint pixelsOf(uo_outlookbar *bar, const QString &object, long row)
{
    const QRect r = bar->objectPixelRect(object, row);
    EXPECT_FALSE(r.isEmpty()) << object.toStdString() << " row " << row << " is not shown";
    return r.center();
}

// A mouse event at a point of the bar, with the pointer put there first
// (the bar asks the pointer which object it is over).
inline void send(uo_outlookbar *bar, QEvent::Type type, const QPoint &px, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWidget *w = bar->widget();
    rt::test::setPointerPosition(w->mapToGlobal(px));
    QMouseEvent e(type, QPointF(px), QPointF(w->mapToGlobal(px)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void hover(uo_outlookbar *bar, const QPoint &px) { send(bar, QEvent::MouseMove, px, Qt::NoButton, Qt::NoButton); }
inline void press(uo_outlookbar *bar, const QPoint &px) { send(bar, QEvent::MouseButtonPress, px, Qt::LeftButton, Qt::LeftButton); }
inline void release(uo_outlookbar *bar, const QPoint &px)
{
    send(bar, QEvent::MouseButtonRelease, px, Qt::LeftButton, Qt::NoButton);
}
inline void rightClick(uo_outlookbar *bar, const QPoint &px)
{
    send(bar, QEvent::MouseButtonPress, px, Qt::RightButton, Qt::RightButton);
    send(bar, QEvent::MouseButtonRelease, px, Qt::RightButton, Qt::NoButton);
}
// Press and release on one point; the bar may be gone after the press.
inline void click(uo_outlookbar *bar, const QString &object, long row)
{
    QPointer<uo_outlookbar> b(bar);
    const QPoint p = pixelsOf(bar, object, row);
    press(bar, p);
    if (b)
        release(bar, p);
}

// The captions of the icons shown, in order.
inline QStringList icons(const uo_outlookbar *bar)
{
    QStringList l;
    for (long r = 1; r <= bar->rowCount(); ++r)
        l << bar->getItemString(r, QStringLiteral("icontext"));
    return l;
}

// The group buttons' texts, in group order.
inline QStringList groups(uo_outlookbar *bar)
{
    QStringList l;
    for (int n = 1;; ++n) {
        const QString t = bar->describe(QStringLiteral("group_%1.Text").arg(n));
        if (t == QLatin1String("!"))
            return l;
        l << t;
    }
}

} // namespace navtest
