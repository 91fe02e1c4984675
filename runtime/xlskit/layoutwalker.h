#pragma once
// A DataWindow as it is laid out, walked band by band for an export: the
// header, then for each row its group headers at breaks, its detail band
// and the group trailers that close, then the summary and the footer. It
// answers, per band, the objects with their kind, geometry, visibility,
// font and alignment, and per row the text an object shows or the value
// behind it. The layout is taken at 100 % zoom, whatever the view shows.

#include "runtime/dw/render/flow.h"
#include "runtime/dw/render/layout.h"
#include "runtime/dw/render/painter.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace rt {

class DWBase;

class LayoutWalker {
public:
    using BandKind = dw::render::BandKind;
    using LaidObject = dw::render::LaidObject;
    using LaidBand = dw::render::LaidBand;

    struct Step {
        BandKind kind = BandKind::Header;
        int level = 0;   // group level of group bands
        int row = 0;     // the row the band shows (header: the first row, or 0 without rows)
    };

    // The face, size and weight an object is written in, as its definition
    // names them (not the installed font the screen maps the face to).
    struct FontSpec {
        QString face;
        double points = 9;
        bool bold = false;
        bool italic = false;
        bool underline = false;
    };

    explicit LayoutWalker(DWBase &dw);
    ~LayoutWalker();
    LayoutWalker(const LayoutWalker &) = delete;
    LayoutWalker &operator=(const LayoutWalker &) = delete;

    bool isValid() const { return m_valid; }
    const dw::render::Layout &layout() const { return m_layout; }
    long rowCount() const;

    // The steps, in order. Background and foreground objects come first,
    // once, when those layers hold any.
    void start();
    bool next(Step &step);

    // Per object and row.
    bool visible(const LaidObject &o, int row) const;
    QString text(const LaidObject &o, int row) const;       // what the object shows
    QVariant value(const LaidObject &o, int row) const;     // the value behind a column or computed field
    // The same, read in place where the rows keep it, else made in `made`.
    const QVariant &value(const LaidObject &o, int row, QVariant &made) const;
    QString format(const LaidObject &o, int row) const;     // its display format
    FontSpec font(const LaidObject &o) const;
    // The colours an object shows in a row, as 0xRRGGBB: its text, and the
    // background behind it (its own when opaque, else its band's, else the
    // DataWindow's); -1 for a transparent text colour or a white background,
    // which is the sheet's own.
    struct Colors {
        int text = -1;
        int fill = -1;
    };
    Colors colors(const LaidObject &o, int row) const;
    // The value type of a column object's column.
    bool columnIsNumeric(const LaidObject &o) const;
    // Layout pixels back to DataWindow units.
    double unitsX(int px) const { return m_layout.toUnitsX(px); }
    double unitsY(int px) const { return m_layout.toUnitsY(px); }

private:
    DWBase &m_dw;
    bool m_valid = false;
    dw::render::Layout m_layout;
    dw::render::Flow m_flow;
    std::unique_ptr<dw::render::BandPainter> m_painter;
    int m_phase = 0;
    dw::render::Flow::Cursor m_cursor;
};

} // namespace rt
