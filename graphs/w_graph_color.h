#pragma once
// w_graph_color "颜色": the foreground and background colour of each series,
// the background and the text colour of the target (a graph control, or the
// graph "gr_1" of a DataWindow control), composed in the RGB picker and
// applied at once with the target's repainting held. The confirm keeps
// them; the cancel, and closing from the title bar, put back every colour
// found at opening.

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/graph/graph.h"
#include "runtime/ui/window.h"

#include <QPointer>

#include <vector>

class uo_color_selection;

class w_graph_color : public rt::Window {
    Q_OBJECT
public:
    explicit w_graph_color(rt::Object *parent = nullptr);

    rt::CommandButton *cb_2 = nullptr;   // 确定
    rt::RadioButton *rb_series_foreground = nullptr;
    rt::RadioButton *rb_series_background = nullptr;
    rt::RadioButton *rb_graph_background = nullptr;
    rt::RadioButton *rb_graph_textcolor = nullptr;
    rt::CommandButton *cb_1 = nullptr;   // 取消
    rt::EditMask *em_series = nullptr;
    uo_color_selection *uo_color_select = nullptr;
    rt::GroupBox *gb_1 = nullptr;
    rt::GroupBox *gb_2 = nullptr;
    rt::GroupBox *gb_3 = nullptr;

    QPointer<rt::Graph> igr_parm;
    QPointer<rt::DataWindowControl> idw_parm;
    rt::Kind io_passed = rt::Kind::Invalid;
    QString is_series_name;
    long il_backcolor = 0;
    long il_textcolor = 0;
    std::vector<long> il_serforecolor;   // element i-1 = series i
    std::vector<long> il_serbackcolor;
    long il_seriescount = 0;

private:
    void openScript();
    void loadSeriesColor(rt::graph::ColorType type);
    void loadGraphBackground();
    void loadGraphTextColor();
    void seriesChanged();
    void colorChanged();
    void restore();
    void cancel();
    rt::Kind target() const;
    bool m_closingByButton = false;
};
