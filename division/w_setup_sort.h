#pragma once
// w_setup_sort: the division's sort keys (sys_sort). Opening appends a key
// for each named subject (column cj<i>) and each named condition (column
// tj<i>) that has no row yet, found by its name; the user sets the order
// numbers and the directions. A "超级用户" confirms to save (appended rows
// included); other roles see the list read-only without the confirm
// button. An edit the list refuses keeps the window open.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class uo_hline;

namespace rt {
class DataWindowControl;
}

class w_setup_sort : public rt::Window {
    Q_OBJECT
public:
    explicit w_setup_sort(rt::Object *parent = nullptr);

    rt::DataWindowControl *dw_1 = nullptr;   // dw_setup_sort
    rt::StaticText *st_4 = nullptr;
    rt::StaticText *st_3 = nullptr;          // "提示："
    rt::PictureButton *pb_cancel = nullptr;
    rt::PictureButton *pb_ok = nullptr;
    uo_hline *uo_2 = nullptr;
    rt::StaticText *st_1 = nullptr;          // the white band
    uo_hline *uo_1 = nullptr;

private:
    void openScript();
    // Appends a key for a name that has no row yet.
    void appendKey(const QString &column, const QString &name);
};
