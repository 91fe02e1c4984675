// Applying a column display plan.
#include "listframe/gf_showcolumn.h"

#include "runtime/core/convert.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "session/session.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

namespace {

[[maybe_unused]] const bool registered = [] {
    rt::registerGlobalFunction(QStringLiteral("gf_showcolumn"), [](rt::Args &a) -> QVariant {
        gf_showcolumn(qobject_cast<rt::DWBase *>(a.value(0).value<QObject *>()));
        return QVariant();
    });
    return true;
}();

// Redraw is a matter of the visual control only. For a DWBase that is no DataWindowControl, such
// as a data store, the cast gives null and the call does nothing.
void setRedraw(rt::DWBase *dw, bool on)
{
    if (auto *c = qobject_cast<rt::DataWindowControl *>(dw))
        c->setRedraw(on);
}

} // namespace

void gf_showcolumn(rt::DWBase *dw)
{
    if (!dw)
        rt::throwNullObject(QStringLiteral("dw"));

    const long ll_col = rt::toLong(dw->describe(QStringLiteral("DataWindow.Column.Count")));

    rt::DataStore ds_plan;
    ds_plan.setDataObject(QStringLiteral("dw_show_column_update"));
    ds_plan.setTransObject(&sqlca);
    // The plan is looked up by the name of the list's DataWindow object, so dw must have its data
    // object set before the call.
    ds_plan.retrieve(dw->dataObject());
    if (ds_plan.rowCount() <= 0)
        return;

    // setSort only stores the order; sort() applies it to the rows already retrieved.
    ds_plan.setSort(QStringLiteral("xh A"));
    ds_plan.sort();

    // Describing #1.name, #2.name and so on turns column numbers into the names that the modify
    // calls below are built from.
    QStringList columns;
    for (long ii = 1; ii <= ll_col; ++ii)
        columns << dw->describe(QStringLiteral("#") + QString::number(ii) + QStringLiteral(".name"));

    // The plan's rows that name a column of the list, in xh order.
    QStringList shown;
    // Names are compared without regard to case but kept as the plan spells them, so a row NAME
    // leads to NAME.Visible=yes. A name planned twice is merely shown twice.
    for (long ii = 1; ii <= ds_plan.rowCount(); ++ii) {
        const QString ls_name = ds_plan.getItemString(ii, QStringLiteral("fielden")).trimmed();
        if (!ls_name.isEmpty() && columns.contains(ls_name, Qt::CaseInsensitive))
            shown << ls_name;
    }
    // Leaving here, before anything is hidden, keeps such a plan from blanking the whole list.
    if (shown.isEmpty())
        return;

    setRedraw(dw, false);
    // Hiding must come before showing: the planned columns are among those hidden here, and the
    // reverse order would leave them hidden.
    for (const QString &ls_name : std::as_const(columns)) {
        dw->modify(ls_name + QStringLiteral(".Visible=no"));
        dw->modify(ls_name + QStringLiteral("_t.Visible=no"));
    }
    for (const QString &ls_name : std::as_const(shown)) {
        dw->modify(ls_name + QStringLiteral(".Visible=yes"));
        dw->modify(ls_name + QStringLiteral("_t.Visible=yes"));
    }
    setRedraw(dw, true);
}
