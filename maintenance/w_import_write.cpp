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
#include "students/students_lock.h"
#include "runtime/sys/allocator.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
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
    explicit KeyRows(size_t most = 0) : m_slots(std::bit_ceil(std::max<size_t>(16, most * 2))) {}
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

// The imported columns in the list's order: the k-th ticked row of the
// mapping list takes ck of the preview.
std::vector<Position> pairedColumns(rt::DataWindowControl &dw_2)
{
    std::vector<Position> positions;
    for (long i = 1; i <= dw_2.rowCount(); ++i) {
        if (dw_2.getItemString(i, QStringLiteral("checked")).trimmed() != QLatin1String("T"))
            continue;
        Position p;
        p.preview = QStringLiteral("c%1").arg(positions.size() + 1);
        p.column = dw_2.getItemString(i, QStringLiteral("fielden"));
        p.caption = dw_2.getItemString(i, QStringLiteral("fieldcn"));
        p.key = dw_2.getItemString(i, QStringLiteral("key")).trimmed().toLower() == QLatin1String("yes");
        positions.push_back(p);
    }
    return positions;
}

// The preview's lines written into the target's table, step by step: the
// lines are read a block at a time (read), then each line in turn is asked
// about when its key exists (ask), refused when it would be written with
// a value that does not convert (convert), kept to be written (write); the
// block's new rows go into the data store (append), and at the end the data
// store is saved (save). Every step that fails says why; nothing is stored
// before save.
class PreviewImport {
public:
    // What the user answers for a line, or what it is without a question.
    enum class Answer {
        New,         // no record has its key: a new row
        Overwrite,   // the record found takes the line's values
        Skip,        // the record found stays as it is, the line is passed over
        Cancel,      // nothing is written
    };

    PreviewImport(rt::DataWindowControl &preview, std::vector<Position> positions, students::ConditionCodes &codes)
        : m_preview(preview), m_positions(std::move(positions)), m(m_positions.size()), m_codes(codes)
    {
    }

    // The data store of every record the target's definition selects, each
    // imported column's place and rule, the table's key columns and the
    // keys of the records read. False when they cannot be had (said).
    bool open(rt::DWBase &target);
    // The preview's lines.
    long lines() const { return m_lines; }
    // Reads the block of `count` lines from line `first` + 1: each line's
    // values, blanks trimmed (a cell without a value stays without one),
    // whether its columns take them, its key typed, and its row made of
    // them. In parts on several threads: each reads its own lines of the
    // preview, writes its own lines' lists and makes their rows (the lists
    // of the preview and the data store are only read meanwhile).
    void read(long first, size_t count);
    // Line `at` of the block: New, or when a record with its key exists,
    // the user's answer to the overwrite question (asked once more unless
    // an answer was for all).
    Answer ask(size_t at);
    // Whether line `at`, to be written as `answer` says, has every value
    // its column takes and every key column a value; when not, says so.
    bool convert(size_t at, Answer answer);
    // Line `at` written: over the record found, or kept to be appended
    // with the block. False when a value is refused (said).
    bool write(size_t at, Answer answer);
    // The block's new rows into the data store. False when they cannot
    // be (said).
    bool append();
    // The data store saved in one update and one COMMIT. False when it is
    // not (said).
    bool save();

private:
    // Whether column k does not take the value as it stands.
    bool notTaken(size_t k, const QVariant &v) const
    {
        return checks[k].kind != rt::dw::ImportColumn::Other && v.typeId() == QMetaType::QString && !v.data_ptr().is_null
            && !rt::dw::checkImportField(checks[k], *static_cast<const QString *>(v.constData())).isEmpty();
    }
    // Names the line, the column and why its value is refused.
    void refuse(long line, size_t k, const QString &value) const;
    // Inside the save's transaction, under the students' lock: true when
    // every condition code the data store is to write still means the text
    // it meant when the window opened. Else false, nothing stored: the
    // preview's codes are set to the numbers their texts have now (cleared
    // where a text has none), the codes kept are those stored now, and the
    // user is told.
    bool codesAsRead();
    // The key of line `line` as the user reads it: 编号为'5'.
    QString keyText(long line) const;
    long lineOf(size_t at) const { return m_first + long(at) + 1; }

    rt::DataWindowControl &m_preview;
    const std::vector<Position> m_positions;
    const size_t m;
    students::ConditionCodes &m_codes;
    long m_lines = 0;

    // Every record the target's definition selects, to be found by key.
    std::unique_ptr<rt::DataStore> m_store;
    // Where each position reads and writes, and what its column takes.
    std::vector<int> previewColumn, targetColumn;
    std::vector<rt::DWColumn> m_read;   // previewColumn as columns to read
    std::vector<size_t> keyPositions;
    std::vector<rt::dw::ImportColumn> checks;
    // Every key column of the table needs a value in a new row: the one
    // imported into it, or the new row's own.
    struct KeyColumn {
        QString caption;
        int position = -1;      // among the imported columns; -1 not imported
        bool initial = false;   // a new row has a value of its own
    };
    std::vector<KeyColumn> tableKeys;

    // The rows of the keys met: those read (`existing` of them), and each
    // line's appended (the table points to the keys, which outlive it).
    long existing = 0;
    KeyRows found;
    std::vector<QString> existingKeys;
    std::vector<QString> rowKeys;   // every line's, empty when a key value is null

    // The block read: from line m_first + 1, its lines' values; the key
    // columns typed, with each line's key hash or the first key position
    // whose value is not taken or does not convert (-1 none); each line's
    // first value its column does not take (-1 none); then each line's row
    // made of its values (its values then gone from the line's list), or
    // the first position (1-based) whose value does not convert (the list
    // left as it was), 0 none; and the first key column of the table it
    // leaves without a value, -1 none.
    long m_first = 0;
    std::vector<std::vector<QVariant>> previewRows;
    std::vector<size_t> keyHashes;
    std::vector<int> keyRefused;
    std::vector<int> fieldRefused;
    std::vector<int> madeRefused;
    std::vector<int> keyMissing;
    std::optional<rt::NewRows> made;

    // The block's rows to append, in the order of their lines (rows of
    // `made`): added[i] becomes row existing + appended + i + 1 of the data
    // store once appended.
    std::vector<size_t> added;
    long appended = 0;   // rows of earlier blocks in the data store

    // The line each record read is overwritten with (0 none), the line
    // each new row was last written from, and the row of the statement a
    // failed save stopped at: whether the database refused it (its code),
    // or found its record no longer as read (another workstation changed
    // or deleted it meanwhile).
    std::vector<long> overwrittenBy;
    std::vector<long> newLines;
    long failedRow = 0;
    bool failedRefused = false;
    bool failedChanged = false;
    long lineOfRow(long row) const
    {
        if (row >= 1 && size_t(row) <= overwrittenBy.size())
            return overwrittenBy[size_t(row - 1)];
        return row > existing && size_t(row - existing) <= newLines.size() ? newLines[size_t(row - existing - 1)] : 0;
    }

    // The record the last question was about, and the answer kept for the
    // rest when it was for all.
    long m_found = 0;
    bool lb_cue = true;
    QString lastAnswer;
};

bool PreviewImport::open(rt::DWBase &target)
{
    // (held so that its rows can go before the target reads its own)
    m_store = std::make_unique<rt::DataStore>();
    rt::DataStore &ds_data = *m_store;
    if (ds_data.setDataObject(target.dataObject()) != 1) {
        rt::messageBox(maintenance::boxTitle(), kFailed + QStringLiteral("\n列表没有数据窗口定义。"), rt::StopSign);
        return false;
    }
    ds_data.setTransObject(&sqlca);
    // A refusal is reported below with the database's text.
    ds_data.on(QStringLiteral("dberror"), [this](rt::Args &a) {
        const long code = long(a.value(0).toLongLong());
        failedRow = long(a.value(4).toLongLong());
        failedChanged = rt::DWBase::changedSinceRetrieved(code, a.value(1).toString());
        failedRefused = code > 0;
        return 1;
    });
    if (ds_data.retrieve() < 0) {
        QString error = sqlca.SQLErrText;
        rt::commitOrRollback(sqlca, false, &error);
        rt::messageBox(maintenance::boxTitle(), kFailed + QStringLiteral("\n错误信息：") + error, rt::StopSign);
        return false;
    }

    // Every imported column of the table that the list updates is written,
    // also one the list itself does not update.
    const QString updateTable = ds_data.describe(QStringLiteral("DataWindow.Table.UpdateTable")).trimmed();
    for (const Position &p : m_positions) {
        if (ds_data.describe(p.column + QStringLiteral(".Update")).toLower() == QLatin1String("yes"))
            continue;
        const QString dbname = ds_data.describe(p.column + QStringLiteral(".dbName"));
        if (updateTable.isEmpty() || updateTable == QLatin1String("?") || dbname == QLatin1String("?") || dbname == QLatin1String("!"))
            continue;
        const QString table = dbname.contains(u'.') ? dbname.section(u'.', 0, -2) : updateTable;
        if (table.compare(updateTable, Qt::CaseInsensitive) == 0)
            ds_data.modify(p.column + QStringLiteral(".Update=Yes"));
    }

    previewColumn.resize(m);
    targetColumn.resize(m);
    for (size_t k = 0; k < m; ++k) {
        previewColumn[k] = m_preview.columnIndex(m_positions[k].preview);
        targetColumn[k] = ds_data.columnIndex(m_positions[k].column);
        if (previewColumn[k] < 1 || targetColumn[k] < 1) {
            rt::messageBox(maintenance::boxTitle(), kFailed + QStringLiteral("\n列表中没有“%1”列。").arg(m_positions[k].caption),
                           rt::StopSign);
            return false;
        }
        if (m_positions[k].key)
            keyPositions.push_back(k);
    }
    m_read.assign(previewColumn.begin(), previewColumn.end());
    // What each imported column takes, by the import's rule.
    checks.resize(m);
    for (size_t k = 0; k < m; ++k)
        checks[k] = rt::dw::ImportColumn::ofType(ds_data.describe(m_positions[k].column + QStringLiteral(".ColType")));
    {
        rt::DataStore ds_new;
        ds_new.setDataObject(target.dataObject());
        const long newRow = ds_new.insertRow(0);
        for (int c = 1; c <= ds_data.columnCount(); ++c) {
            const QString name = ds_data.columnName(c);
            if (ds_data.describe(name + QStringLiteral(".Key")).toLower() != QLatin1String("yes"))
                continue;
            KeyColumn kc;
            const QString caption = target.describe(name + QStringLiteral("_t.Text"));
            kc.caption = caption == QLatin1String("!") || caption == QLatin1String("?") ? name : caption;
            for (size_t k = 0; k < m && kc.position < 0; ++k)
                if (targetColumn[k] == c)
                    kc.position = int(k);
            kc.initial = !rt::isNull(ds_new.getItem(newRow, c));
            tableKeys.push_back(kc);
        }
    }

    m_lines = m_preview.rowCount();
    existing = ds_data.rowCount();
    if (!keyPositions.empty()) {
        found = KeyRows(size_t(existing + m_lines));
        existingKeys.resize(size_t(existing));
        rowKeys.resize(size_t(m_lines));
        std::vector<const Position *> keys;
        for (size_t k : keyPositions)
            keys.push_back(&m_positions[k]);
        for (long r = 1; r <= existing; ++r) {
            const QString &k = existingKeys[size_t(r - 1)] = rowKey(ds_data, r, keys);
            if (!k.isEmpty())
                found.insert(k, qHash(k, QHashSeed::globalSeed()), r);
        }
    }
    return true;
}

void PreviewImport::read(long first, size_t count)
{
    m_first = first;
    previewRows.assign(count, {});
    keyHashes.assign(keyPositions.empty() ? 0 : count, 0);
    keyRefused.assign(keyHashes.size(), -1);
    fieldRefused.assign(count, -1);
    madeRefused.assign(count, 0);
    keyMissing.assign(count, -1);
    made.reset();
    made.emplace(*m_store, targetColumn, count);
    const QVariant noText(QMetaType::fromType<QString>());
    rt::dw::inParts(count, 512, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            previewRows[i].resize(m);
            // (the lists come by the thousand on several threads: the
            // heaps they grow get large pages)
            rt::adviseHeapGrowth(previewRows[i].data());
        }
        m_preview.getColumnsItems(m_read, first + long(from), first + long(to), [&](long i, int k, const QVariant &v) {
            previewRows[size_t(i - first)][size_t(k)] = trimmed(v, noText);
        });
        for (size_t i = from; i < to; ++i) {
            const std::vector<QVariant> &values = previewRows[i];
            for (size_t k = 0; k < m && fieldRefused[i] < 0; ++k)
                if (notTaken(k, values[k]))
                    fieldRefused[i] = int(k);
        }
        for (size_t i = from; i < to && !keyPositions.empty(); ++i) {
            // (a line with a value refused keeps its key: it is asked about
            // all the same, and refused only when it would be written)
            std::vector<QVariant> &values = previewRows[i];
            QString &key = rowKeys[size_t(first) + i];
            bool complete = true;
            for (size_t k : keyPositions) {
                QVariant typed;
                if ((fieldRefused[i] >= 0 && int(k) >= fieldRefused[i] && (int(k) == fieldRefused[i] || notTaken(k, values[k])))
                    || m_store->convertItem(targetColumn[k], values[k], typed) != 1) {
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
            if (!complete || keyRefused[i] >= 0)
                key.clear();
            else
                keyHashes[i] = qHash(key, QHashSeed::globalSeed());
        }
        for (size_t i = from; i < to; ++i) {
            if (fieldRefused[i] >= 0 || (!keyRefused.empty() && keyRefused[i] >= 0))
                continue;   // refused, if it is written
            std::vector<QVariant> &values = previewRows[i];
            for (size_t t = 0; t < tableKeys.size() && keyMissing[i] < 0; ++t) {
                const KeyColumn &kc = tableKeys[t];
                if (kc.position >= 0 ? rt::isNull(values[size_t(kc.position)]) : !kc.initial)
                    keyMissing[i] = int(t);
            }
            madeRefused[i] = made->make(i, values);
        }
    });
}

PreviewImport::Answer PreviewImport::ask(size_t at)
{
    m_found = 0;
    // (a key that is not taken or left without a value finds no record)
    if (keyPositions.empty() || keyRefused[at] >= 0)
        return Answer::New;
    const QString &key = rowKeys[size_t(m_first) + at];
    const long kk = key.isEmpty() ? 0 : found.row(key, keyHashes[at]);
    if (kk <= 0)
        return Answer::New;
    if (lb_cue) {
        rt::openWithParm(QStringLiteral("w_confirm"), keyText(lineOf(at)) + QStringLiteral("的记录已经存在，是否覆盖???"));
        lastAnswer = rt::message().StringParm.trimmed().toLower();
    }
    if (lastAnswer == QLatin1String("yesall") || lastAnswer == QLatin1String("noall"))
        lb_cue = false;   // the same answer for the rest
    if (lastAnswer == QLatin1String("yes") || lastAnswer == QLatin1String("yesall")) {
        m_found = kk;
        return Answer::Overwrite;
    }
    if (lastAnswer == QLatin1String("no") || lastAnswer == QLatin1String("noall"))
        return Answer::Skip;
    // "cancel", a closed dialog or anything else: nothing is written.
    return Answer::Cancel;
}

bool PreviewImport::convert(size_t at, Answer answer)
{
    const long ii = lineOf(at);
    const std::vector<QVariant> &values = previewRows[at];
    // A value its column does not take, then a key that does not convert.
    for (const int k : {fieldRefused[at], keyRefused.empty() ? -1 : keyRefused[at]}) {
        if (k >= 0) {
            refuse(ii, size_t(k), values[size_t(k)].toString());
            return false;
        }
    }
    // A value that does not convert, where the line is written; a new
    // line without a key value is said to be so first.
    if (answer == Answer::Overwrite || keyMissing[at] < 0) {
        if (const int k = madeRefused[at]; k > 0) {
            refuse(ii, size_t(k - 1), values[size_t(k - 1)].toString());
            return false;
        }
    }
    if (answer == Answer::New) {
        if (const int t = keyMissing[at]; t >= 0) {
            rt::messageBox(maintenance::boxTitle(), kFailed + QStringLiteral("\n第%1行“%2”列没有数据。").arg(ii).arg(tableKeys[size_t(t)].caption),
                           rt::StopSign);
            return false;
        }
    }
    return true;
}

bool PreviewImport::write(size_t at, Answer answer)
{
    if (answer == Answer::Overwrite) {
        // Overwrites the imported columns of the record found: one read
        // from the table or appended by an earlier block, or one of this
        // block's still to append.
        if (m_found > existing)
            newLines[size_t(m_found - existing - 1)] = lineOf(at);
        if (m_found > existing + appended) {
            made->moveTo(added[size_t(m_found - existing - appended - 1)], at);
            return true;
        }
        for (size_t k = 0; k < m; ++k) {
            const QVariant value = made->value(at, k);
            if (m_store->setItem(m_found, targetColumn[k], value) != 1) {
                refuse(lineOf(at), k, value.toString());
                return false;
            }
        }
        if (m_found <= existing) {
            overwrittenBy.resize(size_t(existing));
            overwrittenBy[size_t(m_found - 1)] = lineOf(at);
        }
        return true;
    }
    added.push_back(at);
    newLines.push_back(lineOf(at));
    if (!keyPositions.empty()) {
        const QString &key = rowKeys[size_t(m_first) + at];
        if (!key.isEmpty())
            found.insert(key, keyHashes[at], existing + appended + long(added.size()));
    }
    return true;
}

bool PreviewImport::append()
{
    const long count = long(added.size());
    if (count > 0 && m_store->appendRows(*made, added) != count) {
        rt::messageBox(maintenance::boxTitle(), kFailed, rt::StopSign);
        return false;
    }
    appended += count;
    added.clear();
    made.reset();
    return true;
}

bool PreviewImport::save()
{
    // What found the rows is let go of before the save takes its own
    // memory, and what the threads freed goes back to the system (the
    // save's memory is taken on this thread, which does not take theirs).
    std::vector<std::vector<QVariant>>().swap(previewRows);
    found.clear();
    std::vector<QString>().swap(rowKeys);
    std::vector<QString>().swap(existingKeys);
    rt::releaseFreedMemory();

    QString error;
    failedRow = 0;
    failedRefused = failedChanged = false;
    if (!codesAsRead())
        return false;
    if (rt::saveChanges(*m_store, sqlca, &error) != 1) {
        // A record the user answered to overwrite that another workstation
        // changed or deleted since 确定 read it: nothing is stored, and
        // 确定 again reads the records as they are now and asks again.
        // (a row the database refused or found changed, not a connection
        // lost)
        const long line = failedRefused || failedChanged ? lineOfRow(failedRow) : 0;
        if (line > 0 && failedChanged && failedRow <= existing) {
            rt::messageBox(maintenance::boxTitle(),
                           kFailed + QStringLiteral("\n第%1行%2的记录在读出之后已被其他工作站修改或删除，没有导入任何数据。"
                                                    "请再按“确定”导入：将重新读出记录，再询问是否覆盖。")
                                         .arg(line)
                                         .arg(keyText(line)),
                           rt::StopSign);
            return false;
        }
        // (the line whose row the database refused, where it is known)
        QString where = QStringLiteral("\n");
        if (line > 0) {
            const QString key = keyText(line);
            where += QStringLiteral("第%1行").arg(line) + (key.isEmpty() ? QString() : QStringLiteral("（%1）").arg(key)) + QStringLiteral("没有写入，");
        }
        rt::messageBox(maintenance::boxTitle(),
                       rt::saveMayBeStored(sqlca) ? rt::sql::refusalText(error)
                                                  : kFailed + where + QStringLiteral("错误信息：") + rt::sql::refusalText(error),
                       rt::StopSign);
        return false;
    }
    // Stored: the data store has done its work, and the memory of its rows
    // goes back to the system before the target's rows are read again (the
    // threads that read them do not take what other threads freed).
    m_store.reset();
    rt::releaseFreedMemory();
    return true;
}

bool PreviewImport::codesAsRead()
{
    const std::vector<std::pair<QString, qlonglong>> written = students::codesToWrite(*m_store, m_codes.columns());
    if (written.empty())
        return true;
    students::ConditionCodes stored;
    if (!students::lockStudents(sqlca) || !m_codes.readStored(sqlca, stored)) {
        QString error = sqlca.SQLErrText;
        rt::commitOrRollback(sqlca, false, &error);
        rt::messageBox(maintenance::boxTitle(), kFailed + QStringLiteral("\n错误信息：") + rt::sql::refusalText(error), rt::StopSign);
        return false;
    }
    const std::vector<students::ConditionCodes::Change> changes = m_codes.changedIn(stored, written);
    if (changes.empty())
        return true;
    rt::commitOrRollback(sqlca, false);
    // The file's codes as the texts they were read as.
    QStringList cleared;
    for (size_t k = 0; k < m; ++k) {
        const QString &column = m_positions[k].column;
        if (!m_codes.columns().contains(column))
            continue;
        for (long line = 1; line <= m_preview.rowCount(); ++line) {
            // (the line's value as the import converts it: "2.0" and " 2"
            // are the code 2 it would write)
            QVariant typed;
            if (m_store->convertItem(targetColumn[k], trimmed(m_preview.getItem(line, previewColumn[k]), QVariant()), typed) != 1
                || rt::isNull(typed))
                continue;
            const qlonglong code = typed.toLongLong();
            const std::optional<QString> text = m_codes.text(column, code);
            if (!text)
                continue;
            const std::optional<qlonglong> now = stored.number(column, *text);
            if (now && *now == code)
                continue;
            m_preview.setItem(line, previewColumn[k], now ? QString::number(*now) : QString());
            if (!now)
                cleared << QStringLiteral("第%1行 %2“%3”").arg(line).arg(m_positions[k].caption, *text);
        }
    }
    QString text = kFailed
                   + QStringLiteral("\n打开本窗口之后，其他工作站在“代码管理”中改变了以下代码，没有导入任何数据：\n")
                   + m_codes.describe(changes).join(u'\n')
                   + QStringLiteral("\n预览中的代码已按名称改为现在的代码，请核对后再按“确定”导入。");
    if (!cleared.isEmpty())
        text += QStringLiteral("\n以下代码的名称现在已没有，已经清空，请重新填写：\n") + cleared.join(u'\n');
    m_codes = stored;
    rt::messageBox(maintenance::boxTitle(), text, rt::StopSign);
    return false;
}

QString PreviewImport::keyText(long line) const
{
    QStringList parts;
    for (size_t k : keyPositions)
        parts << m_positions[k].caption + QStringLiteral("为'") + m_preview.getItem(line, previewColumn[k]).toString().trimmed() + QLatin1Char('\'');
    return parts.join(QStringLiteral("、"));
}

void PreviewImport::refuse(long line, size_t k, const QString &value) const
{
    QString why = rt::dw::checkImportField(checks[k], value);
    if (why.isEmpty())
        why = QStringLiteral("不正确");
    rt::messageBox(maintenance::boxTitle(),
                   kFailed + QStringLiteral("\n第%1行“%2”列的数据“%3”%4。").arg(line).arg(m_positions[k].caption, value, why), rt::StopSign);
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
    std::vector<Position> positions = pairedColumns(*dw_2);
    if (!confirmGarbled() || !confirmWidths(int(positions.size())))
        return;

    PreviewImport import(*dw_1, std::move(positions), im_codes);
    if (!import.open(*iw_dw))
        return;
    // The lines a block at a time (a value held as text takes more than the
    // preview's or the data store's own: blocks of a few thousand lines hold
    // no more than one block's values twice), each line in its order: a line
    // whose key exists is asked about first, and only a line to be written
    // is refused for a value its column does not take.
    constexpr long kBlock = 4096;
    using Answer = PreviewImport::Answer;
    for (long first = 0; first < import.lines(); first += kBlock) {
        const size_t count = size_t(std::min(kBlock, import.lines() - first));
        import.read(first, count);
        for (size_t at = 0; at < count; ++at) {
            const Answer answer = import.ask(at);
            if (answer == Answer::Cancel)
                return;
            if (answer == Answer::Skip)
                continue;
            if (!import.convert(at, answer) || !import.write(at, answer))
                return;
        }
        if (!import.append())
            return;
    }
    if (!import.save())
        return;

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
