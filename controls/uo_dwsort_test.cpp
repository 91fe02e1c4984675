// The sortable grid: header clicks with their sort and arrow, the row
// highlight with Control and Shift, read-only construction, mouse moves
// passed to the parent, retrieval by name and database errors.
#include "controls/uo_dwsort.h"

#include "runtime/core/object.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/dw_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/environment.h"
#include "runtime/ui/window.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// A tabular list: header texts zcj_t (x 200, width 320, so the ascending
// arrow's reference point is 500) and xh_t; a header text named like a
// header but of no column (bad_t), a header title that is no column text,
// a header text that shows "!", a header line, and the header of column
// name in the group header band.
const char *kSyntax = R"(release 8;
datawindow(units=0 color=16777215 processing=0 )
header(height=80 color="536870912" )
summary(height=0 color="536870912" )
footer(height=0 color="536870912" )
detail(height=76 color="536870912" )
table(column=(type=long name=zcj dbname="zcj" )
 column=(type=long name=xh dbname="xh" )
 column=(type=char(20) name=name dbname="name" )
 column=(type=long name=bh dbname="bh" ) )
group(level=1 header.height=72 trailer.height=0 by=("name") header.color="536870912" trailer.color="536870912" )
text(band=header alignment="2" text="总成绩" border="6" color="0" x="200" y="4" height="64" width="320" name=zcj_t )
text(band=header alignment="2" text="序号" border="6" color="0" x="600" y="4" height="64" width="300" name=xh_t )
text(band=header alignment="2" text="其他" border="6" color="0" x="1000" y="4" height="64" width="300" name=bad_t )
text(band=header alignment="2" text="学生名册" border="0" color="0" x="1400" y="4" height="64" width="300" name=title )
text(band=header alignment="2" text="!" border="6" color="0" x="1800" y="4" height="64" width="200" name=bh_t )
text(band=header alignment="2" text="备注" border="6" color="0" x="2100" y="4" height="64" width="200" name=xhab )
line(band=header x1="0" y1="76" x2="2000" y2="76" name=l_head pen.style="0" pen.width="4" pen.color="0" )
text(band=header.1 alignment="0" text="姓名" border="0" color="0" x="5" y="4" height="64" width="300" name=name_t )
column(band=detail id=1 alignment="1" tabsequence=10 border="0" color="0" x="200" y="4" height="68" width="320" name=zcj )
column(band=detail id=2 alignment="1" tabsequence=20 border="0" color="0" x="600" y="4" height="68" width="300" name=xh )
column(band=detail id=3 alignment="0" tabsequence=30 border="0" color="0" x="1000" y="4" height="68" width="300" name=name )
column(band=detail id=4 alignment="0" tabsequence=40 border="0" color="0" x="1800" y="4" height="68" width="200" name=bh )
)";

// A window whose grid reports mouse moves to it.
class Host : public ::testing::Test {
protected:
    // The grid is created as a child of the window, and the window is not opened here. Tests can
    // therefore look at the grid before its constructor event, and those that need that event or
    // real input open the window themselves.
    void SetUp() override
    {
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_dwsort_host"));
        w->resize(3000, 2000);
        dw = new uo_dwsort(w);
        dw->setInstanceName(QStringLiteral("dw_1"));
        dw->place(0, 0, 2800, 1800);
    }
    void TearDown() override
    {
        // Tracing is a switch outside the fixture's objects, so it is turned off here before a
        // later test can inherit it.
        rt::test::setDwTrace(false);
        rt::closeWindow(w);
        // Objects queued with deleteLater are destroyed here, since no event loop runs between
        // tests to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Loads the list with rows of (zcj, xh): zcj 3, 1, 2 in xh order.
    void load()
    {
        // A failed ASSERT leaves load() but not the calling test. Each create() starts from an
        // empty list, so load() can be called again within one test without doubling the rows.
        ASSERT_EQ(dw->create(QString::fromUtf8(kSyntax)), 1);
        const int zcj[] = {3, 1, 2};
        for (int i = 0; i < 3; ++i) {
            // insertRow(0) appends a row and returns its number. The rows become (3, 1), (1, 2)
            // and (2, 3), so sorting by zcj gives a different order from sorting by xh.
            const long r = dw->insertRow(0);
            dw->setItem(r, "zcj", zcj[i]);
            dw->setItem(r, "xh", i + 1);
            dw->setItem(r, "name", "A");
        }
    }
    // A click as the control reports it.
    void click(const QString &object, const QString &type, const QString &band, long row = 0)
    {
        // The position (100, 30) is the same for every object. A click on xh_t still has to put
        // the arrow at 880, so the arrow's place must come from the header text and not from the
        // pointer. Row 0 means that no data row was hit.
        rt::Args a{100, 30, QVariant::fromValue<qlonglong>(row), QVariant::fromValue(rt::DWObject{object, type, band})};
        dw->fireEvent(QStringLiteral("clicked"), a);
    }
    QList<long> column(const char *name)
    {
        // Values are read from row 1 downwards in the present row order, so the list shows
        // directly how the grid is sorted.
        QList<long> out;
        for (long r = 1; r <= dw->rowCount(); ++r)
            out << long(dw->getItemNumber(r, name));
        return out;
    }
    QList<long> selected()
    {
        // Row numbers come out ascending whatever order the rows were highlighted in, so expected
        // lists must be written in ascending order.
        QList<long> out;
        for (long r = 1; r <= dw->rowCount(); ++r)
            if (dw->isSelected(r))
                out << r;
        return out;
    }

    // dw is a child of w, so the fixture closes w alone and does not delete dw itself.
    rt::Window *w = nullptr;
    uo_dwsort *dw = nullptr;
};

QString line(int x1, int y1, int x2, int y2, const char *name, const char *colour)
{
    // The trace is compared as text, so spacing, quotes and the order of the attributes must match
    // the grid's commands character for character.
    return QStringLiteral("CREATE Line(band=Foreground x1='%1' y1='%2' x2='%3' y2='%4' name=%5 pen.color='%6')")
        .arg(x1)
        .arg(y1)
        .arg(x2)
        .arg(y2)
        .arg(QString::fromLatin1(name), QString::fromLatin1(colour));
}

// Each expected drawing begins with these three commands, even the first one, when the definition
// holds no arrow lines yet.
const QStringList kDestroy{QStringLiteral("DESTROY l_arrowLine_1"), QStringLiteral("DESTROY l_arrowLine_2"),
                           QStringLiteral("DESTROY l_arrowLine_3")};

QStringList ascArrow(int p)
{
    // For p = 500 the black top edge runs from 500 to 450 at y 24, the white side from (505, 24)
    // to (473, 52) and the black side from (450, 24) to (477, 48): a triangle pointing down. The
    // lines are created in the order 1, 3, 2, and the lists are compared in order.
    return kDestroy + QStringList{line(p, 24, p - 50, 24, "l_arrowLine_1", "0"),
                                  line(p + 5, 24, p - 27, 52, "l_arrowLine_3", "16777215"),
                                  line(p - 50, 24, p - 23, 48, "l_arrowLine_2", "0")};
}

QStringList desArrow(int p)
{
    // For p = 480 the sides run from (480, 24) to (448, 52) and to (512, 52), and the base lies at
    // y 48 from 507 to 453: a triangle pointing up.
    return kDestroy + QStringList{line(p, 24, p - 32, 52, "l_arrowLine_1", "0"),
                                  line(p, 24, p + 32, 52, "l_arrowLine_3", "16777215"),
                                  line(p + 27, 48, p - 27, 48, "l_arrowLine_2", "16777215")};
}

using HeaderSort = Host;

TEST_F(HeaderSort, ClicksAlternateAscendingAndDescendingWithTheArrow)
{
    load();
    rt::test::setDwTrace(true);

    click(QStringLiteral("zcj_t"), QStringLiteral("text"), QStringLiteral("header"));
    // The right edge of zcj_t less 20 units: 200 + 320 - 20 = 500.
    EXPECT_EQ(rt::test::dwTraceTexts(QStringLiteral("modify")), ascArrow(500));
    // Index 3 is the first command after the three DESTROYs. It is written out in full so that the
    // helpers above are checked against a literal text as well.
    EXPECT_EQ(rt::test::dwTraceTexts(QStringLiteral("modify")).at(3),
              QStringLiteral("CREATE Line(band=Foreground x1='500' y1='24' x2='450' y2='24' name=l_arrowLine_1 pen.color='0')"));
    EXPECT_EQ(dw->sortText(), QStringLiteral("zcj A"));
    EXPECT_EQ(column("zcj"), (QList<long>{1, 2, 3}));

    // Without this the list would still begin with the six commands of the first click.
    rt::test::clearDwTrace();
    click(QStringLiteral("zcj_t"), QStringLiteral("text"), QStringLiteral("header"));
    // The descending arrow's reference point lies 20 units further left.
    EXPECT_EQ(rt::test::dwTraceTexts(QStringLiteral("modify")), desArrow(480));
    EXPECT_EQ(dw->sortText(), QStringLiteral("zcj D"));
    EXPECT_EQ(column("zcj"), (QList<long>{3, 2, 1}));

    rt::test::clearDwTrace();
    // The third click shows that the direction alternates and that the reference point returns to
    // 500 instead of moving left by another 20.
    click(QStringLiteral("zcj_t"), QStringLiteral("text"), QStringLiteral("header"));
    EXPECT_EQ(rt::test::dwTraceTexts(QStringLiteral("modify")), ascArrow(500));
    EXPECT_EQ(dw->sortText(), QStringLiteral("zcj A"));
}

TEST_F(HeaderSort, TheArrowIsOneSetOfThreeLinesInTheForeground)
{
    load();
    click(QStringLiteral("zcj_t"), QStringLiteral("text"), QStringLiteral("header"));
    // Both arrows use the same three line names, so the second click has to destroy the first set
    // before it creates its own.
    click(QStringLiteral("zcj_t"), QStringLiteral("text"), QStringLiteral("header"));
    // Only the descending arrow is left, with the coordinates of its drawing.
    EXPECT_EQ(dw->describe(QStringLiteral("l_arrowLine_1.x1")), QStringLiteral("480"));
    EXPECT_EQ(dw->describe(QStringLiteral("l_arrowLine_1.x2")), QStringLiteral("448"));
    EXPECT_EQ(dw->describe(QStringLiteral("l_arrowLine_2.y1")), QStringLiteral("48"));
    EXPECT_EQ(dw->describe(QStringLiteral("l_arrowLine_3.x2")), QStringLiteral("512"));
    EXPECT_EQ(dw->describe(QStringLiteral("l_arrowLine_3.pen.color")), QStringLiteral("16777215"));
    EXPECT_EQ(dw->describe(QStringLiteral("l_arrowLine_1.band")).toLower(), QStringLiteral("foreground"));
}

TEST_F(HeaderSort, AnotherColumnSortsAscendingAndMovesTheArrow)
{
    load();
    click(QStringLiteral("zcj_t"), QStringLiteral("text"), QStringLiteral("header"));
    click(QStringLiteral("zcj_t"), QStringLiteral("text"), QStringLiteral("header"));   // zcj D
    rt::test::setDwTrace(true);
    // The rows now stand in the order xh 1, 3, 2, so the new sort has something to change. The
    // direction starts again at ascending although zcj was descending.
    click(QStringLiteral("xh_t"), QStringLiteral("text"), QStringLiteral("header"));
    EXPECT_EQ(rt::test::dwTraceTexts(QStringLiteral("modify")), ascArrow(600 + 300 - 20));
    EXPECT_EQ(dw->sortText(), QStringLiteral("xh A"));
    EXPECT_EQ(column("xh"), (QList<long>{1, 2, 3}));
    EXPECT_EQ(dw->describe(QStringLiteral("l_arrowLine_1.x1")), QStringLiteral("880"));
}

TEST_F(HeaderSort, ClicksElsewhereChangeNothing)
{
    struct Case {
        const char *what;
        const char *object;
        const char *type;
        const char *band;
        long row;
    };
    // Several cases come close to a valid click: zcj_t arrives with row 1, name_t belongs to a
    // real column but lies in band header.1, bh_t belongs to column bh but shows "!", bad_t has
    // the suffix but there is no column bad, and xhab begins with xh but lacks the suffix.
    const Case cases[] = {
        {"a data row", "zcj", "column", "detail", 2},
        {"a header text clicked with a row", "zcj_t", "text", "header", 1},
        {"a line in the header", "l_head", "line", "header", 0},
        {"a text in the group header", "name_t", "text", "header.1", 0},
        {"empty space", "datawindow", "datawindow", "", 0},
        {"a header text that shows \"!\"", "bh_t", "text", "header", 0},
        {"a header title of no column", "title", "text", "header", 0},
        {"a header text named like a column's of no column", "bad_t", "text", "header", 0},
        {"a header text of another name that begins with a column's", "xhab", "text", "header", 0},
    };
    // The same grid serves the whole loop, and its remembered sort outlives load(). Each round
    // makes two sorting clicks, A and then D, so the first click of the next round gives A again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load();
        click(QStringLiteral("zcj_t"), QStringLiteral("text"), QStringLiteral("header"));   // zcj A
        rt::test::setDwTrace(true);
        click(QString::fromLatin1(c.object), QString::fromLatin1(c.type), QString::fromLatin1(c.band), c.row);
        EXPECT_EQ(dw->sortText(), QStringLiteral("zcj A"));
        // Not even the DESTROY commands may be sent, or the arrow of the present sort would
        // vanish.
        EXPECT_EQ(rt::test::dwTraceTexts(QStringLiteral("modify")), QStringList());
        EXPECT_EQ(column("zcj"), (QList<long>{1, 2, 3}));
        // Tracing stays off for the next sorting clicks, so that their arrow commands are not
        // recorded ahead of the next case's click.
        rt::test::setDwTrace(false);
        // The remembered state is untouched: the next click on zcj_t reverses.
        click(QStringLiteral("zcj_t"), QStringLiteral("text"), QStringLiteral("header"));
        EXPECT_EQ(dw->sortText(), QStringLiteral("zcj D"));
    }
}

// The remembered column and direction belong to the grid object, not to its definition. After the
// second load() the rows are unsorted and no arrow is drawn, yet the next click continues with
// descending.
TEST_F(HeaderSort, TheRememberedSortSurvivesANewDefinition)
{
    load();
    click(QStringLiteral("zcj_t"), QStringLiteral("text"), QStringLiteral("header"));   // zcj A
    load();   // the definition is replaced
    rt::test::setDwTrace(true);
    click(QStringLiteral("zcj_t"), QStringLiteral("text"), QStringLiteral("header"));
    EXPECT_EQ(dw->sortText(), QStringLiteral("zcj D"));
    EXPECT_EQ(rt::test::dwTraceTexts(QStringLiteral("modify")), desArrow(480));
}

TEST_F(HeaderSort, APersonsClickOnTheHeaderSorts)
{
    load();
    ASSERT_EQ(rt::open(w), 1);
    // Unlike click(), which names the object itself, this has to find the header text from a
    // point. (300, 36) lies within zcj_t, which spans x 200 to 520 and y 4 to 68.
    rt::test::clickAt(dw->control(), QPoint(300, 36));   // on zcj_t
    EXPECT_EQ(dw->sortText(), QStringLiteral("zcj A"));
    EXPECT_EQ(column("zcj"), (QList<long>{1, 2, 3}));
    EXPECT_EQ(dw->describe(QStringLiteral("l_arrowLine_1.x1")), QStringLiteral("500"));
}

using Construction = Host;

TEST_F(Construction, TheGridIsReadOnlyOnceItsWindowOpens)
{
    load();
    EXPECT_NE(dw->describe(QStringLiteral("DataWindow.ReadOnly")).toLower(), QStringLiteral("yes"));
    int constructed = 0;
    // Registered before the window opens, because the event comes with the opening. A handler
    // added from outside must not displace the step that makes the grid read-only.
    dw->on(QStringLiteral("constructor"), [&] { ++constructed; });
    ASSERT_EQ(rt::open(w), 1);
    EXPECT_EQ(dw->describe(QStringLiteral("DataWindow.ReadOnly")).toLower(), QStringLiteral("yes"));
    EXPECT_EQ(constructed, 1);
    // A definition the owner assigns later stays as it is.
    load();
    EXPECT_NE(dw->describe(QStringLiteral("DataWindow.ReadOnly")).toLower(), QStringLiteral("yes"));
}

TEST_F(Construction, DatabaseErrorsShowNoMessageOfTheRuntime)
{
    // The arguments follow the DataWindow's DBError event: database code, message, SQL text,
    // buffer and row. A return value of 1 tells the DataWindow not to display its own message.
    rt::Args a{0, QStringLiteral("no such table"), QStringLiteral("SELECT"), 0, 0};
    EXPECT_EQ(dw->fireEvent(QStringLiteral("dberror"), a).value.toInt(), 1);
}

TEST_F(Construction, MouseMovesAreReportedToAParentThatListens)
{
    load();
    int moves = 0;
    w->on(QStringLiteral("ue_mousemove"), [&](rt::Args &a) {
        ++moves;
        EXPECT_TRUE(a.isEmpty());   // the grid passes no arguments on
    });
    ASSERT_EQ(rt::open(w), 1);
    rt::test::mouseMove(dw->control(), QPoint(300, 300));
    // One pointer move must give exactly one report.
    EXPECT_EQ(moves, 1);
}

// ---- row highlighting ----------------------------------------------------------

class Highlight : public Host {
protected:
    void SetUp() override
    {
        Host::SetUp();
        ASSERT_EQ(dw->create(QString::fromUtf8(kSyntax)), 1);
        // Only xh is filled. The group column name has no value in any row, so all ten rows fall
        // into one group under a single group header.
        for (int i = 1; i <= 10; ++i) {
            const long r = dw->insertRow(0);
            dw->setItem(r, "xh", i);
        }
        ASSERT_EQ(rt::open(w), 1);
    }
    void keys(bool control, bool shift)
    {
        // Both keys are set on each call, so a key held down for an earlier case does not carry
        // over.
        rt::test::setKeyDown(rt::KeyControl, control);
        rt::test::setKeyDown(rt::KeyShift, shift);
    }
    // The current row becomes row: the grid raises rowfocuschanged.
    void moveTo(long row)
    {
        // The event is also triggered by name with the row as its argument. In the case that goes
        // to row 1, the loop has already made row 1 current, so setRow has nothing to change and
        // the trigger is what runs the highlighting.
        dw->setRow(row);
        dw->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(row)});
    }
    void highlightOnly(const QList<long> &rows)
    {
        // Row 0 stands for all rows, so this clears the old highlight before the wanted rows are
        // set.
        dw->selectRow(0, false);
        for (long r : rows)
            dw->selectRow(r, true);
    }
};

TEST_F(Highlight, KeysDecideHowTheCurrentRowIsHighlighted)
{
    struct Case {
        const char *what;
        QList<long> before;
        bool control;
        bool shift;
        long to;
        QList<long> after;
    };
    // Shift adds the range between the lowest highlighted row and the current one, and keeps what
    // lies outside it. From {3, 5} to row 1 the range is 1 to 3 and row 5 stays, giving {1, 2, 3,
    // 5}. With {4, 8} and row 4 the range is row 4 alone and row 8 stays.
    const Case cases[] = {
        {"no key: the current row alone", {2, 3}, false, false, 5, {5}},
        {"Control adds the row", {5, 2}, true, false, 7, {2, 5, 7}},
        {"Control never removes a highlight", {5, 7}, true, false, 7, {5, 7}},
        {"Shift from the lowest highlighted row down", {3, 5}, false, true, 9, {3, 4, 5, 6, 7, 8, 9}},
        {"Shift from the lowest highlighted row up", {3, 5}, false, true, 1, {1, 2, 3, 5}},
        {"Shift with Control as with Shift alone", {3, 5}, true, true, 9, {3, 4, 5, 6, 7, 8, 9}},
        {"Shift with nothing highlighted: the current row alone", {}, false, true, 6, {6}},
        {"Shift onto the lowest highlighted row itself", {4, 8}, false, true, 4, {4, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: the keys are released and row 1 made current first, then the
        // highlight is set, so that nothing the row change highlights is left in the starting
        // state. The keys under test go down last.
        keys(false, false);
        dw->setRow(1);
        highlightOnly(c.before);
        keys(c.control, c.shift);
        moveTo(c.to);
        EXPECT_EQ(selected(), c.after);
    }
}

TEST_F(Highlight, ARowChangeOfThePersonHighlightsTheNewRow)
{
    keys(false, false);
    moveTo(2);
    // The header (80), the group header (72) and three rows of 76 end at y 380. Another 20 units
    // give 400, inside the fourth detail row.
    rt::test::clickAt(dw->control(), QPoint(300, 80 + 72 + 76 * 3 + 20));   // a detail row further down
    // The row must have moved on from 2, or the highlight left by moveTo(2) would satisfy the next
    // check without any effect of the click.
    ASSERT_GT(dw->getRow(), 2);
    EXPECT_EQ(selected(), QList<long>{dw->getRow()});
}

// ---- retrieval by name -------------------------------------------------------------

// The subjects of a new installation, five rows, with an extra condition.
QString subjects(const QString &where)
{
    // The condition is joined directly to the table name in the SELECT, so a condition that is
    // given must begin with a space.
    return QStringLiteral(R"(release 8;
datawindow(units=0 color=16777215 processing=1 )
header(height=76 color="536870912" )
summary(height=0 color="536870912" )
footer(height=0 color="536870912" )
detail(height=76 color="536870912" )
table(column=(type=long name=bh dbname="fb_kskm.bh" key=yes )
 column=(type=char(20) name=zwm dbname="fb_kskm.zwm" )
 retrieve="SELECT fb_kskm.bh, fb_kskm.zwm FROM fb_kskm%1" )
text(band=header alignment="2" text="编号" border="6" color="0" x="5" y="4" height="64" width="300" name=bh_t )
column(band=detail id=1 alignment="1" tabsequence=10 border="0" color="0" x="5" y="4" height="68" width="300" name=bh )
column(band=detail id=2 alignment="0" tabsequence=20 border="0" color="0" x="310" y="4" height="68" width="400" name=zwm )
)").arg(where);
}

TEST_F(Construction, RetrieveByNameHighlightsTheCurrentRowAgain)
{
    rt::test::ScratchDatabase db;
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ASSERT_EQ(dw->create(subjects(QString())), 1);
    // The SELECT runs through this transaction, so it has to be set before ue_retrieve is
    // triggered.
    dw->setTransObject(&db.transaction());
    ASSERT_EQ(rt::open(w), 1);
    // The highlighting depends on the state of Shift, so the key is released explicitly.
    rt::test::setKeyDown(rt::KeyShift, false);
    // The 1 is a result code and not a row count: it is the same for five rows here and for none
    // in the next test.
    EXPECT_EQ(dw->triggerEvent(QStringLiteral("ue_retrieve")), 1);
    ASSERT_EQ(dw->rowCount(), 5);
    ASSERT_EQ(dw->getRow(), 1);
    EXPECT_EQ(selected(), QList<long>{1});
}

TEST_F(Construction, RetrieveByNameOfNoRowsHighlightsNothing)
{
    rt::test::ScratchDatabase db;
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ASSERT_EQ(dw->create(subjects(QStringLiteral(" WHERE fb_kskm.bh > 100"))), 1);
    dw->setTransObject(&db.transaction());
    ASSERT_EQ(rt::open(w), 1);
    EXPECT_EQ(dw->triggerEvent(QStringLiteral("ue_retrieve")), 1);
    EXPECT_EQ(dw->rowCount(), 0);
    // Without rows the current row is 0, the number by which selectRow addresses all rows, so this
    // case must end with nothing highlighted.
    EXPECT_EQ(dw->getRow(), 0);
    EXPECT_EQ(selected(), QList<long>());
}

} // namespace
