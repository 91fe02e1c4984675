// w_text: the text editing dialog.
#include "viewtools/w_text.h"

#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/dw/dwbase.h"
#include "runtime/dw/expr/expression.h"

// Runs a small modal text editor and applies its result to a DataWindow object. Text travels both
// ways through the string parameter of the shared message: the open handler reads it from there,
// and both buttons close with a string that the caller finds there. editTextObject joins the
// steps: describe the text, open the dialog, read the answer, modify the object.
RT_REGISTER_CLASS(w_text, Window);

namespace {

void textFont(rt::DragObject *c)
{
    c->setFont(QStringLiteral("宋体"), -9, 400);
}

} // namespace

w_text::w_text(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_text"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("修改"));
    setControlMenu(false);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setCenter(true);
    setBackColor(67108864);
    resize(1582, 640);

    pb_cancel = rt::create<rt::PictureButton>(this, QStringLiteral("pb_cancel"));
    pb_cancel->place(1257, 160, 270, 92);
    pb_cancel->setText(QStringLiteral("取消(&C)"));
    pb_cancel->setTabOrder(30);
    pb_cancel->setCancel(true);
    pb_cancel->setToolTip(QStringLiteral("放弃修改并退出"));
    textFont(pb_cancel);

    pb_ok = rt::create<rt::PictureButton>(this, QStringLiteral("pb_ok"));
    pb_ok->place(1257, 44, 270, 92);
    pb_ok->setText(QStringLiteral("确定(&O)"));
    pb_ok->setTabOrder(20);
    pb_ok->setDefault(true);
    pb_ok->setToolTip(QStringLiteral("确认修改并退出"));
    textFont(pb_ok);

    st_1 = rt::create<rt::StaticText>(this, QStringLiteral("st_1"));
    st_1->place(64, 64, 302, 56);
    st_1->setText(QStringLiteral("内容(&R)："));
    st_1->setTextColor(33554432);
    st_1->setBackColor(67108864);
    textFont(st_1);

    gb_1 = rt::create<rt::GroupBox>(this, QStringLiteral("gb_1"));
    gb_1->place(27, 16, 1189, 512);
    gb_1->setTextColor(33554432);
    gb_1->setBackColor(67108864);
    textFont(gb_1);

    mle_1 = rt::create<rt::MultiLineEdit>(this, QStringLiteral("mle_1"));
    mle_1->place(64, 136, 1115, 352);
    mle_1->setTabOrder(10);
    mle_1->setVScrollBar(true);
    mle_1->setAutoVScroll(true);
    mle_1->setTextColor(33554432);
    textFont(mle_1);
    // The group box spans the edit's whole area, so the edit is raised above it.
    mle_1->bringToTop();
    st_1->setBuddy(mle_1);

    // Trimming happens on the way in only; the OK button returns the edit's content untouched,
    // trailing blanks included.
    on(QStringLiteral("open"), [this] { mle_1->setText(rt::trim(rt::message().StringParm)); });
    pb_ok->on(QStringLiteral("clicked"), [this] { rt::closeWithReturn(this, mle_1->text()); });
    pb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWithReturn(this, QStringLiteral("cancel")); });
}

// Does nothing for a null dw or when the dialog fails to open. An empty answer is not a cancel: it
// clears the object's text.
void w_text::editTextObject(rt::DWBase *dw, const QString &name)
{
    if (!dw)
        return;
    if (rt::openWithParm(QStringLiteral("w_text"), dw->describe(name + QStringLiteral(".Text"))) != 1)
        return;
    const QString answer = rt::message().StringParm;
    // The comparison ignores case, so a confirmed CANCEL also leaves the object alone.
    if (rt::lower(answer) == QLatin1String("cancel"))
        return;
    // The value sits between single quotes in the modify string. Without dwQuote, an answer such
    // as ' b_t.Visible='0 would end the text early and go on as a second property assignment.
    dw->modify(name + QStringLiteral(".Text = '") + rt::dwQuote(answer) + QLatin1Char('\''));
}
