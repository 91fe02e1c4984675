#pragma once
// w_graph_type "图表类型": picks one of the seventeen graph types in the
// gallery and applies it to the target (a graph control, or the graph "gr_1"
// of a DataWindow control) on confirm, in the target's own numbering.
// Nothing changes before the confirm.

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/graph/graph.h"
#include "runtime/ui/window.h"

#include <QPointer>

class uo_graph_gallery;

class w_graph_type : public rt::Window {
    Q_OBJECT
public:
    explicit w_graph_type(rt::Object *parent = nullptr);

    uo_graph_gallery *uo_1 = nullptr;

    QPointer<rt::Graph> igr_parm;
    QPointer<rt::DataWindowControl> idw_parm;
    rt::Kind io_passed = rt::Kind::Invalid;

private:
    void galleryOk();
};
