// The navigation bar in the real main frame on a new installation's
// database: the role rule decides whether 系统维护/用户管理 is an icon, a
// press on a group button shows that group, and a press on an icon makes
// the frame open what the item names with the item's values.
#include "navigation/outlookbar_test_support.h"
#include "navigation/uo_outlookbar.h"

#include "runtime/sys/registry_store.h"
#include "runtime/ui/images.h"
#include "runtime/ui/userobject.h"
#include "session/test_support.h"
#include "shell/w_main.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

QStringList &initialized()
{
    static QStringList l;
    return l;
}

// The work object of the student list, as far as the frame reaches it.
class uo_nav_list : public rt::UserObject {
public:
    explicit uo_nav_list(rt::Object *parent = nullptr) : rt::UserObject(parent)
    {
        defineFunction(QStringLiteral("of_resize"), [] {});
        defineFunction(QStringLiteral("of_initialize"), [](rt::Args &a) {
            initialized() << a.value(0).toString() + QLatin1Char('|') + a.value(1).toString();
        });
    }
};

using sessiontest::shoot;

class BarInFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::test::setRegistryFile(inst.dir() + QStringLiteral("/registry.ini"));
        gs_truename = QStringLiteral("王老师");
        gs_userstatus = QStringLiteral("超级用户");
        initialized().clear();
    }
    void TearDown() override
    {
        sessiontest::closeAllWindows();
        for (const char *c : {"uo_varn_xsxx", "w_change_password", "w_login"})
            rt::unregisterClass(QString::fromLatin1(c));
    }
    // A run's start: the connection and uo_fun, which closing the frame ends.
    uo_outlookbar *openFrame()
    {
        if (!sqlca.isConnected())
            inst.connectSqlca();
        if (!uo_fun)
            uo_fun = new uo_function;
        rt::Window *w = nullptr;
        EXPECT_EQ(rt::open(w, QStringLiteral("w_main")), 1);
        rt::processPosted();
        frame = qobject_cast<w_main *>(w);
        EXPECT_NE(frame, nullptr);
        auto *bar = frame ? dynamic_cast<uo_outlookbar *>(frame->dw_1) : nullptr;
        EXPECT_NE(bar, nullptr) << "the frame holds no uo_outlookbar";
        return bar;
    }
    // The items of a group in the store, in icon order.
    static QStringList itemsOf(uo_outlookbar *bar, const QString &group)
    {
        QStringList l;
        rt::DataStore &ds = *bar->ids_data;
        ds.setSort(QStringLiteral("group_id A iconid A"));
        ds.sort();
        for (long r = 1; r <= ds.rowCount(); ++r)
            if (ds.getItemString(r, QStringLiteral("groupname")) == group)
                l << ds.getItemString(r, QStringLiteral("icontext"));
        return l;
    }

    sessiontest::Installation inst;
    w_main *frame = nullptr;
};

TEST_F(BarInFrame, UserManagementIsAnIconOnlyForAdministrators)
{
    struct Case {
        QString role;
        bool sees;
    } cases[] = {
        {QStringLiteral("超级用户"), true},
        {QStringLiteral("系统管理员"), true},
        {QStringLiteral("普通操作员"), false},
        {QStringLiteral("一般用户"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.role.toStdString());
        gs_userstatus = c.role;
        uo_outlookbar *bar = openFrame();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(navtest::groups(bar), QStringList({"学生管理", "分班管理", "分班报表", "系统维护"}));
        QStringList want = {"用户管理", "更改密码", "重新登录", "更新菜单", "数据备份", "数据恢复", "清除数据", "关于"};
        if (!c.sees)
            want.removeFirst();
        EXPECT_EQ(itemsOf(bar, QStringLiteral("系统维护")), want);
        sessiontest::closeAllWindows();
    }
}

TEST_F(BarInFrame, EveryItemsPictureIsThere)
{
    uo_outlookbar *bar = openFrame();
    ASSERT_NE(bar, nullptr);
    const rt::DataStore &ds = *bar->ids_data;
    ASSERT_EQ(ds.rowCount(), 19);
    for (long r = 1; r <= ds.rowCount(); ++r) {
        const QString picture = ds.getItemString(r, QStringLiteral("bitmapname"));
        EXPECT_FALSE(rt::loadPicture(picture).isNull()) << picture.toStdString();
    }
}

TEST_F(BarInFrame, GroupButtonsShowTheirGroupsIcons)
{
    uo_outlookbar *bar = openFrame();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(navtest::icons(bar), QStringList({"学生信息"}));
    navtest::click(bar, QStringLiteral("group_3"), 0);
    EXPECT_EQ(navtest::icons(bar), QStringList({"分班结果分析", "班级花名册", "分班名单", "空白报表"}));
    EXPECT_EQ(bar->describe(QStringLiteral("group_4.Band")), QStringLiteral("footer"));
    navtest::click(bar, QStringLiteral("group_2"), 0);
    EXPECT_EQ(navtest::icons(bar), QStringList({"分班向导", "班级数设置", "科目设置", "分班条件", "代码管理", "先后顺序"}));
    EXPECT_EQ(bar->describe(QStringLiteral("group_3.Band")), QStringLiteral("footer"));
    shoot(frame, "navigation_large.png");

    // Small icons from the bar's menu: the group's items stand in rows of their own.
    rt::test::choosePopupItem(QStringLiteral("m_smallicons"));
    navtest::rightClick(bar, navtest::pixelsOf(bar, QStringLiteral("f_bitmap"), 1));
    EXPECT_EQ(bar->describe(QStringLiteral("DataWindow.Detail.Height")), QStringLiteral("100"));
    navtest::click(bar, QStringLiteral("group_4"), 0);
    EXPECT_EQ(navtest::icons(bar).size(), 8);
    EXPECT_EQ(bar->lastRowOnPage(), 8);
    shoot(frame, "navigation_small.png");
}

TEST_F(BarInFrame, AnIconOpensWhatItsRowNames)
{
    sessiontest::registerDialogDouble(QStringLiteral("w_change_password"));
    sessiontest::registerDialogDouble(QStringLiteral("w_login"));
    sessiontest::answerWindow(QStringLiteral("w_change_password"), QString());
    sessiontest::answerWindow(QStringLiteral("w_login"), QString());
    rt::registerClass(QStringLiteral("uo_varn_xsxx"), rt::ClassKind::UserObject,
                      [](rt::Object *p) -> rt::Object * { return new uo_nav_list(p); });
    uo_outlookbar *bar = openFrame();
    ASSERT_NE(bar, nullptr);

    // A user object: opened in the work area with its DataWindow's name.
    navtest::click(bar, QStringLiteral("f_bitmap"), 1);
    ASSERT_TRUE(frame->ido_activeuo);
    EXPECT_EQ(frame->ido_activeuo->className(), QStringLiteral("uo_varn_xsxx"));
    EXPECT_EQ(initialized(), QStringList({"dw_varn_xsxx|"}));

    // Windows: the row's parm goes into gs_parm first; the work object closes.
    navtest::click(bar, QStringLiteral("group_4"), 0);
    gs_parm = QStringLiteral("stale");
    navtest::click(bar, QStringLiteral("icontext"), 2);   // 更改密码, parm ''
    EXPECT_EQ(gs_parm, QString());
    EXPECT_FALSE(frame->ido_activeuo);
    navtest::click(bar, QStringLiteral("f_bitmap"), 3);   // 重新登录, parm '1'
    EXPECT_EQ(gs_parm, QStringLiteral("1"));
    EXPECT_EQ(sessiontest::openedClasses().mid(1), QStringList({"w_change_password", "w_login"}));
}

TEST_F(BarInFrame, AfterANewLoginTheBarLooksAndAnswersAsAtTheStart)
{
    rt::registerClass(QStringLiteral("uo_varn_xsxx"), rt::ClassKind::UserObject,
                      [](rt::Object *p) -> rt::Object * { return new uo_nav_list(p); });
    for (const char *size : {"max", "min"}) {
        SCOPED_TRACE(size);
        rt::registrySet(QString::fromLatin1(outlookbar::kIconsKey), QString(), rt::RegString, QString::fromLatin1(size));
        uo_outlookbar *bar = openFrame();
        ASSERT_NE(bar, nullptr);
        auto look = [bar] {
            QStringList l;
            for (const char *p : {"f_bitmap.X", "f_bitmap.Width", "icontext.X", "icontext.Y", "icontext.Alignment",
                                  "DataWindow.Detail.Height"})
                l << bar->describe(QString::fromLatin1(p));
            return l.join(QLatin1Char(' '));
        };
        const QString atStart = look();
        // What the login does after a new login: a new store and view, then the items.
        bar->of_reset();
        frame->wf_setmenu();
        EXPECT_EQ(look(), atStart);
        shoot(frame, size == QByteArray("max") ? "navigation_relogin_large.png" : "navigation_relogin_small.png");
        // A press on the picture itself opens the item.
        initialized().clear();
        navtest::click(bar, QStringLiteral("f_bitmap"), 1);
        EXPECT_TRUE(frame->ido_activeuo);
        EXPECT_EQ(initialized(), QStringList({"dw_varn_xsxx|"}));
        sessiontest::closeAllWindows();
    }
}

} // namespace
