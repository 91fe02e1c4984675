// w_code_add: the entry of one condition value.
#include "division/w_code_add.h"

#include "division/division_common.h"
#include "division/w_code_brow.h"
#include "runtime/core/error.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/core/value.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "session/uo_function.h"
#include "students/students_lock.h"

#include <QMap>
#include <QScopedValueRollback>

#include <algorithm>
#include <optional>

RT_REGISTER_CLASS(w_code_add, Window);

namespace {

// A whole number from the database, or `fallback` for null.
long whole(const QVariant &v, long fallback)
{
    return rt::isNull(v) ? fallback : long(v.toLongLong());
}

} // namespace

w_code_add::w_code_add(rt::Object *parent) : rt::Window(parent)
{
    division::responseWindow(this, QStringLiteral("w_code_add"), QStringLiteral("代码"), false, 1362, 356);

    gb_1 = division::make<rt::GroupBox>(this, "gb_1", 37, 4, 905, 248);
    sle_1 = division::make<rt::SingleLineEdit>(this, "sle_1", 78, 100, 823, 88);
    sle_1->setBackColor(16777215);
    // The value's text is char(60): longer text cannot be typed.
    sle_1->setLimit(60);
    sle_1->setTabOrder(10);
    cb_yes = division::make<rt::CommandButton>(this, "cb_yes", 983, 28, 320, 96);
    cb_yes->setText(QStringLiteral("确定"));
    cb_yes->setDefault(true);
    cb_yes->setTabOrder(20);
    cb_cancel = division::make<rt::CommandButton>(this, "cb_cancel", 983, 148, 320, 96);
    cb_cancel->setText(QStringLiteral("取消"));
    cb_cancel->setCancel(true);
    cb_cancel->setTabOrder(30);

    on(QStringLiteral("open"), [this] { openScript(); });
    cb_yes->on(QStringLiteral("clicked"), [this] { yesClicked(); });
    cb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

void w_code_add::openScript()
{
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(this);
    iw_stat = gs_parm;
    iw_dw = rt::DataWindowControl::fromObject(rt::message().PowerObjectParm.data());
    if (!iw_dw)
        rt::throwNullObject(QStringLiteral("iw_dw"));
    if (iw_stat == QStringLiteral("modify"))
        sle_1->setText(iw_dw->getItemString(iw_dw->getRow(), "name"));
    sle_1->setFocus();
}

QString w_code_add::insertCategory() const
{
    for (rt::Window *w : rt::openWindows())
        if (auto *brow = qobject_cast<w_code_brow *>(w)) {
            const long row = brow->dw_1->getRow();
            if (row > 0)
                return brow->dw_1->getItemString(row, "pbv_name");
        }
    return iw_dw->tag();
}

void w_code_add::yesClicked()
{
    const QString title = division::boxTitle();
    if (sle_1->text().isEmpty()) {
        rt::messageBox(title, QStringLiteral("代码不能为空，请重新输入!!!"));
        sle_1->setFocus();
        return;
    }
    if (!iw_dw || !division::maySave()) {
        rt::closeWindow(this);
        return;
    }

    // Every value goes into the list before the save; one the list cannot
    // hold (a name longer than its column, a number another program stored
    // past what the column holds) stops here, before the list changes.
    const auto fits = [this, &title](const char *column, const QVariant &value, const QString &what) {
        QVariant stored;
        if (iw_dw->convertItem(QString::fromLatin1(column), value, stored) == 1)
            return true;
        rt::messageBox(title, what, rt::Exclamation);
        return false;
    };
    if (!fits("name", sle_1->text(), QStringLiteral("代码太长，不能保存，请重新输入!!!"))) {
        sle_1->setFocus();
        return;
    }
    // Under the students' lock, taken before anything is read: a student
    // list's save checks under it that the codes it writes still mean the
    // texts it showed, so a renumbering, a new value or a new name never
    // comes between that check and its COMMIT.
    const std::unique_ptr<rt::DataStore> shown = division::rowsShown(iw_dw);
    // (the list's own box quiet meanwhile: each failure is said once, here)
    std::optional<QScopedValueRollback<bool>> quiet;
    for (rt::Window *w : rt::openWindows())
        if (auto *b = qobject_cast<w_code_brow *>(w); b && b->dw_2 == iw_dw)
            quiet.emplace(b->ib_quiet, true);
    if (!students::lockStudents(sqlca)) {
        QString err = sqlca.SQLErrText;
        rt::commitOrRollback(sqlca, false);
        rt::messageBox(title, rt::withDatabaseText(QStringLiteral("代码更新失败!!!"), err, sqlca));
        return;
    }
    // A reading or a statement failed, or the connection was lost and
    // opened again meanwhile (the lock went with it): nothing is stored,
    // the list is read again and the entry closes.
    const int connection = sqlca.reconnects();
    auto failed = [&](const QString &err) {
        const bool lost = sqlca.reconnects() != connection;
        rt::commitOrRollback(sqlca, false);
        const QString said = division::readListAgain(iw_dw, iw_dw->tag(), *shown, QStringLiteral("代码更新失败!!!"), err, lost);
        rt::messageBox(title, said);
        iw_dw->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(iw_dw->getRow())});
        rt::closeWindow(this);
    };
    auto readFailed = [&](long code) { return code == -1 || sqlca.reconnects() != connection; };
    // Students' values that a renumbering moves: old number -> new number.
    QMap<long, long> moved;
    QString category = iw_dw->tag();
    if (iw_stat == QStringLiteral("add") || iw_stat == QStringLiteral("insert")) {
        QVariant maxBh;
        if (readFailed(rt::sql::selectInto(sqlca, QStringLiteral("SELECT Max ( bh ) FROM sys_code"), {}, {maxBh}))) {
            failed(sqlca.SQLErrText);
            return;
        }
        const long ll_bh = whole(maxBh, 0);
        const QString full = QStringLiteral("代码的编号已经用完，不能再增加代码，数据库没有改变");
        if (!fits("bh", qlonglong(ll_bh) + 1, full)) {
            rt::commitOrRollback(sqlca, false);
            return;
        }
        if (iw_stat == QStringLiteral("add")) {
            // The category's largest number, in the database or the list.
            QVariant maxXh;
            if (readFailed(
                    rt::sql::selectInto(sqlca, QStringLiteral("SELECT Max ( xh ) FROM sys_code WHERE code = :ls_code"), {category}, {maxXh}))) {
                failed(sqlca.SQLErrText);
                return;
            }
            long ll_xh = whole(maxXh, 0);
            for (long r = 1; r <= iw_dw->rowCount(); ++r)
                ll_xh = std::max(ll_xh, whole(iw_dw->getItem(r, "xh"), 0));
            if (!fits("xh", qlonglong(ll_xh) + 1, full)) {
                rt::commitOrRollback(sqlca, false);
                return;
            }
            const long ll_row = iw_dw->insertRow(0);
            iw_dw->setItem(ll_row, "bh", ll_bh + 1);
            iw_dw->setItem(ll_row, "code", category);
            iw_dw->setItem(ll_row, "xh", ll_xh + 1);
            iw_dw->setItem(ll_row, "name", sle_1->text());
        } else {
            // The values as stored now, under the lock (another
            // workstation's 代码管理 may have added, moved or deleted some
            // since the list was read): the new one goes before the value
            // picked, found by its number, and every value after it moves.
            // (none picked: after the last one)
            const long pickedRow = iw_dw->getRow();
            const QVariant picked = pickedRow > 0 ? iw_dw->getItem(pickedRow, "bh") : QVariant();
            const QString pickedName = pickedRow > 0 ? iw_dw->getItemString(pickedRow, "name") : QString();
            if (readFailed(iw_dw->retrieve(iw_dw->tag()) < 0 ? -1 : 0)) {
                failed(sqlca.SQLErrText);
                return;
            }
            const long at = pickedRow > 0 && iw_dw->rowCount() > 0
                                ? std::max(0L, iw_dw->find(QStringLiteral("bh = %1").arg(picked.toLongLong()), 1, iw_dw->rowCount()))
                                : 0;
            if (pickedRow > 0 && at < 1) {
                const QString text = QStringLiteral("代码更新失败!!!\n其他工作站已经删除了“%1”，没有插入代码，数据库没有改变。"
                                                    "列表已经重新检索，请选择插入的位置后再插入。")
                                         .arg(pickedName);
                rt::commitOrRollback(sqlca, false);
                rt::messageBox(title, text);
                iw_dw->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(iw_dw->getRow())});
                rt::closeWindow(this);
                return;
            }
            if (at > 0)
                iw_dw->setRow(at);
            category = insertCategory();
            const long ll_row = iw_dw->insertRow(at);
            iw_dw->setItem(ll_row, "bh", ll_bh + 1);
            iw_dw->setItem(ll_row, "code", category);
            for (long ii = 1; ii <= iw_dw->rowCount(); ++ii) {
                if (ii != ll_row) {
                    const QVariant old = iw_dw->getItem(ii, "xh");
                    if (!rt::isNull(old) && !moved.contains(long(old.toLongLong())))
                        moved.insert(long(old.toLongLong()), ii);
                }
                iw_dw->setItem(ii, "xh", ii);
            }
            iw_dw->setItem(ll_row, "name", sle_1->text());
            for (auto it = moved.begin(); it != moved.end();)
                it = it.key() == it.value() ? moved.erase(it) : std::next(it);
        }
    } else {
        iw_dw->setItem(iw_dw->getRow(), "name", sle_1->text());
    }

    bool ok = iw_dw->update(true, false) == 1 && sqlca.reconnects() == connection;
    // (a failure to read which column the category is: nothing is stored)
    const std::optional<QString> conditionColumn = ok ? division::conditionColumn(category) : std::nullopt;
    ok = ok && conditionColumn;
    const QString column = conditionColumn.value_or(QString());
    if (ok && !moved.isEmpty() && !column.isEmpty()) {
        // One statement, so that a value moving onto another's old number
        // is not moved twice. The column is one of tj1..tj5.
        QString cases;
        QStringList olds;
        rt::sql::Params params;
        for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
            cases += QStringLiteral(" WHEN ? THEN CAST(? AS INTEGER)");
            params << qlonglong(it.key()) << qlonglong(it.value());
        }
        for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
            olds << QStringLiteral("?");
            params << qlonglong(it.key());
        }
        rt::sql::execute(sqlca,
                         QStringLiteral("UPDATE fb_xsxx SET %1 = CASE %1%2 ELSE %1 END WHERE %1 IN (%3)").arg(column, cases, olds.join(QStringLiteral(", "))),
                         params);
        ok = sqlca.SQLCode == 0 || sqlca.SQLCode == 100;
    }
    ok = ok && sqlca.reconnects() == connection;
    const bool lost = sqlca.reconnects() != connection;
    QString err;
    ok = rt::commitOrRollback(sqlca, ok, &err) == 1;

    if (ok) {
        iw_dw->resetUpdate();
        if (iw_stat == QStringLiteral("add")) {
            sle_1->setText(QString());
            sle_1->setFocus();
            return;
        }
        iw_dw->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(iw_dw->getRow())});
        rt::closeWindow(this);
        return;
    }
    const QString said = division::readListAgain(iw_dw, iw_dw->tag(), *shown, QStringLiteral("代码更新失败!!!"), err, lost);
    rt::messageBox(title, said);
    iw_dw->triggerEvent(QStringLiteral("rowfocuschanged"), {qlonglong(iw_dw->getRow())});
    rt::closeWindow(this);
}
