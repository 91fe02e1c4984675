/*
 * Guards a save against condition numbers whose text changed after the user picked them.
 * codesAsShown takes a snapshot of the drop-downs, collects the pending codes, reads sys_code on
 * the caller's transaction and compares the two by text, without touching a row. The snapshot it
 * hands out then serves the repair: readCodesAgain refreshes the drop-downs, and putBackByText
 * finds a code's old text in the snapshot and that text's number in the refreshed lists. The order
 * matters, since a snapshot taken after readCodesAgain would already hold the new texts.
 */
#include "students/condition_codes.h"

#include "runtime/core/value.h"
#include "runtime/dw/dwbase.h"
#include "runtime/sql/transaction.h"

#include <QSet>
#include <QSqlQuery>

#include <tuple>

namespace students {

namespace {

QStringList conditionColumns(const rt::DWBase &dw)
{
    QStringList out;
    for (int i = 1; i <= 5; ++i) {
        const QString col = QStringLiteral("tj") + QString::number(i);
        if (dw.columnIndex(col) > 0)
            out << col;
    }
    return out;
}

// The row's own status (column 0) is asked first: in a new row a code counts whatever its column's
// status says.
bool pending(const rt::DWBase &dw, long row, int col)
{
    const rt::DWItemStatus rowStatus = dw.getItemStatus(row, 0, rt::DWBuffer::Primary);
    if (rowStatus == rt::DWItemStatus::New || rowStatus == rt::DWItemStatus::NewModified)
        return true;
    // In a row already stored only a changed column counts, so editing a name does not bring the
    // row's untouched code into the check.
    return dw.getItemStatus(row, col, rt::DWBuffer::Primary) == rt::DWItemStatus::DataModified;
}

// Calls `each(row, column name, column number, code)` for every pending
// code of `dw` in `columns` that is not null.
template <class F> void forPending(const rt::DWBase &dw, const QStringList &columns, F each)
{
    std::vector<std::pair<QString, int>> cols;
    for (const QString &c : columns)
        if (const int n = dw.columnIndex(c); n > 0)
            cols.emplace_back(c, n);
    if (cols.empty())
        return;
    for (long r = 1; r <= dw.rowCount(); ++r)
        for (const auto &[name, n] : cols) {
            if (!pending(dw, r, n))
                continue;
            const QVariant v = dw.getItem(r, n);
            if (!rt::isNull(v))
                each(r, name, n, v.toLongLong());
        }
}

} // namespace

// A column with no drop-down, or an empty one, gets no entry, so columns() leaves it out.
ConditionCodes ConditionCodes::shown(rt::DWBase &dw)
{
    ConditionCodes out;
    for (const QString &col : conditionColumns(dw)) {
        rt::DWBase *child = nullptr;
        if (dw.getChild(col, child) != 1 || !child)
            continue;
        // The drop-down holds the values of its condition only (its filter).
        for (long r = 1; r <= child->rowCount(); ++r) {
            const QVariant xh = child->getItem(r, "xh");
            if (rt::isNull(xh))
                continue;
            out.add(col, child->getItemString(r, "code"), xh.toLongLong(), child->getItemString(r, "name"));
        }
    }
    return out;
}

// The first call for a column fixes its condition and its place in columns(); later calls only add
// texts.
void ConditionCodes::add(const QString &column, const QString &condition, qlonglong number, const QString &text)
{
    if (!m_condition.contains(column)) {
        m_columns << column;
        m_condition.insert(column, condition);
    }
    // (a number two values share stands for the first)
    QHash<qlonglong, QString> &texts = m_text[column];
    if (!texts.contains(number))
        texts.insert(number, text);
}

// `stored` is emptied first, so a failed reading leaves it empty rather than half filled.
bool ConditionCodes::readStored(rt::Transaction &tr, ConditionCodes &stored) const
{
    stored = ConditionCodes();
    QSqlQuery q(tr.database());
    q.setForwardOnly(true);
    // The order decides which text wins where two values share a number: add() keeps the first,
    // here the one with the lower bh.
    if (!tr.prepare(q, QStringLiteral("SELECT code, xh, name FROM sys_code ORDER BY xh, bh")) || !tr.exec(q))
        return false;
    // Two columns may carry the same condition; a row of sys_code then goes to both.
    QMultiHash<QString, QString> columnsOf;   // condition -> columns
    for (const QString &col : m_columns)
        columnsOf.insert(m_condition.value(col), col);
    // (the same columns, also one whose values are all gone now)
    stored.m_columns = m_columns;
    // With the conditions known beforehand, add() does not append a column to m_columns a second
    // time.
    stored.m_condition = m_condition;
    while (q.next()) {
        const QString code = q.value(0).toString();
        if (rt::isNull(q.value(1)))
            continue;
        // Entries with equal keys lie next to each other in a QMultiHash, so the walk ends at the
        // first other key.
        for (auto it = columnsOf.constFind(code); it != columnsOf.constEnd() && it.key() == code; ++it)
            stored.add(*it, code, q.value(1).toLongLong(), q.value(2).toString());
    }
    return true;
}

// An empty optional means the number is not there, which differs from a value whose name is an
// empty string.
std::optional<QString> ConditionCodes::text(const QString &column, qlonglong number) const
{
    const auto c = m_text.constFind(column);
    if (c == m_text.constEnd())
        return std::nullopt;
    const auto t = c->constFind(number);
    return t == c->constEnd() ? std::nullopt : std::optional<QString>(*t);
}

// Searches by text. A QHash has no fixed order, so the lowest number is taken: a text at 2 and 5
// answers 2.
std::optional<qlonglong> ConditionCodes::number(const QString &column, const QString &text) const
{
    const auto c = m_text.constFind(column);
    if (c == m_text.constEnd())
        return std::nullopt;
    std::optional<qlonglong> out;
    for (auto it = c->constBegin(); it != c->constEnd(); ++it)
        if (it.value() == text && (!out || it.key() < *out))
            out = it.key();
    return out;
}

// Example: 2 was shown as 团员, and 预备党员 was then inserted before it. The pair (tj1, 2) gives was
// 团员, now 预备党员, moved 3. Inserted after 团员 instead, 2 keeps its text and no change is reported.
std::vector<ConditionCodes::Change> ConditionCodes::changedIn(const ConditionCodes &stored,
                                                              const std::vector<std::pair<QString, qlonglong>> &values) const
{
    std::vector<Change> out;
    for (const auto &[column, number] : values) {
        // A number no value showed was never picked by its text (another
        // program stored it): there is no meaning to hold it to.
        const std::optional<QString> was = text(column, number);
        if (!was)
            continue;
        const std::optional<QString> now = stored.text(column, number);
        if (now && *now == *was)
            continue;
        out.push_back({column, number, *was, now, stored.number(column, *was)});
    }
    return out;
}

// Each line has two independent halves: what the number means now, and where the old text went. A
// renamed value has a `now` but no `moved`, so its old text is told as deleted.
QStringList ConditionCodes::describe(const std::vector<Change> &changes) const
{
    QStringList out;
    for (const Change &c : changes) {
        QString line = QStringLiteral("条件“%1”的“%2”（代码 %3）：").arg(condition(c.column), c.was).arg(c.number);
        line += c.now ? QStringLiteral("代码 %1 现在是“%2”").arg(c.number).arg(*c.now) : QStringLiteral("代码 %1 已被删除").arg(c.number);
        line += c.moved ? QStringLiteral("，“%1”的代码现在是 %2").arg(c.was).arg(*c.moved) : QStringLiteral("，“%1”已被删除").arg(c.was);
        out << line;
    }
    return out;
}

std::vector<std::pair<QString, qlonglong>> codesToWrite(const rt::DWBase &dw, const QStringList &columns)
{
    std::vector<std::pair<QString, qlonglong>> out;
    QSet<QString> seen;
    forPending(dw, columns, [&](long, const QString &column, int, qlonglong code) {
        // The column is part of the key because 2 in tj1 and 2 in tj2 belong to different lists.
        const QString key = column + u'|' + QString::number(code);
        if (!seen.contains(key)) {
            seen.insert(key);
            out.emplace_back(column, code);
        }
    });
    return out;
}

// `shownCodes` is filled whatever the answer. `changes` is empty after -1 as well as after 1, so
// the caller has to go by the return value.
int codesAsShown(rt::DWBase &dw, rt::Transaction &tr, std::vector<ConditionCodes::Change> &changes, ConditionCodes &shownCodes)
{
    changes.clear();
    shownCodes = ConditionCodes::shown(dw);
    const std::vector<std::pair<QString, qlonglong>> written = codesToWrite(dw, shownCodes.columns());
    if (written.empty())
        return 1;
    ConditionCodes stored;
    if (!shownCodes.readStored(tr, stored))
        return -1;
    changes = shownCodes.changedIn(stored, written);
    return changes.empty() ? 1 : 0;
}

void readCodesAgain(rt::DWBase &dw)
{
    for (const QString &col : conditionColumns(dw)) {
        rt::DWBase *child = nullptr;
        if (dw.getChild(col, child) == 1 && child)
            child->retrieve();
    }
}

QStringList putBackByText(rt::DWBase &dw, const ConditionCodes &before)
{
    const ConditionCodes now = ConditionCodes::shown(dw);
    QStringList notPutBack;
    // The new values are collected first and set after the walk, so that setItem does not alter
    // values and statuses forPending is still reading.
    std::vector<std::tuple<long, int, std::optional<qlonglong>>> moves;
    forPending(dw, before.columns(), [&](long row, const QString &column, int col, qlonglong code) {
        const std::optional<QString> text = before.text(column, code);
        // A number the old drop-down had no text for stays as it is; changedIn passes over it too.
        if (!text)
            return;
        const std::optional<qlonglong> to = now.number(column, *text);
        if (!to) {
            // (its number may stand for another value by now: it goes)
            notPutBack << QStringLiteral("第%1行 %2“%3”").arg(row).arg(before.condition(column), *text);
            moves.emplace_back(row, col, std::nullopt);
        } else if (*to != code) {
            // A pick whose text kept its number needs no write. With 团员 moved from 2 to 3, a
            // pending 2 becomes 3.
            moves.emplace_back(row, col, to);
        }
    });
    for (const auto &[row, col, to] : moves)
        dw.setItem(row, col, to ? QVariant(*to) : rt::null<qlonglong>());
    return notPutBack;
}

QString codesChangedText(const ConditionCodes &shownCodes, const std::vector<ConditionCodes::Change> &changes,
                         const QStringList &notPutBack)
{
    QString text = QStringLiteral("数据更新失败!!!\n读取代码之后，其他工作站在“代码管理”中改变了以下代码，没有保存任何数据，数据库没有改变：\n")
                   + shownCodes.describe(changes).join(u'\n')
                   + QStringLiteral("\n代码已经重新读取，选择的代码已按名称改为现在的代码，请核对后再保存。");
    if (!notPutBack.isEmpty())
        text += QStringLiteral("\n以下选择的代码现在已没有，已经清空，请重新选择：\n") + notPutBack.join(u'\n');
    return text;
}

} // namespace students
