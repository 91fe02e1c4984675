// The student register's meetings with another workstation's change: a
// failed save reads the students again and puts this workstation's edits
// back on the students proved the same, or names those it cannot; and the
// save command itself, which runs the save again after such a meeting.
#include "students/uo_varn_xsxx.h"

#include "controls/uo_dwsort.h"
#include "listframe/gf_add_where.h"
#include "runtime/core/convert.h"
#include "runtime/core/samevalue.h"
#include "runtime/core/value.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/messagebox.h"
#include "students/condition_codes.h"
#include "students/students_lock.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

using students::lockStudents;

// ---- a save that met another workstation's change ---------------------------------

namespace {

// The score columns of the list (0-based).
std::vector<int> scoreColumns(const rt::DWBase &dw)
{
    std::vector<int> scores;
    for (int i = 1; i <= 5; ++i)
        if (const int c = dw.columnIndex(QStringLiteral("cj%1").arg(i)) - 1; c >= 0)
            scores.push_back(c);
    return scores;
}

// The total (column `zcj`, 0-based) of row `row` made the sum of its scores
// as they stand, a score not given counting 0.
void totalAgain(rt::DWBase &dw, long row, const std::vector<int> &scores, int zcj)
{
    double ld_total = 0;
    for (int c : scores) {
        const double ld_cj = dw.getItemNumber(row, c + 1);
        ld_total += std::isnan(ld_cj) ? 0 : ld_cj;
    }
    const QVariant total = rt::roundDecimal(ld_total, 2);
    if (!rt::sameText(dw.getItem(row, zcj + 1), total))
        dw.setItem(row, zcj + 1, total);
}

// One row of the list as it stood before the failed save.
struct Pending {
    rt::DWItemStatus status = rt::DWItemStatus::NotModified;
    std::vector<QVariant> original;   // as read (per column, 0-based)
    std::vector<QVariant> current;
    std::vector<bool> modified;
    long match = -1;                  // row of the re-read students, 0-based
    bool changedElsewhere = false;
    bool exact = false;               // found with every value as read
    QString reason;                   // why no stored student is proved the same
};

// The values of a row as one text, the number left out when `withBh` is false.
QString rowKey(const std::vector<QVariant> &values, int bh, bool withBh)
{
    QString key;
    for (size_t c = 0; c < values.size(); ++c) {
        if (int(c) == bh && !withBh)
            continue;
        key += rt::isNull(values[c]) ? QStringLiteral("\x1e") : values[c].toString();
        key += QChar(0x1f);
    }
    return key;
}

// The bytes the database holds for the row's items read as other values
// (a text that is no UTF-8, a text in a number column) and for the row's
// values the list does not show, as one text: two rows that read alike
// hold the same values only where these are alike too.
QString storedBytesKey(const rt::DWBase &dw, long row, rt::DWBuffer buf, int cols)
{
    QString key;
    for (int c = 1; c <= cols; ++c)
        if (const QVariant b = dw.getItemStoredBytes(row, c, buf); b.isValid())
            key += QString::number(c) + u':' + QString::fromLatin1(b.toByteArray().toHex()) + u';';
    // (and the values the list does not show)
    if (const QVariant b = dw.getRowOtherValues(row, buf); b.isValid())
        key += QStringLiteral("o:") + QString::fromLatin1(b.toByteArray().toHex()) + u';';
    return key;
}

// Column c's part (1-based) of a stored bytes' key, "" where it has none.
QString bytesIn(const QVariant &key, int c)
{
    const QString k = key.toString(), at = QString::number(c) + u':';
    for (qsizetype from = 0; from < k.size();) {
        const qsizetype end = k.indexOf(u';', from);
        const QStringView part = QStringView(k).mid(from, (end < 0 ? k.size() : end) - from);
        if (part.startsWith(at))
            return part.mid(at.size()).toString();
        if (end < 0)
            break;
        from = end + 1;
    }
    return QString();
}

// (each row's values end with its stored bytes' key, past the list's columns)
Pending readRow(const rt::DWBase &dw, long row, rt::DWBuffer buf, int cols)
{
    Pending p;
    p.status = dw.getItemStatus(row, 0, buf);
    for (int c = 1; c <= cols; ++c) {
        p.original.push_back(dw.getItem(row, c, buf, true));
        p.current.push_back(dw.getItem(row, c, buf));
        p.modified.push_back(dw.getItemStatus(row, c, buf) == rt::DWItemStatus::DataModified);
    }
    p.original.push_back(storedBytesKey(dw, row, buf, cols));
    p.current.push_back(p.original.back());
    return p;
}

// Each row of `held` (every stored student the list read) finds the stored
// row (of `stored`) that is proved to be the same student, or none, with
// the reason in `reason`: the same examination number where both hold one
// that no other student holds, in what was read and in what is stored (and
// the name read is not another student's alone); else a name that one
// student alone holds in both (and no examination number on both sides
// that differs); else the row as read, unchanged in
// every value (its number too, or only its number where no other row read
// or stored holds the same values). A NULL is no key; a key two students
// share proves nothing.
void matchStored(const std::vector<Pending *> &held, const std::vector<std::vector<QVariant>> &stored, int li_bh, int li_ksh, int li_name)
{
    auto text = [](const QVariant &v) { return v.toString(); };
    QMultiHash<QString, long> kshStored, nameStored;
    QHash<QString, long> byValues;         // every value -> row (-2 more than one)
    QHash<QString, long> byRest;           // every value but the number -> row (-2 more than one)
    auto once = [](QHash<QString, long> &h, const QString &key, long row) {
        const auto it = h.find(key);
        if (it == h.end())
            h.insert(key, row);
        else
            it.value() = -2;
    };
    for (size_t r = 0; r < stored.size(); ++r) {
        const auto &v = stored[r];
        if (!rt::isNull(v[size_t(li_ksh)]))
            kshStored.insert(text(v[size_t(li_ksh)]), long(r));
        if (!rt::isNull(v[size_t(li_name)]))
            nameStored.insert(text(v[size_t(li_name)]), long(r));
        once(byValues, rowKey(v, li_bh, true), long(r));
        once(byRest, rowKey(v, li_bh, false), long(r));
    }
    QHash<QString, int> kshRead, nameRead, restRead;
    for (const Pending *p : held) {
        if (!rt::isNull(p->original[size_t(li_ksh)]))
            ++kshRead[text(p->original[size_t(li_ksh)])];
        if (!rt::isNull(p->original[size_t(li_name)]))
            ++nameRead[text(p->original[size_t(li_name)])];
        ++restRead[rowKey(p->original, li_bh, false)];
    }
    std::vector<Pending *> claimedBy(stored.size(), nullptr);
    for (Pending *p : held) {
        p->match = -1;
        const QVariant &k = p->original[size_t(li_ksh)], &n = p->original[size_t(li_name)];
        bool ambiguous = false, contradicted = false;
        long found = -1;
        if (!rt::isNull(k)) {
            const QList<long> rows = kshStored.values(text(k));
            if (rows.size() == 1 && kshRead.value(text(k)) == 1) {
                // (unless the name read is one other student's alone: the
                // two keys then point at two students, and neither is taken)
                const QList<long> named = rt::isNull(n) ? QList<long>() : nameStored.values(text(n));
                if (named.size() == 1 && nameRead.value(text(n)) == 1 && named.first() != rows.first())
                    contradicted = true;
                else
                    found = rows.first();
            } else if (rows.size() > 1 || kshRead.value(text(k)) > 1) {
                ambiguous = true;
            }
        }
        if (contradicted) {
            p->reason = QStringLiteral("考试号已改变");
            continue;
        }
        if (found < 0 && !rt::isNull(n)) {
            const QList<long> rows = nameStored.values(text(n));
            if (rows.size() == 1 && nameRead.value(text(n)) == 1) {
                const QVariant &sk = stored[size_t(rows.first())][size_t(li_ksh)];
                if (!rt::isNull(k) && !rt::isNull(sk) && !rt::sameText(k, sk))
                    contradicted = true;
                else
                    found = rows.first();
            } else if (rows.size() > 1 || nameRead.value(text(n)) > 1) {
                ambiguous = true;
            }
        }
        if (found < 0) {
            const long exact = byValues.value(rowKey(p->original, li_bh, true), -1);
            const QString rest = rowKey(p->original, li_bh, false);
            const long moved = byRest.value(rest, -1);
            if (exact >= 0)
                found = exact;
            else if (moved >= 0 && restRead.value(rest) == 1)
                found = moved;
            else if (moved == -2 || restRead.value(rest) > 1)
                ambiguous = true;
        }
        if (found >= 0 && claimedBy[size_t(found)]) {
            // two rows read prove the same stored student: neither is it
            Pending *other = claimedBy[size_t(found)];
            other->match = -1;
            other->reason = QStringLiteral("无法确定是哪一名学生");
            found = -1;
            ambiguous = true;
        }
        if (found < 0) {
            p->reason = ambiguous ? QStringLiteral("无法确定是哪一名学生")
                        : contradicted ? QStringLiteral("考试号已改变")
                        : (rt::isNull(k) && rt::isNull(n)) ? QStringLiteral("无法确定是哪一名学生")
                                                         : QStringLiteral("已被删除");
            continue;
        }
        claimedBy[size_t(found)] = p;
        p->match = found;
        const auto &v = stored[size_t(found)];
        p->exact = rowKey(v, li_bh, true) == rowKey(p->original, li_bh, true);
        p->changedElsewhere = rowKey(v, li_bh, false) != rowKey(p->original, li_bh, false);
    }
    // A student is known deleted only when every stored student is proved
    // to be another one read: while one is left that nothing proves, it
    // may be him, renamed or renumbered.
    const bool lb_allProved = std::all_of(claimedBy.begin(), claimedBy.end(), [](const Pending *p) { return p && p->match >= 0; });
    for (Pending *p : held)
        if (p->match < 0 && p->reason == QStringLiteral("已被删除") && !lb_allProved)
            p->reason = QStringLiteral("无法确定是哪一名学生");
}

// The drop-downs of the condition columns read again after the students
// were: another workstation's 代码管理 may have renumbered the codes the
// stored students hold, and the list is to show them by their texts as
// they are now. Each pending pick is put back by the text it was picked by
// (its old number may mean another value now); the picks whose text is
// gone are cleared. Where a pick's number changed its meaning, the user is
// told, and that save stores nothing: the pick is checked by the user.
struct CodesAgain {
    students::ConditionCodes before;
    std::vector<students::ConditionCodes::Change> changes;
    QStringList cleared;
    bool changed() const { return !changes.empty() || !cleared.isEmpty(); }
    QString text() const { return students::codesChangedText(before, changes, cleared); }
};

CodesAgain codesReadAgain(rt::DWBase &dw)
{
    CodesAgain c;
    c.before = students::ConditionCodes::shown(dw);
    students::readCodesAgain(dw);
    c.changes = c.before.changedIn(students::ConditionCodes::shown(dw), students::codesToWrite(dw, c.before.columns()));
    c.cleared = students::putBackByText(dw, c.before);
    return c;
}

// The stored values of the rows of `ds` (each ending with its stored
// bytes' key, as readRow's).
std::vector<std::vector<QVariant>> storedValues(const rt::DataStore &ds, int cols)
{
    std::vector<std::vector<QVariant>> out(static_cast<size_t>(ds.rowCount()));
    for (long r = 1; r <= ds.rowCount(); ++r) {
        for (int c = 1; c <= cols; ++c)
            out[size_t(r - 1)].push_back(ds.getItem(r, c));
        out[size_t(r - 1)].push_back(storedBytesKey(ds, r, rt::DWBuffer::Primary, cols));
    }
    return out;
}

} // namespace

int uo_varn_xsxx::reapplyOnStored(rt::DWBase &dw, QStringList &ls_students, QHash<long, QString> *unproved)
{
    ls_students.clear();
    const int li_cols = dw.columnCount();
    const int li_bh = dw.columnIndex(QStringLiteral("bh")) - 1;
    const int li_name = dw.columnIndex(QStringLiteral("name")) - 1;
    const int li_ksh = dw.columnIndex(QStringLiteral("ksh")) - 1;
    if (li_bh < 0 || li_name < 0 || li_ksh < 0)
        return -1;

    // The students as stored now, read by the list's own SELECT.
    rt::DataStore ds;
    ds.setDataObject(dw.dataObject());
    ds.setTransObject(dw.transObject());
    ds.setOtherColumns(dw.otherColumns());
    if (!ds.hasDefinition() || ds.columnCount() != li_cols || ds.setSQLSelect(dw.getSQLSelect()) != 1)
        return -1;
    if (ds.retrieve() < 0)
        return -1;
    std::vector<std::vector<QVariant>> stored = storedValues(ds, li_cols);

    // This workstation's rows: shown (in their order) and deleted.
    std::vector<Pending> shown, deleted;
    for (long r = 1; r <= dw.rowCount(); ++r)
        shown.push_back(readRow(dw, r, rt::DWBuffer::Primary, li_cols));
    for (long r = 1; r <= dw.deletedCount(); ++r)
        deleted.push_back(readRow(dw, r, rt::DWBuffer::Delete, li_cols));

    // Each stored student of the list finds itself among the stored rows.
    std::vector<Pending *> held;
    for (auto *list : {&shown, &deleted})
        for (Pending &p : *list)
            if (p.status != rt::DWItemStatus::New && p.status != rt::DWItemStatus::NewModified)
                held.push_back(&p);
    // A list narrowed by a condition: a student another workstation changed
    // or renumbered so that the condition leaves it out is still stored,
    // not deleted, and a key is one student's only if no student outside
    // the list holds it too: every stored student is a candidate. One found
    // outside comes back into the list with this workstation's edits (never
    // stored a second time as a new row).
    const QString ls_select = dw.getSQLSelect();
    const qsizetype li_where = gf_sql_clauses(ls_select).where;
    const size_t ll_inList = stored.size();
    rt::DataStore all;
    std::vector<long> outsideRow;   // row in `all` of each candidate past the list's own
    if (li_where >= 0) {
        all.setDataObject(dw.dataObject());
        all.setTransObject(dw.transObject());
        all.setOtherColumns(dw.otherColumns());
        if (all.setSQLSelect(ls_select.left(li_where)) != 1 || all.retrieve() < 0)
            return -1;
        QSet<qlonglong> inList;
        for (const auto &v : stored)
            inList.insert(v[size_t(li_bh)].toLongLong());
        const std::vector<std::vector<QVariant>> every = storedValues(all, li_cols);
        for (size_t r = 0; r < every.size(); ++r)
            if (!inList.contains(every[r][size_t(li_bh)].toLongLong())) {
                stored.push_back(every[r]);
                outsideRow.push_back(long(r + 1));
            }
    }
    matchStored(held, stored, li_bh, li_ksh, li_name);
    if (held.size() == ll_inList && std::all_of(held.begin(), held.end(), [&](const Pending *p) { return p->exact && size_t(p->match) < ll_inList; }))
        return 0;   // nobody else changed the students: the failure was another one
    // The candidates outside the list that were found come into it; the
    // others are dropped.
    {
        std::vector<long> at(stored.size() - ll_inList, -1);   // new index of each outside candidate
        std::vector<std::vector<QVariant>> kept(stored.begin(), stored.begin() + qsizetype(ll_inList));
        for (Pending *p : held) {
            if (p->match < 0 || size_t(p->match) < ll_inList)
                continue;
            const size_t k = size_t(p->match) - ll_inList;
            if (all.rowsCopyAsStored(outsideRow[k], outsideRow[k], rt::DWBuffer::Primary, &ds, ds.rowCount() + 1, rt::DWBuffer::Primary) != 1)
                return -1;
            at[k] = long(kept.size());
            kept.push_back(stored[size_t(p->match)]);
            p->match = at[k];
        }
        stored = std::move(kept);
    }
    const long ll_stored = ds.rowCount();

    // The list takes the students as stored, in its sort.
    const QString ls_sort = dw.sortText();
    dw.reset();
    if (ll_stored > 0 && ds.rowsCopyAsStored(1, ll_stored, rt::DWBuffer::Primary, &dw, 1, rt::DWBuffer::Primary) != 1)
        return -1;
    dw.resetUpdate();
    std::vector<long> ids(static_cast<size_t>(ll_stored));
    for (long r = 1; r <= ll_stored; ++r)
        ids[size_t(r - 1)] = dw.getRowIdFromRow(r);
    dw.setSort(ls_sort);
    dw.sort();

    auto name = [&](const std::vector<QVariant> &v, const QString &what) {
        return QStringLiteral("%1 %2（%3）").arg(v[size_t(li_bh)].toString(), v[size_t(li_name)].toString(), what);
    };
    // The total follows the scores: the list computed it from the scores
    // it held, so where a score was typed it is computed again from the
    // row as it now stands, never put back.
    const std::vector<int> scores = scoreColumns(dw);
    const int li_zcj = dw.columnIndex(QStringLiteral("zcj")) - 1;
    // Whether the user changed anything of a stored student: a number
    // another row's insert or delete moved is no edit.
    auto typed = [&](const Pending &p) {
        for (int c = 0; c < li_cols; ++c)
            if (p.modified[size_t(c)] && c != li_bh)
                return true;
        return false;
    };
    auto scoreTyped = [&](const Pending &p) {
        return std::any_of(scores.begin(), scores.end(), [&](int c) { return bool(p.modified[size_t(c)]); });
    };
    // A total the user typed (not the sum of the row's scores as typed):
    // another workstation's change to the scores would make it another
    // sum, so it is kept as typed, unsaved, and the student named.
    auto handTotal = [&](const Pending &p) {
        if (li_zcj < 0 || !p.modified[size_t(li_zcj)] || rt::isNull(p.current[size_t(li_zcj)]))
            return false;
        double ld_sum = 0;
        for (int c : scores)
            if (!rt::isNull(p.current[size_t(c)]))
                ld_sum += p.current[size_t(c)].toDouble();
        return std::abs(p.current[size_t(li_zcj)].toDouble() - ld_sum) > 0.005;
    };
    // Whether column c of the stored row `s` was changed elsewhere since
    // the read: another value, or other bytes stored for a value that
    // reads alike (88.125 made 88.126 where the list shows two decimals).
    auto changedElsewhere = [&](const std::vector<QVariant> &s, const Pending &p, int c) {
        if (!rt::sameText(s[size_t(c)], p.original[size_t(c)]))
            return true;
        // (rows whose stored bytes are kept alike, most often none: no column's differ)
        const QVariant &now = s[size_t(li_cols)], &read = p.original[size_t(li_cols)];
        return now != read && bytesIn(now, c + 1) != bytesIn(read, c + 1);
    };
    // What the user typed goes onto the stored row; a column changed on
    // both sides takes this workstation's value too, still unsaved, and
    // the student is named.
    auto putBack = [&](const Pending &p, long row) {
        const auto &s = stored[size_t(p.match)];
        const bool lb_hand = handTotal(p);
        const bool lb_derived = li_zcj >= 0 && scoreTyped(p) && !lb_hand;
        bool lb_clash = false;
        const bool lb_scoresElsewhere = std::any_of(scores.begin(), scores.end(), [&](int c) { return changedElsewhere(s, p, c); });
        for (int c = 0; c < li_cols; ++c) {
            if (!p.modified[size_t(c)] || c == li_bh || (lb_derived && c == li_zcj))
                continue;
            if (rt::sameText(s[size_t(c)], p.current[size_t(c)]))
                continue;
            if (changedElsewhere(s, p, c))
                lb_clash = true;
            dw.setItem(row, c + 1, p.current[size_t(c)]);
        }
        if (lb_derived)
            totalAgain(dw, row, scores, li_zcj);
        if (lb_clash)
            ls_students << name(s, QStringLiteral("已被修改"));
        else if (lb_hand && lb_scoresElsewhere)
            ls_students << name(s, QStringLiteral("总成绩是手工输入的，其他工作站修改了成绩"));
    };
    // A row that is no stored student goes before the stored student that
    // followed it in the list (a row is inserted before the current one),
    // wherever another workstation's renumbering or this list's sort has
    // put that student now; one that no stored student followed goes last.
    std::vector<long> ll_before(shown.size(), 0);   // row id, 0 none
    long ll_next = 0;
    for (size_t i = shown.size(); i-- > 0;) {
        ll_before[i] = ll_next;
        if (shown[i].match >= 0)
            ll_next = ids[size_t(shown[i].match)];
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const Pending &p = shown[i];
        if (p.match >= 0) {
            putBack(p, dw.getRowFromRowId(ids[size_t(p.match)]));
            continue;
        }
        const bool lb_new = p.status == rt::DWItemStatus::New || p.status == rt::DWItemStatus::NewModified;
        if (!lb_new && !typed(p))
            continue;   // deleted elsewhere, nothing of this workstation's on it
        // A new row, or a student deleted elsewhere that this workstation
        // changed: it stays in the list as a new row.
        const long ll_row = dw.insertRow(ll_before[i] > 0 ? dw.getRowFromRowId(ll_before[i]) : 0);
        if (ll_row < 1)
            return -1;
        for (int c = 0; c < li_cols; ++c)
            if (!rt::isNull(p.current[size_t(c)]))
                dw.setItem(ll_row, c + 1, p.current[size_t(c)]);
        if (!lb_new) {
            ls_students << name(p.original, p.reason);
            if (unproved && p.reason != QStringLiteral("已被删除"))
                unproved->insert(dw.getRowIdFromRow(ll_row), ls_students.last());
        }
    }
    // This workstation's deletions stay pending; a student changed
    // elsewhere meanwhile is named, and so is one that cannot be told
    // (deleted elsewhere too: nothing to say).
    for (const Pending &p : deleted) {
        if (p.match < 0) {
            if (p.reason != QStringLiteral("已被删除"))
                ls_students << name(p.original, p.reason + QStringLiteral("，删除没有执行"));
            continue;
        }
        if (p.changedElsewhere)
            ls_students << name(stored[size_t(p.match)], QStringLiteral("已被修改"));
        dw.deleteRow(dw.getRowFromRowId(ids[size_t(p.match)]));
    }
    return ls_students.isEmpty() ? 1 : 2;
}

int uo_varn_xsxx::ue_save()
{
    if (!canChange())
        return -1;
    // A typed text the grid refused (told by the grid itself, the text left
    // for correcting) stops the save: what the cell shows is not what would
    // be stored.
    if (dw_1->acceptText() != 1)
        return 0;

    dw_1->setFilter(QStringLiteral(""));
    dw_1->filter();
    // A row kept for an edit that no stored student was proved to be the
    // one it was typed for would be stored as a new student, while that
    // student may still be stored: it is stored so only when the user
    // says so (a row deleted or saved since is forgotten).
    for (auto it = m_unproved.begin(); it != m_unproved.end();) {
        const long ll_row = dw_1->getRowFromRowId(it.key());
        const rt::DWItemStatus st = ll_row > 0 ? dw_1->getItemStatus(ll_row, 0, rt::DWBuffer::Primary) : rt::DWItemStatus::NotModified;
        if (st == rt::DWItemStatus::New || st == rt::DWItemStatus::NewModified)
            ++it;
        else
            it = m_unproved.erase(it);
    }
    if (!m_unproved.isEmpty()) {
        QStringList ls_rows = m_unproved.values();
        ls_rows.sort();
        if (rt::messageBox(boxTitle(),
                           QStringLiteral("以下学生的修改无法确定属于哪一名已存的学生，仍留在列表中。保存会把它们作为新学生存入，"
                                          "该学生可能因此存了两次。\n") +
                               ls_rows.join(u'\n') +
                               QStringLiteral("\n是否作为新学生保存？（选“否”不保存，请把修改改到该学生的行上并删除这些行）"),
                           rt::Question, rt::YesNo, 2) != 1)
            return -1;
        m_unproved.clear();
    }
    QString ls_err;
    rt::Transaction &tr = listTransaction();
    int li_rc = saveStudents(*dw_1, tr, ls_err);
    // The connection was lost before the COMMIT: the server took the whole
    // save back. It runs once more from its start on a new connection, the
    // count, the numbers and every row checked again against the students
    // as they are now.
    if (li_rc != 1 && tr.failure() == rt::Transaction::Failure::NothingStored)
        li_rc = saveStudents(*dw_1, tr, ls_err);
    if (li_rc == 2)
        return -1;   // the codes changed elsewhere: said, the list read again
    if (li_rc == 1) {
        rt::messageBox(boxTitle(), QStringLiteral("数据保存成功!!!"));
        return 1;
    }
    // An earlier save whose outcome was not known is learnt stored: the
    // edits this list sent in it are in the database. The list shows what
    // is stored, so that they are never saved a second time, with the
    // edits made since put back, still to save. (Learnt by this list's own
    // save: the list carried it. No list carried it: nothing is read, the
    // edits stay.)
    if (tr.failure() == rt::Transaction::Failure::EarlierStored) {
        if (!dw_1->editsLearntStored()) {
            rt::messageBox(boxTitle(), rt::sql::earlierSaveStoredEditsKeptText());
            return -1;
        }
        rt::DWBase::LaterEdits later;
        dw_1->retrieveStoredKeepingLater(&later);
        const CodesAgain codes = codesReadAgain(*dw_1);
        // A student who took a later score has the sum of his scores as
        // they now stand (another workstation may have stored another).
        const std::vector<int> scores = scoreColumns(*dw_1);
        if (const int li_zcj = dw_1->columnIndex(QStringLiteral("zcj")) - 1; li_zcj >= 0)
            for (long r = 1; r <= dw_1->rowCount(); ++r)
                if (std::any_of(scores.begin(), scores.end(), [&](int c) {
                        return dw_1->getItemStatus(r, c + 1, rt::DWBuffer::Primary) == rt::DWItemStatus::DataModified;
                    }))
                    totalAgain(*dw_1, r, scores, li_zcj);
        dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw_1->getRow())});
        QString ls_text = later.kept || !later.notKept.isEmpty()
                              ? rt::sql::earlierSaveStoredLaterEditsText(later.kept, later.notKept)
                              : ls_err + QStringLiteral("\n学生信息已经重新检索，显示的是数据库中的数据。");
        if (codes.changed())
            ls_text += u'\n' + codes.text();
        rt::messageBox(boxTitle(), ls_text);
        return -1;
    }
    // A lost connection is no change elsewhere: lost again, or a COMMIT
    // whose outcome the server could not tell (it may be stored: saving the
    // new students again would store them twice), the edits stay as they
    // are and the reason is told.
    if (tr.failure() != rt::Transaction::Failure::None) {
        rt::messageBox(boxTitle(), rt::withDatabaseText(QStringLiteral("数据更新失败!!!"), ls_err, tr));
        return -1;
    }
    // A save given up because another workstation held the students past
    // the wait (its session on the server, its write to the embedded
    // database) stored nothing: the transaction was taken back.
    const bool lb_waitedForOther = tr.heldByOther();
    // Another workstation may have changed the students since they were
    // read: they are read again and this workstation's edits put back. The
    // students are locked from the reading to the save, so the second save
    // meets the table as read. The lock is waited for a short while only:
    // when it cannot be had, the edits stay pending and the first failure
    // is told. Had after a save that waited for another workstation, that
    // wait is over: the save is made again, changed elsewhere or not.
    QStringList ls_students;
    const bool lb_locked = lockStudents(tr, true);
    dw_1->setRedraw(false);
    const int li_reread = lb_locked ? reapplyOnStored(*dw_1, ls_students, &m_unproved) : -1;
    // (a pick cleared because its value is gone is not saved as nothing)
    const CodesAgain codes = li_reread > 0 ? codesReadAgain(*dw_1) : CodesAgain();
    dw_1->setRedraw(true);
    const bool lb_again = !codes.changed() && (li_reread == 1 || (li_reread == 0 && lb_waitedForOther));
    if (!lb_again)
        rt::commitOrRollback(tr, false);   // the lock ends
    if (li_reread > 0)
        dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw_1->getRow())});
    if (lb_again) {
        const int li_again = saveStudents(*dw_1, tr, ls_err);
        if (li_again == 1) {
            rt::messageBox(boxTitle(), QStringLiteral("数据保存成功!!!"));
            return 1;
        }
        if (li_again == 2)
            return -1;   // the codes changed elsewhere meanwhile: said
    }
    if (codes.changed() && li_reread != 2) {
        rt::messageBox(boxTitle(), codes.text(), rt::Exclamation);
        return -1;
    }
    if (li_reread == 2) {
        // A long list is cut: the box must fit on the screen.
        constexpr int kNamed = 20;
        if (ls_students.size() > kNamed) {
            const qsizetype ll_all = ls_students.size();
            ls_students = ls_students.mid(0, kNamed);
            ls_students << QStringLiteral("……共 %1 名学生").arg(ll_all);
        }
        rt::messageBox(boxTitle(), QStringLiteral("数据更新失败!!!\n其他工作站同时修改了以下学生，本工作站对他们的修改没有保存，"
                                                  "仍留在列表中，请核对后再保存：\n") +
                                       ls_students.join(u'\n') + (codes.changed() ? u'\n' + codes.text() : QString()));
        return -1;
    }
    rt::messageBox(boxTitle(), rt::withDatabaseText(QStringLiteral("数据更新失败!!!"), ls_err, tr));
    return -1;
}

int uo_varn_xsxx::askToSave()
{
    // A read-only list holds nothing to save.
    if (!canChange())
        return 0;
    // Text still in the cell's editor counts as typed. A text the grid
    // refuses (it says why) keeps the list open with the text to correct:
    // asking to save what the cell does not hold would store something else.
    if (dw_1->acceptText() != 1)
        return -1;
    if (dw_1->modifiedCount() < 1 && dw_1->deletedCount() < 1)
        return 0;
    switch (rt::messageBox(boxTitle(), QStringLiteral("数据已修改，是否保存???"), rt::Question, rt::YesNoCancel, 1)) {
    case 1:
        return ue_save() == 1 ? 1 : -1;
    case 2:
        return 2;
    default:
        return -1;
    }
}

bool uo_varn_xsxx::of_closequery() { return askToSave() >= 0; }
