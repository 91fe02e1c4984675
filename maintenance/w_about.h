#pragma once
// w_about: the about box. No system title bar: its own title row ("关于",
// a ridged bar and a small close button) and the window move with the
// mouse when the left button goes down on the bare window, the title text
// or the bar. It shows "Solvane系统" with the version and the school the
// system belongs to.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class n_cst_easymove;
class uo_bar;
class uo_hline;

class w_about : public rt::Window {
    Q_OBJECT
public:
    explicit w_about(rt::Object *parent = nullptr);

    rt::StaticText *st_title = nullptr;
    uo_bar *uo_1 = nullptr;
    rt::CommandButton *cb_close = nullptr;
    rt::StaticText *st_1 = nullptr;   // the white band
    rt::Picture *p_1 = nullptr;
    rt::StaticText *st_2 = nullptr;   // product name and version
    uo_hline *uo_2 = nullptr;
    rt::StaticText *st_6 = nullptr;
    rt::StaticText *st_7 = nullptr;   // the school
    uo_hline *uo_4 = nullptr;
    uo_hline *uo_3 = nullptr;
    rt::CommandButton *cb_yes = nullptr;

    n_cst_easymove *inv_easymove = nullptr;

private:
    void openScript();
};
