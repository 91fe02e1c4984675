#pragma once
// w_clean_data: empties chosen data tables. The list shows the tables of the
// catalog pbcattbl (not the "sys" and "pub" ones) by their comment with a
// tick each; 全选 ticks all, 反选 inverts every tick, 清除 asks, naming the
// ticked tables, and deletes every row of each in one transaction: the
// first refusal rolls everything back and names the table with the
// database's text. Only "超级用户" may clear data.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QStringList>

class uo_hline;
namespace rt {
class DataWindowControl;
}

class w_clean_data : public rt::Window {
    Q_OBJECT
public:
    explicit w_clean_data(rt::Object *parent = nullptr);

    rt::CommandButton *cb_2 = nullptr;       // "反选(&R)"
    rt::CommandButton *cb_1 = nullptr;       // "全选(&A)"
    rt::CommandButton *cb_cancel = nullptr;  // "取消(&C)"
    rt::CommandButton *cb_clean = nullptr;   // "清除(&D)"
    rt::DataWindowControl *dw_1 = nullptr;   // dw_clean_data
    uo_hline *uo_2 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::StaticText *st_3 = nullptr;
    rt::StaticText *st_1 = nullptr;
    rt::StaticText *st_2 = nullptr;

private:
    void openScript();
    void clicked(long row, const QString &object);
    void rowFocusChanged();
    void setAll(bool invert);
    void clean();
    // The database's own spelling of a table name that may be cleared, or
    // an empty text (with the reason) when it may not.
    QString checkedTable(const QString &name, const QStringList &tables, QString &why) const;
};
