// The generic list: its controls and their first state, the layout rule,
// the work-object functions reached by name, the list commands (tool
// dialogs by name, retrieve, print, save as) and the condition hook.
#include "listframe/uo_report.h"

#include "controls/uo_dwsort.h"
#include "controls/uo_picture.h"
#include "listframe/listframe_test_support.h"
#include "runtime/core/convert.h"
#include "runtime/testing/full_disk.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/ui/color.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using listtest::ListHost;

// ---- controls -----------------------------------------------------------------

TEST_F(ListHost, HoldsItsControlsInCreationOrder)
{
    // The whole list is compared, so a control that is added, dropped, renamed or created in
    // another order fails here.
    QStringList names;
    for (rt::DragObject *c : uo->controls())
        names << c->instanceName();
    EXPECT_EQ(names, QStringList({"cbx_3", "uo_7", "cbx_2", "uo_6", "st_2", "cb_2", "cb_1", "uo_5", "ddlb_1", "uo_4",
                                  "cbx_1", "p_1", "uo_3", "p_rowheight", "p_column", "p_font", "p_sort", "p_query",
                                  "p_files", "uo_2", "uo_12", "uo_1", "ln_3", "ln_4", "em_1", "st_1", "dw_1", "st_back"}));
}

// The design rectangle of one control, found by its instance name.
struct Place {
    const char *name;
    int x, y, width, height;
};

class DesignPlaces : public ListHost, public ::testing::WithParamInterface<Place> {};

// Checks the places as created, before any of_resize call.
TEST_P(DesignPlaces, StayWhereTheyAreDesigned)
{
    const Place &p = GetParam();
    rt::DragObject *c = uo->control(QString::fromLatin1(p.name));
    // Fatal, because the next line dereferences the control.
    ASSERT_NE(c, nullptr) << p.name;
    EXPECT_EQ(QRect(c->x(), c->y(), c->width(), c->height()), QRect(p.x, p.y, p.width, p.height)) << p.name;
}

// The step buttons lie inside the zoom field: em_1 spans 2226 to 2537, cb_2 spans 2235 to 2313 and
// cb_1 spans 2446 to 2528. Hence the stacking test further down. uo_1 and uo_2 are not listed;
// their widths follow the frame and are checked in the Resize test.
INSTANTIATE_TEST_SUITE_P(
    Strip, DesignPlaces,
    ::testing::Values(Place{"cbx_3", 3333, 28, 201, 60}, Place{"uo_7", 3543, 8, 14, 96}, Place{"cbx_2", 3566, 28, 201, 60},
                      Place{"uo_6", 1925, 8, 14, 96}, Place{"st_2", 1947, 32, 279, 48}, Place{"cb_2", 2235, 20, 78, 72},
                      Place{"cb_1", 2446, 20, 82, 72}, Place{"uo_5", 2551, 8, 14, 96}, Place{"ddlb_1", 2843, 16, 238, 840},
                      Place{"uo_4", 3099, 8, 14, 96}, Place{"cbx_1", 3131, 28, 201, 60}, Place{"p_1", 347, 12, 238, 88},
                      Place{"uo_3", 329, 8, 14, 96}, Place{"p_rowheight", 1669, 12, 242, 88},
                      Place{"p_column", 1106, 12, 297, 88}, Place{"p_font", 1413, 12, 247, 88},
                      Place{"p_sort", 855, 12, 242, 88}, Place{"p_query", 594, 12, 251, 88}, Place{"uo_12", 0, 4, 14, 104},
                      Place{"em_1", 2226, 16, 311, 80}, Place{"st_1", 2574, 32, 274, 48}, Place{"dw_1", 23, 140, 3697, 1356},
                      Place{"st_back", 0, 120, 3741, 1400}));

TEST_F(ListHost, StartsWithNormalToolsTheBarsValuesAndOnlyTheBackdropDisabled)
{
    EXPECT_EQ(uo->p_files->pictureName(), QStringLiteral("files1.gif"));
    EXPECT_EQ(uo->p_1->pictureName(), QStringLiteral("print1.gif"));
    EXPECT_EQ(uo->p_query->pictureName(), QStringLiteral("query1.gif"));
    EXPECT_EQ(uo->p_sort->pictureName(), QStringLiteral("sort1.gif"));
    EXPECT_EQ(uo->p_column->pictureName(), QStringLiteral("column1.gif"));
    EXPECT_EQ(uo->p_font->pictureName(), QStringLiteral("font1.gif"));
    EXPECT_EQ(uo->p_rowheight->pictureName(), QStringLiteral("rowheight1.gif"));
    EXPECT_EQ(uo->p_files->toolTip(), QStringLiteral("数据导入、导出、打印、预览等"));
    EXPECT_TRUE(uo->cbx_1->isChecked());
    EXPECT_TRUE(uo->cbx_3->isChecked());
    EXPECT_FALSE(uo->cbx_2->isChecked());
    EXPECT_EQ(uo->em_1->text(), QStringLiteral("100"));
    EXPECT_EQ(uo->em_1->mask(), QStringLiteral("###"));
    EXPECT_EQ(uo->ddlb_1->text(), QStringLiteral("100%"));
    // The order matters as well as the texts: the preview bar tests pick by position, with 4 for
    // 200% and 6 for 75%.
    EXPECT_EQ(uo->ddlb_1->items(), QStringList({"500%", "400%", "300%", "200%", "100%", "75%", "50%", "25%", "10%"}));
    EXPECT_EQ(uo->st_back->backColor(), 8421504);
    for (rt::DragObject *c : uo->controls()) {
        EXPECT_TRUE(c->isVisible()) << c->instanceName().toStdString();
        // The expected value is computed per control: true for all but st_back, so a tool disabled
        // by mistake is caught too.
        EXPECT_EQ(c->isEnabled(), c != uo->st_back) << c->instanceName().toStdString();
    }
    // The grid is read-only and has no DataWindow object of its own.
    EXPECT_FALSE(uo->dw_1->hasDefinition());
}

// Stacking of sibling widgets: later in the parent's child list is in front.
bool inFront(rt::DragObject *a, rt::DragObject *b)
{
    // Both controls must share a parent. indexOf gives -1 for a widget that is not among a's
    // siblings, and the comparison would then hold whatever the stacking.
    const QObjectList kids = a->widget()->parentWidget()->children();
    return kids.indexOf(a->widget()) > kids.indexOf(b->widget());
}

// The rectangles overlap, so the stacking decides what the user sees and can click. st_back is
// created after dw_1 and would cover the grid if creation order alone decided.
TEST_F(ListHost, StepButtonsLieInFrontOfTheZoomFieldAndTheGridInFrontOfTheBackdrop)
{
    EXPECT_TRUE(inFront(uo->cb_2, uo->em_1));
    EXPECT_TRUE(inFront(uo->cb_1, uo->em_1));
    EXPECT_TRUE(inFront(uo->dw_1->control(), uo->st_back));
    for (rt::DragObject *c : uo->controls()) {
        // The grid is skipped since it cannot be in front of itself; every other control must lie
        // behind it.
        if (c != uo->dw_1->control()) {
            EXPECT_TRUE(inFront(uo->dw_1->control(), c)) << c->instanceName().toStdString();
        }
    }
}

// ---- layout ---------------------------------------------------------------------

struct Size {
    // The size given to the frame before of_resize runs.
    int width, height;
    // Expected size of st_back, whose corner stays at 0, 120.
    int backWidth, backHeight;
    // Expected size of dw_1, whose corner stays at 23, 140.
    int gridWidth, gridHeight;
};

class Resize : public ListHost, public ::testing::WithParamInterface<Size> {};

// Only sizes follow the frame: uo_1 and uo_2 take its full width, backdrop and grid take what the
// margins leave, and the corners stay fixed.
TEST_P(Resize, FitsBackdropGridAndLongLinesToTheFrame)
{
    const Size &s = GetParam();
    uo->resize(s.width, s.height);
    // The second pass must give the same numbers: sizes come from the frame and not from the last
    // result, so repeated calls do not shrink the grid step by step.
    for (int twice = 0; twice < 2; ++twice) {
        // Called by name, as a caller without the class would do it. An invalid QVariant means the
        // function gives no value.
        EXPECT_EQ(uo->call(QStringLiteral("of_resize")), QVariant());
        EXPECT_EQ(uo->uo_1->width(), s.width);
        EXPECT_EQ(uo->uo_2->width(), s.width);
        EXPECT_EQ(QRect(uo->st_back->x(), uo->st_back->y(), uo->st_back->width(), uo->st_back->height()),
                  QRect(0, 120, s.backWidth, s.backHeight));
        EXPECT_EQ(QRect(uo->dw_1->x(), uo->dw_1->y(), uo->dw_1->width(), uo->dw_1->height()),
                  QRect(23, 140, s.gridWidth, s.gridHeight));
        // Resizing must not bring the backdrop over the grid.
        EXPECT_TRUE(inFront(uo->dw_1->control(), uo->st_back));
    }
    // The strip keeps its places: nothing moves or shrinks.
    EXPECT_EQ(uo->st_2->x(), 1947);
    EXPECT_EQ(uo->st_2->width(), 279);
    EXPECT_EQ(uo->cbx_2->x(), 3566);
}

// The backdrop is the frame less 8 in width and 128 in height; the grid is the frame less 52 and
// 172. For 3749 by 1528 that gives 3741 by 1400 and 3697 by 1356. At 30 by 100 the backdrop height
// would be -28 and the grid width -22, and both become 0.
INSTANTIATE_TEST_SUITE_P(Frame, Resize,
                         ::testing::Values(Size{3749, 1528, 3741, 1400, 3697, 1356}, Size{2000, 800, 1992, 672, 1948, 628},
                                           Size{53, 173, 45, 45, 1, 1},
                                           // too small for the margins: nothing below 0
                                           Size{52, 172, 44, 44, 0, 0}, Size{30, 100, 22, 0, 0, 0},
                                           Size{0, 0, 0, 0, 0, 0}));

// ---- the interface by name ------------------------------------------------------------

TEST_F(ListHost, DeclaresTheListCommandsAndTheWorkObjectFunctions)
{
    // Tests declaration alone. Some of these events have no handler, as the next test shows, but
    // they must still be found by name.
    for (const char *e : {"ue_mousemove", "ue_column", "ue_zoom", "ue_rowheight", "ue_add", "ue_copy", "ue_modify",
                          "ue_delete", "ue_see", "ue_query", "ue_filter", "ue_sort", "ue_graph", "ue_import", "ue_output",
                          "ue_print", "ue_preview", "ue_font", "ue_key", "ue_retrieve", "ue_sql", "ue_saveas",
                          "ue_pagesetup"})
        EXPECT_TRUE(uo->hasEvent(QString::fromLatin1(e))) << e;
    for (const char *f : {"of_resize", "of_initialize", "of_set_where", "of_getrowcount"})
        EXPECT_TRUE(uo->hasFunction(QString::fromLatin1(f))) << f;
    // This event belongs to the grid, not to the list.
    EXPECT_TRUE(uo->dw_1->hasEvent(QStringLiteral("ue_setpage")));
}

// Tells two kinds of silence apart by the return value: -1 for an event that is not declared, 1
// for one that is declared but has no handler. Neither may open a window, show a message or raise
// a system error.
TEST_F(ListHost, CommandsTheFrameForwardsWithoutAHandlerDoNothing)
{
    // Not declared: the trigger finds nothing.
    for (const char *e : {"ue_save", "ue_goto", "ue_replace"})
        EXPECT_EQ(uo->triggerEvent(QString::fromLatin1(e)), -1) << e;
    // Declared without a handler.
    for (const char *e : {"ue_add", "ue_delete", "ue_import", "ue_copy", "ue_modify", "ue_see", "ue_graph"})
        EXPECT_EQ(uo->triggerEvent(QString::fromLatin1(e)), 1) << e;
    EXPECT_TRUE(rt::test::opens().empty());
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    EXPECT_TRUE(systemErrors.isEmpty());
}

TEST_F(ListHost, InitializeChangesNothingAndAnEmptyGridCountsNoRows)
{
    // Both arguments are ignored: no DataWindow object is set and no condition is applied.
    uo->call(QStringLiteral("of_initialize"), rt::Args{QStringLiteral("dw_varn_xsxx"), QStringLiteral("a = 1")});
    EXPECT_FALSE(uo->dw_1->hasDefinition());
    EXPECT_EQ(uo->dw_1->dataObject(), QString());
    // With no object in the grid the count is 0 rather than an error.
    EXPECT_EQ(rt::toLong(uo->call(QStringLiteral("of_getrowcount"))), 0);
}

TEST_F(ListHost, RowCountIsTheGridsWholeCount)
{
    listtest::Database db;
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    // The table starts with 5 rows. Joining it to itself seven times offers 5^7 = 78125 rows,
    // enough for the limit of 40000, while six times would give only 15625. With the first 5 the
    // total is 40005.
    ASSERT_TRUE(db.run({QStringLiteral("INSERT INTO t (a, b, c) SELECT 100, 0, 'x' FROM t t1, t t2, t t3, t t4, t t5, t t6, t t7 "
                                       "LIMIT 40000")}));
    bindGrid();
    // Fatal, so that the count below is compared only when all the rows have really been read. In
    // a signed 16-bit number 40005 would turn into -25531.
    ASSERT_EQ(uo->dw_1->retrieve(), 40005);
    // More rows than a 16-bit count holds.
    EXPECT_EQ(rt::toLong(uo->call(QStringLiteral("of_getrowcount"))), 40005);
}

// A list command and the window class it opens, in lower case because the test lower-cases the
// name it compares with.
struct ToolCase {
    const char *command;
    const char *dialog;
};

class ToolDialogs : public ListHost, public ::testing::WithParamInterface<ToolCase> {};

// Each command opens exactly one window and passes it the grid object.
TEST_P(ToolDialogs, OpenWithTheGridAsTheirParameter)
{
    const QString dialog = QString::fromLatin1(GetParam().dialog);
    // The answer is set up before the trigger, because the window is opened while the event runs.
    answerDialog(dialog, QString());
    EXPECT_EQ(uo->triggerEvent(QString::fromLatin1(GetParam().command)), 1);
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(rt::test::opens().size(), 1u);
    EXPECT_EQ(rt::test::opens().front().className.toLower(), dialog);
    // Compares pointers: the dialog must get this very grid, since it is to work on the list the
    // user sees.
    EXPECT_EQ(rt::test::opens().front().objectParm.data(), static_cast<QObject *>(uo->dw_1));
}

// Dialogs are found by name at run time, so a program without one of them still runs the command:
// the event returns 1 as usual and nothing is opened or reported.
TEST_P(ToolDialogs, WhoseClassIsNotThereOpenNothing)
{
    rt::unregisterClass(QString::fromLatin1(GetParam().dialog));
    EXPECT_EQ(uo->triggerEvent(QString::fromLatin1(GetParam().command)), 1);
    EXPECT_TRUE(rt::test::opens().empty());
    EXPECT_TRUE(systemErrors.isEmpty());
}

// Both dialog tests run over this table, so a new tool command needs just one more entry here.
INSTANTIATE_TEST_SUITE_P(Commands, ToolDialogs,
                         ::testing::Values(ToolCase{"ue_column", "w_show_column"}, ToolCase{"ue_zoom", "w_zoom"},
                                           ToolCase{"ue_rowheight", "w_rowheight"}, ToolCase{"ue_sort", "w_sort"},
                                           ToolCase{"ue_output", "w_output"}, ToolCase{"ue_preview", "w_preview"},
                                           ToolCase{"ue_sql", "w_sql_syntax"}, ToolCase{"ue_pagesetup", "w_printer"}));

TEST_F(ListHost, QueryHandsTheGridToTheQueryEntryWhenItIsThere)
{
    QObject *given = nullptr;
    rt::registerGlobalFunction(QStringLiteral("gf_query"), [&given](rt::Args &a) -> QVariant {
        given = a.value(0).value<QObject *>();
        return QVariant();
    });
    EXPECT_EQ(uo->triggerEvent(QStringLiteral("ue_query")), 1);
    EXPECT_EQ(given, static_cast<QObject *>(uo->dw_1));
}

// The event does more than the grid's own retrieve: it also selects row 1. Rows count from 1, and
// row 2 is checked to show that the selection does not spread.
TEST_F(ListHost, RetrieveReadsTheRowsAndHighlightsTheFirst)
{
    listtest::Database db;
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    bindGrid();
    EXPECT_EQ(uo->triggerEvent(QStringLiteral("ue_retrieve")), 1);
    EXPECT_EQ(uo->dw_1->rowCount(), 5);
    EXPECT_TRUE(uo->dw_1->isSelected(1));
    EXPECT_FALSE(uo->dw_1->isSelected(2));
}

TEST_F(ListHost, PrintPrintsTheGridAndReportsAFailure)
{
    listtest::Database db;
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    // The print hooks are shared by the tests, so they are cleared before use; prints left from an
    // earlier test would spoil the count.
    rt::test::resetPrintHooks();
    // Prints now go to capturedPrints instead of a printer.
    rt::test::setCapturePrinter(true);
    bindGrid();
    uo->dw_1->retrieve();
    uo->triggerEvent(QStringLiteral("ue_print"));
    EXPECT_EQ(rt::test::capturedPrints().size(), 1u);
    EXPECT_TRUE(rt::test::messageBoxes().empty());

    // A grid without a DataWindow object cannot be printed: the user hears of it.
    uo->dw_1->setDataObject(QString());
    // The answer must be waiting before the event runs, as the message box opens inside it.
    rt::test::answerMessageBox(1);
    uo->triggerEvent(QStringLiteral("ue_print"));
    // Exactly one box: the good print before it raised none, so this one comes from the grid
    // without an object.
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().title, QStringLiteral("Morvel软件"));
    EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("打印失败!!!"));
    rt::test::resetPrintHooks();
}

// answer is what the save dialog returns: 0 for a cancel, -1 for a dialog that failed, 1 for a
// chosen file. reported tells whether the user must see a message.
struct SaveAsCase {
    int answer;
    bool reported;
};

class SaveAs : public ListHost, public ::testing::WithParamInterface<SaveAsCase> {};

// A cancel is the user's own choice and stays silent; a failed dialog and a failed write are both
// reported.
TEST_P(SaveAs, ReportsAFailureButNotACancel)
{
    listtest::Database db;
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    bindGrid();
    uo->dw_1->retrieve();
    rt::test::resetPrintHooks();
    rt::test::SaveAsAnswer a;
    a.result = GetParam().answer;
    // The folder does not exist, so the case with answer 1 gets through the dialog and then fails
    // when the file is written.
    a.path = QStringLiteral("/nonexistent-folder/list.txt");
    rt::test::answerSaveAsDialog(a);
    // An answer is queued only where a box is expected, so none is left over after a cancel.
    if (GetParam().reported)
        rt::test::answerMessageBox(1);
    uo->triggerEvent(QStringLiteral("ue_saveas"));
    // Holds for a cancel too: the command has to ask before it can be silent.
    EXPECT_EQ(rt::test::saveAsDialogs().size(), 1u);
    if (GetParam().reported) {
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        // A dialog that failed has no reason to give; a folder that is not
        // there is named.
        const QString text = rt::test::messageBoxes().front().text;
        // The failed dialog gives the bare message, compared in full. The failed write adds a
        // second line with the path and the reason, and only its start is compared.
        if (GetParam().answer == -1)
            EXPECT_EQ(text, QStringLiteral("数据导出失败!!!"));
        else
            EXPECT_TRUE(text.startsWith(QStringLiteral("数据导出失败!!!\n不能写入文件 /nonexistent-folder/list.txt：文件夹不存在")))
                << text.toStdString();
    } else {
        EXPECT_TRUE(rt::test::messageBoxes().empty());
    }
    rt::test::resetPrintHooks();
}

INSTANTIATE_TEST_SUITE_P(Dialog, SaveAs, ::testing::Values(SaveAsCase{0, false}, SaveAsCase{-1, true}, SaveAsCase{1, true}));

TEST_F(ListHost, EveryFileTypeOnAFullDiskKeepsTheOldFileAndSaysSo)
{
    // Each type the save dialog offers, written where the disk has no room
    // left: the last step fails, the file that was there stays as it was,
    // no partial file is left beside it, and the user is told.
    listtest::Database db;
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    bindGrid();
    uo->dw_1->retrieve();
    // Without rows there would be little to write, and the full disk might not be met.
    ASSERT_GT(uo->dw_1->rowCount(), 0);
    rt::test::resetPrintHooks();
    const rt::SaveAsType types[] = {rt::SaveAsType::Text, rt::SaveAsType::CSV, rt::SaveAsType::SYLK, rt::SaveAsType::WKS,
                                    rt::SaveAsType::WK1, rt::SaveAsType::DIF, rt::SaveAsType::dBASE2, rt::SaveAsType::dBASE3,
                                    rt::SaveAsType::SQLInsert, rt::SaveAsType::PSReport, rt::SaveAsType::WMF,
                                    rt::SaveAsType::HTMLTable, rt::SaveAsType::PDF};
    // Each type gets its own pass with a new disk, so one type's leftovers cannot affect the next.
    for (rt::SaveAsType type : types) {
        SCOPED_TRACE(int(type));
        rt::test::FullDisk disk;
        // The skip leaves the whole test, not just this pass, on a machine where no such disk can
        // be set up.
        if (!disk.available())
            GTEST_SKIP() << disk.skipReason().toStdString();
        // The old file goes in before the disk is filled; afterwards there would be no room for
        // it.
        ASSERT_TRUE(disk.put(QStringLiteral("old.out"), "the old file"));
        disk.fill();
        // Boxes from the pass before are dropped, because the check below expects exactly one for
        // this type.
        rt::test::clearMessageBoxes();
        rt::test::SaveAsAnswer a;
        // The export aims at the file that already exists, so a writer that truncates its target
        // first would lose the old content.
        a.path = disk.path(QStringLiteral("old.out"));
        a.type = int(type);
        rt::test::answerSaveAsDialog(a);
        rt::test::answerMessageBox(1);
        uo->triggerEvent(QStringLiteral("ue_saveas"));
        ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
        const QString text = rt::test::messageBoxes().front().text;
        // The message must name the file that could not be written, and the next check looks for
        // the cause and the folder whose disk is full.
        EXPECT_TRUE(text.startsWith(QStringLiteral("数据导出失败!!!\n不能写入文件 %1：").arg(a.path))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("磁盘已满：文件夹 %1 所在的磁盘没有空间了").arg(QFileInfo(a.path).path()))) << text.toStdString();
        QFile f(a.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The old bytes must be intact, which rules out both a shortened file and a half-written
        // one.
        EXPECT_EQ(f.readAll(), QByteArray("the old file"));
        // The folder listing shows that no temporary or partial file was left next to the old one.
        EXPECT_EQ(QDir(QFileInfo(a.path).path()).entryList(QDir::Files), QStringList{QStringLiteral("old.out")});
    }
    rt::test::resetPrintHooks();
}

// ---- the condition hook -------------------------------------------------------------------

struct WhereCase {
    // The SELECT bound to the grid before the call.
    const char *before;
    // The condition without the word WHERE or brackets, which the function adds. Empty means no
    // condition.
    const char *where;
    const char *cut;       // the SELECT set before the condition
    const char *after;     // the SELECT in force at the end
    // Rows of the five in the table that the final SELECT returns.
    long rows;
};

class SetWhere : public ListHost, public ::testing::WithParamInterface<WhereCase> {};

// Checks the two stages apart: the trace shows the SELECT after the cut, describe the one in force
// once the condition is added. The row count and the selected first row show that the list was
// retrieved again.
TEST_P(SetWhere, CutsAtTheWhereClauseAddsTheConditionAndRetrieves)
{
    listtest::Database db;
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    const WhereCase &c = GetParam();
    bindGrid(QString::fromUtf8(c.before));
    // Switched on after bindGrid, so that the trace holds the calls made by of_set_where and not
    // those of the binding.
    rt::test::setDwTrace(true);
    uo->call(QStringLiteral("of_set_where"), rt::Args{QString::fromUtf8(c.where)});
    QString cut;
    // The first modify that sets the SELECT is the cut; the break keeps a later one from replacing
    // it.
    for (const QString &m : rt::test::dwTraceTexts(QStringLiteral("modify")))
        if (m.startsWith(QLatin1String("DataWindow.Table.Select=\""))) {
            // The prefix up to and including the opening quote is 25 characters long. Taking size
            // - 26 characters from there also drops the closing quote.
            cut = m.mid(25, m.size() - 26);
            break;
        }
    EXPECT_EQ(cut, QString::fromUtf8(c.cut));
    EXPECT_EQ(uo->dw_1->describe(QStringLiteral("DataWindow.Table.Select")), QString::fromUtf8(c.after));
    EXPECT_EQ(uo->dw_1->rowCount(), c.rows);
    EXPECT_TRUE(uo->dw_1->isSelected(1));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// Without a WHERE nothing is cut and the ORDER BY survives, with the condition placed before it.
// With one, everything from WHERE on goes, and the blank before it stays. The added clause brings
// its own blank, which explains the two spaces before WHERE in the results.
INSTANTIATE_TEST_SUITE_P(
    Select, SetWhere,
    ::testing::Values(
        // the old condition and the ORDER BY after it go; case and literals stay
        WhereCase{"SELECT t.a, t.b, t.c FROM t WHERE t.b = 1 ORDER BY t.a", "", "SELECT t.a, t.b, t.c FROM t ",
                  "SELECT t.a, t.b, t.c FROM t ", 5},
        WhereCase{"SELECT t.a, t.b, t.c FROM t ORDER BY t.a", "t.b = 0", "SELECT t.a, t.b, t.c FROM t ORDER BY t.a",
                  "SELECT t.a, t.b, t.c FROM t  WHERE (t.b = 0) ORDER BY t.a", 2},
        WhereCase{"SELECT t.a, t.b, t.c FROM t WHERE t.c = 'R1' OR t.a > 3", "t.c <> 'r5'", "SELECT t.a, t.b, t.c FROM t ",
                  "SELECT t.a, t.b, t.c FROM t  WHERE (t.c <> 'r5')", 4},
        // letters "where" inside a name do not cut
        WhereCase{"SELECT t.a, t.b, t.c AS somewhere FROM t WHERE t.a = 1", "t.a > 2",
                  "SELECT t.a, t.b, t.c AS somewhere FROM t ", "SELECT t.a, t.b, t.c AS somewhere FROM t  WHERE (t.a > 2)", 3}));

// A condition the database cannot accept must not leave the list unfiltered, since the user would
// take all rows for the answer to the query.
TEST_F(ListHost, ARefusedConditionIsReportedAndNothingIsRetrieved)
{
    listtest::Database db;
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    const QString before = QStringLiteral("SELECT t.a, t.b, t.c FROM t WHERE t.b = 1");
    bindGrid(before);
    // Three of the five rows have b = 1. The count differs from 5 and from 0, so the check at the
    // end can tell a kept list from a full or an emptied one.
    ASSERT_EQ(uo->dw_1->retrieve(), 3);
    rt::test::answerMessageBox(1);
    uo->of_set_where(QStringLiteral("no_such_column = 2"));
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().title, QStringLiteral("Morvel软件"));
    EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("查询条件有错误，不能检索数据!!!"));
    // The list keeps its rows and its SELECT instead of showing every row.
    EXPECT_EQ(uo->dw_1->rowCount(), 3);
    // The whole text is compared, so the old WHERE clause must still be in force for the next
    // retrieve.
    EXPECT_EQ(uo->dw_1->describe(QStringLiteral("DataWindow.Table.Select")), before);
}

// Here the condition is valid and the statement itself fails, so the user gets the database's own
// text instead of the message about a wrong condition.
TEST_F(ListHost, AFailedRetrieveShowsTheDatabasesError)
{
    listtest::Database db;
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    bindGrid();
    // Armed after bindGrid, so the failure is kept for the SQL that of_set_where sends.
    rt::test::failNextSql(QStringLiteral("FROM t"), 99, QStringLiteral("disk I/O error"));
    rt::test::answerMessageBox(1);
    uo->of_set_where(QStringLiteral("t.a = 1"));
    // The hook is cleared before the checks, because a failed ASSERT returns at once and would
    // leave it set for later tests.
    rt::test::resetSqlHooks();
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("数据库错误：disk I/O error"));
    // Nothing was retrieved before the call, so 0 means that the failed statement brought in no
    // rows.
    EXPECT_EQ(uo->dw_1->rowCount(), 0);
}

} // namespace
