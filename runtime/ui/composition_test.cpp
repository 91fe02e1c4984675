// A composition of an input method still open in a box (a pre-edit shown,
// nothing committed) when a command comes that takes no focus: a picture,
// an access key, a menu item, the close box; and when the focus moves. The
// command's script reads the box with the composition committed, as the
// input method commits it on a change of focus: over the box's text
// selected first, or after it.
#include "runtime/testing/keys.h"
#include "runtime/ui/composition.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/menu.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One kind of editor under test. text casts the control back to the type make created, so the two
// must be changed together.
struct Box {
    const char *kind;
    std::function<rt::DragObject *(rt::Window *)> make;
    std::function<QString(rt::DragObject *)> text;
    bool readsNumber;   // its text is the number read (full-width digits as digits)
};

// What one case works with. The controls are plain pointers made on the window w, so they are to
// be used only while it lives; w is a QPointer and turns null when the window is deleted.
struct Host {
    QPointer<rt::Window> w;
    rt::DragObject *box = nullptr;
    rt::Picture *picture = nullptr;
    rt::CommandButton *button = nullptr;
    rt::SingleLineEdit *other = nullptr;
    rt::MenuItem *menuItem = nullptr;
    QStringList read;   // what each command read from the box
};

// A way to end the composition from outside the box; give performs it on the host of the current
// case.
struct Command {
    const char *name;
    std::function<void(Host &)> give;
};

} // namespace

// Runs each box with each command and each typing, 3 * 5 * 2 = 30 cases, each in a new window so
// that no text or open composition is shared.
TEST(Composition, ACommandThatTakesNoFocusReadsTheBoxWithTheCompositionCommitted)
{
    const Box boxes[] = {
        {"a line", [](rt::Window *w) -> rt::DragObject * { return new rt::SingleLineEdit(w, QStringLiteral("sle_1")); },
         [](rt::DragObject *d) { return static_cast<rt::SingleLineEdit *>(d)->text(); }, false},
        {"a number box", [](rt::Window *w) -> rt::DragObject * {
             auto *em = new rt::EditMask(w, QStringLiteral("em_1"));
             em->setMask(QStringLiteral("#####"));
             return em;
         },
         [](rt::DragObject *d) { return static_cast<rt::EditMask *>(d)->text(); }, true},
        {"several lines", [](rt::Window *w) -> rt::DragObject * { return new rt::MultiLineEdit(w, QStringLiteral("mle_1")); },
         [](rt::DragObject *d) { return static_cast<rt::MultiLineEdit *>(d)->text(); }, false},
    };
    // The first four reach a handler that reads the box. Moving the focus has no such handler;
    // there the read comes from the box's modified event.
    const Command commands[] = {
        {"a picture", [](Host &h) { rt::test::click(h.picture); }},
        {"an access key", [](Host &h) { rt::test::keyClick(h.w, Qt::Key_O, Qt::AltModifier); }},
        {"a menu item", [](Host &h) { rt::test::chooseMenuItem(h.menuItem); }},
        {"the close box", [](Host &h) { rt::test::closeBox(h.w); }},
        {"the focus moved", [](Host &h) { rt::test::focus(h.other); }},
    };
    // committed is the text expected in a text box, number what the number box must give for the
    // same input.
    struct Typing {
        const char *start;
        const char *preedit;
        bool overSelection;
        const char *committed;
        const char *number;
    };
    // Over the selection the pre-edit replaces the whole text: 123 becomes ９５, read as 95 by the
    // number box. Without a selection it is added at the end: 12 and ３ give 12３, read as 123.
    const Typing typings[] = {{"123", "９５", true, "９５", "95"}, {"12", "３", false, "12３", "123"}};
    for (const Box &b : boxes) {
        for (const Command &c : commands) {
            for (const Typing &t : typings) {
                SCOPED_TRACE(std::string(b.kind) + ", " + c.name + ", composing " + t.preedit
                             + (t.overSelection ? " over its text" : " after it"));
                Host h;
                h.w = new rt::Window;
                h.w->setClassName(QStringLiteral("w_host"));
                h.w->resize(3000, 2000);
                h.box = b.make(h.w);
                h.box->place(10, 10, 600, 88);
                h.other = new rt::SingleLineEdit(h.w, QStringLiteral("sle_other"));
                h.other->place(10, 300, 600, 88);
                h.picture = new rt::Picture(h.w, QStringLiteral("p_1"));
                h.picture->place(10, 600, 200, 200);
                h.button = new rt::CommandButton(h.w, QStringLiteral("cb_ok"));
                h.button->setText(QStringLiteral("确定(&O)"));
                h.button->place(10, 900, 400, 100);
                auto *menu = new rt::Menu(h.w);
                auto *file = rt::addItem(menu, QStringLiteral("m_file"), QStringLiteral("文件"));
                h.menuItem = rt::addItem(file, QStringLiteral("m_save"), QStringLiteral("保存"));
                // The one reader shared by the handlers. It takes h and b by reference, and both
                // outlive the window's use in this round.
                const auto reads = [&h, &b] { h.read << b.text(h.box); };
                h.picture->on(QStringLiteral("clicked"), reads);
                h.button->on(QStringLiteral("clicked"), reads);
                h.menuItem->on(QStringLiteral("clicked"), reads);
                // Returning 1 refuses the close: the box is read once more after the command, so
                // the window must still be there.
                h.w->on(QStringLiteral("closequery"), [reads] {
                    reads();
                    return 1;   // stays open
                });
                h.box->on(QStringLiteral("modified"), reads);
                ASSERT_EQ(rt::open(h.w.data()), 1);

                rt::test::type(h.box, QString::fromUtf8(t.start));
                // Puts the cursor after the typed text. findChild looks only below the widget, so
                // a box that is itself a QLineEdit needs the cast; a box with several lines has
                // neither and is handled next.
                if (!t.overSelection)
                    if (auto *line = h.box->widget()->findChild<QLineEdit *>(); line || (line = qobject_cast<QLineEdit *>(h.box->widget())))
                        line->end(false);
                if (!t.overSelection)
                    if (auto *plain = qobject_cast<QPlainTextEdit *>(h.box->widget()))
                        plain->moveCursor(QTextCursor::End);
                rt::test::compose(h.box, QString::fromUtf8(t.preedit), t.overSelection);
                // Without an open composition the checks below would prove nothing about
                // committing one.
                ASSERT_TRUE(rt::composing());
                // A pre-edit is not part of the text yet: the box reads empty when the selection
                // was taken out, else just what was typed before.
                EXPECT_EQ(b.text(h.box), t.overSelection ? QString() : QString::fromUtf8(t.start)) << "the composition began";
                c.give(h);
                EXPECT_FALSE(rt::composing());
                const QString expected = QString::fromUtf8(b.readsNumber ? t.number : t.committed);
                // An ASSERT, because front() on an empty list is not allowed.
                ASSERT_FALSE(h.read.isEmpty()) << "the command came";
                // The first read counts. A handler that ran too early, during the typing or before
                // the commit, would have left a different text at the front.
                EXPECT_EQ(h.read.front(), expected);
                EXPECT_EQ(b.text(h.box), expected);
                rt::closeWindow(h.w);
                // Delivers pending deleteLater() calls now, since the loop does not return to an
                // event loop between rounds.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}

// A composition given up by the program (the box's text set anew) is not
// committed later into the new text.
TEST(Composition, ACompositionDroppedIsNeverCommittedLater)
{
    QPointer<rt::Window> w = new rt::Window;
    w->resize(3000, 2000);
    auto *sle = new rt::SingleLineEdit(w, QStringLiteral("sle_1"));
    sle->place(10, 10, 600, 88);
    ASSERT_EQ(rt::open(w.data()), 1);
    rt::test::type(sle, QStringLiteral("学生1"));
    // Composes over the selected text, so 学生1 is taken out of the box as the composition begins.
    rt::test::compose(sle, QStringLiteral("zhang"), true);
    // Asks about this box only; the calls without an argument below ask about any editor.
    ASSERT_TRUE(rt::composing(sle->widget()));
    rt::dropComposition(sle->widget());
    EXPECT_FALSE(rt::composing());
    // False means that nothing was open and nothing was given back either. dropComposition forgets
    // the composition before it sends the empty pre-edit, so the text taken out is not remembered
    // as given up.
    EXPECT_FALSE(rt::commitComposition());
    // The box stays empty: neither zhang nor 学生1 comes back after a drop.
    EXPECT_EQ(sle->text(), QString());
    rt::closeWindow(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A composition begun over the box's selected text took that text out.
// When it ends with nothing put in its place (the person gives it up with
// an empty pre-edit, or the box refuses what is committed for a command)
// the text comes back, as a refused key leaves the selection; a command
// never reads the box empty for it. A text the program sets in the box
// while a composition is open there ends that composition: the command
// reads the text set, not the old pre-edit added to it.
TEST(Composition, ACompositionThatPutsNothingInGivesBackTheTextItTookOut)
{
    // Like Box above, with a setter for the case where the program changes the text. oneLine marks
    // the boxes that refuse a line break.
    struct Kind {
        const char *name;
        std::function<rt::DragObject *(rt::Window *)> make;
        std::function<QString(rt::DragObject *)> text;
        std::function<void(rt::DragObject *, const QString &)> set;
        bool oneLine;
    };
    // The first entry must stay the line with the limit: the last part of this test takes kinds[0]
    // for a text that is too long.
    const Kind kinds[] = {
        {"a line of 10 bytes",
         [](rt::Window *w) -> rt::DragObject * {
             auto *sle = new rt::SingleLineEdit(w, QStringLiteral("sle_1"));
             // zhang with a line break and san is 9 characters and within the limit, so there the
             // line break alone causes the refusal.
             sle->setLimit(10);
             return sle;
         },
         [](rt::DragObject *d) { return static_cast<rt::SingleLineEdit *>(d)->text(); },
         [](rt::DragObject *d, const QString &t) { static_cast<rt::SingleLineEdit *>(d)->setText(t); }, true},
        {"a number box", [](rt::Window *w) -> rt::DragObject * { return new rt::EditMask(w, QStringLiteral("em_1")); },
         [](rt::DragObject *d) { return static_cast<rt::EditMask *>(d)->text(); },
         [](rt::DragObject *d, const QString &t) { static_cast<rt::EditMask *>(d)->setText(t); }, true},
        {"several lines", [](rt::Window *w) -> rt::DragObject * { return new rt::MultiLineEdit(w, QStringLiteral("mle_1")); },
         [](rt::DragObject *d) { return static_cast<rt::MultiLineEdit *>(d)->text(); },
         [](rt::DragObject *d, const QString &t) { static_cast<rt::MultiLineEdit *>(d)->setText(t); }, false},
    };
    // before acts while the composition is open, then a picture is clicked. read is expected
    // twice: as what the click handler sees and as what the box holds afterwards.
    struct Ending {
        const char *name;
        const char *preedit;
        std::function<void(rt::DragObject *, const Kind &)> before;   // while composing
        const char *read;   // what the command reads
        bool lineOnly;      // refused by a box of one line only
    };
    // Sends a commit and a new pre-edit in one event, as an input method may. With both empty it
    // gives the composition up.
    const auto imEvent = [](rt::DragObject *box, const QString &commit, const QString &preedit) {
        QInputMethodEvent e(preedit, {});
        e.setCommitString(commit);
        QApplication::sendEvent(box->widget(), &e);
    };
    // For the endings in which the command itself has to commit what is open.
    const auto nothing = [](rt::DragObject *, const Kind &) {};
    const Ending endings[] = {
        {"given up (an empty pre-edit)", "zhang", [imEvent](rt::DragObject *b, const Kind &) { imEvent(b, QString(), QString()); },
         "12", false},
        {"given up after a part was committed", "zhang",
         [imEvent](rt::DragObject *b, const Kind &) {
             // 3 goes in while san is still composed. Something now stands in place of 12, so
             // giving up the rest must not bring 12 back.
             imEvent(b, QStringLiteral("3"), QStringLiteral("san"));
             imEvent(b, QString(), QString());
         },
         "3", false},
        {"ended by an empty pre-edit, then committed (as some input methods end)", "zhang",
         [imEvent](rt::DragObject *b, const Kind &) {
             // The empty pre-edit alone looks like giving up, and 12 is remembered. The commit
             // that follows must cancel that, or the click would put 12 back beside the 4.
             imEvent(b, QString(), QString());
             imEvent(b, QStringLiteral("4"), QString());
         },
         "4", false},
        {"given up, then a key typed", "zhang",
         [imEvent](rt::DragObject *b, const Kind &) {
             imEvent(b, QString(), QString());
             // A key press is no input method event, so 12 is still remembered here. It is not
             // given back because the box's text has changed from empty to 7 since. The key goes
             // to the focus widget, which may be a line inside the box.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
         },
         "7", false},
        {"given up, then composed and given up again", "zhang",
         [imEvent](rt::DragObject *b, const Kind &) {
             imEvent(b, QString(), QString());
             // The second composition finds no selected text, as 12 is already out. It takes 12
             // over from the one given up before, so giving up again still returns it.
             rt::test::compose(b, QStringLiteral("li"), false);
             imEvent(b, QString(), QString());
         },
         "12", false},
        {"committed by the command, a line break in it", "zhang\nsan", nothing, "12", true},
        {"committed by the command, fits", "4", nothing, "4", false},
        {"the program sets the text", "zhang", [](rt::DragObject *b, const Kind &k) { k.set(b, QStringLiteral("5")); }, "5",
         false},
    };
    for (const Kind &k : kinds) {
        for (const Ending &end : endings) {
            // A box with several lines accepts the line break, so nothing would be refused there.
            if (end.lineOnly && !k.oneLine)
                continue;
            SCOPED_TRACE(std::string(k.name) + ", " + end.name);
            QPointer<rt::Window> w = new rt::Window;
            w->resize(3000, 2000);
            rt::DragObject *box = k.make(w);
            box->place(10, 10, 600, 88);
            auto *picture = new rt::Picture(w, QStringLiteral("p_1"));
            picture->place(10, 600, 200, 200);
            QStringList read;
            picture->on(QStringLiteral("clicked"), [&read, &k, box] { read << k.text(box); });
            ASSERT_EQ(rt::open(w.data()), 1);
            rt::test::type(box, QStringLiteral("12"));
            rt::test::compose(box, QString::fromUtf8(end.preedit), true);
            // Were 12 still in the box here, the endings that expect 12 would pass without
            // anything being given back.
            ASSERT_EQ(k.text(box), QString()) << "the composition took the selected text out";
            end.before(box, k);
            rt::test::click(picture);
            EXPECT_FALSE(rt::composing());
            // Comparing the whole list also checks that the handler ran exactly once.
            EXPECT_EQ(read, QStringList{QString::fromUtf8(end.read)});
            // The text must stay in the box after the command, not just be there for the handler.
            EXPECT_EQ(k.text(box), QString::fromUtf8(end.read));
            rt::closeWindow(w);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Longer than the line takes.
    QPointer<rt::Window> w = new rt::Window;
    w->resize(3000, 2000);
    // The cast holds because kinds[0] makes a SingleLineEdit, the one with the limit of 10.
    auto *sle = static_cast<rt::SingleLineEdit *>(kinds[0].make(w));
    sle->place(10, 10, 600, 88);
    auto *picture = new rt::Picture(w, QStringLiteral("p_1"));
    picture->place(10, 600, 200, 200);
    QStringList read;
    picture->on(QStringLiteral("clicked"), [&read, sle] { read << sle->text(); });
    ASSERT_EQ(rt::open(w.data()), 1);
    rt::test::type(sle, QStringLiteral("学生二"));
    // 12 letters against a limit of 10: the click commits them, the line refuses, its text is as
    // empty as before, and so 学生二 is put back.
    rt::test::compose(sle, QStringLiteral("zhangsanfeng"), true);
    rt::test::click(picture);
    // The handler already sees the old text, so it was given back before the click's script ran.
    EXPECT_EQ(read, QStringList{QStringLiteral("学生二")});
    rt::closeWindow(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
