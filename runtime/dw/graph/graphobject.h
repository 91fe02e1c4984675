#pragma once
// The graph object of a DataWindow ("gr_1") as the renderer places it. The
// renderer hands the object's rectangle here; drawing the series is the
// graph model's work, which plugs in through setGraphPainter.

#include <QRect>
#include <QString>

#include <functional>

class QPainter;

namespace rt::dw {
struct Definition;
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
// Installs the painter of graph objects (null: a frame only).
void setGraphPainter(GraphPainter painter);
void paintGraphObject(QPainter &p, const GraphPaintRequest &request);

} // namespace rt::dw::graph
