#include "controls/preview_bar.h"

#include "runtime/core/convert.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/controls.h"

#include <algorithm>

namespace controls {

void applyFontScale(rt::EditMask *em_1, rt::DataWindowControl *dw)
{
    long ll_num = 100;
    if (!em_1->text().isEmpty())
        ll_num = rt::toLong(em_1->text());
    if (ll_num < 50) {
        em_1->setText(QStringLiteral("50"));
        ll_num = 50;
    }
    if (!dw)
        return;
    // A graph keeps its zoom.
    if (dw->describe(QStringLiteral("DataWindow.Processing")) == QLatin1String("3"))
        return;
    dw->modify(QStringLiteral("DataWindow.Zoom = ") + QString::number(ll_num));
}

void stepFontScale(rt::EditMask *em_1, int step)
{
    if (em_1->text().isEmpty())
        em_1->setText(QStringLiteral("100"));
    em_1->setText(QString::number(std::min(999L, rt::toLong(em_1->text()) + step)));
}

void applyPreviewZoom(const QString &pick, rt::DataWindowControl *dw)
{
    const long li_pecent = rt::pos(pick, QStringLiteral("%"));
    const int zoom = rt::toInteger(rt::left(pick, li_pecent - 1));
    if (zoom < 1)
        return;
    dw->setObjectProperty(QStringLiteral("DataWindow.Print.Preview.Zoom"), QString::number(zoom));
}

} // namespace controls
