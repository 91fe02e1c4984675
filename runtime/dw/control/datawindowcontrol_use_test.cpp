// The DataWindow control: formats, edit styles, borders and pictures,
// check boxes, mouse and key events, column resizing, and what happens to
// typed text when the control or its window goes away.
#include "runtime/dw/control/datawindowcontrol_test_support.h"

#include <QTest>

using namespace dwctest;

// ---- more of what is painted and how a person uses it -------------------------------------

namespace {

// A freeform sheet: a grey DataWindow with bordered texts, a picture, a
// check box column, a formatted date, a password and an edit mask.
const char *const kSheet = R"DW(release 8;
datawindow(units=0 color=12632256 processing=0 )
header(height=0 )
detail(height=600 color="536870912" )
table(column=(type=char(1) name=checked dbname="t.checked" initial="F" )
 column=(type=date name=born dbname="t.born" )
 column=(type=char(20) name=password dbname="t.password" )
 column=(type=char(10) name=birthday dbname="t.birthday" )
 column=(type=decimal(2) name=score dbname="t.score" ) )
text(band=detail text="box" border="2" color="0" x="100" y="20" height="64" width="400" name=t_box font.face="宋体" font.height="-9" background.mode="1" )
text(band=detail text="raised" border="6" color="0" x="600" y="20" height="64" width="400" name=t_raised font.face="宋体" font.height="-9" background.mode="1" )
text(band=detail text="lowered" border="5" color="0" x="1100" y="20" height="64" width="400" name=t_lowered pointer="HyperLink!" font.face="宋体" font.height="-9" background.mode="1" )
bitmap(band=detail filename="h6_red.png" x="100" y="120" height="64" width="128" name=p_1 border="0" )
column(band=detail id=1 tabsequence=10 x="100" y="220" height="64" width="400" name=checked checkbox.on="T" checkbox.off="F" checkbox.text="选中" font.face="宋体" font.height="-9" background.mode="1" )
column(band=detail id=2 tabsequence=20 x="600" y="220" height="64" width="600" format="yyyy年mm月dd日" name=born font.face="宋体" font.height="-9" background.mode="1" )
column(band=detail id=3 tabsequence=30 x="100" y="320" height="64" width="400" name=password edit.password=yes font.face="宋体" font.height="-9" background.mode="1" )
column(band=detail id=4 tabsequence=40 x="600" y="320" height="64" width="400" name=birthday editmask.mask="####/##/##" font.face="宋体" font.height="-9" background.mode="1" )
column(band=detail id=5 tabsequence=50 x="100" y="420" height="64" width="400" format="######.00" name=score font.face="宋体" font.height="-9" background.mode="1" )
)DW";

} // namespace

// Asks the painter for the text it would draw in a cell, so formats and edit styles are checked
// without rendering pixels. One row is filled and a second keeps its defaults, because an item
// without a value must come out as empty text, not as zeros, asterisks or a bare date pattern.
TEST(DataWindowView, DisplayValuesFollowFormatsAndEditStyles)
{
    Grid g(kSheet, 3200, 1200);
    const long r = g.dw.insertRow(0);
    g.dw.setItem(r, "born", QDate(2008, 9, 1));
    g.dw.setItem(r, "password", QStringLiteral("abc1"));
    g.dw.setItem(r, "birthday", QStringLiteral("20080901"));
    g.dw.setItem(r, "score", 80);
    const long empty = g.dw.insertRow(0);
    auto &painter = g.dw.renderer().painter();
    const auto &lay = g.dw.renderer().layout();
    auto shown = [&](const char *name, long row) {
        return painter.displayText(lay.object(lay.objectIndex(QString::fromLatin1(name))), int(row));
    };
    // One rule for each raw item: abc1 has four characters and shows four asterisks, 20080901 is
    // spread over ####/##/## as 2008/09/01, and 80 under ######.00 gains its two decimals as
    // 80.00.
    struct Case {
        const char *column;
        long row;
        const char *text;
    } cases[] = {
        {"born", r, "2008年09月01日"},
        {"password", r, "****"},
        {"birthday", r, "2008/09/01"},
        {"score", r, "80.00"},
        {"born", empty, ""},
        {"score", empty, ""},
        {"password", empty, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(c.column, c.row), QString::fromUtf8(c.text)) << c.column << " " << c.row;
}

// Reads single pixels of a rendered view, so it covers the path from the definition through the
// layout to the drawing.
TEST(DataWindowView, BordersPicturesAndPointers)
{
    QTemporaryDir dir;
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath(QStringLiteral("h6_red.png"))));
    // Set before the render, because the sheet names its picture without a path. The setting is
    // shared by the whole process, so it is emptied again after the picture check; the directory
    // goes away with this test.
    rt::setImageDirectory(dir.path());
    Grid g(kSheet, 3200, 1200);
    g.dw.insertRow(0);
    const QImage img = g.dw.renderView();
    const QColor grey(192, 192, 192), white(255, 255, 255), dark(128, 128, 128), black(0, 0, 0);
    // The border lies one pixel outside the object.
    struct Case {
        const char *name;
        // The first colour is for the top and left edges, the second for the bottom and right: a
        // raised border is light above and dark below, a lowered one the reverse.
        QColor topLeft, bottomRight;
    } cases[] = {{"t_box", black, black}, {"t_raised", white, dark}, {"t_lowered", dark, white}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect r = g.rect(c.name, 1);
        ASSERT_FALSE(r.isEmpty());
        // QRect counts its last pixel as inside, so top() - 1 and bottom() + 1 are the first
        // pixels beyond the object. Sampling at the middle of each side keeps clear of the
        // corners, where two colours meet.
        EXPECT_EQ(QColor(img.pixel(r.center().x(), r.top() - 1)), c.topLeft);
        EXPECT_EQ(QColor(img.pixel(r.left() - 1, r.center().y())), c.topLeft);
        EXPECT_EQ(QColor(img.pixel(r.center().x(), r.bottom() + 1)), c.bottomRight);
        EXPECT_EQ(QColor(img.pixel(r.right() + 1, r.center().y())), c.bottomRight);
        EXPECT_EQ(QColor(img.pixel(r.center().x(), r.top() - 3)), grey) << "the DataWindow's colour around";
    }
    const QRect pic = g.rect("p_1", 1);
    // The 8 by 8 file must fill the whole object in pure red; an unscaled picture would leave the
    // count short of the area.
    EXPECT_EQ(pixelsOf(img, pic, qRgb(255, 0, 0)), pic.width() * pic.height()) << "the picture stretched to its object";
    rt::setImageDirectory(QString());

    // Over an object with a pointer, the pointer shows.
    rt::test::mouseMove(g.dw.control(), g.unitsAt("t_lowered", 1));
    EXPECT_EQ(g.dw.widget()->cursor().shape(), Qt::PointingHandCursor);
    rt::test::mouseMove(g.dw.control(), g.unitsAt("t_box", 1));
    EXPECT_EQ(g.dw.widget()->cursor().shape(), Qt::ArrowCursor);
}

// A check box changes its item at once, by mouse or by the space bar, without an editor in
// between. Each change still passes through itemchanged with the new value, so a script can refuse
// it.
TEST(DataWindowView, ACheckBoxColumnTogglesBetweenItsValues)
{
    Grid g(kSheet, 3200, 1200);
    g.dw.insertRow(0);
    QStringList log;
    record(g.dw, log, {"itemchanged"});
    g.click("checked", 1);
    EXPECT_EQ(g.dw.getItemString(1, "checked"), QStringLiteral("T"));
    EXPECT_EQ(g.dw.editorWidget(), nullptr) << "a check box needs no editor";
    rt::test::pressKey(g.dw.control(), Qt::Key_Space);
    EXPECT_EQ(g.dw.getItemString(1, "checked"), QStringLiteral("F"));
    EXPECT_EQ(log, (QStringList{"itemchanged(1,checked,T)", "itemchanged(1,checked,F)"}));
    // The box shows its tick only when on.
    const QRect cell = g.rect("checked", 1);
    const QRect box(cell.left() + 1, cell.top(), 14, cell.height());
    const int off = inkIn(g.dw.renderView(), box);
    g.dw.on("itemchanged", []() { return 1; });   // refuses the next change
    g.click("checked", 1);
    EXPECT_EQ(g.dw.getItemString(1, "checked"), QStringLiteral("F"));
    // setItem() puts the value in without asking itemchanged, so the T arrives although the
    // handler above still refuses what a person does.
    g.dw.setItem(1, "checked", QStringLiteral("T"));
    EXPECT_GT(inkIn(g.dw.renderView(), box), off);
}

// One log takes all the events, so their order is checked along with their arguments.
// doubleclicked is recorded too and must stay out of the log, because a right click followed by a
// left click is no double click.
TEST(DataWindowView, MouseAndKeyEventsCarryTheirArguments)
{
    Grid g;
    g.rows(3);
    QStringList log;
    for (const char *e : {"doubleclicked", "rbuttondown", "ue_mouseup", "lbuttonup", "ue_mousemove", "key"})
        g.dw.declareEvent(QString::fromLatin1(e));
    record(g.dw, log, {"doubleclicked", "rbuttondown", "ue_mouseup", "lbuttonup", "ue_mousemove", "key"});
    const QPoint at = g.unitsAt("sex", 2);
    const QString xy = QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
    rt::test::rightClick(g.dw.control(), at);
    rt::test::clickAt(g.dw.control(), at);
    rt::test::mouseMove(g.dw.control(), at);
    rt::test::pressKey(g.dw.control(), Qt::Key_Home, Qt::ShiftModifier);
    // A left click ends in two events, ue_mouseup and then lbuttonup. The mouse move carries 0 as
    // its flags since no button is held, and 36 is the Windows virtual key code of Home, followed
    // by 1 for Shift.
    EXPECT_EQ(log, (QStringList{QStringLiteral("rbuttondown(%1,2,sex)").arg(xy), QStringLiteral("ue_mouseup(%1,2,sex)").arg(xy),
                                QStringLiteral("lbuttonup(%1,2,sex)").arg(xy), QStringLiteral("ue_mousemove(0,%1)").arg(xy), QStringLiteral("key(36,1)")}));
    // key answering 1 swallows the key: typing reaches no editor.
    log.clear();
    g.dw.on("key", []() { return 1; });
    g.click("name", 1);
    rt::test::type(g.dw.control(), QStringLiteral("x"));
    EXPECT_EQ(qobject_cast<QLineEdit *>(g.dw.editorWidget())->text(), QStringLiteral("学生1"));
    // The recorder stays attached beside the refusing handler, so the swallowed key is still
    // logged. The code names the key and not the character: a lower-case x arrives as 88, the code
    // of X.
    EXPECT_EQ(log.last(), QStringLiteral("key(88,0)"));
}

// The clicked script runs before the click moves the current row. With row 1 current and the click
// on row 2, an error raised in the script has to leave row 1 current, and the error object has to
// name the control and the event.
TEST(DataWindowView, ARunTimeErrorInAnEventReachesSystemError)
{
    Grid g;
    g.rows(2);
    int raised = 0;
    // The handler refers to the local counter, so it must be taken out again before the test
    // returns.
    rt::setSystemErrorHandler([&] { ++raised; });
    g.dw.setRow(1);
    g.dw.on("clicked", []() { rt::throwNullObject(QStringLiteral("iw_dw")); });
    g.click("code", 2);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(rt::error().Object, QStringLiteral("dw_1"));
    EXPECT_EQ(rt::error().ObjectEvent, QStringLiteral("clicked"));
    EXPECT_EQ(g.dw.getRow(), 1) << "the rest of the click did not happen";
    rt::setSystemErrorHandler(nullptr);
}

// Drives a drag with hand-made mouse events in pixels, because the button has to stay down while
// the mouse moves. The drag must widen the header and the rows alike, push the later columns
// along, show up in the described width and raise no clicked event.
TEST(DataWindowView, GridColumnsResizeByTheirHeadersEdge)
{
    Grid g;
    g.rows(2);
    const QRect name = g.rect("name_t", 0), sex = g.rect("sex_t", 0);
    const QPoint edge(name.right() + 1, name.center().y());
    auto send = [&](QEvent::Type t, const QPoint &p, Qt::MouseButtons b) {
        QMouseEvent e(t, QPointF(p), QPointF(g.dw.widget()->mapToGlobal(p)), Qt::LeftButton, b, Qt::NoModifier);
        QApplication::sendEvent(g.dw.widget(), &e);
    };
    send(QEvent::MouseMove, edge, Qt::NoButton);
    EXPECT_EQ(g.dw.widget()->cursor().shape(), Qt::SizeHorCursor);
    int clicks = 0;
    g.dw.on("clicked", [&]() { ++clicks; });
    send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
    send(QEvent::MouseMove, edge + QPoint(35, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, edge + QPoint(35, 0), Qt::NoButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(g.rect("name_t", 0).width(), name.width() + 35);
    EXPECT_EQ(g.rect("name", 1).width(), name.width() + 35);
    EXPECT_EQ(g.rect("sex_t", 0).left(), sex.left() + 35) << "the columns on the right move along";
    // 35 pixels make 160 units, at 32 units for 7 pixels, so the column grows from 320 to 480
    // units.
    EXPECT_EQ(g.dw.describe(QStringLiteral("name.width")), QString::number(320 + 160));
}

// Typed text is tied to its cell and not to the layout: while the layout is rebuilt under the open
// editor, the view must find the column's object again and keep the editor with its text.
TEST(DataWindowView, TypedTextSurvivesModifyAndNewRowsWhileItsCellStaysCurrent)
{
    Grid g;
    g.rows(2);
    // Each keystroke recolours the header and, once, destroys an object in
    // front of the column: the layout is rebuilt under the editor.
    bool destroyed = false;
    g.dw.on("editchanged", [&](rt::Args &a) {
        // The colour depends on the length of the text, 255, 510 and 765 for a, ab and abc, so
        // each keystroke really changes the definition.
        g.dw.modify(QStringLiteral("name_t.Color='%1'").arg(a[2].toString().size() * 255));
        if (!destroyed) {
            destroyed = true;
            // An empty string from modify() means it worked. Removing an object placed before the
            // column can shift the column's index, so an index kept from before could point at
            // another object.
            EXPECT_EQ(g.dw.modify(QStringLiteral("destroy code_t")), QString());
        }
    });
    g.click("name", 2);
    rt::test::type(g.dw.control(), QStringLiteral("abc"));
    // The new row takes the text into its item first; the editor stays with
    // its text and the typing goes on in it.
    g.dw.insertRow(0);
    EXPECT_EQ(g.dw.getItemString(2, "name"), QStringLiteral("abc"));
    ASSERT_NE(g.dw.editorWidget(), nullptr);
    // The key goes straight to the editor widget. If the editor had been replaced by an empty one,
    // or its text were selected, the d would stand alone instead of making abcd.
    QTest::keyClick(g.dw.editorWidget(), Qt::Key_D, Qt::NoModifier);
    EXPECT_EQ(qobject_cast<QLineEdit *>(g.dw.editorWidget())->text(), QStringLiteral("abcd"));
    EXPECT_EQ(g.dw.acceptText(), 1);
    EXPECT_EQ(g.dw.getItemString(2, "name"), QStringLiteral("abcd"));
    EXPECT_EQ(g.dw.rowCount(), 3);
}

// ---- lifetime ------------------------------------------------------------------

namespace {

// A window holding a grid, as the system's windows hold theirs.
class GridWindow : public rt::Window {
public:
    // The resolution is fixed before anything is sized, so units turn into the same pixels on each
    // machine. The rows are filled in here, before the window opens, which lets a test empty the
    // control or attach scripts to it first.
    explicit GridWindow(rt::Object *parent = nullptr) : rt::Window(parent)
    {
        rt::test::setLogicalDpi(96);
        resize(3400, 1000);
        dw_1 = new DataWindowControl(this);
        QString err;
        EXPECT_EQ(dw_1->create(QString::fromUtf8(rt::dw::testdefs::kGrid), &err), 1) << err.toStdString();
        dw_1->setInstanceName(QStringLiteral("dw_1"));
        dw_1->place(10, 10, 3200, 800);
        dw_1->setTabOrder(10);
        for (int i = 1; i <= 2; ++i) {
            const long r = dw_1->insertRow(0);
            dw_1->setItem(r, "code", QStringLiteral("00%1").arg(i));
            dw_1->setItem(r, "name", QStringLiteral("学生%1").arg(i));
            dw_1->setItem(r, "sex", i % 2);
        }
    }
    DataWindowControl *dw_1;
};

// Objects released with deleteLater() wait for the event loop, which does not run between the
// statements of a test. This delivers the pending deletions for all objects at once.
void deleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

// Whatever goes first (the window, its widgets, the control or its place in
// Control[]), the rest goes without touching what is gone, and no script of
// the half-gone control runs.
TEST(DataWindowControlLifetime, AnOpenEditorWithTypedTextSurvivesEveryOrderOfDestruction)
{
    // Each case gets a fresh window with unaccepted text in row 2 and takes it apart in its own
    // order. The function must leave the window deleted, and it clears from the log only what is
    // raised before the teardown proper.
    struct Case {
        const char *what;
        const char *column;   // an edit or a drop-down list
        std::function<void(GridWindow *, QStringList &log)> end;
    };
    const std::vector<Case> cases{
        {"the window is deleted", "name", [](GridWindow *w, QStringList &) { delete w; }},
        {"the window is deleted (drop-down)", "sex", [](GridWindow *w, QStringList &) { delete w; }},
        {"the window is closed", "name", [](GridWindow *w, QStringList &log) {
             // closeWindow() leaves the window to a deferred deletion, so the pending deletions
             // are run by hand before the pointers are checked.
             EXPECT_EQ(rt::closeWindow(w), 1);
             log.clear();   // closing is no teardown yet: leaving the control may accept the text
             deleteLaterNow();
         }},
        {"the window's widget goes first", "name", [](GridWindow *w, QStringList &log) {
             delete w->widget();
             log.clear();   // as on closing, the whole control saw the focus leave
             delete w;
         }},
        {"the control's view goes first", "name", [](GridWindow *w, QStringList &) {
             delete w->dw_1->widget();
             delete w;
         }},
        {"the control's editor goes first", "name", [](GridWindow *w, QStringList &log) {
             // With the editor gone no typed text is left: getText() falls back to the item's
             // value and acceptText() has nothing to store, so the row keeps its old name.
             delete w->dw_1->editorWidget();
             // the text typed into it goes with it
             EXPECT_EQ(w->dw_1->editorWidget(), nullptr);
             EXPECT_EQ(w->dw_1->getText(), QStringLiteral("学生2"));
             EXPECT_EQ(w->dw_1->acceptText(), 1);
             EXPECT_EQ(w->dw_1->getItemString(2, "name"), QStringLiteral("学生2"));
             log.removeAll(QStringLiteral("losefocus"));   // the focus did leave the control
             delete w;
         }},
        {"the control goes first", "name", [](GridWindow *w, QStringList &) {
             delete w->dw_1;
             delete w;
         }},
        {"its place in Control[] goes first", "sex", [](GridWindow *w, QStringList &) {
             delete w->dw_1->control();
             EXPECT_EQ(w->dw_1->widget(), nullptr);
             EXPECT_EQ(w->dw_1->acceptText(), 1);
             delete w;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *w = new GridWindow;
        ASSERT_EQ(rt::open(w), 1);
        QPointer<GridWindow> alive(w);
        DataWindowControl *dw = w->dw_1;
        QStringList log;
        // The scripts capture this guard by value, so one that ran on a deleted control would find
        // it null and fail the test, besides showing up in the log.
        QPointer<DataWindowControl> dwAlive(dw);
        for (const char *e : {"itemchanged", "itemerror", "losefocus", "rowfocuschanged", "itemfocuschanged"})
            dw->on(QString::fromLatin1(e), [&log, dwAlive, e] {
                log << QString::fromLatin1(e);
                EXPECT_TRUE(dwAlive);
            });
        rt::test::clickAt(dw->control(), QPoint(rt::pixelsToUnitsX(dw->objectPixelRect(QString::fromLatin1(c.column), 2).center().x()),
                                                rt::pixelsToUnitsY(dw->objectPixelRect(QString::fromLatin1(c.column), 2).center().y())));
        ASSERT_NE(dw->editorWidget(), nullptr);
        if (QString::fromLatin1(c.column) == QLatin1String("name"))
            rt::test::type(dw->control(), QStringLiteral("王五"));
        else
            EXPECT_EQ(dw->setText(QStringLiteral("女")), 1);
        log.clear();
        c.end(w, log);
        EXPECT_FALSE(alive);
        EXPECT_FALSE(dwAlive);
        EXPECT_EQ(log, QStringList()) << "no script of a control that is going";
    }
}

// A form that starts empty: the row inserted into it is current, reported
// once as after a retrieve, and what a person types goes into it.
TEST(DataWindowView, TheFirstRowInsertedIntoAnEmptyControlTakesTheTyping)
{
    auto *w = new GridWindow;
    DataWindowControl *dw = w->dw_1;
    dw->reset();
    ASSERT_EQ(rt::open(w), 1);
    dw->setFocus();
    QStringList log;
    record(*dw, log, {"rowfocuschanged", "itemfocuschanged", "itemchanged"});
    ASSERT_EQ(dw->insertRow(0), 1);
    EXPECT_EQ(dw->getRow(), 1);
    EXPECT_EQ(log, (QStringList{QStringLiteral("rowfocuschanged(1)"), QStringLiteral("itemfocuschanged(1,code)")}));
    ASSERT_EQ(dw->insertRow(0), 2);
    EXPECT_EQ(dw->getRow(), 1);
    EXPECT_EQ(log.size(), 2) << "a second row changes nothing current";
    log.clear();
    // No cell was clicked, so the typing can reach the item only if the inserted row and its first
    // column really are current.
    rt::test::type(dw->control(), QStringLiteral("101"));
    EXPECT_EQ(dw->acceptText(), 1);
    EXPECT_EQ(dw->getItemString(1, "code"), QStringLiteral("101"));
    EXPECT_EQ(log, QStringList{QStringLiteral("itemchanged(1,code,101)")});
    delete w;
}

namespace {
// Kept outside the tests because the scripts are attached in the constructor of a class that is
// created by name, where no local log can be handed in. It must be cleared before each step whose
// events are compared.
QStringList g_lifeLog;

// A user object holding a grid, opened by OpenUserObject; the grid's
// scripts are attached where the class builds it.
class uo_dw_grid_panel : public rt::UserObject {
public:
    explicit uo_dw_grid_panel(rt::Object *parent = nullptr) : rt::UserObject(parent)
    {
        resize(3300, 900);
        dw_1 = new DataWindowControl(this);
        dw_1->setInstanceName(QStringLiteral("dw_1"));
        dw_1->place(10, 10, 3200, 800);
        dw_1->on(QStringLiteral("constructor"), [] { g_lifeLog << QStringLiteral("dw_1.constructor"); });
        dw_1->on(QStringLiteral("destructor"), [] { g_lifeLog << QStringLiteral("dw_1.destructor"); });
        on(QStringLiteral("constructor"), [] { g_lifeLog << QStringLiteral("uo.constructor"); });
    }
    DataWindowControl *dw_1;
};
RT_REGISTER_CLASS(uo_dw_grid_panel, UserObject);
} // namespace

// Scripts attach constructor and destructor to the DataWindow control
// itself; they run when its window opens and closes, or its user object is
// opened and closed, once each.
TEST(DataWindowControlEvents, ConstructorAndDestructorRunOnTheControlOnce)
{
    g_lifeLog.clear();
    auto *w = new GridWindow;
    // Attached after the object is built and still in time, because the constructor event is
    // raised when the window opens and not while the C++ constructor runs.
    w->dw_1->on(QStringLiteral("constructor"), [] { g_lifeLog << QStringLiteral("window dw_1.constructor"); });
    w->dw_1->on(QStringLiteral("destructor"), [] { g_lifeLog << QStringLiteral("window dw_1.destructor"); });
    ASSERT_EQ(rt::open(w), 1);
    EXPECT_EQ(g_lifeLog, QStringList{QStringLiteral("window dw_1.constructor")});

    g_lifeLog.clear();
    uo_dw_grid_panel *uo = nullptr;
    ASSERT_EQ(rt::openUserObject(w, uo, QStringLiteral("uo_dw_grid_panel"), 0, 0), 1);
    ASSERT_NE(uo, nullptr);
    EXPECT_EQ(g_lifeLog, (QStringList{QStringLiteral("dw_1.constructor"), QStringLiteral("uo.constructor")}))
        << "the user object's controls first, the window's grid not again";

    // Raising it again where the window raises it runs nothing more.
    g_lifeLog.clear();
    uo->dw_1->control()->triggerEvent(QStringLiteral("constructor"));
    w->dw_1->control()->triggerEvent(QStringLiteral("constructor"));
    EXPECT_TRUE(g_lifeLog.isEmpty());

    EXPECT_EQ(rt::closeUserObject(w, uo), 1);
    EXPECT_EQ(g_lifeLog, QStringList{QStringLiteral("dw_1.destructor")});
    g_lifeLog.clear();
    QPointer<GridWindow> alive(w);
    // The destructor script has run by the time closeWindow() returns, while the window object
    // itself goes only with the pending deletions.
    EXPECT_EQ(rt::closeWindow(w), 1);
    EXPECT_EQ(g_lifeLog, QStringList{QStringLiteral("window dw_1.destructor")});
    deleteLaterNow();
    EXPECT_FALSE(alive);
}

// A key neither the editor nor the control uses goes on to the window once:
// the key event runs once, also when its script adds the first row.
TEST(DataWindowView, AKeyNobodyUsesRaisesTheKeyEventOnce)
{
    // In the empty form the first key finds no row to edit; its script adds the row, and an editor
    // opens with it. That same key must not then go through the new editor and raise the event
    // again.
    for (bool startEmpty : {false, true}) {
        SCOPED_TRACE(startEmpty ? "an empty form" : "a list with rows");
        auto *w = new GridWindow;
        DataWindowControl *dw = w->dw_1;
        if (startEmpty)
            dw->reset();
        ASSERT_EQ(rt::open(w), 1);
        int keys = 0;
        dw->on(QStringLiteral("key"), [&] {
            ++keys;
            if (dw->rowCount() == 0)
                dw->insertRow(0);
        });
        if (!startEmpty)
            rt::test::clickAt(dw->control(), QPoint(rt::pixelsToUnitsX(dw->objectPixelRect(QStringLiteral("name"), 1).center().x()),
                                                    rt::pixelsToUnitsY(dw->objectPixelRect(QStringLiteral("name"), 1).center().y())));
        else
            dw->setFocus();
        rt::test::pressKey(dw->control(), Qt::Key_Insert);
        EXPECT_EQ(keys, 1);
        ASSERT_NE(dw->editorWidget(), nullptr);
        rt::test::pressKey(dw->control(), Qt::Key_F1);
        EXPECT_EQ(keys, 2);
        EXPECT_EQ(dw->rowCount(), startEmpty ? 1 : 2);
        delete w;
    }
}

TEST(DataWindowView, ANullFilterAsksInTheFilterDialog)
{
    // Rows alternate boys (sex 1) and girls (sex 0); "sex = 1" is in force
    // when the dialog opens.
    struct Case {
        const char *name;
        std::vector<const char *> answers;   // typed expressions; nullptr presses Cancel
        int result;
        const char *filterAfter;
        long rowsAfter;
        int refusals;                        // message boxes for refused expressions
    } cases[] = {
        {"cancel keeps the filter", {nullptr}, -1, "sex = 1", 2, 0},
        {"a valid expression applies", {"sex = 0 and code <> '002'"}, 1, "sex = 0 and code <> '002'", 1, 0},
        {"a refused expression keeps the dialog open", {"nosuch = 1", "sex = 0"}, 1, "sex = 0", 2, 1},
        {"refused twice, then cancelled", {"sex = ", "sex = 1 and", nullptr}, -1, "sex = 1", 2, 2},
        {"empty text shows every row", {""}, 1, "", 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt::test::resetPrintHooks();
        rt::test::clearMessageBoxes();
        Grid g;
        g.rows(4);
        ASSERT_EQ(g.dw.setFilter("sex = 1"), 1);
        ASSERT_EQ(g.dw.filter(), 1);
        ASSERT_EQ(g.dw.rowCount(), 2);
        // The answers are queued before filter() runs, and one call can use up several, as a
        // refused expression asks again. In the second case the two girls pass sex = 0, and
        // leaving out code 002 leaves one row.
        for (const char *a : c.answers) {
            if (a)
                rt::test::answerFilterDialog(QString::fromUtf8(a));
            else
                rt::test::cancelFilterDialog();
        }
        // Each refused expression also brings up a message box, which needs an answer of its own;
        // the last check of the loop makes sure that none is left over.
        for (int i = 0; i < c.refusals; ++i)
            rt::test::answerMessageBox(1);
        // A null expression only marks that the next filter() has to ask.
        EXPECT_EQ(g.dw.setFilter(QVariant()), 1);
        EXPECT_EQ(g.dw.rowCount(), 2) << "nothing changes before Filter()";
        EXPECT_EQ(g.dw.filter(), c.result);
        EXPECT_EQ(g.dw.filterText(), QString::fromUtf8(c.filterAfter));
        EXPECT_EQ(g.dw.rowCount(), c.rowsAfter);
        EXPECT_EQ(g.dw.rowCount() + g.dw.filteredCount(), 4);
        const auto &log = rt::test::filterDialogs();
        ASSERT_EQ(log.size(), c.answers.size());
        EXPECT_EQ(log.front().initial, QStringLiteral("sex = 1"));
        for (size_t i = 0; i < log.size(); ++i)
            EXPECT_EQ(log[i].ok, c.answers[i] != nullptr) << i;
        EXPECT_EQ(int(rt::test::messageBoxes().size()), c.refusals);
        EXPECT_EQ(rt::test::pendingMessageBoxAnswers(), 0);
    }
}

// A cancelled dialog must not use up the request to ask: filter() returns -1 and the next call
// asks again. Only an accepted filter ends it, so three calls of filter() open two dialogs.
TEST(DataWindowView, AFilterDialogAsksAgainUntilAFilterIsSet)
{
    rt::test::resetPrintHooks();
    Grid g;
    g.rows(4);
    ASSERT_EQ(g.dw.setFilter(QVariant()), 1);
    rt::test::cancelFilterDialog();
    EXPECT_EQ(g.dw.filter(), -1);
    rt::test::answerFilterDialog(QStringLiteral("sex = 0"));
    EXPECT_EQ(g.dw.filter(), 1) << "a cancelled dialog leaves the next Filter() asking";
    EXPECT_EQ(g.dw.rowCount(), 2);
    EXPECT_EQ(g.dw.filter(), 1) << "once set, the filter applies without asking";
    EXPECT_EQ(rt::test::filterDialogs().size(), 2u);
    // A DataStore has nobody to ask.
    rt::DataStore ds;
    ASSERT_EQ(ds.create(QString::fromUtf8(rt::dw::testdefs::kGrid)), 1);
    ASSERT_EQ(ds.setFilter(QVariant()), 1);
    // A store without a control cannot open the dialog, so filter() fails with -1 and the dialog
    // count stays at two.
    EXPECT_EQ(ds.filter(), -1);
    EXPECT_EQ(rt::test::filterDialogs().size(), 2u);
}
