// The function calls and aggregates of a compiled expression. Only the
// expression compiler includes this.
#pragma once

#include "runtime/dw/expr/nodes.h"

namespace rt::dw::nodes {

// ------------------------------------------------------------ functions

enum class Fn {
    // A value added here needs a row in kFunctions to be found by name and a case in
    // FuncNode::eval. Without the case, the call ends in the null of its result type.
    IsNull, IsNumber, IsSelected, GetRow, CurrentRow, RowCount, Page, PageCount, Today, Bitmap, Describe,
    String, Long, Left, Right, Mid, Len, Pos, Upper, Lower, Trim, Abs, Round, Year, Month, Day, Date,
};

// One row of the function table. FuncNode copies fn, result and whole from it and keeps no pointer
// to the row.
struct FnInfo {
    const char *name;
    Fn fn;
    // maxArgs must not exceed 3: FuncNode keeps room for three arguments and evaluates no more.
    int minArgs, maxArgs;
    Type result;
    // Says before any row is read that the result has no fraction. Abs replaces it with its
    // argument's flag. Round has false here because the number of digits decides, which is known
    // only on evaluation.
    bool whole;
};

// Names must be in lower case, since findFunction compares them letter for letter with a lowered
// name.
inline const FnInfo kFunctions[] = {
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

// The caller lowers the name first; "IsNull" as written would not match. An unknown name gives
// nullptr.
const FnInfo *findFunction(const QString &lowerName)
{
    for (const FnInfo &f : kFunctions) {
        if (lowerName == QLatin1String(f.name))
            return &f;
    }
    return nullptr;
}

// The constructor does once what does not change from row to row: it copies literals, sets the
// type and flags, and spots IsNull of a plain column. eval() then answers one row, and truths() a
// run of rows.
struct FuncNode : HeightNode {
    Fn fn;
    std::vector<NodePtr> args;
    // Literal arguments, taken once here instead of on every row.
    Val fixed[3];
    // fixed[i] has a meaning only where isFixed[i] is set; eval() computes the other arguments for
    // each row.
    bool isFixed[3] = {false, false, false};
    // Points into args[0], which this node owns, so it lives as long as the node. It is nullptr
    // for all other calls.
    const ColumnNode *nullOf = nullptr;   // IsNull(column)
    FuncNode(const FnInfo &info, std::vector<NodePtr> a) : fn(info.fn), args(std::move(a))
    {
        for (size_t i = 0; i < args.size() && i < 3; ++i) {
            if (const auto *c = dynamic_cast<const ConstNode *>(args[i].get())) {
                fixed[i] = c->v;
                isFixed[i] = true;
            }
        }
        type = info.result;
        whole = info.whole;
        // The absolute value of a whole number is whole, and of another number is not, so the
        // argument decides instead of the table.
        if (fn == Fn::Abs && !args.empty())
            whole = args[0]->whole;
        // These calls take their answer from the row, the context or the clock, not from
        // arguments. They must be marked here, because the loop below only passes on what the
        // arguments depend on.
        rowDependent = fn == Fn::IsSelected || fn == Fn::GetRow || fn == Fn::Page || fn == Fn::CurrentRow
            || fn == Fn::RowCount || fn == Fn::PageCount || fn == Fn::Describe || fn == Fn::Today;
        // IsNull of a column of the row itself: judged from the stored items
        if (fn == Fn::IsNull && !args.empty())
            if (const auto *c = dynamic_cast<const ColumnNode *>(args[0].get()); c && c->offset == 0)
                nullOf = c;
        // Set for just the two shapes that truths() has a quicker way for; other calls go to
        // Node::truths there.
        judgesRuns = fn == Fn::IsSelected || nullOf;
        int h = 0;
        for (const NodePtr &n : args) {
            rowDependent = rowDependent || n->rowDependent;
            h = std::max(h, heightOf(n.get()));
        }
        // One more than the tallest argument, so a call without arguments has height 1.
        height = h + 1;
    }

    // Text of one-byte characters only: bytes and characters coincide.
    static bool isAscii(QStringView s)
    {
        for (QChar c : s) {
            if (c.unicode() >= 0x80)
                return false;
        }
        return true;
    }
    // False means null, and s is then left as it was. Callers answer with a null of their own
    // result type, except IsNumber, which answers false.
    static bool text(const Val &v, QString &s)
    {
        if (v.null)
            return false;
        s = v.type == Type::String ? v.text() : toText(v);
        return true;
    }
    // The text of a value: a text where it is, anything else written into
    // `buf`; nullptr for null.
    static const QString *textIn(const Val &v, QString &buf)
    {
        if (v.null)
            return nullptr;
        // The result points either into v or into buf, so both must outlive it. This spares Left,
        // Right and Len a copy of the text on each row.
        if (v.type == Type::String)
            return &v.text();
        buf = toText(v);
        return &buf;
    }
    // False stands for a null and also for a value that does not convert to a number, so both make
    // the calling function null.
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

    // Whether stored item `v` of a column of `kind` reads as null, as
    // ColumnNode reads it.
    static bool itemNull(const QVariant &v, ValueKind kind)
    {
        // The type and null flag are read straight from the variant's inner data, with no
        // conversion, because this runs for each stored item.
        const QVariant::Private &p = v.data_ptr();
        const QtPrivate::QMetaTypeInterface *stored = p.typeInterface();
        if (kind == ValueKind::String && stored == QMetaType::fromType<QString>().iface())
            return p.is_null;
        // A whole number or a double in a numeric column is null exactly when its flag says so.
        // Any other pairing, such as a text stored in a numeric column, needs the full conversion
        // below, which may find a null the flag does not show.
        if ((kind == ValueKind::Long || kind == ValueKind::Number || kind == ValueKind::Decimal)
            && (stored == QMetaType::fromType<qlonglong>().iface() || stored == QMetaType::fromType<double>().iface()))
            return p.is_null;
        return fromVariant(v, kind).null;
    }

    // Fills out[0] to out[count - 1] for the rows from first on. It must agree with what eval()
    // gives for each row.
    void truths(const ExprContext &ctx, int first, int count, std::uint8_t *out) const override
    {
        if (nullOf) {
            const ValueKind kind = nullOf->kind;
            // The ways are tried from the cheapest: texts in place, then stored items, then row by
            // row. judgeTexts and judgeItems answer false when they could not do the run, and the
            // next way fills it anew.
            if (kind == ValueKind::String
                && judgeTexts(ctx, first, count, nullOf->col, out, [](QStringView, bool null) { return null; }))
                return;
            if (!judgeItems(ctx, first, count, nullOf->col, out,
                            [kind](const QVariant &v) { return itemNull(v, kind); }))
                Node::truths(ctx, first, count, out);
            return;
        }
        if (fn != Fn::IsSelected) {
            Node::truths(ctx, first, count, out);
            return;
        }
        // rows before the first are never selected
        const int before = std::clamp(1 - first, 0, count);
        // With first = -1 and count = 5, before is clamp(2, 0, 5) = 2: rows -1 and 0 get 0, and
        // selectedRows is asked for rows 1 to 3, written from out + 2. With first = 1, before is 0
        // and the whole run is asked for.
        std::fill(out, out + before, std::uint8_t(0));
        if (count > before)
            ctx.selectedRows(first + before, count - before, out + before);
    }

    void eval(const Env &env, Val &out) const override
    {
        // functions of the row alone first: no arguments to hold
        switch (fn) {
        // The test on the row keeps this in step with truths(), which also answers 0 for rows
        // below 1.
        case Fn::IsSelected: out.setBool(env.row >= 1 && env.ctx.isSelected(env.row)); return;
        case Fn::GetRow: out.setNum(env.row, true); return;
        case Fn::CurrentRow: out.setNum(env.ctx.currentRow(), true); return;
        case Fn::RowCount: out.setNum(env.ctx.rowCount(), true); return;
        case Fn::Page: out.setNum(env.ctx.page(env.row), true); return;
        case Fn::PageCount: out.setNum(env.ctx.pageCount(), true); return;
        case Fn::Today: out.setTime(Type::Date, rt::today().toJulianDay()); return;
        default: break;
        }
        // a[i] points to the stored literal or to own[i], so a literal is not copied on each row.
        Val own[3];
        const Val *a[3] = {&own[0], &own[1], &own[2]};
        const size_t n = args.size();
        // IsNull, IsSelected and friends look at nulls themselves.
        for (size_t i = 0; i < n && i < 3; ++i) {
            if (isFixed[i])
                a[i] = &fixed[i];
            else
                args[i]->eval(env, own[i]);
        }
        // An argument that was not given refers to an untouched Val. The cases with optional
        // arguments must therefore look at n before they use a1 or a2.
        const Val &a0 = *a[0], &a1 = *a[1], &a2 = *a[2];
        QString s, t;
        double x = 0, y = 0;
        switch (fn) {
        // IsNull answers true or false and is not null itself, unlike most calls below, which pass
        // a null argument on.
        case Fn::IsNull: out.setBool(a0.null); return;
        case Fn::IsNumber:
            if (!text(a0, s))
                out.setBool(false);
            else
                out.setBool(rt::isNumber(s));
            return;
        case Fn::IsSelected:
        case Fn::GetRow:
        case Fn::CurrentRow:
        case Fn::RowCount:
        case Fn::Page:
        case Fn::PageCount:
        case Fn::Today: break;   // above
        case Fn::Bitmap:
            if (!text(a0, s))
                out.setNull(Type::String);
            else
                out.setStr(s);
            return;
        case Fn::Describe:
            if (!text(a0, s))
                out.setNull(Type::String);
            else
                out.setStr(env.ctx.describe(s));
            return;
        case Fn::String:
            // A null format makes the result null too, just as a null value does.
            if (a0.null || (n > 1 && a1.null)) {
                out.setNull(Type::String);
                return;
            }
            if (n > 1 && text(a1, t))
                out.setStr(rt::format(toVariant(a0, a0.type), t));
            else
                out.setStr(toText(a0));
            return;
        case Fn::Long:
            if (a0.null) {
                out.setNull(Type::Number);
                return;
            }
            // A text is handed over as a plain QString, so rt::toLong does the reading of it;
            // other values go over in their own type.
            out.setNum(double(rt::toLong(a0.type == Type::String ? QVariant(a0.text())
                                                                  : toVariant(a0, a0.type))),
                       true);
            return;
        case Fn::Left:
        case Fn::Right:
        {
            const QString *from = textIn(a0, s);
            if (!from || !number(a1, x)) {
                out.setNull(Type::String);
                return;
            }
            if (isAscii(*from)) {
                // The count is limited as a double before the cast, because a huge one would not
                // fit a qsizetype. On a text of 5 characters, 2.9 gives 2, 1e30 gives 5 and -1
                // gives 0.
                const qsizetype k = x <= 0 ? 0 : qsizetype(std::min<double>(x, double(from->size())));
                out.setStr(fn == Fn::Left ? from->left(k) : from->right(k));
            } else {
                out.setStr(fn == Fn::Left ? rt::left(*from, long(x)) : rt::right(*from, long(x)));
            }
            return;
        }
        case Fn::Mid:
            if (!text(a0, s) || !number(a1, x) || (n > 2 && !number(a2, y))) {
                out.setNull(Type::String);
                return;
            }
            // A missing length is passed as -1.
            out.setStr(rt::mid(s, long(x), n > 2 ? long(y) : -1));
            return;
        case Fn::Len: {
            const QString *of = textIn(a0, s);
            if (!of) {
                out.setNull(Type::Number);
                return;
            }
            // Plain ASCII needs no counting, since one character is one unit of the QString; any
            // other text is left to rt::len.
            out.setNum(double(isAscii(*of) ? of->size() : rt::len(*of)), true);
            return;
        }
        case Fn::Pos:
            if (!text(a0, s) || !text(a1, t) || (n > 2 && !number(a2, x))) {
                out.setNull(Type::Number);
                return;
            }
            // x holds the start here, the third argument, and the search begins at 1 when it is
            // missing.
            out.setNum(double(rt::pos(s, t, n > 2 ? long(x) : 1)), true);
            return;
        case Fn::Upper:
        case Fn::Lower:
        case Fn::Trim:
            if (!text(a0, s)) {
                out.setNull(Type::String);
                return;
            }
            out.setStr(fn == Fn::Upper ? rt::upper(s) : fn == Fn::Lower ? rt::lower(s) : rt::trim(s));
            return;
        case Fn::Abs:
            if (!number(a0, x)) {
                out.setNull(Type::Number);
                return;
            }
            // isInt is taken from the value of this row, while the node's whole flag was settled
            // from the argument's declaration.
            out.setNum(std::fabs(x), a0.isInt);
            return;
        case Fn::Round:
            if (!number(a0, x) || !number(a1, y)) {
                out.setNull(Type::Number);
                return;
            }
            // Rounding to no decimals, or to tens and hundreds with a negative count, leaves no
            // fraction: 1234.5 to -2 digits is 1200, marked whole, but to 1 digit it is not.
            out.setNum(rt::round(x, int(y)), y <= 0);
            return;
        case Fn::Year:
        case Fn::Month:
        case Fn::Day: {
            // The argument is brought to a date first, so whatever convertTo accepts as a date
            // will do; d.t is then its Julian day number.
            Val d;
            if (!dateOf(a0, d)) {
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
                if (!number(a0, x) || !number(a1, m) || !number(a2, dd)) {
                    out.setNull(Type::Date);
                    return;
                }
                const QDate q{int(x), int(m), int(dd)};
                // Numbers that name no day, such as 2023, 2, 30, give null and do not roll over
                // into March.
                if (!q.isValid())
                    out.setNull(Type::Date);
                else
                    out.setTime(Type::Date, q.toJulianDay());
                return;
            }
            if (n == 1) {
                Val d;
                if (!dateOf(a0, d))
                    out.setNull(Type::Date);
                else
                    out = d;
                return;
            }
            // The table lets two arguments through, and they end here as null.
            out.setNull(Type::Date);
            return;
        }
        out.setNull(type);
    }
};

// "Left(column, n) <op> 'text'", "Right(column, n) <op> 'text'" and
// "String(column) <op> 'text'" (either way round), judged for runs of rows
// on the stored text or whole number where it is, without making the
// function's text. A row it cannot judge so (a text of characters beyond
// one byte, another stored type) goes through the comparison itself.
struct TextFnCompareNode : HeightNode {
    // The original comparison, which owns the function, column and literal nodes. It answers
    // single rows and the rows that judge() gives up on.
    std::unique_ptr<CompareNode> plain;
    Fn fn = Fn::String;
    Op op = Op::Eq;
    int col = 0;
    ValueKind kind = ValueKind::String;
    // Kept as a double and limited only against each text's length. wrap() lets in no infinity or
    // NaN, so the limited value can be cast.
    double count = 0;   // Left/Right: characters
    QString lit;

    // The comparison itself, or this node around it where it has that shape.
    static NodePtr wrap(std::unique_ptr<CompareNode> cmp)
    {
        const Node *fnSide = cmp->l.get(), *litSide = cmp->r.get();
        Op op = cmp->op;
        // The literal is put on the right and the operator turned round with it: 'ab' < Left(c, 2)
        // is treated as Left(c, 2) > 'ab'.
        if (cmp->l->isLiteral) {
            std::swap(fnSide, litSide);
            op = mirrored(op);
        }
        const auto *f = dynamic_cast<const FuncNode *>(fnSide);
        const auto *c = dynamic_cast<const ConstNode *>(litSide);
        // From here on, each test that fails returns the comparison untouched, so an unsuited
        // shape costs nothing but these checks. A null literal is left to the comparison's own
        // handling.
        if (!f || !c || c->v.null || c->v.type != Type::String || f->args.empty())
            return cmp;
        const auto *column = dynamic_cast<const ColumnNode *>(f->args[0].get());
        if (!column || column->offset != 0)
            return cmp;
        double n = 0;
        if (f->fn == Fn::Left || f->fn == Fn::Right) {
            // The count has to be a literal, because it is read once for all rows; a count that is
            // itself an expression could change from row to row.
            if (f->args.size() != 2 || !f->isFixed[1] || !FuncNode::number(f->fixed[1], n) || !std::isfinite(n)
                || column->kind != ValueKind::String)
                return cmp;
        } else if (f->fn == Fn::String) {
            // Only String without a format qualifies, since a format would make a text other than
            // the stored one or the plain digits.
            if (f->args.size() != 1 || (column->kind != ValueKind::String && column->kind != ValueKind::Long))
                return cmp;
        } else {
            return cmp;
        }
        auto node = std::make_unique<TextFnCompareNode>();
        node->fn = f->fn;
        node->op = op;
        node->col = column->col;
        node->kind = column->kind;
        node->count = n;
        node->lit = c->v.text();
        node->type = Type::Bool;
        node->rowDependent = cmp->rowDependent;
        node->height = heightOf(cmp.get()) + 1;
        node->judgesRuns = true;
        // Moved last: the lines above still read cmp, which is empty afterwards. The nodes stay
        // where they are in memory and only their owner changes.
        node->plain = std::move(cmp);
        return node;
    }

    void eval(const Env &env, Val &out) const override { plain->eval(env, out); }

    // 1 or 0 whether stored item `v` satisfies the comparison (null does
    // not); -1 when the comparison itself must judge it.
    int judge(const QVariant &v) const
    {
        const QVariant::Private &p = v.data_ptr();
        const QtPrivate::QMetaTypeInterface *stored = p.typeInterface();
        if (kind == ValueKind::String) {
            if (stored != QMetaType::fromType<QString>().iface())
                return -1;
            if (p.is_null)
                return 0;
            // The cast holds because the stored type was compared above, so constData() does point
            // to a QString.
            return judgeText(*static_cast<const QString *>(v.constData()));
        }
        // String() of a whole number: its plain digits
        if (stored != QMetaType::fromType<qlonglong>().iface())
            return -1;
        if (p.is_null)
            return 0;
        return judgeWhole(*static_cast<const qlonglong *>(v.constData()));
    }
    // judge() of a stored text that is not null.
    int judgeText(QStringView s) const
    {
        QStringView t = s;
        // String(column) of a text is that text, so it is compared whole and needs no ASCII check.
        if (fn != Fn::String) {
            // characters and bytes coincide over the part cut off when it
            // is plain ASCII
            const qsizetype k = count <= 0 ? 0 : qsizetype(std::min<double>(count, double(s.size())));
            t = fn == Fn::Left ? t.left(k) : t.right(k);
            // Only the cut part has to be ASCII. For "ab学", Left 2 gives "ab" and is judged here,
            // while Left 3 takes in the wide character and returns -1.
            if (!FuncNode::isAscii(t))
                return -1;
        }
        return holds(t) ? 1 : 0;
    }
    // judge() of a stored whole number that is not null.
    int judgeWhole(qlonglong whole) const
    {
        const double d = double(whole);
        // Below 9.0e15, which is under 2^53, a double holds each whole number exactly, so the
        // digits written here are those of the stored number. Larger ones go to the comparison
        // itself.
        if (!(std::abs(d) < 9.0e15))
            return -1;
        char16_t buf[24];
        int at = 24;
        qlonglong x = qlonglong(d);
        const bool negative = x < 0;
        if (negative)
            x = -x;
        // Digits are written from the back of the buffer. -120 writes 0, 2, 1 and then the sign,
        // so at is 20 and the view has 4 characters. Testing at the end lets 0 still write one
        // digit. At most 16 digits and a sign are needed, so 24 places are enough.
        do {
            buf[--at] = char16_t(u'0' + x % 10);
            x /= 10;
        } while (x);
        if (negative)
            buf[--at] = u'-';
        return holds(QStringView(buf + at, 24 - at)) ? 1 : 0;
    }
    // Whether text `t` compares with the literal as the operator asks
    // (texts are equal only unit for unit).
    bool holds(QStringView t) const
    {
        if (op == Op::Eq)
            return t == lit;
        if (op == Op::Ne)
            return t != lit;
        // Order goes through compareText, as texts may sort by other rules than their units;
        // equality above does not.
        return compareResult(op, compareText(t, lit));
    }

    void truths(const ExprContext &ctx, int first, int count, std::uint8_t *out) const override
    {
        QVariant items[kRunBlock];
        QStringView texts[kRunBlock];
        std::uint8_t nulls[kRunBlock];
        Val v;
        // Works in blocks because the arrays above have a fixed size; m is smaller only for the
        // last block.
        for (int done = 0; done < count; done += kRunBlock) {
            const int m = std::min(kRunBlock, count - done);
            // texts are read in place
            const bool inPlace = kind == ValueKind::String && ctx.textsAt(first + done, m, col, texts, nulls);
            // If the context can give neither texts nor items, all the remaining rows go to
            // Node::truths at once. The blocks already written to out stay as they are.
            if (!inPlace && !ctx.itemsAt(first + done, m, col, items)) {
                Node::truths(ctx, first + done, count - done, out + done);
                return;
            }
            for (int k = 0; k < m; ++k) {
                int t = inPlace ? (nulls[k] ? 0 : judgeText(texts[k])) : judge(items[k]);
                if (t < 0) {
                    // A row the quick way cannot judge is evaluated alone; the rest of its block
                    // keeps the quick way.
                    plain->eval(Env{ctx, first + done + k}, v);
                    t = isTrue(v) ? 1 : 0;
                }
                out[done + k] = std::uint8_t(t);
            }
        }
    }
};

// ------------------------------------------------------------ aggregates

enum class Agg { Count, Sum, Avg, Max, Min, First, Last };

// An aggregate over the rows its scope gives. eval() finds the range and looks in the cache, and
// compute() goes through the rows only when the cache does not fit.
struct AggNode : HeightNode {
    Agg agg;
    NodePtr arg;
    Scope scope;
    int level;
    bool distinct;
    // Holds one result, that of the last range computed. Neighbouring rows of one group ask for
    // the same range, so moving down the rows computes each group once.
    struct Cache {
        const ExprContext *ctx = nullptr;
        std::uint64_t version = 0;
        int first = 0, last = -1;
        Val value;
        bool valid = false;
    };
    // Mutable because eval() is const and still stores its result here. One node must therefore
    // not be evaluated by two threads at once.
    mutable Cache cache;

    AggNode(Agg a, NodePtr x, Scope s, int lvl, bool dist)
        : agg(a), arg(std::move(x)), scope(s), level(lvl), distinct(dist)
    {
        // Count is whole whatever it counts, a sum is whole if its argument is, and an average may
        // have a fraction. The others hand back one of the argument's own values, so they take its
        // type.
        switch (agg) {
        case Agg::Count: type = Type::Number; whole = true; break;
        case Agg::Sum: type = Type::Number; whole = arg->whole; break;
        case Agg::Avg: type = Type::Number; break;
        default: type = arg->type; whole = arg->whole; break;
        }
        // Over all rows the result is the same for every row, even if the argument differs from
        // row to row. Any other scope depends on which row asks.
        rowDependent = scope != Scope::All;
        height = heightOf(arg.get()) + 1;
    }

    // The type stands before the text so that the number 1 and the text "1" count as two values.
    static QString distinctKey(const Val &v)
    {
        return QString::number(int(v.type)) + QLatin1Char(':') + toText(v);
    }

    void compute(const ExprContext &ctx, int first, int last, Val &out) const
    {
        Val v;
        // First and Last evaluate a single row and take it as it is: a null there is the result,
        // with no search for the next value, and distinct plays no part.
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
            // Nulls are left out before the distinct check and the count, so Count gives the
            // number of values, not of rows.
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
                // The first value sets the type, and later ones are converted to it before
                // comparing, since compareSame needs both sides alike.
                if (best.null) {
                    best = v;
                    break;
                }
                Val conv;
                if (!convertTo(v, best.type, conv))
                    continue;
                const int c = compareSame(conv, best);
                // Only a strictly greater or smaller value replaces the best, so among equals the
                // first one met stays.
                if ((agg == Agg::Max && c > 0) || (agg == Agg::Min && c < 0))
                    best = conv;
                break;
            }
            default: break;
            }
        }
        switch (agg) {
        case Agg::Count: out.setNum(double(count), true); return;
        // A sum without values is a whole 0, not null, as sum and allWhole keep their starting
        // values.
        case Agg::Sum: out.setNum(sum, allWhole); return;
        case Agg::Avg:
            // Without values the average is null, which also avoids dividing by zero.
            if (count == 0)
                out.setNull(Type::Number);
            else
                out.setNum(sum / double(count));
            return;
        // best is still the null set at the start when no value was met, so Max and Min are null
        // then.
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
        // The range is cut to the rows that exist. With no rows it becomes 1 to 0, which compute()
        // takes as empty.
        first = std::max(first, 1);
        last = std::min(last, rows);
        const std::uint64_t version = ctx.dataVersion();
        // A version of 0 turns the cache off, both here and when storing below. Otherwise the
        // context, version and both ends must all match, so changed data or another group leads to
        // a new computation.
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

struct AggName {
    const char *name;
    Agg agg;
};

// Names are in lower case like those of kFunctions. AggNode settles type and wholeness from the
// kind itself, so the table needs no more than this pair.
inline const AggName kAggregates[] = {{"count", Agg::Count}, {"sum", Agg::Sum},     {"avg", Agg::Avg},  {"max", Agg::Max},
                   {"min", Agg::Min},     {"first", Agg::First}, {"last", Agg::Last}};

} // namespace rt::dw::nodes
