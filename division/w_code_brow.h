#pragma once
// w_code_brow: the value lists of the division conditions (sys_code). The
// named conditions are the categories on the left; the values of the
// chosen one show on the right in number order. Add, insert and modify go
// through the entry dialog w_code_add (gs_parm "add", "insert" or "modify",
// the value list as its parameter, the category in the list's Tag); delete
// asks first, counts and deletes under the students' lock, is refused while
// a student holds the value, and reads the list again when the database
// refuses it or the connection is lost. Only a "超级用户" gets the editing
// buttons.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QString>

namespace rt {
class DataWindowControl;
}

class w_code_brow : public rt::Window {
    Q_OBJECT
public:
    explicit w_code_brow(rt::Object *parent = nullptr);

    rt::GroupBox *gb_1 = nullptr;            // "类别："
    rt::DataWindowControl *dw_1 = nullptr;   // categories (dw_none_record)
    rt::GroupBox *gb_2 = nullptr;
    rt::DataWindowControl *dw_2 = nullptr;   // values (dw_code_brow)
    rt::CommandButton *cb_close = nullptr;
    rt::CommandButton *cb_add = nullptr;
    rt::CommandButton *cb_insert = nullptr;
    rt::CommandButton *cb_modify = nullptr;
    rt::CommandButton *cb_delete = nullptr;

    QString iw_type;   // the category shown in dw_2
    // While set, a database failure of dw_2 shows no box of its own: the
    // 删除 under way, or the entry saving through the list, says once what
    // it means.
    bool ib_quiet = false;

private:
    void openScript();
    void categoryChanged();
    void valueChanged();
    void openEntry(const QString &mode);
    void deleteClicked();
};
