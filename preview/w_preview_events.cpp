// w_preview: paging, the tool strip's controls, the file menu and the
// right click on a text of the copy.
#include "preview/m_preview.h"
#include "preview/w_preview.h"

#include "controls/preview_bar.h"
#include "controls/uo_picture.h"
#include "runtime/core/convert.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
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
    ii_pagecount = int(rt::toLong(dw_1->describe(QStringLiteral("Evaluate('pagecount()',1)"))));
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
    controls::applyFontScale(em_1, dw_1);
}

void w_preview::stepZoom(int step)
{
    controls::stepFontScale(em_1, step);
    em_1_modified();
}

void w_preview::ddlb_1_selectionchanged()
{
    controls::applyPreviewZoom(ddlb_1->text(), dw_1);
}

// A zoom typed over the list is taken as a pick is.
void w_preview::ddlb_1_modified()
{
    controls::takeTypedZoom(ddlb_1, dw_1);
}

// ---- right click ------------------------------------------------------------------------------

void w_preview::dw_1_rbuttondown(const QString &type, const QString &name)
{
    if (rt::lower(type) != QLatin1String("text"))
        return;
    w_text::editTextObject(dw_1, name);
}
