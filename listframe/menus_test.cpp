// The shared popup menu and the list popup menu: every item's text,
// shortcut, first visibility and command, the entries a popup shows, and
// the commands arriving at the window in which the menu pops.
#include "listframe/m_poput_menu.h"
#include "listframe/m_public_menu.h"

#include "listframe/listframe_test_support.h"
#include "listframe/menu_items.h"
#include "runtime/ui/menu.h"

#include <QCoreApplication>
#include <memory>

#include <gtest/gtest.h>

namespace {

// A window that declares every command the menus trigger and records the
// ones that arrive.
class w_receiver : public rt::Window {
public:
    // The events to accept are passed in, so a test can leave some out and observe that they are
    // dropped.
    explicit w_receiver(const QStringList &declared)
    {
        setClassName(QStringLiteral("w_receiver"));
        resize(3000, 2000);
        // Each handler keeps its own copy of the name, since the loop variable is gone by the time
        // an event arrives.
        for (const QString &e : declared)
            on(e, [this, e] { arrived << e; });
    }
    // Holds names in order of arrival, repeats included, so comparing the whole list also catches
    // a doubled or stray event.
    QStringList arrived;
};

// One expected item, as a row of the tables below. The submenu items carry an empty event as well,
// because choosing them triggers no command.
struct ItemCase {
    // Instance names joined by dots from the menu down, such as m_edit.m_change.m_tb.
    const char *path;
    const char *text;
    int shortcut;
    // The item's own flag, not whether it can be seen on screen: m_change is false while the items
    // below it are true.
    bool visible;
    const char *event;   // "" for a separator
};

// The type parameter is used only to get two distinct fixtures, each with its own menuName; the
// checks themselves go through rt::Menu and are the same for both menus.
template <class Menu> class MenuItems : public ::testing::TestWithParam<ItemCase> {
protected:
    // Builds a new menu for each row, so making items visible here cannot affect another row. It
    // first compares the state after creation, then selects the item and looks at what reached the
    // window.
    void check()
    {
        const ItemCase &c = GetParam();
        // Created through the class registry and not with the C++ constructor, so every row also
        // depends on the registration of the menu class.
        std::unique_ptr<rt::Object> o(rt::createObject(QString::fromLatin1(menuName)));
        auto *menu = qobject_cast<rt::Menu *>(o.get());
        ASSERT_NE(menu, nullptr);
        // An ASSERT, because a mistyped path would otherwise be dereferenced in the lines that
        // follow.
        rt::MenuItem *item = menu->item(QString::fromLatin1(c.path));
        ASSERT_NE(item, nullptr) << c.path;
        EXPECT_EQ(item->text(), QString::fromUtf8(c.text)) << c.path;
        EXPECT_EQ(item->shortcut(), c.shortcut) << c.path;
        EXPECT_EQ(item->isVisible(), c.visible) << c.path;
        EXPECT_TRUE(item->isEnabled()) << c.path;

        // Chosen (made visible first where it starts hidden), the item
        // triggers its event on the window the menu pops in, and nothing else.
        w_receiver w(allEvents());
        menu->setParentWindow(&w);
        // Walks from the item up to the menu, which is itself excluded. For m_edit.m_change.m_tb
        // it shows m_tb, m_change and m_edit; without the middle step the hidden m_change would
        // remain in the path of the chosen item.
        for (rt::MenuItem *i = item; i && i != menu; i = i->parentItem())
            i->setVisible(true);
        item->select();
        if (QString::fromLatin1(c.event).isEmpty())
            EXPECT_EQ(w.arrived, QStringList()) << c.path;
        else
            EXPECT_EQ(w.arrived, QStringList{QString::fromLatin1(c.event)}) << c.path;
    }
    // The commands of both menus together, so that an item wired to a wrong but existing command
    // is recorded and not silently dropped. A new command has to be added here too, or its row
    // finds nothing in arrived.
    static QStringList allEvents()
    {
        return {"ue_import", "ue_import_dovk", "ue_output", "ue_outdbf", "ue_total", "ue_print", "ue_preview", "ue_add",
                "ue_copy", "ue_modify", "ue_delete", "ue_see", "ue_goto", "ue_insertcol", "ue_addrow", "ue_insertrow",
                "ue_delrow", "ue_delall", "ue_settxt", "ue_query", "ue_filter", "ue_sort", "ue_replace", "ue_font",
                "ue_rowheight", "ue_zoom", "ue_sql", "ue_retrieve", "ue_zhengchang", "ue_tiaoban", "ue_biye", "ue_out",
                "ue_xiuxue", "ue_fuxue"};
    }
    static const char *menuName;
};

using PublicItems = MenuItems<m_public_menu>;
using PoputItems = MenuItems<m_poput_menu>;
// Explicit specialisations of the static member: they tie each fixture to the name under which its
// menu is registered.
template <> const char *PublicItems::menuName = "m_public_menu";
template <> const char *PoputItems::menuName = "m_poput_menu";

// The same check is declared once per fixture, since a TEST_P belongs to one fixture and runs for
// the rows instantiated for it.
TEST_P(PublicItems, HaveTheirTextShortcutVisibilityAndCommand) { check(); }
TEST_P(PoputItems, HaveTheirTextShortcutVisibilityAndCommand) { check(); }

// Rows for the shared menu, with submenus and separators included. Shortcuts are the key code plus
// 256 for Ctrl: 321 is 256 + 65 for A, while Del is plain 46. Order plays no part here; the
// MenuTrees tests check it.
INSTANTIATE_TEST_SUITE_P(
    Shared, PublicItems,
    ::testing::Values(ItemCase{"m_files", "文件", 0, true, ""}, ItemCase{"m_edit", "编辑", 0, true, ""},
                      ItemCase{"m_column", "列", 0, true, ""},
                      ItemCase{"m_files.m_import", "导入数据(&I)", 0, true, "ue_import"},
                      ItemCase{"m_files.m_dovk", "从学籍库导入", 0, false, "ue_import_dovk"},
                      ItemCase{"m_files.m_output", "导出数据(&O)", 0, true, "ue_output"},
                      ItemCase{"m_files.m_outdbf", "导出DBF格式", 0, false, "ue_outdbf"},
                      ItemCase{"m_files.m_-", "-", 0, false, ""},
                      ItemCase{"m_files.m_total", "学生统计(&T)", 0, false, "ue_total"},
                      ItemCase{"m_files.m_-3", "-", 0, true, ""},
                      ItemCase{"m_files.m_print", "打印(&P)\tCtrl+P", 336, true, "ue_print"},
                      ItemCase{"m_files.m_preview", "打印预览(&V)", 0, true, "ue_preview"},
                      ItemCase{"m_edit.m_add", "添加(&A)\tCtrl+A", 321, true, "ue_add"},
                      ItemCase{"m_edit.m_copy", "复制(&C)\tCtrl+C", 323, true, "ue_copy"},
                      ItemCase{"m_edit.m_-0", "-", 0, true, ""},
                      ItemCase{"m_edit.m_modify", "修改(&M)\tCtrl+M", 333, true, "ue_modify"},
                      ItemCase{"m_edit.m_delete", "删除(&D)\tDel", 46, true, "ue_delete"},
                      ItemCase{"m_edit.m_-1", "-", 0, true, ""}, ItemCase{"m_edit.m_see", "查看(&V)", 0, true, "ue_see"},
                      ItemCase{"m_edit.m_-2", "-", 0, true, ""},
                      ItemCase{"m_edit.m_goto", "转到(&G)\tCtrl+G", 327, true, "ue_goto"},
                      ItemCase{"m_column.m_insertcol", "插入列(&I)", 0, false, "ue_insertcol"},
                      ItemCase{"m_column.m_-4", "-", 0, false, ""},
                      ItemCase{"m_column.m_addrow", "添加行(&A)", 0, true, "ue_addrow"},
                      ItemCase{"m_column.m_insertrow", "插入行(&R)", 0, true, "ue_insertrow"},
                      ItemCase{"m_column.m_delrow", "删除行(&D)", 0, true, "ue_delrow"},
                      ItemCase{"m_column.m_delall", "全部删除", 0, true, "ue_delall"},
                      ItemCase{"m_column.m_-5", "-", 0, true, ""},
                      ItemCase{"m_column.m_settxt", "设置内容", 0, true, "ue_settxt"}));

// Rows for the list menu. Its first entries repeat the shared record commands, but m_-2 is
// expected hidden here and visible in the shared menu. Ctrl+H gives 328, which is 256 + 72.
INSTANTIATE_TEST_SUITE_P(
    List, PoputItems,
    ::testing::Values(ItemCase{"m_edit", "编辑", 0, true, ""},
                      ItemCase{"m_edit.m_add", "添加(&A)\tCtrl+A", 321, true, "ue_add"},
                      ItemCase{"m_edit.m_copy", "复制(&C)\tCtrl+C", 323, true, "ue_copy"},
                      ItemCase{"m_edit.m_-0", "-", 0, true, ""},
                      ItemCase{"m_edit.m_modify", "修改(&M)\tCtrl+M", 333, true, "ue_modify"},
                      ItemCase{"m_edit.m_delete", "删除(&D)\tDel", 46, true, "ue_delete"},
                      ItemCase{"m_edit.m_-1", "-", 0, true, ""}, ItemCase{"m_edit.m_see", "查看(&V)", 0, true, "ue_see"},
                      ItemCase{"m_edit.m_-2", "-", 0, false, ""}, ItemCase{"m_edit.m_change", "变动(&B)", 0, false, ""},
                      ItemCase{"m_edit.m_change.m_zhengchang", "正常(&Z)", 0, true, "ue_zhengchang"},
                      ItemCase{"m_edit.m_change.m_tb", "调班(&D)", 0, true, "ue_tiaoban"},
                      ItemCase{"m_edit.m_change.m_by", "毕业(&B)", 0, true, "ue_biye"},
                      ItemCase{"m_edit.m_change.m_out", "转出(&O)", 0, true, "ue_out"},
                      ItemCase{"m_edit.m_change.m_-5", "-", 0, true, ""},
                      ItemCase{"m_edit.m_change.m_xx", "休学(&X)", 0, true, "ue_xiuxue"},
                      ItemCase{"m_edit.m_change.m_fx", "复学(&F)", 0, true, "ue_fuxue"},
                      ItemCase{"m_edit.m_-4", "-", 0, true, ""}, ItemCase{"m_edit.m_query", "查询(&Q)", 0, true, "ue_query"},
                      ItemCase{"m_edit.m_filter", "筛选(&F)", 0, true, "ue_filter"},
                      ItemCase{"m_edit.m_sort", "排序(&S)", 0, true, "ue_sort"}, ItemCase{"m_edit.m_-3", "-", 0, true, ""},
                      ItemCase{"m_edit.m_replace", "替换(&H)\tCtrl+H", 328, true, "ue_replace"},
                      ItemCase{"m_edit.m_goto", "转到(&G)\tCtrl+G", 327, true, "ue_goto"},
                      ItemCase{"m_edit.m_-", "-", 0, true, ""}, ItemCase{"m_edit.m_font", "字体(&F)", 0, true, "ue_font"},
                      ItemCase{"m_edit.m_rowheight", "行间距(&H)", 0, true, "ue_rowheight"},
                      ItemCase{"m_edit.m_zoom", "缩放(&Z)", 0, true, "ue_zoom"}, ItemCase{"m_edit.m_-7", "-", 0, true, ""},
                      ItemCase{"m_edit.m_sql", "显示SQL语法", 0, true, "ue_sql"}, ItemCase{"m_edit.m_-6", "-", 0, true, ""},
                      ItemCase{"m_edit.m_refresh", "刷新(&R)", 0, true, "ue_retrieve"}));

// Lists direct children only, hidden items and separators included, so a tree can be compared
// whatever its visibility.
QStringList childNames(const rt::MenuItem *parent)
{
    QStringList l;
    for (const rt::MenuItem *i : parent->items())
        l << i->instanceName();
    return l;
}

// Compares complete child lists, so an item that is added, missing or moved fails here even if it
// has no row in the tables above.
TEST(MenuTrees, HoldTheirItemsInScreenOrder)
{
    m_public_menu pub;
    EXPECT_EQ(childNames(&pub), QStringList({"m_files", "m_edit", "m_column"}));
    EXPECT_EQ(childNames(pub.m_files), QStringList({"m_import", "m_dovk", "m_output", "m_outdbf", "m_-", "m_total", "m_-3",
                                                    "m_print", "m_preview"}));
    EXPECT_EQ(childNames(pub.m_edit),
              QStringList({"m_add", "m_copy", "m_-0", "m_modify", "m_delete", "m_-1", "m_see", "m_-2", "m_goto"}));
    EXPECT_EQ(childNames(pub.m_column), QStringList({"m_insertcol", "m_-4", "m_addrow", "m_insertrow", "m_delrow", "m_delall",
                                                     "m_-5", "m_settxt"}));
    m_poput_menu pop;
    EXPECT_EQ(childNames(&pop), QStringList({"m_edit"}));
    EXPECT_EQ(childNames(pop.m_edit),
              QStringList({"m_add", "m_copy", "m_-0", "m_modify", "m_delete", "m_-1", "m_see", "m_-2", "m_change", "m_-4",
                           "m_query", "m_filter", "m_sort", "m_-3", "m_replace", "m_goto", "m_-", "m_font", "m_rowheight",
                           "m_zoom", "m_-7", "m_sql", "m_-6", "m_refresh"}));
    EXPECT_EQ(childNames(pop.m_edit->m_change),
              QStringList({"m_zhengchang", "m_tb", "m_by", "m_out", "m_-5", "m_xx", "m_fx"}));
    // The named members are the items of the tree.
    EXPECT_EQ(pub.item(QStringLiteral("m_column.m_delrow")), pub.m_column->m_delrow);
    // Compares pointers, not names: a member assigned from the wrong call would still point to a
    // valid item, but not to this one.
    EXPECT_EQ(pop.item(QStringLiteral("m_edit.m_refresh")), pop.m_edit->m_refresh);
}

// Runs recordCommands on a plain rt::Menu, apart from both menu classes, so a failure here points
// to the helper and not to a menu built with it.
TEST(MenuTrees, RecordCommandsOpenAnEditSubmenu)
{
    w_receiver w{{QStringLiteral("ue_add"), QStringLiteral("ue_copy"), QStringLiteral("ue_modify"), QStringLiteral("ue_delete"),
                  QStringLiteral("ue_see")}};
    rt::Menu menu;
    menu.setParentWindow(&w);
    rt::MenuItem *edit = rt::addItem(&menu, QStringLiteral("m_edit"), QStringLiteral("编辑"));
    // Start as null so that the ASSERT in the loop can tell whether the helper filled each
    // reference.
    rt::MenuItem *add = nullptr, *copy = nullptr, *modify = nullptr, *remove = nullptr, *see = nullptr;
    listmenu::recordCommands(edit, add, copy, modify, remove, see);
    EXPECT_EQ(childNames(edit), QStringList({"m_add", "m_copy", "m_-0", "m_modify", "m_delete", "m_-1", "m_see"}));
    // Pairs each returned pointer with its shortcut, which also shows that the references are
    // filled in parameter order: swapped copy and modify would give 333 where 323 is expected.
    const std::pair<rt::MenuItem *, int> shortcuts[] = {{add, 321}, {copy, 323}, {modify, 333}, {remove, 46}, {see, 0}};
    for (const auto &[item, key] : shortcuts) {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->shortcut(), key) << item->instanceName().toStdString();
        // Selecting inside the loop makes the arrival order equal to the table order, which the
        // final comparison relies on.
        item->select();
    }
    EXPECT_EQ(w.arrived, QStringList({"ue_add", "ue_copy", "ue_modify", "ue_delete", "ue_see"}));
}

// ---- what a popup shows -------------------------------------------------------

class Popping : public ::testing::Test {
protected:
    // Pops a submenu and returns the entry texts the test hook recorded for it. The choice is set
    // before the pop, as the tests look at the outcome directly after popMenu returns.
    QStringList pop(rt::MenuItem *submenu)
    {
        rt::test::choosePopupItem(QString());
        submenu->popMenu(100, 200);
        // The newest record is last, so back() belongs to the pop just made. The empty check comes
        // first because back() on an empty container is undefined; a pop that recorded nothing
        // gives an empty list.
        return rt::test::popMenus().empty() ? QStringList() : rt::test::popMenus().back().entries;
    }
    // Declares no events, so whatever a menu triggers on it leaves arrived empty.
    w_receiver w{{}};
};

// Only visible items become entries: m_files holds nine items, four of them hidden, and shows
// five. The entries are texts, shortcut part included, and each separator appears as a hyphen.
TEST_F(Popping, TheSharedSubmenusShowTheirCreationEntries)
{
    m_public_menu m;
    m.setParentWindow(&w);
    EXPECT_EQ(pop(m.m_files), QStringList({"导入数据(&I)", "导出数据(&O)", "-", "打印(&P)\tCtrl+P", "打印预览(&V)"}));
    EXPECT_EQ(pop(m.m_edit), QStringList({"添加(&A)\tCtrl+A", "复制(&C)\tCtrl+C", "-", "修改(&M)\tCtrl+M", "删除(&D)\tDel", "-",
                                          "查看(&V)", "-", "转到(&G)\tCtrl+G"}));
    EXPECT_EQ(pop(m.m_column), QStringList({"添加行(&A)", "插入行(&R)", "删除行(&D)", "全部删除", "-", "设置内容"}));
}

TEST_F(Popping, ADisabledOrHiddenItemCannotBeChosen)
{
    // Declares both events on purpose: an empty arrived then means that the items were blocked,
    // not that the window ignored their events.
    w_receiver receiver({"ue_delrow", "ue_insertcol"});
    m_public_menu m;
    m.setParentWindow(&receiver);
    m.m_column->m_delrow->setEnabled(false);
    rt::test::choosePopupItem(QStringLiteral("m_delrow"));
    m.m_column->popMenu(10, 10);
    // Hidden from creation on, m_insertcol is selected directly, without a popup; select reports
    // the refusal by returning false.
    EXPECT_FALSE(m.m_column->m_insertcol->select());
    EXPECT_EQ(receiver.arrived, QStringList());
}

// Here the item is visible and enabled, so its command does run, and ue_print ends at a window
// without a handler. The message box check makes sure that the user is not told either.
TEST_F(Popping, AnEventTheWindowDoesNotDeclareIsDropped)
{
    m_public_menu m;
    m.setParentWindow(&w);
    rt::test::choosePopupItem(QStringLiteral("m_print"));
    m.m_files->popMenu(10, 10);
    EXPECT_EQ(w.arrived, QStringList());
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

TEST(MenuClasses, AreFoundByName)
{
    for (const char *name : {"m_public_menu", "m_poput_menu"}) {
        // An ASSERT, since the object created from this name is dereferenced below.
        ASSERT_TRUE(rt::classExists(QString::fromLatin1(name))) << name;
        EXPECT_EQ(rt::classKind(QString::fromLatin1(name)), rt::ClassKind::Menu);
        std::unique_ptr<rt::Object> o(rt::createObject(QString::fromLatin1(name)));
        // The class name is set by the menu's own constructor, separately from the registration,
        // so the two strings have to be kept equal.
        EXPECT_EQ(o->className(), QString::fromLatin1(name));
    }
}

} // namespace
