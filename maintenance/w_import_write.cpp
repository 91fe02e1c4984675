// w_import: writing the preview rows into the target's table.
#include "maintenance/w_import.h"

#include "maintenance/maintenance_common.h"
#include "runtime/core/message.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/datawindowcontrol.h"
#include "runtime/dw/savechanges.h"
#include "runtime/ui/messagebox.h"
#include "shell/globals.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <vector>

namespace {

const QString kFailed = QStringLiteral("提示：数据导入失败!!!");

// One imported column: the preview column it comes from and the target
// column it goes to.
struct Position {
    QString preview;   // c1, c2, ...
    QString column;    // the target's column (fielden)
    QString caption;   // its header (fieldcn)
    bool key = false;
};

// A typed value as one part of a key: numbers by value, text as it is.
QString keyPart(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double d = v.toDouble();
        return QStringLiteral("n") + QString::number(d == 0 ? 0.0 : d, 'g', 17);
    }
    default:
        return QStringLiteral("s") + v.toString();
    }
}

// The key of a row of the data store over the key columns; empty when one
// of them is null (such a key finds nothing).
QString rowKey(rt::DWBase &ds, long row, const std::vector<const Position *> &keys)
{
    QStringList parts;
    for (const Position *p : keys) {
        const QVariant v = ds.getItem(row, p->column);
        if (!v.isValid() || v.isNull())
            return {};
        parts << keyPart(v);
    }
    return parts.join(QChar(0x1f));
}

} // namespace

void w_import::importRows()
{
    if (!maintenance::allowChange(QStringLiteral("导入数据")))
        return;
    if (dw_1->acceptText() != 1)
        return;
    if (dw_1->rowCount() < 1) {
        rt::messageBox(maintenance::boxTitle(), QStringLiteral("没有要导入的数据!!!"), rt::Exclamation);
        return;
    }
    if (!iw_dw) {
        rt::messageBox(maintenance::boxTitle(), QStringLiteral("要导入数据的列表已经关闭!!!"), rt::Exclamation);
        return;
    }

    // The imported columns in the list's order: the k-th ticked row takes ck.
    std::vector<Position> positions;
    for (long i = 1; i <= dw_2->rowCount(); ++i) {
        if (dw_2->getItemString(i, QStringLiteral("checked")).trimmed() != QLatin1String("T"))
            continue;
        Position p;
        p.preview = QStringLiteral("c%1").arg(positions.size() + 1);
        p.column = dw_2->getItemString(i, QStringLiteral("fielden"));
        p.caption = dw_2->getItemString(i, QStringLiteral("fieldcn"));
        p.key = dw_2->getItemString(i, QStringLiteral("key")).trimmed().toLower() == QLatin1String("yes");
        positions.push_back(p);
    }
    std::vector<const Position *> keys;
    for (const Position &p : positions)
        if (p.key)
            keys.push_back(&p);

    // Every record the target's definition selects, to be found by key.
    rt::DataStore ds_data;
    if (ds_data.setDataObject(iw_dw->dataObject()) != 1) {
        rt::messageBox(maintenance::boxTitle(), kFailed + QStringLiteral("\n列表没有数据窗口定义。"), rt::StopSign);
        return;
    }
    ds_data.setTransObject(&sqlca);
    // A refusal is reported below with the database's text.
    ds_data.on(QStringLiteral("dberror"), [] { return 1; });
    if (ds_data.retrieve() < 0) {
        QString error = sqlca.SQLErrText;
        rt::commitOrRollback(sqlca, false, &error);
        rt::messageBox(maintenance::boxTitle(), kFailed + QStringLiteral("\n错误信息：") + error, rt::StopSign);
        return;
    }
    // A row of the same definition types a text the way the data store will.
    rt::DataStore ds_key;
    ds_key.setDataObject(iw_dw->dataObject());
    const long keyRow = ds_key.insertRow(0);

    QHash<QString, long> found;
    if (!keys.empty()) {
        for (long r = 1; r <= ds_data.rowCount(); ++r) {
            const QString k = rowKey(ds_data, r, keys);
            if (!k.isEmpty() && !found.contains(k))
                found.insert(k, r);
        }
    }

    bool lb_cue = true;
    QString lastAnswer;
    for (long ii = 1; ii <= dw_1->rowCount(); ++ii) {
        // The values of this preview row, blanks trimmed; a cell without a
        // value stays without one.
        QVariantList values;
        for (const Position &p : positions) {
            const QVariant v = dw_1->getItem(ii, p.preview);
            values << (v.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.toString().trimmed()));
        }

        // Does a record with all these key values exist already?
        QString ls_ans;
        long ll_row = 0;
        if (!keys.empty()) {
            QStringList parts, asked;
            bool complete = true;
            for (size_t jj = 0; jj < positions.size(); ++jj) {
                const Position &p = positions[jj];
                if (!p.key)
                    continue;
                if (ds_key.setItem(keyRow, p.column, values[int(jj)]) != 1) {
                    rt::messageBox(maintenance::boxTitle(),
                                   kFailed + QStringLiteral("\n第%1行“%2”列的数据“%3”不正确。").arg(ii).arg(p.caption, values[int(jj)].toString()),
                                   rt::StopSign);
                    return;
                }
                const QVariant typed = ds_key.getItem(keyRow, p.column);
                if (!typed.isValid() || typed.isNull()) {
                    complete = false;
                    break;
                }
                parts << keyPart(typed);
                asked << p.caption + QStringLiteral("为'") + values[int(jj)].toString() + QLatin1Char('\'');
            }
            const long kk = complete ? found.value(parts.join(QChar(0x1f)), 0) : 0;
            if (kk > 0) {
                if (lb_cue) {
                    rt::openWithParm(QStringLiteral("w_confirm"),
                                     asked.join(QStringLiteral("、")) + QStringLiteral("的记录已经存在，是否覆盖???"));
                    lastAnswer = rt::message().StringParm.trimmed().toLower();
                }
                ls_ans = lastAnswer;
                if (ls_ans == QLatin1String("yes")) {
                    ll_row = kk;
                } else if (ls_ans == QLatin1String("yesall")) {
                    ll_row = kk;
                    lb_cue = false;
                } else if (ls_ans == QLatin1String("no")) {
                } else if (ls_ans == QLatin1String("noall")) {
                    lb_cue = false;
                } else {
                    // "cancel", a closed dialog or anything else: nothing is written.
                    return;
                }
            }
        }
        if (ls_ans == QLatin1String("no") || ls_ans == QLatin1String("noall"))
            continue;
        const bool appended = ls_ans.isEmpty();
        if (appended)
            ll_row = ds_data.insertRow(0);

        for (size_t jj = 0; jj < positions.size(); ++jj) {
            const Position &p = positions[jj];
            if (ds_data.setItem(ll_row, p.column, values[int(jj)]) != 1) {
                rt::messageBox(maintenance::boxTitle(),
                               kFailed + QStringLiteral("\n第%1行“%2”列的数据“%3”不正确。").arg(ii).arg(p.caption, values[int(jj)].toString()),
                               rt::StopSign);
                return;
            }
        }
        if (appended && !keys.empty()) {
            const QString k = rowKey(ds_data, ll_row, keys);
            if (!k.isEmpty() && !found.contains(k))
                found.insert(k, ll_row);
        }
    }

    QString error;
    if (rt::saveChanges(ds_data, sqlca, &error) != 1) {
        rt::messageBox(maintenance::boxTitle(), kFailed + QStringLiteral("\n错误信息：") + error, rt::StopSign);
        return;
    }
    if (iw_dw) {
        auto *control = qobject_cast<rt::DataWindowControl *>(iw_dw.data());
        if (control)
            control->setRedraw(false);
        iw_dw->retrieve();
        iw_dw->triggerEvent(QStringLiteral("rowfocuschanged"), {QVariant::fromValue<qlonglong>(iw_dw->getRow())});
        if (control)
            control->setRedraw(true);
    }
    rt::messageBox(maintenance::boxTitle(), QStringLiteral("恭喜：数据导入成功!!!"));
    rt::closeWithReturn(this, QStringLiteral("success"));
}
