#pragma once
// The vertical sequence of bands a DataWindow shows below its header: group
// headers at breaks, one detail band per row, group trailers, the summary.
// Only the group breaks are stored (none without groups), so positions,
// lookups and walks cost the same for 100,000 rows as for ten.
//
// The paginator cuts the same sequence into printed pages: the header on
// every page, group headers again at the top of a page that continues a
// group, the footer at the bottom, the summary after the last row. It keeps
// one small record per page.

#include "runtime/dw/render/layout.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace rt::dw::render {

struct FlowItem {
    BandKind kind = BandKind::Detail;
    int level = 0;      // group level of group bands
    int row = 0;        // the row the band shows (the group's row, the last row for the summary)
    int height = 0;     // pixels
};

class Flow {
public:
    // Where a walk stands: before the items of row `row`'s block (its break
    // bands, then its detail), or in the items after the last row.
    struct Cursor {
        int row = 1;          // 1..rowCount+1 (rowCount+1: the closing items)
        int step = 0;         // index of the next item within the block
        bool operator==(const Cursor &o) const { return row == o.row && step == o.step; }
        bool operator!=(const Cursor &o) const { return !(*this == o); }
    };

    // Finds the group breaks of the rows (none without groups).
    void build(const Layout &layout, const ExprContext &ctx);
    void clear();

    int rowCount() const { return m_rows; }
    // Height of the whole sequence, in pixels.
    long long totalHeight() const;
    // Top of row's detail band within the sequence.
    long long rowTop(int row) const;
    // The block (break bands + detail) of the row holding y; rowCount + 1
    // for the closing items; 1 when empty.
    int rowAtY(long long y) const;
    // Top of a row's block (its break bands come first).
    long long blockTop(int row) const;
    // The level of the break before row (0 when none).
    int breakLevel(int row) const;

    Cursor begin() const { return Cursor{m_rows > 0 ? 1 : m_rows + 1, 0}; }
    // The cursor standing at row's detail band.
    Cursor detailCursor(int row) const { return Cursor{row, itemsInBlock(row) - 1}; }
    static bool before(const Cursor &a, const Cursor &b) { return a.row < b.row || (a.row == b.row && a.step < b.step); }
    Cursor cursorAtRow(int row) const { return Cursor{row, 0}; }
    // Next item at the cursor; false at the end.
    bool next(Cursor &c, FlowItem &item) const;
    bool atEnd(const Cursor &c) const;
    // The item the cursor would give next, without moving.
    bool peek(Cursor c, FlowItem &item) const { return next(c, item); }

    // Calls fn for each item overlapping [y0, y1) with its top.
    void forEachIn(long long y0, long long y1, const std::function<void(const FlowItem &, long long top)> &fn) const;

private:
    struct Break {
        int row;
        int level;
    };
    int itemsInBlock(int row) const;
    bool itemOf(int row, int step, FlowItem &item) const;
    int breakIndexAtOrBefore(int row) const;   // last break with row <= row, -1 when none
    long long extraBefore(int row) const;      // break bands of all rows < row

    const Layout *m_layout = nullptr;
    int m_rows = 0;
    int m_levels = 0;
    int m_detailH = 0;
    std::vector<Break> m_breaks;
    std::vector<long long> m_prefix;   // m_prefix[i]: heights of the first i breaks' bands
    std::vector<int> m_breakHeight;
    int m_closingHeight = 0;           // trailers after the last row and the summary
};

// One printed page: where its items start and which rows it shows.
struct PageInfo {
    Flow::Cursor start;
    Flow::Cursor end;
    int firstRow = 0;   // rows whose detail band is on the page; 0 when none
    int lastRow = 0;
    int repeatLevels = 0;   // group headers 1..repeatLevels repeated at the top
    int repeatRow = 0;      // the row they show
};

class Paginator {
public:
    // Cuts the flow into pages of `bodyHeight` pixels below the header and
    // above the footer (at least one item per page).
    void build(const Layout &layout, const Flow &flow, int bodyHeight);
    void clear() { m_pages.clear(); m_lastSeen.clear(); }
    bool isEmpty() const { return m_pages.empty(); }
    int pageCount() const { return std::max(1, int(m_pages.size())); }
    const PageInfo &page(int index1) const { return m_pages[index1 - 1]; }
    // The page (1-based index) on which row's detail band is printed.
    int pageOfRow(int row) const;
    int bodyHeight() const { return m_bodyHeight; }
    // Calls fn for each item of page `index1` with its top within the body
    // (repeated group headers first).
    void forEachItem(const Layout &layout, const Flow &flow, int index1,
                     const std::function<void(const FlowItem &, int top)> &fn) const;

private:
    std::vector<PageInfo> m_pages;
    std::vector<int> m_lastSeen;   // per page: its last row, or the last row before it
    int m_bodyHeight = 0;
};

} // namespace rt::dw::render
