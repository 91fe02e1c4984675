/*
 * Answers what an expression asks of its surroundings straight from public members that a test
 * fills and changes directly. Columns are added first, and each row then lists its cells in that
 * same order. Rows, columns, computed fields and pages count from 1, and 0 stands for a name not
 * found. Nothing is signalled on a change: a test that edits the data raises the version itself.
 */
#pragma once
// A small in-memory context for the expression and Describe tests: named
// typed columns, rows, a current row, selection, groups and pages given as
// row ranges, and computed fields given as functions.

#include "runtime/dw/expr/context.h"

#include <QStringList>
#include <QVariant>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace rt::dw::fake {

class FakeContext : public ExprContext {
public:
    // The function receives the context as well as the row, so it can work from other cells
    // through item().
    struct Computed {
        QString name;
        std::function<QVariant(const FakeContext &, int row)> value;
    };

    QStringList names;
    std::vector<ValueKind> kinds;
    std::vector<std::vector<QVariant>> rows;
    int current = 0;
    std::set<int> selected;
    std::vector<std::pair<int, int>> groups;  // level-1 groups as row ranges
    std::vector<std::pair<int, int>> pages;
    std::vector<Computed> computeds;
    // Starts at 1 because 0 means that the context has no versions and nothing may be cached.
    std::uint64_t version = 1;
    QString describeAnswer(const QString &request) const { return QLatin1Char('<') + request + QLatin1Char('>'); }

    void addColumn(const QString &name, ValueKind kind)
    {
        names << name;
        kinds.push_back(kind);
    }

    // Takes "#3" as column 3 if it exists, so "#99" gives 0; other names match in any case, and
    // the first match wins.
    int columnIndex(const QString &name) const override
    {
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const int n = name.mid(1).toInt(&ok);
            return ok && n >= 1 && n <= names.size() ? n : 0;
        }
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i + 1;
        }
        return 0;
    }
    ValueKind columnKind(int col) const override { return kinds[size_t(col - 1)]; }
    int computedIndex(const QString &name) const override
    {
        for (size_t i = 0; i < computeds.size(); ++i) {
            if (computeds[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i) + 1;
        }
        return 0;
    }
    int rowCount() const override { return int(rows.size()); }
    // Does not check its arguments, unlike itemAt(), which answers nullptr outside the data.
    QVariant item(int row, int col) const override { return rows[size_t(row - 1)][size_t(col - 1)]; }
    const QVariant *itemAt(int row, int col) const override
    {
        if (row < 1 || row > rowCount() || col < 1 || col > int(names.size()))
            return nullptr;
        // Points into rows, so it is good only until the rows are changed.
        return &rows[size_t(row - 1)][size_t(col - 1)];
    }
    QVariant computed(int row, int index) const override { return computeds[size_t(index - 1)].value(*this, row); }
    int currentRow() const override { return current; }
    bool isSelected(int row) const override { return selected.count(row) > 0; }
    std::uint64_t dataVersion() const override { return version; }
    void scopeRange(Scope scope, int row, int level, int &first, int &last) const override
    {
        (void)level;
        // The level is ignored: every scope but Page uses the one list of groups. A row in no
        // range gets the whole set.
        const auto &ranges = scope == Scope::Page ? pages : groups;
        for (const auto &r : ranges) {
            if (row >= r.first && row <= r.second) {
                first = r.first;
                last = r.second;
                return;
            }
        }
        first = 1;
        last = rowCount();
    }
    int page(int row) const override
    {
        for (size_t i = 0; i < pages.size(); ++i) {
            if (row >= pages[i].first && row <= pages[i].second)
                return int(i) + 1;
        }
        // A row on no page counts as page 1, in step with pageCount(), which is at least 1.
        return 1;
    }
    int pageCount() const override { return pages.empty() ? 1 : int(pages.size()); }
    QString describe(const QString &request) const override { return describeAnswer(request); }
};

} // namespace rt::dw::fake
