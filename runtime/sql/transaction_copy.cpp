#include "runtime/sql/transaction_p.h"

#include <QSqlDriver>
#include <QSqlField>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace rt {

using namespace txn;

// ---- new rows by COPY (PostgreSQL) ---------------------------------------------

namespace {

// A text as a field of COPY's text format.
void appendCopyText(QByteArray &out, const QString &text)
{
    // made straight into the text, where mostly there is nothing to escape
    const qsizetype start = out.size();
    if (out.capacity() < start + text.size() * 3)
        out.reserve(std::max(start + text.size() * 3, out.capacity() * 2));
    out.resize(start + text.size() * 3);
    const char *end = utf8Into(out.data() + start, text);
    const bool made = end != nullptr;
    out.truncate(made ? end - out.constData() : start);
    const auto special = [](char c) { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; };
    if (made && std::none_of(out.cbegin() + start, out.cend(), special))
        return;
    // (no valid UTF-16: as its own conversion makes it)
    const QByteArray utf8 = made ? out.mid(start) : text.toUtf8();
    out.truncate(start);
    for (const char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// A number as the driver writes it into a statement: digits, a sign and a
// decimal point only (an exponent or a negative zero would be read
// differently by a column of text or of floating point numbers).
bool plainNumber(const QString &s)
{
    qsizetype i = s.startsWith(u'-') ? 1 : 0;
    bool digits = false, nonZero = false, point = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'.' && !point && digits) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        digits = true;
        nonZero = nonZero || c != u'0';
    }
    return digits && !s.endsWith(u'.') && (nonZero || !s.startsWith(u'-'));
}

// The error of a COPY's result: its code and text.
bool copyFailed(PGconn *c, PGresult *r, long &code, QString &text)
{
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    bool ok = false;
    code = state ? QByteArray(state).toLong(&ok) : -1;
    if (!ok)
        code = -1;
    const char *primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    text = QString::fromUtf8(primary ? primary : PQerrorMessage(c)).trimmed();
    return false;
}

// A COPY opened on `c`: false with the error's code and text.
bool startCopy(PGconn *c, const QString &sql, long &code, QString &text)
{
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        copyFailed(c, r, code, text);
        PQclear(r);
        while ((r = PQgetResult(c)))
            PQclear(r);
        return false;
    }
    PQclear(r);
    return true;
}

// The bytes of `data` from `at` sent on the open COPY, in pieces so that
// libpq's buffer stays small. False when the connection took them not.
constexpr qsizetype kCopyPiece = 1 << 20;
bool sendCopyData(PGconn *c, const QByteArray &data)
{
    for (qsizetype at = 0; at < data.size(); at += kCopyPiece)
        if (PQputCopyData(c, data.constData() + at, int(std::min(kCopyPiece, data.size() - at))) != 1)
            return false;
    return true;
}

// The open COPY ended (`sent`: every row went; else it is given up), with
// the rows it stored: false with the error's code and text.
bool endCopy(PGconn *c, bool sent, long &code, QString &text, long &rows)
{
    PQputCopyEnd(c, sent ? nullptr : "not sent");
    bool ok = true;
    bool reported = false;
    rows = 0;
    PGresult *r;
    while ((r = PQgetResult(c))) {
        if (PQresultStatus(r) == PGRES_COMMAND_OK) {
            rows = QByteArray(PQcmdTuples(r)).toLong();
        } else if (!reported) {
            ok = copyFailed(c, r, code, text);
            reported = true;
        }
        PQclear(r);
    }
    return ok;
}

// One COPY of `data` on `c`: false with the error's code and text.
bool copyIn(PGconn *c, const QString &sql, const QByteArray &data, long &code, QString &text, long &rows)
{
    if (!startCopy(c, sql, code, text))
        return false;
    return endCopy(c, sendCopyData(c, data), code, text, rows);
}

// The texts the driver writes for the numbers met, by the number's bits, of
// the latest list of rows made on this thread: the same numbers come again
// and again, each written once. A table of fixed places, one per bits'
// hash (a number meeting another's place takes it over).
struct DoubleText {
    quint64 bits = 0;
    quint32 list = 0;   // the list of rows that wrote it (0: none)
    qint8 size = 0;     // 0: the number has no text in COPY's format
    char text[19];
};
struct DoubleTexts {
    const QSqlDriver *driver = nullptr;
    quint32 list = 0;
    std::vector<DoubleText> places;
    // (each thread making text holds its own table: half a megabyte, the
    // numbers of a list's few columns of scores fitting well)
    static constexpr int kBits = 14;
    DoubleText &place(quint64 bits)
    {
        if (places.empty())
            places.resize(size_t(1) << kBits);
        return places[size_t((bits * 0x9E3779B97F4A7C15ull) >> (64 - kBits))];
    }
};
thread_local DoubleTexts doubleTexts;

// Starts a new list of rows on this thread: the numbers' texts of an
// earlier one are left in their places, and not read.
void newDoubleList(const QSqlDriver *driver)
{
    doubleTexts.driver = driver;
    if (++doubleTexts.list == 0) {
        doubleTexts.places.clear();
        doubleTexts.list = 1;
    }
}

// A whole number in decimal digits.
template <typename T> void appendWhole(QByteArray &out, T v)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr - digits);
}

// The text the driver itself writes for `v` into a statement, as a field of
// COPY's text format; false when it has none there.
bool appendDriverText(QByteArray &out, const QSqlDriver *driver, const QVariant &v)
{
    if (!driver)
        return false;
    QSqlField f(QString(), v.metaType());
    f.setValue(v);
    const QString literal = driver->formatValue(f);
    if (literal.size() >= 2 && literal.startsWith(u'\'') && literal.endsWith(u'\'')) {
        QString text = literal.mid(1, literal.size() - 2);
        text.replace(QStringLiteral("''"), QStringLiteral("'"));
        appendCopyText(out, text);
        return true;
    }
    if (plainNumber(literal)) {
        out += literal.toLatin1();
        return true;
    }
    return false;
}

} // namespace

Transaction::CopyRows::CopyRows(const Transaction &t)
{
    const QSqlDatabase db = t.database();
    m_driver = db.isValid() ? db.driver() : nullptr;
    newDoubleList(m_driver);
}

namespace {

// A value as a field of COPY's text format, as the driver would bind it;
// false when it has no such text.
bool appendCopyValue(QByteArray &m_data, const QSqlDriver *m_driver, const QVariant &v)
{
    if (nullForDriver(v)) {
        m_data += "\\N";
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        appendCopyText(m_data, *static_cast<const QString *>(v.constData()));
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        appendWhole(m_data, v.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        appendWhole(m_data, v.toULongLong());
        return true;
    case QMetaType::Double: {
        // the same numbers come again and again: the driver writes each once
        const double d = *static_cast<const double *>(v.constData());
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        DoubleText &known = doubleTexts.place(bits);
        if (known.list == doubleTexts.list && known.bits == bits) {
            if (known.size == 0)
                return false;
            m_data.append(known.text, known.size);
            return true;
        }
        const qsizetype start = m_data.size();
        const bool ok = appendDriverText(m_data, m_driver, v);
        const qsizetype size = m_data.size() - start;
        if (!ok || (size > 0 && size <= qsizetype(sizeof known.text))) {
            known.bits = bits;
            known.list = doubleTexts.list;
            known.size = ok ? qint8(size) : 0;
            if (ok)
                std::memcpy(known.text, m_data.constData() + start, size_t(size));
        }
        if (!ok)
            m_data.truncate(start);
        return ok;
    }
    case QMetaType::Float:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return appendDriverText(m_data, m_driver, v);
    default:
        // (a time stamp goes with its zone, a boolean as a word a number
        // column would refuse, bytes in an escape of their own)
        return false;
    }
}

// One row's values as a line of COPY's text; nothing of it when one has
// no text there.
bool appendCopyRow(QByteArray &data, const QSqlDriver *driver, const std::vector<const QVariant *> &values)
{
    const qsizetype start = data.size();
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            data += '\t';
        if (!appendCopyValue(data, driver, *values[i])) {
            data.truncate(start);
            return false;
        }
    }
    data += '\n';
    return true;
}

} // namespace

bool Transaction::CopyRows::append(const std::vector<const QVariant *> &values)
{
    if (!appendCopyRow(m_data, m_driver, values))
        return false;
    // once a few rows show how long a row is, room for all of them, unless
    // the text goes while it is made
    constexpr long kSample = 64;
    if (++m_rows == kSample && m_expected > kSample && !m_copy)
        m_data.reserve(qsizetype(double(m_data.size()) / kSample * double(m_expected) * 1.1) + 4096);
    if (m_sendFailed)
        m_data.resize(0);
    send(false);
    return true;
}

Transaction::CopyRows::Piece::Piece(const CopyRows &rows) : m_driver(rows.m_driver)
{
    newDoubleList(m_driver);
}

bool Transaction::CopyRows::Piece::append(const std::vector<const QVariant *> &values)
{
    if (!appendCopyRow(m_data, m_driver, values))
        return false;
    ++m_rows;
    return true;
}

void Transaction::CopyRows::add(Piece &&piece)
{
    // room for the rows still coming, as long as these rows are, unless
    // the text goes while it is made
    const qsizetype size = m_data.size() + piece.m_data.size();
    if (!m_copy && m_data.capacity() < size && piece.m_rows > 0 && m_expected > m_rows + piece.m_rows)
        m_data.reserve(qsizetype(double(size) / double(m_rows + piece.m_rows) * double(m_expected) * 1.1) + 4096);
    if (!m_sendFailed)
        m_data += piece.m_data;
    m_rows += piece.m_rows;
    piece.m_data = QByteArray();
    piece.m_rows = 0;
    send(false);
}

void Transaction::CopyRows::send(bool all)
{
    if (!m_copy || m_sendFailed || (!all && m_data.size() < kCopyPiece))
        return;
    // (the room stays for the next piece)
    if (m_copying)
        m_copying->serverHeard();   // waiting for the server from now
    if (sendCopyData(m_copy, m_data)) {
        m_data.resize(0);
        if (m_copying)
            m_copying->serverHeard();
    } else {
        m_sendFailed = true;
        m_data = QByteArray();
    }
}

void Transaction::CopyRows::waitsForPieces() const
{
    if (m_copy && m_copying)
        m_copying->serverAway();
}

void Transaction::CopyRows::restart()
{
    m_data = QByteArray();
    m_rows = 0;
    m_sendFailed = false;
    newDoubleList(m_driver);
}

bool Transaction::canCopyRows() const
{
    if (!m_connected || m_engine != Engine::PostgreSQL)
        return false;
    PGconn *c = pgHandle(database());
    // (not while the rows of a query are still coming)
    return c && PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) != PQTRANS_ACTIVE;
}

bool Transaction::copyRows(const QString &table, const QStringList &columns, CopyRows &rows, const std::function<void(long)> &fill)
{
    const MayWait mayWait;
    const ServerWait serverWait(*this);
    const QString sql = QStringLiteral("COPY ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                        QStringLiteral(") FROM STDIN");
    auto record = [&] { rt::test::recordSql({m_connectionName, sql, {}, SQLCode}); };
    if (!maySend(sql)) {
        record();
        return false;
    }
    long code = 0, n = 0;
    QString text;
    m_ownChange = ownChange(QStringLiteral("COPY"));
    bool tried = false;   // an attempt began: the rows made went with it
    const Sending sent = sendRetrying(
        true, true, nullptr,
        [&] {
            PGconn *c = m_engine == Engine::PostgreSQL ? pgHandle(database()) : nullptr;
            if (!c) {
                setError(-1, QStringLiteral("该连接不能用 COPY 存入行"));
                return Sending::NotSent;
            }
            if (!fill)
                return copyIn(c, sql, rows.data(), code, text, n) ? Sending::Sent : Sending::Refused;
            // (the text of an earlier attempt went, or was let go of)
            if (tried)
                rows.restart();
            tried = true;
            if (!startCopy(c, sql, code, text))
                return Sending::Refused;
            // what is made already, then the rest as it is made
            rows.m_copy = c;
            rows.m_copying = this;
            rows.m_sendFailed = false;
            rows.send(true);
            fill(rows.rows());
            serverHeard();   // (whatever the filling left it at, the server is waited for)
            rows.send(true);
            rows.m_copy = nullptr;
            rows.m_copying = nullptr;
            return endCopy(c, !rows.m_sendFailed, code, text, n) ? Sending::Sent : Sending::Refused;
        },
        [] { return false; }, [&] { setServerError(code ? code : -1, text); });
    if (sent == Sending::NotSent) {
        endOwnChange(false);
        record();
        return false;
    }
    bool ok = sent == Sending::Sent;
    if (ok) {
        setSuccess(n > 0 ? 0 : 100, n);
        if (m_inTransaction)
            ++m_written;
    } else {
        setServerError(code, text);
        followEngine();
    }
    ok = endOwnChange(ok);
    record();
    return ok;
}

} // namespace rt
