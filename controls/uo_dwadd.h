#pragma once
// uo_dwadd: the DataWindow control class of data-entry grids whose columns
// take their values from code lists in pub_code. A column is bound to a
// code list by a drop-down DataWindow (any definition of two result columns
// whose second is named pbv_name, such as dw_none_record_sort) and by its
// Tag, which names the code type (blanks and a trailing colon ignored).
//
// - Enter moves to the next column as Tab does.
// - When a bound column gets the focus its drop-down is filled with the
//   codes of its type (xh into the first column, the name into pbv_name).
//   The code type reaches the database as a bound value.
// - A value that the column's list does not hold is added to pub_code as a
//   new code of that type (bh = largest + 1 over the table, xh = largest + 1
//   of the type, sfmr "1"), unless the table has it already. The numbers are
//   read and the row inserted in the open transaction (sqlca); no COMMIT
//   follows, the code becomes permanent with the next COMMIT. A refused
//   insert shows the database's error. The drop-down shows the new code from
//   the next time the column gets the focus.
// - In a numeric column a text that is not a number is refused with
//   "错误：请输入数字!!!" and the column's value becomes null; an empty text
//   makes it null without a message; a lone ".", "-" or "+" (or a sign and a
//   point) passes while the number is being typed.
// - Database errors of the grid's own retrieve or update show no message
//   (dberror answers 1); the caller gets the error result.

#include "runtime/dw/control/datawindowcontrol.h"

#include <QString>

class uo_dwadd : public rt::DataWindowControl {
    Q_OBJECT
public:
    explicit uo_dwadd(rt::Object *parent = nullptr);

    // The code type named by a column tag: blanks trimmed, one trailing
    // full-width colon removed, then one trailing ":", then every blank left.
    static QString codeType(const QString &tag);
    // The code type of a column of this grid (from its Tag).
    QString of_codetype(const QString &column);

    // Whether a text typed into a numeric column is refused.
    static bool refusesNumber(const QString &data);

private:
    void itemFocusChanged(const QString &column);
    void itemChanged(const QString &column, const QString &data);
    int editChanged(long row, const QString &column, const QString &data);
    QString columnOf(const rt::Args &a, int dwoIndex) const;
};
