#pragma once
// The environment of the user interface: pointer shapes, the pointer's
// position, the KeyDown state, window handles and window dragging.

#include <QCursor>
#include <QPoint>
#include <QString>

namespace rt {

class Window;
class Object;

// KeyDown(...) codes.
enum Key : int {
    KeyLeftButton = 1,
    KeyRightButton = 2,
    KeyMiddleButton = 4,
    KeyBack = 8,
    KeyTab = 9,
    KeyEnter = 13,
    KeyShift = 16,
    KeyControl = 17,
    KeyAlt = 18,
    KeyEscape = 27,
    KeySpaceBar = 32,
    KeyPageUp = 33,
    KeyPageDown = 34,
    KeyEnd = 35,
    KeyHome = 36,
    KeyLeftArrow = 37,
    KeyUpArrow = 38,
    KeyRightArrow = 39,
    KeyDownArrow = 40,
    KeyInsert = 45,
    KeyDelete = 46,
};

// KeyDown(key): true while the key or mouse button is held.
bool keyDown(Key key);

// The pointer's position in global pixels (injectable in tests).
QPoint pointerGlobalPixels();

// Pointer shapes by the system's names: "Arrow!", "HourGlass!", "HyperLink!",
// "SizeWE!", "SizeNS!", "Cross!", "IBeam!", "Icon!", "SizeNESW!", "SizeNWSE!",
// "UpArrow!"; a file name gives a cursor from the picture.
QCursor cursorFor(const QString &pointer);
// SetPointer(HourGlass!|Arrow!): the application-wide pointer until the next
// SetPointer(Arrow!) or until control returns to the event loop. Answers the
// previous pointer name.
QString setPointer(const QString &pointer);

// Yield(): handles the user input and the posted events that are waiting,
// so a long script keeps the interface responsive (a cancel button works
// while it runs).
void yield();

// Handle(window): an opaque id, 0 for null.
long handle(const Object *o);
Object *objectFromHandle(long handle);

// Starts moving a window with the mouse as a drag of its title bar would:
// releases the mouse capture, then asks the window system to move the
// window, moving it by hand where the window system cannot. An unknown handle
// only releases the capture.
void easyMove(long handle);
void easyMove(Window *w);

} // namespace rt
