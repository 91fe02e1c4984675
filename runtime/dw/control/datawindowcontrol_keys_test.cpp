// Typed text is what the control takes, however the edit ends: in a plain
// edit, an editable drop-down list and an editable drop-down DataWindow, by
// an access key, Enter on the default button, Tab, a click elsewhere or on
// the button, a script of a tool bar, the window closing; text typed over a
// picked item too, and a text that is no item of a list of codes is refused.
// A full field refuses what does not fit with a beep. Enter, Esc and Tab in
// a window: Enter presses the default button, Tab leaves the last cell for
// the next control and Shift+Tab the first cell for the one before.
#include "runtime/dw/control/datawindowcontrol_test_support.h"
#include "runtime/testing/keys.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/driver.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>

using namespace dwctest;

namespace {

std::string lines(const QStringList &l) { return l.join(QLatin1Char('\n')).toStdString(); }

// One row of four editable fields: an edit, an editable drop-down list, an
// editable drop-down DataWindow of codes (一班, 二班) and one of names (王芳,
// 王芳芳: the shape of a quick query form), each char(20) or a code.
const char *const kForm = R"DW(release 8;
datawindow(units=0 color=16777215 processing=0 )
header(height=0 )
detail(height=420 color="536870912" )
table(column=(type=char(20) name=name dbname="t.name" )
 column=(type=char(20) name=kind dbname="t.kind" values="甲	甲/乙	乙/" )
 column=(type=long name=klass dbname="t.klass" )
 column=(type=char(20) name=pick dbname="t.pick" ) )
column(band=detail id=1 tabsequence=10 border="5" color="0" x="20" y="20" height="68" width="800" name=name font.face="宋体" font.height="-9" background.mode="2" background.color="16777215" )
column(band=detail id=2 tabsequence=20 border="5" color="0" x="20" y="120" height="68" width="800" name=kind ddlb.allowedit=yes ddlb.limit=0 font.face="宋体" font.height="-9" background.mode="2" background.color="16777215" )
column(band=detail id=3 tabsequence=30 border="5" color="0" x="20" y="220" height="68" width="800" name=klass dddw.name=dw_code_list dddw.displaycolumn=name dddw.datacolumn=xh dddw.allowedit=yes font.face="宋体" font.height="-9" background.mode="2" background.color="16777215" )
column(band=detail id=4 tabsequence=40 border="5" color="0" x="20" y="320" height="68" width="800" name=pick dddw.name=dw_none_record dddw.displaycolumn=pbv_name dddw.datacolumn=pbv_name dddw.allowedit=yes dddw.limit=20 font.face="宋体" font.height="-9" background.mode="2" background.color="16777215" )
)DW";

// A dialog as the system's are: the form, an edit after it, 确定 (the
// default button, access key O) and 取消 (the cancel button).
class FormWindow : public rt::Window {
public:
    explicit FormWindow(rt::Object *parent = nullptr) : rt::Window(parent)
    {
        rt::test::setLogicalDpi(96);
        setWindowType(rt::WindowType::Response);
        resize(2000, 1000);
        dw_1 = new DataWindowControl(this);
        QString err;
        EXPECT_EQ(dw_1->create(QString::fromUtf8(kForm), &err), 1) << err.toStdString();
        dw_1->setInstanceName(QStringLiteral("dw_1"));
        dw_1->place(10, 10, 1000, 500);
        dw_1->setTabOrder(10);
        dw_1->insertRow(0);
        rt::DWBase *codes = nullptr;
        EXPECT_EQ(dw_1->getChild(QStringLiteral("klass"), codes), 1);
        for (auto [xh, name] : {std::pair{1, "一班"}, std::pair{2, "二班"}}) {
            const long r = codes->insertRow(0);
            codes->setItem(r, "xh", xh);
            codes->setItem(r, "name", QString::fromUtf8(name));
        }
        rt::DWBase *names = nullptr;
        EXPECT_EQ(dw_1->getChild(QStringLiteral("pick"), names), 1);
        for (const char *name : {"王芳", "王芳芳"})
            names->setItem(names->insertRow(0), "pbv_name", QString::fromUtf8(name));
        sle_1 = new rt::SingleLineEdit(this, QStringLiteral("sle_1"));
        sle_1->place(1100, 10, 600, 80);
        sle_1->setTabOrder(20);
        cb_ok = new rt::CommandButton(this, QStringLiteral("cb_ok"));
        cb_ok->place(1100, 600, 357, 96);
        cb_ok->setText(QStringLiteral("确定(&O)"));
        cb_ok->setDefault(true);
        cb_ok->setTabOrder(30);
        cb_cancel = new rt::CommandButton(this, QStringLiteral("cb_cancel"));
        cb_cancel->place(1500, 600, 357, 96);
        cb_cancel->setText(QStringLiteral("取消(&C)"));
        cb_cancel->setCancel(true);
        cb_cancel->setTabOrder(40);
    }
    // The cell's centre in the control's units.
    QPoint at(const char *column) const
    {
        const QPoint c = dw_1->objectPixelRect(QString::fromLatin1(column), 1).center();
        return QPoint(rt::pixelsToUnitsX(c.x()), rt::pixelsToUnitsY(c.y()));
    }
    DataWindowControl *dw_1;
    rt::SingleLineEdit *sle_1;
    rt::CommandButton *cb_ok;
    rt::CommandButton *cb_cancel;
};

// The ways an edit ends in a dialog; `take` records what the item holds then
// (确定 and the close box take the text as the system's scripts do).
struct Ending {
    const char *what;
    std::function<void(FormWindow *)> end;
};

const std::vector<Ending> &endings()
{
    static const std::vector<Ending> all{
        {"the access key of 确定", [](FormWindow *w) { rt::test::keyClick(w, Qt::Key_O, Qt::AltModifier); }},
        {"Enter on the default button", [](FormWindow *w) { rt::test::keyClick(w, Qt::Key_Return); }},
        {"Tab", [](FormWindow *w) {
             rt::test::keyClick(w, Qt::Key_Tab);
             w->cb_ok->press();
         }},
        {"a click elsewhere", [](FormWindow *w) {
             rt::test::click(w->sle_1);
             w->cb_ok->press();
         }},
        {"a click on 确定", [](FormWindow *w) { rt::test::click(w->cb_ok); }},
        {"a tool bar's script", [](FormWindow *w) { w->cb_ok->press(); }},
        {"the window closing", [](FormWindow *w) { rt::test::closeBox(w); }},
    };
    return all;
}

// Opens the form, lets `edit` work in it, ends the edit by `e` and answers
// what the column holds then ("<nothing>" when nothing took it).
QString editAndEnd(const QString &column, const Ending &e, const std::function<void(FormWindow *)> &edit)
{
    auto *w = new FormWindow;
    QPointer<FormWindow> alive(w);
    QString seen = QStringLiteral("<nothing>");
    auto take = [w, column, &seen] {
        if (w->dw_1->acceptText() == 1)
            seen = w->dw_1->getItemString(1, column);
    };
    w->cb_ok->on(QStringLiteral("clicked"), [w, take] {
        take();
        rt::closeWindow(w);
    });
    w->on(QStringLiteral("closequery"), [take] {
        take();
        return 0;
    });
    w->cb_cancel->on(QStringLiteral("clicked"), [w] { rt::closeWindow(w); });
    rt::test::onOpen(QStringLiteral("FormWindow"), [&](rt::Window *) {
        edit(w);
        e.end(w);
        if (alive && alive->isOpen())
            rt::closeWindow(alive);   // nothing ended the edit
    });
    w->setClassName(QStringLiteral("FormWindow"));
    rt::open(w);
    rt::test::clearOnOpen(QStringLiteral("FormWindow"));
    delete alive.data();
    return seen;
}

} // namespace

TEST(DataWindowEditing, TypedTextIsTakenHoweverTheEditEnds)
{
    struct Field {
        const char *column;
        QString typed;
        QString taken;   // the item afterwards, as a string
    };
    const Field fields[] = {
        {"name", QStringLiteral("王五"), QStringLiteral("王五")},
        {"kind", QStringLiteral("丙"), QStringLiteral("丙")},
        {"klass", QStringLiteral("二班"), QStringLiteral("2")},
        {"pick", QStringLiteral("张三"), QStringLiteral("张三")},
    };
    QStringList taken, expected;
    for (const Field &f : fields) {
        for (const Ending &e : endings()) {
            SCOPED_TRACE(std::string(f.column) + ", " + e.what);
            const QString column = QString::fromLatin1(f.column);
            const QString seen = editAndEnd(column, e, [&](FormWindow *w) {
                rt::test::clickAt(w->dw_1->control(), w->at(f.column));
                ASSERT_EQ(w->dw_1->getColumnName(), column);
                rt::test::type(w->dw_1->control(), f.typed);
            });
            const QString head = column + QStringLiteral(" / ") + QString::fromUtf8(e.what) + QStringLiteral(": ");
            taken << head + seen;
            expected << head + f.taken;
        }
    }
    EXPECT_EQ(lines(taken), lines(expected));
}

// Text typed over an item picked from an editable list is what the field
// takes: a text that is an item's shows that item's value, any other text
// is taken as typed, however the edit ends. The lists: one of codes shown by
// their texts, one of names (the quick query form's), one of given texts.
TEST(DataWindowEditing, TextTypedOverAPickedItemIsWhatTheFieldTakes)
{
    struct Case {
        const char *column;
        int picked;        // the row of the list picked first
        QString typed;
        QString taken;     // the item afterwards, as a string
    };
    const Case cases[] = {
        {"klass", 0, QStringLiteral("二班"), QStringLiteral("2")},
        {"klass", 1, QStringLiteral("一班"), QStringLiteral("1")},
        {"pick", 0, QStringLiteral("王芳芳"), QStringLiteral("王芳芳")},
        {"pick", 0, QStringLiteral("无此人"), QStringLiteral("无此人")},
        {"pick", 1, QStringLiteral("芳"), QStringLiteral("芳")},
        {"kind", 0, QStringLiteral("乙"), QStringLiteral("乙")},
        {"kind", 0, QStringLiteral("丙"), QStringLiteral("丙")},
    };
    QStringList taken, expected;
    for (const Case &c : cases) {
        for (const Ending &e : endings()) {
            SCOPED_TRACE(std::string(c.column) + " " + c.typed.toStdString() + ", " + e.what);
            const QString column = QString::fromLatin1(c.column);
            QString picked;
            const QString seen = editAndEnd(column, e, [&](FormWindow *w) {
                rt::test::clickAt(w->dw_1->control(), w->at(c.column));
                auto *box = qobject_cast<QComboBox *>(w->dw_1->editorWidget());
                ASSERT_NE(box, nullptr);
                rt::test::pickRow(box, c.picked);
                picked = box->currentText();
                rt::test::type(w->dw_1->control(), c.typed);
            });
            const QString head = column + QStringLiteral(" ") + picked + QStringLiteral("→") + c.typed + QStringLiteral(" / ")
                                 + QString::fromUtf8(e.what) + QStringLiteral(": ");
            taken << head + seen;
            expected << head + c.taken;
        }
    }
    EXPECT_EQ(lines(taken), lines(expected));
}

// In a list whose column takes only what its items stand for (codes), a
// text that is no item's is refused with the list's message, and the item
// keeps the value picked before.
TEST(DataWindowEditing, TextThatIsNoItemOfAListOfCodesIsRefused)
{
    for (const char *how : {"Tab", "Enter"}) {
        SCOPED_TRACE(how);
        rt::test::clearMessageBoxes();
        for (int i = 0; i < 3; ++i)
            rt::test::answerMessageBox(1);
        auto *w = new FormWindow;
        QPointer<FormWindow> alive(w);
        w->setClassName(QStringLiteral("FormWindow"));
        QString held;
        rt::test::onOpen(QStringLiteral("FormWindow"), [&](rt::Window *) {
            w->dw_1->setItem(1, "klass", 1);
            rt::test::clickAt(w->dw_1->control(), w->at("klass"));
            auto *box = qobject_cast<QComboBox *>(w->dw_1->editorWidget());
            ASSERT_NE(box, nullptr);
            rt::test::pickRow(box, 1);
            rt::test::type(w->dw_1->control(), QStringLiteral("三班"));
            rt::test::keyClick(w, QString::fromLatin1(how) == QLatin1String("Tab") ? Qt::Key_Tab : Qt::Key_Return);
            held = w->dw_1->getItemString(1, "klass");
            EXPECT_EQ(w->dw_1->getColumnName(), QStringLiteral("klass"));   // the edit stays open
            rt::closeWindow(w);
        });
        rt::open(w);
        rt::test::clearOnOpen(QStringLiteral("FormWindow"));
        delete alive.data();
        ASSERT_FALSE(rt::test::messageBoxes().empty());
        for (const rt::test::MessageBoxRecord &m : rt::test::messageBoxes())
            EXPECT_EQ(m.text, QStringLiteral("数据项 '三班' 没有通过有效性检查。"));
        EXPECT_EQ(held, QStringLiteral("1"));
    }
}

// Enter presses the default button from any cell, Esc the cancel button;
// without a default button Enter moves down a row as before.
TEST(DataWindowEditing, EnterAndEscInADialogPressItsButtons)
{
    QStringList presses, expected;
    for (const char *column : {"name", "kind", "klass", "pick"}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(column) + (key == Qt::Key_Return ? " Enter" : " Esc"));
            auto *w = new FormWindow;
            QPointer<FormWindow> alive(w);
            w->setClassName(QStringLiteral("FormWindow"));
            QString pressed;
            w->cb_ok->on(QStringLiteral("clicked"), [&] {
                pressed = QStringLiteral("ok");
                rt::closeWindow(w);
            });
            w->cb_cancel->on(QStringLiteral("clicked"), [&] {
                pressed = QStringLiteral("cancel");
                rt::closeWindow(w);
            });
            rt::test::onOpen(QStringLiteral("FormWindow"), [&](rt::Window *) {
                rt::test::clickAt(w->dw_1->control(), w->at(column));
                rt::test::keyClick(w, key);
                if (w->isOpen())
                    rt::closeWindow(w);
            });
            rt::open(w);
            rt::test::clearOnOpen(QStringLiteral("FormWindow"));
            const QString head = QString::fromLatin1(column) + (key == Qt::Key_Return ? QStringLiteral(" Enter: ") : QStringLiteral(" Esc: "));
            presses << head + pressed;
            expected << head + (key == Qt::Key_Return ? QStringLiteral("ok") : QStringLiteral("cancel"));
            delete alive.data();
        }
    }
    EXPECT_EQ(lines(presses), lines(expected));
}

// Tab goes through the cells and then on to the next control; Shift+Tab
// from the first cell back to the control before the form.
TEST(DataWindowEditing, TabLeavesTheFormAfterItsLastCell)
{
    auto *w = new FormWindow;
    w->setClassName(QStringLiteral("FormWindow"));
    auto *before = new rt::SingleLineEdit(w, QStringLiteral("sle_0"));
    before->place(1100, 200, 600, 80);
    before->setTabOrder(5);
    w->cb_cancel->on(QStringLiteral("clicked"), [&] { rt::closeWindow(w); });
    QStringList path;
    auto where = [&] {
        QWidget *f = QApplication::focusWidget();
        if (f && w->dw_1->widget() && (f == w->dw_1->widget() || w->dw_1->widget()->isAncestorOf(f)))
            return QStringLiteral("dw_1.") + w->dw_1->getColumnName();
        for (rt::DragObject *c : {static_cast<rt::DragObject *>(before), static_cast<rt::DragObject *>(w->sle_1),
                                  static_cast<rt::DragObject *>(w->cb_ok), static_cast<rt::DragObject *>(w->cb_cancel)})
            if (f && (f == c->widget() || c->widget()->isAncestorOf(f)))
                return c->instanceName();
        return QStringLiteral("?");
    };
    rt::test::onOpen(QStringLiteral("FormWindow"), [&](rt::Window *) {
        rt::test::clickAt(w->dw_1->control(), w->at("name"));
        path << where();
        for (int i = 0; i < 5; ++i) {
            rt::test::keyClick(w, Qt::Key_Tab);
            path << where();
        }
        rt::test::focus(w->dw_1->control());
        rt::test::clickAt(w->dw_1->control(), w->at("name"));
        rt::test::keyClick(w, Qt::Key_Tab, Qt::ShiftModifier);
        path << where();
        rt::closeWindow(w);
    });
    QPointer<FormWindow> alive(w);
    rt::open(w);
    rt::test::clearOnOpen(QStringLiteral("FormWindow"));
    delete alive.data();
    EXPECT_EQ(lines(path), lines({"dw_1.name", "dw_1.kind", "dw_1.klass", "dw_1.pick", "sle_1", "cb_ok", "sle_0"}));
}

// A list whose cells are all read-only (no column in the tab order), with
// rows in it, passes Tab on to the next control instead of keeping it.
TEST(DataWindowEditing, TabLeavesAListWithoutCellsToEdit)
{
    auto *w = new rt::Window;
    w->setClassName(QStringLiteral("ListWindow"));
    w->setWindowType(rt::WindowType::Response);
    w->resize(2000, 1000);
    auto *dw = new DataWindowControl(w);
    QString err;
    ASSERT_EQ(dw->create(QStringLiteral(R"DW(release 8;
datawindow(units=0 color=16777215 processing=1 )
header(height=72 )
detail(height=76 )
table(column=(type=char(20) name=name dbname="t.name" ) )
column(band=detail id=1 tabsequence=0 x="5" y="4" height="68" width="600" name=name )
)DW"),
                          &err),
              1)
        << err.toStdString();
    dw->setInstanceName(QStringLiteral("dw_1"));
    dw->place(10, 10, 1000, 500);
    dw->setTabOrder(10);
    for (const char *n : {"张三", "李四"})
        dw->setItem(dw->insertRow(0), "name", QString::fromUtf8(n));
    auto *cb_ok = new rt::CommandButton(w, QStringLiteral("cb_ok"));
    cb_ok->place(1100, 600, 357, 96);
    cb_ok->setText(QStringLiteral("确定(&O)"));
    cb_ok->setTabOrder(20);
    std::string after;
    rt::test::onOpen(QStringLiteral("ListWindow"), [&](rt::Window *) {
        rt::test::focus(dw->control());
        rt::test::keyClick(w, Qt::Key_Tab);
        after = QApplication::focusWidget() == cb_ok->widget() ? "cb_ok" : "elsewhere";
        rt::closeWindow(w);
    });
    QPointer<rt::Window> alive(w);
    rt::open(w);
    rt::test::clearOnOpen(QStringLiteral("ListWindow"));
    delete alive.data();
    EXPECT_EQ(after, "cb_ok");
}

// An editor takes no more than its column holds: a char(n) column counts
// GB18030 bytes, and so does the limit of the editor over it.
TEST(DataWindowEditing, AnEditorTakesNoMoreThanItsColumnHolds)
{
    for (const char *column : {"name", "kind", "pick"}) {
        SCOPED_TRACE(column);
        auto *w = new FormWindow;
        QPointer<FormWindow> alive(w);
        w->setClassName(QStringLiteral("FormWindow"));
        QString seen;
        rt::test::onOpen(QStringLiteral("FormWindow"), [&](rt::Window *) {
            rt::test::clickAt(w->dw_1->control(), w->at(column));
            rt::test::type(w->dw_1->control(), QString(12, QChar(u'长')));   // 24 bytes into 20
            EXPECT_EQ(w->dw_1->acceptText(), 1);
            seen = w->dw_1->getItemString(1, QString::fromLatin1(column));
            rt::closeWindow(w);
        });
        rt::open(w);
        rt::test::clearOnOpen(QStringLiteral("FormWindow"));
        EXPECT_EQ(seen.toStdString(), QString(10, QChar(u'长')).toStdString());
        delete alive.data();
    }
}

// Characters typed where the cursor is, into the focused editor (typing
// through the control would give it the focus again, and a cell's editor
// selects its text as it gets the focus).
static void typeAtCursor(const QString &text)
{
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
}

// A full field refuses a keystroke or a paste that does not fit, with a
// beep, the text as it was; it never cuts another part of the text to make
// room. Room made first takes the same keystroke.
TEST(DataWindowEditing, AFullFieldRefusesWhatDoesNotFitWithABeep)
{
    const QString full(10, QChar(u'长'));   // the 20 bytes of char(20)
    for (const char *column : {"name", "kind", "pick"}) {
        SCOPED_TRACE(column);
        rt::test::resetBeeps();
        auto *w = new FormWindow;
        QPointer<FormWindow> alive(w);
        w->setClassName(QStringLiteral("FormWindow"));
        QStringList shown;
        int beeps = -1;
        QString held;
        rt::test::onOpen(QStringLiteral("FormWindow"), [&](rt::Window *) {
            EXPECT_EQ(w->dw_1->setItem(1, QString::fromLatin1(column), full), 1);
            rt::test::clickAt(w->dw_1->control(), w->at(column));
            rt::test::keyClick(w, Qt::Key_Home);
            typeAtCursor(QStringLiteral("新"));
            shown << w->dw_1->getText();
            QGuiApplication::clipboard()->setText(QStringLiteral("新"));
            rt::test::keyClick(w, Qt::Key_V, Qt::ControlModifier);
            shown << w->dw_1->getText();
            beeps = rt::test::beepCount();
            rt::test::keyClick(w, Qt::Key_Delete);
            typeAtCursor(QStringLiteral("新"));
            shown << w->dw_1->getText();
            EXPECT_EQ(w->dw_1->acceptText(), 1);
            held = w->dw_1->getItemString(1, QString::fromLatin1(column));
            rt::closeWindow(w);
        });
        rt::open(w);
        rt::test::clearOnOpen(QStringLiteral("FormWindow"));
        delete alive.data();
        const QString made = QStringLiteral("新") + QString(9, QChar(u'长'));
        EXPECT_EQ(shown, (QStringList{full, full, made}));
        EXPECT_EQ(beeps, 2);
        EXPECT_EQ(rt::test::beepCount(), 2);
        EXPECT_EQ(held, made);
    }
}
