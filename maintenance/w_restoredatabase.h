#pragma once
// w_restoredatabase: replaces the program's database by a backup file on
// this workstation, typed or chosen. After a question the window restores
// and the program goes on connected to its own database with its own
// settings, whether the restore succeeded, failed or was cancelled (while
// it runs the window repaints, its progress text counts the seconds, and
// 取消 or the close box cancels it); when that connection
// cannot be made again, the window explains and offers to end the program.
// Only "超级用户" and "系统管理员" may restore.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class w_restoredatabase : public rt::Window {
    Q_OBJECT
public:
    explicit w_restoredatabase(rt::Object *parent = nullptr);

    rt::StaticText *st_3 = nullptr;   // the progress text
    rt::CommandButton *cb_3 = nullptr;   // "取消"
    rt::CommandButton *cb_2 = nullptr;   // "确定"
    rt::SingleLineEdit *sle_1 = nullptr;
    rt::CommandButton *cb_brow = nullptr;
    rt::StaticText *st_1 = nullptr;   // "备份文件名:"
    rt::GroupBox *gb_1 = nullptr;

    // Shows the failure of the last restore (sqlca's status).
    void wf_error();

private:
    void openScript();
    void browse();
    void restore();
    bool m_running = false;   // a restore runs: 取消 and the close box cancel it
};
