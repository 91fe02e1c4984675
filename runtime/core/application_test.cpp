/*
 * Checks the application's events and error handling through scripts attached with on, which
 * record what ran. The first two tests raise errors under guarded and look at what systemerror
 * sees and how often it runs. The last two call run without any window, so it returns without
 * entering the event loop, and compare the log of events with the expected order.
 */
#include "runtime/core/application.h"
#include "runtime/core/error.h"

#include <gtest/gtest.h>

namespace {

TEST(Application, RunTimeErrorInAnEventReachesSystemErrorAndTheProgramGoesOn)
{
    rt::Application app(QStringLiteral("varn"));
    ASSERT_EQ(rt::app(), &app);
    QList<rt::ErrorInfo> seen;
    // The error record is copied while the event runs, so the checks below read what the script
    // saw at that moment.
    app.on("systemerror", [&] { seen << rt::error(); });

    rt::Object w;
    w.setClassName(QStringLiteral("w_varn_guide"));
    auto *cb = new rt::Object(&w);
    cb->setInstanceName(QStringLiteral("cb_start"));
    int ran = 0;
    cb->on("clicked", [&] {
        ++ran;
        double zero = 0;
        // Only the first click fails; the second takes the same path without an error.
        if (ran == 1 && zero == 0)
            rt::throwDivideByZero();
    });

    // guarded answers false because the click raised an error, and the place it reports comes from
    // the window's class name, the button's instance name and the event name.
    EXPECT_FALSE(rt::guarded([&] { cb->triggerEvent("clicked"); }, cb, "clicked"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].Number, rt::ErrDivideByZero);
    EXPECT_EQ(seen[0].WindowMenu, QStringLiteral("w_varn_guide"));
    EXPECT_EQ(seen[0].Object, QStringLiteral("cb_start"));
    EXPECT_EQ(seen[0].ObjectEvent, QStringLiteral("clicked"));

    // The same button works again: nothing was ended.
    EXPECT_TRUE(rt::guarded([&] { cb->triggerEvent("clicked"); }, cb, "clicked"));
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(seen.size(), 1);
    EXPECT_FALSE(app.closed());
}

TEST(Application, AnErrorInsideSystemErrorDoesNotLoopOrEscape)
{
    rt::Application app(QStringLiteral("varn"));
    int calls = 0;
    app.on("systemerror", [&] {
        ++calls;
        rt::throwNullObject(QStringLiteral("w_system_error"));
    });
    EXPECT_FALSE(rt::guarded([] { rt::throwArrayBounds(128); }));
    EXPECT_EQ(calls, 1);
    // A second error must reach the script again, which shows that the failure inside the first
    // systemerror did not leave the handler blocked.
    EXPECT_FALSE(rt::guarded([] { rt::throwArrayBounds(129); }));
    EXPECT_EQ(calls, 2);
}

TEST(Application, RunsItsEventsInOrderAndHaltCloseRunsCloseOnce)
{
    QStringList log;
    {
        // The inner scope destroys the application, so the checks after it can see that the
        // pointer and the handler are gone.
        rt::Application app(QStringLiteral("varn"));
        app.on("create", [&] { log << "create"; });
        app.on("open", [&](rt::Args &a) {
            log << "open:" + a.value(0).toString();
            rt::haltClose();   // a refused first run
            log << "after halt";
        });
        app.on("close", [&] { log << "close"; });
        app.on("destroy", [&] { log << "destroy"; });
        // No window was opened: run() returns at once instead of waiting.
        EXPECT_EQ(app.run(QStringLiteral("-x")), 0);
        EXPECT_TRUE(app.closed());
        app.runClose();
    }
    // "close" comes before "after halt" because haltClose fires the event at once and then returns
    // to the open script. It appears once, although run and the explicit runClose ask for it
    // again.
    EXPECT_EQ(log, (QStringList{"create", "open:-x", "close", "after halt", "destroy"}));
    EXPECT_EQ(rt::app(), nullptr);
    EXPECT_FALSE(rt::systemErrorHandler());
}

TEST(Application, WithoutAWindowTheProgramEndsAfterOpen)
{
    QStringList log;
    rt::Application app(QStringLiteral("varn"));
    app.on("open", [&] { log << "open"; });   // the login was cancelled
    app.on("close", [&] { log << "close"; });
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(log, (QStringList{"open", "close"}));
}

} // namespace
