#pragma once
// w_student_frame: a main window that passes the list commands on to its
// work object, as the main frame does; the popups of the student register
// pop in it. The register's tests and the load test's workstations open the
// register in it.

#include "runtime/ui/window.h"
#include "shell/w_main.h"

#include <QPointer>

class w_student_frame : public rt::Window {
public:
    explicit w_student_frame(rt::Object *parent = nullptr) : rt::Window(parent)
    {
        setClassName(QStringLiteral("w_student_frame"));
        setWindowType(rt::WindowType::Main);
        resize(4200, 2400);
        for (const QString &command : w_main::listCommands())
            on(command, [this, command] {
                if (work)
                    work->triggerEvent(command);
            });
    }
    QPointer<rt::UserObject> work;
};
