#pragma once
// w_code_add: the entry of one value of a condition's value list. The
// opener sets gs_parm to "add", "insert" or "modify" and passes the value
// list (a DataWindow on dw_code_brow whose Tag names the category) as the
// parameter. The dialog changes the list, saves and commits it at once and
// refreshes it:
// - add: a new value at the end, numbered the category's largest number
//   + 1; the dialog stays open for the next value;
// - insert: a new value before the current one; the values are numbered
//   1..n in list order, and the students' condition values that refer to a
//   renumbered value follow in the same transaction;
// - modify: the current value gets the new text.
// A failed save is rolled back, the list read again and "代码更新失败!!!"
// shown. The text takes at most the 60 bytes the table keeps.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QPointer>
#include <QString>

namespace rt {
class DataWindowControl;
}

class w_code_add : public rt::Window {
    Q_OBJECT
public:
    explicit w_code_add(rt::Object *parent = nullptr);

    rt::GroupBox *gb_1 = nullptr;
    rt::SingleLineEdit *sle_1 = nullptr;
    rt::CommandButton *cb_yes = nullptr;      // "确定"
    rt::CommandButton *cb_cancel = nullptr;   // "取消"

    QString iw_stat;                          // "add", "insert" or "modify"
    QPointer<rt::DataWindowControl> iw_dw;    // the value list

private:
    void openScript();
    void yesClicked();
    // The category of a new inserted value: the current category of the
    // open code-list window, else the list's Tag.
    QString insertCategory() const;
};
