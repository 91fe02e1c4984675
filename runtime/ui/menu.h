#pragma once
// Menus: a tree of items built whole when the menu is created. The system's
// menus derive from rt::Menu and build their items in their constructor:
//
//   auto *m_files = addItem(this, "m_files", "文件");
//   auto *m_print = addItem(m_files, "m_print", "打印(&P)\tCtrl+P");
//   m_print->on("clicked", [this] { parentWindow()->triggerEvent("ue_print"); });
//
// Text: "&" marks the access key, one TAB separates the shortcut label, "-"
// makes a separator. Items are reached by name, names with "-" included.

#include "runtime/core/object.h"

#include <QList>
#include <QPointer>
#include <QString>

namespace rt {

class Window;

class MenuItem : public Object {
    Q_OBJECT
public:
    explicit MenuItem(Object *parent = nullptr, const QString &name = QString());
    Kind kind() const override { return Kind::MenuItem; }

    QString text() const { return m_text; }
    void setText(const QString &t) { m_text = t; }
    bool isSeparator() const { return m_text == QLatin1String("-"); }
    // Shortcut: key code, + 256 with Ctrl (kept, shown by the text's label).
    int shortcut() const { return m_shortcut; }
    void setShortcut(int s) { m_shortcut = s; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool on) { m_visible = on; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    bool isChecked() const { return m_checked; }
    void setChecked(bool on) { m_checked = on; }
    QString microHelp() const { return m_microHelp; }
    void setMicroHelp(const QString &t) { m_microHelp = t; }

    // Item[]: the child items in creation order.
    QList<MenuItem *> items() const;
    // A child by name (case-insensitive); a dotted path "m_files.m_import"
    // walks down. Null when there is none.
    MenuItem *item(const QString &path) const;
    MenuItem *parentItem() const { return qobject_cast<MenuItem *>(parentObject()); }
    // The menu at the root of the tree.
    class Menu *menu() const;
    // ParentWindow: the window the menu belongs to, or pops in.
    Window *parentWindow() const;

    // PopMenu(x, y): shows this item's children as a popup menu at (x, y)
    // in units of the parent window's client area (the active window when
    // the menu has none), and raises clicked of the chosen item. Answers 1.
    int popMenu(int x, int y);
    // The choice of a person: raises clicked when the item is visible and
    // enabled along its path. Answers whether it ran.
    bool select();

    // Used by the tree: appends a child to Item[].
    void addChild(MenuItem *child);

private:
    QString m_text;
    int m_shortcut = 0;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_checked = false;
    QString m_microHelp;
    QList<QPointer<MenuItem>> m_items;
};

class Menu : public MenuItem {
    Q_OBJECT
public:
    explicit Menu(Object *parent = nullptr);
    Kind kind() const override { return Kind::Menu; }

    void setParentWindow(Window *w);
    Window *window() const;

private:
    QPointer<Window> m_window;
};

// Creates an item under a parent item, appends it to the parent's Item[]
// and answers it.
template <class T = MenuItem> T *addItem(MenuItem *parent, const QString &name, const QString &text)
{
    T *item = new T(parent);
    item->setInstanceName(name);
    item->setText(text);
    parent->addChild(item);
    return item;
}

} // namespace rt
