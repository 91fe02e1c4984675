#pragma once
// What a graph shows: its type, spacing, colours, title, labels, categories
// and series with their values and colours. One model behind the graph
// control of windows and the graph object of a DataWindow; the painter
// (graphpainter.h) draws it the same way on every surface.
//
// Colours are longs r + 256*g + 65536*b; system colours are kept verbatim
// and only resolved when painting.

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace rt::graph {

// The seventeen graph types, valued as the graph control numbers them.
enum class GraphType {
    AreaGraph = 0,
    BarGraph = 1,
    Bar3DGraph = 2,
    Bar3DObjGraph = 3,
    BarStackGraph = 4,
    BarStack3DObjGraph = 5,
    ColGraph = 6,
    Col3DGraph = 7,
    Col3DObjGraph = 8,
    ColStackGraph = 9,
    ColStack3DObjGraph = 10,
    LineGraph = 11,
    PieGraph = 12,
    ScatterGraph = 13,
    Pie3D = 14,
    Area3D = 15,
    Line3D = 16,
};

// One row of the type table: the type's name, its graph control value and
// the number a DataWindow's graph object keeps in "graphtype".
struct TypeInfo {
    const char *name;
    int controlValue;
    int dwValue;
};
const std::array<TypeInfo, 17> &graphTypes();
// Lookups; -1 (or "") when there is no such type. Names compare exactly.
int controlValueOfName(const QString &name);
int dwValueOfName(const QString &name);
int dwValueOfControl(int controlValue);
int controlValueOfDw(int dwValue);
QString nameOfControlValue(int controlValue);

// GetSeriesStyle / SetSeriesStyle colour types (Foreground!, Background!).
enum class ColorType { Foreground, Background };

struct Series {
    QString name;
    std::vector<double> values;   // one per category (0 where none)
    long foreColor = -1;          // -1: the default colour of its position
    long backColor = -1;
};

struct GraphData {
    int type = int(GraphType::ColGraph);   // graph control value
    int spacing = 100;                     // gap between categories, % of a bar
    long backColor = 16777215;
    long textColor = 0;
    QString title;
    QString categoryLabel;
    QString valueLabel;
    bool legend = true;
    QStringList categories;
    std::vector<Series> series;

    // Index of a series by name (exact), -1 when none.
    int seriesIndex(const QString &name) const;
    // The colour a series is drawn in (its own, else the default of its
    // position).
    long seriesColor(int index, ColorType t) const;
};

// Default fill colour of the n-th series (0-based) and the default outline.
long defaultForeColor(int index);
constexpr long kDefaultBackColor = 0;

// A series colour kept in a text attribute: "name:fore:back;…" with the
// names percent-encoded. Unknown parts are skipped.
QString encodeSeriesColors(const std::vector<Series> &series);
void applySeriesColors(const QString &text, std::vector<Series> &series);
// Sets one colour of a named series in such a text (adding the series).
QString withSeriesColor(const QString &text, const QString &name, ColorType t, long color);
// Reads one colour of a named series from such a text; false when unset.
bool seriesColorIn(const QString &text, const QString &name, ColorType t, long &color);

} // namespace rt::graph
