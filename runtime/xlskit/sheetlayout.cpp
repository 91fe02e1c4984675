// Columns, band lines and borders of a worksheet from a DataWindow layout.
#include "runtime/xlskit/sheetlayout.h"

#include "runtime/xlskit/biff.h"
#include "runtime/xlskit/exportoptions.h"
#include "runtime/xlskit/workbook.h"

#include <algorithm>
#include <cstdlib>

namespace rt::xls {

using namespace dw::render;

namespace {

// Edges closer than this (DataWindow units) are one edge.
constexpr double kSnapUnits = 16;

// Reduces positions to the distinct edges, keeping the smallest of each group. Each value is
// compared with the last edge kept and not with its neighbour, so a chain of small gaps can't
// merge without limit: {10, 12, 13, 30} with a tolerance of 2 becomes {10, 13, 30}.
std::vector<int> cluster(std::vector<int> v, int tol)
{
    std::sort(v.begin(), v.end());
    std::vector<int> out;
    for (int x : v)
        if (out.empty() || x - out.back() > tol)
            out.push_back(x);
    return out;
}

// Index of the edge nearest to v.
int nearestEdge(const std::vector<int> &edges, int v)
{
    // On a tie the lower edge wins, because only a strictly smaller distance replaces it.
    int best = 0;
    for (int i = 1; i < int(edges.size()); ++i)
        if (std::abs(edges[size_t(i)] - v) < std::abs(edges[size_t(best)] - v))
            best = i;
    return best;
}

// The slot of a band in m_fixed, which build() sizes to these six. Group bands get -1 since they
// are kept per level in vectors of their own.
int indexOfBand(BandKind kind)
{
    switch (kind) {
    case BandKind::Header: return 0;
    case BandKind::Detail: return 1;
    case BandKind::Summary: return 2;
    case BandKind::Footer: return 3;
    case BandKind::Foreground: return 4;
    case BandKind::Background: return 5;
    default: return -1;
    }
}

bool drawsBorder(int border) { return border == 1 || border == 2 || border == 5 || border == 6; }

} // namespace

// Decides what takes part in the grid at all. An object hidden by default still counts when it has
// expressions, because they may show it in some rows and its column must exist by then. Bitmap
// computed fields and objects without an area get no cell.
bool SheetLayout::isCellObject(const LaidObject &o)
{
    if (o.kind != ObjKind::Text && o.kind != ObjKind::Column && o.kind != ObjKind::Compute)
        return false;
    if (o.kind == ObjKind::Compute && o.computeIsBitmap)
        return false;
    return (o.visible || o.hasExpressions()) && o.rect.width() > 0 && o.rect.height() > 0;
}

bool SheetLayout::bandExported(BandKind kind, const ExportOptions &opt)
{
    switch (kind) {
    case BandKind::Header: return opt.header;
    case BandKind::Detail: return opt.detail;
    case BandKind::Summary: return opt.summary;
    case BandKind::Footer: return opt.footer;
    case BandKind::GroupHeader: return opt.groupHeader;
    case BandKind::GroupTrailer: return opt.groupTrailer;
    case BandKind::Foreground: return opt.foreground;
    case BandKind::Background: return opt.background;
    }
    return false;
}

// The last column starting at or left of x. With edges {0, 100, 250}, 120 lies in column 1; an x
// left of the first edge falls into column 0.
int SheetLayout::columnOf(int x) const
{
    const int tol = 0;
    int c = 0;
    for (int i = 0; i < int(m_colEdges.size()); ++i)
        if (m_colEdges[size_t(i)] <= x + tol)
            c = i;
    return c;
}

// The last column starting strictly left of `right`, so an object ending exactly on an edge
// doesn't take the column beyond it: with edges {0, 100, 250}, 250 gives column 1. It gives -1
// when no edge qualifies, which callers raise to their first column.
int SheetLayout::lastColumnBefore(int right) const
{
    int n = 0;
    for (int e : m_colEdges)
        if (e < right)
            ++n;
    return n - 1;
}

// Works in two passes, since the bands share one set of columns: first the left edges of all
// exported bands are gathered and merged, then each band is laid on them. An excluded band adds no
// columns, and its template stays empty.
bool SheetLayout::build(const LayoutWalker &walker, const ExportOptions &options)
{
    const Layout &lay = walker.layout();
    const int tolX = std::max(2, lay.toPixelsX(kSnapUnits));

    std::vector<const LaidBand *> bands;
    auto consider = [&](const LaidBand &b) {
        if (bandExported(b.kind, options))
            bands.push_back(&b);
    };
    consider(lay.header());
    consider(lay.detail());
    consider(lay.summary());
    consider(lay.footer());
    consider(lay.foreground());
    consider(lay.background());
    for (int l = 1; l <= lay.groupCount(); ++l) {
        consider(lay.groupHeader(l));
        consider(lay.groupTrailer(l));
    }

    std::vector<int> lefts;
    m_right = 0;
    for (const LaidBand *b : bands)
        for (int i : b->objects) {
            const LaidObject &o = lay.object(i);
            if (!isCellObject(o))
                continue;
            lefts.push_back(o.rect.left());
            m_right = std::max(m_right, o.rect.left() + o.rect.width());
        }
    // Only left edges open columns. Right sides matter just for m_right, where the last column
    // ends.
    m_colEdges = cluster(lefts, tolX);
    // With no cell objects one column at 0 remains, so later code can count on at least one edge.
    if (m_colEdges.empty())
        m_colEdges.push_back(0);
    // Keeps the last column at least one pixel wide.
    m_right = std::max(m_right, m_colEdges.back() + 1);
    if (int(m_colEdges.size()) > kMaxColumns) {
        m_error = QStringLiteral("The DataWindow needs %1 columns; a worksheet holds %2").arg(m_colEdges.size()).arg(kMaxColumns);
        return false;
    }

    m_fixed.assign(6, BandTemplate());
    // Group levels count from 1, the vectors from 0, hence the level - 1 below.
    m_groupHeaders.assign(size_t(lay.groupCount()), BandTemplate());
    m_groupTrailers.assign(size_t(lay.groupCount()), BandTemplate());
    for (const LaidBand *b : bands) {
        BandTemplate *t = nullptr;
        if (b->kind == BandKind::GroupHeader)
            t = &m_groupHeaders[size_t(b->level - 1)];
        else if (b->kind == BandKind::GroupTrailer)
            t = &m_groupTrailers[size_t(b->level - 1)];
        else
            t = &m_fixed[size_t(indexOfBand(b->kind))];
        buildBand(walker, *b, *t);
    }
    return true;
}

// Turns one band into sheet lines: it finds the row edges, gives each object a range of cells,
// collects borders, then writes out the lines. It expects a fresh template, as build() assigns,
// because placed objects are appended to it.
void SheetLayout::buildBand(const LayoutWalker &walker, const LaidBand &band, BandTemplate &t) const
{
    const Layout &lay = walker.layout();
    const int tolY = std::max(2, lay.toPixelsY(kSnapUnits));
    const int tolX = std::max(2, lay.toPixelsX(kSnapUnits));

    std::vector<int> objs, tops;
    // An object may reach below its band, and the last line then grows to hold it.
    int bottom = band.height;
    for (int i : band.objects) {
        const LaidObject &o = lay.object(i);
        if (!isCellObject(o))
            continue;
        objs.push_back(i);
        tops.push_back(o.rect.top());
        bottom = std::max(bottom, o.rect.top() + o.rect.height());
    }
    // Placed from the top left, so that an object reaching over others
    // comes first and gives way to them.
    std::stable_sort(objs.begin(), objs.end(), [&](int a, int b) {
        const QRect &ra = lay.object(a).rect, &rb = lay.object(b).rect;
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    std::vector<int> rowEdges = cluster(tops, tolY);
    t.rows = int(rowEdges.size());
    t.used = t.rows > 0;
    // A band without cell objects gets no lines, even if it holds drawn lines or rectangles.
    if (!t.used)
        return;
    // A closing edge after the last line. It leaves rowEdges with one entry more than there are
    // lines, which the middles and heights below rely on; colEdges is closed by m_right in the
    // same way.
    rowEdges.push_back(std::max(bottom, rowEdges.back() + 1));
    const int cols = columnCount();
    std::vector<int> colEdges = m_colEdges;
    colEdges.push_back(m_right);

    auto rowOf = [&](int y) {
        int r = 0;
        for (int i = 0; i < t.rows; ++i)
            if (rowEdges[size_t(i)] <= y)
                r = i;
        return r;
    };
    auto lastRowBefore = [&](int y) {
        int n = 0;
        for (int i = 0; i < t.rows; ++i)
            if (rowEdges[size_t(i)] < y)
                ++n;
        return n - 1;
    };

    std::vector<int> owner(size_t(t.rows * cols), -1);      // placed index covering the cell
    std::vector<std::uint8_t> borders(size_t(t.rows * cols), 0);
    auto at = [&](int r, int c) { return size_t(r * cols + c); };

    t.rowPoints.assign(size_t(t.rows), 0);
    for (int i : objs) {
        const LaidObject &o = lay.object(i);
        PlacedObject p;
        p.object = i;
        // The tolerance is added at the start and taken off at the end, so that a slight overlap
        // doesn't claim a neighbouring cell. With column edges {0, 100, 250} and a tolerance of 4,
        // an object from 0 to 103 ends at 99 and stays in column 0. The max() keeps objects
        // narrower than the tolerance at one cell.
        p.row0 = rowOf(o.rect.top() + tolY);
        p.row1 = std::max(p.row0, lastRowBefore(o.rect.top() + o.rect.height() - tolY));
        p.col0 = columnOf(o.rect.left() + tolX);
        p.col1 = std::max(p.col0, lastColumnBefore(o.rect.left() + o.rect.width() - tolX));
        // An earlier object reaching over this one's place gives way to it:
        // it ends above (or left of) this one. Two objects at one place keep
        // the first.
        if (const int prev = owner[at(p.row0, p.col0)]; prev >= 0) {
            PlacedObject &q = t.placed[size_t(prev)];
            if (q.row0 == p.row0 && q.col0 == p.col0)
                continue;
            if (p.row0 > q.row0)
                q.row1 = p.row0 - 1;
            else
                q.col1 = p.col0 - 1;
            // Its old cells are released and the smaller range claimed again; stale entries would
            // block this object's place in the check below.
            for (int &cell : owner)
                if (cell == prev)
                    cell = -1;
            for (int r = q.row0; r <= q.row1; ++r)
                for (int c = q.col0; c <= q.col1; ++c)
                    owner[at(r, c)] = prev;
        }
        bool free = true;
        for (int r = p.row0; r <= p.row1 && free; ++r)
            for (int c = p.col0; c <= p.col1 && free; ++c)
                free = owner[at(r, c)] < 0;
        // The first cell is known to be free by now, so the object can always shrink to it. This
        // keeps the ranges from overlapping, so each cell has at most one owner.
        if (!free)
            p.row1 = p.row0, p.col1 = p.col0;
        const int index = int(t.placed.size());
        t.placed.push_back(p);
        for (int r = p.row0; r <= p.row1; ++r)
            for (int c = p.col0; c <= p.col1; ++c)
                owner[at(r, c)] = index;
        if (drawsBorder(o.border)) {
            for (int c = p.col0; c <= p.col1; ++c) {
                borders[at(p.row0, c)] |= Top;
                borders[at(p.row1, c)] |= Bottom;
            }
            for (int r = p.row0; r <= p.row1; ++r) {
                borders[at(r, p.col0)] |= Left;
                borders[at(r, p.col1)] |= Right;
            }
        }
        // The largest font among the objects starting in the line; it stays 0 where none does.
        t.rowPoints[size_t(p.row0)] = std::max(t.rowPoints[size_t(p.row0)], walker.font(o).points);
    }

    // Lines and rectangle sides become borders along the nearest edges.
    auto horizontal = [&](int y, int x1, int x2) {
        const int k = nearestEdge(rowEdges, y);
        for (int c = 0; c < cols; ++c) {
            // A column gets the border when its middle lies within the line's extent, give or take
            // the tolerance. For columns 0 to 100 and 100 to 250, a line from 0 to 120 covers the
            // middle at 50 but not the one at 175.
            const int mid = (colEdges[size_t(c)] + colEdges[size_t(c) + 1]) / 2;
            if (mid < std::min(x1, x2) - tolX || mid > std::max(x1, x2) + tolX)
                continue;
            // Both cells meeting at the edge are marked, the lower one's top and the upper one's
            // bottom. At the outermost edges only one of them exists.
            if (k < t.rows)
                borders[at(k, c)] |= Top;
            if (k > 0)
                borders[at(k - 1, c)] |= Bottom;
        }
    };
    auto vertical = [&](int x, int y1, int y2) {
        const int k = nearestEdge(colEdges, x);
        for (int r = 0; r < t.rows; ++r) {
            const int mid = (rowEdges[size_t(r)] + rowEdges[size_t(r) + 1]) / 2;
            if (mid < std::min(y1, y2) - tolY || mid > std::max(y1, y2) + tolY)
                continue;
            if (k < cols)
                borders[at(r, k)] |= Left;
            if (k > 0)
                borders[at(r, k - 1)] |= Right;
        }
    };
    for (int i : band.objects) {
        const LaidObject &o = lay.object(i);
        // The template serves every row of the band, so the fixed visibility decides here and not
        // a row's expression.
        if (!o.visible)
            continue;
        if (o.kind == ObjKind::Line) {
            const QLine &l = o.line;
            // Up to two pixels of slant still count as straight. A line slanting more in both
            // directions leaves no border.
            if (std::abs(l.y1() - l.y2()) <= 2)
                horizontal(l.y1(), l.x1(), l.x2());
            else if (std::abs(l.x1() - l.x2()) <= 2)
                vertical(l.x1(), l.y1(), l.y2());
        } else if (o.kind == ObjKind::Rectangle) {
            const QRect &r = o.rect;
            horizontal(r.top(), r.left(), r.left() + r.width());
            horizontal(r.top() + r.height(), r.left(), r.left() + r.width());
            vertical(r.left(), r.top(), r.top() + r.height());
            vertical(r.left() + r.width(), r.top(), r.top() + r.height());
        }
    }

    // Has to come last, as it reads the final owners and the borders of both passes.
    t.rowHeightUnits.resize(size_t(t.rows));
    t.lines.assign(size_t(t.rows), {});
    for (int r = 0; r < t.rows; ++r) {
        // The first line reaches up to the band's top, so that the lines
        // together are as high as the band.
        const int top = r == 0 ? std::min(0, rowEdges[0]) : rowEdges[size_t(r)];
        // With row edges {20, 60, 100} the heights are 60 and 40 pixels, together the full 100,
        // before they are converted to units and rounded.
        t.rowHeightUnits[size_t(r)] = int(walker.unitsY(rowEdges[size_t(r) + 1] - top) + 0.5);
        for (int c = 0; c < cols; ++c) {
            const int o = owner[at(r, c)];
            const bool topLeft = o >= 0 && t.placed[size_t(o)].row0 == r && t.placed[size_t(o)].col0 == c;
            // Only an object's top left cell carries its index. Other cells are listed with -1 if
            // they have a border and left out if not, so a line's entries run in rising column
            // order but may have gaps.
            if (topLeft)
                t.lines[size_t(r)].push_back({c, o, borders[at(r, c)]});
            else if (borders[at(r, c)])
                t.lines[size_t(r)].push_back({c, -1, borders[at(r, c)]});
        }
    }
}

// Needs build() first. Each column reaches to the next edge and the last to m_right: edges {0,
// 100, 250} with m_right at 300 give 100, 150 and 50 pixels, converted to units.
std::vector<double> SheetLayout::columnWidthsUnits(const LayoutWalker &walker) const
{
    std::vector<double> w;
    for (size_t c = 0; c < m_colEdges.size(); ++c) {
        const int right = c + 1 < m_colEdges.size() ? m_colEdges[c + 1] : m_right;
        w.push_back(walker.unitsX(right - m_colEdges[c]));
    }
    return w;
}

// Never fails: an unknown level, or a call before build(), gives the empty template. The level
// matters only for group bands. The reference points into this object, so a new build()
// invalidates it.
const BandTemplate &SheetLayout::band(BandKind kind, int level) const
{
    if (kind == BandKind::GroupHeader)
        return level >= 1 && level <= int(m_groupHeaders.size()) ? m_groupHeaders[size_t(level - 1)] : m_empty;
    if (kind == BandKind::GroupTrailer)
        return level >= 1 && level <= int(m_groupTrailers.size()) ? m_groupTrailers[size_t(level - 1)] : m_empty;
    const int i = indexOfBand(kind);
    return i >= 0 && i < int(m_fixed.size()) ? m_fixed[size_t(i)] : m_empty;
}

} // namespace rt::xls
