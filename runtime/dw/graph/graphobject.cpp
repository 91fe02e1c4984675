/*
 * Turns a graph object's attributes and the rows of its DataWindow into the data of a graph, and
 * draws it. graphData compiles the category, value and series expressions, walks the rows once to
 * fill one Cell per series and category, and then reads each cell through the chosen aggregate.
 * paintGraphObject gives the request to an installed painter if there is one; otherwise it builds
 * the same data and hands it to the shared graph painter. Loading the library registers graphData
 * as the source of the series functions, so these and the drawing agree.
 */
#include "runtime/dw/graph/graphobject.h"

#include "runtime/dw/expr/expression.h"
#include "runtime/dw/graphdatasource.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/ui/font.h"
#include "runtime/ui/graph/graphpainter.h"

#include <QHash>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rt::dw::graph {

namespace {

GraphPainter &installed()
{
    // Local to the function so that it is built on first use, even if a static initializer
    // elsewhere installs a painter.
    static GraphPainter p;
    return p;
}

// The DataWindow's series functions read graph objects through this.
[[maybe_unused]] const bool sourceInstalled = (setGraphDataSource(&graphData), true);

enum class Aggregate { Sum, Count, Avg, Max, Min };

// Running figures of one series in one category, enough for each of the aggregates. The infinite
// starts let the first value replace both max and min, so count must be checked before either is
// read.
struct Cell {
    double sum = 0;
    long count = 0;
    double max = -std::numeric_limits<double>::infinity();
    double min = std::numeric_limits<double>::infinity();
};

double resultOf(const Cell &c, Aggregate a)
{
    switch (a) {
    case Aggregate::Sum: return c.sum;
    case Aggregate::Count: return double(c.count);
    // A cell that no value reached gives 0, which keeps a division by zero and the infinite starts
    // out of the graph.
    case Aggregate::Avg: return c.count ? c.sum / double(c.count) : 0.0;
    case Aggregate::Max: return c.count ? c.max : 0.0;
    case Aggregate::Min: return c.count ? c.min : 0.0;
    }
    return 0;
}

// "sum(zcj for graph)" → Sum and "zcj"; other texts are summed as they stand.
QString splitAggregate(const QString &text, Aggregate &a)
{
    // The greedy middle group runs to the last "for graph", so inner parentheses stay whole:
    // "avg(round(zcj, 0) for graph)" gives Avg and "round(zcj, 0)".
    static const QRegularExpression re(QStringLiteral("^\\s*(sum|count|avg|max|min)\\s*\\((.*)\\s+for\\s+graph\\s*\\)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    a = Aggregate::Sum;
    if (!m.hasMatch())
        return text;
    const QString f = m.captured(1).toLower();
    a = f == QLatin1String("count") ? Aggregate::Count
        : f == QLatin1String("avg") ? Aggregate::Avg
        : f == QLatin1String("max") ? Aggregate::Max
        : f == QLatin1String("min") ? Aggregate::Min
                                    : Aggregate::Sum;
    return m.captured(2).trimmed();
}

// A missing, empty or non-numeric attribute gives the fallback, since toLong fails on all three.
long longAttr(const DwObject &o, const char *name, long fallback)
{
    bool ok = false;
    const long v = o.attrs.value(QString::fromLatin1(name)).trimmed().toLong(&ok);
    return ok ? v : fallback;
}

} // namespace

void setGraphPainter(GraphPainter painter) { installed() = std::move(painter); }

rt::graph::GraphData graphData(const DwObject &obj, const ExprContext &ctx)
{
    rt::graph::GraphData g;
    const int type = rt::graph::controlValueOfDw(int(longAttr(obj, "graphtype", 7)));
    g.type = type >= 0 ? type : int(rt::graph::GraphType::ColGraph);
    g.spacing = int(longAttr(obj, "spacing", 100));
    g.backColor = longAttr(obj, "backcolor", 16777215);
    g.textColor = longAttr(obj, "color", 0);
    g.title = obj.attrs.value(QStringLiteral("title"));
    g.legend = longAttr(obj, "legend", 1) != 0;
    g.categoryLabel = obj.attrs.value(QStringLiteral("category.label"));
    g.valueLabel = obj.attrs.value(QStringLiteral("values.label"));

    const QString catText = obj.attrs.value(QStringLiteral("category")).trimmed();
    const QString serText = obj.attrs.value(QStringLiteral("series")).trimmed();
    Aggregate agg = Aggregate::Sum;
    const QString valText = splitAggregate(obj.attrs.value(QStringLiteral("values")), agg).trimmed();
    // Title, labels and colours are already in g, so a graph that cannot be computed still returns
    // them, without series or categories.
    if (catText.isEmpty() || valText.isEmpty())
        return g;
    Expression cat, val, ser;
    QString err;
    if (!cat.compile(catText, ctx, err) || !val.compile(valText, ctx, err))
        return g;
    // A series expression that does not compile counts as none, and all rows fall into one series.
    const bool bySeries = !serText.isEmpty() && ser.compile(serText, ctx, err);
    const QString single = g.valueLabel.isEmpty() ? valText : g.valueLabel;

    QHash<QString, int> catIndex, serIndex;
    std::vector<std::vector<Cell>> cells;   // [series][category]
    const int rows = ctx.rowCount();
    for (int r = 1; r <= rows; ++r) {
        const QString c = valueText(cat.evaluate(ctx, r));
        const QString s = bySeries ? valueText(ser.evaluate(ctx, r)) : single;
        auto ci = catIndex.find(c);
        // A new category widens the row of each known series, and a new series starts with a cell
        // for each category so far. That keeps cells rectangular and the lookup below in range.
        if (ci == catIndex.end()) {
            ci = catIndex.insert(c, int(g.categories.size()));
            g.categories << c;
            for (auto &row : cells)
                row.resize(size_t(g.categories.size()));
        }
        auto si = serIndex.find(s);
        if (si == serIndex.end()) {
            si = serIndex.insert(s, int(g.series.size()));
            rt::graph::Series series;
            series.name = s;
            g.series.push_back(series);
            cells.emplace_back(size_t(g.categories.size()));
        }
        // Taken only after both inserts, since either may move the cells in memory.
        Cell &cell = cells[size_t(*si)][size_t(*ci)];
        const QVariant v = val.evaluate(ctx, r);
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Count needs no number: texts count too, and only nulls are left out.
        if (agg == Aggregate::Count) {
            if (!v.isNull())
                ++cell.count;
            continue;
        }
        // Only the value is skipped. The row's category and series were entered above and show
        // even if they never get a number.
        if (!ok || v.isNull() || std::isnan(d))
            continue;
        cell.sum += d;
        ++cell.count;
        cell.max = std::max(cell.max, d);
        cell.min = std::min(cell.min, d);
    }
    for (size_t s = 0; s < g.series.size(); ++s) {
        auto &values = g.series[s].values;
        values.assign(size_t(g.categories.size()), 0.0);
        for (size_t c = 0; c < cells[s].size(); ++c)
            values[c] = resultOf(cells[s][c], agg);
    }
    rt::graph::applySeriesColors(obj.attrs.value(QStringLiteral("seriescolors")), g.series);
    return g;
}

void paintGraphObject(QPainter &p, const GraphPaintRequest &request)
{
    // An installed painter gets the request before the checks below, so it must cope with a null
    // definition or context itself.
    if (installed()) {
        installed()(p, request);
        return;
    }
    if (!request.definition || !request.context || request.objectIndex < 0
        || request.objectIndex >= int(request.definition->objects.size())) {
        p.save();
        p.setPen(QPen(QColor(128, 128, 128), 1));
        p.setBrush(Qt::NoBrush);
        // A one pixel pen draws the right and bottom edges just outside the given rectangle, hence
        // the smaller one.
        p.drawRect(request.rect.adjusted(0, 0, -1, -1));
        p.restore();
        return;
    }
    const DwObject &obj = request.definition->objects[size_t(request.objectIndex)];
    // Texts in layout pixels, so that a printer's scaled painter keeps them
    // in proportion.
    const QString face = obj.attrs.value(QStringLiteral("font.face"), QStringLiteral("宋体"));
    const double h = obj.attrs.value(QStringLiteral("font.height"), QStringLiteral("-9")).toDouble();
    QFont f = rt::mapFont(face);
    // A negative height is in points at 96 dpi, a positive one is divided by four: "-9" gives 9 *
    // 96 / 72 = 12 pixels, and so does "48". The lower bound covers a zero or unreadable height,
    // as setPixelSize needs a positive size.
    f.setPixelSize(std::max(1, int(std::lround(h < 0 ? -h * 96.0 / 72.0 : h / 4.0))));
    rt::graph::paintGraph(p, request.rect, graphData(obj, *request.context), f);
}

} // namespace rt::dw::graph
