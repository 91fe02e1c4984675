#pragma once
// w_setup_tiao: the names of the five division conditions (fb_tiao). A
// "超级用户" renames them in place and confirms; other roles see the list
// read-only without the confirm button. An edit the list refuses keeps
// the window open.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class uo_hline;

namespace rt {
class DataWindowControl;
}

class w_setup_tiao : public rt::Window {
    Q_OBJECT
public:
    explicit w_setup_tiao(rt::Object *parent = nullptr);

    rt::StaticText *st_1 = nullptr;   // the yellow band
    rt::StaticText *st_3 = nullptr;   // "提示："
    rt::StaticText *st_4 = nullptr;
    rt::StaticText *st_2 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::DataWindowControl *dw_1 = nullptr;   // dw_setup_tiao
    uo_hline *uo_2 = nullptr;
    rt::PictureButton *pb_ok = nullptr;
    rt::PictureButton *pb_cancel = nullptr;

private:
    void openScript();
};
