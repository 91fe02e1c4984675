#pragma once
// w_rowheight: the heights of the header, detail and summary bands of a
// list's DataWindow (the open parameter). With "自动调整" checked, a change
// of one box moves the other boxes above 0 by the same difference from the
// heights found at opening. Heights stay within 0..999 (what the boxes
// hold); nothing reaches the DataWindow before the confirm button.

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QPointer>

namespace rt {
class DWBase;
}

class w_rowheight : public rt::Window {
    Q_OBJECT
public:
    explicit w_rowheight(rt::Object *parent = nullptr);

    QPointer<rt::DWBase> iw_dw;
    long il_header = 0;
    long il_detail = 0;
    long il_summary = 0;

    rt::CheckBox *cbx_1 = nullptr;
    rt::CommandButton *cb_cancel = nullptr;
    rt::CommandButton *cb_ok = nullptr;
    rt::EditMask *em_3 = nullptr;
    rt::StaticText *st_3 = nullptr;
    rt::EditMask *em_2 = nullptr;
    rt::StaticText *st_2 = nullptr;
    rt::EditMask *em_1 = nullptr;
    rt::StaticText *st_1 = nullptr;
    rt::GroupBox *gb_1 = nullptr;

private:
    void adjust(rt::EditMask *edited, long own, rt::EditMask *a, long openA, rt::EditMask *b, long openB);
    // A band's height in the list (0 when it has no such band), and its
    // setting, only for a band the list has.
    long bandHeight(const QString &band) const;
    void setBandHeight(const QString &band, long height);
};
