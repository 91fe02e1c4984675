#pragma once
// w_n_dwr_service_progress: the modal window shown while a workbook export
// runs. It talks only to the object that opened it (the export service):
// it posts "ue_process_work" to it once it has opened, shows the
// percentages the service reports through ue_show_progress with an
// estimate of the time left, and its cancel button triggers "ue_cancel" on
// the service and closes the window.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"
#include "xlsexport/n_dwr_datetime.h"

#include <QDateTime>
#include <QPointer>

class w_n_dwr_service_progress : public rt::Window {
    Q_OBJECT
public:
    explicit w_n_dwr_service_progress(rt::Object *parent = nullptr);

    rt::StaticText *st_title = nullptr;
    rt::StaticText *st_remain = nullptr;
    rt::CommandButton *cb_cancel = nullptr;
    rt::ProgressBar *uo_prog = nullptr;

    QPointer<rt::Object> parm;
    QDateTime idt_start;
    QDateTime idt_last;
    n_dwr_datetime *invo_dt_srv = nullptr;

    int ue_show_progress(int ai_progress);

private:
    void open();
    void cancelClicked();
};
