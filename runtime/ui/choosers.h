#pragma once
// The font and colour choosers.

#include <QString>

namespace rt {

class Object;
class Window;

// The fields the font chooser works on.
struct FontChoice {
    QString facename;
    long height = 0;       // in: -points or points (its magnitude is the size); out: -points
    long weight = 0;       // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    long rgbcolors = 0;    // text colour
    long flags = 0;        // 0 asks for the default set (131395)
    long hwndparent = 0;   // owner window handle
    int fonttype = 0;
};

// Shows the font dialog preset from f (with a colour button). True on OK,
// with f filled from the choice; false on cancel, with every field cleared
// except the colour.
bool chooseFont(FontChoice &f);

// The window an object belongs to: the object itself when it is a window,
// else the window of the nearest control, user object or menu item holding
// it. Null when there is none.
Window *windowOf(Object *o);

// Shows the colour dialog with colour selected and the 16 custom colours,
// modal to the window of owner (the main window when owner is null). True on
// OK with colour set to the choice and custom to the custom colours; false on
// cancel with both unchanged. custom may be null (16 black colours).
bool chooseColor(long &colour, long *custom = nullptr, Object *owner = nullptr);

} // namespace rt
