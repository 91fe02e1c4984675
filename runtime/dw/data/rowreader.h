#pragma once
// Reads the rows of an executed SELECT into a list's storage types.
//
// What it yields is what QSqlQuery::value() followed by fromDatabase() would
// give for every value, but on the embedded database the values come
// straight from the engine's statement and on PostgreSQL from the row's
// result, with the conversion chosen once per column. Anything it does not
// know goes the driver's own way. Other drivers are read through QSqlQuery.

#include "runtime/dw/data/coltype.h"

#include <QSqlError>
#include <QVariant>

#include <vector>

class QSqlQuery;
struct sqlite3_stmt;

namespace rt::dw {

class RowReader {
public:
    // `query` has been executed (forward-only) and is not moved on by
    // anyone else while this reads it. `columns` are the list's columns in
    // the SELECT's order; the SELECT may deliver fewer (the rest are null).
    RowReader(QSqlQuery &query, const std::vector<ColType> &columns);

    // The next row's values, one per column. False at the end of the rows
    // and when the database fails to deliver the row (see error()).
    bool next(std::vector<QVariant> &values);
    // Why the rows ended early; NoError after the last row.
    const QSqlError &error() const { return m_error; }

    // How each column's value is made, chosen once per column.
    enum class Way : unsigned char { Driver, Text, Integer, IntegerAsDouble, Double, Decimal };

private:
    bool nextSqlite(std::vector<QVariant> &values);
    bool nextPostgres(std::vector<QVariant> &values);
    void choosePostgres(const void *result);

    QSqlQuery &m_query;
    std::vector<ColType> m_types;
    std::vector<QVariant> m_nulls;   // each column's null
    std::vector<Way> m_ways;         // PostgreSQL: per column, once its types are known
    int m_fields = 0;                // columns the SELECT delivers
    sqlite3_stmt *m_stmt = nullptr;
    bool m_postgres = false;
    bool m_first = true;
    bool m_done = false;
    QSqlError m_error;
};

} // namespace rt::dw
