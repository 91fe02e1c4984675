#include "runtime/dw/dwbase_p.h"

#include "runtime/dw/data/rowreader.h"

namespace rt {

// ---- transaction, retrieve, update ------------------------------------------

int DWBase::setTransObject(Transaction *trans)
{
    d->trans = trans;
    for (Private::Child &c : d->children)
        if (c.ds && !c.ds->d->trans)
            c.ds->setTransObject(trans);
    return trans ? 1 : -1;
}

Transaction *DWBase::transObject() const
{
    return d->trans;
}

long DWBase::retrieve(const QVariantList &args)
{
    if (!d->childRetrieve)
        d->retrievedByScript = true;
    return d->doRetrieve(args);
}

long DWBase::Private::doRetrieve(const QVariantList &args)
{
    if (!def || !trans || def->table.retrieve.trimmed().isEmpty())
        return -1;
    const QString select = def->table.retrieve;
    everRetrieved = true;
    // the rows go before the statement runs: a refused one leaves none
    store.clear();
    currentRow = 0;
    lastSql = select;
    QStringList names;
    const QString sql = dw::positionalPlaceholders(select, names);
    QSqlQuery query(trans->database());
    query.setForwardOnly(true);
    QVariantList bound;
    if (!trans->prepare(query, sql)) {
        fireDbError(trans->SQLDBCode, trans->SQLErrText, select, DWBuffer::Primary, 0);
        rowsChanged();
        return -1;
    }
    for (const QString &n : names) {
        QVariant v;
        for (size_t i = 0; i < def->table.arguments.size(); ++i) {
            if (def->table.arguments[i].name.compare(n, Qt::CaseInsensitive) == 0) {
                if (qsizetype(i) < args.size())
                    v = args[qsizetype(i)];
                break;
            }
        }
        query.addBindValue(v);
        bound << v;
    }
    if (!trans->exec(query)) {
        fireDbError(trans->SQLDBCode, trans->SQLErrText, dw::statementWithValues(sql, bound), DWBuffer::Primary, 0);
        rowsChanged();
        return -1;
    }
    std::vector<dw::ColType> types;
    for (const auto &c : store.columns())
        types.push_back(c.type);
    dw::RowReader reader(query, types);
    std::vector<QVariant> vals;
    while (reader.next(vals))
        store.append(store.makeRetrievedRow(std::move(vals)));
    // a row the database failed to deliver ends the retrieve as a failure:
    // never the rows that happened to come before it
    if (reader.error().type() != QSqlError::NoError) {
        const QSqlError e = reader.error();
        query.finish();
        store.clear();
        trans->setError(e.nativeErrorCode().toLong(), e.databaseText().isEmpty() ? e.text() : e.databaseText());
        fireDbError(trans->SQLDBCode, trans->SQLErrText, dw::statementWithValues(sql, bound), DWBuffer::Primary, 0);
        rowsChanged();
        return -1;
    }
    query.finish();
    if (!def->table.filter.trimmed().isEmpty())
        applyFilter();
    if (!def->table.sort.trimmed().isEmpty())
        applySort();
    currentRow = store.count(Buf::Primary) > 0 ? 1 : 0;
    retrieveChildren(false);
    rowsChanged();
    return store.count(Buf::Primary);
}

QString DWBase::Private::checkExpression(const QString &text) const
{
    dw::Expression e;
    QString error;
    if (!e.compile(text, *primaryRows, error))
        return error.isEmpty() ? QStringLiteral("\"%1\" is no valid expression").arg(text) : error;
    return QString();
}

QString DWBase::Private::checkExpressions() const
{
    if (!def)
        return QString();
    for (const dw::DwObject &o : def->objects) {
        if (o.kind != QLatin1String("compute"))
            continue;
        const QString err = checkExpression(o.attrs.value(QStringLiteral("expression")));
        if (!err.isEmpty())
            return QStringLiteral("compute \"%1\": %2").arg(o.name, err);
    }
    if (!def->table.sort.trimmed().isEmpty()) {
        std::vector<dw::SortKey> keys;
        QString err;
        if (!dw::parseSort(def->table.sort, *primaryRows, keys, err))
            return QStringLiteral("sort \"%1\": %2").arg(def->table.sort, err);
    }
    // A group breaks on columns or expressions of them.
    for (const dw::GroupDef &g : def->groups)
        for (const QString &by : g.by) {
            const QString err = checkExpression(by);
            if (!err.isEmpty())
                return QStringLiteral("group %1 by \"%2\": %3").arg(g.level).arg(by, err);
        }
    return QString();
}

QString DWBase::Private::checkSelect(const QString &select)
{
    if (!trans || !trans->isConnected())
        return QString();
    QList<Transaction::ColumnInfo> info;
    QString error;
    QStringList names;
    if (!trans->describeSelect(select, info, error))
        return error.isEmpty() ? QStringLiteral("SELECT 语句无效。") : error;
    if (def && info.size() != def->columnCount())
        return QStringLiteral("SELECT 语句返回 %1 列，数据窗口有 %2 列。")
            .arg(info.size())
            .arg(def->columnCount());
    return QString();
}

int DWBase::setSQLSelect(const QString &select)
{
    if (!d->def)
        return -1;
    if (!d->checkSelect(select).isEmpty())
        return -1;
    d->def->table.retrieve = select;
    return 1;
}

QString DWBase::getSQLSelect() const
{
    return d->def ? d->def->table.retrieve : QString();
}

bool DWBase::Private::tempKey(int col, int n, QVariant &out)
{
    const dw::ColType &t = store.columns()[size_t(col)].type;
    const dw::ColumnDef *cd = def->column(col + 1);
    const QString dbcol = dw::dbColumnName(cd->dbname.isEmpty() ? cd->name : cd->dbname);
    const QString table = def->table.updateTable;
    auto inStore = [&](const QVariant &v) {
        for (const auto *list : {&store.order(), &store.deleted()})
            for (const Row *r : *list)
                if (dw::compareValues(t, r->values[size_t(col)], v) == 0 ||
                    dw::compareValues(t, r->originalValue(col), v) == 0)
                    return true;
        return false;
    };
    if (t.isNumeric()) {
        QSqlQuery q(trans->database());
        if (!trans->prepare(q, QStringLiteral("SELECT MAX(") + trans->quoteIdentifier(dbcol) + QStringLiteral(") FROM ") +
                                   trans->quoteIdentifier(table)) ||
            !trans->exec(q))
            return false;
        double top = 0;
        if (q.next() && !isNull(q.value(0)))
            top = q.value(0).toDouble();
        for (const auto *list : {&store.order(), &store.deleted()})
            for (const Row *r : *list) {
                if (!isNull(r->values[size_t(col)]))
                    top = std::max(top, r->values[size_t(col)].toDouble());
                if (!isNull(r->originalValue(col)))
                    top = std::max(top, r->originalValue(col).toDouble());
            }
        const double v = std::floor(top) + 1 + n;
        QVariant conv;
        if (dw::convertValue(t, v, conv) != dw::Conv::Ok)
            return false;
        out = conv;
        return true;
    }
    if (t.isString()) {
        for (int k = 0; k < 1000; ++k) {
            const QString cand = u'~' + QString::number(n * 1000 + k);
            if (t.size > 0 && cand.size() > t.size)
                return false;
            if (inStore(cand))
                continue;
            QSqlQuery q(trans->database());
            if (!trans->prepare(q, QStringLiteral("SELECT COUNT(*) FROM ") + trans->quoteIdentifier(table) +
                                       QStringLiteral(" WHERE ") + trans->quoteIdentifier(dbcol) + QStringLiteral(" = ?")))
                return false;
            q.addBindValue(cand);
            if (!trans->exec(q))
                return false;
            if (q.next() && q.value(0).toLongLong() == 0) {
                out = cand;
                return true;
            }
        }
    }
    return false;
}

int DWBase::update(bool accept, bool resetFlags)
{
    if (!d->def)
        return -1;
    if (accept && acceptText() != 1)
        return -1;
    Transaction *t = d->trans;
    if (!t || !t->isConnected())
        return -1;
    dw::UpdateSpec target;
    target.table = d->def->table.updateTable;
    target.whereMode = d->def->table.other.value(QStringLiteral("updatewhere"), QStringLiteral("0")).toInt();
    for (int i = 0; i < d->def->columnCount(); ++i) {
        const dw::ColumnDef &c = d->def->table.columns[size_t(i)];
        if (!c.key && !c.updatable)
            continue;
        dw::UpdateColumn u;
        u.col = i;
        u.dbColumn = dw::dbColumnName(c.dbname.isEmpty() ? c.name : c.dbname);
        u.key = c.key;
        u.updatable = c.updatable;
        u.whereClause = c.updateWhereClause;
        target.columns.push_back(u);
    }
    dw::UpdatePlanHooks hooks;
    hooks.quote = [t](const QString &name) { return t->quoteIdentifier(name); };
    hooks.tempKey = [this](int col, int n, QVariant &out) { return d->tempKey(col, n, out); };
    dw::UpdatePlan plan;
    QString error;
    if (!dw::planUpdate(target, d->store, hooks, plan, error)) {
        const bool dbFault = t->SQLCode == -1;
        d->fireDbError(dbFault ? t->SQLDBCode : -1, dbFault ? t->SQLErrText : error, QString(), DWBuffer::Primary, 0);
        return -1;
    }
    // One prepared query per statement shape (a list of new rows is one
    // INSERT run many times). The statements are one run on the
    // transaction: a failure takes them all back at once, before the error
    // event runs, so that its script finds the transaction usable.
    std::vector<std::unique_ptr<Transaction::Statement>> prepared(plan.shapes.size());
    t->beginRun();
    auto fail = [&](const dw::PlannedStatement &s, const QVariantList &values) {
        prepared.clear();
        t->endRun(false);
        const DWBuffer buffer = s.buffer == Buf::Delete ? DWBuffer::Delete
                                : s.buffer == Buf::Filter ? DWBuffer::Filter
                                                          : DWBuffer::Primary;
        d->fireDbError(t->SQLDBCode, t->SQLErrText,
                       dw::statementWithValues(plan.shapes[size_t(s.shape)].sql, values), buffer, s.row);
        return -1;
    };
    for (const dw::PlannedStatement &s : plan.statements) {
        std::unique_ptr<Transaction::Statement> &q = prepared[size_t(s.shape)];
        const QVariantList values = dw::statementValues(plan, s);
        if (!q) {
            q = std::make_unique<Transaction::Statement>(*t);
            if (!q->prepare(plan.shapes[size_t(s.shape)].sql))
                return fail(s, values);
        }
        if (!q->exec(values))
            return fail(s, values);
        if (s.kind != dw::PlannedStatement::Insert && t->SQLNRows == 0) {
            // the row is no longer there as it was retrieved
            t->setError(0, QStringLiteral("检索之后该行已被修改，不能更新。"));
            return fail(s, values);
        }
    }
    prepared.clear();
    t->endRun(true);
    if (resetFlags) {
        d->store.resetUpdate();
        d->rowsChanged();
    }
    return 1;
}

int DWBase::resetUpdate()
{
    d->store.resetUpdate();
    d->rowsChanged();
    return 1;
}

} // namespace rt
