// The controls, driven as a person would: edit masks, drop-down lists,
// radio buttons, edits with byte limits, scroll bars, drags and tabs.
#include "runtime/core/convert.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/tab.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <gtest/gtest.h>

namespace {

// A window on the screen that the tests fill with controls.
class Host : public ::testing::Test {
protected:
    // The window is made fresh for each test but not opened, so a test can create controls and
    // bind handlers first and then call show(). Some tests run to the end without opening it. The
    // spare edit at 2000, 1500 lies clear of the spots where the tests place their own controls.
    void SetUp() override
    {
        // The beep count is kept outside the fixture, so beeps from an earlier test would carry
        // over. LimitCountsAnsiBytes expects exactly one beep and does no reset of its own.
        rt::test::resetBeeps();
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_host"));
        w->resize(3000, 2000);
        other = new rt::SingleLineEdit(w, QStringLiteral("sle_other"));
        other->place(2000, 1500, 400, 88);
        other->setTabOrder(99);
    }
    // No event loop runs between tests, so deletions that were put off until later are delivered
    // here by hand. Without that, objects of one test could still be alive while the next one
    // runs.
    void TearDown() override
    {
        rt::closeWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A failed ASSERT leaves only this helper. The test is marked as failed, but its body carries
    // on after show().
    void show() { ASSERT_EQ(rt::open(w), 1); }
    // Records the events of a control by name, in order.
    void record(rt::Object *o, const QStringList &events)
    {
        // Each handler keeps the raw pointer o and the fixture, so both must outlive the events.
        // Handlers add up rather than replace each other: a later on() for the same event runs
        // after the one recorded here, as the scroll bar test shows with "moved".
        for (const QString &e : events)
            o->on(e, [this, o, e](rt::Args &a) {
                // An entry is the control's name, a dot, the event, then each argument after a
                // space: choosing item 4 gives "ddlb_username.selectionchanged 4", and an event
                // without arguments gives just "ddlb_username.modified".
                QString entry = o->instanceName() + QLatin1Char('.') + e;
                for (const QVariant &v : a)
                    entry += QLatin1Char(' ') + v.toString();
                log << entry;
            });
    }
    rt::Window *w = nullptr;
    rt::SingleLineEdit *other = nullptr;
    QStringList log;
};

using EditMasks = Host;

// Two separate reports are checked: the change notification, which comes with each key, and
// "modified", which comes once per edit when the field is left or Return is pressed.
TEST_F(EditMasks, ChangeOnEveryKeystrokeModifiedWhenLeft)
{
    auto *em = new rt::EditMask(w, QStringLiteral("em_spacing"));
    em->place(10, 10, 400, 88);
    em->setMask(QStringLiteral("#####"));
    // Binding links a name of the program's choosing to the control's change notification; the
    // on() below then only has to attach code to that name.
    em->bindEvent(QStringLiteral("ue_enchange"), rt::Notify::Change);
    em->on(QStringLiteral("ue_enchange"), [&] { log << QStringLiteral("change ") + em->text(); });
    em->on(QStringLiteral("modified"), [&] { log << QStringLiteral("modified ") + em->text(); });
    show();
    em->setText(QStringLiteral("40"));   // assigning raises nothing
    EXPECT_TRUE(log.isEmpty());
    // type() starts by replacing what is there, which is why the first entry is "change 5" and not
    // "change 405". Other tests pass false as the third argument to keep the old text and insert
    // at the cursor.
    rt::test::type(em, QStringLiteral("55"));
    EXPECT_EQ(log, (QStringList{QStringLiteral("change 5"), QStringLiteral("change 55")}));
    log.clear();
    // The field is left twice on purpose: the second time nothing was typed in between, so just
    // one "modified" may appear.
    rt::test::leave(em);
    rt::test::leave(em);
    EXPECT_EQ(log, QStringList{QStringLiteral("modified 55")});
    log.clear();
    rt::test::type(em, QStringLiteral("7"));
    // Return goes to the window, not to the edit mask, and must still finish the pending edit in
    // the field.
    rt::test::pressKey(w, Qt::Key_Return);
    EXPECT_EQ(log, (QStringList{QStringLiteral("change 7"), QStringLiteral("modified 7")}));
    log.clear();
    rt::test::leave(em);   // already reported
    EXPECT_TRUE(log.isEmpty());
}

// A number box takes what is typed as it comes (a key the mask has no place
// for is not dropped, leaving another number); the whole text is judged as
// one number of the box, or none. String masks still place each character.
TEST_F(EditMasks, TypingFollowsTheMask)
{
    struct Case {
        const char *mask;
        const char *typed;
        const char *text;
        bool number;    // the whole text one number of the box
        double value;
    };
    // The number of # signs does not limit the digits before the point: 1234 is a number in "###".
    // Decimals are limited: 5.5 fits "###.##", while 5.555 has one too many and 5.5 has no place
    // at all in "###". The date mask supplies its own slashes, turning 20240105 into 2024/01/05,
    // and its text does not count as a number.
    const Case cases[] = {
        {"###", "12a4", "12a4", false, 0},
        {"###", "1234", "1234", true, 1234},
        {"#########", "123456789", "123456789", true, 123456789},
        {"###,###.", "1,234", "1,234", true, 1234},
        {"###", "-5", "-5", true, -5},
        {"###", "5.5", "5.5", false, 0},
        {"###.##", "5.5", "5.5", true, 5.5},
        {"###.##", "5.555", "5.555", false, 0},
        {"####/##/##", "20240105", "2024/01/05", false, 0},
    };
    auto *em = new rt::EditMask(w, QStringLiteral("em_1"));
    em->place(10, 10, 600, 88);
    show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        // One control serves all the cases, so the new mask goes in before the old text is cleared
        // and the next text is typed.
        em->setMask(QString::fromUtf8(c.mask));
        em->setText(QString());
        rt::test::type(em, QString::fromUtf8(c.typed));
        EXPECT_EQ(em->text(), QString::fromUtf8(c.text));
        double v = 0;
        EXPECT_EQ(em->holdsNumber(&v), c.number);
        if (c.number) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    // An empty field with a string mask must read back as empty, not as the mask's bare slashes,
    // or a program could not tell that nothing was entered.
    em->setMask(QStringLiteral("####/##/##"));
    em->setText(QString());
    EXPECT_EQ(em->text(), QString());
}

// Digits typed full-width by an input method are the same number: taken as
// typed (not rewritten), read as that number, and stepped on from it.
TEST_F(EditMasks, FullWidthDigitsAreTheNumberTheyWrite)
{
    struct Case {
        const char *mask;
        const char *typed;
        bool number;
        double value;
    };
    // 。 is no decimal point: the text holding it is no number.
    const Case cases[] = {{"###", "１５０", true, 150}, {"###", "９0", true, 90}, {"###.##", "８５．５", true, 85.5}, {"###.##", "85。", false, 0}};
    auto *em = new rt::EditMask(w, QStringLiteral("em_1"));
    em->place(10, 10, 600, 88);
    // Spinning is turned on for the step at the end of the test; the cases before it do not depend
    // on it.
    em->setSpin(true);
    show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        em->setMask(QString::fromUtf8(c.mask));
        em->setText(QString());
        rt::test::resetBeeps();
        rt::test::type(em, QString::fromUtf8(c.typed));
        // The inner line edit shows the characters as typed, while the control's own text() gives
        // the plain number. That is why the comparison is made on lineEdit() here.
        EXPECT_EQ(em->lineEdit()->text(), QString::fromUtf8(c.typed));
        double v = 0;
        EXPECT_EQ(em->holdsNumber(&v), c.number);
        if (c.number) {
            EXPECT_DOUBLE_EQ(v, c.value);
            // holdsNumber() and value() are two ways to read the box and must agree, also for
            // mixed input such as a full-width 9 followed by a plain 0, which is 90.
            EXPECT_DOUBLE_EQ(em->value(), c.value);
        }
        // No beep is expected even for the text that is no number: it is accepted into the box and
        // merely not read as a value.
        EXPECT_EQ(rt::test::beepCount(), 0);
    }
    em->setMask(QStringLiteral("###"));
    em->setText(QString());
    rt::test::type(em, QStringLiteral("１５０"));
    EXPECT_EQ(em->lineEdit()->text(), QStringLiteral("１５０")) << "shown as typed";
    EXPECT_EQ(em->text(), QStringLiteral("150")) << "read as the number";
    // The step has to start from the number read out of the full-width text: 150 plus 1 gives 151,
    // written in plain digits.
    em->stepBy(1);
    EXPECT_EQ(em->text(), QStringLiteral("151"));
}

// Every kind of number box × what a person types × keys or one input-method
// commit: the box holds the text whole, and reads it as the number typed or
// as no number; never what is left after some keys were refused.
TEST_F(EditMasks, ATypedTextIsTheNumberWholeOrNoneByKeysAndByInputMethod)
{
    struct Case {
        const char *typed;
        bool whole;          // a number of a box of whole numbers
        double value;
    };
    // For the entries marked false the value stays 0 and is not used. The full-width 85.5 is
    // marked false because a box of whole numbers cannot hold it; the box with two decimals is
    // handled separately below.
    const Case cases[] = {
        {"８５．５", false, 0}, {"85。5", false, 0}, {"1000", true, 1000}, {"－３", true, -3}, {"１２３", true, 123},
        {"８５％", false, 0},
    };
    // With two ways of typing and six texts, these five masks give 60 combinations. The mask
    // "###,###." ends in a point but has no places after it, so it counts as a box of whole
    // numbers.
    const char *masks[] = {"###", "#########", "#####", "###,###.", "###.##"};
    auto *em = new rt::EditMask(w, QStringLiteral("em_1"));
    em->place(10, 10, 600, 88);
    show();
    for (const char *mask : masks) {
        for (bool byInputMethod : {false, true}) {
            for (const Case &c : cases) {
                const QString typed = QString::fromUtf8(c.typed);
                SCOPED_TRACE(std::string(mask) + " " + c.typed + (byInputMethod ? " by an input method" : " by keys"));
                em->setMask(QString::fromUtf8(mask));
                // The box starts with 7 so that a refused input shows up: if the typed text were
                // turned away the 7 would remain, and if only some keys were taken a shorter text
                // would be left.
                em->setText(QStringLiteral("7"));
                rt::test::resetBeeps();
                rt::test::typeAs(em, typed, byInputMethod);
                EXPECT_EQ(em->lineEdit()->text(), typed) << "the text whole, never a remainder";
                EXPECT_EQ(rt::test::beepCount(), 0);
                const bool decimals = QByteArray(mask) == "###.##";
                // A whole number is a number in each of these boxes. Of the other texts only the
                // full-width 85.5 becomes one, and only under "###.##"; the one with 。 and the one
                // with a percent sign stay text everywhere.
                const bool number = c.whole || (decimals && typed == QStringLiteral("８５．５"));
                double v = 0;
                EXPECT_EQ(em->holdsNumber(&v), number);
                if (number) {
                    // The table has no value for 85.5, since its entry is marked as not whole, so
                    // the expected value is written out here.
                    EXPECT_DOUBLE_EQ(v, c.whole ? c.value : 85.5);
                }
            }
        }
    }
}

// Steps are counted through the change notification, so a step that leaves the text as it was must
// also raise nothing.
TEST_F(EditMasks, SpinStepsWithinTheRange)
{
    // The range is written "lowest~highest", and an empty string means no range. The last field is
    // the number of steps that really changed the text, which may be fewer than the steps asked
    // for.
    struct Case {
        const char *mask;
        const char *range;
        double increment;
        bool displayOnly;
        const char *start;
        int steps;
        const char *text;
        int changes;
    };
    // From 30 by five steps down of 10 the text goes 20, 10, 0 and the last two steps do nothing,
    // hence three changes. From 450, above the range 0~100, one step down lands on 100 and not on
    // 440, because the result is brought back to the nearest end. Grouped text is read and written
    // with its comma: 1,234 becomes 1,235.
    const Case cases[] = {
        {"#####", "0~100", 10, false, "100", 1, "100", 0},   // already at the top
        {"#####", "0~100", 10, false, "100", -1, "90", 1},
        {"#####", "0~100", 10, false, "30", -5, "0", 3},     // stops at the bottom
        {"###", "", 1, false, "7", 2, "9", 2},
        {"###,###.", "1~1", 1, true, "1", 1, "1", 0},         // one series only
        {"###,###.", "1~3", 1, true, "1", 5, "3", 2},         // display-only still spins
        {"###,###.", "", 1, false, "1,234", 1, "1,235", 1},
        {"#####", "0~100", 10, false, "450", 1, "450", 0},   // beyond the range: away does nothing
        {"#####", "0~100", 10, false, "450", -1, "100", 1},  // and towards it comes back in
    };
    auto *em = new rt::EditMask(w, QStringLiteral("em_1"));
    em->place(10, 10, 600, 88);
    em->setSpin(true);
    int changes = 0;
    em->bindEvent(QStringLiteral("ue_emchanged"), rt::Notify::Change);
    em->on(QStringLiteral("ue_emchanged"), [&] { ++changes; });
    show();
    // The settings of the previous case stay on the control, so each case sets mask, range,
    // increment and display-only anew before the start text. Assigning 450 is not cut to the
    // range; only a step applies it.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " " << c.range << " from " << c.start << " by " << c.steps);
        em->setMask(QString::fromUtf8(c.mask));
        em->setMinMax(QString::fromUtf8(c.range));
        em->setIncrement(c.increment);
        em->setDisplayOnly(c.displayOnly);
        em->setText(QString::fromUtf8(c.start));
        // The count is cleared after the setup, so that it covers nothing but the spin.
        changes = 0;
        rt::test::spin(em, c.steps);
        EXPECT_EQ(em->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(changes, c.changes);
    }
    // Display-only: typing changes nothing.
    em->setDisplayOnly(true);
    // Assigning by program still works in a display-only box; the 9 typed next is what must be
    // ignored.
    em->setText(QStringLiteral("2"));
    rt::test::type(em, QStringLiteral("9"));
    EXPECT_EQ(em->text(), QStringLiteral("2"));
    // A disabled edit mask does not spin.
    em->setDisplayOnly(false);
    em->setEnabled(false);
    // The increment is still 10 from the last case. With the range removed as well, an enabled box
    // would step from 2 to 12, so the unchanged text is owed to the disabling alone.
    em->setMinMax(QString());
    em->stepBy(1);
    EXPECT_EQ(em->text(), QStringLiteral("2"));
}

using DropDowns = Host;

// Text and selection are separate: the box may show a text that is not in its list, and then
// selectedIndex() is 0. Positions count from 1, which leaves 0 free to mean no item. The window is
// not opened here, so this must hold before the control is shown.
TEST_F(DropDowns, TextMayBeSetToANonItem)
{
    for (bool editable : {false, true}) {
        SCOPED_TRACE(editable ? "editable" : "list only");
        auto *d = new rt::DropDownListBox(w, editable ? QStringLiteral("ddlb_edit") : QStringLiteral("ddlb_list"));
        d->setAllowEdit(editable);
        d->addItem(QStringLiteral("HP LaserJet"));
        d->addItem(QStringLiteral("Canon"));
        EXPECT_EQ(d->text(), QString());   // nothing preselected
        d->setText(QStringLiteral("不在列表中"));
        EXPECT_EQ(d->text(), QStringLiteral("不在列表中"));
        EXPECT_EQ(d->selectedIndex(), 0);
        d->addItem(QStringLiteral("Brother"));   // adding keeps the text
        EXPECT_EQ(d->text(), QStringLiteral("不在列表中"));
        // Assigning a text that is in the list shows it as well, also when the person may not type
        // in the box.
        d->setText(QStringLiteral("Canon"));
        EXPECT_EQ(d->text(), QStringLiteral("Canon"));
        // Selecting 0 is a valid call that removes the selection: it returns 0 and empties the
        // text.
        EXPECT_EQ(d->selectItem(0), 0);
        EXPECT_EQ(d->text(), QString());
    }
}

TEST_F(DropDowns, SortedItemsAndChoices)
{
    auto *d = new rt::DropDownListBox(w, QStringLiteral("ddlb_username"));
    d->place(10, 10, 600, 400);
    d->setAllowEdit(true);
    d->setSorted(true);
    record(d, {QStringLiteral("selectionchanged"), QStringLiteral("modified")});
    show();
    // Height 400 units holds the dropped list; the box itself is one line.
    EXPECT_LT(d->widget()->height(), 100 / 2);
    EXPECT_GT(d->comboBox()->maxVisibleItems(), 1);
    // The control keeps reporting the 400 units it was placed with, although its widget, measured
    // in pixels, is just one line high.
    EXPECT_EQ(d->height(), 400);
    // addItem() returns the position the item got after sorting, counted from 1. "Admin" goes
    // before "wang" and gets 1, "li" goes between them and gets 2, and "admin2" gets 2 because the
    // order ignores case and puts it right after "Admin". Positions remembered from earlier calls
    // therefore shift.
    EXPECT_EQ(d->addItem(QStringLiteral("wang")), 1);
    EXPECT_EQ(d->addItem(QStringLiteral("Admin")), 1);
    EXPECT_EQ(d->addItem(QStringLiteral("li")), 2);
    EXPECT_EQ(d->addItem(QStringLiteral("admin2")), 2);
    EXPECT_EQ(d->items(), (QStringList{QStringLiteral("Admin"), QStringLiteral("admin2"), QStringLiteral("li"), QStringLiteral("wang")}));
    EXPECT_EQ(d->totalItems(), 4);
    EXPECT_EQ(d->itemText(3), QStringLiteral("li"));
    // A position past the end gives an empty text rather than an error.
    EXPECT_EQ(d->itemText(9), QString());
    // The search matches the beginning of an item without regard to case. The second argument is
    // the position to search after: "adm" after 1 skips "Admin" and finds "admin2" at 2. No match
    // gives -1, not 0.
    EXPECT_EQ(d->findItem(QStringLiteral("ADM")), 1);
    EXPECT_EQ(d->findItem(QStringLiteral("adm"), 1), 2);
    EXPECT_EQ(d->findItem(QStringLiteral("zz")), -1);
    EXPECT_EQ(d->selectItem(3), 3);   // SelectItem raises no event
    EXPECT_EQ(d->text(), QStringLiteral("li"));
    EXPECT_TRUE(log.isEmpty());
    // A choice made by a person raises both events at once, selectionchanged with the position and
    // then modified. selectItem() above changed the same text silently.
    rt::test::choose(d, 4);
    EXPECT_EQ(log, (QStringList{QStringLiteral("ddlb_username.selectionchanged 4"), QStringLiteral("ddlb_username.modified")}));
    EXPECT_EQ(d->text(), QStringLiteral("wang"));
    log.clear();
    // Typing into the list's edit line is reported only when the control is left, and without
    // selectionchanged. As "zhao" is no item, the selected index falls back to 0.
    rt::test::type(d, QStringLiteral("zhao"));
    EXPECT_TRUE(log.isEmpty());
    rt::test::leave(d);
    EXPECT_EQ(log, QStringList{QStringLiteral("ddlb_username.modified")});
    EXPECT_EQ(d->text(), QStringLiteral("zhao"));
    EXPECT_EQ(d->selectedIndex(), 0);
}

using Buttons = Host;

// Which buttons exclude each other follows from where they stand, not from the order of creation
// or from a parent: the buttons and the group box are all created on the window.
TEST_F(Buttons, RadioButtonsAreExclusivePerGroup)
{
    // rb_1, rb_2 on the window; rb_3, rb_4 framed by a hidden group box.
    auto *rb_1 = new rt::RadioButton(w, QStringLiteral("rb_1"));
    rb_1->place(709, 576, 489, 60);
    auto *rb_2 = new rt::RadioButton(w, QStringLiteral("rb_2"));
    rb_2->place(709, 772, 521, 60);
    auto *rb_3 = new rt::RadioButton(w, QStringLiteral("rb_3"));
    rb_3->place(805 + 300, 576, 402, 60);
    auto *rb_4 = new rt::RadioButton(w, QStringLiteral("rb_4"));
    rb_4->place(805 + 300, 772, 466, 60);
    auto *gb_1 = new rt::GroupBox(w, QStringLiteral("gb_1"));
    // The box covers 1068 to 1694 across and 508 to 880 down. rb_3 and rb_4 lie wholly inside it.
    // rb_1 reaches from 709 to 1198, so it overlaps the box but starts outside it and stays in the
    // window's group with rb_2.
    gb_1->place(768 + 300, 508, 626, 372);
    // Hiding the box takes away its frame but not its grouping, so this must not merge the two
    // groups.
    gb_1->hide();
    rb_1->setChecked(true);
    rb_3->setChecked(true);
    record(rb_4, {QStringLiteral("clicked")});
    show();
    // group() lists the other members and leaves out the button it is asked of.
    EXPECT_EQ(rb_1->group(), QList<rt::RadioButton *>{rb_2});
    EXPECT_EQ(rb_4->group(), QList<rt::RadioButton *>{rb_3});
    rt::test::click(rb_4);
    EXPECT_EQ(log, QStringList{QStringLiteral("rb_4.clicked")});
    EXPECT_TRUE(rb_4->isChecked());
    EXPECT_FALSE(rb_3->isChecked());
    EXPECT_TRUE(rb_1->isChecked());   // the other group is untouched
    rt::test::click(rb_4);            // a checked radio button stays checked
    EXPECT_TRUE(rb_4->isChecked());
    rb_2->setChecked(true);           // by script too
    EXPECT_FALSE(rb_1->isChecked());
    EXPECT_TRUE(rb_4->isChecked());
}

TEST_F(Buttons, ARadioButtonBelongsToTheInnermostBoxHoldingAllOfIt)
{
    // An outer box with an inner box in its upper left; buttons wholly in
    // the inner box, wholly in the outer box only, with the centre in a box
    // but an edge outside it, and outside every box.
    auto *outer = new rt::GroupBox(w, QStringLiteral("gb_outer"));
    outer->place(0, 0, 1000, 1000);
    auto *inner = new rt::GroupBox(w, QStringLiteral("gb_inner"));
    // The inner box spans 100 to 600 across and 100 to 500 down, all within the outer one. A
    // button inside it is inside both boxes, and the smaller one has to win.
    inner->place(100, 100, 500, 400);
    struct Spot {
        const char *name;
        QRect rect;
    } spots[] = {
        {"in_inner_1", {150, 150, 200, 60}},
        {"in_inner_2", {150, 300, 200, 60}},
        {"in_outer", {650, 150, 200, 60}},
        {"across_inner", {400, 200, 300, 60}},   // centre inside the inner box
        {"outside", {1100, 100, 200, 60}},
        {"across_outer", {900, 500, 300, 60}},   // centre inside the outer box
        {"on_inner_edge", {100, 440, 500, 60}},  // exactly the inner box's lower corner
    };
    QHash<QString, rt::RadioButton *> rb;
    for (const Spot &p : spots) {
        auto *r = new rt::RadioButton(w, QString::fromLatin1(p.name));
        r->place(p.rect.x(), p.rect.y(), p.rect.width(), p.rect.height());
        rb.insert(QString::fromLatin1(p.name), r);
    }
    show();
    // The names are sorted so that the comparison does not depend on the order in which group()
    // returns the buttons.
    const auto names = [](const QList<rt::RadioButton *> &group) {
        QStringList out;
        for (const rt::RadioButton *r : group)
            out << r->instanceName();
        out.sort();
        return out.join(QLatin1Char(' '));
    };
    struct Case {
        const char *button;
        const char *group;
    } cases[] = {
        {"in_inner_1", "in_inner_2 on_inner_edge"},
        {"in_outer", "across_inner"},
        {"across_inner", "in_outer"},
        {"outside", "across_outer"},
        {"across_outer", "outside"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(rb.value(QString::fromLatin1(c.button))->group()), QString::fromLatin1(c.group)) << c.button;
    // One button is checked in each of two nested groups, then a second one in the outer group.
    // That last step must clear "in_outer" but leave "in_inner_1" alone, although the outer box
    // surrounds it too.
    rb.value(QStringLiteral("in_outer"))->setChecked(true);
    rb.value(QStringLiteral("in_inner_1"))->setChecked(true);
    rb.value(QStringLiteral("across_inner"))->setChecked(true);
    EXPECT_TRUE(rb.value(QStringLiteral("in_inner_1"))->isChecked());
    EXPECT_FALSE(rb.value(QStringLiteral("in_outer"))->isChecked());
}

// The handlers note the state as they see it while they run, which shows whether the toggle came
// before the event or did not happen at all.
TEST_F(Buttons, TriggeredClickedDoesNotToggle)
{
    auto *cbx = new rt::CheckBox(w, QStringLiteral("cbx_1"));
    cbx->place(10, 10, 400, 60);
    auto *rb = new rt::RadioButton(w, QStringLiteral("rb_1"));
    rb->place(10, 100, 400, 60);
    QList<bool> seen;
    cbx->on(QStringLiteral("clicked"), [&] { seen << cbx->isChecked(); });
    rb->on(QStringLiteral("clicked"), [&] { seen << rb->isChecked(); });
    show();
    // triggerEvent() runs the handler and returns 1, but it does not act as a click, so both
    // buttons are still unchecked inside the handler and afterwards.
    EXPECT_EQ(cbx->triggerEvent(QStringLiteral("clicked")), 1);
    EXPECT_EQ(rb->triggerEvent(QStringLiteral("clicked")), 1);
    EXPECT_EQ(seen, (QList<bool>{false, false}));
    EXPECT_FALSE(cbx->isChecked());
    EXPECT_FALSE(rb->isChecked());
    seen.clear();
    rt::test::click(cbx);   // a person's click toggles before clicked runs
    rt::test::click(cbx);
    rt::test::click(rb);
    EXPECT_EQ(seen, (QList<bool>{true, false, true}));
}

// A simulated click and press() are tried in each state. press() also tells the caller whether it
// clicked, giving false for a disabled or hidden button.
TEST_F(Buttons, DisabledOrHiddenButtonsDoNotClick)
{
    auto *cb = new rt::CommandButton(w, QStringLiteral("cb_1"));
    cb->place(10, 10, 300, 100);
    int clicks = 0;
    cb->on(QStringLiteral("clicked"), [&] { ++clicks; });
    show();
    cb->setEnabled(false);
    rt::test::click(cb);
    EXPECT_FALSE(cb->press());
    cb->setEnabled(true);
    cb->hide();
    rt::test::click(cb);
    EXPECT_FALSE(cb->press());
    EXPECT_EQ(clicks, 0);
    cb->show();
    rt::test::click(cb);
    EXPECT_TRUE(cb->press());
    // Both clicks come from the last part: one from click() and one from press().
    EXPECT_EQ(clicks, 2);
}

TEST_F(Buttons, StaticTextClickThenDoubleClick)
{
    auto *st = new rt::StaticText(w, QStringLiteral("st_user"));
    st->place(10, 10, 400, 60);
    st->setText(QStringLiteral("操作员："));
    record(st, {QStringLiteral("clicked"), QStringLiteral("doubleclicked")});
    show();
    // A double click first counts as one ordinary click, so a clicked handler has already run when
    // doubleclicked arrives.
    rt::test::doubleClick(st);
    EXPECT_EQ(log, (QStringList{QStringLiteral("st_user.clicked"), QStringLiteral("st_user.doubleclicked")}));
}

TEST_F(Buttons, ADisabledStaticTextKeepsItsColour)
{
    auto *plain = new rt::StaticText(w, QStringLiteral("st_1"));
    auto *blue = new rt::StaticText(w, QStringLiteral("st_2"));
    // The colour is set before the control is disabled. The other text keeps its default colour,
    // so both an assigned and an unassigned colour are covered.
    blue->setTextColor(rt::rgb(0, 0, 128));
    for (rt::StaticText *st : {plain, blue}) {
        st->setText(QStringLiteral("系统管理员(&S)："));
        st->setEnabled(false);
        // The palette is read after disabling, and its disabled entry must match the active one;
        // otherwise the text would turn grey.
        const QPalette pal = st->widget()->palette();
        EXPECT_EQ(pal.color(QPalette::Disabled, QPalette::WindowText), pal.color(QPalette::Active, QPalette::WindowText))
            << st->instanceName().toStdString();
    }
    // Comparing the two entries with each other would also pass if both had lost the colour, so
    // the exact blue is checked too.
    EXPECT_EQ(blue->widget()->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(0, 0, 128));
}

using Edits = Host;

TEST_F(Edits, LimitCountsAnsiBytes)
{
    auto *sle = new rt::SingleLineEdit(w, QStringLiteral("sle_password"));
    sle->place(10, 10, 1200, 88);
    sle->setLimit(5);
    int changes = 0;
    sle->on(QStringLiteral("editchanged"), [&] { ++changes; });
    show();
    rt::test::type(sle, QStringLiteral("中文ab"));   // 2 + 2 + 1 bytes, then one too many
    EXPECT_EQ(sle->text(), QStringLiteral("中文a"));
    // The three accepted characters each raise editchanged. The refused b changes nothing, so it
    // raises only the beep.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(rt::test::beepCount(), 1);   // the keystroke refused
    // The limit of 5 bytes restrains input by a person, not an assignment by program. Switching to
    // password mode afterwards must also leave the longer text whole.
    sle->setText(QStringLiteral("a script may assign more"));
    EXPECT_EQ(sle->text(), QStringLiteral("a script may assign more"));
    sle->setPassword(true);
    EXPECT_EQ(sle->text(), QStringLiteral("a script may assign more"));
    EXPECT_EQ(sle->lineEdit()->echoMode(), QLineEdit::Password);
}

// A full edit, and a full editable list, refuse a keystroke or a paste that
// does not fit: a beep, and the text as it was (nothing cut from its end,
// nothing of the paste inserted).
TEST_F(Edits, AFullFieldRefusesAKeystrokeOrAPasteWithABeep)
{
    auto *sle = new rt::SingleLineEdit(w, QStringLiteral("sle_1"));
    sle->place(10, 10, 1200, 88);
    sle->setLimit(6);
    auto *ddlb = new rt::DropDownListBox(w, QStringLiteral("ddlb_1"));
    ddlb->place(10, 200, 1200, 400);
    ddlb->setAllowEdit(true);
    ddlb->setLimit(6);
    ddlb->addItem(QStringLiteral("王五六"));
    show();
    // The control is used for typing, while its inner line edit is where the cursor is set, the
    // paste is made and the visible text is read.
    struct Field {
        rt::DragObject *control;
        QLineEdit *line;
    };
    for (const Field &f : {Field{sle, sle->lineEdit()}, Field{ddlb, ddlb->comboBox()->lineEdit()}}) {
        SCOPED_TRACE(f.control->instanceName().toStdString());
        rt::test::resetBeeps();
        rt::test::type(f.control, QStringLiteral("王五六"));   // 6 bytes: full
        EXPECT_EQ(rt::test::beepCount(), 0);
        // With the cursor in front, a field that cut from the end would take the new character and
        // lose the last one. Comparing the whole text catches that.
        f.line->setCursorPosition(0);
        rt::test::type(f.control, QStringLiteral("新"), false);
        EXPECT_EQ(f.line->text(), QStringLiteral("王五六"));
        EXPECT_EQ(rt::test::beepCount(), 1);
        QGuiApplication::clipboard()->setText(QStringLiteral("新"));
        f.line->paste();
        EXPECT_EQ(f.line->text(), QStringLiteral("王五六"));
        EXPECT_EQ(rt::test::beepCount(), 2);
        // With everything selected the paste would replace the full text, so the old 6 bytes do
        // not count against it. Four characters of 2 bytes still make 8, more than 6, and the
        // selected text has to survive the refusal.
        f.line->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("新新新新"));   // 8 bytes for the whole
        f.line->paste();
        EXPECT_EQ(f.line->text(), QStringLiteral("王五六"));
        EXPECT_EQ(rt::test::beepCount(), 3);
    }
}

// A line break or a tab pasted into a one-line field (an edit, an editable
// list, a masked edit) is refused with a beep, the text kept as it was: a
// line break stored in a name splits every line-based export of it.
TEST_F(Edits, AOneLineFieldRefusesAPastedLineBreakOrTabWithABeep)
{
    auto *sle = new rt::SingleLineEdit(w, QStringLiteral("sle_1"));
    sle->place(10, 10, 1200, 88);
    // The longest paste here makes 12 bytes together with the typed character, well under 30, so
    // the limit cannot be what refuses it.
    sle->setLimit(30);
    auto *ddlb = new rt::DropDownListBox(w, QStringLiteral("ddlb_1"));
    ddlb->place(10, 200, 1200, 400);
    ddlb->setAllowEdit(true);
    auto *em = new rt::EditMask(w, QStringLiteral("em_1"));
    em->place(10, 700, 1200, 88);
    em->setMask(QStringLiteral("#########"));
    show();
    struct Field {
        rt::DragObject *control;
        QLineEdit *line;
        QString typed, first, second;   // typed first; the two lines pasted
    };
    const Field fields[] = {
        {sle, sle->lineEdit(), QStringLiteral("张"), QStringLiteral("王芳"), QStringLiteral("李四")},
        {ddlb, ddlb->comboBox()->lineEdit(), QStringLiteral("张"), QStringLiteral("王芳"), QStringLiteral("李四")},
        {em, em->lineEdit(), QStringLiteral("1"), QStringLiteral("23"), QStringLiteral("45")},
    };
    for (const Field &f : fields) {
        // The empty entry stands for a paste that is nothing but a line break.
        for (const QString &between : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\t"), QString()}) {
            const QString paste = between.isEmpty() ? QStringLiteral("\n") : f.first + between + f.second;
            SCOPED_TRACE(f.control->instanceName().toStdString() + " " + paste.toStdString());
            f.line->clear();
            rt::test::type(f.control, f.typed);
            // The later comparison means something only if the typed text really is in the field,
            // so the test stops here if it is not.
            ASSERT_EQ(f.line->text(), f.typed);
            rt::test::resetBeeps();
            QGuiApplication::clipboard()->setText(paste);
            f.line->paste();
            EXPECT_EQ(f.line->text(), f.typed);
            EXPECT_EQ(rt::test::beepCount(), 1);
        }
        // A paste of one line is taken.
        rt::test::resetBeeps();
        // The same two pieces without a break between them are accepted and added after the typed
        // text. This shows that the break was refused, not the characters.
        QGuiApplication::clipboard()->setText(f.first + f.second);
        f.line->paste();
        EXPECT_EQ(f.line->text(), f.typed + f.first + f.second);
        EXPECT_EQ(rt::test::beepCount(), 0);
    }
}

// A text the program put into a limited field that is already over the
// limit (stored by another client, which counts characters, not bytes):
// what shortens it is taken without a beep, what lengthens it is refused
// with one; once it fits the limit holds as always.
TEST_F(Edits, ATextAlreadyOverTheLimitIsShortenedNeverLengthened)
{
    auto *sle = new rt::SingleLineEdit(w, QStringLiteral("sle_1"));
    sle->place(10, 10, 1200, 88);
    sle->setLimit(6);
    auto *ddlb = new rt::DropDownListBox(w, QStringLiteral("ddlb_1"));
    ddlb->place(10, 200, 1200, 400);
    ddlb->setAllowEdit(true);
    ddlb->setLimit(6);
    show();
    // The sizes run as follows with the limit of 6: 10 bytes at the start, 8 after Backspace,
    // which is still too long but accepted because it is shorter, 6 after Delete, and then a new
    // character would make 8 and is refused.
    const QString over = QStringLiteral("王五六七八");   // 10 bytes
    struct Field {
        rt::DragObject *control;
        QLineEdit *line;
    };
    for (const Field &f : {Field{sle, sle->lineEdit()}, Field{ddlb, ddlb->comboBox()->lineEdit()}}) {
        SCOPED_TRACE(f.control->instanceName().toStdString());
        rt::test::resetBeeps();
        // The field record holds the control as a DragObject, so the text is assigned through the
        // concrete control instead.
        if (f.control == sle)
            sle->setText(over);
        else
            ddlb->setText(over);
        EXPECT_EQ(f.line->text(), over);
        EXPECT_EQ(rt::test::beepCount(), 0) << "the program's text is no refused input";
        // The cursor is put at the end so that Backspace takes the last character; further down it
        // is moved to the front so that Delete takes the first.
        f.line->setFocus();
        f.line->end(false);
        rt::test::type(f.control, QStringLiteral("新"), false);
        EXPECT_EQ(f.line->text(), over);
        EXPECT_EQ(rt::test::beepCount(), 1);
        rt::test::pressKey(f.control, Qt::Key_Backspace);
        EXPECT_EQ(f.line->text(), QStringLiteral("王五六七"));
        EXPECT_EQ(rt::test::beepCount(), 1) << "Backspace shortens: no beep";
        f.line->home(false);
        rt::test::pressKey(f.control, Qt::Key_Delete);
        EXPECT_EQ(f.line->text(), QStringLiteral("五六七"));
        EXPECT_EQ(rt::test::beepCount(), 1);
        rt::test::type(f.control, QStringLiteral("新"), false);   // 8 bytes: over again
        EXPECT_EQ(f.line->text(), QStringLiteral("五六七"));
        EXPECT_EQ(rt::test::beepCount(), 2);
    }
}

// The edit's validator goes with the edit (it was left behind before).
TEST_F(Edits, TheValidatorGoesWithItsEdit)
{
    auto *sle = new rt::SingleLineEdit(w, QStringLiteral("sle_gone"));
    // A QPointer turns null by itself once its object is destroyed, so it can be tested safely
    // after the edit is gone.
    QPointer<const QValidator> validator = sle->lineEdit()->validator();
    // Without this check the final expectation would also pass for an edit that had no validator
    // to begin with.
    ASSERT_TRUE(validator);
    delete sle;
    // This delivers a deletion that was put off until later, so the validator may go either
    // together with the edit or through deleteLater().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(validator);
}

TEST_F(Edits, WithoutAutoHScrollTypingStopsAtTheWidth)
{
    auto *sle = new rt::SingleLineEdit(w, QStringLiteral("sle_top"));
    sle->place(10, 10, 200, 88);
    sle->setAutoHScroll(false);
    show();
    // No limit is set, so the width is the only bound here. How many of the 60 digits fit depends
    // on the font, so the test asks for some but not all of them and then measures the result in
    // pixels.
    rt::test::type(sle, QString(60, QLatin1Char('8')));
    EXPECT_GT(sle->text().size(), 0);
    EXPECT_LT(sle->text().size(), 60);
    const QLineEdit *e = sle->lineEdit();
    EXPECT_LE(e->fontMetrics().horizontalAdvance(sle->text()), e->contentsRect().width());
}

TEST_F(Edits, MultiLineEditLinesAndEnter)
{
    auto *mle = new rt::MultiLineEdit(w, QStringLiteral("mle_1"));
    mle->place(10, 10, 1200, 400);
    mle->setText(QStringLiteral("第一行\r\n第二行"));
    // Lines are separated by \r\n in the text given out as well as in the text assigned, so a
    // stored text survives the round trip.
    EXPECT_EQ(mle->text(), QStringLiteral("第一行\r\n第二行"));
    int defaults = 0;
    auto *cb = new rt::CommandButton(w, QStringLiteral("pb_ok"));
    cb->place(1300, 10, 300, 100);
    cb->setDefault(true);
    cb->on(QStringLiteral("clicked"), [&] { ++defaults; });
    show();
    rt::test::type(mle, QStringLiteral("a"));
    // Plain Return presses the default button and adds nothing to the text: the final "a\r\nb"
    // holds a single break, the one from Ctrl+Return.
    rt::test::pressKey(mle, Qt::Key_Return);                          // the default button
    rt::test::pressKey(mle, Qt::Key_Return, Qt::ControlModifier);     // a line break
    // Passing false keeps the "a" and the break; otherwise typing would replace them.
    rt::test::type(mle, QStringLiteral("b"), false);
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(mle->text(), QStringLiteral("a\r\nb"));
}

using ScrollBars = Host;

TEST_F(ScrollBars, ArrowsRaiseEventsThumbMovesPosition)
{
    auto *vsb = new rt::VScrollBar(w, QStringLiteral("vsb_1"));
    vsb->place(10, 10, 73, 92);
    auto *hsb = new rt::HScrollBar(w, QStringLiteral("hsb_red"));
    hsb->place(200, 10, 800, 60);
    hsb->setMaxPosition(255);
    record(vsb, {QStringLiteral("lineup"), QStringLiteral("linedown"), QStringLiteral("pageup")});
    record(hsb, {QStringLiteral("lineright"), QStringLiteral("pageleft"), QStringLiteral("moved")});
    // This second handler reads the position while the event runs. Its entry, "position 128",
    // shows that the position is already updated when moved is raised.
    hsb->on(QStringLiteral("moved"), [&] { log << QStringLiteral("position %1").arg(hsb->position()); });
    show();
    // A negative count means up or left, a positive one down or right, and true asks for pages
    // instead of lines. The count 2 must raise linedown twice, not once with a larger step.
    rt::test::scroll(vsb, -1);
    rt::test::scroll(vsb, 2);
    rt::test::scroll(vsb, -1, true);
    rt::test::scroll(hsb, 1);
    rt::test::scroll(hsb, -1, true);
    EXPECT_EQ(vsb->position(), 0);   // the arrows do not move it by themselves
    EXPECT_EQ(hsb->position(), 0);
    hsb->userMove(128);
    EXPECT_EQ(log, (QStringList{QStringLiteral("vsb_1.lineup"), QStringLiteral("vsb_1.linedown"), QStringLiteral("vsb_1.linedown"),
                                QStringLiteral("vsb_1.pageup"), QStringLiteral("hsb_red.lineright"), QStringLiteral("hsb_red.pageleft"),
                                QStringLiteral("hsb_red.moved 128"), QStringLiteral("position 128")}));
    // A position beyond the maximum is cut to it, here from 999 to 255.
    hsb->setPosition(999);
    EXPECT_EQ(hsb->position(), 255);
}

using DragDrop = Host;

TEST_F(DragDrop, DroppingRaisesDragdropWithTheSource)
{
    auto *st_1 = new rt::StaticText(w, QStringLiteral("st_1"));
    st_1->place(10, 10, 400, 100);
    // With automatic dragging on, pressing and moving the mouse on this text starts a drag, so
    // clicked must stay silent.
    st_1->setDragAuto(true);
    auto *st_2 = new rt::StaticText(w, QStringLiteral("st_2"));
    st_2->place(10, 400, 400, 100);
    int clicks = 0;
    st_1->on(QStringLiteral("clicked"), [&] { ++clicks; });
    // The source arrives as the first argument, wrapped as a QObject pointer. The cast gives null
    // for an argument that is no draggable control, and "none" would then show up in the log.
    st_2->on(QStringLiteral("dragdrop"), [&](rt::Args &a) {
        auto *source = qobject_cast<rt::DragObject *>(a.value(0).value<QObject *>());
        log << (source ? source->instanceName() : QStringLiteral("none"));
    });
    show();
    rt::test::dragDrop(st_1, st_2, QPoint(40, 40));
    EXPECT_EQ(log, QStringList{QStringLiteral("st_1")});
    EXPECT_EQ(rt::DragObject::draggedObject(), nullptr);
    EXPECT_EQ(clicks, 0);   // a drag is no click
    // Drag(Begin!) by script, then Drag(Cancel!): nothing is dropped.
    st_2->drag(rt::DragMode::Begin);
    // A drag begun by script takes effect at once, even on a control without automatic dragging,
    // and lasts until it is ended, which is why it is cancelled before the test finishes.
    EXPECT_EQ(rt::DragObject::draggedObject(), st_2);
    st_2->drag(rt::DragMode::Cancel);
    EXPECT_EQ(rt::DragObject::draggedObject(), nullptr);
}

using Tabs = Host;

TEST_F(Tabs, SelectingPagesRaisesTheirEvents)
{
    auto *tab = new rt::Tab(w, QStringLiteral("tab_print"));
    tab->place(10, 10, 2000, 1200);
    auto *p1 = new rt::TabPage(tab, QStringLiteral("tabpage_printer"));
    p1->setText(QStringLiteral(" 打印机 "));
    auto *p2 = new rt::TabPage(tab, QStringLiteral("tabpage_page"));
    p2->setText(QStringLiteral(" 页边距 "));
    p2->setPictureName(QStringLiteral("ListBox!"));
    auto *sle_top = new rt::SingleLineEdit(p2, QStringLiteral("sle_top"));
    record(tab, {QStringLiteral("selectionchanged")});
    show();
    // The pages are listed in the order they were created, and that order gives them their
    // numbers, starting at 1.
    EXPECT_EQ(tab->pages(), (QList<rt::TabPage *>{p1, p2}));
    EXPECT_EQ(tab->selectedTab(), 1);
    // The edit is a child of the second page, yet the window finds it by name and is reported as
    // its window, even while the first page is showing.
    EXPECT_EQ(w->control(QStringLiteral("sle_top")), sle_top);
    EXPECT_EQ(sle_top->parentWindow(), w);
    EXPECT_EQ(tab->selectTab(2), 1);
    EXPECT_EQ(tab->selectedTab(), 2);
    // There is no third page: the call gives -1 and leaves the selection as it was.
    EXPECT_EQ(tab->selectTab(3), -1);
    tab->on(QStringLiteral("selectionchanging"), [] { return 1; });   // refuses
    // The handler's 1 blocks the change, but selectTab() still returns 1. The return value only
    // tells that the page exists, so a caller who needs to know whether the page changed must ask
    // selectedTab().
    EXPECT_EQ(tab->selectTab(1), 1);
    EXPECT_EQ(tab->selectedTab(), 2);
    // There is one entry for the whole test: opening the window, the page that does not exist and
    // the refused change raise no selectionchanged. Its arguments are the old page and then the
    // new one.
    EXPECT_EQ(log, QStringList{QStringLiteral("tab_print.selectionchanged 1 2")});
}

} // namespace
