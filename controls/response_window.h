#pragma once
// The frame of the program's small response windows and the controls in
// them: placed in 宋体 9 of the window text colour.

#include "runtime/ui/dragobject.h"

#include <QString>

namespace rt {
class Window;
}

namespace controls {

// The colour of window text.
inline constexpr long kWindowText = 33554432;

// A fixed-size response window without minimize and maximize boxes, not
// resizable, in the button-face colour, of the given size.
void responseWindow(rt::Window *w, const QString &className, const QString &title, bool controlMenu, int width,
                    int height);

// A control placed in its parent, in 宋体 9 of the window text colour.
template <class T> T *make(rt::Object *parent, const char *name, int x, int y, int w, int h)
{
    T *c = rt::create<T>(parent, QString::fromLatin1(name));
    c->place(x, y, w, h);
    c->setFont(QStringLiteral("宋体"), -9, 400);
    c->setTextColor(kWindowText);
    return c;
}

} // namespace controls
