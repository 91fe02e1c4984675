// w_preview: paging, the tool strip's controls, the file menu and the
// right click on a text of the copy.
#include "preview/m_preview.h"
#include "preview/w_preview.h"

#include "controls/uo_picture.h"
#include "runtime/core/convert.h"
#include "runtime/core/strings.h"
#include "runtime/dw/datawindowcontrol.h"
#include "viewtools/w_text.h"

#include <algorithm>
#include <memory>

// ---- pages -----------------------------------------------------------------------------
// The commands go a page at a time, as their pictures and menu items say.

void w_preview::ue_first()
{
    dw_1->scrollToRow(1);
    triggerEvent(QStringLiteral("ue_set_page"));
}

void w_preview::ue_prior()
{
    dw_1->scrollPriorPage();
    triggerEvent(QStringLiteral("ue_set_page"));
}

void w_preview::ue_next()
{
    dw_1->scrollNextPage();
    triggerEvent(QStringLiteral("ue_set_page"));
}

void w_preview::ue_last()
{
    dw_1->scrollToRow(dw_1->rowCount());
    triggerEvent(QStringLiteral("ue_set_page"));
}

void w_preview::ue_set_page()
{
    ii_pagecount = rt::toInteger(dw_1->describe(QStringLiteral("Evaluate('pagecount()',1)")));
}

// ---- file menu ---------------------------------------------------------------------------

void w_preview::p_files_clicked()
{
    // A new menu for each click, freed once its popup has closed.
    auto menu = std::make_unique<m_preview>();
    m_preview *latest = m_preview::latest();
    latest->m_file->m_sep4->setVisible(true);
    latest->m_file->m_close->setVisible(true);
    menu->setParentWindow(this);
    menu->m_file->popMenu(x() + p_files->x(), y() + p_files->height() + 24);
}

// ---- font scale and preview zoom -----------------------------------------------------------

void w_preview::em_1_modified()
{
    int ll_num = 100;
    if (!em_1->text().isEmpty())
        ll_num = rt::toInteger(em_1->text());
    if (ll_num < 50) {
        em_1->setText(QStringLiteral("50"));
        ll_num = 50;
    }
    if (dw_1->describe(QStringLiteral("DataWindow.Processing")) != QLatin1String("3"))
        dw_1->modify(QStringLiteral("DataWindow.Zoom = ") + QString::number(ll_num));
}

void w_preview::stepZoom(int step)
{
    if (em_1->text().isEmpty())
        em_1->setText(QStringLiteral("100"));
    // The field holds three digits.
    em_1->setText(QString::number(std::min(999, rt::toInteger(em_1->text()) + step)));
    em_1_modified();
}

void w_preview::ddlb_1_selectionchanged()
{
    const QString text = ddlb_1->text();
    const long li_pecent = rt::pos(text, QStringLiteral("%"));
    const QString ls_zoom = rt::mid(text, 1, li_pecent - 1);
    const int zoom = rt::toInteger(ls_zoom);
    if (zoom < 1)
        return;
    dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.Preview.Zoom"), QString::number(zoom));
}

// ---- right click ------------------------------------------------------------------------------

void w_preview::dw_1_rbuttondown(const QString &type, const QString &name)
{
    if (rt::lower(type) != QLatin1String("text"))
        return;
    w_text::editTextObject(dw_1, name);
}
