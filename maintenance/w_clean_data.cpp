// w_clean_data: emptying data tables.
#include "maintenance/w_clean_data.h"

#include "controls/uo_hline.h"
#include "maintenance/maintenance_common.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "session/uo_function.h"
#include "runtime/sql/failuretext.h"

#include <QSqlDatabase>

RT_REGISTER_CLASS(w_clean_data, Window);

using maintenance::make;

namespace {
const QString kWhat = QStringLiteral("清除数据");
// Clearing this table is refused in checkedTable, even if it is ticked.
const QString kCatalog = QStringLiteral("pbcattbl");

// The tick is stored as "N" in pbd_fitl; "n" counts as well, and any other value, empty included,
// means not ticked. The window uses the column as a mark in the buffer only and never sends an
// update for dw_1.
bool ticked(const QString &flag) { return flag.toUpper() == QLatin1String("N"); }

// A clearing that failed because the connection to the server was lost, or
// because an earlier COMMIT whose answer was lost is still to be learnt:
// what is stored, said of the clearing (the connection's own words speak of
// a save). `atCommit`: the failure came at the COMMIT, not at a DELETE.
QString lostText(rt::Transaction::Failure failure, bool atCommit)
{
    using F = rt::Transaction::Failure;
    // An empty result tells clean() that no connection was lost and that the ordinary error text
    // applies.
    switch (failure) {
    case F::NothingStored:
        return QStringLiteral("与数据库服务器的连接断开了，数据库已经撤销了这次清除，全部数据没有清除。"
                              "请检查网络和数据库服务器后再清除一次。");
    case F::NotKnown:
        // The same failure means two things. At the COMMIT the fate of this clearing is open; at a
        // DELETE it is an earlier COMMIT that is in doubt, and this clearing has certainly not
        // been stored.
        if (atCommit)
            return QStringLiteral("提交请求发出后，与数据库服务器的连接断开了，不能确定数据是否已经清除。"
                                  "请先查看数据是否已经清除，再决定是否再清除一次。");
        return QStringLiteral("上一次提交时与数据库服务器的连接断开了，还不能确定那次的修改是否已经写入数据库，"
                              "查明之前不能清除数据，这次全部数据没有清除。请检查网络和数据库服务器后再清除一次。");
    case F::EarlierStored:
        return QStringLiteral("上一次提交时与数据库服务器的连接断开了，现在已经向数据库查明，那次的修改已经写入数据库；"
                              "这次全部数据没有清除。请查看数据后再决定是否再清除一次。");
    case F::None:
        break;
    }
    return {};
}
} // namespace

w_clean_data::w_clean_data(rt::Object *parent) : rt::Window(parent)
{
    maintenance::responseWindow(this, QStringLiteral("w_clean_data"), QStringLiteral("清除数据"), true, 1500, 1300);
    setIcon(QString());

    cb_2 = make<rt::CommandButton>(this, "cb_2", 1120, 460, 320, 92);
    cb_2->setText(QStringLiteral("反选(&R)"));
    cb_2->setTabOrder(30);
    cb_1 = make<rt::CommandButton>(this, "cb_1", 1120, 340, 320, 92);
    cb_1->setText(QStringLiteral("全选(&A)"));
    cb_1->setTabOrder(20);
    cb_cancel = make<rt::CommandButton>(this, "cb_cancel", 1120, 1080, 320, 92);
    cb_cancel->setText(QStringLiteral("取消(&C)"));
    cb_cancel->setCancel(true);
    cb_cancel->setTabOrder(50);
    cb_clean = make<rt::CommandButton>(this, "cb_clean", 760, 1080, 320, 92);
    cb_clean->setText(QStringLiteral("清除(&D)"));
    cb_clean->setTabOrder(40);
    dw_1 = rt::create<rt::DataWindowControl>(this, QStringLiteral("dw_1"));
    dw_1->place(60, 340, 1019, 640);
    dw_1->setHScrollBar(false);
    dw_1->setVScrollBar(true);
    dw_1->setLiveScroll(true);
    dw_1->setBorder(true);
    dw_1->setTabOrder(10);
    dw_1->setDataObject(QStringLiteral("dw_clean_data"));
    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(0, 1030, 1500, 12);
    uo_1 = rt::create<uo_hline>(this, QStringLiteral("uo_1"));
    uo_1->place(0, 268, 1500, 12);
    st_3 = make<rt::StaticText>(this, "st_3", 169, 100, 1280, 140);
    st_3->setText(QStringLiteral("选择要清除的数据库，单击“清除”即可。数据清除后不可恢复，请谨慎操作。"));
    st_3->setTextColor(0);
    st_3->setBackColor(maintenance::kWhite);
    st_1 = make<rt::StaticText>(this, "st_1", 41, 28, 201, 56);
    st_1->setText(QStringLiteral("提示："));
    st_1->setFont(QStringLiteral("宋体"), -9, 700);
    st_1->setTextColor(0);
    st_1->setBackColor(maintenance::kWhite);
    st_2 = rt::create<rt::StaticText>(this, QStringLiteral("st_2"));
    st_2->place(0, 0, 1500, 268);
    st_2->setBackColor(maintenance::kWhite);
    // The white band was created after both texts and would cover them.
    st_1->bringToTop();
    st_3->bringToTop();

    on(QStringLiteral("open"), [this] { openScript(); });
    // Keeps the user from typing into the cells; the ticks change only through setItem in
    // clicked() and setAll().
    dw_1->on(QStringLiteral("constructor"), [this] { dw_1->object(QStringLiteral("DataWindow.ReadOnly")) = true; });
    dw_1->on(QStringLiteral("rowfocuschanged"), [this] { rowFocusChanged(); });
    // Argument 2 is the row and argument 3 the object under the mouse, whose name tells the tick
    // column from the rest.
    dw_1->on(QStringLiteral("clicked"), [this](rt::Args &a) {
        clicked(a.value(2).toLongLong(), a.value(3).value<rt::DWObject>().Name);
    });
    cb_1->on(QStringLiteral("clicked"), [this] { setAll(false); });
    cb_2->on(QStringLiteral("clicked"), [this] { setAll(true); });
    cb_clean->on(QStringLiteral("clicked"), [this] { clean(); });
    cb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

void w_clean_data::openScript()
{
    // uo_fun is used on the next line, so its absence is raised as a null object error instead of
    // a crash.
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(this);
    // Comes before the retrieve, so a user without the right is not shown the list of tables.
    if (!maintenance::allow(session::Right::Clear, kWhat)) {
        rt::closeWindow(this);
        return;
    }
    dw_1->setTransObject(&sqlca);
    dw_1->retrieve();
}

void w_clean_data::rowFocusChanged()
{
    const long row = dw_1->getRow();
    // With no rows there is no current row to mark. Otherwise row 0, which stands for all rows,
    // clears the old selection first, so exactly one row stays highlighted.
    if (row > 0) {
        dw_1->selectRow(0, false);
        dw_1->selectRow(row, true);
    }
}

void w_clean_data::clicked(long row, const QString &object)
{
    // A click beside the tick column or outside the rows (row 0) changes nothing.
    if (object.toLower() != QLatin1String("pbd_fitl") || row < 1)
        return;
    dw_1->setItem(row, QStringLiteral("pbd_fitl"),
                  ticked(dw_1->getItemString(row, QStringLiteral("pbd_fitl"))) ? QStringLiteral("Y") : QStringLiteral("N"));
}

// Without `invert` every row is ticked; with it each row is turned round. Rows marked N, Y become
// N, N in the first case and Y, N in the second.
void w_clean_data::setAll(bool invert)
{
    for (long i = 1; i <= dw_1->rowCount(); ++i) {
        const bool on = invert ? !ticked(dw_1->getItemString(i, QStringLiteral("pbd_fitl"))) : true;
        dw_1->setItem(i, QStringLiteral("pbd_fitl"), on ? QStringLiteral("N") : QStringLiteral("Y"));
    }
}

// Returns the table's name as the database spells it, or an empty string with the reason in `why`.
// For " FB_XSXX " and an existing fb_xsxx it returns fb_xsxx. The DELETE is built from this
// result, so text from the list never reaches the statement unless a table of that name exists.
QString w_clean_data::checkedTable(const QString &name, const QStringList &tables, QString &why) const
{
    const QString folded = name.trimmed().toLower();
    // The first three letters decide, whatever follows them, so a table called sysnotes is refused
    // as well.
    if (folded.isEmpty() || folded.startsWith(QLatin1String("sys")) || folded.startsWith(QLatin1String("pub"))
        || folded == kCatalog) {
        why = QStringLiteral("数据表 %1 不能清除!!!").arg(name.trimmed());
        return {};
    }
    for (const QString &t : tables)
        if (t.toLower() == folded)
            return t;
    why = QStringLiteral("数据库中没有数据表 %1!!!").arg(name.trimmed());
    return {};
}

// Everything that can refuse the clearing comes before the first DELETE: the right, the
// connection, the name of each ticked table and the question. A return up to there leaves the data
// untouched.
void w_clean_data::clean()
{
    if (!maintenance::allow(session::Right::Clear, kWhat))
        return;
    // The ticked rows, each checked against the database's own tables, as
    // a connection that works has them: a connection found broken (the
    // server ended it, as after a clearing that failed so) is opened again
    // by the statement first, one that cannot be says why.
    long alive = 0;
    if (rt::sql::selectInto(sqlca, QStringLiteral("SELECT 1"), {}, {alive}) != 0) {
        rt::messageBox(maintenance::boxTitle(), QStringLiteral("数据清除失败，全部数据没有清除!!!\n") + rt::sql::refusalText(sqlca.SQLErrText),
                       rt::StopSign);
        return;
    }
    const QStringList tables = sqlca.database().tables(QSql::Tables);
    QStringList names, captions;
    for (long i = 1; i <= dw_1->rowCount(); ++i) {
        if (!ticked(dw_1->getItemString(i, QStringLiteral("pbd_fitl"))))
            continue;
        QString why;
        const QString table = checkedTable(dw_1->getItemString(i, QStringLiteral("pbt_tnam")), tables, why);
        // One refused row stops the whole request. Clearing only the others would not be what the
        // user ticked.
        if (table.isEmpty()) {
            rt::messageBox(maintenance::boxTitle(), why, rt::Exclamation);
            return;
        }
        names << table;
        const QString comment = dw_1->getItemString(i, QStringLiteral("pbt_cmnt")).trimmed();
        // The question shows both names where there is a comment, as in 学生（fb_xsxx）, and the bare
        // table name where there is none.
        captions << (comment.isEmpty() ? table : comment + QStringLiteral("（") + table + QStringLiteral("）"));
    }
    if (names.isEmpty()) {
        rt::messageBox(maintenance::boxTitle(), QStringLiteral("请选择要清除的数据!!!"), rt::Exclamation);
        return;
    }
    // No is the default button, so Enter alone deletes nothing.
    if (rt::messageBox(maintenance::boxTitle(),
                       QStringLiteral("确实要清除以下数据吗???\n") + captions.join(QLatin1Char('\n'))
                           + QStringLiteral("\n数据清除后不可恢复!!!"),
                       rt::Question, rt::YesNo, 2)
        != 1)
        return;

    // One transaction: the first refusal undoes every table.
    QString failedTable;
    for (const QString &t : names) {
        // Only -1 counts as a failure. The loop stops there, and failedTable serves both as the
        // name for the message and as the sign that the COMMIT must not be tried.
        if (rt::sql::execute(sqlca, QStringLiteral("DELETE FROM ") + sqlca.quoteIdentifier(t)) == -1) {
            failedTable = t;
            break;
        }
    }
    QString error;
    // Commits only if no DELETE failed and otherwise rolls back all of them. Whatever is not 1 is
    // a failure, including a COMMIT refused after every DELETE went through.
    if (rt::commitOrRollback(sqlca, failedTable.isEmpty(), &error) != 1) {
        // An empty failedTable here means that the failure came at the COMMIT, which is what
        // lostText needs to choose its words.
        const QString lost = lostText(sqlca.failure(), failedTable.isEmpty());
        if (!lost.isEmpty()) {
            rt::messageBox(maintenance::boxTitle(), QStringLiteral("数据清除失败!!!\n") + lost, rt::StopSign);
            return;
        }
        // Only a failed DELETE can be blamed on a table; at the COMMIT there is no single one to
        // name.
        const QString head = failedTable.isEmpty() ? QStringLiteral("数据清除失败!!!")
                                                   : QStringLiteral("清除数据表 %1 失败，全部数据没有清除!!!").arg(failedTable);
        // (a COMMIT whose outcome is not known is not said to have failed)
        rt::messageBox(maintenance::boxTitle(),
                       rt::saveMayBeStored(sqlca) ? rt::sql::refusalText(error)
                                                  : head + QStringLiteral("\n错误信息：") + rt::sql::refusalText(error),
                       rt::StopSign);
        // The window stays open with its ticks, so the user can try again; only a success closes
        // it.
        return;
    }
    rt::messageBox(maintenance::boxTitle(), QStringLiteral("数据清除成功，您可以正常开始使用了!!!"));
    rt::closeWindow(this);
}
