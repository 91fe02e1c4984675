// The quick column filter: the value list dw_list opens under the header of
// the right-clicked column with every distinct value the column has in the
// table (and, for text columns, "[全部]", "[空值]" and "[高级]"); a click on
// an entry filters the grid to it.
#include "students/uo_varn_xsxx.h"

#include "controls/uo_dwsort.h"
#include "runtime/core/convert.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"

#include <cmath>

namespace {
const QString kAll = QStringLiteral("[全部]");
const QString kNull = QStringLiteral("[空值]");
const QString kAdvanced = QStringLiteral("[高级]");
} // namespace

QString uo_varn_xsxx::filterColumn() const
{
    if (rt::lower(rt::right(is_colname, 2)) == QLatin1String("_t"))
        return rt::left(is_colname, rt::len(is_colname) - 2);
    return is_colname;
}

QString uo_varn_xsxx::typeClass(const QString &ls_col)
{
    const QString ls_type = rt::left(rt::lower(dw_1->describe(ls_col + QStringLiteral(".ColType"))), 3);
    static const QStringList numeric{QStringLiteral("lon"), QStringLiteral("ulo"), QStringLiteral("dec"),
                                     QStringLiteral("int"), QStringLiteral("num"), QStringLiteral("rea")};
    if (numeric.contains(ls_type))
        return QStringLiteral("numeric");
    if (ls_type == QLatin1String("cha"))
        return QStringLiteral("text");
    return QString();
}

void uo_varn_xsxx::ue_filter()
{
    // Without a right click on a column (or on its header) there is no
    // column to filter.
    if (is_colname.isEmpty() || is_colname == QLatin1String("datawindow")) {
        rt::messageBox(boxTitle(), QStringLiteral("请选择要筛选的列!!!"));
        return;
    }
    QString ls_table = dw_1->describe(QStringLiteral("#1.DBName"));
    const long ll_dot = rt::pos(ls_table, QStringLiteral("."));
    if (ll_dot > 0)
        ls_table = rt::left(ls_table, ll_dot - 1);
    const QString ls_col = filterColumn();
    const QString ls_head = ls_col + QStringLiteral("_t");

    // Directly under the header as it is shown now. The grid shows a header
    // over its column: the column's X is the one the font command keeps
    // up to date when it lays the columns side by side again.
    const long ll_x = rt::toLong(dw_1->describe(ls_col + QStringLiteral(".X")))
                      - rt::toLong(dw_1->describe(QStringLiteral("DataWindow.HorizontalScrollPosition"))) + 8;
    const long ll_y = rt::toLong(dw_1->describe(ls_head + QStringLiteral(".Y")))
                      + rt::toLong(dw_1->describe(ls_head + QStringLiteral(".Height"))) + 16;
    long ll_w = rt::toLong(dw_1->describe(ls_head + QStringLiteral(".Width")));
    if (ll_w < 200)
        ll_w = 250;
    dw_list->move(int(ll_x) + dw_1->x(), int(ll_y) + dw_1->y());
    dw_list->resize(int(ll_w), dw_list->height());
    dw_list->show();

    const QString ls_class = typeClass(ls_col);
    if (ls_class == QLatin1String("numeric"))
        dw_list->setDataObject(QStringLiteral("dw_none_record_int"));
    else if (ls_class == QLatin1String("text"))
        dw_list->setDataObject(QStringLiteral("dw_none_record"));
    else
        dw_list->setDataObject(QString());

    // The values are shown in the column's own font and at the grid's zoom.
    const QString ls_item = ls_class == QLatin1String("numeric") ? QStringLiteral("pbv_cntr") : QStringLiteral("pbv_name");
    dw_list->modify(ls_item + QStringLiteral(".Font.Face='") + rt::dwQuote(dw_1->describe(ls_col + QStringLiteral(".Font.Face")))
                    + QLatin1Char('\''));
    for (const char *p : {".Font.Height", ".Font.Weight", ".Font.Italic", ".Font.Charset"}) {
        const QString v = dw_1->describe(ls_col + QString::fromLatin1(p));
        if (v != QLatin1String("!") && v != QLatin1String("?") && !v.isEmpty())
            dw_list->modify(ls_item + QString::fromLatin1(p) + QLatin1Char('=') + v);
    }
    dw_list->modify(QStringLiteral("DataWindow.Zoom=") + dw_1->describe(QStringLiteral("DataWindow.Zoom")));

    // Every value the table holds, whatever the grid shows now.
    const QString ls_sql = QStringLiteral("SELECT DISTINCT ") + ls_table + QLatin1Char('.') + ls_col + QStringLiteral(" FROM ") + ls_table;
    dw_list->setTransObject(&sqlca);
    dw_list->modify(QStringLiteral("DataWindow.ReadOnly=yes"));
    dw_list->setSQLSelect(ls_sql);
    dw_list->retrieve();

    // The three commands head a text column's list; they are told from a
    // stored value with the same text by their rows, not by their text.
    m_filterCommands.clear();
    if (ls_class == QLatin1String("text")) {
        const QString commands[] = {kAll, kNull, kAdvanced};
        for (int i = 0; i < 3; ++i) {
            dw_list->insertRow(i + 1);
            dw_list->setItem(i + 1, "pbv_name", commands[i]);
            m_filterCommands.insert(dw_list->getRowIdFromRow(i + 1), commands[i]);
        }
    }
    dw_list->setFocus();
}

void uo_varn_xsxx::dw_list_clicked(long row)
{
    // A click beside the entries chooses nothing; the list stays open.
    if (row < 1 || row > dw_list->rowCount())
        return;
    const QString ls_col = filterColumn();
    const QString ls_class = typeClass(ls_col);

    QVariant ls_filter;   // null: the runtime asks for the expression
    if (ls_class == QLatin1String("numeric")) {
        const double ld_value = dw_list->getItemNumber(row, "pbv_cntr");
        if (std::isnan(ld_value))
            ls_filter = QStringLiteral("IsNull(%1)").arg(ls_col);
        else
            ls_filter = ls_col + QStringLiteral(" = ") + rt::toString(ld_value);
    } else {
        // The value exactly as stored: " A" and "A" are two values.
        const QString ls_value = dw_list->getItemString(row, "pbv_name");
        const QString ls_command = m_filterCommands.value(dw_list->getRowIdFromRow(row));
        const QString ls_empty = QStringLiteral("IsNull(%1) or %1 = ''").arg(ls_col);
        if (ls_command == kAll)
            ls_filter = QStringLiteral("");
        else if (ls_command == kNull)
            ls_filter = ls_empty;
        else if (ls_command == kAdvanced)
            ls_filter = QVariant();
        else if (ls_value.isNull())
            ls_filter = QStringLiteral("IsNull(%1)").arg(ls_col);
        else
            ls_filter = ls_col + QStringLiteral(" = ") + rt::dw::quoteString(ls_value);
    }
    // A text still in a cell is taken first, or refused (the grid says why)
    // and the rows stay as they are.
    if (dw_1->acceptText() != 1) {
        dw_list->hide();
        return;
    }
    dw_1->setFilter(ls_filter);
    dw_1->filter();
    dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw_1->getRow())});
    dw_list->hide();
}

void uo_varn_xsxx::dw_list_ue_mousemove()
{
    // GetObjectAtPointer answers the column name (8 characters), a tab and
    // the row under the pointer.
    // The entry under the pointer becomes current; the list itself does not
    // move under the pointer, so a click lands on the entry that was shown.
    const long ll_row = rt::toLong(rt::mid(dw_list->getObjectAtPointer(), 9));
    if (ll_row > 0 && ll_row != dw_list->getRow())
        dw_list->setRow(ll_row);
}

void uo_varn_xsxx::dw_list_rowfocuschanged()
{
    const long ll_row = dw_list->getRow();
    if (ll_row >= 1) {
        dw_list->selectRow(0, false);
        dw_list->selectRow(ll_row, true);
    }
}
