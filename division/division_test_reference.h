#pragma once
// A second, deliberately plain implementation of the division rules, for
// the tests: it keeps a grid of rows in an order, selects views with
// predicates as the wizard's filters do, sorts with an insertion sort and
// searches partners row by row.

#include "division/division_core.h"

#include <map>
#include <string>
#include <vector>

namespace divisiontest {

using division::Nullable;

// A student of the tests: what the division reads, plus a score that the
// key sorts on (descending, then name ascending, so the order is total).
struct Pupil {
    std::string name;
    Nullable sex;
    Nullable zdbj;
    std::vector<double> scores;   // zcj, cj1.. as the key takes them
};

// The key of the tests: sex D, then the scores in order, each D (the
// default key's items with the total first).
inline bool keyLess(const Pupil &a, long sexA, const Pupil &b, long sexB)
{
    if (sexA != sexB)
        return sexA > sexB;
    for (std::size_t i = 0; i < a.scores.size() && i < b.scores.size(); ++i)
        if (a.scores[i] != b.scores[i])
            return a.scores[i] > b.scores[i];
    return false;
}

struct RefRow {
    Pupil p;
    long sex = 1;
    std::string chr1;
    long fzbh = 0;
    Nullable cls;
};

struct RefResult {
    std::vector<std::string> order;   // names in the final order
    std::map<std::string, long> fzbh;
    std::map<std::string, Nullable> cls;
    std::map<std::string, bool> leftover;
    std::map<std::string, long> sex;
};

inline RefResult reference(const std::vector<Pupil> &pupils, const std::vector<division::Lot> &lots, long n)
{
    std::vector<RefRow> grid;
    for (const Pupil &p : pupils)
        grid.push_back(RefRow{p, p.sex ? *p.sex : -1, "0", 0, Nullable(0)});
    auto view = [&](auto pred) {
        std::vector<std::size_t> v;
        for (std::size_t i = 0; i < grid.size(); ++i)
            if (pred(grid[i]))
                v.push_back(i);
        return v;
    };
    // sex outside 0/1 becomes 1
    for (std::size_t i : view([](const RefRow &r) { return !r.p.sex || (*r.p.sex != 0 && *r.p.sex != 1); }))
        grid[i].sex = 1;
    // leftovers: the last rows of each sex beyond whole passes
    for (long s : {1L, 0L}) {
        const auto v = view([s](const RefRow &r) { return r.sex == s; });
        const long k = long(v.size()) / n;
        for (std::size_t j = std::size_t(n * k); j < v.size(); ++j)
            grid[v[j]].chr1 = "1";
    }
    // the sort of the whole grid: insertion sort, stable
    for (std::size_t i = 1; i < grid.size(); ++i) {
        RefRow r = grid[i];
        std::size_t j = i;
        while (j > 0 && keyLess(r.p, r.sex, grid[j - 1].p, grid[j - 1].sex)) {
            grid[j] = grid[j - 1];
            --j;
        }
        grid[j] = r;
    }
    auto deal = [&](const std::vector<std::size_t> &v, long a, long b, bool serpentine) {
        std::size_t row = 0;
        while (row < v.size()) {
            const int dir = a < b ? 1 : (a > b ? -1 : 1);
            for (long g = a;; g += dir) {
                grid[v[row]].fzbh = g;
                if (row + 1 == v.size())
                    return;
                ++row;
                if (g == b)
                    break;
            }
            if (serpentine)
                std::swap(a, b);
        }
    };
    deal(view([](const RefRow &r) { return r.sex == 1 && r.chr1 == "0"; }), 1, n, true);
    deal(view([](const RefRow &r) { return r.sex == 0 && r.chr1 == "0"; }), n, 1, true);
    deal(view([](const RefRow &r) { return r.chr1 == "1"; }), 1, n, false);
    for (RefRow &r : grid) {
        r.cls = 0;
        for (const division::Lot &l : lots)
            if (l.fzbh && *l.fzbh == r.fzbh) {
                r.cls = l.bjbh;
                break;
            }
    }
    // exchanges: copies of the assigned students who sit elsewhere, then for
    // each a partner searched from the first row, partners never reused
    struct Copy {
        Nullable c;
        long z, x;
    };
    std::vector<Copy> copies;
    for (std::size_t i : view([](const RefRow &r) { return r.p.zdbj && *r.p.zdbj > 0 && r.cls && *r.cls != *r.p.zdbj; }))
        copies.push_back(Copy{grid[i].cls, *grid[i].p.zdbj, grid[i].sex});
    std::vector<bool> used(grid.size(), false);
    for (const Copy &c : copies)
        for (std::size_t i = 0; i < grid.size(); ++i)
            if (!used[i] && grid[i].cls && *grid[i].cls == c.z && !grid[i].p.zdbj && grid[i].sex == c.x) {
                grid[i].cls = c.c;
                used[i] = true;
                break;
            }
    for (std::size_t i : view([](const RefRow &r) { return r.p.zdbj && *r.p.zdbj > 0; }))
        grid[i].cls = grid[i].p.zdbj;

    RefResult out;
    for (const RefRow &r : grid) {
        out.order.push_back(r.p.name);
        out.fzbh[r.p.name] = r.fzbh;
        out.cls[r.p.name] = r.cls;
        out.leftover[r.p.name] = r.chr1 == "1";
        out.sex[r.p.name] = r.sex;
    }
    return out;
}

} // namespace divisiontest
