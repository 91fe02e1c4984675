#include "runtime/dw/sortorder.h"

#include "runtime/core/value.h"
#include "runtime/dw/data/coltype.h"
#include "runtime/dw/data/inparts.h"
#include "runtime/dw/data/memoryorder.h"
#include "runtime/dw/data/scratch.h"
#include "runtime/dw/expr/expression.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

namespace rt::dw {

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

// A number as an unsigned integer of the same order; 0 is left for null
// (the smallest pattern a number gets is that of -infinity, ~0xFFF0...).
// Both zeros compare equal, so they share a pattern. NaN has no place.
std::uint64_t orderedBits(double d)
{
    if (d == 0)
        d = 0.0;
    const auto b = std::bit_cast<std::uint64_t>(d);
    return (b >> 63) ? ~b : (b | (std::uint64_t(1) << 63));
}

// Text keys after the first are compared as texts when the keys before them
// tie (ranking every text first would cost a sort of its own).
enum class Mode : std::uint8_t { Number, Text, LazyText, Generic };

// Texts read in place (stored ones in their rows, which a sort does not
// write), each with its row.
using Texts = std::vector<std::pair<QStringView, std::uint32_t>>;

// Texts get their rank in the code page's order (equal texts one rank),
// given to `put(row, rank)`.
template <class Put> void rankTexts(Texts &texts, Put put)
{
    std::sort(texts.begin(), texts.end(), [](const auto &a, const auto &b) { return compareText(a.first, b.first) < 0; });
    std::uint64_t rank = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i == 0 || compareText(texts[i - 1].first, texts[i].first) != 0)
            ++rank;
        put(texts[i].second, rank);
    }
}

// The text a key holds as a pointer to its view (0 for null) compared
// with another's.
int compareTextKeys(std::uint64_t x, std::uint64_t y)
{
    return !x || !y ? (x ? 1 : -1)
                    : compareText(*reinterpret_cast<const QStringView *>(std::uintptr_t(x)),
                                  *reinterpret_cast<const QStringView *>(std::uintptr_t(y)));
}

constexpr size_t kInline = 3;
struct Record {
    std::uint64_t key[kInline];
    std::uint32_t index;
};

// Fetches ahead the values of columns [from, to] of the row some steps on
// in a pass of n steps, `rowAt(k)` the row of step k (rows and their values
// live apart: both). Always inlined: GCC takes a function that only fetches
// ahead for one without effect and drops the call.
template <class RowAt>
[[gnu::always_inline]] inline void prefetchValues(RowAt rowAt, size_t i, size_t n, size_t from, size_t to)
{
    if (i + 32 < n)
        __builtin_prefetch(rowAt(i + 32));
    if (i + 16 < n)
        rowAt(i + 16)->values.prefetch(from, to);
}

// Sorts records that stand in row order by a comparison whose last word is
// the row's index. Rows already in that order (a table stored in the order
// asked for, a key every row shares, as a new year's class before any
// division) are the answer as they stand: one look along them instead of
// a sort.
template <typename Less>
void sortUnlessInOrder(Scratch<Record> &recs, const Less &less)
{
    if (!std::is_sorted(recs.begin(), recs.end(), less))
        std::sort(recs.begin(), recs.end(), less);
}

// The order when every key is a stored column, the first ones numbers (the
// very first may be a text): those are read from every row and sorted on;
// the later keys are read only for the rows that tie on the first ones,
// which for keys of many values are few, and those rows are then sorted
// among themselves. Answers false, leaving `perm` to the reading of every
// key, where a number read is NaN: such a key is compared as values.
bool sortOnFirstKeys(const std::vector<Row *> &rows, const std::vector<SortKeyValues> &keys, std::vector<std::uint32_t> &perm)
{
    const size_t n = rows.size();
    const size_t nk = keys.size();
    if (nk <= kInline)
        return false;
    for (size_t k = 0; k < nk; ++k)
        if (keys[k].column <= 0 || (k > 0 && k < kInline && keys[k].text))
            return false;
    auto bytesOf = [&](size_t first, size_t last, size_t &from, size_t &to) {
        size_t lo = SIZE_MAX, hi = 0;
        for (size_t k = first; k < last; ++k) {
            lo = std::min(lo, size_t(keys[k].column - 1));
            hi = std::max(hi, size_t(keys[k].column - 1));
        }
        from = lo;
        to = hi;
    };

    // The first keys of every row, inline in its record.
    Scratch<Record> recs(n);
    Texts texts;
    const bool firstText = keys[0].text;
    if (firstText)
        texts.reserve(n);
    int at[kInline];
    for (size_t k = 0; k < kInline; ++k)
        at[k] = keys[k].column - 1;
    size_t from = 0, to = 0;
    bytesOf(0, kInline, from, to);
    const MemoryOrder place(rows, n);
    // Reading the rows waits on memory most of the time: without a first
    // text key (whose texts are gathered in one list) the rows are read in
    // parts on several threads, each writing the records of its own rows.
    std::atomic<bool> notANumber{false};
    auto readKeys = [&](size_t first, size_t last) {
        for (size_t j = first; j < last; ++j) {
            prefetchValues([&](size_t k) { return rows[place[k]]; }, j, last, from, to);
            const size_t i = place[j];
            const RowValues &values = rows[i]->values;
            Record &r = recs[i];
            r.index = std::uint32_t(i);
            for (size_t k = 0; k < kInline; ++k) {
                r.key[k] = 0;
                if (values.isNull(size_t(at[k])))
                    continue;
                if (k == 0 && firstText) {
                    texts.emplace_back(values.text(size_t(at[k])), std::uint32_t(i));
                    continue;
                }
                const double d = numberOf(values.at(size_t(at[k])));
                if (std::isnan(d)) {
                    notANumber.store(true, std::memory_order_relaxed);
                    return;
                }
                r.key[k] = orderedBits(d);
            }
        }
    };
    if (firstText)
        readKeys(0, n);
    else
        inParts(n, 16384, readKeys);
    if (notANumber.load())
        return false;
    if (firstText) {
        rankTexts(texts, [&](std::uint32_t i, std::uint64_t rank) { recs[i].key[0] = rank; });
        texts = Texts();
    }
    for (size_t k = 0; k < kInline; ++k)
        if (keys[k].descending)
            for (Record &r : recs)
                r.key[k] = ~r.key[k];
    auto sameFirst = [](const Record &a, const Record &b) {
        for (size_t k = 0; k < kInline; ++k)
            if (a.key[k] != b.key[k])
                return false;
        return true;
    };
    // the index breaks ties: equal rows keep their order
    std::sort(recs.begin(), recs.end(), [](const Record &a, const Record &b) {
        for (size_t k = 0; k < kInline; ++k)
            if (a.key[k] != b.key[k])
                return a.key[k] < b.key[k];
        return a.index < b.index;
    });

    // The runs of rows that tie on the first keys.
    std::vector<std::pair<size_t, size_t>> runs;
    std::vector<std::uint32_t> tied;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && sameFirst(recs[i], recs[j]))
            ++j;
        if (j - i > 1) {
            runs.emplace_back(i, j);
            for (size_t t = i; t < j; ++t)
                tied.push_back(recs[t].index);
        }
        i = j;
    }
    if (!runs.empty()) {
        // Their later keys, read in the rows' order: numbers as ordered
        // integers, texts as pointers compared when they meet.
        std::sort(tied.begin(), tied.end());
        const size_t nl = nk - kInline;
        std::vector<std::uint64_t> later(tied.size() * nl, 0);
        // the texts of later keys, their keys pointing at them
        std::vector<QStringView> laterTexts(tied.size() * nl);
        bytesOf(kInline, nk, from, to);
        const size_t nt = tied.size();
        for (size_t s = 0; s < nt; ++s) {
            prefetchValues([&](size_t k) { return rows[tied[k]]; }, s, nt, from, to);
            const RowValues &values = rows[tied[s]]->values;
            std::uint64_t *out = later.data() + s * nl;
            for (size_t k = kInline; k < nk; ++k) {
                const size_t c = size_t(keys[k].column - 1);
                std::uint64_t &o = out[k - kInline];
                if (keys[k].text) {
                    if (!values.isNull(c)) {
                        QStringView &t = laterTexts[s * nl + (k - kInline)];
                        t = values.text(c);
                        o = reinterpret_cast<std::uintptr_t>(&t);
                    }
                    continue;
                }
                if (!values.isNull(c)) {
                    const double d = numberOf(values.at(c));
                    if (std::isnan(d))
                        return false;
                    o = orderedBits(d);
                }
                if (keys[k].descending)
                    o = ~o;
            }
        }
        // A tied record needs its first keys no more: it holds its row's
        // place among the tied rows instead.
        for (const auto &[first, last] : runs) {
            for (size_t t = first; t < last; ++t)
                recs[t].key[0] = std::uint64_t(std::lower_bound(tied.begin(), tied.end(), recs[t].index) - tied.begin());
            std::sort(recs.begin() + first, recs.begin() + last, [&](const Record &a, const Record &b) {
                const std::uint64_t *x = later.data() + a.key[0] * nl, *y = later.data() + b.key[0] * nl;
                for (size_t k = 0; k < nl; ++k) {
                    if (x[k] == y[k])
                        continue;
                    const SortKeyValues &key = keys[kInline + k];
                    if (!key.text)
                        return x[k] < y[k];
                    const int r = compareTextKeys(x[k], y[k]);
                    if (r != 0)
                        return key.descending ? r > 0 : r < 0;
                }
                return a.index < b.index;
            });
        }
    }
    perm.resize(n);
    for (size_t i = 0; i < n; ++i)
        perm[i] = recs[i].index;
    return true;
}

} // namespace

std::vector<std::uint32_t> sortOrder(const std::vector<Row *> &rows, const std::vector<SortKeyValues> &keys)
{
    const size_t n = rows.size();
    const size_t nk = keys.size();
    std::vector<std::uint32_t> perm(n);
    if (n == 0 || nk == 0) {
        for (size_t i = 0; i < n; ++i)
            perm[i] = std::uint32_t(i);
        return perm;
    }
    if (sortOnFirstKeys(rows, keys, perm))
        return perm;
    // Every key of a row in one place: m[i * nk + k], 0 for null.
    Scratch<std::uint64_t> m(n * nk);
    std::fill(m.begin(), m.end(), std::uint64_t(0));
    std::vector<Mode> mode(nk);
    std::vector<Texts> texts(nk);
    std::vector<size_t> columnKeys;
    for (size_t k = 0; k < nk; ++k) {
        const SortKeyValues &key = keys[k];
        if (key.column > 0) {
            mode[k] = key.text ? Mode::Text : Mode::Number;
            columnKeys.push_back(k);
            if (key.text)
                texts[k].reserve(n);
            continue;
        }
        bool allNumber = true, allText = true;
        for (const QVariant &v : *key.values) {
            if (isNull(v))
                continue;
            allNumber = allNumber && numberLike(v.typeId());
            allText = allText && v.typeId() == QMetaType::QString;
        }
        mode[k] = allNumber ? Mode::Number : allText ? Mode::Text : Mode::Generic;
        const std::vector<QVariant> &vals = *key.values;
        for (size_t i = 0; i < n && mode[k] != Mode::Generic; ++i) {
            const QVariant &v = vals[i];
            if (isNull(v))
                continue;
            if (mode[k] == Mode::Text) {
                texts[k].emplace_back(QStringView(*static_cast<const QString *>(v.constData())), std::uint32_t(i));
                continue;
            }
            const double d = numberOf(v);
            if (std::isnan(d))
                mode[k] = Mode::Generic;
            else
                m[i * nk + k] = orderedBits(d);
        }
    }
    // Stored columns: one pass over the rows for all of them.
    if (!columnKeys.empty()) {
        // the part of a row's values the keys read, in cache lines
        size_t lo = SIZE_MAX, hi = 0;
        for (size_t k : columnKeys) {
            lo = std::min(lo, size_t(keys[k].column - 1));
            hi = std::max(hi, size_t(keys[k].column - 1));
        }
        const size_t from = lo, to = hi;
        for (size_t i = 0; i < n; ++i) {
            prefetchValues([&](size_t k) { return rows[k]; }, i, n, from, to);
            const dw::RowValues &values = rows[i]->values;
            std::uint64_t *out = m.data() + i * nk;
            for (size_t k : columnKeys) {
                const size_t c = size_t(keys[k].column - 1);
                if (values.isNull(c))
                    continue;
                if (mode[k] == Mode::Text) {
                    texts[k].emplace_back(values.text(c), std::uint32_t(i));
                } else if (mode[k] == Mode::Number) {
                    const double d = numberOf(values.at(c));
                    if (std::isnan(d))
                        mode[k] = Mode::Generic;
                    else
                        out[k] = orderedBits(d);
                }
            }
        }
    }
    bool anyGeneric = false, anyLazy = false;
    for (size_t k = 0; k < nk; ++k) {
        if (mode[k] == Mode::Text && k > 0) {
            // the keys point at the views, which stay for the sort
            mode[k] = Mode::LazyText;
            for (const auto &entry : texts[k])
                m[size_t(entry.second) * nk + k] = reinterpret_cast<std::uintptr_t>(&entry.first);
        } else {
            if (mode[k] == Mode::Text)
                rankTexts(texts[k], [&](std::uint32_t i, std::uint64_t rank) { m[size_t(i) * nk + k] = rank; });
            texts[k] = Texts();
        }
        anyGeneric = anyGeneric || mode[k] == Mode::Generic;
        anyLazy = anyLazy || mode[k] == Mode::LazyText;
        if (keys[k].descending && mode[k] != Mode::Generic && mode[k] != Mode::LazyText)
            for (size_t i = 0; i < n; ++i)
                m[i * nk + k] = ~m[i * nk + k];
    }

    // Records with the first keys inline: a sort moves them in sequence
    // and reaches the rest of a row's keys only when those tie.
    Scratch<Record> recs(n);
    for (size_t i = 0; i < n; ++i) {
        Record &r = recs[i];
        for (size_t k = 0; k < kInline; ++k)
            r.key[k] = k < nk ? m[i * nk + k] : 0;
        r.index = std::uint32_t(i);
    }
    const std::uint64_t *mk = m.data();
    auto keyOf = [mk, nk](const Record &r, size_t k) { return k < kInline ? r.key[k] : mk[size_t(r.index) * nk + k]; };
    if (!anyGeneric && !anyLazy) {
        // every key an integer: the index breaks ties, so any sort keeps
        // equal rows in their order
        sortUnlessInOrder(recs, [&](const Record &a, const Record &b) {
            for (size_t k = 0; k < kInline; ++k)
                if (a.key[k] != b.key[k])
                    return a.key[k] < b.key[k];
            for (size_t k = kInline; k < nk; ++k) {
                const std::uint64_t x = keyOf(a, k), y = keyOf(b, k);
                if (x != y)
                    return x < y;
            }
            return a.index < b.index;
        });
    } else {
        auto valueOf = [&](size_t k, std::uint32_t i) -> QVariant {
            return keys[k].column > 0 ? rows[i]->values.at(size_t(keys[k].column - 1)) : (*keys[k].values)[i];
        };
        // 0 when the rows tie on every key
        auto compare = [&](const Record &a, const Record &b) -> int {
            for (size_t k = 0; k < nk; ++k) {
                int r = 0;
                if (mode[k] == Mode::Generic) {
                    const QVariant &x = valueOf(k, a.index), &y = valueOf(k, b.index);
                    const bool na = isNull(x), nb = isNull(y);
                    r = na || nb ? (na == nb ? 0 : (na ? -1 : 1)) : compareValues(x, y);
                } else {
                    const std::uint64_t x = keyOf(a, k), y = keyOf(b, k);
                    if (x == y)
                        continue;
                    if (mode[k] != Mode::LazyText)
                        return x < y ? -1 : 1;
                    r = compareTextKeys(x, y);
                }
                if (r != 0)
                    return keys[k].descending ? -r : r;
            }
            return 0;
        };
        if (!anyGeneric) {
            // texts are in one order too: the index breaks ties as above
            sortUnlessInOrder(recs, [&](const Record &a, const Record &b) {
                const int r = compare(a, b);
                return r != 0 ? r < 0 : a.index < b.index;
            });
        } else {
            // values compared as values need not be in one order (NaN): a
            // merge sort stays within bounds whatever the comparison answers
            std::stable_sort(recs.begin(), recs.end(), [&](const Record &a, const Record &b) { return compare(a, b) < 0; });
        }
    }
    for (size_t i = 0; i < n; ++i)
        perm[i] = recs[i].index;
    return perm;
}

} // namespace rt::dw
