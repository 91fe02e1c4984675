// Lines and rectangles: drawn by the layer, transparent to the mouse.
#include "runtime/ui/controls.h"

#include "runtime/ui/color.h"
#include "runtime/ui/units.h"

#include <QPainter>
#include <QPainterPath>

namespace rt {

namespace {
// At least one pixel, so a thin line stays visible: at 96 dpi 1 unit is 0.22 pixels, which rounds
// to 0 and is raised to 1.
int penPixels(int thicknessUnits) { return qMax(1, unitsToPixelsX(thicknessUnits)); }
} // namespace

// Paints one Line. Its end points are in the widget's own coordinates and are set by
// Line::relayout(); colour and thickness are read from the owner at each paint.
class LineWidget : public QWidget {
public:
    explicit LineWidget(Line *owner) : m_owner(owner)
    {
        // The widget covers the line's whole bounding box, so a diagonal would otherwise take
        // clicks meant for the controls beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QPoint from, to;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The QPointer is null once the Line is gone; a late paint then draws nothing.
        if (!m_owner)
            return;
        QPainter p(this);
        QPen pen(resolveColor(m_owner->m_color));
        pen.setWidth(penPixels(m_owner->m_thickness));
        // Flat caps end the stroke at the end points; QPen's default square cap would lengthen it
        // by half the pen width.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(from, to);
    }

private:
    QPointer<Line> m_owner;
};

Line::Line(Object *parent, const QString &name) : DragObject(parent, name)
{
    setWidget(new LineWidget(this));
}

void Line::setBeginX(int v) { setPoints(v, m_y1, m_x2, m_y2); }
void Line::setBeginY(int v) { setPoints(m_x1, v, m_x2, m_y2); }
void Line::setEndX(int v) { setPoints(m_x1, m_y1, v, m_y2); }
void Line::setEndY(int v) { setPoints(m_x1, m_y1, m_x2, v); }

void Line::setPoints(int x1, int y1, int x2, int y2)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    relayout();
}

void Line::setLineColor(long c)
{
    m_color = c;
    if (widget())
        widget()->update();
}

void Line::setLineThickness(int t)
{
    // Thickness changes the padding around the line, so the geometry is worked out again; a colour
    // needs only a repaint.
    m_thickness = t;
    relayout();
}

void Line::relayout()
{
    auto *w = static_cast<LineWidget *>(widget());
    if (!w)
        return;
    // The widget covers the line's bounding box, widened by the pen.
    const QPoint a = unitsToPixels(QPoint(m_x1, m_y1));
    const QPoint b = unitsToPixels(QPoint(m_x2, m_y2));
    const int pen = penPixels(m_thickness);
    const int pad = pen / 2 + 1;
    // normalized() serves lines that run left or up. At 96 dpi a line from (0,0) to (320,0) with a
    // 1 pixel pen ends at pixel (70,0); pad is 1, the box starts at (-1,-1), and the ends become
    // (1,1) and (71,1).
    QRect box = QRect(a, b).normalized().adjusted(-pad, -pad, pad + 1, pad + 1);
    w->setGeometry(box);
    w->from = a - box.topLeft();
    w->to = b - box.topLeft();
    // Moving the ends to the other diagonal leaves the box as it was, so setGeometry() alone would
    // not repaint.
    w->update();
}

class RectWidget : public QWidget {
public:
    explicit RectWidget(Rectangle *owner) : m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_owner)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, m_owner->m_round);
        const int pen = penPixels(m_owner->m_thickness);
        QPen qp(resolveColor(m_owner->m_line));
        qp.setWidth(pen);
        p.setPen(qp);
        p.setBrush(resolveColor(m_owner->m_fill));
        // A stroke is centred on its path, so the path is inset by half the pen to keep the
        // outline inside the widget: a 2 pixel pen in 50 x 20 gives 48 x 18 at (1,1).
        const QRectF r = QRectF(rect()).adjusted(pen / 2.0, pen / 2.0, -pen / 2.0, -pen / 2.0);
        if (m_owner->m_round)
            p.drawRoundedRect(r, unitsToPixelsX(m_owner->m_cornerW), unitsToPixelsY(m_owner->m_cornerH));
        else
            p.drawRect(r);
    }

private:
    QPointer<Rectangle> m_owner;
};

Rectangle::Rectangle(Object *parent, const QString &name) : Rectangle(parent, name, false) {}

Rectangle::Rectangle(Object *parent, const QString &name, bool round) : DragObject(parent, name), m_round(round)
{
    setWidget(new RectWidget(this));
}

void Rectangle::setFillColor(long c)
{
    m_fill = c;
    if (widget())
        widget()->update();
}

void Rectangle::setLineColor(long c)
{
    m_line = c;
    if (widget())
        widget()->update();
}

void Rectangle::setLineThickness(int t)
{
    m_thickness = t;
    if (widget())
        widget()->update();
}

// The corner sizes are kept in units and converted at each paint; they show only when m_round was
// set at construction.
void Rectangle::setCorner(int w, int h)
{
    m_cornerW = w;
    m_cornerH = h;
    if (widget())
        widget()->update();
}

RoundRectangle::RoundRectangle(Object *parent, const QString &name) : Rectangle(parent, name, true) {}

} // namespace rt
