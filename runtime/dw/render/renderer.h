#pragma once
// One renderer for a DataWindow: the layout of its definition, the flow of
// its rows, the printed pages, and the painting of a screen view or of a
// page. The view, the preview, printing and PDF output all paint through it.
//
// Everything is built lazily and kept until something it depends on changes:
// invalidateLayout() after the definition or the zoom changed,
// invalidateRows() after rows or values changed, setPrintSettings() when a
// print property changed.

#include "runtime/dw/render/flow.h"
#include "runtime/dw/render/layout.h"
#include "runtime/dw/render/painter.h"
#include "runtime/dw/render/printsettings.h"

#include <QSize>

#include <memory>

class QPainter;

namespace rt::dw::render {

// What one screen view shows: its size and scroll positions (pixels).
struct ScreenView {
    QSize size;
    long long scrollY = 0;
    int scrollX = 0;
    PaintOptions options;
};

class Renderer {
public:
    explicit Renderer(const ExprContext &ctx);
    ~Renderer();

    void setDefinition(const Definition *def);
    const Definition *definition() const { return m_def; }
    void invalidateLayout();
    void invalidateRows();
    void setPrintSettings(const PrintSettings &s);
    const PrintSettings &printSettings() const { return m_print; }
    void setDropDownLookup(BandPainter::DropDownLookup f);
    const BandPainter::DropDownLookup &dropDownLookup() const { return m_dddw; }

    const Layout &layout();
    const Flow &flow();
    BandPainter &painter();

    // ---- screen ---------------------------------------------------------
    // Height of the scrolling body of a view of the given height.
    int bodyHeight(int viewHeight);
    void paintScreen(QPainter &p, const ScreenView &v);
    // Rows whose detail band the body shows at scrollY: the first fully
    // shown one (or the one at the top) to the last fully shown one.
    void visibleRows(long long scrollY, int viewHeight, int &first, int &last);

    // ---- pages -------------------------------------------------------------
    const Paginator &pages();
    int pageCount();
    int pageOfRow(int row);
    // Paper size in layout pixels (oriented) and the body's rectangle on it.
    QSizeF paperSize() const;
    QRect contentRect() const;
    // Whether a page has room, within the margins, for a row: the repeated
    // group headers and the tallest detail or trailer band (or the summary),
    // below the header and above the footer; and across, the list's first
    // column. Without it the pages would print no row whole.
    bool pageHoldsARow();
    // The same for other print settings (their paper, orientation, margins
    // and zoom), before they are in force.
    bool pageHoldsARow(const PrintSettings &settings);
    // Paints page index1 with the paper's top-left at (0, 0).
    void paintPage(QPainter &p, int index1, const PaintOptions &opt);
    // The page being painted (0 when none): FOR PAGE and the page's rows
    // follow it while a page paints.
    int paintingPage() const { return m_paintingPage; }

private:
    void ensureLayout();
    void ensureFlow();

    const ExprContext &m_ctx;
    const Definition *m_def = nullptr;
    PrintSettings m_print;
    Layout m_layout;
    Flow m_flow;
    Paginator m_pages;
    std::unique_ptr<BandPainter> m_painter;
    BandPainter::DropDownLookup m_dddw;
    bool m_layoutDirty = true;
    bool m_flowDirty = true;
    bool m_pagesDirty = true;
    int m_paintingPage = 0;
};

} // namespace rt::dw::render
