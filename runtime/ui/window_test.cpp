// Windows: opening by name, modal answers, Enter and Esc, the system-error
// path of a button, timers on the test clock, user objects and Control[].
#include "runtime/core/error.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/testing/core_hooks.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// A response window in the way the system's dialogs are built: a text field,
// an OK button (default) answering the text, a Cancel button (cancel)
// answering "cancel".
class w_ui_answer : public rt::Window {
public:
    // The open script takes its text from rt::message(), so the caller's parameter has to be there
    // before the window opens. Both buttons end in closeWithReturn, which brings the answer back
    // through the same StringParm.
    explicit w_ui_answer(rt::Object *parent = nullptr) : rt::Window(parent)
    {
        setWindowType(rt::WindowType::Response);
        setTitle(QStringLiteral("修改"));
        resize(1500, 800);
        sle_1 = new rt::SingleLineEdit(this, QStringLiteral("sle_1"));
        sle_1->place(50, 50, 1000, 88);
        sle_1->setTabOrder(10);
        cb_ok = new rt::CommandButton(this, QStringLiteral("cb_ok"));
        cb_ok->place(1100, 50, 300, 100);
        cb_ok->setText(QStringLiteral("确定(&O)"));
        cb_ok->setDefault(true);
        cb_ok->setTabOrder(20);
        cb_cancel = new rt::CommandButton(this, QStringLiteral("cb_cancel"));
        cb_cancel->place(1100, 200, 300, 100);
        cb_cancel->setText(QStringLiteral("取消(&C)"));
        cb_cancel->setCancel(true);
        cb_cancel->setTabOrder(30);
        on(QStringLiteral("open"), [this] { sle_1->setText(rt::message().StringParm); });
        cb_ok->on(QStringLiteral("clicked"), [this] { rt::closeWithReturn(this, sle_1->text()); });
        cb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWithReturn(this, QStringLiteral("cancel")); });
    }
    rt::SingleLineEdit *sle_1;
    rt::CommandButton *cb_ok;
    rt::CommandButton *cb_cancel;
};
RT_REGISTER_CLASS(w_ui_answer, Window);

// A main window with a timer and a resize event.
class w_ui_main : public rt::Window {
public:
    explicit w_ui_main(rt::Object *parent = nullptr) : rt::Window(parent)
    {
        resize(2000, 1200);
        on(QStringLiteral("timer"), [this] { ++ticks; });
    }
    int ticks = 0;
};
RT_REGISTER_CLASS(w_ui_main, Window);

// A user object with nested controls and its own constructor.
class uo_ui_panel : public rt::UserObject {
public:
    // The scripts are attached after the children have been created, so order fills only if the
    // constructor events are sent later than the C++ constructors run. Each script adds its own
    // name, and the list then shows the sequence.
    explicit uo_ui_panel(rt::Object *parent = nullptr) : rt::UserObject(parent)
    {
        st_1 = new rt::StaticText(this, QStringLiteral("st_1"));
        cb_1 = new rt::CommandButton(this, QStringLiteral("cb_1"));
        st_1->on(QStringLiteral("constructor"), [this] { order << QStringLiteral("st_1"); });
        cb_1->on(QStringLiteral("constructor"), [this] { order << QStringLiteral("cb_1"); });
        on(QStringLiteral("constructor"), [this] { order << QStringLiteral("uo"); });
        // Captures nothing and counts in a static, because the object is gone by the time a test
        // reads the result.
        on(QStringLiteral("destructor"), [] { ++destroyed; });
    }
    rt::StaticText *st_1;
    rt::CommandButton *cb_1;
    QStringList order;
    static int destroyed;
};
int uo_ui_panel::destroyed = 0;
RT_REGISTER_CLASS(uo_ui_panel, UserObject);

class Windows : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (rt::Window *w : rt::openWindows())
            rt::closeWindow(w);
        // A closed window is freed by a deferred delete, which otherwise waits until control
        // returns to the event loop. Sending these events by hand frees the windows before the
        // next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rt::message().clear();
        // Handlers capture locals of their test by reference, and those are gone once the test
        // body has returned; an emptied handler cannot reach them.
        rt::setSystemErrorHandler({});
    }
};

TEST_F(Windows, UnknownClassOpensNothingAndRaisesNoError)
{
    bool raised = false;
    rt::setSystemErrorHandler([&] { raised = true; });
    // Starts from a value other than null, so the check below proves that a failed open writes
    // null to the caller's pointer.
    rt::Window *w = reinterpret_cast<rt::Window *>(1);
    EXPECT_EQ(rt::open(w, QStringLiteral("w_no_such_window")), -1);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(rt::open(QStringLiteral("uo_ui_panel")), -1);   // a user object is no window
    EXPECT_FALSE(raised);
    EXPECT_TRUE(rt::test::opens().empty());
}

// The onOpen callback plays the user: it runs while openWithParm is still waiting, after the open
// script has moved 原文 into the edit. Typing replaces that text, the click on OK passes it to
// closeWithReturn, and openWithParm then returns 1 with 新的内容 in StringParm.
TEST_F(Windows, ModalAnswerComesFromCloseWithReturn)
{
    // Registered in upper case though the window is opened in lower case: the match ignores case.
    rt::test::onOpen(QStringLiteral("W_UI_ANSWER"), [](rt::Window *w) {
        auto *d = static_cast<w_ui_answer *>(w);
        EXPECT_TRUE(w->isModal());
        EXPECT_EQ(d->sle_1->text(), QStringLiteral("原文"));
        rt::test::type(d->sle_1, QStringLiteral("新的内容"));
        rt::test::click(d->cb_ok);
    });
    rt::Window *w = nullptr;
    ASSERT_EQ(rt::openWithParm(w, QStringLiteral("w_ui_answer"), QStringLiteral("原文")), 1);
    EXPECT_EQ(w, nullptr);   // the response window is gone once open returns
    EXPECT_EQ(rt::message().StringParm, QStringLiteral("新的内容"));
    ASSERT_EQ(rt::test::opens().size(), 1u);
    const rt::test::OpenRecord &r = rt::test::opens().front();
    EXPECT_EQ(r.className, QStringLiteral("w_ui_answer"));
    EXPECT_EQ(r.title, QStringLiteral("修改"));
    EXPECT_EQ(r.stringParm, QStringLiteral("原文"));
    EXPECT_TRUE(r.modal);
    EXPECT_TRUE(r.handled);
    EXPECT_EQ(r.answer, QStringLiteral("新的内容"));
    EXPECT_TRUE(rt::test::failures().isEmpty());
}

TEST_F(Windows, CloseBoxLeavesNoAnswer)
{
    rt::Object holder;
    // A stale answer and object from an earlier dialog must not survive.
    rt::message().StringParm = QStringLiteral("success");
    rt::message().PowerObjectParm = &holder;
    // The close box gives no answer, so both parms must come out empty, even the holder passed to
    // this very open. The record still knows that object after the message has dropped it.
    rt::test::onOpen(QStringLiteral("w_ui_answer"), [](rt::Window *w) { rt::test::closeBox(w); });
    ASSERT_EQ(rt::openWithParm(QStringLiteral("w_ui_answer"), &holder), 1);
    EXPECT_EQ(rt::message().StringParm, QString());
    EXPECT_TRUE(rt::message().StringParm.isEmpty());
    EXPECT_EQ(rt::message().PowerObjectParm.data(), nullptr);
    EXPECT_EQ(rt::test::opens().front().objectParm.data(), &holder);
}

// The order of the two halves matters: the first leaves an object in PowerObjectParm, which gives
// the plain close in the second something to clear. An object answer also leaves StringParm empty.
TEST_F(Windows, ObjectAnswerAndPlainClose)
{
    rt::Object answer;
    rt::test::onOpen(QStringLiteral("w_ui_answer"), [&](rt::Window *w) { rt::closeWithReturn(w, &answer); });
    rt::open(QStringLiteral("w_ui_answer"));
    EXPECT_EQ(rt::message().PowerObjectParm.data(), &answer);
    EXPECT_EQ(rt::message().StringParm, QString());

    rt::test::onOpen(QStringLiteral("w_ui_answer"), [](rt::Window *w) { rt::closeWindow(w); });
    rt::open(QStringLiteral("w_ui_answer"));
    EXPECT_EQ(rt::message().PowerObjectParm.data(), nullptr);
    EXPECT_EQ(rt::message().StringParm, QString());
}

// No onOpen is registered, so nobody would ever answer this modal window. The hook closes it and
// reports one failure with class name and title, and open still returns 1.
TEST_F(Windows, UnexpectedModalWindowFailsInsteadOfHanging)
{
    QStringList reported;
    auto old = rt::test::setFailureReporter([&](const QString &m) { reported << m; });
    ASSERT_EQ(rt::open(QStringLiteral("w_ui_answer")), 1);
    rt::test::setFailureReporter(old);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains(QStringLiteral("w_ui_answer")));
    EXPECT_TRUE(reported[0].contains(QStringLiteral("修改")));
    EXPECT_EQ(rt::message().StringParm, QString());   // closed as by its close box
    EXPECT_TRUE(rt::openWindows().isEmpty());
}

TEST_F(Windows, HandlerThatLeavesTheWindowOpenIsReported)
{
    QStringList reported;
    auto old = rt::test::setFailureReporter([&](const QString &m) { reported << m; });
    rt::test::onOpen(QStringLiteral("w_ui_answer"), [](rt::Window *) {});
    rt::open(QStringLiteral("w_ui_answer"));
    // Put back before the ASSERT, which leaves the test at once when it fails: this reporter
    // refers to the local list and must not outlive it.
    rt::test::setFailureReporter(old);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains(QStringLiteral("stayed open")));
}

// Enter and Esc, with the focus in the edit, on the other button, or with
// the default button hidden.
TEST_F(Windows, EnterPressesDefaultAndEscPressesCancel)
{
    struct Case {
        const char *name;
        Qt::Key key;
        bool focusOnCancel;
        bool hideDefault;
        const char *answer;
    };
    const Case cases[] = {
        {"Enter in the edit", Qt::Key_Return, false, false, "typed"},
        {"keypad Enter", Qt::Key_Enter, false, false, "typed"},
        {"Esc", Qt::Key_Escape, false, false, "cancel"},
        {"Enter on the focused cancel button", Qt::Key_Return, true, false, "cancel"},
        {"Enter with the default button hidden", Qt::Key_Return, false, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList reported;
        auto old = rt::test::setFailureReporter([&](const QString &m) { reported << m; });
        rt::test::onOpen(QStringLiteral("w_ui_answer"), [&](rt::Window *w) {
            auto *d = static_cast<w_ui_answer *>(w);
            if (c.hideDefault)
                d->cb_ok->hide();
            // Typing puts the focus in the edit, so the focus on Cancel can only be set after it.
            // The text also tells the buttons apart: OK answers "typed", Cancel answers "cancel".
            rt::test::type(d->sle_1, QStringLiteral("typed"));
            if (c.focusOnCancel)
                rt::test::focus(d->cb_cancel);
            rt::test::pressKey(w, c.key);
        });
        rt::open(QStringLiteral("w_ui_answer"));
        rt::test::setFailureReporter(old);
        EXPECT_EQ(rt::message().StringParm, QString::fromUtf8(c.answer));
        // The hidden default button never fires: the window stays open and
        // the test hook reports it.
        EXPECT_EQ(reported.size(), c.hideDefault ? 1 : 0);
    }
}

// A dialog without a cancel button: Esc does what its close box does (no
// answer); a dialog without a close box keeps Esc from closing it too.
TEST_F(Windows, EscWithoutACancelButtonIsTheCloseBox)
{
    for (bool controlMenu : {true, false}) {
        SCOPED_TRACE(controlMenu ? "with a close box" : "without a close box");
        QStringList reported;
        auto old = rt::test::setFailureReporter([&](const QString &m) { reported << m; });
        rt::test::onOpen(QStringLiteral("w_ui_answer"), [&](rt::Window *w) {
            auto *d = static_cast<w_ui_answer *>(w);
            d->cb_cancel->hide();
            d->setControlMenu(controlMenu);
            rt::test::type(d->sle_1, QStringLiteral("typed"));
            rt::test::pressKey(w, Qt::Key_Escape);
        });
        rt::open(QStringLiteral("w_ui_answer"));
        rt::test::setFailureReporter(old);
        // The same in both rounds, since a window closed by Esc and one closed by the hook both
        // leave no answer. The number of reports alone tells which of them closed it.
        EXPECT_EQ(rt::message().StringParm, QString());
        EXPECT_EQ(reported.size(), controlMenu ? 0 : 1);   // left open: the hook reports it
    }
}

TEST_F(Windows, RunTimeErrorInClickedReachesSystemError)
{
    rt::ErrorInfo seen;
    int raised = 0;
    rt::setSystemErrorHandler([&] {
        ++raised;
        seen = rt::error();
    });
    bool after = false;
    rt::test::onOpen(QStringLiteral("w_ui_answer"), [&](rt::Window *w) {
        auto *d = static_cast<w_ui_answer *>(w);
        // Takes the place of the clicked script set in the constructor, so this click does not
        // close the window with the edit's text. The dialog is still open for the Cancel click,
        // whose answer proves that the error did not end it.
        d->cb_ok->override(QStringLiteral("clicked"), [&](rt::Args &) -> QVariant {
            rt::throwDivideByZero();
            after = true;   // never reached: the error ends the script
            return {};
        });
        rt::test::click(d->cb_ok);
        // The program goes on: the window still works.
        rt::test::click(d->cb_cancel);
    });
    rt::open(QStringLiteral("w_ui_answer"));
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(after);
    EXPECT_EQ(seen.Number, rt::ErrDivideByZero);
    EXPECT_EQ(seen.WindowMenu, QStringLiteral("w_ui_answer"));
    EXPECT_EQ(seen.Object, QStringLiteral("cb_ok"));
    EXPECT_EQ(seen.ObjectEvent, QStringLiteral("clicked"));
    EXPECT_EQ(rt::message().StringParm, QStringLiteral("cancel"));
}

// advance counts milliseconds, timer takes seconds. With timer(1), 999 ms give no tick and 1 ms
// more gives the first; another 2500 reach 3500 ms, past 2000 and 3000, so 3 ticks. timer(0.5),
// set at 3500, is due at 4000 and 4500, which makes 5.
TEST_F(Windows, TimerFollowsTheTestClock)
{
    rt::test::setNow(QDateTime(QDate(2024, 9, 1), QTime(8, 0)));
    rt::Window *w = nullptr;
    ASSERT_EQ(rt::open(w, QStringLiteral("w_ui_main")), 1);
    auto *m = static_cast<w_ui_main *>(w);
    m->timer(1);
    rt::test::advance(999);
    EXPECT_EQ(m->ticks, 0);
    rt::test::advance(1);
    EXPECT_EQ(m->ticks, 1);
    rt::test::advance(2500);   // due at 2 s and 3 s
    EXPECT_EQ(m->ticks, 3);
    m->timer(0.5);             // a new interval starts from now
    rt::test::advance(1000);
    EXPECT_EQ(m->ticks, 5);
    m->timer(0);
    rt::test::advance(5000);
    EXPECT_EQ(m->ticks, 5);
    // Started again so that the close has a running timer to stop; straight after timer(0) the
    // last check would prove nothing.
    m->timer(1);
    rt::closeWindow(w);        // a closed window's timer stops
    rt::test::advance(5000);
    EXPECT_EQ(m->ticks, 5);
    rt::test::releaseClock();
}

TEST_F(Windows, MainWindowStaysUntilClosed)
{
    rt::Window *w = nullptr;
    ASSERT_EQ(rt::open(w, QStringLiteral("w_ui_main")), 1);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isOpen());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(rt::activeWindow(), w);
    // The outer size is the one the window set, the frame included.
    EXPECT_EQ(w->width(), 2000);
    EXPECT_EQ(w->height(), 1200);
    // The work space leaves out the frame, whose width depends on the platform; hence a range and
    // not one number.
    EXPECT_GT(w->workSpaceWidth(), 1800);
    EXPECT_LE(w->workSpaceWidth(), 2000);
    QPointer<rt::Window> p(w);
    bool closeRan = false;
    w->on(QStringLiteral("close"), [&] { closeRan = true; });
    EXPECT_EQ(rt::closeWindow(w), 1);
    EXPECT_TRUE(closeRan);
    // The window object still exists here, closed but waiting for its deferred delete, so this
    // second call has a valid pointer.
    EXPECT_EQ(rt::closeWindow(w), -1);   // a second close does nothing
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(p.isNull());
}

TEST_F(Windows, UserObjectOpensWithConstructorsChildrenFirst)
{
    rt::Window *w = nullptr;
    ASSERT_EQ(rt::open(w, QStringLiteral("w_ui_main")), 1);
    rt::UserObject *uo = nullptr;
    EXPECT_EQ(rt::openUserObject(w, uo, QStringLiteral("uo_no_such_object"), 0, 0), -1);
    EXPECT_EQ(uo, nullptr);
    EXPECT_EQ(rt::openUserObject(w, uo, QStringLiteral("w_ui_answer"), 0, 0), -1);   // a window is no user object
    uo_ui_panel *panel = nullptr;
    ASSERT_EQ(rt::openUserObject(w, panel, QStringLiteral("uo_ui_panel"), 400, 8), 1);
    ASSERT_NE(panel, nullptr);
    // Children come in creation order and the panel last, so its constructor script can count on
    // controls whose own scripts have run.
    EXPECT_EQ(panel->order, (QStringList{QStringLiteral("st_1"), QStringLiteral("cb_1"), QStringLiteral("uo")}));
    EXPECT_EQ(panel->x(), 400);
    EXPECT_EQ(panel->parentObject(), w);
    EXPECT_EQ(panel->windowName(), QStringLiteral("w_ui_main"));
    // One, not three: the count takes only the controls directly on the window, and the panel's
    // two children stay with the panel.
    ASSERT_EQ(w->upperBound(), 1);
    EXPECT_EQ(w->controls().first(), panel);
    EXPECT_EQ(w->control(QStringLiteral("CB_1")), panel->cb_1);   // found through the user object
    EXPECT_EQ(panel->controls(), (QList<rt::DragObject *>{panel->st_1, panel->cb_1}));
    QPointer<uo_ui_panel> p(panel);
    uo_ui_panel::destroyed = 0;
    EXPECT_EQ(rt::closeUserObject(w, panel), 1);
    // Already null without sending deferred deletes: unlike a window, a user object is destroyed
    // before the close call returns.
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(uo_ui_panel::destroyed, 1);
    EXPECT_EQ(w->upperBound(), 0);
}

TEST_F(Windows, DestroyingAWindowRunsNoScriptsOfItsControls)
{
    int modified = 0;
    auto *w = new w_ui_answer;
    w->sle_1->on(QStringLiteral("modified"), [&] { ++modified; });
    w->sle_1->on(QStringLiteral("losefocus"), [&] { ++modified; });
    // As a Response window, open would wait for an answer; as Main it returns at once and leaves
    // the test a live window to delete.
    w->setWindowType(rt::WindowType::Main);
    ASSERT_EQ(rt::open(w), 1);
    rt::test::type(w->sle_1, QStringLiteral("pending"));
    // Needed for the test to mean anything: without the focus and the pending text, the delete
    // would give neither script a reason to run.
    ASSERT_TRUE(w->sle_1->widget()->hasFocus());
    delete w;   // the edit loses its focus while it goes
    EXPECT_EQ(modified, 0);
}

TEST_F(Windows, ControlsKeepUnitsAndFollowTheirParentWindow)
{
    rt::test::setLogicalDpi(96);
    w_ui_answer w;
    EXPECT_EQ(w.controls(), (QList<rt::DragObject *>{w.sle_1, w.cb_ok, w.cb_cancel}));
    EXPECT_EQ(w.cb_ok->parentWindow(), &w);
    w.cb_ok->move(1101, 51);
    // The position is kept in units exactly, the widget in pixels.
    EXPECT_EQ(w.cb_ok->x(), 1101);
    // The figures fit 7/32 of a pixel per unit across and 1/4 down. 1101 gives 240.8, so 241; 51
    // gives 12.75, so 13. The right edge at 1401 gives 306.5, just under the half, so 306, and 306
    // - 241 is the width 65.
    EXPECT_EQ(w.cb_ok->widget()->geometry(), QRect(241, 13, 65, 25));
    // One unit is less than a pixel. If x() were worked out from the widget's pixels, the 1101 set
    // above would be lost and single steps could not add up.
    w.cb_ok->setX(w.cb_ok->x() + 1);
    EXPECT_EQ(w.cb_ok->x(), 1102);
    rt::test::setLogicalDpi(0);
}

} // namespace
