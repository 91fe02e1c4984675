#pragma once
// uo_outlookbar: the navigation bar of the main frame. One button per group
// and, between the buttons, the icons of the current group: the buttons of
// the groups 1 to the current one stand in the header above the icons, the
// later ones in the footer below them.
//
// The item store ids_data (dw_outlookbar_data) holds every item; the bar's
// own rows (dw_outlookbar_view) are the icons of the current group, copied
// by of_paint. The host fills the store with of_additem and paints once;
// a press on a group button shows that group, a press on an icon raises
// ue_itemclicked(row, iconid, objectname, objecttype, triggerorpost,
// ls_parm, dwname) with the item's values, and the right button pops up
// m_outlookbar_menu (icon size and colours, kept in the registry).
//
// Reached by name: of_additem (1, 6, 8 or 9 arguments), of_paint, of_reset,
// of_rebuild_groups, of_rebuild_icons, of_largeicons, of_smallicons,
// of_setcolor; hooks ue_itemclicked, ue_rbuttondown_icon, ue_key.

#include "runtime/dw/datastore.h"
#include "runtime/dw/control/datawindowcontrol.h"

#include <QPointer>
#include <QString>
#include <QVariant>

class m_outlookbar_menu;

// Registry keys of the bar's look; each value is the key's default value.
namespace outlookbar {
inline constexpr const char *kBackColorKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvix\\varn\\backcolor_bar";
inline constexpr const char *kTextColorKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvix\\varn\\textcolor_bar";
inline constexpr const char *kIconsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvix\\varn\\icos";
// The view's own colours, brought back by the menu's default colours.
inline constexpr long kDefaultBackColor = 10841658;   // RGB(58, 110, 165)
inline constexpr long kDefaultTextColor = 16777215;   // white
} // namespace outlookbar

class uo_outlookbar : public rt::DataWindowControl {
    Q_OBJECT
public:
    explicit uo_outlookbar(rt::Object *parent = nullptr);
    ~uo_outlookbar() override;

    // Border code of the current icon's picture: "5" pressed, "6" raised.
    QString is_pictureborder;
    // A group button that cannot be created is reported in a message box.
    bool ib_debug = true;
    // The item store: every item, and the group-only rows.
    QPointer<rt::DataStore> ids_data;

    // ---- items ------------------------------------------------------------
    // Each form answers 1, -9 when the store adds no row, or the code of the
    // first blank value: -1 group name, -2 icon text, -3 picture, -4 icon id
    // (null), -5 object name, -6 object type (blank, or neither W nor U in
    // any letter case). Blank: null, empty or only spaces. Values are stored
    // as given (cut to the store's widths), the object type upper-cased.
    //
    // A group that has a button and no icons.
    int of_additem(const QString &ps_groupname);
    // An item that opens nothing (null object name and type).
    int of_additem(const QString &ps_groupname, const QString &ps_icontext, const QString &ps_iconbitmap,
                   const QVariant &pl_iconid, const QString &ls_parm, const QString &ls_dwname);
    // The form the main frame uses, one call per navigation row.
    int of_additem(const QString &ps_groupname, const QString &ps_icontext, const QString &ps_iconbitmap,
                   const QVariant &pl_iconid, const QString &ps_objectname, const QString &ps_objecttype,
                   const QString &ls_parm, const QString &ls_dwname);
    // With the trigger-or-post flag handed on with a click (null: empty).
    int of_additem(const QString &ps_groupname, const QString &ps_icontext, const QString &ps_iconbitmap,
                   const QVariant &pl_iconid, const QString &ps_objectname, const QString &ps_objecttype,
                   const QString &ps_trigorpost, const QString &ls_parm, const QString &ls_dwname);
    // Empties the bar: no items, no buttons, the view's own look again;
    // group 1 current. Does not repaint.
    void of_reset();

    // ---- painting -----------------------------------------------------------
    // Rebuilds the group buttons and shows the current group's icons with
    // drawing suspended: 1, or -1 when there are no items.
    int of_paint();
    // The group buttons, band heights and the current group's name: 1, or
    // -1 when the store is empty (nothing changes then).
    int of_rebuild_groups();
    // Appends the current group's items to the view.
    void of_rebuild_icons();

    // ---- look -----------------------------------------------------------------
    // Large or small icons; each writes its choice ("max" / "min") to the
    // registry, and does nothing in the layout already shown.
    void of_largeicons();
    void of_smallicons();
    // "back" (any case) sets the background colour, anything else the
    // caption colour.
    void of_setcolor(const QString &ls_arg, long ll_color);

protected:
    // Appends one row to the store; the group's id is that of the group's
    // existing rows, else the number of groups plus 1.
    int of_addgroupicon(const QString &ps_groupname, const QString &ps_icontext, const QString &ps_iconbitmap,
                        const QVariant &pl_iconid, const QString &ps_objectname, const QString &ps_objecttype,
                        const QString &ps_trigorpost, const QString &ls_parm, const QString &ls_dwname);

private:
    // Event scripts.
    void clickedScript(long row);
    void mouseMoveScript();
    void lButtonUpScript();
    void rButtonDownScript(const rt::Args &args);
    void popupMenu();
    void rowFocusChangedScript();
    void resizeScript();
    void fitCaption();

    long groupCount(long row) const;
    void centre(const QString &object);
    void setPictureBorder(const QString &value);
    int byNameAddItem(const rt::Args &a);

    int ii_groupsontop = 1;
    QString is_currentgroup;
    QString is_nullstring;
    bool ib_largeicons = true;
    QPointer<m_outlookbar_menu> im_popupmenu;
};
