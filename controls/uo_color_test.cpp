// The colour chooser: the answer and the kept value on OK and cancel, the
// window the dialog belongs to, and the real dialog: modal to that window,
// opened on the given colour with 16 black custom colours every time.
#include "controls/uo_color.h"

#include "runtime/core/convert.h"
#include "runtime/core/registry.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/color.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/menu.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QColorDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A window with one button, so that a chooser can be opened from a control as well as from the
// window itself.
class w_color_host : public rt::Window {
public:
    explicit w_color_host(rt::Object *parent = nullptr) : rt::Window(parent)
    {
        resize(1500, 800);
        cb_1 = rt::create<rt::CommandButton>(this, QStringLiteral("cb_1"));
        cb_1->place(10, 10, 300, 100);
    }
    rt::CommandButton *cb_1 = nullptr;
};

// Closes the open windows after each test, so a window left by one cannot be the active one in the
// next.
class ColorChooser : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Hooks go back on even if a test ended while they were off.
        rt::test::setActive(true);
        for (rt::Window *w : rt::openWindows())
            rt::closeWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    w_color_host *openHost()
    {
        auto *w = new w_color_host;
        EXPECT_EQ(rt::open(w), 1);
        return w;
    }
};

TEST_F(ColorChooser, OkGivesTheChoiceCancelKeepsTheValue)
{
    // start is the colour passed in, ok and answer are what the simulated user does, want is the
    // argument's value afterwards.
    struct Case {
        long start;
        bool ok;
        long answer;
        long want;
    } cases[] = {
        {16777215, true, 16777215, 16777215},   // confirmed without a change
        {16777215, true, 10841658, 10841658},
        {10841658, false, 255, 10841658},       // a colour picked, then cancelled
        {67108864, true, 0, 0},                 // a system colour to start from
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << (c.ok ? " ok " : " cancel ") << c.answer);
        uo_color lnv_color;
        long colour = c.start;
        rt::test::answerColorChooser({c.ok, c.answer});
        EXPECT_EQ(lnv_color.of_choosecolor(colour), c.ok);
        EXPECT_EQ(colour, c.want);
        ASSERT_FALSE(rt::test::choosers().empty());
        EXPECT_EQ(rt::test::choosers().back().kind, QStringLiteral("color"));
        EXPECT_EQ(rt::test::choosers().back().initial, QString::number(c.start));
    }
}

// Tries a control, a window, a menu item and no opener, with two windows open so that a wrong
// choice shows.
TEST_F(ColorChooser, TheDialogBelongsToTheOpenersWindow)
{
    w_color_host *a = openHost();
    w_color_host *b = openHost();
    rt::Menu menu;
    // A menu item reaches its window through the parent window set on its menu.
    menu.setParentWindow(a);
    rt::MenuItem *item = rt::addItem(&menu, QStringLiteral("m_1"), QStringLiteral("x"));

    EXPECT_EQ(uo_color(a->cb_1).ownerWindow(), a);
    EXPECT_EQ(uo_color(a).ownerWindow(), a);
    EXPECT_EQ(uo_color(item).ownerWindow(), a);
    EXPECT_EQ(uo_color(b->cb_1).ownerWindow(), b);
    EXPECT_EQ(uo_color().ownerWindow(), rt::activeWindow());

    // The chooser it opens belongs to that window.
    long colour = 0;
    rt::test::answerColorChooser({true, 255});
    EXPECT_TRUE(uo_color(b->cb_1).of_choosecolor(colour));
    ASSERT_FALSE(rt::test::choosers().empty());
    EXPECT_EQ(rt::test::choosers().back().owner.data(), b);
    // Window b was opened last, so getting a here shows that the opener decides.
    rt::test::answerColorChooser({true, 255});
    EXPECT_TRUE(uo_color(item).of_choosecolor(colour));
    EXPECT_EQ(rt::test::choosers().back().owner.data(), a);
}

TEST_F(ColorChooser, ByNameItIsANonVisualObject)
{
    // Created without a parent, so the test owns the object. The upper-case name must still find
    // the class, which reports its name in lower case.
    std::unique_ptr<rt::Object> o(rt::createObject(QStringLiteral("UO_COLOR")));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->className(), QStringLiteral("uo_color"));
    EXPECT_EQ(rt::typeOf(o.get()), rt::Kind::NonVisual);
}

// The real dialog, with the test hooks off: `act` runs inside it.
bool runDialog(uo_color &chooser, long &colour, const std::function<void(QColorDialog *)> &act)
{
    rt::test::setActive(false);
    bool seen = false;
    // Queued before the call, since of_choosecolor does not return until the dialog ends; the
    // timer then fires in the dialog's event loop. act has to accept or reject the dialog, or the
    // call would not return.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "no colour dialog came up";
            // Another modal widget would keep the call waiting, so it is closed.
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
            return;
        }
        seen = true;
        act(dlg);
    });
    const bool ok = chooser.of_choosecolor(colour);
    rt::test::setActive(true);
    // Fails the test if act did not run, when none of its checks would have counted.
    EXPECT_TRUE(seen);
    return ok;
}

TEST_F(ColorChooser, TheRealDialogIsModalToItsWindowAndStartsWithBlackCustomColours)
{
    w_color_host *w = openHost();
    w_color_host *other = openHost();
    (void)other;
    // Qt keeps custom colours for the whole application, not per dialog, so this one would show in
    // the next dialog unless the chooser resets it.
    QColorDialog::setCustomColor(3, QColor(10, 20, 30));   // left over from elsewhere

    uo_color lnv_color(w->cb_1);
    long colour = 10841658;
    const bool ok = runDialog(lnv_color, colour, [&](QColorDialog *dlg) {
        EXPECT_EQ(dlg->parentWidget(), w->widget());
        EXPECT_EQ(dlg->windowModality(), Qt::WindowModal);
        // Red is the lowest byte: 58 + 110 * 256 + 165 * 65536 = 10841658.
        EXPECT_EQ(dlg->currentColor(), QColor(58, 110, 165));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(QColorDialog::customColor(i), QColor(0, 0, 0)) << i;
        QColorDialog::setCustomColor(5, QColor(200, 1, 2));   // the user defines one
        dlg->setCurrentColor(QColor(1, 2, 3));
        dlg->accept();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(colour, rt::rgb(1, 2, 3));

    // The next command's chooser starts black again; a cancel keeps the value.
    uo_color lnv_next(w->cb_1);
    colour = 255;
    const bool again = runDialog(lnv_next, colour, [&](QColorDialog *dlg) {
        // Slot 5 was changed in the first dialog and must be black again.
        EXPECT_EQ(QColorDialog::customColor(5), QColor(0, 0, 0));
        EXPECT_EQ(dlg->currentColor(), QColor(255, 0, 0));
        dlg->setCurrentColor(QColor(9, 9, 9));
        dlg->reject();
    });
    EXPECT_FALSE(again);
    EXPECT_EQ(colour, 255);
}

} // namespace
