// The shared controls are found by the names that windows, lists and the
// navigation table use, as the kind of class they are.
#include "runtime/core/registry.h"
#include "runtime/ui/images.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"

#include <QCoreApplication>
#include <memory>
#include <gtest/gtest.h>

namespace {

// Takes each class through the registry: the name must be known, have the expected kind, and give
// an object that reports the same name and the expected instance kind.
TEST(SharedControls, EachClassIsFoundByItsName)
{
    struct Case {
        const char *name;
        rt::ClassKind kind;
        rt::Kind instance;
    };
    // The two kinds are separate checks: classKind is asked by name, typeOf of the created object.
    // They need not match, as uo_picture is a UserObject by name and a Picture as an instance.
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
        // The name is asked in upper case here and in lower case below, so the lookup has to
        // ignore case.
        ASSERT_TRUE(rt::classExists(name.toUpper()));
        EXPECT_EQ(rt::classKind(name), c.kind);
        rt::Object *o = rt::createObject(name, w);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->className(), name);
        EXPECT_EQ(rt::typeOf(o), c.instance);
    }
    rt::closeWindow(w);
    // Runs the pending deferred deletions now, since no event loop is running in the test to do
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens uo_state by class name alone in an open window, then checks its height and finds a control
// nested inside it.
TEST(SharedControls, TheStatusBarOpensInAWindowByName)
{
    auto *w = new rt::Window;
    w->resize(3400, 2000);
    ASSERT_EQ(rt::open(w), 1);
    // openUserObject hands the new object back through uo, so a failed open has to stop the test
    // before uo is used.
    rt::UserObject *uo = nullptr;
    ASSERT_EQ(rt::openUserObject(w, uo, QStringLiteral("uo_state"), 0, 1900), 1);
    EXPECT_EQ(uo->height(), 108);
    EXPECT_NE(uo->control(QStringLiteral("st_date")), nullptr);   // inside its date box
    rt::closeWindow(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The pictures are built into the library; windows place some of them at
// their own size, so those sizes matter.
TEST(SharedControls, PicturesAreBuiltInAtTheirSizes)
{
    struct Case {
        const char *name;
        int width;    // 0: any size
        int height;
    };
    const Case cases[] = {
        {"files1.gif", 64, 22}, {"print1.gif", 52, 22}, {"column1.gif", 65, 22}, {"first1.gif", 43, 22},
        {"prior1.gif", 43, 22}, {"next1.gif", 43, 22},   {"last1.gif", 43, 22},   {"grgallry.gif", 392, 248},
        {"varn1.gif", 88, 135}, {"varn2.gif", 88, 135},  {"p_1.gif", 32, 32},     {"p_2.gif", 32, 32},
        {"p_3.gif", 99, 130},   {"pim.bmp", 32, 32},     {"help.gif", 32, 32},    {"nav_students.png", 32, 32},
        {"background.jpg", 0, 0}, {"key.bmp", 0, 0},     {"key.ico", 0, 0},       {"printer.ico", 0, 0},
        {"move.ico", 0, 0},     {"dragrec.ico", 0, 0},   {"user.gif", 0, 0},      {"time.gif", 0, 0},
        {"arrow.gif", 0, 0},    {"clean1.gif", 0, 0},    {"clean2.gif", 0, 0},    {"Preview!", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPixmap p = rt::loadPicture(QString::fromLatin1(c.name));
        ASSERT_FALSE(p.isNull());
        // Width alone decides: an entry with width 0 only has to load, while files1.gif must
        // measure exactly 64 by 22.
        if (c.width > 0) {
            EXPECT_EQ(p.width(), c.width);
            EXPECT_EQ(p.height(), c.height);
        }
    }
}

// Builds each file name from stem and state number, so files with 3 states asks for files1.gif,
// files2.gif and files3.gif.
TEST(SharedControls, EveryToolHasItsStates)
{
    struct Case {
        const char *stem;
        int states;
    };
    const Case cases[] = {
        {"files", 3}, {"print", 3}, {"query", 3}, {"sort", 3}, {"column", 3}, {"font", 3},  {"rowheight", 3},
        {"zoom", 3},  {"out", 3},   {"add", 4},   {"insert", 4}, {"delete", 4}, {"save", 4}, {"first", 3},
        {"prior", 3}, {"next", 3},  {"last", 3},
    };
    for (const Case &c : cases) {
        // State 1 sets the size that the others must match. If it fails to load, the null check on
        // the first pass ends the test before sizes are compared.
        const QSize normal = rt::loadPicture(QStringLiteral("%1%2.gif").arg(QString::fromLatin1(c.stem)).arg(1)).size();
        for (int state = 1; state <= c.states; ++state) {
            const QString name = QStringLiteral("%1%2.gif").arg(QString::fromLatin1(c.stem)).arg(state);
            SCOPED_TRACE(name.toStdString());
            const QPixmap p = rt::loadPicture(name);
            ASSERT_FALSE(p.isNull());
            EXPECT_EQ(p.size(), normal);   // the states swap in place
        }
    }
}

} // namespace
