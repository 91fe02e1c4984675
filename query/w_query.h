#pragma once
// w_query "查询窗口": the query builder that gf_query opens on a list's
// DataWindow. Page 1 " 快速查询 " holds the quick form of the list's table
// (dw_<table after its first "_">_query, when there is one) matched exactly
// or fuzzily; page 2 " 高级查询 " the condition grid dw_query: rows of field,
// operator, value and joining word, the operators and the value editor
// following the type of the field chosen last. Confirm checks the rows and
// answers the condition built from both pages (wf_get_tiao); cancel, Esc and
// the close box answer "cancel". The target is only read.
//
// Every value reaches the SQL as a literal of its kind: texts quoted with
// their quotes doubled (LIKE patterns with their wildcards escaped), numbers
// only when they are numbers, dates as yyyy-mm-dd; fields come only from
// the target's own columns and operators only from the fixed lists.

#include "runtime/ui/controls.h"
#include "runtime/ui/tab.h"
#include "runtime/ui/window.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class uo_hline;

namespace rt {
class DataWindowControl;
struct DWObject;
} // namespace rt

class w_query : public rt::Window {
    Q_OBJECT
public:
    explicit w_query(rt::Object *parent = nullptr);

    // ---- window functions ------------------------------------------------------------
    int wf_setdddw(const QString &as_dddw, const QString &as_display, const QString &as_data);
    // The target's column name for a database name (table.column); null
    // when the grid does not offer it.
    QString wf_get_name(const QString &ls_dbname) const;
    int wf_seteditmask(const QString &as_type, const QString &as_ddlb);
    int wf_setddlb(const QString &as_type, bool ab_dddw);
    // The condition of both pages, without WHERE; empty when neither states one.
    QString wf_get_tiao();

    // The condition in force in a SELECT: the text after its WHERE up to
    // its GROUP BY or ORDER BY (found as SQL words), blanks kept; empty
    // without WHERE.
    static QString conditionOf(const QString &select);
    // The drop-down SELECT of a quick-form field.
    QString quickSelect(const QString &ls_col);

    // ---- controls, in creation order ---------------------------------------------------
    rt::PictureButton *pb_cancel = nullptr;
    rt::PictureButton *pb_ok = nullptr;
    rt::Tab *tab_1 = nullptr;
    rt::TabPage *tabpage_1 = nullptr;
    rt::GroupBox *gb_2 = nullptr;
    rt::RadioButton *rb_2 = nullptr;
    rt::RadioButton *rb_1 = nullptr;
    rt::DataWindowControl *dw_1 = nullptr;   // the quick form
    uo_hline *uo_1 = nullptr;
    rt::StaticText *st_1 = nullptr;
    rt::PictureButton *pb_clean = nullptr;
    rt::TabPage *tabpage_2 = nullptr;
    rt::GroupBox *gb_4 = nullptr;
    rt::DataWindowControl *dw_4 = nullptr;   // the condition grid
    rt::PictureButton *pb_add = nullptr;
    rt::PictureButton *pb_delete = nullptr;
    rt::PictureButton *pb_insert = nullptr;

    // ---- instance variables ------------------------------------------------------------
    QString is_type;
    QStringList is_name_array;     // index = column number - 1; "" for columns not offered
    QStringList is_dbname_array;
    QPointer<rt::DataWindowControl> iw_dw;
    rt::DataWindowControl *dw1 = nullptr;
    rt::DataWindowControl *dw2 = nullptr;
    QString is_tiao;

private:
    void createPage1();
    void createPage2();
    void openScript();
    void ue_init();
    void okClicked();
    void cleanClicked();
    void addClicked();
    void insertClicked();
    void deleteClicked();
    void quickFocusChanged(const QString &ls_col);
    void gridItemChanged(long row, const QString &column, const QString &data);
    // The lower-case ColType of a target column ("" when unknown).
    QString typeOf(const QString &ls_name) const;
    // The SQL comparison of a grid row, or an empty text after telling the
    // user why the row cannot be used (page 2 then shows the cell).
    QString comparison(long row, bool tell);
    void showCell(long row, const QString &column);
    bool ib_answered = false;
};
