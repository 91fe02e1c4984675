#pragma once
// w_goto_line "转到": scrolls the list handed over as the open parameter to
// a row given by its number. The field starts at the list's current row;
// the spin arrows step it within 1..RowCount; confirm refuses a number
// below 1 or above the row count and otherwise makes that row current and
// shown. Cancel (or Esc) closes without touching the list.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QPointer>

namespace rt {
class DataWindowControl;
}

class w_goto_line : public rt::Window {
    Q_OBJECT
public:
    explicit w_goto_line(rt::Object *parent = nullptr);

    rt::PictureButton *pb_cancel = nullptr;
    rt::PictureButton *pb_ok = nullptr;
    rt::VScrollBar *vsb_1 = nullptr;
    rt::EditMask *em_1 = nullptr;
    rt::StaticText *st_1 = nullptr;
    rt::GroupBox *gb_1 = nullptr;

    QPointer<rt::DataWindowControl> iw_dw;

private:
    void openScript();
    void lineUp();
    void lineDown();
    void okClicked();
    // The number in em_1 (an empty text counts 0).
    long number() const;
    long rowCount() const;
};
