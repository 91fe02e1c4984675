// w_setup_tiao: the names of the division conditions.
#include "division/w_setup_tiao.h"

#include "division/division_common.h"
#include "runtime/core/registry.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "session/session.h"

// Builds a window for editing a list of names under a coloured hint band and leaves its loading to
// the open event. openScript first hands the list and the confirm button to division::openList and
// then makes the name column current; connectListButtons supplies what the two buttons do.
RT_REGISTER_CLASS(w_setup_tiao, Window);

w_setup_tiao::w_setup_tiao(rt::Object *parent) : rt::Window(parent)
{
    using namespace division;
    constexpr long kYellow = 65535;
    responseWindow(this, QStringLiteral("w_setup_tiao"), QStringLiteral("分班条件"), true, 1989, 1104);

    // Created before the texts that lie on it, so they need no bringToTop.
    st_1 = hintText(this, "st_1", QString(), 0, 0, 1989, 220, kYellow);
    st_3 = hintText(this, "st_3", QStringLiteral("提示："), 41, 24, 201, 48, kYellow, 700);
    st_4 = hintText(this, "st_4", QStringLiteral("本系统除性别、总分外还可另设五个条件，请输入条件名，如：城乡、本"), 169, 92, 1800, 48, kYellow);
    st_2 = hintText(this, "st_2", QStringLiteral("市户口、特长等。只要将“<自定义>”改成您要设置的名，否则将改回默认值。"), 55, 156, 1920, 48, kYellow);
    uo_1 = hline(this, "uo_1", 0, 220, 1989, 12);

    dw_1 = setupList(this, "dw_setup_tiao", 421, 280, 1134, 464);

    uo_2 = hline(this, "uo_2", 0, 800, 1993, 12);
    pb_ok = listOkButton(this);
    pb_cancel = listCancelButton(this);

    on(QStringLiteral("open"), [this] { openScript(); });
    connectListButtons(this, dw_1, pb_ok, pb_cancel);
}

void w_setup_tiao::openScript()
{
    division::openList(this, dw_1, pb_ok);
    dw_1->setColumn(QStringLiteral("tjm"));
}
