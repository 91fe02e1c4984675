#pragma once
// w_setup_class: the number of classes. The number shows in a display-only
// edit with a spin bar beside it (1 to 999). A "超级用户" saves it into
// fb_bjs (the row is made when it is missing) and commits; gl_bjs takes the
// new number only once the database has it. Other roles only read it.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class uo_hline;

class w_setup_class : public rt::Window {
    Q_OBJECT
public:
    explicit w_setup_class(rt::Object *parent = nullptr);

    rt::StaticText *st_4 = nullptr;   // the hint
    rt::StaticText *st_3 = nullptr;   // "提示："
    rt::VScrollBar *vsb_1 = nullptr;
    rt::EditMask *em_1 = nullptr;     // the number, "###"
    rt::StaticText *st_2 = nullptr;   // "班级数(&N)："
    rt::PictureButton *pb_cancel = nullptr;
    rt::PictureButton *pb_ok = nullptr;
    uo_hline *uo_2 = nullptr;
    rt::StaticText *st_1 = nullptr;
    uo_hline *uo_1 = nullptr;

    static constexpr long kMost = 999;

private:
    void openScript();
    void lineUp();
    void lineDown();
    void okClicked();
};
