/*
 * Binds a data window definition to a row store and lets callers read and change it through text
 * requests and property paths. setDataObject and create both obtain a definition and hand it to
 * installDefinition, which takes ownership, resets the cursor and rebuilds the store's columns,
 * the computed fields and the child lists from it. The refresh methods redo those parts for a
 * definition that is already installed. Describe, modify and the property calls work on that one
 * definition together with the host object, and DWProperty forwards its reads and writes to the
 * property calls. The definition may be null, so code here tests it before use.
 */
#include "runtime/dw/dwbase_p.h"

namespace rt {

DWBase::Private::Private(DWBase *owner)
    : q(owner), primaryRows(std::make_unique<Rows>(this, false)), orderRows(std::make_unique<Rows>(this, true)),
      host(std::make_unique<Host>(this))
{
}

// The child lists belong to this object and go with it. A child that is already gone leaves a null
// pointer, and deleting null does nothing.
DWBase::Private::~Private()
{
    for (Child &c : children)
        delete c.ds.data();
}

// Takes ownership of the definition; null is allowed and leaves a list with no columns, computed
// fields or children. It emits no signal, so callers announce the change once they have finished
// their own steps.
void DWBase::Private::installDefinition(std::unique_ptr<dw::Definition> d)
{
    def = std::move(d);
    forgetSent();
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
                // An initial value that does not convert to the column's type, or converts to
                // null, is dropped, and the column then simply has no initial value.
                if (dw::convertValue(dc.type, c.initial, v) == dw::Conv::Ok && !isNull(v))
                    dc.initial = v;
            }
            cols.push_back(dc);
        }
        // Columns count from 1, and 0 means there is no current column.
        if (!cols.empty())
            currentColumn = 1;
    }
    store.setColumns(std::move(cols));
    refreshComputed();
    refreshChildren();
}

// Brings the store in line with a definition that was changed in place. As long as the column
// count is the same the rows are kept; otherwise everything is installed afresh.
void DWBase::Private::refreshColumns()
{
    if (!def)
        return;
    if (int(def->table.columns.size()) != store.columnCount()) {
        // the table changed shape: the rows cannot follow
        std::unique_ptr<dw::Definition> keep = std::move(def);
        // Going through the full install also resets the current row and column and rebuilds the
        // computed fields and children.
        installDefinition(std::move(keep));
        return;
    }
    // names, types and initial values may have changed; values stay
    std::vector<dw::DataColumn> cols = store.columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        const dw::ColumnDef &c = def->table.columns[i];
        cols[i].name = c.name;
        // Cleared first so that an initial value removed from the definition, or one that no
        // longer converts, does not linger from before.
        cols[i].initial = QVariant();
        if (!c.initial.isNull()) {
            QVariant v;
            if (dw::convertValue(cols[i].type, c.initial, v) == dw::Conv::Ok && !isNull(v))
                cols[i].initial = v;
        }
    }
    store.updateColumns(std::move(cols));
}

// Rebuilds the list from scratch and keeps just the expression text. Compute objects without a
// name are left out.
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

// Builds the child lists anew but carries over a child whose column and data object names both
// still match, ignoring case, so its rows survive. If column dept changes its dddw.name from d_a
// to d_b, nothing matches: a new child is made for d_b and the old one is deleted at the end.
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
                    // Emptying the old entry marks the child as taken: it cannot be matched a
                    // second time, and the clean-up loop below will not delete it.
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
    // What still holds a pointer here found no matching column, so nothing else in the new list
    // refers to it.
    for (Child &old : children)
        delete old.ds.data();
    children = std::move(next);
}

// Fills the drop-down lists that belong to the columns. A child that a script has retrieved is
// left alone, so its rows are not overwritten. With onlyEmpty set, a child is also skipped once it
// has been retrieved, even if that brought no rows.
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
        // A child's own transaction wins; the parent's is lent only where there is none. With
        // neither, the child is skipped.
        if (!cd->trans && trans)
            c.ds->setTransObject(trans);
        if (!cd->trans)
            continue;
        // The flag is up just for this call, so that a retrieve started here can be told from one
        // made elsewhere.
        cd->childRetrieve = true;
        c.ds->retrieve();
        cd->childRetrieve = false;
    }
}

// Writes the definition as text, with the rows of each filled child list put in as its column's
// code table. The installed definition is not touched: a copy is made when the first such column
// turns up, and without one the original is written directly.
QString DWBase::Private::describedSyntax() const
{
    if (!def)
        return QString();
    std::unique_ptr<dw::Definition> copy;
    for (const Child &c : children) {
        if (!c.ds)
            continue;
        const DWBase *child = c.ds.data();
        // Filtered rows count here but are not written below, so a child whose rows are all
        // filtered out gives an empty code table instead of keeping the column's own.
        if (child->rowCount() + child->filteredCount() == 0)
            continue;   // never filled: the column's own code table, if any, stands
        const int col = q->columnIndex(c.column);
        const dw::DwObject *o = col > 0 ? def->objectForColumn(col) : nullptr;
        if (!o)
            continue;
        const int display = child->columnIndex(o->attrs.value(QStringLiteral("dddw.displaycolumn")).trimmed());
        const int data = child->columnIndex(o->attrs.value(QStringLiteral("dddw.datacolumn")).trimmed());
        if (display < 1 || data < 1)
            continue;
        QStringList items;
        const long n = child->rowCount();
        items.reserve(int(n));
        for (long r = 1; r <= n; ++r)
            items << child->getItemString(r, display) + QLatin1Char('\t') + dw::valueText(child->getItem(r, data));
        if (!copy)
            copy = std::make_unique<dw::Definition>(*def);
        // Each entry is display text, a tab and the data value, and each ends in a slash. Rows
        // Sales/10 and HR/20 give "Sales", tab, "10/HR", tab, "20/".
        copy->column(col)->values = items.isEmpty() ? QString() : items.join(QLatin1Char('/')) + QLatin1Char('/');
    }
    return dw::writeDefinition(copy ? *copy : *def);
}

// Turns a name or number into a column number from 1, or 0 if there is no definition or the number
// is out of range. With 5 columns, 5 stays 5 and 6 gives 0.
int DWBase::Private::column(const DWColumn &c) const
{
    if (!def)
        return 0;
    if (c.byName())
        return q->columnIndex(c.name());
    return c.number() >= 1 && c.number() <= store.columnCount() ? c.number() : 0;
}

// Keeps the current row within the primary rows: row 7 of 5 becomes 5, and any row becomes 0 when
// the list is empty. A current row of 0 is kept even if rows exist, as it means that none is
// current.
void DWBase::Private::clampCurrent()
{
    const long n = store.count(Buf::Primary);
    if (currentRow > n)
        currentRow = n;
    if (currentRow < 1 && n > 0 && currentRow != 0)
        currentRow = 1;
}

// Clamps before the signal so that listeners never read a current row past the end.
void DWBase::Private::rowsChanged()
{
    clampCurrent();
    emit q->rowsChanged();
}

// Gives the dberror event the first say. A return value of 1 suppresses the message and yields
// true; any other result shows the message and yields false.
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

DWBase::~DWBase()
{
    // edits sent in a save whose outcome may still be to learn go with the
    // list
    if (d->sentBy && d->sentUnit)
        d->sentBy->listGone(d->sentUnit);
}

// Loads a definition by name. An empty name clears the list and returns 1; a name that cannot be
// loaded or parsed also clears it but returns -1. The signals go out in each case.
int DWBase::setDataObject(const QString &name)
{
    d->dataObject = name;
    std::unique_ptr<dw::Definition> def;
    // Trimming and lower-casing let " D_Emp " and "d_emp" share one cache entry. Failures are not
    // cached, so a later call tries to load again.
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
        // Each list gets its own copy, so changes made through modify do not reach the cached
        // definition or other lists.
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

// Builds the list from definition text and any rows stored in it. Errors in the text, the stored
// data or the expressions leave the list without a definition and return -1.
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
            // The rows are taken out of the definition that gets installed. Erasing invalidates
            // the iterator, so the loop has to end here; just the first data item is read.
            items.erase(it);
            break;
        }
    }
    if (!ok)
        def.reset();
    // On failure this installs null, which also discards the previous definition.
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

// throwBadProperty must not return, because the code after it dereferences the definition.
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
    // Traced before the throw below, so that failed settings are recorded with their error text.
    if (test::dwTraceOn())
        test::recordDwTrace({instanceName(), QStringLiteral("set"), path + QLatin1Char('=') + value, ok ? QString() : error});
    if (!ok)
        throwBadProperty(path);
}

// ---- test support ---------------------------------------------------------------------------

QString DWBase::dumpState() const
{
    // Indexed by the numeric row status, so the order here must follow that enumeration.
    static const char *names[] = {"NotModified", "DataModified", "New", "NewModified"};
    QString out;
    out += QStringLiteral("rows=%1 filtered=%2 deleted=%3 current=%4\n")
               .arg(rowCount())
               .arg(filteredCount())
               .arg(deletedCount())
               .arg(d->currentRow);
    const auto &cols = d->store.columns();
    auto line = [&](QChar buf, const Row *r, bool selected) {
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
                   .arg(selected ? QStringLiteral(" selected") : QString())
                   .arg(vals.join(u'|'));
    };
    const auto &order = d->store.order();
    const auto &flags = d->store.flags();
    // order and flags run in parallel and cover shown and hidden rows alike; the hidden flag
    // decides between F and P.
    for (size_t i = 0; i < order.size(); ++i)
        line(flags[i] & dw::RowStore::kHidden ? u'F' : u'P', order[i], flags[i] & dw::RowStore::kSelected);
    for (const Row *r : d->store.deleted())
        line(u'D', r, r->selected);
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

// Treats the whole list as one page. With no rows, last is 0 and so lies before first.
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
    // Appended after the placeholders are filled, so percent signs in the SQL stay as they are.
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

// Drops the fraction, so "12.9" gives 12, and text that is not a number gives 0. An unknown path
// still throws from text().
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

// Writes straight through to the owner; nothing is kept here. Booleans need their own case because
// QVariant would turn them into "true" and "false" rather than yes and no.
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
    // The explicit QVariant selects the other overload; assigning the bare double would call this
    // one again without end.
    return *this = QVariant(value);
}

} // namespace rt
