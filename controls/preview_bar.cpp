#include "controls/preview_bar.h"

#include "runtime/core/convert.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/sys/files.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/messagebox.h"

#include <algorithm>

namespace controls {

void applyFontScale(rt::EditMask *em_1, rt::DataWindowControl *dw)
{
    long ll_num = 100;
    if (!em_1->text().isEmpty()) {
        // The scale typed is taken whole or refused whole: 85.5, 85。5 or
        // 1000 is never read as what is left of it, nor a minus (-3) as
        // the least scale.
        double ld_num = 0;
        if (!em_1->holdsNumber(&ld_num) || ld_num < 0 || ld_num > 999) {
            rt::messageBox(QStringLiteral("字体缩放"), QStringLiteral("字体缩放必须是50到999之间的整数!!!"), rt::Exclamation);
            const QString ls_zoom = dw ? dw->describe(QStringLiteral("DataWindow.Zoom")) : QString();
            em_1->setText(rt::isNumber(ls_zoom) ? ls_zoom : QStringLiteral("100"));
            return;
        }
        ll_num = long(ld_num);
    }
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

// The zoom a text of the list stands for ("75%", "１５０％": 75, 150), 0
// for none and for a zoom the view cannot paint; never a number wrapped.
int zoomOf(const QString &text)
{
    const QString ls_text = rt::numberText(text).replace(QChar(0xFF05), QLatin1Char('%'));
    const qsizetype li_percent = ls_text.indexOf(QLatin1Char('%'));
    if (li_percent < 0)
        return 0;
    // The percentage whole: a fraction (85.5%) is no zoom of the list,
    // never read as 86.
    double ld_zoom = 0;
    if (!rt::isTypedNumber(ls_text.left(li_percent), 0, &ld_zoom))
        return 0;
    return ld_zoom >= 1 && ld_zoom <= rt::DataWindowControl::MaxZoom ? int(ld_zoom) : 0;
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
    // The list shows the zoom in force, taken or kept.
    const int zoom = zoomOf(ddlb_1->text());
    if (zoom >= 1)
        applyPreviewZoom(ddlb_1->text(), dw);
    else
        rt::beep(1);
    ddlb_1->setText(dw->describe(QStringLiteral("DataWindow.Print.Preview.Zoom")) + QLatin1Char('%'));
}

} // namespace controls
