// w_import: writing the preview rows into the target's table.
#include "maintenance/w_import.h"

#include "maintenance/maintenance_common.h"
#include "runtime/dw/data/inparts.h"
#include "runtime/core/message.h"
#include "runtime/core/value.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/import/importfield.h"
#include "runtime/dw/newrows.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/savechanges.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "runtime/sql/failuretext.h"
#include "runtime/sys/allocator.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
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
        // the number's own bits: equal numbers, equal parts (both zeros
        // as one); always five characters, so that no part runs into the
        // next
        double d = v.toDouble();
        if (d == 0)
            d = 0;
        QString part(1 + qsizetype(sizeof d / sizeof(QChar)), Qt::Uninitialized);
        part[0] = u'n';
        std::memcpy(reinterpret_cast<char *>(part.data() + 1), &d, sizeof d);
        return part;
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

// The rows of the keys met so far: an open table over the keys' hashes,
// reckoned beforehand (side by side); the keys themselves stay where they
// are and outlive the table.
class KeyRows {
public:
    explicit KeyRows(size_t most) : m_slots(std::bit_ceil(std::max<size_t>(16, most * 2))) {}
    // The row of `key` (its hash `hash`), 0 when it has none.
    long row(const QString &key, size_t hash) const
    {
        for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot &s = m_slots[i];
            if (!s.key)
                return 0;
            if (s.hash == hash && *s.key == key)
                return s.row;
        }
    }
    // Takes `row` for `key`, unless the key has a row already.
    void insert(const QString &key, size_t hash, long row)
    {
        for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot &s = m_slots[i];
            if (!s.key) {
                s = {hash, &key, row};
                return;
            }
            if (s.hash == hash && *s.key == key)
                return;
        }
    }

    // Lets its table go.
    void clear() { std::vector<Slot>().swap(m_slots); }

private:
    struct Slot {
        size_t hash = 0;
        const QString *key = nullptr;
        long row = 0;
    };
    std::vector<Slot> m_slots;
};

// A cell's value as text without its leading and trailing blanks; a cell
// without a value stays without one (`noText`).
QVariant trimmed(const QVariant &v, const QVariant &noText)
{
    if (v.typeId() == QMetaType::QString && !v.data_ptr().is_null) {
        const QString &s = *static_cast<const QString *>(v.constData());
        if (s.isEmpty() || (!s.front().isSpace() && !s.back().isSpace()))
            return v;
        return QVariant(s.trimmed());
    }
    return rt::isNull(v) ? noText : QVariant(v.toString().trimmed());
}

} // namespace

// Records of another width than the import: more fields than the preview
// has columns (those beyond were not read) or fewer than the imported
// columns (the missing ones stay empty). Names their lines and asks
// whether to go on; true when there are none or the user goes on.
bool w_import::confirmWidths(int imported)
{
    const int columns = dw_1->columnCount();
    std::vector<long> longer, shorter;
    for (long id : dw_1->getRowIds()) {
        const auto it = im_records.constFind(id);
        if (it == im_records.constEnd())
            continue;   // a row added by hand
        if (it->fields > columns)
            longer.push_back(it->line);
        else if (it->fields < imported)
            shorter.push_back(it->line);
    }
    if (longer.empty() && shorter.empty())
        return true;
    // At most ten lines by name, then how many there are.
    auto named = [](const std::vector<long> &lines) {
        constexpr size_t kNamed = 10;
        QStringList l;
        for (size_t i = 0; i < lines.size() && i < kNamed; ++i)
            l << QString::number(lines[i]);
        QString text = QStringLiteral("第 ") + l.join(QStringLiteral("、"));
        if (lines.size() > kNamed)
            text += QStringLiteral("、…… 行（共 %1 行）").arg(lines.size());
        else
            text += QStringLiteral(" 行");
        return text;
    };
    QStringList parts;
    if (!longer.empty())
        parts << named(longer) + QStringLiteral("的字段多于数据栏的 %1 列，第 %2 个以后的字段不会导入").arg(columns).arg(columns + 1);
    if (!shorter.empty())
        parts << named(shorter) + QStringLiteral("的字段少于导入的 %1 列，缺少的列将为空").arg(imported);
    const QString text = QStringLiteral("文件中有些行的字段数与导入的列不符：\n") + parts.join(QStringLiteral("；\n")) +
                         QStringLiteral("。\n是否继续导入？");
    return rt::messageBox(maintenance::boxTitle(), text, rt::Question, rt::YesNo, 1) == 1;
}

void w_import::importRows()
{
    if (!maintenance::allow(session::Right::Import, QStringLiteral("导入数据")))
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
    if (!confirmGarbled() || !confirmWidths(int(positions.size())))
        return;

    // Every record the target's definition selects, to be found by key.
    // (held so that its rows can go before the target reads its own)
    auto store = std::make_unique<rt::DataStore>();
    rt::DataStore &ds_data = *store;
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

    // Every imported column of the table that the list updates is written,
    // also one the list itself does not update.
    const QString updateTable = ds_data.describe(QStringLiteral("DataWindow.Table.UpdateTable")).trimmed();
    for (const Position &p : positions) {
        if (ds_data.describe(p.column + QStringLiteral(".Update")).toLower() == QLatin1String("yes"))
            continue;
        const QString dbname = ds_data.describe(p.column + QStringLiteral(".dbName"));
        if (updateTable.isEmpty() || updateTable == QLatin1String("?") || dbname == QLatin1String("?") || dbname == QLatin1String("!"))
            continue;
        const QString table = dbname.contains(u'.') ? dbname.section(u'.', 0, -2) : updateTable;
        if (table.compare(updateTable, Qt::CaseInsensitive) == 0)
            ds_data.modify(p.column + QStringLiteral(".Update=Yes"));
    }

    // Where each position reads and writes, found once.
    const size_t m = positions.size();
    std::vector<int> previewColumn(m), targetColumn(m);
    std::vector<size_t> keyPositions;
    for (size_t k = 0; k < m; ++k) {
        previewColumn[k] = dw_1->columnIndex(positions[k].preview);
        targetColumn[k] = ds_data.columnIndex(positions[k].column);
        if (previewColumn[k] < 1 || targetColumn[k] < 1) {
            rt::messageBox(maintenance::boxTitle(), kFailed + QStringLiteral("\n列表中没有“%1”列。").arg(positions[k].caption), rt::StopSign);
            return;
        }
        if (positions[k].key)
            keyPositions.push_back(k);
    }
    // What each imported column takes, by the import's rule.
    std::vector<rt::dw::ImportColumn> checks(m);
    for (size_t k = 0; k < m; ++k)
        checks[k] = rt::dw::ImportColumn::ofType(ds_data.describe(positions[k].column + QStringLiteral(".ColType")));
    // Every key column of the table needs a value in a new row: the one
    // imported into it, or the new row's own.
    struct KeyColumn {
        QString caption;
        int position = -1;   // among the imported columns; -1 not imported
        bool initial = false;   // a new row has a value of its own
    };
    std::vector<KeyColumn> tableKeys;
    {
        rt::DataStore ds_new;
        ds_new.setDataObject(iw_dw->dataObject());
        const long newRow = ds_new.insertRow(0);
        for (int c = 1; c <= ds_data.columnCount(); ++c) {
            const QString name = ds_data.columnName(c);
            if (ds_data.describe(name + QStringLiteral(".Key")).toLower() != QLatin1String("yes"))
                continue;
            KeyColumn kc;
            const QString caption = iw_dw->describe(name + QStringLiteral("_t.Text"));
            kc.caption = caption == QLatin1String("!") || caption == QLatin1String("?") ? name : caption;
            for (size_t k = 0; k < m && kc.position < 0; ++k)
                if (targetColumn[k] == c)
                    kc.position = int(k);
            kc.initial = !rt::isNull(ds_new.getItem(newRow, c));
            tableKeys.push_back(kc);
        }
    }

    const long existing = ds_data.rowCount();
    KeyRows found(keyPositions.empty() ? 0 : size_t(existing + dw_1->rowCount()));
    std::vector<QString> existingKeys(keyPositions.empty() ? 0 : size_t(existing));
    if (!keyPositions.empty()) {
        std::vector<const Position *> keys;
        for (size_t k : keyPositions)
            keys.push_back(&positions[k]);
        for (long r = 1; r <= existing; ++r) {
            const QString &k = existingKeys[size_t(r - 1)] = rowKey(ds_data, r, keys);
            if (!k.isEmpty())
                found.insert(k, qHash(k, QHashSeed::globalSeed()), r);
        }
    }

    // The rows to append, in preview order: each a row made of the values of
    // the imported columns (converted beside the preview's reading, on the
    // same threads). They go to the data store a block of preview lines at
    // a time, so that the values of no more than one block are held twice
    // (a value held as text takes more than the preview's or the data
    // store's own: blocks of a few thousand lines); `added`[i] (a row of
    // the block's made rows) becomes row `existing` + `appended` + i + 1 of
    // the data store once appended.
    const long ll_rows = dw_1->rowCount();
    std::vector<size_t> added;
    std::vector<long> addedFrom;   // the preview row of each
    long appended = 0;   // rows of earlier blocks in the data store
    // Names the row, the column and why its value is refused.
    auto refuse = [&](long ii, size_t k, const QString &value) {
        QString why = rt::dw::checkImportField(checks[k], value);
        if (why.isEmpty())
            why = QStringLiteral("不正确");
        rt::messageBox(maintenance::boxTitle(),
                       kFailed + QStringLiteral("\n第%1行“%2”列的数据“%3”%4。").arg(ii).arg(positions[k].caption, value, why), rt::StopSign);
    };
    // The block's rows appended; false when they cannot be (said).
    auto appendAdded = [&](rt::NewRows &made) {
        if (added.empty())
            return true;
        const long count = long(added.size());
        if (ds_data.appendRows(made, added) != count) {
            rt::messageBox(maintenance::boxTitle(), kFailed, rt::StopSign);
            return false;
        }
        appended += count;
        added.clear();
        addedFrom.clear();
        return true;
    };
    bool lb_cue = true;
    QString lastAnswer;
    constexpr long kBlock = 4096;
    const QVariant noText(QMetaType::fromType<QString>());
    const std::vector<rt::DWColumn> columns(previewColumn.begin(), previewColumn.end());
    // One block's lines: the values of its preview rows, blanks trimmed; a
    // cell without a value stays without one; the key columns typed, with
    // each row's key (empty when a key value is null) or the first key
    // position whose value does not convert; then each line's row made of
    // them (its values then gone from the line's list), or the first
    // position whose value does not convert (the list left as it was).
    // Read in parts on several threads: each reads its own rows of the
    // preview, writes its own rows' lists and makes their rows (the lists
    // of the preview and the data store are only read meanwhile).
    std::vector<std::vector<QVariant>> previewRows;
    // (every line's: the table of keys met points to them)
    std::vector<QString> rowKeys(keyPositions.empty() ? 0 : size_t(ll_rows));
    std::vector<size_t> keyHashes;
    std::vector<int> keyRefused;
    // Each row's first value its column does not take, -1 none.
    std::vector<int> fieldRefused;
    // Each row's first value that does not convert when its row is made
    // (1-based), 0 none; and the first key column of the table it leaves
    // without a value, -1 none.
    std::vector<int> madeRefused;
    std::vector<int> keyMissing;
    for (long first = 0; first < ll_rows; first += kBlock) {
        const size_t count = size_t(std::min(kBlock, ll_rows - first));
        previewRows.assign(count, {});
        keyHashes.assign(keyPositions.empty() ? 0 : count, 0);
        keyRefused.assign(keyHashes.size(), -1);
        fieldRefused.assign(count, -1);
        madeRefused.assign(count, 0);
        keyMissing.assign(count, -1);
        rt::NewRows made(ds_data, targetColumn, count);
        rt::dw::inParts(count, 512, [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                previewRows[i].resize(m);
                // (the lists come by the thousand on several threads: the
                // heaps they grow get large pages)
                rt::adviseHeapGrowth(previewRows[i].data());
            }
            dw_1->getColumnsItems(columns, first + long(from), first + long(to), [&](long i, int k, const QVariant &v) {
                previewRows[size_t(i - first)][size_t(k)] = trimmed(v, noText);
            });
            for (size_t i = from; i < to; ++i) {
                const std::vector<QVariant> &values = previewRows[i];
                for (size_t k = 0; k < m && fieldRefused[i] < 0; ++k) {
                    const QVariant &v = values[k];
                    if (checks[k].kind == rt::dw::ImportColumn::Other || v.typeId() != QMetaType::QString || v.data_ptr().is_null)
                        continue;
                    if (!rt::dw::checkImportField(checks[k], *static_cast<const QString *>(v.constData())).isEmpty())
                        fieldRefused[i] = int(k);
                }
            }
            for (size_t i = from; i < to && !keyPositions.empty(); ++i) {
                if (fieldRefused[i] >= 0)
                    continue;   // refused as it stands
                std::vector<QVariant> &values = previewRows[i];
                QString &key = rowKeys[size_t(first) + i];
                bool complete = true;
                for (size_t k : keyPositions) {
                    QVariant typed;
                    if (ds_data.convertItem(targetColumn[k], values[k], typed) != 1) {
                        keyRefused[i] = int(k);
                        break;
                    }
                    values[k] = std::move(typed);
                    if (rt::isNull(values[k])) {
                        complete = false;
                        continue;
                    }
                    if (!key.isEmpty())
                        key += QChar(0x1f);
                    key += keyPart(values[k]);
                }
                if (!complete)
                    key.clear();
                else
                    keyHashes[i] = qHash(key, QHashSeed::globalSeed());
            }
            for (size_t i = from; i < to; ++i) {
                if (fieldRefused[i] >= 0 || (!keyRefused.empty() && keyRefused[i] >= 0))
                    continue;   // refused as it stands
                std::vector<QVariant> &values = previewRows[i];
                for (size_t t = 0; t < tableKeys.size() && keyMissing[i] < 0; ++t) {
                    const KeyColumn &kc = tableKeys[t];
                    if (kc.position >= 0 ? rt::isNull(values[size_t(kc.position)]) : !kc.initial)
                        keyMissing[i] = int(t);
                }
                madeRefused[i] = made.make(i, values);
            }
        });
        for (size_t at = 0; at < count; ++at) {
            const long ii = first + long(at) + 1;
            std::vector<QVariant> values = std::move(previewRows[at]);
            // A value its column does not take is refused in the order of the lines.
            if (const int k = fieldRefused[at]; k >= 0) {
                refuse(ii, size_t(k), values[size_t(k)].toString());
                return;
            }

            // Does a record with all these key values exist already?
            QString ls_ans;
            long ll_row = 0;
            const QString *key = nullptr;   // this line's key, among rowKeys
            if (!keyPositions.empty()) {
                if (const int k = keyRefused[at]; k >= 0) {
                    refuse(ii, size_t(k), values[size_t(k)].toString());
                    return;
                }
                key = &rowKeys[size_t(first) + at];
                const bool complete = !key->isEmpty();
                const long kk = complete ? found.row(*key, keyHashes[at]) : 0;
                if (kk > 0) {
                    if (lb_cue) {
                        QStringList asked;
                        for (size_t k : keyPositions)
                            asked << positions[k].caption + QStringLiteral("为'") + dw_1->getItem(ii, previewColumn[k]).toString().trimmed() +
                                         QLatin1Char('\'');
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
            // A value that does not convert is refused where the line is written.
            if (!ls_ans.isEmpty() || keyMissing[at] < 0) {
                if (const int k = madeRefused[at]; k > 0) {
                    refuse(ii, size_t(k - 1), values[size_t(k - 1)].toString());
                    return;
                }
            }
            if (!ls_ans.isEmpty()) {
                // Overwrites the imported columns of the record found: one
                // read from the table or appended by an earlier block, or
                // one of this block's still to append.
                if (ll_row > existing + appended) {
                    made.moveTo(added[size_t(ll_row - existing - appended - 1)], at);
                    addedFrom[size_t(ll_row - existing - appended - 1)] = ii;
                    continue;
                }
                for (size_t k = 0; k < m; ++k) {
                    const QVariant value = made.value(at, k);
                    if (ds_data.setItem(ll_row, targetColumn[k], value) != 1) {
                        refuse(ii, k, value.toString());
                        return;
                    }
                }
                continue;
            }
            if (const int t = keyMissing[at]; t >= 0) {
                rt::messageBox(maintenance::boxTitle(), kFailed + QStringLiteral("\n第%1行“%2”列没有数据。").arg(ii).arg(tableKeys[size_t(t)].caption),
                               rt::StopSign);
                return;
            }
            added.push_back(at);
            addedFrom.push_back(ii);
            if (key && !key->isEmpty())
                found.insert(*key, keyHashes[at], existing + appended + long(added.size()));
        }
        if (!appendAdded(made))
            return;
    }
    // What found the rows is let go of before the save takes its own
    // memory, and what the threads freed goes back to the system (the
    // save's memory is taken on this thread, which does not take theirs).
    std::vector<std::vector<QVariant>>().swap(previewRows);
    found.clear();
    std::vector<QString>().swap(rowKeys);
    std::vector<QString>().swap(existingKeys);
    rt::releaseFreedMemory();

    QString error;
    if (rt::saveChanges(ds_data, sqlca, &error) != 1) {
        rt::messageBox(maintenance::boxTitle(),
                       rt::saveMayBeStored(sqlca) ? rt::sql::refusalText(error)
                                                  : kFailed + QStringLiteral("\n错误信息：") + rt::sql::refusalText(error),
                       rt::StopSign);
        return;
    }
    // Stored: the data store has done its work, and the memory of its rows
    // goes back to the system before the target's rows are read again (the
    // threads that read them do not take what other threads freed).
    store.reset();
    rt::releaseFreedMemory();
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
