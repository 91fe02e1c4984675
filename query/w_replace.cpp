// w_replace: find and replace in a list.
#include "query/w_replace.h"

#include "query/query_common.h"
#include "runtime/core/convert.h"
#include "runtime/core/registry.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/data/coltype.h"
#include "runtime/dw/savechanges.h"
#include "runtime/core/error.h"
#include "session/rights.h"
#include "session/session.h"
#include "session/uo_function.h"
#include "runtime/sql/failuretext.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Searches one column of a list and changes the cells found. Opening takes the target list and
// fills the column box, keeping the column names in the same order, so a chosen position leads to
// a name. Find and replace share il_currentrow as the search cursor: find steps past it before
// testing a row, while replace tests the cursor row itself, so a replace after a find changes the
// row just shown. A replace collects and checks its new values first, then writes them, moves the
// list and saves once. A null QString stands for a null cell and is kept apart from the empty
// string.
RT_REGISTER_CLASS(w_replace, Window);

using query::make;

namespace {

const QString kNull = QStringLiteral("[空值]");
// The range is recognised by these texts, so they must equal the items the constructor adds to
// ddlb_4. Any other range text, such as 全部, searches downward.
const QString kUp = QStringLiteral("向上");
const QString kDown = QStringLiteral("向下");

// Prefixes are enough, because a type may carry a length, as char(30) does, and because date and
// time also cover datetime and timestamp. Other types are handled as numbers.
bool textType(const QString &type)
{
    return type.startsWith(QLatin1String("char")) || type.startsWith(QLatin1String("date"))
           || type.startsWith(QLatin1String("time"));
}

// What is looked for in a column: in a number column a number typed with
// full-width digits (from an input method) is that number.
QString lookedFor(const QString &type, const QString &find)
{
    return find.isNull() || textType(type) ? find : rt::numberText(find);
}

bool maySave() { return session::may(session::Right::Replace); }

rt::PictureButton *button(rt::Object *parent, const char *name, const QString &text, const QString &tip, int y, int tab)
{
    auto *b = make<rt::PictureButton>(parent, name, 1371, y, 411, 96);
    b->setText(text);
    b->setToolTip(tip);
    b->setTabOrder(tab);
    return b;
}

rt::DropDownListBox *list(rt::Object *parent, const char *name, int x, int y, int w, int h, bool edit, int tab)
{
    auto *l = make<rt::DropDownListBox>(parent, name, x, y, w, h);
    l->setAllowEdit(edit);
    // Items keep the order they are added in. The column box needs this, because il_index is used
    // as a position in is_fielden.
    l->setSorted(false);
    l->setVScrollBar(true);
    l->setTabOrder(tab);
    return l;
}

rt::StaticText *label(rt::Object *parent, const char *name, const QString &text, int x, int y, int w)
{
    auto *t = make<rt::StaticText>(parent, name, x, y, w, 48);
    t->setText(text);
    return t;
}

// The pattern is anchored at both ends, so cj1 to cj5 match but zcj, which receives the total,
// does not.
bool isScore(const QString &column)
{
    static const QRegularExpression score(QStringLiteral("^cj[1-5]$"));
    return score.match(column).hasMatch();
}

} // namespace

w_replace::w_replace(rt::Object *parent) : rt::Window(parent)
{
    query::responseWindow(this, QStringLiteral("w_replace"), QStringLiteral("查找与替换"), true, 1851, 916);
    setIcon(QString());

    cbx_2 = make<rt::CheckBox>(this, "cbx_2", 864, 636, 494, 60);
    cbx_2->setText(QStringLiteral("全字匹配(&Y)"));
    cbx_2->setTabOrder(0);
    cbx_1 = make<rt::CheckBox>(this, "cbx_1", 864, 548, 494, 60);
    cbx_1->setText(QStringLiteral("区分大小写(&H)"));
    cbx_1->setTabOrder(0);
    ddlb_4 = list(this, "ddlb_4", 389, 552, 338, 300, false, 40);
    for (const char *item : {"全部", "向上", "向下"})
        ddlb_4->addItem(QString::fromUtf8(item));
    ddlb_4->selectItem(1);
    st_4 = label(this, "st_4", QStringLiteral("搜索范围："), 82, 572, 297);
    ddlb_1 = list(this, "ddlb_1", 379, 88, 887, 824, false, 10);
    pb_cancel = button(this, "pb_cancel", QStringLiteral("取消(&C)"), QStringLiteral("放弃"), 372, 80);
    pb_cancel->setCancel(true);
    pb_replaceall = button(this, "pb_replaceall", QStringLiteral("全部替换(&A)"), QStringLiteral("替换所有记录"), 260, 70);
    pb_replace = button(this, "pb_replace", QStringLiteral("替换(&R)"), QStringLiteral("替换当前记录"), 148, 60);
    pb_find = button(this, "pb_find", QStringLiteral("查找下一处(&F)"), QStringLiteral("开始查找"), 36, 50);
    pb_find->setDefault(true);
    ddlb_3 = list(this, "ddlb_3", 379, 340, 887, 692, true, 30);
    ddlb_3->addItem(kNull);
    // The box starts blank although the marker is its only item; a blank box means the empty
    // string, not null.
    ddlb_3->setText(QString());
    ddlb_2 = list(this, "ddlb_2", 379, 212, 887, 692, true, 20);
    ddlb_2->addItem(kNull);
    ddlb_2->setText(QString());
    st_3 = label(this, "st_3", QStringLiteral("替换内容："), 82, 356, 288);
    st_2 = label(this, "st_2", QStringLiteral("查找内容："), 82, 232, 288);
    st_1 = label(this, "st_1", QStringLiteral("查 找 列："), 82, 108, 288);
    gb_1 = make<rt::GroupBox>(this, "gb_1", 37, 12, 1280, 460);
    gb_2 = make<rt::GroupBox>(this, "gb_2", 37, 488, 1755, 300);
    gb_2->setText(QStringLiteral("选项："));

    // Only the role that changes data replaces.
    if (!maySave()) {
        pb_replace->setEnabled(false);
        pb_replaceall->setEnabled(false);
    }

    on(QStringLiteral("open"), [this] { openScript(); });
    // The event's first argument is the chosen position, counted from 1. The search cursor stays
    // where it was, so a search in another column goes on from the same row.
    ddlb_1->on(QStringLiteral("selectionchanged"), [this](rt::Args &a) { il_index = rt::toLong(a.value(0)); });
    ddlb_4->on(QStringLiteral("selectionchanged"), [this] { rangeChanged(); });
    pb_find->on(QStringLiteral("clicked"), [this] { wf_find(); });
    pb_replace->on(QStringLiteral("clicked"), [this] { wf_replace(true); });
    // wf_replace reports nothing back, so the window closes after a refused replace as well as
    // after a completed one.
    pb_replaceall->on(QStringLiteral("clicked"), [this] {
        wf_replace(false);
        rt::closeWindow(this);
    });
    pb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

void w_replace::openScript()
{
    // Without a target the column box stays empty and il_index stays 0; find and replace then
    // return at once.
    iw_dw = query::targetFromMessage();
    if (iw_dw)
        wf_addcolumn(ddlb_1);
}

void w_replace::wf_addcolumn(rt::DropDownListBox *ddlb)
{
    const long n = rt::toLong(iw_dw->describe(QStringLiteral("DataWindow.Column.Count")));
    for (long i = 1; i <= n; ++i) {
        const QString name = iw_dw->describe(QStringLiteral("#") + QString::number(i) + QStringLiteral(".name"));
        // A column's header is the text object named after it with _t added, so ksh takes its
        // caption from ksh_t.
        const QString header = iw_dw->describe(name + QStringLiteral("_t.Text"));
        if (iw_dw->describe(name + QStringLiteral(".Visible")) == QLatin1String("1")) {
            ddlb->addItem(header);
            is_fielden << name;
        }
    }
    il_index = 1;
    ddlb->selectItem(1);
}

// Places the cursor for the next find. With row 3 current, 向下 stores 2 and find begins at 3, while
// 向上 stores 3 and find begins at 2. 全部 leaves the cursor alone.
void w_replace::rangeChanged()
{
    if (!iw_dw)
        return;
    const QString range = ddlb_4->text();
    if (range == kDown)
        il_currentrow = iw_dw->getRow() - 1;
    else if (range == kUp)
        il_currentrow = iw_dw->getRow();
}

QString w_replace::valueOf(const QString &text)
{
    if (text == kNull)
        return QString();
    // A null QString would read as the null marker further on, so a box without text is turned
    // into an empty, non-null string.
    return text.isNull() ? QStringLiteral("") : text;
}

// A position outside the list, including the initial 0, gives an empty name, which the callers
// take as nothing to search.
QString w_replace::column() const
{
    return il_index >= 1 && il_index <= is_fielden.size() ? is_fielden.at(il_index - 1) : QString();
}

bool w_replace::matches(const QString &cell, const QString &find, bool matchCase, bool wholeCell)
{
    // Null is settled before any text is compared, because Qt treats a null and an empty QString
    // as equal: without these two tests the marker would also match empty cells.
    if (find.isNull())
        return cell.isNull();
    if (cell.isNull())
        return false;
    const QString c = matchCase ? cell : rt::lower(cell);
    const QString f = matchCase ? find : rt::lower(find);
    return wholeCell ? c == f : rt::pos(c, f) > 0;
}

void w_replace::wf_find()
{
    const QString col = column();
    if (!iw_dw || col.isEmpty())
        return;
    const long n = iw_dw->rowCount();
    const QString find = lookedFor(typeOf(col), valueOf(ddlb_2->text()));
    const bool matchCase = cbx_1->isChecked();
    const bool wholeCell = cbx_2->isChecked();
    // Numbers are compared through their text too, so a find of 0 without the whole-cell option
    // hits the score 10.
    auto hit = [&](long r) { return matches(iw_dw->getItemString(r, col), find, matchCase, wholeCell); };

    if (ddlb_4->text() == kUp) {
        // From the row above the cursor (the last row when the cursor lies
        // beyond the rows) up to row 1.
        long r = std::min(il_currentrow - 1, n);
        for (; r >= 1; --r) {
            if (hit(r)) {
                iw_dw->scrollToRow(r);
                break;
            }
        }
        il_currentrow = r;
        if (r <= 1)
            query::tell(QStringLiteral("已经查找到第一行!!!"));
        return;
    }
    // The lower bound of 1 covers a negative cursor, which repeated finds upward can leave behind.
    long r = std::max(il_currentrow + 1, 1L);
    for (; r <= n; ++r) {
        if (hit(r)) {
            iw_dw->scrollToRow(r);
            break;
        }
    }
    // After a miss the cursor is past the last row, so another find downward only repeats the
    // message. With ten rows, a hit on row 10 gives the message at once and the next find sets the
    // cursor to 11.
    il_currentrow = r;
    if (r >= n)
        query::tell(QStringLiteral("已经查找到最后一行!!!"));
}

QString w_replace::replaced(const QString &cell, const QString &find, const QString &repl) const
{
    // A null cell is replaced as a whole even when the whole-cell option is off.
    if (find.isNull() || cbx_2->isChecked())
        return repl;
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    // The case option is passed on so that the parts replaced are those that matched: with case
    // ignored, ab replaced by z turns xABy into xzy.
    return uo_fun->f_replace(cell, find, repl, cbx_1->isChecked());
}

QString w_replace::typeOf(const QString &col) const
{
    return rt::lower(iw_dw->describe(col + QStringLiteral(".coltype")));
}

bool w_replace::acceptable(const QString &col, const QString &type, const QString &value) const
{
    if (value.isNull())
        return true;
    // The column holds the value as it is or it is refused: a text past the
    // column's length or a number past its range is never cut or dropped.
    const bool text = textType(type);
    // Blank text passes for a number column, because write() stores it as null.
    if (!text && rt::trim(value).isEmpty())
        return true;
    if (text || rt::isNumber(value)) {
        QVariant stored;
        // This conversion is only a trial: its result is dropped, and write() later puts the value
        // in the list.
        const QVariant in = text ? QVariant(value) : QVariant(rt::toDouble(value));
        const rt::dw::Conv conv = rt::dw::convertValue(rt::dw::ColType::fromText(type), in, stored);
        if (conv == rt::dw::Conv::TooLong) {
            query::tell(QStringLiteral("替换后的值“") + value + QStringLiteral("”超过了该列的长度!!!"));
            return false;
        }
        if (conv != rt::dw::Conv::Ok) {
            query::tell(QStringLiteral("替换后的值“") + value + QStringLiteral("”超出了该列的范围!!!"));
            return false;
        }
    }
    if (text)
        return true;
    if (!rt::isNumber(value)) {
        query::tell(QStringLiteral("替换后的值“") + value + QStringLiteral("”不是有效的数字!!!"));
        return false;
    }
    // The limit is tested before the whole-number rule, so with gl_bjs at 8 a value of 8.5 is
    // refused as too high.
    if (col == QLatin1String("zdbj")) {
        const double d = rt::toDouble(value);
        if (d > double(gl_bjs)) {
            query::tell(QStringLiteral("指定班级不能超过 ") + QString::number(gl_bjs));
            return false;
        }
        if (d < 1) {
            query::tell(QStringLiteral("指定班级必须大于零!!!"));
            return false;
        }
    }
    // A whole-number column takes the number typed or refuses it: 85.5 is
    // never stored as 86.
    if (rt::dw::isIntegerType(type)) {
        const double d = rt::toDouble(value);
        if (d != std::round(d)) {
            query::tell(QStringLiteral("替换后的值“") + value + QStringLiteral("”不是整数!!!"));
            return false;
        }
    }
    return true;
}

// Expects a value that acceptable() has passed, since nothing is checked again here.
void w_replace::write(long row, int col, const QString &type, bool score, const QString &value)
{
    if (value.isNull()) {
        iw_dw->setItem(row, col, QVariant());
    } else if (type.startsWith(QLatin1String("char")) || type.startsWith(QLatin1String("date"))
               || type.startsWith(QLatin1String("time"))) {
        iw_dw->setItem(row, col, value);
    } else if (rt::trim(value).isEmpty()) {
        iw_dw->setItem(row, col, QVariant());
    } else {
        iw_dw->setItem(row, col, rt::toDouble(value));
    }

    // A score keeps the total up to date, as typing does.
    if (score && iw_dw->columnIndex(QStringLiteral("zcj")) > 0) {
        double total = 0;
        for (int i = 1; i <= 5; ++i) {
            const QString name = QStringLiteral("cj%1").arg(i);
            if (iw_dw->columnIndex(name) < 1)
                continue;
            const double cj = iw_dw->getItemNumber(row, name);
            // A null score is read as NaN and would turn the whole sum into NaN, so it is left
            // out. The new score is already in the row and is counted.
            if (!std::isnan(cj))
                total += cj;
        }
        // Rounding removes the binary residue of a sum such as 0.1 + 0.2, which is not exactly
        // 0.3.
        iw_dw->setItem(row, "zcj", rt::round(total, 2));
    }
}

void w_replace::wf_replace(bool lb_exit)
{
    // Rights are checked where the data changes, not only by the buttons.
    if (!iw_dw || !maySave())
        return;
    // A value still being typed in the list is taken over first, so that the search sees it; if
    // that fails, nothing is replaced.
    if (iw_dw->acceptText() != 1)
        return;
    const QString col = column();
    const long n = iw_dw->rowCount();
    if (col.isEmpty())
        return;
    if (n < 1) {
        // Nothing to search: the search ended, as past its last row.
        query::tell(ddlb_4->text() == kUp ? QStringLiteral("已经查找到第一行!!!") : QStringLiteral("已经查找到最后一行!!!"));
        return;
    }
    const QString find = lookedFor(typeOf(col), valueOf(ddlb_2->text()));
    const QString repl = valueOf(ddlb_3->text());
    if (!find.isNull() && repl.isNull() && !cbx_2->isChecked()) {
        // A part of a cell cannot become null.
        query::tell(QStringLiteral("替换内容为[空值]时只能全字匹配!!!"));
        return;
    }
    const bool matchCase = cbx_1->isChecked();
    const bool wholeCell = cbx_2->isChecked();
    const bool up = ddlb_4->text() == kUp;

    if (il_currentrow < 1)
        il_currentrow = 1;

    // Every change is worked out and checked first; a value the column
    // refuses stops the replace before anything is written.
    const int colNo = iw_dw->columnIndex(col);
    const QString type = typeOf(col);
    std::vector<std::pair<long, QString>> changes;
    // Going up, a cursor left past the end by an earlier search is brought back to the last row.
    long ii = up ? std::min(il_currentrow, n) : il_currentrow;
    const long step = up ? -1 : 1;
    for (; up ? ii >= 1 : ii <= n; ii += step) {
        const QString cell = iw_dw->getItemString(ii, colNo);
        if (!matches(cell, find, matchCase, wholeCell))
            continue;
        QString value = replaced(cell, find, repl);
        // Leaving here drops the changes collected so far and does not advance the cursor.
        if (!acceptable(col, type, value))
            return;
        changes.emplace_back(ii, std::move(value));
        // ii stays on the changed row and becomes the cursor. The next replace tests that row
        // again and moves on if it no longer matches.
        if (lb_exit)
            break;
    }
    // Each changed row is written; the list then shows the last of them as
    // its current row. (Nothing is painted while the rows change, so a
    // scroll to each row in turn would show the user nothing else: it
    // would only move the list's current row and selection through every
    // row, at a cost that grows with the rows of the list for each one.)
    const bool score = isScore(col);
    for (const auto &[row, value] : changes)
        write(row, colNo, type, score, value);
    if (!changes.empty())
        iw_dw->scrollToRow(changes.back().first);
    il_currentrow = ii;

    // A change in the last row gives the message too, as no row is left after it. It comes before
    // the save, so a failed save shows a second message.
    if (!up && ii >= iw_dw->rowCount())
        query::tell(QStringLiteral("已经查找到最后一行!!!"));
    else if (up && ii <= 1)
        query::tell(QStringLiteral("已经查找到第一行!!!"));

    if (changes.empty())
        return;
    QString err;
    // A failed save leaves the changed cells in the list. When saveMayBeStored() holds, the reason
    // is shown without the words that the update failed.
    if (rt::saveChanges(*iw_dw, sqlca, &err) != 1)
        query::tell(rt::saveMayBeStored(sqlca) ? rt::sql::refusalText(err)
                                               : QStringLiteral("数据更新失败!!!") +
                                                     (err.isEmpty() ? QString() : QStringLiteral("\n错误信息：") + rt::sql::refusalText(err)));
}
