// The nodes of a compiled expression: constants, items, operators and the
// conditional forms. Only the expression compiler includes this.
#pragma once

#include "runtime/core/convert.h"
#include "runtime/core/datetime.h"
#include "runtime/core/format.h"
#include "runtime/core/strings.h"
#include "runtime/dw/data/coltype.h"
#include "runtime/dw/data/nesting.h"
#include "runtime/dw/expr/program.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace rt::dw::nodes {

using namespace expr;

// Evaluates a compiled expression as a tree, in which an operator runs its children and combines
// their values for one row. Constructors work out the static facts (type, whole, rowDependent,
// height) from the children, so children must exist before their parent. At run time eval() writes
// its answer into the caller's Val, and nodes reuse that Val for a child's value to save
// temporaries. Null travels through as a third truth value. For filters, truths() answers a run of
// rows as 0 or 1 bytes, where unknown counts as 0, and the logic node passes such runs down to the
// comparisons that can judge them in blocks.
inline constexpr int kMaxHeight = 2000;   // height of the tree (evaluation recursion)

// ---------------------------------------------------------------- nodes

inline int heightOf(const Node *n);

// Height is 1 for a leaf and one more than the tallest child for an operator, so it can be read
// without walking the tree.
struct HeightNode : Node {
    int height = 1;
};

inline int heightOf(const Node *n)
{
    // The cast is unchecked, so a node handed in here must derive from HeightNode. Null counts as
    // 0, which lets optional children such as the upper bound of a CASE range be passed as they
    // are.
    return n ? static_cast<const HeightNode *>(n)->height : 0;
}

struct ConstNode : HeightNode {
    Val v;
    explicit ConstNode(const Val &val)
    {
        // Copy assignment takes its text through text(), so the constant owns its string even when
        // the value given was borrowed from a row.
        v = val;
        type = val.null && val.type == Type::Any ? Type::Any : val.type;
        whole = val.isInt;
        rowDependent = false;
        isLiteral = true;
    }
    void eval(const Env &, Val &out) const override { out = v; }
};

// Reads a stored item at a fixed distance from the row being evaluated. rowDependent keeps its
// default of true.
struct ColumnNode : HeightNode {
    int col;
    ValueKind kind;
    int offset;
    ColumnNode(int c, ValueKind k, int off) : col(c), kind(k), offset(off)
    {
        type = typeOfKind(k);
        // Number and Decimal columns may hold fractions, so a Long column alone promises whole
        // values.
        whole = k == ValueKind::Long;
    }
    void eval(const Env &env, Val &out) const override
    {
        // The offset is relative to the current row: at row 5 an offset of -1 reads row 4.
        const int r = env.row + offset;
        if (const QVariant *v = env.ctx.itemAt(r, col)) {
            // The text in out may be borrowed from the stored item, so it must be used or copied
            // while this row is being judged.
            readVariant(*v, kind, out);
            return;
        }
        // Rows count from 1. An offset that leads before the first or past the last row gives null
        // of the column's type.
        if (r < 1 || r > env.ctx.rowCount()) {
            out.setNull(type);
            return;
        }
        // item() returns a variant that ends with this statement, so its text is copied by
        // fromVariant; borrowing through readVariant would leave a dangling pointer.
        out = fromVariant(env.ctx.item(r, col), kind);
    }
};

// The static type stays Any, because the type is taken from the variant that the context computes
// for the row. Parents therefore decide by the run-time type.
struct ComputedNode : HeightNode {
    int index;
    int offset;
    ComputedNode(int i, int off) : index(i), offset(off) {}
    void eval(const Env &env, Val &out) const override
    {
        const int r = env.row + offset;
        if (r < 1 || r > env.ctx.rowCount()) {
            out.setNull(Type::Any);
            return;
        }
        out = fromVariantAny(env.ctx.computed(r, index));
    }
};

struct NegNode : HeightNode {
    NodePtr a;
    explicit NegNode(NodePtr x) : a(std::move(x))
    {
        type = Type::Number;
        whole = a->whole;
        // Negating a constant is the same for all rows, so dependence on the row is taken from the
        // operand rather than left at its default.
        rowDependent = a->rowDependent;
        height = heightOf(a.get()) + 1;
    }
    void eval(const Env &env, Val &out) const override
    {
        a->eval(env, out);
        // Booleans count as 1 and 0, so the negation of true is the number -1. Text and dates have
        // no negative and become null.
        if (out.null || (out.type != Type::Number && out.type != Type::Bool)) {
            out.setNull(Type::Number);
            return;
        }
        out.setNum(-out.num, out.isInt);
    }
};

// Truth of a condition value: null is unknown (-1).
inline int truth(const Val &v)
{
    if (v.null)
        return -1;
    if (v.type == Type::Bool || v.type == Type::Number)
        return v.num != 0 ? 1 : 0;
    // Text, dates and times have no truth of their own and are unknown, like null.
    return -1;
}

// Rows are judged in blocks of this many: the items of a block are found
// (and fetched) together, then judged while they are at hand.
inline constexpr int kRunBlock = 256;

// Judges rows first .. first + count - 1 by their items of column `col`
// (1-based), `judge(item)` giving 1 or 0 for each; false when the context
// does not keep the items, and the caller judges row by row.
template <class Judge>
bool judgeItems(const ExprContext &ctx, int first, int count, int col, std::uint8_t *out, const Judge &judge)
{
    // The buffer sits on the stack and is refilled for each block, so judge must not keep a
    // reference to an item.
    QVariant items[kRunBlock];
    for (int done = 0; done < count; done += kRunBlock) {
        // The last block takes what is left: 600 rows are judged as 256, 256 and 88.
        const int m = std::min(kRunBlock, count - done);
        // Earlier blocks may already be written to out when this fails, so the caller must judge
        // the whole run again from its first row.
        if (!ctx.itemsAt(first + done, m, col, items))
            return false;
        for (int k = 0; k < m; ++k)
            out[done + k] = judge(items[k]) ? 1 : 0;
    }
    return true;
}

// The same for a text column whose texts the context keeps in place:
// `judge(text, null)` for each row.
template <class Judge>
bool judgeTexts(const ExprContext &ctx, int first, int count, int col, std::uint8_t *out, const Judge &judge)
{
    // These are views into texts the context holds, so no string is copied; they are used up
    // before the next block overwrites them.
    QStringView texts[kRunBlock];
    std::uint8_t nulls[kRunBlock];
    for (int done = 0; done < count; done += kRunBlock) {
        const int m = std::min(kRunBlock, count - done);
        if (!ctx.textsAt(first + done, m, col, texts, nulls))
            return false;
        for (int k = 0; k < m; ++k)
            out[done + k] = judge(texts[k], nulls[k] != 0) ? 1 : 0;
    }
    return true;
}

// Three-valued NOT: an unknown operand stays unknown instead of turning true.
struct NotNode : HeightNode {
    NodePtr a;
    explicit NotNode(NodePtr x) : a(std::move(x))
    {
        type = Type::Bool;
        rowDependent = a->rowDependent;
        height = heightOf(a.get()) + 1;
    }
    void eval(const Env &env, Val &out) const override
    {
        a->eval(env, out);
        // The truth is taken before out is overwritten, since out still holds the operand's value
        // here.
        const int t = truth(out);
        if (t < 0)
            out.setNull(Type::Bool);
        else
            out.setBool(t == 0);
    }
};

// AND and OR over three truth values. eval() keeps unknown apart from false, while truths() may
// fold it into 0 at once: a row counts as true under AND if both sides are true and under OR if
// one is, so folding early does not change the answer.
struct LogicNode : HeightNode {
    bool isAnd;
    NodePtr l, r;
    LogicNode(bool andOp, NodePtr a, NodePtr b) : isAnd(andOp), l(std::move(a)), r(std::move(b))
    {
        type = Type::Bool;
        rowDependent = l->rowDependent || r->rowDependent;
        height = std::max(heightOf(l.get()), heightOf(r.get())) + 1;
        // One side able to judge runs is enough, because the other side can be evaluated just for
        // the rows left open.
        judgesRuns = l->judgesRuns || r->judgesRuns;
    }
    // True where both sides are (AND) or either is (OR): the side that
    // judges runs first, the other one after it for the rows still open.
    void truths(const ExprContext &ctx, int first, int count, std::uint8_t *out) const override
    {
        // With no such side there is nothing to gain from blocks, so the base class goes through
        // eval() row by row.
        if (!judgesRuns) {
            Node::truths(ctx, first, count, out);
            return;
        }
        // When both sides judge runs, the left one becomes a and the right one b.
        const Node *a = l->judgesRuns ? l.get() : r.get();
        const Node *b = a == l.get() ? r.get() : l.get();
        // a block at a time, so that both sides find its rows at hand
        std::uint8_t other[kRunBlock];
        Val v;
        for (int done = 0; done < count; done += kRunBlock) {
            const int m = std::min(kRunBlock, count - done);
            std::uint8_t *o = out + done;
            a->truths(ctx, first + done, m, o);
            if (b->judgesRuns) {
                // Both sides give bytes of exactly 0 or 1, so the bitwise operators below act as
                // logical ones.
                b->truths(ctx, first + done, m, other);
                for (int k = 0; k < m; ++k)
                    o[k] = isAnd ? o[k] & other[k] : o[k] | other[k];
                continue;
            }
            for (int k = 0; k < m; ++k) {
                // AND is settled by a 0 and OR by a 1. For 1, 0, 1 under AND, the other side is
                // evaluated for the first and third rows and the second stays 0.
                if (bool(o[k]) != isAnd)
                    continue;   // decided
                b->eval(Env{ctx, first + done + k}, v);
                // The first side did not settle the row, so the answer is simply that of the
                // second side.
                o[k] = isTrue(v) ? 1 : 0;
            }
        }
    }
    void eval(const Env &env, Val &out) const override
    {
        l->eval(env, out);
        // The left truth is saved now because the right side is evaluated into the same out.
        const int a = truth(out);
        // False AND anything is false, and below true OR anything is true, so the right side is
        // not evaluated.
        if (isAnd && a == 0) {
            out.setBool(false);
            return;
        }
        if (!isAnd && a == 1) {
            out.setBool(true);
            return;
        }
        r->eval(env, out);
        const int b = truth(out);
        if (isAnd) {
            // A false right side decides even when the left is null: null AND false is false, but
            // null AND true is null.
            if (b == 0)
                out.setBool(false);
            else if (a == 1 && b == 1)
                out.setBool(true);
            else
                out.setNull(Type::Bool);
        } else {
            // The mirror case: null OR true is true, null OR false is null.
            if (b == 1)
                out.setBool(true);
            else if (a == 0 && b == 0)
                out.setBool(false);
            else
                out.setNull(Type::Bool);
        }
    }
};

// Arithmetic comes first, then the comparisons. ArithNode computes with the first five, and
// compareResult() answers false for those.
enum class Op { Add, Sub, Mul, Div, Pow, Eq, Ne, Lt, Le, Gt, Ge };

// The comparison that answers the same with its two sides swapped.
inline Op mirrored(Op op)
{
    // With the sides swapped, 5 < x becomes x > 5. Eq and Ne read the same both ways and fall
    // through to the default.
    switch (op) {
    case Op::Lt: return Op::Gt;
    case Op::Le: return Op::Ge;
    case Op::Gt: return Op::Lt;
    case Op::Ge: return Op::Le;
    default: return op;
    }
}

// Booleans keep 1 or 0 in num, so they can be calculated with and compared as numbers.
inline bool isNumeric(Type t)
{
    return t == Type::Number || t == Type::Bool;
}

struct ArithNode : HeightNode {
    Op op;
    NodePtr l, r;
    ArithNode(Op o, NodePtr a, NodePtr b) : op(o), l(std::move(a)), r(std::move(b))
    {
        // One side known to be text makes a sum text. If a side is neither text nor numeric, as
        // with Any, the sum stays Any because text may still turn up at run time; the other
        // operators yield a number or null in any case.
        if (op == Op::Add && (l->type == Type::String || r->type == Type::String))
            type = Type::String;
        else if (isNumeric(l->type) && isNumeric(r->type))
            type = Type::Number;
        else
            type = op == Op::Add ? Type::Any : Type::Number;
        // Sums, differences and products of whole numbers are whole, but 7 / 2 is 3.5 and 2 to the
        // power -1 is 0.5.
        whole = type == Type::Number && l->whole && r->whole && op != Op::Div && op != Op::Pow;
        rowDependent = l->rowDependent || r->rowDependent;
        height = std::max(heightOf(l.get()), heightOf(r.get())) + 1;
    }
    void eval(const Env &env, Val &out) const override
    {
        // The left value stays in out, so the right one needs a Val of its own.
        Val b;
        l->eval(env, out);
        r->eval(env, b);
        // The run-time types decide here, so a sum that was Any at compile time still joins when a
        // text turns up.
        if (op == Op::Add && (out.type == Type::String || b.type == Type::String)) {
            if (out.null || b.null) {
                out.setNull(Type::String);
                return;
            }
            // Text and anything else join as text ("共：" + count(…) + " 列").
            QString s = toText(out);
            s += toText(b);
            out.setStr(s);
            return;
        }
        // Dates and times cannot be calculated with; like null, they make the result null.
        if (out.null || b.null || !isNumeric(out.type) || !isNumeric(b.type)) {
            out.setNull(Type::Number);
            return;
        }
        const double x = out.num, y = b.num;
        // Wholeness follows the flags of the operands, not the result: 1.5 + 1.5 gives 3 that is
        // not marked whole.
        const bool bothWhole = out.isInt && b.isInt;
        switch (op) {
        case Op::Add: out.setNum(x + y, bothWhole); break;
        case Op::Sub: out.setNum(x - y, bothWhole); break;
        case Op::Mul: out.setNum(x * y, bothWhole); break;
        case Op::Div:
            // Division by zero gives null rather than an infinity.
            if (y == 0) {
                out.setNull(Type::Number);
                return;
            }
            out.setNum(x / y);
            break;
        case Op::Pow: {
            const double p = std::pow(x, y);
            // Covers powers without a finite real result, such as a negative base with exponent
            // 0.5 or zero with exponent -1.
            if (!std::isfinite(p)) {
                out.setNull(Type::Number);
                return;
            }
            out.setNum(p);
            break;
        }
        default: break;
        }
        // An overflow, such as 1e308 * 10, ends as null, so no infinity reaches a later step.
        if (!std::isfinite(out.num))
            out.setNull(Type::Number);
    }
};

// Whether the three-way result c (<0, 0, >0) satisfies the comparison op.
inline bool compareResult(Op op, int c)
{
    switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Le: return c <= 0;
    case Op::Gt: return c > 0;
    case Op::Ge: return c >= 0;
    default: return false;
    }
}

// Compares two arbitrary operands, bringing them to one type first if their run-time types differ.
struct CompareNode : HeightNode {
    Op op;
    NodePtr l, r;
    CompareNode(Op o, NodePtr a, NodePtr b) : op(o), l(std::move(a)), r(std::move(b))
    {
        type = Type::Bool;
        rowDependent = l->rowDependent || r->rowDependent;
        height = std::max(heightOf(l.get()), heightOf(r.get())) + 1;
    }
    bool apply(int c) const { return compareResult(op, c); }
    void eval(const Env &env, Val &out) const override
    {
        Val b;
        l->eval(env, out);
        r->eval(env, b);
        // Null on either side makes the answer unknown, even for null = null.
        if (out.null || b.null) {
            out.setNull(Type::Bool);
            return;
        }
        int c;
        if (out.type == b.type || (isNumeric(out.type) && isNumeric(b.type))) {
            c = compareSame(out, b);
        } else {
            Val conv;
            // The left side's type is tried first, and the order matters: a number against the
            // text "10" compares as numbers, but the text "10" against a number compares as text,
            // since anything converts to text.
            if (convertTo(b, out.type, conv))
                c = compareSame(out, conv);
            else if (convertTo(out, b.type, conv))
                c = compareSame(conv, b);
            else {
                // Types with no conversion either way, such as a number and a date, answer false
                // for whichever operator, Ne included.
                out.setBool(false);
                return;
            }
        }
        out.setBool(apply(c));
    }
};

// The common shape of filters and finds, "column <op> literal", read
// straight from the item without building intermediate values.
struct ColumnLiteralCompareNode : HeightNode {
    Op op;
    int col;
    ValueKind kind;
    Val lit;  // not null, of the column's type
    ColumnLiteralCompareNode(Op o, int c, ValueKind k, const Val &v) : op(o), col(c), kind(k), lit(v)
    {
        type = Type::Bool;
        // Counted as if the column and the literal were still children below this node.
        height = 2;
        // Lets a LogicNode above choose this side to run first over a block.
        judgesRuns = true;
    }
    bool apply(int c) const { return compareResult(op, c); }
    bool isNumberKind() const { return kind == ValueKind::Long || kind == ValueKind::Number || kind == ValueKind::Decimal; }
    void eval(const Env &env, Val &out) const override
    {
        // Declared outside the branch because at may point to it until test() is done.
        QVariant own;
        const QVariant *at = env.ctx.itemAt(env.row, col);
        if (!at) {
            if (env.row < 1 || env.row > env.ctx.rowCount()) {
                out.setNull(Type::Bool);
                return;
            }
            own = env.ctx.item(env.row, col);
            at = &own;
        }
        const int t = test(*at);
        if (t < 0)
            out.setNull(Type::Bool);
        else
            out.setBool(t != 0);
    }
    void truths(const ExprContext &ctx, int first, int count, std::uint8_t *out) const override
    {
        // The fastest way the context supports is taken: texts in place, then items in blocks,
        // then eval() per row. A way that reports false is replaced by the next one for the entire
        // run. Null rows become 0 in all three.
        if (kind == ValueKind::String
            && judgeTexts(ctx, first, count, col, out, [this](QStringView s, bool null) { return !null && testText(s) > 0; }))
            return;
        if (!judgeItems(ctx, first, count, col, out,
                        [this](const QVariant &v) { return test(v) > 0; }))
            Node::truths(ctx, first, count, out);
    }
    // test() of a stored text that is not null.
    int testText(QStringView s) const
    {
        // texts are equal only unit for unit
        if (op == Op::Eq)
            return s == lit.text();
        if (op == Op::Ne)
            return s != lit.text();
        // Ordering goes through compareText, as it does for texts in compareSame().
        return apply(compareText(s, lit.text()));
    }
    // 1 or 0 whether stored item `v` satisfies the comparison; -1 when null.
    int test(const QVariant &v) const
    {
        // a stored text or number, told apart inline; null by its own flag
        const QtPrivate::QMetaTypeInterface *stored = v.data_ptr().typeInterface();
        if (kind == ValueKind::String && stored == QMetaType::fromType<QString>().iface()) {
            if (v.data_ptr().is_null)
                return -1;
            return testText(*static_cast<const QString *>(v.constData()));
        }
        if (isNumberKind() && stored == QMetaType::fromType<qlonglong>().iface()) {
            if (v.data_ptr().is_null)
                return -1;
            const double d = double(*static_cast<const qlonglong *>(v.constData()));
            // The three-way result is the item against the literal: 7 against 5 gives 1, which
            // satisfies Gt and Ge but not Le.
            return apply(d < lit.num ? -1 : (d > lit.num ? 1 : 0));
        }
        // From here on come items stored in some other type than the two handled above.
        if (!v.isValid() || v.isNull())
            return -1;
        int c = 0;
        const int id = v.metaType().id();
        if (kind == ValueKind::String && id == QMetaType::QString) {
            c = compareText(*static_cast<const QString *>(v.constData()), lit.text());
        } else if (kind == ValueKind::Long || kind == ValueKind::Number || kind == ValueKind::Decimal) {
            double d;
            if (id == QMetaType::Int)
                d = *static_cast<const int *>(v.constData());
            else if (id == QMetaType::Double)
                d = *static_cast<const double *>(v.constData());
            else if (id == QMetaType::LongLong)
                d = double(*static_cast<const qlonglong *>(v.constData()));
            else {
                // A number column may hold, say, the text "12", which is parsed to 12. Text that
                // is no number comes back null and makes the answer unknown.
                const Val a = fromVariant(v, kind);
                if (a.null)
                    return -1;
                d = a.num;
            }
            c = d < lit.num ? -1 : (d > lit.num ? 1 : 0);
        } else {
            // Dates and times, and text columns whose item is not a string, go through a full Val.
            const Val a = fromVariant(v, kind);
            if (a.null)
                return -1;
            Val conv;
            // The literal is brought to the item's type if they differ; without a conversion the
            // answer is false, not unknown.
            if (a.type == lit.type || (isNumeric(a.type) && isNumeric(lit.type)))
                c = compareSame(a, lit);
            else if (convertTo(lit, a.type, conv))
                c = compareSame(a, conv);
            else
                return 0;
        }
        return apply(c);
    }
};

struct IfNode : HeightNode {
    NodePtr c, a, b;
    IfNode(NodePtr cond, NodePtr x, NodePtr y) : c(std::move(cond)), a(std::move(x)), b(std::move(y))
    {
        // Branches of one type keep it, a number beside a boolean makes a number, and any other
        // mix is settled at run time.
        if (a->type == b->type)
            type = a->type;
        else if (isNumeric(a->type) && isNumeric(b->type))
            type = Type::Number;
        else
            type = Type::Any;
        whole = a->whole && b->whole;
        rowDependent = c->rowDependent || a->rowDependent || b->rowDependent;
        height = std::max({heightOf(c.get()), heightOf(a.get()), heightOf(b.get())}) + 1;
    }
    void eval(const Env &env, Val &out) const override
    {
        c->eval(env, out);
        // An unknown condition takes the second branch, as false does. The branch not chosen is
        // not evaluated.
        if (truth(out) == 1)
            a->eval(env, out);
        else
            b->eval(env, out);
    }
};

// Filled from outside: set subject, arms and otherwise first, then call finish(), which derives
// the static facts from them. The subject is required; otherwise may be null.
struct CaseNode : HeightNode {
    struct Match {
        NodePtr lo, hi;  // hi set for "lo TO hi"
    };
    struct Arm {
        std::vector<Match> matches;
        NodePtr result;
    };
    NodePtr subject;
    std::vector<Arm> arms;
    NodePtr otherwise;

    void finish()
    {
        rowDependent = subject->rowDependent;
        int h = heightOf(subject.get());
        Type t = Type::Any;
        bool first = true;
        bool allWhole = true;
        // Folds the result types into one: Bool then Number gives Number, while Number then String
        // gives Any, and Any is not left again.
        auto see = [&](const Node *n) {
            if (first)
                t = n->type;
            else if (t != n->type)
                t = isNumeric(t) && isNumeric(n->type) ? Type::Number : Type::Any;
            first = false;
            allWhole = allWhole && n->whole;
        };
        for (const Arm &a : arms) {
            for (const Match &m : a.matches) {
                // The upper bound is absent for a single value, so it is checked before use;
                // heightOf() below accepts null by itself.
                rowDependent = rowDependent || m.lo->rowDependent || (m.hi && m.hi->rowDependent);
                h = std::max({h, heightOf(m.lo.get()), heightOf(m.hi.get())});
            }
            rowDependent = rowDependent || a.result->rowDependent;
            h = std::max(h, heightOf(a.result.get()));
            see(a.result.get());
        }
        if (otherwise) {
            rowDependent = rowDependent || otherwise->rowDependent;
            h = std::max(h, heightOf(otherwise.get()));
            see(otherwise.get());
        }
        type = t;
        whole = allWhole;
        height = h + 1;
    }
    // Unlike CompareNode, this converts in one direction, from the match value to the subject's
    // type. On false c is left as it was.
    static bool cmp(const Val &a, const Val &b, int &c)
    {
        if (a.type == b.type || (isNumeric(a.type) && isNumeric(b.type))) {
            c = compareSame(a, b);
            return true;
        }
        Val conv;
        if (!convertTo(b, a.type, conv))
            return false;
        c = compareSame(a, conv);
        return true;
    }
    void eval(const Env &env, Val &out) const override
    {
        Val x;
        subject->eval(env, x);
        // A null subject matches no arm, not even one whose value is null, and goes straight to
        // otherwise.
        if (!x.null) {
            Val v;
            for (const Arm &a : arms) {
                // Matches are tried in order and the first hit wins; values after it are not
                // evaluated.
                for (const Match &m : a.matches) {
                    m.lo->eval(env, v);
                    int c = 0;
                    if (v.null || !cmp(x, v, c))
                        continue;
                    if (!m.hi) {
                        if (c == 0) {
                            a.result->eval(env, out);
                            return;
                        }
                        continue;
                    }
                    // Below the lower bound the upper one need not be evaluated. Both ends belong
                    // to the range: for 1 TO 5 a subject of 5 gives 1 against lo and 0 against hi,
                    // and matches.
                    if (c < 0)
                        continue;
                    m.hi->eval(env, v);
                    if (v.null || !cmp(x, v, c) || c > 0)
                        continue;
                    a.result->eval(env, out);
                    return;
                }
            }
        }
        // With no hit and no otherwise, the result is null of the type that finish() settled on.
        if (otherwise)
            otherwise->eval(env, out);
        else
            out.setNull(type);
    }
};

} // namespace rt::dw::nodes
