#pragma once
// The graph object of a DataWindow ("gr_1") as the renderer places it. The
// renderer hands the object's rectangle here; the graph's data comes from
// the DataWindow's rows and the object's attributes, and the one graph
// painter (runtime/ui/graph) draws it on every surface. Another painter may
// plug in through setGraphPainter.
//
// Attributes of a graph object in the source syntax:
//   graphtype   1..17 (areagraph 1 … pie3d 17, see graphmodel.h)
//   spacing     gap between categories, percent of a bar (100)
//   backcolor   the graph's background (16777215), color its text (0)
//   title, legend (0: none), category.label, values.label
//   category    expression whose values are the categories, in order of
//               first appearance
//   values      expression summed per series and category; written as
//               sum(…/count(…/avg(…/max(…/min(… for graph) it takes that
//               aggregate
//   series      expression whose values are the series (none: one series
//               named by values.label, else by the value expression)
//   seriescolors  colours set with SetSeriesStyle ("name:fore:back;…")

#include "runtime/ui/graph/graphmodel.h"

#include <QRect>
#include <QString>

#include <functional>

class QPainter;

namespace rt::dw {
struct Definition;
struct DwObject;
class ExprContext;
} // namespace rt::dw

namespace rt::dw::graph {

struct GraphPaintRequest {
    const Definition *definition = nullptr;
    const ExprContext *context = nullptr;
    int objectIndex = -1;   // in Definition::objects
    QString name;           // "gr_1"
    QRect rect;             // layout pixels
    bool printing = false;
};

using GraphPainter = std::function<void(QPainter &, const GraphPaintRequest &)>;
// Installs another painter of graph objects (null: the graph painter).
void setGraphPainter(GraphPainter painter);
void paintGraphObject(QPainter &p, const GraphPaintRequest &request);

// What a graph object shows over the rows of `ctx`.
rt::graph::GraphData graphData(const DwObject &obj, const ExprContext &ctx);

} // namespace rt::dw::graph
