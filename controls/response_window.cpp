/*
 * Gives a window its class name, title and size together with the fixed look of a response window:
 * no resizing, no minimize or maximize box, one background colour.
 */
#include "controls/response_window.h"

#include "runtime/ui/window.h"

namespace controls {

void responseWindow(rt::Window *w, const QString &className, const QString &title, bool controlMenu, int width,
                    int height)
{
    w->setClassName(className);
    w->setWindowType(rt::WindowType::Response);
    w->setTitle(title);
    w->setControlMenu(controlMenu);
    w->setMinBox(false);
    w->setMaxBox(false);
    w->setResizable(false);
    w->setBackColor(67108864);
    w->resize(width, height);
}

} // namespace controls
