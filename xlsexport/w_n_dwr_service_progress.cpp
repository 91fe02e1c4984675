// The export progress window.
#include "xlsexport/w_n_dwr_service_progress.h"

#include "runtime/core/datetime.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/sys/files.h"
#include "runtime/ui/units.h"

#include <cmath>

// Shows how far an export has got and lets the user stop it. The constructor builds the controls
// and binds the events by name, and open() stores the requester, starts both clocks and posts the
// request for work. Each ue_show_progress call then moves the bar, and at intervals turns the
// elapsed time into an estimate. That estimate depends on idt_start and idt_last, so open() has to
// run before any progress is reported.
RT_REGISTER_CLASS(w_n_dwr_service_progress, Window);

namespace {
// Half up, as the estimate rounds.
long roundHalfUp(double v) { return long(std::floor(v + 0.5)); }
} // namespace

w_n_dwr_service_progress::w_n_dwr_service_progress(rt::Object *parent) : rt::Window(parent)
{
    setWindowType(rt::WindowType::Response);
    setTitleBar(true);
    setControlMenu(false);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    resize(1550, 420);

    st_title = new rt::StaticText(this, QStringLiteral("st_title"));
    st_title->move(37, 24);
    st_title->resize(1460, 64);

    st_remain = new rt::StaticText(this, QStringLiteral("st_remain"));
    st_remain->move(37, 224);
    st_remain->resize(1040, 64);

    cb_cancel = new rt::CommandButton(this, QStringLiteral("cb_cancel"));
    cb_cancel->setText(QStringLiteral("取消(&C)"));
    cb_cancel->move(1143, 208);
    cb_cancel->resize(352, 96);
    cb_cancel->setDefault(true);

    uo_prog = new rt::ProgressBar(this, QStringLiteral("uo_prog"));
    uo_prog->move(37, 100);
    uo_prog->resize(1460, 80);

    invo_dt_srv = new n_dwr_datetime(this);

    uo_prog->setTabOrder(10);
    cb_cancel->setTabOrder(20);

    cb_cancel->on(QStringLiteral("constructor"), [this] { cb_cancel->setText(QStringLiteral("取消(&C)")); });
    cb_cancel->on(QStringLiteral("clicked"), [this] { cancelClicked(); });
    on(QStringLiteral("open"), [this] { open(); });
    on(QStringLiteral("ue_show_progress"), [this](rt::Args &a) { return ue_show_progress(a.value(0).toInt()); });
}

void w_n_dwr_service_progress::open()
{
    // parm is a QPointer, so it turns null if the requester is destroyed while the window is open.
    // Both uses of it test for that.
    parm = rt::message().PowerObjectParm.data();
    setTitle(QStringLiteral("请稍后，正在导出数据到Excel"));

    const int sw = rt::screenWidth();
    const int sh = rt::screenHeight();
    if (sw > 0 && sh > 0) {
        // The screen size comes in pixels and the window size in units, so it is converted before
        // the two are subtracted.
        move(int((rt::pixelsToUnitsX(sw) - width()) * 0.5), int((rt::pixelsToUnitsY(sh) - height()) * 0.5));
    } else if (Window *owner = ownerWindow()) {
        // Without the screen's size the window is centred on the one it
        // opened over, and the export goes on all the same.
        move(owner->x() + (owner->width() - width()) / 2, owner->y() + (owner->height() - height()) / 2);
    }

    uo_prog->setRange(1, 100);
    // Both clocks start equal, so the first estimate also has to wait out the full interval.
    idt_start = rt::now();
    idt_last = idt_start;
    // Posted, not triggered, so that the work starts only after this function has finished setting
    // up the window.
    if (parm)
        parm->postEvent(QStringLiteral("ue_process_work"));
}

int w_n_dwr_service_progress::ue_show_progress(int ai_progress)
{
    const QDateTime ldt_now = rt::now();
    if (invo_dt_srv->of_secondsafter(idt_last, ldt_now) > 5) {
        // Moved on before the percentage is tested, so a call with 0 % also uses up the interval.
        idt_last = ldt_now;
        const long ll_elapsed = invo_dt_srv->of_secondsafter(idt_start, ldt_now);
        // The test for a positive percentage also guards the division below.
        if (ll_elapsed > 3 && ai_progress > 0) {
            // Projected total less elapsed: 30 seconds at 25 % gives 120 - 30 = 90.
            long ll_remain = roundHalfUp(double(ll_elapsed * 100) / ai_progress - ll_elapsed);
            // Rounds to a multiple of 5, so 61 becomes 12.2, then 12, then 60. Dividing by 5 as an
            // integer would truncate before the rounding.
            ll_remain = roundHalfUp(ll_remain / 5.0) * 5;
            const long ll_seconds = ll_remain % 60;
            ll_remain = ll_remain / 60;
            const long ll_minutes = ll_remain % 60;
            const long ll_hours = ll_remain / 60;
            QString ls_text;
            if (ll_hours == 1)
                ls_text += QString::number(ll_hours) + QStringLiteral(" Hour ");
            else if (ll_hours > 1)
                ls_text += QString::number(ll_hours) + QStringLiteral(" Hours ");
            // Once a larger unit is shown the smaller ones follow even at zero, so 7200 reads "2
            // Hours 0 Minutes 0 Seconds Remaining".
            if (ll_minutes == 1)
                ls_text += QString::number(ll_minutes) + QStringLiteral(" Minute ");
            else if (ll_minutes > 1 || ll_hours > 0)
                ls_text += QString::number(ll_minutes) + QStringLiteral(" Minutes ");
            if (ll_seconds == 1)
                ls_text += QString::number(ll_seconds) + QStringLiteral(" Second ");
            else if (ll_seconds > 1 || ll_hours > 0 || ll_minutes > 0)
                ls_text += QString::number(ll_seconds) + QStringLiteral(" Seconds ");
            if (!ls_text.isEmpty())
                ls_text += QStringLiteral("Remaining");
            // An estimate rounded down to 0 leaves the text empty, which clears an earlier label.
            st_remain->setText(ls_text);
        }
    }
    // Outside the interval test, so the bar moves on every call.
    uo_prog->setPosition(ai_progress);
    return 1;
}

void w_n_dwr_service_progress::cancelClicked()
{
    if (parm)
        parm->triggerEvent(QStringLiteral("ue_cancel"));
    rt::closeWindow(this);
}
