// The shared controls are found by the names that windows, lists and the
// navigation table use, as the kind of class they are.
#include "runtime/core/registry.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"

#include <QCoreApplication>
#include <memory>
#include <gtest/gtest.h>

namespace {

TEST(SharedControls, EachClassIsFoundByItsName)
{
    struct Case {
        const char *name;
        rt::ClassKind kind;
        rt::Kind instance;
    };
    const Case cases[] = {
        {"uo_picture", rt::ClassKind::UserObject, rt::Kind::Picture},
        {"uo_hline", rt::ClassKind::UserObject, rt::Kind::UserObject},
        {"uo_vline", rt::ClassKind::UserObject, rt::Kind::UserObject},
        {"uo_bar", rt::ClassKind::UserObject, rt::Kind::UserObject},
        {"uo_state", rt::ClassKind::UserObject, rt::Kind::UserObject},
        {"uo_date", rt::ClassKind::UserObject, rt::Kind::UserObject},
        {"uo_st_splitbar", rt::ClassKind::UserObject, rt::Kind::StaticText},
        {"uo_dwsort", rt::ClassKind::DataWindowControl, rt::Kind::DataWindow},
        {"uo_font", rt::ClassKind::NonVisual, rt::Kind::NonVisual},
        {"n_cst_easymove", rt::ClassKind::NonVisual, rt::Kind::NonVisual},
    };
    auto *w = new rt::Window;
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rt::classExists(name.toUpper()));
        EXPECT_EQ(rt::classKind(name), c.kind);
        rt::Object *o = rt::createObject(name, w);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->className(), name);
        EXPECT_EQ(rt::typeOf(o), c.instance);
    }
    rt::closeWindow(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SharedControls, TheStatusBarOpensInAWindowByName)
{
    auto *w = new rt::Window;
    w->resize(3400, 2000);
    ASSERT_EQ(rt::open(w), 1);
    rt::UserObject *uo = nullptr;
    ASSERT_EQ(rt::openUserObject(w, uo, QStringLiteral("uo_state"), 0, 1900), 1);
    EXPECT_EQ(uo->height(), 108);
    EXPECT_NE(uo->control(QStringLiteral("st_date")), nullptr);   // inside its date box
    rt::closeWindow(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
