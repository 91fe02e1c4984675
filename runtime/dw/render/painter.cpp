/*
 * Paints one band of a laid-out DataWindow for one row, tells which object lies under a point, and
 * gives the text an object shows. paintBand fills the band, passes its objects to paintObject in
 * drawing order and puts the grid lines on top. paintObject first settles the object's state,
 * which is a plain copy of the layout's values or, where there are row-dependent expressions, the
 * result of stateOf. The value then goes through valueOf and displayValue to become text. objectAt
 * works from the same state but walks the objects backwards, so a hit agrees with what was painted
 * last. Geometry stays relative to the band until paintObject adds x0 and y0.
 */
#include "runtime/dw/render/painter.h"

#include "runtime/core/convert.h"
#include "runtime/core/format.h"
#include "runtime/core/value.h"
#include "runtime/dw/expr/context.h"
#include "runtime/dw/graph/graphobject.h"
#include "runtime/dw/render/printsettings.h"
#include "runtime/ui/color.h"
#include "runtime/ui/images.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace rt::dw::render {

namespace {

// Null counts as false. The words are compared trimmed and in any case, so " Yes " is true; other
// text is read as a number, so "0" is false and "2" is true.
bool truthyValue(const QVariant &v)
{
    if (rt::isNull(v))
        return false;
    const QString t = valueText(v).trimmed().toLower();
    if (t == QLatin1String("yes") || t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("no") || t == QLatin1String("false") || t.isEmpty())
        return false;
    return rt::toDouble(v) != 0;
}

// Justify (3) has no case of its own and is drawn left-aligned, as is any unknown number.
Qt::Alignment hAlign(int a)
{
    switch (a) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// Unknown numbers draw a solid line. paintObject tests for style 5 itself before it calls this.
Qt::PenStyle penStyleOf(int s)
{
    switch (s) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    case 5:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

// The hatch patterns colour only their strokes, so what lies beneath shows between them. Hatch 6
// and unknown numbers fill solidly, except that a fully transparent colour gives no brush at all.
QBrush brushOf(long color, int hatch)
{
    const QColor c = rt::resolveColor(color);
    switch (hatch) {
    case 0:
        return QBrush(c, Qt::HorPattern);
    case 1:
        return QBrush(c, Qt::BDiagPattern);
    case 2:
        return QBrush(c, Qt::VerPattern);
    case 3:
        return QBrush(c, Qt::CrossPattern);
    case 4:
        return QBrush(c, Qt::FDiagPattern);
    case 5:
        return QBrush(c, Qt::DiagCrossPattern);
    case 7:
        return Qt::NoBrush;
    default:
        return c.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(c);
    }
}

// The reference points into the hash, and a later call may insert and move its entries. Use it
// before asking for another picture, and don't keep it.
const QPixmap &picture(const QString &name)
{
    // Lives as long as the process and is never emptied. The result of a failed load is kept too,
    // so a name is loaded once and a picture that changes later still shows as first loaded.
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, rt::loadPicture(name));
    return *it;
}

// The painter must already have the text's font set, because both the drawing and the measuring
// below use it.
void drawTextIn(QPainter &p, const QRect &r, const QString &text, int alignment, int lineSpacing)
{
    if (text.isEmpty() || r.width() <= 0 || r.height() <= 0)
        return;
    // Zero means the spacing is not known, which is how stateOf marks a font changed by an
    // expression.
    if (lineSpacing <= 0)
        lineSpacing = QFontMetrics(p.font()).lineSpacing();
    // A rectangle with room for two lines wraps its text from the top, and a lower one centres a
    // single line. With a spacing of 15 px, a height of 30 wraps and 29 does not, unless the text
    // has a line break of its own.
    const bool multi = text.contains(QLatin1Char('\n')) || r.height() >= 2 * lineSpacing;
    const QRect inner = r.adjusted(1, 0, -1, 0);
    int flags = int(hAlign(alignment));
    flags |= multi ? (Qt::AlignTop | Qt::TextWordWrap) : (Qt::AlignVCenter | Qt::TextSingleLine);
    p.drawText(inner, flags, text);
}

// A value shown through an edit mask: the characters of a text fill the
// mask's places (# digit, a letter or digit, x any, ! upper, ^ lower) and
// the other characters of the mask show as they are; numbers and dates take
// the mask as their format.
QString maskedText(const QVariant &v, const QString &mask)
{
    if (v.typeId() != QMetaType::QString)
        return rt::format(v, mask);
    const QString text = v.toString();
    QString out;
    int i = 0;
    for (QChar m : mask) {
        const bool place = m == QLatin1Char('#') || m == QLatin1Char('a') || m == QLatin1Char('x')
                           || m == QLatin1Char('!') || m == QLatin1Char('^');
        if (!place) {
            out += m;
            continue;
        }
        // Output ends at the first place that has no character left, but fixed characters before
        // it are already out. With the mask "##-##", "1234" gives "12-34", "123" gives "12-3" and
        // "12" gives "12-". Characters beyond the last place are dropped, and none is checked
        // against the kind of its place.
        if (i >= text.size())
            break;
        QChar c = text.at(i++);
        if (m == QLatin1Char('!'))
            c = c.toUpper();
        else if (m == QLatin1Char('^'))
            c = c.toLower();
        out += c;
    }
    return out;
}

} // namespace

// Takes the Active colour group whatever the window's state, so selected rows look the same when
// the window loses focus. selectionText does likewise, which keeps the pair matched.
QColor selectionBackground()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

QColor selectionText()
{
    return QApplication::palette().color(QPalette::Active, QPalette::HighlightedText);
}

QColor gridLineColor() { return QColor(192, 192, 192); }

// The frame lies one pixel outside r, so it takes no room from the content. Styles without a case
// draw nothing.
void paintBorder(QPainter &p, const QRect &r, int style)
{
    if (style == 0 || r.isEmpty())
        return;
    const QColor dark(128, 128, 128), black(0, 0, 0), light(255, 255, 255), face(212, 208, 200);
    p.save();
    p.setBrush(Qt::NoBrush);
    const QRect o = r.adjusted(-1, -1, 0, 0);   // one pixel outside: left/top at -1, right/bottom at r.right()+1
    // QRect::right() is the last pixel inside, hence the + 1. For a rectangle at 10,10 of 20 by
    // 20, l and t are 9, and rr and b are 30.
    const int l = o.left(), t = o.top(), rr = r.right() + 1, b = r.bottom() + 1;
    switch (style) {
    case 1:   // shadow box
        p.setPen(black);
        p.drawRect(QRect(QPoint(l, t), QPoint(rr, b)).adjusted(0, 0, -1, -1));
        p.fillRect(QRect(l + 2, b, rr - l, 2), dark);
        p.fillRect(QRect(rr, t + 2, 2, b - t), dark);
        break;
    case 2:   // box
        p.setPen(black);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height. Ending at rr - 1 and b - 1 therefore puts the lines exactly on rr and b.
        p.drawRect(QRect(QPoint(l, t), QPoint(rr - 1, b - 1)));
        break;
    case 5:   // lowered
        p.setPen(dark);
        p.drawLine(l, t, rr, t);
        p.drawLine(l, t, l, b);
        p.setPen(light);
        p.drawLine(l, b, rr, b);
        p.drawLine(rr, t, rr, b);
        break;
    case 6:   // raised
        p.setPen(light);
        p.drawLine(l, t, rr, t);
        p.drawLine(l, t, l, b);
        p.setPen(dark);
        // Starting one pixel in leaves the bottom left and top right corners in the light colour.
        p.drawLine(l + 1, b, rr, b);
        p.drawLine(rr, t + 1, rr, b);
        break;
    default:
        Q_UNUSED(face);
        break;
    }
    p.restore();
}

namespace {
// Every member from the object (a default font first would cost the
// application font's lock for each object painted).
ObjState baseState(const LaidObject &o)
{
    // A member of ObjState missing from this list would silently keep the struct's default, in
    // stateOf as well, which starts from this copy. Designated initialisers must follow the order
    // in which the struct declares its members.
    return ObjState{.rect = o.rect,
                    .line = o.line,
                    .visible = o.visible,
                    .color = o.color,
                    .opaque = o.opaque,
                    .backColor = o.backColor,
                    .border = o.border,
                    .alignment = o.alignment,
                    .font = o.font,
                    .lineSpacing = o.lineSpacing,
                    .text = o.text,
                    .format = o.format,
                    .pointer = o.pointer,
                    .penStyle = o.penStyle,
                    .penWidth = o.penWidth,
                    .brushColor = o.brushColor,
                    .brushHatch = o.brushHatch};
}
} // namespace

// Starts from the layout's values and lets each expression replace one of them for this row.
// Position and size are changed separately: moveLeft and moveTop keep the size, setWidth and
// setHeight keep the corner, so the order of the expressions does not matter for them.
ObjState BandPainter::stateOf(const LaidObject &o, int row) const
{
    ObjState s = baseState(o);
    for (const PropExpr &pe : o.exprs) {
        const QVariant v = pe.expr.evaluate(m_ctx, row);
        // Evaluated only by the properties that are whole numbers. It rounds to the nearest, so
        // 1.6 becomes 2.
        const auto asLong = [&]() { return long(std::lround(rt::toDouble(v))); };
        switch (pe.prop) {
        case Prop::Visible:
            s.visible = truthyValue(v);
            break;
        case Prop::Color:
            // For lines and shapes the state's colour is the pen colour, which only PenColor may
            // change.
            if (o.kind == ObjKind::Line || o.kind == ObjKind::Rectangle || o.kind == ObjKind::RoundRectangle
                || o.kind == ObjKind::Ellipse)
                break;
            s.color = asLong();
            break;
        case Prop::PenColor:
            s.color = asLong();
            break;
        case Prop::BackMode:
            s.opaque = asLong() == 2;
            break;
        case Prop::BackColor:
            s.backColor = asLong();
            break;
        case Prop::Border:
            s.border = int(asLong());
            break;
        case Prop::X:
            s.rect.moveLeft(m_layout.toPixelsX(rt::toDouble(v)));
            break;
        case Prop::Y:
            s.rect.moveTop(m_layout.toPixelsY(rt::toDouble(v)));
            break;
        case Prop::Width:
            s.rect.setWidth(std::max(0, m_layout.toPixelsX(rt::toDouble(v))));
            break;
        case Prop::Height:
            s.rect.setHeight(std::max(0, m_layout.toPixelsY(rt::toDouble(v))));
            break;
        case Prop::X1:
            // Each of the four line properties replaces one coordinate and keeps its partner, so
            // any subset of them may have an expression.
            s.line.setP1(QPoint(m_layout.toPixelsX(rt::toDouble(v)), s.line.y1()));
            break;
        case Prop::Y1:
            s.line.setP1(QPoint(s.line.x1(), m_layout.toPixelsY(rt::toDouble(v))));
            break;
        case Prop::X2:
            s.line.setP2(QPoint(m_layout.toPixelsX(rt::toDouble(v)), s.line.y2()));
            break;
        case Prop::Y2:
            s.line.setP2(QPoint(s.line.x2(), m_layout.toPixelsY(rt::toDouble(v))));
            break;
        case Prop::FontWeight:
            // QFont accepts weights from 1 to 1000 only.
            s.font.setWeight(QFont::Weight(std::clamp(int(asLong()), 1, 1000)));
            break;
        case Prop::FontItalic:
            s.font.setItalic(truthyValue(v));
            break;
        case Prop::FontUnderline:
            s.font.setUnderline(truthyValue(v));
            break;
        case Prop::FontStrike:
            s.font.setStrikeOut(truthyValue(v));
            break;
        case Prop::FontHeight: {
            const double h = rt::toDouble(v);
            // A negative height is in points and a positive one in DataWindow units, whose factor
            // fy already includes the zoom. At 96 dpi, -9 gives 9 * 96 / 72 = 12 px at 100 % and 6
            // px at 50 %. A result below one pixel leaves the font as it was, since QFont refuses
            // a pixel size of zero.
            const double px = h < 0 ? -h * pixelsPerInch() / 72.0 * m_layout.zoom() / 100.0 : h * m_layout.fy();
            if (px >= 1)
                s.font.setPixelSize(int(std::lround(px)));
            break;
        }
        case Prop::Alignment:
            s.alignment = int(asLong());
            break;
        case Prop::Text:
            s.text = valueText(v);
            break;
        case Prop::PenWidth:
            s.penWidth = std::max(1, m_layout.toPixelsX(rt::toDouble(v)));
            break;
        case Prop::PenStyle:
            s.penStyle = int(asLong());
            break;
        case Prop::BrushColor:
            s.brushColor = asLong();
            break;
        case Prop::BrushHatch:
            s.brushHatch = int(asLong());
            break;
        case Prop::Pointer:
            s.pointer = valueText(v);
            break;
        case Prop::Format:
            s.format = valueText(v);
            break;
        }
    }
    // The ends may have moved and may come in either order, so the rectangle is derived again;
    // objectAt tests against it.
    if (o.kind == ObjKind::Line)
        s.rect = QRect(s.line.p1(), s.line.p2()).normalized();
    // The layout's spacing belongs to the layout's font. Zero makes drawTextIn measure the changed
    // one.
    if (s.font != o.font)
        s.lineSpacing = 0;
    return s;
}

// A column outside rows 1 to rowCount gives an invalid variant, while a compute is evaluated for
// whatever row is passed, which suits bands without a row of their own.
QVariant BandPainter::valueOf(const LaidObject &o, int row) const
{
    if (o.kind == ObjKind::Column)
        return row >= 1 && row <= m_ctx.rowCount() ? m_ctx.item(row, o.column) : QVariant();
    if (o.kind == ObjKind::Compute)
        return o.compute.isValid() ? o.compute.evaluate(m_ctx, row) : QVariant();
    return QVariant();
}

// The first rule that applies wins: null, the drop-down DataWindow's display, the code table, the
// display format, the edit mask, and last the plain text. A value not found in the code table goes
// on to the later rules.
QString BandPainter::displayValue(const LaidObject &o, const QVariant &v, const QString &format) const
{
    if (rt::isNull(v)) {
        // a null shows empty, unless its format has a null section or is
        // plain text
        const QString f = format.trimmed();
        if (f.isEmpty() || f.compare(QLatin1String("[general]"), Qt::CaseInsensitive) == 0)
            return QString();
        return rt::format(v, f);
    }
    const EditStyle &es = o.edit;
    if (o.kind == ObjKind::Column) {
        if (es.kind == EditKind::DropDownDW && m_dddw)
            return m_dddw(o, v);
        // Without its list's child at hand a drop-down DataWindow shows
        // its column's code table.
        if ((es.useCodeTable || es.kind == EditKind::DropDownDW) && !es.displayOfData.isEmpty()) {
            // A whole number's text is its digits (below 9e15), so its
            // display is found by the number itself.
            const int type = v.typeId();
            // A miss here is not final, because the lookup by text below still follows.
            if ((type == QMetaType::Int || type == QMetaType::LongLong) && !es.displayOfWhole.isEmpty()) {
                const qint64 n = v.toLongLong();
                if (n > -9000000000000000LL && n < 9000000000000000LL) {
                    auto w = es.displayOfWhole.constFind(n);
                    if (w != es.displayOfWhole.constEnd())
                        return *w;
                }
            }
            auto it = es.displayOfData.constFind(valueText(v));
            if (it != es.displayOfData.constEnd())
                return *it;
        }
    }
    const QString f = format.trimmed();
    if (!f.isEmpty() && f.compare(QLatin1String("[general]"), Qt::CaseInsensitive) != 0)
        return rt::format(v, f);
    if (es.kind == EditKind::EditMask && !es.mask.isEmpty())
        return maskedText(v, es.mask);
    QString t = valueText(v);
    if (es.password)
        t = QString(t.size(), QLatin1Char('*'));
    return t;
}

QString BandPainter::displayText(const LaidObject &o, int row) const
{
    // The format may itself depend on the row, so it is taken from the row's state when the object
    // has expressions.
    const QString fmt = o.hasExpressions() ? stateOf(o, row).format : o.format;
    if (const QVariant *v = valueAt(o, row))
        return displayValue(o, *v, fmt);
    return displayValue(o, valueOf(o, row), fmt);
}

// The selection colour replaces the band's own colour. Foreground and background bands are not
// filled, so they do not cover what is already painted.
void BandPainter::paintBand(QPainter &p, const LaidBand &band, int row, int x0, int y0, const PaintOptions &opt) const
{
    const bool selected = opt.highlightSelection && band.kind == BandKind::Detail && !opt.printing
                          && m_ctx.isSelected(row);
    const int width = std::max(opt.bandWidth, m_layout.width());
    if (band.height > 0 && (band.kind != BandKind::Foreground && band.kind != BandKind::Background)) {
        if (selected)
            p.fillRect(QRect(x0, y0, width, band.height), selectionBackground());
        else {
            const QColor c = rt::resolveColor(band.color);
            if (c.alpha() > 0)
                p.fillRect(QRect(x0, y0, width, band.height), c);
        }
    }
    for (int i : band.objects) {
        // Both must match: the object is left out in this one row and still painted in the others.
        if (i == opt.skipObject && row == opt.skipRow)
            continue;
        paintObject(p, m_layout.object(i), row, x0, y0, selected, opt);
    }
    if (opt.gridLines && (band.kind == BandKind::Detail || band.kind == BandKind::Header) && band.height > 0) {
        // every line of the band in one call
        QVarLengthArray<QLine, 64> lines;
        int lastRight = 0;
        for (const GridCell &c : m_layout.gridCells()) {
            // Taken before empty cells are skipped, and as a maximum, so the bottom line reaches
            // the rightmost edge whatever the order of the cells.
            lastRight = std::max(lastRight, c.right);
            if (c.right <= c.left)
                continue;
            lines.append(QLine(x0 + c.right, y0, x0 + c.right, y0 + band.height - 1));
        }
        // The line uses the band's last pixel row: with y0 100 and a height of 40 it lies at y
        // 139, and the next band starts at 140.
        lines.append(QLine(x0, y0 + band.height - 1, x0 + lastRight, y0 + band.height - 1));
        p.save();
        p.setPen(QPen(gridLineColor(), 1));
        p.drawLines(lines.constData(), int(lines.size()));
        p.restore();
    }
}

void BandPainter::paintObject(QPainter &p, const LaidObject &o, int row, int x0, int y0, bool selected,
                              const PaintOptions &opt) const
{
    const ObjState s = o.hasExpressions() ? stateOf(o, row) : baseState(o);
    if (!s.visible)
        return;
    const QRect r = s.rect.translated(x0, y0);
    // Used by texts, columns and computes. Lines, shapes and the group box frame keep their own
    // colour in a selected row.
    const QColor fg = selected ? selectionText() : rt::resolveColor(s.color);

    switch (o.kind) {
    case ObjKind::Line: {
        if (s.penStyle == 5)
            return;
        QPen pen(rt::resolveColor(s.color), s.penWidth, penStyleOf(s.penStyle));
        // Qt's default square cap would lengthen the line by half the pen width at each end.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(s.line.translated(x0, y0));
        return;
    }
    case ObjKind::Rectangle:
    case ObjKind::RoundRectangle:
    case ObjKind::Ellipse: {
        p.setPen(s.penStyle == 5 ? QPen(Qt::NoPen) : QPen(rt::resolveColor(s.color), s.penWidth, penStyleOf(s.penStyle)));
        p.setBrush(brushOf(s.brushColor, s.brushHatch));
        // A one-pixel outline is drawn one pixel beyond the rectangle's size, so shrinking it
        // keeps the frame inside r.
        const QRect rr = r.adjusted(0, 0, -1, -1);
        if (o.kind == ObjKind::Rectangle)
            p.drawRect(rr);
        else if (o.kind == ObjKind::Ellipse)
            p.drawEllipse(rr);
        else
            p.drawRoundedRect(rr, o.ellipseW, o.ellipseH);
        // Without this, the frame of a later group box would be filled with this shape's brush.
        p.setBrush(Qt::NoBrush);
        return;
    }
    case ObjKind::Bitmap: {
        const QPixmap &pm = picture(o.fileName);
        if (!pm.isNull())
            p.drawPixmap(r, pm);
        paintBorder(p, r, s.border);
        return;
    }
    case ObjKind::Graph: {
        graph::GraphPaintRequest req;
        req.definition = m_def;
        req.context = &m_ctx;
        req.objectIndex = o.defIndex;
        req.name = o.name;
        req.rect = r;
        req.printing = opt.printing;
        graph::paintGraphObject(p, req);
        return;
    }
    case ObjKind::Other:
        return;
    default:
        break;
    }

    // Texts, columns, computed fields, group boxes.
    if (s.opaque && !selected) {
        // Selected objects skip this fill, so the row's highlight stays visible behind their text.
        const QColor bg = rt::resolveColor(s.backColor);
        if (bg.alpha() > 0)
            p.fillRect(r, bg);
    }
    if (p.font() != s.font)
        p.setFont(s.font);
    // Objects painted earlier may have left a dashed, wide or absent pen, so style and width are
    // compared as well as colour. The pen is set only when something differs.
    if (p.pen().color() != fg || p.pen().style() != Qt::SolidLine || p.pen().width() > 1)
        p.setPen(fg);
    if (o.kind == ObjKind::Text || o.kind == ObjKind::GroupBox) {
        drawTextIn(p, r, s.text, s.alignment, s.lineSpacing);
    } else if (o.kind == ObjKind::Column && o.edit.kind == EditKind::CheckBox) {
        const QVariant v = valueOf(o, row);
        // The text must equal the on value exactly, case included. Null and every other value show
        // an empty box.
        const bool on = !rt::isNull(v) && valueText(v) == o.edit.checkOn;
        // At most 13 px, and less in a low cell: a cell 60 wide and 20 high gives min(18, 13, 58)
        // = 13, a height of 12 gives 10.
        const int side = std::min({r.height() - 2, 13, std::max(6, r.width() - 2)});
        int bx = r.left() + 1;
        // Alignment moves the box only when it has no text beside it. With text the box stays at
        // the left and the text starts side + 4 px in, 17 px for a box of 13.
        if (s.alignment == 2 && o.edit.checkText.isEmpty())
            bx = r.left() + (r.width() - side) / 2;
        else if (s.alignment == 1 && o.edit.checkText.isEmpty())
            bx = r.right() - side;
        const QRect box(bx, r.top() + (r.height() - side) / 2, side, side);
        p.save();
        p.setPen(QPen(fg, 1));
        p.setBrush(selected ? QBrush(Qt::NoBrush) : QBrush(Qt::white));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        if (on) {
            QPen pen(fg, std::max(1, side / 6));
            p.setPen(pen);
            const QPointF a(box.left() + side * 0.2, box.top() + side * 0.5), b(box.left() + side * 0.42, box.top() + side * 0.75),
                c(box.left() + side * 0.8, box.top() + side * 0.25);
            p.drawLine(a, b);
            p.drawLine(b, c);
        }
        p.restore();
        if (!o.edit.checkText.isEmpty())
            drawTextIn(p, r.adjusted(side + 4, 0, 0, 0), o.edit.checkText, 0, s.lineSpacing);
    } else if (o.kind == ObjKind::Compute && o.computeIsBitmap) {
        const QVariant v = valueOf(o, row);
        const QPixmap &pm = picture(valueText(v));
        if (!pm.isNull())
            p.drawPixmap(r, pm);
    } else {
        // Uses the format already in s; displayText would evaluate the object's expressions a
        // second time.
        drawTextIn(p, r, displayValue(o, valueOf(o, row), s.format), s.alignment, s.lineSpacing);
    }
    if (o.kind == ObjKind::GroupBox) {
        p.setPen(rt::resolveColor(s.color));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    } else
        paintBorder(p, r, s.border);
}

// The point is relative to the DataWindow's left and the band's top, as the objects' rectangles
// are. The walk is from last painted to first, so the topmost of overlapping objects is found; the
// result indexes Layout::objects, or is -1.
int BandPainter::objectAt(const LaidBand &band, int row, const QPoint &pt) const
{
    for (auto it = band.objects.rbegin(); it != band.objects.rend(); ++it) {
        const LaidObject &o = m_layout.object(*it);
        if (!o.hasExpressions() && !o.visible)
            continue;
        const QRect sr = o.hasExpressions() ? stateOf(o, row).rect : o.rect;
        const bool vis = o.hasExpressions() ? stateOf(o, row).visible : o.visible;
        if (!vis)
            continue;
        QRect r = sr;
        // Two pixels of slack on each side, as a thin line would otherwise be hard to hit.
        if (o.kind == ObjKind::Line)
            r = r.adjusted(-2, -2, 2, 2);
        if (r.contains(pt))
            return *it;
    }
    return -1;
}

} // namespace rt::dw::render
