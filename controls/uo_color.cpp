#include "controls/uo_color.h"

#include "runtime/core/registry.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/choosers.h"
#include "runtime/ui/color.h"
#include "runtime/ui/dragobject.h"
#include "runtime/ui/menu.h"
#include "runtime/ui/window.h"

#include <QColorDialog>

#include <algorithm>

RT_REGISTER_CLASS(uo_color, NonVisual);

uo_color::uo_color(rt::Object *opener) : rt::Object(nullptr), m_opener(opener)
{
    setClassName(QStringLiteral("uo_color"));
    std::copy(std::begin(il_custominitcolors), std::end(il_custominitcolors), std::begin(ibl_customcolors));
}

rt::Window *uo_color::ownerWindow() const
{
    for (QObject *o = m_opener.data(); o; o = o->parent()) {
        if (auto *w = qobject_cast<rt::Window *>(o))
            return w;
        if (auto *m = qobject_cast<rt::MenuItem *>(o)) {
            if (rt::Window *w = m->parentWindow())
                return w;
        }
        if (auto *c = qobject_cast<rt::DragObject *>(o)) {
            if (rt::Window *w = c->parentWindow())
                return w;
        }
    }
    return rt::activeWindow();
}

bool uo_color::of_choosecolor(long &al_rgbresult)
{
    long ll_rgbresult = al_rgbresult;
    bool lb_ok = false;
    if (rt::test::active()) {
        // Tests answer the chooser through the runtime's hooks.
        lb_ok = rt::chooseColor(ll_rgbresult, ibl_customcolors);
    } else {
        rt::Window *lw_owner = ownerWindow();
        QWidget *owner = lw_owner ? lw_owner->widget() : nullptr;
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, rt::resolveColor(ibl_customcolors[i]));
        QColorDialog dlg(rt::resolveColor(ll_rgbresult), owner);
        dlg.setOption(QColorDialog::DontUseNativeDialog, true);
        dlg.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        if (dlg.exec() == QDialog::Accepted && dlg.selectedColor().isValid()) {
            ll_rgbresult = rt::colorToLong(dlg.selectedColor());
            lb_ok = true;
        }
    }
    al_rgbresult = ll_rgbresult;
    return lb_ok;
}
