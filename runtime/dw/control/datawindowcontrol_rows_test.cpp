// The text typed into a cell belongs to the row it was typed into: every
// change of the rows under it (insert, delete, move, copy, sort, filter,
// reset, another row made current) first takes the text into its item as
// typed, or the grid refuses it with its message, the change does not
// happen and the text stays for correcting. A text is never carried into
// the record that takes its row's number.
#include "runtime/dw/control/datawindowcontrol_test_support.h"

#include "runtime/core/convert.h"
#include "runtime/testing/sys_hooks.h"

using namespace dwctest;

namespace {

QString refusal(const QString &typed) { return QStringLiteral("数据项 '%1' 没有通过有效性检查。").arg(typed); }

QString editorText(const DataWindowControl &dw)
{
    if (auto *line = qobject_cast<QLineEdit *>(dw.editorWidget()))
        return line->text();
    return QStringLiteral("<no editor>");
}

// The codes of the rows in order, each with its score: "001:10 002:20".
QString rowsOf(DataWindowControl &dw)
{
    QStringList out;
    for (long r = 1; r <= dw.rowCount(); ++r) {
        const QVariant s = dw.getItem(r, "score");
        out << dw.getItemString(r, "code").trimmed() + QLatin1Char(':') + (rt::isNull(s) ? QStringLiteral("-") : dw.getItemString(r, "score"));
    }
    return out.join(QLatin1Char(' '));
}

struct Command {
    const char *name;
    std::function<long(DataWindowControl &)> run;
    // The rows after it when the typed 95 was taken into row 002 first.
    const char *after;
};

} // namespace

// Each command of the rows × {a number typed, a text the column refuses}
// in row 002's score, not yet accepted.
TEST(DataWindowRows, EveryChangeOfTheRowsTakesTheTypedTextFirstOrRefusesAndStays)
{
    const Command commands[] = {
        {"InsertRow before it", [](DataWindowControl &dw) { return dw.insertRow(2); }, "001:10 :- 002:95 003:30"},
        {"InsertRow at the end", [](DataWindowControl &dw) { return dw.insertRow(0); }, "001:10 002:95 003:30 :-"},
        {"DeleteRow of it", [](DataWindowControl &dw) { return long(dw.deleteRow(0)); }, "001:10 003:30"},
        {"DeleteRow above it", [](DataWindowControl &dw) { return long(dw.deleteRow(1)); }, "002:95 003:30"},
        {"DeleteRows", [](DataWindowControl &dw) { return long(dw.deleteRows(1, 2)); }, "003:30"},
        {"Sort", [](DataWindowControl &dw) {
             dw.setSort(QStringLiteral("code D"));
             return long(dw.sort());
         }, "003:30 002:95 001:10"},
        {"Filter", [](DataWindowControl &dw) {
             dw.setFilter(QStringLiteral("code <> '001'"));
             return long(dw.filter());
         }, "002:95 003:30"},
        {"RowsMove", [](DataWindowControl &dw) {
             return long(dw.rowsMove(2, 2, rt::DWBuffer::Primary, &dw, 1, rt::DWBuffer::Primary));
         }, "002:95 001:10 003:30"},
        {"RowsDiscard", [](DataWindowControl &dw) { return long(dw.rowsDiscard(1, 1, rt::DWBuffer::Primary)); }, "002:95 003:30"},
        {"SetRow", [](DataWindowControl &dw) { return long(dw.setRow(3)); }, "001:10 002:95 003:30"},
        {"ScrollToRow", [](DataWindowControl &dw) { return long(dw.scrollToRow(1)); }, "001:10 002:95 003:30"},
        {"the Down key", [](DataWindowControl &dw) {
             rt::test::pressKey(dw.control(), Qt::Key_Down);
             return dw.getRow() == 3 ? 1L : -1L;
         }, "001:10 002:95 003:30"},
    };
    struct Typed {
        const char *text;
        bool taken;
    };
    const Typed typed[] = {{"95", true}, {"85。5", false}, {"９５", true}};
    for (const Command &c : commands) {
        for (const Typed &t : typed) {
            SCOPED_TRACE(std::string(c.name) + ", " + t.text);
            rt::test::resetUi();
            Grid g;
            g.rows(3);
            for (long r = 1; r <= 3; ++r)
                g.dw.setItem(r, "score", 10.0 * r);
            const long typedId = g.dw.getRowIdFromRow(2);
            g.click("score", 2);
            rt::test::type(g.dw.control(), QString::fromUtf8(t.text));
            if (!t.taken)
                rt::test::answerMessageBox(1);
            const long rc = c.run(g.dw);
            if (t.taken) {
                EXPECT_GE(rc, 1);
                EXPECT_TRUE(rt::test::messageBoxes().empty());
                EXPECT_EQ(rowsOf(g.dw), QString::fromUtf8(c.after));
                // The row typed into holds the number (wherever it went); no
                // other record took the text.
                const long at = g.dw.getRowFromRowId(typedId);
                if (at > 0) {
                    EXPECT_EQ(g.dw.getItemString(at, "score"), QStringLiteral("95"));
                }
                for (long r = 1; r <= g.dw.rowCount(); ++r) {
                    if (r != at && g.dw.getItemNumber(r, "score") == 95) {
                        ADD_FAILURE() << "row " << r << " took the typed text";
                    }
                }
                if (g.dw.editorWidget() && g.dw.getRow() != at) {
                    EXPECT_NE(editorText(g.dw), QString::fromUtf8(t.text)) << "the text shown over another record";
                }
            } else {
                EXPECT_EQ(rc, -1);
                ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
                EXPECT_EQ(rt::test::messageBoxes()[0].text, refusal(QString::fromUtf8(t.text)));
                EXPECT_EQ(rowsOf(g.dw), QStringLiteral("001:10 002:20 003:30")) << "the rows as they were";
                EXPECT_EQ(g.dw.getRow(), 2);
                EXPECT_EQ(editorText(g.dw), QString::fromUtf8(t.text)) << "the text stays to correct";
            }
        }
    }
}

// Rows copied into another DataWindow carry what their cells show.
TEST(DataWindowRows, RowsCopiedCarryTheTextTyped)
{
    rt::test::resetUi();
    Grid g;
    g.rows(2);
    Grid other;
    g.click("score", 2);
    rt::test::type(g.dw.control(), QStringLiteral("77"));
    ASSERT_EQ(g.dw.rowsCopy(1, 2, rt::DWBuffer::Primary, &other.dw, 1, rt::DWBuffer::Primary), 1);
    EXPECT_EQ(other.dw.getItemString(2, "score"), QStringLiteral("77"));
    EXPECT_EQ(g.dw.getItemString(2, "score"), QStringLiteral("77"));
}

// Reset drops every row, and the text typed into one with them: nothing is
// left that could take it, and nothing is asked.
TEST(DataWindowRows, ResetDropsTheTypedTextWithItsRow)
{
    for (const char *typed : {"95", "85。5"}) {
        SCOPED_TRACE(typed);
        rt::test::resetUi();
        Grid g;
        g.rows(2);
        g.click("score", 2);
        rt::test::type(g.dw.control(), QString::fromUtf8(typed));
        EXPECT_EQ(g.dw.reset(), 1);
        EXPECT_EQ(g.dw.rowCount(), 0);
        EXPECT_TRUE(rt::test::messageBoxes().empty());
        EXPECT_EQ(g.dw.editorWidget(), nullptr);
        g.rows(2);
        EXPECT_EQ(g.dw.acceptText(), 1);
        EXPECT_NE(g.dw.getItemString(2, "score"), QString::fromUtf8(typed));
    }
}

// A script of itemchanged that changes the rows while the text is taken: the
// item of the row typed into takes it, not the row that took its number.
TEST(DataWindowRows, AnItemChangedScriptThatInsertsLeavesTheTextWithItsRow)
{
    rt::test::resetUi();
    Grid g;
    g.rows(3);
    g.dw.on(QStringLiteral("itemchanged"), [&g](rt::Args &) -> QVariant {
        g.dw.insertRow(1);
        return 0;
    });
    g.click("score", 2);
    rt::test::type(g.dw.control(), QStringLiteral("66"));
    ASSERT_EQ(g.dw.acceptText(), 1);
    EXPECT_EQ(g.dw.rowCount(), 4);
    EXPECT_EQ(g.dw.getItemString(3, "code").trimmed(), QStringLiteral("002"));
    EXPECT_EQ(g.dw.getItemString(3, "score"), QStringLiteral("66"));
    EXPECT_NE(g.dw.getItemString(2, "score"), QStringLiteral("66"));
}

// A whole-number column takes a whole number typed and refuses a fraction
// with the grid's message (never 85.5 as 86), by keys and by an input
// method's commit alike.
TEST(DataWindowRows, AWholeNumberColumnRefusesATypedFraction)
{
    struct Case {
        const char *typed;
        const char *stored;   // nullptr: refused
    };
    const Case cases[] = {{"85.5", nullptr}, {"８５．５", nullptr}, {"85。5", nullptr}, {"１２３", "123"}, {"－３", "-3"}, {"86", "86"}};
    QByteArray syntax(rt::dw::testdefs::kGrid);
    syntax.replace("dddw.name=dw_code_list dddw.displaycolumn=name dddw.datacolumn=xh dddw.allowedit=no", "edit.limit=0");
    for (bool byInputMethod : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (byInputMethod ? " by an input method" : " by keys"));
            rt::test::resetUi();
            Grid g(syntax.constData());
            g.rows(1);
            g.dw.setItem(1, "klass", 7);
            g.click("klass", 1);
            auto *line = qobject_cast<QLineEdit *>(g.dw.editorWidget());
            ASSERT_TRUE(line);
            if (byInputMethod) {
                line->selectAll();
                QInputMethodEvent commit;
                commit.setCommitString(QString::fromUtf8(c.typed));
                QApplication::sendEvent(line, &commit);
            } else {
                rt::test::type(g.dw.control(), QString::fromUtf8(c.typed));
            }
            ASSERT_EQ(line->text(), QString::fromUtf8(c.typed));
            if (!c.stored)
                rt::test::answerMessageBox(1);
            const int rc = g.dw.acceptText();
            if (c.stored) {
                EXPECT_EQ(rc, 1);
                EXPECT_EQ(g.dw.getItemString(1, "klass"), QString::fromUtf8(c.stored));
            } else {
                EXPECT_EQ(rc, -1);
                ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
                EXPECT_EQ(rt::test::messageBoxes()[0].text, refusal(QString::fromUtf8(c.typed)));
                EXPECT_EQ(g.dw.getItemString(1, "klass"), QStringLiteral("7"));
            }
        }
    }
}
