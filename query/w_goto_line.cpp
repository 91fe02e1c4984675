// w_goto_line: go to a row of a list.
#include "query/w_goto_line.h"

#include "query/query_common.h"
#include "runtime/core/convert.h"
#include "runtime/core/registry.h"
#include "runtime/dw/control/datawindowcontrol.h"

RT_REGISTER_CLASS(w_goto_line, Window);

using query::make;

w_goto_line::w_goto_line(rt::Object *parent) : rt::Window(parent)
{
    // The false leaves out the control menu, so the window is left through its buttons or their
    // keys.
    query::responseWindow(this, QStringLiteral("w_goto_line"), QStringLiteral("转到"), false, 1239, 384);

    pb_cancel = make<rt::PictureButton>(this, "pb_cancel", 832, 148, 329, 96);
    pb_cancel->setText(QStringLiteral("取消(&C)"));
    pb_cancel->setToolTip(QStringLiteral("放弃"));
    pb_cancel->setCancel(true);
    pb_cancel->setTabOrder(30);

    pb_ok = make<rt::PictureButton>(this, "pb_ok", 832, 36, 329, 96);
    pb_ok->setText(QStringLiteral("确定(&O)"));
    pb_ok->setToolTip(QStringLiteral("跳转到指定的行"));
    pb_ok->setDefault(true);
    pb_ok->setTabOrder(20);

    vsb_1 = make<rt::VScrollBar>(this, "vsb_1", 631, 96, 73, 92);
    vsb_1->setTabOrder(0);

    em_1 = make<rt::EditMask>(this, "em_1", 279, 100, 347, 84);
    em_1->setMask(QStringLiteral("#########"));
    // Only a starting text: openScript replaces it with the current row.
    em_1->setText(QStringLiteral("1"));
    em_1->setTabOrder(10);

    st_1 = make<rt::StaticText>(this, "st_1", 91, 120, 178, 48);
    st_1->setText(QStringLiteral("行号："));

    gb_1 = make<rt::GroupBox>(this, "gb_1", 41, 12, 731, 240);

    vsb_1->bringToTop();

    on(QStringLiteral("open"), [this] { openScript(); });
    vsb_1->on(QStringLiteral("lineup"), [this] { lineUp(); });
    vsb_1->on(QStringLiteral("linedown"), [this] { lineDown(); });
    pb_ok->on(QStringLiteral("clicked"), [this] { okClicked(); });
    pb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

// The row number typed, taken whole: a text that is no whole number (85.5,
// 85。5) is no row, refused as a number below one is.
long w_goto_line::number() const
{
    double v = 0;
    // The bounds are checked before the cast, because long may have 32 bits and hold no more than
    // 2147483647.
    if (!em_1->holdsNumber(&v) || v < -1e9 || v > 1e9)
        return 0;
    return long(v);
}

// Counts 0 when no list was handed over or it has since been destroyed.
long w_goto_line::rowCount() const { return iw_dw ? iw_dw->rowCount() : 0; }

void w_goto_line::openScript()
{
    iw_dw = query::targetFromMessage();
    const long row = iw_dw ? iw_dw->getRow() : 0;
    em_1->setText(QString::number(row > 0 ? row : 0));
}

// The up arrow raises the number. With 4 rows, 3 becomes 4 and then stays; a typed 9 stays 9.
void w_goto_line::lineUp()
{
    const long n = number();
    if (n >= rowCount())
        return;
    em_1->setText(QString::number(n + 1));
}

// The down arrow has no upper check, so a typed 9 over 4 rows steps back to 8. It stops at 1 and
// leaves 0 alone.
void w_goto_line::lineDown()
{
    const long n = number();
    if (n <= 1)
        return;
    em_1->setText(QString::number(n - 1));
}

void w_goto_line::okClicked()
{
    // After both checks n lies within 1..rowCount(). Without a list the count is 0, so every
    // number is refused and iw_dw is not null when it is used below. A refusal keeps the window
    // open with the focus in the field.
    const long n = number();
    if (n < 1) {
        query::tell(QStringLiteral("输入的行号必须大于零!!!"));
        em_1->setFocus();
        return;
    }
    if (n > rowCount()) {
        query::tell(QStringLiteral("输入的行号大于最大的行号!!!"));
        em_1->setFocus();
        return;
    }
    iw_dw->scrollToRow(n);
    rt::closeWindow(this);
}
