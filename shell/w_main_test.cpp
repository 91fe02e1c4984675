// The main frame: title and version panel, layout numbers, the clock and
// record texts, forwarding of the list commands, the navigation loading
// with its role rule, the hand-off with its splitter registrations, the
// splitter release and the close sequence.
#include "shell/w_main.h"

#include "controls/uo_st_splitbar.h"
#include "controls/uo_state.h"
#include "runtime/core/error.h"
#include "runtime/core/value.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/scratch_database.h"
#include "runtime/testing/core_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "session/test_support.h"

#include <QDateTime>
#include <gtest/gtest.h>

using sessiontest::Installation;

namespace {

// ---- doubles ----------------------------------------------------------------

// The navigation bar as the frame uses it: items by of_additem, painted by
// of_paint; both recorded.
class uo_test_bar : public rt::DataWindowControl {
public:
    // Both functions capture nothing and write to static lists, because the frame creates the bar
    // itself: a test can read the record without holding a pointer to the instance, and the record
    // outlives it.
    explicit uo_test_bar(rt::Object *parent = nullptr) : rt::DataWindowControl(parent)
    {
        declareEvent(QStringLiteral("ue_itemclicked"));
        declareEvent(QStringLiteral("ue_key"));
        // Keeps the whole argument list as it arrives. The tests read it by position: 0 is the
        // group, 1 the caption, 3 the icon id, 5 the object type, 6 the parameter and 7 the
        // DataWindow name. A change to the order in which the frame passes them breaks those
        // tests.
        defineFunction(QStringLiteral("of_additem"), [](rt::Args &a) {
            items().append(a);
            return 1;
        });
        // Stores the item count rather than a bare tally, so the record tells the order of calls
        // too: a paint made before the last of 19 items was added would show as a number below 19.
        defineFunction(QStringLiteral("of_paint"), [] {
            paints().append(items().size());
            return 1;
        });
    }
    static QList<rt::Args> &items()
    {
        // One list for the whole process, shared by all instances. SetUp empties it; without that
        // the items of an earlier test would be counted again.
        static QList<rt::Args> l;
        return l;
    }
    // The number of items there were at each of_paint.
    static QList<qsizetype> &paints()
    {
        // Kept apart from items(), so a test can clear the items and still compare the paints
        // before and after, as the reload test does with {19, 18}.
        static QList<qsizetype> l;
        return l;
    }
};

// What the work objects did, in order.
QStringList &calls()
{
    // One log for the doubles below, so the order of calls across two objects can be checked, such
    // as the old list closing before the new one is sized. Tests clear it just before the action
    // they look at.
    static QStringList l;
    return l;
}

// A list in the work area: the two functions of the contract, a row count,
// one list command with a handler and one declared without.
class uo_test_list : public rt::UserObject {
public:
    explicit uo_test_list(rt::Object *parent = nullptr) : rt::UserObject(parent)
    {
        // A starting size unlike the one the frame gives. Since of_resize logs the size and
        // position at the moment of the call, the log shows that the frame had sized and placed
        // the object before calling it.
        resize(500, 400);
        defineFunction(QStringLiteral("of_resize"), [this] {
            calls() << QStringLiteral("of_resize %1x%2 at %3").arg(width()).arg(height()).arg(x());
        });
        // Logs both arguments in brackets and then whether the second was null, which the brackets
        // alone can't show: null and empty text both print as []. The expected "[dw_list] [] text"
        // thus means an empty second argument that is not null.
        defineFunction(QStringLiteral("of_initialize"), [](rt::Args &a) {
            calls() << QStringLiteral("of_initialize [%1] [%2] %3")
                           .arg(a.value(0).toString(), a.value(1).toString(),
                                a.value(1).isNull() ? QStringLiteral("null") : QStringLiteral("text"));
        });
        // Reads the static at each call, so a test can change the count between two clock ticks
        // without touching the object.
        defineFunction(QStringLiteral("of_getrowcount"), [] { return rowCount; });
        on(QStringLiteral("ue_add"), [] { calls() << QStringLiteral("ue_add"); });
        on(QStringLiteral("ue_query"), [] { calls() << QStringLiteral("ue_query"); });
        // Declared with no handler, to cover the case between a handled command and one the object
        // doesn't know at all. Forwarding it must neither log anything nor raise a message.
        declareEvent(QStringLiteral("ue_delete"));
        // Logs the state of sqlca while the object is being destroyed. That makes the order
        // visible: plain "closed" would mean the connection was already gone when the work object
        // went.
        on(QStringLiteral("destructor"), [] {
            calls() << (sqlca.isConnected() ? QStringLiteral("closed while connected") : QStringLiteral("closed"));
        });
    }
    static long rowCount;
};
// SetUp puts this back to 0, since a static keeps its value from one test to the next.
long uo_test_list::rowCount = 0;

// A list that answers the unsaved-edit question as told.
class uo_test_pending : public rt::UserObject {
public:
    // Logs each question before answering, so a test can count how often the frame asked as well
    // as see what it did with the answer.
    explicit uo_test_pending(rt::Object *parent = nullptr) : rt::UserObject(parent)
    {
        defineFunction(QStringLiteral("of_closequery"), [] {
            calls() << QStringLiteral("asked");
            return mayClose;
        });
    }
    // Static because the frame builds a fresh instance on every accepted click; the setting has to
    // hold for the next instance as well as for the open one.
    static bool mayClose;
};
// Not reset by SetUp. The one test that sets it to false sets it back to true further down, with
// nothing but EXPECT checks between, which don't leave the test early.
bool uo_test_pending::mayClose = true;

// A user object that offers none of the contract's functions.
class uo_test_bare : public rt::UserObject {
public:
    // Lets the tests reach the paths where a call by name finds no function: the layout, the row
    // count on the clock tick, and the opening of the object.
    explicit uo_test_bare(rt::Object *parent = nullptr) : rt::UserObject(parent) {}
};

// A user object whose set-up meets a run-time error.
class uo_test_broken : public rt::UserObject {
public:
    explicit uo_test_broken(rt::Object *parent = nullptr) : rt::UserObject(parent)
    {
        // Present and harmless, so that the set-up gets past the resize and the error arises in
        // of_initialize, when the object already exists.
        defineFunction(QStringLiteral("of_resize"), [] {});
        defineFunction(QStringLiteral("of_initialize"), [] { rt::throwNullObject(QStringLiteral("dw_1")); });
    }
};

// Reads the splitter's two sides (the controls it holds, live ones only).
struct SplitPeek : uo_st_splitbar {
    // Returns the controls one side of the splitter holds, without changing the bar.
    static QList<rt::DragObject *> side(const uo_st_splitbar *bar, bool left)
    {
        // Naming the members through SplitPeek meets the access rule of C++ even where they are
        // protected in the base, while the resulting pointer still belongs to uo_st_splitbar. It
        // can therefore be applied to a plain bar with no cast.
        const auto &v = left ? bar->*(&SplitPeek::idrg_lefttop) : bar->*(&SplitPeek::idrg_rightbottom);
        // The entries can turn null when their control is destroyed, so null ones are skipped. The
        // size of the result is the number of live controls, which is what the hand-off test
        // compares with rightCount.
        QList<rt::DragObject *> out;
        for (const auto &p : v)
            if (p)
                out << p.data();
        return out;
    }
};

// Base of all tests here. SetUp prepares the classes, the connection and the session globals;
// openFrame then builds the frame on top of them, and click stands in for the user at the
// navigation bar. A test that needs another role, other rows or another clock changes them between
// SetUp and openFrame, because the frame reads them while it sets itself up.
class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Puts the recording bar under the class name the frame uses for dw_1, so items() and
        // paints() fill as soon as the frame's set-up runs. This has to happen before openFrame.
        rt::registerClass(QStringLiteral("uo_outlookbar"), rt::ClassKind::DataWindowControl,
                          [](rt::Object *p) -> rt::Object * { return new uo_test_bar(p); });
        rt::registerClass(QStringLiteral("uo_test_list"), rt::ClassKind::UserObject,
                          [](rt::Object *p) -> rt::Object * { return new uo_test_list(p); });
        rt::registerClass(QStringLiteral("uo_test_pending"), rt::ClassKind::UserObject,
                          [](rt::Object *p) -> rt::Object * { return new uo_test_pending(p); });
        rt::registerClass(QStringLiteral("uo_test_bare"), rt::ClassKind::UserObject,
                          [](rt::Object *p) -> rt::Object * { return new uo_test_bare(p); });
        rt::registerClass(QStringLiteral("uo_test_broken"), rt::ClassKind::UserObject,
                          [](rt::Object *p) -> rt::Object * { return new uo_test_broken(p); });
        // Registers a double for a window item, so the "W" rows in the tests have a class to open.
        sessiontest::registerDialogDouble(QStringLiteral("w_test_item"));
        // These records are static and would otherwise still hold the previous test's entries.
        uo_test_bar::items().clear();
        uo_test_bar::paints().clear();
        uo_test_list::rowCount = 0;
        calls().clear();
        // Must come before openFrame: the frame's set-up reads the class count from fb_bjs and the
        // navigation rows from sys_menu through sqlca.
        inst.connectSqlca();
        // Made anew for each test, because closing the frame leaves the global null, as the close
        // sequence test checks.
        uo_fun = new uo_function;
        gs_truename = QStringLiteral("王老师");
        // One of the two roles that see the user management item, so tests that don't set a role
        // get the full bar of 19 items.
        gs_userstatus = QStringLiteral("超级用户");
    }
    void TearDown() override
    {
        // Windows go first, while the test clock and the other session objects are still in place.
        // The last line drops the handler set by the run-time error test, which refers to a local
        // variable of that test.
        sessiontest::closeAllWindows();
        rt::test::releaseClock();
        rt::setSystemErrorHandler({});
    }
    // Opens the frame and runs its posted set-up.
    w_main *openFrame()
    {
        // The frame posts part of its set-up, so open alone is not enough: the posted work is run
        // here, and afterwards the bar is filled and the texts are set. The result is null if the
        // opened window is not a w_main.
        rt::Window *w = nullptr;
        EXPECT_EQ(rt::open(w, QStringLiteral("w_main")), 1);
        rt::processPosted();
        return qobject_cast<w_main *>(w);
    }
    static void click(w_main *f, const QVariant &objectname, const QVariant &objecttype, const QVariant &parm = QString(),
                      const QVariant &dwname = QString())
    {
        // Raises the bar's event directly, with the object name at position 2, the type at 3, the
        // parameter at 5 and the DataWindow name at 6. The defaults are empty texts; a test that
        // needs a null passes rt::nullString() itself.
        f->dw_1->triggerEvent(QStringLiteral("ue_itemclicked"),
                              rt::Args{1, 1, objectname, objecttype, QString(), parm, dwname});
    }
    // sqlca on `pg` through `link`: a save whose COMMIT `at` meets while
    // the server cannot be reached, its outcome pending.
    static void saveNotKnown(rt::test::ScratchDatabase &pg, rt::test::PgProxy &link, rt::test::PgProxy::AtCommit at)
    {
        // The fatal checks in this function return from it alone, not from the test that called
        // it. Callers therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with
        // a half-prepared connection.
        ASSERT_TRUE(pg.ok()) << pg.error().toStdString();
        sqlca.disconnect();
        pg.configure(sqlca);
        // Set after configure, so the connection runs through the link, where the COMMIT can be
        // disturbed.
        sqlca.ServerName = link.serverName();
        ASSERT_EQ(sqlca.connect(), 0) << sqlca.SQLErrText.toStdString();
        // With automatic commit off, the INSERT below stays open until commit() is called, which
        // gives the link a COMMIT to act on.
        sqlca.AutoCommit = false;
        ASSERT_NE(rt::sql::executeImmediate(sqlca, QStringLiteral("CREATE TABLE quit_log (v varchar(4))")), -1)
            << sqlca.SQLErrText.toStdString();
        // The table is committed while the link still works normally. Just the INSERT is then in
        // doubt, and the CREATE TABLE can't be mistaken for it.
        ASSERT_EQ(sqlca.commit(), 0) << sqlca.SQLErrText.toStdString();
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("INSERT INTO quit_log VALUES ('A')")), -1) << sqlca.SQLErrText.toStdString();
        // Armed after the first commit, so it meets the second one. Refusing new connections at
        // the same time keeps sqlca from finding out the result on a new one, which is what leaves
        // the outcome pending.
        link.atCommit(at);
        link.refuse(true);
        EXPECT_NE(sqlca.commit(), 0);
        ASSERT_TRUE(sqlca.outcomePending()) << sqlca.SQLErrText.toStdString();
    }
    // GoogleTest creates a new fixture object for every test, so each test gets its own
    // Installation. Several tests delete or replace rows in the database it connects.
    Installation inst;
};

// ---- opening and set-up -----------------------------------------------------

TEST_F(Frame, OpensWithTitleVersionOperatorAndClassCount)
{
    w_main *f = openFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->title(), QStringLiteral("Solvane系统 Ver 2.5"));
    EXPECT_EQ(f->dw_ver->describe(QStringLiteral("t_1.text")), QStringLiteral("Version 2.5"));
    EXPECT_EQ(f->dw_ver->describe(QStringLiteral("t_2.text")), QStringLiteral("Version 2.5"));
    EXPECT_EQ(f->uo_help->st_user->text(), QStringLiteral("操作员：王老师"));
    EXPECT_EQ(gl_bjs, 4);   // the seed's fb_bjs
    EXPECT_TRUE(f->p_1->isVisible());
    EXPECT_TRUE(f->dw_ver->isVisible());
    // The splitter holds the bar's inner control, not dw_1 itself, so comparisons must use
    // control(). The version panel is on neither side, although it is shown in the work area.
    EXPECT_EQ(SplitPeek::side(f->st_hs, true), QList<rt::DragObject *>{f->dw_1->control()});
    EXPECT_EQ(SplitPeek::side(f->st_hs, false), QList<rt::DragObject *>{f->p_1});
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

TEST_F(Frame, EmptyClassCountTableKeepsTheCountAndStillShowsTheFrame)
{
    ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("DELETE FROM fb_bjs")), -1);
    ASSERT_EQ(sqlca.commit(), 0);
    // A value other than the seed's 4, so that finding 7 afterwards proves the old count was kept
    // and not read again.
    gl_bjs = 7;
    w_main *f = openFrame();
    EXPECT_EQ(gl_bjs, 7);
    EXPECT_TRUE(f->isVisible());
    // The missing row doesn't stop the set-up: the navigation bar is still painted, once.
    EXPECT_EQ(uo_test_bar::paints().size(), 1);
}

// ---- navigation loading -----------------------------------------------------

struct RoleCase {
    // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores.
    // The role texts can't serve for that, so each case has a separate label.
    const char *name;
    QString role;
    bool seesUserManagement;
};

// Inherits the whole fixture, so SetUp has already stored the default role when the test body
// replaces it.
class FrameRoles : public Frame, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(FrameRoles, UserManagementIsHiddenFromOrdinaryRoles)
{
    // Has to precede openFrame, as the bar is loaded during set-up and a later change would have
    // no effect until wf_setmenu runs again.
    gs_userstatus = GetParam().role;
    openFrame();
    QStringList captions;
    for (const rt::Args &a : uo_test_bar::items())
        captions << a.value(0).toString() + QLatin1Char('/') + a.value(1).toString();
    // Group and caption are checked together, because the rule hides one item of one group.
    const bool listed = captions.contains(QStringLiteral("系统维护/用户管理"));
    EXPECT_EQ(listed, GetParam().seesUserManagement);
    // Only that item: the rest of the group stays, in bh order.
    EXPECT_EQ(captions.size(), GetParam().seesUserManagement ? 19 : 18);
    EXPECT_TRUE(captions.contains(QStringLiteral("系统维护/更改密码")));
    EXPECT_EQ(captions.first(), QStringLiteral("学生管理/学生信息"));
    EXPECT_EQ(captions.last(), QStringLiteral("系统维护/关于"));
    // Painted once, after every item was added.
    EXPECT_EQ(uo_test_bar::paints(), QList<qsizetype>{captions.size()});
}

// The role must match exactly. An empty role counts as ordinary, and so does the super user's text
// with one blank after it; the item appears for two exact texts and for none of the other four
// cases.
INSTANTIATE_TEST_SUITE_P(Roles, FrameRoles,
                         ::testing::Values(RoleCase{"Operator", QStringLiteral("普通操作员"), false},
                                           RoleCase{"User", QStringLiteral("一般用户"), false},
                                           RoleCase{"NoRole", QString(), false},
                                           RoleCase{"RoleWithBlank", QStringLiteral("超级用户 "), false},
                                           RoleCase{"Administrator", QStringLiteral("系统管理员"), true},
                                           RoleCase{"SuperUser", QStringLiteral("超级用户"), true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Frame, NavigationIsLoadedAgainByNameForAnotherRole)
{
    w_main *f = openFrame();
    ASSERT_EQ(uo_test_bar::items().size(), 19);
    // Clears the items but not the paints, so the second load is counted from zero while both
    // paints stay on record: 19 items at the first, 18 at the second.
    uo_test_bar::items().clear();
    gs_userstatus = QStringLiteral("一般用户");
    // Calls the function by its name. A result that holds a value shows that the name was found,
    // which the item counts alone would not tell.
    ASSERT_TRUE(f->tryCall(QStringLiteral("wf_setmenu")).has_value());
    EXPECT_EQ(uo_test_bar::items().size(), 18);
    EXPECT_EQ(uo_test_bar::paints(), (QList<qsizetype>{19, 18}));
}

TEST_F(Frame, NavigationRowsAreHandedOverAsStored)
{
    // Removes the seed rows so that the four rows below are the whole table and positions in
    // items() can be predicted.
    ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("DELETE FROM sys_menu")), -1);
    // Inserted out of order on purpose. Row 20 has show 'F' and drops out, so bh 10, 30 and 40
    // arrive as items 0, 1 and 2. Row 30 carries a lower-case type and a null DataWindow name, row
    // 40 a null icon id and a null parameter. Row 40 is the user management item, listed here
    // because SetUp's role may see it.
    const QStringList rows = {
        QStringLiteral("(30, '乙组', '第三', 'c.png', 3, 'w_c', 'u', 'p3', 'T', NULL)"),
        QStringLiteral("(10, '甲组', '第一', 'a.png', 1, 'uo_a', 'U', '', 'T', 'dw_a')"),
        QStringLiteral("(20, '甲组', '隐藏', 'b.png', 2, 'w_b', 'W', '', 'F', '')"),
        QStringLiteral("(40, '系统维护', '用户管理', 'd.png', NULL, 'w_d', 'W', NULL, 'T', '')"),
    };
    for (const QString &r : rows)
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("INSERT INTO sys_menu (bh, groupname, itemname, images, iconid, "
                                                         "objectname, objecttype, parm, show, dwname) VALUES ")
                                              + r),
                  -1);
    ASSERT_EQ(sqlca.commit(), 0);
    openFrame();
    const QList<rt::Args> &items = uo_test_bar::items();
    ASSERT_EQ(items.size(), 3);
    // Ascending bh, hidden rows left out; texts and types as stored (the
    // bar upper-cases the type itself); a null stays null for the bar to
    // refuse.
    EXPECT_EQ(items[0].value(1).toString(), QStringLiteral("第一"));
    EXPECT_EQ(items[0].value(3).toLongLong(), 1);
    EXPECT_EQ(items[0].value(7).toString(), QStringLiteral("dw_a"));
    EXPECT_EQ(items[1].value(5).toString(), QStringLiteral("u"));
    EXPECT_EQ(items[1].value(6).toString(), QStringLiteral("p3"));
    EXPECT_TRUE(rt::isNull(items[1].value(7)));
    EXPECT_TRUE(rt::isNull(items[2].value(3)));
    EXPECT_TRUE(rt::isNull(items[2].value(6)));
}

TEST_F(Frame, NavigationTableThatCannotBeReadLeavesTheBarEmptyWithoutMessage)
{
    // Makes the next statement containing this text fail. The bar is still painted once, with 0
    // items, so a failed read ends like an empty table.
    rt::test::failNextSql(QStringLiteral("FROM sys_menu"), 1, QStringLiteral("no such table: sys_menu"));
    w_main *f = openFrame();
    EXPECT_TRUE(uo_test_bar::items().isEmpty());
    EXPECT_EQ(uo_test_bar::paints(), QList<qsizetype>{0});
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// ---- layout -------------------------------------------------------------------

TEST_F(Frame, LayoutNumbersOfTheClassSize)
{
    // A work object is opened first because the layout covers it as well. The two assertions on
    // 658 and 108 fix the inputs on which the numbers below depend.
    w_main *f = openFrame();
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"));
    ASSERT_TRUE(f->ido_activeuo);
    ASSERT_EQ(f->ido_activeuo->x(), 658);
    ASSERT_EQ(f->uo_help->height(), 108);
    // Drops the entries the click produced, so the single of_resize expected below can come from
    // layoutTo alone.
    calls().clear();
    f->layoutTo(3346, 2188);
    // Of the height 2188, the status bar's 108 and a further 120 are taken off: 2188 - 228 = 1960.
    // The status bar then starts 16 below the bar, at 1976.
    EXPECT_EQ(f->dw_1->height(), 1960);
    EXPECT_EQ(f->st_hs->height(), 1960);
    EXPECT_EQ(f->uo_help->y(), 1976);
    EXPECT_EQ(f->uo_help->width(), f->workSpaceWidth());
    // The picture reaches from the splitter's left edge to the given width: 3346 - 635 = 2711.
    EXPECT_EQ(f->p_1->width(), 2711);
    EXPECT_EQ(f->p_1->height(), 1960);
    EXPECT_EQ(f->dw_ver->x(), 2931);
    EXPECT_EQ(f->dw_ver->y(), 1880);
    // The work object starts at 658 and ends 50 short of the given width: 3346 - 658 - 50 = 2638.
    // On opening, the frame leaves 15 instead of 50, so the two widths are not interchangeable.
    EXPECT_EQ(f->ido_activeuo->width(), 2638);
    EXPECT_EQ(f->ido_activeuo->height(), 1960);
    EXPECT_EQ(calls(), QStringList{QStringLiteral("of_resize 2638x1960 at 658")});
    // The frame never moves the bar, the splitter or the work object across.
    EXPECT_EQ(f->dw_1->x(), 0);
    EXPECT_EQ(f->dw_1->width(), 635);
    EXPECT_EQ(f->st_hs->x(), 635);
    EXPECT_EQ(f->ido_activeuo->x(), 658);
}

TEST_F(Frame, LayoutOfAWindowLowerThanTheStatusBarGivesNoNegativeSize)
{
    w_main *f = openFrame();
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"));
    // Every plain subtraction would go below zero here: 100 - 228 for the heights, 300 - 635 for
    // the picture and 300 - 658 for the work object. Each result has to stop at 0.
    f->layoutTo(300, 100);
    EXPECT_EQ(f->dw_1->height(), 0);
    EXPECT_EQ(f->p_1->width(), 0);
    EXPECT_EQ(f->ido_activeuo->width(), 0);
    EXPECT_EQ(f->ido_activeuo->height(), 0);
    // The layout must leave repainting switched on when it returns, even for sizes as small as
    // these; otherwise the window would stay frozen on screen.
    EXPECT_TRUE(f->widget()->updatesEnabled());
}

TEST_F(Frame, LayoutWithAWorkObjectWithoutOfResizeStopsThere)
{
    w_main *f = openFrame();
    click(f, QStringLiteral("uo_test_bare"), QStringLiteral("U"));
    ASSERT_TRUE(f->ido_activeuo);
    // Remembered because the picture is laid out after the work object. The missing of_resize ends
    // the layout between the two: the work object already has its new width of 2638 while the
    // picture keeps this one.
    const int pictureWidth = f->p_1->width();
    f->layoutTo(3346, 2188);
    EXPECT_EQ(f->ido_activeuo->width(), 2638);
    EXPECT_EQ(f->p_1->width(), pictureWidth);
    EXPECT_TRUE(f->widget()->updatesEnabled());
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

TEST_F(Frame, StatusBarFollowsTheClientWidthOnResize)
{
    w_main *f = openFrame();
    // The status bar takes the inner width of the window, not the outer one that layoutTo
    // receives.
    EXPECT_EQ(f->uo_help->width(), f->workSpaceWidth());
    EXPECT_EQ(f->uo_help->y(), f->dw_1->y() + f->dw_1->height() + 16);
}

// ---- clock --------------------------------------------------------------------

TEST_F(Frame, ClockShowsDateTimeAndRecordCount)
{
    // Fixed before the frame opens, so its clock starts from this moment and one tick later shows
    // 14:07:09.
    rt::test::setNow(QDateTime(QDate(2006, 3, 5), QTime(14, 7, 8)));
    w_main *f = openFrame();
    rt::test::advance(1000);
    EXPECT_EQ(f->uo_help->uo_1->st_date->text(), QStringLiteral("2006年03月05日"));
    EXPECT_EQ(f->uo_help->uo_1->st_time->text(), QStringLiteral("14:07:09"));
    EXPECT_EQ(f->uo_help->st_record->text(), QString());

    // The counts include 0, which must be shown as a number rather than as no text, and 40000 and
    // 100000, which lie beyond the signed and the unsigned 16-bit range and would come out wrong
    // if the count were narrowed on its way.
    struct Count {
        long rows;
        QString text;
    };
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"));
    for (const Count &c : {Count{25, QStringLiteral("共：25 条记录")}, Count{0, QStringLiteral("共：0 条记录")},
                           Count{40000, QStringLiteral("共：40000 条记录")},
                           Count{100000, QStringLiteral("共：100000 条记录")}}) {
        uo_test_list::rowCount = c.rows;
        // A page text written by a list lasts until the next tick.
        f->uo_help->st_record->setText(QStringLiteral("第 2 页"));
        // One tick asks the open object for its count again and overwrites the page text planted
        // above.
        rt::test::advance(1000);
        EXPECT_EQ(f->uo_help->st_record->text(), c.text);
    }
    // One tick before the loop and four in it make five seconds, 14:07:13; another hour gives
    // 15:07:13.
    rt::test::advance(3600 * 1000);
    EXPECT_EQ(f->uo_help->uo_1->st_time->text(), QStringLiteral("15:07:13"));
}

TEST_F(Frame, ClockKeepsTheRecordTextOfAnObjectWithoutARowCount)
{
    w_main *f = openFrame();
    click(f, QStringLiteral("uo_test_bare"), QStringLiteral("U"));
    // The object has no of_getrowcount, so the tick has nothing to put in place of this text. It
    // must leave it alone rather than blank it or report an error.
    f->uo_help->st_record->setText(QStringLiteral("第 1 页"));
    rt::test::advance(1000);
    EXPECT_EQ(f->uo_help->st_record->text(), QStringLiteral("第 1 页"));
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// ---- command forwarding -----------------------------------------------------

TEST_F(Frame, ListCommandsReachTheWorkObjectByName)
{
    // The test runs the full command list twice, first with the work area empty and then with a
    // list open. The return value is 1 both times, so a caller can't tell from it whether a
    // handler ran.
    w_main *f = openFrame();
    ASSERT_EQ(w_main::listCommands().size(), 19);
    // No work object: every command is taken and does nothing.
    for (const QString &command : w_main::listCommands())
        EXPECT_EQ(f->triggerEvent(command), 1) << command.toStdString();
    EXPECT_TRUE(calls().isEmpty());

    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"));
    for (const QString &command : w_main::listCommands()) {
        // Cleared in each round, which also removes what opening the list logged before the first
        // one.
        calls().clear();
        EXPECT_EQ(f->triggerEvent(command), 1);
        // Only the commands with a handler do something; a declared command
        // without one and a missing one are ignored.
        const bool handled = command == QLatin1String("ue_add") || command == QLatin1String("ue_query");
        EXPECT_EQ(calls(), handled ? QStringList{command} : QStringList()) << command.toStdString();
    }
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// ---- hand-off -----------------------------------------------------------------

TEST_F(Frame, UserObjectItemOpensBesideTheSplitterSizedAndInitialised)
{
    w_main *f = openFrame();
    // Read before the click, since the expected width of the work object is worked out from it.
    const int frameWidth = f->width();
    // Both names are given and differ, so the log shows which one wins: dw_list, the DataWindow
    // name, and not dw_parm.
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"), QStringLiteral("dw_parm"), QStringLiteral("dw_list"));
    ASSERT_TRUE(f->ido_activeuo);
    EXPECT_EQ(f->ido_activeuo->x(), f->st_hs->x() + f->st_hs->width());
    EXPECT_EQ(f->ido_activeuo->y(), 1);
    // 658 is the splitter's right edge, 635 + 23, and 15 is the margin left free beside the work
    // object.
    EXPECT_EQ(f->ido_activeuo->width(), frameWidth - (658 + 15));
    EXPECT_EQ(f->ido_activeuo->height(), f->dw_1->height());
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("of_resize %1x%2 at 658").arg(frameWidth - 673).arg(f->dw_1->height()),
                                    QStringLiteral("of_initialize [dw_list] [] text")}));
    // The background picture and the version panel give way to the work object, and both come back
    // when a window item is opened.
    EXPECT_FALSE(f->p_1->isVisible());
    EXPECT_FALSE(f->dw_ver->isVisible());
    EXPECT_TRUE(f->widget()->updatesEnabled());
}

struct InitCase {
    const char *name;
    // Held as QVariant so that a case can pass a null, which must be told apart from empty text on
    // the way in.
    QVariant parm, dwname;
    QString expected;
};

class FrameInit : public Frame, public ::testing::WithParamInterface<InitCase> {};

TEST_P(FrameInit, DataWindowNameComesFromDwnameElseParm)
{
    w_main *f = openFrame();
    // After the click the log holds exactly two entries, of_resize and then of_initialize; the
    // check below reads the second.
    calls().clear();
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"), GetParam().parm, GetParam().dwname);
    ASSERT_EQ(calls().size(), 2);
    EXPECT_EQ(calls()[1], QStringLiteral("of_initialize [%1] [] text").arg(GetParam().expected));
}

// An empty and a null DataWindow name both fall back to the parameter. When neither holds a text,
// the name prints as [].
INSTANTIATE_TEST_SUITE_P(
    Names, FrameInit,
    ::testing::Values(InitCase{"Dwname", QString("p"), QString("dw_a"), "dw_a"},
                      InitCase{"EmptyDwname", QString("dw_p"), QString(""), "dw_p"},
                      InitCase{"NullDwname", QString("dw_p"), rt::nullString(), "dw_p"},
                      InitCase{"BothEmpty", QString(""), QString(""), ""},
                      InitCase{"NullParmAndDwname", rt::nullString(), rt::nullString(), ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Frame, HandOffSequenceAndSplitterRegistrations)
{
    w_main *f = openFrame();
    rt::DragObject *bar = f->dw_1->control();
    // One click and what must hold after it. rightCount counts live controls, so a destroyed work
    // object never adds to it.
    struct Step {
        const char *what;
        QVariant name, type;
        bool workObject;   // a work object is open afterwards
        bool leftHoldsBar;
        int rightCount;    // controls held on the right
        bool rightHasPicture;
        bool pictureShown;
    };
    // The numbers follow one rule: a click that closes a work object starts with both sides empty,
    // while a click that finds none open keeps what they hold. "List again" closes the first list
    // and so has 1 on the right, itself. "List after window" finds the picture still held and has
    // 2. "Empty names" closes the list and registers nothing, giving 0, so the list after it
    // stands alone with 1.
    const Step steps[] = {
        // At start-up the splitter holds the bar and the picture: the bar
        // is refused, the picture stays beside the new work object.
        {"list at start", QStringLiteral("uo_test_list"), QStringLiteral("U"), true, true, 2, true, false},
        {"list again", QStringLiteral("uo_test_list"), QStringLiteral("U"), true, true, 1, false, false},
        {"window", QStringLiteral("w_test_item"), QStringLiteral("W"), false, true, 1, true, true},
        {"window again", QStringLiteral("w_test_item"), QStringLiteral("W"), false, true, 1, true, true},
        {"list after window", QStringLiteral("uo_test_list"), QStringLiteral("U"), true, true, 2, true, false},
        {"empty names", QString(), QStringLiteral("U"), false, false, 0, false, false},
        {"list after reset", QStringLiteral("uo_test_list"), QStringLiteral("U"), true, true, 1, false, false},
        {"null type", QStringLiteral("w_test_item"), rt::nullString(), false, false, 0, false, false},
        {"window after reset", QStringLiteral("w_test_item"), QStringLiteral("W"), false, true, 1, true, true},
    };
    // Gives the window double its answer in advance, before the rows that open it.
    sessiontest::answerWindow(QStringLiteral("w_test_item"), QString());
    // Turns null by itself when the object is destroyed, so the check inside the loop shows that
    // the last work object is really gone and not merely replaced in ido_activeuo.
    QPointer<rt::UserObject> previous;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // Planted before each click. A click that closes a work object must clear it; for the
        // other clicks the text is not checked.
        f->uo_help->st_record->setText(QStringLiteral("共：3 条记录"));
        const bool wasOpen = bool(f->ido_activeuo);
        click(f, s.name, s.type);
        EXPECT_EQ(bool(f->ido_activeuo), s.workObject);
        // The object that was open is gone, and its record text with it.
        EXPECT_TRUE(previous.isNull());
        if (wasOpen) {
            EXPECT_EQ(f->uo_help->st_record->text(), QString());
        }
        const QList<rt::DragObject *> left = SplitPeek::side(f->st_hs, true);
        const QList<rt::DragObject *> right = SplitPeek::side(f->st_hs, false);
        EXPECT_EQ(left == QList<rt::DragObject *>{bar}, s.leftHoldsBar);
        EXPECT_EQ(right.size(), s.rightCount);
        EXPECT_EQ(right.contains(f->p_1), s.rightHasPicture);
        if (f->ido_activeuo) {
            EXPECT_TRUE(right.contains(f->ido_activeuo.data()));
        }
        // Skips the rows "empty names" and "null type", which open neither a window nor a work
        // object. Their pictureShown value is therefore not compared with anything.
        if (s.type.toString() == QLatin1String("W") || s.workObject) {
            EXPECT_EQ(f->p_1->isVisible(), s.pictureShown);
            EXPECT_EQ(f->dw_ver->isVisible(), s.pictureShown);
        }
        previous = f->ido_activeuo;
    }
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

TEST_F(Frame, WindowItemHandsItsParameterOver)
{
    w_main *f = openFrame();
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"));
    QString seen = QStringLiteral("unset");
    // Reads the global at the moment the window opens, which is when a window would pick up its
    // parameter, and then closes the window so that the click can return.
    rt::test::onOpen(QStringLiteral("w_test_item"), [&seen](rt::Window *w) {
        seen = gs_parm;
        rt::closeWindow(w);
    });
    click(f, QStringLiteral("w_test_item"), QStringLiteral("W"), QStringLiteral("1"));
    EXPECT_EQ(seen, QStringLiteral("1"));
    // With the list closed, the picture is back beside the splitter, at 635 + 23.
    EXPECT_EQ(f->p_1->x(), 658);
    EXPECT_TRUE(f->p_1->isVisible());
    // The earlier "1" is still in seen, so finding it empty shows that a null parameter overwrites
    // the old global instead of leaving it for the next window.
    click(f, QStringLiteral("w_test_item"), QStringLiteral("W"), rt::nullString());
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(sessiontest::openedClasses().count(QStringLiteral("w_test_item")), 2);
}

TEST_F(Frame, ClickingTheOpenItemAgainMakesANewInstance)
{
    w_main *f = openFrame();
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"), QString(), QStringLiteral("dw_x"));
    // Watches the first instance. The same item with the same DataWindow name is not treated as
    // already open: the old object is destroyed and a new one built.
    QPointer<rt::UserObject> first = f->ido_activeuo;
    calls().clear();
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"), QString(), QStringLiteral("dw_x"));
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(f->ido_activeuo);
    // Entry 0 is the old list closing, entry 1 the new one's of_resize and entry 2 its
    // of_initialize, so the old object is gone before the new one is laid out.
    EXPECT_EQ(calls().value(0), QStringLiteral("closed while connected"));
    EXPECT_EQ(calls().value(2), QStringLiteral("of_initialize [dw_x] [] text"));
}

TEST_F(Frame, UnknownWorkObjectLeavesTheFrameUsable)
{
    w_main *f = openFrame();
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"));
    // The open list is closed before the unknown name fails, so the frame falls back to its empty
    // state: picture and panel shown, the bar on the left of the splitter and the picture alone on
    // the right.
    click(f, QStringLiteral("uo_no_such_list"), QStringLiteral("U"));
    EXPECT_FALSE(f->ido_activeuo);
    EXPECT_TRUE(f->widget()->updatesEnabled());
    EXPECT_TRUE(f->p_1->isVisible());
    EXPECT_TRUE(f->dw_ver->isVisible());
    EXPECT_EQ(f->p_1->x(), 658);
    EXPECT_EQ(SplitPeek::side(f->st_hs, true), QList<rt::DragObject *>{f->dw_1->control()});
    EXPECT_EQ(SplitPeek::side(f->st_hs, false), QList<rt::DragObject *>{f->p_1});
    EXPECT_TRUE(rt::test::messageBoxes().empty());
    // Commands and ticks find no work object.
    EXPECT_EQ(f->triggerEvent(QStringLiteral("ue_retrieve")), 1);
    // A tick with no work object open must leave the record text empty.
    rt::test::advance(1000);
    EXPECT_EQ(f->uo_help->st_record->text(), QString());
}

TEST_F(Frame, RunTimeErrorInTheWorkObjectSetUpStillLeavesItRegistered)
{
    int errors = 0;
    // Counts reported errors. rt::guarded below catches the error thrown in of_initialize and
    // passes it to this handler, so the test itself goes on.
    rt::setSystemErrorHandler([&errors] { ++errors; });
    w_main *f = openFrame();
    rt::guarded([f] { click(f, QStringLiteral("uo_test_broken"), QStringLiteral("U")); });
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(rt::error().Number, rt::ErrNullObject);
    // The object stays open and in the splitter although its set-up broke off, so a later click
    // can close it in the normal way and the splitter can still move it. Repainting is switched on
    // again in spite of the error.
    ASSERT_TRUE(f->ido_activeuo);
    EXPECT_TRUE(SplitPeek::side(f->st_hs, false).contains(f->ido_activeuo.data()));
    EXPECT_TRUE(f->widget()->updatesEnabled());
}

TEST_F(Frame, KeyInTheNavigationBarChangesNothing)
{
    w_main *f = openFrame();
    const int before = int(uo_test_bar::items().size());
    EXPECT_EQ(f->dw_1->triggerEvent(QStringLiteral("ue_key"), rt::Args{65, 0}), 1);
    EXPECT_EQ(uo_test_bar::items().size(), before);
    EXPECT_FALSE(f->ido_activeuo);
    // The one recorded opening is the frame itself.
    EXPECT_TRUE(rt::test::opens().size() == 1);
}

// ---- splitter, about, close ---------------------------------------------------

TEST_F(Frame, SplitterReleaseLaysTheWorkObjectOutOnce)
{
    w_main *f = openFrame();
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"));
    // Drops the of_resize made on opening. One release must then give exactly one layout, not one
    // for each control the splitter holds.
    calls().clear();
    f->st_hs->triggerEvent(QStringLiteral("lbuttonup"), rt::Args{0, 5, 100});
    ASSERT_EQ(calls().size(), 1);
    EXPECT_TRUE(calls()[0].startsWith(QLatin1String("of_resize")));
}

TEST_F(Frame, CloseSequenceClosesTheWorkObjectBeforeDisconnecting)
{
    w_main *f = openFrame();
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"));
    calls().clear();
    rt::closeWindow(f);
    // The work object goes while sqlca is still connected, so its own closing code can still use
    // the database; the connection ends after that.
    EXPECT_EQ(calls(), QStringList{QStringLiteral("closed while connected")});
    EXPECT_FALSE(sqlca.isConnected());
    EXPECT_EQ(uo_fun, nullptr);
}

// A work object whose changes are not settled (Cancel, a failed save) stays:
// no other item opens, the same item is not opened again, the frame does
// not close. Once it may close, each of them goes on.
TEST_F(Frame, AWorkObjectThatMayNotCloseStaysOpen)
{
    w_main *f = openFrame();
    click(f, QStringLiteral("uo_test_pending"), QStringLiteral("U"));
    QPointer<rt::UserObject> pending = f->ido_activeuo;
    ASSERT_TRUE(pending);
    // From here on each attempt has to stop at the question. The log shows four of them: three
    // clicks and one attempt to close the frame. No of_resize appears, so the other list was not
    // even built.
    uo_test_pending::mayClose = false;
    calls().clear();
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("U"));
    click(f, QStringLiteral("uo_test_pending"), QStringLiteral("U"));
    click(f, QStringLiteral("w_test_item"), QStringLiteral("W"));
    f->widget()->close();
    EXPECT_EQ(calls(), (QStringList{"asked", "asked", "asked", "asked"}));
    EXPECT_EQ(f->ido_activeuo, pending);
    EXPECT_TRUE(f->isOpen());
    EXPECT_TRUE(sqlca.isConnected());
    // The window item was refused as well: the frame is still the one class opened.
    EXPECT_EQ(sessiontest::openedClasses(), QStringList{QStringLiteral("w_main")});

    uo_test_pending::mayClose = true;
    // The same item again, now allowed: the old instance is destroyed and a new one takes its
    // place, which in turn lets the frame close.
    click(f, QStringLiteral("uo_test_pending"), QStringLiteral("U"));
    EXPECT_TRUE(pending.isNull());
    ASSERT_TRUE(f->ido_activeuo);
    f->widget()->close();
    EXPECT_TRUE(f->isClosed());
    EXPECT_FALSE(sqlca.isConnected());
}

// Quitting while a save's outcome is still to learn: learnt first when the
// server can tell, and the program quits without a word; while it cannot,
// the user is told that nobody will learn it after, and chooses. No keeps
// the program open; quitting later, once the server tells, asks nothing.
TEST_F(Frame, QuittingWhileASavesOutcomeIsNotKnownAsksFirst)
{
    rt::test::ScratchDatabase pg(rt::Transaction::Engine::PostgreSQL);
    // Needs a PostgreSQL server for the tests; without one the test is skipped with the reason and
    // does not fail.
    if (!pg.skipReason().isEmpty())
        GTEST_SKIP() << pg.skipReason().toStdString();
    const auto link = rt::test::linkToTestServer();
    ASSERT_TRUE(link);
    w_main *f = openFrame();
    // Done after openFrame, because it moves sqlca to the scratch database, while the frame's
    // set-up reads its tables from the installation's one.
    ASSERT_NO_FATAL_FAILURE(saveNotKnown(pg, *link, rt::test::PgProxy::AtCommit::AnswerSwallowed));

    rt::test::clearMessageBoxes();
    // Answers the coming question with the second button, No. The frame must stay open and the
    // outcome stay pending, so that a later attempt can still settle it.
    rt::test::answerMessageBox(2);
    f->widget()->close();
    ASSERT_EQ(sessiontest::boxTexts().size(), 1);
    EXPECT_TRUE(sessiontest::boxTexts()[0].contains(QStringLiteral("仍然不能确定"))) << sessiontest::boxTexts()[0].toStdString();
    EXPECT_TRUE(f->isOpen());
    EXPECT_TRUE(sqlca.outcomePending());

    // The server can be reached again. The same close now learns the outcome by itself, shows no
    // box and ends the program.
    link->refuse(false);
    rt::test::clearMessageBoxes();
    f->widget()->close();
    EXPECT_TRUE(sessiontest::boxTexts().isEmpty());
    EXPECT_TRUE(f->isClosed());
    EXPECT_FALSE(sqlca.outcomePending());
}

// Quitting learns the earlier save taken back (nothing of it stored): the
// user, told only that it was not known, hears that it must be made again,
// and the program quits.
TEST_F(Frame, QuittingSaysAnOutcomeLearntTakenBack)
{
    rt::test::ScratchDatabase pg(rt::Transaction::Engine::PostgreSQL);
    if (!pg.skipReason().isEmpty())
        GTEST_SKIP() << pg.skipReason().toStdString();
    const auto link = rt::test::linkToTestServer();
    ASSERT_TRUE(link);
    w_main *f = openFrame();
    ASSERT_NO_FATAL_FAILURE(saveNotKnown(pg, *link, rt::test::PgProxy::AtCommit::NeverArrives));
    // Reachable again before the first attempt to close, so the outcome is learnt on quitting
    // instead of being asked about.
    link->refuse(false);

    rt::test::clearMessageBoxes();
    rt::test::answerMessageBox(1);
    f->widget()->close();
    // All box texts are joined, because what matters is that the user was told, not in which box
    // or in how many.
    const QString told = sessiontest::boxTexts().join(u'/');
    EXPECT_TRUE(told.contains(QStringLiteral("没有写入数据库"))) << "quit without a word: " << told.toStdString();
    EXPECT_TRUE(f->isClosed());
}

// A row opens only a class of the program of the kind its type names.
TEST_F(Frame, ARowNamingNoClassOfItsKindOpensNothing)
{
    w_main *f = openFrame();
    // Three ways to miss: a window name with no class, a user object named as a window, and a
    // window named as a user object. None may open anything, and since no work object was open the
    // picture stays and the log stays empty.
    click(f, QStringLiteral("w_no_such_window"), QStringLiteral("W"));
    click(f, QStringLiteral("uo_test_list"), QStringLiteral("W"));
    click(f, QStringLiteral("w_test_item"), QStringLiteral("U"));
    EXPECT_FALSE(f->ido_activeuo);
    EXPECT_EQ(sessiontest::openedClasses(), QStringList{QStringLiteral("w_main")});
    EXPECT_TRUE(f->p_1->isVisible());
    EXPECT_TRUE(calls().isEmpty());
}

} // namespace
