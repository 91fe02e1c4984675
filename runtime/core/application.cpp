/*
 * Raises the life-cycle events of the current application and decides whether the event loop runs.
 * The constructor registers the object in g_app and installs the system-error handler; run then
 * takes it through create, open, the loop, close and destroy, with every event fired under
 * guarded. haltClose finds the same object through g_app, and m_closed keeps close to one firing
 * whichever path gets there first.
 */
#include "runtime/core/application.h"

#include "runtime/core/error.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace rt {

namespace {
QPointer<Application> g_app;
bool g_halted = false;

bool anyWindowShown()
{
    // The cast also gives null when no application instance exists, so topLevelWindows is asked
    // only under a GUI application.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const auto windows = QGuiApplication::topLevelWindows();
    for (const QWindow *w : windows)
        if (w->isVisible())
            return true;
    return false;
}
} // namespace

Application::Application(const QString &appName, Object *parent) : Object(parent), m_appName(appName)
{
    setClassName(appName);
    for (const char *e : {"create", "open", "systemerror", "close", "destroy"})
        declareEvent(QString::fromLatin1(e));
    g_app = this;
    g_halted = false;
    setSystemErrorHandler([this] {
        // An error inside systemerror itself cannot start it again.
        if (m_inSystemError) {
            qWarning("run-time error %d in systemerror: %s", error().Number, qPrintable(error().Text));
            return;
        }
        m_inSystemError = true;
        try {
            fireEvent(QStringLiteral("systemerror"));
        } catch (const RuntimeError &e) {
            qWarning("run-time error %d in systemerror: %s", e.number(), qPrintable(e.text()));
        }
        m_inSystemError = false;
    });
}

Application::~Application()
{
    // A later Application has replaced both the pointer and the handler, and they must outlive
    // this one. The handler captures this, so the current application has to remove it here.
    if (g_app == this) {
        g_app = nullptr;
        setSystemErrorHandler(nullptr);
    }
}

int Application::run(const QString &commandLine)
{
    guarded([this] { fireEvent(QStringLiteral("create")); }, this, QStringLiteral("create"));
    guarded(
        [&] {
            Args a{commandLine};
            fireEvent(QStringLiteral("open"), a);
        },
        this, QStringLiteral("open"));
    int code = 0;
    // QCoreApplication::exit does nothing before exec has started, so a halt during create or open
    // must be remembered in g_halted.
    if (!g_halted && !m_closed && QCoreApplication::instance() && anyWindowShown())
        code = QCoreApplication::exec();
    runClose();
    guarded([this] { fireEvent(QStringLiteral("destroy")); }, this, QStringLiteral("destroy"));
    return code;
}

void Application::runClose()
{
    if (m_closed)
        return;
    // Set before the event fires, so a close script that calls haltClose does not start close
    // again.
    m_closed = true;
    guarded([this] { fireEvent(QStringLiteral("close")); }, this, QStringLiteral("close"));
}

Application *app() { return g_app.data(); }

void haltClose()
{
    g_halted = true;
    if (Application *a = app())
        a->runClose();
    QCoreApplication::exit(0);
}

} // namespace rt
