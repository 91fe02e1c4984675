// w_show_column: the column display editor.
#include "viewtools/w_show_column.h"

#include "runtime/core/convert.h"
#include "runtime/core/message.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/ui/messagebox.h"
#include "session/rights.h"
#include "session/session.h"

#include <optional>

// Shows the columns of the DataWindow passed as the open parameter and lets the user tick, order
// and apply them. openWindow fills two lists with the same rows: dw_1 is the one edited, while
// dw_2 stays hidden as the snapshot that applying, restoring and cancelling read. The events wired
// in createControls lead to wf_setcol and wf_resetcol, which write only Visible texts to the
// target, or to savePlan and deletePlan, which work on the database through sqlca. These four
// return early when no target was passed. The order of the rows has no effect on the target and
// counts only in the saved plan.
RT_REGISTER_CLASS(w_show_column, Window);

namespace {

void textFont(rt::DragObject *c)
{
    c->setFont(QStringLiteral("宋体"), -9, 400);
}

// The x of 1440 and the height of 92 are fixed, so a caller gives only y. The buttons stand 112
// apart (40, 152, 264 and so on to 1048), which leaves a gap of 20.
rt::CommandButton *button(w_show_column *w, const char *name, const QString &text, int y, int tab, int width = 375)
{
    auto *cb = rt::create<rt::CommandButton>(w, QString::fromLatin1(name));
    cb->place(1440, y, width, 92);
    cb->setText(text);
    cb->setTabOrder(tab);
    textFont(cb);
    return cb;
}

// "T" shown, "F" hidden: only an F (blanks and case aside) hides.
bool ticked(const QString &checked)
{
    // An empty or unexpected text therefore counts as shown: "" and "X" give true, " f " gives
    // false.
    return rt::upper(rt::trim(checked)) != QLatin1String("F");
}

QString msgTitle()
{
    return gs_inc + QStringLiteral("软件");
}

void redraw(rt::DWBase *dw, bool on)
{
    // The target is known only as a DWBase. When it is not a DataWindowControl the cast gives null
    // and nothing happens. Callers must pair an off with an on.
    if (auto *c = qobject_cast<rt::DataWindowControl *>(dw))
        c->setRedraw(on);
}

// Texts longer than the plan table's columns are cut to fit.
constexpr int kNameChars = 30;

} // namespace

w_show_column::w_show_column(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_show_column"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("显示列"));
    setControlMenu(true);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setCenter(true);
    setBackColor(67108864);
    resize(1870, 1556);
    // The controls must exist before the open event, because openWindow fills both lists and
    // switches the buttons.
    createControls();

    on(QStringLiteral("open"), [this] { openWindow(); });
    on(QStringLiteral("close"), [this] { ds_plan.reset(); });
}

// Defined here because the header only declares rt::DataStore, and the unique_ptr needs the full
// type to delete it.
w_show_column::~w_show_column() = default;

void w_show_column::createControls()
{
    cb_delplan = button(this, "cb_delplan", QStringLiteral("删除默认(&D)"), 824, 90, 384);
    // Stays off until openWindow finds a stored plan or savePlan writes one.
    cb_delplan->setEnabled(false);

    dw_2 = new rt::DataWindowControl(this);
    dw_2->setInstanceName(QStringLiteral("dw_2"));
    dw_2->place(1440, 1180, 375, 200);
    // The same data object as dw_1, so the rows can be copied back column for column.
    dw_2->setDataObject(QStringLiteral("dw_show_column_brow"));
    dw_2->setVisible(false);

    cb_clean = button(this, "cb_clean", QStringLiteral("清除(&L)"), 600, 70);
    cb_all = button(this, "cb_all", QStringLiteral("全选(&E)"), 488, 60);
    cb_down = button(this, "cb_down", QStringLiteral("下移(&D)"), 1048, 110);
    cb_up = button(this, "cb_up", QStringLiteral("上移(&U)"), 936, 100);
    cb_renew = button(this, "cb_renew", QStringLiteral("恢复(&R)"), 376, 50);
    cb_app = button(this, "cb_app", QStringLiteral("应用(&A)"), 264, 40);

    dw_1 = new rt::DataWindowControl(this);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->place(59, 84, 1312, 1332);
    dw_1->setDataObject(QStringLiteral("dw_show_column_brow"));
    dw_1->setVScrollBar(true);
    dw_1->setLiveScroll(true);
    dw_1->setBorder(true);
    dw_1->setDragIcon(QStringLiteral("move.ico"));
    dw_1->setTabOrder(10);

    cb_save = button(this, "cb_save", QStringLiteral("设为默认(&S)"), 712, 80);
    cb_cancel = button(this, "cb_cancel", QStringLiteral("取消(&C)"), 152, 30);
    cb_cancel->setCancel(true);
    cb_ok = button(this, "cb_ok", QStringLiteral("确定(&O)"), 40, 20);
    cb_ok->setDefault(true);

    gb_1 = rt::create<rt::GroupBox>(this, QStringLiteral("gb_1"));
    gb_1->place(27, 16, 1371, 1428);
    gb_1->setText(QStringLiteral("可显示的列："));
    textFont(gb_1);
    // gb_1 is created after dw_1 and its rectangle (27 to 1398 across, 16 to 1444 down) encloses
    // the list, so the list is raised above it.
    dw_1->bringToTop();

    // Ticks change through listClicked and setAll, not by editing in the control, so one click
    // switches a tick once.
    dw_1->on(QStringLiteral("constructor"), [this] { dw_1->modify(QStringLiteral("DataWindow.ReadOnly=yes")); });
    dw_1->on(QStringLiteral("clicked"), [this](rt::Args &a) {
        listClicked(rt::toLong(a.value(2)), a.value(3).value<rt::DWObject>().Name);
    });
    // Ends a press on a column's text: the highlight and the drag mode that listClicked set are
    // taken back.
    dw_1->on(QStringLiteral("ue_mouseup"), [this](rt::Args &a) {
        if (a.value(3).value<rt::DWObject>().Name == QLatin1String("fieldcn")) {
            dw_1->selectRow(0, false);
            dw_1->setDragAuto(false);
        }
    });
    dw_1->on(QStringLiteral("dragdrop"), [this](rt::Args &a) { listDropped(a.value(0).value<QObject *>(), rt::toLong(a.value(1))); });
    dw_1->on(QStringLiteral("rowfocuschanged"), [this] { rowFocusChanged(); });
    dw_1->on(QStringLiteral("scrollvertical"), [this](rt::Args &a) {
        // The scroll position is turned into a row: with a detail height of 76, position 160 gives
        // 160 / 76 + 1 = 3. A height of 0 or less would break the division.
        const long h = rt::toLong(dw_1->describe(QStringLiteral("DataWindow.Detail.Height")));
        if (h <= 0)
            return;
        dw_1->scrollToRow(rt::toLong(a.value(0)) / h + 1);
    });

    cb_ok->on(QStringLiteral("clicked"), [this] {
        wf_setcol();
        rt::closeWindow(this);
    });
    cb_cancel->on(QStringLiteral("clicked"), [this] {
        // m_applied is needed beside lb_changed because cb_all and cb_clean change ticks without
        // setting lb_changed. Where nothing was applied, the texts are normally still equal and
        // setVisible sends nothing.
        if (lb_changed || m_applied)
            wf_resetcol();
        rt::closeWindow(this);
    });
    cb_app->on(QStringLiteral("clicked"), [this] { wf_setcol(); });
    cb_renew->on(QStringLiteral("clicked"), [this] {
        dw_1->setRedraw(false);
        // Without the reset the snapshot's rows would be added to those already listed. The target
        // is not touched until the next apply.
        dw_1->reset();
        dw_2->rowsCopy(1, dw_2->rowCount(), rt::DWBuffer::Primary, dw_1, 1, rt::DWBuffer::Primary);
        dw_1->setRedraw(true);
    });
    cb_all->on(QStringLiteral("clicked"), [this] { setAll(QStringLiteral("T")); });
    cb_clean->on(QStringLiteral("clicked"), [this] { setAll(QStringLiteral("F")); });
    cb_up->on(QStringLiteral("clicked"), [this] { moveRow(true); });
    cb_down->on(QStringLiteral("clicked"), [this] { moveRow(false); });
    cb_save->on(QStringLiteral("clicked"), [this] { savePlan(); });
    cb_delplan->on(QStringLiteral("clicked"), [this] { deletePlan(); });
}

void w_show_column::openWindow()
{
    // A parameter of another type gives null, and the window then stays open with empty lists.
    iw_dw = qobject_cast<rt::DWBase *>(rt::message().PowerObjectParm.data());
    if (!iw_dw)
        return;
    wf_setitem(dw_1);
    wf_setitem(dw_2);

    // The target's default plan.
    ds_plan = std::make_unique<rt::DataStore>();
    ds_plan->setDataObject(QStringLiteral("dw_show_column_update"));
    ds_plan->setTransObject(&sqlca);
    // A refused save is reported once, by the editor, with the database's text.
    ds_plan->on(QStringLiteral("dberror"), [] { return 1; });
    const QString ls_planname = iw_dw->dataObject();
    // The name of the data object is the key of the plan. No rows or a failed retrieve leave
    // cb_delplan off.
    if (!ls_planname.isEmpty() && ds_plan->retrieve({ls_planname}) > 0)
        cb_delplan->setEnabled(true);
    // A DataWindow built from source text has no name to keep a plan under.
    if (!session::may(session::Right::ChangeData) || ls_planname.isEmpty()) {
        // Runs after the retrieve so that it also takes back cb_delplan where a plan was found.
        cb_save->setEnabled(false);
        cb_delplan->setEnabled(false);
    }
    // The move buttons follow the current row from the start.
    rowFocusChanged();
}

// Walks the target's columns by number (#1, #2 and so on) and adds a row for each one with a
// header text. openWindow calls it for both lists before the user can change anything, so they
// start equal.
void w_show_column::wf_setitem(rt::DWBase *dw)
{
    const long n = rt::toLong(iw_dw->describe(QStringLiteral("DataWindow.Column.Count")));
    for (long i = 1; i <= n; ++i) {
        const QString name = iw_dw->describe(QStringLiteral("#") + QString::number(i) + QStringLiteral(".name"));
        const QString text = iw_dw->describe(name + QStringLiteral("_t.text"));
        const long x = rt::toLong(iw_dw->describe(name + QStringLiteral(".X")));
        const QString visible = iw_dw->describe(name + QStringLiteral(".Visible"));
        // Describe answers "!" for an object that does not exist. xh comes from the inserted row,
        // not from i, so a skipped column leaves no gap in the numbering.
        if (text == QLatin1String("!"))
            continue;
        const long r = dw->insertRow(0);
        dw->setItem(r, "xh", r);
        dw->setItem(r, "fielden", name);
        dw->setItem(r, "fieldcn", text);
        dw->setItem(r, "collabel", name + QStringLiteral("_t"));
        dw->setItem(r, "colx", x);
        // Only the exact text "1" gives a tick. A column whose Visible is an expression opens
        // unticked, and wf_setcol keeps the expression as long as the tick is not changed.
        dw->setItem(r, "checked", visible == QLatin1String("1") ? "T" : "F");
        // Recorded only on the pass for the snapshot, which is enough for both lists.
        if (dw == dw_2) {
            m_openVisible.insert(name, visible);
            m_openVisible.insert(name + QStringLiteral("_t"), iw_dw->describe(name + QStringLiteral("_t.Visible")));
        }
    }
}

void w_show_column::setVisible(const QString &object, const QString &visible)
{
    // wf_setcol and wf_resetcol pass through all their rows, so this test keeps unchanged objects
    // from being sent a modify.
    if (iw_dw->describe(object + QStringLiteral(".Visible")) == visible)
        return;
    // The text stands between single quotes in the modify string, so quotes inside an expression
    // must be escaped first. A plain value gives a.Visible='0'.
    iw_dw->modify(object + QStringLiteral(".Visible='") + rt::dwQuote(visible) + QLatin1Char('\''));
}

void w_show_column::wf_setcol()
{
    if (!iw_dw)
        return;
    dw_1->acceptText();
    // The tick of each column at opening.
    QHash<QString, bool> openTick;
    // Keyed by column name, not by row, because the rows of dw_1 may have been moved.
    for (long r = 1; r <= dw_2->rowCount(); ++r)
        openTick.insert(dw_2->getItemString(r, "fielden"), ticked(dw_2->getItemString(r, "checked")));

    redraw(iw_dw, false);
    for (long r = 1; r <= dw_1->rowCount(); ++r) {
        const QString name = dw_1->getItemString(r, "fielden");
        const QString label = dw_1->getItemString(r, "collabel");
        const bool tick = ticked(dw_1->getItemString(r, "checked"));
        // A column opened with an expression and still unticked gets its expression back; once
        // ticked it gets "1". A column unticked, applied and ticked again returns to its opening
        // text, since the comparison is with the opening and not with the last apply.
        if (openTick.contains(name) && openTick.value(name) == tick) {
            setVisible(name, m_openVisible.value(name));
            setVisible(label, m_openVisible.value(label));
        } else {
            const QString v = tick ? QStringLiteral("1") : QStringLiteral("0");
            setVisible(name, v);
            setVisible(label, v);
        }
    }
    redraw(iw_dw, true);
    m_applied = true;
}

// Goes by the snapshot alone, so the user's ticks and moves have no influence on what is restored.
void w_show_column::wf_resetcol()
{
    if (!iw_dw)
        return;
    dw_2->acceptText();
    redraw(iw_dw, false);
    for (long r = 1; r <= dw_2->rowCount(); ++r) {
        const QString name = dw_2->getItemString(r, "fielden");
        const QString label = dw_2->getItemString(r, "collabel");
        setVisible(name, m_openVisible.value(name));
        setVisible(label, m_openVisible.value(label));
    }
    redraw(iw_dw, true);
}

void w_show_column::setAll(const QString &value)
{
    for (long r = 1; r <= dw_1->rowCount(); ++r)
        dw_1->setItem(r, "checked", value);
}

// Swaps the xh of the current row and its neighbour and lets the sort reorder the list. With a, b,
// c numbered 1, 2, 3 and row 1 moved down, a takes 2 and b takes 1, which gives b, a, c.
void w_show_column::moveRow(bool up)
{
    const long c = dw_1->getRow();
    const long o = up ? c - 1 : c + 1;
    lb_changed = true;
    // No neighbour in that direction: the list stays as it is.
    if (c < 1 || o < 1 || o > dw_1->rowCount())
        return;
    dw_1->setRedraw(false);
    const double kept = dw_1->getItemNumber(c, "xh");
    dw_1->setItem(c, "xh", dw_1->getItemNumber(o, "xh"));
    dw_1->setItem(o, "xh", kept);
    dw_1->sort();
    // The moved column stays the current row, so pressing the button again moves it further.
    dw_1->scrollToRow(o);
    dw_1->setRedraw(true);
}

void w_show_column::listClicked(long row, const QString &dwoName)
{
    if (row > 0)
        dw_1->scrollToRow(row);
    const QString name = rt::lower(dwoName);
    if (name == QLatin1String("checked_t")) {
        if (dw_1->rowCount() > 0) {
            // The first row decides for the whole list: with T, F, T all rows become F, and with
            // F, T, T all become T.
            const QString v = rt::upper(rt::trim(dw_1->getItemString(1, "checked")));
            setAll(v == QLatin1String("T") ? QStringLiteral("F") : QStringLiteral("T"));
        }
        lb_changed = true;
    } else if (name == QLatin1String("checked") && row > 0) {
        const QString v = rt::upper(rt::trim(dw_1->getItemString(row, "checked")));
        dw_1->setItem(row, "checked", v == QLatin1String("T") ? "F" : "T");
        lb_changed = true;
    }
    if (dwoName == QLatin1String("fieldcn") && row > 0) {
        // The press may begin a drag. The source row is kept in il_selectedrow because listDropped
        // receives only the target row.
        dw_1->selectRow(row, true);
        dw_1->drag(rt::DragMode::Begin);
        dw_1->setDragAuto(true);
        il_selectedrow = row;
    }
}

void w_show_column::listDropped(QObject *source, long row)
{
    // Row 0 means a drop below the last row. One past the end makes rowsMove put the row last.
    if (row == 0)
        row = dw_1->rowCount() + 1;
    auto *src = rt::DataWindowControl::fromObject(source);
    if (src != dw_1)
        return;
    dw_1->selectRow(0, false);
    dw_1->setDragAuto(false);
    if (il_selectedrow < 1 || il_selectedrow > dw_1->rowCount())
        return;
    // xh travels with the moved row and is not renumbered here; savePlan numbers the plan by
    // position instead.
    dw_1->rowsMove(il_selectedrow, il_selectedrow, rt::DWBuffer::Primary, dw_1, row, rt::DWBuffer::Primary);
}

void w_show_column::rowFocusChanged()
{
    const long r = dw_1->getRow();
    const long n = dw_1->rowCount();
    // Tested first, since a single row is also row 1 and would otherwise get cb_down enabled.
    if (n == 1) {
        cb_up->setEnabled(false);
        cb_down->setEnabled(false);
    } else if (r == 1) {
        cb_up->setEnabled(false);
        cb_down->setEnabled(true);
    } else if (r == n) {
        cb_up->setEnabled(true);
        cb_down->setEnabled(false);
    } else {
        cb_up->setEnabled(true);
        cb_down->setEnabled(true);
    }
}

void w_show_column::savePlan()
{
    if (!iw_dw || !ds_plan)
        return;
    dw_1->acceptText();
    const QString ls_planname = iw_dw->dataObject();

    // The ticked rows are collected before the database is touched, so an empty choice is refused
    // with the stored plan intact.
    QList<long> rows;
    for (long r = 1; r <= dw_1->rowCount(); ++r)
        if (rt::trim(dw_1->getItemString(r, "checked")) != QLatin1String("F"))
            rows << r;
    if (rows.isEmpty()) {
        rt::messageBox(msgTitle(), QStringLiteral("没有要显示的列，不能设为默认方案!!!"));
        return;
    }

    // The plan is replaced in one transaction: the numbers are taken, the
    // plan's rows up to them are deleted and the new rows written above
    // them. A plan another user saves meanwhile clashes on the numbers and
    // fails as a whole, so two plans never merge.
    std::optional<long> ll_max;
    bool ok = rt::sql::selectInto(sqlca, QStringLiteral("SELECT Max ( bh ) FROM pub_showplan"), {}, {ll_max}) >= 0;
    // Max gives null on an empty table, and numbering then starts at 1. With a highest number of
    // 7, this plan's rows up to 7 are deleted and the new ones get 8, 9 and so on.
    const long ll_bh = ll_max.value_or(0);
    if (ok)
        ok = rt::sql::execute(sqlca, QStringLiteral("DELETE FROM pub_showplan WHERE planname = :ls_planname AND bh <= :ll_bh"),
                              {ls_planname, qlonglong(ll_bh)})
             >= 0;
    QString err;
    if (!ok) {
        // Called with false to roll back what the failed statement left open and to fetch the
        // error text.
        rt::commitOrRollback(sqlca, false, &err);
        rt::messageBox(msgTitle(), QStringLiteral("数据保存失败!!!") + (err.isEmpty() ? QString() : QStringLiteral("\n") + err));
        return;
    }

    // The rows read at opening (or stored by an earlier save) are gone with
    // the DELETE: the data store holds only the new plan.
    ds_plan->reset();
    long bh = ll_bh;
    for (long r : std::as_const(rows)) {
        const long row = ds_plan->insertRow(0);
        ds_plan->setItem(row, "bh", ++bh);
        ds_plan->setItem(row, "planname", ls_planname);
        // xh is the position among the saved rows, so unticked columns leave no gap: list rows 1
        // and 3 are stored as 1 and 2.
        ds_plan->setItem(row, "xh", row);
        ds_plan->setItem(row, "fielden", dw_1->getItemString(r, "fielden").left(kNameChars));
        ds_plan->setItem(row, "fieldcn", dw_1->getItemString(r, "fieldcn").left(kNameChars));
    }
    // The inserts end the transaction begun by the DELETE. If they fail, the old plan is still
    // stored, so cb_delplan keeps its state.
    if (rt::saveChanges(*ds_plan, sqlca, &err) == 1) {
        cb_delplan->setEnabled(true);
        rt::messageBox(msgTitle(), QStringLiteral("默认方案保存成功!!!"));
    } else {
        rt::messageBox(msgTitle(), QStringLiteral("数据保存失败!!!") + (err.isEmpty() ? QString() : QStringLiteral("\n") + err));
    }
}

void w_show_column::deletePlan()
{
    if (!iw_dw || !ds_plan)
        return;
    const QString ls_planname = iw_dw->dataObject();
    // Has no limit on bh, unlike savePlan: whatever is stored under the name goes.
    const bool ok =
        rt::sql::execute(sqlca, QStringLiteral("DELETE FROM pub_showplan WHERE planname = :ls_planname"), {ls_planname}) >= 0;
    QString err;
    // Called for both outcomes, so a failed DELETE is rolled back too. The data store and the
    // button change only once the commit succeeded.
    if (rt::commitOrRollback(sqlca, ok, &err) == 1) {
        ds_plan->reset();
        cb_delplan->setEnabled(false);
        rt::messageBox(msgTitle(), QStringLiteral("默认方案已删除!!!"));
    } else {
        rt::messageBox(msgTitle(), QStringLiteral("数据保存失败!!!") + (err.isEmpty() ? QString() : QStringLiteral("\n") + err));
    }
}
