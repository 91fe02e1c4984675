// w_setup_class: the number of classes.
#include "division/w_setup_class.h"

#include "controls/uo_hline.h"
#include "division/division_common.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "session/uo_function.h"
#include "students/students_lock.h"

// Shows the number of classes, lets a permitted user change it, and saves it to fb_bjs. The
// constructor builds the controls and hooks their events; the open script then fills the edit from
// gl_bjs and takes the editing controls away from roles that may not save. The edit's text is the
// only working state: the arrows and the confirm button each read it afresh through shown().
// Confirming checks the role and the range, writes under the students' lock and commits, and only
// then sets gl_bjs and closes; a failure leaves the window open.
RT_REGISTER_CLASS(w_setup_class, Window);

namespace {

constexpr long kWhite = 16777215;

// The number the edit shows, taken whole; an empty text, or one that is no
// whole number (85.5, 85。5, 85%), is 0, which the range check refuses.
long shown(const rt::EditMask *em)
{
    double v = 0;
    // The bounds keep the cast below within a 32-bit long, as converting a double that does not
    // fit is undefined.
    if (!em->holdsNumber(&v) || v < -1e9 || v > 1e9)
        return 0;
    return long(v);
}

} // namespace

w_setup_class::w_setup_class(rt::Object *parent) : rt::Window(parent)
{
    division::responseWindow(this, QStringLiteral("w_setup_class"), QStringLiteral("班级数设置"), true, 1600, 780);

    st_4 = division::make<rt::StaticText>(this, "st_4", 169, 108, 1380, 48);
    st_4->setText(QStringLiteral("输入本年级的班级数，按“确定”保存设置。"));
    st_4->setBackColor(kWhite);
    st_3 = division::make<rt::StaticText>(this, "st_3", 41, 24, 201, 48);
    st_3->setText(QStringLiteral("提示："));
    st_3->setFont(QStringLiteral("宋体"), -9, 700);
    st_3->setBackColor(kWhite);

    vsb_1 = rt::create<rt::VScrollBar>(this, QStringLiteral("vsb_1"));
    // The bar touches the edit's right edge: 603 + 302 = 905, with the same top and height.
    vsb_1->place(905, 336, 69, 88);
    em_1 = division::make<rt::EditMask>(this, "em_1", 603, 336, 302, 88);
    em_1->setMask(QStringLiteral("###"));
    // The hint asks for the count to be typed: the box takes digits as well
    // as the spin arrows.
    em_1->setText(QStringLiteral("4"));
    em_1->setTabOrder(10);
    st_2 = division::make<rt::StaticText>(this, "st_2", 297, 348, 302, 64);
    st_2->setText(QStringLiteral("班级数(&N)："));
    st_2->setBuddy(em_1);

    pb_cancel = division::make<rt::PictureButton>(this, "pb_cancel", 1170, 580, 370, 100);
    pb_cancel->setText(QStringLiteral("取消(&C)"));
    pb_cancel->setToolTip(QStringLiteral("关闭当前窗口"));
    pb_cancel->setCancel(true);
    pb_cancel->setTabOrder(30);
    pb_ok = division::make<rt::PictureButton>(this, "pb_ok", 759, 580, 370, 100);
    pb_ok->setText(QStringLiteral("确定(&O)"));
    pb_ok->setToolTip(QStringLiteral("保存当前设置的班级数"));
    pb_ok->setDefault(true);
    pb_ok->setTabOrder(20);

    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(0, 520, 1600, 12);
    // Created after the hint texts and covering their area, so they have to be raised above it
    // below.
    st_1 = rt::create<rt::StaticText>(this, QStringLiteral("st_1"));
    st_1->place(0, 0, 1600, 212);
    st_1->setFont(QStringLiteral("Arial"), -9, 400);
    st_1->setBackColor(kWhite);
    uo_1 = rt::create<uo_hline>(this, QStringLiteral("uo_1"));
    uo_1->place(0, 212, 1600, 12);

    // The hint lies on the white band.
    st_3->bringToTop();
    st_4->bringToTop();

    on(QStringLiteral("open"), [this] { openScript(); });
    vsb_1->on(QStringLiteral("lineup"), [this] { lineUp(); });
    vsb_1->on(QStringLiteral("linedown"), [this] { lineDown(); });
    pb_ok->on(QStringLiteral("clicked"), [this] { okClicked(); });
    pb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

void w_setup_class::openScript()
{
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(this);
    em_1->setText(QString::number(gl_bjs));
    // Cancel stays visible, so a role that only reads can still leave the window.
    if (!division::maySave()) {
        em_1->setEnabled(false);
        vsb_1->setVisible(false);
        pb_ok->setVisible(false);
    }
}

void w_setup_class::lineUp()
{
    // Text that is no whole number counts as 0, so one press up turns it into 1; 998 becomes 999,
    // and 999 stays.
    const long n = shown(em_1);
    if (n < kMost)
        em_1->setText(QString::number(n < 0 ? 1 : n + 1));
}

void w_setup_class::lineDown()
{
    if (em_1->text().trimmed().isEmpty())
        return;
    const long n = shown(em_1);
    // A typed 1000 drops straight to 999 and 5 to 4; 1, 0 and unreadable text stay as they are.
    if (n > 1)
        em_1->setText(QString::number(n > kMost ? kMost : n - 1));
}

void w_setup_class::okClicked()
{
    // The role is asked again here, so the save does not depend on the button having been hidden.
    if (!division::maySave())
        return;
    const long n = shown(em_1);
    if (n < 1 || n > kMost) {
        rt::messageBox(division::boxTitle(), QStringLiteral("班级数必须在1到999之间!!!"), rt::Exclamation);
        return;
    }
    // The one row of fb_bjs; a database without it gets it now. Under the
    // students' lock, as the division's 完成 checks the count it divided
    // into: the two never cross.
    if (students::lockStudents(sqlca))
        rt::sql::execute(sqlca, QStringLiteral("UPDATE fb_bjs SET bjs = :ll_bjs"), {qlonglong(n)});
    // 100 means the UPDATE matched no row. The INSERT sets SQLCode anew, so the check below judges
    // whichever statement ran last.
    if (sqlca.SQLCode == 100)
        rt::sql::execute(sqlca, QStringLiteral("INSERT INTO fb_bjs (bjs) VALUES (:ll_bjs)"), {qlonglong(n)});
    QString err;
    // Any code but 0 rolls back; the edit keeps its text, so the user can press confirm again.
    if (rt::commitOrRollback(sqlca, sqlca.SQLCode == 0, &err) != 1) {
        rt::messageBox(division::boxTitle(), rt::withDatabaseText(QStringLiteral("数据更新失败!!!"), err, sqlca));
        return;
    }
    gl_bjs = n;
    rt::closeWindow(this);
}
