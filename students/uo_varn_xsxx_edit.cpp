// The student register's editing: add, insert and delete with the
// renumbering of bh, the row commands' pictures by role and current row,
// the Down and Insert keys, and the checks while a cell is typed (numbers,
// the assigned class, the live total score).
#include "students/uo_varn_xsxx.h"

#include "controls/uo_dwsort.h"
#include "controls/uo_picture.h"
#include "runtime/core/convert.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"

#include <cmath>

namespace {
QVariant rowArg(long row) { return QVariant::fromValue<qlonglong>(row); }
} // namespace

void uo_varn_xsxx::renumber()
{
    // bh numbers the rows 1..n in the order they stand. A row that already
    // holds its number keeps it untouched, so an unchanged row is not sent.
    for (long i = 1; i <= dw_1->rowCount(); ++i) {
        const QVariant ll_bh = dw_1->getItem(i, "bh");
        if (rt::isNull(ll_bh) || ll_bh.toLongLong() != i)
            dw_1->setItem(i, "bh", i);
    }
}

void uo_varn_xsxx::ue_add()
{
    if (!canChange())
        return;
    // The text still in a cell is stored as typed first, or refused (the
    // grid says why) and the command does nothing.
    if (dw_1->acceptText() != 1)
        return;
    const long ll_row = dw_1->insertRow(0);
    if (ll_row < 1)
        return;
    dw_1->setItem(ll_row, "bh", dw_1->rowCount());
    // The examination number follows the row above; an empty one stays empty.
    if (dw_1->rowCount() > 1 && ll_row > 1) {
        const QVariant ll_ksh = dw_1->getItem(ll_row - 1, "ksh");
        if (!rt::isNull(ll_ksh))
            dw_1->setItem(ll_row, "ksh", qlonglong(ll_ksh.toLongLong() + 1));
    }
    dw_1->scrollToRow(ll_row);
    setFirstColumn();
    dw_1->setFocus();
}

// A new student is typed from the first column of the tab order on.
void uo_varn_xsxx::setFirstColumn()
{
    long ll_best = 0, ll_col = 0;
    const long ll_count = rt::toLong(dw_1->describe(QStringLiteral("DataWindow.Column.Count")));
    for (long i = 1; i <= ll_count; ++i) {
        const QString ls_col = QStringLiteral("#%1").arg(i);
        const long ll_tab = rt::toLong(dw_1->describe(ls_col + QStringLiteral(".TabSequence")));
        if (ll_tab > 0 && dw_1->describe(ls_col + QStringLiteral(".Visible")) != QLatin1String("0") &&
            (ll_best == 0 || ll_tab < ll_best)) {
            ll_best = ll_tab;
            ll_col = i;
        }
    }
    if (ll_col > 0)
        dw_1->setColumn(int(ll_col));
}

void uo_varn_xsxx::ue_insert()
{
    if (!canChange())
        return;
    if (dw_1->acceptText() != 1)
        return;
    const long ll_row = dw_1->insertRow(dw_1->getRow());
    if (ll_row < 1)
        return;
    renumber();
    dw_1->scrollToRow(ll_row);
    setFirstColumn();
    dw_1->setFocus();
}

void uo_varn_xsxx::ue_delete()
{
    if (!canChange())
        return;
    if (dw_1->getRow() < 1)
        return;
    // A refused text stops the command before the rows are filtered: the
    // deletion works on the selected rows alone.
    if (dw_1->acceptText() != 1)
        return;
    if (rt::messageBox(boxTitle(), QStringLiteral("确定删除选定的学生吗???"), rt::Question, rt::YesNo, 1) != 1)
        return;
    dw_1->setRedraw(false);
    // The selected rows alone, deleted from the last to the first; then
    // every remaining row is shown again in the order of the sort in force.
    dw_1->setFilter(QStringLiteral("IsSelected()"));
    dw_1->filter();
    if (dw_1->rowCount() > 0)
        dw_1->deleteRows(1, dw_1->rowCount());
    dw_1->setFilter(QStringLiteral(""));
    dw_1->filter();
    dw_1->sort();
    dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{rowArg(dw_1->getRow())});
    dw_1->setFocus();
    dw_1->setRedraw(true);
}

rt::Transaction &uo_varn_xsxx::listTransaction()
{
    rt::Transaction *tr = dw_1->transObject();
    return tr ? *tr : sqlca;
}

void uo_varn_xsxx::dw_1_rowfocuschanged()
{
    const bool lb_super = canChange();
    if (!lb_super)
        enablePicture(p_add, false);
    const bool lb_row = dw_1->getRow() > 0;
    enablePicture(p_insert, lb_row && lb_super);
    enablePicture(p_delete, lb_row && lb_super);
}

void uo_varn_xsxx::dw_1_key()
{
    if (!canChange())
        return;
    if (rt::keyDown(rt::KeyDownArrow) && dw_1->getRow() == dw_1->rowCount())
        triggerEvent(QStringLiteral("ue_add"));
    else if (rt::keyDown(rt::KeyInsert))
        triggerEvent(QStringLiteral("ue_insert"));
}

void uo_varn_xsxx::dw_1_editchanged(const QString &dwoName, const QString &data)
{
    const QString ls_col = rt::lower(dwoName.trimmed());
    const long ll_row = dw_1->getRow();
    const bool lb_score = rt::left(ls_col, 2) == QLatin1String("cj");

    // The typed text is left as typed: while it is no number the item is
    // empty, and the grid refuses it when the edit is accepted (the text
    // stays for the user to correct).
    const QString &ls_data = data;
    if (ls_col == QLatin1String("ksh") || ls_col == QLatin1String("zcj") || ls_col == QLatin1String("zdbj") || lb_score) {
        if (!rt::isNumber(ls_data))
            dw_1->setItem(ll_row, ls_col, QVariant());
        if (ls_col == QLatin1String("zdbj") && rt::toDouble(ls_data) > double(gl_bjs)) {
            // Refused with its message: the text goes with the value, so
            // that no accept can take it in afterwards.
            rt::messageBox(boxTitle(), QStringLiteral("指定班级不能超过 ") + QString::number(gl_bjs));
            dw_1->setItem(ll_row, "zdbj", QVariant());
            dw_1->setText(QString());
        }
    }

    if (lb_score) {
        // The edited score from the text being typed, the others from the
        // row; an empty score or a text that is no number counts 0.
        double ld_total = 0;
        for (int i = 1; i <= 5; ++i) {
            const QString ls_name = QStringLiteral("cj%1").arg(i);
            double ld_cj = 0;
            if (ls_name == ls_col) {
                ld_cj = rt::isNumber(ls_data) ? rt::toDouble(ls_data) : 0;
            } else {
                ld_cj = dw_1->getItemNumber(ll_row, ls_name);
                if (std::isnan(ld_cj))
                    ld_cj = 0;
            }
            ld_total += ld_cj;
        }
        dw_1->setItem(ll_row, "zcj", rt::roundDecimal(ld_total, 2));
    }
}
