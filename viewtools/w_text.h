#pragma once
// w_text: retypes the text of one text object. Opened with the current
// text as string parameter; answers the edit's content as it stands when
// confirmed, or "cancel". Putting the answer back is the caller's work:
// w_text::applyAnswer does it the way every caller does.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace rt {
class DWBase;
}

class w_text : public rt::Window {
    Q_OBJECT
public:
    explicit w_text(rt::Object *parent = nullptr);

    rt::PictureButton *pb_cancel = nullptr;
    rt::PictureButton *pb_ok = nullptr;
    rt::StaticText *st_1 = nullptr;
    rt::GroupBox *gb_1 = nullptr;
    rt::MultiLineEdit *mle_1 = nullptr;

    // The right click of a list or of the preview over a text object named
    // `name` of dw: opens the dialog with the object's text and, unless the
    // answer lower-cased is "cancel", sets the answer as the object's text.
    // The answer is escaped, so a quote in it stays part of the text.
    static void editTextObject(rt::DWBase *dw, const QString &name);
};
