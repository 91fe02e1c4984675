#pragma once
// Paints bands and their objects with QPainter: the one renderer behind the
// screen, the preview pages, printed pages and PDF files. Coordinates are
// layout pixels; a printer's painter is scaled to them by the caller.

#include "runtime/dw/render/layout.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QVariant>

#include <functional>

class QPainter;

namespace rt::dw::render {

struct PaintOptions {
    bool printing = false;        // printed page or preview page
    bool gridLines = false;       // grid lines of the grid style
    bool highlightSelection = true;
    int bandWidth = 0;            // width a band's colour fills (pixels)
    int skipObject = -1;          // the object under the editor ...
    int skipRow = 0;              // ... in this row
};

// The effective properties of an object in one row (property expressions
// applied).
struct ObjState {
    QRect rect;
    QLine line;
    bool visible = true;
    long color = 0;
    bool opaque = false;
    long backColor = 536870912;
    int border = 0;
    int alignment = 0;
    QFont font;
    int lineSpacing = 0;
    QString text;
    QString format;
    QString pointer;
    int penStyle = 0, penWidth = 1;
    long brushColor = 16777215;
    int brushHatch = 6;
};

// The colours a selected row is drawn in.
QColor selectionBackground();
QColor selectionText();
// The colour of grid lines.
QColor gridLineColor();

class BandPainter {
public:
    BandPainter(const Layout &layout, const ExprContext &ctx) : m_layout(layout), m_ctx(ctx) {}

    // How a drop-down DataWindow column shows a value (its display column);
    // without it the value's text shows.
    using DropDownLookup = std::function<QString(const LaidObject &, const QVariant &)>;
    void setDropDownLookup(DropDownLookup f) { m_dddw = std::move(f); }
    // The definition graph objects are drawn from.
    void setDefinition(const Definition *def) { m_def = def; }

    // Paints one band for `row` with its top-left at (x0, y0).
    void paintBand(QPainter &p, const LaidBand &band, int row, int x0, int y0, const PaintOptions &opt) const;

    ObjState stateOf(const LaidObject &o, int row) const;
    // The text a column or computed field shows in a row.
    QString displayText(const LaidObject &o, int row) const;
    QString displayValue(const LaidObject &o, const QVariant &value, const QString &format) const;
    // The value behind a column or computed field.
    QVariant valueOf(const LaidObject &o, int row) const;
    // The same, read in place where the rows keep it (a column's item);
    // nullptr where they do not, and valueOf() answers.
    const QVariant *valueAt(const LaidObject &o, int row) const
    {
        return o.kind == ObjKind::Column ? m_ctx.itemAt(row, o.column) : nullptr;
    }
    // The object of `band` under a point (relative to the band's top-left),
    // topmost first; -1 when none.
    int objectAt(const LaidBand &band, int row, const QPoint &pt) const;

private:
    void paintObject(QPainter &p, const LaidObject &o, int row, int x0, int y0, bool selected, const PaintOptions &opt) const;

    const Layout &m_layout;
    const ExprContext &m_ctx;
    DropDownLookup m_dddw;
    const Definition *m_def = nullptr;
};

// Draws a border of the given style around r (outside it).
void paintBorder(QPainter &p, const QRect &r, int style);

} // namespace rt::dw::render
