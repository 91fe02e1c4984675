#pragma once
// uo_font: the font chooser of the lists' font command. The caller fills the
// fields from the font of the list's current column, calls fontdialog(), and
// on true writes the fields back into the DataWindow.
//
// Sizes are in points: the dialog opens at |height| points and gives the
// chosen size back as -points, the form of the DataWindow's font.height, so
// confirming the dialog without a change keeps the size. On cancel (false)
// the font fields are cleared and rgbcolors keeps the caller's colour.
//
// Callers use a local variable (uo_font lnv_font;) for each command.

#include "runtime/core/object.h"

#include <QString>

class uo_font : public rt::Object {
    Q_OBJECT
public:
    explicit uo_font(rt::Object *parent = nullptr);

    long flags = 0;          // dialog flags; 0 asks for the default set (131395)
    long hwndparent = 0;     // handle of the dialog's owner window
    long rgbcolors = 0;      // text colour
    int fonttype = 0;        // font-type bits of the chosen font
    int sizemin = 0;         // smallest and largest size offered, kept for the flags
    int sizemax = 0;
    QString facename;
    long height = 0;         // -points (a positive value is read as points too)
    long weight = 0;         // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeout = false;

    // Shows the modal font dialog preset from the fields; true when the user
    // confirmed a font.
    bool fontdialog();
};
