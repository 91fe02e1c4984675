#pragma once
// w_graph_spacing "间距": the spacing of the target (a graph control, or the
// graph "gr_1" of a DataWindow control) follows the edit at once, as the
// user types or spins; the confirm keeps it, the cancel writes back the
// spacing found at opening. Only a text that is whole a number from 0 to
// 100 is written; while the edit holds another text the target shows the
// spacing found at opening, and the confirm refuses it with the range.

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/graph/graph.h"
#include "runtime/ui/window.h"

#include <QPointer>

class w_graph_spacing : public rt::Window {
    Q_OBJECT
public:
    explicit w_graph_spacing(rt::Object *parent = nullptr);

    rt::CommandButton *cb_2 = nullptr;   // 确定
    rt::CommandButton *cb_1 = nullptr;   // 取消
    rt::EditMask *em_spacing = nullptr;

    rt::Kind io_passed = rt::Kind::Invalid;
    QPointer<rt::Graph> igr_parm;
    QPointer<rt::DataWindowControl> idw_parm;
    int ii_original_spacing = 0;

private:
    void openScript();
    void changed();
    void confirm();
    // The spacing the edit holds whole, within 0..100.
    bool typedSpacing(int &spacing) const;
    void cancel();
    void write(int spacing);
};
