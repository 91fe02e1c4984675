#pragma once
// uo_color_selection: composes a colour from red, green and blue (0..255)
// with three scroll bars (arrows step 10, the trough 50) or three edits,
// shown in a swatch. Every change the user makes raises color_changed on
// the picker, after the picker shows it; uf_set_rgb shows a colour without
// raising it. Of a value from 16777216 up (a system colour code too) only
// the low three bytes are shown.

#include "runtime/ui/controls.h"
#include "runtime/ui/userobject.h"

class uo_color_selection : public rt::UserObject {
    Q_OBJECT
public:
    explicit uo_color_selection(rt::Object *parent = nullptr);

    rt::StaticText *st_3 = nullptr;
    rt::StaticText *st_2 = nullptr;
    rt::StaticText *st_1 = nullptr;
    rt::HScrollBar *hsb_green = nullptr;
    rt::HScrollBar *hsb_red = nullptr;
    rt::SingleLineEdit *sle_blue = nullptr;
    rt::SingleLineEdit *sle_green = nullptr;
    rt::SingleLineEdit *sle_red = nullptr;
    rt::HScrollBar *hsb_blue = nullptr;
    rt::RoundRectangle *rr_1 = nullptr;

    short ii_r = 0;
    short ii_g = 0;
    short ii_b = 0;

    void uf_set_rgb(long al_rgb);
    long uf_get_rgb() const;

private:
    // One component with its bar and edit.
    struct Part {
        short *value;
        rt::HScrollBar *bar;
        rt::SingleLineEdit *edit;
    };
    void wire(const Part &part);
    void stepped(const Part &part, int step);
    void moved(const Part &part);
    void edited(const Part &part);
    void paintSwatch();
};
