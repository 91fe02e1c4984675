// What a person types into a grid's cell is what the cell's item takes, or
// the grid refuses it with its message and leaves the text for correcting:
// numbers typed the Chinese way, a script emptying the item while the text is
// no number, and items of a code list that show the same text.
#include "runtime/dw/control/datawindowcontrol_test_support.h"

#include "runtime/core/convert.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/composition.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include <utility>

using namespace dwctest;

namespace {

// The grid with its class column as a plain number edit of `type`.
QByteArray numberGrid(const char *type)
{
    QByteArray s(rt::dw::testdefs::kGrid);
    s.replace("type=long updatewhereclause=yes name=klass", QByteArray("type=") + type + " updatewhereclause=yes name=klass");
    s.replace("dddw.name=dw_code_list dddw.displaycolumn=name dddw.datacolumn=xh dddw.allowedit=no", "edit.limit=0");
    return s;
}

QString refusal(const QString &typed) { return QStringLiteral("数据项 '%1' 没有通过有效性检查。").arg(typed); }

QString editorText(const DataWindowControl &dw)
{
    if (auto *line = qobject_cast<QLineEdit *>(dw.editorWidget()))
        return line->text();
    if (auto *box = qobject_cast<QComboBox *>(dw.editorWidget()))
        return box->currentText();
    return QStringLiteral("<no editor>");
}

struct Ending {
    const char *name;
    std::function<void(Grid &)> end;
};

const Ending kEndings[] = {
    {"Tab", [](Grid &g) { rt::test::pressKey(g.dw.control(), Qt::Key_Tab); }},
    {"Enter", [](Grid &g) { rt::test::pressKey(g.dw.control(), Qt::Key_Return); }},
    {"AcceptText (a save)", [](Grid &g) { g.dw.acceptText(); }},
    {"a click elsewhere", [](Grid &g) { g.click("name", 2); }},
};

} // namespace

// Every number column type × typed text × ending: the number stored, or
// the text refused with the grid's message, the item as it was and the
// text still in the cell.
TEST(DataWindowTyping, ANumberTypedIsStoredOrRefusedAsTyped)
{
    struct Case {
        const char *typed;
        const char *stored;   // nullptr: refused; "" null
        const char *whole;    // stored in a whole-number column (nullptr: refused)
    };
    const Case cases[] = {
        {"85", "85", "85"},       {"85.5", "85.5", nullptr}, {"８５", "85", "85"},      {"８５．５", "85.5", nullptr},
        {"85.0", "85", "85"},
        {"－５", "-5", "-5"},     {"85。5", nullptr, nullptr}, {"20260１", "202601", "202601"},
        {"abc", nullptr, nullptr}, {"", "", ""},
    };
    struct Column {
        const char *type;
        const char *name;
    };
    // A whole-number column refuses a typed fraction: 85.5 is never stored
    // as 86.
    const Column columns[] = {{"decimal(2)", "klass"}, {"long", "klass"}, {"number", "klass"}};
    for (const Column &col : columns) {
        for (const Ending &e : kEndings) {
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(col.type) + ", " + c.typed + ", " + e.name);
                rt::test::resetUi();
                const QByteArray syntax = numberGrid(col.type);
                Grid g(syntax.constData());
                g.rows(2);
                g.dw.setItem(1, "klass", 7);
                const bool whole = QByteArray(col.type) == "long";
                const char *expected = whole ? c.whole : c.stored;
                if (!expected)
                    rt::test::answerMessageBox(1);
                g.click(col.name, 1);
                rt::test::type(g.dw.control(), QString::fromUtf8(c.typed));
                if (!*c.typed)
                    rt::test::pressKey(g.dw.control(), Qt::Key_Delete);   // the text selected by the typing
                e.end(g);
                QString stored = rt::isNull(g.dw.getItem(1, "klass")) ? QString() : g.dw.getItemString(1, "klass");
                if (!expected) {
                    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
                    EXPECT_EQ(rt::test::messageBoxes()[0].text, refusal(QString::fromUtf8(c.typed)));
                    EXPECT_EQ(stored, QStringLiteral("7"));
                    EXPECT_EQ(g.dw.getColumnName(), QStringLiteral("klass"));
                    EXPECT_EQ(editorText(g.dw), QString::fromUtf8(c.typed));
                } else {
                    EXPECT_TRUE(rt::test::messageBoxes().empty());
                    EXPECT_EQ(stored, QString::fromUtf8(expected));
                }
            }
        }
    }
}

// A date typed with an input method's full-width digits and separators is
// that date, in a plain edit and under a date mask; a day that does not
// exist is refused as typed.
TEST(DataWindowTyping, ADateTypedWithFullWidthDigitsIsThatDate)
{
    struct Case {
        const char *mask;    // "" a plain edit
        const char *typed;
        const char *stored;  // nullptr: refused
    };
    const Case cases[] = {
        {"", "１９９０－０１－０２", "1990-01-02"},
        {"", "１９９０／１／２", "1990-01-02"},
        {"", "１９９００１０２", "1990-01-02"},
        {"", "１９９０－０２－３０", nullptr},
        {"####/##/##", "１９９００１０２", "1990-01-02"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.typed);
        rt::test::resetUi();
        const QByteArray syntax = numberGrid("date");
        Grid g(syntax.constData());
        g.rows(2);
        if (*c.mask)
            g.dw.modify(QStringLiteral("klass.editmask.mask='%1'").arg(QString::fromLatin1(c.mask)));
        if (!c.stored)
            rt::test::answerMessageBox(1);
        g.click("klass", 1);
        rt::test::type(g.dw.control(), QString::fromUtf8(c.typed));
        rt::test::pressKey(g.dw.control(), Qt::Key_Tab);
        const QVariant v = g.dw.getItem(1, "klass");
        if (!c.stored) {
            ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
            EXPECT_EQ(rt::test::messageBoxes()[0].text, refusal(QString::fromUtf8(c.typed)));
            EXPECT_TRUE(rt::isNull(v));
        } else {
            EXPECT_TRUE(rt::test::messageBoxes().empty());
            EXPECT_EQ(v.toDate().toString(QStringLiteral("yyyy-MM-dd")), QString::fromLatin1(c.stored));
        }
    }
}

// A script that empties the item while the text is no number (as the
// student list does for its scores) leaves the typed text alone: the text is
// refused at accept with the grid's message, still there to correct, and a
// number typed over it is taken.
TEST(DataWindowTyping, AnItemEmptiedWhileTypingLeavesTheTypedText)
{
    rt::test::resetUi();
    Grid g;
    g.rows(1);
    g.dw.setItem(1, "score", 80);
    g.dw.on(QStringLiteral("editchanged"), [&](rt::Args &a) {
        if (!rt::isNumber(a.value(2).toString()))
            g.dw.setItem(g.dw.getRow(), "score", QVariant());
    });
    g.click("score", 1);
    for (const char *typed : {"85。5", "abc", "-"}) {
        SCOPED_TRACE(typed);
        rt::test::clearMessageBoxes();
        rt::test::type(g.dw.control(), QString::fromUtf8(typed));
        EXPECT_EQ(editorText(g.dw), QString::fromUtf8(typed));
        EXPECT_TRUE(rt::isNull(g.dw.getItem(1, "score")));
        rt::test::answerMessageBox(1);
        EXPECT_EQ(g.dw.acceptText(), -1);
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        EXPECT_EQ(rt::test::messageBoxes()[0].text, refusal(QString::fromUtf8(typed)));
        EXPECT_EQ(editorText(g.dw), QString::fromUtf8(typed));
    }
    rt::test::type(g.dw.control(), QStringLiteral("９０"));
    EXPECT_EQ(g.dw.acceptText(), 1);
    EXPECT_DOUBLE_EQ(g.dw.getItemNumber(1, "score"), 90);
}

// Esc gives up the typing in a cell: the cell shows its item as it was when
// the edit began, and the items of the row its editchanged script changed
// (the score emptied, the class following the text) go back with their
// status; an item something else set meanwhile keeps that value, and a row
// nothing else changed is unchanged again. The typed text only, and after
// the grid refused it once.
TEST(DataWindowTyping, EscPutsBackTheItemsItsTypingChanged)
{
    struct Case {
        const char *name;
        bool refusedFirst;
        std::function<void(Grid &)> meanwhile;   // something else than the typing
        const char *label;                       // then the row's items after Esc
        int klass;
        rt::DWItemStatus rowStatus;
    };
    const Case cases[] = {
        {"typed only", false, [](Grid &) {}, "甲", 7, rt::DWItemStatus::NotModified},
        {"refused first", true, [](Grid &) {}, "甲", 7, rt::DWItemStatus::NotModified},
        {"label set meanwhile", false, [](Grid &g) { g.dw.setItem(1, "label", QStringLiteral("乙")); }, "乙", 7,
         rt::DWItemStatus::DataModified},
        {"class set after the typing", true, [](Grid &g) { g.dw.setItem(1, "klass", 99); }, "甲", 99,
         rt::DWItemStatus::DataModified},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt::test::resetUi();
        Grid g(numberGrid("long").constData());
        g.rows(2);
        g.dw.setItem(1, "score", 80);
        g.dw.setItem(1, "klass", 7);
        g.dw.setItem(1, "label", QStringLiteral("甲"));
        g.dw.setItem(2, "klass", 3);
        g.dw.resetUpdate();
        g.dw.on(QStringLiteral("editchanged"), [&](rt::Args &a) {
            const QString text = a.value(2).toString();
            if (!rt::isNumber(text))
                g.dw.setItem(g.dw.getRow(), "score", QVariant());
            g.dw.setItem(g.dw.getRow(), "klass", int(text.size()));
        });
        g.click("score", 1);
        const QString shown = editorText(g.dw);
        rt::test::type(g.dw.control(), QStringLiteral("85。5"));
        ASSERT_TRUE(rt::isNull(g.dw.getItem(1, "score")));
        ASSERT_EQ(g.dw.getItemNumber(1, "klass"), 4);
        if (c.refusedFirst) {
            rt::test::answerMessageBox(1);
            EXPECT_EQ(g.dw.acceptText(), -1);
        }
        c.meanwhile(g);
        rt::test::clearMessageBoxes();
        rt::test::pressKey(g.dw.control(), Qt::Key_Escape);
        EXPECT_TRUE(rt::test::messageBoxes().empty());
        EXPECT_EQ(editorText(g.dw), shown);
        EXPECT_EQ(g.dw.getItemNumber(1, "score"), 80);
        EXPECT_EQ(g.dw.getItemNumber(1, "klass"), c.klass);
        EXPECT_EQ(g.dw.getItemString(1, "label"), QString::fromUtf8(c.label));
        EXPECT_EQ(g.dw.getItemNumber(2, "klass"), 3);
        EXPECT_EQ(g.dw.getItemStatus(1, "score"), rt::DWItemStatus::NotModified);
        EXPECT_EQ(g.dw.getItemStatus(1, 0), c.rowStatus);
        // Nothing typed is left to take: leaving the cell keeps the row so.
        EXPECT_EQ(g.dw.acceptText(), 1);
        EXPECT_EQ(g.dw.getItemNumber(1, "score"), 80);
    }
}

// A code list whose items show 甲 (1), 乙 (2), 甲 (3): the item picked
// stores its own code, a cell holding 3 opens on the third item, and a text
// typed with no item picked is the first item of that text.
TEST(DataWindowTyping, ThePickedOfTwoItemsOfOneTextStoresItsOwnCode)
{
    struct Case {
        int picked;            // -1: none, the text typed
        const char *typed;     // typed after the pick, nullptr nothing
        int stored;
    };
    const Case cases[] = {{2, nullptr, 3}, {0, nullptr, 1}, {1, nullptr, 2}, {-1, "甲", 1}, {2, "乙", 2}};
    for (const Ending &e : kEndings) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(e.name) + ", pick " + std::to_string(c.picked) + (c.typed ? std::string(", type ") + c.typed : ""));
            rt::test::resetUi();
            Grid g;
            g.rows(2);
            EXPECT_EQ(g.dw.modify(QStringLiteral("sex.values=\"甲\t1/乙\t2/甲\t3/\" sex.ddlb.allowedit=yes")), QString());
            g.dw.setItem(1, "sex", 2);
            g.click("sex", 1);
            auto *box = qobject_cast<QComboBox *>(g.dw.editorWidget());
            ASSERT_NE(box, nullptr);
            if (c.picked >= 0)
                rt::test::pickRow(box, c.picked);
            if (c.typed)
                rt::test::type(g.dw.control(), QString::fromUtf8(c.typed));
            e.end(g);
            EXPECT_TRUE(rt::test::messageBoxes().empty());
            EXPECT_EQ(g.dw.getItemNumber(1, "sex"), c.stored);
        }
    }
    // Back in a cell that holds 3, the third item is the current one, and
    // leaving it unchanged keeps 3.
    rt::test::resetUi();
    Grid g;
    g.rows(2);
    g.dw.modify(QStringLiteral("sex.values=\"甲\t1/乙\t2/甲\t3/\""));
    g.dw.setItem(1, "sex", 3);
    g.click("sex", 1);
    auto *box = qobject_cast<QComboBox *>(g.dw.editorWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentIndex(), 2);
    rt::test::pickRow(box, 2);
    EXPECT_EQ(g.dw.acceptText(), 1);
    EXPECT_EQ(g.dw.getItemNumber(1, "sex"), 3);
}

// A name over its byte limit stored by another client: Backspace shortens
// it without a beep, a character typed is refused with one, and what the
// cell shows is what the item takes.
TEST(DataWindowTyping, ATextAlreadyOverTheLimitIsShortenedNeverLengthened)
{
    rt::test::resetUi();
    Grid g;
    g.rows(1);
    const QString over = QStringLiteral("王五六七八");   // 10 bytes, the limit is 6
    g.dw.setItem(1, "name", over);
    ASSERT_EQ(g.dw.getItemString(1, "name"), over);
    g.click("name", 1);
    auto *line = qobject_cast<QLineEdit *>(g.dw.editorWidget());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), over);
    // Keys straight to the cell's editor, the caret at the end.
    auto key = [&](Qt::Key k, const QString &text = QString()) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(line, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(line, &release);
    };
    key(Qt::Key_End);
    rt::test::resetBeeps();
    key(Qt::Key_unknown, QStringLiteral("新"));
    EXPECT_EQ(line->text(), over);
    EXPECT_EQ(rt::test::beepCount(), 1);
    key(Qt::Key_Backspace);
    EXPECT_EQ(line->text(), QStringLiteral("王五六七"));
    EXPECT_EQ(rt::test::beepCount(), 1);
    key(Qt::Key_Backspace);
    EXPECT_EQ(line->text(), QStringLiteral("王五六"));
    key(Qt::Key_unknown, QStringLiteral("新"));
    EXPECT_EQ(line->text(), QStringLiteral("王五六"));
    EXPECT_EQ(rt::test::beepCount(), 2);
    EXPECT_EQ(g.dw.acceptText(), 1);
    EXPECT_EQ(g.dw.getItemString(1, "name"), QStringLiteral("王五六"));
}

// Lines pasted into a cell (姓名 from a list of names): the cell is one
// line, the paste is refused with a beep and the text stays as it was; a
// tab-separated export of the row would split at the line break.
TEST(DataWindowTyping, APastedLineBreakOrTabIsRefusedWithABeep)
{
    rt::test::resetUi();
    Grid g;
    g.rows(1);
    g.dw.setItem(1, "name", QStringLiteral("张"));
    g.click("name", 1);
    auto *line = qobject_cast<QLineEdit *>(g.dw.editorWidget());
    ASSERT_NE(line, nullptr);
    for (const QString &paste : {QStringLiteral("王芳\n李四"), QStringLiteral("王芳\r\n李四"), QStringLiteral("王\t李")}) {
        SCOPED_TRACE(paste.toStdString());
        rt::test::resetBeeps();
        line->end(false);
        QGuiApplication::clipboard()->setText(paste);
        line->paste();
        EXPECT_EQ(line->text(), QStringLiteral("张"));
        EXPECT_EQ(rt::test::beepCount(), 1);
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("王芳"));
    line->end(false);
    line->paste();
    EXPECT_EQ(g.dw.acceptText(), 1);
    EXPECT_EQ(g.dw.getItemString(1, "name"), QStringLiteral("张王芳"));
}

// A refused text is said once for what one action of the person sets off
// (the command's own AcceptText, then the change of rows it makes); the
// person's next key is another action and is told again. The text stays,
// the rows as they were.
TEST(DataWindowTyping, ARefusedTextIsSaidOncePerAction)
{
    rt::test::resetUi();
    const QByteArray syntax = numberGrid("long");
    Grid g(syntax.constData());
    g.rows(2);
    g.dw.setItem(1, "klass", 7);
    g.click("klass", 1);
    rt::test::type(g.dw.control(), QStringLiteral("85。5"));
    rt::test::answerMessageBox(1);
    rt::test::answerMessageBox(1);
    EXPECT_EQ(g.dw.acceptText(), -1);
    EXPECT_EQ(g.dw.insertRow(0), -1);
    EXPECT_EQ(g.dw.deleteRow(1), -1);
    EXPECT_EQ(g.dw.acceptText(), -1);
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u) << "one action, one message";
    rt::test::pressKey(g.dw.control(), Qt::Key_Down);
    EXPECT_EQ(g.dw.acceptText(), -1);
    ASSERT_EQ(rt::test::messageBoxes().size(), 2u) << "the next key is told again, once";
    EXPECT_EQ(rt::test::messageBoxes()[1].text, refusal(QStringLiteral("85。5")));
    EXPECT_EQ(g.dw.rowCount(), 2);
    EXPECT_EQ(g.dw.getRow(), 1);
    EXPECT_EQ(g.dw.getItemString(1, "klass"), QStringLiteral("7"));
    EXPECT_EQ(editorText(g.dw), QStringLiteral("85。5"));
}

// A composition of an input method still open in a cell (a pre-edit shown,
// nothing committed), over the cell's text selected first or after it, in
// a plain edit, a number edit and an editable list: whatever takes the
// cell's text commits it first, as the input method commits it on a change
// of focus; the item takes the committed text or the grid refuses it with
// the text left in the cell, never an empty item in its place.
TEST(DataWindowTyping, AnOpenCompositionIsCommittedBeforeTheCellIsTaken)
{
    struct Case {
        const char *column;
        const char *preedit;
        bool overSelection;
        const char *stored;   // nullptr: refused
    };
    const Case cases[] = {
        {"name", "zhang", true, "zhang"}, {"name", "a", false, "学生1a"}, {"score", "９５", true, "95"},
        {"score", "８５。５", true, nullptr}, {"sex", "女", true, "0"},
    };
    for (const Ending &e : kEndings) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(e.name) + ", " + c.column + " composing " + c.preedit
                         + (c.overSelection ? " over its text" : " after it"));
            rt::test::resetUi();
            Grid g;
            g.rows(2);
            g.dw.setItem(1, "score", 70);
            EXPECT_EQ(g.dw.modify(QStringLiteral("sex.ddlb.allowedit=yes")), QString());
            g.click(c.column, 1);
            QWidget *editor = g.dw.editorWidget();
            ASSERT_TRUE(editor && editor->isVisible());
            if (auto *line = qobject_cast<QLineEdit *>(editor); line && !c.overSelection)
                line->end(false);
            const QString before = editorText(g.dw);
            rt::test::compose(g.dw.control(), QString::fromUtf8(c.preedit), c.overSelection);
            ASSERT_TRUE(rt::composing(editor));
            const QString committed = (c.overSelection ? QString() : before) + QString::fromUtf8(c.preedit);
            if (!c.stored)
                rt::test::answerMessageBox(1);
            e.end(g);
            EXPECT_FALSE(rt::composing());
            const QString item = g.dw.getItemString(1, c.column);
            if (c.stored) {
                EXPECT_TRUE(rt::test::messageBoxes().empty());
                EXPECT_EQ(item, QString::fromUtf8(c.stored));
            } else {
                ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
                EXPECT_EQ(rt::test::messageBoxes()[0].text, refusal(committed));
                EXPECT_EQ(item, QStringLiteral("70"));
                EXPECT_EQ(editorText(g.dw), committed) << "the text stays to correct";
            }
        }
    }
}

// A composition in a cell the program takes away (Esc, the rows read
// again) leaves with that cell, and one in a cell the program moves from
// ends in its own record, committed: it never reaches another cell, and
// nothing commits it later.
TEST(DataWindowTyping, ACompositionEndsWithItsOwnCellNeverInAnother)
{
    struct Taking {
        const char *name;
        std::function<void(Grid &)> take;
        const char *first;   // row 1's name afterwards
    };
    const Taking takings[] = {
        {"Esc", [](Grid &g) { rt::test::pressKey(g.dw.control(), Qt::Key_Escape); }, "学生1"},
        {"the rows reset", [](Grid &g) {
             g.dw.reset();
             g.rows(2);
         }, "学生1"},
        {"the program moves to row 2", [](Grid &g) { g.dw.setRow(2); }, "zhang"},
    };
    for (const Taking &t : takings) {
        SCOPED_TRACE(t.name);
        rt::test::resetUi();
        Grid g;
        g.rows(2);
        g.click("name", 1);
        rt::test::compose(g.dw.control(), QStringLiteral("zhang"), true);
        ASSERT_TRUE(rt::composing());
        t.take(g);
        EXPECT_EQ(g.dw.acceptText(), 1);
        EXPECT_FALSE(rt::composing());
        EXPECT_EQ(g.dw.acceptText(), 1);
        EXPECT_TRUE(rt::test::messageBoxes().empty());
        EXPECT_EQ(g.dw.getItemString(1, "name"), QString::fromUtf8(t.first));
        EXPECT_EQ(g.dw.getItemString(2, "name"), QStringLiteral("学生2"));
    }
}
