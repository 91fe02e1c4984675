#pragma once
// w_printer "打印设置窗口": the print set-up of one list or print preview.
// It gets the target DataWindow as its open parameter and shows, on three
// pages, the printer (the installed printers with the default chosen, its
// driver and port), the page range, the orientation and the paper; the four
// margins in centimetres; the scale, print to file, the copies and whether
// all, the even or the odd pages are printed. Cancel changes nothing.
// Without a printer (none set up, or no print server answered) the printer
// page says why and points to print to file, which needs no printer.
// Confirm checks the page range, the scale, that the margins leave room on
// the paper (and, once written, room for a row of the list as it will
// print; otherwise everything is put back) and that the chosen printer is
// still there (if it is gone the
// list is filled again from the printers there now), writes every setting into
// the target's print properties (all of them or, when the DataWindow
// refuses one, none, with a message naming it), makes the chosen printer
// the user's default printer and the one this program prints on, posts
// ue_setpage to the target and closes.

#include "runtime/ui/controls.h"
#include "runtime/ui/tab.h"
#include "runtime/ui/window.h"

#include <QPageSize>
#include <QPointer>

namespace rt {
class DWBase;
}
class uo_printer;

class w_printer : public rt::Window {
    Q_OBJECT
public:
    explicit w_printer(rt::Object *parent = nullptr);

    QPointer<rt::DWBase> iw_dw;   // the target DataWindow
    int i_int_index = 0;          // the position of the paper chosen (42: the printer's own paper)

    rt::PictureButton *pb_cancel = nullptr;
    rt::PictureButton *pb_ok = nullptr;
    rt::Tab *tab_print = nullptr;
    rt::TabPage *tabpage_printer = nullptr;
    rt::TabPage *tabpage_page = nullptr;
    rt::TabPage *tabpage_other = nullptr;

    // The printer page.
    rt::StaticText *st_5 = nullptr;
    rt::SingleLineEdit *sle_range = nullptr;
    rt::RadioButton *rb_range = nullptr;
    rt::RadioButton *rb_current = nullptr;
    rt::RadioButton *rb_all = nullptr;
    rt::Picture *p_1 = nullptr;
    rt::StaticText *st_driver = nullptr;
    rt::StaticText *st_13 = nullptr;
    uo_printer *ddlb_printername = nullptr;
    rt::RadioButton *rb_l = nullptr;
    rt::RadioButton *rb_t = nullptr;
    rt::DropDownListBox *ddlb_papersize = nullptr;
    rt::StaticText *st_port = nullptr;
    rt::StaticText *st_1 = nullptr;
    rt::StaticText *st_2 = nullptr;
    rt::GroupBox *gb_5 = nullptr;
    rt::GroupBox *gb_1 = nullptr;
    rt::GroupBox *gb_2 = nullptr;
    rt::StaticText *st_4 = nullptr;
    rt::GroupBox *gb_6 = nullptr;

    // The margins page.
    rt::GroupBox *gb_4 = nullptr;
    rt::StaticText *st_3 = nullptr;
    rt::Picture *p_page = nullptr;
    rt::StaticText *st_9 = nullptr;
    rt::SingleLineEdit *sle_top = nullptr;
    rt::VScrollBar *vsb_top = nullptr;
    rt::StaticText *st_10 = nullptr;
    rt::SingleLineEdit *sle_bottom = nullptr;
    rt::VScrollBar *vsb_bottom = nullptr;
    rt::StaticText *st_11 = nullptr;
    rt::SingleLineEdit *sle_left = nullptr;
    rt::VScrollBar *vsb_left = nullptr;
    rt::StaticText *st_12 = nullptr;
    rt::SingleLineEdit *sle_right = nullptr;
    rt::VScrollBar *vsb_right = nullptr;

    // The other page.
    rt::StaticText *st_14 = nullptr;
    rt::Line *ln_1 = nullptr;
    rt::Line *ln_2 = nullptr;
    rt::StaticText *st_7 = nullptr;
    rt::SingleLineEdit *sle_bili = nullptr;
    rt::VScrollBar *vsb_bile = nullptr;
    rt::StaticText *st_8 = nullptr;
    rt::StaticText *st_15 = nullptr;
    rt::Line *ln_3 = nullptr;
    rt::Line *ln_4 = nullptr;
    rt::CheckBox *cbx_printtofile = nullptr;
    rt::SingleLineEdit *sle_printtofile = nullptr;
    rt::CommandButton *cb_selectfile = nullptr;
    rt::StaticText *st_16 = nullptr;
    rt::Line *ln_5 = nullptr;
    rt::Line *ln_6 = nullptr;
    rt::StaticText *st_17 = nullptr;
    rt::SingleLineEdit *sle_copies = nullptr;
    rt::VScrollBar *vsb_copies = nullptr;
    rt::StaticText *st_18 = nullptr;
    rt::GroupBox *gb_3 = nullptr;
    rt::RadioButton *rb_printall = nullptr;
    rt::RadioButton *rb_printdouble = nullptr;
    rt::RadioButton *rb_printsingle = nullptr;

    // The 42 entries of the paper list, and the paper code each stands for
    // (its position for 1 to 41; 0, the printer's own paper, for 42).
    static const QStringList &paperSizes();
    static int paperCode(int position);

private:
    void createPrinterPage();
    void createMarginsPage();
    void createOtherPage();
    void openScript();
    void ue_getprinterinfo();
    void ue_initialize();
    void okClicked();
    void selectFileClicked();
    void printToFileClicked();
    void showNoPrinter();
    bool marginsFit(QString &message);
    // The paper chosen, and its name as the list shows it.
    QPageSize paperOf(QString &paperName);
    rt::DWBase *target() const;

    // A margin as read at opening: the property text and the centimetres
    // shown for it. Confirming an untouched margin writes the text back.
    struct ReadMargin {
        QString value;
        QString shown;
    };
    ReadMargin m_read[4];   // left, top, right, bottom
};
