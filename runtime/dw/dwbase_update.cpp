#include "runtime/dw/dwbase_p.h"

#include "runtime/dw/data/rowreader.h"
#include "runtime/testing/sql_hooks.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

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
    if (!editTaken())
        return -1;
    if (!d->childRetrieve)
        d->retrievedByScript = true;
    return d->doRetrieve(args);
}

long DWBase::retrieveAgain()
{
    if (!d->everRetrieved) {
        reset();
        return 0;
    }
    return d->doRetrieve(QVariantList(d->retrieveArgs));
}

long DWBase::Private::doRetrieve(const QVariantList &args)
{
    if (!def || !trans || def->table.retrieve.trimmed().isEmpty())
        return -1;
    const QString select = def->table.retrieve;
    everRetrieved = true;
    retrieveArgs = args;
    // the rows go before the statement runs: a refused one leaves none
    store.clear();
    forgetSent();
    currentRow = 0;
    lastSql = select;
    // (the row's other values are read after the list's columns)
    QString read = select;
    if (const QString other = otherValuesRead(); !other.isEmpty())
        if (QString with = dw::withValueRead(select, other); !with.isEmpty())
            read = std::move(with);
    QStringList names;
    const QString sql = dw::positionalPlaceholders(read, names);
    // the rows come after the statement ran: one bound for both, and none
    // over what the program does after them (the user reading a message,
    // the rows sorted, the child lists retrieved with bounds of their own)
    std::optional<Transaction::ServerWait> serverWait(std::in_place, *trans);
    QSqlQuery query(trans->database());
    query.setForwardOnly(true);
    QVariantList bound;
    // Without arguments the statement runs as it stands: on PostgreSQL the
    // rows then come as the server finds them, where a prepared statement
    // has them all gathered before the first one is sent.
    if (names.isEmpty()) {
        if (!trans->execQuery(query, sql)) {
            serverWait.reset();
            fireDbError(trans->SQLDBCode, trans->SQLErrText, select, DWBuffer::Primary, 0);
            rowsChanged();
            return -1;
        }
    } else if (!trans->prepare(query, sql)) {
        serverWait.reset();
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
    if (!names.isEmpty() && !trans->exec(query)) {
        serverWait.reset();
        fireDbError(trans->SQLDBCode, trans->SQLErrText, dw::statementWithValues(sql, bound), DWBuffer::Primary, 0);
        rowsChanged();
        return -1;
    }
    std::vector<dw::ColType> types;
    for (const auto &c : store.columns())
        types.push_back(c.type);
    dw::RowReader reader(query, types, read.size() != select.size());
    reader.setHeard([&serverWait] { serverWait->heard(); }, [&serverWait] { serverWait->away(); });
    reader.readAll(store);
    // a row the database failed to deliver ends the retrieve as a failure:
    // never the rows that happened to come before it
    if (reader.error().type() != QSqlError::NoError) {
        const QSqlError e = reader.error();
        query.finish();
        store.clear();
        trans->selectFailed(e);
        serverWait.reset();
        fireDbError(trans->SQLDBCode, trans->SQLErrText, dw::statementWithValues(sql, bound), DWBuffer::Primary, 0);
        rowsChanged();
        return -1;
    }
    query.finish();
    serverWait.reset();
    // (the rows are held here now; the pages they came from need not be)
    constexpr long kManyRows = 10000;
    if (store.count(Buf::Primary) >= kManyRows)
        trans->releaseReadCache();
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

namespace {

// Rows of one statement shape go to the database together, in statements of
// up to kMaxRowsTogether rows (fewer where the engine takes fewer values);
// fewer than kMinRowsTogether go one by one.
constexpr int kMinRowsTogether = 8;
constexpr int kMaxRowsTogether = 500;
// INSERTs go in statements of a power of two rows up to this many: the
// server plans the first few runs of each statement for their values, and
// such a plan of a statement of many rows costs many times what storing
// them does.
constexpr int kMaxRowsInserted = 128;
// UPDATEs that PostgreSQL finds by key go in statements of up to this many
// rows: few enough that looking each one up by the key costs it less than
// one pass over a table of some thousand rows (with more, it would rather
// read the whole table for every statement), many enough that a statement
// stores many rows.
constexpr int kMaxRowsUpdatedByKey = 128;

enum class Together { Sent, Failed, Again };

// The status of an UPDATE or DELETE that found its row no longer as it was
// retrieved.
const QString &changedBehindText()
{
    static const QString text = QStringLiteral("检索之后该行已被修改，不能更新。");
    return text;
}
void changedBehind(Transaction &t) { t.setError(0, changedBehindText()); }

// A wait for another connection's lock that ran out: sending the same rows
// again would wait as long again.
bool lockTimedOut(const Transaction &t)
{
    switch (t.engine()) {
    case Transaction::Engine::SQLite: {
        const long code = t.SQLDBCode & 0xff;
        return code == 5 || code == 6;   // busy, locked
    }
    case Transaction::Engine::PostgreSQL:
        return t.SQLDBCode == 57014;     // cancelled by the statement timeout
    case Transaction::Engine::ODBC:
        break;
    }
    return false;
}

// Rows of one whole-number key in the order of that key, which is the
// order the table keeps them in: the statements then walk the table from
// one end to the other instead of jumping about in it. Rows with the same
// key keep their order.
void inKeyOrder(const dw::StatementShape &shape, std::vector<const dw::PlannedStatement *> &rows)
{
    if (shape.keys.size() != 1 || rows.size() < 2)
        return;
    const int col = shape.keys.front();
    // the keys read in the order the rows lie in memory
    std::vector<std::pair<const Row *, size_t>> byPlace;
    byPlace.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        byPlace.emplace_back(rows[i]->source, i);
    std::sort(byPlace.begin(), byPlace.end(),
              [](const auto &a, const auto &b) { return std::less<const Row *>()(a.first, b.first); });
    std::vector<std::pair<qlonglong, size_t>> keyed(rows.size());
    for (const auto &[r, i] : byPlace) {
        const QVariant &v = r->originalValue(col);
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            keyed[i] = {v.toLongLong(), i};
            break;
        default:
            return;
        }
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<const dw::PlannedStatement *> sorted;
    sorted.reserve(rows.size());
    for (const auto &k : keyed)
        sorted.push_back(rows[k.second]);
    rows.swap(sorted);
}

const std::vector<int> kNone;

// Whether the plan's updates go together, with the types the placeholders
// of each shape's VALUES list take (`casts`, per shape; on PostgreSQL,
// which finds the rows by key, followed by the types of its null columns).
bool sendsTogether(Transaction &t, const dw::UpdatePlan &plan, const dw::UpdateSpec &target, std::vector<QStringList> &casts)
{
    // Only inside a transaction can the rows be sent again one by one; an
    // injected failure is meant for the statements as planned.
    if (t.AutoCommit || rt::test::pendingSqlFailures() > 0 || t.batchValueLimit() <= 0)
        return false;
    std::vector<int> rows(plan.shapes.size());
    bool enough = false;
    for (const dw::PlannedStatement &s : plan.statements)
        if (dw::batchable(plan, s))
            enough = ++rows[size_t(s.shape)] >= kMinRowsTogether || enough;
    if (!enough)
        return false;
    casts.assign(plan.shapes.size(), QStringList());
    // an INSERT's values take the types of the columns they are stored in
    bool updates = false;
    for (const dw::StatementShape &shape : plan.shapes)
        updates = updates || (shape.batchable && !shape.insert);
    if (!updates)
        return true;
    QStringList names;
    for (const dw::UpdateColumn &u : target.columns)
        names << u.dbColumn;
    QStringList types;
    if (!t.valueTypes(target.table, names, types))
        return false;
    QHash<int, QString> typeOf;   // row-store column -> type
    for (qsizetype i = 0; i < names.size(); ++i)
        typeOf.insert(target.columns[size_t(i)].col, types[i]);
    for (size_t k = 0; k < plan.shapes.size(); ++k) {
        const dw::StatementShape &shape = plan.shapes[k];
        if (!shape.batchable || shape.insert)
            continue;
        QStringList &c = casts[k];
        bool any = false;
        const bool byKey = t.engine() == Transaction::Engine::PostgreSQL;
        for (const auto *cols : {&shape.set, &shape.where, byKey ? &shape.nulls : &kNone})
            for (int col : *cols) {
                c << typeOf.value(col);
                any = any || !c.back().isEmpty();
            }
        if (!any)
            c.clear();
    }
    return true;
}

// Appends rows[at..] to `copy`: their text made in stretches on several
// threads, each stretch added here in order as soon as it is made, so that
// the server stores the first ones while the others are made. Stops before
// the first row that has no text there. Returns the first row not added.
size_t appendInStretches(Transaction::CopyRows &copy, const dw::UpdatePlan &plan,
                         const std::vector<const dw::PlannedStatement *> &rows, size_t at)
{
    constexpr size_t kStretch = 4096;
    const size_t n = rows.size() - at;
    const size_t stretches = (n + kStretch - 1) / kStretch;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t helpers = std::min<size_t>({3, cores - 1, stretches});
    auto appendAll = [&](auto &to, size_t from, size_t end) {
        dw::BoundValues values;
        for (; from < end; ++from) {
            values.clear();
            dw::appendStatementValues(plan, *rows[from], values);
            if (!to.append(values.at))
                break;
        }
        return from;
    };
    if (helpers < 2)
        return appendAll(copy, at, rows.size());
    struct Made {
        std::optional<Transaction::CopyRows::Piece> piece;
        size_t end = 0;          // the first row not in it
        bool stopped = false;    // at a row with no text there (or a failure)
        bool ready = false;
        std::exception_ptr error;
    };
    std::vector<Made> made(stretches);
    std::mutex lock;
    std::condition_variable readyOne;   // a stretch made, or one added
    std::atomic<size_t> stopAt{stretches};   // no stretch after a stopped one is needed
    size_t added = 0;   // stretches added to the rows (under `lock`)
    // (a few stretches ahead of those added at most, so that the text is
    // not held twice)
    const size_t ahead = 2 * helpers;
    std::atomic<size_t> next{0};   // the next stretch to make
    auto work = [&] {
        for (size_t k = next++; k < stretches && k < stopAt.load(); k = next++) {
            {
                std::unique_lock<std::mutex> g(lock);
                readyOne.wait(g, [&] { return k < added + ahead || k >= stopAt.load(); });
            }
            if (k >= stopAt.load())
                break;
            const size_t from = at + k * kStretch, end = std::min(rows.size(), from + kStretch);
            Made &m = made[k];
            try {
                m.piece.emplace(copy);
                m.end = appendAll(*m.piece, from, end);
            } catch (...) {
                m.error = std::current_exception();
                m.end = from;
            }
            m.stopped = m.end < end;
            if (m.stopped) {
                size_t seen = stopAt.load();
                while (k < seen && !stopAt.compare_exchange_weak(seen, k)) {
                }
            }
            const std::lock_guard<std::mutex> g(lock);
            m.ready = true;
            readyOne.notify_all();
        }
    };
    std::vector<std::thread> threads;
    try {
        while (threads.size() < helpers)
            threads.emplace_back(work);
    } catch (const std::system_error &) {
        // no more threads to be had: those there make every stretch
    }
    if (threads.empty())
        return appendAll(copy, at, rows.size());
    size_t done = at;
    std::exception_ptr error;
    for (size_t k = 0; k < stretches; ++k) {
        {
            std::unique_lock<std::mutex> g(lock);
            if (!made[k].ready)
                copy.waitsForPieces();
            readyOne.wait(g, [&] { return made[k].ready; });
        }
        Made &m = made[k];
        if (m.error) {
            error = m.error;
            break;
        }
        copy.add(std::move(*m.piece));
        m.piece.reset();
        done = m.end;
        if (m.stopped)
            break;
        {
            const std::lock_guard<std::mutex> g(lock);
            ++added;
        }
        readyOne.notify_all();
    }
    {
        const std::lock_guard<std::mutex> g(lock);
        stopAt.store(0);
    }
    readyOne.notify_all();
    for (std::thread &t : threads)
        t.join();
    if (error)
        std::rethrow_exception(error);
    return done;
}

// The statements of the plan in order, except that the rows of one shape
// that keep their keys are gathered until the next other statement and sent
// together, in the order of their key. Sent; Failed once the error event
// has run; Again when a statement failed or a statement of many rows
// changed another number of rows than it was given.
template <typename Send, typename Fail>
Together sendTogether(Transaction &t, const dw::UpdatePlan &plan, const std::vector<QStringList> &casts,
                      QHash<qint64, std::shared_ptr<Transaction::Statement>> &statements, Send sendOne, Fail fail)
{
    const int limit = t.batchValueLimit();
    std::vector<std::vector<const dw::PlannedStatement *>> pending(plan.shapes.size());
    std::vector<int> waiting;   // shapes with pending rows, in the order met
    dw::BoundValues values;   // of one statement
    bool sentAny = false;
    // After a failed statement: sent again one by one, unless it waited for
    // a lock in vain, nothing can be taken back (no savepoint could be
    // set) or the connection went with the transaction, when the failure
    // is reported on `first`.
    auto again = [&](const dw::PlannedStatement &first) {
        if (!lockTimedOut(t) && t.failure() == Transaction::Failure::None && (!sentAny || t.runCanBeUndone()))
            return Together::Again;
        fail(first, dw::statementValues(plan, first));
        return Together::Failed;
    };
    auto send = [&](const dw::PlannedStatement &s) {
        if (!sendOne(s))
            return again(s);
        sentAny = true;
        return Together::Sent;
    };
    auto flush = [&](int k) {
        std::vector<const dw::PlannedStatement *> &rows = pending[size_t(k)];
        const dw::StatementShape &shape = plan.shapes[size_t(k)];
        const int width = int(shape.set.size() + shape.where.size());
        const bool byKey = t.engine() == Transaction::Engine::PostgreSQL;
        const int most = std::min(shape.insert ? kMaxRowsInserted : byKey ? kMaxRowsUpdatedByKey : kMaxRowsTogether,
                                  limit / std::max(1, width));
        inKeyOrder(shape, rows);
        // New rows go by one COPY where the connection takes one and every
        // value has the same text there as bound to an INSERT; the server
        // stores the first ones while the others are made. From a row whose
        // values have no such text on, the rows go as INSERTs.
        size_t at = 0;
        if (shape.insert && rows.size() >= size_t(kMinRowsTogether) && t.canCopyRows()) {
            Transaction::CopyRows copy(t);
            copy.expectRows(long(rows.size()));
            auto appendNext = [&] {
                values.clear();
                dw::appendStatementValues(plan, *rows[at], values);
                if (!copy.append(values.at))
                    return false;
                ++at;
                return true;
            };
            // (no COPY at all when the first row cannot go by one)
            const size_t first = at;
            if (appendNext()) {
                const bool copied = t.copyRows(shape.table, shape.setNames, copy, [&](long from) {
                    at = appendInStretches(copy, plan, rows, first + size_t(from));
                });
                if (!copied)
                    return again(*rows.front());
                sentAny = true;
            }
        }
        while (at < rows.size()) {
            int n = int(std::min(size_t(most), rows.size() - at));
            // INSERTs short of a whole statement go in statements of a
            // power of two rows, so that a list whose shapes alternate
            // prepares a few statements, not one per length of a run
            if (shape.insert && n < most)
                n = int(std::bit_floor(unsigned(n)));
            if (n < kMinRowsTogether) {
                for (; at < rows.size(); ++at) {
                    const Together r = send(*rows[at]);
                    if (r != Together::Sent)
                        return r;
                }
                break;
            }
            values.clear();
            values.reserve(size_t(n) * size_t(width));
            for (int i = 0; i < n; ++i)
                dw::appendStatementValues(plan, *rows[at + size_t(i)], values);
            std::shared_ptr<Transaction::Statement> &q = statements[(qint64(k) << 32) | n];
            if (!q) {
                q = std::make_shared<Transaction::Statement>(t);
                if (!q->prepare(shape.insert ? dw::batchInsertText(shape, n)
                                             : dw::batchUpdateText(shape, n, casts[size_t(k)], byKey)))
                    return again(*rows[at]);
            }
            if (!q->exec(values.at))
                return again(*rows[at]);
            // (an INSERT's count is not checked, as for one row alone)
            if (!shape.insert && t.SQLNRows != n) {
                changedBehind(t);
                return again(*rows[at]);
            }
            sentAny = true;
            at += size_t(n);
        }
        rows.clear();
        return Together::Sent;
    };
    auto flushAll = [&] {
        for (int k : waiting) {
            const Together r = flush(k);
            if (r != Together::Sent)
                return r;
        }
        waiting.clear();
        return Together::Sent;
    };
    int inserting = -1;   // the shape of the INSERTs gathered
    for (const dw::PlannedStatement &s : plan.statements) {
        if (dw::batchable(plan, s)) {
            if (s.kind == dw::PlannedStatement::Insert) {
                // new rows reach the table in the list's order (a column the
                // table numbers by itself numbers them in that order)
                if (inserting >= 0 && inserting != s.shape) {
                    const Together r = flushAll();
                    if (r != Together::Sent)
                        return r;
                }
                inserting = s.shape;
            }
            std::vector<const dw::PlannedStatement *> &rows = pending[size_t(s.shape)];
            if (rows.empty())
                waiting.push_back(s.shape);
            rows.push_back(&s);
            continue;
        }
        Together r = flushAll();
        if (r == Together::Sent)
            r = send(s);
        if (r != Together::Sent)
            return r;
    }
    return flushAll();
}

} // namespace

bool DWBase::changedSinceRetrieved(long code, const QString &text)
{
    return code == 0 && text == changedBehindText();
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
    if (editsStoredEarlier()) {
        d->fireDbError(t->SQLDBCode, t->SQLErrText, QString(), DWBuffer::Primary, 0);
        return -1;
    }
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
    QHash<qint64, std::shared_ptr<Transaction::Statement>> together;   // (shape, rows) -> statement
    auto release = [&] {
        for (auto &q : prepared)
            q.reset();
        together.clear();
    };
    // (taken back first: PostgreSQL frees no statement inside a failed
    // transaction)
    auto fail = [&](const dw::PlannedStatement &s, const QVariantList &values) {
        t->endRun(false);
        release();
        const DWBuffer buffer = s.buffer == Buf::Delete ? DWBuffer::Delete
                                : s.buffer == Buf::Filter ? DWBuffer::Filter
                                                          : DWBuffer::Primary;
        d->fireDbError(t->SQLDBCode, t->SQLErrText,
                       dw::statementWithValues(plan.shapes[size_t(s.shape)].sql, values), buffer, s.row);
        return false;
    };
    // One statement as planned; false when it failed, the status saying why.
    auto sendOne = [&](const dw::PlannedStatement &s) {
        std::unique_ptr<Transaction::Statement> &q = prepared[size_t(s.shape)];
        if (!q) {
            q = std::make_unique<Transaction::Statement>(*t);
            if (!q->prepare(plan.shapes[size_t(s.shape)].sql))
                return false;
        }
        if (!q->exec(dw::statementValues(plan, s)))
            return false;
        if (s.kind != dw::PlannedStatement::Insert && t->SQLNRows == 0) {
            // the row is no longer there as it was retrieved
            changedBehind(*t);
            return false;
        }
        return true;
    };
    // The same; false once the error event has run.
    auto send = [&](const dw::PlannedStatement &s) { return sendOne(s) || fail(s, dw::statementValues(plan, s)); };
    // Every statement went. Flags reset: the edits are done with. Flags
    // kept (the caller resets them once its COMMIT stored them): the edits
    // are noted as sent in the transaction's open unit, whose COMMIT's
    // outcome may be learnt later.
    auto sent = [&] {
        if (resetFlags) {
            d->store.resetUpdate();
            d->forgetSent();
            d->rowsChanged();
        } else if (!plan.statements.empty()) {
            d->sentBy = t;
            d->sentUnit = t->unit();
            t->noteListUnit(d->sentUnit);
            d->store.markSent();
        }
    };

    std::vector<QStringList> casts;
    if (sendsTogether(*t, plan, target, casts)) {
        t->beginRun();
        const Together r = sendTogether(*t, plan, casts, together, sendOne, fail);
        if (r == Together::Failed)
            return -1;
        if (r == Together::Sent) {
            release();
            t->endRun(true);
            sent();
            return 1;
        }
        // A statement failed or missed a row: every statement is taken back
        // and sent again one by one in the plan's order, which names the row
        // and the error exactly.
        t->endRun(false);
        release();
    }
    t->beginRun();
    for (const dw::PlannedStatement &s : plan.statements)
        if (!send(s))
            return -1;
    release();
    t->endRun(true);
    sent();
    return 1;
}

int DWBase::resetUpdate()
{
    d->store.resetUpdate();
    d->forgetSent();
    d->rowsChanged();
    return 1;
}

} // namespace rt
