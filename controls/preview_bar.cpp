#include "controls/preview_bar.h"

#include "runtime/core/convert.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/sys/files.h"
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

namespace {

// The zoom a text of the list stands for ("75%": 75), 0 for none.
int zoomOf(const QString &text)
{
    const long li_pecent = rt::pos(text, QStringLiteral("%"));
    return rt::toInteger(rt::left(text, li_pecent - 1));
}

} // namespace

void applyPreviewZoom(const QString &pick, rt::DataWindowControl *dw)
{
    const int zoom = zoomOf(pick);
    if (zoom < 1)
        return;
    dw->setObjectProperty(QStringLiteral("DataWindow.Print.Preview.Zoom"), QString::number(zoom));
}

void takeTypedZoom(rt::DropDownListBox *ddlb_1, rt::DataWindowControl *dw)
{
    if (!dw)
        return;
    if (zoomOf(ddlb_1->text()) >= 1) {
        applyPreviewZoom(ddlb_1->text(), dw);
        return;
    }
    rt::beep(1);
    ddlb_1->setText(dw->describe(QStringLiteral("DataWindow.Print.Preview.Zoom")) + QLatin1Char('%'));
}

} // namespace controls
