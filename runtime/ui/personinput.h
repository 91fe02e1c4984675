#pragma once
// What a person does, counted: each key pressed, mouse button pressed and
// text an input method commits (not a composition a command commits: that
// is part of the command), in any window of the program. Two moments
// with the same count lie within one action of the person (a press that
// took the focus and the click it makes, a command and what its script
// does), so that what that action set off is told once.

#include <QtGlobal>

namespace rt {

// The actions counted so far (counting starts with the first call).
quint64 personInputCount();

} // namespace rt
