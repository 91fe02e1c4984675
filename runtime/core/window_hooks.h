#pragma once
// What the windows layer tells the core about a window, so that code below
// it (the utility object) can place windows. Geometry is in layout units.
// Functions left empty make the operations do nothing.

#include "runtime/core/object.h"

#include <functional>

namespace rt {

struct WindowHooks {
    std::function<long(const Object *)> width;
    std::function<long(const Object *)> height;
    std::function<void(Object *, long x, long y)> move;
    std::function<void(Object *, long width, long height)> resize;
    std::function<long(long pixels)> pixelsToUnitsX;
    std::function<long(long pixels)> pixelsToUnitsY;
};

WindowHooks &windowHooks();

} // namespace rt
