/*
 * Shows a DataWindow on screen and lets the user work in it: a Qt widget hands paint, mouse and
 * key events to a View struct, which asks the renderer for layout, row flow and pages, fires the
 * script events and keeps one editor over the current cell. Changes of the rows or the definition
 * arrive as signals and are taken in by one deferred sync, so code that needs positions calls
 * ensureSynced() first. Typed text reaches the rows through accept(), which has to run before the
 * current cell changes. The widget may go before the control, hence the guarded pointers.
 */
#include "runtime/dw/datawindowcontrol.h"

#include "runtime/core/convert.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/data/coltype.h"
#include "runtime/dw/expr/context.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/dw/render/printjob.h"
#include "runtime/dw/render/renderer.h"
#include "runtime/dw/saveas/saveas.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/color.h"
#include "runtime/ui/dispatch.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/units.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace rt {

using namespace dw::render;

namespace {

constexpr int PreviewGap = 12;
constexpr int RulerSize = 22;

// KeyDown codes of the runtime for Qt keys.
int keyCodeOf(int qtKey)
{
    // Letters, digits and function keys are unbroken runs in both numberings, so the offset within
    // the run carries over: Key_C gives 65 + 2 = 67 and Key_F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return KeyBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return KeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return KeyEnter;
    case Qt::Key_Shift: return KeyShift;
    case Qt::Key_Control: return KeyControl;
    case Qt::Key_Alt: return KeyAlt;
    case Qt::Key_Escape: return KeyEscape;
    case Qt::Key_Space: return KeySpaceBar;
    case Qt::Key_PageUp: return KeyPageUp;
    case Qt::Key_PageDown: return KeyPageDown;
    case Qt::Key_End: return KeyEnd;
    case Qt::Key_Home: return KeyHome;
    case Qt::Key_Left: return KeyLeftArrow;
    case Qt::Key_Up: return KeyUpArrow;
    case Qt::Key_Right: return KeyRightArrow;
    case Qt::Key_Down: return KeyDownArrow;
    case Qt::Key_Insert: return KeyInsert;
    case Qt::Key_Delete: return KeyDelete;
    // Zero says that the key has no code; the callers raise no key event for it.
    default: return 0;
    }
}

int keyFlagsOf(Qt::KeyboardModifiers m)
{
    // Shift counts 1 and Ctrl counts 2, so both held together give 3; other modifiers leave the
    // value alone.
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0);
}

QString typeName(ObjKind k)
{
    switch (k) {
    case ObjKind::Text: return QStringLiteral("text");
    case ObjKind::Column: return QStringLiteral("column");
    case ObjKind::Compute: return QStringLiteral("compute");
    case ObjKind::Line: return QStringLiteral("line");
    case ObjKind::Rectangle: return QStringLiteral("rectangle");
    case ObjKind::RoundRectangle: return QStringLiteral("roundrectangle");
    case ObjKind::Ellipse: return QStringLiteral("ellipse");
    case ObjKind::Bitmap: return QStringLiteral("bitmap");
    case ObjKind::Graph: return QStringLiteral("graph");
    case ObjKind::GroupBox: return QStringLiteral("groupbox");
    case ObjKind::Other: break;
    }
    // Kinds without a name of their own answer like the DataWindow itself. getObjectAtPointer()
    // takes that type for no object, so it reports nothing for them.
    return QStringLiteral("datawindow");
}

DWObject noObject(const QString &band = QString())
{
    // A point over no object still names the band it lies in, when there is one.
    return DWObject{QStringLiteral("datawindow"), QStringLiteral("datawindow"), band};
}

// An edit mask of the runtime as a Qt input mask: # and digits of dates
// take a digit, everything else stays as written.
QString inputMaskOf(const QString &mask)
{
    QString out;
    for (QChar c : mask) {
        // Date and time letters count in either case, so "yyyy-mm-dd" becomes "9999-99-99" and
        // "##/##" becomes "99/99". The order of the tests matters: a character that Qt would read
        // as a mask code is escaped only when the first two tests have not given it a meaning.
        const QChar l = c.toLower();
        if (c == QLatin1Char('#') || l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d')
            || l == QLatin1Char('h') || l == QLatin1Char('s'))
            out += QLatin1Char('9');
        else if (c == QLatin1Char('!') || c == QLatin1Char('^') || c == QLatin1Char('a'))
            out += QLatin1Char('x');
        else if (QStringLiteral("Aa9Nn0XxDdHhBb>!<[]{}\\;").contains(c))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return out;
}

} // namespace

// ============================================================================
// The widget that shows the DataWindow and the control that places it.

class DwView : public QWidget {
public:
    explicit DwView(DataWindowControl::View *v) : m_v(v)
    {
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt reports moves only while a button is down, and the pointer shapes
        // and the mousemove events would miss the rest.
        setMouseTracking(true);
        // Qt then no longer erases the background, so paintEvent() has to cover the whole widget;
        // it fills the rectangle first for that reason.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    ~DwView() override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    // Refusing the focus change makes Qt deliver Tab as an ordinary key press, which
    // keyPressEvent() turns into a move to the next column.
    bool focusNextPrevChild(bool) override { return false; }

private:
    DataWindowControl::View *m_v;
};

// Stands for the DataWindow among the controls of its window: position, visibility, tab order and
// dragging go through it, while the mouse goes to DwView. The pointer to the owner turns null when
// the owner goes, so its users have to test it.
class DwFace : public DragObject {
public:
    DwFace(Object *parent, DataWindowControl *owner) : DragObject(parent), m_owner(owner) {}
    void attach(QWidget *w) { setWidget(w); }
    DataWindowControl *owner() const { return m_owner; }
    Kind kind() const override { return Kind::DataWindow; }

protected:
    // The view handles the mouse itself.
    bool mouseEvent(QMouseEvent *) override { return false; }
    Args dropArgs(DragObject *source, const QPoint &localPixels) override;

private:
    QPointer<DataWindowControl> m_owner;
};

// The editor over the current cell tells the view when it goes, before any
// of its own parts do: nothing then reads the text of an editor half gone.
template <class W> class CellEditor : public W {
public:
    CellEditor(DataWindowControl::View *v, QWidget *parent) : W(parent), m_v(v) {}
    ~CellEditor() override;

protected:
    // A key the editor does not use goes on to the view, its parent, next.
    void keyPressEvent(QKeyEvent *e) override;

private:
    DataWindowControl::View *m_v;
};

// ============================================================================

struct DataWindowControl::View {
    explicit View(DataWindowControl *owner) : q(owner) {}

    DataWindowControl *q;
    // Can be deleted by others before the control is, which is why the forwarding methods further
    // down test it before they use it.
    QPointer<DwFace> face;
    QPointer<DwView> widget;
    // The view's children go with it, whoever deletes it (its control, or
    // the window's widget before the control).
    QPointer<QScrollBar> vbar;
    QPointer<QScrollBar> hbar;
    std::unique_ptr<Renderer> renderer;

    // Pixels into the row flow, brought to a row or block top by setScrollY(). previewY counts
    // zoomed screen pixels through the pages instead, so the two modes keep separate positions.
    long long scrollY = 0;
    int scrollX = 0;
    long long previewY = 0;
    // While this is false repaint() does nothing; setRedraw(true) repaints once for whatever was
    // missed.
    bool redrawOn = true;

    QString title;
    bool hScroll = true, vScroll = true, hSplit = false, live = false, border = true, resizable = false;

    // The editor over the current cell.
    QPointer<QLineEdit> line;
    QPointer<QComboBox> combo;
    QPointer<QObject> editorKeys;    // routes the editor's keys to the view
    QPointer<QWidget> editor;        // line or combo while it shows
    // The cell the editor was opened for. It can differ from the current cell until syncEditor()
    // has run. editObject is an index into the layout, so ensureSynced() looks it up again after
    // the layout has changed.
    long editRow = 0;
    int editColumn = 0;
    int editObject = -1;
    bool editDirty = false;
    // Set while code fills the editor, so that a signal raised by the filling is not taken for
    // typing: userEdited() returns at once then.
    bool settingEditor = false;
    // Set from the itemchanged script to the end of SetItem. A nested accept() then answers 1
    // without doing anything, and the itemChanged signal does not reset the editor.
    bool accepting = false;
    bool reportingError = false;   // an itemerror message is on screen
    bool forwarding = false;         // a key of the view passed on to the editor
    // Only compared with the address of an arriving event, not read through, since the event
    // belongs to Qt.
    const QKeyEvent *passedOn = nullptr;   // a key the editor had first and did not use

    bool constructed = false, destructed = false;

    // The row and column the scripts were last told of. notifyFocus() compares with them, so
    // several signals about one move raise the focus events once.
    long notifiedRow = 0;
    int notifiedColumn = 0;
    bool notifying = false;

    // Drop-down DataWindow values by column: data text → display text.
    struct DropDown {
        QPointer<DWBase> child;
        QHash<QString, QString> display;
        QHash<QString, QString> data;   // display → data
        // Turned off when the child's rows, items or definition change; dropDown() then rebuilds
        // both maps at the next lookup rather than at each change.
        bool valid = false;
    };
    QHash<int, DropDown> dropDowns;

    bool pressed = false;
    // A grid column being resized by its header's right edge.
    int sizingCell = -1;
    // Where the drag began and how wide the cell was then, in pixels. Each move sets the start
    // width plus the distance from the start, so rounding does not add up: width 100, pressed at
    // 200 and now at 230, gives 130.
    int sizingStartX = 0, sizingStartWidth = 0;

    // The control in the window answers to the DataWindow control's name,
    // however that was given.
    DwFace *named() const;

    // ---- state -----------------------------------------------------------
    bool preview() const { return renderer->printSettings().preview; }
    bool rulers() const { return renderer->printSettings().rulers && preview(); }
    double previewZoom() const { return renderer->printSettings().previewZoom / 100.0; }
    bool readOnly() const
    {
        const dw::Definition *d = q->definition();
        if (!d)
            return true;
        // The property is kept as text, so blanks and case are dropped before the comparison;
        // anything but yes, true or 1 leaves the DataWindow open to editing.
        const QString t = d->datawindow.value(QStringLiteral("readonly")).trimmed().toLower();
        return t == QLatin1String("yes") || t == QLatin1String("true") || t == QLatin1String("1");
    }

    QSize area() const
    {
        if (!widget)
            return QSize();
        int w = widget->width(), h = widget->height();
        // isVisibleTo() answers for the bar relative to the view, so the area is right even while
        // the window itself is not shown yet. isVisible() would be false then and count the bar's
        // strip as free.
        if (vbar && vbar->isVisibleTo(widget))
            w -= vbar->width();
        if (hbar && hbar->isVisibleTo(widget))
            h -= hbar->height();
        return QSize(std::max(0, w), std::max(0, h));
    }
    int bodyHeight() { return renderer->bodyHeight(area().height()); }
    int headerHeight() { return renderer->layout().header().height; }

    // ---- scrolling ------------------------------------------------------------
    long long maxScrollY()
    {
        const Flow &f = renderer->flow();
        const long long total = f.totalHeight();
        const int body = bodyHeight();
        if (total <= body)
            return 0;
        // The last position is a block top at or below total - body, so that the end of the flow
        // fits. With five plain rows of 20 pixels and a body of 50, want is 50, which lies in row
        // 3 at 40; the next top, 60, is taken. The last rows then show whole with a little room
        // under them.
        const long long want = total - body;
        int r = f.rowAtY(want);
        long long t = f.blockTop(r);
        if (t < want && r <= f.rowCount())
            t = f.blockTop(r + 1);
        return std::max(0LL, t);
    }
    long long snapY(long long y)
    {
        const Flow &f = renderer->flow();
        if (f.rowCount() <= 0)
            return 0;
        // Clamped before the row is looked up, so a position past the end lands on the last
        // allowed top, and an offset kept from a longer flow is pulled back.
        y = std::clamp(y, 0LL, maxScrollY());
        const int r = f.rowAtY(y);
        // A row number past rowCount() has no detail band, so its block top stands in for the row
        // top. With group bands from 100 and the detail band at 140, a position of 120 snaps to
        // 100 and one of 150 to 140.
        const long long top = r <= f.rowCount() ? f.rowTop(r) : f.blockTop(r);
        const long long block = f.blockTop(r);
        // the top of the detail band when the position is past its group bands
        return y >= top ? top : block;
    }
    long long previewDocHeight()
    {
        const int n = renderer->pageCount();
        const double ph = renderer->paperSize().height() * previewZoom();
        // One gap above the first page and one below each page: two pages of 500.5 pixels give 12
        // + ceil(2 * 512.5) = 1037.
        return PreviewGap + (long long)std::ceil(n * (ph + PreviewGap));
    }
    long long maxPreviewY() { return std::max(0LL, previewDocHeight() - (area().height() - (rulers() ? RulerSize : 0))); }
    int maxScrollX()
    {
        if (preview()) {
            // The page has a gap on both sides, and the ruler takes its strip from the same width.
            const int w = int(std::ceil(renderer->paperSize().width() * previewZoom())) + 2 * PreviewGap
                          + (rulers() ? RulerSize : 0);
            return std::max(0, w - area().width());
        }
        return std::max(0, renderer->layout().width() - area().width());
    }

    void setScrollY(long long y, bool notify = true)
    {
        // Snapping comes before the comparison, so a request that ends on the same row changes
        // nothing and raises no event. Callers that only bring an old offset back into range pass
        // notify as false.
        y = snapY(y);
        if (y == scrollY)
            return;
        scrollY = y;
        afterScroll();
        if (notify && q->hasEvent(QStringLiteral("scrollvertical"))) {
            Args a{QVariant::fromValue<qlonglong>(q->verticalScrollPosition())};
            q->fireEvent(QStringLiteral("scrollvertical"), a);
        }
    }
    void setPreviewY(long long y)
    {
        y = std::clamp(y, 0LL, maxPreviewY());
        if (y == previewY)
            return;
        previewY = y;
        afterScroll();
    }
    void setScrollX(int x)
    {
        x = std::clamp(x, 0, maxScrollX());
        if (x == scrollX)
            return;
        scrollX = x;
        afterScroll();
    }
    // ---- taking in changes of the definition and the rows ---------------------------
    bool syncPending = false;
    bool editorPending = false;
    void scheduleSync(bool editorToo)
    {
        // The wish for an editor sync adds up over the requests, so a later request without it
        // cannot cancel an earlier one that had it.
        editorPending = editorPending || editorToo;
        if (syncPending)
            return;
        syncPending = true;
        // The control is the context object, so Qt drops the call when the control is deleted
        // first. If something has called ensureSynced() in the meantime, the timer finds nothing
        // pending.
        QTimer::singleShot(0, q, [this] { ensureSynced(); });
    }
    void ensureSynced()
    {
        if (!syncPending)
            return;
        // Both flags are cleared before any work, because the calls below come back here:
        // setScrollY() places the editor and placeEditor() syncs first. With the flag still set
        // that would recurse without end.
        syncPending = false;
        const bool editorToo = editorPending;
        editorPending = false;
        if (editorToo && editor) {
            // Text typed into the current cell stays while that cell is
            // current; its object is looked up again in the new layout.
            const int obj = editableObject(editRow, editColumn);
            const bool keep = editDirty && obj >= 0 && editRow == q->getRow() && editColumn == q->getColumn();
            if (keep)
                editObject = obj;
            else
                closeEditor();
        }
        // The bars come first, since showing or hiding one changes area(), which the scroll limits
        // are computed from.
        syncScrollBars();
        // The old offsets may now lie past the end or off a row top. Setting them again clamps and
        // snaps them, without a scrollvertical event since the user has not scrolled.
        setScrollY(scrollY, false);
        setScrollX(scrollX);
        if (editorToo)
            syncEditor();
        repaint();
    }

    void afterScroll()
    {
        syncScrollBars();
        placeEditor();
        repaint();
    }
    void repaint()
    {
        if (widget && redrawOn)
            widget->update();
    }

    void syncScrollBars()
    {
        if (!widget || !vbar || !hbar)
            return;
        // Setting the range or value would otherwise emit valueChanged, whose handler scrolls and
        // comes back here in the middle of the update.
        const QSignalBlocker b1(vbar), b2(hbar);
        const bool pv = preview();
        const long long maxY = pv ? maxPreviewY() : maxScrollY();
        const bool needV = vScroll && maxY > 0;
        vbar->setVisible(needV);
        // Asked after the vertical bar has been shown or hidden, because area() leaves out the
        // width of a bar that shows.
        const int maxX = maxScrollX();
        const bool needH = hScroll && maxX > 0;
        hbar->setVisible(needH);
        const QRect r = widget->rect();
        const int sw = vbar->sizeHint().width(), sh = hbar->sizeHint().height();
        // QRect::right() is the last pixel inside, hence the + 1: in a view 200 wide a bar of 16
        // starts at 199 - 16 + 1 = 184. Each bar stops short of the corner when both show.
        vbar->setGeometry(r.right() - sw + 1, 0, sw, r.height() - (needH ? sh : 0));
        hbar->setGeometry(0, r.bottom() - sh + 1, r.width() - (needV ? sw : 0), sh);
        // The offsets are 64-bit but a scroll bar counts in int, so the range is cut at INT_MAX.
        vbar->setRange(0, int(std::min<long long>(maxY, INT_MAX)));
        vbar->setValue(int(pv ? previewY : scrollY));
        // One click of the arrow moves one row. The step is at least 1, since a detail band of
        // height 0 would leave the arrows without effect.
        const int step = pv ? 40 : std::max(1, renderer->layout().detail().height);
        vbar->setSingleStep(step);
        vbar->setPageStep(std::max(step, pv ? area().height() : bodyHeight()));
        // Without tracking the bar reports its value only when the handle is let go, so the rows
        // follow the drag only with live scrolling; the preview and the horizontal bar follow it
        // anyway.
        vbar->setTracking(live || pv);
        hbar->setRange(0, std::max(0, maxX));
        hbar->setValue(scrollX);
        hbar->setSingleStep(16);
        hbar->setPageStep(std::max(16, area().width()));
        hbar->setTracking(true);
    }

    // Makes row's detail band fully visible (top-aligned positions only).
    void ensureVisible(long row)
    {
        ensureSynced();
        if (preview()) {
            const int page = renderer->pageOfRow(int(row));
            const double ph = renderer->paperSize().height() * previewZoom();
            const long long top = pageStart(page);
            const long long viewH = area().height() - (rulers() ? RulerSize : 0);
            // Nothing moves when the page lies fully in view. For a page taller than the view the
            // test passes only with the page's top exactly at previewY, so such a page is always
            // brought to its top.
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
            // Scrolls down no further than needed, to the next top that shows the whole band. With
            // plain rows of 20 pixels, a body of 50 and scrollY 0, row 4 ends at 80: want is 30,
            // row 2 starts above it at 20, so the top of row 3, 40, is used.
            const long long want = bottom - body;
            int r = f.rowAtY(want);
            long long t = f.rowTop(std::min(r, f.rowCount()));
            if (t < want)
                t = f.blockTop(std::min(r + 1, f.rowCount() + 1));
            // Not past the row's own top: a detail band taller than the body would otherwise be
            // scrolled to its lower part or to the next row.
            setScrollY(std::min(t, top));
        }
    }

    void visibleRows(long &first, long &last)
    {
        ensureSynced();
        // Both stay 0 when there is nothing to show, and the callers take a first row of 0 as no
        // row.
        first = last = 0;
        if (preview()) {
            const Paginator &pg = renderer->pages();
            if (pg.isEmpty())
                return;
            // In the preview several pages may be in sight; the rows of the top one count as the
            // rows shown.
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
    // Distance from one page's top to the next, and where page k starts.
    double pagePitch() { return std::max(1.0, renderer->paperSize().height() * previewZoom() + PreviewGap); }
    // Each start is rounded from the exact pitch rather than summed from rounded ones, so the
    // error does not grow with the page number: a pitch of 512.5 puts page 3 at 1025.
    long long pageStart(int page) { return (long long)std::llround((page - 1) * pagePitch()); }
    int topPage()
    {
        const int n = renderer->pageCount();
        // The extra pixel makes up for starts that were rounded down. With a pitch of 100.4 page 2
        // starts at 100: 100 / 100.4 would still give page 1, while 101 / 100.4 gives page 2, as
        // it should be right after pageStart() was scrolled to.
        return std::clamp(int(std::floor((previewY + 1) / pagePitch())) + 1, 1, n);
    }

    // ---- painting --------------------------------------------------------------
    PaintOptions screenOptions(bool forWidget)
    {
        PaintOptions opt;
        opt.gridLines = renderer->layout().gridLinesOnScreen();
        // The editor draws this cell itself, and the text under it would show around its edges.
        // Images made by renderView() pass false and get the value from the row instead.
        if (forWidget && editor && editor->isVisible()) {
            opt.skipObject = editObject;
            opt.skipRow = int(editRow);
        }
        return opt;
    }

    void paint(QPainter &p, const QSize &size, bool forWidget)
    {
        // A paint may come before the deferred sync has run, and the renderer must not be asked to
        // paint at offsets that belong to the old rows.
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

    QRect pageRectOnScreen(int page)
    {
        const double z = previewZoom();
        const QSizeF paper = renderer->paperSize() * z;
        const int off = rulers() ? RulerSize : 0;
        // Gap, page start, scroll offset and ruler together: with pages 500 pixels high on screen,
        // no rulers and previewY at 100, page 2 begins at 12 + 512 - 100 = 424.
        const double top = PreviewGap + double(pageStart(page)) - previewY + off;
        return QRect(int(off + PreviewGap - scrollX), int(std::floor(top)), int(std::ceil(paper.width())),
                     int(std::ceil(paper.height())));
    }

    void paintPreview(QPainter &p, const QSize &size)
    {
        p.fillRect(QRect(QPoint(0, 0), size), QColor(128, 128, 128));
        const int n = renderer->pageCount();
        const double z = previewZoom();
        const int off = rulers() ? RulerSize : 0;
        PaintOptions opt;
        // The same options renderPage() uses, so the preview shows the page without selection
        // marks and with the grid lines of the print, not those of the screen.
        opt.printing = true;
        opt.highlightSelection = false;
        opt.gridLines = renderer->layout().gridLinesInPrint();
        for (int page = topPage(); page <= n; ++page) {
            const QRect r = pageRectOnScreen(page);
            // Pages come in order from top to bottom, so the first one below the view ends the
            // loop.
            if (r.top() > size.height())
                break;
            if (r.bottom() < off)
                continue;
            p.save();
            // Keeps the pages off the ruler strips; restore() lifts the clip again before the next
            // page and the rulers are drawn.
            p.setClipRect(QRect(off, off, size.width() - off, size.height() - off));
            p.fillRect(r.translated(3, 3), QColor(64, 64, 64));
            p.fillRect(r, Qt::white);
            // Move first, then scale: the corner is in screen pixels, while paintPage() draws in
            // pixels of the unzoomed paper. In the other order the corner would be scaled too.
            p.translate(r.topLeft());
            p.scale(z, z);
            renderer->paintPage(p, page, opt);
            p.restore();
        }
        if (off > 0)
            paintRulers(p, size);
    }

    void paintRulers(QPainter &p, const QSize &size)
    {
        const int off = RulerSize;
        // Both scales begin at the corner of the top page and cover that page's paper only, so
        // they jump on when the next page becomes the top one.
        const QRect page = pageRectOnScreen(topPage());
        // Screen pixels for one millimetre; at 96 pixels per inch and full zoom that is 96 / 25.4,
        // about 3.78.
        const double pxPerMm = pixelsPerInch() / 25.4 * previewZoom();
        p.save();
        p.fillRect(QRect(0, 0, size.width(), off), QColor(240, 240, 240));
        p.fillRect(QRect(0, 0, off, size.height()), QColor(240, 240, 240));
        p.setPen(Qt::black);
        QFont f = p.font();
        f.setPixelSize(9);
        p.setFont(f);
        const QSizeF paperMm = renderer->paperSize() / pixelsPerInch() * 25.4;
        for (int mm = 0; mm <= int(paperMm.width()); ++mm) {
            const int x = page.left() + int(std::lround(mm * pxPerMm));
            if (x < off || x > size.width())
                continue;
            const int len = mm % 10 == 0 ? 10 : (mm % 5 == 0 ? 6 : 3);
            p.drawLine(x, off - len, x, off - 1);
            // The numbers are centimetres and need 14 pixels for each to stay apart. At 96 pixels
            // per inch a centimetre takes about 15.1 pixels at 40 % zoom and is numbered, but only
            // 13.2 at 35 %, where the ticks stand alone.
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

    // ---- hit testing ------------------------------------------------------------
    // The object and row under a point of the paint area (pixels).
    DWObject hit(const QPoint &pt, long *rowOut, int *objectOut = nullptr)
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
        // Objects are laid out across the full width of the layout, so the horizontal offset is
        // added back once for all bands.
        const int x = pt.x() + scrollX;
        long first = 0, last = 0;
        visibleRows(first, last);
        // Objects outside the row bands are tested in the state they have for the top row shown.
        // This is row 1 when rows exist but none is in view, and 0 when there are no rows.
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
            // A slice one pixel high of the flow yields the item under the point. The header
            // height is taken off before the lookup and added again to bandY, since the flow
            // starts below the header.
            renderer->flow().forEachIn(y, y + 1, [&](const FlowItem &it, long long top) {
                band = &lay.band(it.kind, it.level);
                bandRow = it.row;
                bandY = int(headerH + top - scrollY);
                // Group bands answer with a row as well, and leftPress() sorts them out again by
                // their band name. The header and the footer leave the row at 0.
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
        // The band named is the object's own, which need not be the band under the point: a
        // foreground object may lie over a detail row.
        return DWObject{o.name, typeName(o.kind), bandName(o.band, o.level)};
    }

    DWObject hitPreview(const QPoint &pt, long *rowOut, int *objectOut)
    {
        const int page = topPageAt(pt.y());
        if (page < 1)
            return noObject();
        const QRect r = pageRectOnScreen(page);
        const double z = previewZoom();
        // Undoes the translate and scale of paintPreview(): at half zoom, with the page starting
        // at 12, a point at 62 is (62 - 12) / 0.5 = 100 on the paper.
        const QPoint inPage((pt.x() - r.left()) / z, (pt.y() - r.top()) / z);
        const Layout &lay = renderer->layout();
        BandPainter &bp = renderer->painter();
        const QRect content = renderer->contentRect();
        const PageInfo &info = renderer->pages().page(page);
        const int headerH = lay.header().height;
        // The bands start inside the page margins, so from here on positions count from the
        // content rectangle.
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
                // Item tops count from the end of the header, just as in the flow on screen.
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
    int topPageAt(int y)
    {
        const int n = renderer->pageCount();
        for (int p = topPage(); p <= n; ++p) {
            const QRect r = pageRectOnScreen(p);
            // Pages run downwards, so a point above this page's top that no earlier page took lies
            // in a gap, which belongs to no page.
            if (y < r.top())
                return 0;
            if (y <= r.bottom())
                return p;
        }
        return 0;
    }

    // Rectangle of an object in a row on screen (pixels of the paint area).
    QRect objectRectOnScreen(int obj, long row)
    {
        ensureSynced();
        const Layout &lay = renderer->layout();
        // The preview has no editor and no single place for an object, so it gives an empty
        // rectangle, as does an index outside the layout.
        if (obj < 0 || obj >= int(lay.objects().size()) || preview())
            return QRect();
        const LaidObject &o = lay.object(obj);
        BandPainter &bp = renderer->painter();
        // Visibility and rectangle can differ from row to row, so they are taken from the object's
        // state in this row and not from the layout.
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
            // From flow to screen: a row at 60 with scrollY 40 under a header of 30 appears at 50.
            // A row that is scrolled away still gets a rectangle, outside the body, and
            // placeEditor() tests for that.
            const long long top = renderer->flow().rowTop(int(row)) - scrollY + lay.header().height;
            return r.translated(0, int(top));
        }
        default:
            return QRect();
        }
    }

    // ---- events ------------------------------------------------------------------
    Args pointArgs(const QPoint &pt, long row, const DWObject &dwo)
    {
        // Scripts take positions in units, not pixels.
        return Args{pixelsToUnitsX(pt.x()), pixelsToUnitsY(pt.y()), QVariant::fromValue<qlonglong>(row),
                    QVariant::fromValue(dwo)};
    }
    QVariant fire(const QString &name, Args args)
    {
        // An invalid QVariant stands for no answer. The callers test isValid() before they read
        // the value, so an event without a script gets the default behaviour.
        if (!q->hasEvent(name))
            return QVariant();
        return q->fireEvent(name, args).value;
    }
    DWObject columnDwo(int col)
    {
        // A column that is not placed in the layout still has to be named to the scripts, so its
        // column name is used then.
        const int obj = renderer->layout().objectOfColumn(col);
        if (obj < 0)
            return DWObject{q->columnName(col), QStringLiteral("column"), QStringLiteral("detail")};
        const LaidObject &o = renderer->layout().object(obj);
        return DWObject{o.name, QStringLiteral("column"), QStringLiteral("detail")};
    }

    // Raises rowfocuschanged and itemfocuschanged for what is current now.
    void notifyFocus()
    {
        // A script run from here may move the row or column, which leads back here. The inner call
        // returns at once, so the focus events do not nest.
        if (notifying)
            return;
        notifying = true;
        const long row = q->getRow();
        const int col = q->getColumn();
        if (row != notifiedRow) {
            // Noted before the script runs, so that nothing the script does can report the same
            // row again.
            notifiedRow = row;
            fire(QStringLiteral("rowfocuschanged"), Args{QVariant::fromValue<qlonglong>(row)});
            // Left out when the rowfocuschanged script has itself moved on, because row and col
            // would then name a cell that is no longer current.
            if (row == q->getRow() && col > 0 && col == q->getColumn()) {
                notifiedColumn = col;
                fire(QStringLiteral("itemfocuschanged"), Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(columnDwo(col))});
            }
        } else if (col != notifiedColumn) {
            notifiedColumn = col;
            if (col > 0)
                fire(QStringLiteral("itemfocuschanged"), Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(columnDwo(col))});
        }
        notifying = false;
        syncEditor();
        repaint();
    }

    // ---- editing ---------------------------------------------------------------------
    int editableObject(long row, int col)
    {
        // The one test for whether the user can edit a cell, shared by clicks, Tab, the space bar
        // and the editor; -1 says no. Besides the row and column ranges it needs an object in the
        // layout with a tab sequence above 0 that is not display-only.
        if (readOnly() || preview() || row < 1 || row > q->rowCount() || col < 1)
            return -1;
        const int obj = renderer->layout().objectOfColumn(col);
        if (obj < 0)
            return -1;
        const LaidObject &o = renderer->layout().object(obj);
        if (o.tabSequence <= 0 || o.edit.displayOnly)
            return -1;
        // Asked for this very row, since an object may show in one row and be hidden in the next.
        if (!renderer->painter().stateOf(o, int(row)).visible)
            return -1;
        return obj;
    }

    QString itemEditText(long row, int col, const LaidObject &o)
    {
        const QVariant v = q->getItem(row, col);
        if (rt::isNull(v))
            return QString();
        // Styles with a code table or a drop-down show the display text for the value, and
        // editData() maps it back on accept. A null was already turned into an empty text above.
        if (o.edit.kind == EditKind::DropDownList || o.edit.kind == EditKind::DropDownDW
            || (o.edit.useCodeTable && o.edit.kind == EditKind::Edit))
            return renderer->painter().displayValue(o, v, QString());
        return dw::valueText(v);
    }

    void closeEditor()
    {
        // Only hidden, since lineEditor() and comboEditor() use the same widget again for the next
        // cell. Typed text that has not been accepted is dropped here, so a caller that wants it
        // has to call accept() first.
        if (editor)
            editor->hide();
        forgetEditor();
    }
    void forgetEditor()
    {
        editor = nullptr;
        editRow = 0;
        editColumn = 0;
        editObject = -1;
        editDirty = false;
    }

    // An editor is being deleted (with the view, or alone).
    void editorGoing(QWidget *w)
    {
        // Called from ~CellEditor(), while the guarded pointers still hold the widget; Qt clears
        // them only later, in the base class destructors. Comparing with the address tells which
        // of the two editors is going.
        if (editor.data() == w)
            forgetEditor();
        if (static_cast<QWidget *>(line.data()) == w)
            line.clear();
        if (static_cast<QWidget *>(combo.data()) == w)
            combo.clear();
    }

    // The view is being deleted: its children (editors, scroll bars) go
    // with it, and nothing may reach them, or the scripts, on the way.
    void viewGoing()
    {
        widget.clear();
        forgetEditor();
        line.clear();
        combo.clear();
        editorKeys.clear();
        vbar.clear();
        hbar.clear();
    }

    QLineEdit *lineEditor()
    {
        // Created at the first need as a child of the view and then reused, so what syncEditor()
        // sets for one cell has to be set for the next one as well.
        if (!line) {
            line = new CellEditor<QLineEdit>(this, widget);
            line->setFrame(false);
            line->installEventFilter(editorKeys);
            // textEdited comes from the user's typing only, unlike textChanged, so loading a value
            // with setText() does not mark the cell as edited.
            QObject::connect(line, &QLineEdit::textEdited, line, [this](const QString &t) { userEdited(t); });
        }
        return line;
    }
    QComboBox *comboEditor()
    {
        if (!combo) {
            combo = new CellEditor<QComboBox>(this, widget);
            combo->installEventFilter(editorKeys);
            // activated comes from a choice the user makes, not from setCurrentIndex().
            QObject::connect(combo, &QComboBox::activated, combo, [this](int) {
                if (!settingEditor)
                    userEdited(combo->currentText());
            });
        }
        return combo;
    }

    void syncEditor()
    {
        if (!widget || !q->definition()) {
            closeEditor();
            return;
        }
        const long row = q->getRow();
        const int col = q->getColumn();
        const int obj = editableObject(row, col);
        if (obj < 0) {
            // Typed text keeps its editor even when its cell has stopped being editable, until the
            // text is accepted or another cell becomes current.
            if (editDirty && row == editRow && col == editColumn)
                return;
            closeEditor();
            repaint();
            return;
        }
        if (editor && row == editRow && col == editColumn && (obj == editObject || editDirty)) {
            // The same cell (its object may have moved in a changed layout).
            editObject = obj;
            placeEditor();
            return;
        }
        closeEditor();
        const LaidObject &o = renderer->layout().object(obj);
        if (o.edit.kind == EditKind::CheckBox)
            return;   // toggled by a click or the space bar
        editRow = row;
        editColumn = col;
        editObject = obj;
        settingEditor = true;
        if (o.edit.kind == EditKind::DropDownList || o.edit.kind == EditKind::DropDownDW) {
            QComboBox *c = comboEditor();
            c->clear();
            // Set before the value is shown, because only an editable combo can hold a text that
            // is not in its list.
            c->setEditable(o.edit.allowEdit);
            if (o.edit.kind == EditKind::DropDownList) {
                // The data value travels with the entry, so two entries with the same display text
                // stay distinct.
                for (const auto &[display, data] : o.edit.codeTable)
                    c->addItem(display, data);
            } else {
                DropDown &dd = dropDown(o);
                DWBase *child = dd.child;
                if (child) {
                    const int dc = child->columnIndex(o.edit.dddwDisplay), vc = child->columnIndex(o.edit.dddwData);
                    for (long r = 1; r <= child->rowCount(); ++r)
                        c->addItem(child->getItemString(r, dc), child->getItemString(r, vc));
                }
            }
            const QString text = itemEditText(row, col, o);
            // -1 when the value is not in the list. Nothing is selected then, and an editable
            // combo shows the text itself.
            const int i = c->findText(text);
            c->setCurrentIndex(i);
            if (i < 0 && c->isEditable())
                c->setEditText(text);
            editor = c;
        } else {
            QLineEdit *l = lineEditor();
            // The empty mask is set on purpose: the widget is reused and would otherwise keep the
            // mask of the last cell. For the same reason the echo mode is set both ways.
            l->setInputMask(o.edit.kind == EditKind::EditMask && !o.edit.mask.isEmpty() ? inputMaskOf(o.edit.mask) : QString());
            l->setEchoMode(o.edit.password ? QLineEdit::Password : QLineEdit::Normal);
            // The column's own limit is applied in userEdited(), which counts the length with
            // rt::len() instead of Qt's count.
            l->setMaxLength(32767);
            l->setText(itemEditText(row, col, o));
            l->setAlignment(o.alignment == 1 ? Qt::AlignRight : o.alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
            if (o.edit.autoSelect)
                l->selectAll();
            editor = l;
        }
        editor->setFont(o.font);
        QPalette pal = editor->palette();
        pal.setColor(QPalette::Text, rt::resolveColor(o.color));
        editor->setPalette(pal);
        settingEditor = false;
        editDirty = false;
        placeEditor();
        // The editor takes the focus only when the view or something inside it had the focus
        // already. A script that moves the row must not pull the focus out of another control.
        if (widget->hasFocus() || (QApplication::focusWidget() && widget->isAncestorOf(QApplication::focusWidget())))
            editor->setFocus();
    }

    void placeEditor()
    {
        // Changes not yet taken in may close or replace the editor first.
        ensureSynced();
        if (!editor)
            return;
        const QRect r = objectRectOnScreen(editObject, editRow);
        const int headerH = renderer->layout().header().height;
        const QRect body(0, headerH, area().width(), bodyHeight());
        // Hidden, not closed: typed text stays while its row is scrolled away, and the editor
        // comes back with the row. The centre of the cell decides, so a cell cut off by less than
        // half keeps its editor.
        if (r.isEmpty() || !body.contains(r.center())) {
            editor->hide();
            return;
        }
        editor->setGeometry(r);
        editor->show();
        editor->raise();
    }

    QString editText() const
    {
        if (editor == line && line)
            return line->text();
        if (editor == combo && combo)
            return combo->currentText();
        return QString();
    }

    // The data value an edit text stands for.
    QString editData(const LaidObject &o, const QString &text)
    {
        if (o.edit.kind == EditKind::DropDownList || (o.edit.useCodeTable && o.edit.kind == EditKind::Edit)) {
            // The first entry with this display text wins. A text that is not in the table is
            // taken as the data value itself.
            for (const auto &[display, data] : o.edit.codeTable)
                if (display == text)
                    return data;
            return text;
        }
        if (o.edit.kind == EditKind::DropDownDW) {
            // The chosen entry carries its own data. When two rows of the child show the same
            // text, the map below would give the data of the first one whichever was picked.
            if (combo && editor == combo && combo->currentIndex() >= 0 && combo->currentText() == text)
                return combo->currentData().toString();
            DropDown &dd = dropDown(o);
            // Text that the child does not show stands for itself, and accept() then finds out
            // whether it fits the column's type.
            return dd.data.value(text, text);
        }
        return text;
    }

    void userEdited(const QString &raw)
    {
        if (settingEditor || !editor)
            return;
        // What was just typed stays in the editor while its cell stays
        // current, through changes not yet taken in.
        editDirty = true;
        ensureSynced();
        // The sync may have closed the editor or lost its object, so both are tested again after
        // it.
        if (!editor || editObject < 0)
            return;
        const LaidObject &o = renderer->layout().object(editObject);
        QString t = raw;
        if (o.edit.caseMode == QLatin1String("upper"))
            t = rt::upper(t);
        else if (o.edit.caseMode == QLatin1String("lower"))
            t = rt::lower(t);
        if (o.edit.limit > 0 && rt::len(t) > o.edit.limit)
            t = rt::left(t, o.edit.limit);
        // Written back only when case or limit changed something. setText() puts the cursor at the
        // end, so its position is kept, cut to the new length: with a limit of 5, a cursor at 6
        // goes to 5.
        if (t != raw && editor == line) {
            settingEditor = true;
            const int pos = line->cursorPosition();
            line->setText(t);
            line->setCursorPosition(std::min<int>(pos, t.size()));
            settingEditor = false;
        }
        editDirty = true;
        QPointer<QWidget> guard(widget);
        guarded([&] {
            // The script gets the text after case and limit were applied. The row still holds the
            // old value at this point; only accept() changes it.
            fire(QStringLiteral("editchanged"),
                 Args{QVariant::fromValue<qlonglong>(editRow), QVariant::fromValue(columnDwo(editColumn)), t});
        }, q, QStringLiteral("editchanged"));
    }

    // Whether a text converts into column col's type (the same conversion
    // SetItem applies).
    bool converts(int col, const QString &text, QVariant &value)
    {
        const dw::ColumnDef *c = q->definition() ? q->definition()->column(col) : nullptr;
        if (!c)
            return false;
        return dw::convertValue(dw::ColType::fromText(c->type), text, value) == dw::Conv::Ok;
    }

    void restoreEditor()
    {
        ensureSynced();
        if (!editor || editObject < 0)
            return;
        const LaidObject &o = renderer->layout().object(editObject);
        settingEditor = true;
        // Puts the value held by the row back in place of the typed text and counts the cell as
        // unedited, so that the next accept() has nothing to do.
        const QString text = itemEditText(editRow, editColumn, o);
        if (editor == line)
            line->setText(text);
        else if (editor == combo) {
            const int i = combo->findText(text);
            combo->setCurrentIndex(i);
            if (i < 0 && combo->isEditable())
                combo->setEditText(text);
        }
        settingEditor = false;
        editDirty = false;
    }

    // itemerror for data: 0 shows the engine's message and keeps the edit,
    // 1 keeps it quietly, 2 and 3 give it up and let the focus move.
    int itemError(long row, int col, const QString &data)
    {
        const QVariant r = fire(QStringLiteral("itemerror"),
                                Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(columnDwo(col)), data});
        // No script counts as 0, so the message is shown by default.
        const int answer = r.isValid() ? r.toInt() : 0;
        if (answer == 2 || answer == 3) {
            restoreEditor();
            // 1 is also what accept() answers when all is well, so the move that asked for it goes
            // on with the old value in the cell.
            return 1;
        }
        if (answer == 0)
            messageBox(title.isEmpty() ? QStringLiteral("数据窗口错误") : title,
                       QStringLiteral("数据项 '%1' 没有通过有效性检查。").arg(data), StopSign);
        return -1;
    }

    int accept()
    {
        ensureSynced();
        // Nothing typed means nothing to refuse, so the answer is 1 and the caller may move. The
        // same holds inside the itemchanged script, where the value is already on its way.
        if (!editor || !editDirty || accepting)
            return 1;
        // The rows may have become fewer since the text was typed; with its row gone the text has
        // no place and is dropped.
        if (editRow < 1 || editRow > q->rowCount()) {
            closeEditor();
            return 1;
        }
        const long row = editRow;
        const int col = editColumn;
        const LaidObject &o = renderer->layout().object(editObject);
        // Row, column and data are copied before any script runs, because a script may close the
        // editor or change the layout.
        const QString data = editData(o, editText());
        QVariant value;
        // Tested before itemchanged, so that script sees only texts the column can hold.
        if (!converts(col, data, value)) {
            // The message takes the focus; the focus change accepts again,
            // and that must not report the same value a second time.
            if (reportingError)
                return -1;
            QScopedValueRollback<bool> guard(reportingError, true);
            return itemError(row, col, data);
        }
        accepting = true;
        const QVariant r = fire(QStringLiteral("itemchanged"),
                                Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(columnDwo(col)), data});
        // The script's answer decides: 1 refuses the value and keeps the typed text and the cell,
        // 2 puts the old value back and lets the move go on, anything else stores the value.
        const int answer = r.isValid() ? r.toInt() : 0;
        if (answer == 1) {
            accepting = false;
            return -1;
        }
        if (answer == 2) {
            accepting = false;
            restoreEditor();
            return 1;
        }
        // The script may have deleted rows, so the row is checked again. The accepting flag is
        // still set here, which keeps the itemChanged signal from resetting the editor.
        const int rc = row <= q->rowCount() ? q->setItem(row, col, value) : -1;
        accepting = false;
        if (rc != 1)
            return itemError(row, col, data);
        editDirty = false;
        return 1;
    }

    void toggleCheckBox(long row, int col)
    {
        const int obj = editableObject(row, col);
        if (obj < 0)
            return;
        const LaidObject &o = renderer->layout().object(obj);
        if (o.edit.kind != EditKind::CheckBox)
            return;
        const QVariant cur = q->getItem(row, col);
        // Whatever is not the on value turns on, null included. With "Y" for on and "N" for off, a
        // null becomes "Y" and "Y" becomes "N".
        const QString data = !rt::isNull(cur) && dw::valueText(cur) == o.edit.checkOn ? o.edit.checkOff : o.edit.checkOn;
        QVariant value;
        if (!converts(col, data, value)) {
            itemError(row, col, data);
            return;
        }
        const QVariant r = fire(QStringLiteral("itemchanged"),
                                Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(columnDwo(col)), data});
        // There is no typed text to keep here, so a refusal with 1 and one with 2 come to the
        // same: the cell stays as it was.
        if (r.isValid() && r.toInt() != 0)
            return;
        if (q->setItem(row, col, value) != 1)
            itemError(row, col, data);
    }

    // ---- drop-down DataWindows --------------------------------------------------------
    DropDown &dropDown(const LaidObject &o)
    {
        DropDown &dd = dropDowns[o.column];
        // The maps are reused as long as the child lives and has not changed, because this is
        // asked for every drop-down cell that is painted.
        if (dd.valid && dd.child)
            return dd;
        dd.display.clear();
        dd.data.clear();
        // The child is fetched and connected once and then kept, so rebuilding the maps adds no
        // further connections.
        if (!dd.child) {
            DWBase *child = nullptr;
            if (q->getChild(q->columnName(o.column), child) == 1 && child) {
                dd.child = child;
                const int column = o.column;
                // Captures the column number and looks the entry up again: a reference into the
                // hash would not outlive an insertion or the clearing of dropDowns.
                auto invalidate = [this, column]() {
                    auto it = dropDowns.find(column);
                    if (it != dropDowns.end())
                        it->valid = false;
                    repaint();
                };
                QObject::connect(child, &DWBase::rowsChanged, q, invalidate);
                QObject::connect(child, &DWBase::itemChanged, q, invalidate);
                QObject::connect(child, &DWBase::definitionChanged, q, invalidate);
            }
        }
        if (dd.child) {
            const int dc = dd.child->columnIndex(o.edit.dddwDisplay), vc = dd.child->columnIndex(o.edit.dddwData);
            // When the display or data column is not found the maps stay empty, and the cell shows
            // its raw value.
            if (dc > 0 && vc > 0) {
                const long n = dd.child->rowCount();
                dd.display.reserve(int(n));
                for (long r = 1; r <= n; ++r) {
                    const QString data = dw::valueText(dd.child->getItem(r, vc));
                    const QString shown = dd.child->getItemString(r, dc);
                    // The first row with a given value or text wins in both directions, so a later
                    // duplicate in the child changes neither map.
                    if (!dd.display.contains(data))
                        dd.display.insert(data, shown);
                    if (!dd.data.contains(shown))
                        dd.data.insert(shown, data);
                }
            }
        }
        // Counts only together with a child: without one, the next lookup asks getChild() again.
        dd.valid = true;
        return dd;
    }

    QString dropDownDisplay(const LaidObject &o, const QVariant &value)
    {
        const QString key = dw::valueText(value);
        const DropDown &dd = dropDown(o);
        auto it = dd.display.constFind(key);
        return it != dd.display.constEnd() ? *it : key;
    }

    // ---- user input -------------------------------------------------------------------
    // The grid cell whose header's right edge is at a point; -1 when none.
    int cellEdgeAt(const QPoint &pt)
    {
        if (preview() || !q->definition() || !renderer->layout().isGrid())
            return -1;
        const Layout &lay = renderer->layout();
        if (pt.y() < 0 || pt.y() >= lay.header().height)
            return -1;
        const int x = pt.x() + scrollX;
        const auto &cells = lay.gridCells();
        // Three pixels to either side catch the edge, so one at 120 answers from 117 to 123. Cells
        // without width are passed over, since their edge lies on that of a neighbour.
        for (int i = 0; i < int(cells.size()); ++i)
            if (cells[i].right > cells[i].left && std::abs(x - cells[i].right) <= 3)
                return i;
        return -1;
    }
    void resizeCell(int px)
    {
        const Layout &lay = renderer->layout();
        if (sizingCell < 0 || sizingCell >= int(lay.gridCells().size()))
            return;
        const GridCell cell = lay.gridCells()[sizingCell];
        // At least 4 pixels wide, so a column dragged to nothing leaves an edge that can be caught
        // again, and at least 1 unit after the rounding.
        const int units = std::max(1, int(std::lround(lay.toUnitsX(std::max(4, px)))));
        QString m = QStringLiteral("%1.width=%2").arg(lay.object(cell.object).name).arg(units);
        // The heading gets the same width in the same Modify text, such as "name.width=320
        // name_t.width=320", so column and heading change together and the definition stays the
        // place the widths come from.
        if (cell.header >= 0 && !lay.object(cell.header).name.isEmpty())
            m += QStringLiteral(" %1.width=%2").arg(lay.object(cell.header).name).arg(units);
        q->modify(m);
    }

    void mousePress(QMouseEvent *e)
    {
        const QPoint pt = e->position().toPoint();
        // A press on a header's edge starts the resizing and raises no clicked event. For any
        // other left press sizingCell becomes -1, which ends a resizing left open.
        if (e->button() == Qt::LeftButton && (sizingCell = cellEdgeAt(pt)) >= 0) {
            const GridCell &c = renderer->layout().gridCells()[sizingCell];
            sizingStartX = pt.x();
            sizingStartWidth = c.right - c.left;
            return;
        }
        if (e->button() == Qt::LeftButton) {
            pressed = true;
            guarded([&] { leftPress(pt); }, q, QStringLiteral("clicked"));
        } else if (e->button() == Qt::RightButton) {
            guarded([&] {
                long row = 0;
                const DWObject dwo = hit(pt, &row);
                fire(QStringLiteral("rbuttondown"), pointArgs(pt, row, dwo));
            }, q, QStringLiteral("rbuttondown"));
        }
    }

    void leftPress(const QPoint &pt)
    {
        // The view takes the focus before anything else, except from its own editor, which keeps
        // it while the user clicks around in the same DataWindow.
        if (widget && !widget->hasFocus() && !(editor && editor->hasFocus()))
            widget->setFocus(Qt::MouseFocusReason);
        long row = 0;
        int obj = -1;
        const DWObject dwo = hit(pt, &row, &obj);
        const Layout &lay = renderer->layout();
        // A click on a group header or trailer carries a row too, but must not make that row
        // current, so those bands are left out by name.
        const bool onDetail = row > 0 && dwo.Band != QLatin1String("header") && dwo.Band != QLatin1String("footer")
                              && !dwo.Band.startsWith(QLatin1String("header.")) && !dwo.Band.startsWith(QLatin1String("trailer."));
        int targetCol = 0;
        if (obj >= 0 && lay.object(obj).kind == ObjKind::Column && lay.object(obj).band == BandKind::Detail)
            targetCol = lay.object(obj).column;
        // The typed text is accepted before the clicked event whenever the click would change the
        // cell. When it is refused the click ends here, and the clicked script does not run.
        const bool moving = onDetail && (row != q->getRow() || (targetCol > 0 && targetCol != q->getColumn()));
        if (moving && accept() != 1)
            return;
        // The clicked script may destroy the control, and with it this View; the guarded pointer
        // is the way to notice before any member is used again.
        QPointer<DataWindowControl> self(q);
        const QVariant r = fire(QStringLiteral("clicked"), pointArgs(pt, row, dwo));
        if (!self)
            return;
        // An answer of 1 from clicked stops the move. The row is compared with rowCount() again
        // because the script may have deleted rows.
        if (!(r.isValid() && r.toInt() == 1) && onDetail && row <= q->rowCount()) {
            // The base class setters are called directly, as the text was accepted above. The
            // column goes first, so a signal from setRow() finds both values in place, and
            // notifyFocus() tells the scripts once.
            if (targetCol > 0 && editableObject(row, targetCol) >= 0)
                q->DWBase::setColumn(targetCol);
            q->DWBase::setRow(row);
            notifyFocus();
            // One click both moves to a check box and toggles it; the toggle comes last, so its
            // scripts see the new row as current.
            if (targetCol > 0 && lay.object(obj).edit.kind == EditKind::CheckBox)
                toggleCheckBox(row, targetCol);
        }
        if (self && face && face->dragAuto())
            face->drag(DragMode::Begin);
    }

    void mouseRelease(QMouseEvent *e)
    {
        const QPoint pt = e->position().toPoint();
        if (e->button() != Qt::LeftButton)
            return;
        pressed = false;
        // The last width is applied at the release, and the mouse-up events are skipped just as
        // clicked was at the press.
        if (sizingCell >= 0) {
            guarded([&] { resizeCell(sizingStartWidth + pt.x() - sizingStartX); }, q, QStringLiteral("resize"));
            sizingCell = -1;
            return;
        }
        // While something is being dragged the release belongs to the drag, so the mouse-up events
        // are not raised.
        if (DragObject *dragged = DragObject::draggedObject()) {
            // The drag ends where the button is released.
            guarded([&] { dragged->drag(DragMode::End); }, q, QStringLiteral("dragdrop"));
            return;
        }
        guarded([&] {
            long row = 0;
            const DWObject dwo = hit(pt, &row);
            const Args xy{mouseFlags(e->buttons(), e->modifiers()), pixelsToUnitsX(pt.x()), pixelsToUnitsY(pt.y())};
            // The events differ in their arguments: ue_lbuttonup gets the flags and the position,
            // the other two the position, the row and the object.
            fire(QStringLiteral("ue_mouseup"), pointArgs(pt, row, dwo));
            fire(QStringLiteral("ue_lbuttonup"), xy);
            fire(QStringLiteral("lbuttonup"), pointArgs(pt, row, dwo));
        }, q, QStringLiteral("ue_mouseup"));
    }

    void mouseDouble(QMouseEvent *e)
    {
        if (e->button() != Qt::LeftButton)
            return;
        const QPoint pt = e->position().toPoint();
        guarded([&] {
            long row = 0;
            const DWObject dwo = hit(pt, &row);
            fire(QStringLiteral("doubleclicked"), pointArgs(pt, row, dwo));
        }, q, QStringLiteral("doubleclicked"));
    }

    void mouseMove(QMouseEvent *e)
    {
        const QPoint pt = e->position().toPoint();
        if (sizingCell >= 0) {
            if (e->buttons() & Qt::LeftButton)
                guarded([&] { resizeCell(sizingStartWidth + pt.x() - sizingStartX); }, q, QStringLiteral("resize"));
            return;
        }
        // The pointer: a resize arrow on a grid header's edge, else the
        // object's own pointer.
        if (widget && !DragObject::draggedObject()) {
            // The edge is tested first, because a heading object under the point may have a
            // pointer of its own that would hide the resize arrow.
            if (cellEdgeAt(pt) >= 0)
                widget->setCursor(Qt::SizeHorCursor);
            else {
                int obj = -1;
                hit(pt, nullptr, &obj);
                const QString pointer = obj >= 0 ? renderer->layout().object(obj).pointer : QString();
                if (pointer.isEmpty())
                    widget->unsetCursor();
                else
                    widget->setCursor(cursorFor(pointer));
            }
        }
        // Moves come in quick succession, so the rest is skipped when there is no script to hear
        // about them.
        if (!q->hasEvent(QStringLiteral("ue_mousemove")) && !q->hasEvent(QStringLiteral("mousemove")))
            return;
        guarded([&] {
            const Args xy{mouseFlags(e->buttons(), e->modifiers()), pixelsToUnitsX(pt.x()), pixelsToUnitsY(pt.y())};
            fire(QStringLiteral("ue_mousemove"), xy);
            fire(QStringLiteral("mousemove"), xy);
        }, q, QStringLiteral("ue_mousemove"));
    }

    // Keys of the view and of the editor. Answers true when used. The key
    // event runs first, unless it ran for this key already.
    bool key(QKeyEvent *e, bool raiseKey = true)
    {
        bool used = false;
        guarded([&] { used = keyInner(e, raiseKey); }, q, QStringLiteral("key"));
        return used;
    }

    bool keyInner(QKeyEvent *e, bool raiseKey)
    {
        const int code = keyCodeOf(e->key());
        const int flags = keyFlagsOf(e->modifiers());
        QPointer<DataWindowControl> self(q);
        // raiseKey is false for a key the editor had first, whose event was raised there already;
        // otherwise one key press would run the script twice.
        if (code != 0 && raiseKey) {
            const QVariant r = fire(QStringLiteral("key"), Args{code, flags});
            // The script may have closed the window. Answering true keeps the caller from touching
            // the control any further.
            if (!self)
                return true;
            if (r.isValid() && r.toInt() == 1)
                return true;
        }
        // Read after the key script, which may have moved the row.
        const long row = q->getRow();
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A keyenter script replaces the whole default, the accept and the step to the next
            // row included.
            if (q->hasEvent(QStringLiteral("keyenter"))) {
                fire(QStringLiteral("keyenter"), Args{});
                return true;
            }
            // A refused text keeps the cell, but the key counts as used all the same. On the last
            // row Enter only accepts.
            if (accept() != 1)
                return true;
            if (row < q->rowCount())
                q->scrollToRow(row + 1);
            return true;
        case Qt::Key_Tab:
            q->moveToNextColumn(false);
            return true;
        case Qt::Key_Backtab:
            q->moveToNextColumn(true);
            return true;
        case Qt::Key_Down:
            // While the list is open the arrows belong to it; false hands the key back to the
            // combo.
            if (editor == combo && combo && combo->view() && combo->view()->isVisible())
                return false;
            if (row < q->rowCount())
                q->scrollToRow(row + 1);
            return true;
        case Qt::Key_Up:
            if (editor == combo && combo && combo->view() && combo->view()->isVisible())
                return false;
            if (row > 1)
                q->scrollToRow(row - 1);
            return true;
        case Qt::Key_PageDown:
            q->scrollNextPage();
            return true;
        case Qt::Key_PageUp:
            q->scrollPriorPage();
            return true;
        case Qt::Key_Home:
            // Only Ctrl with Home or End moves through the rows. Alone they return false and move
            // the cursor within the editor.
            if (e->modifiers() & Qt::ControlModifier) {
                if (q->rowCount() > 0)
                    q->scrollToRow(1);
                return true;
            }
            return false;
        case Qt::Key_End:
            if (e->modifiers() & Qt::ControlModifier) {
                if (q->rowCount() > 0)
                    q->scrollToRow(q->rowCount());
                return true;
            }
            return false;
        case Qt::Key_Space: {
            const int obj = editableObject(row, q->getColumn());
            // The space bar toggles only a check box that can be edited; in any other cell it is a
            // character to type.
            if (obj >= 0 && renderer->layout().object(obj).edit.kind == EditKind::CheckBox) {
                toggleCheckBox(row, q->getColumn());
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }
};

// ============================================================================

void DwView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QSize a = m_v->area();
    // The corner between the scroll bars and what they leave.
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setClipRect(QRect(QPoint(0, 0), a));
    m_v->paint(p, a, true);
    if (m_v->border) {
        // The border frames the whole widget, the strips of the scroll bars included, so the clip
        // to the paint area comes off first.
        p.setClipping(false);
        paintBorder(p, rect().adjusted(1, 1, -1, -1), 5);
    }
}

void DwView::resizeEvent(QResizeEvent *)
{
    m_v->named();
    // The bars have to take their new places first, because area() depends on them and both the
    // scroll limit and the editor's place depend on area(). No scroll event is raised, as only the
    // size has changed.
    m_v->syncScrollBars();
    m_v->setScrollY(m_v->scrollY, false);
    m_v->placeEditor();
    if (m_v->q->hasEvent(QStringLiteral("resize")))
        guarded([&] {
            m_v->q->fireEvent(QStringLiteral("resize"));
        }, m_v->q, QStringLiteral("resize"));
}

// Runs before ~QWidget() deletes the children, so the destructors of editors and bars find the
// pointers cleared.
DwView::~DwView() { m_v->viewGoing(); }

template <class W> CellEditor<W>::~CellEditor() { m_v->editorGoing(this); }

template <class W> void CellEditor<W>::keyPressEvent(QKeyEvent *e)
{
    // An event the base class leaves unaccepted is given by Qt to the parent next. Its address is
    // noted so that DwView::keyPressEvent() knows the key has been through the editor. While
    // forwarding, the view had it first and nothing is noted.
    m_v->passedOn = nullptr;
    W::keyPressEvent(e);
    if (!e->isAccepted() && !m_v->forwarding)
        m_v->passedOn = e;
}

void DwView::mousePressEvent(QMouseEvent *e) { m_v->mousePress(e); }
void DwView::mouseReleaseEvent(QMouseEvent *e) { m_v->mouseRelease(e); }
void DwView::mouseDoubleClickEvent(QMouseEvent *e) { m_v->mouseDouble(e); }
void DwView::mouseMoveEvent(QMouseEvent *e) { m_v->mouseMove(e); }

void DwView::wheelEvent(QWheelEvent *e)
{
    // One notch of a common wheel is 120, and the division drops anything smaller. A delta of -240
    // is two notches down and scrolls six detail heights, or 120 pixels in the preview.
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0)
        return;
    guarded([&] {
        if (m_v->preview())
            m_v->setPreviewY(m_v->previewY - steps * 60);
        else {
            const int dh = std::max(1, m_v->renderer->layout().detail().height);
            m_v->setScrollY(m_v->scrollY - (long long)steps * 3 * dh);
        }
    }, m_v->q, QStringLiteral("scrollvertical"));
}

void DwView::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    // The focus goes on into the editor of the current cell.
    if (m_v->editor && m_v->editor->isVisible()) {
        m_v->editor->setFocus(e->reason());
        // Typed text is left unselected, since the next key would replace all of it.
        if (m_v->editor == m_v->line && !m_v->editDirty && m_v->editObject >= 0
            && m_v->renderer->layout().object(m_v->editObject).edit.autoSelect)
            m_v->line->selectAll();
    }
}

void DwView::keyPressEvent(QKeyEvent *e)
{
    // A key the view passed on to the editor and the editor did not use
    // goes on to the window.
    if (m_v->forwarding) {
        QWidget::keyPressEvent(e);
        return;
    }
    // A key the editor had first (its key event ran there) and did not use:
    // the control's own keys, then the window.
    const bool fromEditor = e == m_v->passedOn;
    // Cleared at once: Qt may use the same address for a later event, which must not pass for this
    // one.
    m_v->passedOn = nullptr;
    if (fromEditor) {
        if (!m_v->key(e, false))
            QWidget::keyPressEvent(e);
        return;
    }
    if (m_v->key(e))
        return;
    // Typing goes into the editor of the current cell.
    QWidget *target = m_v->editor;
    // In an editable combo the typing has to reach the inner line edit, not the combo around it.
    if (target && target == m_v->combo && m_v->combo->lineEdit())
        target = m_v->combo->lineEdit();
    if (target && target->isVisible()) {
        // Tells the event filter and the editor that the view has had this key already. Without it
        // the key event would be raised again and an unused key would come back here as a new one.
        m_v->forwarding = true;
        QApplication::sendEvent(target, e);
        m_v->forwarding = false;
        e->accept();   // the editor and, when it did not use it, the window have had it
        return;
    }
    QWidget::keyPressEvent(e);
}

DwFace *DataWindowControl::View::named() const
{
    if (face && face->instanceName() != q->instanceName())
        face->setInstanceName(q->instanceName());
    return face;
}

Args DwFace::dropArgs(DragObject *source, const QPoint &localPixels)
{
    // Scripts know the DataWindow control and not the face that stands for it, so a dragged face
    // is passed on as its owner.
    QObject *src = source;
    if (auto *face = dynamic_cast<DwFace *>(source))
        src = face->owner();
    if (!m_owner)
        return Args{QVariant::fromValue<QObject *>(src)};
    long row = 0;
    // The drop carries the row and the object under the pointer, found as for a click.
    const DWObject dwo = m_owner->v->hit(localPixels, &row);
    return Args{QVariant::fromValue<QObject *>(src), QVariant::fromValue<qlonglong>(row), QVariant::fromValue(dwo)};
}

// ============================================================================

namespace {
// The editor's keys go to the view first.
class EditorKeys : public QObject {
public:
    explicit EditorKeys(DataWindowControl::View *v) : m_v(v) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        // These keys move between cells or rows, so the view has them before the editor. When
        // key() answers false, as for an arrow with the list open, the filter lets the editor have
        // the key after all.
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (m_v->forwarding)
                return false;   // the view has had it
            return m_v->key(k);
        default: {
            // The key event comes first; 1 swallows the key.
            const int code = keyCodeOf(k->key());
            // Other keys stay with the editor once their event has run. If the editor does not use
            // one, it reaches the view by way of passedOn, where the event is not raised a second
            // time.
            if (m_v->forwarding || code == 0 || !m_v->q->hasEvent(QStringLiteral("key")))
                return false;
            bool swallow = false;
            guarded([&] {
                Args a{code, keyFlagsOf(k->modifiers())};
                const QVariant r = m_v->q->fireEvent(QStringLiteral("key"), a).value;
                swallow = r.isValid() && r.toInt() == 1;
            }, m_v->q, QStringLiteral("key"));
            return swallow;
        }
        }
    }

private:
    DataWindowControl::View *m_v;
};
} // namespace

DataWindowControl::DataWindowControl(Object *parent) : DWBase(parent), v(std::make_unique<View>(this))
{
    for (const char *e : {"constructor", "destructor", "clicked", "doubleclicked", "rbuttondown", "rowfocuschanged",
                          "itemchanged", "itemerror", "itemfocuschanged", "editchanged", "scrollvertical", "dragdrop",
                          "getfocus", "losefocus", "resize"})
        declareEvent(QString::fromLatin1(e));
    qRegisterMetaType<rt::DWObject>();

    v->renderer = std::make_unique<Renderer>(exprContext());
    // Called back while cells are painted; the renderer knows nothing of child DataWindows, so the
    // display text is looked up here.
    v->renderer->setDropDownLookup([this](const LaidObject &o, const QVariant &value) { return v->dropDownDisplay(o, value); });

    // The widget and the event filter below hold a plain pointer to the View and must not be used
    // after it is gone; the destructor therefore deletes the face while the View still exists.
    v->widget = new DwView(v.get());
    v->vbar = new QScrollBar(Qt::Vertical, v->widget);
    v->hbar = new QScrollBar(Qt::Horizontal, v->widget);
    v->vbar->hide();
    v->hbar->hide();
    // A click on a bar leaves the focus in the cell's editor.
    v->vbar->setFocusPolicy(Qt::NoFocus);
    v->hbar->setFocusPolicy(Qt::NoFocus);
    // Reached only when the user moves the bar, as syncScrollBars() blocks the signal while it
    // sets the value. The one bar serves both modes, so the value goes to the offset of the mode
    // in use.
    QObject::connect(v->vbar, &QScrollBar::valueChanged, this, [this](int value) {
        guarded([&] {
            if (v->preview())
                v->setPreviewY(value);
            else
                v->setScrollY(value);
        }, this, QStringLiteral("scrollvertical"));
    });
    QObject::connect(v->hbar, &QScrollBar::valueChanged, this,
                     [this](int value) { guarded([&] { v->setScrollX(value); }, this, QStringLiteral("scrollhorizontal")); });
    auto *keys = new EditorKeys(v.get());
    // Owned by the widget, so the filter lives as long as the editors it is installed on.
    keys->setParent(v->widget);
    v->editorKeys = keys;
    v->face = new DwFace(parent, this);
    v->face->attach(v->widget);
    // The drop happens to the face, but its script is on the control, so the event is raised again
    // there.
    v->face->on(QStringLiteral("dragdrop"), [this](Args &a) -> QVariant { return fireEvent(QStringLiteral("dragdrop"), a).value; });
    // The window (or OpenUserObject) raises constructor and destructor on
    // the controls of its Control[]; the control's own scripts run once.
    for (const QString &e : {QStringLiteral("constructor"), QStringLiteral("destructor")})
        v->face->on(e, [this, e](Args &a) -> QVariant {
            // A reference, so that setting it marks the event as run. It is set before the script
            // starts, and a second call during or after the script does nothing.
            bool &done = e == QLatin1String("constructor") ? v->constructed : v->destructed;
            if (done)
                return QVariant();
            done = true;
            return fireEvent(e, a).value;
        });
    // Leaving the control accepts the pending edit; getfocus and losefocus
    // count the control with its editor as one.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        QWidget *w = v->widget;
        if (!w || detail::tearingDown())
            return;   // the focus leaves widgets of a window that is going
        // The editor and the bars lie inside the view, so moving the focus between them changes
        // neither value and raises nothing.
        const bool wasIn = old && (old == w || w->isAncestorOf(old));
        const bool isIn = now && (now == w || w->isAncestorOf(now));
        if (wasIn == isIn)
            return;
        guarded([&] {
            if (wasIn) {
                // The text is accepted before losefocus, so that script already finds the new
                // value in the row. The focus has moved by now, so a refusal does not hold it
                // back; the text then stays in the editor.
                acceptText();
                v->fire(QStringLiteral("losefocus"), Args{});
            } else {
                v->fire(QStringLiteral("getfocus"), Args{});
                // Focus given to the view itself, say by a script, is passed on to the cell's
                // editor.
                if (v->editor && v->editor->isVisible() && now == w)
                    v->editor->setFocus();
            }
        }, this, wasIn ? QStringLiteral("losefocus") : QStringLiteral("getfocus"));
    });

    // Changes of the definition and the rows are taken in once the script
    // that made them lets the view be asked or painted again: a loop of
    // InsertRow or Modify costs no layout or flow per call.
    connect(this, &DWBase::definitionChanged, this, [this]() {
        // Columns may have changed their numbers or children, so the lookups start over. The
        // preview state is read before the new print settings replace it, since the change from
        // off to on is what matters below.
        v->dropDowns.clear();
        const bool wasPreview = v->preview();
        if (const dw::Definition *d = definition())
            v->renderer->setPrintSettings(PrintSettings::fromDefinition(*d));
        v->renderer->setDefinition(definition());
        // The preview opens on the page of the current row.
        if (v->preview() && !wasPreview)
            v->previewY = getRow() > 0 ? v->pageStart(v->renderer->pageOfRow(int(getRow()))) : 0;
        v->scheduleSync(true);
    });
    connect(this, &DWBase::rowsChanged, this, [this]() {
        v->renderer->invalidateRows();
        // The editor of a row that no longer exists is closed before the focus events run, so
        // their scripts cannot accept its text into another row.
        if (v->editRow > rowCount())
            v->closeEditor();
        if (getRow() != v->notifiedRow || getColumn() != v->notifiedColumn)
            v->notifyFocus();
        v->scheduleSync(true);
    });
    connect(this, &DWBase::itemChanged, this, [this](long row, int col) {
        // With groups a changed value can start or end a group and so shift the rows. Without
        // groups a new value needs a repaint and no new flow.
        if (definition() && !definition()->groups.empty())
            v->renderer->invalidateRows();
        // A script that sets the cell being edited wins over the typed text, which is replaced by
        // the new value. The SetItem of accept() itself is left out by the flag.
        if (!v->accepting && v->editor && row == v->editRow && col == v->editColumn)
            v->restoreEditor();
        v->repaint();
    });
    connect(this, &DWBase::selectionChanged, this, [this]() { v->repaint(); });
    connect(this, &DWBase::currentRowChanged, this, [this](long) { v->notifyFocus(); });
}

DataWindowControl::~DataWindowControl()
{
    // Nothing more reaches scripts while the control goes.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(this, nullptr, this, nullptr);
    v->closeEditor();
    if (v->face) {
        DwFace *f = v->face;
        // Cleared before the delete, so that whatever is called back while the face goes finds no
        // face.
        v->face.clear();
        delete f;
    }
}

void DataWindowControl::setInstanceName(const QString &name)
{
    Object::setInstanceName(name);
    if (v->face)
        v->face->setInstanceName(name);
}

DataWindowControl *DataWindowControl::fromObject(QObject *o)
{
    if (auto *dw = qobject_cast<DataWindowControl *>(o))
        return dw;
    // Code that walks a window's controls meets the face, so both the control and its face lead to
    // the control.
    if (auto *face = dynamic_cast<DwFace *>(o))
        return face->owner();
    return nullptr;
}

DragObject *DataWindowControl::control() const { return v->named(); }
QWidget *DataWindowControl::widget() const { return v->widget; }
dw::render::Renderer &DataWindowControl::renderer() const { return *v->renderer; }

// Position, size, visibility and the like are kept by the face and not here. With the face gone,
// the reads give 0, false or an empty text, and calls that return a code give -1.
int DataWindowControl::x() const { return v->face ? v->named()->x() : 0; }
int DataWindowControl::y() const { return v->face ? v->named()->y() : 0; }
int DataWindowControl::width() const { return v->face ? v->named()->width() : 0; }
int DataWindowControl::height() const { return v->face ? v->named()->height() : 0; }
int DataWindowControl::move(int x, int y) { return v->face ? v->named()->move(x, y) : -1; }
int DataWindowControl::resize(int w, int h) { return v->face ? v->named()->resize(w, h) : -1; }
void DataWindowControl::place(int x, int y, int w, int h)
{
    if (v->face)
        v->named()->place(x, y, w, h);
}
bool DataWindowControl::isVisible() const { return v->face && v->named()->isVisible(); }
void DataWindowControl::setVisible(bool on)
{
    if (v->face)
        v->named()->setVisible(on);
}
int DataWindowControl::hide() { return v->face ? v->named()->hide() : -1; }
int DataWindowControl::show() { return v->face ? v->named()->show() : -1; }
int DataWindowControl::setFocus() { return v->face ? v->named()->setFocus() : -1; }
int DataWindowControl::setRedraw(bool on)
{
    // The view keeps its own flag besides the face's, because repaint() asks this one. Turning it
    // on repaints once, since the requests made meanwhile were dropped.
    v->redrawOn = on;
    const int r = v->face ? v->named()->setRedraw(on) : 1;
    if (on)
        v->repaint();
    return r;
}
bool DataWindowControl::redrawOn() const { return v->redrawOn; }
int DataWindowControl::bringToTop() { return v->face ? v->named()->bringToTop() : -1; }
int DataWindowControl::tabOrder() const { return v->face ? v->named()->tabOrder() : 0; }
void DataWindowControl::setTabOrder(int order)
{
    if (v->face)
        v->named()->setTabOrder(order);
}
QString DataWindowControl::tag() const { return v->face ? v->named()->tag() : QString(); }
void DataWindowControl::setTag(const QString &t)
{
    if (v->face)
        v->named()->setTag(t);
}
bool DataWindowControl::dragAuto() const { return v->face && v->named()->dragAuto(); }
void DataWindowControl::setDragAuto(bool on)
{
    if (v->face)
        v->named()->setDragAuto(on);
}
QString DataWindowControl::dragIcon() const { return v->face ? v->named()->dragIcon() : QString(); }
void DataWindowControl::setDragIcon(const QString &icon)
{
    if (v->face)
        v->named()->setDragIcon(icon);
}
int DataWindowControl::drag(DragMode mode) { return v->face ? v->named()->drag(mode) : -1; }
int DataWindowControl::pointerX() const { return v->face ? v->named()->pointerX() : 0; }
int DataWindowControl::pointerY() const { return v->face ? v->named()->pointerY() : 0; }

QString DataWindowControl::title() const { return v->title; }
// Also serves as the caption of the message itemError() shows.
void DataWindowControl::setTitle(const QString &t) { v->title = t; }
bool DataWindowControl::hScrollBar() const { return v->hScroll; }
void DataWindowControl::setHScrollBar(bool on)
{
    v->hScroll = on;
    v->syncScrollBars();
}
bool DataWindowControl::vScrollBar() const { return v->vScroll; }
void DataWindowControl::setVScrollBar(bool on)
{
    v->vScroll = on;
    v->syncScrollBars();
}
bool DataWindowControl::hSplitScroll() const { return v->hSplit; }
void DataWindowControl::setHSplitScroll(bool on) { v->hSplit = on; }
bool DataWindowControl::liveScroll() const { return v->live; }
void DataWindowControl::setLiveScroll(bool on)
{
    v->live = on;
    // The setting takes effect through the tracking mode of the vertical bar, which
    // syncScrollBars() sets.
    v->syncScrollBars();
}
bool DataWindowControl::border() const { return v->border; }
void DataWindowControl::setBorder(bool on)
{
    v->border = on;
    v->repaint();
}
bool DataWindowControl::resizable() const { return v->resizable; }
void DataWindowControl::setResizable(bool on) { v->resizable = on; }

// ---- current row and column, editing ---------------------------------------

int DataWindowControl::setRow(long row)
{
    if (row < 1 || row > rowCount())
        return -1;
    // The typed text belongs to the old row, so it is accepted before the move. A refused text
    // leaves the row as it is and gives -1; setting the same row again accepts nothing.
    if (row != getRow() && v->accept() != 1)
        return -1;
    const int r = DWBase::setRow(row);
    v->notifyFocus();
    return r;
}

int DataWindowControl::setColumn(const DWColumn &col)
{
    // A column can be given by name or by number; either way the number is checked before the
    // typed text is accepted.
    const int c = col.byName() ? columnIndex(col.name()) : col.number();
    if (c < 1 || c > columnCount())
        return -1;
    if (c != getColumn() && v->accept() != 1)
        return -1;
    const int r = DWBase::setColumn(col);
    v->notifyFocus();
    return r;
}

int DataWindowControl::acceptText() { return v->accept(); }

QString DataWindowControl::getText() const
{
    // While an editor is open its text counts, accepted or not; otherwise the value in the row is
    // given as text.
    if (v->editor)
        return v->editText();
    const long row = getRow();
    const int col = getColumn();
    if (row < 1 || col < 1)
        return QString();
    return dw::valueText(getItem(row, col));
}

int DataWindowControl::setText(const QString &text)
{
    // Opens the editor of the current cell when it is not there yet. Cells that cannot be edited,
    // and check boxes, have none and give -1.
    v->syncEditor();
    if (!v->editor)
        return -1;
    v->settingEditor = true;
    if (v->editor == v->line)
        v->line->setText(text);
    else if (v->editor == v->combo) {
        const int i = v->combo->findText(text);
        v->combo->setCurrentIndex(i);
        if (i < 0 && v->combo->isEditable())
            v->combo->setEditText(text);
    }
    v->settingEditor = false;
    // Counts as typed, so the next accept() checks and stores the text like one from the keyboard,
    // although no editchanged is raised for it.
    v->editDirty = true;
    return 1;
}

QWidget *DataWindowControl::editorWidget() const
{
    v->ensureSynced();
    return v->editor && v->editor->isVisible() ? v->editor.data() : nullptr;
}

int DataWindowControl::moveToNextColumn(bool backwards)
{
    const auto &order = v->renderer->layout().tabOrder();
    if (order.empty() || rowCount() < 1)
        return -1;
    if (v->accept() != 1)
        return -1;
    const Layout &lay = v->renderer->layout();
    long row = std::max(1L, getRow());
    // Stays -1 when the current column is not in the tab order: going forwards then starts at the
    // first entry, and going backwards moves to the last entry of the row before.
    int pos = -1;
    for (int i = 0; i < int(order.size()); ++i)
        if (lay.object(order[i]).column == getColumn())
            pos = i;
    // The next editable cell in tab order, into the next row after the last.
    for (int tries = 0; tries < int(order.size()) * 2 + 2; ++tries) {
        // The number of tries is limited: with three columns it is 3 * 2 + 2 = 8, enough to pass
        // through two rows. Rows in which nothing can be edited thus cannot send the search
        // through the whole table.
        pos += backwards ? -1 : 1;
        if (pos >= int(order.size())) {
            // Past the last cell of the last row there is nowhere to go; the cell stays and the
            // answer is still 1.
            if (row >= rowCount())
                return 1;
            ++row;
            pos = 0;
        } else if (pos < 0) {
            if (row <= 1)
                return 1;
            --row;
            pos = int(order.size()) - 1;
        }
        const int col = lay.object(order[pos]).column;
        // Asked for each row anew, since an object may be hidden in one row and not in another.
        if (v->editableObject(row, col) >= 0) {
            DWBase::setColumn(col);
            if (row != getRow())
                DWBase::setRow(row);
            // The row is scrolled into view before the editor is placed, because placeEditor()
            // hides an editor whose cell lies outside the body.
            v->ensureVisible(row);
            v->notifyFocus();
            if (v->editor)
                v->editor->setFocus();
            return 1;
        }
    }
    return 1;
}

// ---- scrolling ----------------------------------------------------------------

int DataWindowControl::scrollToRow(long row)
{
    if (rowCount() < 1 || row < 1)
        return -1;
    // A row past the end means the last one, whereas a row below 1 is an error.
    row = std::min(row, rowCount());
    if (row != getRow()) {
        if (v->accept() != 1)
            return -1;
        DWBase::setRow(row);
    }
    // Done for an unchanged row too, which brings a current row that was scrolled away back into
    // view.
    v->ensureVisible(row);
    v->notifyFocus();
    return 1;
}

long DataWindowControl::scrollNextRow()
{
    const long row = getRow();
    if (row < rowCount())
        scrollToRow(row + 1);
    // The answer is the first row on the page after the move, not the new current row.
    return firstRowOnPage();
}

long DataWindowControl::scrollPriorRow()
{
    const long row = getRow();
    if (row > 1)
        scrollToRow(row - 1);
    return firstRowOnPage();
}

long DataWindowControl::scrollNextPage()
{
    if (v->preview()) {
        const int page = std::min(v->topPage() + 1, v->renderer->pageCount());
        const PageInfo &p = v->renderer->pages().page(page);
        // The page turns even when the typed text is refused; only the current row then stays
        // where it was.
        if (p.firstRow > 0 && v->accept() == 1)
            DWBase::setRow(p.firstRow);
        v->setPreviewY(v->pageStart(page));
        v->notifyFocus();
        return firstRowOnPage();
    }
    if (rowCount() < 1)
        return 0;
    long first = 0, last = 0;
    v->visibleRows(first, last);
    // The row after the last one shown becomes the new top: with rows 1 to 10 in view of 25, that
    // is row 11.
    const long target = std::min(rowCount(), last + 1);
    v->setScrollY(v->renderer->flow().rowTop(int(target)));
    // Asked again after the scroll, because near the end the position is clamped and the target is
    // then not the first row shown.
    v->visibleRows(first, last);
    if (first > 0 && v->accept() == 1)
        DWBase::setRow(first);
    v->notifyFocus();
    return first;
}

long DataWindowControl::scrollPriorPage()
{
    if (v->preview()) {
        const int page = std::max(v->topPage() - 1, 1);
        const PageInfo &p = v->renderer->pages().page(page);
        if (p.firstRow > 0 && v->accept() == 1)
            DWBase::setRow(p.firstRow);
        v->setPreviewY(v->pageStart(page));
        v->notifyFocus();
        return firstRowOnPage();
    }
    if (rowCount() < 1)
        return 0;
    // Snapping goes up to a row's top, so no row is skipped: with plain rows of 20 pixels, a body
    // of 50 and scrollY 100, the position 50 becomes 40.
    v->setScrollY(v->scrollY - v->bodyHeight());
    long first = 0, last = 0;
    v->visibleRows(first, last);
    if (first > 0 && v->accept() == 1)
        DWBase::setRow(first);
    v->notifyFocus();
    return first;
}

long DataWindowControl::firstRowOnPage() const
{
    long first = 0, last = 0;
    v->visibleRows(first, last);
    return first;
}

long DataWindowControl::lastRowOnPage() const
{
    long first = 0, last = 0;
    v->visibleRows(first, last);
    return last;
}

int DataWindowControl::horizontalScrollPosition() const
{
    return int(std::lround(v->renderer->layout().toUnitsX(v->scrollX)));
}

void DataWindowControl::setHorizontalScrollPosition(int units)
{
    v->setScrollX(v->renderer->layout().toPixelsX(units));
}

long DataWindowControl::verticalScrollPosition() const
{
    const Layout &lay = v->renderer->layout();
    const dw::Definition *d = definition();
    const int dhPx = lay.detail().height;
    if (d && lay.groupCount() == 0 && dhPx > 0) {
        // Without groups, whole rows are counted in the definition's units, so the pixel rounding
        // of one row does not add up. With a band of 90 units drawn as 20 pixels, 1000 pixels are
        // 50 rows and give 4500.
        const long long rows = v->scrollY / dhPx;
        const long long rest = v->scrollY % dhPx;
        return long(rows * d->detail.height() + std::lround(lay.toUnitsY(int(rest))));
    }
    // With groups the bands differ in height, so the offset is divided by the pixels per unit; the
    // lower bound keeps that from being a division by zero.
    return long(std::lround(v->scrollY / std::max(1e-9, lay.fy())));
}

// ---- the pointer ------------------------------------------------------------------

QString DataWindowControl::getObjectAtPointer() const
{
    if (!v->widget)
        return QString();
    const QPoint pt = v->widget->mapFromGlobal(pointerGlobalPixels());
    // The scroll bars and everything outside the view count as nowhere.
    if (!QRect(QPoint(0, 0), v->area()).contains(pt))
        return QString();
    long row = 0;
    const DWObject dwo = v->hit(pt, &row);
    if (dwo.Type == QLatin1String("datawindow"))
        return QString();
    // Scripts split this at the tab: the object's name, then the row, which is 0 outside the bands
    // of a row.
    return dwo.Name + QLatin1Char('\t') + QString::number(row);
}

DWObject DataWindowControl::objectAt(const QPoint &units, long *row) const
{
    return v->hit(QPoint(unitsToPixelsX(units.x()), unitsToPixelsY(units.y())), row);
}

QRect DataWindowControl::objectPixelRect(const QString &name, long row) const
{
    return v->objectRectOnScreen(v->renderer->layout().objectIndex(name), row);
}

// ---- printing -----------------------------------------------------------------------

int DataWindowControl::print(bool showCancelDialog)
{
    if (!definition())
        return -1;
    // The report has to show what was typed, so the text is accepted first; a refused text stops
    // the printing.
    if (acceptText() != 1)
        return -1;
    return printPages(*v->renderer, v->renderer->printSettings(), showCancelDialog, v->widget);
}

int DataWindowControl::printSetup() { return printSetupDialog(v->widget); }

int DataWindowControl::printedPageCount() { return v->renderer->pageCount(); }

int DataWindowControl::saveAs()
{
    if (!definition())
        return -1;
    // The file types there are writers for, and PDF through the printer.
    struct TypeEntry {
        SaveAsType type;
        const char *label;
        const char *pattern;
    };
    static const TypeEntry all[] = {
        {SaveAsType::Text, "文本文件(*.TXT)", "*.TXT"},
        {SaveAsType::CSV, "逗号分隔(*.CSV)", "*.CSV"},
        {SaveAsType::SYLK, "SYLK文件(*.SLK)", "*.SLK"},
        {SaveAsType::WKS, "WKS文件(*.WKS)", "*.WKS"},
        {SaveAsType::WK1, "WK1文件(*.WK1)", "*.WK1"},
        {SaveAsType::DIF, "数据交换文件(*.DIF)", "*.DIF"},
        {SaveAsType::dBASE2, "dBASE2文件(*.DBF)", "*.DBF"},
        {SaveAsType::dBASE3, "数据库文件(*.DBF)", "*.DBF"},
        {SaveAsType::SQLInsert, "SQL语法文件(*.SQL)", "*.SQL"},
        {SaveAsType::PSReport, "报表文件(*.PSR)", "*.PSR"},
        {SaveAsType::WMF, "图元文件(*.WMF)", "*.WMF"},
        {SaveAsType::HTMLTable, "超文本链接文件(*.HTML)", "*.HTML"},
        {SaveAsType::PDF, "PDF文件(*.PDF)", "*.PDF"},
    };
    std::vector<TypeEntry> types;
    // A type is offered only when it can be written: PDF, text and CSV always, the others when
    // saveAsWriter() knows them.
    for (const TypeEntry &t : all)
        if (t.type == SaveAsType::PDF || t.type == SaveAsType::Text || t.type == SaveAsType::CSV || dw::saveAsWriter(t.type))
            types.push_back(t);
    // Kept in step with types, because the position of the chosen filter in this list finds the
    // entry in the other.
    QStringList offered;
    for (const TypeEntry &t : types)
        offered << QString::fromUtf8(t.label);

    test::SaveAsAnswer answer;
    if (test::active()) {
        // In a test run the answers are taken from a prepared list instead of a dialog. Without
        // one the save counts as cancelled, and strict mode also reports a failure.
        if (!test::takeSaveAsAnswer(answer)) {
            if (test::strict())
                test::reportFailure(QStringLiteral("unexpected SaveAs dialog"));
            answer.result = 0;
        }
        test::recordSaveAsDialog(test::SaveAsRecord{offered, answer});
    } else {
        QFileDialog dialog(v->widget, QStringLiteral("另存为"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(offered);
        auto *heading = new QCheckBox(QStringLiteral("包括列标题"), &dialog);
        heading->setChecked(true);
        // Qt's own dialog has a layout into which the check box can be put; the platform's dialog
        // offers none.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
            grid->addWidget(heading, grid->rowCount(), 0, 1, -1);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return 0;
        answer.path = dialog.selectedFiles().first();
        const int index = offered.indexOf(dialog.selectedNameFilter());
        answer.type = int(types[size_t(std::max(0, index))].type);
        answer.heading = heading->isChecked();
        // The pattern without its star is the suffix, so "report" saved as text becomes
        // "report.txt". A name that has a dot is left as typed.
        const QString suffix = QString::fromLatin1(types[size_t(std::max(0, index))].pattern).mid(1);
        if (!answer.path.contains(QLatin1Char('.')))
            answer.path += suffix.toLower();
    }
    if (answer.result != 1)
        return answer.result;
    if (SaveAsType(answer.type) == SaveAsType::PDF) {
        // A copy, so the report's own print settings stay untouched. Page range and copies are
        // reset, because a saved file holds the whole report once.
        PrintSettings s = v->renderer->printSettings();
        s.fileName = answer.path;
        s.range.clear();
        s.rangeInclude = 0;
        s.copies = 1;
        return printPages(*v->renderer, s, false, v->widget) == 1 ? 1 : -1;
    }
    return DWBase::saveAs(answer.path, SaveAsType(answer.type), answer.heading) == 1 ? 1 : -1;
}

// ---- the filter dialog ---------------------------------------------------------------

namespace {

// Empty text shows every row; anything else must parse against the columns.
bool checkFilter(const dw::ExprContext &ctx, const QString &text, QString &error)
{
    // An empty filter needs no compiling and is valid, as it lifts the filter.
    if (text.trimmed().isEmpty())
        return true;
    dw::Expression e;
    return e.compile(text, ctx, error);
}

void refuseFilter(const QString &error)
{
    QString msg = QStringLiteral("过滤条件无效。");
    if (!error.isEmpty())
        msg += QLatin1Char('\n') + error;
    messageBox(QStringLiteral("过滤"), msg, StopSign);
}

} // namespace

bool DataWindowControl::askFilterExpression(QString &expression)
{
    if (!definition())
        return false;
    const dw::ExprContext &ctx = exprContext();
    if (test::active()) {
        test::FilterDialogAnswer answer;
        // Plays the same course as the dialog below: an invalid expression shows the message and
        // takes the next prepared answer, until one is valid, cancels or none is left. The
        // caller's expression changes only on success.
        for (;;) {
            if (!test::takeFilterDialogAnswer(answer)) {
                if (test::strict())
                    test::reportFailure(QStringLiteral("unexpected filter dialog"));
                test::recordFilterDialog(test::FilterDialogRecord{expression, QString(), false, false});
                return false;
            }
            if (!answer.ok) {
                test::recordFilterDialog(test::FilterDialogRecord{expression, answer.expression, false, false});
                return false;
            }
            QString error;
            const bool valid = checkFilter(ctx, answer.expression, error);
            test::recordFilterDialog(test::FilterDialogRecord{expression, answer.expression, true, valid});
            if (valid) {
                expression = answer.expression;
                return true;
            }
            refuseFilter(error);
        }
    }
    QDialog dialog(v->widget);
    dialog.setWindowTitle(QStringLiteral("过滤"));
    auto *grid = new QGridLayout(&dialog);
    grid->addWidget(new QLabel(QStringLiteral("过滤条件:"), &dialog), 0, 0);
    auto *edit = new QLineEdit(expression, &dialog);
    edit->setMinimumWidth(360);
    grid->addWidget(edit, 1, 0);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    grid->addWidget(buttons, 2, 0);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK closes the dialog only when the text compiles. Otherwise the dialog stays open with the
    // text in it for the user to correct.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        QString error;
        if (checkFilter(ctx, edit->text(), error)) {
            dialog.accept();
            return;
        }
        refuseFilter(error);
        edit->setFocus();
    });
    if (dialog.exec() != QDialog::Accepted)
        return false;
    expression = edit->text();
    return true;
}

// ---- painting ----------------------------------------------------------------------

QImage DataWindowControl::renderView(const QSize &pixels)
{
    QImage img(pixels, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // false paints the current cell from its row even while the editor is open, since the editor
    // is a widget of its own and not part of the image.
    v->paint(p, pixels, false);
    return img;
}

QImage DataWindowControl::renderView() { return renderView(v->area()); }

void DataWindowControl::renderView(QImage &into)
{
    QPainter p(&into);
    v->paint(p, into.size(), false);
}

QImage DataWindowControl::renderPage(int page, int dpi)
{
    // The paper size is in screen pixels, so dividing by the pixels per inch gives inches. At 96
    // per inch a width of 816 is 8.5 inches, or 1632 pixels at 192 dpi, and the painter is scaled
    // by 2 to match.
    const QSizeF inch = v->renderer->paperSize() / pixelsPerInch();
    QImage img(QSize(int(std::ceil(inch.width() * dpi)), int(std::ceil(inch.height() * dpi))), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const double k = dpi / pixelsPerInch();
    p.scale(k, k);
    PaintOptions opt;
    opt.printing = true;
    opt.highlightSelection = false;
    opt.gridLines = v->renderer->layout().gridLinesInPrint();
    v->renderer->paintPage(p, page, opt);
    return img;
}

// ---- what the engine asks of the view ----------------------------------------------

int DataWindowControl::pageOfRow(long row) const
{
    // While a page is being painted, it is the answer whatever the row, so an expression in a
    // header or footer gets the number of the page it stands on.
    if (v->renderer->paintingPage() > 0)
        return v->renderer->paintingPage();
    if (!definition())
        return 1;
    return v->renderer->pageOfRow(int(row));
}

int DataWindowControl::pageCount() const
{
    if (!definition())
        return 1;
    return v->renderer->pageCount();
}

void DataWindowControl::pageRange(long row, long &first, long &last) const
{
    // The whole buffer is the default and stays when there is no definition or when the page or
    // the screen shows no rows.
    first = 1;
    last = rowCount();
    if (!definition())
        return;
    const int painting = v->renderer->paintingPage();
    if (painting > 0 || v->preview()) {
        const Paginator &pg = v->renderer->pages();
        if (pg.isEmpty())
            return;
        // The page being painted comes first, then in the preview the page that holds the row; on
        // screen the rows in sight make up the page.
        const PageInfo &p = pg.page(painting > 0 ? painting : pg.pageOfRow(int(row)));
        if (p.firstRow > 0) {
            first = p.firstRow;
            last = p.lastRow;
        }
        return;
    }
    long f = 0, l = 0;
    v->visibleRows(f, l);
    if (f > 0) {
        first = f;
        last = l;
    }
}

bool DataWindowControl::viewProperty(const QString &name, QString &answer) const
{
    // Names are compared in lower case and must arrive that way. False says that the view does not
    // know the property, so the caller has to answer it.
    if (name == QLatin1String("firstrowonpage")) {
        answer = QString::number(firstRowOnPage());
        return true;
    }
    if (name == QLatin1String("lastrowonpage")) {
        answer = QString::number(lastRowOnPage());
        return true;
    }
    if (name == QLatin1String("horizontalscrollposition")) {
        answer = QString::number(horizontalScrollPosition());
        return true;
    }
    if (name == QLatin1String("verticalscrollposition")) {
        answer = QString::number(verticalScrollPosition());
        return true;
    }
    return false;
}

bool DataWindowControl::setViewProperty(const QString &name, const QString &value)
{
    if (name == QLatin1String("horizontalscrollposition")) {
        setHorizontalScrollPosition(int(std::lround(rt::toDouble(value))));
        return true;
    }
    if (name == QLatin1String("verticalscrollposition")) {
        const Layout &lay = v->renderer->layout();
        // Units become pixels and are then snapped, so the position read back can differ from the
        // one that was set.
        v->setScrollY((long long)std::lround(rt::toDouble(value) * lay.fy()));
        return true;
    }
    return false;
}

void DataWindowControl::onDefinitionReplaced()
{
    // The editor belongs to a cell of the old definition, so it is closed and its typed text
    // dropped, without scripts being asked.
    v->closeEditor();
    v->dropDowns.clear();
    // A new definition is shown from its start, unlike a changed one, which keeps its offsets.
    // Setting the notified row and column to 0 makes the first row that becomes current count as a
    // change and raise its focus events.
    v->scrollY = 0;
    v->scrollX = 0;
    v->previewY = 0;
    v->notifiedRow = 0;
    v->notifiedColumn = 0;
    if (const dw::Definition *d = definition())
        v->renderer->setPrintSettings(PrintSettings::fromDefinition(*d));
    v->renderer->setDefinition(definition());
}

} // namespace rt
