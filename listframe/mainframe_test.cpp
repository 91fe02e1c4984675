// A list in the main frame's work area: opened from a navigation row by
// class name, laid out to the work area, showing its rows and its count in
// the status bar, reached by the frame's list commands and by the list
// popup's items, and writing its page into the status bar.
#include "listframe/uo_report.h"

#include "controls/uo_st_splitbar.h"
#include "controls/uo_state.h"
#include "listframe/listframe_test_support.h"
#include "runtime/core/convert.h"
#include "runtime/testing/core_hooks.h"
#include "shell/w_main.h"

#include <gtest/gtest.h>

namespace {

// A report on the generic list, as the division reports are: its
// initialisation gives the grid its DataWindow object and retrieves it.
class uo_test_report : public uo_report {
public:
    explicit uo_test_report(rt::Object *parent = nullptr) : uo_report(parent) { setClassName(QStringLiteral("uo_test_report")); }
    void of_initialize(const QString &ls_dwname, const QString &) override
    {
        dw_1->setDataObject(ls_dwname);
        dw_1->setTransObject(&sqlca);
        dw_1->retrieve();
        dw_1->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw_1->getRow())});
    }
};

class MainFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        QStringList sql;
        for (int bh = 1; bh <= 3; ++bh)
            sql << QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex, zcj) VALUES (%1, %2, '学生%1', %3, %4)")
                       .arg(bh)
                       .arg(1000 + bh)
                       .arg(bh % 2)
                       .arg(500 + bh);
        sql << QStringLiteral("INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, "
                              "parm, show, dwname, sfmr) VALUES (20, 'varn', '分班报表', '学生名单', 'nav_list.png', 5, "
                              "'uo_test_report', 'U', '', 'T', 'dw_varn_xsxx', '')");
        ASSERT_TRUE(db.run(sql));
        rt::registerClass(QStringLiteral("uo_test_report"), rt::ClassKind::UserObject,
                          [](rt::Object *p) -> rt::Object * { return new uo_test_report(p); });
        gs_truename = QStringLiteral("王老师");
        gs_userstatus = QStringLiteral("超级用户");
        gs_inc = QStringLiteral("Morvel");
        rt::Window *w = nullptr;
        ASSERT_EQ(rt::open(w, QStringLiteral("w_main")), 1);
        rt::processPosted();
        frame = qobject_cast<w_main *>(w);
        ASSERT_NE(frame, nullptr);
        rt::test::clearOpens();
    }
    void TearDown() override
    {
        if (frame)
            rt::closeWindow(frame);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rt::test::releaseClock();
        rt::unregisterClass(QStringLiteral("uo_test_report"));
        gs_truename.clear();
        gs_userstatus.clear();
    }
    // Clicks the navigation row named by its item text, with the row's own
    // values, as the navigation bar hands them to the frame.
    void clickRow(const QString &itemname)
    {
        QVariant iconid, objectname, objecttype, parm, dwname;
        ASSERT_EQ(rt::sql::selectInto(sqlca,
                                      QStringLiteral("SELECT iconid, objectname, objecttype, parm, dwname FROM sys_menu "
                                                     "WHERE itemname = :item"),
                                      {itemname}, {iconid, objectname, objecttype, parm, dwname}),
                  0);
        frame->dw_1->triggerEvent(QStringLiteral("ue_itemclicked"),
                                  rt::Args{1, iconid, objectname, objecttype, QString(), parm, dwname});
    }
    uo_report *list() const { return qobject_cast<uo_report *>(frame->ido_activeuo.data()); }
    QString record() const { return frame->uo_help->st_record->text(); }

    listtest::Database db;
    w_main *frame = nullptr;
};

TEST_F(MainFrame, AListOpenedFromANavigationRowShowsItsRowsInTheWorkArea)
{
    clickRow(QStringLiteral("学生名单"));
    uo_report *uo = list();
    ASSERT_NE(uo, nullptr);
    EXPECT_EQ(uo->className(), QStringLiteral("uo_test_report"));
    EXPECT_EQ(uo->dw_1->dataObject(), QStringLiteral("dw_varn_xsxx"));
    EXPECT_EQ(uo->dw_1->rowCount(), 3);
    EXPECT_TRUE(uo->dw_1->isSelected(1));
    EXPECT_EQ(uo->dw_1->getItemString(2, QStringLiteral("name")), QStringLiteral("学生2"));
    // Right of the splitter, laid out to the size the frame gave it.
    EXPECT_EQ(uo->x(), frame->st_hs->x() + frame->st_hs->width());
    EXPECT_EQ(uo->st_back->width(), qMax(0, uo->width() - 8));
    EXPECT_EQ(uo->dw_1->width(), qMax(0, uo->width() - 52));
    EXPECT_EQ(uo->dw_1->height(), qMax(0, uo->height() - 172));
    EXPECT_TRUE(uo->dw_1->isVisible());
    // The frame's clock asks the list for its count.
    rt::test::advance(1000);
    EXPECT_EQ(record(), QStringLiteral("共：3 条记录"));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

TEST_F(MainFrame, TheGenericListOpensEmpty)
{
    clickRow(QStringLiteral("空白报表"));
    uo_report *uo = list();
    ASSERT_NE(uo, nullptr);
    EXPECT_EQ(uo->className(), QStringLiteral("uo_report"));
    EXPECT_FALSE(uo->dw_1->hasDefinition());
    rt::test::advance(1000);
    EXPECT_EQ(record(), QStringLiteral("共：0 条记录"));

    // Its font command says why it has nothing to restyle.
    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(1);
    frame->triggerEvent(QStringLiteral("ue_font"));
    ASSERT_EQ(rt::test::messageBoxes().size(), 1u);
    EXPECT_EQ(rt::test::messageBoxes().front().text, QStringLiteral("这个列表中没有可以设置字体的列!!!"));
}

TEST_F(MainFrame, TheFramesListCommandsReachTheList)
{
    clickRow(QStringLiteral("学生名单"));
    ASSERT_NE(list(), nullptr);
    ASSERT_TRUE(db.run({QStringLiteral("INSERT INTO fb_xsxx (bh, ksh, name, sex) VALUES (4, 1004, '学生4', 1)")}));
    frame->triggerEvent(QStringLiteral("ue_retrieve"));
    EXPECT_EQ(list()->dw_1->rowCount(), 4);
    // A command the list does not declare reaches nothing.
    frame->triggerEvent(QStringLiteral("ue_save"));
    frame->triggerEvent(QStringLiteral("ue_replace"));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

TEST_F(MainFrame, TheListPopupsRefreshArrivesThroughTheFrame)
{
    clickRow(QStringLiteral("学生名单"));
    ASSERT_NE(list(), nullptr);
    ASSERT_TRUE(db.run({QStringLiteral("DELETE FROM fb_xsxx WHERE bh = 3")}));
    m_poput_menu m;
    m.setParentWindow(frame);
    rt::test::choosePopupItem(QStringLiteral("m_refresh"));
    m.m_edit->popMenu(list()->x() + 100, list()->y() + 300);
    EXPECT_EQ(list()->dw_1->rowCount(), 2);
}

TEST_F(MainFrame, ThePageCounterWritesTheStatusBarUntilTheNextTick)
{
    clickRow(QStringLiteral("学生名单"));
    ASSERT_NE(list(), nullptr);
    list()->dw_1->postEvent(QStringLiteral("ue_setpage"));
    rt::processPosted();
    EXPECT_EQ(record(), QStringLiteral("第1页 共1页"));
    rt::test::advance(1000);
    EXPECT_EQ(record(), QStringLiteral("共：3 条记录"));
}

TEST_F(MainFrame, AResizedFrameLaysTheListOutAgain)
{
    clickRow(QStringLiteral("学生名单"));
    uo_report *uo = list();
    ASSERT_NE(uo, nullptr);
    frame->layoutTo(3000, 1600);
    EXPECT_EQ(uo->uo_1->width(), uo->width());
    EXPECT_EQ(uo->dw_1->width(), qMax(0, uo->width() - 52));
    EXPECT_EQ(uo->dw_1->height(), qMax(0, uo->height() - 172));
}

} // namespace
