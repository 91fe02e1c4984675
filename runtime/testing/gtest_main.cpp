// The main of every test program: a headless application, then the tests.
#include "runtime/testing/ui_hooks.h"

#include <QApplication>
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
