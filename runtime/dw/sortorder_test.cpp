// The sort order from typed keys against the comparison of values one pair
// at a time (null below every value, texts in the code page's order,
// numbers and dates by value, values of mixed kinds as the evaluator
// compares them), on tables with nulls, ties and both directions.
#include "runtime/dw/sortorder.h"

#include "runtime/core/value.h"
#include "runtime/dw/data/coltype.h"
#include "runtime/dw/expr/expression.h"

#include <QDate>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

using namespace rt::dw;

namespace {

double numberOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return double(v.toDate().toJulianDay());
    case QMetaType::QDateTime: return double(v.toDateTime().toMSecsSinceEpoch());
    case QMetaType::QTime: return double(v.toTime().msecsSinceStartOfDay());
    default: return v.toDouble();
    }
}

// How a whole key is compared. It is settled once from all the key's values, not pair by pair, so
// that every pair of rows is judged by the same rule.
enum class Kind { Number, Text, Generic };

// The comparison one pair at a time.
std::vector<std::uint32_t> reference(const std::vector<Row *> &rows, const std::vector<SortKeyValues> &keys)
{
    // One kind per key, in key order. A stored column is taken at its text flag; an expression's
    // kind has to be found from its values.
    std::vector<Kind> kinds;
    for (const SortKeyValues &k : keys) {
        if (k.column > 0) {
            kinds.push_back(k.text ? Kind::Text : Kind::Number);
            continue;
        }
        // Both flags start true and nulls leave them alone, so a key with nothing but nulls, or
        // with no rows, ends as Number. That does no harm: null pairs are settled before the kind
        // is looked at.
        bool num = true, text = true;
        for (const QVariant &v : *k.values) {
            if (rt::isNull(v))
                continue;
            // Anything that is not a QString counts as a number here, dates and booleans included.
            // A key holding true, 2.0 and 2000-01-01 is compared as 1, 2 and 2451545 (the Julian
            // day). One text among them clears this flag, and one number clears the other, which
            // leaves Generic.
            num = num && v.typeId() != QMetaType::QString;
            text = text && v.typeId() == QMetaType::QString;
        }
        kinds.push_back(num ? Kind::Number : text ? Kind::Text : Kind::Generic);
    }
    std::vector<std::uint32_t> perm(rows.size());
    // Starting from 0, 1, 2... and sorting stably keeps rows that tie on every key in list order,
    // the same promise sortOrder keeps by comparing indexes last.
    std::iota(perm.begin(), perm.end(), 0u);
    std::stable_sort(perm.begin(), perm.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            // The return type is spelled out so that both branches give a QVariant of their own;
            // the references bound to the results below keep those temporaries alive for the rest
            // of the loop body.
            const auto value = [&](std::uint32_t i) -> QVariant {
                return keys[k].column > 0 ? rows[i]->values[size_t(keys[k].column - 1)] : (*keys[k].values)[i];
            };
            const QVariant &x = value(a), &y = value(b);
            // stored values carry their own null mark
            const bool stored = keys[k].column > 0;
            const bool nx = stored ? storedNull(x) : rt::isNull(x), ny = stored ? storedNull(y) : rt::isNull(y);
            int r = 0;
            // Two nulls tie and the next key decides; a single null is the lower one. The
            // direction is applied afterwards, so a descending key puts its nulls last.
            if (nx || ny)
                r = nx == ny ? 0 : (nx ? -1 : 1);
            else if (kinds[k] == Kind::Number) {
                // Longs are compared as doubles too, as sortOrder does: 9007199254740992 and
                // 9007199254740993 become the same double and tie. 0.0 and -0.0 also tie. With a
                // NaN on either side both tests are false, so r is 0 and the next key decides.
                const double p = numberOf(x), q = numberOf(y);
                r = p < q ? -1 : (p > q ? 1 : 0);
            } else if (kinds[k] == Kind::Text)
                r = compareText(x.toString(), y.toString());
            else
                r = compareValues(x, y);
            // Descending asks for r > 0 instead of negating the ascending answer, since a negated
            // "less" would be true for ties and break the strict order the sort requires.
            if (r != 0)
                return keys[k].descending ? r > 0 : r < 0;
        }
        return false;
    });
    return perm;
}

// Draws one entry of a pool that must not be empty. A value listed twice comes up twice as often,
// which is how the pools below raise the number of ties. Each draw advances the generator, so
// adding or moving a call changes all the tables after it.
QVariant pick(QRandomGenerator &g, const std::vector<QVariant> &pool) { return pool[g.bounded(int(pool.size()))]; }

} // namespace

// Runs each list of keys over six tables and expects the permutation of the pairwise sort. Only
// "six keys" has more than three keys and so can be answered by sortOnFirstKeys; the other cases
// go through the table of every row's keys, with its ranked, lazily compared and generic modes.
TEST(SortOrder, TypedKeysGiveTheOrderOfComparingValues)
{
    const QVariant nul;
    // The negative infinity has the smallest pattern orderedBits gives a number, and must still
    // sort above null, whose key is 0.
    const double inf = std::numeric_limits<double>::infinity();
    // columns: 1 number, 2 long, 3 text, 4 date, 5 text with few values
    const std::vector<QVariant> numbers{nul, -1.5, 0.0, -0.0, 2.0, 2.0, 1e300, -inf, inf, 3.25, -1e-300};
    const std::vector<QVariant> longs{nul, qlonglong(-3), qlonglong(0), qlonglong(7), qlonglong(7), qlonglong(1) << 60};
    const std::vector<QVariant> texts{nul,
                                      QString(),
                                      QStringLiteral(""),
                                      QStringLiteral("a"),
                                      QStringLiteral("A"),
                                      QStringLiteral("ab"),
                                      QStringLiteral("张三"),
                                      QStringLiteral("李四"),
                                      QStringLiteral("学生1"),
                                      QStringLiteral("学生10"),
                                      QStringLiteral("学生2"),
                                      QStringLiteral("z"),
                                      QStringLiteral("é")};
    const std::vector<QVariant> dates{nul, QDate(2024, 9, 1), QDate(1999, 12, 31), QDate(2024, 9, 1)};
    // With three values over 400 rows, nearly every row ties on this column, so the key after it
    // does the deciding.
    const std::vector<QVariant> few{nul, QStringLiteral("男"), QStringLiteral("女")};
    // values of an expression: all numbers, all texts, and mixed kinds
    const std::vector<QVariant> exprNumbers{nul, 1.0, qlonglong(2), true, 2.0, QDate(2000, 1, 1)};
    const std::vector<QVariant> exprMixed{nul, 3.0, QStringLiteral("3"), QStringLiteral("abc"), 2.5, QStringLiteral("10"),
                                          QDate(2020, 2, 2)};

    struct Case {
        const char *name;
        std::vector<SortKeyValues> keys;   // values pointers filled per table
        std::vector<int> exprPool;         // per key without a column: 0 texts, 1 numbers, 2 mixed
    };
    // Each key reads column, text, values, descending. Keys with column 0 leave text false even
    // when they will hold texts, because sortOrder finds the kind of such a key from its values.
    const std::vector<Case> cases{
        {"one number", {{1, false, nullptr, false}}, {}},
        {"one number descending", {{1, false, nullptr, true}}, {}},
        {"one text", {{3, true, nullptr, false}}, {}},
        {"one text descending", {{3, true, nullptr, true}}, {}},
        {"text then number", {{5, true, nullptr, false}, {1, false, nullptr, true}}, {}},
        {"date, long, text", {{4, false, nullptr, true}, {2, false, nullptr, false}, {3, true, nullptr, false}}, {}},
        {"six keys",
         {{5, true, nullptr, true},
          {2, false, nullptr, false},
          {4, false, nullptr, false},
          {1, false, nullptr, true},
          {3, true, nullptr, false},
          {2, false, nullptr, true}},
         {}},
        {"expression texts", {{0, false, nullptr, false}, {1, false, nullptr, false}}, {0}},
        {"expression numbers", {{5, true, nullptr, false}, {0, false, nullptr, true}}, {1}},
        {"expression of mixed kinds", {{0, false, nullptr, false}, {3, true, nullptr, true}}, {2}},
        {"mixed kinds descending after two keys",
         {{5, true, nullptr, false}, {2, false, nullptr, false}, {0, false, nullptr, true}},
         {2}},
    };

    // A fixed seed gives the same tables on each run, so a failing case can be repeated.
    QRandomGenerator g(4711);
    for (const Case &c : cases) {
        // tables 4 and 5: rows already in the order asked for, and in it
        // but for the last two
        for (int table = 0; table < 6; ++table) {
            const int n = table == 0 ? 0 : table == 1 ? 1 : 400;
            // Owns the rows that `rows` only points at. Each row is allocated separately, so its
            // address holds while this vector grows.
            std::vector<std::unique_ptr<Row>> owned;
            std::vector<Row *> rows;
            for (int i = 0; i < n; ++i) {
                auto r = std::make_unique<Row>();
                // Position 0 here is column 1 in the keys. A braced list is evaluated left to
                // right, so the draws happen in a fixed order.
                r->values = {pick(g, numbers), pick(g, longs), pick(g, texts), pick(g, dates), pick(g, few)};
                rows.push_back(r.get());
                owned.push_back(std::move(r));
            }
            // Sized for all keys at once, because the keys take addresses of its elements and a
            // later growth would leave them dangling. The entries of column keys stay empty.
            std::vector<std::vector<QVariant>> exprValues(c.keys.size());
            std::vector<SortKeyValues> keys = c.keys;
            // Counts only the keys without a column: in "expression numbers" the second key takes
            // exprPool[0].
            size_t e = 0;
            for (size_t k = 0; k < keys.size(); ++k) {
                if (keys[k].column > 0)
                    continue;
                const int pool = c.exprPool[e++];
                for (int i = 0; i < n; ++i) {
                    exprValues[k].push_back(pick(g, pool == 0 ? texts : pool == 1 ? exprNumbers : exprMixed));
                }
                keys[k].values = &exprValues[k];
            }
            if (table >= 4) {
                // Laying the rows out in the expected order lets sortUnlessInOrder find them
                // sorted. Table 5 then swaps the last two, so unless those tie, the look along the
                // rows fails only at its final step. Both tables have 400 rows, so n - 2 is a
                // valid index.
                std::vector<std::uint32_t> in = reference(rows, keys);
                if (table == 5)
                    std::swap(in[size_t(n - 2)], in[size_t(n - 1)]);
                std::vector<Row *> ordered;
                // Expression values are matched to rows by position, so they have to be reordered
                // together with the rows.
                std::vector<std::vector<QVariant>> orderedValues(keys.size());
                for (const std::uint32_t i : in) {
                    ordered.push_back(rows[i]);
                    for (size_t k = 0; k < keys.size(); ++k)
                        if (keys[k].column <= 0)
                            orderedValues[k].push_back(exprValues[k][i]);
                }
                rows = std::move(ordered);
                // The move replaces the inner vectors the keys point at, so the pointers must be
                // set again before the keys are used.
                exprValues = std::move(orderedValues);
                for (size_t k = 0; k < keys.size(); ++k)
                    if (keys[k].column <= 0)
                        keys[k].values = &exprValues[k];
            }
            EXPECT_EQ(sortOrder(rows, keys), reference(rows, keys)) << c.name << ", " << n << " rows, table " << table;
        }
    }
}

// With more than three keys, every row's later keys are read only when its
// first three tie with another row's. Tables with many such ties, later keys
// of every kind, NaN where it is read and where it is not, rows made in
// another order than the list's (their memory in a different order), against
// the comparison one pair at a time.
TEST(SortOrder, LaterKeysDecideAmongRowsTiedOnTheFirst)
{
    const QVariant nul;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // columns: 1 sex, 2 few numbers, 3 few longs, 4 many numbers, 5 texts,
    // 6 numbers with NaN, 7 few texts, 8 distinct numbers
    const std::vector<QVariant> sex{nul, qlonglong(0), qlonglong(1), qlonglong(1)};
    // 0.0 and -0.0 must give the same key; otherwise rows differing only in the sign of zero would
    // not tie, and their later keys would not be consulted.
    const std::vector<QVariant> few{nul, 1.5, 2.0, -0.0, 0.0};
    const std::vector<QVariant> longs{qlonglong(1), qlonglong(2)};
    const std::vector<QVariant> texts{nul,
                                      QString(),
                                      QStringLiteral("a"),
                                      QStringLiteral("A"),
                                      QStringLiteral("张三"),
                                      QStringLiteral("李四"),
                                      QStringLiteral("学生10"),
                                      QStringLiteral("学生2")};
    // Where a NaN is read, sortOnFirstKeys gives up and the key is compared as values. Behind
    // column 8, whose values are all distinct, no rows tie and the NaN is not read.
    const std::vector<QVariant> withNan{nul, 1.0, nan, 2.0};
    const std::vector<QVariant> fewTexts{nul, QStringLiteral("男"), QStringLiteral("女")};

    struct Case {
        const char *name;
        std::vector<std::pair<int, bool>> keys;   // column, descending
    };
    // Each case has at least four keys, all stored columns, with no text in second or third place,
    // as sortOnFirstKeys requires. Columns 1, 2 and 3 allow 3 * 4 * 2 = 24 combinations, counting
    // null and the two zeros as one, so among 400 rows some combination is shared by at least 17.
    const std::vector<Case> cases{
        {"numbers decided by the fourth and fifth keys", {{1, true}, {2, true}, {3, false}, {4, true}, {8, false}}},
        {"texts after the ties, both directions", {{1, false}, {2, false}, {3, true}, {5, false}, {7, true}, {4, false}}},
        {"a text first", {{7, false}, {1, true}, {2, false}, {5, true}, {4, false}}},
        {"NaN in a later key of tied rows", {{1, false}, {3, false}, {2, true}, {6, false}, {4, false}}},
        {"NaN in a later key the first keys never reach", {{8, false}, {4, true}, {2, false}, {6, true}, {5, false}}},
        {"NaN in a first key", {{6, false}, {1, false}, {2, false}, {4, false}}},
        {"twelve keys, most of them tied",
         {{1, true}, {3, true}, {2, true}, {7, true}, {3, false}, {2, false}, {5, true}, {1, false}, {7, false}, {5, false},
          {4, true}, {8, true}}},
    };

    QRandomGenerator g(1234);
    for (const Case &c : cases) {
        // (40,000 rows: the first keys are read in parts on several threads)
        for (const int n : {0, 1, 2, 400, 3000, 40000}) {
            for (const bool shuffled : {false, true}) {
                std::vector<std::unique_ptr<Row>> owned;
                std::vector<Row *> rows;
                // The ids run from 1 to n without repeats, shuffled or not. The expected result
                // consists of positions in the list and does not depend on them.
                std::vector<std::uint32_t> ids(static_cast<size_t>(n));
                std::iota(ids.begin(), ids.end(), 1u);
                if (shuffled)
                    std::shuffle(ids.begin(), ids.end(), g);
                for (int i = 0; i < n; ++i) {
                    auto r = std::make_unique<Row>();
                    r->id = ids[size_t(i)];
                    // Half the rows get a whole number from 0 to 7, which ties often; the others
                    // get one of 1000 steps of 0.125, or, one time in fifty, negative infinity.
                    // Eighths are exact in a double, so equal draws are equal keys.
                    const double many = g.bounded(2) ? (g.bounded(50) == 0 ? -inf : double(g.bounded(1000)) / 8) : double(g.bounded(8));
                    r->values = {pick(g, sex),     pick(g, few),       pick(g, longs), QVariant(many),
                                 pick(g, texts),   pick(g, withNan),   pick(g, fewTexts), QVariant(double(i) * 1.25)};
                    rows.push_back(r.get());
                    owned.push_back(std::move(r));
                }
                std::vector<SortKeyValues> keys;
                // Columns 5 and 7 are the ones filled with texts. The flag has to match the pools,
                // because for stored columns both sorts rely on it without looking at the values.
                for (const auto &[column, descending] : c.keys)
                    keys.push_back({column, column == 5 || column == 7, nullptr, descending});
                EXPECT_EQ(sortOrder(rows, keys), reference(rows, keys))
                    << c.name << ", " << n << " rows" << (shuffled ? ", made in another order" : "");
            }
        }
    }
}
