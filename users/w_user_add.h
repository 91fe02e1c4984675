#pragma once
// w_user_add: the dialog in which an administrator adds accounts ("add" in
// gs_parm; the dialog stays open for the next account after each save) or
// modifies the current account of the user grid ("modify"; a save closes
// the dialog, answering the user name followed by "&&&&&"). The grid comes
// as the open parameter; the dialog writes into it and saves it.
//
// Only "超级用户" and "系统管理员" use the dialog; only a "超级用户" gives or
// changes the role "超级用户" or modifies such an account. The confirmation
// always equals the password as typed; passwords are stored as Argon2id
// hashes. A failed save is rolled back and the grid read again, so no
// refused row stays pending; the last "超级用户" in use keeps role and state.

#include "runtime/ui/controls.h"
#include "runtime/ui/tab.h"
#include "runtime/ui/window.h"

#include <QPointer>

namespace rt {
class DWBase;
}

class w_user_add : public rt::Window {
    Q_OBJECT
public:
    explicit w_user_add(rt::Object *parent = nullptr);

    QPointer<rt::DWBase> iw_win;   // the manager's user grid
    QString iw_stat;               // "add", or anything else for modify
    QString iw_username;           // the account's name at opening (modify)
    bool iw_modify = false;        // a password box was edited

    rt::Tab *tab_1 = nullptr;
    rt::TabPage *tabpage_1 = nullptr;
    rt::GroupBox *gb_2 = nullptr;
    rt::StaticText *st_1 = nullptr;
    rt::SingleLineEdit *sle_1 = nullptr;
    rt::StaticText *st_6 = nullptr;
    rt::DropDownListBox *ddlb_2 = nullptr;
    rt::StaticText *st_2 = nullptr;
    rt::DropDownListBox *ddlb_1 = nullptr;
    rt::StaticText *st_7 = nullptr;
    rt::DropDownListBox *ddlb_3 = nullptr;
    rt::StaticText *st_5 = nullptr;
    rt::SingleLineEdit *sle_2 = nullptr;
    rt::StaticText *st_3 = nullptr;
    rt::SingleLineEdit *sle_3 = nullptr;
    rt::StaticText *st_4 = nullptr;
    rt::SingleLineEdit *sle_4 = nullptr;
    rt::CommandButton *cb_yes = nullptr;
    rt::CommandButton *cb_cancel = nullptr;

    // The account state letter for a text of the state list, and back.
    static QString tagOfState(const QString &stateText);
    static QString stateOfTag(const QString &usertag);

private:
    bool isAdd() const { return iw_stat == QLatin1String("add"); }
    void openScript();
    void rolePicked();
    void yesClicked();
    bool checkEntries();
    // The grid row of the account being modified (found again by its name
    // when the grid was read again); 0 when it is gone.
    long modifiedRow();
    // Puts the entries into the grid row; false when a value was refused.
    bool writeRow(long row);
    // After a refused save: ROLLBACK and read the grid again.
    void undoSave(long row);
    void refuse(const QString &text, rt::DragObject *focus);
    rt::DWBase *grid() const;
};
