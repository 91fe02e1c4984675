#pragma once
// The common look of the password windows and the login: a white banner
// with the key picture and an instruction, an etched line under it, and
// "宋体" 9 points everywhere.

#include <QString>

namespace rt {
class Window;
class StaticText;
class Picture;
class SingleLineEdit;
class CommandButton;
} // namespace rt
class uo_hline;

namespace users {

inline const QString kFace = QStringLiteral("宋体");

struct Banner {
    rt::StaticText *st_1 = nullptr;   // white background, full width
    rt::Picture *p_1 = nullptr;       // "key.bmp"
    rt::StaticText *st_4 = nullptr;   // the instruction
    uo_hline *uo_1 = nullptr;         // the line under the banner
};

// Creates the banner's four controls, in this order, across a window of
// the given width.
Banner makeBanner(rt::Window *w, int width, const QString &instruction);

// A label and its entry on one row at y: the label at x 110, the entry at
// x 548 (88 high).
rt::StaticText *makeLabel(rt::Window *w, const QString &name, const QString &text, int y);
rt::SingleLineEdit *makeEdit(rt::Window *w, const QString &name, int y, int tabOrder, bool password);

// A command button 366 x 96.
rt::CommandButton *makeButton(rt::Window *w, const QString &name, const QString &text, int x, int y, int tabOrder);

} // namespace users
