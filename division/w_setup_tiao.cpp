// w_setup_tiao: the names of the division conditions.
#include "division/w_setup_tiao.h"

#include "controls/uo_hline.h"
#include "division/division_common.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/dw/datawindowcontrol.h"
#include "shell/globals.h"
#include "shell/uo_function.h"

RT_REGISTER_CLASS(w_setup_tiao, Window);

namespace {

constexpr long kWindowText = 33554432;
constexpr long kYellow = 65535;

rt::StaticText *text(rt::Object *parent, const char *name, const QString &t, int x, int y, int w, int h, int weight = 400)
{
    auto *c = rt::create<rt::StaticText>(parent, QString::fromLatin1(name));
    c->place(x, y, w, h);
    c->setText(t);
    c->setFont(QStringLiteral("宋体"), -9, weight);
    c->setTextColor(kWindowText);
    c->setBackColor(kYellow);
    return c;
}

rt::PictureButton *button(rt::Object *parent, const char *name, const QString &t, int x, int tab)
{
    auto *b = rt::create<rt::PictureButton>(parent, QString::fromLatin1(name));
    b->place(x, 860, 370, 100);
    b->setText(t);
    b->setFont(QStringLiteral("宋体"), -9, 400);
    b->setTextColor(kWindowText);
    b->setTabOrder(tab);
    return b;
}

} // namespace

w_setup_tiao::w_setup_tiao(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_setup_tiao"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("分班条件"));
    setControlMenu(true);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setBackColor(67108864);
    resize(1989, 1104);

    st_1 = text(this, "st_1", QString(), 0, 0, 1989, 220);
    st_3 = text(this, "st_3", QStringLiteral("提示："), 41, 24, 201, 48, 700);
    st_4 = text(this, "st_4", QStringLiteral("本系统除性别、总分外还可另设五个条件，请输入条件名，如：城乡、本"), 169, 92, 1800, 48);
    st_2 = text(this, "st_2", QStringLiteral("市户口、特长等。只要将“<自定义>”改成您要设置的名，否则将改回默认值。"), 55, 156, 1920, 48);
    uo_1 = rt::create<uo_hline>(this, QStringLiteral("uo_1"));
    uo_1->place(0, 220, 1989, 12);

    dw_1 = new rt::DataWindowControl(this);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->setDataObject(QStringLiteral("dw_setup_tiao"));
    dw_1->place(421, 280, 1134, 464);
    dw_1->setVScrollBar(true);
    dw_1->setTabOrder(10);

    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(0, 800, 1993, 12);
    pb_ok = button(this, "pb_ok", QStringLiteral("确定(&O)"), 1120, 20);
    pb_ok->setDefault(true);
    pb_cancel = button(this, "pb_cancel", QStringLiteral("取消(&C)"), 1531, 30);
    pb_cancel->setCancel(true);
    pb_cancel->setToolTip(QStringLiteral("关闭当前窗口"));

    on(QStringLiteral("open"), [this] { openScript(); });
    pb_ok->on(QStringLiteral("clicked"), [this] { division::confirmList(this, dw_1); });
    pb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

void w_setup_tiao::openScript()
{
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(this);
    // Other roles look only. The list is read-only before it gets a current
    // cell, so that no editor opens on it.
    if (!division::maySave()) {
        dw_1->object(QStringLiteral("DataWindow.ReadOnly")) = true;
        pb_ok->setVisible(false);
    }
    dw_1->setTransObject(&sqlca);
    dw_1->retrieve();
    dw_1->setColumn(QStringLiteral("tjm"));
}
