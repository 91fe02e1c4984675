// The private part of DWBase, shared by the files that implement its sections
// (definition, update, rows and items, filter and sort, state, import).
#pragma once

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
#include "runtime/dw/import/reportdata.h"
#include "runtime/dw/saveaswriters.h"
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

inline ImportError &importErrorStore()
{
    static ImportError e;
    return e;
}

inline ImportRecords &importRecordsStore()
{
    static ImportRecords r;
    return r;
}

inline Buf toBuf(DWBuffer b)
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
inline QVariant itemAs(const QVariant &v, dw::ColKind kind)
{
    QVariant out;
    if (isNull(v) || dw::convertValue(dw::ColType{kind, 0}, v, out) != dw::Conv::Ok)
        return QVariant();
    return out;
}

inline DWItemStatus toStatus(RowStatus s)
{
    return DWItemStatus(int(s));
}

// Parsed definitions by lower-case name: each DataWindow gets its own copy.
inline QHash<QString, std::shared_ptr<const dw::Definition>> &definitionCache()
{
    static QHash<QString, std::shared_ptr<const dw::Definition>> cache;
    return cache;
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
    // The transaction and unit (Transaction::unit()) the edits still
    // pending were last sent in; none once they are stored or dropped
    // (flags reset, rows retrieved or reset). While they are, the store
    // keeps the rows changed since as they were sent (RowStore::markSent()).
    QPointer<Transaction> sentBy;
    quint64 sentUnit = 0;
    // The columns that tell a row read again for the row sent (see
    // DWBase::setSameRowColumns()).
    QStringList sameRowColumns, derivedColumns;
    // The columns of the row's other values (DWBase::setOtherColumns()).
    QStringList otherColumns;
    // Their SQL expression for the list's database; empty where it has none.
    QString otherValuesRead() const;
    void forgetSent()
    {
        sentBy.clear();
        sentUnit = 0;
        store.forgetSent();
    }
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
    QVariantList retrieveArgs;        // the last Retrieve's arguments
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
    // The definition as source text, each drop-down DataWindow that holds
    // rows written as its column's code table: the pairs of display and
    // data value of the rows the list offers (its primary buffer), so that
    // a copy made from the text shows each cell as this list shows it.
    QString describedSyntax() const;
    int column(const DWColumn &c) const;
    Row *primaryRow(long row) const { return store.row(Buf::Primary, row - 1); }
    // The primary row `row` and the 1-based column for an item to be set
    // to `value`, converted to the column's type in `out`; false when the
    // row or column is not there or the value does not fit.
    bool itemToSet(long row, const DWColumn &col, const QVariant &value, Row *&r, int &c, QVariant &out) const
    {
        r = primaryRow(row);
        c = column(col);
        return r && c >= 1 && dw::convertValue(store.columns()[size_t(c - 1)].type, value, out) == dw::Conv::Ok;
    }
    void clampCurrent();
    void rowsChanged();
    long doRetrieve(const QVariantList &args);
    bool fireDbError(long code, const QString &text, const QString &sql, DWBuffer buffer, long row);
    bool applyFilter();
    bool applySort();
    // The permutation of store.order() the sort criteria give (empty
    // without keys); false when the criteria are not valid.
    bool sortPermutation(std::vector<std::uint32_t> &perm);
    QString checkSelect(const QString &select);
    QString checkExpression(const QString &text) const;
    QString checkExpressions() const;
    bool tempKey(int col, int n, QVariant &out);
    long appendImported(const std::vector<dw::ImportRecord> &records, const std::vector<long> &lines = {});
    // The rows of tab-separated text, each made as its record is split, its
    // fields converted on the way (no list of every record's copies first);
    // as readTabText and appendImported together answer.
    long appendTabText(const QString &text);
    // A record as a new row, its fields converted (the columns past its
    // fields null); nullptr when a field does not convert, the import's
    // error naming it (`index` the record's, 0-based, `line` its line).
    // `room` holds the values until the row takes them, its capacity kept
    // for the next record's.
    Row *importedRow(const dw::ImportRecord &record, size_t index, long line, std::vector<QVariant> &room);
    // The rows made from an import's records appended, the records' lines
    // and widths kept for the caller.
    long appendMade(const std::vector<Row *> &made, std::vector<long> &&lines, std::vector<int> &&fields);
    // An import refused on a value: the rows made so far destroyed, no
    // records kept; answers ImportBadValue.
    long dropMade(const std::vector<Row *> &made);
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
    // Whether rows first .. first + count - 1 and column col are in the list.
    bool holdsRange(int first, int count, int col) const
    {
        return first >= 1 && count >= 0 && long(first) - 1 + count <= long(rows().size()) && col >= 1
               && col <= d->store.columnCount();
    }
    bool itemsAt(int first, int count, int col, QVariant *out) const override
    {
        const auto &r = rows();
        if (!holdsRange(first, count, col))
            return false;
        // rows and their values live apart: the row 16 further on is
        // fetched while this one's item is copied, and its values 8 on
        const size_t at = size_t(first - 1), c = size_t(col - 1), n = r.size();
        for (size_t k = 0; k < size_t(count); ++k) {
            if (at + k + 16 < n)
                __builtin_prefetch(r[at + k + 16]);
            if (at + k + 8 < n)
                __builtin_prefetch(r[at + k + 8]->values.address());
            out[k] = r[at + k]->values.at(c);
        }
        return true;
    }
    bool textsAt(int first, int count, int col, QStringView *out, std::uint8_t *nulls) const override
    {
        const auto &r = rows();
        if (!holdsRange(first, count, col))
            return false;
        // the row 16 further on, the values of the one 8 on and the text of
        // the one 4 on are fetched while this one's is read
        const size_t at = size_t(first - 1), c = size_t(col - 1), n = r.size();
        for (size_t k = 0; k < size_t(count); ++k) {
            if (at + k + 16 < n)
                __builtin_prefetch(r[at + k + 16]);
            if (at + k + 8 < n)
                r[at + k + 8]->values.prefetch(c, c);
            if (at + k + 4 < n)
                __builtin_prefetch(r[at + k + 4]->values.text(c).data());
            const dw::RowValues &v = r[at + k]->values;
            if (!v.isText(c))
                return false;
            nulls[k] = v.isNull(c) ? 1 : 0;
            out[k] = v.text(c);
        }
        return true;
    }
    const void *valuesOf(int row) const override
    {
        const auto &r = rows();
        return row >= 1 && row <= int(r.size()) ? r[size_t(row - 1)]->values.address() : nullptr;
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
        if (!m_whole)
            return d->store.isSelected(Buf::Primary, row - 1);
        const auto &f = d->store.flags();
        return row >= 1 && row <= int(f.size()) && (f[size_t(row - 1)] & dw::RowStore::kSelected);
    }
    void selectedRows(int first, int count, std::uint8_t *out) const override
    {
        d->store.selectedFlags(m_whole ? dw::RowStore::Places::Order : dw::RowStore::Places::Primary, first - 1, count,
                               out);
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
    QString syntax(const dw::Definition &) override { return d->describedSyntax(); }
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

} // namespace rt
