// The font command: one font chosen in the font dialog goes either to the
// header texts of the visible columns (after a right click on a text) or to
// every visible column with its header text, with heights and widths from
// the font size and the columns laid side by side again.
#include "students/uo_varn_xsxx.h"

#include "controls/grid_font.h"
#include "controls/uo_dwsort.h"
#include "controls/uo_font.h"
#include "runtime/core/convert.h"
#include "runtime/core/strings.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/window.h"

#include <cstdlib>

void uo_varn_xsxx::ue_font()
{
    uo_font font;
    auto columnName = [&](long ii) { return dw_1->describe(QStringLiteral("#%1.Name").arg(ii)); };
    auto headerCase = [&] { return rt::lower(dw_1->describe(is_colname + QStringLiteral(".Type"))) == QLatin1String("text"); };

    dw_1->setRedraw(false);
    const long ll_count = rt::toLong(dw_1->describe(QStringLiteral("DataWindow.Column.Count")));

    // The dialog starts from the right-clicked text, else from the first
    // visible column.
    if (headerCase()) {
        controls::readGridFont(dw_1, is_colname, font);
    } else {
        for (long ii = 1; ii <= ll_count; ++ii) {
            const QString ls_column = columnName(ii);
            if (!controls::columnVisible(dw_1, ls_column))
                continue;
            controls::readGridFont(dw_1, ls_column, font);
            break;
        }
    }

    font.hwndparent = rt::handle(parentWindow());

    if (font.fontdialog()) {
        const long h = std::labs(font.height);
        if (headerCase()) {
            // The header texts of the visible columns alone, their widths kept.
            for (long ii = 1; ii <= ll_count; ++ii) {
                const QString ls_column = columnName(ii);
                if (controls::columnVisible(dw_1, ls_column))
                    controls::applyGridFont(dw_1, ls_column + QStringLiteral("_t"), font, false);
            }
            dw_1->object(QStringLiteral("DataWindow.Header.Height")) = QString::number(6 * h);
        } else {
            for (long ii = 1; ii <= ll_count; ++ii) {
                const QString c = columnName(ii);
                if (!controls::columnVisible(dw_1, c))
                    continue;
                controls::applyGridFont(dw_1, c, font, true);
                controls::applyGridFont(dw_1, c + QStringLiteral("_t"), font, true);
            }
            dw_1->object(QStringLiteral("DataWindow.Header.Height")) = QString::number(6 * h);
            dw_1->object(QStringLiteral("DataWindow.Detail.Height")) = QString::number(6 * h);
            controls::layColumnsSideBySide(dw_1);
        }
    }
    dw_1->setRedraw(true);
}
