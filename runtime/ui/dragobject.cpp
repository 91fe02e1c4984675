/*
 * Ties script controls to Qt widgets. Position, size, colours, font and state are kept in the
 * object and passed on to the widget while there is one; setWidget() attaches it, applies the
 * stored geometry and visibility and installs an event filter. Mouse and focus events then come
 * back through that filter and go to the scripts by detail::raiseEvent(). A container lists its
 * controls and finds them by name. One shared pointer names the control being dragged, and a drop
 * hands it to the control under the pointer.
 */
#include "runtime/ui/dragobject.h"

#include "runtime/ui/color.h"
#include "runtime/ui/dispatch.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/font.h"
#include "runtime/ui/units.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>

namespace rt {

// ---- Container -------------------------------------------------------------

QList<DragObject *> Container::controls() const
{
    // The result is a separate list without the null entries, so callers need not test each
    // pointer and can keep iterating if m_controls changes meanwhile.
    QList<DragObject *> l;
    for (const auto &c : m_controls)
        if (c)
            l << c.data();
    return l;
}

// Looks through the direct controls first and only then into nested containers, depth first, so a
// control held here wins over one of the same name further down. Case is ignored, and null means
// no match.
DragObject *Container::control(const QString &name) const
{
    const QList<DragObject *> l = controls();
    for (DragObject *c : l)
        if (c->instanceName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    for (DragObject *c : l)
        if (auto *inner = dynamic_cast<Container *>(c))
            if (DragObject *found = inner->control(name))
                return found;
    return nullptr;
}

void Container::addControl(DragObject *c) { m_controls.append(c); }

void Container::removeControl(DragObject *c) { m_controls.removeAll(c); }

// Gives null for a null object as well as for one that is not a container, so callers need to test
// just the result.
Container *containerOf(Object *o) { return dynamic_cast<Container *>(o); }

// Packs buttons and modifier keys into one number by adding bits: the left button with Shift and
// Ctrl gives 1 + 4 + 8 = 13.
int mouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    int f = 0;
    if (buttons & Qt::LeftButton)
        f |= 1;
    if (buttons & Qt::RightButton)
        f |= 2;
    if (mods & Qt::ShiftModifier)
        f |= 4;
    if (mods & Qt::ControlModifier)
        f |= 8;
    if (buttons & Qt::MiddleButton)
        f |= 16;
    return f;
}

// ---- DragObject ------------------------------------------------------------

namespace {
// Null while nothing is dragged; it also becomes null by itself when the dragged control is
// destroyed.
QPointer<DragObject> g_dragged;

// The key under which setWidget() stores the owning control on its widget and controlOfWidget()
// finds it again.
const char *const ObjectProperty = "rtObject";

// The control a widget belongs to: the widget or its nearest ancestor that
// carries one.
DragObject *controlOfWidget(QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        QObject *o = w->property(ObjectProperty).value<QObject *>();
        if (auto *c = qobject_cast<DragObject *>(o))
            return c;
        // The window itself is still tested, but the walk goes no further: parentWidget() would
        // lead on into the window that owns a dialog, and a drop there would reach the wrong
        // control.
        if (w->isWindow())
            break;
    }
    return nullptr;
}
} // namespace

DragObject::DragObject(Object *parent, const QString &name) : Object(parent)
{
    if (!name.isEmpty())
        setInstanceName(name);
    if (Container *c = containerOf(parent))
        c->addControl(this);
}

DragObject::~DragObject()
{
    // Lives until the end of the destructor and so covers the widget's deletion: the focus and
    // hide events this causes find tearingDown() true and run no script.
    detail::Teardown teardown;
    // A QPointer is cleared only in the QObject destructor, which runs after this one, so until
    // then it would still hand out a half-destroyed control.
    if (g_dragged == this)
        g_dragged.clear();
    if (m_widget) {
        m_widget->removeEventFilter(this);
        delete m_widget.data();
    }
}

Window *DragObject::parentWindow() const
{
    for (Object *o = parentObject(); o; o = o->parentObject())
        if (auto *w = qobject_cast<Window *>(o))
            return w;
    return nullptr;
}

// The widget must not be null. The order matters: QWidget::setParent() hides the widget and moves
// it to the parent's origin, so geometry and visibility are applied after it.
void DragObject::setWidget(QWidget *w)
{
    m_widget = w;
    Container *c = containerOf(parentObject());
    if (c && c->clientWidget())
        w->setParent(c->clientWidget());
    w->setProperty(ObjectProperty, QVariant::fromValue<QObject *>(this));
    // A mouse event the widget leaves unhandled stops here, so the container around it does not
    // report the same click too. Mouse tracking, set next, is needed for moves without a pressed
    // button.
    w->setAttribute(Qt::WA_NoMousePropagation);
    w->setMouseTracking(true);
    w->installEventFilter(this);
    // Remembers the widget's own policy before setTabOrder() can change it, so a widget that takes
    // no focus is not made focusable by a tab order.
    m_focusable = w->focusPolicy() != Qt::NoFocus;
    applyGeometry();
    w->setVisible(m_visible);
}

void DragObject::applyGeometry()
{
    if (m_widget)
        m_widget->setGeometry(unitsToPixels(QRect(m_x, m_y, m_w, m_h)));
}

int DragObject::move(int x, int y)
{
    m_x = x;
    m_y = y;
    applyGeometry();
    emit geometryChanged();
    return 1;
}

int DragObject::resize(int w, int h)
{
    // Compared before the new size is stored. Only a user object whose size really changed gets
    // the resize event, while geometryChanged is emitted for an unchanged size too.
    const bool changed = w != m_w || h != m_h;
    m_w = w;
    m_h = h;
    applyGeometry();
    emit geometryChanged();
    if (changed && kind() == Kind::UserObject) {
        Args a{0, w, h};
        fireEvent(QStringLiteral("resize"), a);
    }
    return 1;
}

// Stores the position without applying it and leaves the rest to resize(), so the widget moves and
// resizes in one step and geometryChanged is emitted once.
void DragObject::place(int x, int y, int w, int h)
{
    m_x = x;
    m_y = y;
    resize(w, h);
}

void DragObject::setVisible(bool on)
{
    m_visible = on;
    if (m_widget)
        m_widget->setVisible(on);
}

void DragObject::setEnabled(bool on)
{
    m_enabled = on;
    if (m_widget)
        m_widget->setEnabled(on);
}

int DragObject::setFocus()
{
    // Without a widget there is nothing to focus and the result is -1; setRedraw() and
    // bringToTop() follow the same rule.
    if (!m_widget)
        return -1;
    m_widget->setFocus(Qt::OtherFocusReason);
    return 1;
}

int DragObject::setRedraw(bool on)
{
    if (!m_widget)
        return -1;
    m_widget->setUpdatesEnabled(on);
    if (on)
        m_widget->update();
    return 1;
}

int DragObject::bringToTop()
{
    if (!m_widget)
        return -1;
    m_widget->raise();
    return 1;
}

void DragObject::setToolTip(const QString &t)
{
    m_toolTip = t;
    if (m_widget)
        m_widget->setToolTip(t);
}

void DragObject::setTabOrder(int order)
{
    m_tabOrder = order;
    // A positive order lets Tab and a click give the focus; zero or less takes the control out of
    // the Tab chain but still lets a click focus it.
    if (m_widget && m_focusable)
        m_widget->setFocusPolicy(order > 0 ? Qt::StrongFocus : Qt::ClickFocus);
}

void DragObject::setPointer(const QString &pointer)
{
    m_pointer = pointer;
    if (!m_widget)
        return;
    if (pointer.isEmpty())
        m_widget->unsetCursor();
    else
        m_widget->setCursor(cursorFor(pointer));
}

void DragObject::setTextColor(long c)
{
    m_textColor = c;
    m_textColorSet = true;
    applyAppearance();
}

void DragObject::setBackColor(long c)
{
    m_backColor = c;
    m_backColorSet = true;
    applyAppearance();
}

void DragObject::setFont(const QString &face, int height, int weight, bool italic, bool underline, bool strikeout)
{
    m_face = face;
    m_fontHeight = height;
    m_weight = weight;
    m_italic = italic;
    m_underline = underline;
    m_strikeout = strikeout;
    m_fontSet = true;
    applyAppearance();
}

void DragObject::applyAppearance()
{
    if (!m_widget)
        return;
    // Starts from the widget's present palette, so colours the script has not set stay as they
    // are.
    QPalette pal = m_widget->palette();
    // The Disabled group is left out on purpose of the loop below, so a disabled control keeps its
    // greyed text.
    if (m_textColorSet) {
        const QColor t = resolveColor(m_textColor);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(QPalette::Active, role, t), pal.setColor(QPalette::Inactive, role, t);
    }
    // A disabled static text only stops taking the mouse: it is drawn in
    // its own colour, not greyed like a disabled control one could use.
    if (kind() == Kind::StaticText)
        pal.setColor(QPalette::Disabled, QPalette::WindowText, pal.color(QPalette::Active, QPalette::WindowText));
    if (m_backColorSet) {
        const QColor b = resolveColor(m_backColor);
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
            pal.setColor(role, b);
        // A fully transparent colour, alpha 0, turns the filling off and lets the parent show
        // through.
        m_widget->setAutoFillBackground(b.alpha() > 0);
    }
    m_widget->setPalette(pal);
    if (m_fontSet)
        m_widget->setFont(mapFont(m_face, m_fontHeight, m_weight, m_italic, m_underline, m_strikeout));
}

// ---- drag and drop ---------------------------------------------------------

DragObject *DragObject::draggedObject() { return g_dragged.data(); }

// Begin makes this control the dragged one. End returns -1 unless this very control is being
// dragged, whereas Cancel returns 1 even when it has nothing to cancel.
int DragObject::drag(DragMode mode)
{
    switch (mode) {
    case DragMode::Begin:
        g_dragged = this;
        // The source keeps the mouse until the button is released.
        if (m_widget && QGuiApplication::platformName() != QLatin1String("offscreen"))
            m_widget->grabMouse(m_dragIcon.isEmpty() ? QCursor(Qt::DragMoveCursor) : cursorFor(m_dragIcon));
        return 1;
    case DragMode::End: {
        if (g_dragged != this)
            return -1;
        // The control is dropped where the pointer is.
        const QPoint global = pointerGlobalPixels();
        if (m_widget)
            m_widget->releaseMouse();
        QWidget *under = QApplication::widgetAt(global);
        DragObject *target = controlOfWidget(under);
        // Both branches finish the drag: dropHere() clears g_dragged itself, and without a control
        // under the pointer it is cleared here and no event is raised.
        if (target)
            target->dropHere(target->widget()->mapFromGlobal(global));
        else
            g_dragged.clear();
        return 1;
    }
    case DragMode::Cancel:
        if (g_dragged == this) {
            if (m_widget)
                m_widget->releaseMouse();
            g_dragged.clear();
        }
        return 1;
    }
    return -1;
}

void DragObject::dropHere(const QPoint &localPixels)
{
    // The source is copied and the shared pointer cleared before the script runs, so a dragdrop
    // script sees no drag in progress and may begin a new one.
    QPointer<DragObject> source = g_dragged;
    g_dragged.clear();
    if (!source)
        return;
    // When the drop comes from a button release the source may still hold the mouse; after
    // DragMode::End it has already let go.
    if (source->widget() && QWidget::mouseGrabber() == source->widget())
        source->widget()->releaseMouse();
    Args a = dropArgs(source, localPixels);
    detail::raiseEvent(this, QStringLiteral("dragdrop"), a);
}

Args DragObject::dropArgs(DragObject *source, const QPoint &)
{
    return Args{QVariant::fromValue<QObject *>(source)};
}

// Measured from the widget's left edge in units, so it is negative while the pointer is to the
// left of it; without a widget it is 0.
int DragObject::pointerX() const
{
    if (!m_widget)
        return 0;
    return pixelsToUnitsX(m_widget->mapFromGlobal(pointerGlobalPixels()).x());
}

int DragObject::pointerY() const
{
    if (!m_widget)
        return 0;
    return pixelsToUnitsY(m_widget->mapFromGlobal(pointerGlobalPixels()).y());
}

// ---- events ----------------------------------------------------------------

void DragObject::bindEvent(const QString &event, Notify notify) { m_bindings.append({event, notify}); }

void DragObject::raise(Notify n, Args args)
{
    QStringList names;
    switch (n) {
    case Notify::MouseMove:
        names = {QStringLiteral("mousemove"), QStringLiteral("ue_mousemove")};
        break;
    case Notify::LButtonDown:
        names = {QStringLiteral("mousedown"), QStringLiteral("ue_lbuttondown"), QStringLiteral("lbuttondown")};
        break;
    case Notify::LButtonUp:
        names = {QStringLiteral("mouseup"), QStringLiteral("ue_lbuttonup"), QStringLiteral("lbuttonup")};
        break;
    case Notify::RButtonDown:
        names = {QStringLiteral("rbuttondown")};
        break;
    case Notify::RButtonUp:
        names = {QStringLiteral("rbuttonup")};
        break;
    // These have no names of their own and reach scripts only through bindEvent(); mouseEvent()
    // raises "doubleclicked" separately.
    case Notify::LButtonDblClk:
    case Notify::Change:
    case Notify::KeyDown:
        break;
    }
    // Bound names follow the fixed ones, and one already listed is left out whatever its case:
    // binding "MouseDown" to LButtonDown does not run that script twice.
    for (const auto &b : m_bindings)
        if (b.second == n && !names.contains(b.first, Qt::CaseInsensitive))
            names << b.first;
    // A script may destroy this control, so the guard is tested before each further name.
    QPointer<DragObject> self(this);
    for (const QString &name : names) {
        if (!self)
            return;
        if (!hasEvent(name))
            continue;
        // raiseEvent() takes the arguments by reference; a fresh copy gives each script the
        // original values, not what an earlier one left in them.
        Args a = args;
        detail::raiseEvent(this, name, a);
    }
}

// True keeps the event from the widget, false lets the widget handle it as well. On a release Qt
// no longer counts the released button in buttons(), so letting go of the left button with Shift
// held passes 4, not 5.
bool DragObject::mouseEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    const Args xy{mouseFlags(e->buttons(), e->modifiers()), pixelsToUnitsX(p.x()), pixelsToUnitsY(p.y())};
    QPointer<DragObject> self(this);
    switch (e->type()) {
    case QEvent::MouseMove:
        raise(Notify::MouseMove, xy);
        return false;
    case QEvent::MouseButtonPress:
        if (e->button() == Qt::LeftButton) {
            m_pressed = true;
            // With automatic dragging the press starts a drag and goes no further: neither the
            // button-down scripts nor the widget see it.
            if (m_dragAuto) {
                drag(DragMode::Begin);
                return true;
            }
            raise(Notify::LButtonDown, xy);
        } else if (e->button() == Qt::RightButton) {
            raise(Notify::RButtonDown, xy);
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (e->button() == Qt::LeftButton) {
            const bool wasPressed = m_pressed;
            m_pressed = false;
            // While a drag is on, the release is used up by the drop and raises neither the
            // button-up events nor "clicked".
            if (g_dragged) {
                // A drag ends where the button is released.
                const QPoint global = e->globalPosition().toPoint();
                DragObject *target = controlOfWidget(QApplication::widgetAt(global));
                if (target)
                    target->dropHere(target->widget()->mapFromGlobal(global));
                else
                    drag(DragMode::Cancel);
                return true;
            }
            raise(Notify::LButtonUp, xy);
            // The script destroyed this control and its widget with it, so the event must not
            // travel on to the widget.
            if (!self)
                return true;
            // Qt sends a double click as press, release, double click, release. The flag silences
            // the second release, so the scripts get one "clicked" and then "doubleclicked", not a
            // second "clicked". It is read and reset before a script can run.
            const bool afterDouble = m_afterDoubleClick;
            m_afterDoubleClick = false;
            // A click needs the press and the release on the same control, with the pointer still
            // inside; sliding off before letting go calls it off.
            if (clicksOnRelease() && wasPressed && !afterDouble && m_enabled && m_widget && m_widget->rect().contains(p))
                detail::raiseEvent(this, QStringLiteral("clicked"));
        } else if (e->button() == Qt::RightButton) {
            raise(Notify::RButtonUp, xy);
        }
        return false;
    case QEvent::MouseButtonDblClick:
        if (e->button() == Qt::LeftButton) {
            m_pressed = true;
            m_afterDoubleClick = true;
            raise(Notify::LButtonDblClk, xy);
            if (self && hasEvent(QStringLiteral("doubleclicked")))
                detail::raiseEvent(this, QStringLiteral("doubleclicked"));
        }
        return false;
    default:
        return false;
    }
}

bool DragObject::eventFilter(QObject *watched, QEvent *event)
{
    // Only the control's own widget is handled here. Focus events are reported and then passed on,
    // so the widget still reacts to them; mouse events may be held back by mouseEvent().
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return mouseEvent(static_cast<QMouseEvent *>(event));
    case QEvent::FocusIn:
        if (hasEvent(QStringLiteral("getfocus")))
            detail::raiseEvent(this, QStringLiteral("getfocus"));
        return false;
    case QEvent::FocusOut:
        if (hasEvent(QStringLiteral("losefocus")))
            detail::raiseEvent(this, QStringLiteral("losefocus"));
        return false;
    default:
        return false;
    }
}

} // namespace rt
