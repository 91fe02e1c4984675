#pragma once
// The compiled form of an expression: a tree of nodes evaluated per row.
// Internal to the engine.

#include "runtime/dw/expr/context.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace rt::dw::expr {

// Static and run-time types of values.
enum class Type : std::uint8_t { Any, Number, String, Date, DateTime, Time, Bool };

// A value during evaluation. Dates are Julian days, date-times
// day * 86400000 + milliseconds, times milliseconds of the day.
//
// A text read from a row may be borrowed (`ref`) rather than copied, so
// that reading it neither counts a reference on the stored text nor writes
// to it; such a value lives only while its row is judged. Copies own their
// text; read it through text().
struct Val {
    Type type = Type::Number;
    bool null = true;
    bool isInt = false;  // a number known to be whole (long columns, counts, …)
    double num = 0;
    qint64 t = 0;
    QString str;
    const QString *ref = nullptr;   // a borrowed text, in place of str

    Val() = default;
    Val(const Val &o) : type(o.type), null(o.null), isInt(o.isInt), num(o.num), t(o.t), str(o.text()) {}
    Val(Val &&o) noexcept = default;
    Val &operator=(const Val &o)
    {
        if (this != &o) {
            type = o.type;
            null = o.null;
            isInt = o.isInt;
            num = o.num;
            t = o.t;
            str = o.text();
            ref = nullptr;
        }
        return *this;
    }
    Val &operator=(Val &&o) noexcept = default;

    const QString &text() const { return ref ? *ref : str; }

    void setNull(Type ty)
    {
        type = ty;
        null = true;
        isInt = false;
        ref = nullptr;
    }
    void setNum(double v, bool whole = false)
    {
        type = Type::Number;
        null = false;
        num = v;
        isInt = whole;
        ref = nullptr;
    }
    void setBool(bool b)
    {
        type = Type::Bool;
        null = false;
        num = b ? 1 : 0;
        isInt = true;
        ref = nullptr;
    }
    void setStr(const QString &s)
    {
        type = Type::String;
        null = false;
        str = s;
        ref = nullptr;
    }
    void setStr(QString &&s)
    {
        type = Type::String;
        null = false;
        str = std::move(s);
        ref = nullptr;
    }
    // Borrows a stored text for the row being judged.
    void borrowStr(const QString &s)
    {
        type = Type::String;
        null = false;
        isInt = false;
        num = 0;
        t = 0;
        ref = &s;
    }
    void setTime(Type ty, qint64 v)
    {
        type = ty;
        null = false;
        t = v;
        ref = nullptr;
    }
};

struct Env {
    const ExprContext &ctx;
    int row;
};

struct Node {
    Type type = Type::Any;
    bool whole = false;          // numbers: always whole
    bool rowDependent = true;    // the value may differ between rows
    bool isLiteral = false;
    // truths() judges a run of rows at once rather than row by row.
    bool judgesRuns = false;
    virtual ~Node() = default;
    virtual void eval(const Env &env, Val &out) const = 0;
    // Whether the value is true (not null, a number or boolean not 0) for
    // rows first .. first + count - 1, 1 or 0 each.
    virtual void truths(const ExprContext &ctx, int first, int count, std::uint8_t *out) const
    {
        Val v;
        for (int k = 0; k < count; ++k) {
            eval(Env{ctx, first + k}, v);
            out[k] = isTrue(v) ? 1 : 0;
        }
    }
    static bool isTrue(const Val &v)
    {
        return !v.null && (v.type == Type::Bool || v.type == Type::Number) && v.num != 0;
    }
};

using NodePtr = std::unique_ptr<Node>;

// Conversions shared by compiling and evaluating.
Val fromVariant(const QVariant &v, ValueKind kind);
// The same into `out`, borrowing the text of a stored string.
void readVariant(const QVariant &v, ValueKind kind, Val &out);
Val fromVariantAny(const QVariant &v);
QVariant toVariant(const Val &v, Type staticType);
QString toText(const Val &v);  // "" for null
// Converts `v` (not null) to `to`; false when it does not convert.
bool convertTo(const Val &v, Type to, Val &out);
// -1, 0, 1; values of one type (numbers and booleans compare as numbers).
int compareSame(const Val &a, const Val &b);
Type typeOfKind(ValueKind k);

} // namespace rt::dw::expr

namespace rt::dw {

struct ExprProgram {
    QString text;
    expr::NodePtr root;
    int firstColumn = -1;
};

// Compiles `text`; nullptr with `error` on failure.
std::shared_ptr<ExprProgram> compileProgram(const QString &text, const ExprContext &ctx, QString &error);

} // namespace rt::dw
