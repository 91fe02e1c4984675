// w_setup_kskm: the names of the examination subjects.
#include "division/w_setup_kskm.h"

#include "division/division_common.h"
#include "runtime/core/registry.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "session/session.h"

// Lays out a window with a hint band, an editable list and confirm and cancel buttons, and wires
// them up. The constructor only builds and connects; the list is set up when the open event runs
// openScript. What the two buttons do comes from connectListButtons.
RT_REGISTER_CLASS(w_setup_kskm, Window);

w_setup_kskm::w_setup_kskm(rt::Object *parent) : rt::Window(parent)
{
    using namespace division;
    constexpr long kWhite = 16777215;
    responseWindow(this, QStringLiteral("w_setup_kskm"), QStringLiteral("科目设置"), true, 1989, 1104);
    setIcon(QString());

    st_2 = hintText(this, "st_2", QStringLiteral("将改回默认值。"), 55, 156, 1920, 48, kWhite);
    dw_1 = setupList(this, "dw_setup_kskm", 421, 280, 1134, 464);
    dw_1->setLiveScroll(true);
    st_4 = hintText(this, "st_4", QStringLiteral("输入升学考试科目的名称，只要将“<自定义>”改成科目名称即可，否则"), 169, 92, 2153, 48, kWhite);
    st_3 = hintText(this, "st_3", QStringLiteral("提示："), 41, 24, 201, 48, kWhite, 700);
    pb_cancel = listCancelButton(this);
    pb_ok = listOkButton(this);
    uo_2 = hline(this, "uo_2", 0, 800, 1993, 12);
    // Created after the hints and reaching down to y 220, the band would cover them (st_2 ends at
    // 156 + 48 = 204), hence the bringToTop calls below.
    st_1 = hintText(this, "st_1", QString(), 0, 0, 1989, 220, kWhite);
    uo_1 = hline(this, "uo_1", 0, 220, 1989, 12);

    // The hint lies on the white band.
    st_2->bringToTop();
    st_3->bringToTop();
    st_4->bringToTop();

    on(QStringLiteral("open"), [this] { openScript(); });
    connectListButtons(this, dw_1, pb_ok, pb_cancel);
}

void w_setup_kskm::openScript()
{
    division::openList(this, dw_1, pb_ok);
    dw_1->setColumn(QStringLiteral("zwm"));
}
