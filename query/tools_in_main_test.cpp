// The tools reached from the student list in the real main frame: its
// toolbar pictures, the frame's list commands (as the menus raise them) and
// the grid's popup menu open the query builder, the sort dialog, find and
// replace and go to row on the list's grid.
//
// With VARN_E2E_SHOTS naming a directory, pictures of the query builder
// (both pages), the sort dialog and find and replace go there.
#include "query/query_test_support.h"
#include "query/w_goto_line.h"
#include "query/w_query.h"
#include "query/w_replace.h"
#include "query/w_sort.h"

#include "runtime/sql/embedded.h"

#include <QDir>
#include <QPixmap>

using namespace query::test;

namespace {

// Builds the register inside the real main frame. A test calls openRegister, then raises the tools
// through the toolbar, the frame's commands or the popup menu.
class ToolsInMain : public QueryTest {
protected:
    void TearDown() override
    {
        // The guarded pointer is null when the frame never opened or has already been destroyed,
        // so a failed setup still tears down.
        if (main)
            rt::closeWindow(main);
        // Deferred deletions wait for an event loop, which is not running here, so they are
        // delivered before the base fixture is torn down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QueryTest::TearDown();
    }
    // The ASSERTs in here return only from this helper, not from the test. Callers therefore check
    // list themselves before they go on.
    void openRegister()
    {
        setSubjects({"语文", "数学", "英语", "<自定义>", "<自定义>"});
        const QStringList names{"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强"};
        // The totals come to 240 + 2i, so the first student has 81 + 72 + 89 = 242 and the last 88
        // + 86 + 82 = 256, with no two alike.
        for (int i = 1; i <= names.size(); ++i) {
            Student s;
            s.bh = i;
            s.ksh = 24000 + i;
            s.name = names.at(i - 1);
            s.sex = i % 2;
            s.cj1 = 80 + i;
            s.cj2 = 70 + 2 * i;
            s.cj3 = 90 - i;
            s.zcj = s.cj1.toDouble() + s.cj2.toDouble() + s.cj3.toDouble();
            addStudent(s);
        }
        gs_truename = QStringLiteral("王老师");
        rt::Window *w = nullptr;
        ASSERT_EQ(rt::open(w, QStringLiteral("w_main")), 1);
        rt::processPosted();
        main = qobject_cast<w_main *>(w);
        ASSERT_NE(main, nullptr);
        main->resize(5200, 3000);
        QVariant iconid, objectname, objecttype, parm, dwname;
        // The register's own menu row supplies the arguments, so the event below opens it from the
        // data in the database and not from copies kept in the test.
        rt::sql::selectInto(sqlca,
                            QStringLiteral("SELECT iconid, objectname, objecttype, parm, dwname FROM sys_menu "
                                           "WHERE objectname = 'uo_varn_xsxx' AND show = 'T'"),
                            {}, {iconid, objectname, objecttype, parm, dwname});
        ASSERT_EQ(sqlca.SQLCode, 0);
        main->dw_1->triggerEvent(QStringLiteral("ue_itemclicked"),
                                 rt::Args{QVariant::fromValue<qlonglong>(1), iconid, objectname, objecttype, QStringLiteral("T"), parm, dwname});
        // The cast gives null when the frame's active object is of another class, so the next
        // check also proves that the register was the one opened.
        list = qobject_cast<uo_varn_xsxx *>(main->ido_activeuo.data());
        ASSERT_NE(list, nullptr);
    }
    // Does nothing unless VARN_E2E_SHOTS is set, so an ordinary run writes no pictures.
    static void shot(rt::Window *w, const char *file)
    {
        const QString dir = qEnvironmentVariable("VARN_E2E_SHOTS");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        w->widget()->show();
        // Lets the pending show and paint events run before the widget is grabbed.
        QCoreApplication::processEvents();
        w->widget()->grab().save(QDir(dir).filePath(QString::fromLatin1(file)), "PNG");
    }
    // The class of the tool that opened on the grid, or "".
    QString opened(const std::function<void()> &how)
    {
        // Earlier opens are forgotten first, so a match can only come from this call of how.
        rt::test::clearOpens();
        how();
        // The records outlast the window, so this works although the tool has closed again. The
        // open parameter must be the list's own grid: a tool opened on something else does not
        // count.
        for (const rt::test::OpenRecord &r : rt::test::opens())
            if (r.className.startsWith(QLatin1String("w_")) && r.objectParm == list->dw_1)
                return r.className;
        return QString();
    }
    QPointer<w_main> main;
};

TEST_F(ToolsInMain, TheToolbarTheFrameAndThePopupOpenEveryTool)
{
    openRegister();
    ASSERT_TRUE(list);
    // Each tool gets a handler that closes it with Escape, since a response window would otherwise
    // wait for a user. The handlers stay in place for all the ways of opening tried below.
    for (const char *cls : {"w_query", "w_sort", "w_replace", "w_goto_line"})
        rt::test::onOpen(QString::fromLatin1(cls), [](rt::Window *w) {
            rt::processPosted();
            rt::test::pressKey(w, Qt::Key_Escape);
        });
    // The toolbar pictures.
    EXPECT_EQ(opened([&] { rt::test::click(list->p_query); }), QStringLiteral("w_query"));
    EXPECT_EQ(opened([&] { rt::test::click(list->p_sort); }), QStringLiteral("w_sort"));
    // The frame's commands, which its menus raise.
    for (const char *command : {"ue_sort", "ue_replace", "ue_goto"})
        EXPECT_FALSE(opened([&] { main->triggerEvent(QString::fromLatin1(command)); }).isEmpty()) << command;
    // The grid's popup menu.
    struct Item {
        const char *item, *tool;
    };
    // Each popup item is paired with the window it must open. The click is made on the name column
    // of row 1.
    for (const Item &i : {Item{"m_query", "w_query"}, Item{"m_sort", "w_sort"}, Item{"m_replace", "w_replace"},
                          Item{"m_goto", "w_goto_line"}})
        EXPECT_EQ(opened([&] { rightClickOn(QStringLiteral("name"), 1, QString::fromLatin1(i.item)); }), QString::fromLatin1(i.tool))
            << i.item;
    rt::test::clearOnOpen();
}

TEST_F(ToolsInMain, PicturesOfTheTools)
{
    openRegister();
    ASSERT_TRUE(list);
    rt::test::onOpen(QStringLiteral("w_query"), [](rt::Window *win) {
        auto *w = dynamic_cast<w_query *>(win);
        // Runs the ue_init posted by the window's open script. Left pending, it would reset the
        // grid later and wipe the row added below.
        rt::processPosted();
        w->dw_1->setItem(1, "name", QStringLiteral("张伟"));
        shot(w, "query_quick.png");
        w->tab_1->selectTab(2);
        w->tab_1->selectTab(2);
        w->tab_1->selectTab(2);
        rt::test::click(w->pb_add);
        w->dw_4->setItem(1, "column_name", QStringLiteral("fb_xsxx.zcj"));
        // The handler clears the operator and the value of the row, so it has to run before these
        // two are set below.
        w->dw_4->triggerEvent(QStringLiteral("itemchanged"),
                              rt::Args{QVariant::fromValue<qlonglong>(1), QVariant::fromValue(rt::DWObject{"column_name", "column", "detail"}),
                                       QStringLiteral("fb_xsxx.zcj")});
        w->dw_4->setItem(1, "column_compare", QStringLiteral(">="));
        w->dw_4->setItem(1, "column_result", QStringLiteral("250"));
        w->tab_1->selectTab(2);
        w->tab_1->selectTab(2);
        // Adds a second, still empty row, which also writes "and" into the first one.
        rt::test::click(w->pb_add);
        shot(w, "query_advanced.png");
        // Confirm would refuse the empty second row and keep the window open, so the dialog is
        // left by cancel.
        rt::test::click(w->pb_cancel);
    });
    rt::test::click(list->p_query);
    rt::test::onOpen(QStringLiteral("w_sort"), [](rt::Window *win) {
        auto *w = dynamic_cast<w_sort *>(win);
        shot(w, "sort.png");
        rt::test::click(w->cb_cancel);
    });
    // Set before the dialog opens: total descending, then bh ascending.
    list->dw_1->setSort(QStringLiteral("zcj D, bh A"));
    rt::test::click(list->p_sort);
    rt::test::onOpen(QStringLiteral("w_replace"), [](rt::Window *win) {
        auto *w = dynamic_cast<w_replace *>(win);
        w->ddlb_2->setText(QStringLiteral("张"));
        shot(w, "replace.png");
        rt::test::click(w->pb_cancel);
    });
    main->triggerEvent(QStringLiteral("ue_replace"));
    rt::test::clearOnOpen();
}

} // namespace
