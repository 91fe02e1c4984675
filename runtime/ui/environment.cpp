/*
 * Keyboard, mouse and pointer state is read from Qt here, unless a test has injected its own,
 * which then wins. A filter on the application object records held keys, and keyDown reads that
 * record. The pointer name, the pending restore and the handle tables live for the whole process
 * and have no lock, so calls belong on the GUI thread. Handles lead back to objects through
 * guarded pointers, and easyMove uses them to find the window it drags.
 */
#include "runtime/ui/environment.h"

#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/images.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWindow>

namespace rt {

namespace {

// Keys held down, from the key events the application sees.
class KeyTracker : public QObject {
public:
    // Holds Qt::Key codes, not the Key values of the header, so keyDown translates with qtKeyFor
    // before it looks here.
    QSet<int> down;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(e);
            // A held key repeats as release and press pairs; taking those in would make it look
            // released for moments.
            if (!k->isAutoRepeat()) {
                if (e->type() == QEvent::KeyPress)
                    down.insert(k->key());
                else
                    down.remove(k->key());
            }
        } else if (e->type() == QEvent::ApplicationDeactivate) {
            // A key let go while another application is active sends its release there, so it
            // would stay in the set, as Alt can after Alt+Tab.
            down.clear();
        }
        return false;
    }
};

KeyTracker *tracker()
{
    // The application owns the tracker. When it goes, the pointer turns null, and a later
    // application gets a new tracker instead of a dangling one.
    static QPointer<KeyTracker> t;
    if (!t && QCoreApplication::instance()) {
        t = new KeyTracker;
        t->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(t);
    }
    return t;
}

int qtKeyFor(Key key)
{
    switch (key) {
    case KeyBack: return Qt::Key_Backspace;
    case KeyTab: return Qt::Key_Tab;
    case KeyEnter: return Qt::Key_Return;
    case KeyEscape: return Qt::Key_Escape;
    case KeySpaceBar: return Qt::Key_Space;
    case KeyPageUp: return Qt::Key_PageUp;
    case KeyPageDown: return Qt::Key_PageDown;
    case KeyEnd: return Qt::Key_End;
    case KeyHome: return Qt::Key_Home;
    case KeyLeftArrow: return Qt::Key_Left;
    case KeyUpArrow: return Qt::Key_Up;
    case KeyRightArrow: return Qt::Key_Right;
    case KeyDownArrow: return Qt::Key_Down;
    case KeyInsert: return Qt::Key_Insert;
    case KeyDelete: return Qt::Key_Delete;
    // 0 stands for no keyboard key, and keyDown answers false for it.
    default: return 0;
    }
}

struct Handles {
    // The guarded pointer turns null when the object is destroyed, so an old id gives null.
    QHash<long, QPointer<Object>> byId;
    // Keyed by address alone, and entries outlive their objects: handle() must check byId before
    // it believes one.
    QHash<const Object *, long> ids;
    // Ids start at 65536 and only rise, so a small number such as 1 names nothing and an id is not
    // given out twice.
    long next = 0x10000;
};

Handles &handles()
{
    static Handles h;
    return h;
}

bool g_pointerRestorePending = false;

} // namespace

namespace detail {
// The tracker knows only the keys whose press it saw, so it has to be in place before the first
// key that matters.
void trackKeys() { tracker(); }
} // namespace detail

void yield()
{
    if (!QCoreApplication::instance())
        return;
    // Posted events go out with the window system's events.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (test::active()) {
        test::countYield();
        if (const test::YieldHandler h = test::yieldHandler())
            h();
    }
}

bool keyDown(Key key)
{
    if (test::keyInjection())
        return test::injectedKeyDown(int(key));
    switch (key) {
    case KeyLeftButton: return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case KeyRightButton: return QGuiApplication::mouseButtons() & Qt::RightButton;
    case KeyMiddleButton: return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    // Modifiers are asked from the window system at this moment, while mouseButtons above follows
    // the events Qt has handled so far.
    case KeyShift: return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    case KeyControl: return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    case KeyAlt: return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    default:
        break;
    }
    const int q = qtKeyFor(key);
    KeyTracker *t = tracker();
    // The keypad's Enter has its own Qt code, so KeyEnter has to look for both.
    return q && t && (t->down.contains(q) || (q == Qt::Key_Return && t->down.contains(Qt::Key_Enter)));
}

QPoint pointerGlobalPixels()
{
    QPoint p;
    if (test::injectedPointerPosition(p))
        return p;
    return QCursor::pos();
}

QCursor cursorFor(const QString &pointer)
{
    const QString p = pointer.trimmed().toLower();
    if (p.isEmpty() || p == QStringLiteral("arrow!"))
        return QCursor(Qt::ArrowCursor);
    if (p == QStringLiteral("hourglass!"))
        return QCursor(Qt::WaitCursor);
    if (p == QStringLiteral("hyperlink!"))
        return QCursor(Qt::PointingHandCursor);
    if (p == QStringLiteral("sizewe!"))
        return QCursor(Qt::SizeHorCursor);
    if (p == QStringLiteral("sizens!"))
        return QCursor(Qt::SizeVerCursor);
    if (p == QStringLiteral("sizenesw!"))
        return QCursor(Qt::SizeBDiagCursor);
    if (p == QStringLiteral("sizenwse!"))
        return QCursor(Qt::SizeFDiagCursor);
    if (p == QStringLiteral("cross!"))
        return QCursor(Qt::CrossCursor);
    if (p == QStringLiteral("ibeam!"))
        return QCursor(Qt::IBeamCursor);
    if (p == QStringLiteral("uparrow!"))
        return QCursor(Qt::UpArrowCursor);
    if (p == QStringLiteral("icon!"))
        return QCursor(Qt::DragMoveCursor);
    // The picture is looked up by the name as given, not by the lower-case copy used for the
    // comparisons.
    const QPixmap pix = loadPicture(pointer);
    if (!pix.isNull())
        return QCursor(pix);
    return QCursor(Qt::ArrowCursor);
}

QString setPointer(const QString &pointer)
{
    static QString current = QStringLiteral("Arrow!");
    const QString previous = current;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return previous;
    // Override cursors stack; an older one left below would show again after a single restore.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    const QString p = pointer.trimmed().toLower();
    if (p.isEmpty() || p == QStringLiteral("arrow!")) {
        current = QStringLiteral("Arrow!");
        return previous;
    }
    current = pointer;
    QApplication::setOverrideCursor(cursorFor(pointer));
    // The pointer holds until control returns to the event loop.
    if (!g_pointerRestorePending) {
        // One restore serves a whole run of calls: "HourGlass!" and then "Cross!" queue a single
        // timer. It also fires inside yield(), which processes events.
        g_pointerRestorePending = true;
        QTimer::singleShot(0, qApp, [] {
            g_pointerRestorePending = false;
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
            current = QStringLiteral("Arrow!");
        });
    }
    return previous;
}

long handle(const Object *o)
{
    if (!o)
        return 0;
    Handles &h = handles();
    auto it = h.ids.constFind(o);
    // A new object can get the address of a destroyed one. Its old id then leads to null, and a
    // fresh id is given out below.
    if (it != h.ids.constEnd() && h.byId.value(*it))
        return *it;
    const long id = h.next++;
    h.ids.insert(o, id);
    h.byId.insert(id, const_cast<Object *>(o));
    return id;
}

Object *objectFromHandle(long id) { return handles().byId.value(id).data(); }

namespace {

// Moves a window with the mouse until the left button is released, where
// the window system cannot move it.
class ManualMove : public QObject {
public:
    ManualMove(QWidget *w, const QPoint &start) : m_w(w), m_start(start), m_origin(w->pos()) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (!m_w) {
            deleteLater();
            return false;
        }
        if (e->type() == QEvent::MouseMove) {
            auto *m = static_cast<QMouseEvent *>(e);
            // Measured from the start of the drag, so no error adds up: start (100,100), window at
            // (50,60), mouse now at (130,90) gives (80,50).
            m_w->move(m_origin + (m->globalPosition().toPoint() - m_start));
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease) {
            // The filter comes off at once, but the object is still running this method, so its
            // deletion waits for the event loop.
            qApp->removeEventFilter(this);
            deleteLater();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> m_w;
    QPoint m_start;
    QPoint m_origin;
};

} // namespace

void easyMove(Window *w)
{
    // Done before the checks, so the capture is released even when there is no window to move.
    if (QWidget *g = QWidget::mouseGrabber())
        g->releaseMouse();
    if (!w || !w->widget())
        return;
    QWidget *top = w->widget()->window();
    if (test::active())
        return;   // nothing follows the mouse in a test
    QWindow *wh = top->windowHandle();
    if (wh && wh->startSystemMove())
        return;
    // With the button already up, no release would come to end a manual move, and the window would
    // stick to the mouse.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    qApp->installEventFilter(new ManualMove(top, QCursor::pos()));
}

void easyMove(long h)
{
    Object *o = objectFromHandle(h);
    Window *w = qobject_cast<Window *>(o);
    if (!w) {
        if (QWidget *g = QWidget::mouseGrabber())
            g->releaseMouse();
        return;
    }
    easyMove(w);
}

} // namespace rt
