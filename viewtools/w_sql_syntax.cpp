// w_sql_syntax: the SELECT of a list.
#include "viewtools/w_sql_syntax.h"

#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/dw/dwbase.h"

// Builds a fixed-size response window that, as it opens, takes a DataWindow from the message's
// object parameter and puts its SELECT into a display-only edit. The constructor just lays out
// controls and hooks events, so the caller has to pass the DataWindow with the open call. The text
// is read once and nothing is written back.
RT_REGISTER_CLASS(w_sql_syntax, Window);

w_sql_syntax::w_sql_syntax(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_sql_syntax"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("SQL语法："));
    setControlMenu(true);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setCenter(true);
    resize(2331, 1100);

    pb_close = rt::create<rt::PictureButton>(this, QStringLiteral("pb_close"));
    pb_close->place(1993, 52, 270, 92);
    pb_close->setText(QStringLiteral("关闭(&C)"));
    pb_close->setCancel(true);
    pb_close->setToolTip(QStringLiteral("关闭"));
    pb_close->setTabOrder(20);
    pb_close->setFont(QStringLiteral("宋体"), -9, 400);

    mle_1 = rt::create<rt::MultiLineEdit>(this, QStringLiteral("mle_1"));
    mle_1->place(64, 100, 1842, 860);
    mle_1->setDisplayOnly(true);
    mle_1->setVScrollBar(true);
    mle_1->setAutoVScroll(true);
    mle_1->setAutoHScroll(false);
    mle_1->setBackColor(16777215);
    mle_1->setTabOrder(10);
    mle_1->setFont(QStringLiteral("宋体"), -9, 400);

    gb_1 = rt::create<rt::GroupBox>(this, QStringLiteral("gb_1"));
    gb_1->place(27, 24, 1915, 972);
    gb_1->setText(QStringLiteral("SQL语法："));
    gb_1->setFont(QStringLiteral("宋体"), -9, 400);
    // The group box is created later and its area (27 to 1942 across, 24 to 996 down) encloses the
    // edit, so the edit is raised above it.
    mle_1->bringToTop();

    on(QStringLiteral("open"), [this] {
        // The cast yields null for an absent parameter or another kind of object; the edit then
        // keeps its initial content.
        iw_dw = qobject_cast<rt::DWBase *>(rt::message().PowerObjectParm.data());
        if (iw_dw)
            mle_1->setText(iw_dw->describe(QStringLiteral("DataWindow.Table.Select")));
    });
    pb_close->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}
