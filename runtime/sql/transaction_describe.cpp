#include "runtime/sql/transaction_p.h"

namespace rt {

using namespace txn;

namespace {

// The system's type names from a declared SQL type ("VARCHAR(30)",
// "NUMERIC(12,2)", "INTEGER", ...); empty when the text names none of them.
QString typeFromDeclared(const QString &declared)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z ]+?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"));
    const auto m = re.match(declared);
    if (!m.hasMatch())
        return {};
    const QString base = m.captured(1).toUpper().simplified();
    const QString a = m.captured(2);
    const QString b = m.captured(3);
    if (base == QLatin1String("VARCHAR") || base == QLatin1String("CHAR") || base == QLatin1String("CHARACTER")
        || base == QLatin1String("CHARACTER VARYING") || base == QLatin1String("NVARCHAR")
        || base == QLatin1String("NCHAR") || base == QLatin1String("BPCHAR"))
        return a.isEmpty() ? QStringLiteral("char(32766)") : QStringLiteral("char(%1)").arg(a);
    if (base == QLatin1String("TEXT") || base == QLatin1String("CLOB"))
        return QStringLiteral("char(32766)");
    if (base == QLatin1String("INTEGER") || base == QLatin1String("INT") || base == QLatin1String("BIGINT")
        || base == QLatin1String("SMALLINT") || base == QLatin1String("INT2") || base == QLatin1String("INT4")
        || base == QLatin1String("INT8") || base == QLatin1String("BOOLEAN") || base == QLatin1String("BOOL"))
        return QStringLiteral("long");
    if (base == QLatin1String("NUMERIC") || base == QLatin1String("DECIMAL"))
        return b.isEmpty() ? QStringLiteral("number") : QStringLiteral("decimal(%1)").arg(b);
    if (base == QLatin1String("REAL") || base == QLatin1String("DOUBLE") || base == QLatin1String("DOUBLE PRECISION")
        || base == QLatin1String("FLOAT") || base == QLatin1String("FLOAT8") || base == QLatin1String("FLOAT4"))
        return QStringLiteral("number");
    if (base == QLatin1String("DATE"))
        return QStringLiteral("date");
    if (base == QLatin1String("DATETIME") || base == QLatin1String("TIMESTAMP"))
        return QStringLiteral("datetime");
    if (base == QLatin1String("TIME"))
        return QStringLiteral("time");
    return {};
}

// The system's type name of a result column as the driver describes it.
QString typeFromField(const QSqlField &f, Transaction::Engine engine)
{
    switch (f.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return QStringLiteral("long");
    case QMetaType::Double:
    case QMetaType::Float:
        // PostgreSQL describes numeric(p,s) with length p and precision s.
        if (engine == Transaction::Engine::PostgreSQL && f.length() > 0 && f.precision() >= 0)
            return QStringLiteral("decimal(%1)").arg(f.precision());
        return QStringLiteral("number");
    case QMetaType::QDate:
        return QStringLiteral("date");
    case QMetaType::QDateTime:
        return QStringLiteral("datetime");
    case QMetaType::QTime:
        return QStringLiteral("time");
    default:
        if (f.length() > 0 && f.length() < 32767)
            return QStringLiteral("char(%1)").arg(f.length());
        return QStringLiteral("char(32766)");
    }
}

} // namespace

// ---- describing a SELECT ---------------------------------------------------

QString Transaction::quoteIdentifier(const QString &name) const
{
    QString folded = name;
    // The definitions name tables and columns as written, in any case, the
    // way unquoted names are meant: PostgreSQL folds those to lower case, so
    // a quoted name must be folded the same way to find them.
    if (m_engine == Engine::PostgreSQL) {
        for (QChar &c : folded)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
    }
    if (m_connected) {
        const QSqlDatabase db = database();
        if (db.driver())
            return db.driver()->escapeIdentifier(folded, QSqlDriver::FieldName);
    }
    QString n = folded;
    n.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

bool Transaction::describeSelect(const QString &select, QList<ColumnInfo> &out, QString &error)
{
    const MayWait mayWait;
    const ServerWait serverWait(*this);
    out.clear();
    error.clear();
    if (!m_connected) {
        error = kNotConnected;
        return false;
    }
    QString text = select.trimmed();
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    if (firstKeyword(text) != QLatin1String("SELECT")) {
        error = QStringLiteral("不是 SELECT 语句：") + select;
        return false;
    }
    if (!sql::isSingleStatement(text)) {
        error = sql::multipleStatementsText();
        return false;
    }
    // PostgreSQL describes a statement's columns without running it when it
    // selects nothing; SQLite stops after the first row.
    if (m_engine == Engine::PostgreSQL)
        text = QStringLiteral("SELECT * FROM (") + sql::forPostgres(text) + QStringLiteral(") vrt_describe WHERE 1 = 0");

    QSqlDatabase db = database();
    QSqlQuery q(db);
    // The PostgreSQL driver names the tables of a result only when it is not
    // forward-only; that result is empty anyway.
    q.setForwardOnly(m_engine != Engine::PostgreSQL);
    // Nothing a description runs may change data: inside the open
    // transaction it runs in a savepoint that is rolled back, outside it in a
    // read-only transaction of its own.
    const bool sp = savepoint();
    const bool readOnly = m_engine == Engine::PostgreSQL && !m_inTransaction
                          && QSqlQuery(db).exec(QStringLiteral("BEGIN TRANSACTION READ ONLY"));
    bool ok = q.prepare(text);
    if (ok) {
        for (int i = 0; i < q.boundValues().size(); ++i)
            q.bindValue(i, QVariant());
        ok = q.exec();
    }
    if (!ok) {
        bool dropped = false;
        error = waitTimedOut(&dropped) ? timedOutText(dropped) : errorText(q.lastError());
    }
    QSqlRecord rec;
    if (ok)
        rec = q.record();
    q.finish();
    if (sp)
        releaseSavepoint(false);   // nothing of the description stays
    if (readOnly)
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    if (!ok)
        return false;

    QHash<QString, QHash<QString, QString>> declared;   // table -> column -> declared type
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        ColumnInfo c;
        c.name = f.name();
        c.table = f.tableName();
        if (m_engine == Engine::SQLite && !c.table.isEmpty()) {
            const QString key = c.table.toLower();
            if (!declared.contains(key)) {
                QHash<QString, QString> cols;
                QSqlQuery info(db);
                if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(c.table))))
                    while (info.next())
                        cols.insert(info.value(1).toString().toLower(), info.value(2).toString());
                declared.insert(key, cols);
            }
            c.type = typeFromDeclared(declared[key].value(c.name.toLower()));
        }
        if (c.type.isEmpty())
            c.type = typeFromField(f, m_engine);
        out << c;
    }
    return true;
}

} // namespace rt
