#pragma once
// MessageBox(title, text [, icon [, buttons [, default]]]).

#include <QString>

namespace rt {

enum MessageIcon : int { Information, Exclamation, Question, StopSign };
enum MessageButtons : int { OK, YesNo };

// Shows a modal message box over the active window and answers the button:
// 1 OK or Yes, 2 No. defaultButton (1 or 2) is the one Enter presses; Esc
// answers No in a Yes/No box. Texts may hold line feeds.
int messageBox(const QString &title, const QString &text, MessageIcon icon = Information, MessageButtons buttons = OK,
               int defaultButton = 1);

} // namespace rt
