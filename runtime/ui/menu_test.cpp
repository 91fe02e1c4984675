// Menus: the tree by name, popups scripted through the hook, and the events
// their items raise on the parent window.
#include "runtime/ui/driver.h"
#include "runtime/ui/menu.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// A popup menu built as the system's are: items whose clicked triggers an
// event by name on the parent window.
class m_ui_popup : public rt::Menu {
public:
    // Builds two submenus that the tests pop up separately. Hidden commands and separators at the
    // start, in the middle and at the end give the trimming of separators something to do.
    explicit m_ui_popup(rt::Object *parent = nullptr) : rt::Menu(parent)
    {
        setInstanceName(QStringLiteral("m_ui_popup"));
        m_files = rt::addItem(this, QStringLiteral("m_files"), QStringLiteral("文件"));
        command(m_files, QStringLiteral("m_import"), QStringLiteral("导入数据(&I)"), QStringLiteral("ue_import"));
        command(m_files, QStringLiteral("m_dovk"), QStringLiteral("从学籍库导入"), QStringLiteral("ue_import_dovk"))->setVisible(false);
        command(m_files, QStringLiteral("m_output"), QStringLiteral("导出数据(&O)"), QStringLiteral("ue_output"));
        rt::addItem(m_files, QStringLiteral("m_-"), QStringLiteral("-"))->setVisible(false);
        command(m_files, QStringLiteral("m_total"), QStringLiteral("学生统计(&T)"), QStringLiteral("ue_total"))->setVisible(false);
        rt::addItem(m_files, QStringLiteral("m_-3"), QStringLiteral("-"));
        auto *print = command(m_files, QStringLiteral("m_print"), QStringLiteral("打印(&P)\tCtrl+P"), QStringLiteral("ue_print"));
        // 336 is 256 for Ctrl plus 80, the code of P, matching the label "Ctrl+P".
        print->setShortcut(336);
        command(m_files, QStringLiteral("m_preview"), QStringLiteral("打印预览(&V)"), QStringLiteral("ue_preview"));
        m_column = rt::addItem(this, QStringLiteral("m_column"), QStringLiteral("列"));
        rt::addItem(m_column, QStringLiteral("m_-4"), QStringLiteral("-"))->setVisible(false);
        command(m_column, QStringLiteral("m_addrow"), QStringLiteral("添加行(&A)"), QStringLiteral("ue_addrow"));
        command(m_column, QStringLiteral("m_delrow"), QStringLiteral("删除行(&D)"), QStringLiteral("ue_delrow"));
        // Visible but last, so a popup of m_column has to drop it.
        rt::addItem(m_column, QStringLiteral("m_-5"), QStringLiteral("-"));
    }
    rt::MenuItem *command(rt::MenuItem *parent, const QString &name, const QString &text, const QString &event)
    {
        auto *i = rt::addItem(parent, name, text);
        // The window is looked up at the click and not here, because a menu made without a parent
        // gets its window first in popMenu(). The event name is captured by value, since the
        // reference ends with this call.
        i->on(QStringLiteral("clicked"), [this, event] {
            if (rt::Window *w = parentWindow())
                w->triggerEvent(event);
        });
        return i;
    }
    rt::MenuItem *m_files;
    rt::MenuItem *m_column;
};

// Opens a window for each test and collects in events the names of the events it receives.
class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = new rt::Window;
        w->setClassName(QStringLiteral("w_ui_list"));
        w->resize(2000, 1200);
        // ue_preview has no handler here; the test of events the window lacks depends on that.
        for (const char *e : {"ue_import", "ue_output", "ue_print", "ue_delrow"})
            w->on(QString::fromLatin1(e), [this, e] { events << QString::fromLatin1(e); });
        // The menus are built without a window, so their popups need an open one to become the
        // active window.
        ASSERT_EQ(rt::open(w), 1);
    }
    void TearDown() override
    {
        rt::closeWindow(w);
        // Runs pending deleteLater() calls at once, as no event loop gets the chance to do so
        // before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    rt::Window *w = nullptr;
    QStringList events;
};

TEST_F(Menus, ItemsAreReachedByName)
{
    m_ui_popup m;
    EXPECT_EQ(m.item(QStringLiteral("m_files")), m.m_files);
    // Letter case differs in both parts of the path, and the text comes back with its "&" and TAB
    // untouched.
    EXPECT_EQ(m.item(QStringLiteral("M_FILES.m_Print"))->text(), QStringLiteral("打印(&P)\tCtrl+P"));
    EXPECT_EQ(m.m_files->item(QStringLiteral("m_-3"))->text(), QStringLiteral("-"));
    EXPECT_TRUE(m.m_files->item(QStringLiteral("m_-3"))->isSeparator());
    EXPECT_EQ(m.item(QStringLiteral("m_files.m_nothing")), nullptr);
    // Hidden items and separators count too; items() filters nothing but destroyed children.
    EXPECT_EQ(m.m_files->items().size(), 8);
    EXPECT_EQ(m.items(), (QList<rt::MenuItem *>{m.m_files, m.m_column}));
    EXPECT_EQ(m.item(QStringLiteral("m_files.m_print"))->shortcut(), 336);
    EXPECT_EQ(m.item(QStringLiteral("m_files.m_print"))->menu(), &m);
}

TEST_F(Menus, PopupShowsVisibleItemsWithoutStraySeparators)
{
    m_ui_popup m;
    m.item(QStringLiteral("m_files.m_output"))->setEnabled(false);
    // One empty choice for each of the two popups below: both close without a choice, and neither
    // counts as unexpected.
    rt::test::choosePopupItem(QString());
    rt::test::choosePopupItem(QString());
    m.m_files->popMenu(120, 300);
    m.m_column->popMenu(5, 6);
    ASSERT_EQ(rt::test::popMenus().size(), 2u);
    const auto &files = rt::test::popMenus()[0];
    EXPECT_EQ(files.menu, QStringLiteral("m_files"));
    // Of the eight items m_dovk, "m_-" and m_total are hidden, which leaves five. The disabled
    // command stays in the list with its mark, and "m_-3" remains because commands stand on both
    // sides of it.
    EXPECT_EQ(files.entries, (QStringList{QStringLiteral("导入数据(&I)"), QStringLiteral("导出数据(&O) (disabled)"), QStringLiteral("-"),
                                          QStringLiteral("打印(&P)\tCtrl+P"), QStringLiteral("打印预览(&V)")}));
    // The position is recorded in the units given, before any conversion to pixels.
    EXPECT_EQ(files.x, 120);
    EXPECT_EQ(files.y, 300);
    EXPECT_EQ(files.chosen, QString());
    // The list column menu begins with its first command, not a separator,
    // and ends without one.
    EXPECT_EQ(rt::test::popMenus()[1].entries, (QStringList{QStringLiteral("添加行(&A)"), QStringLiteral("删除行(&D)")}));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(Menus, ChosenItemTriggersItsEventOnTheParentWindow)
{
    m_ui_popup m;
    // No window is known until the first popup, which takes the active one.
    EXPECT_EQ(m.parentWindow(), nullptr);
    // The name is looked up from m_files, the item popped up, so it needs no "m_files." in front.
    rt::test::choosePopupItem(QStringLiteral("m_print"));
    EXPECT_EQ(m.m_files->popMenu(0, 0), 1);
    EXPECT_EQ(m.parentWindow(), w);   // the window it popped in
    EXPECT_EQ(events, QStringList{QStringLiteral("ue_print")});
    EXPECT_EQ(rt::test::popMenus().back().chosen, QStringLiteral("m_print"));
    // Hidden or disabled items cannot be chosen; an event the window lacks
    // is dropped silently.
    events.clear();
    m.item(QStringLiteral("m_column.m_delrow"))->setEnabled(false);
    EXPECT_FALSE(rt::test::chooseMenuItem(m.item(QStringLiteral("m_column.m_delrow"))));
    EXPECT_FALSE(rt::test::chooseMenuItem(m.item(QStringLiteral("m_files.m_total"))));
    // m_addrow itself is visible and enabled; its hidden parent alone makes the choice fail.
    m.m_column->setVisible(false);
    EXPECT_FALSE(rt::test::chooseMenuItem(m.item(QStringLiteral("m_column.m_addrow"))));
    // True tells that clicked ran, not that the window had a script: ue_preview is triggered,
    // finds no handler, and events stays empty.
    EXPECT_TRUE(rt::test::chooseMenuItem(m.item(QStringLiteral("m_files.m_preview"))));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(rt::test::failures().isEmpty());
}

// Covers both failures of a popup in a strict test: no choice was scripted, or the scripted name
// does not exist.
TEST_F(Menus, UnscriptedPopupFailsAStrictTest)
{
    m_ui_popup m;
    QStringList reported;
    // Collects the messages in reported, so that the expected failures do not fail this test.
    auto old = rt::test::setFailureReporter([&](const QString &msg) { reported << msg; });
    m.m_column->popMenu(1, 1);
    rt::test::choosePopupItem(QStringLiteral("m_no_such_item"));
    m.m_column->popMenu(1, 1);
    // Put back before the ASSERT below, which may leave the function; the lambda refers to a local
    // list that ends with it.
    rt::test::setFailureReporter(old);
    ASSERT_EQ(reported.size(), 2);
    // The message for an unscripted popup lists its entries, so the reader sees which menu came
    // up.
    EXPECT_TRUE(reported[0].contains(QStringLiteral("添加行(&A)")));
    EXPECT_TRUE(reported[1].contains(QStringLiteral("m_no_such_item")));
    EXPECT_TRUE(events.isEmpty());
}

} // namespace
