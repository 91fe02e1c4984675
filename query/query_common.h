#pragma once
// What the query and search tools share: the message-box title, the frame of
// their response windows, their controls in the common font, and the target
// DataWindow taken from the open parameter.

#include "controls/response_window.h"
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

// A fixed-size response window without minimize and maximize boxes, in the
// button-face colour, centred by its own setting when it opens.
void responseWindow(rt::Window *w, const QString &className, const QString &title, bool controlMenu, int width,
                    int height);

using controls::kWindowText;
using controls::make;

// The DataWindow control handed over in Message.PowerObjectParm, or null.
rt::DataWindowControl *targetFromMessage();

} // namespace query
