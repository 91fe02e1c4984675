/*
 * Reads the CREATE TABLE statements of the schema script with a few strict patterns and keeps the
 * result for the life of the process. The reading happens on the first question about the schema,
 * and the list of tables, their names and the error are all answered from that one result. It is
 * all or nothing: one statement or column the patterns do not know leaves callers an empty schema
 * and an error text. Naming a type for PostgreSQL and comparing two column lists work on their
 * arguments alone.
 */
#include "runtime/sql/programschema.h"

#include "runtime/core/textscan.h"
#include "runtime/sql/install.h"

#include <QRegularExpression>

namespace rt::sql {

namespace {

// The parts of a definition's body, split at the commas outside brackets
// and quotes.
QStringList topLevelParts(const QString &body)
{
    QStringList parts;
    // The comma within NUMERIC(12,2) must not end a part.
    rt::splitTopLevel(body, rt::TopLevelSplit{}, parts);
    return parts;
}

// Lower case here matches the lower-cased column names, which the search for key columns relies
// on.
QStringList columnList(const QString &inner)
{
    QStringList l;
    for (const QString &c : inner.split(QLatin1Char(',')))
        l << c.trimmed().toLower();
    return l;
}

// With `error` set, `tables` may hold the tables read before the failure, so `error` is to be
// looked at first.
struct Parsed {
    QList<SchemaTable> tables;
    QString error;
};

Parsed parse()
{
    Parsed p;
    // The greedy body runs to the statement's last bracket, over line ends too. A quoted or
    // schema-qualified name, or IF NOT EXISTS, does not match.
    static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\\w+)\\s*\\((.*)\\)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression key(QStringLiteral("^(PRIMARY\\s+KEY|UNIQUE)\\s*\\(([^)]*)\\)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Anchored at both ends: a DEFAULT or a PRIMARY KEY written behind the type is refused, not
    // skipped.
    static const QRegularExpression column(
        QStringLiteral("^(\\w+)\\s+(INTEGER|TEXT|VARCHAR\\s*\\(\\s*\\d+\\s*\\)|NUMERIC\\s*\\(\\s*\\d+\\s*,\\s*\\d+\\s*\\))(\\s+NOT\\s+NULL)?$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QString &stmt : splitSqlScript(schemaScript())) {
        const auto m = create.match(stmt);
        if (!m.hasMatch()) {
            p.error = QStringLiteral("db/schema.sql: ") + stmt.left(60);
            return p;
        }
        // Which key columns are not null is settled after all parts are read, since the key may
        // stand before or after its columns.
        SchemaTable t;
        t.name = m.captured(1).toLower();
        for (const QString &part : topLevelParts(m.captured(2))) {
            const QString item = QString(part).replace(space, QStringLiteral(" "));
            if (const auto k = key.match(item); k.hasMatch()) {
                if (k.captured(1).startsWith(u'P', Qt::CaseInsensitive))
                    t.primaryKey = columnList(k.captured(2));
                else
                    t.unique << columnList(k.captured(2));
            } else if (const auto c = column.match(item); c.hasMatch()) {
                // "numeric (12, 2)" is kept as "NUMERIC(12,2)"; the third group takes part only
                // when NOT NULL is written.
                t.columns << SchemaColumn{c.captured(1).toLower(), c.captured(2).toUpper().remove(u' '), c.hasCaptured(3)};
            } else {
                p.error = QStringLiteral("db/schema.sql: ") + t.name + QStringLiteral(": ") + item;
                return p;
            }
        }
        // A key's columns are never null, written so or not.
        for (SchemaColumn &c : t.columns)
            if (t.primaryKey.contains(c.name))
                c.notNull = true;
        p.tables << t;
    }
    // A script without tables is an error too, so that an empty schema always comes with a reason.
    if (p.tables.isEmpty())
        p.error = QStringLiteral("db/schema.sql 中没有数据表");
    return p;
}

// The local static is set up once, even with several threads asking first, and references into it
// stay valid.
const Parsed &parsed()
{
    static const Parsed p = parse();
    return p;
}

} // namespace

const QList<SchemaTable> &programSchema()
{
    static const QList<SchemaTable> none;
    return parsed().error.isEmpty() ? parsed().tables : none;
}

QString programSchemaError() { return parsed().error; }

QStringList programTables()
{
    QStringList l;
    for (const SchemaTable &t : programSchema())
        l << t.name;
    return l;
}

// VARCHAR and NUMERIC both have seven letters, so mid(7) keeps the bracketed part: "VARCHAR(30)"
// gives "character varying(30)".
QString pgTypeName(const QString &schemaType)
{
    const QString t = schemaType.toUpper().remove(u' ');
    if (t == QLatin1String("INTEGER"))
        return QStringLiteral("integer");
    if (t == QLatin1String("TEXT"))
        return QStringLiteral("text");
    if (t.startsWith(QLatin1String("VARCHAR")))
        return QStringLiteral("character varying") + t.mid(7);
    if (t.startsWith(QLatin1String("NUMERIC")))
        return QStringLiteral("numeric") + t.mid(7);
    return t.toLower();
}

// Names are compared exactly, types only without regard to case: both lists must spell types the
// same way, as VARCHAR(30) and character varying(30) count as different.
QStringList columnDifferences(const QList<SchemaColumn> &expected, const QList<SchemaColumn> &found)
{
    auto names = [](const QList<SchemaColumn> &l) {
        QStringList n;
        for (const SchemaColumn &c : l)
            n << c.name;
        return n;
    };
    const QStringList want = names(expected), have = names(found);
    QStringList out, missing, extra;
    for (const QString &n : want)
        if (!have.contains(n))
            missing << n;
    for (const QString &n : have)
        if (!want.contains(n))
            extra << n;
    if (!missing.isEmpty())
        out << QStringLiteral("缺少列 ") + missing.join(QStringLiteral(", "));
    if (!extra.isEmpty())
        out << QStringLiteral("多出列 ") + extra.join(QStringLiteral(", "));
    for (const SchemaColumn &e : expected) {
        // Looked up by name, not position, so one missing column does not make those after it
        // differ.
        const qsizetype i = have.indexOf(e.name);
        if (i < 0)
            continue;
        const SchemaColumn &f = found[i];
        if (f.type.compare(e.type, Qt::CaseInsensitive) != 0)
            out << QStringLiteral("列 %1 的类型是 %2，应为 %3").arg(e.name, f.type.isEmpty() ? QStringLiteral("（无）") : f.type, e.type);
        if (f.notNull != e.notNull)
            out << (e.notNull ? QStringLiteral("列 %1 可以为空").arg(e.name) : QStringLiteral("列 %1 不能为空").arg(e.name));
    }
    // Order is mentioned only when nothing else differs: bh, name against name, bh gives this
    // phrase alone.
    if (out.isEmpty() && want != have)
        out << QStringLiteral("列的次序不同");
    return out;
}

} // namespace rt::sql
