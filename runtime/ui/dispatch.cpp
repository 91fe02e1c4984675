#include "runtime/ui/dispatch.h"

namespace rt::detail {

namespace {
int g_teardown = 0;
} // namespace

Teardown::Teardown() { ++g_teardown; }
Teardown::~Teardown() { --g_teardown; }
bool tearingDown() { return g_teardown > 0; }

EventResult raiseEvent(Object *o, const QString &name, Args &args)
{
    EventResult r;
    if (!o || tearingDown() || !o->hasEvent(name))
        return r;
    guarded([&] { r = o->fireEvent(name, args); }, o, name);
    return r;
}

EventResult raiseEvent(Object *o, const QString &name)
{
    Args a;
    return raiseEvent(o, name, a);
}

} // namespace rt::detail
