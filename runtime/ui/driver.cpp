/*
 * Plays a user's input on live controls by building Qt mouse, key and input-method events and
 * sending them straight to widgets. A public call typically checks that the control can be
 * reached, activates its window, picks the receiving widget and then sends the events, while spin,
 * choose and scroll go through the control's own methods instead. Points arrive in layout units
 * and become widget pixels just before sending. Delivery is synchronous: event handlers run inside
 * the call and may destroy the control, so several sequences hold a QPointer and look again
 * between steps. A control that cannot be reached is skipped without a report; only dragDrop
 * records a failure.
 */
#include "runtime/ui/driver.h"

#include "runtime/ui/controls.h"
#include "runtime/ui/menu.h"
#include "runtime/ui/units.h"
#include "runtime/ui/window.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCharFormat>

namespace rt::test {

void enableTestMode()
{
    setActive(true);
    setStrict(true);
}

namespace {

// A person can reach only what is shown and enabled.
bool reachable(DragObject *c)
{
    // QWidget::isVisible and isEnabled take the ancestors into account, so a control on a hidden
    // tab page or in a disabled parent is out of reach even when its own flags are on.
    return c && c->widget() && c->widget()->isVisible() && c->widget()->isEnabled();
}

void activate(QWidget *w)
{
    QWidget *top = w->window();
    if (!top->isVisible())
        return;
    // Focus changes take effect at once only in the active window, so this has to come before
    // setFocus or any look at focusWidget. setActiveWindow tells Qt directly, without waiting for
    // the window system to answer activateWindow.
    top->activateWindow();
    QApplication::setActiveWindow(top);
}

// button is the one that changed, buttons the ones held after the event: a left press passes
// LeftButton for both, its release LeftButton and NoButton.
void sendMouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

QPoint centre(DragObject *c) { return c->widget()->rect().center(); }

// The widget that takes the keys of a control: where the focus is inside
// it (an editor of its own), else the control's edit part.
QWidget *keyTarget(DragObject *c)
{
    QWidget *w = c->widget();
    QWidget *f = QApplication::focusWidget();
    // An inner editor that has the focus wins over the control's own edit part, which is why
    // callers settle the focus before asking for the target. A focused combo box without a line
    // edit falls through to the choices below.
    if (f && f != w && w->isAncestorOf(f)) {
        // An editor inside the control (a list's cell): its line.
        if (qobject_cast<QLineEdit *>(f))
            return f;
        if (auto *box = qobject_cast<QComboBox *>(f); box && box->lineEdit())
            return box->lineEdit();
    }
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->lineEdit() ? static_cast<QWidget *>(combo->lineEdit()) : combo;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        return plain;
    // Tests the control, not the widget, because the line edit of a mask is reached through
    // EditMask.
    if (auto *em = qobject_cast<EditMask *>(c))
        return em->lineEdit();
    return w;
}

void sendKey(QWidget *target, int key, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

// Selects everything in an edit's text, as a person does before typing over it.
void selectAllIn(QWidget *target)
{
    if (auto *le = qobject_cast<QLineEdit *>(target))
        le->selectAll();
    else if (auto *pe = qobject_cast<QPlainTextEdit *>(target))
        pe->selectAll();
}

} // namespace

// A negative x stands for the centre; y is not looked at, so (-1, 40) also hits the centre while
// (0, 0) is the top left corner.
void clickAt(DragObject *c, const QPoint &units)
{
    if (!reachable(c))
        return;
    QPointer<DragObject> self(c);
    QWidget *w = c->widget();
    const QPoint p = units.x() < 0 ? centre(c) : unitsToPixels(units);
    activate(w);
    if (auto *b = qobject_cast<QAbstractButton *>(w); b && units.x() < 0) {
        // A button takes the click on its own hit area (the box of a check
        // box without a text is not at the centre).
        b->click();
        return;
    }
    sendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    // The press may already have run a script that closed the window or destroyed the control;
    // then no release follows.
    if (self && self->widget())
        sendMouse(self->widget(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

void click(DragObject *c) { clickAt(c, QPoint(-1, -1)); }

void doubleClick(DragObject *c, const QPoint &units)
{
    if (!reachable(c))
        return;
    QPointer<DragObject> self(c);
    const QPoint p = units.x() < 0 ? centre(c) : unitsToPixels(units);
    activate(c->widget());
    // Qt reports a double click as press, release, double click, release: the second press is
    // replaced by the double-click event, so the control also sees a complete single click first.
    const QEvent::Type seq[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                QEvent::MouseButtonRelease};
    for (QEvent::Type t : seq) {
        if (!self || !self->widget())
            return;
        // The double-click event counts as a press, with the left button held.
        const bool down = t != QEvent::MouseButtonRelease;
        sendMouse(self->widget(), t, p, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton);
    }
}

void rightClick(DragObject *c, const QPoint &units)
{
    if (!reachable(c))
        return;
    QPointer<DragObject> self(c);
    const QPoint p = units.x() < 0 ? centre(c) : unitsToPixels(units);
    activate(c->widget());
    sendMouse(c->widget(), QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
    if (self && self->widget())
        sendMouse(self->widget(), QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::NoButton);
}

void focus(DragObject *c)
{
    if (!reachable(c))
        return;
    activate(c->widget());
    c->widget()->setFocus(Qt::MouseFocusReason);
}

// With replace the old text is only selected and the first key overwrites it, so an empty text
// leaves the content unchanged but selected.
void type(DragObject *c, const QString &text, bool replace)
{
    if (!reachable(c))
        return;
    focus(c);
    QWidget *target = keyTarget(c);
    if (replace)
        selectAllIn(target);
    QPointer<QWidget> t(target);
    for (QChar ch : text) {
        if (!t)
            return;
        // Ctrl+Enter inserts a line break in a MultiLineEdit; a plain Enter would go to the
        // window's default button where there is one.
        if (ch == QLatin1Char('\n'))
            sendKey(t, Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier);
        else
            sendKey(t, ch.isLetter() ? ch.toUpper().unicode() : ch.unicode(), QString(ch));
    }
}

void typeAs(DragObject *c, const QString &text, bool byInputMethod)
{
    if (!byInputMethod) {
        type(c, text);
        return;
    }
    if (!reachable(c))
        return;
    focus(c);
    QWidget *target = keyTarget(c);
    selectAllIn(target);
    // The whole phrase arrives as one event with an empty pre-edit: "abc" is one commit here, but
    // three presses and releases through type. Both ways replace the existing text.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(target, &commit);
}

void compose(DragObject *c, const QString &preedit, bool overSelection)
{
    if (!reachable(c))
        return;
    // The focus stays where it is inside the control (the cursor with it).
    QWidget *w = c->widget();
    if (!w->hasFocus() && !w->isAncestorOf(QApplication::focusWidget()))
        focus(c);
    QWidget *target = keyTarget(c);
    if (overSelection)
        selectAllIn(target);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    // The underline covers the whole pre-edit and the cursor stands behind it: for two characters,
    // format 0 to 2 and cursor at 2. The cursor's length of 1 makes it visible; 0 would hide it.
    const QList<QInputMethodEvent::Attribute> attributes{
        {QInputMethodEvent::TextFormat, 0, int(preedit.size()), underline},
        {QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant()},
    };
    QInputMethodEvent composing(preedit, attributes);
    QApplication::sendEvent(target, &composing);
}

// Does not ask for a reachable control, so focus can also be taken from one that has been
// disabled. Losing the focus is what makes the edits call finishEditing; no other control is given
// the focus here.
void leave(DragObject *c)
{
    if (!c || !c->widget())
        return;
    QWidget *w = c->widget();
    if (w->hasFocus() || w->isAncestorOf(QApplication::focusWidget()))
        w->clearFocus();
}

void pressKey(Window *w, Qt::Key key, Qt::KeyboardModifiers mods)
{
    if (!w || !w->widget())
        return;
    QWidget *top = w->widget();
    activate(top);
    QWidget *target = QApplication::focusWidget();
    // When the focus is nowhere or in another window, the key goes to the widget this window
    // remembers as its focus, else to the window itself.
    if (!target || (target != top && !top->isAncestorOf(target)))
        target = top->focusWidget() ? top->focusWidget() : top;
    // Only Return and Escape carry a text. Other keys are sent with an empty one, so a letter sent
    // this way types nothing; type is the call for characters.
    sendKey(target, key, key == Qt::Key_Return ? QStringLiteral("\r") : key == Qt::Key_Escape ? QStringLiteral("\x1b") : QString(), mods);
}

void pressKey(DragObject *c, Qt::Key key, Qt::KeyboardModifiers mods)
{
    if (!reachable(c))
        return;
    focus(c);
    sendKey(keyTarget(c), key, key == Qt::Key_Return ? QStringLiteral("\r") : key == Qt::Key_Escape ? QStringLiteral("\x1b") : QString(), mods);
}

// Goes through QWidget::close, so the widget's close event runs and may refuse, leaving the window
// open.
void closeBox(Window *w)
{
    if (w && w->widget() && w->isOpen())
        w->widget()->close();
}

void spin(DragObject *editMask, int steps)
{
    auto *em = qobject_cast<EditMask *>(editMask);
    if (!em || !reachable(em) || !em->spin())
        return;
    QPointer<EditMask> self(em);
    // One call per arrow press, so each step is clamped to the range and raises its own change: -2
    // gives two calls of stepBy(-1), not one of stepBy(-2). The loop ends early if a handler
    // destroys the mask.
    for (int i = 0; i < std::abs(steps) && self; ++i)
        em->stepBy(steps > 0 ? 1 : -1);
}

// The index is handed on as it is, without a range check here; a control of another type is
// ignored.
void choose(DragObject *dropDown, int index)
{
    auto *d = qobject_cast<DropDownListBox *>(dropDown);
    if (d && reachable(d))
        d->choose(index);
}

void pickRow(QComboBox *box, int row)
{
    if (!box || row < 0 || row >= box->count() || !box->isEnabled())
        return;
    box->setCurrentIndex(row);
    // setCurrentIndex does not emit activated, which Qt keeps for choices by the user. Emitting it
    // after the change lets handlers read the new row, and picking the current row again still
    // counts as a choice.
    emit box->activated(row);
}

// Unlike spin, passes the whole step count in a single call.
void scroll(DragObject *scrollBar, int steps, bool page)
{
    auto *s = qobject_cast<ScrollBarBase *>(scrollBar);
    if (s && reachable(s))
        s->userStep(steps, page);
}

void mouseMove(DragObject *c, const QPoint &units, bool leftDown)
{
    if (!reachable(c))
        return;
    // A move changes no button, so a held left button shows only in the button state. Negative
    // coordinates are real points here, not the centre.
    sendMouse(c->widget(), QEvent::MouseMove, unitsToPixels(units), Qt::NoButton, leftDown ? Qt::LeftButton : Qt::NoButton);
}

void mouseMove(Window *w, const QPoint &units, bool leftDown)
{
    if (!w || !w->widget() || !w->isOpen())
        return;
    sendMouse(w->widget(), QEvent::MouseMove, unitsToPixels(units), Qt::NoButton, leftDown ? Qt::LeftButton : Qt::NoButton);
}

void dragDrop(DragObject *source, DragObject *target, const QPoint &units, const QPoint &from)
{
    if (!source || !target)
        return;
    // A drag already running is kept, and no second press is sent.
    if (!DragObject::draggedObject() && reachable(source)) {
        // The press starts the drag: by DragAuto, or by a script that calls
        // Drag(Begin!).
        activate(source->widget());
        sendMouse(source->widget(), QEvent::MouseButtonPress, from.x() < 0 ? centre(source) : unitsToPixels(from),
                  Qt::LeftButton, Qt::LeftButton);
    }
    // Catches both a press that started nothing and a running drag that belongs to another
    // control; the target then gets no drop.
    if (DragObject::draggedObject() != source) {
        reportFailure(QStringLiteral("no drag of %1 started").arg(source->instanceName()));
        return;
    }
    // Stands for the release of the button: no release event is sent to either widget.
    target->dropHere(unitsToPixels(units));
}

// A null item answers false, like a choice that select turns down.
bool chooseMenuItem(MenuItem *item) { return item && item->select(); }

} // namespace rt::test
