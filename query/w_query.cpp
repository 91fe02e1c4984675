// w_query: the query builder window.
#include "query/w_query.h"

#include "controls/uo_hline.h"
#include "listframe/gf_add_where.h"
#include "query/query_common.h"
#include "runtime/core/convert.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/dw/syntax/definition.h"
#include "runtime/sql/embedded.h"
#include "session/session.h"

#include <QDate>

#include <algorithm>
#include <utility>
#include <vector>

RT_REGISTER_CLASS(w_query, Window);

using query::make;

namespace {

QString itemText(rt::DWBase *dw, long row, const char *column)
{
    return dw->getItemString(row, QString::fromLatin1(column));
}

bool empty(const QString &s) { return s.isNull() || s.isEmpty(); }

// Sets only what the buttons have in common. Tab order, default and cancel roles, and picture
// files are left to the caller.
rt::PictureButton *pictureButton(rt::Object *parent, const char *name, const QString &text, const QString &tip, int x,
                                 int y, int w, int h)
{
    auto *b = make<rt::PictureButton>(parent, name, x, y, w, h);
    b->setText(text);
    b->setToolTip(tip);
    return b;
}

// The kind of a column type: "text" (char), "date" (date, datetime), "time"
// (time, timestamp) or "number" (every other type, and an unknown one).
QString kindOf(const QString &type)
{
    // Three letters are enough: "char(20)" gives "cha", "datetime" gives "dat" and "decimal(2)"
    // falls through to number. The comparison is in lower case, which typeOf provides.
    const QString t = rt::left(type, 3);
    if (t == QLatin1String("cha"))
        return QStringLiteral("text");
    if (t == QLatin1String("dat"))
        return QStringLiteral("date");
    if (t == QLatin1String("tim"))
        return QStringLiteral("time");
    return QStringLiteral("number");
}

// The codes a column's code list (its drop-down or its values) shows by
// the same text as `code`, `code` first; `code` alone when no other item
// shares its text. Two codes may be named alike (two 户口 codes "城镇"): a
// condition on the name means all of them.
std::vector<std::pair<QString, QString>> codeItems(rt::DWBase *dw, const QString &column)
{
    std::vector<std::pair<QString, QString>> items;   // (display, data)
    // Describe answers "?" for a property without a value and "!" for one that does not exist.
    // Neither is a name or a code list.
    auto named = [](const QString &v) { return !v.isEmpty() && v != QLatin1String("?") && v != QLatin1String("!"); };
    rt::DWBase *child = nullptr;
    // A drop-down takes precedence over the column's own values. When its child cannot be had, the
    // list stays empty and the callers go on with the bare code.
    if (named(dw->describe(column + QStringLiteral(".dddw.name")))) {
        const QString dc = dw->describe(column + QStringLiteral(".dddw.DisplayColumn"));
        const QString vc = dw->describe(column + QStringLiteral(".dddw.DataColumn"));
        if (dw->getChild(column, child) == 1 && child)
            for (long r = 1; r <= child->rowCount(); ++r)
                items.emplace_back(child->getItemString(r, dc), child->getItemString(r, vc));
    } else {
        const QString values = dw->describe(column + QStringLiteral(".values"));
        if (named(values))
            items = rt::dw::parseCodeTable(values);
    }
    return items;
}

// With the items 城镇=1, 农村=2 and 城镇=3, the code 1 gives {1, 3} and the code 2 gives {2}. A code
// that is not in the list comes back alone, so the result is never empty.
QStringList codesShownAlike(rt::DWBase *dw, const QString &column, const QString &code)
{
    QStringList codes{code};
    const auto items = codeItems(dw, column);
    const auto own = std::find_if(items.begin(), items.end(), [&](const auto &item) { return item.second == code; });
    if (own == items.end())
        return codes;
    for (const auto &[display, data] : items)
        if (display == own->first && !codes.contains(data))
            codes << data;
    return codes;
}

// "column op value", or for several codes of one name the comparison with
// each of them: equal to any, different from all.
QString compareWith(const QString &column, const QString &op, const QStringList &values)
{
    // The ordering operators use only the first value, the code itself: ">" with {1, 3} becomes
    // "column > 1".
    if (values.size() == 1 || (op != QLatin1String("=") && op != QLatin1String("!=")))
        return column + QLatin1Char(' ') + op + QLatin1Char(' ') + values.first();
    QStringList each;
    for (const QString &v : values)
        each << column + QLatin1Char(' ') + op + QLatin1Char(' ') + v;
    // {1, 3} gives "(c = 1 or c = 3)" or "(c != 1 and c != 3)". With "or" the second would hold
    // for every value that is not null. The brackets keep the group whole among other conditions.
    return QStringLiteral("(") + each.join(op == QLatin1String("=") ? QStringLiteral(" or ") : QStringLiteral(" and "))
           + QLatin1Char(')');
}

// A LIKE pattern literal: the value between the wildcards, its own % and _
// taken literally. The pattern always names its escape character: without
// one PostgreSQL takes a backslash as an escape, SQLite does not.
QString likeLiteral(const QString &before, const QString &value, const QString &after)
{
    QString escaped;
    for (QChar c : value) {
        // The escape character has to be escaped as well, or a typed "!" would act on the
        // character after it. "50%" becomes "50!%".
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!'))
            escaped += QLatin1Char('!');
        escaped += c;
    }
    // The wildcards are added after the escaping and so keep their meaning: "50%" between two of
    // them gives '%50!%%'.
    return rt::sql::quoteLiteral(before + escaped + after) + QStringLiteral(" ESCAPE '!'");
}

// A typed date (yyyy/mm/dd, with or without separators) in the database's
// form, or null when it is no date.
QString dateLiteral(const QString &typed)
{
    // Full-width digits (１９９０－０１－０２, from an input method) are the
    // same date.
    QString digits;
    for (QChar c : rt::numberText(typed))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    // "1990/01/02" is reduced to 19900102. "1990/1/2" leaves only six digits and is refused, as is
    // a day that does not exist, such as 19900230.
    const QDate d = QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
    if (digits.size() != 8 || !d.isValid())
        return QString();
    return rt::sql::quoteLiteral(d.toString(QStringLiteral("yyyy-MM-dd")));
}

// "column Like pattern" for a 包含 condition. On a column with a code list
// the user sees and types names: the condition is also on the names, so it
// takes the codes of every item whose name matches (two codes named alike
// both), as 等于 does. The column itself is matched too: a list of names
// may not hold every stored value.
QString likeCondition(rt::DWBase *dw, const QString &column, const QString &field, const QString &before,
                      const QString &value, const QString &after)
{
    // Gathers every code whose name fits the pattern and joins these to the LIKE on the column. On
    // a column without a code list only the LIKE remains.
    const auto items = codeItems(dw, column);
    QString name = value;
    // A value picked from the list arrives as its code, so it is turned back into the name before
    // names are compared. Free text matches no code and is used as typed.
    for (const auto &[display, data] : items)
        if (data == value) {
            name = display;
            break;
        }
    // The stored value is compared with the text as it came, not with the name found above.
    QStringList each{field + QStringLiteral(" Like ") + likeLiteral(before, value, after)};
    QStringList codes;
    for (const auto &[display, data] : items) {
        // The empty side tells the kind: no wildcard before means the name starts with the text,
        // none after means it ends with it, and both mean it contains it.
        const bool matches = before.isEmpty()  ? display.startsWith(name)
                             : after.isEmpty() ? display.endsWith(name)
                                               : display.contains(name);
        // An item whose name equals its code is left out, because the LIKE already tries that
        // stored value. Repeated codes are added once.
        if (matches && display != data && !codes.contains(data))
            codes << data;
    }
    for (const QString &c : codes)
        each << field + QStringLiteral(" = ") + rt::sql::quoteLiteral(c);
    // Typing 城 for "contains", with 城镇 stored as 1 and 3, gives "(f Like '%城%' ESCAPE '!' or f =
    // '1' or f = '3')". The brackets are needed because the caller joins more conditions with AND.
    return each.size() == 1 ? each.first() : QStringLiteral("(") + each.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

// These go into the SQL text as they stand. An operator added to the lists in wf_setddlb must be
// added here or in kLike too, or comparison refuses it.
const QStringList kCompare{QStringLiteral("="), QStringLiteral("!="), QStringLiteral(">"), QStringLiteral(">="),
                           QStringLiteral("<"), QStringLiteral("<=")};
// Not SQL words: comparison turns them into a LIKE with the wildcard on both sides, after the text
// (llike) or before it (rlike).
const QStringList kLike{QStringLiteral("like"), QStringLiteral("llike"), QStringLiteral("rlike")};

} // namespace

// Only builds the controls and hooks up the events. What depends on the target grid waits for the
// open event, when the open parameter is read.
w_query::w_query(rt::Object *parent) : rt::Window(parent)
{
    query::responseWindow(this, QStringLiteral("w_query"), QStringLiteral("查询窗口"), true, 2281, 1604);

    pb_cancel = pictureButton(this, "pb_cancel", QStringLiteral("取消(&C)"), QStringLiteral("放弃查询"), 1861, 1368, 357, 96);
    pb_cancel->setCancel(true);
    pb_ok = pictureButton(this, "pb_ok", QStringLiteral("确定(&O)"), QStringLiteral("开始查询"), 1467, 1368, 357, 96);
    pb_ok->setDefault(true);
    pb_ok->setTabOrder(20);
    pb_cancel->setTabOrder(30);

    tab_1 = make<rt::Tab>(this, "tab_1", 32, 16, 2185, 1304);
    tab_1->setTabOrder(10);
    tab_1->setRaggedRight(true);
    tab_1->setBoldSelectedText(true);
    tab_1->setFocusOnButtonDown(true);
    createPage1();
    createPage2();

    // The handlers hooked up by the page methods read these pointers when they run, so they must
    // be set before the first event arrives.
    dw1 = dw_1;
    dw2 = dw_4;

    on(QStringLiteral("open"), [this] { openScript(); });
    // The close box answers as cancel does.
    on(QStringLiteral("close"), [this] {
        // Both buttons set the flag before they close. Without it, a close event raised by their
        // own closing would replace the condition with "cancel".
        if (!ib_answered)
            rt::closeWithReturn(this, QStringLiteral("cancel"));
    });
    tab_1->on(QStringLiteral("selectionchanged"), [this](rt::Args &a) {
        // Argument 1 is the newly selected page. A null counts as page 2.
        if (!rt::isNull(a.value(1)) && rt::toLong(a.value(1)) == 1)
            dw1->setFocus();
        else
            dw2->setFocus();
    });
    pb_cancel->on(QStringLiteral("clicked"), [this] {
        ib_answered = true;
        rt::closeWithReturn(this, QStringLiteral("cancel"));
    });
    pb_ok->on(QStringLiteral("clicked"), [this] { okClicked(); });
}

void w_query::createPage1()
{
    tabpage_1 = new rt::TabPage(tab_1, QStringLiteral("tabpage_1"));
    tabpage_1->setText(QStringLiteral(" 快速查询 "));
    tabpage_1->setPictureName(QStringLiteral("Preview!"));
    tabpage_1->setPowerTipText(QStringLiteral("快速查询"));

    gb_2 = make<rt::GroupBox>(tabpage_1, "gb_2", 1303, 40, 805, 140);
    rb_2 = make<rt::RadioButton>(tabpage_1, "rb_2", 1765, 92, 293, 64);
    rb_2->setText(QStringLiteral("模糊(&B)"));
    rb_1 = make<rt::RadioButton>(tabpage_1, "rb_1", 1413, 92, 293, 64);
    rb_1->setText(QStringLiteral("精确(&E)"));
    rb_1->setChecked(true);
    // Gets no data object here, because the form depends on the target's table and is chosen in
    // openScript.
    dw_1 = new rt::DataWindowControl(tabpage_1);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->place(41, 220, 2066, 940);
    dw_1->setBorder(false);
    dw_1->setLiveScroll(true);
    dw_1->setTabOrder(40);
    uo_1 = rt::create<uo_hline>(tabpage_1, QStringLiteral("uo_1"));
    uo_1->place(0, 196, 2149, 12);
    // Wide enough for its five characters, up to the radio buttons.
    st_1 = make<rt::StaticText>(tabpage_1, "st_1", 1115, 96, 290, 56);
    st_1->setText(QStringLiteral("查询方式："));
    pb_clean = pictureButton(tabpage_1, "pb_clean", QString(), QStringLiteral("清除条件"), 41, 60, 110, 96);
    pb_clean->setPictureName(QStringLiteral("clean1.gif"));
    pb_clean->setDisabledName(QStringLiteral("clean2.gif"));
    // Reading order: the clear button, the matching mode, the form.
    pb_clean->setTabOrder(10);
    rb_1->setTabOrder(20);
    rb_2->setTabOrder(30);

    // These controls overlap the group box, so they are raised above it: st_1 spans 1115 to 1405,
    // while gb_2 begins at 1303.
    rb_1->bringToTop();
    rb_2->bringToTop();
    st_1->bringToTop();
    dw_1->on(QStringLiteral("itemfocuschanged"), [this](rt::Args &a) {
        quickFocusChanged(a.value(1).value<rt::DWObject>().Name);
    });
    pb_clean->on(QStringLiteral("clicked"), [this] { cleanClicked(); });
}

void w_query::createPage2()
{
    tabpage_2 = new rt::TabPage(tab_1, QStringLiteral("tabpage_2"));
    tabpage_2->setText(QStringLiteral(" 高级查询 "));
    tabpage_2->setPictureName(QStringLiteral("UnionReturn!"));
    tabpage_2->setPowerTipText(QStringLiteral("高级查询"));

    gb_4 = make<rt::GroupBox>(tabpage_2, "gb_4", 23, 8, 2107, 1032);
    dw_4 = new rt::DataWindowControl(tabpage_2);
    dw_4->setInstanceName(QStringLiteral("dw_4"));
    dw_4->setDataObject(QStringLiteral("dw_query"));
    dw_4->place(50, 56, 2053, 956);
    dw_4->setVScrollBar(true);
    dw_4->setLiveScroll(true);
    dw_4->setBorder(true);
    dw_4->setTabOrder(10);
    pb_add = pictureButton(tabpage_2, "pb_add", QStringLiteral("添加(&A)"), QStringLiteral("添加条件"), 1010, 1076, 357, 96);
    pb_delete = pictureButton(tabpage_2, "pb_delete", QStringLiteral("删除(&D)"), QStringLiteral("删除条件"), 1760, 1076, 357, 96);
    // There is no row to delete yet; rowfocuschanged enables the button once there is a current
    // one.
    pb_delete->setEnabled(false);
    pb_insert = pictureButton(tabpage_2, "pb_insert", QStringLiteral("插入(&I)"), QStringLiteral("插入条件"), 1385, 1076, 357, 96);
    pb_add->setTabOrder(20);
    pb_insert->setTabOrder(30);
    pb_delete->setTabOrder(40);
    dw_4->bringToTop();

    // Not a built-in event, so it is declared before its handler is attached and before openScript
    // posts it by name.
    dw_4->declareEvent(QStringLiteral("ue_init"));
    dw_4->on(QStringLiteral("ue_init"), [this] { ue_init(); });
    dw_4->on(QStringLiteral("rowfocuschanged"), [this] { pb_delete->setEnabled(dw2->getRow() >= 1); });
    dw_4->on(QStringLiteral("itemchanged"), [this](rt::Args &a) {
        gridItemChanged(rt::toLong(a.value(0)), a.value(1).value<rt::DWObject>().Name, rt::toString(a.value(2)));
    });
    // A return of 1 from dberror suppresses the DataWindow's own error message.
    dw_4->on(QStringLiteral("dberror"), [] { return 1; });
    pb_add->on(QStringLiteral("clicked"), [this] { addClicked(); });
    pb_insert->on(QStringLiteral("clicked"), [this] { insertClicked(); });
    pb_delete->on(QStringLiteral("clicked"), [this] { deleteClicked(); });
}

// Cuts the text between WHERE and the next clause out of a select. A select without WHERE gives a
// null string.
QString w_query::conditionOf(const QString &select)
{
    const SqlClauses c = gf_sql_clauses(select);
    if (c.where < 0)
        return QString();
    qsizetype end = select.size();
    // Takes the nearer of the two clauses that follow WHERE. One that is missing or stands earlier
    // does not limit the text.
    for (qsizetype at : {c.groupBy, c.orderBy})
        if (at > c.where && at < end)
            end = at;
    // The 5 is the length of "WHERE". In "SELECT a FROM t WHERE a = 1 ORDER BY a" the clauses
    // begin at 16 and 28, so 7 characters from 21 are taken, " a = 1 " with its blanks.
    return select.mid(c.where + 5, end - c.where - 5);
}

void w_query::openScript()
{
    // The grid is required: the methods of both pages use iw_dw without testing it again, so a
    // missing one stops here.
    iw_dw = query::targetFromMessage();
    if (!iw_dw)
        rt::throwNullObject(QStringLiteral("iw_dw"));

    // The quick form of the table of the target's first column.
    QString ls_table = iw_dw->describe(QStringLiteral("#1.dbName"));
    // "fb_xsxx.zcj" gives the table "fb_xsxx", and the part after the first underscore gives the
    // form "dw_xsxx_query". A name without a dot yields no table and so no quick form.
    const qsizetype dot = ls_table.indexOf(QLatin1Char('.'));
    ls_table = dot < 0 ? QString() : rt::trim(ls_table.left(dot));
    const qsizetype under = ls_table.indexOf(QLatin1Char('_'));
    const QString ls_form = QStringLiteral("dw_") + (under < 0 ? ls_table : ls_table.mid(under + 1)) + QStringLiteral("_query");
    // A table without such a form is no error: page 1 then has no definition and no row, and adds
    // nothing to the condition.
    if (!ls_table.isEmpty() && dw1->setDataObject(ls_form) == 1) {
        dw1->setTransObject(&sqlca);
        // The form has just this one row, and its cells are the values to search for.
        dw1->insertRow(0);
    }

    // Kept for the drop-downs of the quick form, which offer only codes found under the list's own
    // condition. It is not part of the result returned.
    is_tiao = conditionOf(iw_dw->describe(QStringLiteral("DataWindow.Table.Select")));
    // Posted, not triggered, so the condition grid is set up after this script has ended. Code
    // that adds rows must let the event run first.
    dw2->postEvent(QStringLiteral("ue_init"));
    // The first page is selected as the tab control is made, and its
    // selection puts the focus in the quick form, as a change to page 1
    // does.
    dw1->setFocus();
}

// ---- page 1: the quick form ----------------------------------------------------------------

QString w_query::quickSelect(const QString &ls_col)
{
    // Builds the select for the drop-down of ls_col: its distinct values among the records that
    // fit the list's condition and the fields already filled in.
    QString ls_table = dw1->describe(ls_col + QStringLiteral(".dbName"));
    const qsizetype dot = ls_table.indexOf(QLatin1Char('.'));
    ls_table = rt::trim(dot < 0 ? ls_table : ls_table.left(dot));

    QString ls_fields;
    const long ll_count = rt::toLong(dw1->describe(QStringLiteral("DataWindow.Column.Count")));
    const long row = dw1->getRow();
    for (long ii = 1; ii <= ll_count; ++ii) {
        const QString ls_str = dw1->describe(QStringLiteral("#") + QString::number(ii) + QStringLiteral(".Name"));
        // Without a current row every value counts as empty, and only the list's condition
        // remains.
        const QString v = row > 0 ? dw1->getItemString(row, ls_str) : QString();
        if (!empty(v))
            ls_fields += QStringLiteral(" ( ") + ls_table + QLatin1Char('.') + ls_str + QStringLiteral(" = ")
                         + rt::sql::quoteLiteral(v) + QStringLiteral(") AND ");
    }
    // The list's own condition, kept whole when fields join it.
    QString ls_tiao;
    if (!empty(is_tiao))
        ls_tiao = ls_fields.isEmpty() ? is_tiao + QStringLiteral(" AND ")
                                      : QStringLiteral("(") + rt::trim(is_tiao) + QStringLiteral(") AND ");
    ls_tiao = rt::trim(ls_tiao + ls_fields);
    // Each part ends in " AND ", so after trimming one AND is left at the end: "( t.a = '1') AND"
    // becomes "( t.a = '1') ".
    if (rt::right(ls_tiao, 3) == QLatin1String("AND"))
        ls_tiao = rt::left(ls_tiao, rt::len(ls_tiao) - 3);

    QString sql = QStringLiteral("SELECT DISTINCT ") + ls_table + QLatin1Char('.') + ls_col + QStringLiteral(" FROM ") + ls_table;
    if (!empty(ls_tiao))
        sql += QStringLiteral(" WHERE ") + ls_tiao;
    return sql;
}

// Runs each time a field of the quick form gets the focus, so the codes offered follow what has
// been filled in so far. Columns without a drop-down are left alone.
void w_query::quickFocusChanged(const QString &ls_col)
{
    const QString ls_str = dw1->describe(ls_col + QStringLiteral(".dddw.Name"));
    if (ls_str == QLatin1String("?") || ls_str == QLatin1String("!") || empty(ls_str))
        return;
    rt::DWBase *child = nullptr;
    if (dw1->getChild(ls_col, child) != 1 || !child)
        return;
    child->setTransObject(&sqlca);
    // Replaces the select the drop-down was defined with, so its columns must still fit the single
    // column that quickSelect returns.
    child->setSQLSelect(quickSelect(ls_col));
    child->retrieve();
}

void w_query::cleanClicked()
{
    const long ll_count = rt::toLong(dw1->describe(QStringLiteral("DataWindow.Column.Count")));
    const long row = dw1->getRow();
    // Without a quick form there is no row, and the button does nothing.
    if (row < 1)
        return;
    // An empty text is what quickSelect and wf_get_tiao take as a field not filled in, so a
    // cleared form sets no condition.
    for (long ii = 1; ii <= ll_count; ++ii)
        dw1->setItem(row, dw1->describe(QStringLiteral("#") + QString::number(ii) + QStringLiteral(".Name")), QStringLiteral(""));
}

// ---- page 2: the condition grid -----------------------------------------------------------

void w_query::ue_init()
{
    // Fills the field list of the grid from the target's visible columns and leaves the grid
    // without rows. It starts by discarding what was there, so running it again begins afresh.
    dw2->reset();
    dw2->insertRow(0);
    dw2->setRedraw(false);
    const long ll_count = rt::toLong(iw_dw->describe(QStringLiteral("DataWindow.Column.Count")));
    dw2->clearValues("column_name");
    is_name_array.clear();
    is_dbname_array.clear();
    int item = 0;
    // Both arrays get one entry per column, empty for a hidden one, so the same index means the
    // same column in each.
    for (long ii = 1; ii <= ll_count; ++ii) {
        const QString n = QStringLiteral("#") + QString::number(ii);
        QString name, dbname;
        if (iw_dw->describe(n + QStringLiteral(".Visible")) == QLatin1String("1")) {
            name = iw_dw->describe(n + QStringLiteral(".Name"));
            dbname = iw_dw->describe(n + QStringLiteral(".dbName"));
            // The label of a column is found by its name with "_t" added. A visible column without
            // such a label is not offered, but it stays in the arrays.
            const QString header = iw_dw->describe(name + QStringLiteral("_t.Text"));
            if (header != QLatin1String("?") && header != QLatin1String("!"))
                dw2->setValue("column_name", ++item, header + QLatin1Char('\t') + dbname);
        }
        is_name_array << name;
        is_dbname_array << dbname;
    }
    // Row 0 means the current row, here the one inserted above. A grid without rows passes
    // okClicked unchecked, so the advanced page may stay unused.
    dw2->deleteRow(0);
    dw2->setRedraw(true);
}

QString w_query::wf_get_name(const QString &ls_dbname) const
{
    // Empty entries are hidden columns and are skipped, so an empty argument finds nothing. When
    // two columns share a database name, the first one answers.
    for (qsizetype ii = 0; ii < is_dbname_array.size(); ++ii)
        if (!is_dbname_array.at(ii).isEmpty() && is_dbname_array.at(ii) == ls_dbname)
            return is_name_array.at(ii);
    return QString();
}

QString w_query::typeOf(const QString &ls_name) const
{
    if (ls_name.isEmpty())
        return QString();
    const QString t = rt::lower(iw_dw->describe(ls_name + QStringLiteral(".coltype")));
    // A type that cannot be described becomes empty, which kindOf treats as a number.
    return t == QLatin1String("!") || t == QLatin1String("?") ? QString() : t;
}

// Fits the operator and value cells to the field just chosen. Changes to other columns are
// ignored.
void w_query::gridItemChanged(long row, const QString &column, const QString &data)
{
    if (column != QLatin1String("column_name"))
        return;
    dw2->setRedraw(false);
    // The row keeps its joining word.
    dw2->setItem(row, "column_result", QStringLiteral(""));
    // The old operator may be missing from the new field's list, so it is cleared first;
    // wf_setddlb then sets "=".
    dw2->setItem(row, "column_compare", QStringLiteral(""));
    // The data is the database name held by the chosen item, while the target is described by
    // column name, hence the lookup.
    const QString ls_name = wf_get_name(data);
    const QString ls_type = typeOf(ls_name);
    is_type = ls_type;
    const QString ls_sele = ls_name.isEmpty() ? QStringLiteral("!") : iw_dw->describe(ls_name + QStringLiteral(".dddw.name"));
    // Without a drop-down the value cell is set up from the column's own code list or, failing
    // that, from its type. Otherwise it copies the target's drop-down.
    if (ls_sele == QLatin1String("?") || ls_sele == QLatin1String("!") || ls_sele.isEmpty()) {
        wf_setddlb(ls_type, false);
        QString ls_ddlb = ls_name.isEmpty() ? QString() : iw_dw->describe(ls_name + QStringLiteral(".values"));
        if (ls_ddlb == QLatin1String("?") || ls_ddlb == QLatin1String("!"))
            ls_ddlb.clear();
        wf_seteditmask(ls_type, ls_ddlb);
    } else {
        wf_setddlb(ls_type, true);
        wf_setdddw(ls_sele, iw_dw->describe(ls_name + QStringLiteral(".dddw.DisplayColumn")),
                   iw_dw->describe(ls_name + QStringLiteral(".dddw.DataColumn")));
    }
    dw2->setColumn("column_result");
    dw2->setRedraw(true);
}

// Chooses the operators on offer. Text gets equality and the three LIKE forms; dates, and other
// types without a drop-down, get the ordering ones; other types chosen from a drop-down get
// equality only.
int w_query::wf_setddlb(const QString &as_type, bool ab_dddw)
{
    const QString t = rt::left(as_type, 4);
    // Each entry is the shown word, a tab and the stored operator, with a slash between entries.
    QString list;
    if (t == QLatin1String("char"))
        list = QStringLiteral("等于\t=/不等于\t!=/左包含\tllike/右包含\trlike/全包含\tlike");
    else if (t == QLatin1String("date") || !ab_dddw)
        list = QStringLiteral("等于\t=/大于\t>/大于等于\t>=/小于\t</小于等于\t<=/不等于\t!=");
    else
        list = QStringLiteral("等于\t=/不等于\t!=");
    // Modify returns an empty text on success and a message otherwise. On failure the operator
    // cell stays empty.
    if (!dw2->modify(QStringLiteral("column_compare.values = \"") + list + QLatin1Char('"')).isEmpty())
        return -1;
    // "=" is in all three lists, so the preset fits whatever the type.
    dw2->setItem(dw2->getRow(), "column_compare", QStringLiteral("="));
    return 1;
}

int w_query::wf_seteditmask(const QString &as_type, const QString &as_ddlb)
{
    if (!as_ddlb.isEmpty()) {
        // Modify changes the column's edit style and not a single cell. The list stands inside
        // double quotes, so quotes within it go through dwQuote first.
        for (const QString &m : {QStringLiteral("column_result.ddlb.limit=40"), QStringLiteral("column_result.ddlb.autohscroll=yes"),
                                 QStringLiteral("column_result.ddlb.allowedit=yes "), QStringLiteral("column_result.ddlb.vscrollbar=yes "),
                                 QStringLiteral("column_result.ddlb.useasborder=yes"),
                                 QStringLiteral("column_result.values=\"") + rt::dwQuote(as_ddlb) + QLatin1Char('"'),
                                 QStringLiteral("column_result.ddlb.ShowList=yes")})
            dw2->modify(m);
    } else if (rt::left(as_type, 4) == QLatin1String("date")) {
        // The mask also covers datetime, as only four letters are compared. dateLiteral drops the
        // slashes again.
        dw2->modify(QStringLiteral("column_result.editmask.mask= \"####/##/##\""));
    } else {
        dw2->modify(QStringLiteral("column_result.Edit.AutoSelect = yes"));
        dw2->modify(QStringLiteral("column_result.edit.limit = 40"));
    }
    return 1;
}

int w_query::wf_setdddw(const QString &as_dddw, const QString &as_display, const QString &as_data)
{
    // The drop-down object is named first, because the display and data columns set next belong to
    // it.
    for (const QString &m : {QStringLiteral("column_result.dddw.name='") + as_dddw + QLatin1Char('\''),
                             QStringLiteral("column_result.dddw.DisplayColumn ='") + as_display + QLatin1Char('\''),
                             QStringLiteral("column_result.dddw.DataColumn='") + as_data + QLatin1Char('\''),
                             QStringLiteral("column_result.dddw.Autohscroll=yes"), QStringLiteral("column_result.dddw.Allowedit=yes "),
                             QStringLiteral("column_result.dddw.VScrollBar=yes"), QStringLiteral("column_result.dddw.useasborder=yes"),
                             QStringLiteral("column_result.dddw.ShowList=yes")})
        dw2->modify(m);
    rt::DWBase *child = nullptr;
    if (dw2->getChild(QStringLiteral("column_result"), child) == 1 && child) {
        // The child starts without rows of its own from this grid, so it is given the connection
        // and retrieved. codeItems later reads the same rows to find codes shown alike.
        child->setTransObject(&sqlca);
        child->retrieve();
    }
    return 1;
}

void w_query::addClicked()
{
    // A pending edit is taken over first; if it is refused, no row is added and the user stays in
    // the cell.
    if (dw2->acceptText() != 1)
        return;
    const long ll_row = dw2->insertRow(0);
    dw2->scrollToRow(ll_row);
    // The joining word belongs to the earlier of two rows, so adding row 3 writes "and" into row
    // 2.
    if (ll_row > 1)
        dw2->setItem(ll_row - 1, "column_conn", QStringLiteral("and"));
    // Raised by hand so that the delete button is brought up to date even if the grid raised no
    // such event itself.
    dw2->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw2->getRow())});
    dw2->setColumn("column_name");
    dw2->setFocus();
}

void w_query::insertClicked()
{
    if (dw2->acceptText() != 1)
        return;
    // Goes in before the current row, or at the end when there is none, as 0 appends.
    const long ll_row = dw2->insertRow(dw2->getRow());
    dw2->scrollToRow(ll_row);
    // Here the new row gets the joining word itself, because it stands before another: inserted at
    // 2, it links to the old row 2, now row 3.
    if (ll_row > 0)
        dw2->setItem(ll_row, "column_conn", QStringLiteral("and"));
    dw2->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw2->getRow())});
    dw2->setColumn("column_name");
    dw2->setFocus();
}

void w_query::deleteClicked()
{
    if (dw2->acceptText() != 1)
        return;
    dw2->deleteRow(0);
    // After the last row has gone the current row is 0, and this event disables the button.
    dw2->triggerEvent(QStringLiteral("rowfocuschanged"), rt::Args{QVariant::fromValue<qlonglong>(dw2->getRow())});
    dw2->setFocus();
}

// ---- confirm and the condition ---------------------------------------------------------------

void w_query::showCell(long row, const QString &column)
{
    // The grid is on page 2, so the page must be in front before the cell can take the focus.
    tab_1->selectTab(2);
    dw2->scrollToRow(row);
    dw2->setColumn(column);
    dw2->setFocus();
}

// Turns one grid row into SQL, or returns an empty text if the row is unusable. okClicked calls it
// with tell set to report the fault; wf_get_tiao calls it silently to collect the result.
QString w_query::comparison(long row, bool tell)
{
    const QString ls_col = rt::trim(itemText(dw2, row, "column_name"));
    const QString ls_compare = rt::trim(itemText(dw2, row, "column_compare"));
    const QString ls_value = rt::trim(itemText(dw2, row, "column_result"));
    // Gives the null string that both callers read as a refusal. The message and the jump to the
    // cell happen only when tell is set.
    auto refuse = [&](const QString &message, const char *column) {
        if (tell) {
            query::tell(QStringLiteral("第 ") + QString::number(row) + message);
            showCell(row, QString::fromLatin1(column));
        }
        return QString();
    };
    // Only the target's own fields and the fixed operators.
    const QString ls_name = wf_get_name(ls_col);
    if (ls_name.isEmpty())
        return refuse(QStringLiteral(" 行项目名为空，请选择!!!"), "column_name");
    const QString kind = kindOf(typeOf(ls_name));
    const bool like = kLike.contains(ls_compare);
    // The LIKE forms are accepted for text alone, so a number, date or time with one of them is
    // refused here and the branches below need not consider it.
    if (!kCompare.contains(ls_compare) && !(like && kind == QLatin1String("text")))
        return refuse(QStringLiteral(" 行条件为空，请选择!!!"), "column_compare");

    const QStringList codes = codesShownAlike(dw2, QStringLiteral("column_result"), ls_value);
    if (kind == QLatin1String("number")) {
        if (!rt::isNumber(ls_value))
            return refuse(QStringLiteral(" 行结果不是有效的数字，请重新输入!!!"), "column_result");
        // The number as the database reads it ("９０" typed is 90). Blanks
        // on both sides: "zcj !=-5" would be read as an operator "!=-" by
        // PostgreSQL.
        QStringList numbers;
        // The typed value comes first in codes and has just passed the number test. Other codes of
        // the same name join it only if they are numbers, as they are written without quotes.
        for (const QString &c : codes)
            if (rt::isNumber(c))
                numbers << rt::numberText(c).trimmed();
        return compareWith(ls_col, ls_compare, numbers.isEmpty() ? QStringList{rt::numberText(ls_value)} : numbers);
    }
    if (kind == QLatin1String("date")) {
        const QString date = dateLiteral(ls_value);
        if (date.isNull())
            return refuse(QStringLiteral(" 行结果不是有效的日期，请重新输入!!!"), "column_result");
        // Dates are compared singly, without looking for codes shown alike.
        return ls_col + QLatin1Char(' ') + ls_compare + QLatin1Char(' ') + date;
    }
    const QString result = QStringLiteral("column_result");
    // Text and time are left at this point. Time cannot carry a LIKE form and goes on to the
    // quoted comparison at the end.
    if (ls_compare == QLatin1String("llike"))
        return likeCondition(dw2, result, ls_col, QString(), ls_value, QStringLiteral("%"));
    if (ls_compare == QLatin1String("rlike"))
        return likeCondition(dw2, result, ls_col, QStringLiteral("%"), ls_value, QString());
    if (ls_compare == QLatin1String("like"))
        return likeCondition(dw2, result, ls_col, QStringLiteral("%"), ls_value, QStringLiteral("%"));
    QStringList literals;
    for (const QString &c : codes)
        literals << rt::sql::quoteLiteral(c);
    return compareWith(ls_col, ls_compare, literals);
}

void w_query::okClicked()
{
    // A value still being typed is not in the row until it is accepted, so both pages are taken
    // over before the checks.
    dw1->acceptText();
    dw2->acceptText();
    struct Check {
        const char *column;
        const char *message;
    };
    static const Check checks[] = {{"column_name", " 行项目名为空，请选择!!!"},
                                   {"column_compare", " 行条件为空，请选择!!!"},
                                   {"column_result", " 行结果为空，请选择!!!"}};
    // Stops at the first faulty cell, shows it and leaves the window open. The cells are tested
    // from left to right for being empty before the row is judged as a whole.
    for (long ii = 1; ii <= dw2->rowCount(); ++ii) {
        for (const Check &c : checks) {
            if (empty(itemText(dw2, ii, c.column))) {
                query::tell(QStringLiteral("第 ") + QString::number(ii) + QString::fromUtf8(c.message));
                showCell(ii, QString::fromLatin1(c.column));
                return;
            }
        }
        // comparison has already shown the message and moved to the cell.
        if (comparison(ii, true).isEmpty())
            return;
    }
    ib_answered = true;
    // The result is the condition without the word WHERE. It is empty when nothing was filled in,
    // which differs from the "cancel" of a dismissed window.
    rt::closeWithReturn(this, wf_get_tiao());
}

QString w_query::wf_get_tiao()
{
    dw1->acceptText();
    dw2->acceptText();

    QString ls_table = dw1->describe(QStringLiteral("#1.dbName"));
    const qsizetype dot = ls_table.indexOf(QLatin1Char('.'));
    ls_table = rt::trim(dot < 0 ? QString() : ls_table.left(dot));

    // The quick condition.
    QString ls_tiao;
    // Without a quick form the count is 0, so the loop is skipped and only the advanced page
    // counts.
    const long ll_count = dw1->hasDefinition() ? rt::toLong(dw1->describe(QStringLiteral("DataWindow.Column.Count"))) : 0;
    const long row = dw1->getRow();
    const bool exact = rb_1->isChecked();
    for (long ii = 1; ii <= ll_count && row > 0; ++ii) {
        const QString ls_col = dw1->describe(QStringLiteral("#") + QString::number(ii) + QStringLiteral(".Name"));
        const QString v = dw1->getItemString(row, ls_col);
        if (empty(v))
            continue;
        const QString field = ls_table + QLatin1Char('.') + ls_col;
        QStringList literals;
        // Several codes with the chosen name are all accepted, so a field set to 城镇 finds the
        // records under either code.
        for (const QString &c : codesShownAlike(dw1, ls_col, v))
            literals << rt::sql::quoteLiteral(c);
        // With 张伟 in the name field of fb_xsxx, exact mode gives " ( fb_xsxx.name = '张伟') AND "
        // and fuzzy mode puts "Like '%张伟%' ESCAPE '!'" in place of the comparison.
        ls_tiao += exact ? QStringLiteral(" ( ") + compareWith(field, QStringLiteral("="), literals) + QStringLiteral(") AND ")
                         : QStringLiteral(" ( ") + likeCondition(dw1, ls_col, field, QStringLiteral("%"), v, QStringLiteral("%"))
                               + QStringLiteral(") AND ");
    }
    ls_tiao = rt::trim(ls_tiao);
    // Removes the AND left after the last field, as quickSelect does.
    if (rt::right(ls_tiao, 3) == QLatin1String("AND"))
        ls_tiao = rt::left(ls_tiao, rt::len(ls_tiao) - 3);

    // The advanced condition: the joining word of the last row is not used,
    // a missing one between rows joins with "and".
    QStringList comparisons, links;
    for (long ii = 1; ii <= dw2->rowCount(); ++ii) {
        const QString c = comparison(ii, false);
        // A skipped row takes its joining word with it, so comparisons and links stay the same
        // length.
        if (c.isEmpty())
            continue;
        comparisons << c;
        // Anything other than "or", an empty cell included, joins with "and".
        links << (rt::trim(itemText(dw2, ii, "column_conn")) == QLatin1String("or") ? QStringLiteral("or") : QStringLiteral("and"));
    }
    QString ls_where;
    // Two rows joined by "or" give "a = 1 or b = 2" and trailing blanks. No brackets are set
    // between rows, so SQL's own order holds: "a or b and c" means a or (b and c).
    for (qsizetype i = 0; i < comparisons.size(); ++i)
        ls_where += comparisons.at(i) + QLatin1Char(' ') + (i + 1 < comparisons.size() ? links.at(i) : QString()) + QLatin1Char(' ');

    if (ls_tiao.isEmpty())
        return ls_where;
    // The brackets keep an "or" of the grid inside the quick condition: "( q) AND (a or b)" still
    // demands q in both cases.
    if (!ls_where.isEmpty())
        return ls_tiao + QStringLiteral(" AND (") + ls_where + QLatin1Char(')');
    return ls_tiao;
}
