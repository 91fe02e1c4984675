#pragma once
// What the import and maintenance windows share: the message-box title,
// who may use which window (checked when a window opens and again in the
// handler that acts), and controls placed in the common font.

#include "controls/response_window.h"
#include "session/rights.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <initializer_list>

namespace rt {
class CommandButton;
class DragObject;
class StaticText;
class Window;
} // namespace rt

namespace maintenance {

// gs_inc + "软件"
QString boxTitle();

// When the logged-in user does not hold the right (session::may) to do
// what `what` names, says so in a message box and answers false.
bool allow(session::Right right, const QString &what);

// The colour of window text, the white of the hint bands, red.
using controls::kWindowText;
inline constexpr long kWhite = 16777215;
inline constexpr long kRed = 255;

// The window frame and controls of the response windows.
using controls::make;
using controls::responseWindow;

} // namespace maintenance

namespace maintenance {

// The text for the last failed backup or restore by its native code (the
// transaction's SQLDBCode): 3101 in use, 3201 a wrong path, 911 no such
// database; a file whose path is right but that could not be written or
// read back (3203) by the runtime's own text; else the number, ":" and the
// text.
QString dbErrorText(long code, const QString &text);
// Shows that text in an information box titled gs_inc + "软件".
void showDbError(long code, const QString &text);

} // namespace maintenance

namespace maintenance {

// The window's cancel button closes it, except while a backup or restore
// runs (running): then it cancels the work, and so does the close box.
void cancelWhileRunning(rt::Window *window, rt::CommandButton *cancel, const bool &running);

// While a backup or restore runs (the window's events go on meanwhile):
// flag is set, the buttons that would start another one are disabled, and
// the progress text counts the seconds taken so far. All as before when
// this goes.
class Running {
public:
    Running(bool &flag, rt::StaticText *progress, std::initializer_list<rt::DragObject *> disabled);
    ~Running();
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

private:
    QPointer<rt::StaticText> m_progress;
    QPointer<QObject> m_owner;   // the window that holds the flag
    bool &m_flag;
    QString m_text;
    QList<QPointer<rt::DragObject>> m_disabled;
    QElapsedTimer m_since;
    QTimer m_tick;
};

} // namespace maintenance
