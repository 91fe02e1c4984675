/*
 * Gives the query tools one place for their message-box title and shared window frame, and for the
 * grid they work on.
 */
#include "query/query_common.h"

#include "runtime/core/message.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"
#include "session/session.h"

namespace query {

QString boxTitle() { return gs_inc + QStringLiteral("软件"); }

void tell(const QString &text) { rt::messageBox(boxTitle(), text); }

void responseWindow(rt::Window *w, const QString &className, const QString &title, bool controlMenu, int width,
                    int height)
{
    controls::responseWindow(w, className, title, controlMenu, width, height);
    // Set after the shared frame is built, so centring is added here and not by that frame.
    w->setCenter(true);
}

rt::DataWindowControl *targetFromMessage()
{
    // The result is a plain pointer that owns nothing; w_goto_line keeps it in a QPointer.
    return rt::DataWindowControl::fromObject(rt::message().PowerObjectParm.data());
}

} // namespace query
