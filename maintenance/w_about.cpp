// w_about: the about box.
#include "maintenance/w_about.h"

#include "controls/n_cst_easymove.h"
#include "controls/uo_bar.h"
#include "controls/uo_hline.h"
#include "maintenance/maintenance_common.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/ui/environment.h"
#include "session/session.h"
#include "session/uo_function.h"

RT_REGISTER_CLASS(w_about, Window);

using maintenance::make;

// Builds the controls and attaches the scripts. Texts that depend on the session, the version and
// the licensed name, are filled in by openScript when the window opens.
w_about::w_about(rt::Object *parent) : rt::Window(parent)
{
    maintenance::responseWindow(this, QStringLiteral("w_about"), QString(), false, 1600, 860);
    setTitleBar(false);
    setIcon(QString());

    st_title = make<rt::StaticText>(this, "st_title", 18, 12, 160, 56);
    st_title->setText(QStringLiteral("关于"));
    uo_1 = rt::create<uo_bar>(this, QStringLiteral("uo_1"));
    uo_1->place(180, 8, 1300, 64);
    // The label takes the bar's colour so that both look like one title strip, which is why uo_1
    // has to be created first.
    st_title->setBackColor(uo_1->backColor());
    cb_close = make<rt::CommandButton>(this, "cb_close", 1500, 10, 80, 60);
    cb_close->setText(QStringLiteral("X"));
    cb_close->setCancel(true);
    cb_close->setTabOrder(20);
    st_1 = rt::create<rt::StaticText>(this, QStringLiteral("st_1"));
    st_1->place(0, 80, 1600, 200);
    st_1->setBackColor(maintenance::kWhite);
    p_1 = rt::create<rt::Picture>(this, QStringLiteral("p_1"));
    p_1->place(80, 124, 146, 128);
    p_1->setOriginalSize(true);
    p_1->setPictureName(QStringLiteral("pim.bmp"));
    st_2 = make<rt::StaticText>(this, "st_2", 300, 148, 1200, 64);
    st_2->setText(QStringLiteral("Solvane系统"));
    st_2->setFont(QStringLiteral("宋体"), -12, 700);
    st_2->setBackColor(maintenance::kWhite);
    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(0, 280, 1600, 12);
    st_6 = make<rt::StaticText>(this, "st_6", 300, 350, 1200, 56);
    st_6->setText(QStringLiteral("本软件使用权属于："));
    st_7 = make<rt::StaticText>(this, "st_7", 300, 430, 1200, 56);
    // The low byte is red, as kRed = 255 shows, so 16711680 = 255 * 65536 is pure blue.
    st_7->setTextColor(16711680);
    uo_4 = rt::create<uo_hline>(this, QStringLiteral("uo_4"));
    uo_4->place(300, 520, 1300, 12);
    uo_3 = rt::create<uo_hline>(this, QStringLiteral("uo_3"));
    uo_3->place(300, 640, 1300, 12);
    cb_yes = make<rt::CommandButton>(this, "cb_yes", 1180, 700, 360, 100);
    cb_yes->setText(QStringLiteral("确定"));
    cb_yes->setDefault(true);
    cb_yes->setTabOrder(10);
    // Both lie inside the white band of st_1, which spans 80 to 280 from the top, and must be
    // drawn above it.
    for (rt::DragObject *c : std::initializer_list<rt::DragObject *>{p_1, st_2})
        c->bringToTop();

    on(QStringLiteral("open"), [this] { openScript(); });
    on(QStringLiteral("close"), [this] {
        delete inv_easymove;
        // Cleared so that a mouse event arriving after the close finds no mover, as the handlers
        // below test for null.
        inv_easymove = nullptr;
    });
    // Pressing on the bare window moves it; releasing gives the mouse back.
    on(QStringLiteral("mousedown"), [this] {
        if (inv_easymove)
            inv_easymove->of_easymove(rt::handle(this));
    });
    on(QStringLiteral("mouseup"), [this] {
        if (inv_easymove)
            inv_easymove->of_easymove(1);
    });
    // The label and the bar cover the top of the window and receive the mouse themselves. They
    // pass press and release on, so the window can be dragged by its title strip too.
    for (rt::Object *o : std::initializer_list<rt::Object *>{st_title, uo_1}) {
        o->on(QStringLiteral("mousedown"), [this] { triggerEvent(QStringLiteral("mousedown")); });
        o->on(QStringLiteral("mouseup"), [this] { triggerEvent(QStringLiteral("mouseup")); });
    }
    cb_yes->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
    cb_close->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

// Meant to run once per window: the version is appended to the text already in st_2, and a new
// mover is allocated. The check for uo_fun comes first, so when it throws nothing has been changed
// or allocated.
void w_about::openScript()
{
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(this);
    inv_easymove = new n_cst_easymove;
    st_2->setText(st_2->text() + QLatin1Char(' ') + gs_ver);
    st_7->setText(gs_xxmc);
}
