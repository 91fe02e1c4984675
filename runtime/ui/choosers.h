#pragma once
// The font and colour choosers.

#include <QString>

namespace rt {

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

// Shows the colour dialog, modal to the main window, with colour selected
// and the 16 custom colours. True on OK with colour set to the choice; false
// on cancel with colour unchanged. custom may be null (16 black colours).
bool chooseColor(long &colour, long *custom = nullptr);

} // namespace rt
