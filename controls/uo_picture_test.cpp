// The picture button: the renaming rule and the images it shows as the
// pointer and the left button act on it, with an owner that puts its
// pictures back to the normal image.
#include "controls/uo_picture.h"

#include "runtime/core/strings.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

TEST(PictureStateName, ReplacesTheDigitBeforeTheExtension)
{
    struct Case {
        QString name;
        int state;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("add1.gif"), 3, QStringLiteral("add3.gif")},
        {QStringLiteral("save1.gif"), 4, QStringLiteral("save4.gif")},
        {QStringLiteral("add3.gif"), 1, QStringLiteral("add1.gif")},   // the old digit is not read
        {QStringLiteral("rowheight2.gif"), 2, QStringLiteral("rowheight2.gif")},
        {QStringLiteral("files1.bmp"), 2, QStringLiteral("files2.bmp")},
        // Positions count bytes of the ANSI code page: two per Chinese character.
        {QStringLiteral("添加1.gif"), 2, QStringLiteral("添加2.gif")},
        {QStringLiteral("x.gif"), 2, QStringLiteral("2.gif")},
        // Too short for the rule: kept as it is.
        {QStringLiteral("a.gi"), 2, QStringLiteral("a.gi")},
        {QString(), 2, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString got = uo_picture::stateName(c.name, c.state);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(got.isNull(), c.expected.isNull());
    }
}

// An owner as the lists are: its ue_mousemove puts every enabled picture
// whose character before the first "." is not "1" back to state 1.
class Owner : public rt::UserObject {
public:
    explicit Owner(rt::Object *parent) : rt::UserObject(parent)
    {
        resize(2000, 400);
        on(QStringLiteral("ue_mousemove"), [this] {
            ++resets;
            for (rt::DragObject *c : controls()) {
                auto *pic = qobject_cast<rt::Picture *>(c);
                if (!pic || !pic->isEnabled() || pic->pictureName().isNull())
                    continue;
                const QString name = pic->pictureName();
                const long dot = rt::pos(name, QStringLiteral("."));
                if (dot > 1 && rt::mid(name, dot - 1, 1) != QLatin1String("1"))
                    pic->setPictureName(uo_picture::stateName(name, 1));
            }
        });
    }
    int resets = 0;
};

class Buttons : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_tools"));
        w->resize(3000, 1500);
        owner = new Owner(w);
        owner->setInstanceName(QStringLiteral("uo_list"));
        p_add = button(owner, "p_add", "add1.gif", 10);
        p_save = button(owner, "p_save", "save1.gif", 400);
    }
    void TearDown() override
    {
        rt::closeWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    uo_picture *button(rt::Object *parent, const char *name, const char *picture, int x)
    {
        auto *p = rt::create<uo_picture>(parent, QString::fromLatin1(name));
        p->move(x, 10);
        p->setOriginalSize(false);
        p->resize(247, 88);
        p->setPictureName(QString::fromLatin1(picture));
        return p;
    }
    void show() { ASSERT_EQ(rt::open(w), 1); }

    rt::Window *w = nullptr;
    Owner *owner = nullptr;
    uo_picture *p_add = nullptr;
    uo_picture *p_save = nullptr;
};

TEST_F(Buttons, EachEventShowsItsState)
{
    struct Step {
        const char *event;
        const char *expected;
    };
    const Step steps[] = {
        {"ue_mousemove", "add2.gif"}, {"ue_lbuttondown", "add3.gif"}, {"ue_lbuttonup", "add2.gif"},
        {"clicked", "add3.gif"},      {"ue_mousemove", "add2.gif"},
    };
    for (const Step &s : steps) {
        p_add->triggerEvent(QString::fromLatin1(s.event));
        EXPECT_EQ(p_add->pictureName(), QString::fromLatin1(s.expected)) << s.event;
    }
    owner->triggerEvent(QStringLiteral("ue_mousemove"));   // the pointer on the owner's surface
    EXPECT_EQ(p_add->pictureName(), QStringLiteral("add1.gif"));
}

TEST_F(Buttons, APersonHoversPressesAndLeaves)
{
    show();
    rt::test::mouseMove(p_add, QPoint(50, 40));
    EXPECT_EQ(p_add->pictureName(), QStringLiteral("add2.gif"));
    int actions = 0;
    p_add->on(QStringLiteral("clicked"), [&] {
        // The owner's action runs after the class script.
        EXPECT_EQ(p_add->pictureName(), QStringLiteral("add3.gif"));
        ++actions;
    });
    rt::test::click(p_add);
    EXPECT_EQ(actions, 1);
    rt::test::mouseMove(owner, QPoint(1500, 300));
    EXPECT_EQ(p_add->pictureName(), QStringLiteral("add1.gif"));
}

TEST_F(Buttons, OnlyTheButtonUnderThePointerHovers)
{
    show();
    rt::test::mouseMove(p_add, QPoint(50, 40));
    rt::test::mouseMove(p_save, QPoint(50, 40));
    EXPECT_EQ(p_add->pictureName(), QStringLiteral("add1.gif"));
    EXPECT_EQ(p_save->pictureName(), QStringLiteral("save2.gif"));
}

TEST_F(Buttons, ADisabledButtonKeepsItsImageAndLeavesTheOwnerAlone)
{
    p_save->setEnabled(false);
    p_save->setPictureName(uo_picture::stateName(p_save->pictureName(), 4));
    p_add->triggerEvent(QStringLiteral("ue_mousemove"));   // add shows 2
    for (const char *e : {"ue_mousemove", "ue_lbuttondown", "ue_lbuttonup", "clicked"}) {
        p_save->triggerEvent(QString::fromLatin1(e));
        EXPECT_EQ(p_save->pictureName(), QStringLiteral("save4.gif")) << e;
    }
    // The disabled button did not make the owner reset the others.
    EXPECT_EQ(owner->resets, 1);
    EXPECT_EQ(p_add->pictureName(), QStringLiteral("add2.gif"));
    owner->triggerEvent(QStringLiteral("ue_mousemove"));
    EXPECT_EQ(p_save->pictureName(), QStringLiteral("save4.gif"));
    EXPECT_EQ(p_add->pictureName(), QStringLiteral("add1.gif"));
}

TEST_F(Buttons, AnOwnerWithoutTheEventIsNotReset)
{
    // Buttons placed straight on a window that declares no ue_mousemove.
    uo_picture *p_print = button(w, "p_print", "print1.gif", 10);
    uo_picture *p_first = button(w, "p_first", "first1.gif", 400);
    p_print->triggerEvent(QStringLiteral("ue_mousemove"));
    p_first->triggerEvent(QStringLiteral("ue_mousemove"));
    EXPECT_EQ(p_print->pictureName(), QStringLiteral("print2.gif"));
    EXPECT_EQ(p_first->pictureName(), QStringLiteral("first2.gif"));
}

TEST_F(Buttons, ANullPictureStaysNull)
{
    p_add->setPictureName(QString());
    for (const char *e : {"ue_mousemove", "ue_lbuttondown", "ue_lbuttonup", "clicked"}) {
        p_add->triggerEvent(QString::fromLatin1(e));
        EXPECT_TRUE(p_add->pictureName().isNull()) << e;
    }
}

} // namespace
