/*
 * Lays out the bands of a report as one vertical sequence and cuts it into pages. Flow::build()
 * records only the rows where a group key changes, with running sums of the band heights there,
 * and the position lookups bisect over them. A cursor of row and step walks the items without
 * storing them, and Paginator keeps a start and an end cursor per page to replay that slice later.
 * The flow holds the layout by address, so the layout must outlive it, and a changed layout needs
 * a new build.
 */
#include "runtime/dw/render/flow.h"

#include "runtime/dw/expr/context.h"

#include <algorithm>

namespace rt::dw::render {

void Flow::clear()
{
    m_layout = nullptr;
    m_rows = 0;
    m_levels = 0;
    m_detailH = 0;
    m_breaks.clear();
    m_prefix.assign(1, 0);
    m_breakHeight.clear();
    m_closingHeight = 0;
}

void Flow::build(const Layout &layout, const ExprContext &ctx)
{
    clear();
    m_layout = &layout;
    m_rows = std::max(0, ctx.rowCount());
    m_levels = layout.groupCount();
    m_detailH = layout.detail().height;

    if (m_levels > 0 && m_rows > 0) {
        // Row 1 opens every group, so it is a break at the outermost level without any comparison.
        m_breaks.push_back({1, 1});
        // Keys of the previous row, per level, compared with the next row's.
        auto keyDiffers = [&](int level, int a, int b) {
            // A level whose key has neither columns nor expressions never differs, so it breaks
            // only along with a level outside it.
            const Layout::GroupKey &k = layout.groupKey(level);
            for (int c : k.columns)
                if (compareValues(ctx.item(a, c), ctx.item(b, c)) != 0)
                    return true;
            for (const Expression &e : k.exprs)
                if (compareValues(e.evaluate(ctx, a), e.evaluate(ctx, b)) != 0)
                    return true;
            return false;
        };
        for (int r = 2; r <= m_rows; ++r) {
            // Levels are tried from the outermost in, and the first that differs is the one
            // stored: a break at level l also closes and reopens all levels inside it. One entry
            // per row at most keeps m_breaks strictly ascending by row, which the bisections rely
            // on.
            for (int l = 1; l <= m_levels; ++l) {
                if (keyDiffers(l, r - 1, r)) {
                    m_breaks.push_back({r, l});
                    break;
                }
            }
        }
        m_prefix.resize(m_breaks.size() + 1);
        m_breakHeight.resize(m_breaks.size());
        m_prefix[0] = 0;
        for (size_t i = 0; i < m_breaks.size(); ++i) {
            const Break &b = m_breaks[i];
            int h = 0;
            // With 3 levels, a break at level 2 before row 5 takes trailers 2 and 3 and headers 2
            // and 3. Row 1 has no group before it to close, so it takes headers only.
            for (int l = b.level; l <= m_levels; ++l) {
                if (b.row > 1)
                    h += layout.groupTrailer(l).height;
                h += layout.groupHeader(l).height;
            }
            m_breakHeight[i] = h;
            m_prefix[i + 1] = m_prefix[i] + h;
        }
    }
    m_closingHeight = layout.summary().height;
    if (m_rows > 0)
        for (int l = 1; l <= m_levels; ++l)
            m_closingHeight += layout.groupTrailer(l).height;
}

int Flow::breakIndexAtOrBefore(int row) const
{
    auto it = std::upper_bound(m_breaks.begin(), m_breaks.end(), row, [](int r, const Break &b) { return r < b.row; });
    return int(it - m_breaks.begin()) - 1;
}

long long Flow::extraBefore(int row) const
{
    // Finds the first break at or after the row; its index is also the number of breaks before the
    // row, which is what m_prefix is indexed by.
    auto it = std::lower_bound(m_breaks.begin(), m_breaks.end(), row, [](const Break &b, int r) { return b.row < r; });
    return m_prefix.empty() ? 0 : m_prefix[it - m_breaks.begin()];
}

int Flow::breakLevel(int row) const
{
    const int i = breakIndexAtOrBefore(row);
    return i >= 0 && m_breaks[i].row == row ? m_breaks[i].level : 0;
}

long long Flow::totalHeight() const
{
    return (long long)m_rows * m_detailH + (m_prefix.empty() ? 0 : m_prefix.back()) + m_closingHeight;
}

// The row's own break bands are not counted here, while rowTop() counts them; the two differ only
// on a row with a break.
long long Flow::blockTop(int row) const { return (long long)(row - 1) * m_detailH + extraBefore(row); }

long long Flow::rowTop(int row) const
{
    const int i = breakIndexAtOrBefore(row);
    return (long long)(row - 1) * m_detailH + (i >= 0 ? m_prefix[i + 1] : 0);
}

int Flow::rowAtY(long long y) const
{
    if (m_rows <= 0)
        return 1;
    // The search runs to m_rows + 1, which stands for the closing items. mid rounds up, so that lo
    // = mid always moves on: with lo 1 and hi 2, mid is 2. Block 1 is never tested, so a y above
    // the sequence gives row 1.
    int lo = 1, hi = m_rows + 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (blockTop(mid) <= y)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

int Flow::itemsInBlock(int row) const
{
    if (row > m_rows)
        return (m_rows > 0 ? m_levels : 0) + 1;
    const int level = breakLevel(row);
    if (level == 0)
        return 1;
    // With 3 levels and a break at level 2, n is 2: row 5 then has 2 trailers, 2 headers and its
    // detail, 5 items. Row 1 breaks at level 1 and has 3 headers and its detail, 4 items.
    const int n = m_levels - level + 1;
    return (row > 1 ? n : 0) + n + 1;
}

bool Flow::itemOf(int row, int step, FlowItem &item) const
{
    if (!m_layout || step < 0 || row < 1)
        return false;
    if (row > m_rows) {
        const int trailers = m_rows > 0 ? m_levels : 0;
        if (step < trailers) {
            const int l = m_levels - step;
            item = FlowItem{BandKind::GroupTrailer, l, m_rows, m_layout->groupTrailer(l).height};
            return true;
        }
        if (step == trailers) {
            item = FlowItem{BandKind::Summary, 0, m_rows, m_layout->summary().height};
            return true;
        }
        return false;
    }
    const int level = breakLevel(row);
    if (level > 0) {
        const int n = m_levels - level + 1;
        if (row > 1) {
            if (step < n) {
                // Trailers close from the innermost level outwards, and show the last row of the
                // group that ends, hence row - 1. Headers below open in the opposite order, with
                // the new row.
                const int l = m_levels - step;
                item = FlowItem{BandKind::GroupTrailer, l, row - 1, m_layout->groupTrailer(l).height};
                return true;
            }
            step -= n;
        }
        if (step < n) {
            const int l = level + step;
            item = FlowItem{BandKind::GroupHeader, l, row, m_layout->groupHeader(l).height};
            return true;
        }
        step -= n;
    }
    if (step == 0) {
        item = FlowItem{BandKind::Detail, 0, row, m_detailH};
        return true;
    }
    return false;
}

bool Flow::atEnd(const Cursor &c) const { return c.row > m_rows + 1 || (c.row == m_rows + 1 && c.step >= itemsInBlock(c.row)); }

bool Flow::next(Cursor &c, FlowItem &item) const
{
    if (atEnd(c))
        return false;
    if (!itemOf(c.row, c.step, item))
        return false;
    // After the summary this leaves the cursor at row m_rows + 2, step 0, which atEnd() accepts as
    // well.
    if (++c.step >= itemsInBlock(c.row)) {
        ++c.row;
        c.step = 0;
    }
    return true;
}

void Flow::forEachIn(long long y0, long long y1, const std::function<void(const FlowItem &, long long)> &fn) const
{
    if (!m_layout)
        return;
    // The walk starts at the top of the block holding y0, so items of that block that end above y0
    // are stepped over but not reported, nor are bands of no height.
    int row = rowAtY(std::max(0LL, y0));
    Cursor c{row, 0};
    long long y = blockTop(row);
    FlowItem it;
    while (y < y1 && next(c, it)) {
        if (y + it.height > y0 && it.height > 0)
            fn(it, y);
        y += it.height;
    }
}

namespace {

// The first header of a break whose levels include a group with newpage.
bool startsNewPage(const Layout &layout, const Flow &flow, const FlowItem &it)
{
    // Only the outermost header of a break qualifies; the headers nested in it would otherwise
    // each start a page of their own. Row 1 is left out because no group comes before it.
    if (it.kind != BandKind::GroupHeader || it.row <= 1 || it.level != flow.breakLevel(it.row))
        return false;
    for (int l = it.level; l <= layout.groupCount(); ++l)
        if (layout.groupKey(l).newPage)
            return true;
    return false;
}

} // namespace

void Paginator::build(const Layout &layout, const Flow &flow, int bodyHeight)
{
    m_pages.clear();
    m_lastSeen.clear();
    m_bodyHeight = std::max(1, bodyHeight);
    const int levels = layout.groupCount();
    Flow::Cursor c = flow.begin();
    bool first = true;
    for (;;) {
        PageInfo p;
        p.start = c;
        int y = 0;
        FlowItem it;
        if (!first && levels > 0 && flow.peek(c, it)) {
            // A page that opens with a header of level 3 repeats headers 1 and 2, since level 3 is
            // printed anyway. One that opens inside a group, at a trailer or a detail, repeats
            // them all; the summary repeats none. Their heights count against the body.
            switch (it.kind) {
            case BandKind::GroupHeader:
                p.repeatLevels = it.level - 1;
                break;
            case BandKind::GroupTrailer:
            case BandKind::Detail:
                p.repeatLevels = levels;
                break;
            default:
                break;
            }
            p.repeatRow = it.row;
            for (int l = 1; l <= p.repeatLevels; ++l)
                y += layout.groupHeader(l).height;
        }
        bool placed = false;
        while (flow.peek(c, it)) {
            // The first item is taken whatever its height, so a band taller than the body still
            // goes on a page and the loop moves forward.
            if (placed && y + it.height > m_bodyHeight)
                break;
            // A new value of a group printed on its own pages starts a page
            // (its first header, after the trailers of the group before).
            if (placed && startsNewPage(layout, flow, it))
                break;
            flow.next(c, it);
            placed = true;
            y += it.height;
            if (it.kind == BandKind::Detail) {
                if (!p.firstRow)
                    p.firstRow = it.row;
                p.lastRow = it.row;
            }
        }
        p.end = c;
        // A page without details repeats the number before it, which keeps the vector ascending
        // for pageOfRow(). Pages with rows 1-10, none, and 11-20 give 10, 10, 20: row 10 is found
        // on page 1, row 11 on page 3.
        m_lastSeen.push_back(p.lastRow ? p.lastRow : (m_lastSeen.empty() ? 0 : m_lastSeen.back()));
        m_pages.push_back(p);
        // A flow that was never built is not at its end but yields no item; without the test of
        // placed the loop would not finish.
        if (flow.atEnd(c) || !placed)
            break;
        first = false;
    }
}

int Paginator::pageOfRow(int row) const
{
    if (m_pages.empty() || row < 1)
        return 1;
    // The first page whose rows reach the row (pages without rows carry the
    // last row before them).
    auto it = std::lower_bound(m_lastSeen.begin(), m_lastSeen.end(), row);
    if (it == m_lastSeen.end())
        return int(m_pages.size());
    return int(it - m_lastSeen.begin()) + 1;
}

void Paginator::forEachItem(const Layout &layout, const Flow &flow, int index1,
                            const std::function<void(const FlowItem &, int)> &fn) const
{
    if (index1 < 1 || index1 > int(m_pages.size()))
        return;
    const PageInfo &p = m_pages[index1 - 1];
    int y = 0;
    for (int l = 1; l <= p.repeatLevels; ++l) {
        const FlowItem h{BandKind::GroupHeader, l, p.repeatRow, layout.groupHeader(l).height};
        fn(h, y);
        y += h.height;
    }
    Flow::Cursor c = p.start;
    FlowItem it;
    while (c != p.end && flow.next(c, it)) {
        fn(it, y);
        y += it.height;
    }
}

} // namespace rt::dw::render
