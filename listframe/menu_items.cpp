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

RecordCommands recordCommands(rt::MenuItem *parent)
{
    RecordCommands r;
    r.add = command(parent, QStringLiteral("m_add"), QStringLiteral("添加(&A)\tCtrl+A"), QStringLiteral("ue_add"), 321);
    r.copy = command(parent, QStringLiteral("m_copy"), QStringLiteral("复制(&C)\tCtrl+C"), QStringLiteral("ue_copy"), 323);
    separator(parent, QStringLiteral("m_-0"));
    r.modify = command(parent, QStringLiteral("m_modify"), QStringLiteral("修改(&M)\tCtrl+M"), QStringLiteral("ue_modify"), 333);
    r.remove = command(parent, QStringLiteral("m_delete"), QStringLiteral("删除(&D)\tDel"), QStringLiteral("ue_delete"), 46);
    separator(parent, QStringLiteral("m_-1"));
    r.see = command(parent, QStringLiteral("m_see"), QStringLiteral("查看(&V)"), QStringLiteral("ue_see"));
    return r;
}

} // namespace listmenu
