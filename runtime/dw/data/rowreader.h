#pragma once
// Reads the rows of an executed SELECT into a list's storage types.
//
// What it yields is what QSqlQuery::value() followed by fromDatabase() would
// give for every value, but on the embedded database the values come
// straight from the engine's statement and on PostgreSQL from the row's
// result, with the conversion chosen once per column. Anything it does not
// know goes the driver's own way. Other drivers are read through QSqlQuery.
// Many rows are copied out of the database on the reading thread and made
// into values on others (readAll()).

#include "runtime/dw/data/coltype.h"

#include <chrono>
#include <cstdint>
#include <functional>

#include <QByteArrayView>
#include <QSqlError>
#include <QVariant>

#include <vector>

class QSqlQuery;
struct sqlite3_stmt;

namespace rt::dw {

class RowStore;

// A stretch of rows as the database handed them over, copied out of its
// statement or result so that they can be made into values on another
// thread: per value what it is and its number's bits or where its bytes
// lie, values only the driver can make already made.
class RawRows {
public:
    enum class Kind : unsigned char {
        Null,
        Integer,     // the embedded engine's integer (bits: the number)
        Float,       // the embedded engine's real (bits: the double)
        FloatText,   // the embedded engine's real its column cannot hold as it is (bytes: its text)
        Text,        // the embedded engine's text (bytes, maybe no valid UTF-8)
        Blob,        // the embedded engine's blob (bytes)
        Utf8,        // a text in UTF-8 (bytes)
        LongLong,    // made: a qlonglong (bits: the number)
        Double,      // made: a double (bits: the double)
        Made,        // made by the driver: `made` at the bits' index
    };
    std::size_t rowCount() const { return m_rows; }
    void clear()
    {
        m_rows = 0;
        m_kinds.clear();
        m_bits.clear();
        m_bytes.clear();
        m_made.clear();
    }

private:
    friend class RowReader;
    void addBytes(Kind kind, const char *data, std::size_t size);
    QByteArrayView bytes(std::size_t value) const;

    std::size_t m_rows = 0;
    std::vector<Kind> m_kinds;            // per value, row after row
    std::vector<std::uint64_t> m_bits;    // per value
    std::vector<char> m_bytes;            // the texts' and blobs' bytes
    std::vector<QVariant> m_made;
};

class RowReader {
public:
    // `query` has been executed (forward-only) and is not moved on by
    // anyone else while this reads it. `columns` are the list's columns in
    // the SELECT's order; the SELECT may deliver fewer (the rest are null).
    // With `otherValues`, a SELECT that delivers one value more than the
    // columns ends each row with the row's other values (see
    // DWBase::setOtherValues()): readAll() keeps their bytes with the row
    // where they are not NULL.
    RowReader(QSqlQuery &query, const std::vector<ColType> &columns, bool otherValues = false);

    // The next row's values, one per column. False at the end of the rows
    // and when the database fails to deliver the row (see error()).
    bool next(std::vector<QVariant> &values);
    // Reads every row left into `store`, appended as retrieved rows. The
    // rows are copied out of the database on this thread in stretches
    // while the stretch before is made into values and rows on others. False
    // when the database failed to deliver a row (see error()); the rows
    // before it are in the store then.
    bool readAll(RowStore &store);
    // Called while rows come, at most every tenth of a second (on the
    // thread that reads them): the database is still answering. Also when
    // readAll() turns to the database again after a stretch, which it
    // leaves with `away`: the rows are made without waiting for it.
    void setHeard(std::function<void()> heard, std::function<void()> away = {})
    {
        m_heard = std::move(heard);
        m_away = std::move(away);
    }
    // Why the rows ended early; NoError after the last row.
    const QSqlError &error() const { return m_error; }

    // How each column's value is made, chosen once per column.
    enum class Way : unsigned char { Driver, Text, Integer, IntegerAsDouble, Double, Decimal };

    // Rows in a stretch of readAll().
    static std::size_t stretchRows();
    static void setStretchRows(std::size_t n);   // tests: 0 = the default

private:
    // Copies up to `most` rows into `out` (cleared first): fewer only at the
    // end of the rows or on a failure (see error()).
    void readRaw(RawRows &out, std::size_t most);
    bool stepSqlite();
    bool stepPostgres(RawRows &out);
    // Makes row `r` of `raw` into values (one per column). May run on any
    // thread. A text the engine stored as no valid UTF-8 is left null, its
    // column (0-based) listed in `engineTexts`. A text or bytes the engine
    // holds in a column of another type (a value its column could not take
    // as a number) is made as the column's type makes it, its column listed
    // in `storedAsIs`: the row keeps the bytes to be found again by them.
    void makeValues(RawRows &raw, std::size_t r, std::vector<QVariant> &values, std::vector<int> &engineTexts,
                    std::vector<int> &storedAsIs) const;
    // Such a text made as the engine itself makes it UTF-16 (this thread).
    QVariant engineText(const RawRows &raw, std::size_t value, int column) const;
    void choosePostgres(const void *result);
    // The row's other values as a value of the driver's: NULL, or its text.
    static void addOtherValues(RawRows &out, const QVariant &v);

    QSqlQuery &m_query;
    std::vector<ColType> m_types;
    std::vector<QVariant> m_nulls;   // each column's null
    std::vector<Way> m_ways;         // PostgreSQL: per column, once its types are known
    int m_fields = 0;                // columns the SELECT delivers
    int m_width = 0;                 // values a row of the SELECT delivers: m_fields, and the other values
    sqlite3_stmt *m_stmt = nullptr;
    bool m_postgres = false;
    bool m_first = true;
    bool m_done = false;
    QSqlError m_error;
    std::function<void()> m_heard;
    std::function<void()> m_away;
    std::chrono::steady_clock::time_point m_lastHeard{};
};

} // namespace rt::dw
