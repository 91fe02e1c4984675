/*
 * Paints one graph in a single pass over a short-lived drawing object. Background, title and
 * legend come first, and title and legend each cut their share from the free area; what is left
 * goes to the pie or to the graphs with axes. For the latter, the value range, tick step, plot
 * rectangle and depth are worked out first and stored, because the position helpers read them.
 * Then the frame is drawn and the data painted over it. Nothing is kept between calls, and the
 * caller gets its painter state back unchanged.
 */
#include "runtime/ui/graph/graphpainter.h"

#include "runtime/ui/color.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace rt::graph {

namespace {

enum class Family { Area, Bar, Line, Pie, Scatter };

struct Style {
    Family family = Family::Bar;
    bool horizontal = false;   // bars run across, categories down
    bool stacked = false;
    bool depth = false;        // the whole graph has depth
    bool solid = false;        // every bar is a solid block
};

// A number that matches no enumerator leaves the defaults, so it is drawn as flat side-by-side
// columns, just like ColGraph. The flat area graph stacks its series, while Area3D gives each
// series its own depth row instead.
Style styleOf(int type)
{
    Style s;
    switch (GraphType(type)) {
    case GraphType::AreaGraph: s.family = Family::Area; s.stacked = true; break;
    case GraphType::Area3D: s.family = Family::Area; s.depth = true; break;
    case GraphType::BarGraph: s.horizontal = true; break;
    case GraphType::Bar3DGraph: s.horizontal = true; s.depth = true; break;
    case GraphType::Bar3DObjGraph: s.horizontal = true; s.solid = true; break;
    case GraphType::BarStackGraph: s.horizontal = true; s.stacked = true; break;
    case GraphType::BarStack3DObjGraph: s.horizontal = true; s.stacked = true; s.solid = true; break;
    case GraphType::ColGraph: break;
    case GraphType::Col3DGraph: s.depth = true; break;
    case GraphType::Col3DObjGraph: s.solid = true; break;
    case GraphType::ColStackGraph: s.stacked = true; break;
    case GraphType::ColStack3DObjGraph: s.stacked = true; s.solid = true; break;
    case GraphType::LineGraph: s.family = Family::Line; break;
    case GraphType::Line3D: s.family = Family::Line; s.depth = true; break;
    case GraphType::PieGraph: s.family = Family::Pie; break;
    case GraphType::Pie3D: s.family = Family::Pie; s.depth = true; break;
    case GraphType::ScatterGraph: s.family = Family::Scatter; break;
    }
    return s;
}

// A colour that resolves to fully transparent becomes white here, so texts, fills and outlines
// still paint. The graph background does not go through this function, since there transparent has
// to mean unpainted.
QColor paintColor(long c)
{
    QColor q = rt::resolveColor(c);
    if (q.alpha() == 0)
        q = QColor(255, 255, 255);
    return q;
}

// A shade of a colour toward white (t = 0 the colour itself).
QColor towardWhite(const QColor &c, double t)
{
    return QColor(int(c.red() + (255 - c.red()) * t), int(c.green() + (255 - c.green()) * t),
                  int(c.blue() + (255 - c.blue()) * t));
}
QColor shadeTop(const QColor &c) { return towardWhite(c, 0.35); }
QColor shadeSide(const QColor &c) { return c.darker(150); }

// Round numbers for an axis: 1, 2 or 5 times a power of ten.
double niceStep(double span, int ticks)
{
    if (span <= 0)
        return 1;
    // The raw step is split into a power of ten and a factor from 1 up to 10, and the factor is
    // rounded up to 1, 2, 5 or 10. A span of 120 with 5 ticks gives raw 24, power 10, factor 2.4,
    // so the step is 50. Rounding up keeps the number of steps over the span within the wanted
    // ticks.
    const double raw = span / std::max(1, ticks);
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / mag;
    return (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * mag;
}

QString numberText(double v)
{
    // Tick values come from repeated addition, so zero may arrive as a tiny remainder; it is
    // snapped to 0. Eight significant digits hide the same rounding elsewhere, so
    // 0.30000000000000004 prints as 0.3.
    if (std::fabs(v) < 1e-9)
        v = 0;
    return QString::number(v, 'g', 8);
}

// Holds references to the painter and the graph data, so both must outlive it. paint() is the
// entry; the methods from vpos() to scatter() work only after axes() has set the plot rectangle
// and ranges.
class Drawer {
public:
    Drawer(QPainter &p, const GraphData &g, const QFont &font) : p(p), g(g), font(font), fm(font)
    {
        text = paintColor(g.textColor);
        style = styleOf(g.type);
        nCat = int(g.categories.size());
        // Series may hold more values than there are category names; the longest one decides the
        // number of slots, and category() numbers the unnamed ones.
        for (const Series &s : g.series)
            nCat = std::max(nCat, int(s.values.size()));
        nSer = int(g.series.size());
    }

    void paint(const QRect &rect)
    {
        const QColor back = rt::resolveColor(g.backColor);
        if (back.alpha() > 0)
            p.fillRect(rect, back);
        QRect area = rect.adjusted(6, 4, -6, -4);
        p.setFont(font);
        if (!g.title.isEmpty()) {
            QFont tf = font;
            tf.setBold(true);
            // Qt accepts only pixel sizes above zero, hence the lower bound of 1. A 12 pixel font
            // gives a 15 pixel title.
            tf.setPixelSize(std::max(1, int(std::lround(fontPixels() * 1.25))));
            p.setFont(tf);
            const int h = QFontMetrics(tf).height();
            p.setPen(text);
            p.drawText(QRect(area.left(), area.top(), area.width(), h), Qt::AlignCenter, g.title);
            area.setTop(area.top() + h + 4);
            p.setFont(font);
        }
        // The legend answers its left edge, and the graph ends 8 pixels before it. It has to be
        // drawn before pie() or axes(), which size themselves from the area that remains.
        if (g.legend && nSer > 0)
            area.setRight(legend(area) - 8);
        // Too little room drops only the graph itself; background, title and legend are already
        // painted.
        if (area.width() < 20 || area.height() < 20)
            return;
        if (style.family == Family::Pie)
            pie(area);
        else
            axes(area);
    }

private:
    // QFont answers -1 as pixel size when it was set in points; the line height then stands in for
    // it.
    double fontPixels() const { return font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height(); }
    QColor fore(int s) const { return paintColor(g.seriesColor(s, ColorType::Foreground)); }
    QColor outline(int s) const { return paintColor(g.seriesColor(s, ColorType::Background)); }
    double value(int s, int c) const
    {
        // A series shorter than the category count reads as 0 for the rest, so callers may loop to
        // nCat for each series.
        const auto &v = g.series[size_t(s)].values;
        return c < int(v.size()) ? v[size_t(c)] : 0.0;
    }
    QString category(int c) const { return c < g.categories.size() ? g.categories[c] : QString::number(c + 1); }

    // The legend at the right, centred down; answers its left edge.
    int legend(const QRect &area)
    {
        const int box = std::max(8, fm.ascent() - 2);
        int w = 0;
        for (const Series &s : g.series)
            w = std::max(w, fm.horizontalAdvance(s.name));
        w += box + 6;
        const int line = fm.height() + 2;
        const int left = area.right() - w;
        // A legend taller than the area starts at the top and runs out at the bottom instead of
        // moving up into the title.
        int y = area.top() + std::max(0, (area.height() - line * nSer) / 2);
        for (int s = 0; s < nSer; ++s) {
            const QRect sw(left, y + (line - box) / 2, box, box);
            p.setPen(QPen(outline(s), 1));
            p.setBrush(fore(s));
            // With a one pixel pen drawRect covers one pixel more than the rectangle in both
            // directions, so the swatch is shrunk to stay box pixels wide.
            p.drawRect(sw.adjusted(0, 0, -1, -1));
            p.setPen(text);
            p.drawText(QRect(left + box + 6, y, w - box - 6, line), Qt::AlignLeft | Qt::AlignVCenter,
                       g.series[size_t(s)].name);
            y += line;
        }
        p.setBrush(Qt::NoBrush);
        return left;
    }

    // ---- graphs with axes -------------------------------------------------
    void axes(QRect area)
    {
        // The value range, 0 always included.
        double lo = 0, hi = 0;
        // Stacked series add up positives and negatives apart, because bars pile away from zero on
        // both sides. Values 3, -2 and 4 in one category give a range of -2 to 7. Unstacked series
        // leave both sums at 0 and compare single values.
        for (int c = 0; c < nCat; ++c) {
            double pos = 0, neg = 0;
            for (int s = 0; s < nSer; ++s) {
                const double v = value(s, c);
                if (style.stacked) {
                    (v >= 0 ? pos : neg) += v;
                } else {
                    hi = std::max(hi, v);
                    lo = std::min(lo, v);
                }
            }
            hi = std::max(hi, pos);
            lo = std::min(lo, neg);
        }
        // Without data, or with zeros only, the range is opened to 0..1 so that vpos() has
        // something to divide by.
        if (hi - lo <= 0)
            hi = lo + 1;
        // Both ends are widened to whole steps. For -2 to 7 the step is 2 and the axis runs from
        // -2 to 8, with a tick at 0 because each tick is a multiple of the step.
        step = niceStep(hi - lo, 5);
        vmin = std::floor(lo / step) * step;
        vmax = std::ceil(hi / step) * step;
        if (vmax - vmin <= 0)
            vmax = vmin + step;

        // Scatter graphs put numeric categories on a numeric axis.
        numericX = style.family == Family::Scatter && nCat > 0;
        // A single name that does not read as a number sends the whole graph back to evenly spaced
        // slots. Unnamed categories count as numeric, since category() answers their position.
        if (numericX) {
            xmin = 0, xmax = 0;
            bool first = true;
            for (int c = 0; c < nCat; ++c) {
                bool ok = false;
                double x = category(c).toDouble(&ok);
                if (!ok) {
                    numericX = false;
                    break;
                }
                xmin = first ? x : std::min(xmin, x);
                xmax = first ? x : std::max(xmax, x);
                first = false;
            }
            if (numericX) {
                // The axis is rounded outward like the value axis: categories 12, 30 and 47 span
                // 35, which gives a step of 10 and an axis from 10 to 50.
                xstep = niceStep(std::max(1e-9, xmax - xmin), 5);
                xmin = std::floor(xmin / xstep) * xstep;
                xmax = std::ceil(xmax / xstep) * xstep;
                if (xmax - xmin <= 0)
                    xmax = xmin + xstep;
            }
        }

        // Room for tick labels and axis labels.
        const int lh = fm.height();
        QStringList valueTicks;
        // The extra half step keeps the last tick when the additions end slightly above vmax.
        // frame() repeats this loop exactly and picks the texts by index, so the two must be
        // changed together.
        for (double v = vmin; v <= vmax + step / 2; v += step)
            valueTicks << numberText(v);
        int valueTickW = 0;
        for (const QString &t : valueTicks)
            valueTickW = std::max(valueTickW, fm.horizontalAdvance(t));
        int catTickW = 0;
        for (int c = 0; c < nCat; ++c)
            catTickW = std::max(catTickW, fm.horizontalAdvance(category(c)));

        const bool vertical = !style.horizontal;
        // The left margin holds the values for upright graphs and the category names for bars that
        // run across; the label choices below swap in the same way.
        int left = (vertical ? valueTickW : catTickW) + 6;
        int bottom = lh + 4;
        if (!(vertical ? g.valueLabel : g.categoryLabel).isEmpty())
            left += lh + 2;
        if (!(vertical ? g.categoryLabel : g.valueLabel).isEmpty())
            bottom += lh + 2;
        // The top keeps half a text line free because the highest tick label is centred on its
        // line; the right keeps two digits' width for labels centred near the edge.
        plot = QRect(area.left() + left, area.top() + lh / 2, area.width() - left - fm.horizontalAdvance(QStringLiteral("00")),
                     area.height() - bottom - lh / 2);
        depth = 0;
        if (style.depth) {
            // Bars share a single depth row, while lines and areas get a row per series. For a 400
            // by 300 plot with 4 line series, the depth is first 300 / 8 = 37, each row gets 9,
            // and the total becomes 36. The minimum of 3 per row can push the total past 40 when
            // there are many series.
            const int perSeries = style.family == Family::Bar ? 1 : std::max(1, nSer);
            depth = std::clamp(std::min(plot.width(), plot.height()) / (style.family == Family::Bar ? 10 : 8), 4, 40);
            seriesDepth = style.family == Family::Bar ? depth : std::max(3, depth / perSeries);
            depth = seriesDepth * perSeries;
            // The plot rectangle is the front plane. The back wall lies depth pixels up and to the
            // right, so that much is cut from those two sides.
            plot.setRight(plot.right() - depth);
            plot.setTop(plot.top() + depth);
        }
        if (plot.width() < 10 || plot.height() < 10)
            return;

        // The frame comes before the data so that bars, lines and areas cover the grid lines.
        frame(valueTicks);
        // Axis labels.
        p.setPen(text);
        const QString leftLabel = vertical ? g.valueLabel : g.categoryLabel;
        const QString bottomLabel = vertical ? g.categoryLabel : g.valueLabel;
        if (!leftLabel.isEmpty()) {
            p.save();
            // After the quarter turn the text runs upward, and the box from -lh to 0 lands on the
            // text line directly right of the area's left edge.
            p.translate(area.left() + lh, plot.center().y());
            p.rotate(-90);
            p.drawText(QRect(-plot.height() / 2, -lh, plot.height(), lh), Qt::AlignCenter, leftLabel);
            p.restore();
        }
        if (!bottomLabel.isEmpty())
            p.drawText(QRect(plot.left(), area.bottom() - lh, plot.width(), lh), Qt::AlignCenter, bottomLabel);

        // Without series or categories the empty axes stay visible. The drawing methods rely on
        // this exit: areas(), for one, reads the last point of a line.
        if (nSer == 0 || nCat == 0)
            return;
        switch (style.family) {
        case Family::Bar: bars(); break;
        case Family::Line: lines(); break;
        case Family::Area: areas(); break;
        case Family::Scatter: scatter(); break;
        case Family::Pie: break;
        }
    }

    // Value to a position along the value axis (pixels).
    double vpos(double v) const
    {
        // Painter y grows downward, so upright graphs subtract. With top 20 and height 200, vmin
        // falls on 220 and vmax on 19. axes() makes vmax greater than vmin before this is used.
        const double t = (v - vmin) / (vmax - vmin);
        return style.horizontal ? plot.left() + t * plot.width() : plot.bottom() + 1 - t * (plot.height() + 1);
    }
    // The extent of one category slot along the category axis.
    double slot() const { return (style.horizontal ? plot.height() + 1 : plot.width() + 1) / double(std::max(1, nCat)); }
    // Slot c begins at cstart() + slot() * c. With 4 slots of 50 pixels, category 2 is centred 125
    // pixels from the start.
    double cstart() const { return style.horizontal ? plot.top() : plot.left(); }
    // Centre of category c along its axis.
    double ccentre(int c) const { return cstart() + slot() * (c + 0.5); }
    QPointF point(double along, double v) const
    {
        // Callers think in category position and value; only here are the two swapped for bars
        // that run across.
        return style.horizontal ? QPointF(vpos(v), along) : QPointF(along, vpos(v));
    }

    // Axes, ticks, grid lines and category names (with the back wall and
    // floor of a graph with depth).
    void frame(const QStringList &valueTicks)
    {
        // Depth goes up and to the right. Grid lines are drawn on the back wall with this shift,
        // short slanted lines join them to the front edge, and the tick texts stay at the front.
        const QPointF off(depth, -depth);
        QPen axisPen(text, 1);
        QPen gridPen(text, 1, Qt::DotLine);
        p.setBrush(Qt::NoBrush);
        int i = 0;
        for (double v = vmin; v <= vmax + step / 2; v += step, ++i) {
            const double at = vpos(v);
            p.setPen(gridPen);
            if (style.horizontal) {
                p.drawLine(QPointF(at + depth, plot.top() - depth), QPointF(at + depth, plot.bottom() - depth));
                if (depth > 0)
                    p.drawLine(QPointF(at, plot.bottom()), QPointF(at + depth, plot.bottom() - depth));
                p.setPen(text);
                p.drawText(QRectF(at - 40, plot.bottom() + 3, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                           valueTicks.value(i));
            } else {
                p.drawLine(QPointF(plot.left() + depth, at - depth), QPointF(plot.right() + depth, at - depth));
                if (depth > 0)
                    p.drawLine(QPointF(plot.left(), at), QPointF(plot.left() + depth, at - depth));
                p.setPen(text);
                // The wide right-aligned box ends 4 pixels left of the plot, so texts of differing
                // length line up without being measured.
                p.drawText(QRectF(plot.left() - 400 - 4, at - fm.height() / 2.0, 400, fm.height()),
                           Qt::AlignRight | Qt::AlignVCenter, valueTicks.value(i));
            }
        }
        p.setPen(axisPen);
        if (depth > 0) {
            // Back wall and floor.
            const QRectF back = QRectF(plot).translated(off);
            p.drawRect(back);
            p.drawLine(QPointF(plot.bottomLeft()), QPointF(plot.bottomLeft()) + off);
            p.drawLine(QPointF(plot.bottomRight()), QPointF(plot.bottomRight()) + off);
            p.drawLine(QPointF(plot.topLeft()), QPointF(plot.topLeft()) + off);
        }
        p.drawLine(plot.bottomLeft(), plot.bottomRight());
        p.drawLine(plot.bottomLeft(), plot.topLeft());
        // Category names.
        p.setPen(text);
        // Numeric scatter axes show their round steps instead of the category names, hence the
        // early return.
        if (numericX) {
            for (double x = xmin; x <= xmax + xstep / 2; x += xstep) {
                const double at = xposNumeric(x);
                p.drawText(QRectF(at - 40, plot.bottom() + 3, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                           numberText(x));
            }
            return;
        }
        // For bars that run across, category 0 is at the top, because cstart() is then the top of
        // the plot.
        for (int c = 0; c < nCat; ++c) {
            const double at = ccentre(c);
            if (style.horizontal)
                p.drawText(QRectF(plot.left() - 400 - 4, at - fm.height() / 2.0, 400, fm.height()),
                           Qt::AlignRight | Qt::AlignVCenter, category(c));
            else
                p.drawText(QRectF(at - slot() / 2, plot.bottom() + 3, slot(), fm.height()),
                           Qt::AlignHCenter | Qt::AlignTop, category(c));
        }
    }

    // A bar from value a to b across [along, along + width) of the category
    // axis, with a block of depth d (0: flat).
    void bar(double along, double width, double a, double b, int s, double d)
    {
        const QPointF p0 = point(along, a), p1 = point(along + width, b);
        // A negative value or the downward y axis can put the second corner left of or above the
        // first. The side faces need the true top and right edges, so the rectangle is normalized.
        const QRectF front = QRectF(p0, p1).normalized();
        const QColor f = fore(s);
        p.setPen(QPen(outline(s), 1));
        // Only the top and right faces can be seen with this slant. They are painted before the
        // front so that its outline stays whole.
        if (d > 0) {
            const QPointF off(d, -d);
            QPolygonF top, side;
            top << front.topLeft() << front.topLeft() + off << front.topRight() + off << front.topRight();
            side << front.topRight() << front.topRight() + off << front.bottomRight() + off << front.bottomRight();
            p.setBrush(shadeTop(f));
            p.drawPolygon(top);
            p.setBrush(shadeSide(f));
            p.drawPolygon(side);
        }
        p.setBrush(f);
        p.drawRect(front);
        p.setBrush(Qt::NoBrush);
    }

    void bars()
    {
        const double sl = slot();
        const double gap = std::clamp(g.spacing, 0, 100) / 100.0;
        const int perSlot = style.stacked ? 1 : nSer;
        // The gap counts as a fraction of a bar. A 90 pixel slot with 2 series and spacing 100
        // gives 90 / 3 = 30 pixel bars; the group takes 60 and starts 15 pixels in, leaving 30
        // between neighbouring groups.
        const double w = sl / (perSlot + gap);
        // Solid blocks take their depth from the bar width, so 30 pixels give 13.5, limited to 20;
        // they do not use the graph's depth, which is 0 for those types.
        const double d = style.solid ? std::min(w * 0.45, 20.0) : (style.depth ? depth : 0);
        // Bars across are drawn from the last category up, so that a block's
        // top face lies behind the bar above it.
        for (int k = 0; k < nCat; ++k) {
            const int c = style.horizontal ? nCat - 1 - k : k;
            const double groupStart = cstart() + sl * c + (sl - perSlot * w) / 2;
            if (style.stacked) {
                double pos = 0, neg = 0;
                for (int s = 0; s < nSer; ++s) {
                    const double v = value(s, c);
                    // The reference picks the pile to grow. Values 3, -2 and 4 draw bars 0 to 3, 0
                    // to -2 and 3 to 7, matching the range computed in axes().
                    double &base = v >= 0 ? pos : neg;
                    bar(groupStart, w, base, base + v, s, d);
                    base += v;
                }
            } else {
                for (int j = 0; j < nSer; ++j) {
                    // Series within a group are also drawn from the last one up, for the same
                    // overlap reason. The position uses s, so the first series still sits on top.
                    const int s = style.horizontal ? nSer - 1 - j : j;
                    bar(groupStart + s * w, w, 0, value(s, c), s, d);
                }
            }
        }
    }

    // Points of series s (stacked on `below` when given), along the
    // category centres; shifted back by the series' depth row.
    QPolygonF seriesLine(int s, const std::vector<double> *below, double shift) const
    {
        // When given, below must hold nCat entries. The result has one point per category, in
        // category order.
        QPolygonF poly;
        for (int c = 0; c < nCat; ++c) {
            const double base = below ? (*below)[size_t(c)] : 0;
            poly << point(ccentre(c), base + value(s, c)) + QPointF(shift, -shift);
        }
        return poly;
    }

    void marker(const QPointF &at, int s, int size)
    {
        p.setPen(QPen(outline(s), 1));
        p.setBrush(fore(s));
        p.drawRect(QRectF(at.x() - size / 2.0, at.y() - size / 2.0, size, size));
        p.setBrush(Qt::NoBrush);
    }

    void lines()
    {
        p.setRenderHint(QPainter::Antialiasing, true);
        if (style.depth) {
            // Ribbons, the last series at the back.
            for (int s = nSer - 1; s >= 0; --s) {
                // Row s starts s rows back and its ribbon is exactly one row deep, so neighbouring
                // ribbons touch without overlapping in depth.
                const double shift = seriesDepth * s;
                const QPolygonF front = seriesLine(s, nullptr, shift);
                const QPointF off(seriesDepth, -seriesDepth);
                p.setPen(QPen(outline(s), 1));
                for (int i = 0; i + 1 < front.size(); ++i) {
                    QPolygonF band;
                    band << front[i] << front[i + 1] << front[i + 1] + off << front[i] + off;
                    // A smaller y is higher on screen, so rising segments get the lighter shade
                    // and the rest keep the plain colour.
                    p.setBrush(front[i + 1].y() < front[i].y() ? shadeTop(fore(s)) : fore(s));
                    p.drawPolygon(band);
                }
                p.setBrush(Qt::NoBrush);
            }
        } else {
            for (int s = 0; s < nSer; ++s) {
                const QPolygonF line = seriesLine(s, nullptr, 0);
                p.setPen(QPen(fore(s), 2));
                p.drawPolyline(line);
            }
            // Markers follow in a second pass so that no line crosses over them, and without
            // smoothing so that the squares keep sharp edges.
            p.setRenderHint(QPainter::Antialiasing, false);
            for (int s = 0; s < nSer; ++s)
                for (const QPointF &pt : seriesLine(s, nullptr, 0))
                    marker(pt, s, 8);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
    }

    void areas()
    {
        const double first = ccentre(0), last = ccentre(nCat - 1);
        if (style.depth) {
            for (int s = nSer - 1; s >= 0; --s) {
                const double shift = seriesDepth * s;
                const QPointF off(seriesDepth, -seriesDepth);
                const QPolygonF top = seriesLine(s, nullptr, shift);
                QPolygonF poly = top;
                // The outline is closed along the zero line from the last category back to the
                // first; the opposite order would make it cross itself.
                poly << point(last, 0) + QPointF(shift, -shift) << point(first, 0) + QPointF(shift, -shift);
                p.setPen(QPen(outline(s), 1));
                for (int i = 0; i + 1 < top.size(); ++i) {
                    QPolygonF band;
                    band << top[i] << top[i + 1] << top[i + 1] + off << top[i] + off;
                    p.setBrush(shadeTop(fore(s)));
                    p.drawPolygon(band);
                }
                QPolygonF side;
                side << top.last() << top.last() + off << point(last, 0) + QPointF(shift, -shift) + off
                     << point(last, 0) + QPointF(shift, -shift);
                p.setBrush(shadeSide(fore(s)));
                p.drawPolygon(side);
                // The front goes last, over the top band and the right face. Series are painted
                // from the back row forward, so nearer ones cover farther ones.
                p.setBrush(fore(s));
                p.drawPolygon(poly);
            }
        } else {
            // Running total per category, the lower edge of the next series. Unlike stacked bars,
            // negatives pull the same total down: 3, -2 and 4 give edges at 3, 1 and 5, which
            // still lie within the range from axes().
            std::vector<double> base(size_t(nCat), 0.0);
            for (int s = 0; s < nSer; ++s) {
                const QPolygonF upper = seriesLine(s, &base, 0);
                QPolygonF poly = upper;
                // Walks back along the old total to close the shape; the total may grow only after
                // the polygon is drawn.
                for (int c = nCat - 1; c >= 0; --c)
                    poly << point(ccentre(c), base[size_t(c)]);
                p.setPen(QPen(outline(s), 1));
                p.setBrush(fore(s));
                p.drawPolygon(poly);
                for (int c = 0; c < nCat; ++c)
                    base[size_t(c)] += value(s, c);
            }
        }
        p.setBrush(Qt::NoBrush);
    }

    double xposNumeric(double x) const { return plot.left() + (x - xmin) / (xmax - xmin) * plot.width(); }

    void scatter()
    {
        for (int s = 0; s < nSer; ++s)
            for (int c = 0; c < nCat; ++c) {
                const double x = numericX ? xposNumeric(category(c).toDouble()) : ccentre(c);
                marker(QPointF(x, vpos(value(s, c))), s, 9);
            }
    }

    // ---- pies ---------------------------------------------------------------
    void pie(const QRect &area)
    {
        const int lh = fm.height();
        // One text line is kept free above and below for the category names.
        const QRect room = area.adjusted(0, lh + 2, 0, -(lh + 2));
        const int d = style.depth ? std::clamp(room.height() / 8, 4, 30) : 0;
        const double squash = style.depth ? 0.55 : 1.0;
        int labelW = 0;
        for (int c = 0; c < nCat; ++c)
            labelW = std::max(labelW, fm.horizontalAdvance(category(c)));
        // The radius is the smaller of what the width allows beside labels on both sides and what
        // the height allows after rim and squash. A flat 300 by 200 room with 40 pixel labels
        // offers 102 and 96, so 96 is used.
        double rx = std::min(room.width() / 2.0 - labelW - 8, (room.height() - d) / (2.0 * squash) - 4);
        if (rx < 8 || nSer == 0)
            return;
        const QPointF centre(room.center().x(), room.top() + (room.height() - d) / 2.0);
        p.setRenderHint(QPainter::Antialiasing, true);

        auto sliceColor = [&](int s, int c) {
            static const double shades[] = {0.0, 0.45, 0.2, 0.6, 0.3, 0.7, 0.1, 0.5};
            // Shades repeat after eight categories; the first is the series' own colour.
            return towardWhite(fore(s), shades[c % 8]);
        };
        // Angles per series, from twelve o'clock clockwise (Qt's 1/16 degrees).
        auto angles = [&](int s) {
            std::vector<std::pair<int, int>> a;
            double total = 0;
            for (int c = 0; c < nCat; ++c)
                total += std::max(0.0, value(s, c));
            int start = 90 * 16;
            double acc = 0;
            for (int c = 0; c < nCat; ++c) {
                const double v = std::max(0.0, value(s, c));
                // Running sums are rounded rather than single slices, so each slice starts where
                // the previous one ended and no gaps build up. Values 1, 1 and 2 give starts 1440,
                // 0 and -1440 with spans -1440, -1440 and -2880; negative spans run clockwise.
                // Negative values count as 0, and a zero total gives empty slices.
                const int from = 90 * 16 - int(std::lround(acc / (total > 0 ? total : 1) * 5760));
                acc += v;
                const int to = 90 * 16 - int(std::lround(acc / (total > 0 ? total : 1) * 5760));
                a.emplace_back(from, to - from);
                (void)start;
            }
            return a;
        };
        auto ellipse = [&](double r, double dy) {
            return QRectF(centre.x() - r, centre.y() - r * squash + dy, 2 * r, 2 * r * squash);
        };

        if (d > 0) {
            // The rim of the outer ring.
            const auto a = angles(0);
            // The rim is built from copies of the outer pie, each one pixel higher than the last;
            // the proper slices then cover the top.
            for (int k = d; k >= 1; --k)
                for (int c = 0; c < nCat; ++c) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(shadeSide(sliceColor(0, c)));
                    p.drawPie(ellipse(rx, k), a[size_t(c)].first, a[size_t(c)].second);
                }
        }
        for (int s = 0; s < nSer; ++s) {
            // Full pies are painted from the largest down, and each smaller one covers the middle
            // of those before it, leaving rings. Three series have radii of rx, 2/3 rx and 1/3 rx.
            const double r = rx * (nSer - s) / nSer;
            const auto a = angles(s);
            for (int c = 0; c < nCat; ++c) {
                p.setPen(QPen(outline(s), 1));
                p.setBrush(sliceColor(s, c));
                p.drawPie(ellipse(r, 0), a[size_t(c)].first, a[size_t(c)].second);
            }
        }
        p.setBrush(Qt::NoBrush);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Category names round the outer ring.
        p.setPen(text);
        const auto a = angles(0);
        for (int c = 0; c < nCat; ++c) {
            if (a[size_t(c)].second == 0)
                continue;
            // Middle of the slice in radians. A first slice from 1440 with span -1440 has its
            // middle at 45 degrees, at the upper right.
            const double mid = (a[size_t(c)].first + a[size_t(c)].second / 2.0) / 16.0 * M_PI / 180.0;
            const double x = centre.x() + std::cos(mid) * (rx + 4);
            // Names in the lower half move down by the rim height so that they clear the pie's
            // side.
            const double y = centre.y() - std::sin(mid) * (rx * squash + 4) + (std::sin(mid) < 0 ? d : 0);
            const QString t = category(c);
            const int tw = fm.horizontalAdvance(t);
            // Names on the left end at the anchor point and names in the upper half sit above it,
            // so the text grows away from the pie.
            const double tx = std::cos(mid) >= 0 ? x : x - tw;
            const double ty = std::sin(mid) >= 0 ? y - lh : y;
            p.drawText(QRectF(tx, ty, tw + 2, lh), Qt::AlignLeft | Qt::AlignVCenter, t);
        }
    }

    QPainter &p;
    const GraphData &g;
    QFont font;
    QFontMetrics fm;
    QColor text;
    Style style;
    int nCat = 0, nSer = 0;
    // Front plane of the plot in painter coordinates, without the room for depth; set by axes()
    // and unused by pies.
    QRect plot;
    double vmin = 0, vmax = 1, step = 1;
    bool numericX = false;
    double xmin = 0, xmax = 1, xstep = 1;
    // Total depth in pixels and the share of one series row; equal for bars, both 0 in graphs
    // without overall depth.
    int depth = 0, seriesDepth = 0;
};

} // namespace

// An empty rectangle returns before save(), so saves and restores stay paired. The clip is
// intersected, which keeps a clip already set by the caller in force and holds long labels inside
// the rectangle.
void paintGraph(QPainter &p, const QRect &rect, const GraphData &g, const QFont &font)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, false);
    Drawer(p, g, font).paint(rect);
    p.restore();
}

} // namespace rt::graph
