/*
 * Turns the widget's Qt paint, resize, mouse, wheel, focus and key events into control behaviour.
 * DwView's mouse and key handlers pass the event to View methods, which hit-test the point, commit
 * the current cell where needed, fire script events and then move the row or column. A header-edge
 * drag spans three events through sizingCell: the press sets it, moves read it and the release
 * clears it. Keys travel between the view and the cell editor, and the forwarding and passedOn
 * fields tell which side has already seen one.
 */
#include "runtime/dw/control/datawindowcontrol_p.h"

namespace rt {

// ---- user input ----------------------------------------------------------------------

int DataWindowControl::View::cellEdgeAt(const QPoint &pt)
{
    // The result is an index into gridCells(), or -1 for no edge, which callers test with >= 0.
    if (preview() || !q->definition() || !renderer->layout().isGrid())
        return -1;
    const Layout &lay = renderer->layout();
    if (pt.y() < 0 || pt.y() >= lay.header().height)
        return -1;
    // Cell edges are in unscrolled coordinates, so the scroll offset is added first. With scrollX
    // 200, a pointer at 98 becomes 298 and grabs an edge at 300.
    const int x = pt.x() + scrollX;
    const auto &cells = lay.gridCells();
    // Cells of no width are skipped, so a collapsed column cannot be grabbed in place of the
    // neighbour sharing its edge. If two edges are in reach, the lower index wins.
    for (int i = 0; i < int(cells.size()); ++i)
        if (cells[i].right > cells[i].left && std::abs(x - cells[i].right) <= 3)
            return i;
    return -1;
}

void DataWindowControl::View::resizeCell(int px)
{
    const Layout &lay = renderer->layout();
    // The index was stored at the press, and the layout may have fewer cells by now.
    if (sizingCell < 0 || sizingCell >= int(lay.gridCells().size()))
        return;
    const GridCell cell = lay.gridCells()[sizingCell];
    // Dragging left past the cell's start makes px negative. A px of -20 is raised to 4 pixels,
    // and the converted width is kept at 1 unit or more.
    const int units = std::max(1, int(std::lround(lay.toUnitsX(std::max(4, px)))));
    // Column and heading get the same width in one modify string, such as "a.width=300
    // a_t.width=300", so they stay aligned. A heading without a name cannot be addressed there and
    // is left out.
    QString m = QStringLiteral("%1.width=%2").arg(lay.object(cell.object).name).arg(units);
    if (cell.header >= 0 && !lay.object(cell.header).name.isEmpty())
        m += QStringLiteral(" %1.width=%2").arg(lay.object(cell.header).name).arg(units);
    q->modify(m);
}

void DataWindowControl::View::mousePress(QMouseEvent *e)
{
    const QPoint pt = e->position().toPoint();
    // The assignment inside the condition is intended: a left press off any edge stores -1, so no
    // old resize carries over. A press on an edge returns before clicked is fired.
    if (e->button() == Qt::LeftButton && (sizingCell = cellEdgeAt(pt)) >= 0) {
        const GridCell &c = renderer->layout().gridCells()[sizingCell];
        // Later widths are computed from these two values, not from the previous move, so rounding
        // does not build up. A cell 80 wide grabbed at x 120 and dragged to 150 becomes 110.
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

void DataWindowControl::View::leftPress(const QPoint &pt)
{
    if (widget && !widget->hasFocus() && !(editor && editor->hasFocus()))
        widget->setFocus(Qt::MouseFocusReason);
    long row = 0;
    int obj = -1;
    const DWObject dwo = hit(pt, &row, &obj);
    const Layout &lay = renderer->layout();
    // A positive row alone does not prove a detail hit, as group bands can carry one too. The
    // prefixes catch band names such as header.1.
    const bool onDetail = row > 0 && dwo.Band != QLatin1String("header") && dwo.Band != QLatin1String("footer")
                          && !dwo.Band.startsWith(QLatin1String("header.")) && !dwo.Band.startsWith(QLatin1String("trailer."));
    int targetCol = 0;
    if (obj >= 0 && lay.object(obj).kind == ObjKind::Column && lay.object(obj).band == BandKind::Detail)
        targetCol = lay.object(obj).column;
    // Only a real change of cell commits the edit. In the current row, a click on something other
    // than a detail column leaves targetCol at 0 and does not count as moving.
    const bool moving = onDetail && (row != q->getRow() || (targetCol > 0 && targetCol != q->getColumn()));
    // If the edit is refused, the whole click is dropped: no clicked event, no move and no drag.
    if (moving && accept() != 1)
        return;
    // The clicked script may destroy the control, after which no member may be touched. The local
    // QPointer outlives it and turns null.
    QPointer<DataWindowControl> self(q);
    const QVariant r = fire(QStringLiteral("clicked"), pointArgs(pt, row, dwo));
    if (!self)
        return;
    // A return of 1 from clicked vetoes the move. The row is checked against rowCount() again
    // because the script may have removed rows.
    if (!(r.isValid() && r.toInt() == 1) && onDetail && row <= q->rowCount()) {
        if (targetCol > 0 && editableObject(row, targetCol) >= 0)
            q->DWBase::setColumn(targetCol);
        // The qualified calls run DWBase's own versions, and notifyFocus() follows once, after
        // both column and row are set.
        q->DWBase::setRow(row);
        notifyFocus();
        if (targetCol > 0 && lay.object(obj).edit.kind == EditKind::CheckBox)
            toggleCheckBox(row, targetCol);
    }
    // Reached even when clicked returned 1, so that veto stops the move but not the automatic
    // drag.
    if (self && face && face->dragAuto())
        face->drag(DragMode::Begin);
}

void DataWindowControl::View::mouseRelease(QMouseEvent *e)
{
    const QPoint pt = e->position().toPoint();
    if (e->button() != Qt::LeftButton)
        return;
    pressed = false;
    if (sizingCell >= 0) {
        // The release point sets the final width. sizingCell is reset only afterwards because
        // resizeCell() reads it, and the mouse-up events are not fired for a resize.
        guarded([&] { resizeCell(sizingStartWidth + pt.x() - sizingStartX); }, q, QStringLiteral("resize"));
        sizingCell = -1;
        return;
    }
    if (DragObject *dragged = DragObject::draggedObject()) {
        // The drag ends where the button is released.
        guarded([&] { dragged->drag(DragMode::End); }, q, QStringLiteral("dragdrop"));
        return;
    }
    guarded([&] {
        long row = 0;
        const DWObject dwo = hit(pt, &row);
        // Qt leaves the button just released out of buttons(), so these flags are built from what
        // is still held down.
        const Args xy{mouseFlags(e->buttons(), e->modifiers()), pixelsToUnitsX(pt.x()), pixelsToUnitsY(pt.y())};
        fire(QStringLiteral("ue_mouseup"), pointArgs(pt, row, dwo));
        fire(QStringLiteral("ue_lbuttonup"), xy);
        fire(QStringLiteral("lbuttonup"), pointArgs(pt, row, dwo));
    }, q, QStringLiteral("ue_mouseup"));
}

void DataWindowControl::View::mouseDouble(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Qt sends the second press of a double click as this event instead of a plain press, so
    // leftPress() has run only for the first one.
    const QPoint pt = e->position().toPoint();
    guarded([&] {
        long row = 0;
        const DWObject dwo = hit(pt, &row);
        fire(QStringLiteral("doubleclicked"), pointArgs(pt, row, dwo));
    }, q, QStringLiteral("doubleclicked"));
}

void DataWindowControl::View::mouseMove(QMouseEvent *e)
{
    const QPoint pt = e->position().toPoint();
    // The column is resized live during the drag, and neither the pointer shape nor the move
    // events are handled meanwhile.
    if (sizingCell >= 0) {
        if (e->buttons() & Qt::LeftButton)
            guarded([&] { resizeCell(sizingStartWidth + pt.x() - sizingStartX); }, q, QStringLiteral("resize"));
        return;
    }
    // The pointer: a resize arrow on a grid header's edge, else the
    // object's own pointer.
    if (widget && !DragObject::draggedObject()) {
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
    // Moves arrive in quick succession, so without a script for either event the arguments are not
    // built at all.
    if (!q->hasEvent(QStringLiteral("ue_mousemove")) && !q->hasEvent(QStringLiteral("mousemove")))
        return;
    guarded([&] {
        const Args xy{mouseFlags(e->buttons(), e->modifiers()), pixelsToUnitsX(pt.x()), pixelsToUnitsY(pt.y())};
        fire(QStringLiteral("ue_mousemove"), xy);
        fire(QStringLiteral("mousemove"), xy);
    }, q, QStringLiteral("ue_mousemove"));
}

bool DataWindowControl::View::key(QKeyEvent *e, bool raiseKey)
{
    // True means the key is used up; on false the caller offers it to the editor or the window.
    // raiseKey is false when the key event has already been fired in the editor.
    bool used = false;
    guarded([&] { used = keyInner(e, raiseKey); }, q, QStringLiteral("key"));
    return used;
}

bool DataWindowControl::View::keyInner(QKeyEvent *e, bool raiseKey)
{
    const int code = keyCodeOf(e->key());
    const int flags = keyFlagsOf(e->modifiers());
    QPointer<DataWindowControl> self(q);
    if (code != 0 && raiseKey) {
        const QVariant r = fire(QStringLiteral("key"), Args{code, flags});
        // The script destroyed the control. Returning true makes keyPressEvent() stop at once
        // instead of going on to read the view's editor.
        if (!self)
            return true;
        if (r.isValid() && r.toInt() == 1)
            return true;
    }
    const long row = q->getRow();
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A keyenter script replaces the default handling completely: no commit, no default button
        // and no row change.
        if (q->hasEvent(QStringLiteral("keyenter"))) {
            fire(QStringLiteral("keyenter"), Args{});
            return true;
        }
        if (accept() != 1)
            return true;
        // In a window with a default button Enter presses it, from a cell
        // as from any other field.
        if (Window *w = face ? face->parentWindow() : nullptr) {
            if (CommandButton *d = w->defaultButton()) {
                d->press();
                return true;
            }
        }
        if (row < q->rowCount())
            q->scrollToRow(row + 1);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool backwards = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
        const int col = q->getColumn();
        // A result of 1 with row and column unchanged means there was nowhere left to go. Any
        // other result keeps the focus here, provided there are rows and cells to edit.
        const int moved = q->moveToNextColumn(backwards);
        // Past the last cell (before the first), in a list without rows or
        // without cells to edit: the next control.
        if (q->rowCount() < 1 || renderer->layout().tabOrder().empty()
            || (moved == 1 && q->getRow() == row && q->getColumn() == col))
            leaveByTab(backwards);
        return true;
    }
    case Qt::Key_Down:
        // While the drop-down list is open the arrows belong to it, so the key is reported as
        // unused.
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
        // Only Ctrl+Home and Ctrl+End jump between rows. The plain keys go back unused, so the
        // editor can move its text cursor.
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
    case Qt::Key_Escape:
        // Esc cancels the typing in the cell, then goes on to the window (a
        // dialog's cancel button, say).
        if (editor && editDirty)
            restoreEditor();
        return false;
    case Qt::Key_Space: {
        // Space toggles only an editable check box; elsewhere it must stay unused so that it can
        // be typed as text.
        const int obj = editableObject(row, q->getColumn());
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
        // The clip covers only the data area, while the border runs around the whole widget,
        // scroll bars included.
        p.setClipping(false);
        paintBorder(p, rect().adjusted(1, 1, -1, -1), 5);
    }
}

void DwView::resizeEvent(QResizeEvent *)
{
    m_v->named();
    // The order matters: the scroll bars are brought up to date first, then the offset is applied
    // again, and the editor is placed last, for the offset that results.
    m_v->syncScrollBars();
    m_v->setScrollY(m_v->scrollY, false);
    m_v->placeEditor();
    if (m_v->q->hasEvent(QStringLiteral("resize")))
        guarded([&] {
            m_v->q->fireEvent(QStringLiteral("resize"));
        }, m_v->q, QStringLiteral("resize"));
}

// Runs before QWidget's destructor deletes the child widgets, so the View is told while they still
// exist. The View must therefore outlive this widget.
DwView::~DwView() { m_v->viewGoing(); }

void DwView::mousePressEvent(QMouseEvent *e) { m_v->mousePress(e); }
void DwView::mouseReleaseEvent(QMouseEvent *e) { m_v->mouseRelease(e); }
void DwView::mouseDoubleClickEvent(QMouseEvent *e) { m_v->mouseDouble(e); }
void DwView::mouseMoveEvent(QMouseEvent *e) { m_v->mouseMove(e); }

void DwView::wheelEvent(QWheelEvent *e)
{
    // Qt reports 120 per wheel notch. Integer division drops the remainder, so a single delta
    // below 120 scrolls nothing.
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0)
        return;
    guarded([&] {
        if (m_v->preview())
            m_v->setPreviewY(m_v->previewY - steps * 60);
        else {
            // One notch moves three detail rows: at a height of 20, a notch up lowers scrollY by
            // 60. The minimum of 1 keeps the wheel working when the detail band has no height.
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
        // Text is selected only while nothing has been typed yet; otherwise the next key would
        // replace the unsaved input.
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
    // An editable combo box takes its typing in the inner line edit, so the key is sent there
    // directly.
    if (target && target == m_v->combo && m_v->combo->lineEdit())
        target = m_v->combo->lineEdit();
    if (target && target->isVisible()) {
        // Qt hands a key the editor ignores up to its parent, which re-enters this method. The
        // flag makes that inner call go straight to QWidget instead of handling and forwarding the
        // key again.
        m_v->forwarding = true;
        QApplication::sendEvent(target, e);
        m_v->forwarding = false;
        e->accept();   // the editor and, when it did not use it, the window have had it
        return;
    }
    QWidget::keyPressEvent(e);
}

bool DataWindowControl::View::leaveByTab(bool backwards)
{
    if (!widget)
        return false;
    QWidget *self = widget;
    auto step = [backwards](QWidget *w) { return backwards ? w->previousInFocusChain() : w->nextInFocusChain(); };
    // Qt's focus chain is a ring, so coming back to the start means no other control can take the
    // focus. The result is then false and the focus stays where it is.
    for (QWidget *n = step(self); n && n != self; n = step(n)) {
        // Skips the view's own children, such as the cell editor, which would keep Tab inside. A
        // widget with a focus proxy would only hand the focus on to another one.
        if (self->isAncestorOf(n) || n->focusProxy() || n->window() != self->window())
            continue;
        if (!(n->focusPolicy() & Qt::TabFocus) || !n->isVisible() || !n->isEnabled())
            continue;
        n->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
    return false;
}

DwFace *DataWindowControl::View::named() const
{
    // The name is copied only when it differs, and the result is null when there is no face.
    if (face && face->instanceName() != q->instanceName())
        face->setInstanceName(q->instanceName());
    return face;
}

Args DwFace::dropArgs(DragObject *source, const QPoint &localPixels)
{
    // When the drag comes from another DwFace, scripts receive the control that owns it, not the
    // face itself.
    QObject *src = source;
    if (auto *face = dynamic_cast<DwFace *>(source))
        src = face->owner();
    // Without an owner there is nothing to hit-test, so the list holds the source alone; otherwise
    // row and object under the drop point follow it.
    if (!m_owner)
        return Args{QVariant::fromValue<QObject *>(src)};
    long row = 0;
    const DWObject dwo = m_owner->v->hit(localPixels, &row);
    return Args{QVariant::fromValue<QObject *>(src), QVariant::fromValue<qlonglong>(row), QVariant::fromValue(dwo)};
}

} // namespace rt
