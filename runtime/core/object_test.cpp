/*
 * Exercises event and function dispatch by name, the queue of posted events, the capture of
 * run-time errors and the creation of objects from the class registry. Scripts leave their traces
 * in local logs and flags that the tests compare afterwards. The registry and the system error
 * handler outlive a test, so whichever test sets one clears it again.
 */
#include "runtime/core/error.h"
#include "runtime/core/object.h"
#include "runtime/core/registry.h"

#include <gtest/gtest.h>

#include <new>

namespace {

struct Ancestor : rt::Object {
    QStringList *log;
    explicit Ancestor(QStringList *l) : log(l)
    {
        on("ue_add", [this] { log->append("ancestor"); });
        defineFunction("of_name", [](rt::Args &) { return QVariant("ancestor"); });
    }
};

// Ancestor's constructor finishes before this one starts, so its ue_add script is already
// registered when the second is added; for of_name the later definition wins.
struct Descendant : Ancestor {
    explicit Descendant(QStringList *l) : Ancestor(l)
    {
        on("ue_add", [this]() -> QVariant {
            log->append("descendant");
            return 7;
        });
        defineFunction("of_name", [](rt::Args &) { return QVariant("descendant"); });
    }
};

TEST(Dispatch, ByNameAncestorFirstAndUndeclared)
{
    QStringList log;
    Descendant d(&log);
    rt::Args a;
    auto r = d.fireEvent("UE_ADD", a);   // names are case-insensitive
    EXPECT_TRUE(r.found);
    // The ancestor's script returns nothing, which counts as null, so the descendant's 7 stands.
    EXPECT_EQ(r.value.toInt(), 7);
    EXPECT_EQ(log, (QStringList{"ancestor", "descendant"}));
    EXPECT_EQ(d.triggerEvent("ue_nothing"), -1);   // undeclared: silent
    EXPECT_EQ(d.call("of_name").toString(), "descendant");   // functions override
    EXPECT_FALSE(d.tryCall("of_missing").has_value());
    EXPECT_THROW(d.call("of_missing"), rt::RuntimeError);
}

TEST(Dispatch, PostedEventsRunLaterInOrderAndDropWithTheObject)
{
    QStringList log;
    auto *o = new rt::Object;
    o->on("ue_a", [&] { log << "a"; });
    o->on("ue_b", [&] { log << "b"; });
    // The posts come before the log line, yet "first" is logged first: posted events wait for the
    // drain.
    o->on("ue_first", [&] {
        o->postEvent("ue_a");
        o->postEvent("ue_b");
        log << "first";
    });
    o->triggerEvent("ue_first");
    EXPECT_EQ(log, QStringList{"first"});
    rt::processPosted();
    EXPECT_EQ(log, (QStringList{"first", "a", "b"}));
    o->postEvent("ue_a");
    // ue_a is still queued here; the drain below must not run it, so the log stays at three
    // entries.
    delete o;
    rt::processPosted();
    EXPECT_EQ(log.size(), 3);
}

TEST(Dispatch, RuntimeErrorReachesSystemErrorAndProgramGoesOn)
{
    int raised = 0;
    rt::setSystemErrorHandler([&] { ++raised; });
    rt::Object w;
    w.setClassName("w_test");
    auto *child = new rt::Object(&w);
    child->setInstanceName("cb_1");
    bool after = false;
    child->on("clicked", [&] {
        rt::throwDivideByZero();
        after = true;
    });
    // guarded is given no object or event name, so those expected in the record must come from the
    // dispatch.
    EXPECT_FALSE(rt::guarded([&] { child->triggerEvent("clicked"); }));
    EXPECT_FALSE(after);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(rt::error().Number, rt::ErrDivideByZero);
    EXPECT_EQ(rt::error().WindowMenu, "w_test");
    EXPECT_EQ(rt::error().Object, "cb_1");
    EXPECT_EQ(rt::error().ObjectEvent, "clicked");
    EXPECT_TRUE(rt::guarded([] {}));

    // Memory that runs out in a script is reported the same way.
    child->on("doubleclicked", [] { throw std::bad_alloc(); });
    EXPECT_FALSE(rt::guarded([&] { child->triggerEvent("doubleclicked"); }));
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(rt::error().Number, rt::ErrOutOfMemory);
    EXPECT_EQ(rt::error().Object, "cb_1");
    EXPECT_EQ(rt::error().ObjectEvent, "doubleclicked");
    // The handler refers to the local counter and must not outlive it.
    rt::setSystemErrorHandler(nullptr);
}

TEST(Registry, CreatesByNameCaseInsensitively)
{
    // The factory sets no class name, so createObject fills in the registered spelling, although
    // W_PROBE is asked for.
    rt::registerClass("w_probe", rt::ClassKind::Window, [](rt::Object *p) { return new rt::Object(p); });
    std::unique_ptr<rt::Object> o(rt::createObject("W_PROBE"));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->className(), "w_probe");
    EXPECT_EQ(rt::createObject("w_unknown"), nullptr);
    rt::unregisterClass("w_probe");
}

} // namespace
