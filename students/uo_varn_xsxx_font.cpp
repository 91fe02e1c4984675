// The font command: one font chosen in the font dialog goes either to the
// header texts of the visible columns (after a right click on a text) or to
// every visible column with its header text, with heights and widths from
// the font size and the columns laid side by side again.
#include "students/uo_varn_xsxx.h"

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
    QString ls_face;
    long ll_size = 0;
    bool lb_underline = false;
    bool lb_italic = false;
    bool lb_strikethrough = false;
    long ll_color = 0;
    long ll_weight = 0;
    uo_font font;

    auto describe = [this](const QString &s) { return dw_1->describe(s); };
    auto modify = [this](const QString &s) { dw_1->modify(s); };
    auto columnName = [&](long ii) { return describe(QStringLiteral("#%1.Name").arg(ii)); };
    auto visible = [&](const QString &ls_column) {
        const QString v = describe(ls_column + QStringLiteral(".Visible"));
        return v == QLatin1String("1") || rt::lower(v) == QLatin1String("yes");
    };
    auto headerCase = [&] { return rt::lower(describe(is_colname + QStringLiteral(".Type"))) == QLatin1String("text"); };
    auto readFont = [&](const QString &n) {
        ls_face = describe(n + QStringLiteral(".Font.Face"));
        ll_size = std::labs(rt::toLong(describe(n + QStringLiteral(".Font.Height"))));
        lb_underline = describe(n + QStringLiteral(".Font.Underline")) == QLatin1String("1");
        lb_italic = describe(n + QStringLiteral(".Font.Italic")) == QLatin1String("1");
        lb_strikethrough = describe(n + QStringLiteral(".Font.Strikethrough")) == QLatin1String("1");
        ll_color = rt::toLong(describe(n + QStringLiteral(".Color")));
        ll_weight = rt::toLong(describe(n + QStringLiteral(".Font.Weight")));
    };

    dw_1->setRedraw(false);
    const long ll_count = rt::toLong(describe(QStringLiteral("DataWindow.Column.Count")));

    // The dialog starts from the right-clicked text, else from the first
    // visible column.
    if (headerCase()) {
        readFont(is_colname);
    } else {
        for (long ii = 1; ii <= ll_count; ++ii) {
            const QString ls_column = columnName(ii);
            if (!visible(ls_column))
                continue;
            readFont(ls_column);
            break;
        }
    }

    font.hwndparent = rt::handle(parentWindow());
    font.facename = ls_face;
    font.height = ll_size;
    font.underline = lb_underline;
    font.italic = lb_italic;
    font.weight = ll_weight;
    font.strikeout = lb_strikethrough;
    font.rgbcolors = ll_color;

    if (font.fontdialog()) {
        const long h = std::labs(font.height);
        const QString face = rt::dwQuote(font.facename);
        auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        // Assignments 10 to 17 of a column's header text (18 in the grid case).
        auto styleHeader = [&](const QString &c, bool withWidth) {
            const QString t = c + QStringLiteral("_t");
            modify(t + QStringLiteral(".Font.Face='") + face + QLatin1Char('\''));
            modify(t + QStringLiteral(".Font.Height=") + QString::number(font.height));
            modify(t + QStringLiteral(".Font.UnderLine=") + flag(font.underline));
            modify(t + QStringLiteral(".Font.Italic=") + flag(font.italic));
            modify(t + QStringLiteral(".Font.Strikethrough=") + flag(font.strikeout));
            modify(t + QStringLiteral(".Color='%1'").arg(font.rgbcolors));
            modify(t + QStringLiteral(".Font.Weight='%1'").arg(font.weight));
            modify(t + QStringLiteral(".Height=%1").arg(6 * h));
            if (withWidth)
                modify(t + QStringLiteral(".Width=%1").arg(30 * h));
        };

        if (headerCase()) {
            for (long ii = 1; ii <= ll_count; ++ii) {
                const QString ls_column = columnName(ii);
                if (visible(ls_column))
                    styleHeader(ls_column, false);
            }
            dw_1->object(QStringLiteral("DataWindow.Header.Height")) = QString::number(6 * h);
        } else {
            for (long ii = 1; ii <= ll_count; ++ii) {
                const QString c = columnName(ii);
                if (!visible(c))
                    continue;
                modify(c + QStringLiteral(".Font.Face='") + face + QLatin1Char('\''));
                modify(c + QStringLiteral(".Font.Height=") + QString::number(font.height));
                modify(c + QStringLiteral(".Font.UnderLine=") + flag(font.underline));
                modify(c + QStringLiteral(".Font.Italic=") + flag(font.italic));
                modify(c + QStringLiteral(".Font.Strikethrough=") + flag(font.strikeout));
                modify(c + QStringLiteral(".Color='%1'").arg(font.rgbcolors));
                modify(c + QStringLiteral(".Font.Weight='%1'").arg(font.weight));
                modify(c + QStringLiteral(".Height=%1").arg(6 * h));
                modify(c + QStringLiteral(".Width=%1").arg(30 * h));
                styleHeader(c, true);
            }
            dw_1->object(QStringLiteral("DataWindow.Header.Height")) = QString::number(6 * h);
            dw_1->object(QStringLiteral("DataWindow.Detail.Height")) = QString::number(6 * h);
            // Column 1 keeps its place; every further column, hidden ones
            // too, starts 10 units after the end of the one before.
            long ll_xx = rt::toLong(describe(QStringLiteral("#1.X"))) + rt::toLong(describe(QStringLiteral("#1.Width"))) + 10;
            for (long ii = 2; ii <= ll_count; ++ii) {
                const QString ls_column = columnName(ii);
                modify(ls_column + QStringLiteral(".X = %1").arg(ll_xx));
                ll_xx = rt::toLong(describe(ls_column + QStringLiteral(".X"))) + rt::toLong(describe(ls_column + QStringLiteral(".Width"))) + 10;
            }
        }
    }
    dw_1->setRedraw(true);
}
