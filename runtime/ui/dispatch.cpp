#include "runtime/ui/dispatch.h"

#include "runtime/ui/composition.h"

namespace rt::detail {

namespace {
int g_teardown = 0;

// The events by which a person gives a command: a click on a button,
// picture or menu item (also by its access key), closing a window. What
// an input method still composes is committed before the command's script
// reads the editors.
bool isCommand(const QString &name)
{
    return name == QLatin1String("clicked") || name == QLatin1String("doubleclicked") || name == QLatin1String("closequery")
           || name == QLatin1String("close");
}
} // namespace

Teardown::Teardown() { ++g_teardown; }
Teardown::~Teardown() { --g_teardown; }
bool tearingDown() { return g_teardown > 0; }

EventResult raiseEvent(Object *o, const QString &name, Args &args)
{
    EventResult r;
    if (!o || tearingDown() || !o->hasEvent(name))
        return r;
    if (isCommand(name))
        commitComposition();
    guarded([&] { r = o->fireEvent(name, args); }, o, name);
    return r;
}

EventResult raiseEvent(Object *o, const QString &name)
{
    Args a;
    return raiseEvent(o, name, a);
}

} // namespace rt::detail
