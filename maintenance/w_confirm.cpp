// w_confirm: the overwrite question of the import.
#include "maintenance/w_confirm.h"

#include "maintenance/maintenance_common.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"

// Shows a question handed over by the opener and gives back the chosen answer as a short text. The
// constructor builds the window and five buttons through one helper, the open event fills in the
// question, and a click on a button closes the window with that button's answer.
RT_REGISTER_CLASS(w_confirm, Window);

using maintenance::make;

namespace {

rt::PictureButton *answerButton(w_confirm *w, const char *name, int x, const QString &text, const QString &tip,
                                const QString &answer, int tabOrder)
{
    auto *b = make<rt::PictureButton>(w, name, x, 380, 300, 100);
    b->setText(text);
    b->setToolTip(tip);
    b->setTabOrder(tabOrder);
    // Captured by value because the handler runs after this function has returned; references to
    // the parameters would dangle by then.
    b->on(QStringLiteral("clicked"), [w, answer] { rt::closeWithReturn(w, answer); });
    return b;
}

} // namespace

w_confirm::w_confirm(rt::Object *parent) : rt::Window(parent)
{
    maintenance::responseWindow(this, QStringLiteral("w_confirm"), QStringLiteral("确认覆盖记录"), false, 1700, 600);
    setCenter(true);

    p_1 = rt::create<rt::Picture>(this, QStringLiteral("p_1"));
    p_1->place(60, 60, 146, 128);
    p_1->setOriginalSize(true);
    p_1->setPictureName(QStringLiteral("help.gif"));
    // Buttons are created from right to left, so the tab order numbers, 10 to 50, make Tab run
    // left to right. Each is 300 wide with a step of 320, leaving gaps of 20: 60, 380, 700, 1020,
    // 1340.
    pb_cancel = answerButton(this, "pb_cancel", 1340, QStringLiteral("取消(&C)"), QStringLiteral("放弃这次操作"),
                             QStringLiteral("cancel"), 50);
    pb_cancel->setCancel(true);
    pb_noall = answerButton(this, "pb_noall", 1020, QStringLiteral("全否(&M)"), QStringLiteral("全部不覆盖并不再提示"),
                            QStringLiteral("noall"), 40);
    pb_no = answerButton(this, "pb_no", 700, QStringLiteral("否(&N)"), QStringLiteral("不覆盖"), QStringLiteral("no"), 30);
    pb_yesall = answerButton(this, "pb_yesall", 380, QStringLiteral("全是(&A)"), QStringLiteral("全部覆盖并不再提示"),
                             QStringLiteral("yesall"), 20);
    pb_yes = answerButton(this, "pb_yes", 60, QStringLiteral("是(&Y)"), QStringLiteral("覆盖"), QStringLiteral("yes"), 10);
    pb_yes->setDefault(true);
    st_1 = make<rt::StaticText>(this, "st_1", 260, 60, 1380, 260);

    on(QStringLiteral("open"), [this] {
        // The question is read at opening, not in the constructor.
        st_1->setText(rt::message().StringParm);
        pb_yes->setFocus();
    });
}
