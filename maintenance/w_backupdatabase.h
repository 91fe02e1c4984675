#pragma once
// w_backupdatabase: backs up the program's database into a file on this
// workstation that the user types or chooses. A question warns that the
// backup may take long; while it runs the file row gives way to a red
// progress text with the seconds it has taken so far; the window repaints
// and 取消 (or the close box) cancels the backup meanwhile. Success,
// failure and a cancel are reported and the window closes.
// Only "超级用户" and "系统管理员" may back up.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class uo_hline;

class w_backupdatabase : public rt::Window {
    Q_OBJECT
public:
    explicit w_backupdatabase(rt::Object *parent = nullptr);

    rt::StaticText *st_4 = nullptr;   // the white hint band
    rt::StaticText *st_5 = nullptr;   // "提示："
    rt::StaticText *st_6 = nullptr;
    rt::StaticText *st_7 = nullptr;
    rt::StaticText *st_2 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::StaticText *st_1 = nullptr;   // "文件名(&F)："
    rt::SingleLineEdit *sle_file = nullptr;
    rt::CommandButton *cb_brow = nullptr;
    rt::StaticText *st_3 = nullptr;   // the progress text
    uo_hline *uo_2 = nullptr;
    rt::CommandButton *cb_1 = nullptr;
    rt::CommandButton *cb_ok = nullptr;
    rt::CommandButton *cb_cancel = nullptr;

    // Shows the last failed statement of sqlca.
    void wf_error();

private:
    void openScript();
    void browse();
    void backup();
    void fileRow(bool shown);
    bool m_running = false;   // a backup runs: 取消 and the close box cancel it
};
