// w_code_brow: the value lists of the division conditions.
#include "division/w_code_brow.h"

#include "division/division_common.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "session/uo_function.h"
#include "students/students_lock.h"

#include <QScopedValueRollback>

#include <algorithm>

RT_REGISTER_CLASS(w_code_brow, Window);

namespace {

rt::DataWindowControl *grid(rt::Object *parent, const char *name, const char *dataObject, int x, int y, int w, int h)
{
    auto *dw = new rt::DataWindowControl(parent);
    dw->setInstanceName(QString::fromLatin1(name));
    dw->setDataObject(QString::fromLatin1(dataObject));
    dw->place(x, y, w, h);
    // Values are never edited in the lists.
    dw->on(QStringLiteral("constructor"), [dw] { dw->object(QStringLiteral("DataWindow.ReadOnly")) = true; });
    return dw;
}

} // namespace

w_code_brow::w_code_brow(rt::Object *parent) : rt::Window(parent)
{
    division::responseWindow(this, QStringLiteral("w_code_brow"), QStringLiteral("代码管理"), true, 2112, 884);
    setIcon(QStringLiteral("AppIcon!"));

    gb_1 = division::make<rt::GroupBox>(this, "gb_1", 37, 16, 640, 740);
    gb_1->setText(QStringLiteral("类别："));
    dw_1 = grid(this, "dw_1", "dw_none_record", 64, 84, 586, 648);
    dw_1->setVScrollBar(true);
    dw_1->setTabOrder(10);
    gb_2 = division::make<rt::GroupBox>(this, "gb_2", 704, 16, 1006, 740);
    dw_2 = grid(this, "dw_2", "dw_code_brow", 731, 84, 952, 648);
    dw_2->setVScrollBar(true);
    dw_2->setTabOrder(20);

    cb_close = division::make<rt::CommandButton>(this, "cb_close", 1746, 36, 320, 96);
    cb_close->setText(QStringLiteral("关闭(&C)"));
    cb_close->setCancel(true);
    cb_close->setTabOrder(60);
    cb_add = division::make<rt::CommandButton>(this, "cb_add", 1746, 180, 320, 96);
    cb_add->setText(QStringLiteral("添加(&A)"));
    cb_add->setTabOrder(30);
    cb_insert = division::make<rt::CommandButton>(this, "cb_insert", 1746, 300, 320, 96);
    cb_insert->setText(QStringLiteral("插入(&I)"));
    cb_insert->setTabOrder(40);
    cb_modify = division::make<rt::CommandButton>(this, "cb_modify", 1746, 420, 320, 96);
    cb_modify->setText(QStringLiteral("修改(&M)"));
    cb_modify->setEnabled(false);
    cb_modify->setTabOrder(50);
    cb_delete = division::make<rt::CommandButton>(this, "cb_delete", 1746, 540, 320, 96);
    cb_delete->setText(QStringLiteral("删除(&D)"));
    cb_delete->setEnabled(false);
    cb_delete->setTabOrder(50);

    on(QStringLiteral("open"), [this] { openScript(); });
    dw_1->on(QStringLiteral("rowfocuschanged"), [this] { categoryChanged(); });
    dw_2->on(QStringLiteral("rowfocuschanged"), [this] { valueChanged(); });
    cb_close->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
    cb_add->on(QStringLiteral("clicked"), [this] { openEntry(QStringLiteral("add")); });
    cb_insert->on(QStringLiteral("clicked"), [this] { openEntry(QStringLiteral("insert")); });
    cb_modify->on(QStringLiteral("clicked"), [this] { openEntry(QStringLiteral("modify")); });
    cb_delete->on(QStringLiteral("clicked"), [this] { deleteClicked(); });
    // A failure during 删除 is said once, by the window, with what it means.
    dw_2->on(QStringLiteral("dberror"), [this] { return ib_quiet ? 1 : 0; });
}

void w_code_brow::openScript()
{
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(this);
    dw_2->setTransObject(&sqlca);

    // The categories: the conditions in use, in number order.
    {
        rt::DataStore ds_temp;
        ds_temp.setDataObject(QStringLiteral("dw_setup_tiao"));
        ds_temp.setTransObject(&sqlca);
        const long n = ds_temp.retrieve();
        for (long ii = 1; ii <= n; ++ii) {
            const QString ls_name = ds_temp.getItemString(ii, "tjm");
            if (ls_name == QStringLiteral("<自定义>"))
                continue;
            const long row = dw_1->insertRow(0);
            dw_1->setItem(row, "pbv_name", ls_name);
        }
    }
    if (dw_1->rowCount() > 0 && dw_1->getRow() < 1)
        dw_1->setRow(1);
    dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(dw_1->getRow())});

    if (dw_1->rowCount() < 1 || !division::maySave()) {
        cb_add->setEnabled(false);
        cb_insert->setEnabled(false);
    }
}

void w_code_brow::categoryChanged()
{
    const long row = dw_1->getRow();
    if (row < 1)
        return;
    dw_1->selectRow(0, false);
    dw_1->selectRow(row, true);
    iw_type = dw_1->getItemString(row, "pbv_name");
    dw_2->retrieve(iw_type);
    dw_2->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(dw_2->getRow())});
    dw_2->setTag(iw_type);
}

void w_code_brow::valueChanged()
{
    const long row = dw_2->getRow();
    if (row < 1) {
        cb_modify->setEnabled(false);
        cb_delete->setEnabled(false);
        return;
    }
    dw_2->selectRow(0, false);
    dw_2->selectRow(row, true);
    // Other roles look at the lists only.
    cb_modify->setEnabled(division::maySave());
    cb_delete->setEnabled(division::maySave());
}

void w_code_brow::openEntry(const QString &mode)
{
    gs_parm = mode;
    rt::openWithParm(QStringLiteral("w_code_add"), dw_2);
}

void w_code_brow::deleteClicked()
{
    if (!division::maySave())
        return;
    const long row = dw_2->getRow();
    if (row < 1)
        return;
    const QString name = dw_2->getItemString(row, "name");
    if (rt::messageBox(division::boxTitle(), QStringLiteral("确定要删除“%1”吗？").arg(name), rt::Question, rt::YesNo, 2) != 1)
        return;

    // Under the students' lock, taken before anything is read: a student
    // list's save checks under it that the codes it writes still mean the
    // texts it showed, so no student can be given this value between its
    // count below and its DELETE. The values as stored now (another
    // workstation's 代码管理 may have moved, renamed or deleted some since
    // this list was read): the value asked about is found by its number
    // (bh), and the code it has now is the one counted and deleted.
    const QVariant bh = dw_2->getItem(row, "bh");
    const std::unique_ptr<rt::DataStore> shown = division::rowsShown(dw_2);
    const QScopedValueRollback<bool> quiet(ib_quiet, true);
    // Another workstation's change found: nothing done, the list as read
    // under the lock shown.
    auto refuse = [this](const QString &text) {
        rt::commitOrRollback(sqlca, false);
        rt::messageBox(division::boxTitle(), text);
        dw_2->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(dw_2->getRow())});
    };
    // The lock, a reading or the count failed, or the connection was lost
    // and opened again meanwhile (the lock went with it): nothing of this
    // press is stored and nothing of it is pending, so the list is read
    // again and the next 删除 starts anew.
    int connection = sqlca.reconnects();
    auto failed = [this, &connection, &shown]() {
        const QString err = sqlca.SQLErrText;
        const bool lost = sqlca.reconnects() != connection;
        rt::commitOrRollback(sqlca, false);
        const QString said = division::readListAgain(dw_2, iw_type, *shown, QStringLiteral("数据更新失败!!!"), err, lost);
        rt::messageBox(division::boxTitle(), said);
        dw_2->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(dw_2->getRow())});
    };
    const bool locked = students::lockStudents(sqlca);
    connection = sqlca.reconnects();   // (a connection opened again by the lock's statement holds it)
    if (!locked || dw_2->retrieve(iw_type) < 0 || sqlca.reconnects() != connection) {
        failed();
        return;
    }
    const long at =
        dw_2->rowCount() > 0 ? std::max(0L, dw_2->find(QStringLiteral("bh = %1").arg(bh.toLongLong()), 1, dw_2->rowCount())) : 0;
    if (at < 1 || dw_2->getItemString(at, "name") != name) {
        refuse(QStringLiteral("没有删除代码，数据库没有改变。\n其他工作站已经%1，列表已经重新检索，请核对后再删除。")
                   .arg(at < 1 ? QStringLiteral("删除了“%1”").arg(name)
                               : QStringLiteral("把“%1”改为“%2”").arg(name, dw_2->getItemString(at, "name"))));
        return;
    }
    dw_2->setRow(at);

    // A value that a student holds stays.
    const QVariant xh = dw_2->getItem(at, "xh");
    const std::optional<QString> conditionColumn = division::conditionColumn(iw_type);
    if (!conditionColumn || sqlca.reconnects() != connection) {
        failed();
        return;
    }
    const QString &column = *conditionColumn;
    if (!column.isEmpty() && xh.isValid() && !xh.isNull()) {
        long used = 0;
        const long code = rt::sql::selectInto(
            sqlca, QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE %1 = :xh").arg(column), {xh}, {used});
        if (code != 0 || sqlca.reconnects() != connection) {
            failed();
            return;
        }
        if (used > 0) {
            refuse(QStringLiteral("该代码已被学生使用，不能删除!!!"));
            return;
        }
    }

    dw_2->deleteRow(at);
    QString err;
    if (rt::saveChanges(*dw_2, sqlca, &err) == 1) {
        dw_2->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(dw_2->getRow())});
        return;
    }
    // The list again as the database holds it.
    rt::messageBox(division::boxTitle(), division::readListAgain(dw_2, iw_type, *shown, QStringLiteral("数据更新失败!!!"), err));
    dw_2->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(dw_2->getRow())});
}
