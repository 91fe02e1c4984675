/*
 * Compiles expression text once and evaluates it for single rows or runs of rows, and builds value
 * comparison, sort criteria and quoting on the same parts. An Expression wraps the program from
 * compileProgram(); the context is passed again at each evaluation, and until compile() succeeds
 * the queries give neutral answers instead of failing. parseSort() splits criteria into keys and
 * compiles each into an Expression of its own, while normalizeSort() uses the same splitter
 * without a context. The quoting functions add the tildes that quoted text in expressions needs.
 */
#include "runtime/dw/expr/expression.h"

#include "runtime/core/textscan.h"
#include "runtime/core/value.h"
#include "runtime/dw/data/coltype.h"
#include "runtime/dw/expr/program.h"

#include <algorithm>

namespace rt::dw {

Expression::Expression() = default;
Expression::~Expression() = default;
// Copies share one compiled program. Compiling one of them again only replaces its own pointer, so
// the others keep the old program.
Expression::Expression(const Expression &) = default;
Expression &Expression::operator=(const Expression &) = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;

bool Expression::compile(const QString &text, const ExprContext &ctx, QString &error)
{
    // Assigned even on failure: a failed compile drops any earlier program and leaves the
    // expression invalid.
    m_program = compileProgram(text, ctx, error);
    return m_program != nullptr;
}

bool Expression::isValid() const
{
    return m_program != nullptr;
}

QString Expression::text() const
{
    return m_program ? m_program->text : QString();
}

QVariant Expression::evaluate(const ExprContext &ctx, int row) const
{
    if (!m_program)
        return QVariant();
    expr::Val v;
    m_program->root->eval(expr::Env{ctx, row}, v);
    // The conversion gets the type fixed for the root at compile time, not the type of this one
    // result.
    return expr::toVariant(v, m_program->root->type);
}

bool Expression::isTrue(const ExprContext &ctx, int row) const
{
    if (!m_program)
        return false;
    expr::Val v;
    m_program->root->eval(expr::Env{ctx, row}, v);
    // Null counts as false, and so does any result that is neither a Bool nor a number, such as
    // text or a date.
    if (v.null)
        return false;
    if (v.type == expr::Type::Bool || v.type == expr::Type::Number)
        return v.num != 0;
    return false;
}

void Expression::truths(const ExprContext &ctx, int first, int count, std::uint8_t *out) const
{
    if (!m_program) {
        // out must have room for count entries; all of them are written even without a program.
        std::fill(out, out + count, std::uint8_t(0));
        return;
    }
    m_program->root->truths(ctx, first, count, out);
}

bool Expression::judgesRuns() const
{
    return m_program && m_program->root->judgesRuns;
}

bool Expression::isRowIndependent() const
{
    return m_program && !m_program->root->rowDependent;
}

int Expression::firstColumn() const
{
    // A 0-based column, unlike the 1-based numbers of ExprContext; -1 when the expression reads no
    // column on the row itself.
    return m_program ? m_program->firstColumn : -1;
}

QString evaluateToText(const QString &text, const ExprContext &ctx, int row)
{
    QString error;
    // The text is compiled on every call, so use an Expression when the same text runs over many
    // rows.
    const auto prog = compileProgram(text, ctx, error);
    if (!prog)
        return QStringLiteral("!");
    expr::Val v;
    prog->root->eval(expr::Env{ctx, row}, v);
    return expr::toText(v);
}

QString valueText(const QVariant &v)
{
    if (rt::isNull(v))
        return QString(QLatin1String(""));
    return expr::toText(expr::fromVariantAny(v));
}

int compareValues(const QVariant &a, const QVariant &b)
{
    // Nulls sort before everything else and equal each other, which keeps the order consistent
    // when sorting.
    const bool an = rt::isNull(a), bn = rt::isNull(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const expr::Val x = expr::fromVariantAny(a);
    const expr::Val y = expr::fromVariantAny(b);
    const auto numeric = [](expr::Type t) { return t == expr::Type::Number || t == expr::Type::Bool; };
    if (x.type == y.type || (numeric(x.type) && numeric(y.type)))
        return expr::compareSame(x, y);
    expr::Val c;
    // A number against text that reads as a number compares as numbers.
    if (numeric(y.type) && expr::convertTo(x, expr::Type::Number, c))
        return expr::compareSame(c, y);
    if (expr::convertTo(y, x.type, c))
        return expr::compareSame(x, c);
    if (expr::convertTo(x, y.type, c))
        return expr::compareSame(c, y);
    const int r = compareText(expr::toText(x), expr::toText(y));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// ------------------------------------------------------------ sort criteria

namespace {

struct SortItem {
    QString key;
    bool descending = false;
};

// Splits "case(…) A, username A bh D" into keys and directions. Pieces are
// separated by blanks and commas outside quotes and parentheses; "A" or "D"
// after a key is its direction; a comma ends a key.
bool splitSort(const QString &text, std::vector<SortItem> &items, QString &error)
{
    items.clear();
    QStringList pieces;  // "," marks a comma
    switch (rt::splitTopLevel(text, rt::TopLevelSplit{.atCommas = true, .atBlanks = true, .tildeEscapes = true, .markCommas = true},
                              pieces)) {
    case rt::TopLevel::StrayClose:
        error = QStringLiteral("unbalanced \")\" in sort criteria");
        return false;
    case rt::TopLevel::Unclosed:
        error = QStringLiteral("unbalanced sort criteria");
        return false;
    case rt::TopLevel::Balanced:
        break;
    }
    SortItem item;
    QStringList keyParts;
    // Ends the current key. Without collected pieces nothing is added, so doubled or trailing
    // commas leave no empty key. Resetting item keeps one key's direction from leaking into the
    // next.
    auto flush = [&]() {
        if (!keyParts.isEmpty()) {
            item.key = keyParts.join(QLatin1Char(' '));
            items.push_back(item);
        }
        keyParts.clear();
        item = SortItem();
    };
    for (const QString &p : pieces) {
        if (p == QLatin1String(",")) {
            flush();
            continue;
        }
        // "A" or "D" is a direction only after a key has begun, so in "a d" the first piece is a
        // column named a and the second makes it descending.
        if (!keyParts.isEmpty() && (p.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0
                                    || p.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0)) {
            item.descending = p.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0;
            flush();
            continue;
        }
        // Blanks also split inside a key, so "x + 1 D" arrives as four pieces and the first three
        // are joined again as "x + 1".
        keyParts << p;
    }
    flush();
    return true;
}

} // namespace

bool parseSort(const QString &text, const ExprContext &ctx, std::vector<SortKey> &keys, QString &error)
{
    keys.clear();
    std::vector<SortItem> items;
    if (!splitSort(text, items, error))
        return false;
    for (const SortItem &item : items) {
        SortKey key;
        key.descending = item.descending;
        const int col = ctx.columnIndex(item.key);
        if (col > 0) {
            key.column = col;
        } else {
            // Catches a mistyped column early, with a message that names the sort criteria. A bare
            // number such as "3" is refused here too rather than sorting every row by a constant.
            bool plainName = true;
            for (QChar c : item.key) {
                if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#') || c == QLatin1Char('$')))
                    plainName = false;
            }
            if (plainName && ctx.computedIndex(item.key) <= 0) {
                keys.clear();
                error = QStringLiteral("unknown column \"%1\" in sort criteria").arg(item.key);
                return false;
            }
        }
        QString err;
        // Compiled for plain columns as well, so each key has a usable expression. On any error
        // keys is emptied, so the caller never sees half a list.
        if (!key.expr.compile(item.key, ctx, err)) {
            keys.clear();
            error = err;
            return false;
        }
        keys.push_back(std::move(key));
    }
    error.clear();
    return true;
}

// Writes each direction out: "dept,salary d" becomes "dept A, salary D". Names are not checked,
// and criteria that cannot be split come back only trimmed.
QString normalizeSort(const QString &text)
{
    std::vector<SortItem> items;
    QString error;
    if (!splitSort(text, items, error))
        return text.trimmed();
    QStringList out;
    for (const SortItem &item : items)
        out << item.key + (item.descending ? QLatin1String(" D") : QLatin1String(" A"));
    return out.join(QLatin1String(", "));
}

// ------------------------------------------------------------ quoting

QString quoteString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (QChar c : text) {
        // Both quote characters and the tilde itself are escaped: it's becomes 'it~'s', and a~b
        // becomes 'a~~b'.
        if (c == QLatin1Char('~') || c == QLatin1Char('\'') || c == QLatin1Char('"'))
            out += QLatin1Char('~');
        out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

} // namespace rt::dw

namespace rt {

QString dwQuote(const QString &text)
{
    // Escapes like quoteString() but adds no surrounding quotes; as both kinds are escaped, the
    // caller may put the result between either.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('~') || c == QLatin1Char('\'') || c == QLatin1Char('"'))
            out += QLatin1Char('~');
        out += c;
    }
    return out;
}

} // namespace rt
