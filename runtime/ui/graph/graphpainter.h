#pragma once
// Draws a graph with QPainter: the one drawing of graphs, used by the graph
// control of windows and by the graph objects of DataWindows on screen, in
// the preview, on printed pages and in PDF files.
//
// Area graphs stack their series; bars and columns stand side by side with
// `spacing` percent of a bar between categories (stacked forms pile them);
// lines and scatter graphs mark each value; a pie graph draws one ring per
// series (the first outermost), a slice per category in shades of the
// series' colour. 3D forms are drawn with oblique depth: the plain 3D forms
// give the whole graph depth, the 3D-object forms draw every bar as a solid
// block. Series are filled with their foreground colour and outlined with
// their background colour; titles, labels, axes and grid lines take the
// text colour.

#include "runtime/ui/graph/graphmodel.h"

#include <QFont>
#include <QRect>

class QPainter;

namespace rt::graph {

// Paints `g` into `rect` with `font` for its texts (the title a little
// larger and bold).
void paintGraph(QPainter &p, const QRect &rect, const GraphData &g, const QFont &font);

} // namespace rt::graph
