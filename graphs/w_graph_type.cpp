// w_graph_type: the graph type dialog.
#include "graphs/w_graph_type.h"

#include "graphs/graph_target.h"
#include "graphs/uo_graph_gallery.h"
#include "runtime/core/registry.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"

// Leaves the picking to an embedded gallery and applies the result once. The gallery raises
// gallery_ok or gallery_cancel: the first runs galleryOk(), which asks the gallery for the name of
// the type, turns it into a number for the kind of target and writes it; the second only closes
// the window.
RT_REGISTER_CLASS(w_graph_type, Window);

w_graph_type::w_graph_type(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_graph_type"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("图表类型"));
    setControlMenu(true);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setCenter(true);
    setBackColor(67108864);
    resize(2290, 1170);

    uo_1 = rt::create<uo_graph_gallery>(this, QStringLiteral("uo_1"));
    uo_1->move(0, 0);
    uo_1->setBorder(false);

    on(QStringLiteral("open"), [this] { graphs::takeTarget(io_passed, igr_parm, idw_parm); });
    uo_1->on(QStringLiteral("gallery_ok"), [this] { galleryOk(); });
    uo_1->on(QStringLiteral("gallery_cancel"), [this] { rt::closeWindow(this); });
}

void w_graph_type::galleryOk()
{
    int row = 0, column = 0;
    QString ls_graph_type;
    const int li_ret = uo_1->uf_query_gallery(row, column, ls_graph_type);
    if (li_ret == 0) {
        rt::messageBox(gs_inc + QStringLiteral("软件"), QStringLiteral("对不起，点击无效的图表类型!!!"), rt::Information);
        return;
    }
    // Looked up only after the pick proved valid, so an invalid pick is reported even when there
    // is no target.
    const rt::Kind passed = graphs::liveTarget(io_passed, igr_parm, idw_parm);
    if (passed == rt::Kind::Graph) {
        const int value = rt::graph::controlValueOfName(ls_graph_type);
        if (value < 0)
            rt::messageBox(gs_inc + QStringLiteral("软件"), QStringLiteral("错误：图表类型无效!!!"), rt::Information);
        else
            igr_parm->setGraphType(value);
    } else if (passed == rt::Kind::DataWindow) {
        // The same name has its own number here: the first cell is 0 for a graph control, 1 for a
        // DataWindow.
        const int value = rt::graph::dwValueOfName(ls_graph_type);
        if (value < 0)
            rt::messageBox(gs_inc + QStringLiteral("软件"), QStringLiteral("错误：图表类型无效!!!"), rt::Information);
        else
            idw_parm->object(QStringLiteral("gr_1.graphtype")) = value;
    }
    // Also reached after an unknown name or without a target; only an invalid pick keeps the
    // window open.
    rt::closeWindow(this);
}
