// w_varn_guide's 完成: the lots and the students' groups and classes stored
// in one transaction, under the students' lock, and only onto the students
// the division was made of, as they were read.
#include "division/w_varn_guide.h"

#include "controls/uo_dwsort.h"
#include "division/division_common.h"
#include "runtime/core/samevalue.h"
#include "runtime/core/value.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "students/students_lock.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <vector>

namespace {

// Where a student the division read stands in the list.
struct Read {
    long row = 0;
    rt::DWBuffer buffer = rt::DWBuffer::Primary;
};

// The students of the list as read (shown and filtered), by the number
// they were read with (column `bh`).
QHash<qlonglong, Read> readByNumber(const rt::DWBase &dw, int bh)
{
    QHash<qlonglong, Read> out;
    out.reserve(dw.rowCount() + dw.filteredCount());
    for (rt::DWBuffer buf : {rt::DWBuffer::Primary, rt::DWBuffer::Filter}) {
        const long n = buf == rt::DWBuffer::Primary ? dw.rowCount() : dw.filteredCount();
        for (long r = 1; r <= n; ++r)
            out.insert(dw.getItem(r, bh, buf, true).toLongLong(), {r, buf});
    }
    return out;
}

// Names every difference between the students the list read and those
// stored now, each as "number name（what）": added, deleted, changed, or
// only renumbered. A stored student is the one read with the same number
// and the same examination number or name; else the one with the same
// examination number; else the one with the same name.
QStringList differences(const rt::DWBase &dw, const rt::DWBase &stored)
{
    const int cols = dw.columnCount();
    const int cBh = dw.columnIndex(QStringLiteral("bh")), cKsh = dw.columnIndex(QStringLiteral("ksh")),
              cName = dw.columnIndex(QStringLiteral("name"));
    struct Side {
        std::vector<QVariant> v;
        long match = -1;
    };
    std::vector<Side> read, now;
    for (rt::DWBuffer buf : {rt::DWBuffer::Primary, rt::DWBuffer::Filter}) {
        const long n = buf == rt::DWBuffer::Primary ? dw.rowCount() : dw.filteredCount();
        for (long r = 1; r <= n; ++r) {
            Side s;
            for (int c = 1; c <= cols; ++c)
                s.v.push_back(dw.getItem(r, c, buf, true));
            read.push_back(std::move(s));
        }
    }
    for (long r = 1; r <= stored.rowCount(); ++r) {
        Side s;
        for (int c = 1; c <= cols; ++c)
            s.v.push_back(stored.getItem(r, c));
        now.push_back(std::move(s));
    }
    auto at = [](const Side &s, int c) -> const QVariant & { return s.v[size_t(c - 1)]; };
    auto claim = [&](Side &a, long j) {
        a.match = j;
        now[size_t(j)].match = 0;
    };
    // the same number with the same examination number or name
    QHash<qlonglong, long> nowByBh;
    for (size_t j = 0; j < now.size(); ++j)
        nowByBh.insert(at(now[j], cBh).toLongLong(), long(j));
    for (Side &a : read) {
        const auto it = nowByBh.constFind(at(a, cBh).toLongLong());
        if (it == nowByBh.constEnd())
            continue;
        const Side &b = now[size_t(*it)];
        const bool sameKsh = !rt::isNull(at(a, cKsh)) && rt::sameText(at(a, cKsh), at(b, cKsh));
        if (sameKsh || rt::sameText(at(a, cName), at(b, cName)))
            claim(a, *it);
    }
    // then the same examination number, then the same name, each stored
    // student taken once
    for (const int c : {cKsh, cName}) {
        QMultiHash<QString, long> nowBy;
        for (size_t j = now.size(); j-- > 0;)
            if (now[j].match < 0 && !rt::isNull(at(now[j], c)))
                nowBy.insert(at(now[j], c).toString(), long(j));
        for (Side &a : read) {
            if (a.match >= 0 || rt::isNull(at(a, c)))
                continue;
            const QString key = at(a, c).toString();
            for (auto it = nowBy.find(key); it != nowBy.end() && it.key() == key; ++it)
                if (now[size_t(*it)].match < 0) {
                    claim(a, *it);
                    break;
                }
        }
    }

    auto name = [&](const Side &s, const QString &what) {
        return QStringLiteral("%1 %2（%3）").arg(at(s, cBh).toString(), at(s, cName).toString(), what);
    };
    QStringList out;
    for (const Side &a : read) {
        if (a.match < 0) {
            out << name(a, QStringLiteral("已被删除"));
            continue;
        }
        const Side &b = now[size_t(a.match)];
        bool changed = false;
        for (int c = 1; c <= cols && !changed; ++c)
            changed = c != cBh && !rt::sameText(at(a, c), at(b, c));
        if (changed)
            out << name(b, QStringLiteral("已被修改"));
        else if (!rt::sameText(at(a, cBh), at(b, cBh)))
            out << name(b, QStringLiteral("编号已改变"));
    }
    for (const Side &b : now)
        if (b.match < 0)
            out << name(b, QStringLiteral("新增"));
    return out;
}

} // namespace

int w_varn_guide::storedAsRead()
{
    // What the division read of a student besides his number: his sex, his
    // assigned class and the sort key's columns. The save's UPDATE compares
    // only the number and the columns it writes.
    std::vector<int> cols;
    QStringList names{QStringLiteral("bh")};
    QStringList read = m_keyColumns;
    read << QStringLiteral("sex") << QStringLiteral("zdbj");
    for (const QString &col : read) {
        const int c = dw_2->columnIndex(col);
        if (c < 1 || std::find(cols.begin(), cols.end(), c) != cols.end())
            continue;
        if (dw_2->describe(col + QStringLiteral(".Key")) == QLatin1String("yes"))
            continue;
        cols.push_back(c);
        names << sqlca.quoteIdentifier(dw_2->columnName(c));
    }
    QSqlQuery q(sqlca.database());
    q.setForwardOnly(true);
    if (!sqlca.prepare(q, QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM fb_xsxx")) || !sqlca.exec(q))
        return -1;
    const QHash<qlonglong, Read> students = readByNumber(*dw_2, dw_2->columnIndex(QStringLiteral("bh")));
    long found = 0;
    bool same = true;
    struct ByBytes {
        qlonglong bh;
        size_t k;
        QByteArray bytes;
    };
    std::vector<ByBytes> byBytes;
    while (q.next()) {
        const auto it = students.constFind(q.value(0).toLongLong());
        if (it == students.constEnd()) {
            same = false;   // a student the division never saw
            continue;
        }
        ++found;
        for (size_t k = 0; same && k < cols.size(); ++k) {
            const QVariant stored = q.value(int(k) + 1);
            QVariant now;
            if (dw_2->convertItem(cols[k], stored, now) != 1)
                now = stored;
            same = rt::sameText(dw_2->getItem(it->row, cols[k], it->buffer, true), now);
            // (a value the list read as another, a text or a real another
            // program stored in a number column: compared below by the
            // bytes the database holds)
            if (!same)
                if (const QVariant bytes = dw_2->getItemStoredBytes(it->row, cols[k], it->buffer); bytes.isValid()) {
                    byBytes.push_back({q.value(0).toLongLong(), k, bytes.toByteArray()});
                    same = true;
                }
        }
    }
    q.finish();
    // The few values the list kept as bytes, read as bytes in one more
    // statement (the embedded database; elsewhere as their text).
    if (same && !byBytes.empty()) {
        const bool embedded = sqlca.engine() == rt::Transaction::Engine::SQLite;
        QStringList asBytes{QStringLiteral("bh")}, numbers;
        for (size_t k = 0; k < cols.size(); ++k)
            asBytes << (embedded ? QStringLiteral("CAST(%1 AS BLOB)").arg(names[qsizetype(k) + 1]) : names[qsizetype(k) + 1]);
        for (const ByBytes &b : byBytes)
            numbers << QString::number(b.bh);   // (the program's own integers)
        QSqlQuery b(sqlca.database());
        b.setForwardOnly(true);
        if (!sqlca.prepare(b, QStringLiteral("SELECT ") + asBytes.join(u',') + QStringLiteral(" FROM fb_xsxx WHERE bh IN (") + numbers.join(u',') +
                                  u')') ||
            !sqlca.exec(b))
            return -1;
        QHash<qlonglong, std::vector<QVariant>> held;
        while (b.next()) {
            std::vector<QVariant> v;
            for (size_t k = 0; k < cols.size(); ++k)
                v.push_back(b.value(int(k) + 1));
            held.insert(b.value(0).toLongLong(), std::move(v));
        }
        b.finish();
        for (const ByBytes &x : byBytes) {
            const auto it = held.constFind(x.bh);
            const QVariant v = it == held.constEnd() ? QVariant() : (*it)[x.k];
            same = same && !rt::isNull(v) &&
                   (v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8()) == x.bytes;
        }
    }
    return same && found == students.size() ? 1 : 0;
}

QStringList w_varn_guide::readAgain()
{
    // Everything read as the division's list reads it: the differences
    // first, then the list itself, with the division cleared; the lots as
    // the user has them, on the lots stored now.
    QStringList changed;
    rt::DataStore ds;
    ds.setDataObject(dw_2->dataObject());
    ds.setTransObject(&sqlca);
    if (ds.setSQLSelect(dw_2->getSQLSelect()) == 1 && ds.retrieve() >= 0)
        changed = differences(*dw_2, ds);
    readLots(currentLots());
    readStudentList();
    return changed;
}

int w_varn_guide::lotsAsRead(std::vector<std::pair<QVariant, QVariant>> &now)
{
    now.clear();
    QSqlQuery q(sqlca.database());
    q.setForwardOnly(true);
    if (!sqlca.prepare(q, QStringLiteral("SELECT fzbh, bjbh FROM fb_bzrcq")) || !sqlca.exec(q))
        return -1;
    QStringList stored, read;
    auto pair = [](const QVariant &group, const QVariant &cls) {
        return (rt::isNull(group) ? QStringLiteral("-") : QString::number(group.toLongLong())) + u'|'
               + (rt::isNull(cls) ? QStringLiteral("-") : QString::number(cls.toLongLong()));
    };
    while (q.next()) {
        now.emplace_back(q.value(0), q.value(1));
        stored << pair(q.value(0), q.value(1));
    }
    // The rows the list read, as read: those it is to delete, and any it
    // shows as read (a list read again after an earlier 完成 learnt stored).
    for (rt::DWBuffer buf : {rt::DWBuffer::Primary, rt::DWBuffer::Filter, rt::DWBuffer::Delete}) {
        const long n = buf == rt::DWBuffer::Primary ? dw_1->rowCount() : buf == rt::DWBuffer::Filter ? dw_1->filteredCount() : dw_1->deletedCount();
        for (long r = 1; r <= n; ++r) {
            const rt::DWItemStatus status = dw_1->getItemStatus(r, 0, buf);
            if (status != rt::DWItemStatus::New && status != rt::DWItemStatus::NewModified)
                read << pair(dw_1->getItem(r, "fzbh", buf, true), dw_1->getItem(r, "bjbh", buf, true));
        }
    }
    stored.sort();
    read.sort();
    return stored == read ? 1 : 0;
}

int w_varn_guide::save()
{
    if (!division::maySave())
        return -1;
    // Under the students' lock (the student list's saves, the class count's
    // and other wizards' 完成 wait for it) the stored students are those
    // divided, as read: no student another workstation added, deleted,
    // renumbered or changed since (a change to a column the save writes is
    // found by its UPDATE, which compares every such column); the class
    // count is the one divided into, and the stored lots those read. Both
    // lists keep their changes until the transaction has committed, so that
    // a failed save can be sent again whole.
    QString err;
    // What another workstation changed that the division stands on.
    enum class Elsewhere { Students, ClassCount, Lots };
    Elsewhere elsewhere = Elsewhere::Students;
    long countNow = m_bjs;
    std::vector<std::pair<QVariant, QVariant>> lotsNow;
    // An earlier 完成 whose outcome was not known, learnt stored (by the
    // lock's statement): the stored students hold that division, and the
    // save below refuses itself and reads both lists again.
    int same = !students::lockStudents(sqlca) ? -1 : dw_1->editsLearntStored() || dw_2->editsLearntStored() ? 1 : 2;
    if (same == 2) {
        const std::optional<long> stored = division::storedClassCount(sqlca);
        countNow = stored.value_or(m_bjs);
        const int lots = !stored ? -1 : countNow != m_bjs ? 0 : lotsAsRead(lotsNow);
        if (lots != 1) {
            same = lots;
            elsewhere = countNow != m_bjs ? Elsewhere::ClassCount : Elsewhere::Lots;
        } else {
            same = storedAsRead();
        }
    }
    bool refused = same == 0;
    if (same == 1) {
        m_saving = true;
        const int saved = rt::saveChanges({dw_1, dw_2}, sqlca, &err);
        m_saving = false;
        if (saved == 1)
            return 1;
        // refused by the database: perhaps a row another workstation changed
        refused = sqlca.failure() == rt::Transaction::Failure::None && rt::DWBase::changedSinceRetrieved(0, err);
    } else {
        err = sqlca.SQLErrText;
        rt::commitOrRollback(sqlca, false);
    }
    if (!refused) {
        rt::messageBox(division::boxTitle(), rt::withDatabaseText(QStringLiteral("数据更新失败!!!"), err, sqlca));
        return -1;
    }
    // Another workstation changed the students, the class count or the
    // lots since they were read: the division of the list read before is
    // not stored. The students and the lots are read again, and the user
    // divides again what is stored.
    QStringList changed = readAgain();
    const long was = m_bjs;
    if (elsewhere == Elsewhere::ClassCount)
        lotsFor(countNow);
    else if (elsewhere == Elsewhere::Lots)
        readLots(lotsNow);
    sqlca.rollback();
    constexpr int kNamed = 20;
    const qsizetype all = changed.size();
    if (all > kNamed) {
        changed = changed.mid(0, kNamed);
        changed << QStringLiteral("……共 %1 名学生").arg(all);
    }
    QString text;
    switch (elsewhere) {
    case Elsewhere::ClassCount:
        text = QStringLiteral("数据更新失败!!!\n本向导分班之后，其他工作站把班级数从 %1 改为 %2，分班结果没有保存，数据库没有改变。")
                   .arg(was)
                   .arg(countNow);
        break;
    case Elsewhere::Lots:
        text = QStringLiteral("数据更新失败!!!\n本向导读取抽签结果之后，其他工作站保存了另一次抽签的结果（各组的实际班级），"
                              "分班结果没有保存，数据库没有改变。");
        break;
    case Elsewhere::Students:
        text = QStringLiteral("数据更新失败!!!\n本向导读取学生名单之后，其他工作站修改了学生名单或分班数据，分班结果没有保存，数据库没有改变。");
        break;
    }
    if (!changed.isEmpty())
        text += QStringLiteral("\n修改的学生：\n") + changed.join(u'\n');
    switch (elsewhere) {
    case Elsewhere::ClassCount:
        text += QStringLiteral("\n学生名单已经重新检索，抽签结果已按 %1 个班级重新准备，请核对抽签结果后重新分班。").arg(countNow);
        break;
    case Elsewhere::Lots:
        text += QStringLiteral("\n学生名单和抽签结果已经重新读取，显示的是其他工作站保存的抽签结果，请核对抽签结果后重新分班。");
        break;
    case Elsewhere::Students:
        text += QStringLiteral("\n学生名单已经重新检索，请单击“开始分班”重新分班。");
        break;
    }
    rt::messageBox(division::boxTitle(), text, rt::Exclamation);
    if (elsewhere == Elsewhere::Students)
        return 0;
    backToLots();
    return 2;
}
