/*
 * Keeps one process-wide hook table, created empty on first use.
 */
#include "runtime/core/window_hooks.h"

namespace rt {

WindowHooks &windowHooks()
{
    static WindowHooks h;
    return h;
}

} // namespace rt
