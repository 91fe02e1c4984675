#pragma once
// w_update_menu: replaces the whole navigation table sys_menu with the rows
// of a navigation file (tab-separated text, twelve fields per line in the
// table's column order, GBK or UTF-8). Only "超级用户" may do it. The file
// is checked whole before anything changes: a missing or unreadable file,
// a file without rows, a line without twelve fields, a bh or iconid that is
// not a whole number, or a value that does not fit its column is refused
// with a message, and the table stays as it was. The replacement (deletion
// of the old rows, insertion of the file's rows) runs in one transaction;
// the new navigation bar shows from the next start.

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QString>
#include <QStringList>

class uo_hline;

class w_update_menu : public rt::Window {
    Q_OBJECT
public:
    explicit w_update_menu(rt::Object *parent = nullptr);
    ~w_update_menu() override;

    rt::DataWindowControl *dw_1 = nullptr;
    rt::CommandButton *cb_brow = nullptr;
    rt::SingleLineEdit *sle_1 = nullptr;
    rt::PictureButton *pb_cancel = nullptr;
    rt::PictureButton *pb_update = nullptr;
    uo_hline *uo_2 = nullptr;
    rt::StaticText *st_3 = nullptr;
    rt::StaticText *st_2 = nullptr;
    rt::StaticText *st_1 = nullptr;
    uo_hline *uo_1 = nullptr;

    // The rows of a navigation file's text, one line each, when every line
    // holds twelve fields with whole numbers for bh and iconid; empty lines
    // at the end are dropped. Otherwise false, with the message to show.
    static bool checkNavigationText(const QString &text, QStringList &lines, QString &message);

private:
    void openScript();
    void browseScript();
    void updateScript();
    void refuse(const QString &message);
};
