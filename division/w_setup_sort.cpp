// w_setup_sort: the division's sort keys.
#include "division/w_setup_sort.h"

#include "division/division_common.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/expr/expression.h"
#include "session/session.h"

// Shows the stored sort keys in an editable list and completes it on opening with keys for names
// that have none. openScript loads the list first, then passes each name to appendKey, which
// searches the rows present, so the order of these steps decides what counts as missing. Appended
// rows exist only in the list until the confirm button saves them.
RT_REGISTER_CLASS(w_setup_sort, Window);

w_setup_sort::w_setup_sort(rt::Object *parent) : rt::Window(parent)
{
    using namespace division;
    constexpr long kWhite = 16777215;
    responseWindow(this, QStringLiteral("w_setup_sort"), QStringLiteral("先后顺序"), true, 1989, 1104);
    setIcon(QString());

    dw_1 = setupList(this, "dw_setup_sort", 544, 280, 901, 464);
    dw_1->setLiveScroll(true);
    st_4 = hintText(this, "st_4", QStringLiteral("设置好分班条件的先后顺序及排序。"), 169, 92, 2153, 48, kWhite);
    st_3 = hintText(this, "st_3", QStringLiteral("提示："), 41, 24, 201, 48, kWhite, 700);
    pb_cancel = listCancelButton(this);
    pb_ok = listOkButton(this);
    uo_2 = hline(this, "uo_2", 0, 800, 1993, 12);
    st_1 = hintText(this, "st_1", QString(), 0, 0, 1989, 220, kWhite);
    uo_1 = hline(this, "uo_1", 0, 220, 1989, 12);

    // The hint lies on the white band.
    st_3->bringToTop();
    st_4->bringToTop();

    on(QStringLiteral("open"), [this] { openScript(); });
    connectListButtons(this, dw_1, pb_ok, pb_cancel);
}

void w_setup_sort::appendKey(const QString &column, const QString &name)
{
    // Quoted, so a name that itself holds quotes, such as O'Neil "A", still makes a valid search
    // expression.
    const long found = dw_1->find(QStringLiteral("zwm=") + rt::dw::quoteString(name), 1, dw_1->rowCount());
    if (found > 0)
        return;
    const long row = dw_1->insertRow(0);
    // The count already includes the new row: after rows numbered 1, 2 and 5 the fourth row gets
    // 4.
    dw_1->setItem(row, "xh", dw_1->rowCount());
    dw_1->setItem(row, "ywm", column);
    dw_1->setItem(row, "zwm", name);
}

void w_setup_sort::openScript()
{
    division::openList(this, dw_1, pb_ok);

    // The named subjects (names trimmed), then the named conditions (names
    // as stored), each with the column of its place among the named ones.
    const QStringList subjects = division::namedSubjects();
    for (int i = 1; i <= subjects.size(); ++i)
        appendKey(QStringLiteral("cj") + QString::number(i), rt::trim(subjects[i - 1]));
    // Conditions come after subjects, so a condition named like a subject finds that row and gets
    // none of its own.
    const QStringList conditions = division::namedConditions();
    for (int i = 1; i <= conditions.size(); ++i)
        appendKey(QStringLiteral("tj") + QString::number(i), conditions[i - 1]);
}
