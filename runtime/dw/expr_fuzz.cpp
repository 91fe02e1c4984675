// Fuzzing expressions: any text compiles or gives an error text; a compiled
// expression evaluates on every row (and on rows outside the data) without
// crashing. Sort criteria and their normal form take the same text, and so
// does the shortcut that judges filters and finds of plain comparisons.

#include "runtime/dw/data/fastpred.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/dw/expr/fake_context.h"

#include <QDate>

#include <cstdint>
#include <cstdlib>

namespace {

rt::dw::fake::FakeContext makeContext()
{
    using rt::dw::ValueKind;
    rt::dw::fake::FakeContext c;
    c.addColumn(QStringLiteral("name"), ValueKind::String);
    c.addColumn(QStringLiteral("sex"), ValueKind::Long);
    c.addColumn(QStringLiteral("zcj"), ValueKind::Decimal);
    c.addColumn(QStringLiteral("birthday"), ValueKind::Date);
    c.addColumn(QStringLiteral("groupname"), ValueKind::String);
    c.rows = {
        {QStringLiteral("张三"), 1, 88.5, QDate(2008, 3, 1), QStringLiteral("系统维护")},
        {QStringLiteral("Ann"), 0, 92.0, QDate(2009, 1, 5), QStringLiteral("系统维护")},
        {QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<int>()),
         QVariant(QMetaType::fromType<double>()), QVariant(QMetaType::fromType<QDate>()), QStringLiteral("学生管理")},
    };
    c.groups = {{1, 2}, {3, 3}};
    c.pages = {{1, 2}, {3, 3}};
    c.current = 2;
    c.selected = {1};
    c.computeds.push_back({QStringLiteral("total"), [](const rt::dw::fake::FakeContext &f, int row) {
                               return QVariant(f.item(row, 3).toDouble() * 2);
                           }});
    return c;
}

// The shortcut's columns: the same names, in stored types.
struct Shortcut {
    std::vector<rt::dw::DataColumn> columns;
    std::vector<rt::dw::Row> rows;
    Shortcut()
    {
        columns = {{QStringLiteral("name"), rt::dw::ColType::fromText(QStringLiteral("char(20)")), {}},
                   {QStringLiteral("sex"), rt::dw::ColType::fromText(QStringLiteral("long")), {}},
                   {QStringLiteral("zcj"), rt::dw::ColType::fromText(QStringLiteral("decimal(2)")), {}}};
        rt::dw::Row a, b, c;
        a.values = {QStringLiteral("张三"), qlonglong(1), 88.5};
        b.values = {QStringLiteral("Ann"), qlonglong(0), 92.0};
        c.values = {QVariant(), QVariant(), QVariant()};
        rows = {a, b, c};
    }
    int index(const QString &n) const
    {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(n, Qt::CaseInsensitive) == 0)
                return int(i) + 1;
        return 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 16 * 1024)
        return 0;
    static const rt::dw::fake::FakeContext ctx = makeContext();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    rt::dw::Expression e;
    QString err;
    if (e.compile(text, ctx, err)) {
        for (int row = -1; row <= ctx.rowCount() + 1; ++row) {
            (void)e.evaluate(ctx, row);
            (void)e.isTrue(ctx, row);
        }
        // judged by runs of rows, each row as judged apart
        std::vector<std::uint8_t> truths(size_t(ctx.rowCount()));
        e.truths(ctx, 1, ctx.rowCount(), truths.data());
        for (int row = 1; row <= ctx.rowCount(); ++row)
            if (truths[size_t(row - 1)] != (e.isTrue(ctx, row) ? 1 : 0))
                std::abort();
    } else if (err.isEmpty() || e.isValid()) {
        std::abort();
    }
    static const Shortcut shortcut;
    rt::dw::FastPredicate fast;
    if (fast.compile(text, [](const QString &n) { return shortcut.index(n); }, shortcut.columns))
        for (const rt::dw::Row &r : shortcut.rows)
            (void)fast.test(r, r.selected);
    std::vector<rt::dw::SortKey> keys;
    (void)rt::dw::parseSort(text, ctx, keys, err);
    (void)rt::dw::normalizeSort(text);
    // A quoted literal always compiles and gives back the text.
    rt::dw::Expression lit;
    if (!lit.compile(rt::dw::quoteString(text), ctx, err))
        std::abort();
    if (lit.evaluate(ctx, 1).toString() != text)
        std::abort();
    return 0;
}
