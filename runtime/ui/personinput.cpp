#include "runtime/ui/personinput.h"

#include "runtime/ui/composition.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>

namespace rt {

namespace {

quint64 counted = 0;

class PersonInput : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:   // a key taken as a shortcut has no press
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            ++counted;
            break;
        case QEvent::InputMethod:
            // A composition committed for a command belongs to the command.
            if (!static_cast<QInputMethodEvent *>(e)->commitString().isEmpty() && !committingComposition())
                ++counted;
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

quint64 personInputCount()
{
    static bool watching = false;
    if (!watching && QCoreApplication::instance()) {
        watching = true;
        QCoreApplication::instance()->installEventFilter(new PersonInput(QCoreApplication::instance()));
    }
    return counted;
}

} // namespace rt
