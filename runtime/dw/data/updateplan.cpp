#include "runtime/dw/data/updateplan.h"

#include "runtime/core/value.h"

#include <QHash>

namespace rt::dw {

namespace {

struct Ctx {
    const UpdateSpec &target;
    const RowStore &store;
    const UpdatePlanHooks &hooks;
    QString qtable;
    std::vector<QString> quoted;   // per target column
};

QString keyText(const std::vector<QVariant> &vals)
{
    QString s;
    for (const QVariant &v : vals) {
        if (isNull(v))
            s += QStringLiteral("\x1e");
        else
            s += QString::number(v.typeId()) + u':' + v.toString();
        s += QChar(0x1f);
    }
    return s;
}

bool sameValue(const ColType &t, const QVariant &a, const QVariant &b)
{
    return compareValues(t, a, b) == 0 && isNull(a) == isNull(b);
}

// The WHERE clause of a row: key columns (with `override` for one of them)
// and, by the where mode, updatable or modified columns, on original values.
QString whereClause(const Ctx &c, const Row *r, QVariantList &values, int overrideCol = -1,
                    const QVariant &overrideValue = QVariant())
{
    QStringList parts;
    for (size_t i = 0; i < c.target.columns.size(); ++i) {
        const UpdateColumn &u = c.target.columns[i];
        bool use = u.key;
        if (!use && u.whereClause) {
            if (c.target.whereMode == 1)
                use = u.updatable;
            else if (c.target.whereMode == 2)
                use = u.updatable && r->itemModified(u.col);
        }
        if (!use)
            continue;
        const QVariant v = u.col == overrideCol ? overrideValue : r->originalValue(u.col);
        const QString &name = c.quoted[i];
        if (isNull(v)) {
            parts << name + QStringLiteral(" IS NULL");
        } else {
            parts << name + QStringLiteral(" = ?");
            values << v;
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

struct PendingUpdate {
    Row *row = nullptr;
    Buf buffer = Buf::Primary;
    long number = 0;
    std::vector<int> setCols;   // indexes into target.columns
    bool keyChanged = false;
    int tempCol = -1;           // row-store column moved to a temporary key
    QVariant tempValue;
    int waitsFor = -1;          // index of the update that must run first
    int state = 0;              // 0 new, 1 visiting, 2 done
};

} // namespace

bool planUpdate(const UpdateSpec &target, const RowStore &store, const UpdatePlanHooks &hooks,
                std::vector<PlannedStatement> &out, QString &error)
{
    out.clear();
    if (target.table.isEmpty()) {
        error = QStringLiteral("没有指定要更新的表。");
        return false;
    }
    Ctx c{target, store, hooks, hooks.quote(target.table), {}};
    for (const UpdateColumn &u : target.columns)
        c.quoted.push_back(hooks.quote(u.dbColumn));
    const auto &cols = store.columns();
    std::vector<int> keyCols;   // indexes into target.columns
    for (int i = 0; i < int(target.columns.size()); ++i)
        if (target.columns[size_t(i)].key)
            keyCols.push_back(i);

    // which rows need statements at all
    bool needKey = false;
    for (const Row *r : store.deleted())
        if (r->status == RowStatus::NotModified || r->status == RowStatus::DataModified)
            needKey = true;
    for (const Row *r : store.order())
        if (r->status == RowStatus::DataModified)
            needKey = true;
    if (needKey && keyCols.empty()) {
        error = QStringLiteral("表 %1 没有定义关键列。").arg(target.table);
        return false;
    }

    // 1. deletes
    long n = 0;
    for (Row *r : store.deleted()) {
        ++n;
        if (r->status == RowStatus::New || r->status == RowStatus::NewModified)
            continue;
        PlannedStatement s;
        s.kind = PlannedStatement::Delete;
        s.buffer = Buf::Delete;
        s.row = n;
        const QString where = whereClause(c, r, s.values);
        s.sql = QStringLiteral("DELETE FROM ") + c.qtable + QStringLiteral(" WHERE ") + where;
        out.push_back(std::move(s));
    }

    // 2. updates of DataModified rows, in an order that frees keys first
    std::vector<PendingUpdate> ups;
    long np = 0, nf = 0;
    for (Row *r : store.order()) {
        const long num = r->hidden ? ++nf : ++np;
        if (r->status != RowStatus::DataModified)
            continue;
        PendingUpdate p;
        p.row = r;
        p.buffer = r->hidden ? Buf::Filter : Buf::Primary;
        p.number = num;
        for (int i = 0; i < int(target.columns.size()); ++i) {
            const UpdateColumn &u = target.columns[size_t(i)];
            if (u.updatable && r->itemModified(u.col)) {
                p.setCols.push_back(i);
                if (u.key && !sameValue(cols[size_t(u.col)].type, r->values[size_t(u.col)], r->originalValue(u.col)))
                    p.keyChanged = true;
            }
        }
        if (!p.setCols.empty())
            ups.push_back(std::move(p));
    }
    auto oldKey = [&](const Row *r) {
        std::vector<QVariant> k;
        for (int i : keyCols)
            k.push_back(r->originalValue(target.columns[size_t(i)].col));
        return keyText(k);
    };
    auto newKey = [&](const Row *r) {
        std::vector<QVariant> k;
        for (int i : keyCols)
            k.push_back(r->values[size_t(target.columns[size_t(i)].col)]);
        return keyText(k);
    };
    QHash<QString, int> holder;   // old key -> pending update
    for (int i = 0; i < int(ups.size()); ++i)
        holder.insert(oldKey(ups[size_t(i)].row), i);
    for (int i = 0; i < int(ups.size()); ++i) {
        PendingUpdate &p = ups[size_t(i)];
        if (!p.keyChanged)
            continue;
        const auto it = holder.constFind(newKey(p.row));
        if (it != holder.constEnd() && it.value() != i)
            p.waitsFor = it.value();
    }

    int temps = 0;
    bool failed = false;
    auto emitUpdate = [&](PendingUpdate &p) {
        PlannedStatement s;
        s.kind = PlannedStatement::Update;
        s.buffer = p.buffer;
        s.row = p.number;
        QStringList sets;
        for (int i : p.setCols) {
            const UpdateColumn &u = target.columns[size_t(i)];
            sets << c.quoted[size_t(i)] + QStringLiteral(" = ?");
            s.values << p.row->values[size_t(u.col)];
        }
        const QString where = whereClause(c, p.row, s.values, p.tempCol, p.tempValue);
        s.sql = QStringLiteral("UPDATE ") + c.qtable + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                QStringLiteral(" WHERE ") + where;
        out.push_back(std::move(s));
    };
    auto emitTempMove = [&](PendingUpdate &p) {
        // the first key column that changes goes to a temporary value
        for (int i : p.setCols) {
            const UpdateColumn &u = target.columns[size_t(i)];
            if (u.key && !sameValue(cols[size_t(u.col)].type, p.row->values[size_t(u.col)], p.row->originalValue(u.col))) {
                QVariant tmp;
                if (!hooks.tempKey || !hooks.tempKey(u.col, temps++, tmp)) {
                    error = QStringLiteral("无法为列 %1 生成临时键值。").arg(u.dbColumn);
                    failed = true;
                    return;
                }
                PlannedStatement s;
                s.kind = PlannedStatement::TempKey;
                s.buffer = p.buffer;
                s.row = p.number;
                s.values << tmp;
                const QString where = whereClause(c, p.row, s.values);
                s.sql = QStringLiteral("UPDATE ") + c.qtable + QStringLiteral(" SET ") + hooks.quote(u.dbColumn) +
                        QStringLiteral(" = ? WHERE ") + where;
                out.push_back(std::move(s));
                p.tempCol = u.col;
                p.tempValue = tmp;
                return;
            }
        }
    };
    // Depth-first: a row's update runs after the row holding its new key.
    // Meeting a row that is still being visited closes a cycle: that row
    // moves to a temporary key first, freeing its old key.
    for (int start = 0; start < int(ups.size()) && !failed; ++start) {
        if (ups[size_t(start)].state != 0)
            continue;
        std::vector<int> chain;
        int i = start;
        while (i >= 0 && ups[size_t(i)].state == 0) {
            ups[size_t(i)].state = 1;
            chain.push_back(i);
            i = ups[size_t(i)].waitsFor;
        }
        if (i >= 0 && ups[size_t(i)].state == 1) {
            emitTempMove(ups[size_t(i)]);
            if (failed)
                break;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            emitUpdate(ups[size_t(*it)]);
            ups[size_t(*it)].state = 2;
        }
    }
    if (failed) {
        out.clear();
        return false;
    }

    // 3. inserts of NewModified rows; rows that give the same columns share
    // one statement text
    QHash<QByteArray, QString> insertText;
    np = nf = 0;
    for (Row *r : store.order()) {
        const long num = r->hidden ? ++nf : ++np;
        if (r->status != RowStatus::NewModified)
            continue;
        PlannedStatement s;
        s.kind = PlannedStatement::Insert;
        s.buffer = r->hidden ? Buf::Filter : Buf::Primary;
        s.row = num;
        QByteArray used(qsizetype(target.columns.size()), '0');
        for (size_t i = 0; i < target.columns.size(); ++i) {
            const UpdateColumn &u = target.columns[i];
            if (!u.updatable)
                continue;
            const QVariant &v = r->values[size_t(u.col)];
            if (isNull(v) && !r->itemModified(u.col))
                continue;
            used[qsizetype(i)] = '1';
            s.values << v;
        }
        QString &sql = insertText[used];
        if (sql.isEmpty()) {
            QStringList names, marks;
            for (size_t i = 0; i < target.columns.size(); ++i) {
                if (used[qsizetype(i)] != '1')
                    continue;
                names << c.quoted[i];
                marks << QStringLiteral("?");
            }
            if (names.isEmpty())
                sql = QStringLiteral("INSERT INTO ") + c.qtable + QStringLiteral(" DEFAULT VALUES");
            else
                sql = QStringLiteral("INSERT INTO ") + c.qtable + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                      QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')';
        }
        s.sql = sql;
        out.push_back(std::move(s));
    }
    return true;
}

} // namespace rt::dw
