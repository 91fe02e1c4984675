// The register's command layer: the file and grid popups with their items
// by role and row count, where they open, the commands their items reach
// through the frame, the tool dialogs opened on the grid, the toolbar's
// hover images, the spreadsheet export and the query with the save before it.
#include "students/students_test_support.h"

#include "query/gf_query.h"

#include "runtime/testing/print_hooks.h"

using namespace students::test;

namespace {

// A modal window with nothing in it, standing for a tool dialog.
class w_tool_double : public rt::Window {
public:
    explicit w_tool_double(rt::Object *parent = nullptr) : rt::Window(parent)
    {
        setWindowType(rt::WindowType::Response);
        resize(800, 400);
    }
};

const QStringList kTools{"w_show_column", "w_zoom", "w_rowheight", "w_sort", "w_replace", "w_goto_line",
                         "w_sql_syntax", "w_output", "w_preview"};

class ListCommands : public StudentsTest {
protected:
    void SetUp() override
    {
        StudentsTest::SetUp();
        for (const QString &name : kTools) {
            rt::registerClass(name, rt::ClassKind::Window, [](rt::Object *p) -> rt::Object * { return new w_tool_double(p); });
            rt::test::onOpen(name, [](rt::Window *w) { rt::closeWindow(w); });
        }
    }
    void TearDown() override
    {
        rt::test::clearOnOpen();
        StudentsTest::TearDown();
    }
    // The windows opened so far, as "class:parameter" where the parameter is
    // "dw_1" when it was the register's grid.
    QStringList opened() const
    {
        QStringList l;
        for (const rt::test::OpenRecord &r : rt::test::opens())
            if (r.className != QLatin1String("w_student_frame"))
                l << r.className + (r.objectParm && r.objectParm == list->dw_1 ? QStringLiteral(":dw_1") : QStringLiteral(":?"));
        return l;
    }
    const rt::test::PopMenuRecord &lastPopup() const { return rt::test::popMenus().back(); }
    void clickFiles(const QString &choice)
    {
        rt::test::choosePopupItem(choice);
        rt::test::click(list->p_files);
    }
};

// ---- the popups -----------------------------------------------------------------------------

TEST_F(ListCommands, FilePopupItemsFollowTheRoleAndTheRows)
{
    const QString imp = QStringLiteral("导入数据(&I)"), out = QStringLiteral("导出数据(&O)");
    const QString print = QStringLiteral("打印(&P)\tCtrl+P"), preview = QStringLiteral("打印预览(&V)");
    const QString off = QStringLiteral(" (disabled)");
    struct Case {
        const char *role;
        int students;
        QStringList entries;
    } cases[] = {
        {"超级用户", 2, {imp, out, "-", print, preview}},
        {"超级用户", 0, {imp, out + off, "-", print, preview}},
        {"普通操作员", 2, {imp + off, out, "-", print, preview}},
        {"一般用户", 0, {imp + off, out + off, "-", print, preview}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.students));
        gs_userstatus = QString::fromUtf8(c.role);
        exec(QStringLiteral("DELETE FROM fb_xsxx"));
        addStudents(c.students);
        openList();
        clickFiles(QString(""));
        ASSERT_FALSE(rt::test::popMenus().empty());
        EXPECT_EQ(lastPopup().menu, QStringLiteral("m_files"));
        EXPECT_EQ(lastPopup().entries, c.entries);
        // Under the picture, wherever it was clicked.
        EXPECT_EQ(lastPopup().x, list->x() + 32);
        EXPECT_EQ(lastPopup().y, list->y() + 88 + 16);
        closeList();
    }
}

TEST_F(ListCommands, EachPopupStartsFromTheMenusCreationValues)
{
    // The file popup of an empty list has 导出数据 disabled; once the list
    // holds a row the next popup offers it again.
    gs_userstatus = kSuper;
    openList();
    clickFiles(QString(""));
    ASSERT_FALSE(rt::test::popMenus().empty());
    EXPECT_EQ(lastPopup().entries.at(1), QStringLiteral("导出数据(&O) (disabled)"));
    list->dw_1->insertRow(0);
    clickFiles(QString(""));
    EXPECT_EQ(lastPopup().entries.at(1), QStringLiteral("导出数据(&O)"));
    list->dw_1->reset();
    clickFiles(QString(""));
    EXPECT_EQ(lastPopup().entries.at(1), QStringLiteral("导出数据(&O) (disabled)"));
    closeList();
}

TEST_F(ListCommands, GridPopupItemsFollowTheRoleAndTheRows)
{
    const QString off = QStringLiteral(" (disabled)");
    auto entries = [&](bool super, bool rows) {
        const QString add = QStringLiteral("添加(&A)\tCtrl+A") + (super ? QString() : off);
        const QString del = QStringLiteral("删除(&D)\tDel") + (super && rows ? QString() : off);
        const QString rep = QStringLiteral("替换(&H)\tCtrl+H") + (super && rows ? QString() : off);
        return QStringList{add, "-", del, "-", "查询(&Q)", "筛选(&F)", "排序(&S)", "-", rep, "转到(&G)\tCtrl+G", "-",
                           "字体(&F)", "行间距(&H)", "缩放(&Z)", "-", "显示SQL语法", "-", "刷新(&R)"};
    };
    struct Case {
        const char *role;
        int students;
    } cases[] = {{"超级用户", 2}, {"超级用户", 0}, {"系统管理员", 2}, {"一般用户", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.students));
        gs_userstatus = QString::fromUtf8(c.role);
        exec(QStringLiteral("DELETE FROM fb_xsxx"));
        addStudents(c.students);
        openList();
        rightClickOn(QStringLiteral("name_t"), 0);
        ASSERT_FALSE(rt::test::popMenus().empty());
        EXPECT_EQ(lastPopup().menu, QStringLiteral("m_edit"));
        EXPECT_EQ(lastPopup().entries, entries(QString::fromUtf8(c.role) == kSuper, c.students > 0));
        closeList();
    }
}

TEST_F(ListCommands, TheGridPopupOpensAtThePointer)
{
    addStudents(3);
    openList();
    const QRect r = list->dw_1->objectPixelRect(QStringLiteral("name"), 2);
    const QPoint at = r.center();
    rt::test::setPointerPosition(list->dw_1->widget()->mapToGlobal(at));
    rt::test::choosePopupItem(QString(""));
    rt::test::rightClick(list->dw_1->control(), QPoint(rt::pixelsToUnitsX(at.x()), rt::pixelsToUnitsY(at.y())));
    ASSERT_FALSE(rt::test::popMenus().empty());
    EXPECT_EQ(lastPopup().x, list->pointerX() + list->x());
    EXPECT_EQ(lastPopup().y, list->pointerY() + list->y());
    EXPECT_NEAR(lastPopup().x, list->x() + list->dw_1->x() + rt::pixelsToUnitsX(at.x()), 10);
    // The right click changes neither the current row nor the selection.
    EXPECT_EQ(list->dw_1->getRow(), 1);
    EXPECT_TRUE(list->dw_1->isSelected(1));
    EXPECT_FALSE(list->dw_1->isSelected(2));
}

TEST_F(ListCommands, ARightClickNamesTheObjectUnderThePointer)
{
    addStudents(2);
    openList();
    struct Case {
        const char *object;
        long row;
        const char *name;
    } cases[] = {{"name", 1, "name"}, {"name_t", 0, "name_t"}, {"zcj", 2, "zcj"}, {"ksh_t", 0, "ksh_t"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object);
        rightClickOn(QString::fromLatin1(c.object), c.row);
        EXPECT_EQ(list->is_colname, QString::fromLatin1(c.name));
    }
    // It stays for the next command, and retrieving does not clear it.
    list->triggerEvent(QStringLiteral("ue_retrieve"));
    EXPECT_EQ(list->is_colname, QStringLiteral("ksh_t"));
}

TEST_F(ListCommands, PopupItemsReachTheListThroughTheFrame)
{
    addStudents(3);
    openList();
    struct Case {
        const char *item;
        const char *opened;   // the tool dialog the command opens on the grid
    } cases[] = {
        {"m_sort", "w_sort"},     {"m_replace", "w_replace"},     {"m_goto", "w_goto_line"}, {"m_rowheight", "w_rowheight"},
        {"m_zoom", "w_zoom"},     {"m_sql", "w_sql_syntax"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        rt::test::clearOpens();
        rightClickOn(QStringLiteral("name"), 1, QString::fromLatin1(c.item));
        EXPECT_EQ(opened(), QStringList{QString::fromLatin1(c.opened) + QStringLiteral(":dw_1")});
    }
    // 添加 appends; 删除 deletes the selected rows, not the right-clicked one.
    rightClickOn(QStringLiteral("name"), 1, QStringLiteral("m_add"));
    EXPECT_EQ(list->dw_1->rowCount(), 4);
    list->dw_1->scrollToRow(2);
    rt::test::answerMessageBox(1);
    rightClickOn(QStringLiteral("name"), 3, QStringLiteral("m_delete"));
    EXPECT_EQ(names(), (QStringList{"学生1", "学生3", QString()}));
    // 刷新 reads the table again and drops what was not saved.
    // With the changes pending it asks first; No drops them.
    exec(QStringLiteral("UPDATE fb_xsxx SET name = '改' WHERE bh = 1"));
    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(2);
    rightClickOn(QStringLiteral("name"), 1, QStringLiteral("m_refresh"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("数据已修改，是否保存???")});
    EXPECT_EQ(names(), (QStringList{"改", "学生2", "学生3"}));
}

TEST_F(ListCommands, FilePopupItemsReachTheListThroughTheFrame)
{
    addStudents(2);
    openList();
    for (const char *item : {"m_output", "m_preview"})
        clickFiles(QString::fromLatin1(item));
    EXPECT_EQ(opened(), (QStringList{"w_output:dw_1", "w_preview:dw_1"}));
    rt::test::setCapturePrinter(true);
    rt::test::clearCapturedPrints();
    clickFiles(QStringLiteral("m_print"));
    EXPECT_EQ(rt::test::capturedPrints().size(), 1u);
    rt::test::setCapturePrinter(false);
}

// ---- the toolbar ----------------------------------------------------------------------------------

TEST_F(ListCommands, ToolPicturesOpenTheirDialogsOnTheGrid)
{
    addStudents(1);
    openList();
    for (uo_picture *p : {list->p_column, list->p_sort, list->p_rowheight, list->p_zoom})
        rt::test::click(p);
    EXPECT_EQ(opened(), (QStringList{"w_show_column:dw_1", "w_sort:dw_1", "w_rowheight:dw_1", "w_zoom:dw_1"}));
    // A command opens the dialog pressed and leaves it so until the mouse moves.
    EXPECT_EQ(list->p_zoom->pictureName(), QStringLiteral("zoom3.gif"));
}

TEST_F(ListCommands, OnlyThePictureUnderThePointerShowsItsHoverImage)
{
    gs_userstatus = QStringLiteral("一般用户");
    addStudents(1);
    openList();
    rt::test::mouseMove(list->p_sort, QPoint(20, 20));
    EXPECT_EQ(list->p_sort->pictureName(), QStringLiteral("sort2.gif"));
    rt::test::mouseMove(list->p_column, QPoint(20, 20));
    EXPECT_EQ(list->p_column->pictureName(), QStringLiteral("column2.gif"));
    EXPECT_EQ(list->p_sort->pictureName(), QStringLiteral("sort1.gif"));
    // Disabled pictures keep their image, under the pointer too.
    rt::test::mouseMove(list->p_add, QPoint(20, 20));
    EXPECT_EQ(list->p_add->pictureName(), QStringLiteral("add4.gif"));
    EXPECT_EQ(list->p_column->pictureName(), QStringLiteral("column2.gif"));
    // Leaving the toolbar for the grid or the background clears the hover image.
    rt::test::mouseMove(list->dw_1->control(), QPoint(600, 400));
    EXPECT_EQ(list->p_column->pictureName(), QStringLiteral("column1.gif"));
    rt::test::mouseMove(list->p_font, QPoint(20, 20));
    rt::test::mouseMove(list, QPoint(3300, 60));
    EXPECT_EQ(list->p_font->pictureName(), QStringLiteral("font1.gif"));
    EXPECT_EQ(list->p_save->pictureName(), QStringLiteral("save4.gif"));
    rt::test::click(list->p_add);
    EXPECT_EQ(list->dw_1->rowCount(), 1);
}

TEST_F(ListCommands, TheExcelPictureHandsTheGridToTheSpreadsheetExport)
{
    openList();
    // Without the export entry the picture does nothing.
    if (!rt::globalFunctionExists(QStringLiteral("uf_save_dw_as_excel")))
        rt::test::click(list->p_excel);
    QList<QObject *> calls;
    rt::registerGlobalFunction(QStringLiteral("uf_save_dw_as_excel"), [&calls](rt::Args &a) {
        calls << a.value(0).value<QObject *>();
        return QVariant(1);
    });
    rt::test::click(list->p_excel);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.front(), list->dw_1) << "with no rows too";
    rt::registerGlobalFunction(QStringLiteral("uf_save_dw_as_excel"), [](rt::Args &) { return QVariant(-1); });
}

// ---- the query --------------------------------------------------------------------------------------

class QueryCommand : public ListCommands {
protected:
    void SetUp() override
    {
        ListCommands::SetUp();
        rt::registerGlobalFunction(QStringLiteral("gf_query"), [this](rt::Args &a) {
            queried << a.value(0).value<QObject *>();
            return QVariant(1);
        });
    }
    // The program's own query again: a later test's list command must not
    // call into this fixture once it is gone.
    void TearDown() override
    {
        rt::registerGlobalFunction(QStringLiteral("gf_query"), [](rt::Args &a) {
            gf_query(qobject_cast<rt::DWBase *>(a.value(0).value<QObject *>()));
            return QVariant();
        });
        ListCommands::TearDown();
    }
    QList<QObject *> queried;
};

TEST_F(QueryCommand, AnUnchangedListOpensTheQueryAtOnce)
{
    addStudents(2);
    openList();
    rt::test::click(list->p_query);
    rightClickOn(QStringLiteral("name"), 1, QStringLiteral("m_query"));
    EXPECT_EQ(queried, (QList<QObject *>{list->dw_1, list->dw_1}));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

TEST_F(QueryCommand, TheQueryAsksAboutUnsavedChangesFirst)
{
    const QString ask = QStringLiteral("数据已修改，是否保存???");
    addStudents(2);
    openList();
    // Yes saves, then the query opens.
    list->dw_1->setItem(2, "name", QStringLiteral("改"));
    rt::test::answerMessageBox(1);
    rt::test::answerMessageBox(1);
    rt::test::click(list->p_query);
    EXPECT_EQ(boxTexts(), (QStringList{ask, QStringLiteral("数据保存成功!!!")}));
    EXPECT_EQ(queried.size(), 1);
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:改"));
    // Cancel stays with the change.
    list->dw_1->setItem(1, "name", QStringLiteral("甲"));
    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(3);
    rt::test::click(list->p_query);
    EXPECT_EQ(boxTexts(), QStringList{ask});
    EXPECT_EQ(queried.size(), 1);
    EXPECT_EQ(names(), (QStringList{"甲", "改"}));
    // No drops it, even when the query is then cancelled.
    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(2);
    rt::test::click(list->p_query);
    EXPECT_EQ(boxTexts(), QStringList{ask});
    EXPECT_EQ(queried.size(), 2);
    EXPECT_EQ(names(), (QStringList{"学生1", "改"}));
    EXPECT_EQ(list->dw_1->modifiedCount(), 0);
    EXPECT_EQ(stored(), QStringLiteral("1:学生1 2:改"));
}

TEST_F(QueryCommand, AFailedSaveKeepsTheChangesAndStopsTheQuery)
{
    addStudents(2);
    openList();
    list->triggerEvent(QStringLiteral("ue_add"));
    list->dw_1->setItem(3, "name", QStringLiteral("新"));
    rt::test::failNextSql(QStringLiteral("INSERT"), 19, QStringLiteral("constraint failed"));
    rt::test::answerMessageBox(1);
    rt::test::answerMessageBox(1);
    rt::test::click(list->p_query);
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("数据已修改，是否保存???"), QStringLiteral("数据更新失败!!!\n有数据重复、空着或超出了范围，不符合数据库的规定，数据没有写入数据库。请检查输入的数据后再试（constraint failed）")}));
    EXPECT_TRUE(queried.isEmpty());
    EXPECT_EQ(names(), (QStringList{"学生1", "学生2", "新"}));
    EXPECT_EQ(list->dw_1->modifiedCount(), 1);
}

} // namespace
