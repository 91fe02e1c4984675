#pragma once
// Windows. The system's windows derive from rt::Window, set their properties
// and create their controls in their constructor (the creation order fills
// Control[]), and are registered by name (RT_REGISTER_CLASS(w_x, Window)).
//
// Opening runs, in order: the constructor events of the controls (those of a
// user object's children before its own), the window's open event, then the
// window shows. A response window is modal: open() returns when it has
// closed, and its answer is in rt::message().StringParm (or PowerObjectParm).
// A response window closed without closeWithReturn (close box, closeWindow)
// answers "" and a null object.
//
// Events: open, closequery (the close box: answering 1 keeps the window
// open), close, resize(sizetype, newwidth, newheight), timer,
// mousemove/mousedown/mouseup(flags, x, y) over the bare surface, activate,
// deactivate. Enter presses the focused button or else the default button,
// Esc the cancel button (a hidden or disabled one never fires).

#include "runtime/ui/dragobject.h"

#include <QString>

class QEventLoop;
class QKeyEvent;
class QTimerEvent;

namespace rt {

class UserObject;
class CommandButton;

enum class WindowType { Main, Response, Child, Popup };
enum class WindowState { Normal, Maximized, Minimized };

class Window : public Object, public Container {
    Q_OBJECT
public:
    explicit Window(Object *parent = nullptr);
    ~Window() override;
    Kind kind() const override { return Kind::Window; }

    QWidget *widget() const { return m_widget; }
    QWidget *clientWidget() const override { return m_widget; }

    // ---- properties -------------------------------------------------------
    WindowType windowType() const { return m_type; }
    void setWindowType(WindowType t);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool titleBar() const { return m_titleBar; }
    void setTitleBar(bool on);
    bool controlMenu() const { return m_controlMenu; }
    void setControlMenu(bool on);
    bool minBox() const { return m_minBox; }
    void setMinBox(bool on);
    bool maxBox() const { return m_maxBox; }
    void setMaxBox(bool on);
    bool resizable() const { return m_resizable; }
    void setResizable(bool on);
    bool border() const { return m_border; }
    void setBorder(bool on) { m_border = on; }
    WindowState windowState() const { return m_state; }
    void setWindowState(WindowState s);
    // Icon: "AppIcon!", "Error!", a picture file ("key.ico"), or "" for none.
    QString icon() const { return m_icon; }
    void setIcon(const QString &icon);
    long backColor() const { return m_backColor; }
    void setBackColor(long c);
    // Center: the window centres itself on the screen when it opens.
    bool center() const { return m_center; }
    void setCenter(bool on) { m_center = on; }
    // Centres the window on the screen's available area now.
    void moveToCenter();

    // Geometry in layout units: X/Y of the outer window on the screen,
    // Width/Height of the outer window (the client area plus the frame
    // that the window system adds, when there is one).
    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_w; }
    int height() const { return m_h; }
    void setX(int x) { move(x, m_y); }
    void setY(int y) { move(m_x, y); }
    void setWidth(int w) { resize(w, m_h); }
    void setHeight(int h) { resize(m_w, h); }
    int move(int x, int y);
    int resize(int w, int h);
    bool isVisible() const { return m_visible; }
    void setVisible(bool on);
    int hide() { setVisible(false); return 1; }
    int show() { setVisible(true); return 1; }
    bool isEnabled() const;
    void setEnabled(bool on);
    int setRedraw(bool on);
    int setFocus();

    // WorkSpaceWidth() / WorkSpaceHeight(): the client area in units.
    int workSpaceWidth() const;
    int workSpaceHeight() const;
    // PointerX() / PointerY(): the pointer in units of the client area.
    int pointerX() const;
    int pointerY() const;

    // Timer(seconds): a periodic timer event; 0 stops it.
    int timer(double seconds);

    // The default and cancel buttons (visible and enabled ones only).
    CommandButton *defaultButton() const;
    CommandButton *cancelButton() const;

    // ---- state ------------------------------------------------------------
    bool isOpen() const { return m_opened && !m_closed; }
    bool isClosed() const { return m_closed; }
    bool isModal() const { return m_loop != nullptr || m_modalInTest; }
    // The window this one was opened over (the active window at its opening).
    Window *ownerWindow() const { return m_owner; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *e) override;

private:
    friend int open(Window *w);
    friend int closeWindow(Window *w);
    friend int closeWithReturn(Window *w, const QString &answer);
    friend int closeWithReturn(Window *w, Object *answer);
    friend class WindowWidget;
    void applyFlags();
    void applyGeometry();
    void syncFromWidget();
    void clientResized();
    bool handleKey(QKeyEvent *e);
    bool userClose();   // the close box: answers whether the window closed
    int doClose(bool closeWidget);
    QSize frameExtra() const;

    QPointer<QWidget> m_widget;
    WindowType m_type = WindowType::Main;
    QString m_title;
    bool m_titleBar = true;
    bool m_controlMenu = true;
    bool m_minBox = true;
    bool m_maxBox = true;
    bool m_resizable = true;
    bool m_border = true;
    WindowState m_state = WindowState::Normal;
    QString m_icon;
    long m_backColor = 67108864;
    bool m_center = false;
    int m_x = 0, m_y = 0, m_w = 0, m_h = 0;
    bool m_visible = true;
    int m_redrawOff = 0;
    bool m_applying = false;
    bool m_opened = false;
    bool m_closed = false;
    bool m_closing = false;
    bool m_modalInTest = false;
    QEventLoop *m_loop = nullptr;
    QPointer<Window> m_owner;
    int m_timerId = 0;        // QTimer id in a running program
    int m_testTimerId = 0;    // virtual timer while the test hooks are active
    bool m_hasAnswer = false;
    QString m_answerText;
    QPointer<Object> m_answerObject;
    QSize m_lastClient;
};

// ---- opening and closing ---------------------------------------------------

// Open(w): opens a new instance of a registered window class; -1 when there
// is no such class (no run-time error).
int open(const QString &className);
int open(Window *&w, const QString &className);
// Opens an instance already created with new (its constructor has run).
// The layer owns it from here: a response window is destroyed when it has
// closed, any other window after its close.
int open(Window *w);
// OpenWithParm: the parameter goes into the message object first.
int openWithParm(const QString &className, const QString &parm);
int openWithParm(const QString &className, Object *parm);
int openWithParm(Window *&w, const QString &className, const QString &parm);
int openWithParm(Window *&w, const QString &className, Object *parm);

// For a typed variable: w is null after a response window has closed, and
// when the class is unknown or of another type.
template <class T> int open(T *&w, const QString &className)
{
    Window *p = nullptr;
    int r = open(p, className);
    w = dynamic_cast<T *>(p);
    return r;
}

// Close(w): raises close, destroys the controls (destructor events) and the
// window. A window closed from one of its own scripts is destroyed once that
// script has ended. Answers 1, -1 for null or a window already closed.
int closeWindow(Window *w);
// CloseWithReturn(w, answer): the answer of a response window. Called from
// the window's own close event (a close by its close box or by Close()), it
// gives the closing window its answer; a window closing through
// CloseWithReturn keeps the answer given there (-1).
int closeWithReturn(Window *w, const QString &answer);
int closeWithReturn(Window *w, Object *answer);

// OpenUserObject(uo, "class", x, y): creates a user object of a registered
// class in the window at (x, y), raises its constructor events and shows it.
// -1 for an unknown class or a class that is no user object.
int openUserObject(Window *w, UserObject *&uo, const QString &className, int x = 0, int y = 0);
template <class T> int openUserObject(Window *w, T *&uo, const QString &className, int x = 0, int y = 0)
{
    UserObject *p = nullptr;
    int r = openUserObject(w, p, className, x, y);
    uo = dynamic_cast<T *>(p);
    return r;
}
// CloseUserObject(uo): destructor events, then the object is destroyed.
int closeUserObject(Window *w, UserObject *uo);

// The windows now open, in the order they opened, and the active one (the
// innermost modal window, else the last activated one).
QList<Window *> openWindows();
Window *activeWindow();

// Raises the constructor events of a container's controls, children of a
// user object before the object itself (used when opening).
void raiseConstructors(Container *c);

} // namespace rt
