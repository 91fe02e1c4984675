#include "runtime/dw/data/rowreader.h"

#include "runtime/core/value.h"
#include "runtime/dw/data/inparts.h"
#include "runtime/dw/data/rowstore.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QScopeGuard>
#include <QSqlResult>
#include <QStringDecoder>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <exception>
#include <thread>
#include <cstring>

namespace rt::dw {

namespace {

// The driver's own handle of the statement or result, when it has this type.
void *resultHandle(const QSqlQuery &q, std::initializer_list<const char *> typeNames)
{
    const QSqlResult *r = q.result();
    if (!r)
        return nullptr;
    const QVariant h = r->handle();
    if (!h.isValid())
        return nullptr;
    for (const char *name : typeNames)
        if (qstrcmp(h.typeName(), name) == 0)
            return *static_cast<void *const *>(h.constData());
    return nullptr;
}

const std::initializer_list<const char *> kPgResult = {"PGresult*", "pg_result*"};

// PostgreSQL's type ids of the values read here without the driver.
enum : Oid {
    kInt2 = 21,
    kInt4 = 23,
    kInt8 = 20,
    kText = 25,
    kName = 19,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kNumeric = 1700,
};


// A text of the database as it stands: QString::fromUtf8() drops a leading
// byte-order mark, which here is the text's own first character.
QString textOf(QByteArrayView utf8)
{
    if (utf8.size() >= 3 && utf8[0] == '\xEF' && utf8[1] == '\xBB' && utf8[2] == '\xBF')
        return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(utf8);
    return QString::fromUtf8(utf8);
}

bool parseWhole(const char *text, int len, qlonglong &out)
{
    const auto r = std::from_chars(text, text + len, out);
    return r.ec == std::errc() && r.ptr == text + len;
}

// A plain decimal number as the server writes it (no NaN or Infinity,
// which go the driver's way).
bool parseWhole(const char *text, int len, double &out)
{
    if (len == 0 || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9')))
        return false;
    const auto r = std::from_chars(text, text + len, out);
    return r.ec == std::errc() && r.ptr == text + len;
}

} // namespace

RowReader::RowReader(QSqlQuery &query, const std::vector<ColType> &columns, bool otherValues) : m_query(query), m_types(columns)
{
    m_nulls.reserve(m_types.size());
    for (const ColType &t : m_types)
        m_nulls.push_back(t.nullValue());
    const int delivered = query.record().count();
    m_fields = std::min(int(m_types.size()), delivered);
    m_width = otherValues && delivered == m_fields + 1 ? m_fields + 1 : m_fields;
    m_stmt = static_cast<sqlite3_stmt *>(resultHandle(query, {"sqlite3_stmt*"}));
    if (!m_stmt) {
        // Texts come as UTF-8 when the connection speaks it; numbers as the
        // driver makes them only in its default precision.
        const QSqlDriver *drv = query.driver();
        const QVariant conn = drv ? drv->handle() : QVariant();
        if (conn.isValid() && (qstrcmp(conn.typeName(), "PGconn*") == 0 || qstrcmp(conn.typeName(), "pg_conn*") == 0))
            m_postgres = true;
    }
}

// ---- stretches of raw rows ----------------------------------------------------

namespace {

// Whether a real the embedded engine holds is no value of a column of type
// `t` as it is: a fraction or a number past 64 bits among whole numbers, more
// decimals than the column has, an infinity or NaN in either.
bool notHeldAsIs(const ColType &t, double v)
{
    if (isIntegerKind(t.kind))
        return !std::isfinite(v) || std::trunc(v) != v || std::fabs(v) >= 9.2e18;
    if (t.kind == ColKind::Decimal)
        return !std::isfinite(v) || roundDecimal(v, t.size) != v;
    return false;
}

// Where a value's bytes lie: offset and size, or no bytes at all (the
// engine gave no pointer, which makes a null text rather than an empty one).
constexpr std::uint64_t kNoBytes = ~std::uint64_t(0);

std::atomic<std::size_t> g_stretchRows{0};

} // namespace

void RawRows::addBytes(Kind kind, const char *data, std::size_t size)
{
    m_kinds.push_back(kind);
    if (!data) {
        m_bits.push_back(kNoBytes);
        return;
    }
    m_bits.push_back(std::uint64_t(m_bytes.size()) << 32 | std::uint64_t(size));
    m_bytes.insert(m_bytes.end(), data, data + size);
}

QByteArrayView RawRows::bytes(std::size_t value) const
{
    const std::uint64_t b = m_bits[value];
    if (b == kNoBytes)
        return {};
    const std::size_t size = std::size_t(b & 0xffffffffu);
    if (size == 0)
        return QByteArrayView("", 0);   // empty, but not null
    return QByteArrayView(m_bytes.data() + (b >> 32), qsizetype(size));
}

std::size_t RowReader::stretchRows()
{
    const std::size_t n = g_stretchRows.load(std::memory_order_relaxed);
    return n ? n : 4096;
}

void RowReader::setStretchRows(std::size_t n)
{
    g_stretchRows.store(n, std::memory_order_relaxed);
}

bool RowReader::next(std::vector<QVariant> &values)
{
    values.clear();
    RawRows raw;
    readRaw(raw, 1);
    if (raw.rowCount() == 0)
        return false;
    std::vector<int> texts, asIs;
    makeValues(raw, 0, values, texts, asIs);
    for (int c : texts)
        values[size_t(c)] = engineText(raw, size_t(c), c);
    return true;
}

void RowReader::readRaw(RawRows &out, std::size_t most)
{
    out.clear();
    if (m_done)
        return;
    const std::size_t width = std::size_t(m_width);
    out.m_kinds.reserve(most * width);
    out.m_bits.reserve(most * width);
    using Kind = RawRows::Kind;
    while (out.m_rows < most) {
        bool ok = false;
        if (m_stmt) {
            ok = stepSqlite();
            for (int i = 0; ok && i < m_fields; ++i) {
                switch (sqlite3_column_type(m_stmt, i)) {
                case SQLITE_NULL:
                    out.m_kinds.push_back(Kind::Null);
                    out.m_bits.push_back(0);
                    break;
                case SQLITE_INTEGER:
                    out.m_kinds.push_back(Kind::Integer);
                    out.m_bits.push_back(std::uint64_t(sqlite3_column_int64(m_stmt, i)));
                    break;
                case SQLITE_FLOAT: {
                    const double v = sqlite3_column_double(m_stmt, i);
                    if (notHeldAsIs(m_types[size_t(i)], v)) {
                        // a number its column cannot hold as it is (12.5
                        // among whole numbers, 88.125 among two decimals):
                        // read as the engine writes it, and found again by
                        // that text
                        const char *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
                        out.addBytes(Kind::FloatText, t, t ? std::size_t(sqlite3_column_bytes(m_stmt, i)) : 0);
                        break;
                    }
                    out.m_kinds.push_back(Kind::Float);
                    out.m_bits.push_back(std::bit_cast<std::uint64_t>(v));
                    break;
                }
                case SQLITE_BLOB: {
                    const char *b = static_cast<const char *>(sqlite3_column_blob(m_stmt, i));
                    out.addBytes(Kind::Blob, b, std::size_t(sqlite3_column_bytes(m_stmt, i)));
                    break;
                }
                default: {
                    // the stored UTF-8 as it lies
                    const char *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
                    out.addBytes(Kind::Text, t, t ? std::size_t(sqlite3_column_bytes(m_stmt, i)) : 0);
                    break;
                }
                }
            }
            // the row's other values as the engine writes them as text
            if (ok && m_width > m_fields) {
                if (sqlite3_column_type(m_stmt, m_fields) == SQLITE_NULL) {
                    out.addBytes(Kind::Null, nullptr, 0);
                } else {
                    const char *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, m_fields));
                    out.addBytes(Kind::Text, t ? t : "", t ? std::size_t(sqlite3_column_bytes(m_stmt, m_fields)) : 0);
                }
            }
        } else if (m_postgres) {
            ok = stepPostgres(out);
        } else {
            ok = m_query.next();
            for (int i = 0; ok && i < m_fields; ++i) {
                out.m_kinds.push_back(Kind::Made);
                out.m_bits.push_back(out.m_made.size());
                out.m_made.push_back(fromDatabase(m_types[size_t(i)], m_query.value(i)));
            }
            if (ok && m_width > m_fields)
                addOtherValues(out, m_query.value(m_fields));
        }
        if (!ok) {
            m_done = true;
            if (!m_stmt)
                m_error = m_query.lastError();
            return;
        }
        ++out.m_rows;
        // by the time, not the rows: a row can be a large picture
        if (m_heard) {
            const auto now = std::chrono::steady_clock::now();
            if (now - m_lastHeard >= std::chrono::milliseconds(100)) {
                m_lastHeard = now;
                m_heard();
            }
        }
    }
}

// The driver has stepped to the first row while running the statement and
// holds it: it is still the statement's current row. The rows after it are
// stepped here.
bool RowReader::stepSqlite()
{
    if (m_first) {
        m_first = false;
        if (sqlite3_data_count(m_stmt) == 0)
            return false;   // none: the driver has already reset the statement
        // The driver read this row's texts as UTF-16, which the engine
        // keeps in their place: a text that was no valid UTF-8 reads back
        // as other letters (U+FFFD, or what the engine made of a cut
        // character), which cannot be told from letters stored so. Where a
        // text of the row holds any but ASCII, the statement runs again
        // from its start for the row as stored.
        bool maybe = false;
        for (int i = 0; i < sqlite3_column_count(m_stmt) && !maybe; ++i)
            if (sqlite3_column_type(m_stmt, i) == SQLITE_TEXT) {
                const auto *t = sqlite3_column_text(m_stmt, i);
                const int n = sqlite3_column_bytes(m_stmt, i);
                for (int j = 0; t && j < n && !maybe; ++j)
                    maybe = t[j] >= 0x80;
            }
        if (!maybe)
            return true;
        sqlite3_reset(m_stmt);
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        sqlite3_reset(m_stmt);
        return false;
    }
    // The generic codes have their specific error from the reset.
    const bool generic = rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT;
    const int code = generic ? sqlite3_reset(m_stmt) : rc;
    const QString text(reinterpret_cast<const QChar *>(sqlite3_errmsg16(sqlite3_db_handle(m_stmt))));
    if (!generic)
        sqlite3_reset(m_stmt);
    m_error = QSqlError(QStringLiteral("Unable to fetch row"), text, QSqlError::ConnectionError, QString::number(code));
    return false;
}

void RowReader::makeValues(RawRows &raw, std::size_t r, std::vector<QVariant> &values, std::vector<int> &engineTexts,
                           std::vector<int> &storedAsIs) const
{
    using Kind = RawRows::Kind;
    values.clear();
    values.reserve(m_types.size());
    const std::size_t base = r * std::size_t(m_width);
    for (int i = 0; i < m_fields; ++i) {
        const ColType &t = m_types[size_t(i)];
        const std::size_t k = base + size_t(i);
        const std::uint64_t bits = raw.m_bits[k];
        switch (raw.m_kinds[k]) {
        case Kind::Null:
            values.push_back(m_nulls[size_t(i)]);
            break;
        case Kind::Integer: {
            // as the driver makes it and fromDatabase() then stores it
            const qlonglong v = qlonglong(bits);
            if (isIntegerKind(t.kind))
                values.push_back(QVariant(v));
            else if (t.kind == ColKind::Number || t.kind == ColKind::Decimal)
                values.push_back(QVariant(double(v)));
            else
                values.push_back(fromDatabase(t, QVariant(v)));
            break;
        }
        case Kind::Float:
        case Kind::FloatText: {
            double v = 0;
            if (raw.m_kinds[k] == Kind::Float) {
                v = std::bit_cast<double>(bits);
            } else {
                // (made as the real itself, and found again by its text)
                const QByteArrayView b = raw.bytes(k);
                if (b.data())
                    std::from_chars(b.data(), b.data() + b.size(), v);
                storedAsIs.push_back(i);
            }
            if (t.kind == ColKind::Number)
                values.push_back(QVariant(v));
            else if (t.kind == ColKind::Decimal)
                values.push_back(QVariant(roundDecimal(v, t.size)));
            else
                values.push_back(fromDatabase(t, QVariant(v)));
            break;
        }
        case Kind::Blob: {
            if (t.kind == ColKind::Char && !raw.bytes(k).isEmpty()) {
                // bytes another program stored in a text column: read as
                // its texts are, and found again by the bytes
                engineTexts.push_back(i);
                values.push_back(QVariant());
                break;
            }
            const QByteArrayView b = raw.bytes(k);
            values.push_back(fromDatabase(t, QVariant(QByteArray(b.data(), b.size()))));
            storedAsIs.push_back(i);
            break;
        }
        case Kind::Text: {
            // only what is no valid UTF-8 goes the engine's own way to UTF-16
            const QByteArrayView b = raw.bytes(k);
            if (!b.isValidUtf8()) {
                engineTexts.push_back(i);
                values.push_back(QVariant());
                break;
            }
            QString s = textOf(b);
            if (t.kind == ColKind::Char) {
                values.push_back(QVariant(std::move(s)));
                break;
            }
            values.push_back(fromDatabase(t, QVariant(std::move(s))));
            // (a column of numbers holds a text only where the engine could
            // not make it a number: the row is found by the text; dates are
            // texts to the engine)
            if (isIntegerKind(t.kind) || t.kind == ColKind::Decimal || t.kind == ColKind::Number || t.kind == ColKind::Real)
                storedAsIs.push_back(i);
            break;
        }
        case Kind::Utf8:
            values.push_back(QVariant(textOf(raw.bytes(k))));
            break;
        case Kind::LongLong:
            values.push_back(QVariant(qlonglong(bits)));
            break;
        case Kind::Double:
            values.push_back(QVariant(std::bit_cast<double>(bits)));
            break;
        case Kind::Made:
            values.push_back(std::move(raw.m_made[size_t(bits)]));
            break;
        }
    }
    for (size_t i = size_t(m_fields); i < m_types.size(); ++i)
        values.push_back(m_nulls[i]);
}

QVariant RowReader::engineText(const RawRows &raw, std::size_t value, int column) const
{
    // The bytes handed back to the engine and read as UTF-16, as the driver
    // reads every text.
    const ColType &t = m_types[size_t(column)];
    const QByteArrayView b = raw.bytes(value);
    QString s;
    sqlite3_stmt *st = nullptr;
    if (m_stmt && sqlite3_prepare_v2(sqlite3_db_handle(m_stmt), "SELECT ?1", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, b.data() ? b.data() : "", int(b.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        s = QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(st, 0)),
                    sqlite3_column_bytes16(st, 0) / qsizetype(sizeof(QChar)));
    sqlite3_finalize(st);
    return t.kind == ColKind::Char ? QVariant(std::move(s)) : fromDatabase(t, QVariant(std::move(s)));
}

bool RowReader::readAll(RowStore &store)
{
    const std::size_t stretch = stretchRows();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min<std::size_t>(3, cores - 1);
    // Each part of a stretch makes its rows' values and rows; the texts the
    // engine must make are fixed here afterwards.
    struct Part {
        std::size_t from = 0, to = 0;
        std::vector<std::pair<std::size_t, int>> texts;   // row in the stretch, column
        std::vector<std::pair<std::size_t, int>> asIs;    // (the same)
        std::exception_ptr error;
    };
    auto makeRows = [this](RawRows &raw, std::vector<Row *> &made, Part &part) {
        try {
            std::vector<QVariant> values;
            std::vector<int> texts, asIs;
            for (std::size_t r = part.from; r < part.to; ++r) {
                texts.clear();
                asIs.clear();
                makeValues(raw, r, values, texts, asIs);
                for (int c : texts)
                    part.texts.emplace_back(r, c);
                for (int c : asIs)
                    part.asIs.emplace_back(r, c);
                made[r] = RowStore::newRow(std::move(values), RowStatus::NotModified);
            }
        } catch (...) {
            part.error = std::current_exception();
        }
    };
    RawRows raw[2];   // the stretch being made, and the next being read
    std::vector<Row *> made;
    int k = 0;
    // a stretch is read waiting for the database; between stretches the
    // program works on its own
    const auto readStretch = [&](RawRows &into) {
        if (m_heard) {
            m_lastHeard = std::chrono::steady_clock::now();
            m_heard();
        }
        readRaw(into, stretch);
        if (m_away)
            m_away();
    };
    // however the rows end, what follows waits for the database again (the
    // statement ended, a failure taken back)
    const auto back = qScopeGuard([this] {
        if (m_away && m_heard)
            m_heard();
    });
    readStretch(raw[0]);
    std::exception_ptr failure;
    while (raw[k].rowCount() > 0) {
        RawRows &cur = raw[k];
        const std::size_t n = cur.rowCount();
        made.assign(n, nullptr);
        // more to read: the parts run beside the reading; the last stretch
        // is made in parts here and on helpers when it is long enough
        const bool more = !m_done;
        const std::size_t parts = helpers == 0 ? 1 : more ? helpers : std::min(helpers + 1, std::max<std::size_t>(1, n / 1024));
        std::vector<Part> split(parts);
        for (std::size_t p = 0; p < parts; ++p) {
            split[p].from = p * n / parts;
            split[p].to = (p + 1) * n / parts;
        }
        // (on the process's helpers, which take the parts while the next
        // stretch is read here; the parts left are then made here too)
        partsBeside(
            parts, more ? parts : parts - 1, [&](std::size_t p) { makeRows(cur, made, split[p]); },
            [&] {
                if (more)
                    readStretch(raw[k ^ 1]);
            });
        // the row keeps the bytes the engine holds for the value (none at
        // all: an empty blob, which is no NULL)
        const auto keepBytes = [&](std::size_t r, int c, std::size_t value) {
            const QByteArrayView b = cur.bytes(value);
            made[r]->keepStoredBytes(c, b.isNull() ? QByteArray("", 0) : QByteArray(b.data(), b.size()));
        };
        for (Part &p : split) {
            if (p.error && !failure)
                failure = p.error;
            for (const auto &[r, c] : p.texts) {
                if (!made[r])
                    continue;
                const std::size_t value = r * std::size_t(m_width) + size_t(c);
                made[r]->values.set(size_t(c), engineText(cur, value, c));
                keepBytes(r, c, value);
            }
            for (const auto &[r, c] : p.asIs)
                if (made[r])
                    keepBytes(r, c, r * std::size_t(m_width) + size_t(c));
        }
        // the row's other values, where there are any
        if (m_width > m_fields)
            for (std::size_t r = 0; r < n; ++r)
                if (const std::size_t value = r * std::size_t(m_width) + std::size_t(m_fields);
                    made[r] && cur.m_kinds[value] != RawRows::Kind::Null)
                    keepBytes(r, Row::kOtherValues, value);
        for (Row *row : made) {
            if (!row)
                continue;
            store.renumber(row);
            store.append(row);
        }
        if (failure)
            std::rethrow_exception(failure);
        cur.clear();
        if (!more)
            break;
        k ^= 1;
    }
    return m_error.type() == QSqlError::NoError;
}

void RowReader::choosePostgres(const void *result)
{
    const auto *res = static_cast<const PGresult *>(result);
    const QSqlDriver *drv = m_query.driver();
    const QVariant conn = drv ? drv->handle() : QVariant();
    const PGconn *pg = conn.isValid() ? *static_cast<PGconn *const *>(conn.constData()) : nullptr;
    const bool utf8 = pg && qstrcmp(pg_encoding_to_char(PQclientEncoding(pg)), "UTF8") == 0;
    const bool doubles = m_query.numericalPrecisionPolicy() == QSql::LowPrecisionDouble;
    m_ways.assign(size_t(m_fields), Way::Driver);
    for (int i = 0; i < m_fields && i < PQnfields(res); ++i) {
        const ColKind k = m_types[size_t(i)].kind;
        const bool numeric = k == ColKind::Number || k == ColKind::Decimal;
        switch (PQftype(res, i)) {
        case kText:
        case kVarchar:
        case kBpchar:
        case kName:
            if (k == ColKind::Char && utf8)
                m_ways[size_t(i)] = Way::Text;
            break;
        case kInt2:
        case kInt4:
        case kInt8:
            if (isIntegerKind(k))
                m_ways[size_t(i)] = Way::Integer;
            else if (numeric)
                m_ways[size_t(i)] = Way::IntegerAsDouble;
            break;
        case kNumeric:
        case kFloat4:
        case kFloat8:
            if (numeric && doubles)
                m_ways[size_t(i)] = k == ColKind::Decimal ? Way::Decimal : Way::Double;
            break;
        default:
            break;
        }
    }
}

// The driver fetches each row (its own result in single-row mode); its
// values are copied from that result, the numbers made here, the texts
// left to be made.
bool RowReader::stepPostgres(RawRows &out)
{
    using Kind = RawRows::Kind;
    if (!m_query.next())
        return false;
    auto byDriver = [&](int i) {
        out.m_kinds.push_back(Kind::Made);
        out.m_bits.push_back(out.m_made.size());
        out.m_made.push_back(fromDatabase(m_types[size_t(i)], m_query.value(i)));
    };
    // Each row has a result of its own: the handle's type is looked at once.
    const PGresult *res = nullptr;
    if (m_ways.empty()) {
        res = static_cast<const PGresult *>(resultHandle(m_query, kPgResult));
        if (res)
            choosePostgres(res);
        else
            m_postgres = false;   // a driver that does not hand its results out
    } else {
        const QVariant h = m_query.result()->handle();
        res = h.isValid() ? *static_cast<const PGresult *const *>(h.constData()) : nullptr;
    }
    if (!res) {
        for (int i = 0; i < m_fields; ++i)
            byDriver(i);
        if (m_width > m_fields)
            addOtherValues(out, m_query.value(m_fields));
        return true;
    }
    const int row = m_query.isForwardOnly() ? 0 : m_query.at();
    for (int i = 0; i < m_fields; ++i) {
        const ColType &t = m_types[size_t(i)];
        if (PQgetisnull(res, row, i)) {
            out.m_kinds.push_back(Kind::Null);
            out.m_bits.push_back(0);
            continue;
        }
        const char *text = PQgetvalue(res, row, i);
        const int len = PQgetlength(res, row, i);
        switch (m_ways[size_t(i)]) {
        case Way::Text:
            out.addBytes(Kind::Utf8, text, std::size_t(len));
            continue;
        case Way::Integer:
        case Way::IntegerAsDouble: {
            qlonglong v;
            if (!parseWhole(text, len, v))
                break;
            if (m_ways[size_t(i)] == Way::Integer) {
                out.m_kinds.push_back(Kind::LongLong);
                out.m_bits.push_back(std::uint64_t(v));
            } else {
                out.m_kinds.push_back(Kind::Double);
                out.m_bits.push_back(std::bit_cast<std::uint64_t>(double(v)));
            }
            continue;
        }
        case Way::Double:
        case Way::Decimal: {
            double v;
            if (!parseWhole(text, len, v))
                break;
            out.m_kinds.push_back(Kind::Double);
            out.m_bits.push_back(std::bit_cast<std::uint64_t>(m_ways[size_t(i)] == Way::Decimal ? roundDecimal(v, t.size) : v));
            continue;
        }
        case Way::Driver:
            break;
        }
        byDriver(i);
    }
    // the row's other values as the server sends their text
    if (m_width > m_fields) {
        if (PQgetisnull(res, row, m_fields))
            out.addBytes(Kind::Null, nullptr, 0);
        else
            out.addBytes(Kind::Utf8, PQgetvalue(res, row, m_fields), std::size_t(PQgetlength(res, row, m_fields)));
    }
    return true;
}

void RowReader::addOtherValues(RawRows &out, const QVariant &v)
{
    if (isNull(v)) {
        out.addBytes(RawRows::Kind::Null, nullptr, 0);
        return;
    }
    const QByteArray b = v.toString().toUtf8();
    out.addBytes(RawRows::Kind::Utf8, b.constData(), std::size_t(b.size()));
}

} // namespace rt::dw
