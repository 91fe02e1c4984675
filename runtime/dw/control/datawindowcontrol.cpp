/*
 * Shows a data window as a control: the base class keeps the rows, the current cell and the
 * definition, `v` keeps the widgets, the editor and the scroll offsets, and the face stands in the
 * window on the control's behalf. Signals of the base class refresh the renderer and schedule a
 * sync of the view. Methods that move the current cell accept the pending edit first, and if that
 * fails the cell stays; afterwards they call notifyFocus. Screen, page images, printing and PDF
 * all draw from the same renderer, which also answers page questions.
 */
#include "runtime/dw/control/datawindowcontrol_p.h"
#include "runtime/dw/saveasproblem.h"

namespace rt {

// ============================================================================

namespace {
// The editor's keys go to the view first.
class EditorKeys : public QObject {
public:
    explicit EditorKeys(DataWindowControl::View *v) : m_v(v) {}
    // True stops the event here, false passes it on to the editor.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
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
            // A key without a code, or a control without a "key" event, goes straight to the
            // editor.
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

// Builds in order of dependence: renderer, widget, scroll bars, key filter, face. The signals of
// the base class are connected last, when all that their handlers touch exists.
DataWindowControl::DataWindowControl(Object *parent) : DWBase(parent), v(std::make_unique<View>(this))
{
    for (const char *e : {"constructor", "destructor", "clicked", "doubleclicked", "rbuttondown", "rowfocuschanged",
                          "itemchanged", "itemerror", "itemfocuschanged", "editchanged", "scrollvertical", "dragdrop",
                          "getfocus", "losefocus", "resize"})
        declareEvent(QString::fromLatin1(e));
    qRegisterMetaType<rt::DWObject>();

    v->renderer = std::make_unique<Renderer>(exprContext());
    v->renderer->setDropDownLookup([this](const LaidObject &o, const QVariant &value) { return v->dropDownDisplay(o, value); });

    v->widget = new DwView(v.get());
    v->vbar = new DwScrollBar(Qt::Vertical, v->widget);
    v->hbar = new DwScrollBar(Qt::Horizontal, v->widget);
    v->vbar->hide();
    v->hbar->hide();
    // Neither bar takes the focus, so scrolling with the mouse leaves the cursor in the editor.
    v->vbar->setFocusPolicy(Qt::NoFocus);
    v->hbar->setFocusPolicy(Qt::NoFocus);
    QObject::connect(v->vbar, &QScrollBar::valueChanged, this, [this](int value) {
        guarded([&] {
            // One bar serves two offsets: the position within the pages in preview, the position
            // within the rows otherwise.
            if (v->preview())
                v->setPreviewY(value);
            else
                v->setScrollY(value);
        }, this, QStringLiteral("scrollvertical"));
    });
    QObject::connect(v->hbar, &QScrollBar::valueChanged, this,
                     [this](int value) { guarded([&] { v->setScrollX(value); }, this, QStringLiteral("scrollhorizontal")); });
    auto *keys = new EditorKeys(v.get());
    // The parent widget owns the filter and deletes it along with itself.
    keys->setParent(v->widget);
    v->editorKeys = keys;
    v->face = new DwFace(parent, this);
    v->face->attach(v->widget);
    v->face->on(QStringLiteral("dragdrop"), [this](Args &a) -> QVariant { return fireEvent(QStringLiteral("dragdrop"), a).value; });
    // The window (or OpenUserObject) raises constructor and destructor on
    // the controls of its Control[]; the control's own scripts run once.
    for (const QString &e : {QStringLiteral("constructor"), QStringLiteral("destructor")})
        v->face->on(e, [this, e](Args &a) -> QVariant {
            bool &done = e == QLatin1String("constructor") ? v->constructed : v->destructed;
            if (done)
                return QVariant();
            // Set before the script runs, so that raising the event again, even from inside that
            // script, returns an invalid value and runs nothing.
            done = true;
            return fireEvent(e, a).value;
        });
    // Leaving the control accepts the pending edit; getfocus and losefocus
    // count the control with its editor as one.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        QWidget *w = v->widget;
        if (!w || detail::tearingDown())
            return;   // the focus leaves widgets of a window that is going
        // isAncestorOf does not count a widget as its own ancestor, hence the separate comparison
        // with `w`.
        const bool wasIn = old && (old == w || w->isAncestorOf(old));
        const bool isIn = now && (now == w || w->isAncestorOf(now));
        // A move between the widget and its editor, or between two widgets outside, is no change
        // for the control.
        if (wasIn == isIn)
            return;
        guarded([&] {
            if (wasIn) {
                {
                    // leavingFocus is up just while the edit is accepted, and the rollback
                    // restores it on every way out. Accepting comes before losefocus, so that
                    // script already meets the accepted item.
                    QScopedValueRollback<bool> leaving(v->leavingFocus, true);
                    acceptText();
                }
                v->fire(QStringLiteral("losefocus"), Args{});
            } else {
                v->fire(QStringLiteral("getfocus"), Args{});
                // Focus that landed on the widget itself goes on to a visible editor. That second
                // change stays inside the control, so it raises no further getfocus.
                if (v->editor && v->editor->isVisible() && now == w)
                    v->editor->setFocus();
            }
        }, this, wasIn ? QStringLiteral("losefocus") : QStringLiteral("getfocus"));
    });

    // Changes of the definition and the rows are taken in once the script
    // that made them lets the view be asked or painted again: a loop of
    // InsertRow or Modify costs no layout or flow per call.
    connect(this, &DWBase::definitionChanged, this, [this]() {
        v->dropDowns.clear();
        // Asked before the renderer takes the new definition; afterwards a switch into preview
        // could not be told from a preview that was already open.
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
        // The rows are invalidated before anything below asks for positions, so that neither the
        // editor check nor notifyFocus works on the old flow.
        v->renderer->invalidateRows();
        if (v->editor && !v->editorOnItsRow())
            v->closeEditor();
        // Compared with the cell last notified, so rows changing elsewhere raise no focus change
        // while the current row and column keep their numbers.
        if (getRow() != v->notifiedRow || getColumn() != v->notifiedColumn)
            v->notifyFocus();
        // An editor still over its own row, in the current cell, stays as
        // it is (its text taken already, the cursor where it was): typing
        // goes on in it.
        const bool editorStays = v->editor && v->editRow == getRow() && v->editColumn == getColumn();
        v->scheduleSync(!editorStays);
    });
    connect(this, &DWBase::itemChanged, this, [this](long row, int col) {
        // With groups a new value can move a group break, so the rows have to be flowed again;
        // without them a repaint is enough.
        if (definition() && !definition()->groups.empty())
            v->renderer->invalidateRows();
        // A change made from outside the editor to the cell it covers is shown in it. Changes that
        // come from accepting or from typing are left out, since restoring then would disturb the
        // user's own text.
        if (!v->accepting && !v->editChanging && v->editor && row == v->editRow && col == v->editColumn)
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
    // The control's own handlers go too, so closing the editor below cannot start a sync or a
    // notification on a half-destroyed object.
    disconnect(this, nullptr, this, nullptr);
    v->closeEditor();
    if (v->face) {
        // The member is cleared before the delete: whatever calls back while the face goes finds
        // no face and takes the fallback answers.
        DwFace *f = v->face;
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

// Accepts either the control itself or the face that stands for it in a window. Anything else,
// null included, gives null.
DataWindowControl *DataWindowControl::fromObject(QObject *o)
{
    if (auto *dw = qobject_cast<DataWindowControl *>(o))
        return dw;
    if (auto *face = dynamic_cast<DwFace *>(o))
        return face->owner();
    return nullptr;
}

DragObject *DataWindowControl::control() const { return v->named(); }
QWidget *DataWindowControl::widget() const { return v->widget; }
dw::render::Renderer &DataWindowControl::renderer() const { return *v->renderer; }

// Position, size, visibility, tab order, tag and dragging live in the face. Once it is gone, the
// forwarding getters give 0, false or an empty text, the setters do nothing, and the actions give
// -1, except setRedraw.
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
// The flag is kept here as well as in the face, so it holds without one, and the answer is then 1.
// Turning it on repaints, to bring changes made in the meantime onto the screen.
int DataWindowControl::setRedraw(bool on)
{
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
    // Checked before accepting, so a row out of range leaves the pending edit untouched.
    if (row < 1 || row > rowCount())
        return -1;
    // The pending edit belongs to the old row and has to be taken in before the row changes.
    // Setting the row that is already current accepts nothing.
    if (row != getRow() && v->accept() != 1)
        return -1;
    const int r = DWBase::setRow(row);
    v->notifyFocus();
    return r;
}

// A column given by name is resolved to its number first; a result outside 1 to columnCount()
// gives -1. As in setRow, the edit is accepted just when the column really changes.
int DataWindowControl::setColumn(const DWColumn &col)
{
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

// While an editor is open this is its text, accepted or not; otherwise it is the text of the
// current item, empty when there is no current cell.
QString DataWindowControl::getText() const
{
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
    // Pending changes may have left the editor over an old cell, so it is brought up to date
    // before the text goes in.
    v->syncEditor();
    if (!v->editor)
        return -1;
    // Setting text or index makes these widgets emit the same change signals as typing does; the
    // flag is up for exactly that time.
    v->settingEditor = true;
    if (v->editor == v->line)
        v->line->setText(text);
    else if (v->editor == v->combo) {
        // findText gives -1 for a text that is not in the list. That index deselects the entry,
        // and an editable combo then shows the text as if typed.
        const int i = v->combo->findText(text);
        v->combo->setCurrentIndex(i);
        if (i < 0 && v->combo->isEditable())
            v->combo->setEditText(text);
    }
    v->settingEditor = false;
    // The new text is only an edit so far; the item changes when it is accepted.
    v->editDirty = true;
    return 1;
}

// Syncs first, because changes of rows or definition reach the editor late. A hidden editor counts
// as none.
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
    // Stays -1 when the current column is not in the tab order. Going forwards then starts at the
    // first entry; going backwards leads to the last entry of the row before.
    int pos = -1;
    for (int i = 0; i < int(order.size()); ++i)
        if (lay.object(order[i]).column == getColumn())
            pos = i;
    // The next editable cell in tab order, into the next row after the last.
    for (int tries = 0; tries < int(order.size()) * 2 + 2; ++tries) {
        // With three entries, stepping forwards from position 2 in row 4 gives 3, which wraps to
        // position 0 in row 5. The bound of twice the entries plus two, here 8 tries, ends the
        // search when nothing nearby can be edited.
        pos += backwards ? -1 : 1;
        if (pos >= int(order.size())) {
            // Running off the last row, or off the first one backwards, is no error: the cell
            // stays and the answer is still 1.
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
        if (v->editableObject(row, col) >= 0) {
            // The base setters are called directly because the edit has been accepted above. The
            // column goes first, so that a currentRowChanged raised by setRow, which leads to
            // notifyFocus, finds the new cell complete.
            DWBase::setColumn(col);
            if (row != getRow())
                DWBase::setRow(row);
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
    // Unlike setRow, a row past the end is taken as the last one: row 80 of 50 scrolls to 50.
    row = std::min(row, rowCount());
    // The current row needs no accepting, but is still brought into view below, as the user may
    // have scrolled away from it.
    if (row != getRow()) {
        if (v->accept() != 1)
            return -1;
        DWBase::setRow(row);
    }
    v->ensureVisible(row);
    v->notifyFocus();
    return 1;
}

long DataWindowControl::scrollNextRow()
{
    const long row = getRow();
    if (row < rowCount())
        scrollToRow(row + 1);
    // The answer is the first row in view, not the new current row; at the last row nothing moves
    // and the answer is the same kind.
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
        // A page without rows keeps the current row, and so does an edit that is not accepted. The
        // view turns to the page in either case.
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
    // The row after the last visible one moves to the top: with rows 1 to 10 of 50 in view the
    // target is 11. At the end it stays at the last row.
    const long target = std::min(rowCount(), last + 1);
    v->setScrollY(v->renderer->flow().rowTop(int(target)));
    // Read again after scrolling, since the offset really reached, not the target asked for,
    // decides which row becomes current.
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
    // Goes back by the height of the body in pixels, not by a count of rows: from 900 with a body
    // of 400 it asks for 500.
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
    // Starts at 0, which stands for no row in view; callers test for it before using the number.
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
    // Offsets are kept in pixels, scripts see layout units, so both directions convert here and in
    // the setter.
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
    // Without groups all rows have one height, so whole rows are counted in exact units and just
    // the rest is converted. Say a detail of 82 units takes 21 pixels at 4 units a pixel: offset
    // 50 is 2 rows and 8 pixels, so 164 + 32 = 196. Converting 50 directly would give 200, an
    // error that grows with each row.
    if (d && lay.groupCount() == 0 && dhPx > 0) {
        const long long rows = v->scrollY / dhPx;
        const long long rest = v->scrollY % dhPx;
        return long(rows * d->detail.height() + std::lround(lay.toUnitsY(int(rest))));
    }
    // The lower bound keeps a scale of 0 from dividing by zero.
    return long(std::lround(v->scrollY / std::max(1e-9, lay.fy())));
}

// ---- the pointer ------------------------------------------------------------------

QString DataWindowControl::getObjectAtPointer() const
{
    if (!v->widget)
        return QString();
    const QPoint pt = v->widget->mapFromGlobal(pointerGlobalPixels());
    if (!QRect(QPoint(0, 0), v->area()).contains(pt))
        return QString();
    long row = 0;
    const DWObject dwo = v->hit(pt, &row);
    // A hit on the bare data window is no object, so it answers like a pointer outside the area,
    // with an empty text.
    if (dwo.Type == QLatin1String("datawindow"))
        return QString();
    // Name, tab, row: the column salary in row 3 gives "salary", a tab and "3".
    return dwo.Name + QLatin1Char('\t') + QString::number(row);
}

DWObject DataWindowControl::objectAt(const QPoint &units, long *row) const
{
    // The caller's point is in units, hit() works in pixels of the view.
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
    // Accepted first, so that the printout holds what the user has just typed; if that fails,
    // nothing is printed.
    if (acceptText() != 1)
        return -1;
    return printPages(*v->renderer, v->renderer->printSettings(), showCancelDialog, v->widget);
}

int DataWindowControl::printSetup() { return printSetupDialog(v->widget); }

int DataWindowControl::printedPageCount() { return v->renderer->pageCount(); }

int DataWindowControl::saveAs()
{
    // Cleared before any return, so a problem left by an earlier save is not taken for one of this
    // call.
    dw::setLastSaveAsProblem(QString());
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
    for (const TypeEntry &t : all)
        if (t.type == SaveAsType::PDF || t.type == SaveAsType::Text || t.type == SaveAsType::CSV || dw::saveAsWriter(t.type))
            types.push_back(t);
    // Built in the same order as `types`, because the position of the chosen filter in this list
    // picks the type and suffix from the other.
    QStringList offered;
    for (const TypeEntry &t : types)
        offered << QString::fromUtf8(t.label);

    test::SaveAsAnswer answer;
    // Under test no dialog opens. The next prepared answer is used; with none left the save counts
    // as cancelled, and strict mode reports a failure too. The record is made in both cases.
    if (test::active()) {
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
        // The check box needs a layout to go into, which just Qt's own dialog has, not the
        // platform's.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
            grid->addWidget(heading, grid->rowCount(), 0, 1, -1);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return 0;
        answer.path = dialog.selectedFiles().first();
        // A filter that is not found gives -1, which the lower bound below turns into the first
        // type.
        const int index = offered.indexOf(dialog.selectedNameFilter());
        answer.type = int(types[size_t(std::max(0, index))].type);
        answer.heading = heading->isChecked();
        // Drops the "*" of the pattern: "*.CSV" leaves ".CSV", and a path "report" without a dot
        // becomes "report.csv".
        const QString suffix = QString::fromLatin1(types[size_t(std::max(0, index))].pattern).mid(1);
        if (!answer.path.contains(QLatin1Char('.')))
            answer.path += suffix.toLower();
    }
    if (answer.result != 1)
        return answer.result;
    if (SaveAsType(answer.type) == SaveAsType::PDF) {
        // Works on a copy, so the settings for real printing stay as they are. Range and copies
        // are reset, as the file should hold every page once.
        PrintSettings s = v->renderer->printSettings();
        s.fileName = answer.path;
        s.range.clear();
        s.rangeInclude = 0;
        s.copies = 1;
        if (printPages(*v->renderer, s, false, v->widget) == 1)
            return 1;
        dw::setLastSaveAsProblem(dw::render::lastPrintProblem());
        return -1;
    }
    // Whatever else the base class returns is narrowed to -1, so callers see 1, -1 or the result
    // of a dialog that was not confirmed.
    return DWBase::saveAs(answer.path, SaveAsType(answer.type), answer.heading) == 1 ? 1 : -1;
}

// ---- the filter dialog ---------------------------------------------------------------

namespace {

// Empty text shows every row; anything else must parse against the columns.
bool checkFilter(const dw::ExprContext &ctx, const QString &text, QString &error)
{
    if (text.trimmed().isEmpty())
        return true;
    // Compiled for the verdict and the error text alone; the expression itself is thrown away.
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

// `expression` is both the text offered at first and the result. It is written just before true is
// returned, so a cancelled dialog leaves the caller's text unchanged.
bool DataWindowControl::askFilterExpression(QString &expression)
{
    if (!definition())
        return false;
    const dw::ExprContext &ctx = exprContext();
    if (test::active()) {
        test::FilterDialogAnswer answer;
        // Plays a dialog that stays open after a bad text: each refused answer is followed by the
        // next prepared one, until one is valid, one cancels or none is left.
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
            // Recorded before the refusal is shown, so the record holds refused texts as well as
            // the accepted one.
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
    // OK is tied to the check and not directly to accept(), so the dialog closes with a valid text
    // only and otherwise keeps what was typed. Capturing locals by reference works because exec()
    // returns before they go.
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
    // A new QImage has undefined contents, so it is filled before anything is painted on it.
    img.fill(Qt::white);
    QPainter p(&img);
    v->paint(p, pixels, false);
    return img;
}

QImage DataWindowControl::renderView() { return renderView(v->area()); }

void DataWindowControl::renderView(QImage &into)
{
    // Nothing is filled here: where paint() leaves a pixel alone, the caller's image shows
    // through.
    QPainter p(&into);
    v->paint(p, into.size(), false);
}

QImage DataWindowControl::renderPage(int page, int dpi)
{
    // Paper size in pixels over pixels per inch gives inches, and times `dpi` the image size. For
    // 794 pixels at 96 per inch and 300 dpi that is 2481.25, rounded up to 2482 so that the edge
    // is not cut off.
    const QSizeF inch = v->renderer->paperSize() / pixelsPerInch();
    QImage img(QSize(int(std::ceil(inch.width() * dpi)), int(std::ceil(inch.height() * dpi))), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const double k = dpi / pixelsPerInch();
    p.scale(k, k);
    PaintOptions opt;
    // Painted as on paper: no highlight for selected rows, and grid lines just when the layout
    // wants them in print.
    opt.printing = true;
    opt.highlightSelection = false;
    opt.gridLines = v->renderer->layout().gridLinesInPrint();
    v->renderer->paintPage(p, page, opt);
    return img;
}

// ---- what the engine asks of the view ----------------------------------------------

int DataWindowControl::pageOfRow(long row) const
{
    // While a page is being painted that page is the answer, whatever row is asked about.
    // Expressions evaluated during painting thus agree with the page they appear on.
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
    // The whole set of rows is the fallback, kept when there is no definition, no page or no row
    // on the page found.
    first = 1;
    last = rowCount();
    if (!definition())
        return;
    const int painting = v->renderer->paintingPage();
    if (painting > 0 || v->preview()) {
        const Paginator &pg = v->renderer->pages();
        if (pg.isEmpty())
            return;
        // The page being painted goes before the page of `row`, in line with pageOfRow.
        const PageInfo &p = pg.page(painting > 0 ? painting : pg.pageOfRow(int(row)));
        if (p.firstRow > 0) {
            first = p.firstRow;
            last = p.lastRow;
        }
        return;
    }
    // Outside preview and printing there are no pages, so the rows now in view play that part.
    long f = 0, l = 0;
    v->visibleRows(f, l);
    if (f > 0) {
        first = f;
        last = l;
    }
}

bool DataWindowControl::viewProperty(const QString &name, QString &answer) const
{
    // The comparison is exact, so names have to arrive in lower case. False tells the caller that
    // the name is not one of the view's.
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
    // Just the two scroll positions can be set; the first and last row on the page follow from
    // them and answer false here.
    if (name == QLatin1String("horizontalscrollposition")) {
        setHorizontalScrollPosition(int(std::lround(rt::toDouble(value))));
        return true;
    }
    if (name == QLatin1String("verticalscrollposition")) {
        const Layout &lay = v->renderer->layout();
        // Units times the vertical scale give pixels: 400 at a scale of 0.25 scrolls to 100.
        v->setScrollY((long long)std::lround(rt::toDouble(value) * lay.fy()));
        return true;
    }
    return false;
}

void DataWindowControl::onDefinitionReplaced()
{
    // The editor belongs to a cell of the old layout, so it is closed before the renderer takes
    // the new definition.
    v->closeEditor();
    v->dropDowns.clear();
    v->scrollY = 0;
    v->scrollX = 0;
    v->previewY = 0;
    // No real row or column is 0, so the first current cell under the new definition differs from
    // this pair and is notified.
    v->notifiedRow = 0;
    v->notifiedColumn = 0;
    if (const dw::Definition *d = definition())
        v->renderer->setPrintSettings(PrintSettings::fromDefinition(*d));
    // Also called when there is no definition, so the renderer does not hold on to the old one.
    v->renderer->setDefinition(definition());
}

} // namespace rt
