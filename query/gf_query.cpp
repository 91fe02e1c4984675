// The query builder's entry.
#include "query/gf_query.h"

#include "listframe/gf_add_where.h"
#include "query/query_common.h"
#include "runtime/core/error.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/dw/dwbase.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/window.h"

#include <QObject>
#include <QVariant>

namespace {

void setSelect(rt::DWBase *dw, const QString &select)
{
    dw->modify(QStringLiteral("DataWindow.Table.Select=\"") + rt::dwQuote(select) + QLatin1Char('"'));
}

// Whether the database accepts a SELECT, without fetching its rows; the
// database's text of a refusal goes to error. A refused statement leaves
// the transaction as the refusal left it, so it is rolled back (the lists
// hold no pending changes while a query runs).
bool accepted(rt::DWBase *dw, const QString &select, QString &error)
{
    rt::Transaction *tr = dw->transObject();
    if (!tr)
        return true;
    rt::sql::Statement probe(*tr, QStringLiteral("SELECT * FROM (") + select + QStringLiteral(") varn_query WHERE 1 = 0"));
    if (probe.isPrepared() && probe.execute() != -1)
        return true;
    error = tr->SQLErrText;
    tr->rollback();
    return false;
}

void refused(const QString &error)
{
    rt::setPointer(QStringLiteral("Arrow!"));
    query::tell(QStringLiteral("查询条件错误!!!") + (error.isEmpty() ? QString() : QStringLiteral("\n错误信息：") + error));
}

[[maybe_unused]] const bool registered = [] {
    rt::registerGlobalFunction(QStringLiteral("gf_query"), [](rt::Args &a) -> QVariant {
        gf_query(qobject_cast<rt::DWBase *>(a.value(0).value<QObject *>()));
        return QVariant();
    });
    return true;
}();

} // namespace

void gf_query(rt::DWBase *dw)
{
    if (!dw)
        rt::throwNullObject(QStringLiteral("dw"));

    const QString ls_oldsql = dw->describe(QStringLiteral("DataWindow.Table.Select"));
    rt::openWithParm(QStringLiteral("w_query"), dw);
    const QString ls_return = rt::message().StringParm;
    if (ls_return == QLatin1String("cancel"))
        return;

    rt::setPointer(QStringLiteral("HourGlass!"));
    if (!ls_return.isEmpty()) {
        // The database sees the statement first; the list keeps its rows
        // and its SELECT when either refuses it.
        QString error;
        if (!accepted(dw, gf_add_where_select(ls_oldsql, ls_return), error) || gf_add_where(dw, ls_return) != 1) {
            refused(error);
            return;
        }
    }
    dw->triggerEvent(QStringLiteral("ue_retrieve"));
    setSelect(dw, ls_oldsql);
    rt::setPointer(QStringLiteral("Arrow!"));
    if (dw->rowCount() < 1)
        query::tell(QStringLiteral("没有找到符合条件的记录!!!"));
}
