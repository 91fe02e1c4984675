#pragma once
// The division of the students into groups and classes, on plain data.
//
// The wizard's wf_varn reads its student grid into these structures, lets
// the grid sort the rows by the configured key, and writes the results
// back; wf_draw draws the lots here. Nothing here knows about windows,
// DataWindows or the database, so the rules can be checked and measured on
// their own.
//
// The division, for N classes:
//  1. Sex is normalised: 1 male, 0 female, anything else (null too) male.
//  2. In the grid's order before sorting, the last n mod N students of each
//     sex (n the number of that sex) are the leftovers.
//  3. The rows are sorted (stably) by the key.
//  4. In sorted order, the boys who are not leftovers are dealt over the
//     groups 1..N, N..1, 1..N, ...; the girls who are not leftovers N..1,
//     1..N, ...; the leftovers of both sexes 1..N in every pass.
//  5. Each group becomes the class its lot names (the first lot row of the
//     group); a group without a lot row gives class 0, a lot without a class
//     gives no class.
//  6. Assigned classes: each student whose assigned class (> 0) differs from
//     the class he got, taken in sorted order, hands his class to the first
//     student in sorted order of the same sex, without an assigned class,
//     who sits in the assigned class and has not been a partner yet; then
//     every student with an assigned class gets it.
//
// The header is self-contained (the standard library only).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace division {

using Nullable = std::optional<long>;

// ---- the lots ----------------------------------------------------------------

// One row of the lots grid: group fzbh becomes class bjbh.
struct Lot {
    Nullable fzbh;
    Nullable bjbh;
};

// A random draw of the lots: the classes 1..n in random order, so that no
// two groups share a class and no class stays without a group. rand(k)
// answers a whole number from 1 to k. Empty for n < 1.
inline std::vector<long> drawLots(long n, const std::function<long(long)> &rand)
{
    std::vector<long> classes;
    if (n < 1)
        return classes;
    classes.resize(std::size_t(n));
    std::iota(classes.begin(), classes.end(), 1L);
    // Fisher-Yates: position i (1-based) takes one of the classes 1..i left.
    for (long i = n; i >= 2; --i) {
        long j = rand(i);
        if (j < 1 || j > i)
            j = i;
        std::swap(classes[std::size_t(i - 1)], classes[std::size_t(j - 1)]);
    }
    return classes;
}

// Checks the classes of the lots before a division: there must be one per
// group 1..n, each from 1 to n and no two alike. bjbh holds the classes of
// the lot rows in their order; the rows must be the groups 1..n.
inline bool lotsAreValid(const std::vector<Lot> &lots, long n)
{
    if (n < 1 || long(lots.size()) != n)
        return false;
    std::vector<bool> group(std::size_t(n) + 1, false), cls(std::size_t(n) + 1, false);
    for (const Lot &l : lots) {
        if (!l.fzbh || !l.bjbh || *l.fzbh < 1 || *l.fzbh > n || *l.bjbh < 1 || *l.bjbh > n)
            return false;
        if (group[std::size_t(*l.fzbh)] || cls[std::size_t(*l.bjbh)])
            return false;
        group[std::size_t(*l.fzbh)] = true;
        cls[std::size_t(*l.bjbh)] = true;
    }
    return true;
}

// ---- the sort key ----------------------------------------------------------------

// One configured sort key: the student column and its direction as stored
// (either may be null in the table).
struct KeyRow {
    std::optional<std::string> column;
    std::optional<std::string> direction;
};

// The key used when no key is configured.
inline const char *defaultSortKey()
{
    return "sex D,zcj D,cj1 D,cj2 D,cj3 D,cj4 D,cj5 D,tj1 D,tj2 D,tj3 D,tj4 D,tj5 D";
}

struct SortKeyResult {
    std::string key;                    // "col D,col A"
    std::vector<std::string> dropped;   // the rows left out, as "column direction"
    bool usedDefault = false;
};

// Builds the sort key from the configured rows in their order. A row whose
// column the grid does not have (hasColumn answers false), or whose
// direction is not A or D, is left out and named in `dropped`; the others
// still apply. Without rows, or when every row was left out, the default key
// applies.
inline SortKeyResult buildSortKey(const std::vector<KeyRow> &rows, const std::function<bool(const std::string &)> &hasColumn)
{
    auto trim = [](std::string s) {
        const auto b = s.find_first_not_of(' ');
        if (b == std::string::npos)
            return std::string();
        const auto e = s.find_last_not_of(' ');
        return s.substr(b, e - b + 1);
    };
    SortKeyResult r;
    for (const KeyRow &row : rows) {
        const std::string col = row.column ? trim(*row.column) : std::string();
        std::string dir = row.direction ? trim(*row.direction) : std::string();
        if (dir == "a")
            dir = "A";
        else if (dir == "d")
            dir = "D";
        const bool ok = !col.empty() && col.find_first_of(" ,") == std::string::npos && (dir == "A" || dir == "D") && hasColumn(col);
        if (!ok) {
            std::string shown = row.column ? *row.column : std::string("(空)");
            if (row.direction)
                shown += " " + *row.direction;
            r.dropped.push_back(shown);
            continue;
        }
        if (!r.key.empty())
            r.key += ",";
        r.key += col + " " + dir;
    }
    if (r.key.empty()) {
        r.key = defaultSortKey();
        r.usedDefault = true;
    }
    return r;
}

// ---- the division ----------------------------------------------------------------

// (A byte per student in the arrays over all students: the first division
// of a process takes every page of them fresh from the system, and a fresh
// page costs a page fault.)
struct Marks {
    std::vector<unsigned char> sex;       // normalised: 0 or 1
    std::vector<unsigned char> leftover;
};

// Step 1 and 2, on the rows in the grid's order before sorting: sexAt(i)
// is the stored sex of row i.
template <class SexAt> Marks markLeftoversOf(std::size_t count, SexAt sexAt, long n)
{
    Marks m;
    m.sex.resize(count);
    m.leftover.assign(count, 0);
    std::size_t of[2] = {0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        const Nullable &s = sexAt(i);
        const bool valid = s && (*s == 0 || *s == 1);
        m.sex[i] = valid && *s == 0 ? 0 : 1;
        ++of[m.sex[i]];
    }
    if (n < 1)
        return m;
    // the last (count of the sex mod n) of each sex
    std::size_t left[2] = {of[0] % std::size_t(n), of[1] % std::size_t(n)};
    for (std::size_t i = count; i-- > 0 && (left[0] > 0 || left[1] > 0);) {
        std::size_t &l = left[m.sex[i]];
        if (l > 0) {
            m.leftover[i] = 1;
            --l;
        }
    }
    return m;
}

inline Marks markLeftovers(const std::vector<Nullable> &sex, long n)
{
    return markLeftoversOf(sex.size(), [&sex](std::size_t i) -> const Nullable & { return sex[i]; }, n);
}

// A student's group and class in 16 bytes. The group is one of 0..n, and
// the division keeps arrays of n + 1 entries, so that it fits 32 bits.
class Placement {
public:
    long fzbh() const { return m_fzbh; }   // group dealt
    // class: 0 without a lot row, null for a lot without a class
    Nullable cls() const { return m_hasClass ? Nullable(m_cls) : std::nullopt; }
    void setFzbh(long g) { m_fzbh = std::int32_t(g); }
    void setCls(const Nullable &c)
    {
        m_hasClass = c.has_value();
        m_cls = c.value_or(0);
    }

private:
    long m_cls = 0;
    std::int32_t m_fzbh = 0;
    bool m_hasClass = false;
};

namespace detail {

// Step 4 on `count` students in sorted order: sexOf(k) is 0 or 1,
// leftoverOf(k) whether the k-th is a leftover; put(k, g) gets his group.
template <class SexOf, class LeftoverOf, class Put>
void deal(std::size_t count, long n, SexOf sexOf, LeftoverOf leftoverOf, Put put)
{
    if (n < 1)
        return;
    auto serpentine = [&](long sex, long first, long last) {
        long a = first, b = last;
        long g = a, step = a <= b ? 1 : -1;
        for (std::size_t i = 0; i < count; ++i) {
            if (leftoverOf(i) || sexOf(i) != sex)
                continue;
            put(i, g);
            if (g == b) {   // the pass ends: the next one runs back
                std::swap(a, b);
                step = a <= b ? 1 : -1;
                g = a;
            } else {
                g += step;
            }
        }
    };
    serpentine(1, 1, n);
    serpentine(0, n, 1);
    long g = 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (!leftoverOf(i))
            continue;
        put(i, g);
        g = g == n ? 1 : g + 1;
    }
}

// Steps 5 and 6 on out[k].fzbh, the groups of step 4 (0..n): sexOf(k) is 0
// or 1, zdbjOf(k) the assigned class (only read where hasZdbj(k)).
template <class SexOf, class HasZdbj, class ZdbjOf>
void place(std::vector<Placement> &out, const std::vector<Lot> &lots, long n, SexOf sexOf, HasZdbj hasZdbj, ZdbjOf zdbjOf)
{
    const std::size_t count = out.size();
    // The first lot row of every group; the groups dealt are 0..n.
    const std::size_t groups = std::size_t(n > 0 ? n : 0) + 1;
    std::vector<Nullable> classOf(groups, Nullable(0));
    std::vector<bool> known(groups, false);
    for (const Lot &l : lots) {
        if (!l.fzbh || *l.fzbh < 0 || std::size_t(*l.fzbh) >= groups || known[std::size_t(*l.fzbh)])
            continue;
        known[std::size_t(*l.fzbh)] = true;
        classOf[std::size_t(*l.fzbh)] = l.bjbh;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const long g = out[i].fzbh();
        out[i].setCls(g >= 0 && std::size_t(g) < groups ? classOf[std::size_t(g)] : Nullable(0));
    }

    // Students with an assigned class other than the one they got, in
    // sorted order; each hands his class to a partner: a student without
    // an assigned class, by class and sex, in sorted order. Only a partner's
    // class changes while exchanging, and a partner is never taken twice,
    // so each list is walked once. Only the lists someone asks for are made.
    std::vector<std::size_t> assigned;
    for (std::size_t i = 0; i < count; ++i)
        if (hasZdbj(i) && zdbjOf(i) > 0 && out[i].cls() && *out[i].cls() != zdbjOf(i))
            assigned.push_back(i);
    if (!assigned.empty()) {
        std::map<std::pair<long, long>, std::vector<std::size_t>> partners;
        for (std::size_t i : assigned)
            partners[{zdbjOf(i), sexOf(i)}];
        // classes 0..n looked up directly, others in the map
        std::vector<bool> asked(2 * groups, false);
        for (const auto &entry : partners)
            if (entry.first.first >= 0 && std::size_t(entry.first.first) < groups)
                asked[2 * std::size_t(entry.first.first) + std::size_t(entry.first.second)] = true;
        for (std::size_t i = 0; i < count; ++i) {
            const Nullable cls = out[i].cls();
            if (hasZdbj(i) || !cls)
                continue;
            const long c = *cls;
            if (c >= 0 && std::size_t(c) < groups && !asked[2 * std::size_t(c) + std::size_t(sexOf(i))])
                continue;
            const auto p = partners.find({c, sexOf(i)});
            if (p != partners.end())
                p->second.push_back(i);
        }
        std::map<std::pair<long, long>, std::size_t> next;
        for (std::size_t i : assigned) {
            const std::pair<long, long> k{zdbjOf(i), sexOf(i)};
            const auto p = partners.find(k);
            std::size_t &at = next[k];
            if (at >= p->second.size())
                continue;
            out[p->second[at]].setCls(out[i].cls());
            ++at;
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        if (hasZdbj(i) && zdbjOf(i) > 0)
            out[i].setCls(zdbjOf(i));
}

} // namespace detail

// A student as the division reads him: his stored sex and assigned class.
struct Student {
    Nullable sex;
    Nullable zdbj;
};

// The students as the wizard reads them from its list: a byte each for the
// stored sex (0, 1 or anything else, null too) and whether an assigned class
// is stored, the assigned classes apart (few students have one). 100,000
// students take 100 KB here rather than 3 MB as Students.
class StudentCodes {
public:
    StudentCodes() = default;
    explicit StudentCodes(std::size_t count) : m_code(count, kOther) {}
    std::size_t size() const { return m_code.size(); }

    // Student i's stored sex; several threads may set students apart.
    void setSex(std::size_t i, const Nullable &sex)
    {
        const unsigned char code = !sex || (*sex != 0 && *sex != 1) ? kOther : static_cast<unsigned char>(*sex);
        m_code[i] = static_cast<unsigned char>((m_code[i] & kAssigned) | code);
    }
    // The assigned classes stored, (student, class) in any order; replaces
    // those set before.
    void setAssigned(std::vector<std::pair<std::size_t, long>> assigned)
    {
        std::sort(assigned.begin(), assigned.end());
        for (unsigned char &c : m_code)
            c = static_cast<unsigned char>(c & ~kAssigned);
        for (const auto &a : assigned)
            m_code[a.first] = static_cast<unsigned char>(m_code[a.first] | kAssigned);
        m_assigned = std::move(assigned);
    }

    // The stored sex when it is 0 or 1, null for anything else.
    Nullable sex(std::size_t i) const
    {
        const unsigned char s = m_code[i] & kSexBits;
        return s == kOther ? std::nullopt : Nullable(long(s));
    }
    bool hasZdbj(std::size_t i) const { return (m_code[i] & kAssigned) != 0; }
    Nullable zdbj(std::size_t i) const
    {
        if (!hasZdbj(i))
            return std::nullopt;
        const auto at = std::lower_bound(m_assigned.begin(), m_assigned.end(), std::pair<std::size_t, long>(i, 0),
                                         [](const auto &a, const auto &b) { return a.first < b.first; });
        return at->second;
    }
    // The students with an assigned class, in their order, and the class.
    const std::vector<std::pair<std::size_t, long>> &assigned() const { return m_assigned; }

private:
    static constexpr unsigned char kSexBits = 3;
    static constexpr unsigned char kOther = 2;
    static constexpr unsigned char kAssigned = 4;
    std::vector<unsigned char> m_code;
    std::vector<std::pair<std::size_t, long>> m_assigned;   // by student
};

struct Division {
    Marks marks;                         // in grid order
    std::vector<std::uint32_t> order;    // sorted position -> grid position
    std::vector<Placement> placement;    // in sorted order
};
using Sorter = std::function<void(std::vector<std::uint32_t> &order, const std::vector<unsigned char> &sex)>;

namespace detail {

// The division of `count` students: sexAt(i) and zdbjAt(i) are the stored
// sex and assigned class of the i-th in the grid's order.
template <class SexAt, class ZdbjAt>
Division divideOf(std::size_t count, SexAt sexAt, ZdbjAt zdbjAt, const std::vector<Lot> &lots, long n, const Sorter &sort)
{
    Division d;
    d.marks = markLeftoversOf(count, sexAt, n);
    d.order.resize(count);
    std::iota(d.order.begin(), d.order.end(), std::uint32_t(0));
    if (sort)
        sort(d.order, d.marks.sex);
    // What the steps after the sort read of each student, in sorted order:
    // bit 0 the sex, bit 1 leftover, bit 2 an assigned class.
    std::vector<unsigned char> info(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = d.order[k];
        info[k] = static_cast<unsigned char>((d.marks.sex[i] != 0 ? 1 : 0) | (d.marks.leftover[i] ? 2 : 0) |
                                             (zdbjAt(i) ? 4 : 0));
    }
    auto sexOf = [&](std::size_t k) { return long(info[k] & 1); };
    d.placement.resize(count);
    deal(
        count, n, sexOf, [&](std::size_t k) { return (info[k] & 2) != 0; }, [&](std::size_t k, long g) { d.placement[k].setFzbh(g); });
    place(
        d.placement, lots, n, sexOf, [&](std::size_t k) { return (info[k] & 4) != 0; },
        [&](std::size_t k) { return *zdbjAt(d.order[k]); });
    return d;
}

} // namespace detail

// The whole division on students in the grid's order. `sort` orders the
// row numbers (0-based positions in the grid's order) stably by the key; it
// gets the normalised sex, since the key may name it. The answer is in the
// sorted order: `order[k]` is the grid position of the k-th sorted student
// and `placement[k]` his group and class.
inline Division divide(const std::vector<Student> &students, const std::vector<Lot> &lots, long n, const Sorter &sort)
{
    return detail::divideOf(
        students.size(), [&](std::size_t i) -> const Nullable & { return students[i].sex; },
        [&](std::size_t i) -> const Nullable & { return students[i].zdbj; }, lots, n, sort);
}

// Puts d.placement into the grid's order (placement[i] the group and class
// of grid position i), in place: the rows are written in the order they lie
// in memory, and a copy by row would be fresh memory.
inline void placeByGrid(Division &d)
{
    const std::size_t count = d.placement.size();
    std::vector<bool> done(count, false);
    for (std::size_t k = 0; k < count; ++k) {
        if (done[k])
            continue;
        // the cycle through k: sorted position j's placement goes to grid
        // position order[j], whose sorted placement goes on in turn
        Placement carry = d.placement[k];
        done[k] = true;
        for (std::size_t j = d.order[k]; j != k; j = d.order[j]) {
            std::swap(carry, d.placement[j]);
            done[j] = true;
        }
        d.placement[k] = carry;
    }
}

inline Division divide(const StudentCodes &students, const std::vector<Lot> &lots, long n, const Sorter &sort)
{
    return detail::divideOf(
        students.size(), [&](std::size_t i) { return students.sex(i); }, [&](std::size_t i) { return students.zdbj(i); }, lots, n,
        sort);
}

} // namespace division
