/*
 * Keeps a tree of menu items, finds them by name and shows the children of one of them as a popup.
 * The tree holds plain state, and a QMenu is built from it for the time of one popup, so changes
 * to items show at the next popMenu(). A choice, whether from the QMenu or from a test's script,
 * ends in select(), which checks the path up to the root and raises clicked. Scripts then reach
 * their window through the root menu, which popMenu() ties to the active window if it has none.
 */
#include "runtime/ui/menu.h"

#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/dispatch.h"
#include "runtime/ui/units.h"
#include "runtime/ui/window.h"

#include <QMenu>

namespace rt {

MenuItem::MenuItem(Object *parent, const QString &name) : Object(parent)
{
    if (!name.isEmpty())
        setInstanceName(name);
}

QList<MenuItem *> MenuItem::items() const
{
    QList<MenuItem *> l;
    // Items that were destroyed leave null pointers in the list and are passed over.
    for (const auto &i : m_items)
        if (i)
            l << i.data();
    return l;
}

void MenuItem::addChild(MenuItem *child)
{
    // A null child or one already in the list is ignored, so adding twice does not show an item
    // twice.
    if (child && !m_items.contains(child))
        m_items.append(child);
}

// Takes the part before the first dot, finds that child and hands it the rest: "m_files.m_print"
// looks for "m_files" here and "m_print" inside it. The first child with a matching name decides,
// even if the rest of the path fails there.
MenuItem *MenuItem::item(const QString &path) const
{
    const int dot = int(path.indexOf(QLatin1Char('.')));
    const QString head = dot < 0 ? path : path.left(dot);
    for (MenuItem *i : items())
        if (i->instanceName().compare(head, Qt::CaseInsensitive) == 0)
            return dot < 0 ? i : i->item(path.mid(dot + 1));
    return nullptr;
}

// Climbs to the topmost item; null when that item is not a Menu.
Menu *MenuItem::menu() const
{
    const MenuItem *i = this;
    while (i->parentItem())
        i = i->parentItem();
    return qobject_cast<Menu *>(const_cast<MenuItem *>(i));
}

Window *MenuItem::parentWindow() const
{
    if (Menu *m = menu())
        return m->window();
    return nullptr;
}

bool MenuItem::select()
{
    // One hidden or disabled item on the way up blocks the choice. The root menu's own flags do
    // not count.
    for (const MenuItem *i = this; i; i = i->parentItem())
        if (i != menu() && (!i->isVisible() || !i->isEnabled()))
            return false;
    detail::raiseEvent(this, QStringLiteral("clicked"));
    return true;
}

namespace {

QString entryText(const MenuItem *i)
{
    if (i->isSeparator())
        return QStringLiteral("-");
    return i->isEnabled() ? i->text() : i->text() + QStringLiteral(" (disabled)");
}

// The entries a popup shows: visible items, no leading, trailing or doubled
// separators.
QList<MenuItem *> shownItems(const MenuItem *parent)
{
    QList<MenuItem *> out;
    for (MenuItem *i : parent->items()) {
        if (!i->isVisible())
            continue;
        // Compares with the last entry kept, not the last item seen, so separators around hidden
        // items merge: A, "-", hidden B, "-", C shows as A, "-", C.
        if (i->isSeparator() && (out.isEmpty() || out.last()->isSeparator()))
            continue;
        out << i;
    }
    while (!out.isEmpty() && out.last()->isSeparator())
        out.removeLast();
    return out;
}

void fill(QMenu *qm, const MenuItem *parent)
{
    for (MenuItem *i : shownItems(parent)) {
        if (i->isSeparator()) {
            qm->addSeparator();
            continue;
        }
        // An item whose children are all hidden becomes a plain entry, not an empty submenu.
        if (!shownItems(i).isEmpty()) {
            QMenu *sub = qm->addMenu(i->text());
            sub->setEnabled(i->isEnabled());
            fill(sub, i);
            continue;
        }
        QAction *a = qm->addAction(i->text());
        a->setEnabled(i->isEnabled());
        a->setCheckable(i->isChecked());
        a->setChecked(i->isChecked());
        a->setStatusTip(i->microHelp());
        // Ties the entry to its item, so that popMenu() can find the item from the action Qt
        // returns.
        a->setData(QVariant::fromValue<QObject *>(i));
    }
}

} // namespace

int MenuItem::popMenu(int x, int y)
{
    Menu *root = menu();
    Window *w = parentWindow();
    if (!w) {
        w = activeWindow();
        // The root keeps this window, so parentWindow() answers it in the scripts of clicked and
        // afterwards.
        if (root && w)
            root->setParentWindow(w);
    }
    QPointer<MenuItem> self(this);
    if (test::active()) {
        test::PopMenuRecord r;
        r.menu = instanceName();
        r.x = x;
        r.y = y;
        for (MenuItem *i : shownItems(this))
            r.entries << entryText(i);
        // An empty scripted choice means the popup was closed without choosing; a name is looked
        // up below this item and may be a dotted path.
        QString choice;
        const bool scripted = test::takePopupChoice(choice);
        if (!scripted && test::strict())
            test::reportFailure(QStringLiteral("unexpected popup menu %1: %2").arg(instanceName(), r.entries.join(QStringLiteral(" | "))));
        MenuItem *chosen = scripted && !choice.isEmpty() ? item(choice) : nullptr;
        if (scripted && !choice.isEmpty() && !chosen)
            test::reportFailure(QStringLiteral("popup menu %1 has no item %2").arg(instanceName(), choice));
        r.chosen = chosen ? chosen->instanceName() : QString();
        // Recorded before the item runs, so a popup opened by its script is recorded after this
        // one.
        test::recordPopMenu(r);
        if (chosen)
            chosen->select();
        return 1;
    }
    QMenu qm;
    fill(&qm, this);
    if (qm.isEmpty())
        return 1;
    // The units are converted to pixels of the client area first, then moved to screen
    // coordinates, which exec() expects.
    QPoint global = unitsToPixels(QPoint(x, y));
    if (w && w->widget())
        global = w->widget()->mapToGlobal(global);
    QAction *a = qm.exec(global);
    // exec() runs its own event loop, in which this menu may be destroyed; the action's data would
    // then point to an item that is gone.
    if (!a || !self)
        return 1;
    if (auto *i = qobject_cast<MenuItem *>(a->data().value<QObject *>()))
        i->select();
    return 1;
}

Menu::Menu(Object *parent) : MenuItem(parent) {}

void Menu::setParentWindow(Window *w) { m_window = w; }

// A window set explicitly wins; without one, or once it is destroyed, the nearest window among the
// parent objects is answered.
Window *Menu::window() const
{
    if (m_window)
        return m_window;
    for (Object *o = parentObject(); o; o = o->parentObject())
        if (auto *w = qobject_cast<Window *>(o))
            return w;
    return nullptr;
}

} // namespace rt
