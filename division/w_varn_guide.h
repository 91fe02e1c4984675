#pragma once
// w_varn_guide: the division wizard. It leads through choosing the method
// (Z-line or lottery), the kind of lots (drawn by the program or by the head
// teachers), drawing or typing the lots, showing the students, dividing them
// and saving the lots and the students' groups and classes in one
// transaction.
//
// Steps (ll_num): 1 method, 2 kind of lots, 3 lots, 4 students, 5 divided,
// 6 save. The lottery method goes from 1 straight to 4 and back from 4 or
// 5 straight to 1.
//
// Only a "超级用户" gets the Previous and Next buttons. Before dividing, the
// wizard refuses a class count below 1, lots that are not one class from
// 1..N per group, all different, and an assigned class the student list
// cannot hold (stored by another program). A write to the list that is
// refused stops the division: nothing half divided is offered for saving. A failed save is rolled back and reported;
// the wizard stays at its divided step so that the save can be repeated.
// The save goes only onto the students the division was made of, as they
// were read: when another workstation added, deleted, renumbered or changed
// students since (or stored lots), nothing is stored, the students changed
// are named, the students and the stored lots are read again (the lots on
// screen kept) and the wizard goes back to its students step.
// The class count is read from the database when the wizard opens, again
// at 开始分班 and again under the students' lock at 完成: when another
// workstation changed it meanwhile, nothing is divided or stored, the user
// is told from what to what, the lots are made anew for the count now
// stored and the wizard goes back to its lots step. Lots another
// workstation stored since the wizard read them are found the same way at
// 完成: nothing is stored, the lots are read again and shown at the lots
// step (the students step for the lottery method, which shows none).
//
// Window functions reached by name: wf_draw() (string) and wf_varn().

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

class uo_dwsort;
class uo_hline;

namespace rt {
class DataWindowControl;
}
namespace division {
class StudentCodes;
}

class w_varn_guide : public rt::Window {
    Q_OBJECT
public:
    explicit w_varn_guide(rt::Object *parent = nullptr);

    // Draws the lots: the classes 1..N in random order into bjbh of the lot
    // rows 1..N of dw_1 (later rows untouched), N the class count the
    // wizard works with. Answers "".
    QString wf_draw();
    // Divides the students of dw_2 into groups and classes by the lots in
    // dw_1 (see division_core.h for the rules). Does nothing when the class
    // count is below 1. Sort keys from sys_sort that the student list cannot sort on
    // are left out with a warning. False when nothing was divided or a write
    // to the list was refused (the division is then not complete).
    bool wf_varn();

    long ll_num = 1;   // the current step

    // ---- controls, in creation order -------------------------------------------
    rt::StaticText *st_cq = nullptr;
    rt::RadioButton *rb_4 = nullptr;   // "班主任抽签(&B)"
    rt::RadioButton *rb_3 = nullptr;   // "自动抽签(A)"
    rt::Picture *p_1 = nullptr;
    rt::StaticText *st_5 = nullptr;
    rt::StaticText *st_2 = nullptr;
    rt::RadioButton *rb_2 = nullptr;   // "抽签分班方法(&Q)"
    rt::RadioButton *rb_1 = nullptr;   // "Z线分班方法(&Z)"
    rt::PictureButton *pb_help = nullptr;
    rt::PictureButton *pb_next = nullptr;
    rt::StaticText *st_4 = nullptr;    // the hint of the step
    rt::StaticText *st_3 = nullptr;    // "提示："
    rt::PictureButton *pb_cancel = nullptr;
    rt::PictureButton *pb_prior = nullptr;
    uo_hline *uo_2 = nullptr;
    rt::StaticText *st_1 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::GroupBox *gb_1 = nullptr;
    uo_dwsort *dw_2 = nullptr;              // the students (dw_varn_brow)
    rt::DataWindowControl *dw_1 = nullptr;  // the lots (dw_setup_bzrcq)

private:
    void openScript();
    void nextClicked();
    void priorClicked();
    void arriveByNext();
    void arriveByPrior();
    void showLots();
    void showLotsStep();
    // The sex and assigned class of the students shown in dw_2, in one pass.
    division::StudentCodes readStudents() const;
    void warnBeyondClasses(long n, const division::StudentCodes &students);
    // Every assigned class fits the list's class column; else the students
    // are named and false.
    bool assignedClassesFit(const division::StudentCodes &students);
    // wf_varn on the students read from dw_2, all of them shown.
    bool varn(const division::StudentCodes &students);
    // Step 5: the checks, then the division; false when refused.
    bool divide();
    // Step 6: both lists in one transaction, onto the students as read: 1
    // stored; 0 refused because another workstation changed the students
    // since they were read (said, both read again, the division to be made
    // again); 2 refused because another workstation changed the class
    // count or stored lots since they were read (said, the lots read or
    // made again, the wizard back at its lots step); -1 failed (said).
    int save();
    // At 开始分班: true when the stored class count is the one the lots
    // were made for (or cannot be read: 完成 reads it again); else the user
    // is told, the lots are made for the stored count and the wizard is
    // back at its lots step.
    bool classCountAsUsed();
    // The stored lots are those dw_1 read (its stored rows): 1 yes, 0 no
    // (`now` holds them), -1 the reading failed.
    int lotsAsRead(std::vector<std::pair<QVariant, QVariant>> &now);
    // The lots of `n` classes, group i class i, drawn when the wizard draws
    // them; n becomes the wizard's class count.
    void lotsFor(long n);
    // Back at the step that uses the lots: the lots step, or the students
    // step of the lottery method.
    void backToLots();
    // 1 when the stored students are those of dw_2, as read, in what the
    // division read of them (the sex, the assigned class, the sort key's
    // columns); 0 others; -1 the reading failed.
    int storedAsRead();
    // After a refusal: the students and the lots read again (the lots the
    // user drew or typed kept); the students that differ from those read
    // before, each as "number name（what）".
    QStringList readAgain();
    // The lots of dw_1: the stored rows go to the delete buffer, and row i
    // holds lots[i] (group, class).
    void readLots(const std::vector<std::pair<QVariant, QVariant>> &lots);
    std::vector<std::pair<QVariant, QVariant>> currentLots() const;
    // The students read in the order they are read at the open, the
    // previous division cleared in the list only.
    void readStudentList();

    void setHint(const QString &text);

    long m_bjs = 0;            // the class count the lots and the division are for
    QString m_readSort;        // dw_2's sort as its definition gives it
    QStringList m_keyColumns;  // the columns the last division sorted by
    bool m_saving = false;     // 完成 is storing the division
};
