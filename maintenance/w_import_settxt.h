#pragma once
// w_import_settxt: "替换内容", writes one typed text into the current column
// of every row of the import's preview grid (the open parameter). The group
// box names the column by its header. Without a current column it says so
// and the confirm button stays disabled; a text longer than the column
// holds is refused.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QPointer>

namespace rt {
class DataWindowControl;
}

class w_import_settxt : public rt::Window {
    Q_OBJECT
public:
    explicit w_import_settxt(rt::Object *parent = nullptr);

    rt::PictureButton *pb_cancel = nullptr;
    rt::PictureButton *pb_ok = nullptr;
    rt::MultiLineEdit *mle_1 = nullptr;
    rt::GroupBox *gb_1 = nullptr;

    QPointer<rt::DataWindowControl> iw_dw;

private:
    void openScript();
    void okClicked();
};
