/*
 * Sorts a grid by clicks on its header texts and keeps the row highlight in step with the current
 * row. The constructor connects the events to two scripts: clickedScript finds the column from the
 * header text, draws the arrow and sorts, and rowFocusScript selects rows according to the Control
 * and Shift keys. The column and direction of the last sort are kept between clicks and decide the
 * next direction. The arrow is made of three lines with fixed names, which arrow destroys before
 * it draws them anew.
 */
#include "controls/uo_dwsort.h"

#include "runtime/core/convert.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/ui/environment.h"

RT_REGISTER_CLASS(uo_dwsort, DataWindowControl);

namespace {
// A missing row argument counts as 0, the value that clickedScript accepts as a click outside the
// rows.
long rowArg(const rt::Args &a, int i) { return i < a.size() ? long(a.at(i).toLongLong()) : 0; }
} // namespace

uo_dwsort::uo_dwsort(rt::Object *parent) : rt::DataWindowControl(parent)
{
    setClassName(QStringLiteral("uo_dwsort"));
    resize(219, 128);
    setTabOrder(2);
    setDragIcon(QStringLiteral("dragrec.ico"));
    setLiveScroll(true);

    on(QStringLiteral("ue_mousemove"), [this] {
        if (rt::Object *owner = parentObject())
            owner->triggerEvent(QStringLiteral("ue_mousemove"));
    });
    on(QStringLiteral("ue_retrieve"), [this] {
        retrieve();
        // rowFocusScript asks getRow itself; the argument serves other handlers of the event.
        triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(getRow())});
    });
    declareEvent(QStringLiteral("key"));

    on(QStringLiteral("constructor"), [this] { modify(QStringLiteral("DataWindow.ReadOnly = 'Yes'")); });

    on(QStringLiteral("clicked"), [this](rt::Args &a) {
        const rt::DWObject dwo = a.size() > 3 ? a.at(3).value<rt::DWObject>() : rt::DWObject{};
        clickedScript(a.value(0).toInt(), a.value(1).toInt(), rowArg(a, 2), dwo);
    });
    on(QStringLiteral("rowfocuschanged"), [this] { rowFocusScript(); });
    on(QStringLiteral("dberror"), [] { return 1; });
}

void uo_dwsort::clickedScript(int, int, long row, const rt::DWObject &dwo)
{
    const QString ls_curobj = dwo.Name;
    // The right edge of the header text less 20: X 310 and Width 200 give 490.
    int li_linepos = int(rt::toLong(describe(ls_curobj + QStringLiteral(".X"))))
                     + int(rt::toLong(describe(ls_curobj + QStringLiteral(".Width")))) - 20;

    // Only a text object of the header band sorts.
    if (row != 0)
        return;
    // "!" means that the object has no Text property, as with a column or a line.
    if (describe(ls_curobj + QStringLiteral(".Text")) == QLatin1String("!"))
        return;
    if (describe(ls_curobj + QStringLiteral(".Band")).compare(QLatin1String("header"), Qt::CaseInsensitive) != 0)
        return;
    // The header text of column c is named c + "_t"; a text named otherwise
    // names no column and does not sort.
    if (!ls_curobj.endsWith(QLatin1String("_t"), Qt::CaseInsensitive))
        return;
    // "score_t" gives "score". What is left must be the name of an existing column; a number form
    // such as "#3" is turned away below.
    const QString ls_curcol = rt::left(ls_curobj, rt::len(ls_curobj) - 2);
    if (ls_curcol.isEmpty() || ls_curcol.startsWith(QLatin1Char('#')) || columnIndex(ls_curcol) < 1)
        return;

    // A change of column starts ascending whatever the last direction was. is_ordercol is empty at
    // first, so the first click takes this branch and the initial "D" is not consulted.
    if (ls_curcol != is_ordercol) {
        is_ordercol = ls_curcol;
        of_asc(li_linepos);
        is_sorttype = QStringLiteral("A");
    } else if (is_sorttype == QLatin1String("A")) {
        // The descending arrow reaches 32 to both sides of its point, the ascending one just 5 to
        // the right. For a text ending at 510 the point moves from 490 to 470, and the arrow ends
        // at 502 instead of 522.
        li_linepos = li_linepos - 20;
        of_des(li_linepos);
        is_sorttype = QStringLiteral("D");
    } else {
        of_asc(li_linepos);
        is_sorttype = QStringLiteral("A");
    }
    // setSort only stores the order, for example "score A"; sort then applies it to the rows.
    setSort(is_ordercol + QLatin1Char(' ') + is_sorttype);
    sort();
}

void uo_dwsort::arrow(const int lines[3][4], const char *const names[3], const long colours[3])
{
    // The names are used again, so the old lines must go before CREATE. On the first call there is
    // nothing to destroy, and the result of modify is ignored.
    modify(QStringLiteral("DESTROY l_arrowLine_1"));
    modify(QStringLiteral("DESTROY l_arrowLine_2"));
    modify(QStringLiteral("DESTROY l_arrowLine_3"));
    for (int i = 0; i < 3; ++i) {
        modify(QStringLiteral("CREATE Line(band=Foreground x1='%1' y1='%2' x2='%3' y2='%4' name=%5 pen.color='%6')")
                   .arg(lines[i][0])
                   .arg(lines[i][1])
                   .arg(lines[i][2])
                   .arg(lines[i][3])
                   .arg(QString::fromLatin1(names[i]))
                   .arg(colours[i]));
    }
}

void uo_dwsort::of_asc(int p)
{
    // A triangle pointing down: black top and left edges, white right edge.
    const int lines[3][4] = {{p, 24, p - 50, 24}, {p + 5, 24, p - 27, 52}, {p - 50, 24, p - 23, 48}};
    // Names and colours pair with the lines by index, so the second line here is l_arrowLine_3.
    const char *const names[3] = {"l_arrowLine_1", "l_arrowLine_3", "l_arrowLine_2"};
    const long colours[3] = {rt::rgb(0, 0, 0), rt::rgb(255, 255, 255), rt::rgb(0, 0, 0)};
    arrow(lines, names, colours);
}

void uo_dwsort::of_des(int p)
{
    // A triangle pointing up with its apex at (p, 24): black left edge,
    // white right edge and base.
    const int lines[3][4] = {{p, 24, p - 32, 52}, {p, 24, p + 32, 52}, {p + 27, 48, p - 27, 48}};
    const char *const names[3] = {"l_arrowLine_1", "l_arrowLine_3", "l_arrowLine_2"};
    const long colours[3] = {rt::rgb(0, 0, 0), rt::rgb(255, 255, 255), rt::rgb(255, 255, 255)};
    arrow(lines, names, colours);
}

void uo_dwsort::rowFocusScript()
{
    const long current = getRow();
    // Without a current row, as in an empty grid, there is nothing to highlight.
    if (current < 1)
        return;
    const bool control = rt::keyDown(rt::KeyControl);
    const bool shift = rt::keyDown(rt::KeyShift);
    // Row 0 stands for all rows. With Control or Shift held the earlier highlight stays.
    if (!control && !shift)
        selectRow(0, false);
    if (!shift) {
        selectRow(current, true);
        return;
    }
    // Shift: the range from the lowest highlighted row to the current row;
    // with nothing highlighted the range is the current row alone.
    long ll_oldrow = getSelectedRow(0);
    if (ll_oldrow < 1)
        ll_oldrow = current;
    // With row 5 highlighted and row 2 current this selects 5, 4, 3, 2; the other way round it
    // selects 2 to 5. Highlighted rows outside the range are not cleared.
    if (ll_oldrow >= current) {
        for (long ii = ll_oldrow; ii >= current; --ii)
            selectRow(ii, true);
    } else {
        for (long ii = ll_oldrow; ii <= current; ++ii)
            selectRow(ii, true);
    }
}
