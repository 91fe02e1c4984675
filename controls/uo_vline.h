#pragma once
// uo_vline: an etched vertical separator of the picture tool strips, a grey
// line with a white line five units to its right. Both lines reach far past
// the design height, so any height up to 2860 shows a full separator.

#include "runtime/ui/controls.h"
#include "runtime/ui/userobject.h"

class uo_vline : public rt::UserObject {
    Q_OBJECT
public:
    explicit uo_vline(rt::Object *parent = nullptr);

    rt::Line *ln_1 = nullptr;   // grey, (0, -8) to (0, 2864)
    rt::Line *ln_2 = nullptr;   // white, (5, -12) to (5, 2860)
};
