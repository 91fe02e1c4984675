// The common look of the password windows and the login.
#include "users/user_layout.h"

#include "controls/uo_hline.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"

namespace users {

// Builds the controls shared by the password windows and the login at fixed coordinates, and
// checks a newly typed password against its confirmation. The label, entry and button helpers each
// make one control, and the row and button groups are assembled from them. The groups return plain
// structs of pointers, through which the caller reaches the controls, for instance to pass both
// entries to newPasswordConfirmed.
Banner makeBanner(rt::Window *w, int width, const QString &instruction)
{
    Banner b;
    b.st_1 = new rt::StaticText(w, QStringLiteral("st_1"));
    // The background ends at y 176, so the picture (24 to 152) and the instruction (64 to 128) lie
    // inside it and the line at 180 lies just below.
    b.st_1->place(0, 0, width, 176);
    b.st_1->setBackColor(16777215);
    b.st_1->setFont(kFace);

    b.p_1 = new rt::Picture(w, QStringLiteral("p_1"));
    b.p_1->place(46, 24, 146, 128);
    b.p_1->setOriginalSize(true);
    b.p_1->setPictureName(QStringLiteral("key.bmp"));

    b.st_4 = new rt::StaticText(w, QStringLiteral("st_4"));
    // The text scales with the window: at width 1701 it is 1401 wide and ends at x 1639.
    b.st_4->place(238, 64, width - 300, 64);
    b.st_4->setText(instruction);
    b.st_4->setBackColor(16777215);
    b.st_4->setFont(kFace);

    b.uo_1 = rt::create<uo_hline>(w, QStringLiteral("uo_1"));
    b.uo_1->place(0, 180, width, 12);
    return b;
}

rt::StaticText *makeLabel(rt::Window *w, const QString &name, const QString &text, int y)
{
    auto *st = new rt::StaticText(w, name);
    // The 64 high label starts 16 below the top of its 88 high entry, to sit near the middle of
    // the row.
    st->place(110, y + 16, 430, 64);
    st->setText(text);
    st->setFont(kFace);
    return st;
}

rt::SingleLineEdit *makeEdit(rt::Window *w, const QString &name, int y, int tabOrder, bool password)
{
    auto *sle = new rt::SingleLineEdit(w, name);
    sle->place(548, y, 937, 88);
    sle->setPassword(password);
    sle->setTabOrder(tabOrder);
    sle->setFont(kFace);
    return sle;
}

rt::CommandButton *makeButton(rt::Window *w, const QString &name, const QString &text, int x, int y, int tabOrder)
{
    auto *cb = new rt::CommandButton(w, name);
    cb->place(x, y, 366, 96);
    cb->setText(text);
    cb->setTabOrder(tabOrder);
    cb->setFont(kFace);
    return cb;
}

void setupPasswordWindow(rt::Window *w, const QString &title, int height)
{
    w->setWindowType(rt::WindowType::Response);
    w->setTitle(title);
    w->setIcon(QStringLiteral("key.ico"));
    w->setControlMenu(false);
    w->setMinBox(false);
    w->setMaxBox(false);
    w->setResizable(false);
    w->setCenter(true);
    w->resize(kPasswordWidth, height);
}

NewPasswordRows makeNewPasswordRows(rt::Window *w, int yNew, int yConfirm)
{
    NewPasswordRows r;
    r.st_3 = makeLabel(w, QStringLiteral("st_3"), QStringLiteral("新密码(&N)："), yNew);
    r.sle_2 = makeEdit(w, QStringLiteral("sle_2"), yNew, 20, true);
    r.st_5 = makeLabel(w, QStringLiteral("st_5"), QStringLiteral("确认密码(&Y)："), yConfirm);
    r.sle_3 = makeEdit(w, QStringLiteral("sle_3"), yConfirm, 30, true);
    return r;
}

PasswordButtons makePasswordButtons(rt::Window *w, int lineY, int okTab)
{
    PasswordButtons b;
    b.uo_2 = rt::create<uo_hline>(w, QStringLiteral("uo_2"));
    b.uo_2->place(0, lineY, kPasswordWidth, 12);

    // At width 1701 the buttons span x 864 to 1230 and 1271 to 1637. Only cancel gets a click
    // handler here; the caller attaches the one for confirm.
    b.cb_ok = makeButton(w, QStringLiteral("cb_ok"), QStringLiteral("确定(&O)"), 864, lineY + 48, okTab);
    b.cb_ok->setDefault(true);
    b.cb_cancel = makeButton(w, QStringLiteral("cb_cancel"), QStringLiteral("取消(&C)"), 1271, lineY + 48, okTab + 10);
    b.cb_cancel->setCancel(true);
    b.cb_cancel->on(QStringLiteral("clicked"), [w] { rt::closeWindow(w); });
    return b;
}

bool newPasswordConfirmed(const QString &title, rt::SingleLineEdit *entered, rt::SingleLineEdit *confirmed)
{
    // Emptiness is tested first because two empty entries would pass the comparison below. The
    // focus goes to the new password even when only the confirmation is empty.
    if (entered->text().isEmpty() || confirmed->text().isEmpty()) {
        rt::messageBox(title, QStringLiteral("新密码不能为空，请重新输入!!!"));
        entered->setFocus();
        return false;
    }
    // The comparison is exact, so "abc" and "Abc" differ, as do texts that differ by a trailing
    // blank.
    if (entered->text() != confirmed->text()) {
        rt::messageBox(title, QStringLiteral("确认新密码错误，请重新输入或重新确认!!!"));
        confirmed->setFocus();
        return false;
    }
    return true;
}

} // namespace users
