// Two and three workstations on the real student list, generated: a few
// students with and without examination numbers, namesakes among them;
// twins alike in every column the list shows among them now and then;
// every workstation opens its list, B stores changes first (a score, the
// same score A types, a rename, a delete, an add, an insert at the top, its
// list sorted by the total and saved), another program may then swap two
// students' numbers (the twins', as often as not), C (in three-workstation sequences)
// then stores its own changes over B's, and A, whose list may be sorted or
// filtered, saves its pending work (typed scores, a typed total, an insert,
// an add, a delete, a rename, a picked code) until told it is saved.
//
// The oracle knows every student by a tag the list never shows (chr1, a
// spare column): each workstation's edits go on the student it typed them
// for when the rule of the save proves that student (the same examination
// number where both hold one no other student holds, else a name no other
// student holds in what was read and in what is stored, else the row
// unchanged, the spare columns it does not show included), and are
// otherwise named with the true reason and left in the list (where the
// next save stores them as a new student); nothing else of anybody's work
// is lost, every total is the sum of its scores unless typed by hand, and
// the numbers are 1..n.
//
// A fixed seed and a few hundred sequences by default, in four tests of a
// quarter each; VARN_MODEL_SEQUENCES sets how many in all (a long run) and
// VARN_MODEL_SEED the seed (each quarter's printed).
#include "students/meetings_test_support.h"

#include "runtime/core/value.h"

#include <QRandomGenerator>

#include <iostream>
#include <map>
#include <optional>

namespace {

using namespace students::test;

// The list's columns the oracle follows (and the tag).
const QStringList kColumns = {QStringLiteral("ksh"), QStringLiteral("name"), QStringLiteral("cj1"), QStringLiteral("cj2"),
                              QStringLiteral("cj3"), QStringLiteral("zcj"),  QStringLiteral("tj1")};
const QStringList kScores = {QStringLiteral("cj1"), QStringLiteral("cj2"), QStringLiteral("cj3")};

// A student as the oracle holds it: column -> value text ("" NULL), and
// the tag ("" for a student a list added).
struct Student {
    QString tag;
    std::map<QString, QString> v;
    QString text() const
    {
        QStringList l{QStringLiteral("tag=") + tag};
        for (const auto &[c, x] : v)
            l << c + u'=' + x;
        return l.join(u',');
    }
};
using Table = std::vector<Student>;   // in the order of the numbers

QString num(double d) { return number(d); }

double sumOf(const Student &s)
{
    double t = 0;
    for (const QString &c : kScores)
        if (const auto it = s.v.find(c); it != s.v.end() && !it->second.isEmpty())
            t += it->second.toDouble();
    return t;
}

// One change a workstation makes in its list, kept to play on the oracle.
struct Op {
    enum Kind { Score, Total, Insert, Add, Delete, Rename, Code, SortTotal } kind;
    QString tag;         // the student it is made on (as the list read him)
    QString column;
    QString value;
    QString added;       // a new student's name
};

class Model : public Meetings {
protected:
    QRandomGenerator rng;
    int fresh = 0;

    void runQuarter(int quarter);

    int pick(int n) { return n <= 1 ? 0 : int(rng.bounded(n)); }

    // A random register of 5..8 students: examination numbers on all,
    // none or some; names unique, with a namesake pair, or with twins
    // (students 3 and 4 alike in every column shown, without examination
    // numbers).
    Table makeTable()
    {
        const int n = 5 + pick(4);
        const int numbers = pick(3);   // 0 none, 1 all, 2 some
        const int kin = pick(3);       // 1 namesakes, 2 twins
        const bool namesakes = kin != 0;
        Table t;
        for (int i = 1; i <= n; ++i) {
            Student s;
            s.tag = QStringLiteral("T%1").arg(i);
            const bool hasKsh = numbers == 1 || (numbers == 2 && pick(2) == 1);
            s.v[QStringLiteral("ksh")] = hasKsh ? num(100 + i) : QString();
            s.v[QStringLiteral("name")] = namesakes && i == 4 ? QStringLiteral("学生3") : QStringLiteral("学生%1").arg(i);
            for (const QString &c : kScores)
                s.v[c] = pick(3) == 0 ? QString() : num(40 + pick(60));
            s.v[QStringLiteral("zcj")] = num(sumOf(s));
            s.v[QStringLiteral("tj1")] = num(1 + pick(3));
            if (kin == 2 && i == 4) {
                s.v = t[2].v;
                s.v[QStringLiteral("ksh")].clear();
                t[2].v[QStringLiteral("ksh")].clear();
            }
            t.push_back(s);
        }
        return t;
    }
    // Another program swaps the numbers of two stored students (twins, as
    // often as not, where there are).
    void swapNumbers(const Table &now)
    {
        if (now.size() < 2)
            return;
        long i = pick(int(now.size())), j = pick(int(now.size()) - 1);
        if (j >= i)
            ++j;
        for (size_t x = 0; x + 1 < now.size() && pick(2) == 0; ++x)
            if (now[x].v == now[x + 1].v)
                i = long(x), j = long(x + 1);
        const QString a = QString::number(i + 1), b = QString::number(j + 1);
        for (const QString &sql : {QStringLiteral("UPDATE fb_xsxx SET bh = -1 WHERE bh = ") + a,
                                   QStringLiteral("UPDATE fb_xsxx SET bh = ") + a + QStringLiteral(" WHERE bh = ") + b,
                                   QStringLiteral("UPDATE fb_xsxx SET bh = ") + b + QStringLiteral(" WHERE bh = -1")})
            ASSERT_NE(rt::sql::execute(tr(), sql), -1) << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
    }
    void store(const Table &t)
    {
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("DELETE FROM fb_xsxx")), -1) << tr().SQLErrText.toStdString();
        for (size_t i = 0; i < t.size(); ++i) {
            rt::sql::Params p{qlonglong(i + 1), t[i].tag};
            for (const QString &c : kColumns) {
                const QString x = t[i].v.at(c);
                p << (x.isEmpty() ? QVariant() : (c == QLatin1String("name") ? QVariant(x) : QVariant(x.toDouble())));
            }
            ASSERT_NE(rt::sql::execute(tr(),
                                       QStringLiteral("INSERT INTO fb_xsxx (bh, chr1, ksh, name, cj1, cj2, cj3, zcj, tj1, sex) "
                                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                                       p),
                      -1)
                << tr().SQLErrText.toStdString();
        }
        ASSERT_EQ(tr().commit(), 0);
    }
    // The table as stored, read by a third connection, and whether its
    // numbers are 1..n.
    Table storedTable(bool *numbered)
    {
        Table out;
        QStringList cols{QStringLiteral("bh"), QStringLiteral("chr1")};
        cols << kColumns;
        const QStringList rows = readBack(QStringLiteral("SELECT ") + cols.join(u',') + QStringLiteral(" FROM fb_xsxx ORDER BY bh"),
                                          [&](const QSqlQuery &q) {
                                              QStringList l;
                                              for (int c = 0; c < cols.size(); ++c)
                                                  l << (q.isNull(c) ? QStringLiteral("\x1e") : q.value(c).toString());
                                              return l.join(u'\x1f');
                                          });
        *numbered = true;
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList l = rows[i].split(u'\x1f');
            *numbered = *numbered && l[0].toLongLong() == i + 1;
            Student s;
            s.tag = l[1] == QStringLiteral("\x1e") ? QString() : l[1];
            for (int c = 0; c < kColumns.size(); ++c) {
                const QString x = l[c + 2] == QStringLiteral("\x1e") ? QString() : l[c + 2];
                s.v[kColumns[c]] = kColumns[c] == QLatin1String("name") || x.isEmpty() ? x : normalised(x);
            }
            out.push_back(s);
        }
        return out;
    }
    static QStringList texts(const Table &t)
    {
        QStringList l;
        for (const Student &s : t)
            l << s.text();
        l.sort();
        return l;
    }
    static long at(const Table &t, const QString &tag)
    {
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].tag == tag)
                return long(i);
        return -1;
    }
    // ---- one workstation's work: on its list and on its copy ---------------

    struct Workstation {
        uo_varn_xsxx *list = nullptr;
        Table read;      // what it read
        Table mine;      // what its list shows, in the list's order
        std::vector<Op> ops;
        QString who;
    };
    Workstation open(rt::Transaction &t, const Table &read, const QString &who)
    {
        Workstation w;
        w.list = openList(t);
        w.read = read;
        w.mine = read;
        w.who = who;
        return w;
    }
    // Sets a cell as the grid does when it is typed (the total follows a
    // score).
    void typeCell(Workstation &w, long i, const QString &col, const QString &value)
    {
        uo_varn_xsxx *l = w.list;
        const long row = i + 1;
        l->dw_1->scrollToRow(row);
        if (col == QLatin1String("name")) {
            l->dw_1->setItem(row, "name", value);
        } else {
            l->dw_1->setItem(row, col, value.toDouble());
            if (kScores.contains(col) || col == QLatin1String("zcj"))
                l->dw_1_editchanged(col, value);
        }
        Student &s = w.mine[size_t(i)];
        s.v[col] = col == QLatin1String("name") ? value : num(value.toDouble());
        if (kScores.contains(col))
            s.v[QStringLiteral("zcj")] = num(sumOf(s));
    }
    // One random change of `w` (its kinds: `kinds`).
    void change(Workstation &w, const std::vector<Op::Kind> &kinds, const Workstation *typedBy = nullptr)
    {
        const Op::Kind k = kinds[size_t(pick(int(kinds.size())))];
        const long n = long(w.mine.size());
        // a stored student of the list (not one it added)
        std::vector<long> stored;
        for (long i = 0; i < n; ++i)
            if (!w.mine[size_t(i)].tag.isEmpty())
                stored.push_back(i);
        if (stored.empty() && k != Op::Add && k != Op::Insert)
            return;
        const long i = stored.empty() ? 0 : stored[size_t(pick(int(stored.size())))];
        const bool onStudent = k == Op::Score || k == Op::Total || k == Op::Code || k == Op::Rename || k == Op::Delete;
        Op op{k, stored.empty() || !onStudent ? QString() : w.mine[size_t(i)].tag, {}, {}, {}};
        // a value other than the one the cell holds
        auto other = [&](const QString &tag, const QString &col, double v) {
            return w.mine[size_t(at(w.mine, tag))].v.at(col) == num(v) ? num(v + 1) : num(v);
        };
        switch (k) {
        case Op::Score: {
            // the same score the first workstation typed, now and then
            if (typedBy && pick(2) == 0)
                for (const Op &o : typedBy->ops)
                    if (o.kind == Op::Score && at(w.mine, o.tag) >= 0) {
                        op.tag = o.tag;
                        op.column = o.column;
                    }
            if (op.column.isEmpty())
                op.column = kScores[pick(3)];
            op.value = other(op.tag, op.column, 30 + pick(70));
            typeCell(w, at(w.mine, op.tag), op.column, op.value);
            break;
        }
        case Op::Total:
            op.column = QStringLiteral("zcj");
            op.value = other(op.tag, op.column, 300 + pick(100));
            typeCell(w, i, op.column, op.value);
            break;
        case Op::Code:
            op.column = QStringLiteral("tj1");
            op.value = other(op.tag, op.column, 1 + pick(3));
            typeCell(w, i, op.column, op.value);
            break;
        case Op::Rename:
            op.column = QStringLiteral("name");
            op.value = w.who + QStringLiteral("改%1").arg(++fresh);
            typeCell(w, i, op.column, op.value);
            break;
        case Op::Delete:
            w.list->dw_1->deleteRow(i + 1);
            w.mine.erase(w.mine.begin() + i);
            break;
        case Op::Insert:
        case Op::Add: {
            op.added = w.who + QStringLiteral("新%1").arg(++fresh);
            long row = 0;
            if (k == Op::Insert) {
                row = w.who == QStringLiteral("乙") ? 1 : 1 + pick(int(n) + 1);
                if (row > n)
                    row = n + 1;
                if (row <= n) {
                    w.list->dw_1->scrollToRow(row);
                    w.list->triggerEvent(QStringLiteral("ue_insert"));
                } else {
                    w.list->triggerEvent(QStringLiteral("ue_add"));
                }
            } else {
                w.list->triggerEvent(QStringLiteral("ue_add"));
                row = w.list->dw_1->rowCount();
            }
            w.list->dw_1->setItem(row, "name", op.added);
            // (what the list gives a new row: the next examination number
            // after an add, its initial values)
            Student s;
            for (const QString &c : kColumns) {
                const QVariant x = w.list->dw_1->getItem(row, c);
                s.v[c] = rt::isNull(x) ? QString() : c == QLatin1String("name") ? x.toString() : normalised(x);
            }
            w.mine.insert(w.mine.begin() + (row - 1), s);
            break;
        }
        case Op::SortTotal:
            // the copy follows the list's order
            {
                std::map<long, Student> byId;
                for (long r = 1; r <= long(w.mine.size()); ++r)
                    byId[w.list->dw_1->getRowIdFromRow(r)] = w.mine[size_t(r - 1)];
                w.list->dw_1->setSort(QStringLiteral("zcj D, bh A"));
                w.list->dw_1->sort();
                Table sorted;
                for (long r = 1; r <= w.list->dw_1->rowCount(); ++r)
                    sorted.push_back(byId[w.list->dw_1->getRowIdFromRow(r)]);
                w.mine = sorted;
            }
            break;
        }
        w.ops.push_back(op);
    }

    // ---- the rule, as the oracle writes it ------------------------------------

    // The stored student (index into `now`) proved to be the one `w` read
    // with tag `tag`, or -1 with the reasons that are true.
    long proved(const Workstation &w, const Table &now, const QString &tag, QStringList &reasons)
    {
        const Student &r = w.read[size_t(at(w.read, tag))];
        auto count = [](const Table &t, const QString &col, const QString &x) {
            return std::count_if(t.begin(), t.end(), [&](const Student &s) { return s.v.at(col) == x; });
        };
        auto find = [](const Table &t, const QString &col, const QString &x) {
            for (size_t i = 0; i < t.size(); ++i)
                if (t[i].v.at(col) == x)
                    return long(i);
            return -1L;
        };
        const QString k = r.v.at(QStringLiteral("ksh")), n = r.v.at(QStringLiteral("name"));
        if (!k.isEmpty() && count(w.read, QStringLiteral("ksh"), k) == 1 && count(now, QStringLiteral("ksh"), k) == 1)
            return find(now, QStringLiteral("ksh"), k);
        if (!n.isEmpty() && count(w.read, QStringLiteral("name"), n) == 1 && count(now, QStringLiteral("name"), n) == 1) {
            const long s = find(now, QStringLiteral("name"), n);
            const QString sk = now[size_t(s)].v.at(QStringLiteral("ksh"));
            if (k.isEmpty() || sk.isEmpty() || k == sk)
                return s;
        }
        // the row as read, at its number or (one alone so) at another (its
        // spare columns, the tag, too)
        const long readAt = at(w.read, tag);
        auto same = [&](const Student &a, const Student &b) { return a.v == b.v && a.tag == b.tag; };
        if (readAt < long(now.size()) && same(now[size_t(readAt)], r))
            return readAt;
        long found = -1, many = 0;
        for (size_t i = 0; i < now.size(); ++i)
            if (same(now[i], r)) {
                found = long(i);
                ++many;
            }
        const auto readMany = std::count_if(w.read.begin(), w.read.end(), [&](const Student &s) { return same(s, r); });
        if (many == 1 && readMany == 1)
            return found;
        const long stillThere = at(now, tag);
        reasons << QStringLiteral("无法确定是哪一名学生") << QStringLiteral("考试号已改变");
        if (stillThere < 0)
            reasons << QStringLiteral("已被删除");
        return -1;
    }

    // What the table holds after `w` saved until told it is saved, from
    // `now` (the table before): its edits on the students proved, a
    // student no rule proves left alone and `w`'s row stored as new. The
    // names told with their reasons are checked against the truth.
    Table expectAfter(const Workstation &w, const Table &now, const QStringList &told, bool *ok)
    {
        Table t = now;
        std::vector<bool> erased(now.size(), false);
        std::vector<Student> added;
        QSet<QString> touched;
        for (const Op &o : w.ops)
            if (!o.tag.isEmpty())
                touched.insert(o.tag);
        std::vector<QString> deletedTags;
        for (const Op &o : w.ops)
            if (o.kind == Op::Delete)
                deletedTags.push_back(o.tag);
        for (const QString &tag : touched) {
            QStringList reasons;
            const long s = proved(w, now, tag, reasons);
            const bool deleted = std::find(deletedTags.begin(), deletedTags.end(), tag) != deletedTags.end();
            // (a row a list stored as new carries no tag: the rule may prove
            // it the student a list kept an edit of after a meeting)
            if (s >= 0 && !now[size_t(s)].tag.isEmpty() && now[size_t(s)].tag != tag) {
                ADD_FAILURE() << "the rule proves another student for " << tag.toStdString();
                *ok = false;
            }
            if (s < 0) {
                // named with a true reason (or deleted on both sides)
                const Student &r = w.read[size_t(at(w.read, tag))];
                const QString shown = r.v.at(QStringLiteral("name"));
                bool named = false;
                for (const QString &m : told)
                    for (const QString &why : reasons)
                        named = named || m.contains(shown + QStringLiteral("（") + why);
                const bool silentOk = deleted && at(now, tag) < 0;
                if (!named && !silentOk) {
                    ADD_FAILURE() << w.who.toStdString() << ": " << tag.toStdString() << " (" << shown.toStdString()
                                  << ") not named with a true reason: " << told.join(u'/').toStdString();
                    *ok = false;
                }
                for (const QString &m : told)
                    if (m.contains(shown + QStringLiteral("（已被删除")) && at(now, tag) >= 0) {
                        ADD_FAILURE() << w.who.toStdString() << ": " << shown.toStdString() << " told deleted but stored";
                        *ok = false;
                    }
                // the row stays in the list and the next save stores it new
                if (!deleted) {
                    Student x = w.mine[size_t(at(w.mine, tag))];
                    x.tag.clear();
                    added.push_back(x);
                }
                continue;
            }
            const long ti = s;   // (t is `now` until the deleted go at the end)
            if (deleted) {
                erased[size_t(ti)] = true;
                continue;
            }
            // each column this workstation changed takes its value; the
            // total the sum unless typed by hand last
            const Student &mine = w.mine[size_t(at(w.mine, tag))];
            const Student &read = w.read[size_t(at(w.read, tag))];
            Student &st = t[size_t(ti)];
            bool scoreTyped = false;
            for (const QString &c : kColumns)
                if (mine.v.at(c) != read.v.at(c) && c != QLatin1String("zcj")) {
                    st.v[c] = mine.v.at(c);
                    scoreTyped = scoreTyped || kScores.contains(c);
                }
            const bool hand = mine.v.at(QStringLiteral("zcj")) != read.v.at(QStringLiteral("zcj")) &&
                              mine.v.at(QStringLiteral("zcj")) != num(sumOf(mine));
            if (hand)
                st.v[QStringLiteral("zcj")] = mine.v.at(QStringLiteral("zcj"));
            else if (scoreTyped)
                st.v[QStringLiteral("zcj")] = num(sumOf(st));
        }
        {
            Table kept;
            for (size_t i = 0; i < t.size(); ++i)
                if (!erased[i])
                    kept.push_back(t[i]);
            t = kept;
        }
        for (const Student &s : w.mine)
            if (s.tag.isEmpty())
                added.push_back(s);
        // a student stored after this list read the table: whatever number
        for (Student &s : added) {
            // the server fills what an added row leaves empty
            t.push_back(s);
        }
        // (the deleted ones were removed by the index found, in order)
        return t;
    }

    // Saves `w` until told it is saved (at most four times): what it was told.
    static QStringList saveAll(Workstation &w)
    {
        QStringList told;
        for (int i = 0; i < 4; ++i) {
            rt::test::clearMessageBoxes();
            const int rc = save(w.list);
            told << said();
            if (rc == 1)
                break;
        }
        return told;
    }

    // One generated sequence; false (with the failures added) when the
    // oracle found something.
    bool sequence(bool three)
    {
        const Table start = makeTable();
        [&] { ASSERT_NO_FATAL_FAILURE(store(start)); }();
        rt::Transaction third;
        db->configure(third);
        if (third.connect() != 0) {
            ADD_FAILURE() << third.SQLErrText.toStdString();
            return false;
        }
        third.AutoCommit = false;
        Workstation a = open(sqlca, start, QStringLiteral("甲"));
        Workstation b = open(tr(), start, QStringLiteral("乙"));
        std::optional<Workstation> c;
        if (three)
            c = open(third, start, QStringLiteral("丙"));
        // A's list in another order, now and then
        if (pick(3) == 0)
            change(a, {Op::SortTotal});
        const int mineCount = 1 + pick(3);
        for (int i = 0; i < mineCount; ++i)
            change(a, {Op::Score, Op::Score, Op::Total, Op::Insert, Op::Add, Op::Delete, Op::Rename, Op::Code});
        change(b, {Op::Score, Op::Rename, Op::Delete, Op::Add, Op::Insert, Op::SortTotal}, &a);
        if (pick(2) == 0)
            change(b, {Op::Score, Op::Delete, Op::Insert}, &a);
        bool ok = true;
        bool numbered = true;
        Table now = start;
        {
            const QStringList told = saveAll(b);
            if (told.isEmpty() || told.last() != QStringLiteral("数据保存成功!!!")) {
                ADD_FAILURE() << "B: " << told.join(u'/').toStdString();
                return false;
            }
            now = expectAfter(b, now, told, &ok);
            const Table is = storedTable(&numbered);
            if (texts(is) != texts(now)) {
                ADD_FAILURE() << "after B\nstored:   " << texts(is).join(u'|').toStdString() << "\nexpected: " << texts(now).join(u'|').toStdString();
                return false;
            }
            now = is;
        }
        if (pick(3) == 0) {
            [&] { ASSERT_NO_FATAL_FAILURE(swapNumbers(now)); }();
            now = storedTable(&numbered);
        }
        for (Workstation *w : {c ? &*c : nullptr, &a}) {
            if (!w)
                continue;
            if (w == &*c)
                change(*w, {Op::Score, Op::Rename, Op::Delete, Op::Insert, Op::Add}, &a);
            const QStringList told = saveAll(*w);
            if (told.isEmpty() || told.last() != QStringLiteral("数据保存成功!!!")) {
                ADD_FAILURE() << w->who.toStdString() << ": " << told.join(u'/').toStdString();
                ok = false;
                break;
            }
            const Table expect = expectAfter(*w, now, told, &ok);
            const Table is = storedTable(&numbered);
            if (texts(is) != texts(expect)) {
                ADD_FAILURE() << w->who.toStdString() << ": " << told.join(u'/').toStdString() << "\nstored:   " << texts(is).join(u'|').toStdString()
                              << "\nexpected: " << texts(expect).join(u'|').toStdString();
                ok = false;
                break;
            }
            if (!numbered) {
                ADD_FAILURE() << w->who.toStdString() << ": the numbers are not 1..n";
                ok = false;
                break;
            }
            now = is;
        }
        closeAll();
        third.rollback();
        third.disconnect();
        sqlca.rollback();
        tr().rollback();
        return ok;
    }
};

// One quarter of the sequences, on a seed of its own (the seed + quarter):
// the four quarters run side by side, each within a test's time on a busy
// machine.
void Model::runQuarter(int quarter)
{
    const quint32 base = qEnvironmentVariableIsSet("VARN_MODEL_SEED") ? quint32(qEnvironmentVariableIntValue("VARN_MODEL_SEED")) : 20261217u;
    const int total = qEnvironmentVariableIsSet("VARN_MODEL_SEQUENCES") ? qEnvironmentVariableIntValue("VARN_MODEL_SEQUENCES") : 200;
    const quint32 seed = base + quint32(quarter);
    const int count = (total + 3 - quarter) / 4;
    rng.seed(seed);
    std::cout << "model of the student list: seed " << seed << ", " << count << " sequences on " << (isPg() ? "PostgreSQL" : "SQLite")
              << std::endl;
    int run = 0, failed = 0;
    for (; run < count && failed < 3; ++run) {
        const bool three = pick(3) == 0;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", sequence " + std::to_string(run) +
                     (three ? " (three workstations)" : " (two workstations)"));
        if (!sequence(three))
            ++failed;
        if ((run + 1) % 500 == 0)
            std::cout << "model of the student list: " << run + 1 << " sequences, " << failed << " failed" << std::endl;
    }
    std::cout << "model of the student list: " << run << " sequences run, " << failed << " failed" << std::endl;
}

TEST_P(Model, GeneratedMeetingsOfTwoAndThreeWorkstationsKeepEveryEditOrNameIt)
{
    runQuarter(0);
}

TEST_P(Model, GeneratedMeetingsOnASecondSeedKeepEveryEditOrNameIt)
{
    runQuarter(1);
}

TEST_P(Model, GeneratedMeetingsOnAThirdSeedKeepEveryEditOrNameIt)
{
    runQuarter(2);
}

TEST_P(Model, GeneratedMeetingsOnAFourthSeedKeepEveryEditOrNameIt)
{
    runQuarter(3);
}

VRT_ON_BOTH_ENGINES(Model);

} // namespace
