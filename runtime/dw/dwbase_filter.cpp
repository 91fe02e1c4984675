#include "runtime/dw/dwbase_p.h"

namespace rt {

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

} // namespace rt
