// The print preview: the copy of the list (rows, sort, state) and its
// dressing with the four objects exactly as sent to Modify, the escaped
// title, grids without visible columns, paging a page at a time on a
// 100-page list, the font scale and preview zoom, rulers and orientation,
// right-click text editing on the copy and the file menu with its close item.
#include "preview/m_preview.h"
#include "preview/w_preview.h"

#include "controls/uo_picture.h"
#include "runtime/core/datetime.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/testing/core_hooks.h"
#include "runtime/testing/dw_hooks.h"
#include "runtime/testing/full_disk.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/menu.h"
#include "session/session.h"
#include "viewtools/gf_createdw.h"
#include "viewtools/viewtools_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Ties a buffer to its row count, so that one loop can walk the primary, filter and delete buffers
// although each has its own counting method.
struct DWBufferRows {
    rt::DWBuffer buffer;
    long count;
};

// Right edge of c3, the last visible column, as an expression: its X plus its Width. In the
// expected statements it follows a static value and a tab, as in width='174<tab>Long(...)', so the
// object's width follows the column.
const QString kEdgeW = QStringLiteral("Long(Describe(\"c3.X\")) + Long(Describe(\"c3.Width\"))");

// The four statements for column c3 and the title 学 生 名 册, written out.
QStringList expectedStatements()
{
    // The comparison is on exact text, so odd spacing, the missing space after 'today()' and the
    // tabs all count. The date's statement spells c3.width in lower case, which is why it has the
    // expression written out instead of using kEdgeW.
    return {
        QStringLiteral("CREATE Text(band=foreground alignment='0' text='' border='0' color='0' x='0\t0' y='0\t0' height='252' "
                       "width='174\t")
            + kEdgeW
            + QStringLiteral(" + 10'  name=st_back  font.face='Arial' font.height='-12' font.weight='400'  font.family='2' "
                             "font.pitch='2' font.charset='0' background.mode='2' background.color='16777215')"),
        QStringLiteral("CREATE Line(band=foreground x1='0\t0' y1='252' x2='297\t") + kEdgeW
            + QStringLiteral("' y2='252'  name=l_1 pen.style='0' pen.width='5' pen.color='12632256'  background.mode='2' "
                             "background.color='16777215')"),
        QStringLiteral("CREATE Text(band=foreground alignment='2' text='学 生 名 册' border='0' color='0' x='549\t0' y='12' "
                       "height='104' width='613\t")
            + kEdgeW
            + QStringLiteral("'  name=st_title  font.face='楷体_GB2312' font.height='-20' font.weight='700'  font.family='0' "
                             "font.pitch='2' font.charset='134' background.mode='2' background.color='16777215')"),
        QStringLiteral("CREATE Compute(band=foreground alignment='2' expression='today()'border='0' color='0' x='549\t0' "
                       "y='140' height='68' width='261\tLong(Describe(\"c3.X\")) + Long(Describe(\"c3.width\"))' "
                       "format='yyyy年mm月dd日'  name=st_date  font.face='宋体' font.height='-9' font.weight='700'  "
                       "font.family='0' font.pitch='2' font.charset='134' background.mode='2' background.color='16777215')"),
    };
}

// Fixture with a fresh three-column list for each test. A test prepares the list, then hands its
// checks to open(), which runs them inside the preview while it is open. What is read from the
// list after open() shows whether the preview left it alone.
class Preview : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty string means the grid was made. A fatal failure here keeps the test body from
        // running on a list without columns.
        ASSERT_EQ(gf_createdw(&list, 3), QString());
        // c1 counts up while c2 counts down: r1 has 5, r2 has 4, and so on to r5 with 1. Sorting
        // by c2 ascending therefore turns the list round, which makes the order visible in c1.
        for (int i = 1; i <= 5; ++i)
            list.importString(QStringLiteral("r%1\t%2\tx\n").arg(i).arg(6 - i));
    }
    // Hooks and tracing outlive a single test, and a failed ASSERT leaves the body before its own
    // clean-up. googletest still calls TearDown then, so the next test starts from a known state.
    void TearDown() override
    {
        rt::test::clearOnOpen();
        rt::test::setDwTrace(false);
        rt::test::releaseClock();
    }
    // Opens the preview on parm and runs act on it from the open hook. An ASSERT that fails inside
    // act leaves only act: the window is still closed below, and the test goes on after open().
    void open(rt::Object *parm, const std::function<void(w_preview *)> &act)
    {
        // The hook captures act by reference, so it must not fire once this call has returned.
        // TearDown drops it.
        rt::test::onOpen(QStringLiteral("w_preview"), [&](rt::Window *w) {
            act(static_cast<w_preview *>(w));
            // act may have closed the window itself, as the tests of 关闭 and Esc do, so it is
            // closed here only when still open.
            if (w->isOpen())
                rt::closeWindow(w);
        });
        ASSERT_EQ(rt::openWithParm(QStringLiteral("w_preview"), parm), 1);
    }
    // Keeps only the statements that create objects, in the order sent. The trace also holds other
    // changes, such as colours and positions.
    static QStringList creates(const QStringList &modifies)
    {
        QStringList l;
        for (const QString &m : modifies)
            if (m.startsWith(QLatin1String("CREATE")))
                l << m;
        return l;
    }
    rt::DataWindowControl list;
};

TEST_F(Preview, DecorationStatementsAreExact)
{
    EXPECT_EQ(w_preview::decorationStatements(QStringLiteral("c3"), QStringLiteral("学 生 名 册")), expectedStatements());
}

// The hidden c2 is also the sort column, so the test shows that a column can steer the row order
// without being dressed.
TEST_F(Preview, GridCopyIsDressedAndTheListStaysAsItWas)
{
    list.setTitle(QStringLiteral("学 生 名 册"));
    list.modify(QStringLiteral("c2.Visible=0"));
    list.setSort(QStringLiteral("c2 A"));
    list.sort();
    // Taken after the title, visibility and sort are set, so that the comparison at the end sees
    // only what the preview changed.
    const QString before = list.describe(QStringLiteral("DataWindow.Syntax"));
    // Tracing starts before the window opens because the dressing happens while it opens.
    rt::test::setDwTrace(true);
    open(&list, [&](w_preview *w) {
        const QStringList modifies = rt::test::dwTraceTexts(QStringLiteral("modify"));
        EXPECT_EQ(creates(modifies), expectedStatements());
        // The visible column's heading moves down to 280, below the line drawn at 252.
        EXPECT_TRUE(modifies.contains(QStringLiteral("c1_t.BackGround.Color = '16777215' c1_t.Y = 280")));
        EXPECT_FALSE(modifies.contains(QStringLiteral("c2_t.BackGround.Color = '16777215' c2_t.Y = 280")));
        // A hidden column's heading is not moved and keeps its Y of 4.
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("c2_t.Y")), QStringLiteral("4"));
        // The header grows from the grid's 72, seen in the test without visible columns, to 344,
        // which makes room for title, date and line above the headings.
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Header.Height")), QStringLiteral("344"));
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("st_title.Text")), QStringLiteral("学 生 名 册"));
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Print.Preview")), QStringLiteral("yes"));
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Print.Preview.Rulers")), QStringLiteral("yes"));
        ASSERT_EQ(w->dw_1->rowCount(), 5);
        EXPECT_EQ(w->dw_1->getItemString(1, "c1"), QStringLiteral("r5"));   // sorted as the list
        EXPECT_EQ(w->cbx_1->isChecked(), true);
        EXPECT_EQ(w->cbx_2->isChecked(), false);
        EXPECT_EQ(w->em_1->text(), QStringLiteral("100"));
        EXPECT_EQ(w->ddlb_1->text(), QStringLiteral("100%"));
        // The pages are not counted on opening. The count is filled in by the first paging click,
        // as the 100-page test shows.
        EXPECT_EQ(w->ii_pagecount, 0);
        // Pins the number of controls in the window; adding or removing one means changing this
        // number.
        EXPECT_EQ(w->controls().size(), 27);
        // Changes of the copy stay in the copy.
        w->em_1->setText(QStringLiteral("80"));
        // The font scale is applied by the modified event, raised here by hand after the text is
        // set.
        w->em_1->triggerEvent(QStringLiteral("modified"));
        w->dw_1->modify(QStringLiteral("c1_t.Text='改'"));
    });
    rt::test::setDwTrace(false);
    EXPECT_EQ(list.describe(QStringLiteral("DataWindow.Syntax")), before);
    // The copy was set to 80 above, so a 100 here shows that the zoom did not reach the list.
    EXPECT_EQ(list.describe(QStringLiteral("DataWindow.Zoom")), QStringLiteral("100"));
}

// The copy holds the rows as they were when the preview opened: edits,
// deletions, sorts and filters of either side afterwards stay on that side.
TEST_F(Preview, ListAndCopyGoTheirOwnWaysAfterTheCopy)
{
    list.deleteRow(5);   // r5 waits in the delete buffer
    list.setFilter(QStringLiteral("c1 <> 'r4'"));
    list.filter();       // r4 in the filter buffer
    // Writes all three buffers as one string, each row as c1/c2/status and each buffer closed by a
    // bar. At the start that is r1/5, r2/4, r3/3, then r4/2 after the first bar and r5/1 after the
    // second, each with its status number. Column 0 asks for the status of the whole row.
    auto rows = [](rt::DataWindowControl &dw) {
        QString s;
        for (DWBufferRows b : {DWBufferRows{rt::DWBuffer::Primary, dw.rowCount()},
                               DWBufferRows{rt::DWBuffer::Filter, dw.filteredCount()},
                               DWBufferRows{rt::DWBuffer::Delete, dw.deletedCount()}}) {
            for (long r = 1; r <= b.count; ++r)
                s += dw.getItemString(r, "c1", b.buffer) + u'/' + dw.getItemString(r, "c2", b.buffer) + u'/'
                    + QString::number(int(dw.getItemStatus(r, 0, b.buffer))) + u' ';
            s += u'|';
        }
        return s;
    };
    const QString listRows = rows(list);
    open(&list, [&](w_preview *w) {
        rt::DataWindowControl &copy = *w->dw_1;
        const QString copyRows = rows(copy);
        // Filtered and deleted rows must come over too, each in its own buffer and with its
        // status, not just the rows on view.
        EXPECT_EQ(copyRows, listRows);

        // the list changes: the copy stays
        list.setItem(1, "c1", "list");
        // Brings r4 back from the filter buffer in front of row 1. The primary buffer is then r4,
        // list, r2, r3, so the next two lines change r4 and delete the row just renamed.
        list.rowsMove(1, 1, rt::DWBuffer::Filter, &list, 1, rt::DWBuffer::Primary);
        list.setItem(1, "c2", "9");
        list.deleteRow(2);
        list.setSort(QStringLiteral("c2 D"));
        // r4 now has 9 in c2 and comes first in descending order. The filter is not run again,
        // which would take r4 out; the last check of the test relies on that.
        list.sort();
        EXPECT_EQ(rows(copy), copyRows);

        // the copy changes: the list stays
        const QString changedList = rows(list);
        copy.setItem(2, "c1", "copy");
        // Changes the status of a deleted row, so that the delete buffer is shown to be separate
        // as well, not only the visible rows.
        copy.setItemStatus(1, 0, rt::DWBuffer::Delete, rt::DWItemStatus::DataModified);
        copy.setFilter(QStringLiteral(""));
        copy.filter();
        copy.deleteRow(1);
        copy.setSort(QStringLiteral("c1 A"));
        copy.sort();
        EXPECT_EQ(rows(list), changedList);
        // Makes sure the steps above really changed the copy; otherwise the check that the list
        // stayed the same would prove nothing.
        EXPECT_NE(rows(copy), copyRows);
    });
    EXPECT_NE(rows(list), listRows);
    EXPECT_EQ(list.getItemString(1, "c1"), QStringLiteral("r4"));
}

TEST_F(Preview, TitleWithQuotesIsEscapedAndDefaultTitleIsEmpty)
{
    // The title goes inside text='...' in a CREATE statement, where a bare quote would end the
    // value and a tilde is the escape character. Reading the same text back shows that it was
    // escaped once and undone once. The second title is the one of a list that was never given
    // any.
    for (const QString &title : {QStringLiteral("O'Brien's \"list\" ~ done"), QString()}) {
        list.setTitle(title);
        open(&list, [&](w_preview *w) {
            EXPECT_EQ(w->dw_1->describe(QStringLiteral("st_title.Text")), title);
            // A statement broken by the title could cost the other objects too, and a missing
            // object would answer "!" here instead of its type.
            EXPECT_EQ(w->dw_1->describe(QStringLiteral("st_date.Type")), QStringLiteral("compute"));
            EXPECT_EQ(w->dw_1->describe(QStringLiteral("l_1.Type")), QStringLiteral("line"));
            EXPECT_EQ(w->dw_1->describe(QStringLiteral("st_back.Type")), QStringLiteral("text"));
        });
    }
}

// With every column hidden there is no last visible column to take the right edge from, so the
// dressing is left out while the preview itself still works.
TEST_F(Preview, NoVisibleColumnSkipsTheDressingAndADataStoreIsCopiedToo)
{
    for (const char *c : {"c1", "c2", "c3"})
        list.modify(QString::fromLatin1(c) + QStringLiteral(".Visible=0"));
    rt::test::setDwTrace(true);
    open(&list, [&](w_preview *w) {
        EXPECT_TRUE(creates(rt::test::dwTraceTexts(QStringLiteral("modify"))).isEmpty());
        // "!" is what describe answers for an object that does not exist.
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("st_title.Type")), QStringLiteral("!"));
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Header.Height")), QStringLiteral("72"));
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Print.Preview")), QStringLiteral("yes"));
    });
    rt::test::setDwTrace(false);

    // The source may also be a DataStore, which has no window control. Its copy gets the full
    // dressing, the header of 344 included, with an empty title.
    rt::DataStore ds;
    ds.create(gf_createdw_syntax(2));
    ds.importString(QStringLiteral("a\tb\n"));
    open(&ds, [&](w_preview *w) {
        EXPECT_EQ(w->dw_1->rowCount(), 1);
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("st_title.Text")), QString());
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Header.Height")), QStringLiteral("344"));
    });
}

TEST_F(Preview, PagesGoAPageAtATimeOnAHundredPageList)
{
    // Rows per page of the dressed copy, then a list of exactly 100 pages.
    for (int i = 0; i < 400; ++i)
        list.importString(QStringLiteral("x\t1\ty\n"));
    long perPage = 0;
    // The 400 extra rows are there to fill the first page, since a short list would give the
    // number of rows present and not the page's capacity. It is measured on the dressed copy
    // because the taller header takes room from the rows.
    open(&list, [&](w_preview *w) { perPage = w->dw_1->lastRowOnPage() - w->dw_1->firstRowOnPage() + 1; });
    // With one row to a page or none, the row-to-page arithmetic below would not tell pages from
    // rows.
    ASSERT_GT(perPage, 1);
    list.reset();
    QString rows;
    // Exactly 100 full pages: with 30 rows to a page, for example, 3000 rows. One row more would
    // start page 101 and break the counts below.
    for (long i = 1; i <= 100 * perPage; ++i)
        rows += QStringLiteral("r%1\t%1\tx\n").arg(i);
    ASSERT_EQ(list.importString(rows), 100 * perPage);

    open(&list, [&](w_preview *w) {
        // Page number of the first row on view, worked out by the DataWindow itself, so it follows
        // the scrolling and not a counter of the window.
        auto page = [&] {
            return w->dw_1->describe(QStringLiteral("Evaluate('page()', %1)").arg(w->dw_1->firstRowOnPage())).toInt();
        };
        EXPECT_EQ(page(), 1);
        rt::test::click(w->p_next);
        // The count was 0 when the window opened; the first paging click fills it in.
        EXPECT_EQ(w->ii_pagecount, 100);
        EXPECT_EQ(page(), 2);
        rt::test::click(w->p_next);
        rt::test::click(w->p_next);
        EXPECT_EQ(page(), 4);
        rt::test::click(w->p_prior);
        EXPECT_EQ(page(), 3);
        rt::test::click(w->p_last);
        EXPECT_EQ(page(), 100);
        // Going on from the last page stays on page 100 and does not wrap round.
        rt::test::click(w->p_next);
        EXPECT_EQ(page(), 100);
        // The event works without its button, which is also how the menu items reach the window.
        w->triggerEvent(QStringLiteral("ue_prior"));
        EXPECT_EQ(page(), 99);
        rt::test::click(w->p_first);
        EXPECT_EQ(page(), 1);
        EXPECT_EQ(w->p_first->pictureName(), QStringLiteral("first3.gif"));
        // After the click the button shows first3.gif; a mouse move over the window itself puts
        // back first1.gif.
        rt::test::mouseMove(w, QPoint(3000, 1500));
        EXPECT_EQ(w->p_first->pictureName(), QStringLiteral("first1.gif"));
    });
}

// 字体缩放 takes a typed scale whole, by keys or by one input-method
// commit: the number typed is the zoom; a text that is no whole number, a
// minus, or more than the box's three digits, is refused with its message
// and the zoom stays (never 855 for 85.5, 100 for 1000, 50 for -3).
TEST_F(Preview, ATypedFontScaleIsTakenWholeOrRefused)
{
    struct Case {
        const char *typed;
        const char *zoom;   // nullptr: refused, the zoom stays 100
    };
    // Full-width digits count as digits, so １２３ gives 123, but a full-width point, percent sign or
    // minus is refused like any other stray character.
    const Case cases[] = {{"８５．５", nullptr}, {"85。5", nullptr}, {"1000", nullptr}, {"８５％", nullptr}, {"１２３", "123"}, {"－３", nullptr}};
    for (bool byInputMethod : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (byInputMethod ? " by an input method" : " by keys"));
            // The checks below count the boxes, so those of the case before must be gone.
            rt::test::clearMessageBoxes();
            const QString typed = QString::fromUtf8(c.typed);
            open(&list, [&](w_preview *w) {
                rt::test::typeAs(w->em_1, typed, byInputMethod);
                // Checked before the edit ends: nothing is filtered out while typing, and the
                // judgement falls only on leaving the box.
                EXPECT_EQ(w->em_1->lineEdit()->text(), typed) << "the text whole, never a remainder";
                // The answer must be queued before leave(), which is where the message comes up.
                // An accepted scale queues none, as no box is expected.
                if (!c.zoom)
                    rt::test::answerMessageBox(1);
                rt::test::leave(w->em_1);
                EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Zoom")), QString::fromUtf8(c.zoom ? c.zoom : "100"));
                if (c.zoom) {
                    EXPECT_TRUE(rt::test::messageBoxes().empty());
                } else {
                    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
                    EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("字体缩放必须是50到999之间的整数!!!"));
                    // The box goes back to the scale in force, so that text and zoom agree again.
                    EXPECT_EQ(w->em_1->text(), QStringLiteral("100"));
                }
            });
        }
    }
}

TEST_F(Preview, FontScaleZoomRulersAndOrientation)
{
    open(&list, [&](w_preview *w) {
        auto zoom = [&] { return w->dw_1->describe(QStringLiteral("DataWindow.Zoom")); };
        // A whole number below the range is raised to the lower limit, 45 becoming 50, unlike the
        // texts of the test above, which are refused.
        rt::test::type(w->em_1, QStringLiteral("45"));
        rt::test::leave(w->em_1);
        EXPECT_EQ(w->em_1->text(), QStringLiteral("50"));
        EXPECT_EQ(zoom(), QStringLiteral("50"));
        // At the lower limit the button changes nothing, neither the text nor the zoom.
        rt::test::click(w->cb_1);
        EXPECT_EQ(w->em_1->text(), QStringLiteral("50"));
        EXPECT_EQ(zoom(), QStringLiteral("50"));
        // An empty box means 100 but stays empty. The click on cb_2 then counts from that 100 and
        // gives 105.
        w->em_1->setText(QString());
        w->em_1->triggerEvent(QStringLiteral("modified"));
        EXPECT_EQ(zoom(), QStringLiteral("100"));
        EXPECT_EQ(w->em_1->text(), QString());
        rt::test::click(w->cb_2);
        EXPECT_EQ(w->em_1->text(), QStringLiteral("105"));
        EXPECT_EQ(zoom(), QStringLiteral("105"));

        rt::test::choose(w->ddlb_1, 6);   // 75%
        // The preview zoom and the font scale are two separate properties: picking 75% leaves
        // DataWindow.Zoom at 105.
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Print.Preview.Zoom")), QStringLiteral("75"));
        EXPECT_EQ(zoom(), QStringLiteral("105"));
        // A zoom typed over the pick is the zoom as the edit ends; a text that
        // is no zoom is refused, the list showing the zoom in force.
        rt::test::type(w->ddlb_1, QStringLiteral("60%"));
        rt::test::leave(w->ddlb_1);
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Print.Preview.Zoom")), QStringLiteral("60"));
        rt::test::type(w->ddlb_1, QStringLiteral("大"));
        rt::test::leave(w->ddlb_1);
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Print.Preview.Zoom")), QStringLiteral("60"));
        EXPECT_EQ(w->ddlb_1->text(), QStringLiteral("60%"));

        rt::test::click(w->cbx_1);
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Print.Preview.Rulers")), QStringLiteral("no"));
        rt::test::click(w->cbx_1);
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Print.Preview.Rulers")), QStringLiteral("yes"));
        // cbx_2 starts unchecked. Checking it writes orientation 1, and unchecking writes 2 rather
        // than going back to the value from before the first click.
        rt::test::click(w->cbx_2);
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Print.Orientation")), QStringLiteral("1"));
        rt::test::click(w->cbx_2);
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("DataWindow.Print.Orientation")), QStringLiteral("2"));
    });
}

TEST_F(Preview, RightClickRetypesATextOfTheCopyOnly)
{
    list.setTitle(QStringLiteral("名册"));
    open(&list, [&](w_preview *w) {
        // Raises rbuttondown with the arguments a real click brings: x, y, the row and the object
        // hit. The handler goes by the object's type, so name and type are given here together.
        auto rclick = [&](const char *name, const char *type) {
            w->dw_1->triggerEvent(QStringLiteral("rbuttondown"),
                                  {0, 0, QVariant::fromValue<qlonglong>(0),
                                   QVariant::fromValue(rt::DWObject{QString::fromLatin1(name), QString::fromLatin1(type), QString()})});
        };
        // Stands in for the user: the text dialog is closed at once with a new text, whose quotes
        // also have to survive the Modify.
        rt::test::onOpen(QStringLiteral("w_text"), [](rt::Window *t) {
            rt::closeWithReturn(t, QStringLiteral("It's \"the\" list"));
        });
        rclick("st_title", "text");
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("st_title.Text")), QStringLiteral("It's \"the\" list"));
        // The dialog's hook is still set, so a dialog opened for a compute or a column would show
        // in the count at the end.
        rclick("st_date", "compute");
        rclick("c1", "column");
        // The reply "cancel" in any mix of case means no change, so the heading keeps C1. An empty
        // reply, tried next, is a real answer and blanks the text.
        rt::test::onOpen(QStringLiteral("w_text"), [](rt::Window *t) { rt::closeWithReturn(t, QStringLiteral("CaNcEl")); });
        rclick("c1_t", "text");
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("c1_t.Text")), QStringLiteral("C1"));
        rt::test::onOpen(QStringLiteral("w_text"), [](rt::Window *t) { rt::closeWithReturn(t, QString()); });
        rclick("c1_t", "text");
        EXPECT_EQ(w->dw_1->describe(QStringLiteral("c1_t.Text")), QString());
    });
    int dialogs = 0;
    for (const auto &o : rt::test::opens())
        dialogs += o.className == QLatin1String("w_text");
    // One for st_title and two for c1_t; the clicks on st_date and c1 opened none.
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(list.describe(QStringLiteral("c1_t.Text")), QStringLiteral("C1"));
}

TEST_F(Preview, ColumnEditorAndPrintSettingsWorkOnTheCopy)
{
    open(&list, [&](w_preview *w) {
        rt::test::onOpen(QStringLiteral("w_show_column"), [&](rt::Window *sc) {
            // The column editor must get the preview's copy as its parameter. Given the list, it
            // would change the list's columns.
            EXPECT_EQ(rt::test::opens().back().objectParm.data(), w->dw_1);
            rt::test::clearOnOpen(QStringLiteral("w_show_column"));
            rt::closeWindow(sc);
        });
        rt::test::click(w->p_1);
        rt::test::onOpen(QStringLiteral("w_printer"), [&](rt::Window *pr) {
            EXPECT_EQ(rt::test::opens().back().objectParm.data(), w->dw_1);
            rt::closeWindow(pr);
        });
        w->triggerEvent(QStringLiteral("ue_pagesetup"));
        w->dw_1->modify(QStringLiteral("c1.Visible=0"));
    });
    // The checks inside the hooks run only if the windows open, so the record of opened windows is
    // needed to show that they did.
    QStringList opened;
    for (const auto &o : rt::test::opens())
        opened << o.className;
    EXPECT_TRUE(opened.contains(QStringLiteral("w_show_column")));
    EXPECT_TRUE(opened.contains(QStringLiteral("w_printer")));
    EXPECT_EQ(list.describe(QStringLiteral("c1.Visible")), QStringLiteral("1"));
}

TEST_F(Preview, FileMenuShowsCloseAndIsFreedAfterItsPopup)
{
    QPointer<m_preview> popped;
    open(&list, [&](w_preview *w) {
        // Closes the popup without picking an item, so that its entries can be read and the window
        // stays open.
        rt::test::choosePopupItem(QString());
        rt::test::click(w->p_files);
        ASSERT_FALSE(rt::test::popMenus().empty());
        // The separator and 关闭 at the end are hidden in a newly made menu, as the PreviewMenu test
        // shows; the preview makes them visible for its popup.
        EXPECT_EQ(rt::test::popMenus().back().entries,
                  (QStringList{"另存为(&A)", "-", "查看(&V)", "-", "打印机设置(&S)", "打印参数设置(&O)", "打印(&P)\tCtrl+P", "-", "关闭(&C)"}));
        EXPECT_EQ(m_preview::latest(), nullptr);   // freed once the popup closed

        rt::test::choosePopupItem(QStringLiteral("m_close"));
        rt::test::click(w->p_files);
        // Closed by the menu item, so open() must not close the window a second time.
        EXPECT_FALSE(w->isOpen());
    });
}

TEST_F(Preview, APrintThatPrintsNothingSaysWhy)
{
    // A page range past the last page selects nothing: the preview says so,
    // as the lists do.
    rt::test::resetPrintHooks();
    rt::test::setCapturePrinter(true);
    // This global is put in front of 软件 to make the title of the message boxes.
    gs_inc = QStringLiteral("Morvel");
    // Set on the list and not on the preview: the copy takes the print settings over with the
    // rest. Five rows make one page, so 7-9 selects nothing.
    list.setObjectProperty(QStringLiteral("DataWindow.Print.Page.Range"), QStringLiteral("7-9"));
    open(&list, [&](w_preview *w) {
        // Only one answer is queued, for the failing print; the second print is expected to ask
        // nothing.
        rt::test::answerMessageBox(1);
        w->triggerEvent(QStringLiteral("ue_print"));
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        EXPECT_EQ(rt::test::messageBoxes()[0].title, QStringLiteral("Morvel软件"));
        EXPECT_EQ(rt::test::messageBoxes()[0].text, QStringLiteral("打印失败!!!\n页码范围中没有要打印的页（共1页）"));
        // The page that is there prints without a word.
        w->dw_1->setObjectProperty(QStringLiteral("DataWindow.Print.Page.Range"), QStringLiteral("1"));
        w->triggerEvent(QStringLiteral("ue_print"));
        EXPECT_EQ(rt::test::messageBoxes().size(), 1u);
    });
    // The failed attempt is recorded as well, so the good print is the second entry.
    ASSERT_EQ(rt::test::capturedPrints().size(), 2u);
    EXPECT_EQ(rt::test::capturedPrints()[1].result, 1);
    rt::test::resetPrintHooks();
}

TEST_F(Preview, SaveAsOnAFullDiskSaysWhichDiskIsFullAndKeepsTheOlderFile)
{
    // As the list's 另存为 does: a file that was not written is said, with
    // the folder whose disk is full; 取消 says nothing.
    rt::test::resetPrintHooks();
    rt::test::setCapturePrinter(false);
    gs_inc = QStringLiteral("Morvel");
    open(&list, [&](w_preview *w) {
        // PDF and text are both tried, and both must report a full disk in the same words.
        for (rt::SaveAsType type : {rt::SaveAsType::PDF, rt::SaveAsType::Text}) {
            SCOPED_TRACE(int(type));
            rt::test::FullDisk disk;
            // Skipping returns from this lambda only. open() still closes the window, and the
            // hooks are still reset at the end of the test.
            if (!disk.available())
                GTEST_SKIP() << disk.skipReason().toStdString();
            // The older file has to be written before the disk is filled, since there would be no
            // room for it afterwards.
            ASSERT_TRUE(disk.put(QStringLiteral("old.out"), "the older file"));
            disk.fill();
            rt::test::clearMessageBoxes();
            rt::test::SaveAsAnswer a;
            a.path = disk.path(QStringLiteral("old.out"));
            a.type = int(type);
            rt::test::answerSaveAsDialog(a);
            rt::test::answerMessageBox(1);
            w->triggerEvent(QStringLiteral("ue_saveas"));
            ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
            EXPECT_EQ(rt::test::messageBoxes()[0].title, QStringLiteral("Morvel软件"));
            const QString text = rt::test::messageBoxes()[0].text;
            EXPECT_TRUE(text.startsWith(QStringLiteral("数据导出失败!!!\n"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("磁盘已满：文件夹 %1 所在的磁盘").arg(QFileInfo(a.path).path()))) << text.toStdString();
            QFile f(a.path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The failed save must not have emptied or cut the file it was to replace.
            EXPECT_EQ(f.readAll(), QByteArray("the older file"));
        }
        rt::test::clearMessageBoxes();
        rt::test::SaveAsAnswer cancel;
        // Result 0 is the dialog closed by 取消: no file is written, and no message may follow.
        cancel.result = 0;
        rt::test::answerSaveAsDialog(cancel);
        w->triggerEvent(QStringLiteral("ue_saveas"));
        EXPECT_TRUE(rt::test::messageBoxes().empty());
    });
    rt::test::resetPrintHooks();
}

TEST(PreviewMenu, ItemsTextsAndTheListFramesPopup)
{
    m_preview menu;
    // latest() points to the menu made last. The popup test uses it to see that the menu was
    // freed, and the end of this test that a newer menu takes its place.
    EXPECT_EQ(m_preview::latest(), &menu);
    QStringList texts;
    for (rt::MenuItem *i : menu.m_file->items())
        texts << i->instanceName() + QLatin1Char('=') + i->text() + (i->isVisible() ? QString() : QStringLiteral(" (hidden)"));
    // As built, the last separator and 关闭 are hidden; a caller that wants them, such as the
    // preview's popup, has to show them.
    EXPECT_EQ(texts, (QStringList{"m_saveas=另存为(&A)", "m_-3=-", "m_view=查看(&V)", "m_-=-", "m_print_setup=打印机设置(&S)",
                                  "m_print_option=打印参数设置(&O)", "m_print=打印(&P)\tCtrl+P", "m_-4=- (hidden)",
                                  "m_close=关闭(&C) (hidden)"}));
    QStringList pages;
    for (rt::MenuItem *i : menu.m_file->m_view->items())
        pages << i->text();
    EXPECT_EQ(pages, (QStringList{"首页(&T)", "-", "上一页(&P)", "-", "下一页(&N)", "-", "末页(&L)"}));
    // Ctrl is 256 added to the letter's code: 256 + 80 for P gives 336.
    EXPECT_EQ(menu.m_file->m_print->shortcut(), 256 + 'P');
    EXPECT_EQ(menu.m_file->m_saveas->microHelp(), QStringLiteral("另存为"));

    // Items trigger their events on the parent window; one it lacks is ignored.
    rt::Window w;
    QStringList fired;
    // ue_next is not among the declared events, so the click on m_next below finds nothing to
    // trigger. Five items are clicked and four events fire.
    for (const char *e : {"ue_saveas", "ue_first", "ue_pagesetup", "ue_print"}) {
        const QString name = QString::fromLatin1(e);
        w.declareEvent(name);
        w.on(name, [&fired, name] { fired << name; });
    }
    menu.setParentWindow(&w);
    for (rt::MenuItem *i : {menu.m_file->m_saveas, static_cast<rt::MenuItem *>(menu.m_file->m_view->m_first),
                            menu.m_file->m_view->m_next, menu.m_file->m_print_option, menu.m_file->m_print})
        i->triggerEvent(QStringLiteral("clicked"));
    EXPECT_EQ(fired, (QStringList{"ue_saveas", "ue_first", "ue_pagesetup", "ue_print"}));
    // The printer set-up item opens the printer dialog itself.
    const int shown = rt::test::printSetupDialogsShown();
    // Queued first, so that the dialog the item opens is answered at once, here with a refusal.
    rt::test::answerPrintSetup(false);
    menu.m_file->m_print_setup->triggerEvent(QStringLiteral("clicked"));
    EXPECT_EQ(rt::test::printSetupDialogsShown(), shown + 1);
    // The printer set-up item has sent nothing to the parent window.
    EXPECT_TRUE(fired.size() == 4);

    m_preview second;
    EXPECT_EQ(m_preview::latest(), &second);
}

} // namespace

namespace {

// Esc closes the preview as its close box does, wherever the focus is in it.
TEST_F(Preview, EscClosesThePreview)
{
    // Starts as true, so the test also fails if the preview never opened. The variable hides the
    // fixture's method of the same name, hence this->open below.
    bool open = true;
    this->open(&list, [&](w_preview *w) {
        // The key goes to the grid's own control and not to the window, so it has to find its way
        // up from a child that has the focus.
        rt::test::pressKey(w->dw_1->control(), Qt::Key_Escape);
        // Read here because open() closes a window that is still open, after which the answer
        // would prove nothing.
        open = w->isOpen();
    });
    EXPECT_FALSE(open);
}

} // namespace
