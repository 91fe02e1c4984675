#pragma once
// What a person does, for tests: clicks, typing, keys, the close box, spin
// arrows, list choices and drags, delivered through the widgets as real
// input would be. Use them inside rt::test::onOpen handlers or on windows a
// test opened. The hook state (scripted answers, logs) is in
// runtime/testing/ui_hooks.h.

#include "runtime/testing/ui_hooks.h"

#include <QPoint>
#include <QString>
#include <Qt>

class QComboBox;

namespace rt {
class DragObject;
class Window;
class MenuItem;

namespace test {

// Test mode on (active and strict), as the test programs start.
void enableTestMode();

// A left click on the control's centre (or a point in units).
void click(DragObject *c);
void clickAt(DragObject *c, const QPoint &units);
void doubleClick(DragObject *c, const QPoint &units = QPoint(-1, -1));
void rightClick(DragObject *c, const QPoint &units = QPoint(-1, -1));
// Focus goes to the control (getfocus), leaving the previous one (losefocus,
// modified of an edit changed by the user).
void focus(DragObject *c);
// Types text at the cursor of an edit (as key presses: each character is one
// change); replace = select everything first.
void type(DragObject *c, const QString &text, bool replace = true);
// Types text over everything in an edit, as keys (type) or, byInputMethod,
// as one commit of an input method (a finished phrase of a Chinese input
// method, a paste through it).
void typeAs(DragObject *c, const QString &text, bool byInputMethod);
// Starts a composition of an input method in an edit (in a list, in its
// cell's editor): the pre-edit shown, nothing committed yet; overSelection
// selects everything first, which the editor drops as the composition
// begins.
void compose(DragObject *c, const QString &preedit, bool overSelection);
// Leaves an edit: the focus goes elsewhere (modified when it changed).
void leave(DragObject *c);
// A key pressed in the window's focused control (or the window).
void pressKey(Window *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
void pressKey(DragObject *c, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
// The window's close box.
void closeBox(Window *w);
// The spin arrows of an edit mask (+ up, - down), one press per step.
void spin(DragObject *editMask, int steps);
// A choice in a drop-down list (1-based).
void choose(DragObject *dropDown, int index);
// A row of the open list of a box (the editor of a list's drop-down cell)
// clicked (0-based): the box shows and selects it, as the click does.
void pickRow(QComboBox *box, int row);
// Arrow (+1 down/right, -1 up/left) or page (page = true) of a scroll bar.
void scroll(DragObject *scrollBar, int steps, bool page = false);
// Moves the mouse over a control (units in the control; raises the mouse
// move events); with the left button held when leftDown.
void mouseMove(DragObject *c, const QPoint &units, bool leftDown = false);
void mouseMove(Window *w, const QPoint &units, bool leftDown = false);
// Drags source (started by DragAuto or Drag(Begin!)) and drops it on target
// at a point in the target's units. When no drag runs yet, the press that
// starts it goes to `from` in the source's units (its centre by default).
void dragDrop(DragObject *source, DragObject *target, const QPoint &units = QPoint(0, 0),
              const QPoint &from = QPoint(-1, -1));
// Chooses a menu item as a person would.
bool chooseMenuItem(MenuItem *item);

} // namespace test
} // namespace rt
