#pragma once
// Parts the bar user objects build themselves from: one-pixel lines and
// texts in 宋体 9 on the button face.

#include "runtime/ui/controls.h"

namespace rt {
class UserObject;
}

namespace controls {

// The two colours of an etched edge: grey shadow and white light.
constexpr long kGrey = 8421504;
constexpr long kWhite = 16777215;

// A line of one unit's thickness in the given colour from (x1,y1) to (x2,y2).
rt::Line *line(rt::UserObject *owner, const char *name, long colour, int x1, int y1, int x2, int y2);

// A static text in 宋体 9, window text on the button face, aligned as given.
rt::StaticText *text(rt::UserObject *owner, const char *name, int x, int y, int w, int h, rt::Alignment alignment);

} // namespace controls
