// The DataWindow control: what it paints (positions and colours of
// objects) and editing through a person's clicks and keys with the events
// in the runtime's order.
#include "runtime/dw/control/datawindowcontrol_test_support.h"

using namespace dwctest;

// ---- painting ----------------------------------------------------------------

TEST(DataWindowView, HeaderTextsSitOverTheirColumns)
{
    Grid g;
    g.add("001", "张三", 1, 90.5);
    // One picture serves all the columns; the rectangles of g.rect are used directly as pixel
    // positions in it.
    const QImage img = g.dw.renderView();
    const QColor face = rt::resolveColor(79741120);
    for (const char *col : {"code", "name", "sex", "label", "score", "klass"}) {
        SCOPED_TRACE(col);
        const QByteArray headName = QByteArray(col) + "_t";
        // A caption is named after its column with "_t" added, and row 0 asks for the header
        // object's rectangle.
        const QRect head = g.rect(headName.constData(), 0), cell = g.rect(col, 1);
        ASSERT_FALSE(head.isEmpty());
        ASSERT_FALSE(cell.isEmpty());
        EXPECT_EQ(head.left(), cell.left());
        EXPECT_EQ(head.width(), cell.width());
        EXPECT_LT(head.bottom(), cell.top());
        // The header's opaque button face, with its caption's ink inside.
        EXPECT_EQ(QColor(img.pixel(head.left() + 2, head.top() + 2)), face);
        EXPECT_GT(inkIn(img, head), 0);
    }
    // The first row's values are drawn in their cells; the empty class shows nothing.
    EXPECT_GT(inkIn(img, g.rect("code", 1)), 0);
    // Ink is what tells a drawn value from an empty cell: the score of 90.5 must leave some, the
    // class that add() was given no value for must leave none.
    EXPECT_GT(inkIn(img, g.rect("score", 1)), 0);
    EXPECT_EQ(inkIn(img, g.rect("klass", 1)), 0);
    // Header cells follow one another from the left without overlapping.
    EXPECT_LT(g.rect("code_t", 0).right(), g.rect("name_t", 0).left());
}

TEST(DataWindowView, ASelectedRowIsHighlighted)
{
    Grid g;
    g.rows(3);
    const QRgb highlight = rt::dw::render::selectionBackground().rgb();
    // Takes a strip 3 px wide that ends one pixel inside the cell's right edge: for a cell at 100
    // with a width of 50 it covers 146 to 148. No letter reaches it, so its colour is the row's
    // background alone.
    auto blankOfRow = [&](long row) {
        const QRect r = g.rect("label", row);
        return QRect(r.left() + r.width() - 4, r.top(), 3, r.height());   // right of the short text
    };
    g.dw.selectRow(2, true);
    QImage img = g.dw.renderView();
    // The whole strip must have the highlight colour, not just some of its pixels, and the
    // neighbouring rows none of it.
    EXPECT_EQ(pixelsOf(img, blankOfRow(2), highlight), blankOfRow(2).width() * blankOfRow(2).height());
    EXPECT_EQ(pixelsOf(img, blankOfRow(1), highlight), 0);
    EXPECT_EQ(pixelsOf(img, blankOfRow(3), highlight), 0);
    // Row 0 stands for all rows, both for selecting and, below, for clearing the selection.
    g.dw.selectRow(0, true);
    img = g.dw.renderView();
    EXPECT_GT(pixelsOf(img, blankOfRow(1), highlight), 0);
    g.dw.selectRow(0, false);
    img = g.dw.renderView();
    EXPECT_EQ(pixelsOf(img, blankOfRow(2), highlight), 0);
}

TEST(DataWindowView, ACodeTableShowsItsDisplayValues)
{
    // The sex cell (a number behind a code table) must look exactly like the
    // label cell of the same size holding the text it should show.
    struct Case {
        int sex;
        const char *shown;
    } cases[] = {{1, "男"}, {0, "女"}, {2, "2"}};
    Grid g;
    for (const Case &c : cases)
        g.add("x", "y", c.sex);
    const QImage img = g.dw.renderView();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].shown);
        const long row = i + 1;
        EXPECT_EQ(g.dw.getItemString(row, "label"), QString::fromUtf8(cases[i].shown));
        const QRect sex = g.rect("sex", row), label = g.rect("label", row);
        // Pictures of different sizes could never be equal, so a layout difference stops the test
        // here instead of looking like a wrong text.
        ASSERT_EQ(sex.size(), label.size());
        // Two blank cells would also be equal, so the cell must show something before the pictures
        // are compared.
        EXPECT_GT(inkIn(img, sex), 0);
        EXPECT_EQ(img.copy(sex), img.copy(label));
    }
}

// The child DataWindow maps xh, the number stored in klass, to the name shown. The test fills the
// child itself, then compares each class cell pixel by pixel with a code cell holding the text it
// should show. A number without a child row, such as 7, is shown as it is.
TEST(DataWindowView, ADropDownDataWindowShowsItsDisplayColumn)
{
    Grid g;
    // Filled in by getChild; the test uses the child but never deletes it.
    rt::DWBase *child = nullptr;
    ASSERT_EQ(g.dw.getChild(QStringLiteral("klass"), child), 1);
    ASSERT_NE(child, nullptr);
    for (auto [xh, name] : {std::pair{1, "一班"}, std::pair{2, "二班"}}) {
        // Inserting at 0 appends, and the number returned is the row to fill, so xh 2 ends up in
        // child row 2.
        const long r = child->insertRow(0);
        child->setItem(r, "xh", xh);
        child->setItem(r, "name", QString::fromUtf8(name));
    }
    struct Case {
        int klass;
        const char *shown;
    } cases[] = {{2, "二班"}, {1, "一班"}, {7, "7"}};
    for (const Case &c : cases) {
        const long r = g.add(QString::fromUtf8(c.shown), "y", 1);
        g.dw.setItem(r, "klass", c.klass);
    }
    // The code cell has the class cell's size and holds the expected text.
    QImage img = g.dw.renderView();
    for (long row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(g.rect("klass", row).size(), g.rect("code", row).size());
        EXPECT_EQ(img.copy(g.rect("klass", row)), img.copy(g.rect("code", row)));
    }
    // A change of the child shows at the next paint.
    child->setItem(2, "name", QStringLiteral("二班甲"));
    // Row 1 holds class 2, whose name was just changed in the child, so its code cell gets the
    // same new text for the comparison. Nothing is called to refresh the grid before it is drawn.
    g.dw.setItem(1, "code", QStringLiteral("二班甲"));
    img = g.dw.renderView();
    EXPECT_EQ(img.copy(g.rect("klass", 1)), img.copy(g.rect("code", 1)));
}

TEST(DataWindowView, RowDependentColourAndZoom)
{
    Grid g;
    g.add("1", "张三", 1);
    g.add("2", "李四", 0);
    QImage img = g.dw.renderView();
    // The name turns red where sex is 0: row 1 has sex 1 and must have ink but no red, row 2 has
    // sex 0.
    EXPECT_EQ(redIn(img, g.rect("name", 1)), 0);
    EXPECT_GT(inkIn(img, g.rect("name", 1)), 0);
    EXPECT_GT(redIn(img, g.rect("name", 2)), 0) << "color is \"0\" TAB \"IF(sex = 0, 255, 0)\"";
    // Changing another column of the row must change the name's colour at the next drawing, since
    // the expression is worked out from the row's current data.
    g.dw.setItem(2, "sex", 1);
    img = g.dw.renderView();
    EXPECT_EQ(redIn(img, g.rect("name", 2)), 0);

    // Rectangles are whole pixels, so doubling may be off by rounding: a width of 50 px may become
    // 99 to 101. Positions get 2 px.
    const QRect before = g.rect("name_t", 0), cellBefore = g.rect("name", 1);
    EXPECT_EQ(g.dw.modify(QStringLiteral("DataWindow.Zoom=200")), QString());
    const QRect after = g.rect("name_t", 0), cellAfter = g.rect("name", 1);
    EXPECT_NEAR(after.height(), 2 * before.height(), 1);
    EXPECT_NEAR(after.width(), 2 * before.width(), 1);
    EXPECT_NEAR(after.left(), 2 * before.left(), 2);
    EXPECT_NEAR(cellAfter.top(), 2 * cellBefore.top(), 2);
}

// ---- editing -----------------------------------------------------------------------

TEST(DataWindowView, AnEditFiresTheEventsInOrderAndChangesTheItem)
{
    Grid g;
    g.rows(2);
    QStringList log;
    record(g.dw, log, {"clicked", "rowfocuschanged", "itemfocuschanged", "editchanged", "itemchanged", "itemerror"});
    g.click("name", 2);
    ASSERT_NE(g.dw.editorWidget(), nullptr);
    rt::test::type(g.dw.control(), QStringLiteral("王五"));
    EXPECT_EQ(g.dw.getItemString(2, "name"), QStringLiteral("学生2")) << "typing alone changes nothing";
    rt::test::pressKey(g.dw.control(), Qt::Key_Return);
    const QStringList expected{
        QStringLiteral("clicked(%1,%2,2,name)").arg(g.unitsAt("name", 2).x()).arg(g.unitsAt("name", 2).y()),
        QStringLiteral("rowfocuschanged(2)"),
        QStringLiteral("itemfocuschanged(2,name)"),
        QStringLiteral("editchanged(2,name,王)"),
        QStringLiteral("editchanged(2,name,王五)"),
        QStringLiteral("itemchanged(2,name,王五)"),
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(g.dw.getItemString(2, "name"), QStringLiteral("王五"));
    EXPECT_EQ(g.dw.getItemStatus(2, QStringLiteral("name")), rt::DWItemStatus::DataModified);
    // Column 0 asks for the status of the row as a whole: it was inserted by the test and has now
    // been edited, hence NewModified.
    EXPECT_EQ(g.dw.getItemStatus(2, 0), rt::DWItemStatus::NewModified);
    // Accepting again with nothing typed raises nothing.
    log.clear();
    // With no text waiting, acceptText still answers 1, so success does not mean that an item was
    // changed.
    EXPECT_EQ(g.dw.acceptText(), 1);
    EXPECT_TRUE(log.isEmpty());
}

TEST(DataWindowView, TheEditLimitCountsGbkBytes)
{
    Grid g;
    g.rows(1);
    QStringList log;
    record(g.dw, log, {"editchanged"});
    g.click("name", 1);
    // 王a五 takes 2 + 1 + 2 = 5 bytes. Another two-byte character would make 7, over the limit of 6,
    // so 六 and 七 are dropped whole. A limit counted in characters would have let in all five.
    rt::test::type(g.dw.control(), QStringLiteral("王a五六七"));   // 2+1+2+2+2 bytes; the limit is 6
    auto *line = qobject_cast<QLineEdit *>(g.dw.editorWidget());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("王a五"));
    EXPECT_EQ(log.last(), QStringLiteral("editchanged(1,name,王a五)"));
    EXPECT_EQ(g.dw.acceptText(), 1);
    EXPECT_EQ(g.dw.getItemString(1, "name"), QStringLiteral("王a五"));
}

TEST(DataWindowView, TextThatDoesNotConvertRaisesItemErrorInsteadOfItemChanged)
{
    struct Case {
        int answer;          // of itemerror
        int accept;          // AcceptText
        bool box;            // the engine's message
        const char *editor;  // text left in the editor
    } cases[] = {
        {0, -1, true, "12x"},
        {1, -1, false, "12x"},
        {3, 1, false, "80"},
    };
    // "12x" is no number, so the item keeps 80 whatever itemerror answers. The answer decides the
    // rest: 0 shows the message and 1 does not, both refusing with -1 and leaving the text; 3 puts
    // 80 back in the editor and lets acceptText succeed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // Drops the message boxes recorded for the case before, which would spoil the count below.
        rt::test::resetUi();
        Grid g;
        g.add("1", "a", 1, 80);
        QStringList log;
        record(g.dw, log, {"itemchanged"});
        record(g.dw, log, {"itemerror"}, c.answer);
        // The answer has to be ready before acceptText, because the box opens and is answered
        // inside that call.
        if (c.box)
            rt::test::answerMessageBox(1);
        g.click("score", 1);
        rt::test::type(g.dw.control(), QStringLiteral("12x"));
        EXPECT_EQ(g.dw.acceptText(), c.accept);
        // A single entry for both recorded events shows that itemchanged is not raised for text
        // that does not convert.
        EXPECT_EQ(log, QStringList{QStringLiteral("itemerror(1,score,12x)")});
        EXPECT_DOUBLE_EQ(g.dw.getItemNumber(1, "score"), 80);
        EXPECT_EQ(rt::test::messageBoxes().size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("数据项 '12x' 没有通过有效性检查。"));
        }
        auto *line = qobject_cast<QLineEdit *>(g.dw.editorWidget());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), QString::fromUtf8(c.editor));
    }
}

TEST(DataWindowView, AValueThatFailsIsReportedOnceWhileItsMessageTakesTheFocus)
{
    rt::test::resetUi();
    Grid g;
    g.add("1", "a", 1, 80);
    // The focus change that a real message box causes accepts the edit again.
    int reentered = 0;
    // Runs while the box is open, so this acceptText is nested in the outer one. It must refuse
    // with -1 without opening a second box; reentered would otherwise go past 1.
    rt::test::whileMessageBox([&](const rt::test::MessageBoxRecord &) {
        ++reentered;
        EXPECT_EQ(g.dw.acceptText(), -1);
    });
    rt::test::answerMessageBox(1);
    g.click("score", 1);
    rt::test::type(g.dw.control(), QStringLiteral("12x"));
    EXPECT_EQ(g.dw.acceptText(), -1);
    EXPECT_EQ(reentered, 1);
    EXPECT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_DOUBLE_EQ(g.dw.getItemNumber(1, "score"), 80);
    // The hook's lambda refers to g and reentered, which end with this test, so it must not stay
    // installed.
    rt::test::resetUi();
}

TEST(DataWindowView, ItemChangedAnswersRejectTheValue)
{
    struct Case {
        int answer;
        int accept;
        const char *editor;
    } cases[] = {{1, -1, "99"}, {2, 1, "80"}};
    // "99" converts, so it is the script that rejects it, and the item stays 80 either way. Answer
    // 1 refuses with -1 and leaves "99" for correcting; answer 2 puts "80" back and lets
    // acceptText return 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        Grid g;
        g.add("1", "a", 1, 80);
        QStringList log;
        record(g.dw, log, {"itemchanged"}, c.answer);
        g.click("score", 1);
        rt::test::type(g.dw.control(), QStringLiteral("99"));
        EXPECT_EQ(g.dw.acceptText(), c.accept);
        EXPECT_DOUBLE_EQ(g.dw.getItemNumber(1, "score"), 80);
        EXPECT_EQ(qobject_cast<QLineEdit *>(g.dw.editorWidget())->text(), QString::fromUtf8(c.editor));
    }
}

TEST(DataWindowView, ADropDownListEditsTheDataBehindItsDisplayValue)
{
    Grid g;
    g.add("1", "a", 1);
    QStringList log;
    record(g.dw, log, {"itemchanged"});
    g.click("sex", 1);
    auto *combo = qobject_cast<QComboBox *>(g.dw.editorWidget());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("男"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("男"));
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(g.dw.acceptText(), 1);
    // The event carries the data value 0 of the second entry, not the text shown in the list.
    EXPECT_EQ(log, QStringList{QStringLiteral("itemchanged(1,sex,0)")});
    EXPECT_EQ(g.dw.getItemNumber(1, "sex"), 0);
}

TEST(DataWindowView, TabMovesByTabSequenceSkippingColumnsWithout)
{
    Grid g;
    g.rows(2);
    g.click("code", 1);
    QStringList path;
    // After klass, the last column of row 1, Tab goes on to code in row 2. The label column has no
    // tab sequence and does not appear in the path.
    for (int i = 0; i < 6; ++i) {
        rt::test::pressKey(g.dw.control(), Qt::Key_Tab);
        path << QStringLiteral("%1:%2").arg(g.dw.getRow()).arg(g.dw.getColumnName());
    }
    EXPECT_EQ(path, (QStringList{"1:name", "1:sex", "1:score", "1:klass", "2:code", "2:name"}));
    // From 2:name the first step back reaches 2:code, and the second crosses to the last column of
    // the row above, 1:klass.
    rt::test::pressKey(g.dw.control(), Qt::Key_Backtab);
    rt::test::pressKey(g.dw.control(), Qt::Key_Backtab);
    EXPECT_EQ(QStringLiteral("%1:%2").arg(g.dw.getRow()).arg(g.dw.getColumnName()), QStringLiteral("1:klass"));
    // Enter moves down in the same column; the arrows too.
    rt::test::pressKey(g.dw.control(), Qt::Key_Return);
    EXPECT_EQ(g.dw.getRow(), 2);
    rt::test::pressKey(g.dw.control(), Qt::Key_Up);
    EXPECT_EQ(g.dw.getRow(), 1);
    EXPECT_EQ(g.dw.getColumnName(), QStringLiteral("klass"));
}

TEST(DataWindowView, ReadOnlyAndColumnsWithoutTabSequenceTakeNoEditor)
{
    Grid g;
    g.rows(2);
    g.click("name", 2);
    // A click on such a column still makes its row current, while the current column stays the one
    // it was.
    g.click("label", 1);
    EXPECT_EQ(g.dw.getRow(), 1);
    EXPECT_EQ(g.dw.getColumnName(), QStringLiteral("name")) << "a column without tab sequence never becomes current";
    g.click("name", 2);
    EXPECT_NE(g.dw.editorWidget(), nullptr);
    EXPECT_EQ(g.dw.modify(QStringLiteral("DataWindow.ReadOnly=yes")), QString());
    EXPECT_EQ(g.dw.describe(QStringLiteral("DataWindow.ReadOnly")), QStringLiteral("yes"));
    // Switching to read-only closes the editor already open; it does not wait for the next click.
    EXPECT_EQ(g.dw.editorWidget(), nullptr);
    g.click("name", 1);
    EXPECT_EQ(g.dw.getRow(), 1) << "the row still becomes current";
    EXPECT_EQ(g.dw.editorWidget(), nullptr);
    EXPECT_EQ(g.dw.setItem(1, "name", QStringLiteral("脚本")), 1) << "scripts still write";
}

TEST(DataWindowView, EnterRaisesKeyEnterInsteadOfMovingWhenDeclared)
{
    Grid g;
    g.rows(3);
    g.click("code", 1);
    int entered = 0;
    // With a keyenter handler the key is left to the script. Row 2 exists, so the usual move down
    // would show as row 2; instead the row stays 1 and the column changes because the handler
    // moves it.
    g.dw.on("keyenter", [&]() {
        ++entered;
        g.dw.moveToNextColumn();
    });
    rt::test::pressKey(g.dw.control(), Qt::Key_Return);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(g.dw.getRow(), 1);
    EXPECT_EQ(g.dw.getColumnName(), QStringLiteral("name"));
}

TEST(DataWindowView, ScriptedItemOfTheEditedCellReplacesTheEditText)
{
    // A script setting the cell under edit from outside its typing (a
    // button, a menu) puts the value in the editor; one that empties it
    // while the text is typed leaves the text (DataWindowTyping).
    Grid g;
    g.add("1", "a", 1, 80);
    g.click("score", 1);
    rt::test::type(g.dw.control(), QStringLiteral("12"));
    g.dw.setItem(1, "score", 5.5);
    EXPECT_EQ(qobject_cast<QLineEdit *>(g.dw.editorWidget())->text(), QStringLiteral("5.5"));
    // The 12 typed earlier is gone with the editor's old text, so accepting now must not write it
    // over the script's 5.5.
    EXPECT_EQ(g.dw.acceptText(), 1);
    EXPECT_DOUBLE_EQ(g.dw.getItemNumber(1, "score"), 5.5);
}
