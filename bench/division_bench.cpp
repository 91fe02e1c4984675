// The division of a whole district's intake in memory: 100,000 students
// (N = 40 classes) sorted by the default key (sex, total, the five scores,
// the five conditions, all descending), dealt over the groups, given their
// classes through drawn lots and exchanged into their assigned classes.
// Times division::divide, the division core the wizard's "开始分班" runs.
// Prints the median of several runs, in turns with std::stable_sort of the
// same keys alone, and the verdict of its goal (well under a second).
//
//   bench_division_bench [students] [classes]
#include "bench/bench_support.h"
#include "division/division_core.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace {

struct Record {
    division::Nullable sex;
    division::Nullable zdbj;
    double zcj = 0;
    double cj[5] = {};
    long tj[5] = {};
};

// The default key: sex D, zcj D, cj1..cj5 D, tj1..tj5 D.
bool before(const Record &a, long sexA, const Record &b, long sexB)
{
    if (sexA != sexB)
        return sexA > sexB;
    if (a.zcj != b.zcj)
        return a.zcj > b.zcj;
    for (int i = 0; i < 5; ++i)
        if (a.cj[i] != b.cj[i])
            return a.cj[i] > b.cj[i];
    for (int i = 0; i < 5; ++i)
        if (a.tj[i] != b.tj[i])
            return a.tj[i] > b.tj[i];
    return false;
}

std::vector<Record> intake(long count, long classes, std::mt19937 &gen)
{
    std::uniform_int_distribution<int> cents(0, 10000), cond(0, 5), sex(0, 99), assigned(0, 199);
    std::vector<Record> v(static_cast<std::size_t>(count));
    for (Record &r : v) {
        const int s = sex(gen);
        r.sex = s == 0 ? division::Nullable() : division::Nullable(s % 2);
        if (assigned(gen) == 0)
            r.zdbj = std::uniform_int_distribution<long>(1, classes)(gen);
        for (int i = 0; i < 5; ++i) {
            r.cj[i] = cents(gen) / 100.0;
            r.zcj += r.cj[i];
            r.tj[i] = cond(gen);
        }
    }
    return v;
}

double msOf(const std::function<void()> &f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 100000;
    const long classes = argc > 2 ? std::atol(argv[2]) : 40;
    bench::promise(1);
    std::mt19937 gen(20240901);
    const std::vector<Record> records = intake(count, classes, gen);
    std::vector<division::Student> students;
    students.reserve(records.size());
    for (const Record &r : records)
        students.push_back({r.sex, r.zdbj});
    std::vector<division::Lot> lots;
    const std::vector<long> drawn = division::drawLots(classes, [&](long k) { return std::uniform_int_distribution<long>(1, k)(gen); });
    for (long g = 1; g <= classes; ++g)
        lots.push_back({g, drawn[static_cast<std::size_t>(g - 1)]});

    const division::Sorter sorter = [&](std::vector<std::uint32_t> &order, const std::vector<unsigned char> &sex) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return before(records[a], sex[a], records[b], sex[b]); });
    };

    // The same keys sorted alone (sex normalised as the division does).
    std::vector<unsigned char> sex(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        sex[i] = records[i].sex && *records[i].sex == 0 ? 0 : 1;
    long placed = 0;
    const bench::Turns t = bench::alternate(
        5,
        [&] {
            return msOf([&] {
                const division::Division d = division::divide(students, lots, classes, sorter);
                placed = long(d.placement.size());
            });
        },
        [&] {
            return msOf([&] {
                std::vector<std::uint32_t> order(records.size());
                std::iota(order.begin(), order.end(), std::uint32_t(0));
                sorter(order, sex);
            });
        });
    const double divideMs = t.path, sortMs = t.baseline;

    std::printf("division of %ld students into %ld classes (default key)\n", count, classes);
    std::printf("  divide (sort, leftovers, dealing, lots, exchanges)  %9.1f ms   (%ld placed)\n", divideMs, placed);
    std::printf("  std::stable_sort of the same keys alone             %9.1f ms\n", sortMs);
    std::printf("  ratio divide / sort                                 %9.2f\n", sortMs > 0 ? divideMs / sortMs : 0.0);
    bench::verdictUnder(QStringLiteral("division in memory, %1 students into %2 classes (beside std::stable_sort of the keys)").arg(count).arg(classes),
                        "-", t, 1000);
    return 0;
}
