#pragma once
// What a graph object of a DataWindow ("gr_1") shows over its rows, as the
// series functions of DWBase (SeriesCount, SeriesName, Get/SetSeriesStyle)
// read it. The graph part (runtime/dw/graph) installs the one source when
// the library loads; without it a DataWindow knows no series.

#include "runtime/ui/graph/graphmodel.h"

namespace rt::dw {

struct DwObject;
class ExprContext;

using GraphDataSource = rt::graph::GraphData (*)(const DwObject &obj, const ExprContext &ctx);

void setGraphDataSource(GraphDataSource source);
// The installed source; nullptr when none.
GraphDataSource graphDataSource();

} // namespace rt::dw
