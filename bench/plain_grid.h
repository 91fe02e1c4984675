#pragma once
// The baseline of painting a grid list: the rows a list shows, painted with
// plain QPainter calls (the header's texts, each cell's text in its place,
// font and alignment, a line under each row and beside each cell), the
// texts taken from the list beforehand, so that only the painting is timed.
// What a list's own painting does beyond that (formats, codes, expressions,
// selection, the current row, clipping, the scroll bar) is what its ratio to
// this baseline shows, and a busy machine slows both alike.

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/render/layout.h"
#include "runtime/dw/render/renderer.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <vector>

namespace bench {

class PlainGrid {
public:
    // The places, fonts and headers of the list's grid.
    explicit PlainGrid(rt::DataWindowControl &dw) : m_dw(dw)
    {
        const rt::dw::render::Layout &layout = dw.renderer().layout();
        m_headerHeight = layout.header().height;
        m_rowHeight = std::max(1, layout.detail().height);
        for (const rt::dw::render::GridCell &c : layout.gridCells()) {
            const rt::dw::render::LaidObject &o = layout.object(c.object);
            if (!o.visible || o.kind != rt::dw::render::ObjKind::Column)
                continue;
            Cell cell;
            cell.left = c.left;
            cell.right = c.right;
            cell.column = o.column;
            cell.font = o.font;
            cell.align = (o.alignment == 1 ? Qt::AlignRight : o.alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
            cell.header = c.header >= 0 ? layout.object(c.header).text : QString();
            cell.headerFont = c.header >= 0 ? layout.object(c.header).font : o.font;
            m_cells.push_back(cell);
        }
    }

    // Takes the texts of rows first..last (untimed).
    void take(long first, long last)
    {
        m_texts.clear();
        for (long r = first; r >= 1 && r <= last && r <= m_dw.rowCount(); ++r) {
            std::vector<QString> row;
            row.reserve(m_cells.size());
            for (const Cell &c : m_cells)
                row.push_back(m_dw.getItemString(r, c.column));
            m_texts.push_back(std::move(row));
        }
    }
    // The rows the list shows now.
    void takeShown() { take(m_dw.firstRowOnPage(), m_dw.lastRowOnPage()); }
    std::size_t rows() const { return m_texts.size(); }
    std::size_t cells() const { return m_cells.size(); }

    // Paints the taken rows into `into`.
    void paint(QImage &into) const
    {
        QPainter p(&into);
        p.fillRect(into.rect(), Qt::white);
        p.setPen(Qt::black);
        // the cells the image shows: the list's own painting leaves out the rest too
        std::size_t shown = 0;
        while (shown < m_cells.size() && m_cells[shown].left < into.width())
            ++shown;
        for (std::size_t i = 0; i < shown; ++i) {
            const Cell &c = m_cells[i];
            p.setFont(c.headerFont);
            p.drawText(QRect(c.left, 0, c.right - c.left, m_headerHeight), Qt::AlignCenter, c.header);
        }
        int y = m_headerHeight;
        const int right = shown == 0 ? 0 : m_cells[shown - 1].right;
        for (const std::vector<QString> &row : m_texts) {
            if (y >= into.height())
                break;
            for (std::size_t i = 0; i < shown; ++i) {
                const Cell &c = m_cells[i];
                p.setFont(c.font);
                p.drawText(QRect(c.left + 2, y, c.right - c.left - 4, m_rowHeight), c.align, row[i]);
                p.drawLine(c.right, y, c.right, y + m_rowHeight);
            }
            y += m_rowHeight;
            p.drawLine(0, y - 1, right, y - 1);
        }
    }

private:
    struct Cell {
        int left = 0, right = 0, column = 0;
        int align = 0;
        QFont font, headerFont;
        QString header;
    };
    rt::DataWindowControl &m_dw;
    int m_headerHeight = 0, m_rowHeight = 1;
    std::vector<Cell> m_cells;
    std::vector<std::vector<QString>> m_texts;
};

} // namespace bench
