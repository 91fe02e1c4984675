// The student register's save: numbering bh inside the save's transaction
// (under a lock that makes a second workstation's save wait), every student
// read proved still at his number in one statement, and renumbering a
// complete list with a few statements. (A save that meets another
// workstation's change: uo_varn_xsxx_meeting.cpp.)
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
#include <optional>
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

// A value of a key column as a counting key: an integer where the value is
// one (or a text that writes one as the program would), else its text; the
// same key where sameKey holds the values the same.
struct KeyOf {
    bool integer = false;
    qlonglong number = 0;
    QString text;
};
KeyOf keyOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return {true, v.toLongLong(), {}};
    default:
        break;
    }
    KeyOf k;
    k.text = v.toString();
    bool isNumber = false;
    const qlonglong n = k.text.toLongLong(&isNumber);
    if (isNumber && QString::number(n) == k.text) {
        k.integer = true;
        k.number = n;
        k.text.clear();
    }
    return k;
}

// Whether two values of a key column are the same value (a NULL the same
// only as a NULL; a number the same as the text that writes it).
bool sameKey(const QVariant &a, const QVariant &b)
{
    const bool na = rt::isNull(a), nb = rt::isNull(b);
    if (na || nb)
        return na == nb;
    const KeyOf ka = keyOf(a), kb = keyOf(b);
    return ka.integer == kb.integer && (ka.integer ? ka.number == kb.number : ka.text == kb.text);
}

// How many of a column's values hold each value, the NULLs left out.
class KeyCounts {
public:
    explicit KeyCounts(const std::vector<QVariant> &values)
    {
        m_numbers.reserve(qsizetype(values.size()));
        for (const QVariant &v : values) {
            if (rt::isNull(v))
                continue;
            const KeyOf k = keyOf(v);
            if (k.integer)
                ++m_numbers[k.number];
            else
                ++m_texts[k.text];
        }
    }
    // Whether exactly one value is `v` (never a NULL).
    bool once(const QVariant &v) const
    {
        if (rt::isNull(v))
            return false;
        const KeyOf k = keyOf(v);
        return (k.integer ? m_numbers.value(k.number) : m_texts.value(k.text)) == 1;
    }

private:
    QHash<qlonglong, int> m_numbers;
    QHash<QString, int> m_texts;
};

// Whether every stored student the list read still stands at the number it
// was read with, proved the same student: the same examination number where
// both hold one that no other student holds (in what was read and in what
// is stored), the name read being no other student's alone; else the same
// name, held by that student alone in what was read and in what is stored
// (and no examination number on both sides that differs); else every value
// of the row as read. A NULL is no key, and a name or number two students
// share proves nothing. The stored students'
// numbers, examination numbers and names are read in one statement and
// compared here with what the list read; the rows no key proves are read
// whole and compared value by value, in one more statement. 1 proved, 0
// another student or none at some number (the reason in tr), -1 the
// reading failed.
int provedAtNumbers(const rt::DWBase &dw, rt::Transaction &tr, int li_bh, qlonglong storedCount)
{
    const int li_ksh = dw.columnIndex(QStringLiteral("ksh")), li_name = dw.columnIndex(QStringLiteral("name"));
    struct Read {
        rt::DWBuffer buf;
        long row;
    };
    std::vector<Read> read;
    std::vector<QVariant> kshs, names;
    std::vector<qlonglong> bhs;
    for (rt::DWBuffer buf : {rt::DWBuffer::Primary, rt::DWBuffer::Filter, rt::DWBuffer::Delete}) {
        const long n = buf == rt::DWBuffer::Primary ? dw.rowCount() : buf == rt::DWBuffer::Filter ? dw.filteredCount() : dw.deletedCount();
        for (long i = 1; i <= n; ++i) {
            if (isNewRow(dw, i, buf))
                continue;
            const QVariant bh = dw.getItem(i, li_bh, buf, true);
            if (rt::isNull(bh))
                return otherStudents(tr), 0;   // a number the list never read cannot be checked
            read.push_back({buf, i});
            bhs.push_back(bh.toLongLong());
            kshs.push_back(li_ksh > 0 ? dw.getItem(i, li_ksh, buf, true) : QVariant());
            names.push_back(li_name > 0 ? dw.getItem(i, li_name, buf, true) : QVariant());
        }
    }
    if (read.empty())
        return 1;

    // What is stored now.
    std::vector<qlonglong> storedBh;
    std::vector<QVariant> storedKsh, storedName;
    storedBh.reserve(size_t(std::max<qlonglong>(storedCount, 0)));
    storedKsh.reserve(storedBh.capacity());
    storedName.reserve(storedBh.capacity());
    {
        rt::sql::Cursor c(tr, QStringLiteral("SELECT bh, ksh, name FROM fb_xsxx"));
        if (c.open() != 0)
            return -1;
        QVariant bh, ksh, name;
        long rc = 0;
        while ((rc = c.fetch({bh, ksh, name})) == 0) {
            if (rt::isNull(bh))
                return c.close(), otherStudents(tr), 0;
            storedBh.push_back(bh.toLongLong());
            storedKsh.push_back(ksh);
            storedName.push_back(name);
        }
        c.close();
        if (rc == -1)
            return -1;
    }
    // Each stored number's row: a table by number where the numbers are
    // about 1..n, else a hash. A number held twice (or read twice) proves
    // nothing.
    qlonglong lowest = 0, highest = 0;
    for (qlonglong bh : storedBh) {
        lowest = std::min(lowest, bh);
        highest = std::max(highest, bh);
    }
    const bool dense = lowest >= 0 && highest <= qlonglong(storedBh.size()) * 2 + 64;
    std::vector<qsizetype> atNumber;
    QHash<qlonglong, qsizetype> atHash;
    if (dense)
        atNumber.assign(size_t(highest + 1), -1);
    else
        atHash.reserve(qsizetype(storedBh.size()));
    for (size_t s = 0; s < storedBh.size(); ++s) {
        const qlonglong bh = storedBh[s];
        if (dense ? atNumber[size_t(bh)] != -1 : atHash.contains(bh))
            return otherStudents(tr), 0;
        if (dense)
            atNumber[size_t(bh)] = qsizetype(s);
        else
            atHash.insert(bh, qsizetype(s));
    }
    auto storedAt = [&](qlonglong bh) -> qsizetype {
        if (dense)
            return bh >= 0 && bh <= highest ? atNumber[size_t(bh)] : -1;
        return atHash.value(bh, -1);
    };
    std::vector<char> taken(storedBh.size(), 0);

    // The counts, made only when a row needs them.
    std::optional<KeyCounts> readKsh, readName, storedKshCount, storedNameCount;
    auto onceIn = [](std::optional<KeyCounts> &counts, const std::vector<QVariant> &values, const QVariant &v) {
        if (!counts)
            counts.emplace(values);
        return counts->once(v);
    };
    const bool whole = storedCount == qlonglong(read.size()) && storedBh.size() == read.size();
    std::vector<size_t> unproved;   // (indexes into read)
    for (size_t k = 0; k < read.size(); ++k) {
        const qsizetype s = storedAt(bhs[k]);
        if (s < 0)
            return otherStudents(tr), 0;   // no student at that number now
        if (taken[size_t(s)])
            return otherStudents(tr), 0;
        taken[size_t(s)] = 1;
        bool proved = false;
        if (whole) {
            // The table holds as many students as were read: where each one
            // read still holds his examination number and name at his
            // number, the table holds the same values as were read, so a
            // value one student alone held when read is his alone now.
            proved = sameKey(kshs[k], storedKsh[size_t(s)]) && sameKey(names[k], storedName[size_t(s)]) &&
                     (onceIn(readKsh, kshs, kshs[k]) || onceIn(readName, names, names[k]));
        } else {
            const QVariant &rk = kshs[k], &sk = storedKsh[size_t(s)];
            const bool kshNull = rt::isNull(rk) || rt::isNull(sk);
            const bool kshSame = !kshNull && sameKey(rk, sk);
            // (an examination number proves nothing where the name read
            // is another student's alone: the keys point at two students)
            const bool nameElsewhere = !rt::isNull(names[k]) && !sameKey(names[k], storedName[size_t(s)]) &&
                                       onceIn(readName, names, names[k]) && onceIn(storedNameCount, storedName, names[k]);
            proved = (kshSame && !nameElsewhere && onceIn(readKsh, kshs, rk) && onceIn(storedKshCount, storedKsh, sk)) ||
                     ((kshNull || kshSame) && !rt::isNull(names[k]) && sameKey(names[k], storedName[size_t(s)]) &&
                      onceIn(readName, names, names[k]) && onceIn(storedNameCount, storedName, storedName[size_t(s)]));
        }
        if (!proved)
            unproved.push_back(k);
    }
    if (unproved.empty())
        return 1;
    // The rows no key proves: each the same in every value read, or
    // another student stands at its number.
    QHash<qlonglong, size_t> byBh;
    byBh.reserve(qsizetype(unproved.size()));
    for (size_t k : unproved)
        byBh.insert(bhs[k], k);
    rt::DataStore ds;
    ds.setDataObject(dw.dataObject());
    ds.setTransObject(dw.transObject());
    ds.setOtherColumns(dw.otherColumns());
    QString select = dw.getSQLSelect();
    const auto clauses = gf_sql_clauses(select);
    const qsizetype cut = clauses.where >= 0 ? clauses.where : clauses.orderBy;
    if (cut >= 0)
        select = select.left(cut);
    // (the program's own integers, written into the text)
    QStringList numbers;
    for (size_t k : unproved)
        numbers << QString::number(bhs[k]);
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
        // (and the values the list does not show: two students alike in
        // every column shown, their numbers swapped elsewhere)
        if (ds.getRowOtherValues(r).toByteArray() != dw.getRowOtherValues(at.row, at.buf).toByteArray())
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
