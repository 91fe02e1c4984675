#pragma once
// The condition codes of the student register: tj1..tj5 each hold the
// number (sys_code.xh) of a value of their condition's list, and the user
// picks it by its text. Another workstation's 代码管理 renumbers a list
// (an inserted value moves those after it), deletes a value or renames
// it, so a number read earlier may stand for another text by the time it
// is written. A save checks, in its own transaction under the students'
// lock (代码管理 takes it too), that every code it writes still means the
// text it showed; where not, nothing is stored, the codes are read again
// and each pending pick is put back by its text.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace rt {
class DWBase;
class Transaction;
} // namespace rt

namespace students {

class ConditionCodes {
public:
    // The codes the drop-downs of the condition columns of `dw` show (what
    // the user picked from): per column, its condition and each number's
    // text.
    static ConditionCodes shown(rt::DWBase &dw);
    // The codes of those same conditions as stored now, read on `tr`; false
    // with the failure in tr.
    bool readStored(rt::Transaction &tr, ConditionCodes &stored) const;

    // The text `number` stands for in `column`; none when no value has it.
    std::optional<QString> text(const QString &column, qlonglong number) const;
    // The number `text` has in `column`; none when no value has it.
    std::optional<qlonglong> number(const QString &column, const QString &text) const;
    // The condition `column` stands for (its caption).
    QString condition(const QString &column) const { return m_condition.value(column); }
    QStringList columns() const { return m_columns; }
    bool isEmpty() const { return m_columns.isEmpty(); }

    // A code written whose text is no longer the one shown.
    struct Change {
        QString column;
        qlonglong number = 0;
        QString was;                    // the text it showed
        std::optional<QString> now;     // the text it stands for now
        std::optional<qlonglong> moved; // the number that text has now
    };
    // The codes `values` (column, number) that mean another text in
    // `stored` than here, each once.
    std::vector<Change> changedIn(const ConditionCodes &stored, const std::vector<std::pair<QString, qlonglong>> &values) const;
    // "条件“政治面貌”的“团员”：代码 2 现在是“预备党员”，“团员”的代码现在是 3", one a change.
    QStringList describe(const std::vector<Change> &changes) const;

    // Adds a value (for readers of other lists).
    void add(const QString &column, const QString &condition, qlonglong number, const QString &text);

private:
    QStringList m_columns;
    QHash<QString, QString> m_condition;                     // column -> condition
    QHash<QString, QHash<qlonglong, QString>> m_text;        // column -> number -> text
};

// The codes the list `dw` is to write: the condition values of its new rows
// and those changed since read, each (column, number) once.
std::vector<std::pair<QString, qlonglong>> codesToWrite(const rt::DWBase &dw, const QStringList &columns);

// The check of a save of `dw` inside its transaction on `tr`, under the
// students' lock: 1 every code it writes means what its drop-down showed
// (no statement sent when it writes none); 0 some do not (`changes` names
// them, `shownCodes` holds what was shown); -1 the reading failed (in tr).
int codesAsShown(rt::DWBase &dw, rt::Transaction &tr, std::vector<ConditionCodes::Change> &changes, ConditionCodes &shownCodes);

// The drop-downs of the condition columns of `dw` read again (on its
// transaction).
void readCodesAgain(rt::DWBase &dw);

// After the codes were read again (the drop-downs of `dw` show them): each
// pending code of `dw` (a new row's value, or one changed since read) that
// `before` showed as a text is set to the number that text has now. The
// picks whose text has no value now are left as they are and answered
// ("行 row 条件 text"), to be picked again.
QStringList putBackByText(rt::DWBase &dw, const ConditionCodes &before);

// The message of a save refused because the codes changed: what changed,
// what was done, what to do.
QString codesChangedText(const ConditionCodes &shownCodes, const std::vector<ConditionCodes::Change> &changes,
                         const QStringList &notPutBack);

} // namespace students
