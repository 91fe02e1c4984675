#pragma once
// How a DataWindow's layout becomes worksheet cells. Every left edge of an
// exported object starts a column (edges a few pixels apart count as one);
// within a band every top edge starts a row. An object takes the cell at its
// top-left and, when it reaches past the next edges, the cells it spans
// (merged). Lines become the borders of the cells along them, and an
// object's box border the borders of its cells.

#include "runtime/xlskit/layoutwalker.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace rt::xls {

struct ExportOptions;

struct PlacedObject {
    int object = -1;        // index in the layout
    int row0 = 0, col0 = 0; // top-left cell within the band
    int row1 = 0, col1 = 0; // bottom-right cell (inclusive)
};

// One cell of a band's line: an object's value cell, or a blank that
// carries borders.
struct TemplateCell {
    int col = 0;
    int placed = -1;          // index in BandTemplate::placed; -1 for a blank
    std::uint8_t borders = 0; // Side bits of this cell
};

struct BandTemplate {
    bool used = false;        // exported and holding cells
    int rows = 0;
    std::vector<int> rowHeightUnits;        // per line of the band
    std::vector<double> rowPoints;          // largest font per line
    std::vector<PlacedObject> placed;
    std::vector<std::vector<TemplateCell>> lines;   // per line, left to right
};

class SheetLayout {
public:
    // Builds columns and band templates; false with error() when the
    // layout cannot be a worksheet (more than 256 columns).
    bool build(const LayoutWalker &walker, const ExportOptions &options);
    QString error() const { return m_error; }

    int columnCount() const { return int(m_colEdges.size()); }
    // Column widths in DataWindow units.
    std::vector<double> columnWidthsUnits(const LayoutWalker &walker) const;
    const BandTemplate &band(LayoutWalker::BandKind kind, int level) const;

    // Which objects become cells (texts, columns, computed fields).
    static bool isCellObject(const dw::render::LaidObject &o);
    static bool bandExported(LayoutWalker::BandKind kind, const ExportOptions &options);

private:
    void buildBand(const LayoutWalker &walker, const dw::render::LaidBand &band, BandTemplate &t) const;
    int columnOf(int x) const;
    int lastColumnBefore(int x) const;

    QString m_error;
    std::vector<int> m_colEdges;   // left edges, pixels
    int m_right = 0;               // right edge of the last column
    // Templates: header, detail, summary, footer, foreground, background,
    // then group headers and trailers by level.
    std::vector<BandTemplate> m_fixed;
    std::vector<BandTemplate> m_groupHeaders, m_groupTrailers;
    BandTemplate m_empty;
};

} // namespace rt::xls
