// The division rules on plain data, checked against a second, deliberately
// plain implementation written from the rules (division_test_reference.h).
#include "division/division_core.h"
#include "division/division_test_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using division::Nullable;
using namespace divisiontest;

// ---- the core, run the way the wizard runs it ------------------------------------

struct CoreResult {
    std::vector<std::string> order;
    std::map<std::string, long> fzbh;
    std::map<std::string, Nullable> cls;
    std::map<std::string, bool> leftover;
    std::map<std::string, long> sex;
};

CoreResult runCore(const std::vector<Pupil> &pupils, const std::vector<division::Lot> &lots, long n)
{
    std::vector<division::Student> students;
    for (const Pupil &p : pupils)
        students.push_back({p.sex, p.zdbj});
    const division::Division d = division::divide(students, lots, n, [&](std::vector<std::uint32_t> &order, const std::vector<unsigned char> &sex) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keyLess(pupils[a], sex[a], pupils[b], sex[b]); });
    });
    CoreResult out;
    for (std::size_t k = 0; k < d.order.size(); ++k) {
        const Pupil &p = pupils[d.order[k]];
        out.order.push_back(p.name);
        out.fzbh[p.name] = d.placement[k].fzbh();
        out.cls[p.name] = d.placement[k].cls();
        out.leftover[p.name] = d.marks.leftover[d.order[k]];
        out.sex[p.name] = d.marks.sex[d.order[k]];
    }
    // The same students read as the wizard reads them (a byte each, the
    // assigned classes apart, handed over in any order) divide the same.
    division::StudentCodes codes(pupils.size());
    std::vector<std::pair<std::size_t, long>> assigned;
    for (std::size_t i = pupils.size(); i-- > 0;) {
        codes.setSex(i, pupils[i].sex);
        if (pupils[i].zdbj)
            assigned.emplace_back(i, *pupils[i].zdbj);
    }
    codes.setAssigned(assigned);
    const division::Division fromCodes = division::divide(codes, lots, n, [&](std::vector<std::uint32_t> &order, const std::vector<unsigned char> &sex) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keyLess(pupils[a], sex[a], pupils[b], sex[b]); });
    });
    EXPECT_EQ(fromCodes.order, d.order);
    EXPECT_EQ(fromCodes.marks.sex, d.marks.sex);
    EXPECT_EQ(fromCodes.marks.leftover, d.marks.leftover);
    for (std::size_t k = 0; k < d.order.size() && k < fromCodes.placement.size(); ++k) {
        EXPECT_EQ(fromCodes.placement[k].fzbh(), d.placement[k].fzbh()) << k;
        EXPECT_EQ(fromCodes.placement[k].cls(), d.placement[k].cls()) << k;
    }
    // The same placements put in the grid's order.
    division::Division byGrid = d;
    division::placeByGrid(byGrid);
    for (std::size_t k = 0; k < d.order.size(); ++k) {
        const std::string &name = pupils[d.order[k]].name;
        const division::Placement &p = byGrid.placement[d.order[k]];
        EXPECT_EQ(p.fzbh(), out.fzbh[name]) << name;
        EXPECT_EQ(p.cls(), out.cls[name]) << name;
    }
    return out;
}

std::vector<division::Lot> lotsOf(const std::vector<long> &classes)
{
    std::vector<division::Lot> l;
    for (std::size_t i = 0; i < classes.size(); ++i)
        l.push_back({long(i + 1), classes[i]});
    return l;
}

void expectSame(const RefResult &ref, const CoreResult &core)
{
    EXPECT_EQ(core.order, ref.order);
    EXPECT_EQ(core.fzbh, ref.fzbh);
    EXPECT_EQ(core.cls, ref.cls);
    EXPECT_EQ(core.leftover, ref.leftover);
    EXPECT_EQ(core.sex, ref.sex);
}

Pupil boy(const std::string &name, double score, Nullable zdbj = std::nullopt) { return {name, 1L, zdbj, {score}}; }
Pupil girl(const std::string &name, double score, Nullable zdbj = std::nullopt) { return {name, 0L, zdbj, {score}}; }

// ---- the worked example -------------------------------------------------------------

// N = 3, seven boys and five girls in the grid's order; the last boy and the
// last two girls are the leftovers. Lots 1->2, 2->3, 3->1.
TEST(DivisionCore, WorkedExampleDealsAndMapsGroups)
{
    const std::vector<Pupil> pupils = {
        boy("b1", 50), girl("g1", 90), boy("b2", 70), boy("b3", 60), girl("g2", 40), boy("b4", 95),
        boy("b5", 30), girl("g3", 60), boy("b6", 80), girl("g4", 99), girl("g5", 98), boy("b7", 100),
    };
    const auto lots = lotsOf({2, 3, 1});
    const CoreResult core = runCore(pupils, lots, 3);

    // boys by score: b4 95, b6 80, b2 70, b3 60, b1 50, b5 30 -> 1 2 3 3 2 1
    // girls by score: g1 90, g3 60, g2 40 -> 3 2 1; leftovers b7, g4, g5 in
    // key order -> 1 2 3
    const std::map<std::string, long> groups = {{"b4", 1}, {"b6", 2}, {"b2", 3}, {"b3", 3}, {"b1", 2}, {"b5", 1},
                                                {"g1", 3}, {"g3", 2}, {"g2", 1}, {"b7", 1}, {"g4", 2}, {"g5", 3}};
    EXPECT_EQ(core.fzbh, groups);
    for (const auto &[name, g] : groups)
        EXPECT_EQ(core.cls.at(name), Nullable(g % 3 + 1)) << name;
    for (const char *name : {"b7", "g4", "g5"})
        EXPECT_TRUE(core.leftover.at(name)) << name;
    std::map<long, int> sizes;
    for (const auto &[name, g] : core.fzbh)
        ++sizes[g];
    EXPECT_EQ(sizes, (std::map<long, int>{{1, 4}, {2, 4}, {3, 4}}));
    expectSame(reference(pupils, lots, 3), core);
}

// The same register with one assigned girl: g3 is dealt into group 2 (class
// 3) but assigned class 2; the first girl without an assigned class in
// class 2, in sorted order, takes class 3 in her place.
TEST(DivisionCore, WorkedExampleWithAnAssignedStudent)
{
    std::vector<Pupil> pupils = {
        boy("b1", 50), girl("g1", 90), boy("b2", 70), boy("b3", 60), girl("g2", 40), boy("b4", 95),
        boy("b5", 30), girl("g3", 60, 2), boy("b6", 80), girl("g4", 99), girl("g5", 98), boy("b7", 100),
    };
    const auto lots = lotsOf({2, 3, 1});
    const CoreResult core = runCore(pupils, lots, 3);
    // Class 2 holds group 1, whose only girl is g2.
    EXPECT_EQ(core.cls.at("g3"), Nullable(2));
    EXPECT_EQ(core.cls.at("g2"), Nullable(3));
    std::map<long, int> girls;
    for (const auto &[name, c] : core.cls)
        if (core.sex.at(name) == 0)
            ++girls[*c];
    EXPECT_EQ(girls, (std::map<long, int>{{1, 2}, {2, 1}, {3, 2}}));
    expectSame(reference(pupils, lots, 3), core);
}

// ---- edge cases ---------------------------------------------------------------------

struct EdgeCase {
    const char *what;
    std::vector<Pupil> pupils;
    std::vector<division::Lot> lots;
    long n;
    std::map<std::string, long> fzbh;
    std::map<std::string, Nullable> cls;
};

class DivisionEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(DivisionEdges, MatchTheRulesAndTheReference)
{
    const EdgeCase &c = GetParam();
    const CoreResult core = runCore(c.pupils, c.lots, c.n);
    EXPECT_EQ(core.fzbh, c.fzbh) << c.what;
    EXPECT_EQ(core.cls, c.cls) << c.what;
    expectSame(reference(c.pupils, c.lots, c.n), core);
}

const Nullable none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Cases, DivisionEdges,
    ::testing::Values(
        EdgeCase{"empty register", {}, lotsOf({1, 2}), 2, {}, {}},
        EdgeCase{"fewer of a sex than N: all leftovers, 1..N",
                 {boy("a", 9), boy("b", 8), girl("c", 7)},
                 lotsOf({1, 2, 3}),
                 3,
                 {{"a", 1}, {"b", 2}, {"c", 3}},
                 {{"a", 1L}, {"b", 2L}, {"c", 3L}}},
        EdgeCase{"four leftovers with N = 3 get 1 2 3 1",
                 {boy("a", 9), boy("b", 8), girl("c", 7), girl("d", 6)},
                 lotsOf({1, 2, 3}),
                 3,
                 {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 1}},
                 {{"a", 1L}, {"b", 2L}, {"c", 3L}, {"d", 1L}}},
        EdgeCase{"exact multiples: no leftovers, girls start at N",
                 {boy("a", 9), boy("b", 8), girl("c", 7), girl("d", 6)},
                 lotsOf({1, 2}),
                 2,
                 {{"a", 1}, {"b", 2}, {"c", 2}, {"d", 1}},
                 {{"a", 1L}, {"b", 2L}, {"c", 2L}, {"d", 1L}}},
        EdgeCase{"N = 1: everybody group 1",
                 {boy("a", 9), girl("b", 8), boy("c", 7)},
                 lotsOf({1}),
                 1,
                 {{"a", 1}, {"b", 1}, {"c", 1}},
                 {{"a", 1L}, {"b", 1L}, {"c", 1L}}},
        EdgeCase{"sex null and 2 count as boys",
                 {Pupil{"a", none, none, {9}}, Pupil{"b", 2L, none, {8}}, girl("c", 7), girl("d", 6)},
                 lotsOf({1, 2}),
                 2,
                 {{"a", 1}, {"b", 2}, {"c", 2}, {"d", 1}},
                 {{"a", 1L}, {"b", 2L}, {"c", 2L}, {"d", 1L}}},
        EdgeCase{"assigned class equal to the computed one changes nothing",
                 {boy("a", 9, 1L), boy("b", 8)},
                 lotsOf({1, 2}),
                 2,
                 {{"a", 1}, {"b", 2}},
                 {{"a", 1L}, {"b", 2L}}},
        EdgeCase{"assigned class no lot gives: no partner, the class grows",
                 {boy("a", 9, 7L), boy("b", 8)},
                 lotsOf({1, 2}),
                 2,
                 {{"a", 1}, {"b", 2}},
                 {{"a", 7L}, {"b", 2L}}},
        EdgeCase{"zdbj 0 is neither assigned nor a partner",
                 {boy("a", 9, 2L), boy("b", 8, 0L), boy("c", 7), boy("d", 6)},
                 lotsOf({1, 2}),
                 2,
                 {{"a", 1}, {"b", 2}, {"c", 2}, {"d", 1}},
                 {{"a", 2L}, {"b", 2L}, {"c", 1L}, {"d", 1L}}},
        EdgeCase{"a group without a lot row keeps class 0, an empty lot gives none",
                 {boy("a", 9), boy("b", 8), boy("c", 7)},
                 {division::Lot{1L, 5L}, division::Lot{3L, none}},
                 3,
                 {{"a", 1}, {"b", 2}, {"c", 3}},
                 {{"a", 5L}, {"b", 0L}, {"c", none}}},
        EdgeCase{"partners are searched from the first row for every assigned student",
                 // A (class 1 -> 2) takes F, the only free boy in class 2, from
                 // the end; C (class 2 -> 1) still finds D, who stands before F;
                 // B already sits in his assigned class
                 {boy("A", 9, 2L), boy("B", 8, 2L), boy("C", 7, 1L), boy("D", 6), boy("E", 5), boy("F", 4)},
                 lotsOf({1, 2}),
                 2,
                 {{"A", 1}, {"B", 2}, {"C", 2}, {"D", 1}, {"E", 1}, {"F", 2}},
                 {{"A", 2L}, {"B", 2L}, {"C", 1L}, {"D", 2L}, {"E", 1L}, {"F", 1L}}},
        EdgeCase{"each partner is used once, even when he then sits in another assigned class",
                 // a (class 1 -> 2) takes c from class 2 into class 1; e
                 // (class 2 -> 1) must not take c back but finds b
                 {boy("a", 9, 2L), boy("c", 8), boy("e", 7, 1L), boy("b", 6)},
                 lotsOf({1, 2}),
                 2,
                 {{"a", 1}, {"c", 2}, {"e", 2}, {"b", 1}},
                 {{"a", 2L}, {"c", 1L}, {"e", 1L}, {"b", 2L}}}),
    [](const ::testing::TestParamInfo<EdgeCase> &info) { return "case" + std::to_string(info.index); });

// ---- generated registers ---------------------------------------------------------------

// Many random registers: the core equals the reference, and the rules hold
// on their own terms.
TEST(DivisionCore, GeneratedRegistersFollowTheRules)
{
    std::mt19937 gen(20240611);
    for (int round = 0; round < 300; ++round) {
        const long n = std::uniform_int_distribution<long>(1, 9)(gen);
        const int count = std::uniform_int_distribution<int>(0, 120)(gen);
        std::vector<Pupil> pupils;
        for (int i = 0; i < count; ++i) {
            Pupil p;
            p.name = "s" + std::to_string(i);
            const int s = std::uniform_int_distribution<int>(0, 20)(gen);
            p.sex = s == 0 ? Nullable() : Nullable(s == 1 ? 2 : s % 2);
            if (std::uniform_int_distribution<int>(0, 9)(gen) == 0)
                p.zdbj = std::uniform_int_distribution<long>(0, n + 1)(gen);
            p.scores = {double(std::uniform_int_distribution<int>(0, 30)(gen))};   // ties are common
            pupils.push_back(p);
        }
        std::vector<long> perm(static_cast<std::size_t>(n));
        std::iota(perm.begin(), perm.end(), 1L);
        std::shuffle(perm.begin(), perm.end(), gen);
        const auto lots = lotsOf(perm);
        const CoreResult core = runCore(pupils, lots, n);
        SCOPED_TRACE("round " + std::to_string(round) + ", N " + std::to_string(n) + ", " + std::to_string(count) + " students");
        expectSame(reference(pupils, lots, n), core);

        // Every student has a group 1..N and a class.
        std::map<long, std::map<long, int>> perGroup;   // sex -> group -> dealt count
        std::map<long, int> leftovers, ofSex;
        std::map<long, std::map<long, int>> perGroupAll;   // sex -> group -> all students
        for (const Pupil &p : pupils) {
            const long g = core.fzbh.at(p.name);
            ASSERT_GE(g, 1);
            ASSERT_LE(g, n);
            ASSERT_TRUE(core.cls.at(p.name).has_value());
            const long sex = core.sex.at(p.name);
            ++ofSex[sex];
            ++perGroupAll[sex][g];
            if (core.leftover.at(p.name))
                ++leftovers[g];
            else
                ++perGroup[sex][g];
            // assigned classes are honoured; others sit in their lot's class
            if (p.zdbj && *p.zdbj > 0) {
                EXPECT_EQ(core.cls.at(p.name), p.zdbj);
            }
        }
        // Leftovers: n mod N of each sex, at most two per group.
        int totalLeft = 0;
        for (const auto &[g, k] : leftovers) {
            EXPECT_LE(k, 2);
            totalLeft += k;
        }
        EXPECT_EQ(totalLeft, ofSex[1] % n + ofSex[0] % n);
        // Before exchanges, each sex's dealt students fill the groups evenly.
        for (const auto &[sex, groups] : perGroup) {
            std::set<int> sizes;
            for (long g = 1; g <= n; ++g)
                sizes.insert(groups.count(g) ? groups.at(g) : 0);
            EXPECT_EQ(sizes.size(), 1u) << "sex " << sex;
        }
        // With the key sorting by sex first, each sex's leftovers go to
        // different groups: group sizes per sex differ by at most one.
        for (const auto &[sex, groups] : perGroupAll) {
            int lo = 1 << 30, hi = 0;
            for (long g = 1; g <= n; ++g) {
                const int k = groups.count(g) ? groups.at(g) : 0;
                lo = std::min(lo, k);
                hi = std::max(hi, k);
            }
            EXPECT_LE(hi - lo, 1) << "sex " << sex;
        }
        // The serpentine order: the dealt boys in sorted order run 1..N,
        // N..1, ...; the girls N..1, 1..N, ...
        for (long sex : {1L, 0L}) {
            long k = 0;
            for (const std::string &name : core.order) {
                if (core.sex.at(name) != sex || core.leftover.at(name))
                    continue;
                const long pass = k / n, pos = k % n;
                const bool up = (pass % 2 == 0) == (sex == 1);
                EXPECT_EQ(core.fzbh.at(name), up ? pos + 1 : n - pos) << name;
                ++k;
            }
        }
    }
}

// ---- lots ---------------------------------------------------------------------------

TEST(DivisionLots, DrawIsAPermutationOfTheClasses)
{
    std::mt19937 gen(7);
    for (long n = 0; n <= 60; ++n) {
        const auto drawn = division::drawLots(n, [&](long k) { return std::uniform_int_distribution<long>(1, k)(gen); });
        ASSERT_EQ(long(drawn.size()), n);
        std::vector<long> sorted = drawn;
        std::sort(sorted.begin(), sorted.end());
        for (long i = 0; i < n; ++i)
            EXPECT_EQ(sorted[std::size_t(i)], i + 1) << "N " << n;
        EXPECT_TRUE(n < 1 || division::lotsAreValid(lotsOf(drawn), n));
    }
}

TEST(DivisionLots, DrawUsesTheRandomNumbersAndEveryOrderCanComeOut)
{
    // Always the largest choice: nothing moves.
    EXPECT_EQ(division::drawLots(4, [](long k) { return k; }), (std::vector<long>{1, 2, 3, 4}));
    // Always 1: position i swaps with the front.
    EXPECT_EQ(division::drawLots(3, [](long) { return 1L; }), (std::vector<long>{2, 3, 1}));
    // A random source out of range does not break the draw.
    EXPECT_EQ(division::drawLots(3, [](long) { return 0L; }), (std::vector<long>{1, 2, 3}));
    // All 6 orders of 3 classes appear.
    std::mt19937 gen(11);
    std::set<std::vector<long>> seen;
    for (int i = 0; i < 400; ++i)
        seen.insert(division::drawLots(3, [&](long k) { return std::uniform_int_distribution<long>(1, k)(gen); }));
    EXPECT_EQ(seen.size(), 6u);
}

TEST(DivisionLots, TypedLotsAreChecked)
{
    struct Case {
        std::vector<division::Lot> lots;
        long n;
        bool valid;
    };
    const std::vector<Case> cases = {
        {lotsOf({2, 3, 1}), 3, true},
        {lotsOf({1}), 1, true},
        {lotsOf({1, 1, 3}), 3, false},                                         // two groups share a class
        {lotsOf({1, 2, 4}), 3, false},                                         // class beyond N
        {lotsOf({0, 2, 1}), 3, false},                                         // class 0
        {{division::Lot{1L, 1L}, division::Lot{2L, none}}, 2, false},          // no class typed
        {lotsOf({1, 2}), 3, false},                                            // a group missing
        {{division::Lot{1L, 1L}, division::Lot{1L, 2L}}, 2, false},            // a group twice
        {{}, 0, false},                                                        // no classes at all
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(division::lotsAreValid(cases[i].lots, cases[i].n), cases[i].valid) << "case " << i;
}

// ---- the sort key ---------------------------------------------------------------------

TEST(DivisionSortKey, FromTheConfiguredRows)
{
    const std::set<std::string> columns = {"sex", "zcj", "cj1", "cj2", "tj1"};
    auto has = [&](const std::string &c) { return columns.count(c) > 0; };
    using division::KeyRow;
    struct Case {
        std::vector<KeyRow> rows;
        std::string key;
        std::vector<std::string> dropped;
        bool usedDefault;
    };
    const std::vector<Case> cases = {
        {{}, division::defaultSortKey(), {}, true},
        {{KeyRow{"zcj", "D"}, KeyRow{"cj1", "A"}}, "zcj D,cj1 A", {}, false},
        {{KeyRow{" zcj ", " D"}}, "zcj D", {}, false},
        {{KeyRow{"zcj", "D"}, KeyRow{"qt1", "D"}, KeyRow{"cj2", "A"}}, "zcj D,cj2 A", {"qt1 D"}, false},
        {{KeyRow{"zcj", std::nullopt}, KeyRow{"tj1", "D"}}, "tj1 D", {"zcj"}, false},
        {{KeyRow{std::nullopt, "A"}, KeyRow{"tj1", "X"}}, division::defaultSortKey(), {"(空) A", "tj1 X"}, true},
        {{KeyRow{"zcj D,cj1", "A"}}, division::defaultSortKey(), {"zcj D,cj1 A"}, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const division::SortKeyResult r = division::buildSortKey(cases[i].rows, has);
        EXPECT_EQ(r.key, cases[i].key) << "case " << i;
        EXPECT_EQ(r.dropped, cases[i].dropped) << "case " << i;
        EXPECT_EQ(r.usedDefault, cases[i].usedDefault) << "case " << i;
    }
}

} // namespace
