#pragma once
// Describe and Modify on a definition, and the dot-notation property access
// (`dw.Object.<path>`) built on them.
//
// Describe answers text; several requests separated by blanks answer joined
// by "\n". "!" means an unknown object or property, "?" a property without a
// value. Modify returns "" or an error text and is atomic: every assignment
// and statement is checked first and a refusal applies none of them.

#include "runtime/dw/syntax/definition.h"

#include <QString>

namespace rt::dw {

// What Describe and Modify need from the DataWindow that owns the
// definition: data, pagination and the database. Every virtual has a
// harmless default, so a bare definition can be described without a host.
class DescribeHost {
public:
    virtual ~DescribeHost() = default;

    // Evaluate('expr', row): the value as text, "!" when invalid.
    virtual QString evaluate(const QString &expression, int row)
    {
        (void)expression; (void)row;
        return QStringLiteral("!");
    }
    // Properties only the running DataWindow knows: "firstrowonpage",
    // "lastrowonpage", "horizontalscrollposition", … (the path after
    // "DataWindow.", lower case). True when answered.
    virtual bool runtimeProperty(const QString &name, QString &answer)
    {
        (void)name; (void)answer;
        return false;
    }
    // Sets such a property ("horizontalscrollposition"); true when taken.
    virtual bool setRuntimeProperty(const QString &name, const QString &value)
    {
        (void)name; (void)value;
        return false;
    }
    // DataWindow.Table.SQLSelect: the statement last sent by Retrieve, or a
    // null QString to answer the current SELECT.
    virtual QString sqlSelect() { return QString(); }
    // A new DataWindow.Table.Select is checked here before it is accepted:
    // "" accepts, anything else is the error text and the old SELECT stays.
    virtual QString checkSelect(const QString &select)
    {
        (void)select;
        return QString();
    }
    // An expression of a created computed field is checked here: "" accepts,
    // anything else is the error text and nothing is created.
    virtual QString checkExpression(const QString &expression)
    {
        (void)expression;
        return QString();
    }
    // DataWindow.Syntax: the source of the definition in force, with what
    // the owner holds beside it (the rows its drop-down DataWindows show).
    virtual QString syntax(const Definition &def) { return writeDefinition(def); }
    // Called after a Modify changed the definition (objects created or
    // destroyed, edit styles, SELECT, …) so the owner can refresh what it
    // derived from it.
    virtual void definitionChanged() {}
};

QString describe(const Definition &def, const QString &request, DescribeHost *host = nullptr);
QString modify(Definition &def, const QString &request, DescribeHost *host = nullptr);

// Dot notation: one property path ("DataWindow.Print.Orientation",
// "t_1.Text", "gr_1.graphtype"). `ok` is false for an unknown object or
// property; the caller raises the run-time error (rt::throwBadProperty).
QString getProperty(const Definition &def, const QString &path, DescribeHost *host, bool &ok);
// Sets one property; false with `error` when refused.
bool setProperty(Definition &def, const QString &path, const QString &value, DescribeHost *host, QString &error);

} // namespace rt::dw
