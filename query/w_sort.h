#pragma once
// w_sort "记录排序": the sort keys of the list handed over as the open
// parameter. The available fields (dw_1, in column order) and the sort
// fields (dw_2, in priority order, each with its direction check box) share
// the definition dw_sort; fields move between them by double click and by
// drag and drop, and the sort keys are reordered by dragging within dw_2.
// Confirm sorts the list by the keys, keeping its current record, column
// and sideways scroll position; cancel, Esc and the close box leave it as
// it was. Columns tagged "noseek" or invisible are not offered.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QPointer>
#include <QString>
#include <utility>
#include <vector>

class uo_hline;

namespace rt {
class DataWindowControl;
struct DWObject;
} // namespace rt

class w_sort : public rt::Window {
    Q_OBJECT
public:
    explicit w_sort(rt::Object *parent = nullptr);

    // A sort text read as (column, direction) pairs in priority order: keys
    // are separated by commas or blanks, a key is a column name or "#n",
    // followed by an optional "A" or "D" (ascending when there is none).
    // Keys naming no column of dw are left out.
    static std::vector<std::pair<QString, bool>> sortKeys(const QString &sortText, rt::DataWindowControl *dw);

    // The sort text that confirming applies: "name A,name D", no blanks.
    QString of_sorttext() const;

    // ---- controls, in creation order ---------------------------------------
    uo_hline *uo_2 = nullptr;
    rt::StaticText *st_6 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::StaticText *st_4 = nullptr;
    rt::CommandButton *cb_cancel = nullptr;
    rt::CommandButton *cb_ok = nullptr;
    rt::StaticText *st_3 = nullptr;
    rt::DataWindowControl *dw_2 = nullptr;
    rt::DataWindowControl *dw_1 = nullptr;
    rt::StaticText *st_5 = nullptr;
    rt::GroupBox *gb_1 = nullptr;
    rt::GroupBox *gb_2 = nullptr;

    QPointer<rt::DataWindowControl> idw_data;
    long il_selectedrow = 0;

private:
    void openScript();
    void okClicked();
    void windowMouseMove(const QVariant &flags);
    void listClicked(rt::DataWindowControl *dw, long row, const rt::DWObject &dwo);
    void listMouseUp(rt::DataWindowControl *dw, const rt::DWObject &dwo);
    void listDoubleClicked(rt::DataWindowControl *dw, long row, const rt::DWObject &dwo);
    void dropOnSortFields(QObject *source, long row);
    void dropOnAvailable(QObject *source);
    static void clearList(rt::DataWindowControl *dw);
    rt::DataWindowControl *makeList(const char *name, int x, int y, int w, int h, int tab);
};
