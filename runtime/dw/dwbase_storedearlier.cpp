// A list whose edits went in a save whose outcome was not known: the
// outcome learnt before its next save, the save refused when that one was
// stored, and the list then taking what is stored with the edits made
// since put back.
#include "runtime/dw/dwbase_p.h"

#include "runtime/core/samevalue.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <vector>

namespace rt {

bool DWBase::editsStoredEarlier()
{
    Transaction *by = d->sentBy;
    Transaction *t = d->trans;
    // The outcome still to learn is learnt first, without refusing this
    // save for it: the list that carried it refuses itself below, another
    // list goes on with its own edits.
    for (Transaction *x : {by, t}) {
        if (!x || !x->outcomePending() || x->learnPending())
            continue;
        if (t && t != x)
            t->setError(x->SQLDBCode, x->SQLErrText, x->failure());
        return true;
    }
    if (!by || !by->refuseStoredUnit(d->sentUnit)) {
        // Learnt taken back (or never in doubt): every edit goes again
        // with this save, nothing is to be put back.
        if (!by || !by->outcomePending())
            d->store.forgetSent();
        return false;
    }
    // (carried by another transaction than the list's now: the list's says it)
    if (t && t != by)
        t->setError(by->SQLDBCode, by->SQLErrText, by->failure());
    return true;
}

bool DWBase::editsLearntStored() const
{
    const Transaction *by = d->sentBy;
    return by && by->unitLearntStored(d->sentUnit);
}

void DWBase::keepSentOnlyWhilePending()
{
    const Transaction *by = d->sentBy;
    if (!by || !by->outcomePending())
        d->store.forgetSent();
}

int DWBase::setItemAsSent(long row, const DWColumn &col, const QVariant &value)
{
    Row *r = nullptr;
    int c = 0;
    QVariant v;
    if (!d->itemToSet(row, col, value, r, c, v))
        return -1;
    d->store.setValueAsSent(r, c - 1, std::move(v));
    emit itemChanged(row, c);
    return 1;
}

namespace {

// The values of a row's key columns as one text.
QString keyText(const dw::RowValues &values, const std::vector<int> &keys)
{
    QString text;
    for (int c : keys) {
        const QVariant v = values.at(size_t(c));
        text += isNull(v) ? QStringLiteral("\x1e") : v.toString();
        text += QChar(0x1f);
    }
    return text;
}

// A row named for the user by its first few values (the key's first).
QString rowName(const dw::RowValues &values, const std::vector<int> &keys, int columns)
{
    std::vector<int> order = keys;
    for (int c = 0; c < columns; ++c)
        if (std::find(keys.begin(), keys.end(), c) == keys.end())
            order.push_back(c);
    QStringList said;
    for (int c : order) {
        const QVariant v = values.at(size_t(c));
        if (!isNull(v) && !v.toString().trimmed().isEmpty())
            said << v.toString().trimmed();
        if (said.size() == 4)
            break;
    }
    return said.join(QStringLiteral("，"));
}

} // namespace

void DWBase::setSameRowColumns(const QStringList &columns, const QStringList &derived)
{
    d->sameRowColumns = columns;
    d->derivedColumns = derived;
}

void DWBase::setOtherColumns(const QStringList &columns)
{
    d->otherColumns = columns;
}

QStringList DWBase::otherColumns() const
{
    return d->otherColumns;
}

QString DWBase::Private::otherValuesRead() const
{
    if (otherColumns.isEmpty() || !trans || !def)
        return QString();
    const Transaction::Engine engine = trans->engine();
    const bool pg = engine == Transaction::Engine::PostgreSQL;
    if (!pg && engine != Transaction::Engine::SQLite)
        return QString();
    // each value written so that no two different sets of values make the
    // same text: on PostgreSQL as a literal (a NULL as NULL, a text quoted),
    // on the embedded database as its type and the hex of every byte it
    // holds (its quote() stops at a zero byte, and a text in letters the
    // driver may have read once reads back otherwise), a real in all its
    // 17 digits (its text as the engine writes it has 15)
    QStringList nulls, literals;
    for (const QString &c : otherColumns) {
        const QString column = (def->table.updateTable.isEmpty() ? QString() : def->table.updateTable + u'.') + trans->quoteIdentifier(c);
        nulls << column + QStringLiteral(" IS NULL");
        literals << (pg ? QStringLiteral("quote_nullable(%1)")
                        : QStringLiteral("typeof(%1) || ':' || CASE typeof(%1) WHEN 'real' THEN printf('%!.17g', %1) ELSE hex(%1) END"))
                        .arg(column);
    }
    return QStringLiteral("CASE WHEN ") + nulls.join(QStringLiteral(" AND ")) + QStringLiteral(" THEN NULL ELSE ") +
           literals.join(QStringLiteral(" || ',' || ")) + QStringLiteral(" END");
}

QVariant DWBase::getRowOtherValues(long row, DWBuffer buffer) const
{
    const Row *r = d->store.row(toBuf(buffer), row - 1);
    const QVariant *b = r ? r->storedBytes(Row::kOtherValues) : nullptr;
    return b ? *b : QVariant();
}

long DWBase::retrieveStoredKeepingLater(LaterEdits *later)
{
    if (!d->def)
        return -1;
    const std::unique_ptr<dw::SentRows> sent = d->store.takeSent();
    const int columns = d->store.columnCount();
    // The key finds a row read again; every column the list writes tells
    // whether it is still the row as sent. A key is only a place: a
    // renumbering (the save's own, or another workstation's) may have put
    // another row under it, and another workstation may have changed the
    // row since. An edit made on the row as sent is put back only on that
    // row unchanged; on any other it would overwrite what it never saw.
    // (Not only the columns its update compares: a list whose update
    // checks its key alone would put an edit on whatever row now holds
    // that key.)
    std::vector<int> keys, compared;
    std::vector<bool> text(size_t(std::max(columns, 0)), false);
    for (int c = 0; c < d->def->columnCount() && c < columns; ++c) {
        const auto &def = d->def->table.columns[size_t(c)];
        if (def.key)
            keys.push_back(c);
        if (def.key || def.updatable)
            compared.push_back(c);
        text[size_t(c)] = def.kind() == dw::ValueKind::String;
    }

    // What came after the send, before the rows go: rows made since
    // (copies, with their statuses and marks), rows changed since (their
    // values now and as sent), rows deleted since (as sent).
    struct Sent {
        dw::RowValues values;
        bool wasNew = false;   // added by the save: the server may have filled what it left empty
        QVariant other;        // the row's other values as read (invalid: none)
    };
    struct Changed {
        dw::RowValues now;
        Sent sent;
    };
    std::vector<std::pair<std::unique_ptr<Row>, bool>> added;   // row, hidden
    std::vector<Changed> changed;
    std::vector<Sent> deleted;
    auto sentOf = [](const dw::SentRow &row, const Row *held = nullptr) {
        const QVariant *other = held ? held->storedBytes(Row::kOtherValues) : nullptr;
        return Sent{row.values, row.status == dw::RowStatus::New || row.status == dw::RowStatus::NewModified,
                    other ? *other : QVariant()};
    };
    if (sent) {
        const auto &order = d->store.order();
        const auto &flags = d->store.flags();
        QHash<std::uint32_t, bool> here;   // rows still here: in the delete buffer
        for (size_t i = 0; i < order.size(); ++i) {
            const Row *r = order[i];
            if (r->id >= sent->firstLater) {
                added.emplace_back(std::make_unique<Row>(*r), (flags[i] & dw::RowStore::kHidden) != 0);
                continue;
            }
            const auto it = sent->changed.find(r->id);
            if (it == sent->changed.end())
                continue;
            here.insert(r->id, false);
            if (it->second.deleted) {
                // deleted when sent, back since: stored deleted, so new again
                auto copy = std::make_unique<Row>(*r);
                copy->original.clear();
                copy->status = dw::RowStatus::NewModified;
                added.emplace_back(std::move(copy), (flags[i] & dw::RowStore::kHidden) != 0);
                continue;
            }
            bool differs = false;
            for (int c = 0; c < columns && !differs; ++c)
                differs = !sameValue(r->values.at(size_t(c)), it->second.values.at(size_t(c)));
            if (differs)
                changed.push_back({r->values, sentOf(it->second, r)});
        }
        for (const Row *r : d->store.deleted()) {
            here.insert(r->id, true);
            const auto it = sent->changed.find(r->id);
            if (it != sent->changed.end() && !it->second.deleted)
                deleted.push_back(sentOf(it->second, r));
        }
        // A row deleted since that left no trace (a new row, stored by the
        // save as sent): deleted again.
        for (const auto &[id, row] : sent->changed)
            if (row.deletedSince && !row.deleted && !here.contains(id))
                deleted.push_back(sentOf(row));
    }

    // The columns that tell the same row (0-based), and how many rows of
    // the list hold each of their values (a value two rows hold tells no
    // row apart): counted over the rows as they were sent.
    std::vector<int> identity;
    for (const QString &name : d->sameRowColumns)
        if (const int c = d->def->columnIndex(name) - 1; c >= 0 && c < columns)
            identity.push_back(c);
    auto countValues = [&](const std::vector<const dw::RowValues *> &of) {
        std::vector<QHash<QString, int>> counts(identity.size());
        for (const dw::RowValues *v : of)
            for (size_t i = 0; i < identity.size(); ++i)
                if (const QVariant x = v->at(size_t(identity[i])); !isNull(x))
                    ++counts[i][x.toString().trimmed()];
        return counts;
    };
    std::vector<QHash<QString, int>> heldBefore, heldNow;
    if (!identity.empty() && (!changed.empty() || !deleted.empty())) {
        std::vector<const dw::RowValues *> before;
        QHash<std::uint32_t, const dw::RowValues *> asSent;
        if (sent)
            for (const auto &[id, row] : sent->changed)
                asSent.insert(id, &row.values);
        for (const auto *list : {&d->store.order(), &d->store.deleted()})
            for (const Row *r : *list) {
                if (sent && r->id >= sent->firstLater)
                    continue;
                before.push_back(asSent.value(r->id, &r->values));
            }
        heldBefore = countValues(before);
    }

    const long rows = retrieveAgain();
    if (rows < 0)
        return rows;
    if (!heldBefore.empty()) {
        std::vector<const dw::RowValues *> now;
        for (const Row *r : d->store.order())
            now.push_back(&r->values);
        heldNow = countValues(now);
    }
    if (changed.empty() && deleted.empty() && added.empty())
        return rows;

    // The rows read again by their keys (a key met twice finds none).
    QHash<QString, Row *> byKey;
    if (!keys.empty() && (!changed.empty() || !deleted.empty()))
        for (Row *r : d->store.order()) {
            const QString k = keyText(r->values, keys);
            const auto it = byKey.find(k);
            if (it == byKey.end())
                byKey.insert(k, r);
            else
                it.value() = nullptr;
        }
    auto find = [&](const dw::RowValues &values) -> Row * {
        return keys.empty() ? nullptr : byKey.value(keyText(values, keys), nullptr);
    };
    // (a text the server pads to its column's width is the same text; an
    // empty value of a row the save added may be stored as the column's
    // default)
    auto columnAsSent = [&](const Row *r, const Sent &sent, int c) {
        const QVariant was = sent.values.at(size_t(c)), is = r->values.at(size_t(c));
        if (sent.wasNew && isNull(was))
            return true;
        if (text[size_t(c)] && !isNull(was) && !isNull(is)) {
            const QString a = was.toString(), b = is.toString();
            qsizetype ea = a.size(), eb = b.size();
            while (ea > 0 && a.at(ea - 1) == u' ')
                --ea;
            while (eb > 0 && b.at(eb - 1) == u' ')
                --eb;
            return QStringView(a).left(ea) == QStringView(b).left(eb);
        }
        return sameValue(is, was);
    };
    // (and, with `others`, the values the list does not read, where it
    // reads them: rows alike in every column of the list are told apart by
    // them)
    auto asSent = [&](const Row *r, const Sent &sent, bool others = true) {
        const QVariant *other = r->storedBytes(Row::kOtherValues);
        if (others && (other ? !sent.other.isValid() || other->toByteArray() != sent.other.toByteArray() : sent.other.isValid()))
            return false;
        return std::all_of(compared.begin(), compared.end(), [&](int c) { return columnAsSent(r, sent, c); });
    };
    // Whether the row read again under the key is the row as sent: the
    // first of the columns that tell the same row that both hold, with a
    // value no other row holds as sent or as read again, decides (a student
    // renamed elsewhere is still himself; a namesake with another
    // examination number is not); a NULL or a value two rows share tells
    // nothing, and a row no such column decides is the same only as sent
    // in every column the list writes.
    std::vector<bool> derived(size_t(std::max(columns, 0)), false);
    for (const QString &name : d->derivedColumns)
        if (const int c = d->def->columnIndex(name) - 1; c >= 0 && c < columns && !identity.empty())
            derived[size_t(c)] = true;
    // (-1: no such column decides)
    auto decidedSame = [&](const Row *r, const Sent &sent) {
        for (size_t i = 0; i < identity.size() && i < heldBefore.size(); ++i) {
            const int c = identity[i];
            const QVariant was = sent.values.at(size_t(c)), is = r->values.at(size_t(c));
            if (isNull(was) || isNull(is) || heldBefore[i].value(was.toString().trimmed()) != 1 ||
                heldNow[i].value(is.toString().trimmed()) != 1)
                continue;
            return columnAsSent(r, sent, c) ? 1 : 0;
        }
        return -1;
    };
    auto sameRow = [&](const Row *r, const Sent &sent) {
        const int decided = decidedSame(r, sent);
        return decided < 0 ? asSent(r, sent) : decided == 1;
    };
    // The edits of a row changed since may go onto the row read again:
    // without columns telling the same row, the row as sent; with them,
    // the same row whose every column edited since is still as sent there
    // (or already holds the edit).
    auto takesEdits = [&](const Row *r, const Changed &c) {
        if (identity.empty())
            return asSent(r, c.sent);
        if (!sameRow(r, c.sent))
            return false;
        for (int k = 0; k < columns; ++k) {
            const QVariant &now = c.now.at(size_t(k));
            if (!derived[size_t(k)] && !sameValue(now, c.sent.values.at(size_t(k))) && !sameValue(now, r->values.at(size_t(k))) &&
                !columnAsSent(r, c.sent, k))
                return false;
        }
        return true;
    };
    LaterEdits own;
    for (const Changed &c : changed) {
        Row *r = find(c.sent.values);
        if (!r || !takesEdits(r, c)) {
            own.notKept << rowName(c.sent.values, keys, columns);
            continue;
        }
        for (int k = 0; k < columns; ++k) {
            const QVariant now = c.now.at(size_t(k));
            if (!derived[size_t(k)] && !sameValue(now, c.sent.values.at(size_t(k))) && !sameValue(now, r->values.at(size_t(k))))
                d->store.setValue(r, k, now);
        }
        own.kept = true;
    }
    for (const Sent &gone : deleted) {
        Row *r = find(gone.values);
        if (!r) {
            // gone from the table too; without a key it cannot be told
            if (keys.empty())
                own.notKept << rowName(gone.values, keys, columns);
            continue;
        }
        // (as sent in every column the list writes; the values it does not
        // read tell only a row no column of identity decides)
        const int decided = identity.empty() ? -1 : decidedSame(r, gone);
        if (decided == 0 || !asSent(r, gone, decided < 0)) {
            own.notKept << rowName(gone.values, keys, columns);
            continue;
        }
        const long at = d->store.indexOf(Buf::Primary, r);
        if (at >= 0) {
            d->store.deletePrimary(at);
        } else {
            const long hidden = d->store.indexOf(Buf::Filter, r);
            for (Row *t : d->store.take(Buf::Filter, hidden, hidden))
                d->store.insertInto(Buf::Delete, d->store.count(Buf::Delete), t);
        }
        own.kept = true;
    }
    for (auto &[row, hidden] : added) {
        d->store.renumber(row.get());
        d->store.append(row.release(), hidden);
        own.kept = true;
    }
    // (the list's filter judges the rows as they now are)
    if (!d->def->table.filter.trimmed().isEmpty())
        d->applyFilter();
    d->clampCurrent();
    d->rowsChanged();
    if (later) {
        later->kept = later->kept || own.kept;
        later->notKept << own.notKept;
    }
    return d->store.count(Buf::Primary);
}

} // namespace rt
