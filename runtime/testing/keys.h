#pragma once
// Keys as the window system delivers them, for tests: shortcuts and access
// keys (Alt + the underlined letter) are tried first, then the focused
// widget of the window has the key, as on a desktop.

#include "runtime/ui/window.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace rt::test {

inline void keyClick(rt::Window *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    if (!w || !w->widget())
        return;
    QWidget *top = w->widget();
    top->activateWindow();
    QApplication::setActiveWindow(top);
    QWidget *target = QApplication::focusWidget();
    if (!target || (target != top && !top->isAncestorOf(target)))
        target = top->focusWidget() ? top->focusWidget() : top;
    QTest::keyClick(target, key, mods);
}

} // namespace rt::test
