// The register in the real main frame: opened from its navigation row,
// initialised and laid out by name, counted in the status bar, and reached
// by the frame's list commands.
//
// With VARN_E2E_SHOTS naming a directory, a picture of the frame showing the
// register goes there as students.png.
#include "students/students_test_support.h"

#include "controls/uo_state.h"
#include "runtime/sql/embedded.h"

#include <QDir>
#include <QPixmap>

using namespace students::test;

namespace {

class RegisterInFrame : public StudentsTest {
protected:
    void TearDown() override
    {
        if (main)
            rt::closeWindow(main);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StudentsTest::TearDown();
    }
    // The frame as the login leaves it, with its navigation filled.
    void openFrame()
    {
        gs_truename = QStringLiteral("王老师");
        rt::Window *w = nullptr;
        ASSERT_EQ(rt::open(w, QStringLiteral("w_main")), 1);
        rt::processPosted();
        main = qobject_cast<w_main *>(w);
        ASSERT_NE(main, nullptr);
        main->resize(5200, 3000);
    }
    // A click on the navigation item that names the register: the frame
    // gets the values of its sys_menu row.
    void clickRegisterItem()
    {
        QVariant iconid, objectname, objecttype, parm, dwname;
        rt::sql::selectInto(sqlca,
                            QStringLiteral("SELECT iconid, objectname, objecttype, parm, dwname FROM sys_menu "
                                           "WHERE objectname = 'uo_varn_xsxx' AND show = 'T'"),
                            {}, {iconid, objectname, objecttype, parm, dwname});
        ASSERT_EQ(sqlca.SQLCode, 0) << "the navigation has no row for the student list";
        main->dw_1->triggerEvent(QStringLiteral("ue_itemclicked"),
                                 rt::Args{QVariant::fromValue<qlonglong>(1), iconid, objectname, objecttype, QStringLiteral("T"), parm, dwname});
    }
    QPointer<w_main> main;
};

TEST_F(RegisterInFrame, OpensFromItsNavigationRowReadyToUse)
{
    setSubjects({"语文", "数学", "英语", "<自定义>", "<自定义>"});
    setConditions({"户口", "<自定义>", "<自定义>", "<自定义>", "<自定义>"});
    addCode(1, QStringLiteral("户口"), 1, QStringLiteral("城镇"));
    addCode(2, QStringLiteral("户口"), 2, QStringLiteral("农村"));
    for (int i = 1; i <= 12; ++i) {
        Student s;
        s.bh = i;
        s.ksh = 24000 + i;
        s.name = QStringList{"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强", "周婷", "吴昊", "徐丽", "孙杰"}.at(i - 1);
        s.sex = i % 2;
        s.cj1 = 80 + i;
        s.cj2 = 70 + 2 * i;
        s.cj3 = 90 - i;
        s.zcj = s.cj1.toDouble() + s.cj2.toDouble() + s.cj3.toDouble();
        s.tj1 = 1 + i % 2;
        addStudent(s);
    }
    openFrame();
    clickRegisterItem();
    auto *uo = qobject_cast<uo_varn_xsxx *>(main->ido_activeuo.data());
    ASSERT_NE(uo, nullptr);
    list = uo;
    EXPECT_EQ(list->dw_1->dataObject(), QStringLiteral("dw_varn_xsxx"));
    EXPECT_EQ(list->dw_1->rowCount(), 12);
    EXPECT_EQ(list->dw_1->describe(QStringLiteral("cj2_t.Text")), QStringLiteral("数学"));
    EXPECT_EQ(list->dw_1->describe(QStringLiteral("cj4.Visible")), QStringLiteral("0"));
    EXPECT_EQ(list->dw_1->describe(QStringLiteral("tj1_t.Text")), QStringLiteral("户口"));
    // Laid out in the work area.
    EXPECT_EQ(list->dw_1->width(), list->width() - 10);
    EXPECT_EQ(list->dw_1->height(), std::max(0, list->height() - 124 - 4));
    EXPECT_GT(list->width(), 3000);

    // The status bar counts the rows every second.
    rt::test::advanceTimers(1000);
    EXPECT_EQ(main->uo_help->st_record->text(), QStringLiteral("共：12 条记录"));
    // The frame's list commands reach the register; those it lacks are ignored.
    for (const char *command : {"ue_saveas", "ue_pagesetup", "ue_add"})
        main->triggerEvent(QString::fromLatin1(command));
    EXPECT_EQ(list->dw_1->rowCount(), 13);
    rt::test::advanceTimers(1000);
    EXPECT_EQ(main->uo_help->st_record->text(), QStringLiteral("共：13 条记录"));
    list->dw_1->deleteRow(13);
    list->dw_1->scrollToRow(1);

    const QString dir = qEnvironmentVariable("VARN_E2E_SHOTS");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        main->widget()->grab().save(QDir(dir).filePath(QStringLiteral("students.png")), "PNG");
    }
}

} // namespace
