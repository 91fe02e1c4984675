/*
 * Both helpers append to the parent they are given, so call order is screen order, and
 * recordCommands is a fixed sequence of such calls. A command is bound to an event name only; the
 * receiving window is looked up when the item is clicked.
 */
#include "listframe/menu_items.h"

#include "runtime/ui/window.h"

namespace listmenu {

rt::MenuItem *command(rt::MenuItem *parent, const QString &name, const QString &text, const QString &event, int shortcut)
{
    rt::MenuItem *item = rt::addItem(parent, name, text);
    if (shortcut != 0)
        item->setShortcut(shortcut);
    // The lambda outlives this call, so item and event are captured by value. Asking for the
    // window here lets setParentWindow follow construction; without a window the click does
    // nothing.
    item->on(QStringLiteral("clicked"), [item, event] {
        if (rt::Window *w = item->parentWindow())
            w->triggerEvent(event);
    });
    return item;
}

rt::MenuItem *separator(rt::MenuItem *parent, const QString &name) { return rt::addItem(parent, name, QStringLiteral("-")); }

void recordCommands(rt::MenuItem *parent, rt::MenuItem *&m_add, rt::MenuItem *&m_copy, rt::MenuItem *&m_modify,
                    rt::MenuItem *&m_delete, rt::MenuItem *&m_see)
{
    m_add = command(parent, QStringLiteral("m_add"), QStringLiteral("添加(&A)\tCtrl+A"), QStringLiteral("ue_add"), 321);
    m_copy = command(parent, QStringLiteral("m_copy"), QStringLiteral("复制(&C)\tCtrl+C"), QStringLiteral("ue_copy"), 323);
    separator(parent, QStringLiteral("m_-0"));
    m_modify = command(parent, QStringLiteral("m_modify"), QStringLiteral("修改(&M)\tCtrl+M"), QStringLiteral("ue_modify"), 333);
    m_delete = command(parent, QStringLiteral("m_delete"), QStringLiteral("删除(&D)\tDel"), QStringLiteral("ue_delete"), 46);
    separator(parent, QStringLiteral("m_-1"));
    m_see = command(parent, QStringLiteral("m_see"), QStringLiteral("查看(&V)"), QStringLiteral("ue_see"));
}

} // namespace listmenu
