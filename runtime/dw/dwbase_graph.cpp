// DWBase: the series functions of graph objects.
#include "runtime/dw/dwbase.h"

#include "runtime/dw/expr/expression.h"
#include "runtime/dw/graphdatasource.h"
#include "runtime/dw/syntax/definition.h"

namespace rt {

namespace dw {

namespace {

GraphDataSource &installedSource()
{
    // Being local to the function, the pointer is ready even when another static object's
    // constructor installs a source. It is null until setGraphDataSource() is called.
    static GraphDataSource source = nullptr;
    return source;
}

} // namespace

void setGraphDataSource(GraphDataSource source)
{
    installedSource() = source;
}

GraphDataSource graphDataSource()
{
    return installedSource();
}

} // namespace dw

namespace {

// The graph object of that name, when there is one and a source of graph
// data to read it.
const dw::DwObject *graphObject(const dw::Definition *def, const QString &name)
{
    if (!def || !dw::graphDataSource())
        return nullptr;
    const dw::DwObject *o = def->objectByName(name);
    return o && o->kind == QLatin1String("graph") ? o : nullptr;
}

// Calls the source without checking it, so callers must have got their object from graphObject(),
// which returns null when no source is set. Each call asks the source again; nothing is cached
// here.
rt::graph::GraphData graphData(const dw::DwObject &o, const dw::ExprContext &ctx)
{
    return dw::graphDataSource()(o, ctx);
}

} // namespace

int DWBase::seriesCount(const QString &graph) const
{
    const dw::DwObject *o = graphObject(definition(), graph);
    if (!o)
        return -1;
    return int(graphData(*o, exprContext()).series.size());
}

QString DWBase::seriesName(const QString &graph, int n) const
{
    const dw::DwObject *o = graphObject(definition(), graph);
    if (!o)
        return QString();
    const auto g = graphData(*o, exprContext());
    // Series count from 1 for the caller: with three series, n = 3 reads series[2] and n = 4 gives
    // an empty name.
    if (n < 1 || n > int(g.series.size()))
        return QString();
    return g.series[size_t(n - 1)].name;
}

// color is written only when 1 is returned.
int DWBase::getSeriesStyle(const QString &graph, const QString &series, graph::ColorType type, long &color) const
{
    const dw::DwObject *o = graphObject(definition(), graph);
    if (!o)
        return -1;
    const auto g = graphData(*o, exprContext());
    const int i = g.seriesIndex(series);
    if (i < 0)
        return -1;
    color = g.seriesColor(i, type);
    return 1;
}

int DWBase::setSeriesStyle(const QString &graph, const QString &series, graph::ColorType type, long color)
{
    const dw::DwObject *o = graphObject(definition(), graph);
    if (!o)
        return -1;
    // An unknown series is refused here, before its color could enter the attribute.
    if (graphData(*o, exprContext()).seriesIndex(series) < 0)
        return -1;
    // The colors of all series share one text attribute, so the new value is built from the old
    // one. It goes through modify() inside double quotes, hence dwQuote(); an empty answer from
    // modify() means success.
    const QString text = rt::graph::withSeriesColor(o->attrs.value(QStringLiteral("seriescolors")), series, type, color);
    return modify(QStringLiteral("%1.seriescolors=\"%2\"").arg(o->name, rt::dwQuote(text))).isEmpty() ? 1 : -1;
}

} // namespace rt
