#pragma once
// uo_color: the colour chooser. of_choosecolor(ref colour) opens the colour
// dialog with the colour selected and answers true when the user confirmed
// a colour, which is then in the argument; on cancel (false) the argument
// keeps its value.
//
// Every instance starts with 16 black custom colours; what the user defines
// there lasts at most as long as the instance. Callers use a local variable
// for each command. The dialog is modal to the window of the object that
// opens it (the active window when none is given).

#include "runtime/core/object.h"

#include <QPointer>

namespace rt {
class Window;
}

class uo_color : public rt::Object {
    Q_OBJECT
public:
    // opener: the object on whose behalf the dialog opens (a control, a
    // user object, a menu item or a window).
    explicit uo_color(rt::Object *opener = nullptr);

    bool of_choosecolor(long &al_rgbresult);

    // The window the dialog is modal to: the window of the opener, else the
    // active window.
    rt::Window *ownerWindow() const;

private:
    long il_custominitcolors[16] = {};
    long ibl_customcolors[16] = {};   // the custom colours handed to the dialog
    QPointer<rt::Object> m_opener;
};
