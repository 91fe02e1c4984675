#pragma once
// uo_bar: a decorative strip of five raised horizontal ridges (a white line
// with a grey line four units below it, every twelve units), shown clipped
// to the size its owner gives it.

#include "runtime/ui/controls.h"
#include "runtime/ui/userobject.h"

class uo_bar : public rt::UserObject {
    Q_OBJECT
public:
    explicit uo_bar(rt::Object *parent = nullptr);

    // ln_1 .. ln_10 from x 0 to x 2057 at y 4, 8, 16, 20, ... 52, 56;
    // odd ones white, even ones grey.
    rt::Line *ln_1 = nullptr, *ln_2 = nullptr, *ln_3 = nullptr, *ln_4 = nullptr, *ln_5 = nullptr;
    rt::Line *ln_6 = nullptr, *ln_7 = nullptr, *ln_8 = nullptr, *ln_9 = nullptr, *ln_10 = nullptr;
};
