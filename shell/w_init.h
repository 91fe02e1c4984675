#pragma once
// w_init: the set-up of a new installation. It takes the school's name and
// contact data and the first administrator's name and password, writes the
// school record and makes that administrator the only user, and answers
// "success". Closed any other way it answers nothing.
//
// Two workstations may press 确定 at one moment: the check that no school
// is set up and the writes are one step under the school record's lock
// (store()), so that the second one finds the first one's school and is
// refused.

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

class uo_hline;

namespace rt {
class DWBase;
class Transaction;
} // namespace rt

class w_init : public rt::Window {
    Q_OBJECT
public:
    explicit w_init(rt::Object *parent = nullptr);
    ~w_init() override;

    rt::StaticText *st_3 = nullptr;
    rt::StaticText *st_1 = nullptr;
    uo_hline *uo_2 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::StaticText *st_2 = nullptr;
    rt::DataWindowControl *dw_2 = nullptr;
    rt::DataWindowControl *dw_1 = nullptr;
    rt::SingleLineEdit *sle_4 = nullptr;
    rt::SingleLineEdit *sle_3 = nullptr;
    rt::SingleLineEdit *sle_2 = nullptr;
    rt::StaticText *st_7 = nullptr;
    rt::StaticText *st_6 = nullptr;
    rt::StaticText *st_5 = nullptr;
    rt::CommandButton *cb_cancel = nullptr;
    rt::CommandButton *cb_yes = nullptr;
    rt::CommandButton *cb_help = nullptr;

    // What store() came to.
    enum class Stored {
        Done,           // committed
        SetUpAlready,   // a school with a name is stored: nothing written
        NameTooLong,    // the administrator's name does not fit its column
        AdminRefused,   // another value of the administrator's row was refused
        Failed,         // the database refused a statement or the COMMIT
        LearntStored,   // an earlier call's COMMIT, whose answer was lost, is learnt stored: nothing sent
    };
    // The set-up's check and writes in one transaction of `tr`, under the
    // school record's lock taken first: no school with a name stored,
    // every user in `users` (dw_user_brow) deleted and the administrator
    // `admin` with the stored password `passwordHash` made the only one,
    // the school record replaced by the row of `school` (dw_company),
    // COMMIT. Anything but Done leaves nothing written (rolled back), `err`
    // the database's text where it gave one.
    static Stored store(rt::Transaction &tr, rt::DWBase &school, rt::DWBase &users, const QString &admin,
                        const QString &passwordHash, QString &err);

private:
    void confirm();
    void failed(const QString &err);
    // True when no school with a name is stored; otherwise rolls back, tells
    // the user (or shows the database's error) and answers false.
    bool schoolUnnamed();
};
