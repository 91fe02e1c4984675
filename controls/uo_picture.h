#pragma once
// uo_picture: the picture that serves as a tool button. It shows one image
// of a family whose names differ only in the digit before the extension
// (1 normal, 2 pointer over it, 3 pressed, 4 disabled) and swaps the digit as
// the pointer moves over it and the left button is pressed and released.
//
// The owner (the window or user object it is placed on) gives each instance
// its state-1 picture, adds the tool's action to the instance's clicked
// event (it runs after the class script), and declares a user event
// "ue_mousemove" that puts its enabled pictures back to state 1; the button
// triggers that event by name before it shows its own hover image. To
// disable a button the owner sets Enabled false and switches the picture to
// state 4 with stateName(); while disabled the button changes nothing.

#include "runtime/ui/controls.h"

#include <QString>

class uo_picture : public rt::Picture {
    Q_OBJECT
public:
    explicit uo_picture(rt::Object *parent = nullptr);

    // The picture name for a state: the name without its last five
    // characters, then the digit, ".", and the name's last three characters
    // (counted in bytes of the ANSI code page): stateName("add1.gif", 3) is
    // "add3.gif". The old digit is not looked at. A null name stays null; a
    // name shorter than five bytes is given back unchanged.
    static QString stateName(const QString &picturename, int state);

    // Switches this button's picture to a state by the rule above.
    void switchTo(int state);

    // Every enabled picture among controls that is not in its normal image
    // (state 1) goes back to it, so only the picture under the pointer shows
    // its hover image. A picture already normal is not assigned again, so a
    // pointer move loads no image.
    static void restoreNormalImages(const QList<rt::DragObject *> &controls);
};
