// The DataWindow control: what it paints (positions and colours of
// objects), editing through a person's clicks and keys with the events in
// the runtime's order, tab order, scrolling, the pointer, drag and drop, the
// preview and page functions.
#include "runtime/dw/datawindowcontrol.h"

#include "runtime/core/value.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/render/painter.h"
#include "runtime/dw/render/renderer.h"
#include "runtime/dw/render/test_defs.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/ui/color.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/images.h"
#include "runtime/ui/units.h"
#include "runtime/ui/userobject.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using rt::DataWindowControl;
using rt::DWObject;

// Readable failures.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// gtest looks these printers up through the argument's own namespace. Qt's string types are
// global, so the overloads must be global too; inside the unnamed namespace below they would not
// be found and a failed comparison would print raw bytes or single characters.
void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']'; }

namespace {

// A DataWindow control without a window around it, shown so that clicks and keys reach it. Tests
// fill it through add() or rows() and then work on it by object name and row, so a change of the
// layout moves the click points along with the objects.
struct Grid {
    DataWindowControl dw;
    explicit Grid(const char *syntax = rt::dw::testdefs::kGrid, int width = 3200, int height = 800)
    {
        // Comes before create() and resize() because the pixel figures in the tests hold at 96
        // dpi: there 32 units across are 7 px and 4 units down are 1 px, hence 3200 x 800 units =
        // 700 x 200 px.
        rt::test::setLogicalDpi(96);
        QString err;
        // EXPECT and not ASSERT, since gtest's fatal macros return from the function and do not
        // compile in a constructor.
        EXPECT_EQ(dw.create(QString::fromUtf8(syntax), &err), 1) << err.toStdString();
        dw.setInstanceName(QStringLiteral("dw_1"));
        dw.resize(width, height);   // 3200 x 800 units = 700 x 200 px
        dw.widget()->show();
    }
    // Appends a row and returns its number. The label column gets the text that the code table of
    // sex should show (1 gives 男, 0 gives 女, 2 gives "2"), which lets a test compare the two cells
    // as pictures. klass stays unset, and the header test counts on that for an empty cell.
    long add(const QString &code, const QString &name, int sex, double score = 0)
    {
        const long r = dw.insertRow(0);
        dw.setItem(r, "code", code);
        dw.setItem(r, "name", name);
        dw.setItem(r, "sex", sex);
        dw.setItem(r, "label", sex == 1 ? QStringLiteral("男") : sex == 0 ? QStringLiteral("女") : QString::number(sex));
        dw.setItem(r, "score", score);
        return r;
    }
    // Row i gets the code "00i" padded to three digits, the name 学生i and sex i % 2, so odd rows
    // hold 1 and even rows 0. Expected row counts after a filter and the names found in editors
    // follow from this.
    void rows(int n)
    {
        for (int i = 1; i <= n; ++i)
            add(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("学生%1").arg(i), i % 2);
    }
    // In pixels of the control's widget. Row 0 stands for the objects of the header; the rectangle
    // is empty for an object that is not visible.
    QRect rect(const char *name, long row) const { return dw.objectPixelRect(QString::fromLatin1(name), row); }
    // A point of the control in units, at the centre of an object of a row.
    QPoint unitsAt(const char *name, long row) const
    {
        // The centre is taken because the way from pixels to units and back rounds; a point on an
        // edge could land on the neighbouring object.
        const QPoint c = rect(name, row).center();
        return QPoint(rt::pixelsToUnitsX(c.x()), rt::pixelsToUnitsY(c.y()));
    }
    // The point is worked out anew at the time of the click, so it follows earlier scrolling,
    // zooming or resizing.
    void click(const char *name, long row) { rt::test::clickAt(dw.control(), unitsAt(name, row)); }
};

// Pixels darker than mid-grey: the ink of text.
int inkIn(const QImage &img, const QRect &r)
{
    // right() and bottom() of a QRect are the last pixels inside it, hence <= in the loops; an
    // empty rectangle counts 0. The rectangle must lie inside the image, as QImage::pixel takes
    // valid positions only.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++n;
    return n;
}

// Pixels clearly red: the ink of red text.
int redIn(const QImage &img, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c(img.pixel(x, y));
            // Pure red (255,0,0) counts, black fails on its red part, and a half-blended edge such
            // as (255,128,128) fails on green and blue. Red text counts as ink for inkIn() as
            // well, because its grey value is 87.
            if (c.red() > 160 && c.green() < 110 && c.blue() < 110)
                ++n;
        }
    return n;
}

// Counts exact matches of the colour with the alpha byte masked off, so blended pixels at the edge
// of text do not count. Comparing the result with width times height proves an area evenly filled.
int pixelsOf(const QImage &img, const QRect &r, QRgb colour)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                ++n;
    return n;
}

// Event arguments as text: rows as numbers, dwo by its name.
QString argText(const rt::Args &a)
{
    QStringList parts;
    for (const QVariant &v : a) {
        // The type id is compared as well, because canConvert() alone also holds for a type that
        // merely has a conversion to DWObject; such an argument should be logged through its own
        // text.
        if (v.canConvert<DWObject>() && v.userType() == qMetaTypeId<DWObject>())
            parts << v.value<DWObject>().Name;
        else
            parts << v.toString();
    }
    return parts.join(QLatin1Char(','));
}

// Attaches one handler per event that logs "name(arguments)" and returns answer. Events that need
// different answers take separate calls. A handler attached later to the same event does not
// silence this one: tests rely on the log still growing while the later handler's answer of 1
// takes effect.
void record(DataWindowControl &dw, QStringList &log, std::initializer_list<const char *> events, int answer = 0)
{
    for (const char *e : events) {
        const QString name = QString::fromLatin1(e);
        // name and answer are copied because the handler outlives the loop and this call; log is
        // held by reference so that the test sees the entries.
        dw.on(name, [&log, name, answer](rt::Args &a) -> QVariant {
            log << name + QLatin1Char('(') + argText(a) + QLatin1Char(')');
            return answer;
        });
    }
}

} // namespace

// ---- painting ----------------------------------------------------------------

TEST(DataWindowView, HeaderTextsSitOverTheirColumns)
{
    Grid g;
    g.add("001", "张三", 1, 90.5);
    const QImage img = g.dw.renderView();
    const QColor face = rt::resolveColor(79741120);
    for (const char *col : {"code", "name", "sex", "label", "score", "klass"}) {
        SCOPED_TRACE(col);
        const QByteArray headName = QByteArray(col) + "_t";
        // headName is a named variable, since constData() points into its buffer and must stay
        // valid for the call.
        const QRect head = g.rect(headName.constData(), 0), cell = g.rect(col, 1);
        ASSERT_FALSE(head.isEmpty());
        ASSERT_FALSE(cell.isEmpty());
        EXPECT_EQ(head.left(), cell.left());
        EXPECT_EQ(head.width(), cell.width());
        EXPECT_LT(head.bottom(), cell.top());
        // The header's opaque button face, with its caption's ink inside.
        EXPECT_EQ(QColor(img.pixel(head.left() + 2, head.top() + 2)), face);
        // A uniform face at the corner and ink within the rectangle together show that the caption
        // is painted on top of its background and not under it.
        EXPECT_GT(inkIn(img, head), 0);
    }
    // The first row's values are drawn in their cells; the empty class shows nothing.
    EXPECT_GT(inkIn(img, g.rect("code", 1)), 0);
    EXPECT_GT(inkIn(img, g.rect("score", 1)), 0);
    EXPECT_EQ(inkIn(img, g.rect("klass", 1)), 0);
    // Header cells follow one another from the left without overlapping.
    EXPECT_LT(g.rect("code_t", 0).right(), g.rect("name_t", 0).left());
}

// Looks at a strip of the cell where no text is drawn, because there the background colour can be
// compared exactly, pixel by pixel.
TEST(DataWindowView, ASelectedRowIsHighlighted)
{
    Grid g;
    g.rows(3);
    const QRgb highlight = rt::dw::render::selectionBackground().rgb();
    auto blankOfRow = [&](long row) {
        const QRect r = g.rect("label", row);
        // Three columns of pixels, from width - 4 to width - 2, which leaves out the cell's last
        // column at its edge.
        return QRect(r.left() + r.width() - 4, r.top(), 3, r.height());   // right of the short text
    };
    g.dw.selectRow(2, true);
    QImage img = g.dw.renderView();
    // Every pixel of the strip has to match for the selected row, and none for its neighbours, so
    // a highlight that spills over or stops short is caught.
    EXPECT_EQ(pixelsOf(img, blankOfRow(2), highlight), blankOfRow(2).width() * blankOfRow(2).height());
    EXPECT_EQ(pixelsOf(img, blankOfRow(1), highlight), 0);
    EXPECT_EQ(pixelsOf(img, blankOfRow(3), highlight), 0);
    // Row 0 addresses all rows: row 1, untouched so far, lights up, and the second call clears row
    // 2 as well, which had been selected by its own number.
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
        // 1 and 0 are in the code table. 2 is not, and then the cell shows the number itself.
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
        // Confirms the reference cell first; if add() filled label differently, the comparison of
        // pictures below would compare against the wrong text.
        EXPECT_EQ(g.dw.getItemString(row, "label"), QString::fromUtf8(cases[i].shown));
        const QRect sex = g.rect("sex", row), label = g.rect("label", row);
        // QImage's comparison includes the size, so unequal cells would fail for a reason that has
        // nothing to do with the text.
        ASSERT_EQ(sex.size(), label.size());
        // Without this, two blank cells would pass as equal.
        EXPECT_GT(inkIn(img, sex), 0);
        EXPECT_EQ(img.copy(sex), img.copy(label));
    }
}

// The drop-down's rows live in a child DataWindow. The cell holds the child's xh value and shows
// the name of the row found by it, so the test fills the child and compares the painted cell with
// a code cell holding the expected name as plain text.
TEST(DataWindowView, ADropDownDataWindowShowsItsDisplayColumn)
{
    Grid g;
    rt::DWBase *child = nullptr;
    // getChild() hands the child back through its reference argument; the rows inserted through
    // that pointer are the ones the klass column looks up.
    ASSERT_EQ(g.dw.getChild(QStringLiteral("klass"), child), 1);
    ASSERT_NE(child, nullptr);
    for (auto [xh, name] : {std::pair{1, "一班"}, std::pair{2, "二班"}}) {
        const long r = child->insertRow(0);
        child->setItem(r, "xh", xh);
        child->setItem(r, "name", QString::fromUtf8(name));
    }
    struct Case {
        int klass;
        // 7 has no row in the child, and the cell then shows the value itself.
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
    // Row 1 holds klass 2, which leads to child row 2, the one just renamed. The klass item did
    // not change, so the two cells agree only if the paint looks the name up again instead of
    // reusing the earlier text.
    g.dw.setItem(1, "code", QStringLiteral("二班甲"));
    img = g.dw.renderView();
    EXPECT_EQ(img.copy(g.rect("klass", 1)), img.copy(g.rect("code", 1)));
}

// The colour of name is an expression over the row's own sex: row 1 (sex 1) yields 0, black, and
// row 2 (sex 0) yields 255, which is red as the low byte of a colour holds the red part.
TEST(DataWindowView, RowDependentColourAndZoom)
{
    Grid g;
    g.add("1", "张三", 1);
    g.add("2", "李四", 0);
    QImage img = g.dw.renderView();
    EXPECT_EQ(redIn(img, g.rect("name", 1)), 0);
    EXPECT_GT(inkIn(img, g.rect("name", 1)), 0);
    EXPECT_GT(redIn(img, g.rect("name", 2)), 0) << "color is \"0\" TAB \"IF(sex = 0, 255, 0)\"";
    // Only sex changes, not name; the name cell must still turn black, since its colour is worked
    // out from the row at paint time.
    g.dw.setItem(2, "sex", 1);
    img = g.dw.renderView();
    EXPECT_EQ(redIn(img, g.rect("name", 2)), 0);

    // Kept from before the zoom, because rect() answers for the layout as it is at the moment of
    // the call.
    const QRect before = g.rect("name_t", 0), cellBefore = g.rect("name", 1);
    EXPECT_EQ(g.dw.modify(QStringLiteral("DataWindow.Zoom=200")), QString());
    const QRect after = g.rect("name_t", 0), cellAfter = g.rect("name", 1);
    // The old figures are already rounded to whole pixels, so doubling them can miss by one: a
    // true width of 70.4 px shows as 70 and, at 200 percent, as 141. Positions get a tolerance of
    // 2, as they add up more than one rounding.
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
    // Row 1 is current at this point, so the click has to change both the row and the item.
    g.click("name", 2);
    ASSERT_NE(g.dw.editorWidget(), nullptr);
    // The first editchanged carries just 王, so the text already in the cell is replaced by the
    // first key and not extended.
    rt::test::type(g.dw.control(), QStringLiteral("王五"));
    EXPECT_EQ(g.dw.getItemString(2, "name"), QStringLiteral("学生2")) << "typing alone changes nothing";
    // Enter accepts the text and would then move one row down; row 2 is the last, so no further
    // focus event follows itemchanged.
    rt::test::pressKey(g.dw.control(), Qt::Key_Return);
    // The order matters to scripts: clicked runs while the old row is still current, the row
    // changes before the item, and itemchanged comes at the accept and not with the keys. The
    // coordinates of clicked are units, as from unitsAt().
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
    // The item and the row have separate states. Column 0 asks for the row, which was inserted
    // here and then filled, hence NewModified and not DataModified.
    EXPECT_EQ(g.dw.getItemStatus(2, QStringLiteral("name")), rt::DWItemStatus::DataModified);
    EXPECT_EQ(g.dw.getItemStatus(2, 0), rt::DWItemStatus::NewModified);
    // Accepting again with nothing typed raises nothing.
    log.clear();
    // The accepted text equals the item now, so the call succeeds without raising itemchanged a
    // second time.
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
    rt::test::type(g.dw.control(), QStringLiteral("王a五六七"));   // 2+1+2+2+2 bytes; the limit is 6
    auto *line = qobject_cast<QLineEdit *>(g.dw.editorWidget());
    ASSERT_NE(line, nullptr);
    // After 王a五, 5 of the 6 bytes are used. 六 needs two and would make 7, so it is left out, and 七
    // fails the same way. Counting characters instead would have let all but one through.
    EXPECT_EQ(line->text(), QStringLiteral("王a五"));
    // The event carries the text that stayed in the editor, so a script does not see the
    // characters that were refused.
    EXPECT_EQ(log.last(), QStringLiteral("editchanged(1,name,王a五)"));
    EXPECT_EQ(g.dw.acceptText(), 1);
    EXPECT_EQ(g.dw.getItemString(1, "name"), QStringLiteral("王a五"));
}

// score is a number, so "12x" fails before itemchanged has a value to offer, and itemerror runs in
// its place. Its answer decides what follows: 0 shows a message and keeps the text, 1 keeps the
// text silently, and 3 drops the text, restores the old value and lets the accept succeed.
TEST(DataWindowView, TextThatDoesNotConvertRaisesItemErrorInsteadOfItemChanged)
{
    struct Case {
        int answer;          // of itemerror
        // -1 means that the edit is still open with a value that was not taken; 1 means nothing is
        // left to accept.
        int accept;          // AcceptText
        bool box;            // the engine's message
        const char *editor;  // text left in the editor
    } cases[] = {
        {0, -1, true, "12x"},
        {1, -1, false, "12x"},
        {3, 1, false, "80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // The recorded message boxes are counted below, so those of the case before must be gone
        // first.
        rt::test::resetUi();
        Grid g;
        g.add("1", "a", 1, 80);
        QStringList log;
        record(g.dw, log, {"itemchanged"});
        record(g.dw, log, {"itemerror"}, c.answer);
        // The answer has to be waiting before acceptText() runs, because the box is answered
        // inside that call.
        if (c.box)
            rt::test::answerMessageBox(1);
        g.click("score", 1);
        rt::test::type(g.dw.control(), QStringLiteral("12x"));
        EXPECT_EQ(g.dw.acceptText(), c.accept);
        // The whole log is compared, which also proves that itemchanged did not run for any of the
        // three answers.
        EXPECT_EQ(log, QStringList{QStringLiteral("itemerror(1,score,12x)")});
        // The item keeps 80 whichever answer is given; the cases differ only in the editor, the
        // message and the result.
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
    // Runs while the box is up, in the middle of the outer acceptText(). The inner call must
    // report the failure with -1 and show no box of its own; otherwise each box would raise the
    // next one.
    rt::test::whileMessageBox([&](const rt::test::MessageBoxRecord &) {
        ++reentered;
        EXPECT_EQ(g.dw.acceptText(), -1);
    });
    rt::test::answerMessageBox(1);
    g.click("score", 1);
    rt::test::type(g.dw.control(), QStringLiteral("12x"));
    EXPECT_EQ(g.dw.acceptText(), -1);
    // One run of the hook and one recorded box together show that the inner accept did not start
    // the message again.
    EXPECT_EQ(reentered, 1);
    EXPECT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_DOUBLE_EQ(g.dw.getItemNumber(1, "score"), 80);
    // The hook refers to g and reentered, which end with this test, so the hooks are reset before
    // a later test can show a box.
    rt::test::resetUi();
}

// Here the text converts, so itemchanged is asked. Answer 1 refuses the value and leaves "99" in
// the editor with the accept failing; answer 2 refuses it too, but puts the old 80 back and lets
// the accept succeed. In neither case is the item written.
TEST(DataWindowView, ItemChangedAnswersRejectTheValue)
{
    struct Case {
        int answer;
        int accept;
        const char *editor;
    } cases[] = {{1, -1, "99"}, {2, 1, "80"}};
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
    // A column with a drop-down list is edited in a QComboBox, whereas the plain edit columns use
    // a QLineEdit; the cast tells which kind was opened.
    auto *combo = qobject_cast<QComboBox *>(g.dw.editorWidget());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("男"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("男"));
    combo->setCurrentIndex(1);
    // Qt sends activated() for a person's choice and not for setCurrentIndex(), so the signal is
    // raised by hand to make the change count as one.
    emit combo->activated(1);
    EXPECT_EQ(g.dw.acceptText(), 1);
    // The event carries 0, the data behind the second entry, and not the text shown for it;
    // scripts compare against data values.
    EXPECT_EQ(log, QStringList{QStringLiteral("itemchanged(1,sex,0)")});
    EXPECT_EQ(g.dw.getItemNumber(1, "sex"), 0);
}

// The tab sequence runs code, name, sex, score, klass. label has none and is passed over, and
// after the last column the path goes on with the first column of the next row.
TEST(DataWindowView, TabMovesByTabSequenceSkippingColumnsWithout)
{
    Grid g;
    g.rows(2);
    g.click("code", 1);
    QStringList path;
    for (int i = 0; i < 6; ++i) {
        rt::test::pressKey(g.dw.control(), Qt::Key_Tab);
        path << QStringLiteral("%1:%2").arg(g.dw.getRow()).arg(g.dw.getColumnName());
    }
    EXPECT_EQ(path, (QStringList{"1:name", "1:sex", "1:score", "1:klass", "2:code", "2:name"}));
    // Two steps back from 2:name: first to 2:code, then over the row's start to the last column of
    // row 1.
    rt::test::pressKey(g.dw.control(), Qt::Key_Backtab);
    rt::test::pressKey(g.dw.control(), Qt::Key_Backtab);
    EXPECT_EQ(QStringLiteral("%1:%2").arg(g.dw.getRow()).arg(g.dw.getColumnName()), QStringLiteral("1:klass"));
    // Enter moves down in the same column; the arrows too.
    rt::test::pressKey(g.dw.control(), Qt::Key_Return);
    // Enter took the row from 1 to 2 with the column staying klass; the Up key below brings it
    // back to where it was.
    EXPECT_EQ(g.dw.getRow(), 2);
    rt::test::pressKey(g.dw.control(), Qt::Key_Up);
    EXPECT_EQ(g.dw.getRow(), 1);
    EXPECT_EQ(g.dw.getColumnName(), QStringLiteral("klass"));
}

// Three things can be told apart here: the current row, the current column and the editor. A click
// on a column without tab sequence moves the row alone, and a read-only DataWindow still moves the
// row but opens no editor.
TEST(DataWindowView, ReadOnlyAndColumnsWithoutTabSequenceTakeNoEditor)
{
    Grid g;
    g.rows(2);
    g.click("name", 2);
    g.click("label", 1);
    EXPECT_EQ(g.dw.getRow(), 1);
    EXPECT_EQ(g.dw.getColumnName(), QStringLiteral("name")) << "a column without tab sequence never becomes current";
    // Brings an editor up again so that setting ReadOnly has an open one to close.
    g.click("name", 2);
    EXPECT_NE(g.dw.editorWidget(), nullptr);
    EXPECT_EQ(g.dw.modify(QStringLiteral("DataWindow.ReadOnly=yes")), QString());
    EXPECT_EQ(g.dw.describe(QStringLiteral("DataWindow.ReadOnly")), QStringLiteral("yes"));
    // Becoming read-only removes the open editor at once, not just at the next click.
    EXPECT_EQ(g.dw.editorWidget(), nullptr);
    g.click("name", 1);
    EXPECT_EQ(g.dw.getRow(), 1) << "the row still becomes current";
    EXPECT_EQ(g.dw.editorWidget(), nullptr);
    // Read-only restrains a person's editing; setItem() is not part of that and still returns 1.
    EXPECT_EQ(g.dw.setItem(1, "name", QStringLiteral("脚本")), 1) << "scripts still write";
}

TEST(DataWindowView, EnterRaisesKeyEnterInsteadOfMovingWhenDeclared)
{
    Grid g;
    g.rows(3);
    g.click("code", 1);
    int entered = 0;
    // With a handler for keyenter, the key is left to the script. This one steps to the next
    // column, so ending on row 1 in name proves that the usual move down did not happen as well.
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
    // A script emptying the cell under edit (as a numeric check does) empties the editor.
    Grid g;
    g.add("1", "a", 1, 80);
    g.dw.on("editchanged", [&](rt::Args &a) {
        // Arguments are row, object and text. "1" passes, and at "1x" the item is set to null from
        // within the event that the editor itself raised, so the editor must take the new value
        // while it is still handling a key.
        if (a[2].toString().contains(QLatin1Char('x')))
            g.dw.setItem(a[0].toLongLong(), "score", rt::null<double>());
    });
    g.click("score", 1);
    rt::test::type(g.dw.control(), QStringLiteral("1x"));
    // Both sides are checked: the item is null and the editor is empty. The 1x typed before must
    // not come back.
    EXPECT_TRUE(rt::isNull(g.dw.getItem(1, "score")));
    EXPECT_EQ(qobject_cast<QLineEdit *>(g.dw.editorWidget())->text(), QString());
    // With the typed text gone there is nothing to convert, so the accept succeeds where "1x"
    // would have raised an error.
    EXPECT_EQ(g.dw.acceptText(), 1);
}

// ---- scrolling, pointer, drag and drop ---------------------------------------------------

TEST(DataWindowView, ScrollingKeepsWholeRowsAndReportsThePage)
{
    // 200 px high: an 18 px header and 19 px rows, so 9 rows fit.
    Grid g;
    // 200 - 18 = 182 px are left for rows, 9.6 rows of 19 px. Only whole rows count towards the
    // page, hence the last row 9.
    g.rows(100);
    std::vector<qlonglong> scrolled;
    g.dw.on("scrollvertical", [&](rt::Args &a) { scrolled.push_back(a[0].toLongLong()); });
    EXPECT_EQ(g.dw.describe(QStringLiteral("DataWindow.FirstRowOnPage")), QStringLiteral("1"));
    EXPECT_EQ(g.dw.describe(QStringLiteral("DataWindow.LastRowOnPage")), QStringLiteral("9"));
    EXPECT_EQ(g.dw.scrollToRow(50), 1);
    EXPECT_EQ(g.dw.getRow(), 50);
    // The view moves no further than needed: row 50 becomes the last of nine, so the first is 50 -
    // 9 + 1 = 42.
    EXPECT_EQ(g.dw.firstRowOnPage(), 42);
    EXPECT_EQ(g.dw.lastRowOnPage(), 50);
    ASSERT_EQ(scrolled.size(), 1u);
    // A row of 19 px is 76 units high and 41 rows lie above row 42, which gives 3116. The single
    // entry shows that the jump is reported once and not row by row.
    EXPECT_EQ(scrolled.back(), 41 * 76) << "units: a whole number of detail bands";
    // From the first row on the page, one row back moves the view by exactly one row.
    g.dw.setRow(g.dw.firstRowOnPage());
    g.dw.scrollPriorRow();
    EXPECT_EQ(g.dw.getRow(), 41);
    EXPECT_EQ(g.dw.firstRowOnPage(), 41);
    EXPECT_EQ(g.dw.lastRowOnPage(), 49);
    // A row already shown does not scroll.
    g.dw.scrollToRow(45);
    EXPECT_EQ(g.dw.firstRowOnPage(), 41);
    // The page 41 to 49 is followed by the one starting at 41 + 9 = 50; the result is the first
    // row of the new page, which becomes current too.
    EXPECT_EQ(g.dw.scrollNextPage(), 50);
    EXPECT_EQ(g.dw.getRow(), 50);
    // A row past the end is taken as the last one, while row 0 below is refused with -1.
    g.dw.scrollToRow(1000);
    EXPECT_EQ(g.dw.getRow(), 100);
    EXPECT_EQ(g.dw.lastRowOnPage(), 100);
    EXPECT_EQ(g.dw.scrollToRow(0), -1);
}

namespace {

// Counts the paintings of a widget.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget. True would swallow the paint and leave the
        // widget undrawn.
        return false;
    }
};

} // namespace

// Each step repaints the rows; a scroll bar is painted again exactly when
// what it shows changes (a page of a long list moves its thumb by less than
// a pixel), and its value follows every step.
TEST(DataWindowView, ScrollBarsRepaintOnlyWhenTheyLookDifferent)
{
    Grid g;
    // So many rows make a page tiny on the bar: 9 of 3000 rows on at most 200 px are 0.6 px, so
    // there are steps that scroll the rows without changing the bar's look.
    g.rows(3000);
    g.dw.setRow(1);
    // Works off the paints of the first showing before the counters are attached, so that they do
    // not count towards the first step.
    QApplication::processEvents();
    QScrollBar *vbar = nullptr, *hbar = nullptr;
    // The order of the found children says nothing about which bar is which, so each is assigned
    // by its orientation.
    for (QScrollBar *b : g.dw.widget()->findChildren<QScrollBar *>())
        (b->orientation() == Qt::Vertical ? vbar : hbar) = b;
    ASSERT_TRUE(vbar && hbar);
    ASSERT_TRUE(vbar->isVisible());
    PaintCount grid, vertical, horizontal;
    g.dw.widget()->installEventFilter(&grid);
    vbar->installEventFilter(&vertical);
    hbar->installEventFilter(&horizontal);
    const struct {
        const char *step;
        std::function<void()> run;
    } steps[] = {
        {"next page", [&] { g.dw.scrollNextPage(); }},
        {"next page again", [&] { g.dw.scrollNextPage(); }},
        {"next row", [&] { g.dw.scrollNextRow(); }},
        {"select a row", [&] { g.dw.selectRow(g.dw.getRow(), true); }},
        {"to the middle", [&] { g.dw.scrollToRow(1500); }},
        {"prior page", [&] { g.dw.scrollPriorPage(); }},
        {"to the last row", [&] { g.dw.scrollToRow(3000); }},
        {"to the first row", [&] { g.dw.scrollToRow(1); }},
    };
    // Counts how the steps divide, since the comparison in the loop would also pass if the bar
    // looked the same, or different, after all of them.
    int unchanged = 0, changed = 0;
    for (const auto &s : steps) {
        // grab() paints the bar to get its picture, and the event filter sees that paint too. The
        // picture is therefore taken before the counters are set to zero.
        const QImage before = vbar->grab().toImage();
        const int value = vbar->value();
        const long top = g.dw.firstRowOnPage();
        grid.paints = vertical.paints = horizontal.paints = 0;
        s.run();
        // Qt collects repaints as posted events; they are carried out here, so that the counters
        // show what the step caused.
        QApplication::processEvents();
        // Read before the next grab(), which would itself add a paint and make the bar look
        // repainted after every step.
        const bool painted = vertical.paints > 0;
        const bool looksDifferent = vbar->grab().toImage() != before;
        (looksDifferent ? changed : unchanged) += 1;
        EXPECT_GE(grid.paints, 1) << s.step;
        // Checked both ways: a paint without a visible change is wasted, and a change without a
        // paint leaves a stale thumb.
        EXPECT_EQ(painted, looksDifferent) << s.step;
        EXPECT_EQ(horizontal.paints, 0) << s.step;
        // Selecting a row changes neither the value nor the first row; scrolling must change both
        // together, even by amounts too small to see in the thumb.
        EXPECT_EQ(vbar->value() != value, g.dw.firstRowOnPage() != top) << s.step;
    }
    // both kinds of step were met
    EXPECT_GE(unchanged, 2);
    EXPECT_GE(changed, 2);
}

TEST(DataWindowView, HorizontalScrollPositionMovesEveryBand)
{
    Grid g(rt::dw::testdefs::kGrid, 800, 800);   // 175 px wide: the grid is wider
    g.rows(2);
    // Taken before scrolling, one object of the header and one of the detail, to compare how far
    // the two bands move.
    const QRect head = g.rect("name_t", 0), cell = g.rect("name", 1);
    EXPECT_EQ(g.dw.modify(QStringLiteral("DataWindow.HorizontalScrollPosition=400")), QString());
    const int pos = g.dw.describe(QStringLiteral("DataWindow.HorizontalScrollPosition")).toInt();
    // The view scrolls by whole pixels: 400 units are 87.5 px, and 88 px read back are 402 units,
    // so the position returned can differ a little from the one set.
    EXPECT_NEAR(pos, 400, 3);
    const int dx = head.left() - g.rect("name_t", 0).left();
    EXPECT_NEAR(dx, 88, 1);
    // Must equal the header's shift exactly; a difference of one pixel would put the columns out
    // of line with their captions.
    EXPECT_EQ(cell.left() - g.rect("name", 1).left(), dx);
}

// A click outside the rows still raises clicked, with row 0 and the object hit, and leaves the
// current row alone.
TEST(DataWindowView, ClicksReportTheObjectAndRowUnderThePointer)
{
    Grid g;
    g.rows(3);
    // A row other than the first is made current, so that a wrong jump to row 1 would show.
    g.dw.setRow(2);
    QStringList log;
    record(g.dw, log, {"clicked", "rowfocuschanged"});
    g.click("name_t", 0);
    EXPECT_EQ(g.dw.getRow(), 2) << "a header click moves no row";
    // rowfocuschanged is recorded too, so one single entry means that only clicked ran.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(",0,name_t)"))) << log[0].toStdString();
    // Below the last row: row 0 and the DataWindow itself.
    log.clear();
    // 700 units down are 175 px, while the header and three rows end at 18 + 3 * 19 = 75 px.
    rt::test::clickAt(g.dw.control(), QPoint(200, 700));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(",0,datawindow)"))) << log[0].toStdString();
    long row = -1;
    // objectAt() takes units like the click helpers and hands the row back through its pointer;
    // the call for score_t below leaves that argument out.
    const DWObject dwo = g.dw.objectAt(g.unitsAt("sex", 3), &row);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(dwo.Name, QStringLiteral("sex"));
    EXPECT_EQ(dwo.Type, QStringLiteral("column"));
    EXPECT_EQ(dwo.Band, QStringLiteral("detail"));
    EXPECT_EQ(g.dw.objectAt(g.unitsAt("score_t", 0)).Type, QStringLiteral("text"));
    // A clicked script answering 1 keeps the current row.
    g.dw.on("clicked", []() { return 1; });
    // The recorder attached above answers 0 and the later handler 1; row 3 does not become
    // current, so the 1 counts.
    g.click("code", 3);
    EXPECT_EQ(g.dw.getRow(), 2);
}

TEST(DataWindowView, GetObjectAtPointer)
{
    Grid g;
    g.rows(3);
    // The function asks for the pointer's place on the screen, so the widget's pixels are turned
    // into global ones first.
    auto pointAt = [&](const QPoint &px) { rt::test::setPointerPosition(g.dw.widget()->mapToGlobal(px)); };
    pointAt(g.rect("code", 3).center());
    // The answer is the object's name, a tab and the row, with row 0 for the header. Scripts split
    // it at the tab, so both parts are checked in one string.
    EXPECT_EQ(g.dw.getObjectAtPointer(), QStringLiteral("code\t3"));
    pointAt(g.rect("score_t", 0).center());
    EXPECT_EQ(g.dw.getObjectAtPointer(), QStringLiteral("score_t\t0"));
    // Still inside the 700 x 200 px of the control but below the three rows, where no object lies;
    // the point with x = -5 is outside the control altogether. Both give an empty string.
    pointAt(QPoint(690, 190));
    EXPECT_EQ(g.dw.getObjectAtPointer(), QString());
    pointAt(QPoint(-5, 10));
    EXPECT_EQ(g.dw.getObjectAtPointer(), QString());
}

TEST(DataWindowView, RowsDragAndDropWithinOneControl)
{
    Grid g;
    g.rows(5);
    // With automatic dragging, pressing the button on the control starts a drag instead of a
    // click, so the control can be the source of its own drop.
    g.dw.setDragAuto(true);
    QStringList log;
    QObject *source = nullptr;
    g.dw.on("dragdrop", [&](rt::Args &a) {
        // The arguments are the source, the row under the pointer and the object there. The source
        // is kept as a QObject pointer so that it can be compared with the address of the control
        // itself.
        source = a[0].value<QObject *>();
        log << argText(rt::Args{a[1], a[2]});
        // Move the row under the pointer after the one dragged.
        g.dw.rowsMove(g.dw.getRow(), g.dw.getRow(), rt::DWBuffer::Primary, &g.dw, a[1].toLongLong(), rt::DWBuffer::Primary);
    });
    // The dropped row is taken from getRow() in the handler, so the current row decides what is
    // being dragged.
    g.dw.setRow(1);
    rt::test::dragDrop(g.dw.control(), g.dw.control(), g.unitsAt("code", 4));
    EXPECT_EQ(source, &g.dw) << "the source is the DataWindow control";
    EXPECT_EQ(log, QStringList{QStringLiteral("4,code")});
}

TEST(DataWindowView, ForPageFollowsTheRowsOnScreen)
{
    // A marker visible on the first row of the page only.
    const char *const syntax = R"DW(release 8;
datawindow(units=0 color=16777215 processing=0 )
header(height=0 )
detail(height=80 )
table(column=(type=long name=n dbname="t.n" ) )
column(band=detail id=1 x="100" y="4" height="72" width="300" name=n font.face="宋体" font.height="-9" )
text(band=detail text="▲" x="10" y="4" height="72" width="60" name=st_up visible="0~tIF (GetRow() <> 1 AND GetRow() = First(GetRow() FOR Page), 1, 0)" font.face="宋体" font.height="-9" )
)DW";
    Grid g(syntax, 2000, 400);   // 100 px high: 5 rows
    // The header is 0 high and a row is 80 units, 20 px, so five rows fill the 100 px.
    for (int i = 1; i <= 20; ++i)
        g.dw.setItem(g.dw.insertRow(0), "n", i);
    auto markedRows = [&]() {
        QList<long> rows;
        // An invisible object has an empty rectangle, so asking all twenty rows shows where the
        // expression in visible came out as 1.
        for (long r = 1; r <= 20; ++r)
            if (!g.rect("st_up", r).isEmpty())
                rows << r;
        return rows;
    };
    EXPECT_TRUE(markedRows().isEmpty()) << "row 1 is the first row of all";
    g.dw.scrollToRow(12);
    // Row 12 becomes the last of five, so the page starts at 12 - 5 + 1 = 8. The marker's value
    // for a row thus depends on the scroll position and must be worked out again after scrolling.
    EXPECT_EQ(g.dw.firstRowOnPage(), 8);
    EXPECT_EQ(markedRows(), QList<long>{8});
}

// ---- preview and pages -------------------------------------------------------------------

TEST(DataWindowView, PreviewShowsPagesAndServesPageFunctions)
{
    // A4 body: 1075 - 18 px header = 1057 px, 55 rows of 19 px a page.
    Grid g;
    g.rows(120);
    // 120 rows at 55 a page give pages of 55, 55 and 10 rows. Row 60 falls on the second, which
    // holds rows 56 to 110. These answers hold before the preview is switched on.
    EXPECT_EQ(g.dw.describe(QStringLiteral("Evaluate('pagecount()',1)")), QStringLiteral("3"));
    EXPECT_EQ(g.dw.describe(QStringLiteral("Evaluate('page()',60)")), QStringLiteral("2"));
    EXPECT_EQ(g.dw.describe(QStringLiteral("Evaluate('page()',0)")), QStringLiteral("1"));
    // Leaves a row of the second page current, so the preview has a page other than the first to
    // open on.
    g.dw.scrollToRow(70);
    EXPECT_EQ(g.dw.modify(QStringLiteral("DataWindow.Print.Preview=Yes DataWindow.Print.Preview.Rulers=Yes")), QString());
    EXPECT_EQ(g.dw.firstRowOnPage(), 56) << "the preview opens on the current row's page";
    EXPECT_EQ(g.dw.editorWidget(), nullptr);
    g.dw.scrollToRow(1);
    // At a quarter of its size the page is narrower than the view, so the grey beside it can be
    // sampled in the same picture as the paper and the ruler.
    g.dw.setObjectProperty(QStringLiteral("DataWindow.Print.Preview.Zoom"), QStringLiteral("25"));
    const QImage img = g.dw.renderView();
    const QRgb grey = qRgb(128, 128, 128);
    EXPECT_GT(pixelsOf(img, QRect(img.width() - 60, 100, 50, 50), grey), 0) << "beside the page";
    EXPECT_GT(pixelsOf(img, QRect(60, 40, 20, 20), qRgb(255, 255, 255)), 0) << "the paper";
    EXPECT_EQ(QColor(img.pixel(5, 100)), QColor(240, 240, 240)) << "the left ruler";
    EXPECT_EQ(g.dw.firstRowOnPage(), 1);
    // In the preview the page functions go by the printed page, 55 rows, and not by the 9 rows
    // that fit on the screen.
    EXPECT_EQ(g.dw.lastRowOnPage(), 55);
    g.dw.scrollNextPage();
    EXPECT_EQ(g.dw.firstRowOnPage(), 56);
    EXPECT_EQ(g.dw.getRow(), 56);
    g.dw.scrollToRow(115);
    // Row 115 lies on the third page, which starts at 2 * 55 + 1 = 111; from there one page back
    // starts at 56 again.
    EXPECT_EQ(g.dw.firstRowOnPage(), 111);
    g.dw.scrollPriorPage();
    EXPECT_EQ(g.dw.firstRowOnPage(), 56);
    g.dw.modify(QStringLiteral("DataWindow.Print.Preview=No"));
    // With the preview off, the point shows the plain white of the DataWindow, so neither the
    // paper's surroundings nor the ruler are left behind.
    EXPECT_EQ(g.dw.renderView().pixel(600, 150), qRgb(255, 255, 255));
}


// ---- more of what is painted and how a person uses it -------------------------------------

namespace {

// A freeform sheet: a grey DataWindow with bordered texts, a picture, a
// check box column, a formatted date, a password and an edit mask.
const char *const kSheet = R"DW(release 8;
datawindow(units=0 color=12632256 processing=0 )
header(height=0 )
detail(height=600 color="536870912" )
table(column=(type=char(1) name=checked dbname="t.checked" initial="F" )
 column=(type=date name=born dbname="t.born" )
 column=(type=char(20) name=password dbname="t.password" )
 column=(type=char(10) name=birthday dbname="t.birthday" )
 column=(type=decimal(2) name=score dbname="t.score" ) )
text(band=detail text="box" border="2" color="0" x="100" y="20" height="64" width="400" name=t_box font.face="宋体" font.height="-9" background.mode="1" )
text(band=detail text="raised" border="6" color="0" x="600" y="20" height="64" width="400" name=t_raised font.face="宋体" font.height="-9" background.mode="1" )
text(band=detail text="lowered" border="5" color="0" x="1100" y="20" height="64" width="400" name=t_lowered pointer="HyperLink!" font.face="宋体" font.height="-9" background.mode="1" )
bitmap(band=detail filename="h6_red.png" x="100" y="120" height="64" width="128" name=p_1 border="0" )
column(band=detail id=1 tabsequence=10 x="100" y="220" height="64" width="400" name=checked checkbox.on="T" checkbox.off="F" checkbox.text="选中" font.face="宋体" font.height="-9" background.mode="1" )
column(band=detail id=2 tabsequence=20 x="600" y="220" height="64" width="600" format="yyyy年mm月dd日" name=born font.face="宋体" font.height="-9" background.mode="1" )
column(band=detail id=3 tabsequence=30 x="100" y="320" height="64" width="400" name=password edit.password=yes font.face="宋体" font.height="-9" background.mode="1" )
column(band=detail id=4 tabsequence=40 x="600" y="320" height="64" width="400" name=birthday editmask.mask="####/##/##" font.face="宋体" font.height="-9" background.mode="1" )
column(band=detail id=5 tabsequence=50 x="100" y="420" height="64" width="400" format="######.00" name=score font.face="宋体" font.height="-9" background.mode="1" )
)DW";

} // namespace

// Compares the text that the painter would draw, not the item, because formats, masks and
// passwords change what is shown and leave the data as it was.
TEST(DataWindowView, DisplayValuesFollowFormatsAndEditStyles)
{
    Grid g(kSheet, 3200, 1200);
    const long r = g.dw.insertRow(0);
    g.dw.setItem(r, "born", QDate(2008, 9, 1));
    g.dw.setItem(r, "password", QStringLiteral("abc1"));
    g.dw.setItem(r, "birthday", QStringLiteral("20080901"));
    g.dw.setItem(r, "score", 80);
    // A second row whose items are not filled: null values must give empty text rather than a
    // formatted zero, a bare mask or asterisks.
    const long empty = g.dw.insertRow(0);
    auto &painter = g.dw.renderer().painter();
    const auto &lay = g.dw.renderer().layout();
    // Looks the object up in the layout by name and asks the painter for its text in that row,
    // which avoids reading it out of pixels.
    auto shown = [&](const char *name, long row) {
        return painter.displayText(lay.object(lay.objectIndex(QString::fromLatin1(name))), int(row));
    };
    struct Case {
        const char *column;
        long row;
        const char *text;
    } cases[] = {
        {"born", r, "2008年09月01日"},
        {"password", r, "****"},
        {"birthday", r, "2008/09/01"},
        {"score", r, "80.00"},
        {"born", empty, ""},
        {"score", empty, ""},
        {"password", empty, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(c.column, c.row), QString::fromUtf8(c.text)) << c.column << " " << c.row;
}

TEST(DataWindowView, BordersPicturesAndPointers)
{
    QTemporaryDir dir;
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath(QStringLiteral("h6_red.png"))));
    // The sheet names its picture without a path, so the directory must be set before the control
    // is painted. An 8 x 8 image of pure red makes the stretched result easy to count.
    rt::setImageDirectory(dir.path());
    Grid g(kSheet, 3200, 1200);
    g.dw.insertRow(0);
    const QImage img = g.dw.renderView();
    const QColor grey(192, 192, 192), white(255, 255, 255), dark(128, 128, 128), black(0, 0, 0);
    // The border lies one pixel outside the object.
    struct Case {
        const char *name;
        // A raised border is light on the top and left and dark on the bottom and right, as if lit
        // from the upper left; a lowered one is the reverse, and a plain box is black all round.
        QColor topLeft, bottomRight;
    } cases[] = {{"t_box", black, black}, {"t_raised", white, dark}, {"t_lowered", dark, white}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect r = g.rect(c.name, 1);
        ASSERT_FALSE(r.isEmpty());
        // All four sides are sampled at their middle, away from the corners where two colours
        // meet. Three pixels out, the border must have ended and the background show.
        EXPECT_EQ(QColor(img.pixel(r.center().x(), r.top() - 1)), c.topLeft);
        EXPECT_EQ(QColor(img.pixel(r.left() - 1, r.center().y())), c.topLeft);
        EXPECT_EQ(QColor(img.pixel(r.center().x(), r.bottom() + 1)), c.bottomRight);
        EXPECT_EQ(QColor(img.pixel(r.right() + 1, r.center().y())), c.bottomRight);
        EXPECT_EQ(QColor(img.pixel(r.center().x(), r.top() - 3)), grey) << "the DataWindow's colour around";
    }
    const QRect pic = g.rect("p_1", 1);
    // 128 x 64 units are about 28 x 16 px, not square like the source, so a picture that kept its
    // proportions would leave some pixels uncovered.
    EXPECT_EQ(pixelsOf(img, pic, qRgb(255, 0, 0)), pic.width() * pic.height()) << "the picture stretched to its object";
    // Back to no directory before the temporary one is deleted at the end of the test, so that
    // later tests do not look for pictures there.
    rt::setImageDirectory(QString());

    // Over an object with a pointer, the pointer shows.
    rt::test::mouseMove(g.dw.control(), g.unitsAt("t_lowered", 1));
    EXPECT_EQ(g.dw.widget()->cursor().shape(), Qt::PointingHandCursor);
    // Moving on to an object without a pointer of its own must bring the arrow back; otherwise the
    // hand would stay for the rest of the control.
    rt::test::mouseMove(g.dw.control(), g.unitsAt("t_box", 1));
    EXPECT_EQ(g.dw.widget()->cursor().shape(), Qt::ArrowCursor);
}

// The item starts as F through the column's initial value. A click or the space key changes it at
// once, with an itemchanged for each change and no acceptText() in between.
TEST(DataWindowView, ACheckBoxColumnTogglesBetweenItsValues)
{
    Grid g(kSheet, 3200, 1200);
    g.dw.insertRow(0);
    QStringList log;
    record(g.dw, log, {"itemchanged"});
    g.click("checked", 1);
    EXPECT_EQ(g.dw.getItemString(1, "checked"), QStringLiteral("T"));
    EXPECT_EQ(g.dw.editorWidget(), nullptr) << "a check box needs no editor";
    rt::test::pressKey(g.dw.control(), Qt::Key_Space);
    EXPECT_EQ(g.dw.getItemString(1, "checked"), QStringLiteral("F"));
    EXPECT_EQ(log, (QStringList{"itemchanged(1,checked,T)", "itemchanged(1,checked,F)"}));
    // The box shows its tick only when on.
    const QRect cell = g.rect("checked", 1);
    // Limited to the 14 px where the box is drawn, because the caption beside it is ink as well
    // and would hide the difference the tick makes.
    const QRect box(cell.left() + 1, cell.top(), 14, cell.height());
    // Measured while the item is F: this is the ink of the empty box, against which the tick is
    // compared.
    const int off = inkIn(g.dw.renderView(), box);
    g.dw.on("itemchanged", []() { return 1; });   // refuses the next change
    g.click("checked", 1);
    EXPECT_EQ(g.dw.getItemString(1, "checked"), QStringLiteral("F"));
    // setItem() does not ask itemchanged, so the value goes in although the handler above refuses
    // what a person changes.
    g.dw.setItem(1, "checked", QStringLiteral("T"));
    EXPECT_GT(inkIn(g.dw.renderView(), box), off);
}

TEST(DataWindowView, MouseAndKeyEventsCarryTheirArguments)
{
    Grid g;
    g.rows(3);
    QStringList log;
    // These events are declared on the control by name before handlers are attached to them.
    for (const char *e : {"doubleclicked", "rbuttondown", "ue_mouseup", "lbuttonup", "ue_mousemove", "key"})
        g.dw.declareEvent(QString::fromLatin1(e));
    record(g.dw, log, {"doubleclicked", "rbuttondown", "ue_mouseup", "lbuttonup", "ue_mousemove", "key"});
    const QPoint at = g.unitsAt("sex", 2);
    const QString xy = QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
    rt::test::rightClick(g.dw.control(), at);
    // A single click leads to ue_mouseup and lbuttonup here; doubleclicked is recorded as well and
    // must stay out of the log.
    rt::test::clickAt(g.dw.control(), at);
    rt::test::mouseMove(g.dw.control(), at);
    rt::test::pressKey(g.dw.control(), Qt::Key_Home, Qt::ShiftModifier);
    // The mouse events end with the row and the object, but ue_mousemove starts with a flags value
    // and has neither. For key, Home arrives as 36, and Shift held down as 1 in the second
    // argument.
    EXPECT_EQ(log, (QStringList{QStringLiteral("rbuttondown(%1,2,sex)").arg(xy), QStringLiteral("ue_mouseup(%1,2,sex)").arg(xy),
                                QStringLiteral("lbuttonup(%1,2,sex)").arg(xy), QStringLiteral("ue_mousemove(0,%1)").arg(xy), QStringLiteral("key(36,1)")}));
    // key answering 1 swallows the key: typing reaches no editor.
    log.clear();
    g.dw.on("key", []() { return 1; });
    g.click("name", 1);
    rt::test::type(g.dw.control(), QStringLiteral("x"));
    EXPECT_EQ(qobject_cast<QLineEdit *>(g.dw.editorWidget())->text(), QStringLiteral("学生1"));
    // The key is reported as 88, the code of the X key, although a small x was typed. The recorder
    // still logs it while the later handler's 1 keeps it from the editor.
    EXPECT_EQ(log.last(), QStringLiteral("key(88,0)"));
}

TEST(DataWindowView, ARunTimeErrorInAnEventReachesSystemError)
{
    Grid g;
    g.rows(2);
    int raised = 0;
    // The handler refers to the local counter, so it has to be taken off again before the test
    // ends.
    rt::setSystemErrorHandler([&] { ++raised; });
    g.dw.setRow(1);
    // The exception leaves the script in the middle of the click, and the control must pass it to
    // the system error handler rather than let it travel on into Qt's event handling.
    g.dw.on("clicked", []() { rt::throwNullObject(QStringLiteral("iw_dw")); });
    g.click("code", 2);
    EXPECT_EQ(raised, 1);
    // The name comes from setInstanceName() in Grid, which is how the error tells which object
    // failed.
    EXPECT_EQ(rt::error().Object, QStringLiteral("dw_1"));
    EXPECT_EQ(rt::error().ObjectEvent, QStringLiteral("clicked"));
    EXPECT_EQ(g.dw.getRow(), 1) << "the rest of the click did not happen";
    rt::setSystemErrorHandler(nullptr);
}

TEST(DataWindowView, GridColumnsResizeByTheirHeadersEdge)
{
    Grid g;
    g.rows(2);
    const QRect name = g.rect("name_t", 0), sex = g.rect("sex_t", 0);
    // right() is the last pixel inside the caption, so one further is the border between the two
    // columns.
    const QPoint edge(name.right() + 1, name.center().y());
    // Sends events straight to the widget in pixels, because the drag needs press, move and
    // release as separate steps with the button state of each.
    auto send = [&](QEvent::Type t, const QPoint &p, Qt::MouseButtons b) {
        QMouseEvent e(t, QPointF(p), QPointF(g.dw.widget()->mapToGlobal(p)), Qt::LeftButton, b, Qt::NoModifier);
        QApplication::sendEvent(g.dw.widget(), &e);
    };
    // Without a button pressed this is mere hovering; the cursor has to announce the resizing
    // before it begins.
    send(QEvent::MouseMove, edge, Qt::NoButton);
    EXPECT_EQ(g.dw.widget()->cursor().shape(), Qt::SizeHorCursor);
    int clicks = 0;
    g.dw.on("clicked", [&]() { ++clicks; });
    send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
    send(QEvent::MouseMove, edge + QPoint(35, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, edge + QPoint(35, 0), Qt::NoButton);
    // A press on the edge belongs to the resizing, so it must not reach the scripts as a click on
    // the header.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(g.rect("name_t", 0).width(), name.width() + 35);
    // The cells take the new width together with the caption, so the column stays aligned.
    EXPECT_EQ(g.rect("name", 1).width(), name.width() + 35);
    EXPECT_EQ(g.rect("sex_t", 0).left(), sex.left() + 35) << "the columns on the right move along";
    // 35 px are 160 units, so the width grows from 320 to 480. describe() shows that the object's
    // own property changed and not just the picture.
    EXPECT_EQ(g.dw.describe(QStringLiteral("name.width")), QString::number(320 + 160));
}

TEST(DataWindowView, TypedTextSurvivesModifyAndNewRowsWhileItsCellStaysCurrent)
{
    Grid g;
    g.rows(2);
    // Each keystroke recolours the header and, once, destroys an object in
    // front of the column: the layout is rebuilt under the editor.
    bool destroyed = false;
    g.dw.on("editchanged", [&](rt::Args &a) {
        // The length differs with each key, giving 255, 510 and 765, so every keystroke makes a
        // real change to the layout while the editor is open.
        g.dw.modify(QStringLiteral("name_t.Color='%1'").arg(a[2].toString().size() * 255));
        // The flag limits this to the first key, as code_t can be destroyed once only.
        if (!destroyed) {
            destroyed = true;
            EXPECT_EQ(g.dw.modify(QStringLiteral("destroy code_t")), QString());
        }
    });
    g.click("name", 2);
    rt::test::type(g.dw.control(), QStringLiteral("abc"));
    // A row is appended while the text is still not accepted. Row 2 stays current, so its editor
    // and the abc in it must stay too.
    g.dw.insertRow(0);
    rt::test::type(g.dw.control(), QStringLiteral("d"), false);
    ASSERT_NE(g.dw.editorWidget(), nullptr);
    // The d joins the earlier text. Had the editor been rebuilt, abc would be lost or replaced.
    EXPECT_EQ(qobject_cast<QLineEdit *>(g.dw.editorWidget())->text(), QStringLiteral("abcd"));
    EXPECT_EQ(g.dw.acceptText(), 1);
    // The typed text lands in row 2, where it was begun, and not in the row added in between.
    EXPECT_EQ(g.dw.getItemString(2, "name"), QStringLiteral("abcd"));
    EXPECT_EQ(g.dw.rowCount(), 3);
}

// ---- lifetime ------------------------------------------------------------------

namespace {

// A window holding a grid, as the system's windows hold theirs.
class GridWindow : public rt::Window {
public:
    explicit GridWindow(rt::Object *parent = nullptr) : rt::Window(parent)
    {
        rt::test::setLogicalDpi(96);
        resize(3400, 1000);
        // The window is the parent and deletes the control with itself, so tests delete the window
        // alone. dw_1 is a plain pointer and dangles once the control has been deleted first.
        dw_1 = new DataWindowControl(this);
        QString err;
        EXPECT_EQ(dw_1->create(QString::fromUtf8(rt::dw::testdefs::kGrid), &err), 1) << err.toStdString();
        dw_1->setInstanceName(QStringLiteral("dw_1"));
        dw_1->place(10, 10, 3200, 800);
        dw_1->setTabOrder(10);
        for (int i = 1; i <= 2; ++i) {
            const long r = dw_1->insertRow(0);
            dw_1->setItem(r, "code", QStringLiteral("00%1").arg(i));
            dw_1->setItem(r, "name", QStringLiteral("学生%1").arg(i));
            dw_1->setItem(r, "sex", i % 2);
        }
    }
    DataWindowControl *dw_1;
};

// Delivers the deletions that closing a window has posted. No event loop runs in a test, so
// without this call a closed window would still be there when its end is checked.
void deleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

// Whatever goes first (the window, its widgets, the control or its place in
// Control[]), the rest goes without touching what is gone, and no script of
// the half-gone control runs.
TEST(DataWindowControlLifetime, AnOpenEditorWithTypedTextSurvivesEveryOrderOfDestruction)
{
    struct Case {
        const char *what;
        const char *column;   // an edit or a drop-down list
        // Takes the window apart in its own order and must leave both window and control
        // destroyed. It may remove log entries that are legitimate before the teardown starts;
        // whatever remains in the log fails the case.
        std::function<void(GridWindow *, QStringList &log)> end;
    };
    const std::vector<Case> cases{
        {"the window is deleted", "name", [](GridWindow *w, QStringList &) { delete w; }},
        {"the window is deleted (drop-down)", "sex", [](GridWindow *w, QStringList &) { delete w; }},
        {"the window is closed", "name", [](GridWindow *w, QStringList &log) {
             // The window object still exists after this call, so its log can be cleared first;
             // the deletion follows when the posted events are delivered.
             EXPECT_EQ(rt::closeWindow(w), 1);
             log.clear();   // closing is no teardown yet: leaving the control may accept the text
             deleteLaterNow();
         }},
        {"the window's widget goes first", "name", [](GridWindow *w, QStringList &log) {
             delete w->widget();
             log.clear();   // as on closing, the whole control saw the focus leave
             delete w;
         }},
        {"the control's view goes first", "name", [](GridWindow *w, QStringList &) {
             delete w->dw_1->widget();
             delete w;
         }},
        {"the control's editor goes first", "name", [](GridWindow *w, QStringList &log) {
             // The editor vanishes while the control lives on, so the control must notice it and
             // not keep a dead pointer: editorWidget() is null and getText() falls back to the
             // item's own value.
             delete w->dw_1->editorWidget();
             // the text typed into it goes with it
             EXPECT_EQ(w->dw_1->editorWidget(), nullptr);
             EXPECT_EQ(w->dw_1->getText(), QStringLiteral("学生2"));
             EXPECT_EQ(w->dw_1->acceptText(), 1);
             EXPECT_EQ(w->dw_1->getItemString(2, "name"), QStringLiteral("学生2"));
             // Removes this one event and leaves others such as itemchanged in the log, where they
             // would still fail the case.
             log.removeAll(QStringLiteral("losefocus"));   // the focus did leave the control
             delete w;
         }},
        {"the control goes first", "name", [](GridWindow *w, QStringList &) {
             // The window must forget the control when it goes, or deleting the window would
             // delete it a second time.
             delete w->dw_1;
             delete w;
         }},
        {"its place in Control[] goes first", "sex", [](GridWindow *w, QStringList &) {
             // The place in Control[] is an object apart from the DataWindow control. The widget
             // goes with it, yet the control remains and must answer acceptText() with nothing
             // left to accept.
             delete w->dw_1->control();
             EXPECT_EQ(w->dw_1->widget(), nullptr);
             EXPECT_EQ(w->dw_1->acceptText(), 1);
             delete w;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *w = new GridWindow;
        ASSERT_EQ(rt::open(w), 1);
        // QPointer turns null when its object is deleted, so the end of both objects can be
        // checked without touching them.
        QPointer<GridWindow> alive(w);
        DataWindowControl *dw = w->dw_1;
        QStringList log;
        QPointer<DataWindowControl> dwAlive(dw);
        for (const char *e : {"itemchanged", "itemerror", "losefocus", "rowfocuschanged", "itemfocuschanged"})
            dw->on(QString::fromLatin1(e), [&log, dwAlive, e] {
                log << QString::fromLatin1(e);
                EXPECT_TRUE(dwAlive);
            });
        rt::test::clickAt(dw->control(), QPoint(rt::pixelsToUnitsX(dw->objectPixelRect(QString::fromLatin1(c.column), 2).center().x()),
                                                rt::pixelsToUnitsY(dw->objectPixelRect(QString::fromLatin1(c.column), 2).center().y())));
        ASSERT_NE(dw->editorWidget(), nullptr);
        // Both ways leave an edit that is not accepted yet, the state in which a teardown is
        // tempted to accept the text and run scripts. A line edit is typed into, and the drop-down
        // list gets its text set.
        if (QString::fromLatin1(c.column) == QLatin1String("name"))
            rt::test::type(dw->control(), QStringLiteral("王五"));
        else
            EXPECT_EQ(dw->setText(QStringLiteral("女")), 1);
        // Drops the events of the click and the typing, so that the final comparison covers the
        // teardown alone.
        log.clear();
        c.end(w, log);
        EXPECT_FALSE(alive);
        EXPECT_FALSE(dwAlive);
        EXPECT_EQ(log, QStringList()) << "no script of a control that is going";
    }
}

// A form that starts empty: the row inserted into it is current, reported
// once as after a retrieve, and what a person types goes into it.
TEST(DataWindowView, TheFirstRowInsertedIntoAnEmptyControlTakesTheTyping)
{
    auto *w = new GridWindow;
    DataWindowControl *dw = w->dw_1;
    // GridWindow puts two rows in; they are removed before the window opens, so that it opens on
    // an empty control that has no current row.
    dw->reset();
    ASSERT_EQ(rt::open(w), 1);
    dw->setFocus();
    QStringList log;
    record(*dw, log, {"rowfocuschanged", "itemfocuschanged", "itemchanged"});
    // Inserting into the empty control makes the row current by itself, with one row event
    // followed by one item event for the first column of the tab sequence.
    ASSERT_EQ(dw->insertRow(0), 1);
    EXPECT_EQ(dw->getRow(), 1);
    EXPECT_EQ(log, (QStringList{QStringLiteral("rowfocuschanged(1)"), QStringLiteral("itemfocuschanged(1,code)")}));
    ASSERT_EQ(dw->insertRow(0), 2);
    EXPECT_EQ(dw->getRow(), 1);
    EXPECT_EQ(log.size(), 2) << "a second row changes nothing current";
    log.clear();
    // Nothing is clicked first: the control has the focus, and the insertion alone must have made
    // code in row 1 ready for typing.
    rt::test::type(dw->control(), QStringLiteral("101"));
    EXPECT_EQ(dw->acceptText(), 1);
    EXPECT_EQ(dw->getItemString(1, "code"), QStringLiteral("101"));
    EXPECT_EQ(log, QStringList{QStringLiteral("itemchanged(1,code,101)")});
    delete w;
}

namespace {
// Global because the user object is created by its class name and attaches its handlers in its
// constructor, where no local log of the test could be handed in. It is cleared before each stage
// for that reason.
QStringList g_lifeLog;

// A user object holding a grid, opened by OpenUserObject; the grid's
// scripts are attached where the class builds it.
class uo_dw_grid_panel : public rt::UserObject {
public:
    // The parent is optional, as the object is made through the class registry. Handlers are
    // attached before the object is opened, so its constructor events are not missed.
    explicit uo_dw_grid_panel(rt::Object *parent = nullptr) : rt::UserObject(parent)
    {
        resize(3300, 900);
        dw_1 = new DataWindowControl(this);
        dw_1->setInstanceName(QStringLiteral("dw_1"));
        dw_1->place(10, 10, 3200, 800);
        dw_1->on(QStringLiteral("constructor"), [] { g_lifeLog << QStringLiteral("dw_1.constructor"); });
        dw_1->on(QStringLiteral("destructor"), [] { g_lifeLog << QStringLiteral("dw_1.destructor"); });
        on(QStringLiteral("constructor"), [] { g_lifeLog << QStringLiteral("uo.constructor"); });
    }
    DataWindowControl *dw_1;
};
// Makes the class known by name; openUserObject() in the test below finds it through the string
// "uo_dw_grid_panel".
RT_REGISTER_CLASS(uo_dw_grid_panel, UserObject);
} // namespace

// Scripts attach constructor and destructor to the DataWindow control
// itself; they run when its window opens and closes, or its user object is
// opened and closed, once each.
TEST(DataWindowControlEvents, ConstructorAndDestructorRunOnTheControlOnce)
{
    g_lifeLog.clear();
    auto *w = new GridWindow;
    // The prefix tells the window's grid from the user object's, since both are called dw_1 and
    // log to the same list.
    w->dw_1->on(QStringLiteral("constructor"), [] { g_lifeLog << QStringLiteral("window dw_1.constructor"); });
    w->dw_1->on(QStringLiteral("destructor"), [] { g_lifeLog << QStringLiteral("window dw_1.destructor"); });
    ASSERT_EQ(rt::open(w), 1);
    EXPECT_EQ(g_lifeLog, QStringList{QStringLiteral("window dw_1.constructor")});

    g_lifeLog.clear();
    uo_dw_grid_panel *uo = nullptr;
    // The new object comes back through uo, with the constructor events already run by the time
    // the call returns.
    ASSERT_EQ(rt::openUserObject(w, uo, QStringLiteral("uo_dw_grid_panel"), 0, 0), 1);
    ASSERT_NE(uo, nullptr);
    EXPECT_EQ(g_lifeLog, (QStringList{QStringLiteral("dw_1.constructor"), QStringLiteral("uo.constructor")}))
        << "the user object's controls first, the window's grid not again";

    // Raising it again where the window raises it runs nothing more.
    g_lifeLog.clear();
    // Raised on the control's place in Control[], not on the DataWindow control itself. The
    // scripts have run for this opening, and a repeat by this way must not reach them.
    uo->dw_1->control()->triggerEvent(QStringLiteral("constructor"));
    w->dw_1->control()->triggerEvent(QStringLiteral("constructor"));
    EXPECT_TRUE(g_lifeLog.isEmpty());

    EXPECT_EQ(rt::closeUserObject(w, uo), 1);
    // Closing the user object runs the script of its own grid; the window's grid stays open and
    // logs nothing.
    EXPECT_EQ(g_lifeLog, QStringList{QStringLiteral("dw_1.destructor")});
    g_lifeLog.clear();
    QPointer<GridWindow> alive(w);
    EXPECT_EQ(rt::closeWindow(w), 1);
    // Checked before the posted deletion is delivered: the script runs at the close, while the
    // control is still whole.
    EXPECT_EQ(g_lifeLog, QStringList{QStringLiteral("window dw_1.destructor")});
    deleteLaterNow();
    EXPECT_FALSE(alive);
}

// A key neither the editor nor the control uses goes on to the window once:
// the key event runs once, also when its script adds the first row.
TEST(DataWindowView, AKeyNobodyUsesRaisesTheKeyEventOnce)
{
    // Both starting points matter because the key takes a different way: with rows an editor has
    // the focus and sees the key first, and without rows the control gets it directly.
    for (bool startEmpty : {false, true}) {
        SCOPED_TRACE(startEmpty ? "an empty form" : "a list with rows");
        auto *w = new GridWindow;
        DataWindowControl *dw = w->dw_1;
        if (startEmpty)
            dw->reset();
        ASSERT_EQ(rt::open(w), 1);
        int keys = 0;
        dw->on(QStringLiteral("key"), [&] {
            ++keys;
            // Adding the first row opens an editor in the middle of the key event. The key being
            // handled must not be delivered to that new editor as well, or keys would come to 2.
            if (dw->rowCount() == 0)
                dw->insertRow(0);
        });
        if (!startEmpty)
            rt::test::clickAt(dw->control(), QPoint(rt::pixelsToUnitsX(dw->objectPixelRect(QStringLiteral("name"), 1).center().x()),
                                                    rt::pixelsToUnitsY(dw->objectPixelRect(QStringLiteral("name"), 1).center().y())));
        else
            dw->setFocus();
        rt::test::pressKey(dw->control(), Qt::Key_Insert);
        EXPECT_EQ(keys, 1);
        ASSERT_NE(dw->editorWidget(), nullptr);
        // Repeats the check with the editor that the first key may have opened.
        rt::test::pressKey(dw->control(), Qt::Key_F1);
        EXPECT_EQ(keys, 2);
        // The empty form gains its row from the first key alone, because at the second one
        // rowCount() is already 1.
        EXPECT_EQ(dw->rowCount(), startEmpty ? 1 : 2);
        delete w;
    }
}

TEST(DataWindowView, ANullFilterAsksInTheFilterDialog)
{
    // Rows alternate boys (sex 1) and girls (sex 0); "sex = 1" is in force
    // when the dialog opens.
    struct Case {
        const char *name;
        // Given to the dialog in this order, one for each time it is shown.
        std::vector<const char *> answers;   // typed expressions; nullptr presses Cancel
        int result;
        const char *filterAfter;
        // Rows left out of four. With codes 001 to 004, "sex = 0" leaves rows 2 and 4, and adding
        // code <> '002' leaves row 4 alone.
        long rowsAfter;
        int refusals;                        // message boxes for refused expressions
    } cases[] = {
        {"cancel keeps the filter", {nullptr}, -1, "sex = 1", 2, 0},
        {"a valid expression applies", {"sex = 0 and code <> '002'"}, 1, "sex = 0 and code <> '002'", 1, 0},
        {"a refused expression keeps the dialog open", {"nosuch = 1", "sex = 0"}, 1, "sex = 0", 2, 1},
        {"refused twice, then cancelled", {"sex = ", "sex = 1 and", nullptr}, -1, "sex = 1", 2, 2},
        {"empty text shows every row", {""}, 1, "", 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt::test::resetPrintHooks();
        rt::test::clearMessageBoxes();
        Grid g;
        g.rows(4);
        ASSERT_EQ(g.dw.setFilter("sex = 1"), 1);
        // setFilter() stores the expression and filter() applies it, so both are needed to have
        // "sex = 1" in force and rows 1 and 3 showing.
        ASSERT_EQ(g.dw.filter(), 1);
        ASSERT_EQ(g.dw.rowCount(), 2);
        // All answers are queued beforehand, because the dialog opens and closes inside filter().
        for (const char *a : c.answers) {
            if (a)
                rt::test::answerFilterDialog(QString::fromUtf8(a));
            else
                rt::test::cancelFilterDialog();
        }
        // A refused expression shows a message box before the dialog asks again, and each box
        // needs an answer waiting.
        for (int i = 0; i < c.refusals; ++i)
            rt::test::answerMessageBox(1);
        // Null is not an expression but a request to ask the user; it is accepted with 1, and the
        // dialog waits until filter() is called.
        EXPECT_EQ(g.dw.setFilter(QVariant()), 1);
        EXPECT_EQ(g.dw.rowCount(), 2) << "nothing changes before Filter()";
        EXPECT_EQ(g.dw.filter(), c.result);
        EXPECT_EQ(g.dw.filterText(), QString::fromUtf8(c.filterAfter));
        EXPECT_EQ(g.dw.rowCount(), c.rowsAfter);
        // Filtered rows move to another buffer and are not lost, so the two counts add up to the
        // four rows inserted.
        EXPECT_EQ(g.dw.rowCount() + g.dw.filteredCount(), 4);
        const auto &log = rt::test::filterDialogs();
        ASSERT_EQ(log.size(), c.answers.size());
        // The dialog starts from the expression in force, although setFilter() was called with
        // null in between.
        EXPECT_EQ(log.front().initial, QStringLiteral("sex = 1"));
        for (size_t i = 0; i < log.size(); ++i)
            EXPECT_EQ(log[i].ok, c.answers[i] != nullptr) << i;
        EXPECT_EQ(int(rt::test::messageBoxes().size()), c.refusals);
        // No answer is left over, so there were no fewer boxes than refusals.
        EXPECT_EQ(rt::test::pendingMessageBoxAnswers(), 0);
    }
}

TEST(DataWindowView, AFilterDialogAsksAgainUntilAFilterIsSet)
{
    rt::test::resetPrintHooks();
    Grid g;
    g.rows(4);
    ASSERT_EQ(g.dw.setFilter(QVariant()), 1);
    rt::test::cancelFilterDialog();
    // Cancelling leaves the request standing, so the next call asks again instead of applying an
    // empty filter.
    EXPECT_EQ(g.dw.filter(), -1);
    rt::test::answerFilterDialog(QStringLiteral("sex = 0"));
    EXPECT_EQ(g.dw.filter(), 1) << "a cancelled dialog leaves the next Filter() asking";
    EXPECT_EQ(g.dw.rowCount(), 2);
    EXPECT_EQ(g.dw.filter(), 1) << "once set, the filter applies without asking";
    // Three calls of filter() but two dialogs: the third call used the expression entered in the
    // second.
    EXPECT_EQ(rt::test::filterDialogs().size(), 2u);
    // A DataStore has nobody to ask.
    rt::DataStore ds;
    ASSERT_EQ(ds.create(QString::fromUtf8(rt::dw::testdefs::kGrid)), 1);
    ASSERT_EQ(ds.setFilter(QVariant()), 1);
    // Without a control there is no dialog, and the call fails at once; the count below is still
    // 2.
    EXPECT_EQ(ds.filter(), -1);
    EXPECT_EQ(rt::test::filterDialogs().size(), 2u);
}
