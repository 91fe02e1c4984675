// Custom field captions.
#include "listframe/gf_customfield.h"

#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/expr/expression.h"
#include "session/session.h"

#include <QObject>
#include <QVariant>

namespace {

// The initializer of this constant does the registering while the program's statics are set up,
// before any caller looks the name up. A first argument that is no DWBase becomes null in the
// qobject_cast and so ends in the null-object error of gf_customfield.
[[maybe_unused]] const bool registered = [] {
    rt::registerGlobalFunction(QStringLiteral("gf_customfield"), [](rt::Args &a) -> QVariant {
        gf_customfield(qobject_cast<rt::DWBase *>(a.value(0).value<QObject *>()), a.value(1).toBool());
        return QVariant();
    });
    return true;
}();

} // namespace

void gf_customfield(rt::DWBase *dw, bool lb_show)
{
    if (!dw)
        rt::throwNullObject(QStringLiteral("dw"));
    rt::DataStore ds_temp;
    ds_temp.setDataObject(QStringLiteral("dw_customfield_brow"));
    ds_temp.setTransObject(&sqlca);
    gf_customfield_apply(dw, lb_show, &ds_temp);
}

// Taking the store as a parameter lets a caller supply captions from another definition, as long
// as it has the columns fielden and fieldcn and takes one retrieval argument.
void gf_customfield_apply(rt::DWBase *dw, bool lb_show, rt::DWBase *ds_temp)
{
    if (!dw)
        rt::throwNullObject(QStringLiteral("dw"));
    if (!ds_temp)
        rt::throwNullObject(QStringLiteral("ds_temp"));

    // The filter is in force when the rows arrive: placeholder captions
    // never reach the loop.
    ds_temp->setFilter(QStringLiteral("fieldcn <> '<自定义>'"));
    ds_temp->retrieve(QStringLiteral("varn"));

    for (long ii = 1; ii <= ds_temp->rowCount(); ++ii) {
        // Trimming matters because the name is joined directly to "_t" and ".Visible". A numbered
        // name such as #2 would give #2_t, which is no header text, so the test below drops it.
        const QString ls_colen = ds_temp->getItemString(ii, QStringLiteral("fielden")).trimmed();
        const QString ls_colcn = ds_temp->getItemString(ii, QStringLiteral("fieldcn"));
        // A row that names no column of the list has nothing to caption.
        if (ls_colen.isEmpty() || ls_colen.startsWith(QLatin1Char('#')) || dw->columnIndex(ls_colen) < 1)
            continue;
        // For column b with caption X this yields b_t.Text = 'X' and a trailing blank. The blank
        // keeps the assignments appended below apart, so one modify call carries the whole row.
        QString ls_str = ls_colen + QStringLiteral("_t.Text = '") + rt::dwQuote(ls_colcn) + QStringLiteral("' ");
        if (lb_show) {
            ls_str = ls_str + ls_colen + QStringLiteral(".Visible = 1 ");
            ls_str = ls_str + ls_colen + QStringLiteral("_t.Visible = 1 ");
        }
        dw->modify(ls_str);
    }
}
