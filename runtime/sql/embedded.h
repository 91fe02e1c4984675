#pragma once
// Embedded SQL: what the system's scripts write as SELECT ... INTO, UPDATE
// ... with host variables, DECLARE / OPEN / FETCH / CLOSE of a cursor and
// EXECUTE IMMEDIATE. Every statement runs through Transaction::exec, so it
// sets SQLCode, SQLNRows, SQLDBCode and SQLErrText, joins the implicit
// transaction and appears in the statement log of the tests.
//
// Host variables are bound parameters, never text pasted into the
// statement: the texts use ":name" (or "?") placeholders and the values are
// given in placeholder order.
//
//   QString name;  std::optional<long> next;
//   rt::sql::selectInto(sqlca, "SELECT xxmc FROM sys_school", {}, {name});
//   rt::sql::selectInto(sqlca, "SELECT Max ( xh ) + 1 FROM pub_code WHERE codetype = :type",
//                       {type}, {next});
//   rt::sql::execute(sqlca, "UPDATE fb_bjs SET bjs = :gl_bjs", {gl_bjs});

#include "runtime/sql/transaction.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QTime>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace rt::sql {

// Values for the placeholders of a statement, in the order they appear.
using Params = QVariantList;

// One output variable of SELECT ... INTO or FETCH ... INTO. A NULL from the
// database makes a QVariant a typed null, a QString a null string and an
// optional empty; plain numbers, dates and times cannot hold null and
// become 0 or invalid, so use one of the first three where null matters.
class Into {
public:
    Into(QVariant &v);
    Into(QString &v);
    Into(long &v);
    Into(int &v);
    Into(double &v);
    Into(QDate &v);
    Into(QDateTime &v);
    Into(QTime &v);
    Into(std::optional<long> &v);
    Into(std::optional<double> &v);
    Into(std::optional<QString> &v);

    void assign(const QVariant &value) const { m_set(value); }

private:
    std::function<void(const QVariant &)> m_set;
};

// SELECT ... INTO for one row. SQLCode: 0 a row was found and the
// variables hold it; 100 no row; -1 an error, or more than one row. On 100
// and -1 the variables keep their values. Answers SQLCode.
long selectInto(Transaction &tr, const QString &sql, const Params &params, std::initializer_list<Into> into);

// INSERT, UPDATE, DELETE (or any statement) with bound values. SQLCode 0,
// 100 when a change touched no row, -1 on error; SQLNRows the rows touched.
long execute(Transaction &tr, const QString &sql, const Params &params = {});

// EXECUTE IMMEDIATE: a statement held in a string, without parameters,
// sent as it stands (unprepared, so LOCK TABLE and the like run too; one
// statement only). The trailing ";" that such texts often carry is accepted.
long executeImmediate(Transaction &tr, const QString &sql);

// A prepared dynamic statement executed with values, once or many times.
class Statement {
public:
    Statement(Transaction &tr, const QString &sql);   // PREPARE: SQLCode 0 or -1
    long execute(const Params &params = {});           // EXECUTE ... USING
    bool isPrepared() const { return m_prepared; }

private:
    Transaction &m_tr;
    QSqlQuery m_query;
    bool m_prepared = false;
};

// A cursor: DECLARE (the constructor), OPEN, FETCH ... INTO while SQLCode
// is 0, CLOSE.
class Cursor {
public:
    Cursor(Transaction &tr, const QString &select);
    ~Cursor();
    long open(const Params &params = {});
    // 0 a row (the variables hold it), 100 no more rows, -1 an error or a
    // cursor that is not open.
    long fetch(std::initializer_list<Into> into);
    long close();
    bool isOpen() const { return m_open; }

private:
    Transaction &m_tr;
    QString m_select;
    std::unique_ptr<QSqlQuery> m_query;
    bool m_open = false;
    int m_columns = -1;   // the result's columns, read at the first row
};

// A text as an SQL string literal: between single quotes, each quote
// doubled. Where a statement must be built as text (a DataWindow SELECT, a
// filter sent to the database), this keeps the value a value.
QString quoteLiteral(const QString &text);

// The statement of EXECUTE IMMEDIATE: blanks and trailing ";" removed.
QString immediateText(const QString &sql);

} // namespace rt::sql
