#pragma once
// The common look of the password windows and the login: a white banner
// with the key picture and an instruction, an etched line under it, and
// "宋体" 9 points everywhere; the frame, the new-password rows and the
// buttons of the password windows.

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

// The password windows are this wide.
inline constexpr int kPasswordWidth = 1701;

// A centred, fixed-size response window with the key icon, no control menu
// and no minimize or maximize boxes.
void setupPasswordWindow(rt::Window *w, const QString &title, int height);

struct NewPasswordRows {
    rt::StaticText *st_3 = nullptr;      // "新密码(&N)："
    rt::SingleLineEdit *sle_2 = nullptr; // the new password, tab order 20
    rt::StaticText *st_5 = nullptr;      // "确认密码(&Y)："
    rt::SingleLineEdit *sle_3 = nullptr; // the confirmation, tab order 30
};

// The rows of the new password at yNew and of its confirmation at yConfirm.
NewPasswordRows makeNewPasswordRows(rt::Window *w, int yNew, int yConfirm);

struct PasswordButtons {
    uo_hline *uo_2 = nullptr;              // the line above the buttons
    rt::CommandButton *cb_ok = nullptr;     // "确定(&O)", the default button
    rt::CommandButton *cb_cancel = nullptr; // "取消(&C)", closes the window
};

// The line at lineY across the window and under it the confirm button
// (tab order okTab) and the cancel button (okTab + 10).
PasswordButtons makePasswordButtons(rt::Window *w, int lineY, int okTab);

// True when the new password is typed and its confirmation matches it;
// otherwise says what is wrong in a message box titled title and puts the
// focus on the entry to correct.
bool newPasswordConfirmed(const QString &title, rt::SingleLineEdit *entered, rt::SingleLineEdit *confirmed);

} // namespace users
