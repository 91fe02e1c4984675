#pragma once
// MessageBox(title, text [, icon [, buttons [, default]]]).

#include <QString>

namespace rt {

enum MessageIcon : int { Information, Exclamation, Question, StopSign };
enum MessageButtons : int { OK, YesNo, YesNoCancel };

// Shows a modal message box over the active window and answers the button:
// 1 OK or Yes, 2 No, 3 Cancel. defaultButton (1 to the number of buttons) is
// the one Enter presses; Esc answers No in a Yes/No box and Cancel in a
// Yes/No/Cancel box. Texts may hold line feeds.
int messageBox(const QString &title, const QString &text, MessageIcon icon = Information, MessageButtons buttons = OK,
               int defaultButton = 1);

// The width a window needs for its whole title in the title bar, with the
// title bar's buttons (pixels).
int titleWidth(const QString &title);

} // namespace rt
