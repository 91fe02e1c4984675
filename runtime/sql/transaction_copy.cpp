#include "runtime/sql/transaction_p.h"

#include <QSqlDriver>
#include <QHash>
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
    const QByteArray utf8 = text.toUtf8();
    // mostly there is nothing to escape: the bytes go as they are
    const auto special = [](char c) { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; };
    if (std::none_of(utf8.cbegin(), utf8.cend(), special)) {
        out += utf8;
        return;
    }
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

// One COPY of `data` on `c`: false with the error's code and text.
bool copyIn(PGconn *c, const QString &sql, const QByteArray &data, long &code, QString &text, long &rows)
{
    auto failed = [&](PGresult *r) {
        const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        bool ok = false;
        code = state ? QByteArray(state).toLong(&ok) : -1;
        if (!ok)
            code = -1;
        const char *primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        text = QString::fromUtf8(primary ? primary : PQerrorMessage(c)).trimmed();
        return false;
    };
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        failed(r);
        PQclear(r);
        while ((r = PQgetResult(c)))
            PQclear(r);
        return false;
    }
    PQclear(r);
    // in pieces, so that libpq's buffer stays small
    constexpr qsizetype piece = 1 << 20;
    bool sent = true;
    for (qsizetype at = 0; at < data.size() && sent; at += piece)
        sent = PQputCopyData(c, data.constData() + at, int(std::min(piece, data.size() - at))) == 1;
    PQputCopyEnd(c, sent ? nullptr : "not sent");
    bool ok = true;
    bool reported = false;
    rows = 0;
    while ((r = PQgetResult(c))) {
        if (PQresultStatus(r) == PGRES_COMMAND_OK) {
            rows = QByteArray(PQcmdTuples(r)).toLong();
        } else if (!reported) {
            ok = failed(r);
            reported = true;
        }
        PQclear(r);
    }
    return ok;
}

// The texts the driver writes for the numbers met, by the number's bits
// (null: it has none in COPY's text), of the latest list of rows made on
// this thread: the same numbers come again and again, each written once.
struct DoubleTexts {
    const QSqlDriver *driver = nullptr;
    QHash<quint64, QByteArray> texts;
};
thread_local DoubleTexts doubleTexts;
constexpr qsizetype kDoublesKept = 1 << 16;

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
    doubleTexts = DoubleTexts();
}

bool Transaction::CopyRows::appendValue(const QVariant &v)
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
        QHash<quint64, QByteArray> &known = doubleTexts.texts;
        if (doubleTexts.driver != m_driver) {
            known.clear();
            doubleTexts.driver = m_driver;
        }
        const auto text = known.constFind(bits);
        if (text != known.constEnd()) {
            if (text->isNull())
                return false;
            m_data += *text;
            return true;
        }
        const qsizetype start = m_data.size();
        const bool ok = appendDriverText(m_data, m_driver, v);
        if (known.size() < kDoublesKept)
            known.insert(bits, ok ? m_data.mid(start) : QByteArray());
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

bool Transaction::CopyRows::append(const std::vector<const QVariant *> &values)
{
    const qsizetype start = m_data.size();
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            m_data += '\t';
        if (!appendValue(*values[i])) {
            m_data.truncate(start);
            return false;
        }
    }
    m_data += '\n';
    ++m_rows;
    return true;
}

bool Transaction::canCopyRows() const
{
    if (!m_connected || m_engine != Engine::PostgreSQL)
        return false;
    PGconn *c = pgHandle(database());
    // (not while the rows of a query are still coming)
    return c && PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) != PQTRANS_ACTIVE;
}

bool Transaction::copyRows(const QString &table, const QStringList &columns, const CopyRows &rows)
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
    const Sending sent = sendRetrying(
        true, nullptr,
        [&] {
            PGconn *c = m_engine == Engine::PostgreSQL ? pgHandle(database()) : nullptr;
            if (!c) {
                setError(-1, QStringLiteral("该连接不能用 COPY 存入行"));
                return Sending::NotSent;
            }
            return copyIn(c, sql, rows.data(), code, text, n) ? Sending::Sent : Sending::Refused;
        },
        [] { return false; }, [&] { setServerError(code ? code : -1, text); });
    if (sent == Sending::NotSent) {
        record();
        return false;
    }
    const bool ok = sent == Sending::Sent;
    if (ok) {
        setSuccess(n > 0 ? 0 : 100, n);
        if (m_inTransaction)
            m_batch << Sent{sql, rows.data(), false, true};
    } else {
        setServerError(code, text);
        followEngine();
    }
    record();
    return ok;
}

// A COPY sent again on a new connection (see reconnect()).
bool Transaction::resendCopy(const QString &sql, const QByteArray &data)
{
    PGconn *c = pgHandle(database());
    long code = 0, n = 0;
    QString text;
    if (!c || !copyIn(c, sql, data, code, text, n)) {
        setServerError(code ? code : -1, text);
        return false;
    }
    return true;
}

} // namespace rt
