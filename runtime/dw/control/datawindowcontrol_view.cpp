/*
 * Turns a scroll position into rows or preview pages, paints them, and finds the object under a
 * point or the rectangle of an object. Changes come in through scheduleSync(), which puts the work
 * off to the event loop; ensureSynced() does it, and painting, hit testing, ensureVisible() and
 * visibleRows() call it first so that they do not use stale positions. The scroll setters clamp,
 * store and then run afterScroll(), which brings bars, editor and picture in line. The row view
 * and the print preview keep separate vertical positions and share the horizontal one.
 */
#include "runtime/dw/control/datawindowcontrol_p.h"

#include <QStyleOptionSlider>

namespace rt {

// ---- state ---------------------------------------------------------------------------

bool DataWindowControl::View::readOnly() const
{
    const dw::Definition *d = q->definition();
    if (!d)
        return true;
    const QString t = d->datawindow.value(QStringLiteral("readonly")).trimmed().toLower();
    return t == QLatin1String("yes") || t == QLatin1String("true") || t == QLatin1String("1");
}

QSize DataWindowControl::View::area() const
{
    if (!widget)
        return QSize();
    int w = widget->width(), h = widget->height();
    // isVisibleTo() rather than isVisible(), so a bar counts by its own state even while the
    // control itself is not on screen.
    if (vbar && vbar->isVisibleTo(widget))
        w -= vbar->width();
    if (hbar && hbar->isVisibleTo(widget))
        h -= hbar->height();
    return QSize(std::max(0, w), std::max(0, h));
}

// ---- scrolling -----------------------------------------------------------------------

long long DataWindowControl::View::maxScrollY()
{
    const Flow &f = renderer->flow();
    const long long total = f.totalHeight();
    const int body = bodyHeight();
    if (total <= body)
        return 0;
    const long long want = total - body;
    // The lowest position has to be the start of a row, so it is rounded up; rounded down, the
    // last row would be cut off. With 12 rows of 80 pixels and a body of 300, want is 660; row 9
    // starts at 640, so the result is row 10 at 720.
    int r = f.rowAtY(want);
    long long t = f.blockTop(r);
    if (t < want && r <= f.rowCount())
        t = f.blockTop(r + 1);
    return std::max(0LL, t);
}

// Vertical positions rest only on the start of a row or of the group bands before it. With bands
// from 200 and their row at 240, 230 gives 200 and 250 gives 240. The clamp comes first, so
// positions outside the document are accepted.
long long DataWindowControl::View::snapY(long long y)
{
    const Flow &f = renderer->flow();
    if (f.rowCount() <= 0)
        return 0;
    y = std::clamp(y, 0LL, maxScrollY());
    const int r = f.rowAtY(y);
    const long long top = r <= f.rowCount() ? f.rowTop(r) : f.blockTop(r);
    const long long block = f.blockTop(r);
    // the top of the detail band when the position is past its group bands
    return y >= top ? top : block;
}

long long DataWindowControl::View::previewDocHeight()
{
    const int n = renderer->pageCount();
    const double ph = renderer->paperSize().height() * previewZoom();
    return PreviewGap + (long long)std::ceil(n * (ph + PreviewGap));
}

int DataWindowControl::View::maxScrollX()
{
    if (preview()) {
        const int w = int(std::ceil(renderer->paperSize().width() * previewZoom())) + 2 * PreviewGap
                      + (rulers() ? RulerSize : 0);
        return std::max(0, w - area().width());
    }
    return std::max(0, renderer->layout().width() - area().width());
}

void DataWindowControl::View::setScrollY(long long y, bool notify)
{
    // Snapped before the comparison, so a move that stays within the same row ends here without
    // repainting or raising an event.
    y = snapY(y);
    if (y == scrollY)
        return;
    scrollY = y;
    afterScroll();
    // Raised last, when the position is stored and bars and editor follow it. ensureSynced()
    // passes notify as false, so a mere correction after a layout change raises no event.
    if (notify && q->hasEvent(QStringLiteral("scrollvertical"))) {
        Args a{QVariant::fromValue<qlonglong>(q->verticalScrollPosition())};
        q->fireEvent(QStringLiteral("scrollvertical"), a);
    }
}

void DataWindowControl::View::setPreviewY(long long y)
{
    y = std::clamp(y, 0LL, maxPreviewY());
    if (y == previewY)
        return;
    previewY = y;
    afterScroll();
}

void DataWindowControl::View::setScrollX(int x)
{
    x = std::clamp(x, 0, maxScrollX());
    if (x == scrollX)
        return;
    scrollX = x;
    afterScroll();
}

// ---- taking in changes of the definition and the rows --------------------------------

void DataWindowControl::View::scheduleSync(bool editorToo)
{
    // Requests add up: a later call without the editor must not drop an earlier one that asked for
    // it. Several changes in a row share one timer, and with q as its context the timer does not
    // fire once q is gone.
    editorPending = editorPending || editorToo;
    if (syncPending)
        return;
    syncPending = true;
    QTimer::singleShot(0, q, [this] { ensureSynced(); });
}

void DataWindowControl::View::ensureSynced()
{
    if (!syncPending)
        return;
    // Both flags are cleared before the work starts, so a call of ensureSynced() from within it
    // returns at once, and a change made meanwhile can schedule a new pass.
    syncPending = false;
    const bool editorToo = editorPending;
    editorPending = false;
    if (editorToo && editor) {
        // Text typed into the current cell stays while that cell is
        // current; its object is looked up again in the new layout.
        const int obj = editableObject(editRow, editColumn);
        // Its row, not a row that took its number: the text belongs to
        // the record it was typed into.
        const bool keep = editDirty && obj >= 0 && editRow == q->getRow() && editColumn == q->getColumn()
                          && editorOnItsRow();
        if (keep)
            editObject = obj;
        else
            closeEditor();
    }
    // The bars come first, since area() depends on which of them is showing and the positions are
    // then clamped against it. The editor follows once the positions are final.
    syncScrollBars();
    setScrollY(scrollY, false);
    setScrollX(scrollX);
    if (editorToo)
        syncEditor();
    repaint();
}

void DataWindowControl::View::afterScroll()
{
    syncScrollBars();
    placeEditor();
    repaint();
}

void DataWindowControl::View::repaint()
{
    // The rows' area alone: the scroll bars repaint themselves when they
    // change.
    if (widget && redrawOn)
        widget->update(QRect(QPoint(0, 0), area()));
}

QRect DwScrollBar::thumb() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
}

// A repaint is skipped when the new value leaves the thumb on the pixels it was last painted on,
// as happens in long lists where many values share one pixel. While the slider is held, or before
// the first paint, the change goes through.
void DwScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderValueChange && !isSliderDown() && m_paintedThumb.isValid() && thumb() == m_paintedThumb)
        return;
    QScrollBar::sliderChange(change);
}

void DwScrollBar::paintEvent(QPaintEvent *e)
{
    m_paintedThumb = thumb();
    QScrollBar::paintEvent(e);
}

void DataWindowControl::View::syncScrollBars()
{
    if (!widget || !vbar || !hbar)
        return;
    // Setting range and value would otherwise emit valueChanged and come back as if a person had
    // scrolled.
    const QSignalBlocker b1(vbar), b2(hbar);
    const bool pv = preview();
    const long long maxY = pv ? maxPreviewY() : maxScrollY();
    const bool needV = vScroll && maxY > 0;
    // Shown or hidden before maxScrollX() is asked, because area() takes off the width of a
    // visible vertical bar.
    vbar->setVisible(needV);
    const int maxX = maxScrollX();
    const bool needH = hScroll && maxX > 0;
    hbar->setVisible(needH);
    const QRect r = widget->rect();
    const int sw = vbar->sizeHint().width(), sh = hbar->sizeHint().height();
    vbar->setGeometry(r.right() - sw + 1, 0, sw, r.height() - (needH ? sh : 0));
    hbar->setGeometry(0, r.bottom() - sh + 1, r.width() - (needV ? sw : 0), sh);
    vbar->setRange(0, int(std::min<long long>(maxY, INT_MAX)));
    vbar->setValue(int(pv ? previewY : scrollY));
    const int step = pv ? 40 : std::max(1, renderer->layout().detail().height);
    vbar->setSingleStep(step);
    vbar->setPageStep(std::max(step, pv ? area().height() : bodyHeight()));
    vbar->setTracking(live || pv);
    hbar->setRange(0, std::max(0, maxX));
    hbar->setValue(scrollX);
    hbar->setSingleStep(16);
    hbar->setPageStep(std::max(16, area().width()));
    hbar->setTracking(true);
}

void DataWindowControl::View::ensureVisible(long row)
{
    ensureSynced();
    if (preview()) {
        const int page = renderer->pageOfRow(int(row));
        const double ph = renderer->paperSize().height() * previewZoom();
        const long long top = pageStart(page);
        const long long viewH = area().height() - (rulers() ? RulerSize : 0);
        // A page taller than the view is measured by the view's height alone, otherwise it could
        // never count as visible and each call would scroll.
        if (top < previewY || top + std::min<long long>(viewH, (long long)ph) > previewY + viewH)
            setPreviewY(top);
        return;
    }
    const Flow &f = renderer->flow();
    if (row < 1 || row > f.rowCount())
        return;
    const long long top = f.rowTop(int(row));
    const long long bottom = top + renderer->layout().detail().height;
    const int body = bodyHeight();
    if (top < scrollY)
        setScrollY(top);
    else if (bottom > scrollY + body) {
        // Scrolls down as little as shows the whole row. With rows of 80 pixels, no group bands
        // and a body of 300, row 6 ends at 480 and want is 180; that lies inside row 3, so the
        // view starts with row 4 at 240.
        const long long want = bottom - body;
        int r = f.rowAtY(want);
        long long t = f.rowTop(std::min(r, f.rowCount()));
        if (t < want)
            t = f.blockTop(std::min(r + 1, f.rowCount() + 1));
        setScrollY(std::min(t, top));
    }
}

// Both results stay 0 when the preview has no pages. In preview the rows are those of the top page
// alone, even if a second page is partly in view.
void DataWindowControl::View::visibleRows(long &first, long &last)
{
    ensureSynced();
    first = last = 0;
    if (preview()) {
        const Paginator &pg = renderer->pages();
        if (pg.isEmpty())
            return;
        const PageInfo &p = pg.page(topPage());
        first = p.firstRow;
        last = p.lastRow;
        return;
    }
    int f = 0, l = 0;
    renderer->visibleRows(scrollY, area().height(), f, l);
    first = f;
    last = l;
}

int DataWindowControl::View::topPage()
{
    const int n = renderer->pageCount();
    // The added pixel makes up for a position rounded down from a fractional page start: with a
    // pitch of 1000.5, position 1000 gives 1001 / 1000.5 and so page 2, not page 1.
    return std::clamp(int(std::floor((previewY + 1) / pagePitch())) + 1, 1, n);
}

// ---- painting ------------------------------------------------------------------------

PaintOptions DataWindowControl::View::screenOptions(bool forWidget)
{
    PaintOptions opt;
    opt.gridLines = renderer->layout().gridLinesOnScreen();
    // The editor widget covers its cell, so the cell is left out beneath it. A picture not painted
    // for the widget has no editor over it and keeps the cell's text.
    if (forWidget && editor && editor->isVisible()) {
        opt.skipObject = editObject;
        opt.skipRow = int(editRow);
    }
    return opt;
}

void DataWindowControl::View::paint(QPainter &p, const QSize &size, bool forWidget)
{
    ensureSynced();
    if (!q->definition()) {
        p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        return;
    }
    if (preview()) {
        paintPreview(p, size);
        return;
    }
    ScreenView view;
    view.size = size;
    view.scrollY = scrollY;
    view.scrollX = scrollX;
    view.options = screenOptions(forWidget);
    renderer->paintScreen(p, view);
}

QRect DataWindowControl::View::pageRectOnScreen(int page)
{
    const double z = previewZoom();
    const QSizeF paper = renderer->paperSize() * z;
    const int off = rulers() ? RulerSize : 0;
    const double top = PreviewGap + double(pageStart(page)) - previewY + off;
    return QRect(int(off + PreviewGap - scrollX), int(std::floor(top)), int(std::ceil(paper.width())),
                 int(std::ceil(paper.height())));
}

void DataWindowControl::View::paintPreview(QPainter &p, const QSize &size)
{
    p.fillRect(QRect(QPoint(0, 0), size), QColor(128, 128, 128));
    const int n = renderer->pageCount();
    const double z = previewZoom();
    const int off = rulers() ? RulerSize : 0;
    PaintOptions opt;
    opt.printing = true;
    opt.highlightSelection = false;
    opt.gridLines = renderer->layout().gridLinesInPrint();
    for (int page = topPage(); page <= n; ++page) {
        const QRect r = pageRectOnScreen(page);
        if (r.top() > size.height())
            break;
        if (r.bottom() < off)
            continue;
        p.save();
        // The clip keeps the pages off the rulers. Moving comes before scaling below, so the
        // page's corner is given in screen pixels while the renderer draws in unzoomed page
        // coordinates.
        p.setClipRect(QRect(off, off, size.width() - off, size.height() - off));
        p.fillRect(r.translated(3, 3), QColor(64, 64, 64));
        p.fillRect(r, Qt::white);
        p.translate(r.topLeft());
        p.scale(z, z);
        renderer->paintPage(p, page, opt);
        p.restore();
    }
    if (off > 0)
        paintRulers(p, size);
}

void DataWindowControl::View::paintRulers(QPainter &p, const QSize &size)
{
    const int off = RulerSize;
    const QRect page = pageRectOnScreen(topPage());
    const double pxPerMm = pixelsPerInch() / (10 * CentimetresPerInch) * previewZoom();
    p.save();
    p.fillRect(QRect(0, 0, size.width(), off), QColor(240, 240, 240));
    p.fillRect(QRect(0, 0, off, size.height()), QColor(240, 240, 240));
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    const QSizeF paperMm = renderer->paperSize() / pixelsPerInch() * (10 * CentimetresPerInch);
    for (int mm = 0; mm <= int(paperMm.width()); ++mm) {
        const int x = page.left() + int(std::lround(mm * pxPerMm));
        if (x < off || x > size.width())
            continue;
        const int len = mm % 10 == 0 ? 10 : (mm % 5 == 0 ? 6 : 3);
        p.drawLine(x, off - len, x, off - 1);
        // Centimetre numbers need 14 pixels between them. At 96 pixels per inch a centimetre takes
        // about 37.8 pixels at full size, but at a zoom of 0.3 only 11.3, so just the ticks are
        // left.
        if (mm % 10 == 0 && mm > 0 && pxPerMm * 10 >= 14)
            p.drawText(QRect(x + 2, 0, 30, off - 8), Qt::AlignLeft | Qt::AlignTop, QString::number(mm / 10));
    }
    for (int mm = 0; mm <= int(paperMm.height()); ++mm) {
        const int y = page.top() + int(std::lround(mm * pxPerMm));
        if (y < off || y > size.height())
            continue;
        const int len = mm % 10 == 0 ? 10 : (mm % 5 == 0 ? 6 : 3);
        p.drawLine(off - len, y, off - 1, y);
        if (mm % 10 == 0 && mm > 0 && pxPerMm * 10 >= 14)
            p.drawText(QRect(1, y + 1, off - 8, 12), Qt::AlignLeft | Qt::AlignTop, QString::number(mm / 10));
    }
    p.fillRect(QRect(0, 0, off, off), QColor(240, 240, 240));
    p.setPen(QColor(128, 128, 128));
    p.drawLine(off - 1, 0, off - 1, size.height());
    p.drawLine(0, off - 1, size.width(), off - 1);
    p.restore();
}

// ---- hit testing ---------------------------------------------------------------------

DWObject DataWindowControl::View::hit(const QPoint &pt, long *rowOut, int *objectOut)
{
    ensureSynced();
    if (rowOut)
        *rowOut = 0;
    if (objectOut)
        *objectOut = -1;
    if (!q->definition())
        return noObject();
    if (preview())
        return hitPreview(pt, rowOut, objectOut);
    const Layout &lay = renderer->layout();
    BandPainter &bp = renderer->painter();
    const QSize size = area();
    const int headerH = lay.header().height, footerH = lay.footer().height;
    const int x = pt.x() + scrollX;
    long first = 0, last = 0;
    visibleRows(first, last);
    // Objects outside the rows are looked up with a row as well: the first visible one, or row 1
    // when none is in view, or 0 without rows.
    const int topRow = int(first > 0 ? first : (q->rowCount() > 0 ? 1 : 0));

    const LaidBand *band = nullptr;
    int bandRow = topRow;
    long row = 0;
    int bandY = 0;
    if (pt.y() < headerH) {
        band = &lay.header();
    } else if (footerH > 0 && pt.y() >= size.height() - footerH) {
        band = &lay.footer();
        bandY = size.height() - footerH;
    } else {
        const long long y = scrollY + pt.y() - headerH;
        // A range one pixel high finds the band under the point. With a header of 60, scrollY 240
        // and rows of 80, a point at 100 gives y 280, which is row 4, and bandY 60, so the point
        // lies 40 pixels into that band.
        renderer->flow().forEachIn(y, y + 1, [&](const FlowItem &it, long long top) {
            band = &lay.band(it.kind, it.level);
            bandRow = it.row;
            bandY = int(headerH + top - scrollY);
            if (it.kind == BandKind::Detail || it.kind == BandKind::GroupHeader || it.kind == BandKind::GroupTrailer)
                row = it.row;
        });
    }
    if (rowOut)
        *rowOut = row;
    // Foreground objects lie over everything.
    int obj = bp.objectAt(lay.foreground(), bandRow, QPoint(x, pt.y()));
    if (obj < 0 && band)
        obj = bp.objectAt(*band, bandRow, QPoint(x, pt.y() - bandY));
    if (obj < 0)
        obj = bp.objectAt(lay.background(), bandRow, QPoint(x, pt.y()));
    if (objectOut)
        *objectOut = obj;
    const QString bandText = band ? bandName(band->kind, band->level) : QString();
    if (obj < 0)
        return noObject(bandText);
    const LaidObject &o = lay.object(obj);
    return DWObject{o.name, typeName(o.kind), bandName(o.band, o.level)};
}

// Takes back the steps of paintPreview(): off the page's corner, divided by the zoom, then off the
// corner of the content rectangle. There the bands are searched much as in hit(), but only a
// detail band sets the row.
DWObject DataWindowControl::View::hitPreview(const QPoint &pt, long *rowOut, int *objectOut)
{
    const int page = topPageAt(pt.y());
    if (page < 1)
        return noObject();
    const QRect r = pageRectOnScreen(page);
    const double z = previewZoom();
    const QPoint inPage((pt.x() - r.left()) / z, (pt.y() - r.top()) / z);
    const Layout &lay = renderer->layout();
    BandPainter &bp = renderer->painter();
    const QRect content = renderer->contentRect();
    const PageInfo &info = renderer->pages().page(page);
    const int headerH = lay.header().height;
    const QPoint local = inPage - content.topLeft();
    const LaidBand *band = nullptr;
    int bandRow = info.firstRow, bandY = 0;
    long row = 0;
    if (local.y() >= 0 && local.y() < headerH)
        band = &lay.header();
    else if (lay.footer().height > 0 && local.y() >= content.height() - lay.footer().height) {
        band = &lay.footer();
        bandY = content.height() - lay.footer().height;
    } else {
        renderer->pages().forEachItem(lay, renderer->flow(), page, [&](const FlowItem &it, int top) {
            const int y0 = headerH + top;
            if (local.y() >= y0 && local.y() < y0 + it.height) {
                band = &lay.band(it.kind, it.level);
                bandRow = it.row;
                bandY = y0;
                if (it.kind == BandKind::Detail)
                    row = it.row;
            }
        });
    }
    if (rowOut)
        *rowOut = row;
    int obj = bp.objectAt(lay.foreground(), bandRow, local);
    if (obj < 0 && band)
        obj = bp.objectAt(*band, bandRow, QPoint(local.x(), local.y() - bandY));
    if (objectOut)
        *objectOut = obj;
    if (obj < 0)
        return noObject(band ? bandName(band->kind, band->level) : QString());
    const LaidObject &o = lay.object(obj);
    return DWObject{o.name, typeName(o.kind), bandName(o.band, o.level)};
}

// Returns 0 for a point in the gap between pages or beyond the last page. Pages follow one another
// downwards, so the first page starting below y ends the search.
int DataWindowControl::View::topPageAt(int y)
{
    const int n = renderer->pageCount();
    for (int p = topPage(); p <= n; ++p) {
        const QRect r = pageRectOnScreen(p);
        if (y < r.top())
            return 0;
        if (y <= r.bottom())
            return p;
    }
    return 0;
}

// The way back from hit() for the row view. The rectangle is empty in preview, for an unknown
// index, an invisible object, a row that does not exist or a band without a case below. It is not
// clipped, so a row scrolled out of view gives a rectangle outside the area.
QRect DataWindowControl::View::objectRectOnScreen(int obj, long row)
{
    ensureSynced();
    const Layout &lay = renderer->layout();
    if (obj < 0 || obj >= int(lay.objects().size()) || preview())
        return QRect();
    const LaidObject &o = lay.object(obj);
    BandPainter &bp = renderer->painter();
    const ObjState s = bp.stateOf(o, int(row));
    if (!s.visible)
        return QRect();
    QRect r = s.rect.translated(-scrollX, 0);
    switch (o.band) {
    case BandKind::Header:
    case BandKind::Foreground:
    case BandKind::Background:
        return r;
    case BandKind::Footer:
        return r.translated(0, area().height() - lay.footer().height);
    case BandKind::Detail: {
        if (row < 1 || row > renderer->flow().rowCount())
            return QRect();
        const long long top = renderer->flow().rowTop(int(row)) - scrollY + lay.header().height;
        return r.translated(0, int(top));
    }
    default:
        return QRect();
    }
}

} // namespace rt
