/*
 * Holds the data of a graph control and repaints its widget when that data changes. Setters and
 * data functions write to one model and then call changed(), which asks the widget for an update
 * unless redrawing is off. When Qt paints the widget, it fetches a fresh copy of the model from
 * its owner and passes it to the shared painter. Series and category numbers are 1-based outside
 * and turned into 0-based indexes here.
 */
#include "runtime/ui/graph/graph.h"

#include "runtime/ui/font.h"
#include "runtime/ui/graph/graphpainter.h"

#include <QPainter>
#include <QWidget>

namespace rt {

namespace {

class GraphWidget : public QWidget {
public:
    explicit GraphWidget(Graph *owner) : m_owner(owner) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_owner)
            return;
        QPainter p(this);
        QFont f = mapFont(m_owner->faceName().isEmpty() ? QStringLiteral("宋体") : m_owner->faceName(),
                          m_owner->textSize());
        graph::paintGraph(p, rect(), m_owner->data(), f);
    }

private:
    // A QPointer turns null when the Graph is destroyed, so a paint event that arrives later
    // returns early instead of using a dead owner.
    QPointer<Graph> m_owner;
};

} // namespace

Graph::Graph(Object *parent, const QString &name) : DragObject(parent, name)
{
    setWidget(new GraphWidget(this));
    setBackColor(16777215);
    setTextColor(0);
}

int Graph::setGraphType(int controlValue)
{
    // The type table doubles as the range check: a number without a name is refused before the
    // model is touched.
    if (graph::nameOfControlValue(controlValue).isEmpty())
        return -1;
    m_data.type = controlValue;
    changed();
    return 1;
}

void Graph::setSpacing(int spacing)
{
    m_data.spacing = spacing;
    changed();
}

void Graph::setTitle(const QString &title)
{
    m_data.title = title;
    changed();
}

void Graph::setLegend(bool on)
{
    m_data.legend = on;
    changed();
}

void Graph::setCategoryLabel(const QString &label)
{
    m_data.categoryLabel = label;
    changed();
}

void Graph::setValueLabel(const QString &label)
{
    m_data.valueLabel = label;
    changed();
}

int Graph::addSeries(const QString &name)
{
    const int i = m_data.seriesIndex(name);
    if (i >= 0)
        return i + 1;
    graph::Series s;
    s.name = name;
    // Each series holds one value per category, so a late series starts with zeros for the
    // categories already there.
    s.values.assign(size_t(m_data.categories.size()), 0.0);
    m_data.series.push_back(s);
    changed();
    return int(m_data.series.size());
}

int Graph::addCategory(const QString &name)
{
    const int i = int(m_data.categories.indexOf(name));
    if (i >= 0)
        return i + 1;
    m_data.categories << name;
    // Keeps the same rule from the other side: a new category adds a 0 to each series, which lets
    // addData index without a further check.
    for (graph::Series &s : m_data.series)
        s.values.resize(size_t(m_data.categories.size()), 0.0);
    changed();
    return int(m_data.categories.size());
}

int Graph::addData(int series, double value, const QString &category)
{
    // Checked before addCategory, so a refused call does not leave a new category behind.
    if (series < 1 || series > seriesCount())
        return -1;
    const int c = addCategory(category);
    m_data.series[size_t(series - 1)].values[size_t(c - 1)] = value;
    changed();
    return c;
}

int Graph::reset()
{
    // Colours set by setSeriesStyle are stored in the series and go with them; title, labels, type
    // and spacing stay.
    m_data.series.clear();
    m_data.categories.clear();
    changed();
    return 1;
}

QString Graph::seriesName(int n) const
{
    if (n < 1 || n > seriesCount())
        return QString();
    return m_data.series[size_t(n - 1)].name;
}

int Graph::getSeriesStyle(const QString &series, graph::ColorType type, long &color) const
{
    const int i = m_data.seriesIndex(series);
    if (i < 0)
        return -1;
    color = m_data.seriesColor(i, type);
    return 1;
}

int Graph::setSeriesStyle(const QString &series, graph::ColorType type, long color)
{
    const int i = m_data.seriesIndex(series);
    if (i < 0)
        return -1;
    graph::Series &s = m_data.series[size_t(i)];
    (type == graph::ColorType::Foreground ? s.foreColor : s.backColor) = color;
    changed();
    return 1;
}

int Graph::setRedraw(bool on)
{
    // Set before the base class is called, so a repaint request raised through changed() during
    // that call already follows the new state.
    m_redraw = on;
    return DragObject::setRedraw(on);
}

graph::GraphData Graph::data() const
{
    // The control's colours are kept by the base class, so they are put into the copy; m_data
    // alone does not follow them.
    graph::GraphData d = m_data;
    d.backColor = backColor();
    d.textColor = textColor();
    return d;
}

void Graph::applyAppearance()
{
    DragObject::applyAppearance();
    changed();
}

void Graph::changed()
{
    // update() only queues a paint event, so several changes in a row cost one repaint.
    if (widget() && m_redraw)
        widget()->update();
}

} // namespace rt
