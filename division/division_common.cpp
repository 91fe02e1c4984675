#include "division/division_common.h"

#include "runtime/dw/datawindowcontrol.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/window.h"

#include "runtime/dw/datastore.h"
#include "runtime/dw/expr/expression.h"
#include "shell/globals.h"

namespace division {

namespace {

QStringList named(const char *dataObject, const char *column)
{
    const QString col = QString::fromLatin1(column);
    rt::DataStore ds;
    ds.setDataObject(QString::fromLatin1(dataObject));
    ds.setTransObject(&sqlca);
    ds.setFilter(col + QStringLiteral("<>'<自定义>'"));
    QStringList names;
    const long n = ds.retrieve();
    for (long i = 1; i <= n; ++i)
        names << ds.getItemString(i, col);
    return names;
}

} // namespace

QStringList namedSubjects() { return named("dw_setup_kskm", "zwm"); }
QStringList namedConditions() { return named("dw_setup_tiao", "tjm"); }

QString conditionColumn(const QString &conditionName)
{
    const int i = int(namedConditions().indexOf(conditionName)) + 1;
    return i >= 1 && i <= 5 ? QStringLiteral("tj") + QString::number(i) : QString();
}

QString textModify(const QString &object, const QString &text)
{
    return object + QStringLiteral(".Text='") + rt::dwQuote(text) + QStringLiteral("'");
}

QString boxTitle() { return gs_inc + QStringLiteral("软件"); }

bool maySave() { return gs_userstatus == QStringLiteral("超级用户"); }

void confirmList(rt::Window *w, rt::DataWindowControl *dw)
{
    const int accepted = dw->acceptText();
    const long changed = dw->modifiedCount();
    if (accepted != 1)
        return;
    if (changed < 1) {
        rt::closeWindow(w);
        return;
    }
    if (!maySave())
        return;
    // The list keeps its changes until the commit, so that a failed save
    // sends them all again.
    if (dw->update(true, false) == 1 && sqlca.commit() == 0) {
        dw->resetUpdate();
        rt::closeWindow(w);
        return;
    }
    sqlca.rollback();
    rt::messageBox(boxTitle(), QStringLiteral("数据更新失败!!!"));
}

} // namespace division
