/*
 * Builds the run-time errors that the throw helpers raise and hands caught ones to the
 * application. Each helper throws a RuntimeError with its own number and a finished text;
 * raiseSystemError() copies a caught error and its place into the one ErrorInfo behind error(),
 * then calls the installed handler. The handler takes no arguments, so it has to read the details
 * from there, before the next error overwrites them.
 */
#include "runtime/core/error.h"

#include <QtGlobal>

namespace rt {

RuntimeError::RuntimeError(int number, const QString &text, int line)
    : std::runtime_error(text.toStdString()), m_number(number), m_text(text), m_line(line)
{
}

void throwNullObject(const QString &what)
{
    throw RuntimeError(ErrNullObject, QStringLiteral("Null object reference at line in %1").arg(what));
}

void throwArrayBounds(long index)
{
    throw RuntimeError(ErrArrayBounds, QStringLiteral("Array boundary exceeded: %1").arg(index));
}

void throwDivideByZero() { throw RuntimeError(ErrDivideByZero, QStringLiteral("Divide by zero")); }

void throwFunctionNotFound(const QString &object, const QString &function)
{
    throw RuntimeError(ErrFunctionNotFound,
                       QStringLiteral("Error calling external object function %1 of %2").arg(function, object));
}

void throwBadProperty(const QString &path)
{
    throw RuntimeError(ErrBadPropertyPath, QStringLiteral("Error accessing external object property %1").arg(path));
}

ErrorInfo &error()
{
    static ErrorInfo e;
    return e;
}

namespace {
SystemErrorHandler &handlerSlot()
{
    static SystemErrorHandler h;
    return h;
}
} // namespace

void setSystemErrorHandler(SystemErrorHandler handler) { handlerSlot() = std::move(handler); }

SystemErrorHandler systemErrorHandler() { return handlerSlot(); }

void raiseSystemError(const RuntimeError &e, const QString &windowMenu, const QString &object, const QString &event)
{
    ErrorInfo &err = error();
    err.Number = e.number();
    err.Text = e.text();
    err.WindowMenu = windowMenu;
    err.Object = object;
    err.ObjectEvent = event;
    err.Line = e.line();
    // Copied before the call, so a handler that installs another one doesn't destroy itself while
    // it runs.
    if (auto h = handlerSlot())
        h();
    else
        qWarning("run-time error %d: %s", e.number(), qPrintable(e.text()));
}

} // namespace rt
