#include "runtime/dw/graph/graphobject.h"

#include <QPainter>

namespace rt::dw::graph {

namespace {
GraphPainter &installed()
{
    static GraphPainter p;
    return p;
}
} // namespace

void setGraphPainter(GraphPainter painter) { installed() = std::move(painter); }

void paintGraphObject(QPainter &p, const GraphPaintRequest &request)
{
    if (installed()) {
        installed()(p, request);
        return;
    }
    p.save();
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(request.rect.adjusted(0, 0, -1, -1));
    p.restore();
}

} // namespace rt::dw::graph
