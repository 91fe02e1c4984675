/*
 * Turns a definition and its rows into a picture, on screen or page by page, through a chain of
 * cached stages: layout, row flow, pages. Each stage is built from the one before, so marking one
 * stale also marks those after it. Getters and paint calls first refresh the stages they need, so
 * invalidating is cheap and the work waits for the next use. The context and the definition are
 * not owned and must outlive their use here.
 */
#include "runtime/dw/render/renderer.h"

#include "runtime/dw/expr/context.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/ui/color.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace rt::dw::render {

Renderer::Renderer(const ExprContext &ctx) : m_ctx(ctx) {}
Renderer::~Renderer() = default;

void Renderer::setDefinition(const Definition *def)
{
    m_def = def;
    invalidateLayout();
}

void Renderer::invalidateLayout()
{
    m_layoutDirty = true;
    m_flowDirty = true;
    m_pagesDirty = true;
}

// The layout and its painter survive, since only the flow and the pages cut from it depend on
// rows.
void Renderer::invalidateRows()
{
    m_flowDirty = true;
    m_pagesDirty = true;
}

void Renderer::setPrintSettings(const PrintSettings &s)
{
    // Compared before m_print is overwritten. Of these settings only the zoom enters the layout.
    const bool zoomChanged = s.zoom != m_print.zoom;
    m_print = s;
    m_pagesDirty = true;
    if (zoomChanged)
        invalidateLayout();
}

void Renderer::setDropDownLookup(BandPainter::DropDownLookup f)
{
    // Kept as well as handed on, because ensureLayout() makes a new painter at each rebuild and
    // must give it the lookup again.
    m_dddw = std::move(f);
    if (m_painter)
        m_painter->setDropDownLookup(m_dddw);
}

void Renderer::ensureLayout()
{
    if (!m_layoutDirty)
        return;
    // Cleared before the build, so a call that comes back in while it runs returns at once.
    m_layoutDirty = false;
    if (m_def)
        m_layout.build(*m_def, m_ctx, m_print.zoom);
    else
        m_layout = Layout();
    // Replaces the painter, so a reference taken from painter() before a rebuild must not be used
    // after it.
    m_painter = std::make_unique<BandPainter>(m_layout, m_ctx);
    m_painter->setDropDownLookup(m_dddw);
    m_painter->setDefinition(m_def);
}

void Renderer::ensureFlow()
{
    // The layout comes first because the flow is built from it.
    ensureLayout();
    if (!m_flowDirty)
        return;
    m_flowDirty = false;
    if (m_def)
        m_flow.build(m_layout, m_ctx);
    else
        m_flow.clear();
}

const Layout &Renderer::layout()
{
    ensureLayout();
    return m_layout;
}

const Flow &Renderer::flow()
{
    ensureFlow();
    return m_flow;
}

BandPainter &Renderer::painter()
{
    ensureLayout();
    return *m_painter;
}

int Renderer::bodyHeight(int viewHeight)
{
    ensureLayout();
    return std::max(0, viewHeight - m_layout.header().height - m_layout.footer().height);
}

void Renderer::visibleRows(long long scrollY, int viewHeight, int &first, int &last)
{
    ensureFlow();
    first = last = 0;
    const int rows = m_flow.rowCount();
    if (rows <= 0)
        return;
    const long long bottom = scrollY + bodyHeight(viewHeight);
    int r = std::min(m_flow.rowAtY(scrollY), rows);
    // A row cut off at the top is passed over if the next one starts inside the body. With rows 20
    // high, scrollY 30 and a body of 60, row 2 starts at 20 and row 3 at 40, above the bottom at
    // 90, so first is 3.
    if (m_flow.rowTop(r) < scrollY && r < rows && m_flow.rowTop(r + 1) < bottom)
        ++r;
    first = r;
    const int dh = m_layout.detail().height;
    last = first;
    // The last row whose detail band ends inside the body.
    int lo = first, hi = rows;
    while (lo < hi) {
        // Rounding up keeps mid above lo, so the loop ends. In the same example row 4 ends at 80
        // and row 5 at 100, so last is 4.
        const int mid = lo + (hi - lo + 1) / 2;
        if (m_flow.rowTop(mid) + dh <= bottom)
            lo = mid;
        else
            hi = mid - 1;
    }
    last = std::max(first, lo);
}

void Renderer::paintScreen(QPainter &p, const ScreenView &v)
{
    ensureFlow();
    const QRect all(QPoint(0, 0), v.size);
    p.fillRect(all, rt::resolveColor(m_layout.color()).alpha() ? rt::resolveColor(m_layout.color()) : QColor(Qt::white));
    if (!m_def)
        return;
    PaintOptions opt = v.options;
    // Bands start at -scrollX and must still reach the right edge: a view 400 wide, scrolled by
    // 100, needs bands of 500.
    opt.bandWidth = std::max(opt.bandWidth, v.size.width() + v.scrollX);
    const int x0 = -v.scrollX;
    const int headerH = m_layout.header().height, footerH = m_layout.footer().height;
    const int bodyH = std::max(0, v.size.height() - headerH - footerH);
    int first = 0, last = 0;
    visibleRows(v.scrollY, v.size.height(), first, last);
    const int topRow = first > 0 ? first : (m_ctx.rowCount() > 0 ? 1 : 0);

    m_painter->paintBand(p, m_layout.background(), topRow, x0, 0, opt);

    p.save();
    p.setClipRect(QRect(0, headerH, v.size.width(), bodyH));
    m_flow.forEachIn(v.scrollY, v.scrollY + bodyH, [&](const FlowItem &it, long long top) {
        const LaidBand &band = m_layout.band(it.kind, it.level);
        // Item tops count from the start of the flow, and are narrowed to int only once scrollY is
        // off. Header 30, top 60 and scrollY 50 give y 40.
        m_painter->paintBand(p, band, it.row, x0, int(headerH + top - v.scrollY), opt);
    });
    p.restore();

    p.save();
    p.setClipRect(QRect(0, 0, v.size.width(), headerH));
    m_painter->paintBand(p, m_layout.header(), topRow, x0, 0, opt);
    p.restore();
    if (footerH > 0) {
        p.save();
        p.setClipRect(QRect(0, v.size.height() - footerH, v.size.width(), footerH));
        m_painter->paintBand(p, m_layout.footer(), topRow, x0, v.size.height() - footerH, opt);
        p.restore();
    }
    m_painter->paintBand(p, m_layout.foreground(), topRow, x0, 0, opt);
}

QSizeF Renderer::paperSize() const { return m_print.paperPixels(); }

QRect Renderer::contentRect() const
{
    const QSizeF paper = m_print.paperPixels();
    const QMarginsF m = m_print.marginPixels();
    QRectF r(QPointF(0, 0), paper);
    r = r.marginsRemoved(m);
    if (r.width() < 1)
        r.setWidth(1);
    if (r.height() < 1)
        r.setHeight(1);
    return r.toRect();
}

bool Renderer::pageHoldsARow() { return pageHoldsARow(m_print); }

bool Renderer::pageHoldsARow(const PrintSettings &settings)
{
    ensureLayout();
    Layout other;
    const Layout *layout = &m_layout;
    // Another zoom is measured on a temporary layout, so the cached one and its painter stay as
    // they are.
    if (m_def && settings.zoom != m_layout.zoom()) {
        other.build(*m_def, m_ctx, settings.zoom);
        layout = &other;
    }
    const QRect body = QRectF(QPointF(0, 0), settings.paperPixels()).marginsRemoved(settings.marginPixels()).toRect();
    // A page that goes on inside the groups repeats their headers above
    // its first detail or trailer; the summary stands alone.
    int headers = 0;
    int after = layout->detail().height;
    for (int l = 1; l <= layout->groupCount(); ++l) {
        headers += layout->groupHeader(l).height;
        after = std::max(after, layout->groupTrailer(l).height);
    }
    // Group headers of 10 and 15, a detail of 20 and a tallest trailer of 30 need 25 + 30 = 55, or
    // the summary's height if that is more.
    const int needed = std::max({1, headers + after, layout->summary().height});
    const int room = body.height() - layout->header().height - layout->footer().height;
    // Across, the list's first column (the leftmost visible column or
    // computed field of the detail band; its lines and frames span the
    // row) whole, from the left margin.
    int across = 1;
    int left = -1;
    for (int i : layout->detail().objects) {
        const LaidObject &o = layout->object(i);
        const bool field = o.kind == ObjKind::Column || o.kind == ObjKind::Compute;
        if (!field || !o.visible || o.rect.width() <= 0 || (left >= 0 && o.rect.left() >= left))
            continue;
        // Columns at 5 (100 wide) and 120 (80 wide) give across 105; the second is skipped because
        // it starts further right.
        left = o.rect.left();
        across = std::max(1, o.rect.left() + o.rect.width());
    }
    return body.width() >= across && room >= needed;
}

const Paginator &Renderer::pages()
{
    ensureFlow();
    if (m_pagesDirty) {
        m_pagesDirty = false;
        const int body = contentRect().height() - m_layout.header().height - m_layout.footer().height;
        m_pages.build(m_layout, m_flow, body);
    }
    return m_pages;
}

int Renderer::pageCount() { return pages().pageCount(); }

int Renderer::pageOfRow(int row) { return pages().pageOfRow(row); }

void Renderer::paintPage(QPainter &p, int index1, const PaintOptions &base)
{
    const Paginator &pg = pages();
    if (index1 < 1 || index1 > int(pg.pageCount()) || pg.isEmpty())
        return;
    const PageInfo &info = pg.page(index1);
    const int previous = m_paintingPage;
    // Set before any band paints, since page expressions read it, and put back at the end so that
    // a nested call leaves the outer page's number intact.
    m_paintingPage = index1;
    PaintOptions opt = base;
    opt.printing = true;
    const QRect content = contentRect();
    opt.bandWidth = std::max(opt.bandWidth, content.width());
    const int x0 = content.left(), y0 = content.top();
    const int headerH = m_layout.header().height, footerH = m_layout.footer().height;
    // A page with no first row of its own takes the row whose headers it repeats, or else the last
    // row of the flow.
    const int rowForBands = info.firstRow ? info.firstRow : (info.repeatRow ? info.repeatRow : m_flow.rowCount());

    p.save();
    p.setClipRect(content);
    const QColor bg = rt::resolveColor(m_layout.color());
    if (bg.alpha() > 0)
        p.fillRect(content, bg);
    m_painter->paintBand(p, m_layout.background(), rowForBands, x0, y0, opt);
    m_painter->paintBand(p, m_layout.header(), rowForBands, x0, y0, opt);
    pg.forEachItem(m_layout, m_flow, index1, [&](const FlowItem &it, int top) {
        m_painter->paintBand(p, m_layout.band(it.kind, it.level), it.row, x0, y0 + headerH + top, opt);
    });
    if (footerH > 0)
        m_painter->paintBand(p, m_layout.footer(), rowForBands, x0, y0 + content.height() - footerH, opt);
    m_painter->paintBand(p, m_layout.foreground(), rowForBands, x0, y0, opt);
    p.restore();
    m_paintingPage = previous;
}

} // namespace rt::dw::render
