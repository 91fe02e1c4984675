#pragma once
// The application object: its events create, open(commandline),
// systemerror, close and destroy, and the program's end.

#include "runtime/core/object.h"

#include <QString>

namespace rt {

class Application : public Object {
    Q_OBJECT
public:
    // Becomes the current application and the system-error handler: a
    // run-time error that no script handles triggers "systemerror".
    explicit Application(const QString &appName, Object *parent = nullptr);
    ~Application() override;

    Kind kind() const override { return Kind::Application; }
    QString appName() const { return m_appName; }

    // Runs create, then open(commandline), then the event loop until the
    // program ends; then close (when it has not run yet) and destroy.
    // Answers the exit code.
    int run(const QString &commandLine = {});
    // Runs "close" once; a second call does nothing.
    void runClose();
    bool closed() const { return m_closed; }

private:
    QString m_appName;
    bool m_closed = false;
    bool m_inSystemError = false;
};

// The current application (GetApplication()); null before one exists.
Application *app();

// HALT CLOSE: runs the application's close event, then ends the event loop.
void haltClose();

} // namespace rt
