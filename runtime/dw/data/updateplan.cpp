#include "runtime/dw/data/updateplan.h"

#include "runtime/core/value.h"

#include <QHash>

#include <algorithm>

namespace rt::dw {

namespace {

struct Ctx {
    const UpdateSpec &target;
    const RowStore &store;
    const UpdatePlanHooks &hooks;
    QString qtable;
    std::vector<QString> quoted;   // per target column
    UpdatePlan &plan;
    QHash<QByteArray, int> shapeOf;   // shape key -> index into plan.shapes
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

// Writes the WHERE part of a row's shape key at `at`, one mark per target
// column: '-' not compared, '=' compared with a bound value, 'N' IS NULL,
// 'B' the stored bytes of a text that is no UTF-8 (or of a value a number
// column holds as a text or bytes, which reads as no number) compared with
// bound bytes.
// Key columns always; by the where mode also updatable or modified columns,
// on original values (`overrideCol` compares with a bound temporary key).
void whereMarks(const Ctx &c, const Row *r, char *at, int overrideCol = -1)
{
    for (const UpdateColumn &u : c.target.columns) {
        bool use = u.key;
        if (!use && u.whereClause) {
            if (c.target.whereMode == 1)
                use = u.updatable;
            else if (c.target.whereMode == 2)
                use = u.updatable && r->itemModified(u.col);
        }
        if (!use)
            *at++ = '-';
        else if (u.col != overrideCol && r->storedBytes(u.col))
            *at++ = 'B';
        else if (u.col != overrideCol && isNull(r->originalValue(u.col)))
            *at++ = 'N';
        else
            *at++ = '=';
    }
}

// Appends the WHERE part of a row's shape key.
void whereMarks(const Ctx &c, const Row *r, QByteArray &key, int overrideCol = -1)
{
    const qsizetype from = key.size();
    key.resize(from + qsizetype(c.target.columns.size()));
    whereMarks(c, r, key.data() + from, overrideCol);
}

// The WHERE clause of the marks starting at `from` in `key`.
QString whereText(const Ctx &c, const QByteArray &key, qsizetype from, StatementShape &shape)
{
    QStringList parts;
    for (size_t i = 0; i < c.target.columns.size(); ++i) {
        const char m = key[from + qsizetype(i)];
        if (m == '=') {
            parts << c.quoted[i] + QStringLiteral(" = ?");
            shape.where.push_back(c.target.columns[i].col);
            shape.whereNames << c.quoted[i];
            if (c.target.columns[i].key)
                shape.keys.push_back(c.target.columns[i].col);
        } else if (m == 'B') {
            // the embedded engine's own bytes of the text, as it holds them
            parts << QStringLiteral("CAST(") + c.quoted[i] + QStringLiteral(" AS BLOB) = ?");
            shape.where.push_back(c.target.columns[i].col);
            shape.whereNames << c.quoted[i];
            shape.bytes.push_back(c.target.columns[i].col);
            if (c.target.columns[i].key)
                shape.keys.push_back(c.target.columns[i].col);
        } else if (m == 'N') {
            parts << c.quoted[i] + QStringLiteral(" IS NULL");
            shape.nullNames << c.quoted[i];
            shape.nulls.push_back(c.target.columns[i].col);
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

// The shape of `key`, made by `make` the first time it is met.
template <typename Make> int shapeFor(Ctx &c, const QByteArray &key, Make make)
{
    const auto it = c.shapeOf.constFind(key);
    if (it != c.shapeOf.constEnd())
        return it.value();
    StatementShape shape;
    make(shape);
    c.plan.shapes.push_back(std::move(shape));
    const int n = int(c.plan.shapes.size()) - 1;
    c.shapeOf.insert(key, n);
    return n;
}

struct PendingUpdate {
    Row *row = nullptr;
    Buf buffer = Buf::Primary;
    long number = 0;
    bool keyChanged = false;
    int tempCol = -1;           // row-store column moved to a temporary key
    int temp = -1;              // its value, in UpdatePlan::tempValues
    int waitsFor = -1;          // index of the update that must run first
    int state = 0;              // 0 new, 1 visiting, 2 done
    int shape = -1;             // when the key stays
};

} // namespace

QVariantList statementValues(const UpdatePlan &plan, const PlannedStatement &s)
{
    const StatementShape &shape = plan.shapes[size_t(s.shape)];
    QVariantList values;
    values.reserve(qsizetype(shape.set.size() + shape.where.size()) + 1);
    appendStatementValues(plan, s, values);
    return values;
}

namespace {

// Each bound value to add(); a value the statement sets from the row's own
// values to addSet(values, column) (which may read it in place).
template <typename Add, typename AddSet> void eachValue(const UpdatePlan &plan, const PlannedStatement &s, Add add, AddSet addSet)
{
    const StatementShape &shape = plan.shapes[size_t(s.shape)];
    if (s.kind == PlannedStatement::TempKey)
        add(plan.tempValues[size_t(s.temp)]);
    for (int col : shape.set)
        addSet(s.source->values, size_t(col));
    const bool moved = s.kind == PlannedStatement::Update && s.tempCol >= 0;
    for (int col : shape.where) {
        if (moved && col == s.tempCol)
            add(plan.tempValues[size_t(s.temp)]);
        else if (const QVariant *b = std::find(shape.bytes.begin(), shape.bytes.end(), col) == shape.bytes.end() ? nullptr
                                                                                                               : s.source->storedBytes(col))
            add(*b);
        else
            add(s.source->originalValue(col));
    }
}

} // namespace

void appendStatementValues(const UpdatePlan &plan, const PlannedStatement &s, QVariantList &values)
{
    eachValue(
        plan, s, [&](const QVariant &v) { values << v; }, [&](const RowValues &row, size_t col) { values << row[col]; });
}

void appendStatementValues(const UpdatePlan &plan, const PlannedStatement &s, BoundValues &values)
{
    auto add = [&](const QVariant &v) {
        values.held.push_back(v);
        values.at.push_back(&values.held.back());
    };
    // A text the row sets is bound where the row keeps it, not copied: the
    // values are bound and let go of before any row is written again.
    auto addSet = [&](const RowValues &row, size_t col) {
        const QStringView text = row.text(col);
        if (text.isEmpty())
            add(row[col]);
        else
            add(QVariant(QString::fromRawData(reinterpret_cast<const QChar *>(text.data()), text.size())));
    };
    eachValue(plan, s, add, addSet);
}

bool batchable(const UpdatePlan &plan, const PlannedStatement &s)
{
    return ((s.kind == PlannedStatement::Update && s.tempCol < 0) || s.kind == PlannedStatement::Insert) &&
           plan.shapes[size_t(s.shape)].batchable;
}

QString batchInsertText(const StatementShape &shape, int rows)
{
    QString row = QStringLiteral("(");
    for (qsizetype i = 0; i < shape.setNames.size(); ++i)
        row += i ? QStringLiteral(", ?") : QStringLiteral("?");
    row += u')';
    QString sql = QStringLiteral("INSERT INTO ") + shape.table + QStringLiteral(" (") + shape.setNames.join(QStringLiteral(", ")) +
                  QStringLiteral(") VALUES ");
    sql.reserve(sql.size() + (row.size() + 2) * rows);
    for (int r = 0; r < rows; ++r) {
        if (r)
            sql += QStringLiteral(", ");
        sql += row;
    }
    return sql;
}

QString batchUpdateText(const StatementShape &shape, int rows, const QStringList &casts, bool byKey)
{
    // The VALUES list's columns are column1, column2, ... on every engine.
    static const QString alias = QStringLiteral("vrt_rows");
    const qsizetype width = shape.setNames.size() + shape.whereNames.size();
    // by key: the null columns' nulls follow the bound values of each row
    const qsizetype nulls = byKey ? shape.nullNames.size() : 0;
    QString sql = QStringLiteral("UPDATE ") + shape.table + QStringLiteral(" SET ");
    qsizetype n = 0;
    for (const QString &name : shape.setNames) {
        if (n)
            sql += QStringLiteral(", ");
        sql += name + QStringLiteral(" = ") + alias + QStringLiteral(".column") + QString::number(++n);
    }
    sql += QStringLiteral(" FROM (VALUES ");
    QString row = QStringLiteral("(");
    for (qsizetype i = 0; i < width; ++i)
        row += i ? QStringLiteral(", ?") : QStringLiteral("?");
    for (qsizetype i = 0; i < nulls; ++i)
        row += QStringLiteral(", NULL");
    row += u')';
    sql.reserve(sql.size() + row.size() * (rows + 1) + 64 * (width + nulls));
    for (int r = 0; r < rows; ++r) {
        if (r)
            sql += QStringLiteral(", ");
        if (r == 0 && (!casts.isEmpty() || nulls)) {
            // the other rows' values take the types of the first row's
            sql += u'(';
            for (qsizetype i = 0; i < width + nulls; ++i) {
                if (i)
                    sql += QStringLiteral(", ");
                const QString cast = i < casts.size() ? casts[i] : QString();
                const QString value = i < width ? QStringLiteral("?") : QStringLiteral("NULL");
                sql += cast.isEmpty() ? value : QStringLiteral("CAST(") + value + QStringLiteral(" AS ") + cast + u')';
            }
            sql += u')';
        } else {
            sql += row;
        }
    }
    sql += QStringLiteral(") AS ") + alias + QStringLiteral(" WHERE ");
    QStringList where;
    if (!byKey) {
        for (const QString &name : shape.whereNames)
            where << shape.table + u'.' + name + QStringLiteral(" = ") + alias + QStringLiteral(".column") + QString::number(++n);
        for (const QString &name : shape.nullNames)
            where << shape.table + u'.' + name + QStringLiteral(" IS NULL");
        return sql + where.join(QStringLiteral(" AND "));
    }
    // the key first, the other columns as a test of the row it found
    QStringList others;
    for (qsizetype i = 0; i < shape.whereNames.size(); ++i) {
        const bool key = std::find(shape.keys.begin(), shape.keys.end(), shape.where[size_t(i)]) != shape.keys.end();
        const QString column = shape.table + u'.' + shape.whereNames[i];
        const QString value = alias + QStringLiteral(".column") + QString::number(++n);
        if (key)
            where << column + QStringLiteral(" = ") + value;
        else
            others << column + QStringLiteral(" IS NOT DISTINCT FROM ") + value;
    }
    for (const QString &name : shape.nullNames)
        others << shape.table + u'.' + name + QStringLiteral(" IS NOT DISTINCT FROM ") + alias + QStringLiteral(".column") +
                      QString::number(++n);
    return sql + (where + others).join(QStringLiteral(" AND "));
}

bool planUpdate(const UpdateSpec &target, const RowStore &store, const UpdatePlanHooks &hooks, UpdatePlan &plan,
                QString &error)
{
    plan = UpdatePlan();
    auto &out = plan.statements;
    if (target.table.isEmpty()) {
        error = QStringLiteral("没有指定要更新的表。");
        return false;
    }
    Ctx c{target, store, hooks, hooks.quote(target.table), {}, plan, {}};
    for (const UpdateColumn &u : target.columns)
        c.quoted.push_back(hooks.quote(u.dbColumn));
    const auto &cols = store.columns();
    std::vector<int> keyCols;   // indexes into target.columns
    for (int i = 0; i < int(target.columns.size()); ++i)
        if (target.columns[size_t(i)].key)
            keyCols.push_back(i);

    // which rows need statements at all, in one pass over the list (its
    // rows lie anywhere in memory: the next ones are fetched early)
    struct Listed {
        Row *row;
        long number;   // in its buffer
        Buf buffer;
    };
    std::vector<Listed> changed, added;
    {
        long np = 0, nf = 0;
        const std::vector<Row *> &order = store.order();
        const std::vector<std::uint8_t> &flags = store.flags();
        for (size_t k = 0; k < order.size(); ++k) {
            if (k + 16 < order.size())
                __builtin_prefetch(order[k + 16]);
            Row *r = order[k];
            const bool hidden = flags[k] & RowStore::kHidden;
            const long num = hidden ? ++nf : ++np;
            const Buf buffer = hidden ? Buf::Filter : Buf::Primary;
            if (r->status == RowStatus::DataModified)
                changed.push_back({r, num, buffer});
            else if (r->status == RowStatus::NewModified)
                added.push_back({r, num, buffer});
        }
    }
    bool needKey = !changed.empty();
    for (const Row *r : store.deleted())
        if (r->status == RowStatus::NotModified || r->status == RowStatus::DataModified)
            needKey = true;
    if (needKey && keyCols.empty()) {
        error = QStringLiteral("表 %1 没有定义关键列。").arg(target.table);
        return false;
    }

    out.reserve(store.deleted().size() + changed.size() + added.size());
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
        s.source = r;
        QByteArray key;
        key.reserve(qsizetype(target.columns.size()) + 1);
        key += 'D';
        whereMarks(c, r, key);
        s.shape = shapeFor(c, key, [&](StatementShape &shape) {
            shape.sql = QStringLiteral("DELETE FROM ") + c.qtable + QStringLiteral(" WHERE ") + whereText(c, key, 1, shape);
        });
        out.push_back(std::move(s));
    }

    // 2. updates of DataModified rows, in an order that frees keys first
    std::vector<int> updatable;   // indexes into target.columns
    for (int i = 0; i < int(target.columns.size()); ++i)
        if (target.columns[size_t(i)].updatable)
            updatable.push_back(i);
    // the columns a row's UPDATE sets: its modified updatable ones
    auto setColumns = [&](const Row *r, std::vector<int> &set) {
        set.clear();
        for (int i : updatable)
            if (r->itemModified(target.columns[size_t(i)].col))
                set.push_back(i);
    };
    std::vector<int> setCols;
    std::vector<PendingUpdate> ups(changed.size());
    for (size_t i = 0; i < changed.size(); ++i) {
        PendingUpdate &p = ups[i];
        p.row = changed[i].row;
        p.number = changed[i].number;
        p.buffer = changed[i].buffer;
    }
    // Each row's changed items and statement shape, read in the order the
    // rows lie in memory (the order they were made in) rather than the
    // list's, which a sort may have shuffled.
    const qsizetype width = qsizetype(target.columns.size());
    QByteArray key;   // reused: a row's key is made without allocating
    auto updateShape = [&](const Row *r, const std::vector<int> &set, int tempCol) {
        key.resize(2 * width + 1);
        char *k = key.data();
        k[0] = 'U';
        std::fill(k + 1, k + 1 + width, '0');
        for (int i : set)
            k[qsizetype(i) + 1] = '1';
        whereMarks(c, r, k + width + 1, tempCol);
        return shapeFor(c, key, [&](StatementShape &shape) {
            QStringList sets;
            bool keySet = false;
            for (size_t i = 0; i < target.columns.size(); ++i) {
                if (key[qsizetype(i) + 1] != '1')
                    continue;
                sets << c.quoted[i] + QStringLiteral(" = ?");
                shape.set.push_back(target.columns[i].col);
                shape.setNames << c.quoted[i];
                keySet = keySet || target.columns[i].key;
            }
            shape.sql = QStringLiteral("UPDATE ") + c.qtable + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                        QStringLiteral(" WHERE ") + whereText(c, key, width + 1, shape);
            // A row that keeps its key changes only its own table row, so
            // the order among such rows does not matter.
            shape.batchable = !keySet && !shape.where.empty() && shape.bytes.empty();
            shape.table = c.qtable;
        });
    };
    {
        std::vector<std::pair<const Row *, size_t>> byPlace;
        byPlace.reserve(ups.size());
        for (size_t i = 0; i < ups.size(); ++i)
            byPlace.emplace_back(ups[i].row, i);
        std::sort(byPlace.begin(), byPlace.end(), [](const auto &a, const auto &b) { return std::less<const Row *>()(a.first, b.first); });
        // per pending update: its shape, or kKeyChanges, or kNothing (kept
        // apart from `ups`, which is in the list's order)
        constexpr int kKeyChanges = -1, kNothing = -2;
        std::vector<int> found(ups.size());
        for (const auto &[r, i] : byPlace) {
            setColumns(r, setCols);
            if (setCols.empty()) {
                found[i] = kNothing;   // nothing of the table changed
                continue;
            }
            bool keyChanged = false;
            for (int k : setCols) {
                const UpdateColumn &u = target.columns[size_t(k)];
                if (u.key && !sameValue(cols[size_t(u.col)].type, r->values[size_t(u.col)], r->originalValue(u.col)))
                    keyChanged = true;
            }
            // a row whose key changes may move to a temporary key first:
            // its shape is found when it is sent
            found[i] = keyChanged ? kKeyChanges : updateShape(r, setCols, -1);
        }
        size_t kept = 0;
        for (size_t i = 0; i < ups.size(); ++i) {
            if (found[i] == kNothing)
                continue;
            PendingUpdate &p = ups[kept++];
            if (kept - 1 != i)
                p = std::move(ups[i]);
            p.keyChanged = found[i] == kKeyChanges;
            p.shape = found[i];
        }
        ups.resize(kept);
    }
    out.reserve(out.size() + ups.size());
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
    // Only a key change can wait for another row.
    const bool anyKeyChange = std::any_of(ups.begin(), ups.end(), [](const PendingUpdate &p) { return p.keyChanged; });
    QHash<QString, int> holder;   // old key -> pending update
    for (int i = 0; anyKeyChange && i < int(ups.size()); ++i)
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
        s.source = p.row;
        s.tempCol = p.tempCol;
        s.temp = p.temp;
        if (p.keyChanged) {
            setColumns(p.row, setCols);
            s.shape = updateShape(p.row, setCols, p.tempCol);
        } else {
            s.shape = p.shape;
        }
        out.push_back(std::move(s));
    };
    auto emitTempMove = [&](PendingUpdate &p) {
        // the first key column that changes goes to a temporary value
        std::vector<int> set;
        setColumns(p.row, set);
        for (int i : set) {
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
                s.source = p.row;
                s.tempCol = u.col;
                s.temp = int(plan.tempValues.size());
                plan.tempValues.push_back(tmp);
                QByteArray tkey = "T" + QByteArray::number(i) + ':';
                const qsizetype from = tkey.size();
                whereMarks(c, p.row, tkey);
                s.shape = shapeFor(c, tkey, [&](StatementShape &shape) {
                    shape.sql = QStringLiteral("UPDATE ") + c.qtable + QStringLiteral(" SET ") + c.quoted[size_t(i)] +
                                QStringLiteral(" = ? WHERE ") + whereText(c, tkey, from, shape);
                });
                out.push_back(std::move(s));
                p.tempCol = u.col;
                p.temp = s.temp;
                return;
            }
        }
    };
    // Depth-first: a row's update runs after the row holding its new key.
    // Meeting a row that is still being visited closes a cycle: that row
    // moves to a temporary key first, freeing its old key.
    std::vector<int> chain;
    for (int start = 0; start < int(ups.size()) && !failed; ++start) {
        if (ups[size_t(start)].state != 0)
            continue;
        chain.clear();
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
        plan = UpdatePlan();
        return false;
    }

    // 3. inserts of NewModified rows; rows that give the same columns share
    // one statement text
    for (const Listed &l : added) {
        Row *r = l.row;
        PlannedStatement s;
        s.kind = PlannedStatement::Insert;
        s.buffer = l.buffer;
        s.row = l.number;
        s.source = r;
        QByteArray used(qsizetype(target.columns.size()) + 1, '0');
        used[0] = 'I';
        for (size_t i = 0; i < target.columns.size(); ++i) {
            const UpdateColumn &u = target.columns[i];
            if (!u.updatable)
                continue;
            if (!r->itemModified(u.col) && isNull(r->values[size_t(u.col)]))
                continue;
            used[qsizetype(i) + 1] = '1';
        }
        s.shape = shapeFor(c, used, [&](StatementShape &shape) {
            QStringList names, marks;
            for (size_t i = 0; i < target.columns.size(); ++i) {
                if (used[qsizetype(i) + 1] != '1')
                    continue;
                names << c.quoted[i];
                marks << QStringLiteral("?");
                shape.set.push_back(target.columns[i].col);
            }
            shape.insert = true;
            shape.batchable = !names.isEmpty();
            shape.table = c.qtable;
            shape.setNames = names;
            if (names.isEmpty())
                shape.sql = QStringLiteral("INSERT INTO ") + c.qtable + QStringLiteral(" DEFAULT VALUES");
            else
                shape.sql = QStringLiteral("INSERT INTO ") + c.qtable + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                            QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')';
        });
        out.push_back(std::move(s));
    }
    return true;
}

} // namespace rt::dw
