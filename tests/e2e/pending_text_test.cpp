// A command that comes while a cell still holds typed text (no Tab, no
// Enter), in every list of the program that a person types into: the
// student register, the set-up lists, the import's preview and the query
// window. The text is typed by keys or committed whole by an input method.
// Each command the list offers is given as a person gives it: a
// click on each of its buttons (the press takes the focus from the grid
// first), each access key, each key of the grid, each item of its right-
// click menu, the frame's commands (as its menus give them) and navigation
// bar, the close box; and again with the text still composed by the input
// method (a pre-edit over the cell's text selected, nothing committed),
// which every command commits first as the input method commits it on a
// change of focus (the grid's keys go to the input method then). With
// a text the cell takes, the text ends in the item of the record it was
// typed into, never in another one, and the window's save stores it there;
// with a text the cell refuses, the grid says so once, the command does
// nothing, the text stays to correct and nothing is stored. A value derived
// from the cells (the total of the scores) follows what they hold.
#include "tests/e2e/every_window.h"

#include "runtime/core/message.h"
#include "runtime/core/value.h"
#include "runtime/testing/keys.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/ui/composition.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/menu.h"
#include "runtime/ui/units.h"
#include "runtime/ui/userobject.h"
#include "listframe/menu_items.h"
#include "shell/w_main.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QTest>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace {

// A list as it stands open: what holds its controls, its window, its grid.
struct Holder {
    QPointer<rt::Window> window;
    QPointer<rt::Object> owner;   // the window, or the work object in the frame
    QPointer<rt::DataWindowControl> grid;
    bool open() const { return window && window->isOpen() && owner && grid; }
};

struct Cell {
    const char *column = nullptr;   // nullptr: the list has no cell of this kind
    long row = 0;
    const char *text = nullptr;
    std::string none;               // with no cell: why the list has none
};

// The lists whose typed columns are texts: every text that fits is taken,
// and a key or an input-method commit past a column's bytes is refused at
// once with a beep, so that no refused text is ever left in a cell.
Cell noneRefused(const char *why)
{
    return {nullptr, 0, nullptr,
            std::string("no cell of it refuses a typed text: ") + why
                + "; every text that fits is taken, and a key or an input-method commit past the column's bytes is "
                  "refused at once with a beep, so no refused text is ever left in a cell"};
}

using Fixture = e2e::EveryWindow;

struct ListWindow {
    const char *name;
    // Opens the list and runs `body` while it is open.
    std::function<void(Fixture &, const std::function<void(Holder &)> &body)> open;
    Cell taken;      // a text the cell takes
    Cell refused;    // a text the cell refuses
    // The typed record's cell as the database holds it, and what it holds
    // once the window saved the taken text.
    std::function<QString(Fixture &)> stored;
    const char *storedAs;
    // The window's own save, while it is open (none: it saves on its button).
    std::function<void(Holder &)> save;
    // Values derived from the cells, wrong ones described (empty when right).
    std::function<QString(rt::DataWindowControl *)> derived;
    // The list empties a number cell while its text is no number (the
    // total follows what is typed); the text is still refused whole.
    bool emptiesWhileTyped = false;
    // Commands that empty the cells by design, the typed text with them.
    QStringList clearing;
};

struct Command {
    QString name;
    std::function<void(Holder &)> run;
};

QString refusal(const QString &text) { return QStringLiteral("数据项 '%1' 没有通过有效性检查。").arg(text); }

QStringList boxTexts()
{
    QStringList l;
    for (const auto &b : rt::test::messageBoxes())
        l << b.text;
    return l;
}

void collect(const rt::Container *c, QList<rt::DragObject *> &out)
{
    for (rt::DragObject *d : c->controls()) {
        out << d;
        if (auto *inner = dynamic_cast<const rt::Container *>(d))
            collect(inner, out);
    }
}

QList<rt::DragObject *> controlsOf(rt::Object *owner)
{
    QList<rt::DragObject *> all;
    if (auto *c = dynamic_cast<rt::Container *>(owner))
        collect(c, all);
    return all;
}

// Puts the cell current and clicks it, as a person does before typing.
bool enterCell(rt::DataWindowControl *grid, const QString &column, long row)
{
    grid->scrollToRow(row);
    const QRect r = grid->objectPixelRect(column, row);
    if (r.isEmpty())
        return false;
    rt::test::clickAt(grid->control(), QPoint(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y())));
    return grid->editorWidget() && grid->editorWidget()->isVisible() && grid->getRow() == row
           && grid->getColumn() == grid->columnIndex(column);
}

QString editorText(rt::DataWindowControl *grid)
{
    QWidget *w = grid->editorWidget();
    if (!w || !w->isVisible())
        return QStringLiteral("<no editor>");
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *box = qobject_cast<QComboBox *>(w))
        return box->currentText();
    return QStringLiteral("<no editor>");
}

bool holdsTyped(rt::DataWindowControl *grid, long row, const QString &column, const QString &typed)
{
    const QVariant v = grid->getItem(row, column);
    bool number = false;
    const double n = typed.toDouble(&number);
    if (number)
        return !rt::isNull(v) && v.toDouble() == n;
    return grid->getItemString(row, column).trimmed() == typed;
}

// The keys of a grid that move away from its cell or change its rows.
const std::vector<std::pair<const char *, std::pair<Qt::Key, Qt::KeyboardModifiers>>> &gridKeys()
{
    static const std::vector<std::pair<const char *, std::pair<Qt::Key, Qt::KeyboardModifiers>>> keys{
        {"Insert", {Qt::Key_Insert, Qt::NoModifier}},   {"Delete", {Qt::Key_Delete, Qt::NoModifier}},
        {"Down", {Qt::Key_Down, Qt::NoModifier}},       {"Up", {Qt::Key_Up, Qt::NoModifier}},
        {"PageDown", {Qt::Key_PageDown, Qt::NoModifier}}, {"PageUp", {Qt::Key_PageUp, Qt::NoModifier}},
        {"Ctrl+Home", {Qt::Key_Home, Qt::ControlModifier}}, {"Ctrl+End", {Qt::Key_End, Qt::ControlModifier}},
    };
    return keys;
}

// Every command the open list offers, found in it: its buttons and
// pictures by the mouse, their access keys, the grid's keys, the items of
// the menu its right click pops up, the close box; `extra` adds the
// frame's own.
QList<Command> commandsOf(Holder &h, const Cell &cell)
{
    QList<Command> commands;
    for (rt::DragObject *d : controlsOf(h.owner)) {
        if (!d->widget() || !d->widget()->isVisible() || !d->widget()->isEnabled() || !d->hasEvent(QStringLiteral("clicked")))
            continue;
        if (rt::DataWindowControl::fromObject(d))
            continue;
        const QString name = d->instanceName();
        // The mouse, through the window system: the press takes the focus
        // from the grid (the button's focus policy), the release clicks.
        commands << Command{QStringLiteral("click ") + name, [name](Holder &o) {
                                for (rt::DragObject *c : controlsOf(o.owner))
                                    if (c->instanceName() == name && c->widget()) {
                                        QTest::mouseClick(c->widget(), Qt::LeftButton);
                                        return;
                                    }
                            }};
        auto *b = qobject_cast<QAbstractButton *>(d->widget());
        const QString text = b ? b->text() : QString();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < text.size() && text.at(amp + 1).isLetter()) {
            const Qt::Key key = Qt::Key(text.at(amp + 1).toUpper().unicode());
            commands << Command{QStringLiteral("Alt+") + text.at(amp + 1).toUpper() + QLatin1Char(' ') + name,
                                [key](Holder &o) { rt::test::keyClick(o.window, key, Qt::AltModifier); }};
        }
    }
    for (const auto &[name, key] : gridKeys()) {
        const auto k = key;
        commands << Command{QString::fromLatin1(name), [k](Holder &o) { rt::test::keyClick(o.window, k.first, k.second); }};
    }
    // The right-click menu: its items, as the grid pops it over the cell.
    const size_t before = rt::test::popMenus().size();
    rt::test::choosePopupItem(QString());
    const QRect r = h.grid->objectPixelRect(QString::fromLatin1(cell.column), cell.row);
    const QPoint at(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y()));
    rt::test::rightClick(h.grid->control(), at);
    if (rt::test::popMenus().size() > before) {
        const QString menu = rt::test::popMenus().back().menu;
        QString itemName;
        rt::test::takePopupChoice(itemName);
        for (rt::MenuItem *m : h.owner->findChildren<rt::MenuItem *>()) {
            if (m->instanceName() != menu)
                continue;
            for (rt::MenuItem *item : m->items()) {
                if (!item || !item->isVisible() || !item->isEnabled() || item->text() == QStringLiteral("-") || !item->items().isEmpty())
                    continue;
                const QString itemName = item->instanceName();
                commands << Command{QStringLiteral("menu ") + itemName, [itemName, cell](Holder &o) {
                                        const QRect r = o.grid->objectPixelRect(QString::fromLatin1(cell.column), cell.row);
                                        rt::test::choosePopupItem(itemName);
                                        rt::test::rightClick(o.grid->control(), QPoint(rt::pixelsToUnitsX(r.center().x()),
                                                                                       rt::pixelsToUnitsY(r.center().y())));
                                        QString left;
                                        rt::test::takePopupChoice(left);
                                    }};
            }
            break;
        }
    }
    // The frame's own: its menu and tool bar send their commands to the
    // work object; the navigation bar opens another (here the same list).
    if (auto *frame = qobject_cast<w_main *>(h.window.data())) {
        // Each as an item of the frame's menus gives it.
        for (const QString &event : w_main::listCommands())
            commands << Command{QStringLiteral("frame ") + event, [event](Holder &o) {
                                    rt::Menu menu;
                                    menu.setParentWindow(o.window);
                                    rt::test::chooseMenuItem(listmenu::command(&menu, QStringLiteral("m_command"), event, event));
                                }};
        commands << Command{QStringLiteral("navigation bar"), [](Holder &o) {
                                static_cast<w_main *>(o.window.data())->dw_1->triggerEvent(
                                    QStringLiteral("ue_itemclicked"),
                                    rt::Args{1, 1, QStringLiteral("uo_varn_xsxx"), QStringLiteral("U"), QString(), QString(),
                                             QStringLiteral("dw_varn_xsxx")});
                            }};
    }
    commands << Command{QStringLiteral("close box"), [](Holder &o) { rt::test::closeBox(o.window); }};
    return commands;
}

// ---- the lists -------------------------------------------------------------------------

// The student register in the frame's work area, as the navigation bar opens it.
void openRegister(Fixture &f, const std::function<void(Holder &)> &body)
{
    Holder h;
    h.window = f.frame;
    h.owner = f.frame ? f.frame->ido_activeuo.data() : nullptr;
    h.grid = f.list;
    ASSERT_TRUE(h.open() && h.owner);
    body(h);
}

// A dialog of the program, opened as its caller opens it.
std::function<void(Fixture &, const std::function<void(Holder &)> &)> dialog(const char *className, const char *grid,
                                                                              std::function<void(rt::Window *)> prepare = {})
{
    return [=](Fixture &f, const std::function<void(Holder &)> &body) {
        const bool seen = f.withOpen(QString::fromLatin1(className), [&](rt::Window *w) {
            if (prepare)
                prepare(w);
            Holder h;
            h.window = w;
            h.owner = w;
            h.grid = rt::DataWindowControl::fromObject(w->control(QString::fromLatin1(grid)));
            ASSERT_TRUE(h.open());
            body(h);
        });
        ASSERT_TRUE(seen) << className << " did not open";
    };
}

QString one(Fixture &f, const char *sql) { return f.inst.query(QString::fromUtf8(sql)).trimmed(); }

// Every score column shown adds up to the total, in every row.
QString totals(rt::DataWindowControl *dw)
{
    QStringList wrong;
    for (long r = 1; r <= dw->rowCount(); ++r) {
        double sum = 0;
        for (const char *c : {"cj1", "cj2"})
            sum += rt::isNull(dw->getItem(r, c)) ? 0 : dw->getItem(r, c).toDouble();
        const QVariant zcj = dw->getItem(r, "zcj");
        const double total = rt::isNull(zcj) ? 0 : zcj.toDouble();
        if (total != sum)
            wrong << QStringLiteral("row %1: total %2, scores %3").arg(r).arg(total).arg(sum);
    }
    return wrong.join(QStringLiteral("; "));
}

// The import of a class list: its preview with the names mapped.
void openImport(Fixture &f, const std::function<void(Holder &)> &body)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("class.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("孙五\t5\r\n周六\t6\r\n吴七\t7\r\n").toLocal8Bit());
    file.close();
    const QString name = QStringLiteral("w_import");
    bool seen = false;
    rt::test::onOpen(name, [&](rt::Window *w) {
        seen = true;
        w->widget()->activateWindow();
        QApplication::setActiveWindow(w->widget());
        Holder h;
        h.window = w;
        h.owner = w;
        h.grid = rt::DataWindowControl::fromObject(w->control(QStringLiteral("dw_1")));
        auto *mapping = rt::DataWindowControl::fromObject(w->control(QStringLiteral("dw_2")));
        ASSERT_TRUE(h.open() && mapping);
        // 姓名 and 编号 take the file's two fields, in the list's order.
        const auto rowOf = [&](const char *field) {
            for (long r = 1; r <= mapping->rowCount(); ++r)
                if (mapping->getItemString(r, "fielden").trimmed() == QString::fromLatin1(field))
                    return r;
            return 0L;
        };
        const long nameRow = rowOf("name"), bhRow = rowOf("bh");
        ASSERT_TRUE(nameRow > 0 && bhRow > nameRow);
        const auto at = [&](const char *object, long row) {
            const int x = mapping->describe(QString::fromLatin1(object) + QStringLiteral(".x")).toInt() + 24;
            const int header = mapping->describe(QStringLiteral("DataWindow.Header.Height")).toInt();
            const int detail = mapping->describe(QStringLiteral("DataWindow.Detail.Height")).toInt();
            return row < 1 ? QPoint(x, header / 2) : QPoint(x, header + int(row - 1) * detail + detail / 2);
        };
        rt::test::clickAt(mapping->control(), at("checked_t", 0));
        for (long r : {nameRow, bhRow})
            rt::test::clickAt(mapping->control(), at("checked", r));
        ASSERT_EQ(h.grid->describe(QStringLiteral("c1.DBName")), QStringLiteral("name"));
        body(h);
        if (w->isOpen())
            rt::closeWindow(w);
    });
    gs_parm = path;
    rt::openWithParm(name, f.list.data());
    rt::test::clearOnOpen(name);
    ASSERT_TRUE(seen);
}

std::vector<ListWindow> listWindows()
{
    std::vector<ListWindow> lists;
    lists.push_back({"学生名单", openRegister, {"cj1", 2, "95"}, {"cj1", 2, "85。5"},
                     [](Fixture &f) { return one(f, "SELECT cj1 || ' ' || zcj FROM fb_xsxx WHERE name = '李四'"); }, "95 184",
                     [](Holder &h) { h.owner->triggerEvent(QStringLiteral("ue_save")); }, totals, true});
    lists.push_back({"科目设置", dialog("w_setup_kskm", "dw_1"), {"zwm", 3, "物理"},
                     noneRefused("its one typed column, 中文名 (zwm), is a text of 20 bytes"),
                     [](Fixture &f) { return one(f, "SELECT zwm FROM fb_kskm WHERE bh = 3"); }, "物理", {}, {}});
    lists.push_back({"条件设置", dialog("w_setup_tiao", "dw_1"), {"tjm", 2, "班干部"},
                     noneRefused("its one typed column, 条件名 (tjm), is a text of 20 bytes"),
                     [](Fixture &f) { return one(f, "SELECT tjm FROM fb_tiao WHERE bh = 2"); }, "班干部", {}, {}});
    lists.push_back({"排序设置", dialog("w_setup_sort", "dw_1"), {"xh", 2, "5"}, {"xh", 2, "85。5"},
                     [](Fixture &f) {
                         return one(f, "SELECT group_concat(xh || ' ' || zwm, ',') FROM (SELECT xh, zwm FROM sys_sort ORDER BY xh)");
                     },
                     "1 语文,3 住宿,5 数学", {}, {}});
    lists.push_back({"导入预览", openImport, {"c1", 2, "周六改"},
                     noneRefused("every column of the preview (c1, c2, ...) is a text of 255 bytes; whether a field fits "
                                 "the student's column is judged by 确定, by the import's field rule"),
                     [](Fixture &f) {
                         return one(f, "SELECT group_concat(bh || ' ' || name, ',') FROM "
                                       "(SELECT bh, name FROM fb_xsxx WHERE bh > 4 ORDER BY bh)");
                     },
                     "5 孙五,6 周六改,7 吴七", {}, {}});
    // The query window answers its condition to the list that opened it;
    // 清除 empties the conditions, the typed one with them.
    lists.push_back({"查询", dialog("w_query", "dw_1"), {"name", 1, "王五"},
                     noneRefused("its quick form's one column, 姓名 (name), is a text of 30 bytes, typed or picked"),
                     [](Fixture &) {
                         const QString answer = rt::message().StringParm.trimmed();
                         return answer == QStringLiteral("cancel") ? QString() : answer;
                     },
                     "( fb_xsxx.name = '王五')", {}, {},
                     false, {"click pb_clean"}});
    return lists;
}

} // namespace

// Each list with a text its cell takes, and with one it refuses; typed or
// still composed.
class PendingTextEverywhere : public ::testing::TestWithParam<std::tuple<int, bool, bool>> {};

TEST_P(PendingTextEverywhere, EveryCommandStoresTheTypedTextInItsRecordOrRefusesItOnceAndKeepsIt)
{
    rt::test::setCapturePrinter(true);
    const std::vector<ListWindow> lists = listWindows();
    const auto [index, taken, composed] = GetParam();
    ASSERT_LT(size_t(index), lists.size());
    const ListWindow &l = lists[size_t(index)];
    {
        {
            const Cell cell = taken ? l.taken : l.refused;
            if (!cell.column)
                GTEST_SKIP() << l.name << ": " << (cell.none.empty() ? std::string("no cell of this kind") : cell.none);
            const QString typed = QString::fromUtf8(cell.text);
            const QString column = QString::fromLatin1(cell.column);
            // The commands this list offers, found in it once.
            QList<Command> commands;
            {
                Fixture f;
                l.open(f, [&](Holder &h) { commands = commandsOf(h, cell); });
            }
            ASSERT_FALSE(commands.isEmpty()) << l.name;
            for (qsizetype i = 0; i < commands.size(); ++i) {
                const Command &c = commands[i];
                // While it composes, the input method has the keys.
                if (composed && std::any_of(gridKeys().begin(), gridKeys().end(), [&c](const auto &k) {
                        return c.name == QLatin1String(k.first);
                    }))
                    continue;
                const bool byInputMethod = i % 2 == 1;
                SCOPED_TRACE(std::string(l.name) + ", " + c.name.toStdString() + ", " + cell.text
                             + (composed ? " composed, not committed" : byInputMethod ? " by an input method" : " by keys"));
                Fixture f;
                rt::message().StringParm.clear();
                const QString storedBefore = l.stored(f);
                const bool clears = l.clearing.contains(c.name);
                bool stillOpen = false;
                bool rowKept = false;
                bool pending = false;
                l.open(f, [&](Holder &h) {
                    ASSERT_TRUE(enterCell(h.grid, column, cell.row)) << "the cell takes typing";
                    const long rowId = h.grid->getRowIdFromRow(cell.row);
                    const QString itemBefore = h.grid->getItemString(cell.row, column);
                    const long rowsBefore = h.grid->rowCount();
                    QSet<long> idsBefore;
                    for (long r = 1; r <= rowsBefore; ++r)
                        idsBefore.insert(h.grid->getRowIdFromRow(r));
                    // Typed by keys, or (every other command) committed whole
                    // by an input method; or composed over the cell's text.
                    if (composed) {
                        rt::test::compose(h.grid->control(), typed, true);
                        ASSERT_TRUE(rt::composing());
                        ASSERT_EQ(editorText(h.grid), QString()) << "the cell's text went as the composition began";
                    } else if (byInputMethod) {
                        QWidget *w = h.grid->editorWidget();
                        QLineEdit *line = qobject_cast<QLineEdit *>(w);
                        if (auto *box = qobject_cast<QComboBox *>(w))
                            line = box->lineEdit();
                        ASSERT_TRUE(line);
                        line->selectAll();
                        QInputMethodEvent commit;
                        commit.setCommitString(typed);
                        QApplication::sendEvent(line, &commit);
                    } else {
                        rt::test::type(h.grid->control(), typed);
                    }
                    if (!composed)
                        ASSERT_EQ(editorText(h.grid), typed);
                    rt::test::clearMessageBoxes();
                    c.run(h);
                    rt::processPosted();
                    EXPECT_FALSE(rt::composing()) << "the command committed the composition";
                    const QStringList boxes = boxTexts();
                    stillOpen = h.open();
                    if (!taken) {
                        for (const QString &b : boxes)
                            EXPECT_FALSE(b.contains(QStringLiteral("成功"))) << b.toStdString();
                        EXPECT_LE(boxes.count(refusal(typed)), 1) << "said once";
                        if (stillOpen) {
                            EXPECT_EQ(h.grid->rowCount(), rowsBefore) << "the command did nothing";
                            EXPECT_EQ(h.grid->getRowFromRowId(rowId), cell.row);
                            EXPECT_EQ(h.grid->getRow(), cell.row);
                            if (!l.emptiesWhileTyped || !h.grid->getItemString(cell.row, column).isEmpty())
                                EXPECT_EQ(h.grid->getItemString(cell.row, column), itemBefore);
                            EXPECT_EQ(editorText(h.grid), typed) << "the text stays to correct";
                        }
                    } else {
                        for (const QString &b : boxes)
                            EXPECT_FALSE(b.contains(QStringLiteral("没有通过有效性检查"))) << b.toStdString();
                        const long rowNow = stillOpen ? h.grid->getRowFromRowId(rowId) : 0;
                        rowKept = rowNow > 0;
                        // Taken into its record, or still in the cell's
                        // editor over it (a key that edits the text).
                        if (clears)
                            rowKept = false;
                        pending = rowKept && !holdsTyped(h.grid, rowNow, column, typed) && h.grid->getRow() == rowNow
                                  && h.grid->getColumn() == h.grid->columnIndex(column) && editorText(h.grid) == typed;
                        if (rowKept && !pending) {
                            EXPECT_TRUE(holdsTyped(h.grid, rowNow, column, typed))
                                << "its record holds " << h.grid->getItemString(rowNow, column).toStdString();
                        }
                        // A record read again (its row new) holds what was stored.
                        for (long r = 1; stillOpen && r <= h.grid->rowCount(); ++r)
                            if (r != rowNow && idsBefore.contains(h.grid->getRowIdFromRow(r)))
                                EXPECT_FALSE(holdsTyped(h.grid, r, column, typed)) << "row " << r << " took the text";
                    }
                    // What is derived follows the items (not a text still typed).
                    if (stillOpen && l.derived && !pending)
                        EXPECT_EQ(l.derived(h.grid), QString());
                    // The window's own save, or its confirming button.
                    if (stillOpen && taken) {
                        // The empty rows a command added are left out.
                        for (long r = h.grid->rowCount(); r >= 1; --r)
                            if (!idsBefore.contains(h.grid->getRowIdFromRow(r)))
                                h.grid->rowsDiscard(r, r, rt::DWBuffer::Primary);
                        rt::test::clearMessageBoxes();
                        if (l.save)
                            l.save(h);
                        else   // 确定(&O)
                            rt::test::keyClick(h.window, Qt::Key_O, Qt::AltModifier);
                    }
                });
                const QString storedNow = l.stored(f);
                if (!taken)
                    EXPECT_EQ(storedNow, storedBefore) << "nothing stored";
                else if (clears)
                    EXPECT_TRUE(storedNow == storedBefore || storedNow.isEmpty()) << storedNow.toStdString();
                else if (stillOpen && rowKept)
                    EXPECT_EQ(storedNow, QString::fromUtf8(l.storedAs)) << "stored as typed";
                else if (stillOpen)
                    // Its record deleted by the command (the text with it,
                    // never into another record), or read again as stored.
                    EXPECT_TRUE(storedNow == QString::fromUtf8(l.storedAs) || !storedNow.contains(typed)) << storedNow.toStdString();
                else
                    EXPECT_TRUE(storedNow == storedBefore || storedNow == QString::fromUtf8(l.storedAs)) << storedNow.toStdString();
            }
        }
    }
}

namespace {

std::string caseName(const ::testing::TestParamInfo<std::tuple<int, bool, bool>> &info)
{
    static const char *names[] = {"Register", "Subjects", "Conditions", "SortKeys", "ImportPreview", "Query"};
    return std::string(names[std::get<0>(info.param)]) + (std::get<1>(info.param) ? "_Taken" : "_Refused")
           + (std::get<2>(info.param) ? "_Composed" : "");
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Lists, PendingTextEverywhere,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Bool(), ::testing::Bool()), caseName);

// The table holds every window, and every list of the navigation bar, with
// a cell a person types into: a new one joins it.
TEST(PendingTextLists, EveryWindowWithACellToTypeIntoIsInTheTable)
{
    const QStringList inTable{QStringLiteral("w_main"),       QStringLiteral("w_setup_kskm"), QStringLiteral("w_setup_tiao"),
                              QStringLiteral("w_setup_sort"), QStringLiteral("w_import"),     QStringLiteral("w_query"),
                              QStringLiteral("uo_varn_xsxx|dw_varn_xsxx")};
    QStringList typedInto;
    Fixture f;
    f.forEach([&](const QString &name, rt::Window *w) {
        for (rt::DragObject *d : controlsOf(w)) {
            rt::DataWindowControl *dw = rt::DataWindowControl::fromObject(d);
            if (!dw || !d->widget() || !d->widget()->isVisible() || dw->rowCount() < 1)
                continue;
            for (int c = 1; c <= dw->columnCount(); ++c) {
                const QRect r = dw->objectPixelRect(dw->columnName(c), 1);
                if (r.isEmpty())
                    continue;
                rt::test::clickAt(dw->control(), QPoint(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y())));
                if (dw->editorWidget() && dw->editorWidget()->isVisible() && !typedInto.contains(name))
                    typedInto << name;
            }
        }
        // The work object in the frame: the student register.
        if (name == QStringLiteral("w_main") && f.list && !typedInto.contains(name))
            typedInto << name;
    });
    // The lists the navigation bar opens in the frame's work area.
    const QStringList workObjects = f.inst.query(QStringLiteral("SELECT objectname || '|' || dwname FROM sys_menu WHERE objecttype = 'U'"))
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_FALSE(workObjects.isEmpty());
    for (const QString &row : workObjects) {
        const QStringList parts = row.split(QLatin1Char('|'));
        if (!f.frame || parts.size() != 2)
            break;
        rt::test::clearMessageBoxes();
        f.frame->dw_1->triggerEvent(QStringLiteral("ue_itemclicked"),
                                    rt::Args{1, 1, parts[0], QStringLiteral("U"), QString(), QString(), parts[1]});
        rt::processPosted();
        if (!f.frame->ido_activeuo)
            continue;
        for (rt::DragObject *d : controlsOf(f.frame->ido_activeuo)) {
            rt::DataWindowControl *dw = rt::DataWindowControl::fromObject(d);
            if (!dw || !d->widget() || !d->widget()->isVisible() || dw->rowCount() < 1)
                continue;
            for (int c = 1; c <= dw->columnCount(); ++c) {
                const QRect r = dw->objectPixelRect(dw->columnName(c), 1);
                if (r.isEmpty())
                    continue;
                rt::test::clickAt(dw->control(), QPoint(rt::pixelsToUnitsX(r.center().x()), rt::pixelsToUnitsY(r.center().y())));
                if (dw->editorWidget() && dw->editorWidget()->isVisible() && !typedInto.contains(row))
                    typedInto << row;
            }
        }
    }
    EXPECT_TRUE(typedInto.contains(QStringLiteral("uo_varn_xsxx|dw_varn_xsxx"))) << typedInto.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(typedInto.contains(QStringLiteral("w_setup_kskm")) && typedInto.contains(QStringLiteral("w_main")))
        << typedInto.join(QLatin1Char(' ')).toStdString();
    for (const QString &name : typedInto)
        EXPECT_TRUE(inTable.contains(name)) << name.toStdString() << " has a list a person types into";
}
