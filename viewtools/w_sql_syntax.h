#pragma once
// w_sql_syntax: shows the SELECT of a list's DataWindow (the open
// parameter) as read-only text, as the DataWindow answers it at opening.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QPointer>

namespace rt {
class DWBase;
}

class w_sql_syntax : public rt::Window {
    Q_OBJECT
public:
    explicit w_sql_syntax(rt::Object *parent = nullptr);

    QPointer<rt::DWBase> iw_dw;

    rt::PictureButton *pb_close = nullptr;
    rt::MultiLineEdit *mle_1 = nullptr;
    rt::GroupBox *gb_1 = nullptr;
};
