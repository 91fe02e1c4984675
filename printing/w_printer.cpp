// w_printer: the print set-up window.
#include "printing/w_printer.h"

#include "printing/print_margins.h"
#include "printing/uo_printer.h"
#include "runtime/core/convert.h"
#include "runtime/core/error.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/dwbase.h"
#include "runtime/dw/render/printjob.h"
#include "runtime/dw/render/printsettings.h"
#include "runtime/dw/render/renderer.h"
#include "runtime/sys/printerconfig.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"

#include <QPageSize>
#include <utility>
#include <vector>

// Shows the print settings of a target DataWindow and writes them back on confirm. The constructor
// builds three tab pages and hooks up the events; on opening, openScript() finds the target, fills
// in the printer details and has ue_initialize() load the target's properties into the controls.
// Until confirm, a change lives in the controls and, for the paper, in i_int_index. okClicked()
// then checks the input, builds a list of property writes and applies it with an undo.
// ue_initialize() must run before okClicked(), because m_read and i_int_index carry the values as
// read from one to the other.
RT_REGISTER_CLASS(w_printer, Window);

namespace {

const QString kFace = QStringLiteral("宋体");
constexpr long kGrey = 8421504;      // RGB(128, 128, 128)
// 255 * 65536 + 255 * 256 + 255, the three colour bytes all full.
constexpr long kWhite = 16777215;
// Units differ by direction: 73 units for 16 pixels is about 4.6 a pixel across, while rules()
// takes 4 units for one pixel down.
constexpr int kSpinWidth = 73;   // 16 pixels

// T needs a (parent, name) constructor, place() and setFont(). Names are read as Latin-1, so they
// must stay plain ASCII; captions take another route, see text().
template <class T> T *make(rt::Object *parent, const char *name, int x, int y, int w, int h)
{
    auto *c = new T(parent, QString::fromLatin1(name));
    c->place(x, y, w, h);
    c->setFont(kFace);
    return c;
}

// The caption is decoded as UTF-8 because captions hold Chinese text; read as Latin-1, each byte
// would become a character of its own.
rt::StaticText *text(rt::Object *parent, const char *name, const char *caption, int x, int y, int w, int h)
{
    auto *st = make<rt::StaticText>(parent, name, x, y, w, h);
    st->setText(QString::fromUtf8(caption));
    return st;
}

rt::RadioButton *radio(rt::Object *parent, const char *name, const char *caption, int x, int y, int w, int h)
{
    auto *rb = make<rt::RadioButton>(parent, name, x, y, w, h);
    rb->setText(QString::fromUtf8(caption));
    return rb;
}

rt::GroupBox *group(rt::Object *parent, const char *name, const char *caption, int x, int y, int w, int h)
{
    auto *gb = make<rt::GroupBox>(parent, name, x, y, w, h);
    gb->setText(QString::fromUtf8(caption));
    return gb;
}

// A display-only number field with its spinner over its right end.
rt::SingleLineEdit *field(rt::Object *parent, const char *name, int x, int y, int w, int h)
{
    auto *sle = make<rt::SingleLineEdit>(parent, name, x, y, w, h);
    sle->setDisplayOnly(true);
    sle->setAutoHScroll(false);
    sle->setBorderStyle(rt::StyleLowered);
    return sle;
}

// The spinner takes its place from the field, so the field must be placed first. For sle_top at x
// 905 and width 302 the spinner starts at 905 + 302 - 73 = 1134.
rt::VScrollBar *spinner(rt::Object *parent, const char *name, rt::SingleLineEdit *over)
{
    auto *vsb = new rt::VScrollBar(parent, QString::fromLatin1(name));
    vsb->place(over->x() + over->width() - kSpinWidth, over->y(), kSpinWidth, over->height());
    // The spinner overlaps the field, so it has to lie above it to be seen and clicked.
    vsb->bringToTop();
    return vsb;
}

// The two rules beside a section heading: grey, and white one pixel below.
void rules(rt::Object *parent, rt::Line *&grey, rt::Line *&white, const char *g, const char *w, int x1, int x2, int y)
{
    // Both lines are handed back through the reference parameters, so each call fills two members.
    // With y = 84 the grey line lies at 84 and the white one at 88.
    grey = new rt::Line(parent, QString::fromLatin1(g));
    grey->setPoints(x1, y, x2, y);
    grey->setLineColor(kGrey);
    white = new rt::Line(parent, QString::fromLatin1(w));
    white->setPoints(x1, y + 4, x2, y + 4);
    white->setLineColor(kWhite);
}

} // namespace

// The order of the entries is part of the logic: position n in the list is paper code n, and the
// last one, position 42, is the printer's own paper. An entry inserted or moved would shift the
// codes in paperCode() and break the fixed 42 and value(41) used elsewhere.
const QStringList &w_printer::paperSizes()
{
    static const QStringList l = {
        QStringLiteral("Letter 8 1/2 x 11英寸"),
        QStringLiteral("Letter Transverse 8 1/2 x 11 英寸"),
        QStringLiteral("Tabloid 17 x 11 英寸"),
        QStringLiteral("Ledger 17 x11 英寸"),
        QStringLiteral("Legal 8 1/2 x 14 英寸"),
        QStringLiteral("Statement 5 1/2 x 8 1/2 英寸"),
        QStringLiteral("Executive 7 1/4 x 10 1/2 英寸"),
        QStringLiteral("A3 297 x 420 毫米"),
        QStringLiteral("A4 210 x 297 毫米"),
        QStringLiteral("A4 Transverse 210 x 297 毫米"),
        QStringLiteral("A5 148 x 210 毫米"),
        QStringLiteral("B4 250 x 354 毫米"),
        QStringLiteral("B5 182 x 257 毫米"),
        QStringLiteral("Folio 8 1/2 x 13 英寸"),
        QStringLiteral("Quarto 215 x 275 毫米"),
        QStringLiteral("10 x 14 英寸"),
        QStringLiteral("11 x 17 英寸"),
        QStringLiteral("Note 8 1/2 x 11 英寸"),
        QStringLiteral("Envelope 3 7/8 x 8 7/8"),
        QStringLiteral("Envelope 4 1/8 x 9 1/2"),
        QStringLiteral("Envelope 4 1/2 x 10 3/8"),
        QStringLiteral("Envelope 4 x 11 1/276"),
        QStringLiteral("Envelope 5 x 11 1/2"),
        QStringLiteral("C size sheet"),
        QStringLiteral("D size sheet"),
        QStringLiteral("E size sheet"),
        QStringLiteral("Envelope DL 110 x 220 毫米"),
        QStringLiteral("Envelope C5 162 x 229 毫米"),
        QStringLiteral("Envelope C3 324 x 458 毫米"),
        QStringLiteral("Envelope C4 229 x 324 毫米"),
        QStringLiteral("Envelope C6 114 x 162 毫米"),
        QStringLiteral("Envelope C65 114 x 229 毫米"),
        QStringLiteral("Envelope B4 250 x 353 毫米"),
        QStringLiteral("Envelope B5 176 x 250 毫米"),
        QStringLiteral("Envelope B6 176 x 125 毫米"),
        QStringLiteral("Envelope 110 x 230 毫米"),
        QStringLiteral("Envelope Monarch 3.875 x 7.5 英寸"),
        QStringLiteral("6 3/4 Envelope 3 5/8 x 6 1/2 英寸"),
        QStringLiteral("US Std Fanfold 14 7/8 x 11 英寸"),
        QStringLiteral("German Std Fanfold 8 1/2 x 12 英寸"),
        QStringLiteral("German Legal Fanfold 8 1/2 x 13 英寸"),
        QStringLiteral("打印机默认纸张"),
    };
    // The list is built once, on the first call, and later calls hand out the same object.
    return l;
}

// Positions count from 1, as the list box does, not from 0 as the QStringList does.
int w_printer::paperCode(int position)
{
    // The position is the paper code for the first 41 entries: the code,
    // not the label, decides the paper (the labels of 2, 10 and 22 do not
    // describe the sizes their codes print).
    if (position >= 1 && position <= 41)
        return position;
    // Reached for 42 and for a position outside the list. okClicked() tells the two apart: a paper
    // size of 256 read from the target stays in i_int_index, gives 0 here, and is then written
    // back as 256.
    return 0;
}

w_printer::w_printer(rt::Object *parent) : rt::Window(parent)
{
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("打印设置窗口"));
    setControlMenu(true);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setIcon(QString());
    setCenter(true);
    resize(2103, 1616);

    pb_cancel = make<rt::PictureButton>(this, "pb_cancel", 1655, 1432, 384, 104);
    pb_cancel->setText(QStringLiteral("取消(&C)"));
    pb_cancel->setCancel(true);
    pb_cancel->setToolTip(QStringLiteral("放弃打印设置"));
    pb_ok = make<rt::PictureButton>(this, "pb_ok", 1234, 1432, 384, 104);
    pb_ok->setText(QStringLiteral("确定(&O)"));
    pb_ok->setDefault(true);
    pb_ok->setToolTip(QStringLiteral("确认打印设置"));
    tab_print = make<rt::Tab>(this, "tab_print", 37, 32, 2030, 1360);
    tab_print->setRaggedRight(true);
    // The buttons are created before the tab, so the order is set by number: the tab pages first,
    // then confirm, then cancel.
    tab_print->setTabOrder(10);
    pb_ok->setTabOrder(20);
    pb_cancel->setTabOrder(30);

    tabpage_printer = new rt::TabPage(tab_print, QStringLiteral("tabpage_printer"));
    tabpage_printer->setText(QStringLiteral(" 打印机 "));
    tabpage_printer->setPictureName(QStringLiteral("Print!"));
    tabpage_page = new rt::TabPage(tab_print, QStringLiteral("tabpage_page"));
    tabpage_page->setText(QStringLiteral(" 页边距 "));
    tabpage_page->setPictureName(QStringLiteral("ListBox!"));
    tabpage_other = new rt::TabPage(tab_print, QStringLiteral("tabpage_other"));
    tabpage_other->setText(QStringLiteral(" 其它 "));
    tabpage_other->setPictureName(QStringLiteral("NestedReturn!"));
    // The tab pages must exist by now, because each of these methods puts its controls on its own
    // tabpage member.
    createPrinterPage();
    createMarginsPage();
    createOtherPage();

    // Registered by name because openScript() and the printer list start the two ue_ events
    // through triggerEvent().
    on(QStringLiteral("open"), [this] { openScript(); });
    on(QStringLiteral("ue_getprinterinfo"), [this] { ue_getprinterinfo(); });
    on(QStringLiteral("ue_initialize"), [this] { ue_initialize(); });
    // Closing is enough to cancel: the target's properties are written in okClicked() and nowhere
    // else in this window.
    pb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
    pb_ok->on(QStringLiteral("clicked"), [this] { okClicked(); });
}

void w_printer::createPrinterPage()
{
    rt::TabPage *pg = tabpage_printer;
    st_5 = text(pg, "st_5", "（例如：1,3,5-12）。", 91, 992, 942, 72);
    sle_range = make<rt::SingleLineEdit>(pg, "sle_range", 567, 736, 457, 88);
    // Matches rb_all being checked below: the box is open for typing only while rb_range is the
    // choice.
    sle_range->setEnabled(false);
    // A range longer than the box scrolls: a text cut at the box's width
    // could still read as another valid range, and be printed.
    sle_range->setAutoHScroll(true);
    sle_range->setTabOrder(70);
    rb_range = radio(pg, "rb_range", "页码范围(G)：", 91, 744, 475, 80);
    rb_current = radio(pg, "rb_current", "当前页(&E)", 91, 640, 686, 80);
    rb_all = radio(pg, "rb_all", "全部(&A)", 91, 536, 686, 80);
    rb_all->setChecked(true);
    // Reading order: the printer, then the range and the orientation line
    // by line, then the paper.
    rb_all->setTabOrder(20);
    rb_current->setTabOrder(40);
    rb_range->setTabOrder(60);
    p_1 = make<rt::Picture>(pg, "p_1", 1143, 528, 146, 128);
    p_1->setOriginalSize(true);
    p_1->setPictureName(QStringLiteral("p_1.gif"));
    st_driver = text(pg, "st_driver", "未知", 439, 232, 1463, 72);
    st_13 = text(pg, "st_13", "类型：", 91, 232, 329, 72);
    // Made directly and not through make(), as uo_printer sets the same font in its own
    // constructor.
    ddlb_printername = new uo_printer(pg, QStringLiteral("ddlb_printername"));
    ddlb_printername->place(439, 104, 1463, 880);
    ddlb_printername->setTabOrder(10);
    rb_l = radio(pg, "rb_l", "横向(&L)", 1353, 608, 549, 80);
    rb_t = radio(pg, "rb_t", "纵向(&T)", 1353, 512, 549, 80);
    rb_t->setChecked(true);
    rb_t->setTabOrder(30);
    rb_l->setTabOrder(50);
    ddlb_papersize = make<rt::DropDownListBox>(pg, "ddlb_papersize", 1125, 928, 795, 880);
    ddlb_papersize->setAllowEdit(false);
    // Sorting must stay off. The position of an entry is taken as its paper code, so a sorted list
    // would pick the wrong paper.
    ddlb_papersize->setSorted(false);
    ddlb_papersize->setVScrollBar(true);
    for (const QString &s : paperSizes())
        ddlb_papersize->addItem(s);
    ddlb_papersize->setTabOrder(80);
    st_port = text(pg, "st_port", "LPT1", 439, 328, 1463, 72);
    st_1 = text(pg, "st_1", "名称(&N)：", 91, 120, 329, 72);
    st_1->setBuddy(ddlb_printername);
    st_2 = text(pg, "st_2", "位置：", 91, 328, 329, 72);
    gb_5 = group(pg, "gb_5", "打印方向：", 1088, 440, 869, 304);
    gb_1 = group(pg, "gb_1", "打印机：", 37, 24, 1920, 400);
    gb_2 = group(pg, "gb_2", "页面范围：", 37, 440, 1015, 664);
    st_4 = text(pg, "st_4", "请键入页码和/或用逗号分隔的页码范围", 91, 856, 942, 128);
    gb_6 = group(pg, "gb_6", "纸张大小：", 1088, 768, 869, 336);

    // Leaving the range choice also empties the box, so an old range does not reappear when
    // rb_range is clicked again.
    rb_all->on(QStringLiteral("clicked"), [this] {
        sle_range->setText(QString());
        sle_range->setEnabled(false);
    });
    rb_current->on(QStringLiteral("clicked"), [this] {
        sle_range->setText(QString());
        sle_range->setEnabled(false);
    });
    rb_range->on(QStringLiteral("clicked"), [this] {
        // Enabled before it is given the focus, since a disabled control cannot take it.
        sle_range->setEnabled(true);
        sle_range->setFocus();
    });
    // The picture follows the orientation: p_1.gif for portrait and p_2.gif for landscape.
    // ue_initialize() sets it itself for a landscape target, as checking a button there is not a
    // click.
    rb_t->on(QStringLiteral("clicked"), [this] { p_1->setPictureName(QStringLiteral("p_1.gif")); });
    rb_l->on(QStringLiteral("clicked"), [this] { p_1->setPictureName(QStringLiteral("p_2.gif")); });
    ddlb_printername->on(QStringLiteral("selectionchanged"), [this] { triggerEvent(QStringLiteral("ue_getprinterinfo")); });
    // The first argument is the new position, counted from 1. okClicked() and paperOf() read
    // i_int_index and not the list box, so code that selects an entry by program has to set
    // i_int_index too, as ue_initialize() does.
    ddlb_papersize->on(QStringLiteral("selectionchanged"), [this](rt::Args &a) { i_int_index = int(rt::toLong(a.value(0))); });
}

// The four fields are display-only, so their text comes from ue_initialize() or from a spinner
// step. That text is the only place a changed margin is kept until confirm.
void w_printer::createMarginsPage()
{
    rt::TabPage *pg = tabpage_page;
    gb_4 = group(pg, "gb_4", "页边距：", 37, 24, 1920, 1160);
    st_3 = text(pg, "st_3", "单位：厘米", 110, 120, 549, 72);
    p_page = make<rt::Picture>(pg, "p_page", 768, 344, 453, 520);
    p_page->setOriginalSize(true);
    p_page->setPictureName(QStringLiteral("p_3.gif"));
    st_9 = text(pg, "st_9", "上(&T)：", 686, 216, 219, 72);
    sle_top = field(pg, "sle_top", 905, 200, 302, 88);
    vsb_top = spinner(pg, "vsb_top", sle_top);
    st_10 = text(pg, "st_10", "下(&B)：", 686, 936, 219, 72);
    sle_bottom = field(pg, "sle_bottom", 905, 920, 302, 88);
    vsb_bottom = spinner(pg, "vsb_bottom", sle_bottom);
    st_11 = text(pg, "st_11", " 左(&L)：", 146, 568, 238, 72);
    sle_left = field(pg, "sle_left", 384, 552, 302, 88);
    vsb_left = spinner(pg, "vsb_left", sle_left);
    st_12 = text(pg, "st_12", "右(R)：", 1289, 568, 219, 72);
    sle_right = field(pg, "sle_right", 1509, 552, 302, 88);
    vsb_right = spinner(pg, "vsb_right", sle_right);
    st_9->setBuddy(sle_top);
    st_10->setBuddy(sle_bottom);
    st_11->setBuddy(sle_left);

    const std::pair<rt::VScrollBar *, rt::SingleLineEdit *> margins[] = {
        {vsb_top, sle_top}, {vsb_bottom, sle_bottom}, {vsb_left, sle_left}, {vsb_right, sle_right}};
    for (const auto &[vsb, sle] : margins) {
        // sle is a structured binding, which a lambda cannot capture before C++20, so the pointer
        // is copied into a plain variable. It is captured by value because the loop variable is
        // gone when the event comes.
        rt::SingleLineEdit *f = sle;
        vsb->on(QStringLiteral("lineup"), [f] { f->setText(printing::stepMargin(f->text(), true)); });
        vsb->on(QStringLiteral("linedown"), [f] { f->setText(printing::stepMargin(f->text(), false)); });
    }
}

void w_printer::createOtherPage()
{
    rt::TabPage *pg = tabpage_other;
    st_14 = text(pg, "st_14", "缩放", 55, 48, 165, 72);
    // The y of each pair of rules is the middle of its heading: st_14 starts at 48 and is 72 high,
    // so 48 + 36 = 84. The other two follow the same sum, 296 + 36 = 332 and 632 + 36 = 668.
    rules(pg, ln_1, ln_2, "ln_1", "ln_2", 238, 1938, 84);
    st_7 = text(pg, "st_7", "缩放比例：", 146, 160, 347, 72);
    sle_bili = field(pg, "sle_bili", 503, 144, 302, 88);
    sle_bili->setText(QStringLiteral("100"));
    vsb_bile = spinner(pg, "vsb_bile", sle_bili);
    st_8 = text(pg, "st_8", "% 正常尺寸", 832, 160, 457, 72);
    st_15 = text(pg, "st_15", "输出", 55, 296, 165, 72);
    rules(pg, ln_3, ln_4, "ln_3", "ln_4", 238, 1938, 332);
    cbx_printtofile = make<rt::CheckBox>(pg, "cbx_printtofile", 146, 392, 731, 80);
    cbx_printtofile->setText(QStringLiteral("打印到文件"));
    sle_printtofile = make<rt::SingleLineEdit>(pg, "sle_printtofile", 146, 488, 1600, 88);
    sle_printtofile->setAutoHScroll(true);   // a path longer than the box scrolls
    sle_printtofile->setBorderStyle(rt::StyleLowered);
    // The path box and its button open together when the check box is ticked, in
    // printToFileClicked().
    sle_printtofile->setEnabled(false);
    cb_selectfile = make<rt::CommandButton>(pg, "cb_selectfile", 1774, 488, 137, 88);
    cb_selectfile->setText(QStringLiteral("…"));
    cb_selectfile->setEnabled(false);
    st_16 = text(pg, "st_16", "副本", 55, 632, 165, 72);
    rules(pg, ln_5, ln_6, "ln_5", "ln_6", 238, 1938, 668);
    st_17 = text(pg, "st_17", "打印份数：", 146, 744, 347, 72);
    sle_copies = field(pg, "sle_copies", 503, 728, 302, 88);
    sle_copies->setText(QStringLiteral("1"));
    vsb_copies = spinner(pg, "vsb_copies", sle_copies);
    st_18 = text(pg, "st_18", "份", 832, 744, 137, 72);
    gb_3 = group(pg, "gb_3", "打印范围", 55, 880, 1883, 224);
    rb_printall = radio(pg, "rb_printall", "打印所有页", 146, 976, 549, 80);
    rb_printall->setChecked(true);
    rb_printdouble = radio(pg, "rb_printdouble", "打印偶数页", 741, 976, 549, 80);
    rb_printsingle = radio(pg, "rb_printsingle", "打印奇数页", 1335, 976, 549, 80);

    // Each step starts from the text now in the field and puts the result back there, so no
    // separate counter has to be kept in step with it.
    vsb_bile->on(QStringLiteral("lineup"), [this] { sle_bili->setText(printing::stepScale(sle_bili->text(), true)); });
    vsb_bile->on(QStringLiteral("linedown"), [this] { sle_bili->setText(printing::stepScale(sle_bili->text(), false)); });
    vsb_copies->on(QStringLiteral("lineup"), [this] { sle_copies->setText(printing::stepCopies(sle_copies->text(), true)); });
    vsb_copies->on(QStringLiteral("linedown"), [this] { sle_copies->setText(printing::stepCopies(sle_copies->text(), false)); });
    cb_selectfile->on(QStringLiteral("clicked"), [this] { selectFileClicked(); });
    cbx_printtofile->on(QStringLiteral("clicked"), [this] { printToFileClicked(); });
}

// iw_dw is a QPointer, so it turns null by itself when the DataWindow is destroyed while this
// window is open. Going through here makes that case, or an opening without a usable parameter, a
// null object error instead of a dangling pointer.
rt::DWBase *w_printer::target() const
{
    if (!iw_dw)
        rt::throwNullObject(QStringLiteral("iw_dw"));
    return iw_dw.data();
}

void w_printer::openScript()
{
    // The parameter may be a DataWindow control or another DWBase, so the control lookup is tried
    // first and the plain cast second. If neither matches, iw_dw is null and ue_initialize()
    // throws through target().
    QObject *parm = rt::message().PowerObjectParm.data();
    if (rt::DataWindowControl *dw = rt::DataWindowControl::fromObject(parm))
        iw_dw = dw;
    else
        iw_dw = qobject_cast<rt::DWBase *>(parm);
    // Comes first and needs no target; it works from the printer already shown in the list.
    triggerEvent(QStringLiteral("ue_getprinterinfo"));
    triggerEvent(QStringLiteral("ue_initialize"));
}

void w_printer::ue_getprinterinfo()
{
    // Runs on opening, after a new choice in the list and after a refill. It goes by the shown
    // text and not by the selected position, because the list can show a printer that is no longer
    // among its entries.
    const QString name = ddlb_printername->text().trimmed();
    if (name.isEmpty()) {
        if (ddlb_printername->totalItems() == 0)
            showNoPrinter();
        // With entries in the list but no name shown, the two labels keep what they had.
        return;
    }
    const QString driver = rt::printerConfig().driver(name);
    const QString port = rt::printerConfig().port(name);
    st_driver->setText(driver);
    st_port->setText(port);
}

void w_printer::showNoPrinter()
{
    // Why there is no printer, as the printer configuration last found it.
    QString why = rt::printerConfig().problem();
    if (why.isEmpty())
        why = rt::PrinterConfig::noPrinterText();
    st_driver->setText(why);
    // The port label is reused for the hint. It holds good because okClicked() skips the printer
    // check when the output goes into a file.
    st_port->setText(QStringLiteral("可以打印到文件（PDF）：见“其它”页的“打印到文件”"));
}

// Serves both the margin checks and their messages, so the size measured and the name shown come
// from the same choice.
QPageSize w_printer::paperOf(QString &paperName)
{
    // The paper as chosen: a paper code, or the printer's own paper.
    QPageSize paper;
    const int code = paperCode(i_int_index);
    // Qt maps a Windows paper code to a page size and answers Custom for a code it does not know.
    // Code 9 gives A4; an unknown code goes the same way as the printer's own paper.
    if (code > 0 && QPageSize::id(code) != QPageSize::Custom) {
        paper = QPageSize(QPageSize::id(code));
        // Positions count from 1 and the list from 0: position 9 is entry 8, the A4 label.
        paperName = paperSizes().value(i_int_index - 1);
    } else {
        // Two fallbacks in turn: the default paper of the shown printer, then the renderer's
        // default when there is no printer or its paper is not valid.
        const QString printer = ddlb_printername->text().trimmed();
        if (!printer.isEmpty())
            paper = rt::printerConfig().defaultPaper(printer);
        if (!paper.isValid())
            paper = rt::dw::render::defaultPageSize();
        // value(41) is the 42nd entry, the label for the printer's own paper; the name of the size
        // found is added so that the message says which paper was measured.
        paperName = paperSizes().value(41) + QLatin1Char(' ') + paper.name();
    }
    return paper;
}

// A first, coarse check on the paper alone, in centimetres; okClicked() later asks the renderer
// whether a row fits as well. The message is set only when the answer is false.
bool w_printer::marginsFit(QString &message)
{
    QString paperName;
    const QPageSize paper = paperOf(paperName);
    // Ten millimetres to the centimetre: A4 comes out as 21.0 by 29.7.
    QSizeF cm = paper.size(QPageSize::Millimeter) / 10.0;
    // Landscape swaps the sides, so for A4 left plus right is measured against 29.7 and top plus
    // bottom against 21.0.
    if (rb_l->isChecked())
        cm.transpose();
    const double across = rt::toDouble(sle_left->text()) + rt::toDouble(sle_right->text());
    const double down = rt::toDouble(sle_top->text()) + rt::toDouble(sle_bottom->text());
    // The comparison is strict: on upright A4, 10.5 left and 10.5 right add up to 21.0 and are
    // refused, since no width is left.
    if (across < cm.width() && down < cm.height())
        return true;
    // The sizes are rounded to one decimal for the message only; the check above uses the full
    // values.
    message = QStringLiteral("页边距太大：纸张“%1”宽%2厘米、高%3厘米，页边距之内没有可打印的地方，请调整页边距!!!")
                  .arg(paperName)
                  .arg(rt::round(cm.width(), 1))
                  .arg(rt::round(cm.height(), 1));
    return false;
}

// Brings the controls in line with the target. Buttons that exclude each other are set one by one,
// checked and unchecked.
void w_printer::ue_initialize()
{
    rt::DWBase *dw = target();

    // Page range: the whole document.
    rb_all->setChecked(true);
    rb_current->setChecked(false);
    rb_range->setChecked(false);
    sle_range->setEnabled(false);

    // Paper: 0 is the printer's own paper, the last entry.
    QString str_tmp = dw->getObjectProperty(QStringLiteral("DataWindow.Print.Paper.Size"));
    // This is paperCode() turned round: code 0 stands at position 42, and another code is its own
    // position, so "9" selects entry 9, A4.
    if (str_tmp == QLatin1String("0")) {
        ddlb_papersize->selectItem(42);
        i_int_index = 42;
    } else {
        const int int_papersize = int(rt::toLong(str_tmp));
        ddlb_papersize->selectItem(int_papersize);
        // Kept as read even when the list has no such entry, so that confirming can write the same
        // code back.
        i_int_index = int_papersize;
    }

    // Orientation: only 1 is landscape.
    str_tmp = dw->getObjectProperty(QStringLiteral("DataWindow.Print.Orientation"));
    if (str_tmp == QLatin1String("1")) {
        rb_l->setChecked(true);
        rb_t->setChecked(false);
        p_1->setPictureName(QStringLiteral("p_2.gif"));
    } else {
        rb_t->setChecked(true);
        rb_l->setChecked(false);
    }

    // Margins, from the target's unit into centimetres.
    const QString paths[4] = {QStringLiteral("DataWindow.Print.Margin.Left"), QStringLiteral("DataWindow.Print.Margin.Top"),
                              QStringLiteral("DataWindow.Print.Margin.Right"), QStringLiteral("DataWindow.Print.Margin.Bottom")};
    // The property texts are kept as they came, next to the centimetres made from them.
    // okClicked() needs both to tell a changed margin from an untouched one.
    for (int i = 0; i < 4; ++i)
        m_read[i].value = dw->getObjectProperty(paths[i]);
    str_tmp = dw->getObjectProperty(QStringLiteral("DataWindow.Units"));
    // The last argument is true for left and right and false for top and bottom, so the conversion
    // knows the direction. okClicked() must pass the same flag on the way back.
    for (int i : {0, 2, 1, 3})   // left, right, top, bottom
        m_read[i].shown = printing::marginToCentimetres(m_read[i].value, str_tmp, i == 0 || i == 2);
    sle_left->setText(m_read[0].shown);
    sle_top->setText(m_read[1].shown);
    sle_right->setText(m_read[2].shown);
    sle_bottom->setText(m_read[3].shown);

    // Scale: 0 shows as 100.
    if (dw->getObjectProperty(QStringLiteral("DataWindow.Print.Scale")) == QLatin1String("0"))
        sle_bili->setText(QStringLiteral("100"));
    else
        sle_bili->setText(dw->getObjectProperty(QStringLiteral("DataWindow.Print.Scale")));

    // What is never read starts from its default.
    cbx_printtofile->setChecked(false);
    // Follows from the box being unticked: the path controls are open only while it is ticked.
    sle_printtofile->setEnabled(false);
    cb_selectfile->setEnabled(false);
    sle_copies->setText(QStringLiteral("1"));
    rb_printall->setChecked(true);
    rb_printdouble->setChecked(false);
    rb_printsingle->setChecked(false);
}

void w_printer::selectFileClicked()
{
    // Only a result of 1 puts the chosen path into the box; any other result leaves the path that
    // was there. The separate file name is required by the call and not used.
    QString path, file;
    if (rt::getFileSaveName(QStringLiteral("打印到文件"), path, file, QStringLiteral("prn"),
                            QStringLiteral("打印机文件 (*.prn),*.prn,") + QStringLiteral("所有文件(*.*),*.*"))
        == 1)
        sle_printtofile->setText(path);
}

void w_printer::printToFileClicked()
{
    if (cbx_printtofile->isChecked()) {
        sle_printtofile->setEnabled(true);
        cb_selectfile->setEnabled(true);
        sle_printtofile->setFocus();
    } else {
        // The path stays in the box when the tick is removed, so ticking again brings it back.
        // okClicked() looks at the tick as well as the path, so a path left here has no effect.
        sle_printtofile->setEnabled(false);
        cb_selectfile->setEnabled(false);
    }
}

// Works in a fixed order: check the fields, build the list of writes, ask the renderer, save the
// old values, write, then switch the printer and close. Each failure returns early and leaves the
// window open with the user's input still in it.
void w_printer::okClicked()
{
    rt::DWBase *dw = target();
    const QString title = gs_inc + QStringLiteral("软件");
    // The page is brought to the front before the focus is set, because the field may be on a page
    // that is hidden. The focus may be null, as for margins, where no single field is at fault.
    auto refuse = [&](const QString &message, rt::TabPage *page, rt::DragObject *focus) {
        rt::messageBox(title, message, rt::Exclamation);
        tab_print->selectTab(page);
        if (focus)
            focus->setFocus();
    };

    // Checks first: nothing is written while a field is wrong.
    const QString range = sle_range->text().trimmed();
    std::vector<std::pair<int, int>> spans;
    // An empty box passes: then no page range is added below and the target keeps the one it has.
    // The spans are not used further; the call serves to test the text, and the text itself is
    // written.
    if (rb_range->isChecked() && !range.isEmpty() && !rt::dw::render::parsePageRange(range, spans)) {
        refuse(QStringLiteral("页码范围不正确，请键入页码和/或用逗号分隔的页码范围（例如：1,3,5-12）!!!"), tabpage_printer, sle_range);
        return;
    }
    // Stops a scale of 0 or less before it reaches the target.
    if (rt::toLong(sle_bili->text()) < 1) {
        refuse(QStringLiteral("缩放比例不正确，请调整缩放比例!!!"), tabpage_other, sle_bili);
        return;
    }
    QString tooWide;
    if (!marginsFit(tooWide)) {
        refuse(tooWide, tabpage_page, nullptr);
        return;
    }
    // The chosen printer must still be there; if it is gone, the list
    // offers the printers there now. Pages that go into a file need no
    // printer: a printer gone from the list (or a print server that is
    // down) does not stop them.
    const bool intoFile = cbx_printtofile->isChecked() && !sle_printtofile->text().trimmed().isEmpty();
    const QString chosen = ddlb_printername->text().trimmed();
    QString missing;
    // exists() also supplies the message in missing. With no printer name shown there is nothing
    // to look up, so confirming goes on.
    if (!intoFile && !chosen.isEmpty() && !rt::printerConfig().exists(chosen, missing)) {
        refuse(missing, tabpage_printer, ddlb_printername);
        // Comes after the message, so the user still sees the old choice while reading why it was
        // refused. refill() then selects a printer that exists, if there is one.
        ddlb_printername->refill();
        // The labels still describe the printer that is gone, so they are reset first. The event
        // must be triggered by hand, because a selection made by program raises none.
        st_driver->setText(QStringLiteral("未知"));
        st_port->setText(QString());
        triggerEvent(QStringLiteral("ue_getprinterinfo"));
        return;
    }

    // The settings in their order, each with the field that shows it.
    struct Write {
        QString path;
        QString value;
        QString field;
    };
    std::vector<Write> writes;
    const QString fOrientation = QStringLiteral("打印方向");
    const QString fPaper = QStringLiteral("纸张大小");
    const QString fMargins = QStringLiteral("页边距");
    const QString fScale = QStringLiteral("缩放比例");
    // The counterpart of the reading in ue_initialize(): 1 is landscape, and upright is written as
    // 2 whatever other value the target had.
    writes.push_back({QStringLiteral("DataWindow.Print.Orientation"), rb_t->isChecked() ? QStringLiteral("2") : QStringLiteral("1"), fOrientation});
    if (i_int_index != 42)
        writes.push_back({QStringLiteral("DataWindow.Print.Paper.Size"), QString::number(paperCode(i_int_index) ? paperCode(i_int_index) : i_int_index), fPaper});

    const QString units = dw->getObjectProperty(QStringLiteral("DataWindow.Units"));
    // In the order of m_read, so the same index gives a field and its margin as read.
    rt::SingleLineEdit *fields[4] = {sle_left, sle_top, sle_right, sle_bottom};
    QString margins[4];
    for (int i : {0, 2, 1, 3}) {   // left, right, top, bottom
        const QString cm = fields[i]->text();
        // A margin the user left as shown goes back exactly as it was read.
        margins[i] = cm == m_read[i].shown ? m_read[i].value : printing::centimetresToMargin(cm, units, i == 0 || i == 2);
    }
    writes.push_back({QStringLiteral("DataWindow.Print.Margin.Left"), margins[0], fMargins});
    writes.push_back({QStringLiteral("DataWindow.Print.Margin.Top"), margins[1], fMargins});
    writes.push_back({QStringLiteral("DataWindow.Print.Margin.Right"), margins[2], fMargins});
    writes.push_back({QStringLiteral("DataWindow.Print.Margin.Bottom"), margins[3], fMargins});
    // The same whole number goes to the zoom and to the print scale, which keeps the two alike.
    const QString scale = QString::number(rt::toLong(sle_bili->text()));
    writes.push_back({QStringLiteral("DataWindow.Zoom"), scale, fScale});
    writes.push_back({QStringLiteral("DataWindow.Print.Scale"), scale, fScale});
    writes.push_back({QStringLiteral("DataWindow.Print.Copies"), sle_copies->text(), QStringLiteral("打印份数")});
    // Print to file only while the box is ticked with a path: otherwise the
    // output file is cleared, so printing goes to the printer again.
    writes.push_back({QStringLiteral("DataWindow.Print.FileName"), intoFile ? sle_printtofile->text() : QString(), QStringLiteral("打印到文件")});
    const QString fInclude = QStringLiteral("打印范围");
    // The codes are 0 for all pages, 1 for the even ones and 2 for the odd ones.
    if (rb_printall->isChecked())
        writes.push_back({QStringLiteral("DataWindow.Print.Page.RangeInclude"), QStringLiteral("0"), fInclude});
    if (rb_printdouble->isChecked())
        writes.push_back({QStringLiteral("DataWindow.Print.Page.RangeInclude"), QStringLiteral("1"), fInclude});
    if (rb_printsingle->isChecked())
        writes.push_back({QStringLiteral("DataWindow.Print.Page.RangeInclude"), QStringLiteral("2"), fInclude});
    const QString fRange = QStringLiteral("页码范围");
    if (rb_all->isChecked())
        writes.push_back({QStringLiteral("DataWindow.Print.Page.Range"), QString(), fRange});
    if (rb_current->isChecked()) {
        // The page of the current row; without a current row, page 1.
        const long row = dw->getRow();
        // For row 12 the expression is Evaluate('page()',12). The page number is fixed here, at
        // confirm; moving to another row later does not change it.
        const QString page = row > 0 ? dw->describe(QStringLiteral("Evaluate('page()',%1)").arg(row)) : QStringLiteral("1");
        writes.push_back({QStringLiteral("DataWindow.Print.Page.Range"), page, fRange});
    }
    if (rb_range->isChecked() && !range.isEmpty())
        writes.push_back({QStringLiteral("DataWindow.Print.Page.Range"), range, fRange});

    // What will print: the margins as the list converts them, on the
    // paper, at the scale, must leave room for a row on a page.
    if (rt::DataWindowControl *control = rt::DataWindowControl::fromObject(dw)) {
        // A copy, so trying out the new values leaves the control's settings alone. Nothing has
        // been written yet, so a refusal here needs no undo. A target that is not a DataWindow
        // control skips this check.
        rt::dw::render::PrintSettings s = control->renderer().printSettings();
        s.orientation = rb_t->isChecked() ? 2 : 1;
        if (i_int_index != 42)
            s.paperSize = paperCode(i_int_index) ? paperCode(i_int_index) : i_int_index;
        // The fraction is cut off, not rounded: "110.7" counts as 110. Text that is not a number
        // counts as 0.
        s.marginLeft = int(margins[0].trimmed().toDouble());
        s.marginTop = int(margins[1].trimmed().toDouble());
        s.marginRight = int(margins[2].trimmed().toDouble());
        s.marginBottom = int(margins[3].trimmed().toDouble());
        s.zoom = scale.toInt();
        if (!control->renderer().pageHoldsARow(s)) {
            QString paperName;
            paperOf(paperName);
            refuse(QStringLiteral("页边距太大：纸张“%1”的页边距之内放不下一行，请调整页边距!!!").arg(paperName), tabpage_page, nullptr);
            return;
        }
    }

    // All of them or none: a refused value puts back what was written.
    std::vector<std::pair<QString, QString>> before;
    // All old values are read before the first write, so none of them can be affected by a new
    // one. Entry i here belongs to entry i of writes.
    for (const Write &w : writes)
        before.emplace_back(w.path, dw->getObjectProperty(w.path));
    // Counts the writes that went through. It is declared outside the try block because the undo
    // and the message need it.
    size_t done = 0;
    try {
        for (; done < writes.size(); ++done)
            dw->setObjectProperty(writes[done].path, writes[done].value);
    } catch (const rt::RuntimeError &) {
        // Undoes in reverse, starting at the last write that succeeded: with done at 3 it restores
        // 2, 1 and 0, and with done at 0 nothing. The test comes before the decrement takes effect
        // in the body, so the unsigned index does not wrap round inside the loop.
        for (size_t i = done; i-- > 0;) {
            // Each restore has its own try block, so one that is refused does not keep the earlier
            // ones from being put back.
            try {
                dw->setObjectProperty(before[i].first, before[i].second);
            } catch (const rt::RuntimeError &) {
            }
        }
        // done was not raised when the write threw, so it still points at the refused setting,
        // whose field name goes into the message.
        const Write &bad = writes[done];
        rt::messageBox(title, QStringLiteral("%1设置不正确，打印设置没有改变!!!").arg(bad.field), rt::Exclamation);
        return;
    }
    // The chosen printer: the user's default, and the one this program
    // prints on. Without a printer name nothing is changed.
    const QString printer = ddlb_printername->text().trimmed();
    // Reached only after every write succeeded, so a refused setting leaves the printer as it was
    // too. The name stored here is the one uo_printer shows when its list is next filled.
    if (!printer.isEmpty()) {
        rt::printerConfig().setDefaultPrinter(printer);
        rt::dw::render::setCurrentPrinterName(printer);
    }

    // Posted and not triggered, so the target handles it later, not in the middle of this handler.
    // By then the new settings are already in place.
    dw->postEvent(QStringLiteral("ue_setpage"));
    rt::closeWindow(this);
}
