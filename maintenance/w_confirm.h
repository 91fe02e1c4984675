#pragma once
// w_confirm: "确认覆盖记录", the question whether an existing record may be
// overwritten. The caller passes the whole question as the string
// parameter; the dialog answers with the word of the button pressed:
// "yes", "yesall", "no", "noall" or "cancel" (Enter: yes, Esc: cancel).

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class w_confirm : public rt::Window {
    Q_OBJECT
public:
    explicit w_confirm(rt::Object *parent = nullptr);

    rt::Picture *p_1 = nullptr;
    rt::PictureButton *pb_cancel = nullptr;
    rt::PictureButton *pb_noall = nullptr;
    rt::PictureButton *pb_no = nullptr;
    rt::PictureButton *pb_yesall = nullptr;
    rt::PictureButton *pb_yes = nullptr;
    rt::StaticText *st_1 = nullptr;
};
