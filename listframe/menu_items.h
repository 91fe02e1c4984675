#pragma once
// Building blocks of the list menus: command items and separators.

#include "runtime/ui/menu.h"

#include <QString>

namespace listmenu {

// Appends a command item to parent: its text, its shortcut (key code, +256
// with Ctrl; 0 for none) and a clicked event that triggers `event`, without
// arguments, on the menu's parent window. The result is not read; a window
// without that event ignores it.
rt::MenuItem *command(rt::MenuItem *parent, const QString &name, const QString &text, const QString &event, int shortcut = 0);
// Appends a separator line ("-").
rt::MenuItem *separator(rt::MenuItem *parent, const QString &name);

// The record commands with which both list menus open their 编辑 submenu:
// 添加 (Ctrl+A), 复制 (Ctrl+C), separator "m_-0", 修改 (Ctrl+M), 删除 (Del),
// separator "m_-1", 查看; the items into m_add .. m_see.
void recordCommands(rt::MenuItem *parent, rt::MenuItem *&m_add, rt::MenuItem *&m_copy, rt::MenuItem *&m_modify,
                    rt::MenuItem *&m_delete, rt::MenuItem *&m_see);

} // namespace listmenu
