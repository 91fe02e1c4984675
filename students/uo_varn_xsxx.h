#pragma once
// uo_varn_xsxx: the student register, the work object that the main frame
// opens in its work area for the navigation item of the student list. It
// shows the students of fb_xsxx in the grid dw_1 (definition dw_varn_xsxx)
// under a strip of tool pictures, and keeps the hidden value list dw_list of
// the quick column filter.
//
// The main frame reaches it only by name: of_resize(), of_initialize(dwname,
// where), of_getrowcount(), of_set_where(where) and the list commands as
// events (ue_add, ue_save, ue_filter, ...). Its popup menus are the shared
// m_public_menu (file tool) and m_poput_menu (right click in the grid); their
// items trigger the commands on the main frame, which passes them on here.
//
// Only "超级用户" changes students: for every other role the grid is
// read-only, the save, add, insert and delete pictures are disabled, and the
// commands that change data (ue_add, ue_insert, ue_delete, ue_save,
// ue_import and the keys Down and Insert in the grid) do nothing.
//
// The quick column filter and the font command work on is_colname, the
// lower-case name of the grid object under the last right click.

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/userobject.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

class m_poput_menu;
class m_public_menu;
class uo_dwsort;
class uo_hline;
class uo_picture;
class uo_vline;

class uo_varn_xsxx : public rt::UserObject {
    Q_OBJECT
public:
    explicit uo_varn_xsxx(rt::Object *parent = nullptr);
    ~uo_varn_xsxx() override;

    // ---- the work-object interface (also reached by name) ------------------
    // Fits the rules and the grid to the object's size.
    void of_resize();
    // Binds dw_1 to the definition and sqlca, applies the custom captions,
    // the column plan and the subject and condition names, adds the
    // condition, retrieves, and makes the list read-only for users other than
    // "超级用户".
    void of_initialize(const QString &ls_dwname, const QString &ls_where);
    // Replaces the list's condition (everything from the SELECT's WHERE
    // word on) and retrieves, after the unsaved-edit question: 1 retrieved,
    // -1 a condition the engine refuses (reported; the old SELECT and the
    // rows stay) or a failed retrieval (reported), 0 the user stayed.
    int of_set_where(const QString &ls_where);
    // The unsaved-edit question before the list is closed, replaced or
    // read again: with pending changes, "数据已修改，是否保存???" with Yes
    // (save; go on only when the save succeeded), No (go on, the changes
    // are dropped) and Cancel (stay). True: go on.
    bool of_closequery();
    long of_getrowcount();

    // ---- list commands (also triggered by name) --------------------------------
    void ue_mousemove();
    void ue_column();
    void ue_zoom();
    void ue_rowheight();
    void ue_add();
    void setFirstColumn();
    void ue_insert();
    void ue_delete();
    // Writes every pending change in one update and commits: 1 saved, -1
    // refused or failed (the user has been told), 0 nothing to save because
    // the pending edit was refused.
    int ue_save();
    // Saves pending changes first; the query builder opens only when that
    // save succeeded.
    void ue_query();
    void ue_filter();
    void ue_sort();
    // Appends the students of a tab-separated text or dBASE file and tells
    // the user how many were added or why none were.
    void ue_import();
    void ue_output();
    void ue_print();
    void ue_preview();
    void ue_font();
    void ue_retrieve();
    void ue_sql();
    void ue_goto();
    void ue_replace();

    // ---- scripts of the controls -------------------------------------------
    void dw_1_rowfocuschanged();
    void dw_1_key();
    void dw_1_editchanged(const QString &dwoName, const QString &data);
    void dw_1_rbuttondown(const rt::DWObject &dwo);
    void dw_list_clicked(long row);
    void dw_list_ue_mousemove();
    void dw_list_rowfocuschanged();
    void p_files_clicked();
    void p_excel_clicked();

    // Whether the logged-in user may change students.
    static bool canChange();
    // Saves the list `dw` (no filter in force) through rt::saveChanges on
    // `tr`, numbering bh inside the save's transaction under a lock that
    // makes a second workstation's save wait: when the list holds every
    // stored student the rows are numbered 1..n in the order shown (a few
    // statements move the stored numbers after the changes are written);
    // otherwise the stored students keep their numbers and new rows take
    // numbers after the largest stored one. A list read without a
    // condition that no longer holds every stored student (another
    // workstation deleted, added or renumbered since) is saved that way
    // only when it merely adds rows after the last one onto a table
    // numbered 1..n; otherwise it is refused as a change elsewhere. Every
    // stored student the list read must still stand at the number it was
    // read with, proved the same student (the same examination number no
    // other student holds, else a name no other student holds, else the
    // row unchanged), checked in one statement; otherwise the save is
    // refused as a change elsewhere. 1 saved, -1 rolled back with the
    // database's text in ls_err (every edit stays pending).
    static int saveStudents(rt::DWBase &dw, rt::Transaction &tr, QString &ls_err);
    // After a failed save: reads the students again by the list's SELECT
    // and, when another workstation changed them, puts them in the list
    // with this workstation's edits on the students proved the same (the
    // same examination number where both hold one that no other student
    // holds, else a name one student alone holds in what was read and in
    // what is stored, else the row as read unchanged; a NULL or a shared
    // value proves nothing) (the columns the user changed,
    // deletions, new rows before the stored student they stood before, last
    // when none did; a student deleted elsewhere that this workstation
    // changed stays as a new row, one that another workstation's change
    // left outside the list's condition comes back into the list). A
    // number is no edit of the user's, and
    // where a score was typed the total is computed again from the row as
    // it now stands; a total typed by hand that another workstation's
    // change to the scores would make wrong is kept and the student named.
    // An edit no stored student can be proved to belong to stays in the
    // list as a new row, named with the reason (无法确定是哪一名学生, or
    // 已被删除 only when every stored student is proved another one, or
    // 考试号已改变). 0 nobody else
    // changed anything (the list is untouched), 1 the edits were put back
    // without a clash, 2 some could only be put back over another
    // workstation's change (those students, "bh name（…）", in
    // ls_students; every edit stays pending), -1 the students could not be
    // read (the list is untouched). The row ids of the rows kept for an
    // edit of a student that may still be stored (every reason but
    // 已被删除) go into `unproved` when given.
    static int reapplyOnStored(rt::DWBase &dw, QStringList &ls_students, QHash<long, QString> *unproved = nullptr);
    // The title of every message box of the list: gs_inc + "软件".
    static QString boxTitle();

    // ---- controls, in creation order -------------------------------------------
    uo_picture *p_excel = nullptr;
    uo_picture *p_save = nullptr;
    rt::DataWindowControl *dw_list = nullptr;
    QHash<long, QString> m_filterCommands;   // row id of a command entry of dw_list -> its text
    uo_vline *uo_4 = nullptr;
    uo_picture *p_delete = nullptr;
    uo_picture *p_insert = nullptr;
    uo_picture *p_add = nullptr;
    uo_vline *uo_3 = nullptr;
    uo_picture *p_zoom = nullptr;
    uo_picture *p_rowheight = nullptr;
    uo_picture *p_column = nullptr;
    uo_picture *p_font = nullptr;
    uo_picture *p_sort = nullptr;
    uo_picture *p_query = nullptr;
    uo_picture *p_files = nullptr;
    uo_dwsort *dw_1 = nullptr;
    uo_hline *uo_2 = nullptr;
    uo_vline *uo_12 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::Line *ln_3 = nullptr;
    rt::Line *ln_4 = nullptr;

    // ---- instance variables --------------------------------------------------------
    QPointer<m_public_menu> m_popmenu;   // the file popup shown last
    QPointer<m_poput_menu> m_poput;      // the grid popup shown last
    QString is_colname;                  // grid object under the last right click
    // Rows kept in the list for an edit no stored student was proved to be
    // the one it was typed for (row id -> "bh name（reason）"): the next
    // save stores them as new students only when the user says so.
    QHash<long, QString> m_unproved;

private:
    void createControls();
    void declareInterface();
    void applyCaptions();
    // Numbers the rows 1..n in bh in the order they are shown.
    void renumber();
    // The unsaved-edit question: 0 nothing pending, 1 saved, 2 the user
    // dropped the changes, -1 stay.
    int askToSave();
    // The transaction the list reads and saves through (sqlca unless the
    // grid was given another).
    rt::Transaction &listTransaction();
    // Retrieves dw_1; a database error is shown with its text.
    long retrieveList();
    // Sets a picture's Enabled and its state image (1 or 4).
    static void enablePicture(uo_picture *p, bool on);
    // The quick filter's column: is_colname without a trailing "_t".
    QString filterColumn() const;
    // "numeric", "text" or "" by the column's ColType in dw_1.
    QString typeClass(const QString &ls_col);
    void showImportResult(const QString &ls_path, long ll_result);
    // Reads the file and checks every field against its column; only when
    // every record passes are the students appended. The count added, or -1
    // with the reason in ls_why.
    long importStudents(const QString &ls_path, QString &ls_why);
};
