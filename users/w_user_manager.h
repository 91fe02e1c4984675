#pragma once
// w_user_manager: the administrators' window over the accounts of sys_user.
// One grid of every account (a uo_dwsort over dw_user_brow) and buttons to
// add, modify, delete, set the password, authorise, suspend or resume,
// print and close.
//
// Only "超级用户" and "系统管理员" use the window; only a "超级用户" changes
// or deletes the account of a "超级用户". The last "超级用户" in use is
// neither suspended nor deleted, and nobody deletes their own account. A
// save that fails is rolled back and the list is read again, so that no
// refused change stays pending in the grid.

#include "runtime/ui/controls.h"
#include "runtime/ui/tab.h"
#include "runtime/ui/window.h"

class uo_dwsort;

class w_user_manager : public rt::Window {
    Q_OBJECT
public:
    explicit w_user_manager(rt::Object *parent = nullptr);

    uo_dwsort *dw1 = nullptr;   // the grid, tab_1.tabpage_1.dw_1

    rt::Tab *tab_1 = nullptr;
    rt::TabPage *tabpage_1 = nullptr;
    uo_dwsort *dw_1 = nullptr;
    rt::CommandButton *cb_add = nullptr;
    rt::CommandButton *cb_modify = nullptr;
    rt::CommandButton *cb_delete = nullptr;
    rt::CommandButton *cb_setpass = nullptr;
    rt::CommandButton *cb_right = nullptr;
    rt::CommandButton *cb_stop = nullptr;
    rt::CommandButton *cb_print = nullptr;
    rt::CommandButton *cb_close = nullptr;

private:
    enum class Operation { Authorise, SuspendResume, Delete };
    void openScript();
    void refreshButtons();
    // The common frame of authorise, suspend or resume, and delete on the
    // selected rows, followed by one save.
    void operate(Operation op);
    bool checkSelection(Operation op);
    void save();
    // Whether the window may close: kept edits are saved, dropped or kept
    // open, as the person answers.
    bool mayClose();
    // Whether the logged-in user still manages users; tells them when not.
    bool mayManage();
};
