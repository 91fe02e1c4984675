#pragma once
// w_replace "查找与替换": find and replace in one visible column of the list
// handed over as the open parameter. The find text and the replacement
// text may be "[空值]", the null value (the empty text is the empty
// string); the range is "全部", "向上" or "向下"; the options compare letter
// case and the whole cell. Find next makes each hit the list's current row
// and says when it has reached the last or the first row. Replace changes
// the first matching row from the search cursor on, replace all every
// matching row to the end of the range (and closes the window); both save
// what they changed in one update. Only "超级用户" replaces: for other roles
// the replace buttons are disabled.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace rt {
class DataWindowControl;
}

class w_replace : public rt::Window {
    Q_OBJECT
public:
    explicit w_replace(rt::Object *parent = nullptr);

    // Fills a list with the target's visible columns (their header texts)
    // and is_fielden with their names; the first one is chosen.
    void wf_addcolumn(rt::DropDownListBox *ddlb);
    // Replace from the search cursor: lb_exit stops after the first row
    // changed.
    void wf_replace(bool lb_exit);
    // Find next.
    void wf_find();

    // Whether a cell matches the find value (null = "[空值]").
    static bool matches(const QString &cell, const QString &find, bool matchCase, bool wholeCell);

    // ---- controls, in creation order -------------------------------------------
    rt::CheckBox *cbx_2 = nullptr;
    rt::CheckBox *cbx_1 = nullptr;
    rt::DropDownListBox *ddlb_4 = nullptr;
    rt::StaticText *st_4 = nullptr;
    rt::DropDownListBox *ddlb_1 = nullptr;
    rt::PictureButton *pb_cancel = nullptr;
    rt::PictureButton *pb_replaceall = nullptr;
    rt::PictureButton *pb_replace = nullptr;
    rt::PictureButton *pb_find = nullptr;
    rt::DropDownListBox *ddlb_3 = nullptr;
    rt::DropDownListBox *ddlb_2 = nullptr;
    rt::StaticText *st_3 = nullptr;
    rt::StaticText *st_2 = nullptr;
    rt::StaticText *st_1 = nullptr;
    rt::GroupBox *gb_1 = nullptr;
    rt::GroupBox *gb_2 = nullptr;

    // ---- instance variables ----------------------------------------------------------
    QPointer<rt::DataWindowControl> iw_dw;
    QStringList is_fielden;
    long il_index = 0;
    long il_currentrow = 0;

private:
    void openScript();
    void rangeChanged();
    // The text of a find or replacement box as a value: "[空值]" is null.
    static QString valueOf(const QString &text);
    QString column() const;
    // The value a matching cell becomes.
    QString replaced(const QString &cell, const QString &find, const QString &repl) const;
    // The column's type as Describe gives it, lower case.
    QString typeOf(const QString &column) const;
    // Checks a value for the column (of type `type`) as typing does; false
    // after telling the user why not.
    bool acceptable(const QString &column, const QString &type, const QString &value) const;
    // Writes a value as the column's type, recomputing the total when the
    // column is a score.
    void write(long row, int column, const QString &type, bool score, const QString &value);
};
