// The main of every test program: a headless application, then the tests.
#include "runtime/testing/ui_hooks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Each test starts with the user-interface hooks clean.
class UiHooksListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { rt::test::resetUi(); }
};
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VARN_SOURCE_DIR"))
        qputenv("VARN_SOURCE_DIR", VARN_SOURCE_DIR_DEFAULT);
    // The user's own settings are never read or written by a test: the
    // configuration, state and data folders (the navigation bar's registry
    // file, Qt's own settings, the error log's fallback) and the home (the
    // print library's lpoptions with the user's default printer, which the
    // print set-up writes) are a folder of this run's. Test programs run side
    // by side: one that wrote the real home's default printer would change
    // what every other one, and the user's own lp, prints on. The runtime
    // folder too (without one Qt takes /tmp/runtime-<user>, one for all).
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/varn-test-home-XXXXXX"));
    if (home.isValid()) {
        for (const char *var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
            qputenv(var, (home.path() + QLatin1Char('/') + QString::fromLatin1(var).toLower()).toLocal8Bit());
        qputenv("HOME", (home.path() + QStringLiteral("/home")).toLocal8Bit());
        QDir().mkpath(home.path() + QStringLiteral("/home"));
        const QString runtime = home.path() + QStringLiteral("/runtime");
        if (QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // No dialog waits for a person: a message box, modal window, file dialog,
    // chooser or popup menu that the test did not script fails the test.
    rt::test::setActive(true);
    rt::test::setStrict(true);
    rt::test::setFailureReporter([](const QString &what) { ADD_FAILURE() << what.toStdString(); });
    ::testing::UnitTest::GetInstance()->listeners().Append(new UiHooksListener);
    return RUN_ALL_TESTS();
}
