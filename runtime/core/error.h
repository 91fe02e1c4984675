#pragma once
// Run-time errors and the error object.

#include <QString>
#include <functional>
#include <stdexcept>

namespace rt {

class Object;

// Error numbers of the run-time errors the system can meet.
enum ErrorNumber {
    ErrNullObject = 1,
    ErrArrayBounds = 2,
    ErrDivideByZero = 3,
    ErrFunctionNotFound = 4,
    ErrBadPropertyPath = 5,
    ErrConversion = 6,
    ErrOutOfMemory = 7,
    ErrGeneral = 99,
};

// A run-time error: thrown by the layer, caught at every dispatch entry.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, const QString &text, int line = 0);
    int number() const { return m_number; }
    QString text() const { return m_text; }
    int line() const { return m_line; }

private:
    int m_number;
    QString m_text;
    int m_line;
};

// Shorthands for the common causes.
[[noreturn]] void throwNullObject(const QString &what);
[[noreturn]] void throwArrayBounds(long index);
[[noreturn]] void throwDivideByZero();
[[noreturn]] void throwFunctionNotFound(const QString &object, const QString &function);
[[noreturn]] void throwBadProperty(const QString &path);

// The error object, filled before systemerror runs.
struct ErrorInfo {
    int Number = 0;
    QString Text;
    QString WindowMenu;
    QString Object;
    QString ObjectEvent;
    int Line = 0;
};

ErrorInfo &error();

// The application's systemerror event. The application object installs its
// handler; tests may replace it. Without a handler the error is written to
// standard error.
using SystemErrorHandler = std::function<void()>;
void setSystemErrorHandler(SystemErrorHandler handler);
SystemErrorHandler systemErrorHandler();

// Fills the error object and raises systemerror.
void raiseSystemError(const RuntimeError &e, const QString &windowMenu, const QString &object, const QString &event);

} // namespace rt
