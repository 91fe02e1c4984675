/*
 * Puts windows on screen as Qt top-level widgets and runs their scripts' events from opening to
 * destruction. WindowWidget receives Qt's close, resize, move, key and mouse events and hands them
 * to its Window, which keeps the geometry in layout units and raises the script events. open()
 * prepares the tab order, raises the constructor and open events, shows the window and, for a
 * response window, waits until it closes and publishes the answer in the message object. Closing
 * goes through doClose(), whose flags m_closing and m_closed stop a second close from running. A
 * script may destroy its own window, so a QPointer is checked after events are raised, and a
 * shared list keeps the open windows in opening order.
 */
#include "runtime/ui/window.h"

#include "runtime/core/error.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/core/window_hooks.h"
#include "runtime/sys/files.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/color.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/dispatch.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/images.h"
#include "runtime/ui/tab.h"
#include "runtime/ui/units.h"
#include "runtime/ui/userobject.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace rt {

namespace detail {
void trackKeys();
void startScreenshotTimer();
} // namespace detail

namespace {

// The windows in the order they were opened. An entry is added by open() and removed by doClose()
// or the destructor, whichever comes first. The list is a function-local static, so it exists from
// its first use.
QList<QPointer<Window>> &openList()
{
    static QList<QPointer<Window>> l;
    return l;
}

// Climbs from a widget through its parents to the nearest one whose rtObject property holds a
// DragObject, so an inner widget of a composite control still leads to its control. The climb ends
// at the top-level widget, and a null widget answers null.
DragObject *controlOfWidget(QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (auto *c = qobject_cast<DragObject *>(w->property("rtObject").value<QObject *>()))
            return c;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// Every control of a container and of the containers inside it.
void collect(const Container *c, QList<DragObject *> &out)
{
    for (DragObject *d : c->controls()) {
        out << d;
        if (auto *inner = dynamic_cast<const Container *>(d))
            collect(inner, out);
    }
}

// The controls Tab visits, in tab order within each container; the
// controls inside a tab control, its pages or a user object follow the
// place of their container (a container without a tab order of its own
// comes after the ordered controls of its parent).
void tabChain(const Container *c, QList<DragObject *> &out)
{
    // Controls without a widget are left out, and so is a plain control with tab order 0. With a
    // button at 20, a user object at 10 and a tab control at 0, the chain is the user object's
    // fields, the button, then the fields inside the tab control.
    QList<DragObject *> ordered, rest;
    for (DragObject *d : c->controls()) {
        if (!d->widget())
            continue;
        const bool container = dynamic_cast<const Container *>(d) != nullptr;
        if (d->tabOrder() > 0 && (d->takesFocus() || container))
            ordered << d;
        else if (container)
            rest << d;
    }
    // The sort is stable so that controls sharing a tab order keep the order in which the
    // container lists them.
    std::stable_sort(ordered.begin(), ordered.end(), [](DragObject *a, DragObject *b) { return a->tabOrder() < b->tabOrder(); });
    for (DragObject *d : ordered + rest) {
        if (d->tabOrder() > 0 && d->takesFocus())
            out << d;
        if (auto *inner = dynamic_cast<const Container *>(d))
            tabChain(inner, out);
    }
}

// The widget that takes the focus for a control's widget (a tab control's
// bar, say). Qt places a widget after the last child of one that hands its
// focus on, so the chain is linked through the widgets that take it.
QWidget *focusTaker(QWidget *w)
{
    while (w && w->focusProxy())
        w = w->focusProxy();
    return w;
}

// Access keys of the labels, per container.
void prepareLabels(Container *c)
{
    // Only controls later in the same container's list are searched, so the label has to be
    // created before its field. The list order counts here, not the tab order, and a label with no
    // such control after it gets no buddy.
    const QList<DragObject *> l = c->controls();
    for (int i = 0; i < l.size(); ++i) {
        auto *st = qobject_cast<StaticText *>(l[i]);
        if (!st || accessKeyText(st->text()) == st->text())
            continue;
        // A label's access key focuses the next control that takes the focus.
        for (int j = i + 1; j < l.size(); ++j)
            if (l[j]->tabOrder() > 0 && l[j]->takesFocus()) {
                st->setBuddy(l[j]);
                break;
            }
    }
    for (DragObject *d : l)
        if (auto *inner = dynamic_cast<Container *>(d))
            prepareLabels(inner);
}

// Tab order (one chain through the container and everything inside it)
// and access keys of the labels.
void prepareControls(Container *c)
{
    // Qt links the tab order pair by pair, so the pairs must be set from front to back: A, B, C
    // gives A-B, then B-C. A chain of one control or none needs no link.
    QList<DragObject *> chain;
    tabChain(c, chain);
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(focusTaker(chain[i - 1]->widget()), focusTaker(chain[i]->widget()));
    prepareLabels(c);
}

// The control that has the focus when the window opens: the first of the
// tab order that is shown and enabled. A tab control hands it on to the
// fields of its page.
DragObject *firstInTabOrder(Container *c)
{
    // The tab control itself is passed over because tabChain() lists the fields inside it right
    // after it, and the first usable one is taken instead. isVisibleTo() is asked rather than the
    // widget's isVisible(), since the window is not shown yet and every widget in it would count
    // as hidden.
    QList<DragObject *> chain;
    tabChain(c, chain);
    for (DragObject *d : chain)
        if (!qobject_cast<Tab *>(d) && d->isVisible() && d->isEnabled() && d->widget() && d->widget()->isVisibleTo(c->clientWidget()))
            return d;
    return nullptr;
}

// Children get their destructor event before the container that holds them. A script run for a
// child may destroy the container, so the pointer is checked again before its own event is raised.
void raiseDestructors(Container *c)
{
    for (DragObject *d : c->controls()) {
        QPointer<DragObject> p(d);
        if (auto *inner = dynamic_cast<Container *>(d))
            raiseDestructors(inner);
        if (p && p->hasEvent(QStringLiteral("destructor")))
            detail::raiseEvent(p, QStringLiteral("destructor"));
    }
}

// Fills the hook table with functions that sort out at run time whether an object is a Window or a
// DragObject. For any other object the sizes answer 0 and move and resize do nothing.
struct HookInstaller {
    HookInstaller()
    {
        WindowHooks &h = windowHooks();
        h.width = [](const Object *o) -> long {
            if (auto *w = qobject_cast<const Window *>(o))
                return w->width();
            if (auto *d = qobject_cast<const DragObject *>(o))
                return d->width();
            return 0;
        };
        h.height = [](const Object *o) -> long {
            if (auto *w = qobject_cast<const Window *>(o))
                return w->height();
            if (auto *d = qobject_cast<const DragObject *>(o))
                return d->height();
            return 0;
        };
        h.move = [](Object *o, long x, long y) {
            if (auto *w = qobject_cast<Window *>(o))
                w->move(int(x), int(y));
            else if (auto *d = qobject_cast<DragObject *>(o))
                d->move(int(x), int(y));
        };
        h.resize = [](Object *o, long width, long height) {
            if (auto *w = qobject_cast<Window *>(o))
                w->resize(int(width), int(height));
            else if (auto *d = qobject_cast<DragObject *>(o))
                d->resize(int(width), int(height));
        };
        h.pixelsToUnitsX = [](long px) -> long { return pixelsToUnitsX(int(px)); };
        h.pixelsToUnitsY = [](long px) -> long { return pixelsToUnitsY(int(px)); };
    }
};
// The constructor of this static object does the installing during static initialisation, so no
// start-up call is needed. Removing the seemingly idle variable would leave the hooks unset.
HookInstaller g_hookInstaller;

} // namespace

// ---- the top-level widget --------------------------------------------------

class WindowWidget : public QWidget {
public:
    explicit WindowWidget(Window *w) : m_win(w)
    {
        // Without mouse tracking Qt reports moves only while a button is held, and mousemove would
        // not be raised for a plain hover. The background fill paints the palette's Window colour,
        // which is what setBackColor() changes.
        setMouseTracking(true);
        setAutoFillBackground(true);
    }

protected:
    void closeEvent(QCloseEvent *e) override
    {
        // doClose() may itself call close() on the widget after setting m_closed, which leads back
        // here. That event must be accepted without asking closequery a second time.
        if (!m_win || m_win->m_closing || m_win->m_closed) {
            e->accept();
            return;
        }
        // The close box (or the window system): a window without a control
        // menu is left only through its own buttons.
        if (m_win->m_titleBar && !m_win->m_controlMenu) {
            e->ignore();
            return;
        }
        if (m_win->userClose())
            e->accept();
        else
            e->ignore();
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        if (m_win)
            m_win->clientResized();
    }
    void moveEvent(QMoveEvent *e) override
    {
        QWidget::moveEvent(e);
        if (m_win)
            m_win->syncFromWidget();
    }
    void changeEvent(QEvent *e) override
    {
        QWidget::changeEvent(e);
        if (!m_win)
            return;
        // Minimized is tested first because Qt can set both flags: a maximized window that is then
        // minimized reports both and counts as Minimized here.
        if (e->type() == QEvent::WindowStateChange) {
            const Qt::WindowStates s = windowState();
            m_win->m_state = (s & Qt::WindowMinimized) ? WindowState::Minimized
                             : (s & Qt::WindowMaximized) ? WindowState::Maximized
                                                         : WindowState::Normal;
        } else if (e->type() == QEvent::ActivationChange) {
            const QString ev = isActiveWindow() ? QStringLiteral("activate") : QStringLiteral("deactivate");
            if (m_win->isOpen() && m_win->hasEvent(ev))
                detail::raiseEvent(m_win, ev);
        }
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (m_win && m_win->handleKey(e))
            return;
        QWidget::keyPressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override { mouse(e, QStringLiteral("mousemove")); }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            mouse(e, QStringLiteral("mousedown"));
        else if (e->button() == Qt::RightButton)
            mouse(e, QStringLiteral("rbuttondown"));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton) {
            if (DragObject *src = DragObject::draggedObject()) {
                // Released over the bare window: the drag ends without a drop.
                src->drag(DragMode::Cancel);
                // The release that ends a drag is used up here, so the window's mouseup event is
                // not raised for it.
                return;
            }
            mouse(e, QStringLiteral("mouseup"));
        } else if (e->button() == Qt::RightButton) {
            mouse(e, QStringLiteral("rbuttonup"));
        }
    }

private:
    // The position is relative to the client area and is converted to units. On a release Qt's
    // buttons() no longer contains the button let go, so the flags of mouseup describe only the
    // buttons still held.
    void mouse(QMouseEvent *e, const QString &ev)
    {
        if (!m_win || !m_win->hasEvent(ev))
            return;
        const QPoint p = e->position().toPoint();
        Args a{mouseFlags(e->buttons(), e->modifiers()), pixelsToUnitsX(p.x()), pixelsToUnitsY(p.y())};
        detail::raiseEvent(m_win, ev, a);
    }
    QPointer<Window> m_win;
};

// ---- Window ----------------------------------------------------------------

Window::Window(Object *parent) : Object(parent)
{
    // The widget has to exist before the next two calls, because both return without effect when
    // there is none.
    m_widget = new WindowWidget(this);
    applyFlags();
    setBackColor(m_backColor);
}

Window::~Window()
{
    detail::Teardown teardown;
    openList().removeAll(this);
    if (m_testTimerId)
        test::removeTimer(m_testTimerId);
    // A window destroyed while it is modal must end its event loop, or the open() call waiting in
    // it would not return. The loop object lives on the stack of that call, so it is only told to
    // quit, not deleted.
    if (m_loop)
        m_loop->quit();
    // The widget of a child or popup window is a Qt child of its owner's widget and may have been
    // destroyed along with it. The QPointer is null in that case and the delete does nothing.
    delete m_widget.data();
}

void Window::setWindowType(WindowType t)
{
    m_type = t;
    applyFlags();
}

// Rebuilds the complete set of window flags from the properties. CustomizeWindowHint switches off
// Qt's default decorations, so only the hints added here apply. The minimize and maximize boxes
// depend on the control menu: with m_minBox true but m_controlMenu false the title bar has no
// buttons.
void Window::applyFlags()
{
    if (!m_widget)
        return;
    Qt::WindowFlags f = m_type == WindowType::Response ? Qt::Dialog : Qt::Window;
    if (!m_titleBar) {
        f |= Qt::FramelessWindowHint;
    } else {
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (m_controlMenu)
            f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (m_controlMenu && m_minBox)
            f |= Qt::WindowMinimizeButtonHint;
        if (m_controlMenu && m_maxBox)
            f |= Qt::WindowMaximizeButtonHint;
    }
    // setWindowFlags() hides a visible widget, so the earlier state is noted first and the widget
    // is shown again afterwards.
    const bool shown = m_widget->isVisible();
    m_widget->setWindowFlags(f);
    if (shown)
        m_widget->show();
}

void Window::setTitle(const QString &title)
{
    m_title = title;
    if (m_widget)
        m_widget->setWindowTitle(title);
}

void Window::setTitleBar(bool on)
{
    m_titleBar = on;
    applyFlags();
}

void Window::setControlMenu(bool on)
{
    m_controlMenu = on;
    applyFlags();
}

void Window::setMinBox(bool on)
{
    m_minBox = on;
    applyFlags();
}

void Window::setMaxBox(bool on)
{
    m_maxBox = on;
    applyFlags();
}

void Window::setResizable(bool on)
{
    // The limits that allow or forbid resizing are set on the widget by applyGeometry(), so a
    // change takes effect only through it.
    m_resizable = on;
    applyGeometry();
}

void Window::setWindowState(WindowState s)
{
    m_state = s;
    // Before the window is open, or while it is hidden, the state is only remembered. setVisible()
    // picks the matching show call from it later.
    if (!m_widget || !isOpen() || !m_visible)
        return;
    switch (s) {
    case WindowState::Maximized: m_widget->showMaximized(); break;
    case WindowState::Minimized: m_widget->showMinimized(); break;
    case WindowState::Normal: m_widget->showNormal(); break;
    }
}

void Window::setIcon(const QString &icon)
{
    m_icon = icon;
    if (m_widget)
        m_widget->setWindowIcon(icon.isEmpty() ? QIcon() : loadIcon(icon));
}

void Window::setBackColor(long c)
{
    m_backColor = c;
    if (!m_widget)
        return;
    QPalette pal = m_widget->palette();
    pal.setColor(QPalette::Window, resolveColor(c));
    m_widget->setPalette(pal);
}

// The pixels the window system adds around the client area: a frame of 816 x 639 around a client
// of 800 x 600 gives 16 x 39. Until the widget is visible the frame is not known and the answer is
// 0 x 0, which is why open() applies the geometry a second time.
QSize Window::frameExtra() const
{
    if (!m_widget || !m_widget->isVisible())
        return QSize(0, 0);
    const QRect fg = m_widget->frameGeometry();
    const QRect g = m_widget->geometry();
    return QSize(qMax(0, fg.width() - g.width()), qMax(0, fg.height() - g.height()));
}

void Window::applyGeometry()
{
    if (!m_widget)
        return;
    // Resizing and moving the widget can send events straight back to syncFromWidget(). While this
    // flag is set they do not overwrite the requested units with values read from a half-applied
    // geometry.
    m_applying = true;
    // A width or height of 0 or less means no size has been set; the widget then keeps its size
    // and is only moved.
    if (m_w > 0 && m_h > 0) {
        const QSize outer = unitsToPixels(QSize(m_w, m_h));
        const QSize client = (outer - frameExtra()).expandedTo(QSize(1, 1));
        if (m_resizable) {
            // The limits left by an earlier setFixedSize() are lifted first, since resize() would
            // otherwise be held to them. A visible maximized or minimized window is not resized;
            // the new size stays in m_w and m_h only.
            m_widget->setMinimumSize(0, 0);
            m_widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            if (m_state == WindowState::Normal || !m_widget->isVisible())
                m_widget->resize(client);
        } else {
            m_widget->setFixedSize(client);
        }
    }
    m_widget->move(unitsToPixels(QPoint(m_x, m_y)));
    m_applying = false;
}

// Takes over position and outer size after the user or the window system changed them. A hidden
// widget is ignored, so values set before opening are not replaced by Qt's defaults.
void Window::syncFromWidget()
{
    if (!m_widget || m_applying || !m_widget->isVisible())
        return;
    const QRect fg = m_widget->frameGeometry();
    m_x = pixelsToUnitsX(fg.x());
    m_y = pixelsToUnitsY(fg.y());
    m_w = pixelsToUnitsX(fg.width());
    m_h = pixelsToUnitsY(fg.height());
}

void Window::clientResized()
{
    if (!m_widget)
        return;
    syncFromWidget();
    const QSize client = m_widget->size();
    // Raises resize once for each real change of the client size. Sizes seen before opening are
    // not recorded, so the first one afterwards counts as a change. The new size is stored before
    // the event is raised, so a script that sets the same size again does not set off another
    // event.
    if (client == m_lastClient || !m_opened || m_closed)
        return;
    m_lastClient = client;
    if (!hasEvent(QStringLiteral("resize")))
        return;
    const int sizeType = m_state == WindowState::Maximized ? 2 : m_state == WindowState::Minimized ? 1 : 0;
    Args a{sizeType, workSpaceWidth(), workSpaceHeight()};
    detail::raiseEvent(this, QStringLiteral("resize"), a);
}

int Window::move(int x, int y)
{
    m_x = x;
    m_y = y;
    applyGeometry();
    return 1;
}

int Window::resize(int w, int h)
{
    m_w = w;
    m_h = h;
    applyGeometry();
    return 1;
}

// Works in pixels and converts at the end. With an available area of 1920 x 1040 starting at (0,
// 40) and an outer size of 800 x 600, x is (1920 - 800) / 2 = 560 and y is 40 + (1040 - 600) / 2 =
// 260. A window larger than the area starts above or left of it.
void Window::moveToCenter()
{
    QRect avail(0, 0, screenWidth(), screenHeight());
    if (const QScreen *s = QGuiApplication::primaryScreen())
        avail.moveTopLeft(s->availableGeometry().topLeft());
    const QSize outer = unitsToPixels(QSize(m_w, m_h));
    const QPoint at(avail.x() + (avail.width() - outer.width()) / 2, avail.y() + (avail.height() - outer.height()) / 2);
    move(pixelsToUnitsX(at.x()), pixelsToUnitsY(at.y()));
}

void Window::setVisible(bool on)
{
    // Before opening only the wish is stored, and open() calls this again once the window is to
    // appear. A window set invisible in its constructor or open event therefore opens hidden.
    m_visible = on;
    if (!m_widget || !isOpen())
        return;
    if (!on) {
        m_widget->hide();
        return;
    }
    switch (m_state) {
    case WindowState::Maximized: m_widget->showMaximized(); break;
    case WindowState::Minimized: m_widget->showMinimized(); break;
    case WindowState::Normal: m_widget->show(); break;
    }
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        m_widget->raise();
    m_widget->activateWindow();
}

bool Window::isEnabled() const { return m_widget && m_widget->isEnabled(); }

void Window::setEnabled(bool on)
{
    if (m_widget)
        m_widget->setEnabled(on);
}

int Window::setRedraw(bool on)
{
    if (!m_widget)
        return -1;
    m_widget->setUpdatesEnabled(on);
    if (on)
        m_widget->update();
    return 1;
}

int Window::setFocus()
{
    if (!m_widget)
        return -1;
    m_widget->activateWindow();
    m_widget->setFocus(Qt::OtherFocusReason);
    return 1;
}

int Window::workSpaceWidth() const { return m_widget ? pixelsToUnitsX(m_widget->width()) : 0; }
int Window::workSpaceHeight() const { return m_widget ? pixelsToUnitsY(m_widget->height()) : 0; }

int Window::pointerX() const
{
    return m_widget ? pixelsToUnitsX(m_widget->mapFromGlobal(pointerGlobalPixels()).x()) : 0;
}

int Window::pointerY() const
{
    return m_widget ? pixelsToUnitsY(m_widget->mapFromGlobal(pointerGlobalPixels()).y()) : 0;
}

int Window::timer(double seconds)
{
    // The running timer is stopped first in either mode, so a window has at most one and a new
    // call replaces the interval.
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    if (m_testTimerId) {
        test::removeTimer(m_testTimerId);
        m_testTimerId = 0;
    }
    if (seconds <= 0)
        return 1;
    // Rounds to the nearest millisecond, with 1 as the least: 0.25 seconds gives 250, and 0.0001
    // seconds would round to 0 and becomes 1.
    const qint64 ms = qMax<qint64>(1, qint64(seconds * 1000 + 0.5));
    if (test::active()) {
        // The callback is held outside the window, so it checks through a QPointer that the window
        // still exists and is not closed before it raises the event.
        QPointer<Window> self(this);
        m_testTimerId = test::addTimer(this, ms, [self] {
            if (self && !self->m_closed)
                detail::raiseEvent(self, QStringLiteral("timer"));
        });
    } else {
        m_timerId = startTimer(int(ms));
    }
    return 1;
}

void Window::timerEvent(QTimerEvent *e)
{
    if (e->timerId() != m_timerId || m_closed)
        return;
    detail::raiseEvent(this, QStringLiteral("timer"));
}

CommandButton *Window::defaultButton() const
{
    // collect() lists each container's contents right after the container, and the first match in
    // that order wins when several buttons are marked as default.
    QList<DragObject *> all;
    collect(this, all);
    for (DragObject *d : all)
        if (auto *b = qobject_cast<CommandButton *>(d))
            if (b->isDefault() && b->isVisible() && b->isEnabled())
                return b;
    return nullptr;
}

CommandButton *Window::cancelButton() const
{
    QList<DragObject *> all;
    collect(this, all);
    for (DragObject *d : all)
        if (auto *b = qobject_cast<CommandButton *>(d))
            if (b->isCancel() && b->isVisible() && b->isEnabled())
                return b;
    return nullptr;
}

// Answers true when the key has been used, and WindowWidget then does not pass it on to QWidget. A
// focused button counts only if it belongs to this window, and if its press() answers false the
// default button gets its turn.
bool Window::handleKey(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A focused button takes Enter itself; otherwise the default button.
        if (auto *b = qobject_cast<CommandButton *>(controlOfWidget(QApplication::focusWidget())))
            if (b->parentWindow() == this && b->press())
                return true;
        if (CommandButton *d = defaultButton()) {
            d->press();
            return true;
        }
        return false;
    }
    if (e->key() == Qt::Key_Escape) {
        if (CommandButton *c = cancelButton()) {
            c->press();
            return true;
        }
        // A dialog without a cancel button: Esc is its close box.
        if (m_type == WindowType::Response && m_titleBar && m_controlMenu && m_widget) {
            // This goes through closeEvent(), so closequery can still keep the dialog open. The
            // key counts as used either way.
            m_widget->close();
            return true;
        }
        return false;
    }
    return false;
}

bool Window::eventFilter(QObject *watched, QEvent *event) { return Object::eventFilter(watched, event); }

bool Window::userClose()
{
    // closequery answering 1 keeps the window open.
    if (!m_closed && !m_closing && hasEvent(QStringLiteral("closequery"))) {
        // The closequery script may destroy the window, in which case no member may be touched and
        // the window counts as closed. An answer of 1 is a refusal only if a script was actually
        // found.
        QPointer<Window> self(this);
        const EventResult r = detail::raiseEvent(this, QStringLiteral("closequery"));
        if (!self)
            return true;
        if (r.found && r.value.toLongLong() == 1)
            return false;
    }
    // The widget is already handling its own close event here, so doClose() is told to hide it
    // instead of calling close() on it again.
    doClose(false);
    return m_closed;
}

// Closes the window once; a second call answers -1. The order is the close event, stopping the
// timers, the destructor events of the controls, and only then m_closed. If a script destroys the
// window on the way, it answers 1 and touches nothing further.
int Window::doClose(bool closeWidget)
{
    if (m_closed || m_closing)
        return -1;
    // Set before the close event so that a Close() from that script is turned away, while
    // closeWithReturn() with a text can recognise the state and record its answer.
    m_closing = true;
    QPointer<Window> self(this);
    if (hasEvent(QStringLiteral("close")))
        detail::raiseEvent(this, QStringLiteral("close"));
    if (!self)
        return 1;
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    if (m_testTimerId) {
        test::removeTimer(m_testTimerId);
        m_testTimerId = 0;
    }
    // The window still counts as open and is still in the list while the destructor scripts run,
    // because m_closed is set after them.
    raiseDestructors(this);
    if (!self)
        return 1;
    m_closed = true;
    m_closing = false;
    openList().removeAll(this);
    // Must be worked out before the loop is told to quit. A modal window is only hidden here,
    // since open() still has to read its answer and then deletes it.
    const bool modal = m_loop || m_modalInTest;
    if (m_widget) {
        if (closeWidget && !modal && !test::active())
            m_widget->close();   // the application ends with its last window
        else
            m_widget->hide();
    }
    if (m_loop)
        m_loop->quit();
    // The call may come from one of the window's own scripts, so the deletion waits until control
    // is back in the event loop.
    if (!modal)
        deleteLater();
    return 1;
}

// ---- opening and closing ---------------------------------------------------

QList<Window *> openWindows()
{
    QList<Window *> l;
    for (const auto &w : openList())
        if (w && w->isOpen())
            l << w.data();
    return l;
}

Window *activeWindow()
{
    // Searching from the back finds the innermost modal window, even if a non-modal one was opened
    // after it. When none is modal and Qt's active window is not in the list, the last opened
    // window is the answer.
    const QList<Window *> l = openWindows();
    for (int i = int(l.size()) - 1; i >= 0; --i)
        if (l[i]->isModal())
            return l[i];
    if (QWidget *a = QApplication::activeWindow())
        for (Window *w : l)
            if (w->widget() == a)
                return w;
    return l.isEmpty() ? nullptr : l.last();
}

void raiseConstructors(Container *c)
{
    for (DragObject *d : c->controls()) {
        QPointer<DragObject> p(d);
        if (auto *inner = dynamic_cast<Container *>(d))
            raiseConstructors(inner);
        if (p && p->hasEvent(QStringLiteral("constructor")))
            detail::raiseEvent(p, QStringLiteral("constructor"));
    }
}

int open(Window *w)
{
    if (!w)
        return -1;
    // Opening the same instance again shows it without raising its events a second time. A window
    // that has been closed cannot be reopened and answers -1.
    if (w->m_opened) {
        if (w->isOpen())
            w->setVisible(true);
        return w->isOpen() ? 1 : -1;
    }
    QPointer<Window> self(w);
    w->m_opened = true;
    // The owner has to be looked up before the window joins the list. Otherwise activeWindow()
    // could fall back to the last entry and make the window its own owner.
    w->m_owner = activeWindow();
    openList().append(w);
    detail::trackKeys();
    detail::startScreenshotTimer();

    const bool modal = w->m_type == WindowType::Response;
    // The position this window's test record will have. Scripts may open further windows that
    // append records of their own, so the index is kept rather than a reference, and it is
    // compared with the size before each later use.
    const size_t record = test::opens().size();
    if (test::active()) {
        test::OpenRecord r;
        r.className = w->className();
        r.stringParm = message().StringParm;
        r.objectParm = message().PowerObjectParm.data();
        r.modal = modal;
        test::opens().push_back(r);
    }

    if (w->m_type == WindowType::Child || w->m_type == WindowType::Popup) {
        if (w->m_owner && w->m_owner->widget() && w->m_widget) {
            // setParent() without flags would turn the window into an embedded child widget.
            // Passing its present flags keeps it a top-level window that belongs to its owner.
            const Qt::WindowFlags f = w->m_widget->windowFlags();
            w->m_widget->setParent(w->m_owner->widget(), f);
        }
    }
    prepareControls(w);
    raiseConstructors(w);
    if (!self)
        return 1;
    if (w->m_center)
        w->moveToCenter();
    // The focus is set before the open event, so a script that sets the focus itself has the last
    // word.
    if (DragObject *first = firstInTabOrder(w))
        first->setFocus();
    if (w->hasEvent(QStringLiteral("open")))
        detail::raiseEvent(w, QStringLiteral("open"));
    if (!self)
        return 1;
    // The title is recorded only now because the open script may have set it.
    if (test::active() && record < test::opens().size())
        test::opens()[record].title = w->title();

    if (!w->m_closed && w->m_widget) {
        // Qt applies a change of modality only to a hidden widget, so this has to come before the
        // window is shown.
        if (modal)
            w->m_widget->setWindowModality(Qt::ApplicationModal);
        w->applyGeometry();
        // Before showing, the frame counts as 0 and the client gets the whole outer size. In
        // pixels, 800 x 600 with a frame of 16 x 39 first appears as 816 x 639 and
        // syncFromWidget() may store that. The saved size is then put back and applied again,
        // giving a client of 784 x 561 and the wanted outer 800 x 600.
        const int outerW = w->m_w, outerH = w->m_h;
        if (w->m_visible)
            w->setVisible(true);
        // Once the frame is known the outer size is the one the window set.
        if (self && w->m_widget->isVisible() && w->m_state == WindowState::Normal && w->frameExtra() != QSize(0, 0)) {
            w->m_w = outerW;
            w->m_h = outerH;
            w->applyGeometry();
        }
    }
    if (!modal)
        return 1;

    if (!w->m_closed) {
        if (test::active()) {
            // No event loop runs under test, so this flag makes the window count as modal.
            // doClose() then leaves the deletion to this function, which still needs the answer.
            w->m_modalInTest = true;
            const test::WindowHandler handler = test::openHandler(w->className());
            if (handler) {
                if (record < test::opens().size())
                    test::opens()[record].handled = true;
                try {
                    handler(w);
                } catch (const RuntimeError &e) {
                    test::reportFailure(QStringLiteral("run-time error in the handler of %1: %2").arg(w->className(), e.text()));
                }
                if (self && !w->m_closed)
                    processPosted();
                if (self && !w->m_closed && test::strict())
                    test::reportFailure(QStringLiteral("modal window %1 \"%2\" stayed open after its handler").arg(w->className(), w->title()));
            } else {
                // A window that does its work from posted events closes
                // itself; one that waits for a person is unexpected.
                processPosted();
                if (self && !w->m_closed && test::strict())
                    test::reportFailure(QStringLiteral("unexpected modal window %1 \"%2\"").arg(w->className(), w->title()));
            }
            // Whatever is still open closes as by its close box.
            if (self && !w->m_closed)
                w->doClose(false);
        } else {
            // Blocks here while the program keeps handling events, until doClose() or the
            // destructor quits the loop. The pointer is cleared afterwards because the loop ends
            // with this block.
            QEventLoop loop;
            w->m_loop = &loop;
            loop.exec(QEventLoop::DialogExec);
            if (self)
                w->m_loop = nullptr;
        }
    }
    // The answer: CloseWithReturn's, or none.
    MessageObject &m = message();
    // The answer must be copied out before the window is deleted. The answer object is held by a
    // QPointer, so one destroyed in the meantime comes out as null. The loop can also end because
    // the application quits, and a window still open then is closed here.
    if (self) {
        m.StringParm = w->m_hasAnswer ? w->m_answerText : QString();
        m.PowerObjectParm = w->m_hasAnswer ? w->m_answerObject.data() : nullptr;
        if (!w->m_closed)
            w->doClose(false);
    } else {
        m.StringParm.clear();
        m.PowerObjectParm.clear();
    }
    if (test::active() && record < test::opens().size())
        test::opens()[record].answer = m.StringParm;
    if (self)
        delete w;
    return 1;
}

int open(Window *&w, const QString &className)
{
    w = nullptr;
    if (!classExists(className) || classKind(className) != ClassKind::Window)
        return -1;
    Object *o = createObject(className);
    auto *win = qobject_cast<Window *>(o);
    if (!win) {
        delete o;
        return -1;
    }
    const bool modal = win->windowType() == WindowType::Response;
    // The caller's variable is set before opening, so scripts that run during the opening can
    // already use it. It is cleared again when the window was modal, and so is gone by now, or was
    // destroyed by a script.
    w = win;
    QPointer<Window> keep(win);
    const int r = open(win);
    if (modal || !keep)
        w = nullptr;
    return r;
}

int open(const QString &className)
{
    Window *w = nullptr;
    return open(w, className);
}

int openWithParm(const QString &className, const QString &parm)
{
    Window *w = nullptr;
    return openWithParm(w, className, parm);
}

int openWithParm(const QString &className, Object *parm)
{
    Window *w = nullptr;
    return openWithParm(w, className, parm);
}

int openWithParm(Window *&w, const QString &className, const QString &parm)
{
    // Both fields are written so that an object left from an earlier call does not travel with the
    // new text. They are set before the window is created, so its constructor can read them too.
    message().StringParm = parm;
    message().PowerObjectParm.clear();
    return open(w, className);
}

int openWithParm(Window *&w, const QString &className, Object *parm)
{
    message().StringParm.clear();
    message().PowerObjectParm = parm;
    return open(w, className);
}

int closeWindow(Window *w)
{
    if (!w)
        return -1;
    return w->doClose(true);
}

int closeWithReturn(Window *w, const QString &answer)
{
    if (w && w->m_closing && !w->isClosed()) {
        // From the window's own close event (the close box, Close()): the
        // window is closing already; it closes with this answer, unless it
        // is closing through CloseWithReturn with an answer of its own.
        if (w->m_hasAnswer)
            return -1;
        w->m_hasAnswer = true;
        w->m_answerText = answer;
        w->m_answerObject.clear();
        return 1;
    }
    if (!w || w->isClosed() || w->m_closing)
        return -1;
    // The answer is stored before closing starts. A closeWithReturn() with a text from the close
    // event then finds m_hasAnswer set and cannot replace it.
    w->m_hasAnswer = true;
    w->m_answerText = answer;
    w->m_answerObject.clear();
    return closeWindow(w);
}

int closeWithReturn(Window *w, Object *answer)
{
    if (!w || w->isClosed() || w->m_closing)
        return -1;
    w->m_hasAnswer = true;
    w->m_answerText.clear();
    w->m_answerObject = answer;
    return closeWindow(w);
}

int openUserObject(Window *w, UserObject *&uo, const QString &className, int x, int y)
{
    uo = nullptr;
    if (!w || !classExists(className) || classKind(className) != ClassKind::UserObject)
        return -1;
    Object *o = createObject(className, w);
    auto *u = qobject_cast<UserObject *>(o);
    if (!u) {
        delete o;
        return -1;
    }
    // The object is placed and its tab chain linked before any script runs. Constructor events go
    // to the inner controls first, then to the object itself, and if one of them destroys it the
    // answer is -1 and uo stays null.
    u->move(x, y);
    QPointer<UserObject> self(u);
    prepareControls(u);
    raiseConstructors(u);
    if (self && u->hasEvent(QStringLiteral("constructor")))
        detail::raiseEvent(u, QStringLiteral("constructor"));
    if (!self)
        return -1;
    // Qt does not show a child added to a window that is already visible, so the object's own
    // visible setting is applied once more.
    u->setVisible(u->isVisible());
    uo = u;
    return 1;
}

int closeUserObject(Window *w, UserObject *uo)
{
    if (!uo)
        return -1;
    QPointer<UserObject> self(uo);
    raiseDestructors(uo);
    if (self && uo->hasEvent(QStringLiteral("destructor")))
        detail::raiseEvent(uo, QStringLiteral("destructor"));
    if (!self)
        return 1;
    // The object is taken out of the window's list and out of the container it was created in,
    // which can differ when it is nested. Both happen before the delete, while the pointer is
    // still valid.
    if (w)
        w->removeControl(uo);
    if (Container *c = containerOf(uo->parentObject()))
        c->removeControl(uo);
    delete uo;
    return 1;
}

// ---- screenshots -----------------------------------------------------------

namespace detail {

// With VARN_SCREENSHOT set to a PNG path, the program grabs the whole screen
// into it VARN_SCREENSHOT_DELAY seconds (default 3) after its first window
// opened, and ends.
void startScreenshotTimer()
{
    static bool started = false;
    if (started)
        return;
    // Set before the environment is read, so only the first opened window decides and later ones
    // return at once.
    started = true;
    const QString path = qEnvironmentVariable("VARN_SCREENSHOT");
    if (path.isEmpty())
        return;
    bool ok = false;
    double delay = qEnvironmentVariable("VARN_SCREENSHOT_DELAY").toDouble(&ok);
    // Text that is not a number and negative values give the default, while 0 is accepted. A value
    // of 1.5 becomes 1500 milliseconds.
    if (!ok || delay < 0)
        delay = 3;
    QTimer::singleShot(int(delay * 1000), qApp, [path] {
        QScreen *s = QGuiApplication::primaryScreen();
        bool saved = false;
        if (s)
            saved = s->grabWindow(0).save(path, "PNG");
        if (!saved)
            std::fprintf(stderr, "screenshot: cannot write %s\n", qPrintable(path));
        // _Exit() runs no destructors or exit handlers and need not write out buffered output, so
        // all streams are flushed first. The exit status is 0 only when the picture was saved.
        std::fflush(nullptr);
        // Modal loops may be running: end the process here.
        std::_Exit(saved ? 0 : 1);
    });
}

} // namespace detail

} // namespace rt
