// w_sort: the sort dialog of the lists.
#include "query/w_sort.h"

#include "controls/uo_hline.h"
#include "query/query_common.h"
#include "runtime/core/registry.h"
#include "runtime/core/convert.h"
#include "runtime/core/value.h"
#include "runtime/dw/control/datawindowcontrol.h"

#include <QRegularExpression>

#include <algorithm>

// Edits the sort text of another data window through two lists that pass rows between them.
// openScript must run first: it finds the target, parses its sort text with sortKeys and fills
// both lists. Presses, double clicks and drops then change nothing but these lists, with
// il_selectedrow carrying the pressed row from listClicked to the drop handlers. The target is
// left alone until okClicked joins the rows of dw_2 into a new sort text and applies it.
RT_REGISTER_CLASS(w_sort, Window);

using query::make;

namespace {

rt::DWObject dwoOf(const rt::Args &a, int i) { return a.value(i).value<rt::DWObject>(); }
// A null argument becomes 0, which the handlers' row < 1 checks treat as no row.
long longOf(const rt::Args &a, int i) { return rt::isNull(a.value(i)) ? 0 : long(a.value(i).toLongLong()); }

// Keeps a window's redraw off for a scope.
class NoRedraw {
public:
    explicit NoRedraw(rt::DataWindowControl *dw) : m_dw(dw) { m_dw->setRedraw(false); }
    ~NoRedraw()
    {
        // The QPointer turns null if the control is destroyed within the scope, so redraw is then
        // not touched.
        if (m_dw)
            m_dw->setRedraw(true);
    }
    // A copy would switch redraw back on at its own end, while the first guard is still in scope.
    NoRedraw(const NoRedraw &) = delete;
    NoRedraw &operator=(const NoRedraw &) = delete;

private:
    QPointer<rt::DataWindowControl> m_dw;
};

} // namespace

w_sort::w_sort(rt::Object *parent) : rt::Window(parent)
{
    constexpr long kWhite = 16777215;
    query::responseWindow(this, QStringLiteral("w_sort"), QStringLiteral("记录排序"), true, 2203, 1364);

    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(0, 1060, 2194, 12);
    st_6 = make<rt::StaticText>(this, "st_6", 37, 24, 192, 52);
    st_6->setText(QStringLiteral("提示："));
    st_6->setFont(QStringLiteral("宋体"), -9, 700);
    st_6->setBackColor(kWhite);
    uo_1 = rt::create<uo_hline>(this, QStringLiteral("uo_1"));
    uo_1->place(0, 160, 2194, 12);
    st_4 = make<rt::StaticText>(this, "st_4", 155, 88, 777, 52);
    st_4->setText(QStringLiteral("双击或拖拽字段。"));
    st_4->setBackColor(kWhite);
    st_4->setEnabled(false);
    cb_cancel = make<rt::CommandButton>(this, "cb_cancel", 1760, 1120, 375, 96);
    cb_cancel->setText(QStringLiteral("取消(&C)"));
    cb_cancel->setCancel(true);
    cb_cancel->setTabOrder(40);
    cb_ok = make<rt::CommandButton>(this, "cb_ok", 1349, 1120, 375, 96);
    cb_ok->setText(QStringLiteral("确定(&O)"));
    cb_ok->setDefault(true);
    cb_ok->setTabOrder(30);
    st_3 = make<rt::StaticText>(this, "st_3", 1874, 192, 192, 48);
    st_3->setText(QStringLiteral("升序："));
    st_3->setEnabled(false);
    // Created before dw_1 but placed after it by tab order: dw_1 is 10, dw_2 20, cb_ok 30 and
    // cb_cancel 40.
    dw_2 = makeList("dw_2", 983, 248, 1111, 732, 20);
    dw_2->setLiveScroll(true);
    dw_1 = makeList("dw_1", 87, 248, 763, 740, 10);
    // The band covers y 0 to 160 and is created after st_6 (24 to 76) and st_4 (88 to 140), which
    // is why both are raised below.
    st_5 = make<rt::StaticText>(this, "st_5", 0, 0, 2194, 160);
    st_5->setBackColor(kWhite);
    gb_1 = make<rt::GroupBox>(this, "gb_1", 50, 188, 841, 832);
    gb_1->setText(QStringLiteral("可选字段："));
    gb_2 = make<rt::GroupBox>(this, "gb_2", 946, 188, 1189, 824);
    gb_2->setText(QStringLiteral("排序字段："));

    // The hint lies on the white band, the lists and the heading of the
    // direction column in front of their frames.
    st_6->bringToTop();
    st_4->bringToTop();
    dw_1->bringToTop();
    dw_2->bringToTop();
    st_3->bringToTop();

    on(QStringLiteral("open"), [this] { openScript(); });
    on(QStringLiteral("mousemove"), [this](rt::Args &a) { windowMouseMove(a.value(0)); });
    cb_ok->on(QStringLiteral("clicked"), [this] { okClicked(); });
    cb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });

    // Both lists share the same handlers, so each lambda captures its own dw to tell them which
    // list was hit. In these events argument 2 is the row and argument 3 the object under the
    // mouse.
    for (rt::DataWindowControl *dw : {dw_1, dw_2}) {
        dw->on(QStringLiteral("clicked"), [this, dw](rt::Args &a) { listClicked(dw, longOf(a, 2), dwoOf(a, 3)); });
        dw->on(QStringLiteral("ue_mouseup"), [this, dw](rt::Args &a) { listMouseUp(dw, dwoOf(a, 3)); });
        dw->on(QStringLiteral("doubleclicked"), [this, dw](rt::Args &a) { listDoubleClicked(dw, longOf(a, 2), dwoOf(a, 3)); });
    }
    dw_2->on(QStringLiteral("dragdrop"), [this](rt::Args &a) { dropOnSortFields(a.value(0).value<QObject *>(), longOf(a, 1)); });
    // The drop row is not passed on, because dw_1 is sorted by column number after a move anyway.
    dw_1->on(QStringLiteral("dragdrop"), [this](rt::Args &a) { dropOnAvailable(a.value(0).value<QObject *>()); });
}

rt::DataWindowControl *w_sort::makeList(const char *name, int x, int y, int w, int h, int tab)
{
    auto *dw = new rt::DataWindowControl(this);
    dw->setInstanceName(QString::fromLatin1(name));
    // Both lists use one definition, so rowsMove can carry a whole row from one to the other.
    dw->setDataObject(QStringLiteral("dw_sort"));
    dw->place(x, y, w, h);
    dw->setTabOrder(tab);
    dw->setVScrollBar(true);
    dw->setBorder(true);
    dw->setDragIcon(QStringLiteral("move.ico"));
    return dw;
}

// Walks the tokens with two flags. "#3 D, name A" splits into "#3", "D", "name", "A"; if column 3
// is sex, the result is (sex, false), (name, true). An empty text gives no keys.
std::vector<std::pair<QString, bool>> w_sort::sortKeys(const QString &sortText, rt::DataWindowControl *dw)
{
    std::vector<std::pair<QString, bool>> keys;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList tokens = sortText.split(separators, Qt::SkipEmptyParts);
    bool pending = false;   // the last key still lacks its direction
    bool known = false;     // the last key names a column
    for (const QString &t : tokens) {
        const QString lower = t.toLower();
        // A or D counts as a direction only straight after a key; elsewhere it is looked up as a
        // column name, so a column called "d" can still be a key.
        if (pending && (lower == QLatin1String("a") || lower == QLatin1String("d"))) {
            // The direction of an unknown key is consumed but not stored. Otherwise, in "bh A,xx
            // D" with no column xx, the D would turn bh to descending.
            if (known)
                keys.back().second = lower == QLatin1String("a");
            pending = false;
            continue;
        }
        QString name;
        if (t.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const int n = t.mid(1).toInt(&ok);
            // Column numbers start at 1, so "#0", "#" with no number and numbers above the column
            // count leave the name empty and the key is dropped.
            if (ok && n >= 1 && n <= dw->columnCount())
                name = dw->columnName(n);
        } else if (dw->columnIndex(t) > 0) {
            name = dw->columnName(dw->columnIndex(t));
        }
        known = !name.isEmpty();
        pending = true;
        if (known)
            keys.emplace_back(name, true);
    }
    return keys;
}

void w_sort::openScript()
{
    idw_data = query::targetFromMessage();
    if (!idw_data) {
        query::tell(QStringLiteral("请传递数据窗口名称!"));
        rt::closeWindow(this);
        return;
    }
    const int ll_count = int(rt::toLong(idw_data->describe(QStringLiteral("DataWindow.Column.Count"))));
    const QString ls_sort = idw_data->describe(QStringLiteral("datawindow.table.sort"));
    // An answer of "?" is read as an empty sort text.
    const auto keys = sortKeys(ls_sort == QLatin1String("?") ? QString() : ls_sort, idw_data);

    std::vector<std::pair<long, QString>> listed;   // the sort keys found among the listed columns
    {
        NoRedraw off(dw_1);
        for (int n = 1; n <= ll_count; ++n) {
            const QString col = QStringLiteral("#") + QString::number(n);
            if (idw_data->describe(col + QStringLiteral(".tag")) == QLatin1String("noseek")
                || idw_data->describe(col + QStringLiteral(".Visible")) == QLatin1String("0"))
                continue;
            const QString name = idw_data->describe(col + QStringLiteral(".name"));
            const QString header = idw_data->describe(name + QStringLiteral("_t.text"));
            // Entry n of column 2's value list pairs the header shown with the name stored. It is
            // set in both lists, and before key columns are skipped, because any offered field may
            // end up in either list.
            dw_1->setValue(2, n, header + QLatin1Char('\t') + name);
            dw_2->setValue(2, n, header + QLatin1Char('\t') + name);
            const bool isKey = std::any_of(keys.begin(), keys.end(), [&](const auto &k) {
                return k.first.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (isKey)
                continue;
            const long row = dw_1->insertRow(0);
            // The column number is what later puts a field back in its column place in dw_1.
            dw_1->setItem(row, "no", long(n));
            dw_1->setItem(row, "fieldname", name);
        }
        // The current keys, in their priority order.
        for (const auto &k : keys) {
            const int n = idw_data->columnIndex(k.first);
            const QString col = QStringLiteral("#") + QString::number(n);
            // A key on a column that is not offered appears in neither list, so confirming drops
            // it from the sort.
            if (idw_data->describe(col + QStringLiteral(".tag")) == QLatin1String("noseek")
                || idw_data->describe(col + QStringLiteral(".Visible")) == QLatin1String("0"))
                continue;
            // The first mention wins: "bh A,bh D" leaves one row, ascending.
            if (dw_2->find(QStringLiteral("no=") + QString::number(n), 1, dw_2->rowCount()) > 0)
                continue;   // a column named twice is listed once
            const long row = dw_2->insertRow(0);
            dw_2->setItem(row, "no", long(n));
            dw_2->setItem(row, "fieldname", idw_data->describe(col + QStringLiteral(".name")));
            // The leading blank matters: of_sorttext joins name and direction directly, "bh" and "
            // A" giving "bh A".
            dw_2->setItem(row, "asc", k.second ? QStringLiteral(" A") : QStringLiteral(" D"));
        }
        dw_1->modify(QStringLiteral("#1.width=0 #1.visible=false #3.width=0 #3.visible=false"));
        // This criterion stays set on dw_1, so the move handlers can append a row at the end and
        // just call sort().
        dw_1->setSort(QStringLiteral("no A"));
        dw_1->sort();
    }
    dw_2->modify(QStringLiteral("#1.width=0 #1.visible=false"));
}

// Row order in dw_2 is key priority: bh with " A" above zcj with " D" gives "bh A,zcj D". An empty
// list gives an empty text.
QString w_sort::of_sorttext() const
{
    QStringList parts;
    for (long i = 1; i <= dw_2->rowCount(); ++i)
        parts << dw_2->getItemString(i, "fieldname") + dw_2->getItemString(i, "asc");
    return parts.join(QLatin1Char(','));
}

void w_sort::okClicked()
{
    const QString ls_sort = of_sorttext();
    const long ll_row = idw_data->getRow();
    // Sorting changes row numbers, so the current record is remembered by its row id. Without a
    // current row the id stays 0 and the scroll back is skipped.
    const long ll_id = ll_row > 0 ? idw_data->getRowIdFromRow(ll_row) : 0;
    const int li_col = idw_data->getColumn();
    const QString ls_pos = idw_data->describe(QStringLiteral("DataWindow.HorizontalScrollPosition"));
    {
        NoRedraw off(idw_data);
        idw_data->setSort(ls_sort);
        idw_data->sort();
        if (ll_id > 0) {
            const long ll_new = idw_data->getRowFromRowId(ll_id);
            if (ll_new > 0)
                idw_data->scrollToRow(ll_new);
        }
        if (li_col > 0)
            idw_data->setColumn(li_col);
        // Set last, so that any sideways scrolling caused by scrollToRow or setColumn is
        // overridden.
        idw_data->modify(QStringLiteral("DataWindow.HorizontalScrollPosition=") + ls_pos);
    }
    rt::closeWindow(this);
}

void w_sort::clearList(rt::DataWindowControl *dw)
{
    // Row 0 stands for all rows, so the whole highlight goes.
    dw->selectRow(0, false);
    dw->setDragAuto(false);
}

void w_sort::windowMouseMove(const QVariant &flags)
{
    // A flags value of 1 means only the left button is down, so a drag may still be under way and
    // the highlight stays. Any other non-null value ends it in both lists.
    if (rt::isNull(flags) || flags.toLongLong() == 1)
        return;
    clearList(dw_1);
    clearList(dw_2);
}

void w_sort::listClicked(rt::DataWindowControl *dw, long row, const rt::DWObject &dwo)
{
    if (dwo.Name != QLatin1String("fieldname") || row < 1)
        return;
    dw->selectRow(row, true);
    dw->drag(rt::DragMode::Begin);
    dw->setDragAuto(true);
    // Both lists share this one row number; the drop handlers pair it with the drag source to know
    // which list it belongs to.
    il_selectedrow = row;
}

// Undoes what listClicked set up when the button is released over a field name.
void w_sort::listMouseUp(rt::DataWindowControl *dw, const rt::DWObject &dwo)
{
    if (dwo.Name != QLatin1String("fieldname"))
        return;
    clearList(dw);
}

// Uses the event's own row, not il_selectedrow. A field going to dw_2 becomes the last key; one
// going back is appended to dw_1 and then sorted into its column place.
void w_sort::listDoubleClicked(rt::DataWindowControl *dw, long row, const rt::DWObject &dwo)
{
    if (dwo.Name != QLatin1String("fieldname") || row < 1)
        return;
    if (dw == dw_1) {
        dw_1->rowsMove(row, row, rt::DWBuffer::Primary, dw_2, dw_2->rowCount() + 1, rt::DWBuffer::Primary);
    } else {
        dw_2->rowsMove(row, row, rt::DWBuffer::Primary, dw_1, dw_1->rowCount() + 1, rt::DWBuffer::Primary);
        dw_1->sort();
    }
}

void w_sort::dropOnSortFields(QObject *source, long row)
{
    // A drop below the last row has no row of its own and appends: with 4 keys, row becomes 5.
    if (row < 1)
        row = dw_2->rowCount() + 1;
    rt::DataWindowControl *from = rt::DataWindowControl::fromObject(source);
    if (from != dw_1 && from != dw_2)
        return;
    clearList(from);
    // il_selectedrow may be 0 or left from an earlier press, so it is checked against the source's
    // present row count.
    if (il_selectedrow < 1 || il_selectedrow > from->rowCount())
        return;
    // The row goes in at the drop row, also within dw_2: with bh, name, zcj, dropping the third on
    // the first gives zcj, bh, name.
    from->rowsMove(il_selectedrow, il_selectedrow, rt::DWBuffer::Primary, dw_2, row, rt::DWBuffer::Primary);
}

void w_sort::dropOnAvailable(QObject *source)
{
    rt::DataWindowControl *from = rt::DataWindowControl::fromObject(source);
    // Only keys from dw_2 can be returned; a drag that began in dw_1 moves nothing and just loses
    // its highlight.
    if (from != dw_2) {
        clearList(dw_1);
        return;
    }
    clearList(dw_2);
    if (il_selectedrow < 1 || il_selectedrow > dw_2->rowCount())
        return;
    dw_2->rowsMove(il_selectedrow, il_selectedrow, rt::DWBuffer::Primary, dw_1, dw_1->rowCount() + 1, rt::DWBuffer::Primary);
    dw_1->sort();
}
