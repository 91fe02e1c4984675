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

// A text as a JSON string.
void appendJsonText(QString &out, const QString &text)
{
    out += u'"';
    for (const QChar ch : text) {
        if (ch == u'"' || ch == u'\\') {
            out += u'\\';
            out += ch;
        } else if (ch.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    out += u'"';
}

// How many of `values` hold each value that is not NULL, by its text.
QHash<QString, int> valueCounts(const std::vector<QVariant> &values)
{
    QHash<QString, int> counts;
    for (const QVariant &v : values)
        if (!rt::isNull(v))
            ++counts[v.toString()];
    return counts;
}

// Whether every stored student the list read still stands at the number it
// was read with, proved the same student: the same examination number where
// both hold one that no other student holds (in what was read and in what
// is stored); else the same name, held by that student alone in what was
// read and in what is stored (and no examination number on both sides that
// differs); else every value of the row as read. A NULL is no key, and a
// name or number two students share proves nothing. Every row read goes to
// the server in one statement (a JSON text the server reads as a table);
// the rows no key proves come back and are compared whole, in one more
// statement. 1 proved, 0 another student or none at some number (the
// reason in tr), -1 the reading failed.
int provedAtNumbers(const rt::DWBase &dw, rt::Transaction &tr, int li_bh, qlonglong storedCount)
{
    const int li_ksh = dw.columnIndex(QStringLiteral("ksh")), li_name = dw.columnIndex(QStringLiteral("name"));
    struct Read {
        rt::DWBuffer buf;
        long row;
    };
    std::vector<Read> read;
    std::vector<QVariant> kshs, names;
    for (rt::DWBuffer buf : {rt::DWBuffer::Primary, rt::DWBuffer::Filter, rt::DWBuffer::Delete}) {
        const long n = buf == rt::DWBuffer::Primary ? dw.rowCount() : buf == rt::DWBuffer::Filter ? dw.filteredCount() : dw.deletedCount();
        for (long i = 1; i <= n; ++i) {
            if (isNewRow(dw, i, buf))
                continue;
            read.push_back({buf, i});
            kshs.push_back(li_ksh > 0 ? dw.getItem(i, li_ksh, buf, true) : QVariant());
            names.push_back(li_name > 0 ? dw.getItem(i, li_name, buf, true) : QVariant());
        }
    }
    if (read.empty())
        return 1;
    const QHash<QString, int> kshCount = valueCounts(kshs), nameCount = valueCounts(names);
    // [number, examination number, name, 1 where the examination number is
    // one student's in what was read + 2 where the name is]
    QString json;
    json.reserve(qsizetype(read.size()) * 32);
    json += u'[';
    QHash<qlonglong, size_t> byBh;
    for (size_t k = 0; k < read.size(); ++k) {
        const QVariant bh = dw.getItem(read[k].row, li_bh, read[k].buf, true);
        if (rt::isNull(bh))
            return otherStudents(tr), 0;   // a number the list never read cannot be checked
        byBh.insert(bh.toLongLong(), k);
        if (k > 0)
            json += u',';
        json += u'[';
        json += QString::number(bh.toLongLong());
        json += u',';
        bool isNumber = false;
        const qlonglong ksh = rt::isNull(kshs[k]) ? 0 : kshs[k].toString().toLongLong(&isNumber);
        if (isNumber)
            json += QString::number(ksh);
        else if (rt::isNull(kshs[k]))
            json += QLatin1String("null");
        else
            appendJsonText(json, kshs[k].toString());
        json += u',';
        if (rt::isNull(names[k]))
            json += QLatin1String("null");
        else
            appendJsonText(json, names[k].toString());
        int flags = 0;
        if (!rt::isNull(kshs[k]) && kshCount.value(kshs[k].toString()) == 1)
            flags |= 1;
        if (!rt::isNull(names[k]) && nameCount.value(names[k].toString()) == 1)
            flags |= 2;
        json += u',';
        json += QString::number(flags);
        json += u']';
    }
    json += u']';
    const bool pg = tr.engine() == rt::Transaction::Engine::PostgreSQL;
    const QString rows = pg ? QStringLiteral("(SELECT CAST(e->>0 AS BIGINT) AS bh, e->>1 AS ksh, e->>2 AS name, CAST(e->>3 AS INTEGER) AS u "
                                             "FROM json_array_elements(CAST(:rows AS json)) AS e)")
                            : QStringLiteral("(SELECT value->>0 AS bh, value->>1 AS ksh, value->>2 AS name, value->>3 AS u "
                                             "FROM json_each(:rows))");
    // (the stored examination number as the text JSON gives it)
    const QString kshText = pg ? QStringLiteral("CAST(s.ksh AS TEXT)") : QStringLiteral("s.ksh");
    QString sql;
    if (storedCount == qlonglong(read.size())) {
        // The table holds as many students as were read: where each one
        // read still holds his examination number and name at his number,
        // the table holds the same values as were read, so a value one
        // student alone held when read is his alone now (no count of the
        // table is needed).
        const QString same = pg ? QStringLiteral(" IS NOT DISTINCT FROM ") : QStringLiteral(" IS ");
        sql = QStringLiteral("SELECT r.bh FROM ") + rows +
              QStringLiteral(" AS r LEFT JOIN fb_xsxx AS s ON s.bh = r.bh WHERE s.bh IS NULL OR NOT COALESCE(r.ksh") + same + kshText +
              QStringLiteral(" AND r.name") + same + QStringLiteral("s.name AND r.u > 0, FALSE)");
    } else {
        sql = QStringLiteral("SELECT r.bh FROM ") + rows +
              QStringLiteral(" AS r LEFT JOIN (SELECT bh, ksh, name, COUNT(ksh) OVER (PARTITION BY ksh) AS kc, COUNT(name) OVER (PARTITION BY name) AS nc"
                             " FROM fb_xsxx) AS s ON s.bh = r.bh"
                             " WHERE s.bh IS NULL OR NOT COALESCE("
                             "(r.ksh IS NOT NULL AND s.ksh IS NOT NULL AND r.ksh = ") +
              kshText +
              QStringLiteral(" AND r.u IN (1, 3) AND s.kc = 1)"
                             " OR ((r.ksh IS NULL OR s.ksh IS NULL OR r.ksh = ") +
              kshText + QStringLiteral(") AND r.name IS NOT NULL AND r.name = s.name AND r.u >= 2 AND s.nc = 1), FALSE)");
    }
    std::vector<qlonglong> unproved;
    {
        rt::sql::Cursor c(tr, sql);
        if (c.open({json}) != 0)
            return -1;
        QVariant bh;
        long rc = 0;
        while ((rc = c.fetch({bh})) == 0)
            unproved.push_back(bh.toLongLong());
        c.close();
        if (rc == -1)
            return -1;
    }
    if (unproved.empty())
        return 1;
    // The rows no key proves: each the same in every value read, or
    // another student (or none) stands at its number.
    rt::DataStore ds;
    ds.setDataObject(dw.dataObject());
    ds.setTransObject(dw.transObject());
    QString select = dw.getSQLSelect();
    const auto clauses = gf_sql_clauses(select);
    const qsizetype cut = clauses.where >= 0 ? clauses.where : clauses.orderBy;
    if (cut >= 0)
        select = select.left(cut);
    // (the program's own integers, written into the text)
    QStringList numbers;
    for (qlonglong bh : unproved)
        numbers << QString::number(bh);
    if (!ds.hasDefinition() || ds.setSQLSelect(select + QStringLiteral(" WHERE fb_xsxx.bh IN (") + numbers.join(u',') + u')') != 1 ||
        ds.retrieve() < 0)
        return -1;
    if (ds.rowCount() != long(unproved.size()))
        return otherStudents(tr), 0;
    const int cols = dw.columnCount();
    const int bhIn = ds.columnIndex(QStringLiteral("bh"));
    for (long r = 1; r <= ds.rowCount(); ++r) {
        const auto it = byBh.constFind(ds.getItem(r, bhIn).toLongLong());
        if (it == byBh.constEnd())
            return otherStudents(tr), 0;
        const Read &at = read[*it];
        for (int c = 1; c <= cols; ++c)
            if (!rt::sameText(ds.getItem(r, c), dw.getItem(at.row, c, at.buf, true)))
                return otherStudents(tr), 0;
    }
    return 1;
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
    // Every stored student the list read, shown, filtered or to delete,
    // must still stand at the number it was read with: the update finds
    // its rows by those numbers and the moves shift them, and a list that
    // shows students another workstation deleted or renumbered is to show
    // what is stored before anything of it is.
    if (const int li_proved = provedAtNumbers(dw, tr, li_bh, ll_count.toLongLong()); li_proved != 1)
        return fail();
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

// Each row of `held` (every stored student the list read) finds the stored
// row (of `stored`) that is proved to be the same student, or none, with
// the reason in `reason`: the same examination number where both hold one
// that no other student holds, in what was read and in what is stored;
// else a name that one student alone holds in both (and no examination
// number on both sides that differs); else the row as read, unchanged in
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
            if (rows.size() == 1 && kshRead.value(text(k)) == 1)
                found = rows.first();
            else if (rows.size() > 1 || kshRead.value(text(k)) > 1)
                ambiguous = true;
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
            if (all.rowsCopy(outsideRow[k], outsideRow[k], rt::DWBuffer::Primary, &ds, ds.rowCount() + 1, rt::DWBuffer::Primary) != 1)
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
    // What the user typed goes onto the stored row; a column changed on
    // both sides takes this workstation's value too, still unsaved, and
    // the student is named.
    auto putBack = [&](const Pending &p, long row) {
        const auto &s = stored[size_t(p.match)];
        const bool lb_hand = handTotal(p);
        const bool lb_derived = li_zcj >= 0 && scoreTyped(p) && !lb_hand;
        bool lb_clash = false, lb_scoresElsewhere = false;
        for (int c : scores)
            lb_scoresElsewhere = lb_scoresElsewhere || !rt::sameText(s[size_t(c)], p.original[size_t(c)]);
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
        if (!lb_new)
            ls_students << name(p.original, p.reason);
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
    QString ls_err;
    rt::Transaction &tr = listTransaction();
    int li_rc = saveStudents(*dw_1, tr, ls_err);
    // The connection was lost before the COMMIT: the server took the whole
    // save back. It runs once more from its start on a new connection, the
    // count, the numbers and every row checked again against the students
    // as they are now.
    if (li_rc != 1 && tr.failure() == rt::Transaction::Failure::NothingStored)
        li_rc = saveStudents(*dw_1, tr, ls_err);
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
