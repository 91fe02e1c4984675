#pragma once
// w_system_error: shows a run-time error that no script handled, appends
// one record for it to error.log and asks the user to send that file to the
// developers. Opened modally by the application's systemerror event.

#include "runtime/core/error.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QDateTime>
#include <QString>

class w_system_error : public rt::Window {
    Q_OBJECT
public:
    explicit w_system_error(rt::Object *parent = nullptr);
    ~w_system_error() override;

    // The design text of st_1, completed with the log's path at open.
    static QString designText();
    // One record of error.log for an error met at `when` by `user`: eight
    // labelled lines joined by CRLF, ending in CRLF and one blank; written
    // in the ANSI code page without any further line end.
    static QString logRecord(const QDateTime &when, const QString &user, const rt::ErrorInfo &err);

    rt::StaticText *st_1 = nullptr;
    rt::CommandButton *cb_close = nullptr;
    rt::CommandButton *cb_print = nullptr;
    rt::DataWindowControl *dw_1 = nullptr;
    rt::GroupBox *gb_1 = nullptr;

private:
    void fillAndLog();
    void fitFirstLine();
};
