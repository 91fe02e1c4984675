// The list's tool strip and grid events: the images that follow the
// pointer, the commands the tools raise, the file tool's menu, the page
// counter in the main frame's status bar and retyping a text of the grid.
#include "listframe/uo_report.h"

#include "controls/uo_state.h"
#include "listframe/listframe_test_support.h"
#include "runtime/core/convert.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/menu.h"
#include "runtime/ui/units.h"

#include <gtest/gtest.h>

namespace {

using listtest::ListHost;

// The order of this list is a contract: kNormal, the indices in MoveCase::before and in with(),
// and the strip list in the move test all count the tools the same way. A tool added here must go
// into all of them at the same place.
QStringList pictureNames(uo_report *uo)
{
    QStringList l;
    for (uo_picture *p : {uo->p_files, uo->p_1, uo->p_query, uo->p_sort, uo->p_column, uo->p_font, uo->p_rowheight})
        l << p->pictureName();
    return l;
}

// The strip with no tool lit. The tests tell states by the digit in the name: 1 is normal, 2 is
// lit under the pointer, 3 is pressed.
const QStringList kNormal = {"files1.gif", "print1.gif", "query1.gif", "sort1.gif", "column1.gif", "font1.gif", "rowheight1.gif"};

// ---- images that follow the pointer --------------------------------------------

struct MoveCase {
    // Printed when the comparison fails, to tell which case it was.
    const char *name;
    // pictures set before the move (index into the strip order, name)
    std::vector<std::pair<int, const char *>> before;
    const char *over;   // a tool, "grid" or "list"
    // The whole strip after the move, so a neighbour that wrongly stays lit fails the case too.
    QStringList after;
};

class PointerMoves : public ListHost, public ::testing::WithParamInterface<MoveCase> {};

// Puts the strip into a given state, makes a single pointer move and compares all seven images.
TEST_P(PointerMoves, LeaveOnlyTheToolUnderThePointerLit)
{
    const MoveCase &c = GetParam();
    QList<uo_picture *> strip = {uo->p_files, uo->p_1, uo->p_query, uo->p_sort, uo->p_column, uo->p_font, uo->p_rowheight};
    // The images are set directly, without a move or a click, so a case can start from a pressed
    // image such as rowheight3.gif.
    for (const auto &[i, name] : c.before)
        strip[i]->setPictureName(QString::fromLatin1(name));
    // Three routes lead into the code under test: the grid gets its ue_mousemove event, the list a
    // move on its own surface, and a tool, found by its control name, a move inside the picture.
    const QString over = QString::fromLatin1(c.over);
    if (over == QLatin1String("grid"))
        uo->dw_1->triggerEvent(QStringLiteral("ue_mousemove"), rt::Args{0, 10, 10});
    else if (over == QLatin1String("list"))
        rt::test::mouseMove(uo, QPoint(3120, 60));
    else
        rt::test::mouseMove(uo->control(over), QPoint(20, 20));
    EXPECT_EQ(pictureNames(uo), c.after) << c.name;
}

// Copies kNormal and replaces the given places: with({{5, "font2.gif"}}) has font2.gif as its
// sixth entry and the normal names elsewhere.
QStringList with(std::initializer_list<std::pair<int, const char *>> changes)
{
    QStringList l = kNormal;
    for (const auto &[i, name] : changes)
        l[i] = QString::fromLatin1(name);
    return l;
}

// Leaving a tool must reset a pressed image as well as a lit one: rowheight3.gif goes back to
// rowheight1.gif. Moving within a lit tool must not reset it, so files2.gif stays.
INSTANTIATE_TEST_SUITE_P(
    Strip, PointerMoves,
    ::testing::Values(MoveCase{"sort to grid", {{3, "sort2.gif"}}, "grid", kNormal},
                      MoveCase{"sort to font", {{3, "sort2.gif"}}, "p_font", with({{5, "font2.gif"}})},
                      MoveCase{"pressed to list", {{6, "rowheight3.gif"}}, "list", kNormal},
                      MoveCase{"files to itself", {{0, "files2.gif"}}, "p_files", with({{0, "files2.gif"}})},
                      MoveCase{"all normal", {}, "grid", kNormal}));

TEST_F(ListHost, ADisabledPictureKeepsItsImage)
{
    uo->p_query->setEnabled(false);
    uo->p_query->setPictureName(QStringLiteral("query2.gif"));
    // Alternates the list's own move event, which would reset a lit tool, with a move over the
    // picture, which would light it. Neither may touch a disabled picture, also when repeated.
    for (int i = 0; i < 3; ++i) {
        uo->ue_mousemove();
        rt::test::mouseMove(uo->p_query, QPoint(10, 10));
    }
    EXPECT_EQ(uo->p_query->pictureName(), QStringLiteral("query2.gif"));
}

// ---- tool clicks -------------------------------------------------------------------------

struct ClickCase {
    const char *tool;
    const char *event;
    // The image the tool must show at the moment the command arrives, not after the click.
    const char *pressed;
};

class ToolClicks : public ListHost, public ::testing::WithParamInterface<ClickCase> {};

// All six commands are overridden, not just the expected one, so a wrong or second command also
// lands in seen and breaks the comparison with a list of one entry. For p_sort that entry is
// "ue_sort sort3.gif".
TEST_P(ToolClicks, RaiseTheirCommandOnceAfterThePressedImage)
{
    const ClickCase &c = GetParam();
    auto *tool = uo->control<uo_picture>(QString::fromLatin1(c.tool));
    ASSERT_NE(tool, nullptr);
    QStringList seen;
    // What the tool shows when the list receives the command.
    for (const char *e : {"ue_print", "ue_query", "ue_sort", "ue_column", "ue_font", "ue_rowheight"})
        uo->override(QString::fromLatin1(e), rt::makeScript([&seen, tool, e] {
                         // The image name is read inside the script because the end of the click
                         // may already have changed it again.
                         seen << QString::fromLatin1(e) + QLatin1Char(' ') + tool->pictureName();
                     }));
    rt::test::click(tool);
    EXPECT_EQ(seen, QStringList{QString::fromLatin1(c.event) + QLatin1Char(' ') + QString::fromLatin1(c.pressed)});
}

// p_files is not among these tools: it pops up a menu instead of raising a command, and has its
// own tests below.
INSTANTIATE_TEST_SUITE_P(Strip, ToolClicks,
                         ::testing::Values(ClickCase{"p_1", "ue_print", "print3.gif"}, ClickCase{"p_query", "ue_query", "query3.gif"},
                                           ClickCase{"p_sort", "ue_sort", "sort3.gif"},
                                           ClickCase{"p_column", "ue_column", "column3.gif"},
                                           ClickCase{"p_font", "ue_font", "font3.gif"},
                                           ClickCase{"p_rowheight", "ue_rowheight", "rowheight3.gif"}));

// ---- the file tool -------------------------------------------------------------------------

// The preview menu as the list uses it: a file menu with a print item that
// triggers ue_print on the parent window.
class m_test_preview : public rt::Menu {
public:
    explicit m_test_preview(rt::Object *parent = nullptr) : rt::Menu(parent)
    {
        auto *m_file = rt::addItem(this, QStringLiteral("m_file"), QStringLiteral("文件(&F)"));
        auto *m_print = rt::addItem(m_file, QStringLiteral("m_print"), QStringLiteral("打印(&P)\tCtrl+P"));
        // The parent window is looked up when the item is clicked, not when the menu is built, so
        // the command goes to the window the menu was popped up on.
        m_print->on(QStringLiteral("clicked"), [m_print] { m_print->parentWindow()->triggerEvent(QStringLiteral("ue_print")); });
        ++made;
    }
    // Counts constructions across instances. It is static because the menus are made by the
    // registered factory, out of the tests' reach.
    static int made;
};
int m_test_preview::made = 0;

class FileTool : public ListHost {
protected:
    void SetUp() override
    {
        ListHost::SetUp();
        rt::registerClass(QStringLiteral("m_preview"), rt::ClassKind::Menu,
                          [](rt::Object *p) -> rt::Object * { return new m_test_preview(p); });
        registered << QStringLiteral("m_preview");
        // The counter outlives a test, so each one has to start it from zero.
        m_test_preview::made = 0;
    }
};

TEST_F(FileTool, PopsANewFileMenuBelowTheToolAtEachClick)
{
    // The answer to the popup is set before the click, since the popup comes up while the click is
    // being handled. It is set again for the second click.
    rt::test::choosePopupItem(QString());
    rt::test::click(uo->p_files);
    rt::test::choosePopupItem(QString());
    rt::test::click(uo->p_files);
    // Two clicks must build two menus; a menu kept and shown again would leave the count at 1.
    EXPECT_EQ(m_test_preview::made, 2);
    ASSERT_EQ(rt::test::popMenus().size(), 2u);
    for (const rt::test::PopMenuRecord &r : rt::test::popMenus()) {
        // What pops up is the m_file item with its entries, not the menu that holds it.
        EXPECT_EQ(r.menu, QStringLiteral("m_file"));
        EXPECT_EQ(QPoint(r.x, r.y), QPoint(332, 162));
    }
}

TEST_F(FileTool, TheMenusCommandsArriveAtTheWindowTheListLiesIn)
{
    int printed = 0;
    // The handler sits on the window, not on the list, so the count proves that the print item's
    // event arrives there, and exactly once.
    w->on(QStringLiteral("ue_print"), [&printed] { ++printed; });
    rt::test::choosePopupItem(QStringLiteral("m_print"));
    rt::test::click(uo->p_files);
    EXPECT_EQ(printed, 1);
}

TEST_F(ListHost, TheFileToolDoesNothingWithoutThePreviewMenu)
{
    // With the class name gone the list cannot create the menu. It has to take that quietly: no
    // popup and no system error.
    rt::unregisterClass(QStringLiteral("m_preview"));
    rt::test::click(uo->p_files);
    EXPECT_TRUE(rt::test::popMenus().empty());
    EXPECT_TRUE(systemErrors.isEmpty());
}

// ---- the page counter -----------------------------------------------------------------------

// A main frame with its status bar.
class w_test_main : public rt::Window {
public:
    explicit w_test_main(rt::Object *parent = nullptr) : rt::Window(parent)
    {
        // The class name is set by hand because the C++ type is called w_test_main, while the
        // window has to pass for w_main.
        setClassName(QStringLiteral("w_main"));
        resize(4000, 2400);
        uo_help = rt::create<uo_state>(this, QStringLiteral("uo_help"));
        uo_help->move(0, 2000);
        uo_help->setWidth(3900);
    }
    uo_state *uo_help = nullptr;
};

class PageCounter : public ListHost {
protected:
    void SetUp() override
    {
        ListHost::SetUp();
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        QStringList rows;
        // Adds the 195 rows from 6 to 200; the 200 rows expected from retrieve include five that
        // the table already holds.
        for (int a = 6; a <= 200; ++a)
            rows << QStringLiteral("INSERT INTO t (a, b, c) VALUES (%1, 0, 'x')").arg(a);
        ASSERT_TRUE(db.run(rows));
        bindGrid(QStringLiteral("SELECT t.a, t.b, t.c FROM t ORDER BY t.a"));
        ASSERT_EQ(uo->dw_1->retrieve(), 200);
        // The page count depends on the layout, so it is asked from the grid rather than written
        // down. More than two pages are required so that the first and the last page are clearly
        // different.
        pages = rt::toLong(uo->dw_1->describe(QStringLiteral("Evaluate('pagecount()',1)")));
        ASSERT_GT(pages, 2);
    }
    void TearDown() override
    {
        // The frame stays null in tests that open none. An open one is closed before the base
        // fixture is torn down.
        if (frame)
            rt::closeWindow(frame);
        ListHost::TearDown();
    }
    void openFrame()
    {
        frame = new w_test_main;
        ASSERT_EQ(rt::open(frame), 1);
    }
    listtest::Database db;
    long pages = 0;
    w_test_main *frame = nullptr;
};

TEST_F(PageCounter, WritesTheFirstPageAndTheCountWhenPosted)
{
    openFrame();
    uo->dw_1->postEvent(QStringLiteral("ue_setpage"));
    // Posting only queues the event, so the status bar is still unwritten here; processPosted then
    // runs it.
    EXPECT_EQ(frame->uo_help->st_record->text(), QString());
    rt::processPosted();
    EXPECT_EQ(frame->uo_help->st_record->text(), QStringLiteral("第1页 共%1页").arg(pages));
    EXPECT_EQ(uo->ii_currentpage, 1);
}

TEST_F(PageCounter, ShowsThePageOfTheFirstRowOnTheCurrentPage)
{
    openFrame();
    uo->dw_1->modify(QStringLiteral("DataWindow.Print.Preview=Yes"));
    // The rows are sorted by t.a, so row 200 is the last one and lies on the last page, which
    // makes the expected page equal to the count.
    uo->dw_1->scrollToRow(200);
    uo->dw_1->triggerEvent(QStringLiteral("ue_setpage"));
    EXPECT_EQ(uo->ii_currentpage, pages);
    // A single arg() fills both places, as it replaces every occurrence of %1.
    EXPECT_EQ(frame->uo_help->st_record->text(), QStringLiteral("第%1页 共%1页").arg(pages));
}

// No frame is opened here. The page must still be stored in ii_currentpage, and the missing status
// bar must not raise a system error.
TEST_F(PageCounter, KeepsThePageWithoutAFrameAndShowsNothing)
{
    uo->dw_1->modify(QStringLiteral("DataWindow.Print.Preview=Yes"));
    uo->dw_1->scrollToRow(200);
    uo->dw_1->triggerEvent(QStringLiteral("ue_setpage"));
    EXPECT_EQ(uo->ii_currentpage, pages);
    EXPECT_TRUE(systemErrors.isEmpty());
}

// Built on ListHost rather than PageCounter, so no grid has been bound and both numbers come out
// as 0. The frame is closed by hand because this fixture does not know it.
TEST_F(ListHost, APageCounterWithoutADataWindowShowsZero)
{
    auto *frame = new w_test_main;
    ASSERT_EQ(rt::open(frame), 1);
    uo->dw_1->triggerEvent(QStringLiteral("ue_setpage"));
    EXPECT_EQ(frame->uo_help->st_record->text(), QStringLiteral("第0页 共0页"));
    rt::closeWindow(frame);
}

// ---- retyping a text of the grid ---------------------------------------------------------------

class Retype : public ListHost {
protected:
    void SetUp() override
    {
        ListHost::SetUp();
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        bindGrid();
        uo->dw_1->retrieve();
    }
    // Raises the event with a made-up object under the pointer, so a test can choose name and type
    // without finding a pixel. The band is "header" in each call.
    void rightClickOn(const QString &name, const QString &type)
    {
        uo->dw_1->triggerEvent(QStringLiteral("rbuttondown"),
                               rt::Args{10, 10, 0, QVariant::fromValue(rt::DWObject{name, type, QStringLiteral("header")})});
    }
    QString header() { return uo->dw_1->describe(QStringLiteral("b_t.Text")); }
    listtest::Database db;
};

struct RetypeCase {
    const char *answer;
    const char *shown;
};

class RetypeAnswers : public Retype, public ::testing::WithParamInterface<RetypeCase> {};

// The dialog must be given the present text, "B", as its parameter. The count is asserted first
// because front() on an empty list is undefined.
TEST_P(RetypeAnswers, ChangeTheTextExceptOnCancel)
{
    answerDialog(QStringLiteral("w_text"), QString::fromUtf8(GetParam().answer));
    rightClickOn(QStringLiteral("b_t"), QStringLiteral("text"));
    ASSERT_EQ(rt::test::opens().size(), 1u);
    EXPECT_EQ(rt::test::opens().front().stringParm, QStringLiteral("B"));
    EXPECT_EQ(header(), QString::fromUtf8(GetParam().shown));
}

// "CanCel" shows that the cancel answer is matched without regard to case. In the last case a raw
// quote would end the text and turn the rest into a setting of Visible; instead the whole answer
// must come back as the header.
INSTANTIATE_TEST_SUITE_P(Header, RetypeAnswers,
                         ::testing::Values(RetypeCase{"班级", "班级"}, RetypeCase{"cancel", "B"}, RetypeCase{"CanCel", "B"},
                                           RetypeCase{"", ""},
                                           // quotes and tildes are text, not Modify syntax
                                           RetypeCase{"it's \"~x", "it's \"~x"},
                                           RetypeCase{"x' b_t.Visible='0", "x' b_t.Visible='0"}));

// The three objects are sent with the same band as the header text, so it is their type that keeps
// the dialog shut.
TEST_F(Retype, ARightClickOnAColumnOrComputeOpensNothing)
{
    registerDialog(QStringLiteral("w_text"));
    rightClickOn(QStringLiteral("b"), QStringLiteral("column"));
    rightClickOn(QStringLiteral("compute_1"), QStringLiteral("compute"));
    rightClickOn(QStringLiteral("datawindow"), QStringLiteral("datawindow"));
    EXPECT_TRUE(rt::test::opens().empty());
}

// Goes the whole way from a mouse click, so the grid itself has to find the object under the
// pointer, unlike rightClickOn, which supplies it.
TEST_F(Retype, ARealRightClickOnAHeaderOpensTheTextDialog)
{
    answerDialog(QStringLiteral("w_text"), QStringLiteral("学号"));
    const QRect r = uo->dw_1->objectPixelRect(QStringLiteral("a_t"), 0);
    ASSERT_FALSE(r.isEmpty());
    // The rectangle is in pixels while the driver takes units, hence the conversion of its centre.
    rt::test::rightClick(uo->dw_1->control(), rt::pixelsToUnits(r.center()));
    EXPECT_EQ(uo->dw_1->describe(QStringLiteral("a_t.Text")), QStringLiteral("学号"));
}

} // namespace
