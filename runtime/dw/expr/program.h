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
struct Val {
    Type type = Type::Number;
    bool null = true;
    bool isInt = false;  // a number known to be whole (long columns, counts, …)
    double num = 0;
    qint64 t = 0;
    QString str;

    void setNull(Type ty)
    {
        type = ty;
        null = true;
        isInt = false;
    }
    void setNum(double v, bool whole = false)
    {
        type = Type::Number;
        null = false;
        num = v;
        isInt = whole;
    }
    void setBool(bool b)
    {
        type = Type::Bool;
        null = false;
        num = b ? 1 : 0;
        isInt = true;
    }
    void setStr(const QString &s)
    {
        type = Type::String;
        null = false;
        str = s;
    }
    void setStr(QString &&s)
    {
        type = Type::String;
        null = false;
        str = std::move(s);
    }
    void setTime(Type ty, qint64 v)
    {
        type = ty;
        null = false;
        t = v;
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
    virtual ~Node() = default;
    virtual void eval(const Env &env, Val &out) const = 0;
};

using NodePtr = std::unique_ptr<Node>;

// Conversions shared by compiling and evaluating.
Val fromVariant(const QVariant &v, ValueKind kind);
// The same into `out`, sharing the text of a stored string.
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
};

// Compiles `text`; nullptr with `error` on failure.
std::shared_ptr<ExprProgram> compileProgram(const QString &text, const ExprContext &ctx, QString &error);

} // namespace rt::dw
