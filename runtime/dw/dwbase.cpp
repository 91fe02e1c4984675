#include "runtime/dw/dwbase.h"

#include "runtime/core/error.h"
#include "runtime/core/value.h"
#include "runtime/dw/data/coltype.h"
#include "runtime/dw/data/fastpred.h"
#include "runtime/dw/data/rowstore.h"
#include "runtime/dw/data/sqltext.h"
#include "runtime/dw/data/updateplan.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/dw/import/importers.h"
#include "runtime/dw/saveas/psreport.h"
#include "runtime/dw/saveas/saveas.h"
#include "runtime/dw/syntax/describe.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/sql/transaction.h"
#include "runtime/sys/files.h"
#include "runtime/sys/savefile.h"
#include "runtime/testing/dw_hooks.h"
#include "runtime/ui/messagebox.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rt {

using dw::Buf;
using dw::Row;
using dw::RowStatus;

namespace {

ImportError &importErrorStore()
{
    static ImportError e;
    return e;
}

Buf toBuf(DWBuffer b)
{
    switch (b) {
    case DWBuffer::Primary: return Buf::Primary;
    case DWBuffer::Delete: return Buf::Delete;
    case DWBuffer::Filter: return Buf::Filter;
    }
    return Buf::Primary;
}

// An item's value as the given date/time kind; an invalid QVariant (which
// reads as an invalid date, datetime or time) when it is null or does not
// convert.
QVariant itemAs(const QVariant &v, dw::ColKind kind)
{
    QVariant out;
    if (isNull(v) || dw::convertValue(dw::ColType{kind, 0}, v, out) != dw::Conv::Ok)
        return QVariant();
    return out;
}

DWItemStatus toStatus(RowStatus s)
{
    return DWItemStatus(int(s));
}

// Parsed definitions by lower-case name: each DataWindow gets its own copy.
QHash<QString, std::shared_ptr<const dw::Definition>> &definitionCache()
{
    static QHash<QString, std::shared_ptr<const dw::Definition>> cache;
    return cache;
}

} // namespace

const ImportError &lastImportError()
{
    return importErrorStore();
}

// ---------------------------------------------------------------------------
// Expressions see the rows through this: the primary buffer (Describe,
// Find, computed fields, the view) or the whole order of primary and
// filtered rows (Filter and Sort, which judge hidden rows too).

struct DWBase::Private {
    class Rows;
    class Host;

    explicit Private(DWBase *owner);
    ~Private();

    DWBase *q;
    QString dataObject;
    std::unique_ptr<dw::Definition> def;
    dw::RowStore store;
    QPointer<Transaction> trans;
    long currentRow = 0;
    int currentColumn = 0;
    QString lastSql;          // the statement last sent by Retrieve
    bool filterAsk = false;   // SetFilter(null): Filter() asks
    std::unique_ptr<Rows> primaryRows;
    std::unique_ptr<Rows> orderRows;
    std::unique_ptr<Host> host;

    struct Child {
        QString column;
        QString dataObject;
        QPointer<DataStore> ds;
    };
    std::vector<Child> children;
    bool retrievedByScript = false;   // for a child: a script called Retrieve
    bool everRetrieved = false;       // Retrieve ran at least once
    bool childRetrieve = false;       // a parent's retrieve is running ours

    // computed fields by number (1-based), compiled on first use
    struct Computed {
        QString name;
        QString text;
        std::unique_ptr<dw::Expression> expr;
        bool failed = false;
    };
    mutable std::vector<Computed> computed;
    mutable int computeDepth = 0;

    void installDefinition(std::unique_ptr<dw::Definition> d);
    void refreshColumns();
    void refreshComputed();
    void refreshChildren();
    void retrieveChildren(bool onlyEmpty);
    int column(const DWColumn &c) const;
    Row *primaryRow(long row) const { return store.row(Buf::Primary, row - 1); }
    void clampCurrent();
    void rowsChanged();
    long doRetrieve(const QVariantList &args);
    bool fireDbError(long code, const QString &text, const QString &sql, DWBuffer buffer, long row);
    bool applyFilter();
    bool applySort();
    QString checkSelect(const QString &select);
    QString checkExpression(const QString &text) const;
    QString checkExpressions() const;
    bool tempKey(int col, int n, QVariant &out);
    long appendImported(const std::vector<dw::ImportRecord> &records);
};

class DWBase::Private::Rows : public dw::ExprContext {
public:
    Rows(Private *p, bool whole) : d(p), m_whole(whole) {}

    const std::vector<Row *> &rows() const { return m_whole ? d->store.order() : d->store.primary(); }

    int columnIndex(const QString &name) const override { return d->q->columnIndex(name); }
    dw::ValueKind columnKind(int col) const override
    {
        const dw::ColumnDef *c = d->def ? d->def->column(col) : nullptr;
        return c ? c->kind() : dw::ValueKind::String;
    }
    int computedIndex(const QString &name) const override
    {
        for (size_t i = 0; i < d->computed.size(); ++i)
            if (d->computed[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i) + 1;
        return 0;
    }
    int rowCount() const override { return int(rows().size()); }
    QVariant item(int row, int col) const override
    {
        const auto &r = rows();
        if (row < 1 || row > int(r.size()) || col < 1 || col > d->store.columnCount())
            return QVariant();
        return r[size_t(row - 1)]->values[size_t(col - 1)];
    }
    QVariant computed(int row, int index) const override
    {
        if (index < 1 || index > int(d->computed.size()) || d->computeDepth > 16)
            return QVariant();
        Computed &c = d->computed[size_t(index - 1)];
        if (!c.expr && !c.failed) {
            c.expr = std::make_unique<dw::Expression>();
            QString err;
            if (!c.expr->compile(c.text, *this, err)) {
                c.expr.reset();
                c.failed = true;
            }
        }
        if (!c.expr)
            return QVariant();
        ++d->computeDepth;
        QVariant v = c.expr->evaluate(*this, row);
        --d->computeDepth;
        return v;
    }
    int currentRow() const override { return int(d->currentRow); }
    bool isSelected(int row) const override
    {
        const auto &r = rows();
        return row >= 1 && row <= int(r.size()) && r[size_t(row - 1)]->selected;
    }
    std::uint64_t dataVersion() const override { return d->store.version() * 2 + (m_whole ? 1 : 0); }
    void scopeRange(dw::Scope scope, int row, int level, int &first, int &last) const override
    {
        first = 1;
        last = rowCount();
        if (scope == dw::Scope::Page && !m_whole) {
            long f = 1, l = last;
            d->q->pageRange(row, f, l);
            first = int(f);
            last = int(l);
        } else if (scope == dw::Scope::Group && d->def && row >= 1 && row <= last) {
            // the group of `row` at `level`: neighbours with the same values
            // of every group column up to that level
            std::vector<int> cols;
            for (const dw::GroupDef &g : d->def->groups) {
                if (g.level > level)
                    continue;
                for (const QString &b : g.by) {
                    QString name = b.trimmed();
                    if (name.size() >= 2 && (name.startsWith(u'"') || name.startsWith(u'\'')))
                        name = name.mid(1, name.size() - 2);
                    const int c = columnIndex(name);
                    if (c > 0)
                        cols.push_back(c - 1);
                }
            }
            if (cols.empty())
                return;
            const auto &r = rows();
            const auto &types = d->store.columns();
            auto same = [&](int a, int b) {
                for (int c : cols)
                    if (dw::compareValues(types[size_t(c)].type, r[size_t(a - 1)]->values[size_t(c)],
                                          r[size_t(b - 1)]->values[size_t(c)]) != 0)
                        return false;
                return true;
            };
            first = row;
            while (first > 1 && same(first - 1, row))
                --first;
            last = row;
            while (last < rowCount() && same(last + 1, row))
                ++last;
        }
    }
    int page(int row) const override { return d->q->pageOfRow(row); }
    int pageCount() const override { return d->q->pageCount(); }
    QString describe(const QString &request) const override { return d->q->describe(request); }

private:
    Private *d;
    bool m_whole;
};

class DWBase::Private::Host : public dw::DescribeHost {
public:
    explicit Host(Private *p) : d(p) {}
    QString evaluate(const QString &expression, int row) override
    {
        return dw::evaluateToText(expression, *d->primaryRows, row);
    }
    bool runtimeProperty(const QString &name, QString &answer) override
    {
        if (d->q->viewProperty(name, answer))
            return true;
        const long rows = d->store.count(Buf::Primary);
        if (name == QLatin1String("firstrowonpage")) {
            answer = QString::number(rows > 0 ? 1 : 0);
            return true;
        }
        if (name == QLatin1String("lastrowonpage")) {
            answer = QString::number(rows);
            return true;
        }
        return false;
    }
    bool setRuntimeProperty(const QString &name, const QString &value) override
    {
        return d->q->setViewProperty(name, value);
    }
    QString sqlSelect() override { return d->lastSql; }
    QString checkSelect(const QString &select) override { return d->checkSelect(select); }
    QString checkExpression(const QString &text) override { return d->checkExpression(text); }
    void definitionChanged() override
    {
        d->refreshColumns();
        d->refreshComputed();
        d->refreshChildren();
        emit d->q->definitionChanged();
    }

private:
    Private *d;
};

DWBase::Private::Private(DWBase *owner)
    : q(owner), primaryRows(std::make_unique<Rows>(this, false)), orderRows(std::make_unique<Rows>(this, true)),
      host(std::make_unique<Host>(this))
{
}

DWBase::Private::~Private()
{
    for (Child &c : children)
        delete c.ds.data();
}

void DWBase::Private::installDefinition(std::unique_ptr<dw::Definition> d)
{
    def = std::move(d);
    lastSql.clear();
    filterAsk = false;
    currentRow = 0;
    currentColumn = 0;
    std::vector<dw::DataColumn> cols;
    if (def) {
        for (const dw::ColumnDef &c : def->table.columns) {
            dw::DataColumn dc;
            dc.name = c.name;
            dc.type = dw::ColType::fromText(c.type);
            if (!c.initial.isNull()) {
                QVariant v;
                if (dw::convertValue(dc.type, c.initial, v) == dw::Conv::Ok && !isNull(v))
                    dc.initial = v;
            }
            cols.push_back(dc);
        }
        if (!cols.empty())
            currentColumn = 1;
    }
    store.setColumns(std::move(cols));
    refreshComputed();
    refreshChildren();
}

void DWBase::Private::refreshColumns()
{
    if (!def)
        return;
    if (int(def->table.columns.size()) != store.columnCount()) {
        // the table changed shape: the rows cannot follow
        std::unique_ptr<dw::Definition> keep = std::move(def);
        installDefinition(std::move(keep));
        return;
    }
    // names, types and initial values may have changed; values stay
    std::vector<dw::DataColumn> cols = store.columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        const dw::ColumnDef &c = def->table.columns[i];
        cols[i].name = c.name;
        cols[i].initial = QVariant();
        if (!c.initial.isNull()) {
            QVariant v;
            if (dw::convertValue(cols[i].type, c.initial, v) == dw::Conv::Ok && !isNull(v))
                cols[i].initial = v;
        }
    }
    store.updateColumns(std::move(cols));
}

void DWBase::Private::refreshComputed()
{
    computed.clear();
    if (!def)
        return;
    for (const dw::DwObject &o : def->objects) {
        if (o.kind != QLatin1String("compute") || o.name.isEmpty())
            continue;
        Computed c;
        c.name = o.name;
        c.text = o.attrs.value(QStringLiteral("expression"));
        computed.push_back(std::move(c));
    }
}

void DWBase::Private::refreshChildren()
{
    std::vector<Child> next;
    if (def) {
        for (int i = 1; i <= def->columnCount(); ++i) {
            const dw::DwObject *o = def->objectForColumn(i);
            if (!o)
                continue;
            const QString name = o->attrs.value(QStringLiteral("dddw.name")).trimmed();
            if (name.isEmpty())
                continue;
            const QString col = def->column(i)->name;
            Child c;
            c.column = col;
            c.dataObject = name;
            for (Child &old : children) {
                if (old.ds && old.column.compare(col, Qt::CaseInsensitive) == 0 &&
                    old.dataObject.compare(name, Qt::CaseInsensitive) == 0) {
                    c.ds = old.ds;
                    old.ds.clear();
                    break;
                }
            }
            if (!c.ds) {
                c.ds = new DataStore(q);
                c.ds->setInstanceName(col);
                c.ds->setDataObject(name);
                if (trans)
                    c.ds->setTransObject(trans);
            }
            next.push_back(c);
        }
    }
    for (Child &old : children)
        delete old.ds.data();
    children = std::move(next);
}

void DWBase::Private::retrieveChildren(bool onlyEmpty)
{
    for (Child &c : children) {
        if (!c.ds)
            continue;
        DWBase::Private *cd = c.ds->d.get();
        if (cd->retrievedByScript)
            continue;
        // a new row needs the list once, not at every insert
        if (onlyEmpty && (cd->everRetrieved || cd->store.count(Buf::Primary) + cd->store.count(Buf::Filter) > 0))
            continue;
        if (!cd->trans && trans)
            c.ds->setTransObject(trans);
        if (!cd->trans)
            continue;
        cd->childRetrieve = true;
        c.ds->retrieve();
        cd->childRetrieve = false;
    }
}

int DWBase::Private::column(const DWColumn &c) const
{
    if (!def)
        return 0;
    if (c.byName())
        return q->columnIndex(c.name());
    return c.number() >= 1 && c.number() <= store.columnCount() ? c.number() : 0;
}

void DWBase::Private::clampCurrent()
{
    const long n = store.count(Buf::Primary);
    if (currentRow > n)
        currentRow = n;
    if (currentRow < 1 && n > 0 && currentRow != 0)
        currentRow = 1;
}

void DWBase::Private::rowsChanged()
{
    clampCurrent();
    emit q->rowsChanged();
}

bool DWBase::Private::fireDbError(long code, const QString &text, const QString &sql, DWBuffer buffer, long row)
{
    Args args{QVariant::fromValue<qlonglong>(code), text, sql, int(buffer), QVariant::fromValue<qlonglong>(row)};
    const EventResult r = q->fireEvent(QStringLiteral("dberror"), args);
    if (r.value.toInt() == 1)
        return true;
    q->showDbError(code, text, sql);
    return false;
}

// ---------------------------------------------------------------------------

DWBase::DWBase(Object *parent) : Object(parent), d(std::make_unique<Private>(this))
{
    declareEvent(QStringLiteral("dberror"));
}

DWBase::~DWBase() = default;

int DWBase::setDataObject(const QString &name)
{
    d->dataObject = name;
    std::unique_ptr<dw::Definition> def;
    const QString key = name.trimmed().toLower();
    if (!key.isEmpty()) {
        auto &cache = definitionCache();
        auto it = cache.constFind(key);
        if (it == cache.constEnd()) {
            QString text, error;
            auto parsed = std::make_shared<dw::Definition>();
            if (dw::loadDefinitionText(name.trimmed(), text) && dw::parseDefinition(text, *parsed, error))
                it = cache.insert(key, parsed);
        }
        if (it != cache.constEnd())
            def = std::make_unique<dw::Definition>(*it.value());
    }
    const bool ok = def != nullptr;
    d->installDefinition(std::move(def));
    onDefinitionReplaced();
    emit definitionChanged();
    emit rowsChanged();
    return ok || key.isEmpty() ? 1 : -1;
}

QString DWBase::dataObject() const
{
    return d->dataObject;
}

int DWBase::create(const QString &syntax, QString *errors)
{
    auto def = std::make_unique<dw::Definition>();
    QString error;
    bool ok = dw::parseDefinition(syntax, *def, error);
    if (ok && def->table.columns.empty()) {
        ok = false;
        error = QStringLiteral("数据窗口定义中没有列。");
    }
    // A report file brings its rows in a data(...) item.
    std::vector<dw::ImportRecord> stored;
    bool hasData = false;
    if (ok) {
        auto &items = def->rawItems;
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (it->keyword.compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
                continue;
            hasData = true;
            ok = dw::readReportData(it->body, def->columnCount(), stored, error);
            items.erase(it);
            break;
        }
    }
    if (!ok)
        def.reset();
    d->installDefinition(std::move(def));
    // What needs the columns to judge: computed expressions, the sort and
    // the groups' columns.
    if (ok) {
        error = d->checkExpressions();
        if (!error.isEmpty()) {
            ok = false;
            d->installDefinition(nullptr);
        }
    }
    if (errors)
        *errors = ok ? QString() : error;
    if (ok && hasData && !stored.empty()) {
        if (d->appendImported(stored) < 0) {
            if (errors)
                *errors = importErrorStore().text;
            ok = false;
        }
        resetUpdate();
    }
    onDefinitionReplaced();
    emit definitionChanged();
    emit rowsChanged();
    return ok ? 1 : -1;
}

bool DWBase::hasDefinition() const
{
    return d->def != nullptr;
}

const dw::Definition *DWBase::definition() const
{
    return d->def.get();
}

dw::Definition *DWBase::definition()
{
    return d->def.get();
}

const dw::ExprContext &DWBase::exprContext() const
{
    return *d->primaryRows;
}

QString DWBase::describe(const QString &request)
{
    const QString answer = d->def ? dw::describe(*d->def, request, d->host.get()) : QStringLiteral("!");
    if (test::dwTraceOn())
        test::recordDwTrace({instanceName(), QStringLiteral("describe"), request, answer});
    return answer;
}

QString DWBase::modify(const QString &request)
{
    QString answer;
    if (d->def)
        answer = dw::modify(*d->def, request, d->host.get());
    else
        answer = QStringLiteral("数据窗口没有关联的数据窗口对象。");
    if (test::dwTraceOn())
        test::recordDwTrace({instanceName(), QStringLiteral("modify"), request, answer});
    return answer;
}

QString DWBase::getObjectProperty(const QString &path)
{
    if (!d->def)
        throwBadProperty(path);
    bool ok = false;
    const QString v = dw::getProperty(*d->def, path, d->host.get(), ok);
    if (!ok)
        throwBadProperty(path);
    return v;
}

void DWBase::setObjectProperty(const QString &path, const QString &value)
{
    if (!d->def)
        throwBadProperty(path);
    QString error;
    const bool ok = dw::setProperty(*d->def, path, value, d->host.get(), error);
    if (test::dwTraceOn())
        test::recordDwTrace({instanceName(), QStringLiteral("set"), path + QLatin1Char('=') + value, ok ? QString() : error});
    if (!ok)
        throwBadProperty(path);
}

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
    const auto &cols = store.columns();
    const int n = int(cols.size());
    const int fields = std::min(n, query.record().count());
    std::vector<dw::ColType> types;
    for (const auto &c : cols)
        types.push_back(c.type);
    while (query.next()) {
        std::vector<QVariant> vals(static_cast<size_t>(n));
        for (int i = 0; i < fields; ++i)
            vals[size_t(i)] = dw::fromDatabase(types[size_t(i)], query.value(i));
        for (int i = fields; i < n; ++i)
            vals[size_t(i)] = types[size_t(i)].nullValue();
        store.append(store.makeRetrievedRow(std::move(vals)));
    }
    // a row the database failed to deliver ends the retrieve as a failure:
    // never the rows that happened to come before it
    if (query.lastError().type() != QSqlError::NoError) {
        const QSqlError e = query.lastError();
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
    std::vector<dw::PlannedStatement> plan;
    QString error;
    if (!dw::planUpdate(target, d->store, hooks, plan, error)) {
        const bool dbFault = t->SQLCode == -1;
        d->fireDbError(dbFault ? t->SQLDBCode : -1, dbFault ? t->SQLErrText : error, QString(), DWBuffer::Primary, 0);
        return -1;
    }
    // statements of the same text share one prepared query (a list of new
    // rows is one INSERT run many times)
    QHash<QString, std::shared_ptr<QSqlQuery>> prepared;
    for (const dw::PlannedStatement &s : plan) {
        const DWBuffer buffer = s.buffer == Buf::Delete ? DWBuffer::Delete
                                : s.buffer == Buf::Filter ? DWBuffer::Filter
                                                          : DWBuffer::Primary;
        std::shared_ptr<QSqlQuery> &q = prepared[s.sql];
        if (!q) {
            q = std::make_shared<QSqlQuery>(t->database());
            if (!t->prepare(*q, s.sql)) {
                d->fireDbError(t->SQLDBCode, t->SQLErrText, dw::statementWithValues(s.sql, s.values), buffer, s.row);
                return -1;
            }
        }
        for (int i = 0; i < s.values.size(); ++i)
            q->bindValue(i, s.values[i]);
        if (!t->exec(*q)) {
            d->fireDbError(t->SQLDBCode, t->SQLErrText, dw::statementWithValues(s.sql, s.values), buffer, s.row);
            return -1;
        }
        if (s.kind != dw::PlannedStatement::Insert && t->SQLNRows == 0) {
            // the row is no longer there as it was retrieved
            const QString text = QStringLiteral("检索之后该行已被修改，不能更新。");
            t->setError(0, text);
            d->fireDbError(0, text, dw::statementWithValues(s.sql, s.values), buffer, s.row);
            return -1;
        }
    }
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

// ---- rows -------------------------------------------------------------------

long DWBase::rowCount() const
{
    return d->store.count(Buf::Primary);
}

long DWBase::filteredCount() const
{
    return d->store.count(Buf::Filter);
}

long DWBase::deletedCount() const
{
    return d->store.count(Buf::Delete);
}

long DWBase::modifiedCount() const
{
    return d->store.modifiedCount();
}

long DWBase::insertRow(long before)
{
    if (!d->def || d->store.columnCount() == 0)
        return -1;
    const long n = rowCount();
    if (before < 0 || before > n + 1)
        return -1;
    const long at = before == 0 ? n : before - 1;
    d->store.insertPrimary(at, d->store.makeRow());
    if (n == 0)
        d->currentRow = 1;   // the first row is current, as after a retrieve
    else if (d->currentRow > at)
        ++d->currentRow;
    d->retrieveChildren(true);
    d->rowsChanged();
    return at + 1;
}

int DWBase::deleteRow(long row)
{
    if (row == 0)
        row = d->currentRow;
    if (row < 1 || row > rowCount())
        return -1;
    d->store.deletePrimary(row - 1);
    if (d->currentRow > row)
        --d->currentRow;
    d->rowsChanged();
    return 1;
}

int DWBase::deleteRows(long first, long last)
{
    long n = rowCount();
    if (first < 1 || last < first || last > n)
        return -1;
    d->store.deletePrimaryRange(first - 1, last - 1);
    // The current row moves as it would row by row.
    long current = d->currentRow;
    for (long row = last; row >= first; --row) {
        if (current > row)
            --current;
        --n;
        if (current > n)
            current = n;
        if (current < 1 && n > 0 && current != 0)
            current = 1;
    }
    d->currentRow = current;
    d->rowsChanged();
    return 1;
}

int DWBase::reset()
{
    d->store.clear();
    d->currentRow = 0;
    d->rowsChanged();
    return 1;
}

namespace {

// Values of a row for another DataWindow: by position, converted to its
// column types (null where they do not convert or are missing).
std::vector<QVariant> valuesFor(const dw::RowStore &target, const Row &src)
{
    std::vector<QVariant> out;
    const auto &cols = target.columns();
    out.reserve(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
        QVariant v;
        if (i >= src.values.size() || dw::convertValue(cols[i].type, src.values[i], v) != dw::Conv::Ok)
            v = cols[i].type.nullValue();
        out.push_back(v);
    }
    return out;
}

} // namespace

int DWBase::rowsMove(long startRow, long endRow, DWBuffer from, DWBase *target, long before, DWBuffer to)
{
    if (!target || !d->def || !target->d->def)
        return -1;
    const Buf fb = toBuf(from), tb = toBuf(to);
    const long n = d->store.count(fb);
    if (startRow < 1 || endRow < startRow || endRow > n)
        return -1;
    dw::RowStore &ts = target->d->store;
    const bool same = target == this;
    // where the rows go, as a row of the target that stays in place
    const long tn = ts.count(tb);
    Row *anchor = nullptr;
    if (before >= 1 && before <= tn)
        anchor = ts.row(tb, before - 1);
    std::vector<Row *> rows = d->store.take(fb, startRow - 1, endRow - 1);
    if (same && anchor && std::find(rows.begin(), rows.end(), anchor) != rows.end()) {
        // the place was inside the moved rows: the first row after them
        anchor = nullptr;
        const long at = before - 1;   // index in the old numbering
        for (long i = at + 1; i < tn; ++i) {
            Row *r = d->store.row(tb, i - long(rows.size()));
            if (r && std::find(rows.begin(), rows.end(), r) == rows.end()) {
                anchor = r;
                break;
            }
        }
    }
    long pos = anchor ? ts.indexOf(tb, anchor) : ts.count(tb);
    for (Row *r : rows) {
        if (!same) {
            r->values = valuesFor(ts, *r);
            r->original.clear();
            r->modified.clear();
            r->status = RowStatus::NewModified;
            ts.renumber(r);
        }
        ts.insertInto(tb, pos++, r);
    }
    d->rowsChanged();
    if (!same)
        target->d->rowsChanged();
    return 1;
}

int DWBase::rowsCopy(long startRow, long endRow, DWBuffer from, DWBase *target, long before, DWBuffer to)
{
    if (!target || !d->def || !target->d->def)
        return -1;
    const Buf fb = toBuf(from), tb = toBuf(to);
    const long n = d->store.count(fb);
    if (startRow < 1 || endRow < startRow || endRow > n)
        return -1;
    dw::RowStore &ts = target->d->store;
    std::vector<Row *> copies;
    for (long i = startRow - 1; i <= endRow - 1; ++i) {
        const Row *src = d->store.row(fb, i);
        Row *r = ts.makeRow();
        r->values = valuesFor(ts, *src);
        r->status = RowStatus::NewModified;
        copies.push_back(r);
    }
    const long tn = ts.count(tb);
    long pos = before >= 1 && before <= tn ? before - 1 : tn;
    for (Row *r : copies)
        ts.insertInto(tb, pos++, r);
    target->d->rowsChanged();
    return 1;
}

int DWBase::rowsDiscard(long startRow, long endRow, DWBuffer buffer)
{
    const Buf b = toBuf(buffer);
    if (startRow < 1 || endRow < startRow || endRow > d->store.count(b))
        return -1;
    for (Row *r : d->store.take(b, startRow - 1, endRow - 1))
        d->store.destroyRow(r);
    d->rowsChanged();
    return 1;
}

long DWBase::getRowIdFromRow(long row, DWBuffer buffer) const
{
    const Row *r = d->store.row(toBuf(buffer), row - 1);
    return r ? long(r->id) : 0;
}

long DWBase::getRowFromRowId(long id, DWBuffer buffer) const
{
    if (id <= 0)
        return 0;
    return d->store.indexOfId(toBuf(buffer), std::uint32_t(id)) + 1;
}

DWItemStatus DWBase::getItemStatus(long row, const DWColumn &col, DWBuffer buffer) const
{
    const Row *r = d->store.row(toBuf(buffer), row - 1);
    if (!r)
        return DWItemStatus::NotModified;
    if (!col.byName() && col.number() == 0)
        return toStatus(r->status);
    const int c = d->column(col);
    if (c < 1)
        return DWItemStatus::NotModified;
    return r->itemModified(c - 1) ? DWItemStatus::DataModified : DWItemStatus::NotModified;
}

int DWBase::setItemStatus(long row, const DWColumn &col, DWBuffer buffer, DWItemStatus status)
{
    Row *r = d->store.row(toBuf(buffer), row - 1);
    if (!r)
        return -1;
    int c = 0;
    if (col.byName() || col.number() != 0) {
        c = d->column(col);
        if (c < 1)
            return -1;
    }
    d->store.setItemStatus(r, c - 1, RowStatus(int(status)));
    return 1;
}

// ---- current row and column ----------------------------------------------------

long DWBase::getRow() const
{
    return d->currentRow;
}

int DWBase::setRow(long row)
{
    if (row < 1 || row > rowCount())
        return -1;
    if (d->currentRow != row) {
        d->currentRow = row;
        d->store.touch();
        emit currentRowChanged(row);
    }
    return 1;
}

int DWBase::getColumn() const
{
    return d->currentColumn;
}

QString DWBase::getColumnName() const
{
    return columnName(d->currentColumn);
}

int DWBase::setColumn(const DWColumn &col)
{
    const int c = d->column(col);
    if (c < 1)
        return -1;
    d->currentColumn = c;
    return 1;
}

// ---- selection --------------------------------------------------------------------

int DWBase::selectRow(long row, bool select)
{
    if (row == 0) {
        for (Row *r : d->store.primary())
            r->selected = select;
    } else {
        Row *r = d->primaryRow(row);
        if (!r)
            return -1;
        r->selected = select;
    }
    d->store.touch();
    emit selectionChanged();
    return 1;
}

bool DWBase::isSelected(long row) const
{
    const Row *r = d->primaryRow(row);
    return r && r->selected;
}

long DWBase::getSelectedRow(long afterRow) const
{
    const auto &p = d->store.primary();
    for (long i = std::max<long>(afterRow, 0); i < long(p.size()); ++i)
        if (p[size_t(i)]->selected)
            return i + 1;
    return 0;
}

// ---- items -----------------------------------------------------------------------

// A computed field named where a column was expected: its value for a row
// of the primary buffer (the rows its expression sees); null elsewhere.
static QVariant computedItem(const DWBase *q, const dw::ExprContext &rows, long row, const DWColumn &col,
                             DWBuffer buffer)
{
    if (!col.byName() || buffer != DWBuffer::Primary || row < 1 || row > q->rowCount())
        return QVariant();
    const int index = rows.computedIndex(col.name().trimmed());
    return index > 0 ? rows.computed(int(row), index) : QVariant();
}

QVariant DWBase::getItem(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    const int c = d->column(col);
    if (c < 1)
        return d->def ? computedItem(this, *d->primaryRows, row, col, buffer) : QVariant();
    const Row *r = d->store.row(toBuf(buffer), row - 1);
    if (!r)
        return QVariant();
    return original ? r->originalValue(c - 1) : r->values[size_t(c - 1)];
}

QString DWBase::getItemString(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    const int c = d->column(col);
    if (c < 1) {
        const QVariant v = getItem(row, col, buffer, original);
        return isNull(v) ? QString() : dw::valueText(v);
    }
    return dw::plainText(d->store.columns()[size_t(c - 1)].type, getItem(row, c, buffer, original));
}

double DWBase::getItemNumber(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    const QVariant v = getItem(row, col, buffer, original);
    if (isNull(v))
        return std::numeric_limits<double>::quiet_NaN();
    if (v.typeId() == QMetaType::QString) {
        double x = 0;
        return dw::parseNumber(v.toString(), x) ? x : std::numeric_limits<double>::quiet_NaN();
    }
    bool ok = false;
    const double x = v.toDouble(&ok);
    return ok ? x : std::numeric_limits<double>::quiet_NaN();
}

double DWBase::getItemDecimal(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    return getItemNumber(row, col, buffer, original);
}

QDate DWBase::getItemDate(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    return itemAs(getItem(row, col, buffer, original), dw::ColKind::Date).toDate();
}

QDateTime DWBase::getItemDateTime(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    return itemAs(getItem(row, col, buffer, original), dw::ColKind::DateTime).toDateTime();
}

QTime DWBase::getItemTime(long row, const DWColumn &col, DWBuffer buffer, bool original) const
{
    return itemAs(getItem(row, col, buffer, original), dw::ColKind::Time).toTime();
}

int DWBase::setItem(long row, const DWColumn &col, const QVariant &value)
{
    Row *r = d->primaryRow(row);
    const int c = d->column(col);
    if (!r || c < 1)
        return -1;
    QVariant v;
    if (dw::convertValue(d->store.columns()[size_t(c - 1)].type, value, v) != dw::Conv::Ok)
        return -1;
    d->store.setValue(r, c - 1, std::move(v));
    emit itemChanged(row, c);
    return 1;
}

int DWBase::setColumnItems(const DWColumn &col, const std::vector<QVariant> &values)
{
    const int c = d->column(col);
    if (c < 1 || long(values.size()) > rowCount())
        return -1;
    const dw::ColType &type = d->store.columns()[size_t(c - 1)].type;
    std::vector<QVariant> converted(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        if (dw::convertValue(type, values[i], converted[i]) != dw::Conv::Ok)
            return -1;
    const auto &rows = d->store.primary();
    for (size_t i = 0; i < converted.size(); ++i)
        d->store.setValue(rows[i], c - 1, std::move(converted[i]));
    emit itemChanged(0, c);
    return 1;
}

int DWBase::columnIndex(const QString &name) const
{
    return d->def ? d->def->columnIndex(name.trimmed()) : 0;
}

int DWBase::columnCount() const
{
    return d->store.columnCount();
}

QString DWBase::columnName(int col) const
{
    const dw::ColumnDef *c = d->def ? d->def->column(col) : nullptr;
    return c ? c->name : QString();
}

// ---- code tables --------------------------------------------------------------------

int DWBase::setValue(const DWColumn &col, int index, const QString &value)
{
    const int c = d->column(col);
    if (c < 1 || index < 1)
        return -1;
    dw::ColumnDef *cd = d->def->column(c);
    // items keep their places; only the empty part after a final "/" goes
    QStringList items = cd->values.isEmpty() ? QStringList() : cd->values.split(u'/');
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    while (items.size() < index)
        items.append(QString());
    items[index - 1] = value;
    cd->values = items.join(u'/');
    emit definitionChanged();
    return 1;
}

int DWBase::clearValues(const DWColumn &col)
{
    const int c = d->column(col);
    if (c < 1)
        return -1;
    d->def->column(c)->values.clear();
    emit definitionChanged();
    return 1;
}

// ---- filter, sort, find ----------------------------------------------------------------

int DWBase::setFilter(const QVariant &expr)
{
    if (!d->def)
        return -1;
    if (isNull(expr)) {
        d->filterAsk = true;
        return 1;
    }
    const QString text = expr.toString();
    if (!text.trimmed().isEmpty()) {
        dw::Expression e;
        QString err;
        if (!e.compile(text, *d->orderRows, err))
            return -1;
    }
    d->filterAsk = false;
    d->def->table.filter = text;
    return 1;
}

bool DWBase::Private::applyFilter()
{
    const QString text = def->table.filter;
    if (text.trimmed().isEmpty()) {
        store.showAll();
        return true;
    }
    const auto &order = store.order();
    dw::FastPredicate fast;
    if (fast.compile(text, [this](const QString &n) { return q->columnIndex(n); }, store.columns())) {
        store.applyFilter([&](const Row &r) { return !fast.test(r); });
        return true;
    }
    std::vector<bool> hide(order.size());
    {
        dw::Expression e;
        QString err;
        if (!e.compile(text, *orderRows, err))
            return false;
        for (size_t i = 0; i < order.size(); ++i)
            hide[i] = !e.isTrue(*orderRows, int(i) + 1);
    }
    store.applyFilter(hide);
    return true;
}

int DWBase::filter()
{
    if (!d->def)
        return -1;
    if (d->filterAsk) {
        QString text = d->def->table.filter;
        if (!askFilterExpression(text))
            return -1;
        if (setFilter(text) != 1)
            return -1;
    }
    if (!d->applyFilter())
        return -1;
    d->rowsChanged();
    return 1;
}

QString DWBase::filterText() const
{
    return d->def ? d->def->table.filter : QString();
}

int DWBase::setSort(const QVariant &criteria)
{
    if (!d->def || isNull(criteria))
        return -1;
    const QString text = criteria.toString();
    if (!text.trimmed().isEmpty()) {
        std::vector<dw::SortKey> keys;
        QString err;
        if (!dw::parseSort(text, *d->orderRows, keys, err))
            return -1;
    }
    d->def->table.sort = dw::normalizeSort(text);
    return 1;
}

namespace {

double numberOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong: return double(*static_cast<const qlonglong *>(v.constData()));
    case QMetaType::Double: return *static_cast<const double *>(v.constData());
    case QMetaType::QDate: return double(v.toDate().toJulianDay());
    case QMetaType::QDateTime: return double(v.toDateTime().toMSecsSinceEpoch());
    case QMetaType::QTime: return double(v.toTime().msecsSinceStartOfDay());
    default: return v.toDouble();
    }
}

bool numberLike(int t)
{
    return t == QMetaType::Double || t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::QDate ||
           t == QMetaType::QDateTime || t == QMetaType::QTime || t == QMetaType::Float || t == QMetaType::UInt ||
           t == QMetaType::ULongLong || t == QMetaType::Bool;
}

// A row's sort keys inline, so that sorting moves small records instead of
// chasing rows: numbers as doubles, texts and other values by address.
constexpr int kInlineKeys = 4;
struct SortRecord {
    union Key {
        double num;
        const QChar *text;   // with its length in len[]
        const QVariant *value;
    } key[kInlineKeys];
    std::uint32_t len[kInlineKeys];
    std::uint32_t index;
    std::uint8_t nulls;
};

enum class KeyKind : std::uint8_t { Number, Text, Generic };

} // namespace

bool DWBase::Private::applySort()
{
    std::vector<dw::SortKey> keys;
    QString err;
    if (!dw::parseSort(def->table.sort, *orderRows, keys, err))
        return false;
    if (keys.empty())
        return true;
    const auto &order = store.order();
    const size_t n = order.size();
    std::vector<std::uint32_t> perm(n);
    // keys beyond the inline ones, and expression keys, are computed once
    // into these
    const size_t nk = keys.size();
    std::vector<KeyKind> kinds(nk);
    std::vector<std::vector<QVariant>> evaluated(nk);
    // column keys beyond the inline ones are read from their rows when a
    // comparison gets that far (rarely), not copied
    std::vector<int> rowColumn(nk, 0);
    for (size_t k = 0; k < nk; ++k) {
        const int col = keys[k].column;
        if (col > 0 && col <= store.columnCount()) {
            const dw::ColType &t = store.columns()[size_t(col - 1)].type;
            kinds[k] = t.isString() ? KeyKind::Text : KeyKind::Number;
            if (k >= size_t(kInlineKeys)) {
                rowColumn[k] = col;
                kinds[k] = KeyKind::Generic;
            }
            continue;
        }
        auto &vals = evaluated[k];
        vals.reserve(n);
        bool allNumber = true, allText = true;
        for (size_t i = 0; i < n; ++i) {
            vals.push_back(keys[k].expr.evaluate(*orderRows, int(i) + 1));
            const QVariant &v = vals.back();
            if (isNull(v))
                continue;
            allNumber = allNumber && numberLike(v.typeId());
            allText = allText && v.typeId() == QMetaType::QString;
        }
        kinds[k] = k >= size_t(kInlineKeys) ? KeyKind::Generic
                   : allNumber              ? KeyKind::Number
                   : allText                ? KeyKind::Text
                                            : KeyKind::Generic;
    }
    std::vector<SortRecord> recs(n);
    const size_t inlineKeys = std::min(nk, size_t(kInlineKeys));
    for (size_t i = 0; i < n; ++i) {
        SortRecord &rec = recs[i];
        rec.index = std::uint32_t(i);
        rec.nulls = 0;
        const Row *r = order[i];
        for (size_t k = 0; k < inlineKeys; ++k) {
            const int col = keys[k].column;
            const QVariant &v = evaluated[k].empty() ? r->values[size_t(col - 1)] : evaluated[k][i];
            if (evaluated[k].empty() ? dw::storedNull(v) : isNull(v)) {
                rec.nulls |= std::uint8_t(1u << k);
                rec.key[k].num = 0;
                continue;
            }
            switch (kinds[k]) {
            case KeyKind::Number: rec.key[k].num = numberOf(v); break;
            case KeyKind::Text: {
                const QString *t = static_cast<const QString *>(v.constData());
                rec.key[k].text = t->constData();
                rec.len[k] = std::uint32_t(t->size());
                break;
            }
            case KeyKind::Generic: rec.key[k].value = &v; break;
            }
        }
    }
    bool descending[64];
    for (size_t k = 0; k < nk && k < 64; ++k)
        descending[k] = keys[k].descending;
    KeyKind kind[kInlineKeys];
    for (size_t k = 0; k < inlineKeys; ++k)
        kind[k] = kinds[k];
    auto cmp = [&](const SortRecord &a, const SortRecord &b) {
        for (size_t k = 0; k < nk; ++k) {
            int r = 0;
            if (k < inlineKeys) {
                const unsigned bit = 1u << k;
                if ((a.nulls | b.nulls) & bit)
                    r = (a.nulls & bit) == (b.nulls & bit) ? 0 : ((a.nulls & bit) ? -1 : 1);
                else {
                    switch (kind[k]) {
                    case KeyKind::Number: {
                        const double x = a.key[k].num, y = b.key[k].num;
                        r = x < y ? -1 : (x > y ? 1 : 0);
                        break;
                    }
                    // texts in the code page's order: pinyin for common characters
                    case KeyKind::Text:
                        r = dw::compareText(QStringView(a.key[k].text, a.len[k]), QStringView(b.key[k].text, b.len[k]));
                        break;
                    case KeyKind::Generic: r = dw::compareValues(*a.key[k].value, *b.key[k].value); break;
                    }
                }
            } else {
                const int rc = rowColumn[k];
                const QVariant &x = rc > 0 ? order[a.index]->values[size_t(rc - 1)] : evaluated[k][a.index];
                const QVariant &y = rc > 0 ? order[b.index]->values[size_t(rc - 1)] : evaluated[k][b.index];
                const bool na = isNull(x), nb = isNull(y);
                r = na || nb ? (na == nb ? 0 : (na ? -1 : 1)) : dw::compareValues(x, y);
            }
            if (r != 0)
                return (k < 64 ? descending[k] : keys[k].descending) ? r > 0 : r < 0;
        }
        return false;
    };
    std::stable_sort(recs.begin(), recs.end(), cmp);
    for (size_t i = 0; i < n; ++i)
        perm[i] = recs[i].index;
    store.permute(perm);
    return true;
}

int DWBase::sort()
{
    if (!d->def)
        return -1;
    if (!d->applySort())
        return -1;
    d->rowsChanged();
    return 1;
}

QString DWBase::sortText() const
{
    return d->def ? d->def->table.sort : QString();
}

long DWBase::find(const QString &expr, long start, long end)
{
    if (!d->def)
        return -1;
    const long n = rowCount();
    const auto &rows = d->store.primary();
    dw::FastPredicate fast;
    if (fast.compile(expr, [this](const QString &name) { return columnIndex(name); }, d->store.columns())) {
        if (n == 0)
            return 0;
        start = std::clamp<long>(start, 1, n);
        end = std::clamp<long>(end, 1, n);
        const long step = start <= end ? 1 : -1;
        for (long r = start;; r += step) {
            const long ahead = r + 8 * step;
            if (ahead >= 1 && ahead <= n)
                __builtin_prefetch(rows[size_t(ahead - 1)]->values.data());
            if (fast.test(*rows[size_t(r - 1)]))
                return r;
            if (r == end)
                return 0;
        }
    }
    dw::Expression e;
    QString err;
    if (!e.compile(expr, *d->primaryRows, err))
        return -1;
    if (n == 0)
        return 0;
    start = std::clamp<long>(start, 1, n);
    end = std::clamp<long>(end, 1, n);
    if (start <= end) {
        for (long r = start; r <= end; ++r)
            if (e.isTrue(*d->primaryRows, int(r)))
                return r;
    } else {
        for (long r = start; r >= end; --r)
            if (e.isTrue(*d->primaryRows, int(r)))
                return r;
    }
    return 0;
}

QString DWBase::evaluate(const QString &expr, long row)
{
    if (!d->def)
        return QStringLiteral("!");
    return dw::evaluateToText(expr, *d->primaryRows, int(row));
}

int DWBase::groupCalc()
{
    if (!d->def)
        return -1;
    d->store.touch();
    emit rowsChanged();
    return 1;
}

// ---- children -----------------------------------------------------------------------

int DWBase::getChild(const QString &column, DWBase *&child)
{
    child = nullptr;
    for (Private::Child &c : d->children) {
        if (c.column.compare(column.trimmed(), Qt::CaseInsensitive) == 0 && c.ds) {
            child = c.ds;
            return 1;
        }
    }
    return -1;
}

// ---- state ---------------------------------------------------------------------------

namespace {

constexpr quint32 kStateMagic = 0x56445753;   // "VDWS"
constexpr quint16 kStateVersion = 1;

enum CellTag : quint8 { TagNull = 0, TagString, TagInt, TagDouble, TagDate, TagDateTime, TagTime, TagOther };

void writeCell(QDataStream &s, const QVariant &v)
{
    if (isNull(v)) {
        s << quint8(TagNull);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QString: s << quint8(TagString) << v.toString(); break;
    case QMetaType::LongLong:
    case QMetaType::Int: s << quint8(TagInt) << qint64(v.toLongLong()); break;
    case QMetaType::Double: s << quint8(TagDouble) << v.toDouble(); break;
    case QMetaType::QDate: s << quint8(TagDate) << qint64(v.toDate().toJulianDay()); break;
    case QMetaType::QDateTime: s << quint8(TagDateTime) << v.toDateTime(); break;
    case QMetaType::QTime: s << quint8(TagTime) << qint32(v.toTime().msecsSinceStartOfDay()); break;
    default: s << quint8(TagOther) << v; break;
    }
}

// The next value of type T in the stream (T's default when the stream has
// run dry).
template <class T>
T readValue(QDataStream &s)
{
    T x{};
    s >> x;
    return x;
}

QVariant readCell(QDataStream &s, const dw::ColType &t)
{
    quint8 tag = 0;
    s >> tag;
    switch (tag) {
    case TagNull: return t.nullValue();
    case TagString: return readValue<QString>(s);
    case TagInt: return QVariant::fromValue<qlonglong>(readValue<qint64>(s));
    case TagDouble: return readValue<double>(s);
    case TagDate: return QDate::fromJulianDay(readValue<qint64>(s));
    case TagDateTime: return readValue<QDateTime>(s);
    case TagTime: return QTime::fromMSecsSinceStartOfDay(readValue<qint32>(s));
    case TagOther: return readValue<QVariant>(s);
    default: s.setStatus(QDataStream::ReadCorruptData); return QVariant();
    }
}

void writeRow(QDataStream &s, const Row &r)
{
    s << quint32(r.id) << quint8(r.status) << bool(r.selected) << bool(r.hidden);
    s << quint32(r.values.size());
    for (const QVariant &v : r.values)
        writeCell(s, v);
    s << bool(!r.original.empty());
    if (!r.original.empty())
        for (const QVariant &v : r.original)
            writeCell(s, v);
    s << quint32(r.modified.size());
    for (bool m : r.modified)
        s << m;
}

Row *readRow(QDataStream &s, const std::vector<dw::DataColumn> &cols)
{
    auto r = std::make_unique<Row>();
    quint32 id = 0, nvals = 0, nmod = 0;
    quint8 status = 0;
    bool selected = false, hidden = false, hasOriginal = false;
    s >> id >> status >> selected >> hidden >> nvals;
    if (s.status() != QDataStream::Ok || nvals != cols.size() || status > 3)
        return nullptr;
    r->id = id;
    r->status = RowStatus(status);
    r->selected = selected;
    r->hidden = hidden;
    for (quint32 i = 0; i < nvals; ++i)
        r->values.push_back(readCell(s, cols[i].type));
    s >> hasOriginal;
    if (hasOriginal)
        for (quint32 i = 0; i < nvals; ++i)
            r->original.push_back(readCell(s, cols[i].type));
    s >> nmod;
    if (nmod != 0 && nmod != nvals) {
        s.setStatus(QDataStream::ReadCorruptData);
        return nullptr;
    }
    for (quint32 i = 0; i < nmod; ++i) {
        bool m = false;
        s >> m;
        r->modified.push_back(m);
    }
    if (s.status() != QDataStream::Ok)
        return nullptr;
    return r.release();
}

} // namespace

long DWBase::getFullState(QByteArray &blob)
{
    blob.clear();
    if (!d->def)
        return -1;
    QDataStream s(&blob, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << kStateMagic << kStateVersion;
    s << d->dataObject << dw::writeDefinition(*d->def);
    s << bool(d->filterAsk) << qint64(d->currentRow) << qint32(d->currentColumn);
    s << quint32(d->store.nextId());
    const auto &order = d->store.order();
    s << quint32(order.size());
    for (const Row *r : order)
        writeRow(s, *r);
    const auto &del = d->store.deleted();
    s << quint32(del.size());
    for (const Row *r : del)
        writeRow(s, *r);
    return long(blob.size());
}

long DWBase::setFullState(const QByteArray &blob)
{
    QDataStream s(blob);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    s >> magic >> version;
    if (s.status() != QDataStream::Ok || magic != kStateMagic || version != kStateVersion)
        return -1;
    QString name, syntax;
    bool ask = false;
    qint64 current = 0;
    qint32 column = 0;
    quint32 nextId = 0, count = 0;
    s >> name >> syntax >> ask >> current >> column >> nextId;
    if (s.status() != QDataStream::Ok)
        return -1;
    auto def = std::make_unique<dw::Definition>();
    QString error;
    if (!dw::parseDefinition(syntax, *def, error))
        return -1;
    // read everything into a scratch store first: a bad blob changes nothing
    std::vector<dw::DataColumn> cols;
    for (const dw::ColumnDef &c : def->table.columns) {
        dw::DataColumn dc;
        dc.name = c.name;
        dc.type = dw::ColType::fromText(c.type);
        cols.push_back(dc);
    }
    std::vector<std::unique_ptr<Row>> order, del;
    s >> count;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        Row *r = readRow(s, cols);
        if (!r)
            return -1;
        order.emplace_back(r);
    }
    s >> count;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        Row *r = readRow(s, cols);
        if (!r)
            return -1;
        del.emplace_back(r);
    }
    if (s.status() != QDataStream::Ok)
        return -1;
    d->dataObject = name;
    d->installDefinition(std::move(def));
    for (auto &r : order) {
        const bool hidden = r->hidden;
        Row *raw = r.release();
        if (hidden)
            d->store.insertInto(Buf::Filter, d->store.count(Buf::Filter), raw);
        else
            d->store.append(raw);
    }
    for (auto &r : del)
        d->store.insertInto(Buf::Delete, d->store.count(Buf::Delete), r.release());
    d->store.setNextId(std::max<quint32>(nextId, 1));
    d->filterAsk = ask;
    d->currentRow = std::clamp<qint64>(current, 0, d->store.count(Buf::Primary));
    d->currentColumn = std::clamp<qint32>(column, 0, d->store.columnCount());
    onDefinitionReplaced();
    emit definitionChanged();
    emit rowsChanged();
    return 1;
}

// ---- import ------------------------------------------------------------------------------

long DWBase::Private::appendImported(const std::vector<dw::ImportRecord> &records)
{
    ImportError &err = importErrorStore();
    const auto &cols = store.columns();
    std::vector<Row *> made;
    made.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        Row *r = store.makeRow();
        made.push_back(r);
        const auto &rec = records[i];
        for (size_t c = 0; c < cols.size(); ++c) {
            if (c >= rec.size()) {
                r->values[c] = cols[c].type.nullValue();
                continue;
            }
            QVariant v;
            const dw::Conv res = dw::convertValue(cols[c].type, rec[c], v);
            if (res != dw::Conv::Ok) {
                err.row = long(i) + 1;
                err.column = int(c) + 1;
                err.text = QStringLiteral("Row %1, column %2 (%3): %4")
                               .arg(i + 1)
                               .arg(c + 1)
                               .arg(cols[c].name,
                                    res == dw::Conv::TooLong ? QStringLiteral("the text is too long")
                                                             : QStringLiteral("the value does not fit the column type"));
                for (Row *m : made)
                    store.destroyRow(m);
                return dw::ImportBadValue;
            }
            r->values[c] = v;
        }
        r->status = RowStatus::NewModified;
    }
    for (Row *r : made)
        store.append(r);
    if (currentRow == 0 && store.count(Buf::Primary) > 0)
        currentRow = 1;
    rowsChanged();
    return long(made.size());
}

long DWBase::importString(const QString &text, SaveAsType type)
{
    ImportError &err = importErrorStore();
    err = ImportError{};
    if (!d->def || d->store.columnCount() == 0) {
        err.text = QStringLiteral("没有数据窗口对象。");
        return dw::ImportUnreadable;
    }
    std::vector<dw::ImportRecord> records;
    int n = 0;
    if (type == SaveAsType::Text)
        n = dw::readTabText(text, records);
    else if (type == SaveAsType::CSV)
        n = dw::readCsvText(text, records);
    else
        n = dw::ImportUnknownFormat;
    if (n < 0) {
        err.text = n == dw::ImportEmpty ? QStringLiteral("输入中没有数据行。") : QStringLiteral("无法识别的文件格式。");
        return n;
    }
    return d->appendImported(records);
}

long DWBase::importFile(const QString &path)
{
    ImportError &err = importErrorStore();
    err = ImportError{};
    if (!d->def || d->store.columnCount() == 0) {
        err.text = QStringLiteral("没有数据窗口对象。");
        return dw::ImportUnreadable;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err.text = QStringLiteral("无法读取 %1：%2").arg(path, f.errorString());
        return dw::ImportUnreadable;
    }
    // Read, decoded, split and converted, a file takes up to some twenty
    // times its size: one the memory cannot hold is refused before it is read.
    constexpr qint64 kGrowth = 24;
    const qint64 free = availableMemory();
    if (free > 0 && f.size() > free / kGrowth) {
        err.text = QStringLiteral("文件太大（%1 MB），可用内存只能导入 %2 MB 以内的文件。")
                       .arg((f.size() + (1 << 20) - 1) >> 20)
                       .arg(free / kGrowth >> 20);
        return dw::ImportUnreadable;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::vector<dw::ImportRecord> records;
    int n = 0;
    if (suffix == QLatin1String("dbf")) {
        QString why;
        n = dw::readDbf(bytes, records, why);
        if (n < 0)
            err.text = why;
    } else {
        const QString text = dw::decodeImportText(bytes);
        n = suffix == QLatin1String("csv") ? dw::readCsvText(text, records) : dw::readTabText(text, records);
    }
    if (n < 0) {
        if (err.text.isEmpty())
            err.text = n == dw::ImportEmpty ? QStringLiteral("文件中没有数据行。") : QStringLiteral("无法识别的文件格式。");
        return n;
    }
    return d->appendImported(records);
}

int DWBase::saveAs(const QString &file, SaveAsType type, bool heading)
{
    if (!d->def || file.isEmpty())
        return -1;
    dw::SaveAsWriter writer = dw::saveAsWriter(type);
    if (!writer)
        return -1;
    SaveFile out(file);
    if (!out.open())
        return -1;
    QString error;
    if (!writer(*this, out.device(), heading, error)) {
        out.cancel();
        return -1;
    }
    return out.commit() ? 1 : -1;
}

// ---- test support ---------------------------------------------------------------------------

QString DWBase::dumpState() const
{
    static const char *names[] = {"NotModified", "DataModified", "New", "NewModified"};
    QString out;
    out += QStringLiteral("rows=%1 filtered=%2 deleted=%3 current=%4\n")
               .arg(rowCount())
               .arg(filteredCount())
               .arg(deletedCount())
               .arg(d->currentRow);
    const auto &cols = d->store.columns();
    auto line = [&](QChar buf, const Row *r) {
        QStringList vals;
        for (size_t c = 0; c < r->values.size(); ++c) {
            const QVariant &v = r->values[c];
            QString t = isNull(v) ? QStringLiteral("<null>") : dw::plainText(cols[c].type, v);
            if (r->itemModified(int(c)))
                t += u'*';
            vals << t;
        }
        out += QStringLiteral("%1 id=%2 %3%4 [%5]\n")
                   .arg(buf)
                   .arg(r->id)
                   .arg(QLatin1String(names[int(r->status)]))
                   .arg(r->selected ? QStringLiteral(" selected") : QString())
                   .arg(vals.join(u'|'));
    };
    for (const Row *r : d->store.order())
        line(r->hidden ? u'F' : u'P', r);
    for (const Row *r : d->store.deleted())
        line(u'D', r);
    return out;
}

// ---- what the view fills in ----------------------------------------------------------------

int DWBase::pageOfRow(long) const
{
    return 1;
}

int DWBase::pageCount() const
{
    return 1;
}

void DWBase::pageRange(long, long &first, long &last) const
{
    first = 1;
    last = rowCount();
}

bool DWBase::viewProperty(const QString &, QString &) const
{
    return false;
}

bool DWBase::setViewProperty(const QString &, const QString &)
{
    return false;
}

void DWBase::showDbError(long code, const QString &text, const QString &sql)
{
    QString msg = QStringLiteral("数据库错误代码：%1\n%2").arg(code).arg(text);
    if (!sql.isEmpty())
        msg += QStringLiteral("\n\n") + sql;
    messageBox(QStringLiteral("数据库错误"), msg, StopSign);
}

bool DWBase::askFilterExpression(QString &)
{
    return false;
}

// ---- DWProperty ---------------------------------------------------------------------------------

QString DWProperty::text() const
{
    return m_owner->getObjectProperty(m_path);
}

long DWProperty::toLong() const
{
    double v = 0;
    return dw::parseNumber(text(), v) ? long(v) : 0;
}

double DWProperty::toDouble() const
{
    double v = 0;
    return dw::parseNumber(text(), v) ? v : 0;
}

DWProperty &DWProperty::operator=(const QVariant &value)
{
    QString t;
    if (value.typeId() == QMetaType::Bool)
        t = value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    else if (value.typeId() == QMetaType::Double)
        t = dw::plainNumber(value.toDouble());
    else
        t = value.toString();
    m_owner->setObjectProperty(m_path, t);
    return *this;
}

DWProperty &DWProperty::operator=(double value)
{
    return *this = QVariant(value);
}

} // namespace rt
