// The student register's save: numbering bh inside the save's transaction
// (under a lock that makes a second workstation's save wait), renumbering a
// complete list with a few statements, and a save that meets another
// workstation's change: the students are read again and this workstation's
// edits put back on them, or the students changed on both sides are named.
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
#include <functional>
#include <vector>

namespace {

using students::lockStudents;

bool isNewRow(const rt::DWBase &dw, long row, rt::DWBuffer buf)
{
    const rt::DWItemStatus st = dw.getItemStatus(row, 0, buf);
    return st == rt::DWItemStatus::New || st == rt::DWItemStatus::NewModified;
}

// A run of rows that stand one after the other in the list with numbers
// one after the other: they all move by the same amount.
struct Run {
    qlonglong first = 0;   // stored number of its first row
    qlonglong last = 0;
    qlonglong shift = 0;   // new number - stored number
};

constexpr int kRunsPerStatement = 200;

constexpr int kPairsPerStatement = 500;

bool otherStudents(rt::Transaction &tr)
{
    tr.setError(0, QStringLiteral("学生名单已被其他工作站修改。"));
    return false;
}

// A temporary table vrt_renumber (new_bh, old_bh, added) holding every row
// that moves (row i of `current` goes to number i + 1), `added` set where no
// stored row holds the new number yet (`free` answers that), filled a few
// hundred rows a statement in the order of the new numbers, which are its
// key: a join through it meets the rows to write in the table's order.
// Answers the rows, -1 on failure (the reason in tr).
qlonglong fillRenumberTable(rt::Transaction &tr, const std::vector<qlonglong> &current, const std::function<bool(qlonglong)> &free)
{
    const bool pg = tr.engine() == rt::Transaction::Engine::PostgreSQL;
    if (!pg && rt::sql::executeImmediate(tr, QStringLiteral("DROP TABLE IF EXISTS temp.vrt_renumber")) == -1)
        return -1;
    if (rt::sql::executeImmediate(tr, QStringLiteral("CREATE TEMP TABLE vrt_renumber (new_bh INTEGER PRIMARY KEY, old_bh INTEGER NOT NULL, "
                                                     "added INTEGER NOT NULL)") +
                                          QLatin1String(pg ? " ON COMMIT DROP" : "")) == -1)
        return -1;
    const QString insert = QStringLiteral("INSERT INTO vrt_renumber (new_bh, old_bh, added) VALUES ");
    qlonglong pairs = 0;
    QString values;
    values.reserve(insert.size() + kPairsPerStatement * 24);
    int inText = 0;
    auto flush = [&] {
        if (inText == 0)
            return true;
        const bool ok = rt::sql::execute(tr, values) != -1;
        inText = 0;
        return ok;
    };
    for (size_t i = 0; i < current.size(); ++i) {
        const auto to = qlonglong(i + 1);
        if (current[i] == to)
            continue;
        // The program's own integers, written into the text.
        if (inText == 0)
            values = insert;
        values += QLatin1String(inText ? ",(" : "(");
        values += QString::number(to);
        values += u',';
        values += QString::number(current[i]);
        values += QLatin1String(free(to) ? ",1)" : ",0)");
        ++pairs;
        if (++inText == kPairsPerStatement && !flush())
            return -1;
    }
    return flush() ? pairs : -1;
}

// The columns a student's values are stored in: every column of fb_xsxx
// but its number, each quoted. Empty on failure.
QStringList valueColumns(rt::Transaction &tr)
{
    QList<rt::Transaction::ColumnInfo> info;
    QString error;
    QStringList out;
    if (!tr.describeSelect(QStringLiteral("SELECT * FROM fb_xsxx WHERE 1 = 0"), info, error)) {
        tr.setError(0, error);
        return out;
    }
    bool keyFound = false;
    for (const auto &c : info) {
        if (c.name.compare(QLatin1String("bh"), Qt::CaseInsensitive) == 0)
            keyFound = true;
        else
            out << tr.quoteIdentifier(c.name);
    }
    if (!keyFound) {
        tr.setError(0, QStringLiteral("学生名单的表没有编号列。"));
        out.clear();
    }
    return out;
}

bool expectRows(rt::Transaction &tr, const QString &sql, qlonglong rows)
{
    if (rt::sql::execute(tr, sql) == -1)
        return false;
    return tr.SQLNRows == rows || otherStudents(tr);
}

// Moves the stored numbers `current` (in the order shown) to 1..n inside
// the open transaction. The numbers stay where they are and the students'
// values move between the rows instead: each moved row's values go to the
// row holding its new number, in one statement that changes no number (the
// join reads every value as it stood before the statement). The key is
// checked row by row on both engines, so moving the numbers themselves
// would take every moved row twice (up past every number in use, then
// down); this way no number is met twice and each row is written once.
// New numbers no row holds (gaps left by deleted students) get rows of
// their own first, and the rows above n go last; a number this list thinks
// free may hold a student it never read (another workstation's list took
// it), and then the rows found fall short instead of the key refusing them. Fails (with the reason in
// tr) when the table holds other students than the list: every statement
// must find all its rows and the table must end with 1..n.
bool renumberStored(rt::Transaction &tr, const std::vector<qlonglong> &current)
{
    const auto n = qlonglong(current.size());
    std::vector<Run> runs;
    std::vector<bool> held(static_cast<size_t>(n) + 1, false);   // numbers 1..n in use
    for (size_t i = 0; i < current.size();) {
        size_t j = i;
        while (j + 1 < current.size() && current[j + 1] == current[j] + 1)
            ++j;
        const qlonglong shift = qlonglong(i + 1) - current[i];
        if (shift != 0)
            runs.push_back({current[i], current[j], shift});
        i = j + 1;
    }
    for (qlonglong bh : current)
        if (bh <= n)
            held[size_t(bh)] = true;
    auto free = [&](qlonglong bh) { return !held[size_t(bh)]; };
    // The runs by their new numbers, and the stretches of new numbers no
    // row holds yet, each with its run's shift.
    std::vector<Run> byNew, gaps;
    qlonglong moved = 0, added = 0;
    for (const Run &r : runs) {
        moved += r.last - r.first + 1;
        byNew.push_back({r.first + r.shift, r.last + r.shift, r.shift});
        for (qlonglong bh = r.first + r.shift; bh <= r.last + r.shift; ++bh) {
            if (!free(bh))
                continue;
            ++added;
            if (!gaps.empty() && gaps.back().last == bh - 1 && gaps.back().shift == r.shift)
                gaps.back().last = bh;
            else
                gaps.push_back({bh, bh, r.shift});
        }
    }
    std::sort(byNew.begin(), byNew.end(), [](const Run &a, const Run &b) { return a.first < b.first; });
    if (!runs.empty()) {
        const QStringList cols = valueColumns(tr);
        if (cols.isEmpty())
            return false;
        QStringList from;
        for (const QString &c : cols)
            from << QStringLiteral("s.") + c;
        const QString set = cols.size() == 1 ? QStringLiteral("UPDATE fb_xsxx SET ") + cols[0] + QStringLiteral(" = ") + from[0]
                                             : QStringLiteral("UPDATE fb_xsxx SET (") + cols.join(u',') + QStringLiteral(") = (") +
                                                   from.join(u',') + u')';
        auto num = [](qlonglong v) { return QString::number(v); };
        if (runs.size() > size_t(kRunsPerStatement) || gaps.size() > size_t(kRunsPerStatement)) {
            // Many runs (a list sorted by another column): the pairs of
            // numbers go through a table.
            if (fillRenumberTable(tr, current, free) < 0)
                return false;
            if (added > 0 && !expectRows(tr,
                                         QStringLiteral("INSERT INTO fb_xsxx (bh,") + cols.join(u',') + QStringLiteral(") SELECT m.new_bh,") +
                                             from.join(u',') +
                                             QStringLiteral(" FROM vrt_renumber AS m, fb_xsxx AS s WHERE m.added = 1 AND s.bh = m.old_bh") +
                                             QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM fb_xsxx AS t WHERE t.bh = m.new_bh)"),
                                         added))
                return false;
            if (!expectRows(tr, set + QStringLiteral(" FROM vrt_renumber AS m, fb_xsxx AS s WHERE m.added = 0 AND fb_xsxx.bh = m.new_bh AND s.bh = m.old_bh"),
                            moved - added))
                return false;
            if (rt::sql::executeImmediate(tr, QStringLiteral("DROP TABLE vrt_renumber")) == -1)
                return false;
            // The rows the values left above n.
            if (added > 0 && !expectRows(tr, QStringLiteral("DELETE FROM fb_xsxx WHERE bh > ") + num(n), added))
                return false;
        } else {
            // A few runs: each run's rows, by their new numbers, take the
            // values of the rows `shift` before them. `column` BETWEEN the
            // stretches moved by `by` (-1: back to where their values are).
            auto ranges = [&](const std::vector<Run> &rs, const QString &column, int by) {
                QString text;
                for (const Run &r : rs)
                    text += QLatin1String(text.isEmpty() ? "" : " OR ") + column + QStringLiteral(" BETWEEN ") + num(r.first + by * r.shift) +
                            QStringLiteral(" AND ") + num(r.last + by * r.shift);
                return text;
            };
            auto shifts = [&](const std::vector<Run> &rs, const QString &column, int by) {
                if (rs.size() == 1)
                    return num(rs[0].shift);
                QString text = QStringLiteral("CASE");
                for (const Run &r : rs)
                    text += QStringLiteral(" WHEN ") + column + QStringLiteral(" BETWEEN ") + num(r.first + by * r.shift) +
                            QStringLiteral(" AND ") + num(r.last + by * r.shift) + QStringLiteral(" THEN ") + num(r.shift);
                return text + QStringLiteral(" END");
            };
            const QString target = QStringLiteral("fb_xsxx.bh"), source = QStringLiteral("s.bh");
            // New numbers no row holds get rows of their own first, while
            // every value still stands where it was read.
            if (!gaps.empty() && !expectRows(tr,
                                             QStringLiteral("INSERT INTO fb_xsxx (bh,") + cols.join(u',') + QStringLiteral(") SELECT s.bh + ") +
                                                 shifts(gaps, source, -1) + u',' + from.join(u',') +
                                                 QStringLiteral(" FROM fb_xsxx AS s WHERE (") + ranges(gaps, source, -1) +
                                                 QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM fb_xsxx AS t WHERE t.bh = s.bh + ") +
                                                 shifts(gaps, source, -1) + QStringLiteral(")"),
                                             added))
                return false;
            QString sql = set + QStringLiteral(" FROM fb_xsxx AS s WHERE fb_xsxx.bh BETWEEN ") + num(byNew.front().first) +
                          QStringLiteral(" AND ") + num(byNew.back().last) + QStringLiteral(" AND s.bh = fb_xsxx.bh - ") +
                          shifts(byNew, target, 0);
            if (!gaps.empty())
                sql += QStringLiteral(" AND NOT (") + ranges(gaps, target, 0) + u')';
            if (!expectRows(tr, sql, moved - added))
                return false;
            if (added > 0 && !expectRows(tr, QStringLiteral("DELETE FROM fb_xsxx WHERE bh > ") + num(n), added))
                return false;
        }
    }
    // Every row found where the list had it and moved: the table holds the
    // list's students alone (their count was checked under the lock).
    if (moved == n)
        return true;
    QVariant count, low, high;
    if (rt::sql::selectInto(tr, QStringLiteral("SELECT COUNT(*), MIN(bh), MAX(bh) FROM fb_xsxx"), {}, {count, low, high}) == -1)
        return false;
    if (n > 0 && (count.toLongLong() != n || low.toLongLong() != 1 || high.toLongLong() != n))
        return otherStudents(tr);
    return true;
}

// Whether every stored student the list read still stands at the number it
// was read with (its code or its name there, its number alone where it was
// read with neither): another workstation's delete and add keep the count
// but not the students, and the moves would shift rows the list never read.
// 1 the same students, 0 others (the reason in tr), -1 the reading failed.
int sameStudentsAt(const rt::DWBase &dw, rt::Transaction &tr, int li_bh)
{
    const int li_ksh = dw.columnIndex(QStringLiteral("ksh")), li_name = dw.columnIndex(QStringLiteral("name"));
    if (li_ksh < 1 || li_name < 1)
        return 1;
    constexpr int kPerStatement = 100;
    QString where;
    QVariantList params;
    int ll_rows = 0;
    auto check = [&] {
        if (ll_rows == 0)
            return 1;
        QVariant found;
        if (rt::sql::selectInto(tr, QStringLiteral("SELECT COUNT(*) FROM fb_xsxx WHERE ") + where, params, {found}) == -1)
            return -1;
        if (found.toLongLong() != ll_rows) {
            otherStudents(tr);
            return 0;
        }
        where.clear();
        params.clear();
        ll_rows = 0;
        return 1;
    };
    for (rt::DWBuffer buf : {rt::DWBuffer::Primary, rt::DWBuffer::Filter, rt::DWBuffer::Delete}) {
        const long n = buf == rt::DWBuffer::Primary ? dw.rowCount() : buf == rt::DWBuffer::Filter ? dw.filteredCount() : dw.deletedCount();
        for (long i = 1; i <= n; ++i) {
            if (isNewRow(dw, i, buf))
                continue;
            const QVariant ksh = dw.getItem(i, li_ksh, buf, true), name = dw.getItem(i, li_name, buf, true);
            if (!where.isEmpty())
                where += QStringLiteral(" OR ");
            auto param = [&](const QVariant &v) {
                params << v;
                return QStringLiteral(":p%1").arg(params.size(), 4, 10, QLatin1Char('0'));
            };
            if (rt::isNull(ksh) && rt::isNull(name)) {
                where += QStringLiteral("bh = ") + param(dw.getItem(i, li_bh, buf, true));
            } else {
                const QString bh = param(dw.getItem(i, li_bh, buf, true)), k = param(ksh), nm = param(name);
                where += QStringLiteral("(bh = %1 AND (ksh = %2 OR name = %3))").arg(bh, k, nm);
            }
            if (++ll_rows == kPerStatement)
                if (const int rc = check(); rc != 1)
                    return rc;
        }
    }
    return check();
}

// The rows (1-based) whose number `bh` is not their place.
std::vector<long> rowsNotNumbered(const rt::DWBase &dw, int bh)
{
    std::vector<long> out;
    long ll_read = 0;
    dw.getColumnsItems({rt::DWColumn(bh)}, [&](long i, int, const QVariant &now) {
        ++ll_read;
        if (rt::isNull(now) || now.toLongLong() != i + 1)
            out.push_back(i + 1);
    });
    for (long i = ll_read + 1; i <= dw.rowCount(); ++i)
        out.push_back(i);
    return out;
}

} // namespace

int uo_varn_xsxx::saveStudents(rt::DWBase &dw, rt::Transaction &tr, QString &ls_err)
{
    ls_err.clear();
    const int li_bh = dw.columnIndex(QStringLiteral("bh"));
    auto fail = [&] {
        ls_err = tr.SQLErrText;
        rt::commitOrRollback(tr, false);
        return -1;
    };
    // Edits kept from a save whose outcome was not known, learnt stored
    // since by another window's save: nothing of this save goes (its
    // statements before the rows would already act on them).
    if (dw.editsStoredEarlier() || !lockStudents(tr))
        return fail();
    // Every condition code written still means the text its drop-down
    // showed (another workstation's 代码管理 may have moved, deleted or
    // renamed it meanwhile, under this lock): else nothing is stored, the
    // students and the codes are read again, each pick is put back by its
    // text and the user is told what changed (2).
    {
        std::vector<students::ConditionCodes::Change> changes;
        students::ConditionCodes shownCodes;
        const int li_codes = students::codesAsShown(dw, tr, changes, shownCodes);
        if (li_codes == -1)
            return fail();
        if (li_codes == 0) {
            QStringList ls_students;
            const int li_reread = reapplyOnStored(dw, ls_students);
            students::readCodesAgain(dw);
            const QStringList ls_notBack = students::putBackByText(dw, shownCodes);
            rt::commitOrRollback(tr, false);   // the lock ends
            QString ls_text = students::codesChangedText(shownCodes, changes, ls_notBack);
            if (li_reread < 0)
                ls_text += QStringLiteral("\n学生信息没有能重新检索，请先重新检索，再核对后保存。");
            if (li_reread == 2)
                ls_text += QStringLiteral("\n其他工作站同时修改了以下学生，本工作站对他们的修改仍留在列表中：\n") + ls_students.join(u'\n');
            rt::messageBox(boxTitle(), ls_text, rt::Exclamation);
            return 2;
        }
    }

    // The stored students this list read: its rows that are not new, shown
    // (counted below), filtered or waiting to be deleted.
    long ll_held = 0;
    for (rt::DWBuffer buf : {rt::DWBuffer::Filter, rt::DWBuffer::Delete}) {
        const long n = buf == rt::DWBuffer::Filter ? dw.filteredCount() : dw.deletedCount();
        for (long i = 1; i <= n; ++i)
            if (!isNewRow(dw, i, buf))
                ++ll_held;
    }
    QVariant ll_count, ll_max;
    if (rt::sql::selectInto(tr, QStringLiteral("SELECT COUNT(*), MAX(bh) FROM fb_xsxx"), {}, {ll_count, ll_max}) == -1)
        return fail();

    // Stored students are found by the numbers they were read with (a
    // renumbering the list shows is sent afterwards); new rows take the
    // numbers after the largest stored one.
    const long ll_rows = dw.rowCount();
    qlonglong ll_next = rt::isNull(ll_max) ? 0 : ll_max.toLongLong();
    bool lb_positive = true;
    std::vector<qlonglong> current(static_cast<size_t>(ll_rows), 0);
    std::vector<bool> stored(static_cast<size_t>(ll_rows), false);
    std::vector<bool> renumbered(static_cast<size_t>(ll_rows), false);   // stored rows showing another number
    long ll_renumbered = 0;
    std::vector<long> fresh;                                  // new rows showing another number
    std::vector<std::pair<size_t, QVariant>> nullNumbers;    // rows read without a number
    for (long i = 1; i <= ll_rows; ++i) {
        const size_t k = size_t(i - 1);
        QVariant v;
        if (isNewRow(dw, i, rt::DWBuffer::Primary)) {
            v = ++ll_next;
        } else {
            v = dw.getItem(i, li_bh, rt::DWBuffer::Primary, true);
            stored[k] = true;
            ++ll_held;
        }
        if (dw.getItem(i, li_bh) != v) {
            if (stored[k]) {
                renumbered[k] = true;
                ++ll_renumbered;
            } else {
                fresh.push_back(i);
            }
        }
        current[k] = v.toLongLong();
        lb_positive = lb_positive && !rt::isNull(v) && current[k] > 0;
        if (rt::isNull(v))
            nullNumbers.emplace_back(k, std::move(v));
    }
    // The numbers as the rows are to hold them, for a column write.
    auto numbers = [&] {
        std::vector<QVariant> out(static_cast<size_t>(ll_rows));
        for (size_t k = 0; k < out.size(); ++k)
            out[k] = QVariant::fromValue(current[k]);
        for (auto &[k, v] : nullNumbers)
            out[k] = v;
        return out;
    };
    // Only a list that holds every stored student is numbered 1..n in the
    // order shown; a part of them (a query, a condition, students another
    // workstation added) keeps the stored numbers.
    const bool lb_complete = rt::toLong(ll_count) == ll_held && dw.filteredCount() == 0;
    const bool lb_moves = lb_complete && lb_positive;
    // A list read without a condition held every student when it was read:
    // when the table holds others now (another workstation deleted, added
    // or renumbered students since), keeping the stored numbers would leave
    // a gap where a student is deleted and put a new row after the last
    // number instead of where the user inserted it. Only rows added after
    // every stored one, with no student deleted, onto a table numbered
    // 1..n, keep their place that way; anything else is a change elsewhere
    // (the students are read again and the edits put back).
    if (!lb_complete && dw.filteredCount() == 0 && gf_sql_clauses(dw.getSQLSelect()).where < 0) {
        bool lb_appends = rt::isNull(ll_max) || ll_max.toLongLong() == ll_count.toLongLong();
        for (long i = 1; lb_appends && i <= dw.deletedCount(); ++i)
            lb_appends = isNewRow(dw, i, rt::DWBuffer::Delete);
        bool lb_newSeen = false;
        qlonglong ll_last = 0;
        for (long i = 1; lb_appends && i <= ll_rows; ++i) {
            const size_t k = size_t(i - 1);
            if (!stored[k]) {
                lb_newSeen = true;
                continue;
            }
            lb_appends = !lb_newSeen && current[k] > ll_last;
            ll_last = current[k];
        }
        if (!lb_appends) {
            otherStudents(tr);
            return fail();
        }
    }
    // The moves shift the rows by the numbers the list read: they must
    // still hold the students read there.
    if (lb_moves) {
        bool lb_shifts = false;
        for (size_t k = 0; !lb_shifts && k < current.size(); ++k)
            lb_shifts = stored[k] && current[k] != qlonglong(k + 1);
        for (long i = 1; !lb_shifts && i <= dw.deletedCount(); ++i)
            lb_shifts = !isNewRow(dw, i, rt::DWBuffer::Delete);
        if (lb_shifts && sameStudentsAt(dw, tr, li_bh) != 1)
            return fail();
    }
    // A few rows are written one by one; more in one column write.
    constexpr size_t kOneByOne = 64;
    if (lb_moves && fresh.size() <= kOneByOne) {
        // The stored students keep the numbers shown (the moves store
        // them), but no statement sends them; new rows take theirs.
        for (long i = 1; ll_renumbered > 0 && i <= ll_rows; ++i)
            if (renumbered[size_t(i - 1)])
                dw.setItemStatus(i, li_bh, rt::DWBuffer::Primary, rt::DWItemStatus::NotModified);
        for (long i : fresh)
            dw.setItem(i, li_bh, QVariant::fromValue(current[size_t(i - 1)]));
    } else if (ll_renumbered > 0 || !fresh.empty()) {
        // One column write; a stored student's number is then no change.
        dw.setColumnItems(li_bh, numbers());
        for (long i = 1; i <= ll_rows; ++i)
            if (stored[size_t(i - 1)])
                dw.setItemStatus(i, li_bh, rt::DWBuffer::Primary, rt::DWItemStatus::NotModified);
    }
    if (lb_complete && !lb_positive) {
        // Numbers the moves cannot take: the rows are renumbered one by one.
        for (long i = 1; i <= ll_rows; ++i)
            if (dw.getItem(i, li_bh).toLongLong() != i)
                dw.setItem(i, li_bh, qlonglong(i));
    }
    const int li_rc = rt::saveChanges(dw, tr, &ls_err, [&] {
        if (!lb_moves)
            return true;
        if (!renumberStored(tr, current))
            return false;
        // The rows stand at 1..n in this transaction: they show those
        // numbers as sent, so that a later edit is put back on the same
        // student when this COMMIT's outcome is learnt later (the numbers
        // read stay theirs for the next update).
        for (long i : rowsNotNumbered(dw, li_bh))
            dw.setItemAsSent(i, li_bh, qlonglong(i));
        return true;
    });
    if (li_rc != 1 || !lb_moves)
        return li_rc;
    // The stored numbers are 1..n now: the rows show them as saved.
    const std::vector<long> differ = rowsNotNumbered(dw, li_bh);
    if (differ.size() <= kOneByOne) {
        for (long i : differ) {
            dw.setItem(i, li_bh, qlonglong(i));
            dw.setItemStatus(i, 0, rt::DWBuffer::Primary, rt::DWItemStatus::NotModified);
        }
    } else {
        std::vector<QVariant> numbers(static_cast<size_t>(ll_rows));
        for (long i = 1; i <= ll_rows; ++i)
            numbers[size_t(i - 1)] = qlonglong(i);
        dw.setColumnItems(li_bh, numbers);
        dw.resetUpdate();
    }
    return 1;
}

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

Pending readRow(const rt::DWBase &dw, long row, rt::DWBuffer buf, int cols)
{
    Pending p;
    p.status = dw.getItemStatus(row, 0, buf);
    for (int c = 1; c <= cols; ++c) {
        p.original.push_back(dw.getItem(row, c, buf, true));
        p.current.push_back(dw.getItem(row, c, buf));
        p.modified.push_back(dw.getItemStatus(row, c, buf) == rt::DWItemStatus::DataModified);
    }
    return p;
}

// Each row of `held` not matched yet finds itself among the stored rows
// `stored` not claimed yet: unchanged; renumbered elsewhere (every other
// value the same); changed elsewhere (the same number with the same
// examination number or name; else the same examination number, held by
// one stored student or with the same name). Each pass runs over every row
// before the next, looser one, so a looser match never takes a row a closer
// one finds.
void matchStored(const std::vector<Pending *> &held, const std::vector<std::vector<QVariant>> &stored, std::vector<bool> &claimed,
                 int li_bh, int li_ksh, int li_name)
{
    QHash<QString, long> byValues;       // every value -> row
    QMultiHash<QString, long> byRest;    // every value but the number -> rows
    QHash<qlonglong, long> byBh;
    QMultiHash<QString, long> byKsh;
    for (size_t r = 0; r < stored.size(); ++r) {
        const auto &v = stored[r];
        byValues.insert(rowKey(v, li_bh, true), long(r));
        byRest.insert(rowKey(v, li_bh, false), long(r));
        byBh.insert(v[size_t(li_bh)].toLongLong(), long(r));
        if (!rt::isNull(v[size_t(li_ksh)]))
            byKsh.insert(v[size_t(li_ksh)].toString(), long(r));
    }
    auto claim = [&](Pending &p, long row, bool changed) {
        p.match = row;
        p.changedElsewhere = changed;
        claimed[size_t(row)] = true;
    };
    for (Pending *p : held) {
        if (p->match >= 0)
            continue;
        const auto it = byValues.constFind(rowKey(p->original, li_bh, true));
        if (it != byValues.constEnd() && !claimed[size_t(*it)]) {
            claim(*p, *it, false);
            p->exact = true;
        }
    }
    for (Pending *p : held) {
        if (p->match >= 0)
            continue;
        const QString rest = rowKey(p->original, li_bh, false);
        for (auto it = byRest.constFind(rest); it != byRest.constEnd() && it.key() == rest; ++it)
            if (!claimed[size_t(*it)]) {
                claim(*p, *it, false);
                break;
            }
    }
    for (Pending *p : held) {
        if (p->match >= 0)
            continue;
        const auto it = byBh.constFind(p->original[size_t(li_bh)].toLongLong());
        if (it == byBh.constEnd() || claimed[size_t(*it)])
            continue;
        const auto &s = stored[size_t(*it)];
        if (rt::sameText(s[size_t(li_ksh)], p->original[size_t(li_ksh)]) || rt::sameText(s[size_t(li_name)], p->original[size_t(li_name)]))
            claim(*p, *it, true);
    }
    for (Pending *p : held) {
        const QVariant &k = p->original[size_t(li_ksh)];
        if (p->match >= 0 || rt::isNull(k))
            continue;
        const QList<long> rows = byKsh.values(k.toString());
        long ll_one = -1, ll_named = -1, ll_free = 0;
        for (long r : rows) {
            if (claimed[size_t(r)])
                continue;
            ++ll_free;
            ll_one = r;
            if (rt::sameText(stored[size_t(r)][size_t(li_name)], p->original[size_t(li_name)]))
                ll_named = r;
        }
        if (ll_named >= 0)
            claim(*p, ll_named, true);
        else if (rows.size() == 1 && ll_free == 1)
            claim(*p, ll_one, true);
    }
}

// The stored values of the rows of `ds`.
std::vector<std::vector<QVariant>> storedValues(const rt::DataStore &ds, int cols)
{
    std::vector<std::vector<QVariant>> out(static_cast<size_t>(ds.rowCount()));
    for (long r = 1; r <= ds.rowCount(); ++r)
        for (int c = 1; c <= cols; ++c)
            out[size_t(r - 1)].push_back(ds.getItem(r, c));
    return out;
}

} // namespace

int uo_varn_xsxx::reapplyOnStored(rt::DWBase &dw, QStringList &ls_students)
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
    std::vector<bool> claimed(stored.size(), false);
    matchStored(held, stored, claimed, li_bh, li_ksh, li_name);
    if (held.size() == stored.size() && std::all_of(held.begin(), held.end(), [](const Pending *p) { return p->exact; }))
        return 0;   // nobody else changed the students: the failure was another one
    // A list narrowed by a condition: a student another workstation changed
    // or renumbered so that the condition leaves it out is still stored,
    // not deleted. It is found among every stored student and comes back
    // into the list with this workstation's edits (never stored a second
    // time as a new row).
    const QString ls_select = dw.getSQLSelect();
    const qsizetype li_where = gf_sql_clauses(ls_select).where;
    if (li_where >= 0 && std::any_of(held.begin(), held.end(), [](const Pending *p) { return p->match < 0; })) {
        rt::DataStore all;
        all.setDataObject(dw.dataObject());
        all.setTransObject(dw.transObject());
        if (all.setSQLSelect(ls_select.left(li_where)) != 1 || all.retrieve() < 0)
            return -1;
        QSet<qlonglong> inList;
        for (const auto &v : stored)
            inList.insert(v[size_t(li_bh)].toLongLong());
        std::vector<std::vector<QVariant>> outside;
        std::vector<long> outsideRow;   // its row in `all`
        const std::vector<std::vector<QVariant>> every = storedValues(all, li_cols);
        for (size_t r = 0; r < every.size(); ++r)
            if (!inList.contains(every[r][size_t(li_bh)].toLongLong())) {
                outside.push_back(every[r]);
                outsideRow.push_back(long(r + 1));
            }
        std::vector<Pending *> left;
        for (Pending *p : held)
            if (p->match < 0)
                left.push_back(p);
        std::vector<bool> taken(outside.size(), false);
        matchStored(left, outside, taken, li_bh, li_ksh, li_name);
        for (Pending *p : left) {
            if (p->match < 0)
                continue;
            const size_t k = size_t(p->match);
            if (all.rowsCopy(outsideRow[k], outsideRow[k], rt::DWBuffer::Primary, &ds, ds.rowCount() + 1, rt::DWBuffer::Primary) != 1)
                return -1;
            p->match = long(stored.size());
            stored.push_back(outside[k]);
        }
    }
    const long ll_stored = ds.rowCount();

    // The list takes the students as stored, in its sort.
    const QString ls_sort = dw.sortText();
    dw.reset();
    if (ll_stored > 0 && ds.rowsCopy(1, ll_stored, rt::DWBuffer::Primary, &dw, 1, rt::DWBuffer::Primary) != 1)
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
    // What the user typed goes onto the stored row; a column changed on
    // both sides takes this workstation's value too, still unsaved, and
    // the student is named.
    auto putBack = [&](const Pending &p, long row) {
        const auto &s = stored[size_t(p.match)];
        const bool lb_derived = li_zcj >= 0 && scoreTyped(p);
        bool lb_clash = false;
        for (int c = 0; c < li_cols; ++c) {
            if (!p.modified[size_t(c)] || c == li_bh || (lb_derived && c == li_zcj))
                continue;
            if (rt::sameText(s[size_t(c)], p.current[size_t(c)]))
                continue;
            if (!rt::sameText(s[size_t(c)], p.original[size_t(c)]))
                lb_clash = true;
            dw.setItem(row, c + 1, p.current[size_t(c)]);
        }
        if (lb_derived)
            totalAgain(dw, row, scores, li_zcj);
        if (lb_clash)
            ls_students << name(s, QStringLiteral("已被修改"));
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
        if (!lb_new)
            ls_students << name(p.original, QStringLiteral("已被删除"));
    }
    // This workstation's deletions stay pending; a student changed
    // elsewhere meanwhile is named.
    for (const Pending &p : deleted) {
        if (p.match < 0)
            continue;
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
        if (later.kept || !later.notKept.isEmpty())
            rt::messageBox(boxTitle(), rt::sql::earlierSaveStoredLaterEditsText(later.kept, later.notKept));
        else
            rt::messageBox(boxTitle(), ls_err + QStringLiteral("\n学生信息已经重新检索，显示的是数据库中的数据。"));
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
    const bool lb_waitedForOther = (tr.SQLDBCode == rt::sql::kStatementTimeoutCode && ls_err == rt::sql::lockWaitText(false))
                                   || (tr.engine() == rt::Transaction::Engine::SQLite && ls_err == rt::sql::embeddedBusyText());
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
    const int li_reread = lb_locked ? reapplyOnStored(*dw_1, ls_students) : -1;
    dw_1->setRedraw(true);
    const bool lb_again = li_reread == 1 || (li_reread == 0 && lb_waitedForOther);
    if (!lb_again)
        rt::commitOrRollback(tr, false);   // the lock ends
    if (li_reread > 0)
        dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw_1->getRow())});
    if (lb_again && saveStudents(*dw_1, tr, ls_err) == 1) {
        rt::messageBox(boxTitle(), QStringLiteral("数据保存成功!!!"));
        return 1;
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
                                       ls_students.join(u'\n'));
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
