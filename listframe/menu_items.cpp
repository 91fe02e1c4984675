#include "listframe/menu_items.h"

#include "runtime/ui/window.h"

namespace listmenu {

rt::MenuItem *command(rt::MenuItem *parent, const QString &name, const QString &text, const QString &event, int shortcut)
{
    rt::MenuItem *item = rt::addItem(parent, name, text);
    if (shortcut != 0)
        item->setShortcut(shortcut);
    item->on(QStringLiteral("clicked"), [item, event] {
        if (rt::Window *w = item->parentWindow())
            w->triggerEvent(event);
    });
    return item;
}

rt::MenuItem *separator(rt::MenuItem *parent, const QString &name) { return rt::addItem(parent, name, QStringLiteral("-")); }

} // namespace listmenu
