#pragma once
// w_show_column: which columns of a list (the open parameter, a DataWindow
// control) are shown. Lists every column that has a header text <column>_t
// with a tick "是否显示"; the user ticks, reorders (buttons or drag and
// drop), applies, confirms or cancels. Showing means the Visible property
// of the column and of its header text; no position or text changes.
//
// The snapshot dw_2, with each listed object's Visible text as found at
// opening (an expression included), is what "恢复" refills the list from and
// what cancel puts back once anything was applied. Applying gives a column
// whose tick is as it was at opening its original Visible text, and any
// other column 1 or 0 by its tick.
//
// The default plan of the list's DataWindow object (pub_showplan) is saved
// ("设为默认") and deleted ("删除默认") here, by a "超级用户" only; a saved plan
// replaces the stored one in one transaction.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QHash>
#include <QPointer>
#include <memory>

namespace rt {
class DataStore;
class DataWindowControl;
class DWBase;
}

class w_show_column : public rt::Window {
    Q_OBJECT
public:
    explicit w_show_column(rt::Object *parent = nullptr);
    ~w_show_column() override;

    QPointer<rt::DWBase> iw_dw;
    bool lb_changed = false;
    std::unique_ptr<rt::DataStore> ds_plan;
    long il_selectedrow = 0;

    rt::CommandButton *cb_delplan = nullptr;
    rt::DataWindowControl *dw_2 = nullptr;
    rt::CommandButton *cb_clean = nullptr;
    rt::CommandButton *cb_all = nullptr;
    rt::CommandButton *cb_down = nullptr;
    rt::CommandButton *cb_up = nullptr;
    rt::CommandButton *cb_renew = nullptr;
    rt::CommandButton *cb_app = nullptr;
    rt::DataWindowControl *dw_1 = nullptr;
    rt::CommandButton *cb_save = nullptr;
    rt::CommandButton *cb_cancel = nullptr;
    rt::CommandButton *cb_ok = nullptr;
    rt::GroupBox *gb_1 = nullptr;

    void wf_setitem(rt::DWBase *dw);
    void wf_setcol();
    void wf_resetcol();

private:
    void createControls();
    void openWindow();
    void moveRow(bool up);
    void setAll(const QString &value);
    void listClicked(long row, const QString &dwoName);
    void listDropped(QObject *source, long row);
    void rowFocusChanged();
    void savePlan();
    void deletePlan();
    // Sets the Visible text of an object of the target when it differs.
    void setVisible(const QString &object, const QString &visible);

    // Visible texts of the listed columns and their headers at opening.
    QHash<QString, QString> m_openVisible;
    // Something was applied to the target since opening.
    bool m_applied = false;
};
