#pragma once
// uo_hline: an etched horizontal separator, a grey line with a white line
// four units below it, on the button face. The lines run to x 5774, so an
// instance widened by its owner shows them across its whole width; the
// object clips them to its own size.

#include "runtime/ui/controls.h"
#include "runtime/ui/userobject.h"

class uo_hline : public rt::UserObject {
    Q_OBJECT
public:
    explicit uo_hline(rt::Object *parent = nullptr);

    rt::Line *ln_1 = nullptr;   // grey, (0, 0) to (5774, 0)
    rt::Line *ln_2 = nullptr;   // white, (0, 4) to (5774, 4)
};
