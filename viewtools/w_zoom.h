#pragma once
// w_zoom: the display scale of a list's grid (the open parameter). Presets
// apply at once; the confirm button applies the chosen preset or a custom
// percentage of 1 to 1000; cancel puts back the zoom found at opening.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QPointer>

namespace rt {
class DWBase;
}

class w_zoom : public rt::Window {
    Q_OBJECT
public:
    explicit w_zoom(rt::Object *parent = nullptr);

    QPointer<rt::DWBase> iw_dw;
    long ll_zoom = 0;

    rt::RadioButton *rb_300 = nullptr;
    rt::RadioButton *rb_200 = nullptr;
    rt::RadioButton *rb_100 = nullptr;
    rt::RadioButton *rb_65 = nullptr;
    rt::RadioButton *rb_30 = nullptr;
    rt::RadioButton *rb_custom = nullptr;
    rt::SingleLineEdit *sle_custom = nullptr;
    rt::StaticText *st_1 = nullptr;
    rt::CommandButton *cb_ok = nullptr;
    rt::CommandButton *cb_cancel = nullptr;
    rt::GroupBox *gb_1 = nullptr;

private:
    void setZoom(long zoom);
    void okClicked();
};
