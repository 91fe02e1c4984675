#pragma once
// Internal to the windows layer: how user actions, timers and window events
// reach the scripts.

#include "runtime/core/object.h"

namespace rt::detail {

// Raises an event from the event loop through the guarded dispatch (a
// run-time error ends the script and raises systemerror). Nothing runs while
// a window or control is being destroyed: the widgets' last focus and hide
// notifications must not reach scripts of an object half gone.
EventResult raiseEvent(Object *o, const QString &name, Args &args);
EventResult raiseEvent(Object *o, const QString &name);

// Marks a destruction in progress for its lifetime.
class Teardown {
public:
    Teardown();
    ~Teardown();
    Teardown(const Teardown &) = delete;
    Teardown &operator=(const Teardown &) = delete;
};
bool tearingDown();

} // namespace rt::detail
