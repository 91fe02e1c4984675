#pragma once
// m_outlookbar_menu: the navigation bar's popup menu. The bar pops up the
// entries of m_outlook: large icons, small icons, background colour, text
// colour and default colours. The colours chosen are kept in the registry
// (the bar reads them back at every change of its current row); the icon
// size is kept by the bar's own layout functions. Default colours put the
// view's own colours back and remove the two kept colours.

#include "runtime/ui/menu.h"

#include <QPointer>

class uo_outlookbar;

class m_outlookbar_menu : public rt::Menu {
    Q_OBJECT
public:
    explicit m_outlookbar_menu(rt::Object *parent = nullptr);

    // The bar this menu serves; set by the bar right after it made the menu.
    QPointer<uo_outlookbar> ivo_parent;

    rt::MenuItem *m_outlook = nullptr;
    rt::MenuItem *m_largeicons = nullptr;
    rt::MenuItem *m_smallicons = nullptr;
    rt::MenuItem *m_separator = nullptr;   // "m_-"
    rt::MenuItem *m_background = nullptr;
    rt::MenuItem *m_fontcolor = nullptr;
    rt::MenuItem *m_default = nullptr;

private:
    // Chooses a colour starting from the bar's current one; on OK applies it
    // with of_setcolor(ls_arg, ...) and keeps it under the key.
    void chooseColour(const QString &currentPath, const QString &ls_arg, const char *key);
};
