// The navigation bar in a window of its own, as the main frame holds it:
// refusal codes and group numbers of of_additem, the group buttons with
// their Modify statements and band heights, the icons of the current group,
// group switching, clicks handing the item to ue_itemclicked, hover and
// press borders, the scroll arrows, icon size and colours kept in the
// registry stand-in (surviving a new bar), resizing and the popup menu.
#include "navigation/m_outlookbar_menu.h"
#include "navigation/outlookbar_test_support.h"
#include "navigation/uo_outlookbar.h"
#include "runtime/ui/font.h"

#include "runtime/core/registry.h"
#include "runtime/core/value.h"
#include "runtime/sys/registry_store.h"
#include "runtime/testing/dw_hooks.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/units.h"
#include "runtime/ui/window.h"
#include "session/session.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include <memory>

// Gtest finds a printer by the argument's own namespace, so this stands in the global namespace
// beside QString rather than in the anonymous one below. With it a failed comparison, also inside
// a QStringList, prints readable text.
[[maybe_unused]] static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using outlookbar::kBackColorKey;
using outlookbar::kIconsKey;
using outlookbar::kTextColorKey;

// The host: a window that makes its bar by class name, as the main frame does.
class w_nav_host : public rt::Window {
public:
    // The bar is created by its class name, so the tests also cover its registration: if
    // uo_outlookbar is not registered, no test here gets a bar. The cast gives the fixture typed
    // access to the created object.
    explicit w_nav_host(rt::Object *parent = nullptr) : rt::Window(parent)
    {
        resize(3000, 1600);
        dw_1 = dynamic_cast<uo_outlookbar *>(rt::createObject(QStringLiteral("uo_outlookbar"), this));
        dw_1->setInstanceName(QStringLiteral("dw_1"));
    }
    uo_outlookbar *dw_1 = nullptr;
};

// The icon id travels as a QVariant holding a qlonglong, because of_additem must be able to
// receive a null id. The null used in the refusal tests has the same type, so only its nullness
// differs.
QVariant id(long n) { return QVariant::fromValue<qlonglong>(n); }

// One recorded ue_itemclicked. The values stay QVariants so that a test can tell a null object
// name from an empty one; converting them to strings on arrival would lose that.
struct Clicked {
    long row = 0;
    QVariant iconid, objectname, objecttype, triggerorpost, parm, dwname;
};

// Each test gets a fresh fixture with its own settings directory and a bar already open in a host
// window. Tests that need another height or a second run of the program close the host and call
// makeBar again, while the directory and thus the kept settings stay.
class OutlookBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The settings file is set before the bar exists, so that whatever the bar reads or writes
        // goes to this test's own file.
        rt::test::setRegistryFile(dir.filePath(QStringLiteral("registry.ini")));
        // A fixed resolution keeps the conversion between units and pixels the same on every
        // machine; pointer positions and the number of rows that fit depend on it.
        rt::test::setLogicalDpi(96);
        makeBar();
    }
    // The host closes while the test hooks are still in place, and only then are the trace and the
    // system hooks put back for the next test.
    void TearDown() override
    {
        closeHost();
        rt::test::setDwTrace(false);
        rt::test::resetSysHooks();
        gs_inc = QStringLiteral("Morvel");
    }

    // The order matters: the bar gets its place before the window opens, and the recording handler
    // is attached after that. Items are added and painted only later by the tests, so no click is
    // missed. The default width of 462 is the base of the expected numbers below, for example a
    // button width of 462 - 27 = 435.
    void makeBar(int height = 1352)
    {
        host = new w_nav_host;
        bar = host->dw_1;
        bar->place(0, 0, 462, height);
        ASSERT_EQ(rt::open(host), 1);
        // This fixes the argument order of the event: row, icon id, object name, object type,
        // trigger or post, parm, DataWindow name. A change of that order in the bar has to be
        // followed here and in the hosts that handle the event.
        bar->on(QStringLiteral("ue_itemclicked"), [this](rt::Args &a) {
            Clicked c;
            c.row = long(a.value(0).toLongLong());
            c.iconid = a.value(1);
            c.objectname = a.value(2);
            c.objecttype = a.value(3);
            c.triggerorpost = a.value(4);
            c.parm = a.value(5);
            c.dwname = a.value(6);
            clicks.push_back(c);
        });
    }
    // May be called again after the host is gone: the pointers are cleared, so the call from
    // TearDown does no harm after a test has closed the host itself.
    void closeHost()
    {
        if (host)
            rt::closeWindow(host);
        host = nullptr;
        bar = nullptr;
        // No event loop runs between the steps of a test, so objects queued with deleteLater would
        // otherwise outlive the host. Delivering the deferred deletes here removes them before a
        // new bar is made on the same settings.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Adds through the form with eight arguments. The defaults give a valid window item, so a test
    // names only what it is about; the refusal code is returned but matters only where a test
    // looks at it.
    int add(const QString &group, const QString &text, long iconid, const QString &object = QStringLiteral("w_x"),
            const QString &type = QStringLiteral("W"), const QString &parm = QString(), const QString &dwname = QString())
    {
        return bar->of_additem(group, text, QStringLiteral("pic.png"), id(iconid), object, type, parm, dwname);
    }
    // Rows of the store as "group:id:text", in store order.
    QStringList store() const
    {
        QStringList l;
        // DataStore rows count from 1. A row that holds only a group has no caption and comes out
        // as "A:1:".
        for (long r = 1; r <= bar->ids_data->rowCount(); ++r)
            l << bar->ids_data->getItemString(r, QStringLiteral("groupname")) + QLatin1Char(':')
                     + bar->ids_data->getItemString(r, QStringLiteral("group_id")) + QLatin1Char(':')
                     + bar->ids_data->getItemString(r, QStringLiteral("icontext"));
        return l;
    }
    QStringList icons() const { return navtest::icons(bar); }
    QString prop(const QString &path) const { return bar->describe(path); }

    // Group buttons stand in the header or footer band and belong to no row, so the tests pass row
    // 0 for them; pictures, captions and arrows are addressed with the row they are drawn in.
    QPoint pixelsOf(const QString &object, long row) const { return navtest::pixelsOf(bar, object, row); }
    void hover(const QPoint &px) { navtest::hover(bar, px); }
    void hover(const QString &object, long row) { hover(pixelsOf(object, row)); }
    void press(const QPoint &px) { navtest::press(bar, px); }
    void press(const QString &object, long row) { press(pixelsOf(object, row)); }
    void release(const QPoint &px) { navtest::release(bar, px); }
    void release(const QString &object, long row) { release(pixelsOf(object, row)); }
    void click(const QString &object, long row) { navtest::click(bar, object, row); }
    void rightClick(const QPoint &px) { navtest::rightClick(bar, px); }
    // A point of the detail band below the last icon.
    QPoint emptySpace() const
    {
        // In the large layout a caption ends at 152 + 96 = 248 of a row's 256 units, so 8 pixels
        // further down is past the row's end. This needs painted icons with the last row on the
        // page; in the small layout, or with the rows scrolled, the point would have to be worked
        // out again.
        const QRect last = bar->objectPixelRect(QStringLiteral("icontext"), bar->rowCount());
        return QPoint(5, last.bottom() + 8);
    }

    // The type of the output argument selects the kind of value read: quint32 for the colours,
    // QString for the icon size. A result of 1 means the value was found.
    bool regGet(const char *key, quint32 &v) const { return rt::registryGet(QString::fromLatin1(key), QString(), v) == 1; }
    bool regGet(const char *key, QString &v) const { return rt::registryGet(QString::fromLatin1(key), QString(), v) == 1; }
    // Colours are kept as numbers and the icon size as a string, so both kinds are tried; a single
    // typed read could miss a value of the other kind and make a "nothing stored" check pass
    // wrongly.
    bool hasValue(const char *key) const
    {
        QVariant v;
        return rt::registryGet(QString::fromLatin1(key), QString(), rt::RegString, v) == 1
               || rt::registryGet(QString::fromLatin1(key), QString(), rt::RegULong, v) == 1;
    }

    // Lives as long as the fixture, not the bar. That is what lets closeHost followed by makeBar
    // stand for a restart of the program.
    QTemporaryDir dir;
    w_nav_host *host = nullptr;
    uo_outlookbar *bar = nullptr;
    // Collects across presses and also across bars made in the same test, so a test clears it
    // before the step it wants to examine.
    std::vector<Clicked> clicks;
};

// ---- items and groups -------------------------------------------------------------

TEST_F(OutlookBar, EveryFormRefusesTheFirstBlankValueAndStoresNothing)
{
    // Blanks count as missing, just like an empty or a null string; the cases spread the three
    // kinds over the arguments.
    const QString sp = QStringLiteral("   ");
    const QString nul;
    const QVariant nullId = rt::null<qlonglong>();
    // The number at the start of each name is the argument count of the form being called, since
    // of_additem is overloaded by that count.
    struct Case {
        const char *what;
        std::function<int()> call;
        // The code is minus the argument's place in the order group, text, picture, icon id,
        // object, type. Checks run in that order: with text, picture, id, object and type all
        // missing the result is -2. The form with six arguments has no object or type, and its
        // blank parm and DataWindow name are not refused.
        int want;
    } cases[] = {
        {"1: group spaces", [&] { return bar->of_additem(sp); }, -1},
        {"1: group null", [&] { return bar->of_additem(nul); }, -1},
        {"8: group empty", [&] { return bar->of_additem("", "t", "p", id(1), "o", "W", "", ""); }, -1},
        {"8: text spaces", [&] { return bar->of_additem("g", sp, "p", id(1), "o", "W", "", ""); }, -2},
        {"8: picture empty", [&] { return bar->of_additem("g", "t", "", id(1), "o", "W", "", ""); }, -3},
        {"8: icon id null", [&] { return bar->of_additem("g", "t", "p", nullId, "o", "W", "", ""); }, -4},
        {"8: object null", [&] { return bar->of_additem("g", "t", "p", id(1), nul, "W", "", ""); }, -5},
        {"8: type spaces", [&] { return bar->of_additem("g", "t", "p", id(1), "o", sp, "", ""); }, -6},
        {"8: type empty", [&] { return bar->of_additem("g", "t", "p", id(1), "o", "", "", ""); }, -6},
        {"8: type X", [&] { return bar->of_additem("g", "t", "p", id(1), "o", "X", "", ""); }, -6},
        {"8: type WU", [&] { return bar->of_additem("g", "t", "p", id(1), "o", "WU", "", ""); }, -6},
        {"8: first failing wins", [&] { return bar->of_additem("g", "", "", nullId, "", "", "", ""); }, -2},
        {"9: group spaces", [&] { return bar->of_additem(sp, "t", "p", id(1), "o", "U", "T", "", ""); }, -1},
        {"9: type X", [&] { return bar->of_additem("g", "t", "p", id(1), "o", "X", "T", "", ""); }, -6},
        {"6: group spaces", [&] { return bar->of_additem(sp, "t", "p", id(1), "", ""); }, -1},
        {"6: picture spaces", [&] { return bar->of_additem("g", "t", sp, id(1), "", ""); }, -3},
        {"6: icon id null", [&] { return bar->of_additem("g", "t", "p", nullId, "", ""); }, -4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.want);
        // The cases share one bar, so a row wrongly stored by one of them also fails the ones
        // after it. A refusal must leave no half-filled row behind, as it would take part in the
        // next painting.
        EXPECT_EQ(bar->ids_data->rowCount(), 0);
    }
}

// Runs each form once with acceptable values and then reads the store column by column, telling
// null from empty. Hosts rely on that difference when they get the values back in ue_itemclicked.
TEST_F(OutlookBar, AcceptedItemsKeepTheirValuesWithTheTypeUpperCased)
{
    // An icon id of 0 is a valid id; only null is refused. The lower-case "u" is accepted and
    // stored as "U".
    EXPECT_EQ(bar->of_additem("学生管理", "学生信息", "nav.png", id(0), "uo_varn_xsxx", "u", "p1", "dw_varn_xsxx"), 1);
    // Blanks around a caption are kept as given. They matter only for the check, which refuses a
    // caption made of nothing else.
    EXPECT_EQ(bar->of_additem("学生管理", " 项 ", "nav.png", id(2), "w_x", "w", "", ""), 1);
    EXPECT_EQ(bar->of_additem("学生管理", "九", "nav.png", id(3), "w_y", "W", "T", "parm9", "dw9"), 1);
    // The null string stands in the place of the trigger-or-post value. It is accepted and stored
    // as an empty string, so readers of that column need no null check.
    EXPECT_EQ(bar->of_additem("学生管理", "九空", "nav.png", id(4), "w_z", "U", QString(), "", ""), 1);
    // The form with six arguments describes an item that opens nothing: its last two values are
    // parm and DataWindow name, and the object name and type stay null.
    EXPECT_EQ(bar->of_additem("学生管理", "六", "nav.png", id(5), "parm6", "dw6"), 1);
    EXPECT_EQ(bar->of_additem("只有组"), 1);

    struct Want {
        const char *text, *object, *type, *trig, *parm, *dwname;
        long iconid;
    } want[] = {
        {"学生信息", "uo_varn_xsxx", "U", "", "p1", "dw_varn_xsxx", 0},
        {" 项 ", "w_x", "W", "", "", "", 2},
        {"九", "w_y", "W", "T", "parm9", "dw9", 3},
        {"九空", "w_z", "U", "", "", "", 4},
        {"六", nullptr, nullptr, "", "parm6", "dw6", 5},
    };
    rt::DataStore &ds = *bar->ids_data;
    // Reads the raw QVariant, because getItemString would hide whether a column is null.
    auto text = [&](long r, const char *c) { return ds.getItem(r, QString::fromLatin1(c)); };
    for (long r = 1; r <= 5; ++r) {
        const Want &w = want[r - 1];
        SCOPED_TRACE(w.text);
        EXPECT_EQ(text(r, "icontext").toString(), QString::fromUtf8(w.text));
        EXPECT_EQ(ds.getItemNumber(r, QStringLiteral("iconid")), w.iconid);
        for (auto [col, v] : {std::pair{"objectname", w.object}, std::pair{"objecttype", w.type}}) {
            // A null pointer in the table asks for a null column, while "" asks for an empty but
            // present value.
            if (v) {
                EXPECT_EQ(text(r, col).toString(), QString::fromUtf8(v)) << col;
            } else {
                EXPECT_TRUE(rt::isNull(text(r, col))) << col;
            }
        }
        // Holds for the forms without a trigger-or-post argument too: they store an empty string
        // there.
        EXPECT_FALSE(rt::isNull(text(r, "postortrigger")));
        EXPECT_EQ(text(r, "postortrigger").toString(), QString::fromUtf8(w.trig));
        EXPECT_EQ(text(r, "parm").toString(), QString::fromUtf8(w.parm));
        EXPECT_EQ(text(r, "dwname").toString(), QString::fromUtf8(w.dwname));
    }
    // The group-only row: a group without a picture.
    EXPECT_EQ(text(6, "groupname").toString(), QStringLiteral("只有组"));
    // The missing picture marks a row that only announces its group; such a row gives the group a
    // button but no icon.
    EXPECT_TRUE(rt::isNull(text(6, "bitmapname")));
    EXPECT_EQ(ds.getItemNumber(6, QStringLiteral("group_id")), 2);
}

// A group gets its number when its name first appears, and later items look that number up by
// name. With A, B, C and D numbered 1 to 4, the second B item gets 2 again although D came in
// between.
TEST_F(OutlookBar, GroupIdsFollowTheOrderGroupsFirstArrive)
{
    add("A", "a1", 1);
    add("B", "b1", 1);
    add("C", "c1", 1);
    add("D", "d1", 1);
    add("B", "b2", 2);
    // Because "b" differs from "B" it becomes a group of its own and takes the next number, 5.
    add("b", "b3", 3);   // letter case counts
    bar->of_additem(QStringLiteral("A"));
    EXPECT_EQ(store(), QStringList({"A:1:a1", "B:2:b1", "C:3:c1", "D:4:d1", "B:2:b2", "b:5:b3", "A:1:"}));

    // Resetting also restarts the numbering: Z gets 1, not 6.
    bar->of_reset();
    EXPECT_EQ(bar->ids_data->rowCount(), 0);
    add("Z", "z1", 1);
    EXPECT_EQ(store(), QStringList({"Z:1:z1"}));
}

// Group names are data that end up inside a search expression and a Modify statement, where quotes
// and tildes have a meaning of their own. The names must come through both unchanged.
TEST_F(OutlookBar, QuotesInGroupNamesNeitherBreakNorSteerTheSearch)
{
    const QString quote = QStringLiteral("O'Brien");
    const QString dquote = QStringLiteral("say \"hi\" ~ ok");
    // Placed unescaped into a search such as groupname = '...', this text would turn the condition
    // into one that holds for other named rows. The item would then join group 1 instead of
    // founding group 3.
    const QString steer = QStringLiteral("x' OR groupname <> '");
    add(quote, "q1", 1);
    add(dquote, "d1", 1);
    add(quote, "q2", 2);
    add(steer, "s1", 1);
    add(dquote, "d2", 2);
    EXPECT_EQ(store(), QStringList({quote + ":1:q1", dquote + ":2:d1", quote + ":1:q2", steer + ":3:s1", dquote + ":2:d2"}));

    // Each name becomes its button's text as it is; no error box comes up.
    ASSERT_EQ(bar->of_paint(), 1);
    EXPECT_EQ(prop("group_1.Text"), quote);
    EXPECT_EQ(prop("group_2.Text"), dquote);
    EXPECT_EQ(prop("group_3.Text"), steer);
    EXPECT_EQ(icons(), QStringList({"q1", "q2"}));
    // A malformed expression or statement would show up as an error box, even where the numbers
    // happen to be right.
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// The two names differ only in their 36th character. Stored, both are cut to 30 characters, which
// is 60 GBK bytes, and become equal. The group must therefore be found by the name as stored:
// searching with the uncut second name would find no row and open a second group with the same
// button text.
TEST_F(OutlookBar, LongValuesAreCutToTheStoreAndTheGroupFollowsTheStoredName)
{
    const QString longGroup = QString(35, QChar(0x7EC4));   // 35 CJK characters, 70 GBK bytes
    EXPECT_EQ(bar->of_additem(longGroup + "甲", "t1", "p", id(1), "o", "W", "", ""), 1);
    EXPECT_EQ(bar->of_additem(longGroup + "乙", "t2", "p", id(2), "o", "W", "", ""), 1);
    const QString stored = bar->ids_data->getItemString(1, QStringLiteral("groupname"));
    EXPECT_EQ(stored, QString(30, QChar(0x7EC4)));
    EXPECT_EQ(store(), QStringList({stored + ":1:t1", stored + ":1:t2"}));
}

// ---- painting ----------------------------------------------------------------------

TEST_F(OutlookBar, ButtonsAndBandsFollowTheCurrentGroup)
{
    struct Case {
        int groups, current;
        // Each button takes a step of 84 units. The header holds the buttons up to the current
        // group, so group 2 of 3 gives 2 * 84 = 168. The footer holds the rest with 4 units less:
        // 1 * 84 - 4 = 80, or 3 * 84 - 4 = 248 for group 1 of 4. Without later groups the footer
        // is 0.
        int header, footer;
        // In the header the buttons stand at 3, 87 and 171, that is 3 + 84 * (g - 1). In the
        // footer counting starts anew after the current group, from 5: 5, 89, 173.
        std::vector<std::pair<const char *, int>> buttons;   // band, y of group 1..N
    } cases[] = {
        {1, 1, 84, 0, {{"header", 3}}},
        {3, 2, 168, 80, {{"header", 3}, {"header", 87}, {"footer", 5}}},
        {4, 1, 84, 248, {{"header", 3}, {"footer", 5}, {"footer", 89}, {"footer", 173}}},
        {3, 3, 252, 0, {{"header", 3}, {"header", 87}, {"header", 171}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.groups << " groups, group " << c.current << " shown");
        // The same bar serves all cases. The second case leaves group 2 shown, yet the third
        // expects group 1 without a click, so a reset followed by a painting must return to the
        // first group.
        bar->of_reset();
        for (int g = 1; g <= c.groups; ++g)
            add(QStringLiteral("组%1").arg(g), QStringLiteral("项%1").arg(g), 1);
        ASSERT_EQ(bar->of_paint(), 1);
        if (c.current != 1) {
            click(QStringLiteral("group_%1").arg(c.current), 0);
        }
        EXPECT_EQ(prop("DataWindow.Header.Height"), QString::number(c.header));
        EXPECT_EQ(prop("DataWindow.Footer.Height"), QString::number(c.footer));
        for (int g = 1; g <= c.groups; ++g) {
            const QString b = QStringLiteral("group_%1").arg(g);
            EXPECT_EQ(prop(b + ".Band"), QString::fromLatin1(c.buttons[size_t(g - 1)].first)) << g;
            EXPECT_EQ(prop(b + ".Y"), QString::number(c.buttons[size_t(g - 1)].second)) << g;
            EXPECT_EQ(prop(b + ".Height"), QStringLiteral("70"));
            EXPECT_EQ(prop(b + ".X"), QStringLiteral("3"));
            EXPECT_EQ(prop(b + ".Width"), QStringLiteral("435"));
        }
        EXPECT_EQ(icons(), QStringList({QStringLiteral("项%1").arg(c.current)}));
    }
}

// Pins the exact text and order of the statements. Every button is destroyed before the first is
// created, also at a first painting when none exists yet; this way a repeated painting does not
// create a second object of the same name.
TEST_F(OutlookBar, PaintingDestroysAndCreatesEachButtonWithItsStatement)
{
    add("系统维护", "用户管理", 1);
    add("学生管理", "学生信息", 1);
    // Tracing starts after the items are added, so the list begins with what the painting does.
    rt::test::setDwTrace(true);
    ASSERT_EQ(bar->of_paint(), 1);
    const QStringList mods = rt::test::dwTraceTexts(QStringLiteral("modify"));
    const QStringList want = {
        "Destroy group_1",
        "Destroy group_2",
        "create text(band=header y=\"3\" alignment=\"2\" text=\"系统维护\"  border=\"6\" color=\"0\" x=\"3\" height=\"70\" "
        "width=\"435\"  font.face=\"MS Sans Serif\" font.height=\"-9\" name=group_1 font.weight=\"400\"  font.family=\"2\" "
        "font.pitch=\"2\" font.charset=\"0\" background.mode=\"2\"  background.color=\"79741120\")",
        "create text(band=footer y=\"5\" alignment=\"2\" text=\"学生管理\"  border=\"6\" color=\"0\" x=\"3\" height=\"70\" "
        "width=\"435\"  font.face=\"MS Sans Serif\" font.height=\"-9\" name=group_2 font.weight=\"400\"  font.family=\"2\" "
        "font.pitch=\"2\" font.charset=\"0\" background.mode=\"2\"  background.color=\"79741120\")",
    };
    // Other statements may follow the four that are compared. The size is asserted first, because
    // reading past the end of a shorter list would stop the whole test program instead of failing
    // this test.
    ASSERT_GE(mods.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i)
        EXPECT_EQ(mods.at(i), want.at(i));

    // A wider bar makes wider buttons at the next painting.
    bar->resize(600, 1352);
    ASSERT_EQ(bar->of_paint(), 1);
    // The width is taken from the bar at painting time: 600 - 27 = 573.
    EXPECT_EQ(prop("group_1.Width"), QStringLiteral("573"));
    EXPECT_EQ(prop("group_2.Width"), QStringLiteral("573"));
}

// The items of G2 arrive as 3, 1, 2 and mixed with other groups, so neither the order of arrival
// nor a contiguous block in the store can produce the expected result.
TEST_F(OutlookBar, TheCurrentGroupShowsItsIconsInIconOrder)
{
    add("G1", "a", 1);
    add("G2", "b3", 3);
    add("G3", "c", 1);
    add("G2", "b1", 1);
    bar->of_additem(QStringLiteral("G4"));
    add("G2", "b2", 2);
    ASSERT_EQ(bar->of_paint(), 1);
    EXPECT_EQ(icons(), QStringList({"a"}));

    click(QStringLiteral("group_2"), 0);
    EXPECT_EQ(icons(), QStringList({"b1", "b2", "b3"}));
    EXPECT_EQ(prop("group_2.Band"), QStringLiteral("header"));
    EXPECT_EQ(prop("group_3.Band"), QStringLiteral("footer"));

    // A group with only its group row shows no icon.
    click(QStringLiteral("group_4"), 0);
    EXPECT_EQ(icons(), QStringList());
    // With the last of four groups shown, all buttons are in the header: 4 * 84 = 336, and nothing
    // is left for the footer.
    EXPECT_EQ(prop("DataWindow.Header.Height"), QStringLiteral("336"));
    EXPECT_EQ(prop("DataWindow.Footer.Height"), QStringLiteral("0"));

    // Back to the first group: the later buttons go down again.
    click(QStringLiteral("group_1"), 0);
    EXPECT_EQ(icons(), QStringList({"a"}));
    EXPECT_EQ(prop("group_2.Band"), QStringLiteral("footer"));
}

// A press on the group already shown must end early. The trace is switched on after the painting,
// so any statement in it would come from the press.
TEST_F(OutlookBar, APressOnTheShownGroupsButtonRepaintsNothing)
{
    add("G1", "a", 1);
    add("G2", "b", 1);
    ASSERT_EQ(bar->of_paint(), 1);
    rt::test::setDwTrace(true);
    click(QStringLiteral("group_1"), 0);
    EXPECT_TRUE(rt::test::dwTraceTexts(QStringLiteral("modify")).isEmpty());
    EXPECT_EQ(icons(), QStringList({"a"}));
}

// The group number is part of the button's name, and all of its digits count: taking only the last
// character of "group_12" would show group 2.
TEST_F(OutlookBar, GroupNumbersOfTwoDigitsSelectTheirGroup)
{
    for (int g = 1; g <= 12; ++g)
        add(QStringLiteral("G%1").arg(g), QStringLiteral("i%1").arg(g), 1);
    // Twelve buttons take 12 * 84 = 1008 units of height, so a bar of 2400 keeps the last button
    // within reach of the click and leaves room for the icon.
    bar->resize(462, 2400);
    ASSERT_EQ(bar->of_paint(), 1);
    click(QStringLiteral("group_12"), 0);
    EXPECT_EQ(icons(), QStringList({"i12"}));
    EXPECT_EQ(prop("group_12.Band"), QStringLiteral("header"));
}

TEST_F(OutlookBar, ItemsAddedAfterAPaintingShowAtTheNextOne)
{
    add("G1", "a", 1);
    ASSERT_EQ(bar->of_paint(), 1);
    add("G1", "b", 2);
    add("G2", "c", 1);
    // Adding writes to the store only; the rows and buttons on show stay as they were until
    // of_paint is called. A host therefore adds its items first and paints once.
    EXPECT_EQ(icons(), QStringList({"a"}));
    // "!" is the answer of describe for an object that does not exist.
    EXPECT_EQ(prop("group_2.Band"), QStringLiteral("!"));
    ASSERT_EQ(bar->of_paint(), 1);
    EXPECT_EQ(icons(), QStringList({"a", "b"}));
    EXPECT_EQ(prop("group_2.Band"), QStringLiteral("footer"));
}

TEST_F(OutlookBar, PaintingWithoutItemsShowsNoIcons)
{
    // -1 tells the host that there was nothing to paint.
    EXPECT_EQ(bar->of_paint(), -1);
    EXPECT_EQ(bar->rowCount(), 0);

    add("G1", "a", 1);
    ASSERT_EQ(bar->of_paint(), 1);
    bar->of_reset();
    // The second round starts from a painted bar: after the reset and the refused painting neither
    // the old icons nor the old button may remain.
    EXPECT_EQ(bar->of_paint(), -1);
    EXPECT_EQ(bar->rowCount(), 0);
    EXPECT_EQ(prop("group_1.Band"), QStringLiteral("!"));
}

// A host that knows the bar only as a general object calls it by function name with a list of
// values. The number of values selects the form, and the refusal codes must be the same as in
// direct calls.
TEST_F(OutlookBar, HostCallsReachTheBarByName)
{
    rt::Args eight{"G", "t", "p.png", id(7), "w_about", "w", "x", ""};
    EXPECT_EQ(bar->call(QStringLiteral("of_additem"), eight).toInt(), 1);
    rt::Args refused{"G", "t", "p.png", rt::null<qlonglong>(), "w_about", "W", "", ""};
    EXPECT_EQ(bar->call(QStringLiteral("of_additem"), refused).toInt(), -4);
    // A null in place of a string has to arrive as a missing group name, giving -1, and must not
    // end the call in a conversion error.
    rt::Args nullName{QVariant(), "t", "p.png", id(1), "w_about", "W", "", ""};
    EXPECT_EQ(bar->call(QStringLiteral("of_additem"), nullName).toInt(), -1);
    EXPECT_EQ(bar->call(QStringLiteral("of_additem"), rt::Args{"H"}).toInt(), 1);
    EXPECT_EQ(bar->call(QStringLiteral("of_paint")).toInt(), 1);
    EXPECT_EQ(icons(), QStringList({"t"}));
    // Read from the bar itself, not from its store: painting carries the upper-cased type over
    // into the rows on show.
    EXPECT_EQ(bar->getItemString(1, QStringLiteral("objecttype")), QStringLiteral("W"));
    bar->call(QStringLiteral("of_reset"));
    EXPECT_EQ(bar->ids_data->rowCount(), 0);
}

// ---- the pointer -------------------------------------------------------------------

TEST_F(OutlookBar, APressOnAnIconHandsItsValuesToTheHost)
{
    bar->of_additem("学生管理", "学生信息", "nav.png", id(1), "uo_varn_xsxx", "U", "", "dw_varn_xsxx");
    bar->of_additem("学生管理", "更新菜单", "nav.png", id(4), "w_update_menu", "w", "T", "菜单", "");
    bar->of_additem("学生管理", "只显示", "nav.png", id(9), "", "");
    ASSERT_EQ(bar->of_paint(), 1);

    // Picture and caption of an icon act alike; a press on either hands over the same row.
    for (const char *object : {"f_bitmap", "icontext"}) {
        SCOPED_TRACE(object);
        clicks.clear();
        click(QString::fromLatin1(object), 2);
        // A click consists of more than one mouse event, but the host must hear of it once, or it
        // would open the item twice.
        ASSERT_EQ(clicks.size(), 1u);
        const Clicked &c = clicks.front();
        // The row is the position in the bar, here 2, and is not to be mistaken for the icon id,
        // here 4.
        EXPECT_EQ(c.row, 2);
        EXPECT_EQ(c.iconid.toLongLong(), 4);
        EXPECT_EQ(c.objectname.toString(), QStringLiteral("w_update_menu"));
        EXPECT_EQ(c.objecttype.toString(), QStringLiteral("W"));
        EXPECT_EQ(c.triggerorpost.toString(), QStringLiteral("T"));
        EXPECT_EQ(c.parm.toString(), QStringLiteral("菜单"));
        EXPECT_EQ(c.dwname.toString(), QString());
        EXPECT_EQ(bar->getRow(), 2);
    }

    clicks.clear();
    click(QStringLiteral("f_bitmap"), 1);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks.front().objectname.toString(), QStringLiteral("uo_varn_xsxx"));
    EXPECT_EQ(clicks.front().objecttype.toString(), QStringLiteral("U"));
    EXPECT_EQ(clicks.front().dwname.toString(), QStringLiteral("dw_varn_xsxx"));

    // An item that opens nothing passes its null object name and type on.
    clicks.clear();
    click(QStringLiteral("icontext"), 3);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks.front().iconid.toLongLong(), 9);
    // The nulls stored by the form with six arguments reach the host as nulls, so it can tell that
    // there is nothing to open.
    EXPECT_TRUE(rt::isNull(clicks.front().objectname));
    EXPECT_TRUE(rt::isNull(clicks.front().objecttype));

    // Presses on buttons and empty space hand nothing on.
    clicks.clear();
    click(QStringLiteral("group_1"), 0);
    press(emptySpace());
    EXPECT_TRUE(clicks.empty());
}

TEST_F(OutlookBar, HoverAndPressFrameThePictureOfTheCurrentRow)
{
    add("G", "a", 1);
    add("G", "b", 2);
    add("G", "c", 3);
    ASSERT_EQ(bar->of_paint(), 1);
    // The property holds a default value, a tab and an expression evaluated for each row. Border 6
    // is the raised and 5 the lowered 3D border of a DataWindow, and rows other than the current
    // one get 0. Hovering makes the row under the pointer current, which is what moves the frame.
    const QString hoverRaised = QStringLiteral("0\tIF (CurrentRow() = GetRow(), 6, 0)");
    const QString pressed = QStringLiteral("0\tIF (CurrentRow() = GetRow(), 5, 0)");

    hover(QStringLiteral("icontext"), 2);
    EXPECT_EQ(bar->getRow(), 2);
    EXPECT_EQ(prop("f_bitmap.Border"), hoverRaised);
    EXPECT_EQ(bar->is_pictureborder, QStringLiteral("6"));

    // Leaving the icons removes the frame through the property alone; the current row stays where
    // it was.
    hover(emptySpace());
    EXPECT_EQ(prop("f_bitmap.Border"), QStringLiteral("0"));
    EXPECT_EQ(bar->getRow(), 2);

    hover(QStringLiteral("f_bitmap"), 3);
    EXPECT_EQ(bar->getRow(), 3);
    EXPECT_EQ(prop("f_bitmap.Border"), hoverRaised);

    // Press and release on the icon: pressed, then raised again.
    press(QStringLiteral("f_bitmap"), 3);
    EXPECT_EQ(bar->is_pictureborder, QStringLiteral("5"));
    EXPECT_EQ(prop("f_bitmap.Border"), pressed);
    release(QStringLiteral("f_bitmap"), 3);
    EXPECT_EQ(bar->is_pictureborder, QStringLiteral("6"));
    EXPECT_EQ(prop("f_bitmap.Border"), hoverRaised);

    // Released away from the icons: the pressed state stays until the row changes.
    press(QStringLiteral("icontext"), 3);
    release(emptySpace());
    // is_pictureborder remembers the style for the next hover. A release elsewhere does not reset
    // it, so returning to row 3 shows the lowered frame again, and only the change to row 1 brings
    // back "6".
    EXPECT_EQ(bar->is_pictureborder, QStringLiteral("5"));
    hover(QStringLiteral("icontext"), 3);
    EXPECT_EQ(prop("f_bitmap.Border"), pressed);
    hover(QStringLiteral("icontext"), 1);
    EXPECT_EQ(bar->is_pictureborder, QStringLiteral("6"));
    EXPECT_EQ(prop("f_bitmap.Border"), hoverRaised);
}

TEST_F(OutlookBar, APressOnAnotherRowEndsRaisedAfterTheRowChange)
{
    add("G", "a", 1);
    add("G", "b", 2);
    ASSERT_EQ(bar->of_paint(), 1);
    ASSERT_EQ(bar->getRow(), 1);
    // No hover comes first on purpose: it would already make row 2 current, and the press would
    // then change no row.
    press(QStringLiteral("f_bitmap"), 2);
    EXPECT_EQ(bar->getRow(), 2);
    // The press makes another row current, and the row change sets the remembered style back to
    // "6". The property itself still holds the lowered frame after the release; the next hover
    // writes the raised one.
    EXPECT_EQ(bar->is_pictureborder, QStringLiteral("6"));
    release(QStringLiteral("f_bitmap"), 2);
    EXPECT_EQ(prop("f_bitmap.Border"), QStringLiteral("0\tIF (CurrentRow() = GetRow(), 5, 0)"));
    hover(QStringLiteral("f_bitmap"), 2);
    EXPECT_EQ(prop("f_bitmap.Border"), QStringLiteral("0\tIF (CurrentRow() = GetRow(), 6, 0)"));
}

TEST_F(OutlookBar, TheArrowsMoveTheIconsByOneRow)
{
    // A lower bar is needed for scrolling. Of its 900 units the header takes 84 and the footer 84
    // - 4 = 80, which leaves 736 for rows of 256, fewer than the six icons need.
    closeHost();
    makeBar(900);   // room for the button and about three icons
    for (int i = 1; i <= 6; ++i)
        add("G", QStringLiteral("i%1").arg(i), i);
    add("H", "h", 1);
    ASSERT_EQ(bar->of_paint(), 1);
    // The number of rows on the page is asked from the bar, as it depends on how a partly visible
    // row counts. The limits below only make sure that there is something to scroll.
    const long shown = bar->lastRowOnPage();
    ASSERT_GE(shown, 2);
    ASSERT_LT(shown, 6);
    EXPECT_EQ(bar->firstRowOnPage(), 1);
    // Evaluates, for the last visible row, the condition for a down arrow: the row is the last on
    // the page but not the last of all.
    EXPECT_EQ(prop(QStringLiteral("Evaluate('IF (GetRow() <> RowCount() AND GetRow() = Last(GetRow() FOR Page), 1, 0)', %1)").arg(shown)),
              QStringLiteral("1"));
    EXPECT_TRUE(bar->objectPixelRect(QStringLiteral("st_up"), 1).isEmpty());

    // The arrows belong to the rows: the down arrow is pressed in the last row of the page, the up
    // arrow in the first. That is why the up arrow is looked for in row 2 after one step down.
    click(QStringLiteral("st_down"), shown);
    EXPECT_EQ(bar->firstRowOnPage(), 2);
    EXPECT_EQ(bar->lastRowOnPage(), shown + 1);
    // After the release the arrow must be raised again and not keep a pressed border.
    EXPECT_EQ(prop("st_down.Border"), QStringLiteral("6"));

    click(QStringLiteral("st_up"), 2);
    EXPECT_EQ(bar->firstRowOnPage(), 1);
    EXPECT_EQ(prop("st_up.Border"), QStringLiteral("6"));
    EXPECT_TRUE(bar->objectPixelRect(QStringLiteral("st_up"), 1).isEmpty());

    // Down to the end: the down arrow is gone once the last row shows.
    while (bar->lastRowOnPage() < 6)
        click(QStringLiteral("st_down"), bar->lastRowOnPage());
    // With row 6 at the bottom the first row is 6 - shown + 1; for three visible rows that is 4.
    EXPECT_EQ(bar->firstRowOnPage(), 7 - shown);
    EXPECT_TRUE(bar->objectPixelRect(QStringLiteral("st_down"), 6).isEmpty());
}

// ---- icon size, colours and resizing -----------------------------------------------------

TEST_F(OutlookBar, TheLayoutsSetTheirSizesAndWriteTheirChoiceOnlyOnAChange)
{
    add("G", "a", 1);
    ASSERT_EQ(bar->of_paint(), 1);
    // At a width of 462 the large layout centres the picture at (462 - 146) / 2 = 158 and leaves
    // 20 units on both sides of the caption: 462 - 2 * 20 = 422. Alignment 2 is centred, 0 is
    // left.
    struct Layout {
        const char *bitmapW, *bitmapH, *bitmapX, *textH, *textX, *textY, *textW, *align, *detail, *stored;
    };
    // The caption takes the bar's width (462) beside or under the picture.
    const Layout large{"146", "128", "158", "96", "20", "152", "422", "2", "256", "max"};
    // Here the caption begins to the right of the picture at 115 and ends 20 units before the
    // bar's edge: 462 - 115 - 20 = 327.
    const Layout small{"73", "64", "25", "57", "115", "4", "327", "0", "100", "min"};
    auto expectLayout = [&](const Layout &l) {
        EXPECT_EQ(prop("f_bitmap.Width"), QString::fromLatin1(l.bitmapW));
        EXPECT_EQ(prop("f_bitmap.Height"), QString::fromLatin1(l.bitmapH));
        EXPECT_EQ(prop("f_bitmap.X"), QString::fromLatin1(l.bitmapX));
        EXPECT_EQ(prop("f_bitmap.Y"), QStringLiteral("4"));
        EXPECT_EQ(prop("icontext.Height"), QString::fromLatin1(l.textH));
        EXPECT_EQ(prop("icontext.X"), QString::fromLatin1(l.textX));
        EXPECT_EQ(prop("icontext.Y"), QString::fromLatin1(l.textY));
        EXPECT_EQ(prop("icontext.Width"), QString::fromLatin1(l.textW));
        EXPECT_EQ(prop("icontext.Alignment"), QString::fromLatin1(l.align));
        EXPECT_EQ(prop("DataWindow.Detail.Height"), QString::fromLatin1(l.detail));
    };

    // The bar starts large and writes nothing for it.
    bar->of_largeicons();
    // Asking for the layout already in use is no change, so a user who never chose a size gets no
    // stored value.
    EXPECT_FALSE(hasValue(kIconsKey));
    bar->of_smallicons();
    expectLayout(small);
    QString stored;
    ASSERT_TRUE(regGet(kIconsKey, stored));
    EXPECT_EQ(stored, QStringLiteral("min"));

    // In the small layout a second call changes nothing and writes nothing.
    rt::registryDelete(QString::fromLatin1(kIconsKey), QString());
    // With the key deleted, a needless write would be visible as its return.
    bar->of_smallicons();
    EXPECT_FALSE(hasValue(kIconsKey));

    bar->of_largeicons();
    // Going back must restore every size and position, as each layout changes the same properties.
    expectLayout(large);
    ASSERT_TRUE(regGet(kIconsKey, stored));
    EXPECT_EQ(stored, QStringLiteral("max"));
}

TEST_F(OutlookBar, ALongCaptionFitsOnOneLineInBothLayouts)
{
    add("G", "分班结果分析", 1);
    ASSERT_EQ(bar->of_paint(), 1);
    // The needed width is measured in pixels with the caption's font, while the property is in
    // units, so the width is converted before comparing. The font sizes of the machine decide the
    // result, hence no fixed number.
    const int needed = QFontMetrics(rt::mapFont(QStringLiteral("宋体"), -9)).horizontalAdvance(QStringLiteral("分班结果分析"));
    for (bool small : {true, false}) {
        SCOPED_TRACE(small);
        small ? bar->of_smallicons() : bar->of_largeicons();
        const int x = prop("icontext.X").toInt(), w = prop("icontext.Width").toInt();
        EXPECT_GE(rt::unitsToPixelsX(w), needed);
        EXPECT_GE(x, 0);
        EXPECT_LE(x + w, bar->width());
    }
}

TEST_F(OutlookBar, SetColorTellsBackgroundFromCaption)
{
    // "back" in any letter case means the background; any other word, and also a null string,
    // means the caption. Each case compares with the colours left by the one before, so a call
    // that touched the other property would be noticed.
    struct Case {
        QString arg;
        long colour;
        bool back;
    } cases[] = {
        {QStringLiteral("BACK"), 255, true},
        {QStringLiteral("back"), 65535, true},
        {QStringLiteral("text"), 12632256, false},
        {QStringLiteral("caption"), 16711680, false},
        {QString(), 8421504, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg.toStdString());
        const QString back = prop("DataWindow.Color"), text = prop("icontext.Color");
        bar->of_setcolor(c.arg, c.colour);
        EXPECT_EQ(prop("DataWindow.Color"), c.back ? QString::number(c.colour) : back);
        EXPECT_EQ(prop("icontext.Color"), c.back ? text : QString::number(c.colour));
    }
}

// The stored look is applied when a row first becomes current, which happens at the first
// painting, and only once for each bar. Each case therefore stores its values first and then makes
// a new bar.
TEST_F(OutlookBar, TheFirstCurrentRowAppliesTheStoredLook)
{
    struct Case {
        const char *what;
        // An absent value means that the key does not exist, which is a different case from a
        // stored empty string.
        std::optional<quint32> back, text;
        std::optional<QString> icons;
        QString wantBack, wantText, wantBitmapWidth;
        // "Min" and "  min " are recognised in spite of letter case and blanks, and the switch to
        // small icons then rewrites them as "min". Other texts leave the bar large, so no switch
        // takes place and they stay as stored.
        std::optional<QString> iconsAfter;   // switching to small icons writes "min"
    } cases[] = {
        {"nothing stored", {}, {}, {}, "10841658", "16777215", "146", {}},
        {"both colours, min", 255u, 65280u, QStringLiteral("min"), "255", "65280", "73", QStringLiteral("min")},
        {"background only, Min", 16711680u, {}, QStringLiteral("Min"), "16711680", "16777215", "73", QStringLiteral("min")},
        {"caption only, blanks around min", {}, 0u, QStringLiteral("  min "), "10841658", "0", "73", QStringLiteral("min")},
        {"max", {}, {}, QStringLiteral("max"), "10841658", "16777215", "146", QStringLiteral("max")},
        {"empty", {}, {}, QStringLiteral(""), "10841658", "16777215", "146", QStringLiteral("")},
        {"small", {}, {}, QStringLiteral("small"), "10841658", "16777215", "146", QStringLiteral("small")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The settings file outlives the single case, so the values of the previous one have to go
        // first.
        for (const char *k : {kBackColorKey, kTextColorKey, kIconsKey})
            rt::registryDelete(QString::fromLatin1(k), QString());
        if (c.back)
            rt::registrySet(QString::fromLatin1(kBackColorKey), QString(), rt::RegULong, *c.back);
        if (c.text)
            rt::registrySet(QString::fromLatin1(kTextColorKey), QString(), rt::RegULong, *c.text);
        if (c.icons)
            rt::registrySet(QString::fromLatin1(kIconsKey), QString(), rt::RegString, *c.icons);
        closeHost();
        makeBar();
        add("G", "a", 1);
        add("G", "b", 2);
        ASSERT_EQ(bar->of_paint(), 1);
        EXPECT_EQ(prop("DataWindow.Color"), c.wantBack);
        EXPECT_EQ(prop("icontext.Color"), c.wantText);
        EXPECT_EQ(prop("f_bitmap.Width"), c.wantBitmapWidth);
        // Moving over the icons writes nothing more.
        hover(QStringLiteral("f_bitmap"), 2);
        // Both moves change the current row. Applying the look again on each of them would bring
        // back the stored colours and size over later choices.
        hover(QStringLiteral("f_bitmap"), 1);
        QString stored;
        EXPECT_EQ(regGet(kIconsKey, stored), c.iconsAfter.has_value());
        if (c.iconsAfter) {
            EXPECT_EQ(stored, *c.iconsAfter);
        }
        EXPECT_EQ(hasValue(kBackColorKey), c.back.has_value());
    }
}

TEST_F(OutlookBar, ResizingFollowsTheWidth)
{
    // A resize moves the picture, the caption, the arrows and the buttons without a new painting.
    // The expected numbers follow from the width alone, except for the fixed positions of the
    // small layout.
    struct Case {
        const char *what;
        bool small;
        int items;
        int width;
        // At a width of 600 the large picture stands at (600 - 146) / 2 = 227, the arrows at 600 -
        // 100 = 500 and the button is 600 - 27 = 573 wide. A bar of 100 gives -23, as positions
        // are not held at zero, and 481 gives 167.5, rounded to 168. With a single item the button
        // keeps the 435 of the painting.
        const char *bitmapX, *textX, *arrowX, *buttonW;
    } cases[] = {
        {"large, two items", false, 2, 600, "227", "20", "500", "573"},
        {"small, two items", true, 2, 600, "25", "115", "500", "573"},
        {"large, one item", false, 1, 600, "227", "20", "500", "435"},
        {"narrower than the picture", false, 2, 100, "-23", "-97", "0", "73"},
        {"picture centred on a half unit", false, 2, 481, "168", "20", "381", "454"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case with small icons stores "min", which the bar of the next case would otherwise
        // apply at its first painting.
        rt::registryDelete(QString::fromLatin1(kIconsKey), QString());
        closeHost();
        makeBar();
        add("G", "a", 1);
        if (c.items > 1)
            add("H", "b", 1);
        ASSERT_EQ(bar->of_paint(), 1);
        if (c.small)
            bar->of_smallicons();
        bar->resize(c.width, 1352);
        EXPECT_EQ(prop("f_bitmap.X"), QString::fromLatin1(c.bitmapX));
        EXPECT_EQ(prop("icontext.X"), QString::fromLatin1(c.textX));
        EXPECT_EQ(prop("st_up.X"), QString::fromLatin1(c.arrowX));
        EXPECT_EQ(prop("st_down.X"), QString::fromLatin1(c.arrowX));
        EXPECT_EQ(prop("group_1.Width"), QString::fromLatin1(c.buttonW));
    }
}

TEST_F(OutlookBar, TheLookSurvivesARestartThroughTheSettingsFile)
{
    add("G", "a", 1);
    ASSERT_EQ(bar->of_paint(), 1);
    // The answers are laid ready before the right click, because menu and colour dialog open and
    // close within that one event. The first value says whether the user confirmed, the second is
    // the chosen colour.
    rt::test::answerColorChooser({true, 255});
    rt::test::choosePopupItem(QStringLiteral("m_background"));
    rightClick(pixelsOf(QStringLiteral("f_bitmap"), 1));
    rt::test::answerColorChooser({true, 65535});
    rt::test::choosePopupItem(QStringLiteral("m_fontcolor"));
    rightClick(pixelsOf(QStringLiteral("icontext"), 1));
    rt::test::choosePopupItem(QStringLiteral("m_smallicons"));
    rightClick(emptySpace());
    EXPECT_EQ(prop("DataWindow.Color"), QStringLiteral("255"));
    EXPECT_EQ(prop("icontext.Color"), QStringLiteral("65535"));
    EXPECT_EQ(prop("f_bitmap.Width"), QStringLiteral("73"));

    // Next run: a new bar on the same settings file.
    closeHost();
    makeBar();
    // A new bar starts with the default colours; the kept ones come with the first row, so they
    // are not yet visible here.
    EXPECT_EQ(prop("DataWindow.Color"), QStringLiteral("10841658"));
    // Only the look is kept between runs. The items have to be added again by the host.
    add("G", "a", 1);
    ASSERT_EQ(bar->of_paint(), 1);
    EXPECT_EQ(prop("DataWindow.Color"), QStringLiteral("255"));
    EXPECT_EQ(prop("icontext.Color"), QStringLiteral("65535"));
    EXPECT_EQ(prop("f_bitmap.Width"), QStringLiteral("73"));
    EXPECT_EQ(prop("DataWindow.Detail.Height"), QStringLiteral("100"));
}

// ---- the popup menu ------------------------------------------------------------------------

TEST_F(OutlookBar, EveryRightClickPopsUpTheSameMenuAtThePointer)
{
    add("G", "a", 1);
    add("H", "b", 1);
    ASSERT_EQ(bar->of_paint(), 1);
    const QStringList entries = {"大图标(&L)", "小图标(&S)", "-", "背景颜色(&C)", "文字颜色(&F)", "默认颜色(&D)"};
    const QPoint points[] = {pixelsOf(QStringLiteral("f_bitmap"), 1), pixelsOf(QStringLiteral("icontext"), 1),
                             pixelsOf(QStringLiteral("group_2"), 0), emptySpace()};
    for (const QPoint &p : points) {
        rt::test::choosePopupItem(QString());
        rightClick(p);
    }
    ASSERT_EQ(rt::test::popMenus().size(), 4u);
    for (const rt::test::PopMenuRecord &r : rt::test::popMenus()) {
        EXPECT_EQ(r.menu, QStringLiteral("m_outlook"));
        EXPECT_EQ(r.entries, entries);
    }
    // At the pointer, in the window's units (the bar stands at the window's origin).
    EXPECT_NEAR(rt::test::popMenus().front().x, rt::pixelsToUnitsX(points[0].x()), 5);
    // The pointer's place passes through whole pixels, and a pixel is several units, so a few
    // units of difference are allowed.
    EXPECT_NEAR(rt::test::popMenus().front().y, rt::pixelsToUnitsY(points[0].y()), 5);
}

TEST_F(OutlookBar, AnInstanceMayGiveTheIconsRightClickItsOwnScript)
{
    add("G", "a", 7);
    ASSERT_EQ(bar->of_paint(), 1);
    QVariant got;
    // The overriding script replaces the standard one, which is why no menu appears. Its fifth
    // value is the icon id; 7 is used because it cannot be confused with row 1.
    bar->override(QStringLiteral("ue_rbuttondown_icon"), rt::makeScript([&](rt::Args &a) { got = a.value(4); }));
    rightClick(pixelsOf(QStringLiteral("f_bitmap"), 1));
    EXPECT_EQ(got.toLongLong(), 7);
    EXPECT_TRUE(rt::test::popMenus().empty());
}

TEST_F(OutlookBar, MenuColoursApplyAndAreKeptOrLeftAloneOnCancel)
{
    add("G", "a", 1);
    ASSERT_EQ(bar->of_paint(), 1);
    // The order counts: the first two cases leave stored colours behind, so the two cancelled ones
    // show that an earlier choice survives.
    struct Case {
        const char *item;
        bool ok;
        long chosen;
        const char *property, *key;
    } cases[] = {
        {"m_background", true, 16711680, "DataWindow.Color", kBackColorKey},
        {"m_fontcolor", true, 255, "icontext.Color", kTextColorKey},
        {"m_background", false, 0, "DataWindow.Color", kBackColorKey},
        {"m_fontcolor", false, 0, "icontext.Color", kTextColorKey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << (c.ok ? " ok" : " cancel"));
        const QString before = prop(QString::fromLatin1(c.property));
        quint32 storedBefore = 0;
        const bool hadValue = regGet(c.key, storedBefore);
        rt::test::answerColorChooser({c.ok, c.chosen});
        rt::test::choosePopupItem(QString::fromLatin1(c.item));
        rightClick(pixelsOf(QStringLiteral("f_bitmap"), 1));
        // The chooser opened with the bar's current colour.
        ASSERT_FALSE(rt::test::choosers().empty());
        // The dialog must start from the colour in use, not from a fixed default or from the last
        // chosen colour of the other property.
        EXPECT_EQ(rt::test::choosers().back().initial, before);
        quint32 stored = 0;
        if (c.ok) {
            EXPECT_EQ(prop(QString::fromLatin1(c.property)), QString::number(c.chosen));
            ASSERT_TRUE(regGet(c.key, stored));
            EXPECT_EQ(long(stored), c.chosen);
        } else {
            EXPECT_EQ(prop(QString::fromLatin1(c.property)), before);
            EXPECT_EQ(regGet(c.key, stored), hadValue);
            // The 0 handed over with a cancelled dialog must not be taken for a choice. Neither
            // the property nor the stored value may change to it.
            EXPECT_EQ(stored, storedBefore);
        }
    }
}

TEST_F(OutlookBar, DefaultColoursPaintSteelBlueAndWhiteAndForgetTheKeptOnes)
{
    add("G", "a", 1);
    ASSERT_EQ(bar->of_paint(), 1);
    // The second round starts without stored colours: deleting what is not there must not keep the
    // defaults from being applied.
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "with kept colours" : "without");
        if (stored) {
            rt::registrySet(QString::fromLatin1(kBackColorKey), QString(), rt::RegULong, 255u);
            rt::registrySet(QString::fromLatin1(kTextColorKey), QString(), rt::RegULong, 0u);
            // Both the stored values and the colours on show are set, so the menu entry has to
            // undo the two separately.
            bar->of_setcolor(QStringLiteral("back"), 255);
            bar->of_setcolor(QStringLiteral("text"), 0);
        }
        // The icon size is no colour; restoring the default colours must leave this key alone.
        rt::registrySet(QString::fromLatin1(kIconsKey), QString(), rt::RegString, QStringLiteral("max"));
        rt::test::choosePopupItem(QStringLiteral("m_default"));
        rightClick(emptySpace());
        EXPECT_EQ(prop("DataWindow.Color"), QStringLiteral("10841658"));
        EXPECT_EQ(prop("icontext.Color"), QStringLiteral("16777215"));
        EXPECT_FALSE(hasValue(kBackColorKey));
        EXPECT_FALSE(hasValue(kTextColorKey));
        EXPECT_TRUE(hasValue(kIconsKey));
        EXPECT_TRUE(rt::test::choosers().empty());
    }
}

// A menu that was not given a bar must ignore its entries completely, including those that work on
// the settings and not only on the bar.
TEST_F(OutlookBar, TheMenuWithoutABarDoesNothing)
{
    m_outlookbar_menu menu;
    // Put there so that the entry for the default colours would have something to delete if it ran
    // without a bar.
    rt::registrySet(QString::fromLatin1(kBackColorKey), QString(), rt::RegULong, 255u);
    for (rt::MenuItem *item : {menu.m_largeicons, menu.m_smallicons, menu.m_background, menu.m_fontcolor, menu.m_default})
        EXPECT_TRUE(rt::test::chooseMenuItem(item));
    EXPECT_TRUE(rt::test::choosers().empty());
    EXPECT_TRUE(hasValue(kBackColorKey));
    EXPECT_FALSE(hasValue(kIconsKey));
}

} // namespace
