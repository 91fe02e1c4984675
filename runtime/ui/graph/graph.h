#pragma once
// The graph control of windows (TypeOf Graph!): a graph with its own
// categories and series, drawn by the one graph painter.
//
// GraphType takes the control's numbering of the seventeen types (0
// areagraph ... 16 line3d, see graphmodel.h); BackColor and TextColor are
// the control's colours. Series functions take the series' name; an unknown
// name answers -1 and changes nothing. SetRedraw(false) holds repainting
// until SetRedraw(true).

#include "runtime/ui/dragobject.h"
#include "runtime/ui/graph/graphmodel.h"

namespace rt {

class Graph : public DragObject {
    Q_OBJECT
public:
    explicit Graph(Object *parent, const QString &name = QString());
    Kind kind() const override { return Kind::Graph; }

    int graphType() const { return m_data.type; }
    // A value outside 0..16 is refused (-1).
    int setGraphType(int controlValue);
    int spacing() const { return m_data.spacing; }
    void setSpacing(int spacing);
    QString title() const { return m_data.title; }
    void setTitle(const QString &title);
    bool legend() const { return m_data.legend; }
    void setLegend(bool on);
    QString categoryLabel() const { return m_data.categoryLabel; }
    void setCategoryLabel(const QString &label);
    QString valueLabel() const { return m_data.valueLabel; }
    void setValueLabel(const QString &label);

    // ---- data ------------------------------------------------------------
    // AddSeries: the series' number (1-based); an existing name answers its
    // number.
    int addSeries(const QString &name);
    // AddCategory: the category's number (1-based), existing or new.
    int addCategory(const QString &name);
    // AddData(series, value, category): the category is added when new;
    // answers the data point's number, -1 for an unknown series.
    int addData(int series, double value, const QString &category);
    // Reset(All!): no series and no categories.
    int reset();
    int seriesCount() const { return int(m_data.series.size()); }
    // SeriesName(n), 1-based; "" outside.
    QString seriesName(int n) const;
    int categoryCount() const { return int(m_data.categories.size()); }

    int getSeriesStyle(const QString &series, graph::ColorType type, long &color) const;
    int setSeriesStyle(const QString &series, graph::ColorType type, long color);

    int setRedraw(bool on);
    bool redrawOn() const { return m_redraw; }

    // What the control shows (its colours included).
    graph::GraphData data() const;

protected:
    void applyAppearance() override;

private:
    void changed();
    graph::GraphData m_data;
    bool m_redraw = true;
};

} // namespace rt
