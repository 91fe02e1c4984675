// Expressions: the lexer, the parser and the evaluating nodes.
//
// Grammar (lowest precedence first):
//   or     := and { OR and }
//   and    := not { AND not }
//   not    := NOT not | cmp
//   cmp    := add [ (= | <> | != | < | <= | > | >=) add ]
//   add    := mul { (+ | -) mul }
//   mul    := pow { (* | /) pow }
//   pow    := unary { ^ unary }
//   unary  := (- | +) unary | primary
//   primary:= number | 'text' | "text" | ( or ) | name [ [ n ] ] | #n [ [ n ] ]
//             | function ( arguments )

#include "runtime/core/convert.h"
#include "runtime/core/datetime.h"
#include "runtime/core/format.h"
#include "runtime/core/strings.h"
#include "runtime/dw/data/coltype.h"
#include "runtime/dw/data/nesting.h"
#include "runtime/dw/expr/program.h"

#include <QDate>
#include <QSet>

#include <cmath>

namespace rt::dw {

using namespace expr;

namespace {

constexpr int kMaxDepth = kMaxExpressionNesting;   // nesting while parsing
constexpr int kMaxHeight = 2000;   // height of the tree (evaluation recursion)

// ---------------------------------------------------------------- nodes

int heightOf(const Node *n);

struct HeightNode : Node {
    int height = 1;
};

int heightOf(const Node *n)
{
    return n ? static_cast<const HeightNode *>(n)->height : 0;
}

struct ConstNode : HeightNode {
    Val v;
    explicit ConstNode(const Val &val)
    {
        v = val;
        type = val.null && val.type == Type::Any ? Type::Any : val.type;
        whole = val.isInt;
        rowDependent = false;
        isLiteral = true;
    }
    void eval(const Env &, Val &out) const override { out = v; }
};

struct ColumnNode : HeightNode {
    int col;
    ValueKind kind;
    int offset;
    ColumnNode(int c, ValueKind k, int off) : col(c), kind(k), offset(off)
    {
        type = typeOfKind(k);
        whole = k == ValueKind::Long;
    }
    void eval(const Env &env, Val &out) const override
    {
        const int r = env.row + offset;
        if (r < 1 || r > env.ctx.rowCount()) {
            out.setNull(type);
            return;
        }
        out = fromVariant(env.ctx.item(r, col), kind);
    }
};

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
        rowDependent = a->rowDependent;
        height = heightOf(a.get()) + 1;
    }
    void eval(const Env &env, Val &out) const override
    {
        a->eval(env, out);
        if (out.null || (out.type != Type::Number && out.type != Type::Bool)) {
            out.setNull(Type::Number);
            return;
        }
        out.setNum(-out.num, out.isInt);
    }
};

// Truth of a condition value: null is unknown (-1).
int truth(const Val &v)
{
    if (v.null)
        return -1;
    if (v.type == Type::Bool || v.type == Type::Number)
        return v.num != 0 ? 1 : 0;
    return -1;
}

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
        const int t = truth(out);
        if (t < 0)
            out.setNull(Type::Bool);
        else
            out.setBool(t == 0);
    }
};

struct LogicNode : HeightNode {
    bool isAnd;
    NodePtr l, r;
    LogicNode(bool andOp, NodePtr a, NodePtr b) : isAnd(andOp), l(std::move(a)), r(std::move(b))
    {
        type = Type::Bool;
        rowDependent = l->rowDependent || r->rowDependent;
        height = std::max(heightOf(l.get()), heightOf(r.get())) + 1;
    }
    void eval(const Env &env, Val &out) const override
    {
        l->eval(env, out);
        const int a = truth(out);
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
            if (b == 0)
                out.setBool(false);
            else if (a == 1 && b == 1)
                out.setBool(true);
            else
                out.setNull(Type::Bool);
        } else {
            if (b == 1)
                out.setBool(true);
            else if (a == 0 && b == 0)
                out.setBool(false);
            else
                out.setNull(Type::Bool);
        }
    }
};

enum class Op { Add, Sub, Mul, Div, Pow, Eq, Ne, Lt, Le, Gt, Ge };

bool isNumeric(Type t)
{
    return t == Type::Number || t == Type::Bool;
}

struct ArithNode : HeightNode {
    Op op;
    NodePtr l, r;
    ArithNode(Op o, NodePtr a, NodePtr b) : op(o), l(std::move(a)), r(std::move(b))
    {
        if (op == Op::Add && (l->type == Type::String || r->type == Type::String))
            type = Type::String;
        else if (isNumeric(l->type) && isNumeric(r->type))
            type = Type::Number;
        else
            type = op == Op::Add ? Type::Any : Type::Number;
        whole = type == Type::Number && l->whole && r->whole && op != Op::Div && op != Op::Pow;
        rowDependent = l->rowDependent || r->rowDependent;
        height = std::max(heightOf(l.get()), heightOf(r.get())) + 1;
    }
    void eval(const Env &env, Val &out) const override
    {
        Val b;
        l->eval(env, out);
        r->eval(env, b);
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
        if (out.null || b.null || !isNumeric(out.type) || !isNumeric(b.type)) {
            out.setNull(Type::Number);
            return;
        }
        const double x = out.num, y = b.num;
        const bool bothWhole = out.isInt && b.isInt;
        switch (op) {
        case Op::Add: out.setNum(x + y, bothWhole); break;
        case Op::Sub: out.setNum(x - y, bothWhole); break;
        case Op::Mul: out.setNum(x * y, bothWhole); break;
        case Op::Div:
            if (y == 0) {
                out.setNull(Type::Number);
                return;
            }
            out.setNum(x / y);
            break;
        case Op::Pow: {
            const double p = std::pow(x, y);
            if (!std::isfinite(p)) {
                out.setNull(Type::Number);
                return;
            }
            out.setNum(p);
            break;
        }
        default: break;
        }
        if (!std::isfinite(out.num))
            out.setNull(Type::Number);
    }
};

// Whether the three-way result c (<0, 0, >0) satisfies the comparison op.
bool compareResult(Op op, int c)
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
        if (out.null || b.null) {
            out.setNull(Type::Bool);
            return;
        }
        int c;
        if (out.type == b.type || (isNumeric(out.type) && isNumeric(b.type))) {
            c = compareSame(out, b);
        } else {
            Val conv;
            if (convertTo(b, out.type, conv))
                c = compareSame(out, conv);
            else if (convertTo(out, b.type, conv))
                c = compareSame(conv, b);
            else {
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
        height = 2;
    }
    bool apply(int c) const { return compareResult(op, c); }
    void eval(const Env &env, Val &out) const override
    {
        if (env.row < 1 || env.row > env.ctx.rowCount()) {
            out.setNull(Type::Bool);
            return;
        }
        const QVariant v = env.ctx.item(env.row, col);
        if (!v.isValid() || v.isNull()) {
            out.setNull(Type::Bool);
            return;
        }
        int c = 0;
        const int id = v.metaType().id();
        if (kind == ValueKind::String && id == QMetaType::QString) {
            c = compareText(*static_cast<const QString *>(v.constData()), lit.str);
        } else if (kind == ValueKind::Long || kind == ValueKind::Number || kind == ValueKind::Decimal) {
            double d;
            if (id == QMetaType::Int)
                d = *static_cast<const int *>(v.constData());
            else if (id == QMetaType::Double)
                d = *static_cast<const double *>(v.constData());
            else if (id == QMetaType::LongLong)
                d = double(*static_cast<const qlonglong *>(v.constData()));
            else {
                const Val a = fromVariant(v, kind);
                if (a.null) {
                    out.setNull(Type::Bool);
                    return;
                }
                d = a.num;
            }
            c = d < lit.num ? -1 : (d > lit.num ? 1 : 0);
        } else {
            const Val a = fromVariant(v, kind);
            if (a.null) {
                out.setNull(Type::Bool);
                return;
            }
            Val conv;
            if (a.type == lit.type || (isNumeric(a.type) && isNumeric(lit.type)))
                c = compareSame(a, lit);
            else if (convertTo(lit, a.type, conv))
                c = compareSame(a, conv);
            else {
                out.setBool(false);
                return;
            }
        }
        out.setBool(apply(c));
    }
};

struct IfNode : HeightNode {
    NodePtr c, a, b;
    IfNode(NodePtr cond, NodePtr x, NodePtr y) : c(std::move(cond)), a(std::move(x)), b(std::move(y))
    {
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
        if (truth(out) == 1)
            a->eval(env, out);
        else
            b->eval(env, out);
    }
};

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
        if (!x.null) {
            Val v;
            for (const Arm &a : arms) {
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
        if (otherwise)
            otherwise->eval(env, out);
        else
            out.setNull(type);
    }
};

// ------------------------------------------------------------ functions

enum class Fn {
    IsNull, IsNumber, IsSelected, GetRow, CurrentRow, RowCount, Page, PageCount, Today, Bitmap, Describe,
    String, Long, Left, Right, Mid, Len, Pos, Upper, Lower, Trim, Abs, Round, Year, Month, Day, Date,
};

struct FnInfo {
    const char *name;
    Fn fn;
    int minArgs, maxArgs;
    Type result;
    bool whole;
};

const FnInfo kFunctions[] = {
    {"isnull", Fn::IsNull, 1, 1, Type::Bool, true},
    {"isnumber", Fn::IsNumber, 1, 1, Type::Bool, true},
    {"isselected", Fn::IsSelected, 0, 0, Type::Bool, true},
    {"getrow", Fn::GetRow, 0, 0, Type::Number, true},
    {"currentrow", Fn::CurrentRow, 0, 0, Type::Number, true},
    {"rowcount", Fn::RowCount, 0, 0, Type::Number, true},
    {"page", Fn::Page, 0, 0, Type::Number, true},
    {"pagecount", Fn::PageCount, 0, 0, Type::Number, true},
    {"today", Fn::Today, 0, 0, Type::Date, false},
    {"bitmap", Fn::Bitmap, 1, 1, Type::String, false},
    {"describe", Fn::Describe, 1, 1, Type::String, false},
    {"string", Fn::String, 1, 2, Type::String, false},
    {"long", Fn::Long, 1, 1, Type::Number, true},
    {"left", Fn::Left, 2, 2, Type::String, false},
    {"right", Fn::Right, 2, 2, Type::String, false},
    {"mid", Fn::Mid, 2, 3, Type::String, false},
    {"len", Fn::Len, 1, 1, Type::Number, true},
    {"pos", Fn::Pos, 2, 3, Type::Number, true},
    {"upper", Fn::Upper, 1, 1, Type::String, false},
    {"lower", Fn::Lower, 1, 1, Type::String, false},
    {"trim", Fn::Trim, 1, 1, Type::String, false},
    {"abs", Fn::Abs, 1, 1, Type::Number, false},
    {"round", Fn::Round, 2, 2, Type::Number, false},
    {"year", Fn::Year, 1, 1, Type::Number, true},
    {"month", Fn::Month, 1, 1, Type::Number, true},
    {"day", Fn::Day, 1, 1, Type::Number, true},
    {"date", Fn::Date, 1, 3, Type::Date, false},
};

const FnInfo *findFunction(const QString &lowerName)
{
    for (const FnInfo &f : kFunctions) {
        if (lowerName == QLatin1String(f.name))
            return &f;
    }
    return nullptr;
}

struct FuncNode : HeightNode {
    Fn fn;
    std::vector<NodePtr> args;
    FuncNode(const FnInfo &info, std::vector<NodePtr> a) : fn(info.fn), args(std::move(a))
    {
        type = info.result;
        whole = info.whole;
        if (fn == Fn::Abs && !args.empty())
            whole = args[0]->whole;
        rowDependent = fn == Fn::IsSelected || fn == Fn::GetRow || fn == Fn::Page || fn == Fn::CurrentRow
            || fn == Fn::RowCount || fn == Fn::PageCount || fn == Fn::Describe || fn == Fn::Today;
        int h = 0;
        for (const NodePtr &n : args) {
            rowDependent = rowDependent || n->rowDependent;
            h = std::max(h, heightOf(n.get()));
        }
        height = h + 1;
    }

    // Text of one-byte characters only: bytes and characters coincide.
    static bool isAscii(const QString &s)
    {
        for (QChar c : s) {
            if (c.unicode() >= 0x80)
                return false;
        }
        return true;
    }
    static bool text(const Val &v, QString &s)
    {
        if (v.null)
            return false;
        s = v.type == Type::String ? v.str : toText(v);
        return true;
    }
    static bool number(const Val &v, double &d)
    {
        if (v.null)
            return false;
        Val n;
        if (!convertTo(v, Type::Number, n))
            return false;
        d = n.num;
        return true;
    }
    static bool dateOf(const Val &v, Val &d)
    {
        if (v.null)
            return false;
        return convertTo(v, Type::Date, d);
    }

    void eval(const Env &env, Val &out) const override
    {
        Val a[3];
        const size_t n = args.size();
        // IsNull, IsSelected and friends look at nulls themselves.
        for (size_t i = 0; i < n && i < 3; ++i)
            args[i]->eval(env, a[i]);
        QString s, t;
        double x = 0, y = 0;
        switch (fn) {
        case Fn::IsNull: out.setBool(a[0].null); return;
        case Fn::IsNumber:
            if (!text(a[0], s))
                out.setBool(false);
            else
                out.setBool(rt::isNumber(s));
            return;
        case Fn::IsSelected: out.setBool(env.row >= 1 && env.ctx.isSelected(env.row)); return;
        case Fn::GetRow: out.setNum(env.row, true); return;
        case Fn::CurrentRow: out.setNum(env.ctx.currentRow(), true); return;
        case Fn::RowCount: out.setNum(env.ctx.rowCount(), true); return;
        case Fn::Page: out.setNum(env.ctx.page(env.row), true); return;
        case Fn::PageCount: out.setNum(env.ctx.pageCount(), true); return;
        case Fn::Today: out.setTime(Type::Date, rt::today().toJulianDay()); return;
        case Fn::Bitmap:
            if (!text(a[0], s))
                out.setNull(Type::String);
            else
                out.setStr(s);
            return;
        case Fn::Describe:
            if (!text(a[0], s))
                out.setNull(Type::String);
            else
                out.setStr(env.ctx.describe(s));
            return;
        case Fn::String:
            if (a[0].null || (n > 1 && a[1].null)) {
                out.setNull(Type::String);
                return;
            }
            if (n > 1 && text(a[1], t))
                out.setStr(rt::format(toVariant(a[0], a[0].type), t));
            else
                out.setStr(toText(a[0]));
            return;
        case Fn::Long:
            if (a[0].null) {
                out.setNull(Type::Number);
                return;
            }
            out.setNum(double(rt::toLong(a[0].type == Type::String ? QVariant(a[0].str)
                                                                  : toVariant(a[0], a[0].type))),
                       true);
            return;
        case Fn::Left:
        case Fn::Right:
            if (!text(a[0], s) || !number(a[1], x)) {
                out.setNull(Type::String);
                return;
            }
            if (isAscii(s)) {
                const qsizetype k = x <= 0 ? 0 : qsizetype(std::min<double>(x, double(s.size())));
                out.setStr(fn == Fn::Left ? s.left(k) : s.right(k));
            } else {
                out.setStr(fn == Fn::Left ? rt::left(s, long(x)) : rt::right(s, long(x)));
            }
            return;
        case Fn::Mid:
            if (!text(a[0], s) || !number(a[1], x) || (n > 2 && !number(a[2], y))) {
                out.setNull(Type::String);
                return;
            }
            out.setStr(rt::mid(s, long(x), n > 2 ? long(y) : -1));
            return;
        case Fn::Len:
            if (!text(a[0], s)) {
                out.setNull(Type::Number);
                return;
            }
            out.setNum(double(isAscii(s) ? s.size() : rt::len(s)), true);
            return;
        case Fn::Pos:
            if (!text(a[0], s) || !text(a[1], t) || (n > 2 && !number(a[2], x))) {
                out.setNull(Type::Number);
                return;
            }
            out.setNum(double(rt::pos(s, t, n > 2 ? long(x) : 1)), true);
            return;
        case Fn::Upper:
        case Fn::Lower:
        case Fn::Trim:
            if (!text(a[0], s)) {
                out.setNull(Type::String);
                return;
            }
            out.setStr(fn == Fn::Upper ? rt::upper(s) : fn == Fn::Lower ? rt::lower(s) : rt::trim(s));
            return;
        case Fn::Abs:
            if (!number(a[0], x)) {
                out.setNull(Type::Number);
                return;
            }
            out.setNum(std::fabs(x), a[0].isInt);
            return;
        case Fn::Round:
            if (!number(a[0], x) || !number(a[1], y)) {
                out.setNull(Type::Number);
                return;
            }
            out.setNum(rt::round(x, int(y)), y <= 0);
            return;
        case Fn::Year:
        case Fn::Month:
        case Fn::Day: {
            Val d;
            if (!dateOf(a[0], d)) {
                out.setNull(Type::Number);
                return;
            }
            const QDate q = QDate::fromJulianDay(d.t);
            out.setNum(fn == Fn::Year ? q.year() : fn == Fn::Month ? q.month() : q.day(), true);
            return;
        }
        case Fn::Date:
            if (n == 3) {
                double m = 0, dd = 0;
                if (!number(a[0], x) || !number(a[1], m) || !number(a[2], dd)) {
                    out.setNull(Type::Date);
                    return;
                }
                const QDate q{int(x), int(m), int(dd)};
                if (!q.isValid())
                    out.setNull(Type::Date);
                else
                    out.setTime(Type::Date, q.toJulianDay());
                return;
            }
            if (n == 1) {
                Val d;
                if (!dateOf(a[0], d))
                    out.setNull(Type::Date);
                else
                    out = d;
                return;
            }
            out.setNull(Type::Date);
            return;
        }
        out.setNull(type);
    }
};

// ------------------------------------------------------------ aggregates

enum class Agg { Count, Sum, Avg, Max, Min, First, Last };

struct AggNode : HeightNode {
    Agg agg;
    NodePtr arg;
    Scope scope;
    int level;
    bool distinct;
    struct Cache {
        const ExprContext *ctx = nullptr;
        std::uint64_t version = 0;
        int first = 0, last = -1;
        Val value;
        bool valid = false;
    };
    mutable Cache cache;

    AggNode(Agg a, NodePtr x, Scope s, int lvl, bool dist)
        : agg(a), arg(std::move(x)), scope(s), level(lvl), distinct(dist)
    {
        switch (agg) {
        case Agg::Count: type = Type::Number; whole = true; break;
        case Agg::Sum: type = Type::Number; whole = arg->whole; break;
        case Agg::Avg: type = Type::Number; break;
        default: type = arg->type; whole = arg->whole; break;
        }
        rowDependent = scope != Scope::All;
        height = heightOf(arg.get()) + 1;
    }

    static QString distinctKey(const Val &v)
    {
        return QString::number(int(v.type)) + QLatin1Char(':') + toText(v);
    }

    void compute(const ExprContext &ctx, int first, int last, Val &out) const
    {
        Val v;
        if (agg == Agg::First || agg == Agg::Last) {
            if (first > last) {
                out.setNull(type);
                return;
            }
            arg->eval(Env{ctx, agg == Agg::First ? first : last}, out);
            return;
        }
        QSet<QString> seen;
        qint64 count = 0;
        double sum = 0;
        bool allWhole = true;
        Val best;
        best.setNull(type);
        for (int r = first; r <= last; ++r) {
            arg->eval(Env{ctx, r}, v);
            if (v.null)
                continue;
            if (distinct) {
                const QString key = distinctKey(v);
                if (seen.contains(key))
                    continue;
                seen.insert(key);
            }
            ++count;
            switch (agg) {
            case Agg::Sum:
            case Agg::Avg: {
                Val num;
                if (!convertTo(v, Type::Number, num))
                    continue;
                sum += num.num;
                allWhole = allWhole && num.isInt;
                break;
            }
            case Agg::Max:
            case Agg::Min: {
                if (best.null) {
                    best = v;
                    break;
                }
                Val conv;
                if (!convertTo(v, best.type, conv))
                    continue;
                const int c = compareSame(conv, best);
                if ((agg == Agg::Max && c > 0) || (agg == Agg::Min && c < 0))
                    best = conv;
                break;
            }
            default: break;
            }
        }
        switch (agg) {
        case Agg::Count: out.setNum(double(count), true); return;
        case Agg::Sum: out.setNum(sum, allWhole); return;
        case Agg::Avg:
            if (count == 0)
                out.setNull(Type::Number);
            else
                out.setNum(sum / double(count));
            return;
        default: out = best; return;
        }
    }

    void eval(const Env &env, Val &out) const override
    {
        const ExprContext &ctx = env.ctx;
        const int rows = ctx.rowCount();
        int first = 1, last = rows;
        if (scope != Scope::All)
            ctx.scopeRange(scope, env.row, level, first, last);
        first = std::max(first, 1);
        last = std::min(last, rows);
        const std::uint64_t version = ctx.dataVersion();
        if (version != 0 && cache.valid && cache.ctx == &ctx && cache.version == version && cache.first == first
            && cache.last == last) {
            out = cache.value;
            return;
        }
        compute(ctx, first, last, out);
        if (version != 0) {
            cache.ctx = &ctx;
            cache.version = version;
            cache.first = first;
            cache.last = last;
            cache.value = out;
            cache.valid = true;
        }
    }
};

const struct {
    const char *name;
    Agg agg;
} kAggregates[] = {{"count", Agg::Count}, {"sum", Agg::Sum},     {"avg", Agg::Avg},  {"max", Agg::Max},
                   {"min", Agg::Min},     {"first", Agg::First}, {"last", Agg::Last}};

// ------------------------------------------------------------ lexer

enum class Tok {
    End, Number, Text, Name, ColNum, LParen, RParen, LBracket, RBracket, Comma,
    Plus, Minus, Star, Slash, Caret, Eq, Ne, Lt, Le, Gt, Ge, Error,
};

struct Token {
    Tok kind = Tok::End;
    int start = 0;
    QString text;    // names (as written), texts (unescaped)
    double number = 0;
    bool whole = false;
};

bool nameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

class Parser {
public:
    Parser(const QString &text, const ExprContext &ctx) : m_s(text), m_ctx(ctx) { next(); }

    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        if (!n)
            return nullptr;
        if (m_tok.kind != Tok::End)
            return fail(QStringLiteral("unexpected \"%1\"").arg(tokenText()));
        return n;
    }

    QString error() const { return m_error; }

private:
    QString tokenText() const
    {
        const int end = std::min<int>(m_pos, m_s.size());
        return m_s.mid(m_tok.start, std::max(1, end - m_tok.start)).trimmed();
    }

    NodePtr fail(const QString &message)
    {
        return failAt(message, m_tok.start);
    }

    NodePtr failAt(const QString &message, int at)
    {
        if (m_error.isEmpty())
            m_error = message + QStringLiteral(" at position %1").arg(at + 1);
        return nullptr;
    }

    void next()
    {
        const int n = int(m_s.size());
        while (m_pos < n && m_s[m_pos].isSpace())
            ++m_pos;
        m_tok = Token();
        m_tok.start = m_pos;
        if (m_pos >= n) {
            m_tok.kind = Tok::End;
            return;
        }
        const QChar c = m_s[m_pos];
        if (c.isDigit() || (c == QLatin1Char('.') && m_pos + 1 < n && m_s[m_pos + 1].isDigit())) {
            const int start = m_pos;
            while (m_pos < n && m_s[m_pos].isDigit())
                ++m_pos;
            bool whole = true;
            if (m_pos < n && m_s[m_pos] == QLatin1Char('.')) {
                whole = false;
                ++m_pos;
                while (m_pos < n && m_s[m_pos].isDigit())
                    ++m_pos;
            }
            if (m_pos < n && (m_s[m_pos] == QLatin1Char('e') || m_s[m_pos] == QLatin1Char('E'))) {
                int p = m_pos + 1;
                if (p < n && (m_s[p] == QLatin1Char('+') || m_s[p] == QLatin1Char('-')))
                    ++p;
                if (p < n && m_s[p].isDigit()) {
                    whole = false;
                    m_pos = p;
                    while (m_pos < n && m_s[m_pos].isDigit())
                        ++m_pos;
                }
            }
            if (m_pos < n && nameStart(m_s[m_pos])) {
                m_tok.kind = Tok::Error;
                return;
            }
            bool ok = false;
            m_tok.number = m_s.mid(start, m_pos - start).toDouble(&ok);
            m_tok.whole = whole && std::fabs(m_tok.number) < 9.0e15;
            m_tok.kind = ok && std::isfinite(m_tok.number) ? Tok::Number : Tok::Error;
            return;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++m_pos;
            QString out;
            while (m_pos < n) {
                const QChar ch = m_s[m_pos++];
                if (ch == c) {
                    m_tok.kind = Tok::Text;
                    m_tok.text = out;
                    return;
                }
                if (ch == QLatin1Char('~') && m_pos < n) {
                    const QChar e = m_s[m_pos++];
                    switch (e.unicode()) {
                    case 't': case 'T': out += QLatin1Char('\t'); break;
                    case 'n': case 'N': out += QLatin1Char('\n'); break;
                    case 'r': case 'R': out += QLatin1Char('\r'); break;
                    default: out += e; break;
                    }
                    continue;
                }
                out += ch;
            }
            m_tok.kind = Tok::Error;
            m_error = QStringLiteral("unterminated text at position %1").arg(m_tok.start + 1);
            return;
        }
        if (c == QLatin1Char('#')) {
            int p = m_pos + 1;
            while (p < n && m_s[p].isDigit())
                ++p;
            if (p == m_pos + 1) {
                m_tok.kind = Tok::Error;
                return;
            }
            m_tok.kind = Tok::ColNum;
            m_tok.text = m_s.mid(m_pos, p - m_pos);
            m_pos = p;
            return;
        }
        if (nameStart(c)) {
            const int start = m_pos;
            while (m_pos < n && nameChar(m_s[m_pos]))
                ++m_pos;
            m_tok.kind = Tok::Name;
            m_tok.text = m_s.mid(start, m_pos - start);
            return;
        }
        ++m_pos;
        const QChar d = m_pos < n ? m_s[m_pos] : QChar();
        switch (c.unicode()) {
        case '(': m_tok.kind = Tok::LParen; return;
        case ')': m_tok.kind = Tok::RParen; return;
        case '[': m_tok.kind = Tok::LBracket; return;
        case ']': m_tok.kind = Tok::RBracket; return;
        case ',': m_tok.kind = Tok::Comma; return;
        case '+': m_tok.kind = Tok::Plus; return;
        case '-': m_tok.kind = Tok::Minus; return;
        case '*': m_tok.kind = Tok::Star; return;
        case '/': m_tok.kind = Tok::Slash; return;
        case '^': m_tok.kind = Tok::Caret; return;
        case '=': m_tok.kind = Tok::Eq; return;
        case '!':
            if (d == QLatin1Char('=')) {
                ++m_pos;
                m_tok.kind = Tok::Ne;
                return;
            }
            break;
        case '<':
            if (d == QLatin1Char('=')) {
                ++m_pos;
                m_tok.kind = Tok::Le;
            } else if (d == QLatin1Char('>')) {
                ++m_pos;
                m_tok.kind = Tok::Ne;
            } else {
                m_tok.kind = Tok::Lt;
            }
            return;
        case '>':
            if (d == QLatin1Char('=')) {
                ++m_pos;
                m_tok.kind = Tok::Ge;
            } else {
                m_tok.kind = Tok::Gt;
            }
            return;
        default: break;
        }
        m_tok.kind = Tok::Error;
    }

    bool isWord(const char *w) const
    {
        return m_tok.kind == Tok::Name && m_tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    bool expect(Tok k, const char *what)
    {
        if (m_tok.kind != k) {
            fail(QStringLiteral("\"%1\" expected").arg(QLatin1String(what)));
            return false;
        }
        next();
        return true;
    }

    NodePtr checked(NodePtr n)
    {
        if (n && heightOf(n.get()) > kMaxHeight)
            return fail(QStringLiteral("expression too long"));
        return n;
    }

    struct DepthGuard {
        int &d;
        explicit DepthGuard(int &depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    };

    NodePtr parseOr()
    {
        DepthGuard g(m_depth);
        if (m_depth > kMaxDepth)
            return fail(QStringLiteral("expression nested too deeply"));
        NodePtr l = parseAnd();
        while (l && isWord("or")) {
            next();
            NodePtr r = parseAnd();
            if (!r)
                return nullptr;
            if (!condition(l.get()) || !condition(r.get()))
                return fail(QStringLiteral("OR joins conditions"));
            l = checked(std::make_unique<LogicNode>(false, std::move(l), std::move(r)));
        }
        return l;
    }

    NodePtr parseAnd()
    {
        NodePtr l = parseNot();
        while (l && isWord("and")) {
            next();
            NodePtr r = parseNot();
            if (!r)
                return nullptr;
            if (!condition(l.get()) || !condition(r.get()))
                return fail(QStringLiteral("AND joins conditions"));
            l = checked(std::make_unique<LogicNode>(true, std::move(l), std::move(r)));
        }
        return l;
    }

    static bool condition(const Node *n)
    {
        return n->type == Type::Bool || n->type == Type::Number || n->type == Type::Any;
    }

    NodePtr parseNot()
    {
        if (isWord("not")) {
            DepthGuard g(m_depth);
            if (m_depth > kMaxDepth)
                return fail(QStringLiteral("expression nested too deeply"));
            next();
            NodePtr a = parseNot();
            if (!a)
                return nullptr;
            if (!condition(a.get()))
                return fail(QStringLiteral("NOT takes a condition"));
            return checked(std::make_unique<NotNode>(std::move(a)));
        }
        return parseCompare();
    }

    // A literal compared with a value of another type takes that type; one
    // that does not convert makes the comparison false.
    static bool adaptLiteral(NodePtr &lit, Type to, bool &impossible)
    {
        auto *c = static_cast<ConstNode *>(lit.get());
        if (c->v.null || to == Type::Any || c->type == to || (isNumeric(c->type) && isNumeric(to)))
            return true;
        Val conv;
        if (!convertTo(c->v, to, conv)) {
            impossible = true;
            return true;
        }
        lit = std::make_unique<ConstNode>(conv);
        return true;
    }

    static bool comparable(Type a, Type b)
    {
        if (a == Type::Any || b == Type::Any || a == b)
            return true;
        if (isNumeric(a) && isNumeric(b))
            return true;
        const auto isTime = [](Type t) { return t == Type::Date || t == Type::DateTime; };
        return isTime(a) && isTime(b);
    }

    NodePtr parseCompare()
    {
        NodePtr l = parseAdd();
        if (!l)
            return nullptr;
        Op op;
        switch (m_tok.kind) {
        case Tok::Eq: op = Op::Eq; break;
        case Tok::Ne: op = Op::Ne; break;
        case Tok::Lt: op = Op::Lt; break;
        case Tok::Le: op = Op::Le; break;
        case Tok::Gt: op = Op::Gt; break;
        case Tok::Ge: op = Op::Ge; break;
        default: return l;
        }
        const int at = m_tok.start;
        next();
        NodePtr r = parseAdd();
        if (!r)
            return nullptr;
        bool impossible = false;
        if (r->isLiteral && !l->isLiteral)
            adaptLiteral(r, l->type, impossible);
        else if (l->isLiteral && !r->isLiteral)
            adaptLiteral(l, r->type, impossible);
        if (impossible) {
            Val f;
            f.setBool(false);
            auto node = std::make_unique<ConstNode>(f);
            node->isLiteral = false;
            return node;
        }
        if (!comparable(l->type, r->type))
            return failAt(QStringLiteral("values of different types compared"), at);
        if (NodePtr fast = columnLiteral(op, l, r))
            return fast;
        return checked(std::make_unique<CompareNode>(op, std::move(l), std::move(r)));
    }

    // "column <op> literal" (either way round) as one node.
    static NodePtr columnLiteral(Op op, const NodePtr &l, const NodePtr &r)
    {
        const Node *colSide = l.get();
        const Node *litSide = r.get();
        if (l->isLiteral && !r->isLiteral) {
            std::swap(colSide, litSide);
            switch (op) {
            case Op::Lt: op = Op::Gt; break;
            case Op::Le: op = Op::Ge; break;
            case Op::Gt: op = Op::Lt; break;
            case Op::Ge: op = Op::Le; break;
            default: break;
            }
        }
        const auto *col = dynamic_cast<const ColumnNode *>(colSide);
        const auto *lit = dynamic_cast<const ConstNode *>(litSide);
        if (!col || !lit || col->offset != 0 || lit->v.null)
            return nullptr;
        const Type ct = typeOfKind(col->kind);
        if (!(lit->v.type == ct || (isNumeric(lit->v.type) && isNumeric(ct))))
            return nullptr;
        return std::make_unique<ColumnLiteralCompareNode>(op, col->col, col->kind, lit->v);
    }

    NodePtr parseAdd()
    {
        NodePtr l = parseMul();
        while (l && (m_tok.kind == Tok::Plus || m_tok.kind == Tok::Minus)) {
            const Op op = m_tok.kind == Tok::Plus ? Op::Add : Op::Sub;
            const int at = m_tok.start;
            next();
            NodePtr r = parseMul();
            if (!r)
                return nullptr;
            if (op == Op::Sub && (!numberLike(l->type) || !numberLike(r->type)))
                return failAt(QStringLiteral("\"-\" takes numbers"), at);
            if (op == Op::Add && l->type != Type::String && r->type != Type::String
                && (!numberLike(l->type) || !numberLike(r->type)))
                return failAt(QStringLiteral("\"+\" takes numbers or text"), at);
            l = checked(std::make_unique<ArithNode>(op, std::move(l), std::move(r)));
        }
        return l;
    }

    static bool numberLike(Type t)
    {
        return t == Type::Number || t == Type::Bool || t == Type::Any;
    }

    NodePtr parseMul()
    {
        NodePtr l = parsePow();
        while (l && (m_tok.kind == Tok::Star || m_tok.kind == Tok::Slash)) {
            const Op op = m_tok.kind == Tok::Star ? Op::Mul : Op::Div;
            const int at = m_tok.start;
            next();
            NodePtr r = parsePow();
            if (!r)
                return nullptr;
            if (!numberLike(l->type) || !numberLike(r->type))
                return failAt(QStringLiteral("\"%1\" takes numbers").arg(op == Op::Mul ? '*' : '/'), at);
            l = checked(std::make_unique<ArithNode>(op, std::move(l), std::move(r)));
        }
        return l;
    }

    NodePtr parsePow()
    {
        NodePtr l = parseUnary();
        while (l && m_tok.kind == Tok::Caret) {
            const int at = m_tok.start;
            next();
            NodePtr r = parseUnary();
            if (!r)
                return nullptr;
            if (!numberLike(l->type) || !numberLike(r->type))
                return failAt(QStringLiteral("\"^\" takes numbers"), at);
            l = checked(std::make_unique<ArithNode>(Op::Pow, std::move(l), std::move(r)));
        }
        return l;
    }

    NodePtr parseUnary()
    {
        if (m_tok.kind == Tok::Minus || m_tok.kind == Tok::Plus) {
            DepthGuard g(m_depth);
            if (m_depth > kMaxDepth)
                return fail(QStringLiteral("expression nested too deeply"));
            const bool neg = m_tok.kind == Tok::Minus;
            const int at = m_tok.start;
            next();
            NodePtr a = parseUnary();
            if (!a)
                return nullptr;
            if (!numberLike(a->type))
                return failAt(QStringLiteral("a sign takes a number"), at);
            if (!neg)
                return a;
            if (a->isLiteral) {
                auto *c = static_cast<ConstNode *>(a.get());
                Val v = c->v;
                if (!v.null)
                    v.setNum(-v.num, v.isInt);
                return std::make_unique<ConstNode>(v);
            }
            return checked(std::make_unique<NegNode>(std::move(a)));
        }
        return parsePrimary();
    }

    // "[n]" after a column: a relative row.
    bool parseOffset(int &offset)
    {
        offset = 0;
        if (m_tok.kind != Tok::LBracket)
            return true;
        next();
        int sign = 1;
        if (m_tok.kind == Tok::Minus || m_tok.kind == Tok::Plus) {
            sign = m_tok.kind == Tok::Minus ? -1 : 1;
            next();
        }
        if (m_tok.kind != Tok::Number || !m_tok.whole || m_tok.number > 1e9) {
            fail(QStringLiteral("a whole number of rows expected"));
            return false;
        }
        offset = sign * int(m_tok.number);
        next();
        return expect(Tok::RBracket, "]");
    }

    NodePtr parsePrimary()
    {
        switch (m_tok.kind) {
        case Tok::Number: {
            Val v;
            v.setNum(m_tok.number, m_tok.whole);
            next();
            return std::make_unique<ConstNode>(v);
        }
        case Tok::Text: {
            Val v;
            v.setStr(m_tok.text);
            next();
            return std::make_unique<ConstNode>(v);
        }
        case Tok::LParen: {
            next();
            NodePtr n = parseOr();
            if (!n)
                return nullptr;
            if (!expect(Tok::RParen, ")"))
                return nullptr;
            // A parenthesised literal is still a literal for conversions.
            return n;
        }
        case Tok::ColNum: {
            const QString ref = m_tok.text;
            const int col = m_ctx.columnIndex(ref);
            if (col <= 0)
                return fail(QStringLiteral("no column %1").arg(ref));
            next();
            int offset = 0;
            if (!parseOffset(offset))
                return nullptr;
            return std::make_unique<ColumnNode>(col, m_ctx.columnKind(col), offset);
        }
        case Tok::Name: {
            const QString name = m_tok.text;
            const int at = m_tok.start;
            next();
            if (m_tok.kind == Tok::LParen)
                return parseCall(name, at);
            int offset = 0;
            const int col = m_ctx.columnIndex(name);
            if (col > 0) {
                if (!parseOffset(offset))
                    return nullptr;
                return std::make_unique<ColumnNode>(col, m_ctx.columnKind(col), offset);
            }
            const int comp = m_ctx.computedIndex(name);
            if (comp > 0) {
                if (!parseOffset(offset))
                    return nullptr;
                return std::make_unique<ComputedNode>(comp, offset);
            }
            return failAt(QStringLiteral("unknown name \"%1\"").arg(name), at);
        }
        case Tok::End: return fail(QStringLiteral("incomplete expression"));
        case Tok::Error:
            if (!m_error.isEmpty())
                return nullptr;
            return fail(QStringLiteral("unexpected \"%1\"").arg(tokenText()));
        default: return fail(QStringLiteral("unexpected \"%1\"").arg(tokenText()));
        }
    }

    bool parseArgs(std::vector<NodePtr> &args)
    {
        // after "("
        if (m_tok.kind == Tok::RParen) {
            next();
            return true;
        }
        for (;;) {
            NodePtr a = parseOr();
            if (!a)
                return false;
            args.push_back(std::move(a));
            if (m_tok.kind == Tok::Comma) {
                next();
                continue;
            }
            return expect(Tok::RParen, ")");
        }
    }

    NodePtr parseCall(const QString &name, int at)
    {
        const QString lower = name.toLower();
        next();  // "("
        if (lower == QLatin1String("if"))
            return parseIf(at);
        if (lower == QLatin1String("case"))
            return parseCase();
        for (const auto &a : kAggregates) {
            if (lower == QLatin1String(a.name))
                return parseAggregate(a.agg, at);
        }
        const FnInfo *info = findFunction(lower);
        if (!info)
            return failAt(QStringLiteral("unknown function \"%1\"").arg(name), at);
        std::vector<NodePtr> args;
        if (!parseArgs(args))
            return nullptr;
        if (int(args.size()) < info->minArgs || int(args.size()) > info->maxArgs)
            return failAt(QStringLiteral("wrong number of arguments to %1").arg(name), at);
        // Arguments that must be numbers.
        auto needNumber = [&](size_t i) { return i < args.size() && args[i]->type == Type::String && args[i]->isLiteral; };
        switch (info->fn) {
        case Fn::Left:
        case Fn::Right:
            if (needNumber(1))
                return failAt(QStringLiteral("%1 takes a number of characters").arg(name), at);
            break;
        case Fn::Mid:
            if (needNumber(1) || needNumber(2))
                return failAt(QStringLiteral("%1 takes numbers").arg(name), at);
            break;
        case Fn::Abs:
        case Fn::Round:
            if (args[0]->type == Type::String || args[0]->type == Type::Date || args[0]->type == Type::DateTime)
                return failAt(QStringLiteral("%1 takes a number").arg(name), at);
            break;
        default: break;
        }
        return checked(std::make_unique<FuncNode>(*info, std::move(args)));
    }

    NodePtr parseIf(int at)
    {
        std::vector<NodePtr> args;
        if (!parseArgs(args))
            return nullptr;
        if (args.size() != 3)
            return failAt(QStringLiteral("IF takes a condition and two values"), at);
        if (!condition(args[0].get()))
            return failAt(QStringLiteral("IF takes a condition"), at);
        return checked(std::make_unique<IfNode>(std::move(args[0]), std::move(args[1]), std::move(args[2])));
    }

    NodePtr parseCase()
    {
        auto node = std::make_unique<CaseNode>();
        node->subject = parseOr();
        if (!node->subject)
            return nullptr;
        const Type subjectType = node->subject->type;
        while (isWord("when")) {
            next();
            CaseNode::Arm arm;
            for (;;) {
                CaseNode::Match m;
                m.lo = parseAdd();
                if (!m.lo)
                    return nullptr;
                bool impossible = false;
                if (m.lo->isLiteral)
                    adaptLiteral(m.lo, subjectType, impossible);
                if (isWord("to")) {
                    next();
                    m.hi = parseAdd();
                    if (!m.hi)
                        return nullptr;
                    if (m.hi->isLiteral)
                        adaptLiteral(m.hi, subjectType, impossible);
                }
                if (!impossible)
                    arm.matches.push_back(std::move(m));
                if (m_tok.kind != Tok::Comma)
                    break;
                next();
            }
            if (!isWord("then"))
                return fail(QStringLiteral("THEN expected"));
            next();
            arm.result = parseOr();
            if (!arm.result)
                return nullptr;
            node->arms.push_back(std::move(arm));
        }
        if (node->arms.empty())
            return fail(QStringLiteral("WHEN expected"));
        if (isWord("else")) {
            next();
            node->otherwise = parseOr();
            if (!node->otherwise)
                return nullptr;
        }
        if (!expect(Tok::RParen, ")"))
            return nullptr;
        node->finish();
        return checked(std::move(node));
    }

    NodePtr parseAggregate(Agg agg, int at)
    {
        NodePtr arg = parseOr();
        if (!arg)
            return nullptr;
        Scope scope = Scope::All;
        int level = 0;
        bool distinct = false;
        if (isWord("distinct")) {
            distinct = true;
            next();
        }
        if (isWord("for")) {
            next();
            if (isWord("all")) {
                next();
            } else if (isWord("page")) {
                scope = Scope::Page;
                next();
            } else if (isWord("group")) {
                scope = Scope::Group;
                next();
                if (m_tok.kind != Tok::Number || !m_tok.whole || m_tok.number < 1 || m_tok.number > 1000)
                    return fail(QStringLiteral("a group level expected"));
                level = int(m_tok.number);
                next();
            } else {
                return fail(QStringLiteral("ALL, GROUP n or PAGE expected"));
            }
        }
        if (isWord("distinct")) {
            distinct = true;
            next();
        }
        if (!expect(Tok::RParen, ")"))
            return nullptr;
        if ((agg == Agg::Sum || agg == Agg::Avg)
            && (arg->type == Type::String || arg->type == Type::Date || arg->type == Type::DateTime
                || arg->type == Type::Time))
            return failAt(QStringLiteral("Sum and Avg take numbers"), at);
        return checked(std::make_unique<AggNode>(agg, std::move(arg), scope, level, distinct));
    }

    QString m_s;
    const ExprContext &m_ctx;
    int m_pos = 0;
    int m_depth = 0;
    Token m_tok;
    QString m_error;
};

} // namespace

std::shared_ptr<ExprProgram> compileProgram(const QString &text, const ExprContext &ctx, QString &error)
{
    Parser p(text, ctx);
    NodePtr root = p.parseAll();
    if (!root) {
        error = p.error().isEmpty() ? QStringLiteral("invalid expression") : p.error();
        return nullptr;
    }
    auto prog = std::make_shared<ExprProgram>();
    prog->text = text;
    prog->root = std::move(root);
    error.clear();
    return prog;
}

} // namespace rt::dw
