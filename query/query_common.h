#pragma once
// What the query and search tools share: the message-box title, the frame of
// their response windows, their controls in the common font, and the target
// DataWindow taken from the open parameter.

#include "runtime/ui/dragobject.h"

#include <QString>

namespace rt {
class DataWindowControl;
class Window;
} // namespace rt

namespace query {

// gs_inc + "软件"
QString boxTitle();

// An information box titled boxTitle().
void tell(const QString &text);

// The colour of window text.
inline constexpr long kWindowText = 33554432;

// A fixed-size response window without minimize and maximize boxes, in the
// button-face colour, centred by its own setting when it opens.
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

// The DataWindow control handed over in Message.PowerObjectParm, or null.
rt::DataWindowControl *targetFromMessage();

} // namespace query
