/*
 * Decides whether a file is a backup of this program by comparing its schema with the program's
 * own. For SQLite, the file's sqlite_master is compared with that of an in-memory database built
 * from the schema script. For PostgreSQL there are two checks: checkPgContents reads the listing
 * of the backup's entries, and PgScriptCheck reads the SQL of the restore, which arrives in chunks
 * through add, is cut into lines and then statements, and is judged in finish. Findings are
 * collected as texts and end in one refusal, while a default result means that nothing was found.
 */
#include "runtime/sql/backupcheck.h"

#include "runtime/core/textscan.h"
#include "runtime/sql/install.h"
#include "runtime/sql/programschema.h"
#include "runtime/sql/savemark.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <sqlite3.h>

namespace rt::sql {

namespace {

// Limits the length of the message: with 11 findings, eight are named and the text ends by saying
// that 3 more differ.
constexpr int kMostNamed = 8;

// The result code is -1 for each refusal, so callers tell the reasons apart by dbCode: a file that
// cannot be opened, a file that is no backup, or -1 when the check itself could not be prepared.
MaintenanceResult refusal(long code, const QString &text)
{
    MaintenanceResult r;
    r.code = -1;
    r.dbCode = code;
    r.text = text;
    return r;
}

// The findings of a check as one text: the first few, and how many more.
MaintenanceResult notABackup(const QStringList &problems)
{
    QStringList shown = problems.mid(0, kMostNamed);
    QString text = shown.join(QStringLiteral("；"));
    if (problems.size() > kMostNamed)
        text += QStringLiteral("；另有 %1 处不同").arg(problems.size() - kMostNamed);
    return refusal(kNotABackup, notABackupText(text));
}

// ---- embedded database -----------------------------------------------------

// A definition as SQLite keeps it, so that two texts of the same definition
// compare equal: blanks collapsed, none around brackets and commas, case
// folded.
QString normalDefinition(const QString &sql)
{
    // For example, "CREATE TABLE T ( a  INTEGER , b TEXT )" becomes "create table t(a integer,b
    // text)".
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression aroundPunctuation(QStringLiteral("\\s*([(),])\\s*"));
    return sql.simplified().replace(blanks, QStringLiteral(" ")).replace(aroundPunctuation, QStringLiteral("\\1")).toLower();
}

// Owns one connection and closes it in the destructor, so it is passed by reference and not
// copied.
class Sqlite {
public:
    ~Sqlite()
    {
        if (h)
            sqlite3_close_v2(h);
    }
    bool openFile(const QString &file)
    {
        // SQLite can hand back a handle even when opening fails. It stays in `h`, and the
        // destructor releases it.
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK)
            return false;
        // The file's schema is not trusted: nothing of it may call
        // functions with side effects, and no write reaches the file.
        sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_exec(h, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
        return true;
    }
    bool openMemory() { return sqlite3_open(":memory:", &h) == SQLITE_OK; }
    bool exec(const QString &sql) { return sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The rows of a query as texts (null as a null string); false on error.
    bool rows(const QString &sql, QList<QStringList> &out)
    {
        out.clear();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return false;
        // The loop ends on SQLITE_DONE or on an error, and the statement is finalized in both
        // cases. After an error `out` still holds the rows read so far, so the return value has to
        // be looked at first.
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                row << (t ? QString::fromUtf8(t) : QString());
            }
            out << row;
        }
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    }
    int errorCode() const { return h ? sqlite3_errcode(h) : SQLITE_CANTOPEN; }
    sqlite3 *h = nullptr;
};

// One row of sqlite_master. Tables, indexes, views and triggers each have a
// namespace of their own, so an object is known by its kind and its name
// together.
struct SqliteObject {
    QString type;
    QString name;
    QString table;
    QString definition;   // normalised; empty for the keys' own indexes
    QString key() const { return type + QLatin1Char('|') + name; }
};

// Type, name and table are folded to lower case, so later comparisons ignore case. SQLite stores
// no SQL text for the indexes it makes for PRIMARY KEY and UNIQUE; these get an empty definition
// on both sides and compare equal.
bool schemaObjects(Sqlite &db, QList<SqliteObject> &out)
{
    QList<QStringList> rows;
    if (!db.rows(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"), rows))
        return false;
    for (const QStringList &r : rows)
        out << SqliteObject{r[0].toLower(), r[1].toLower(), r[2].toLower(), r[3].isNull() ? QString() : normalDefinition(r[3])};
    return true;
}

// Serves to word a difference between two tables, not to find one. Blanks are taken out of the
// type, so "varchar (30)" and "VARCHAR(30)" match. A failed query gives an empty list.
QList<SchemaColumn> sqliteColumns(Sqlite &db, const QString &table)
{
    QList<SchemaColumn> cols;
    QList<QStringList> rows;
    // cid, name, type, notnull, dflt_value, pk
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (db.rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted), rows))
        for (const QStringList &r : rows)
            cols << SchemaColumn{r[1].toLower(), r[2].toUpper().remove(u' '), r[3] == QLatin1String("1")};
    return cols;
}

// The word for a finding's text; a type not listed is shown as it stands.
QString kindOf(const QString &type)
{
    if (type == QLatin1String("table"))
        return QStringLiteral("数据表");
    if (type == QLatin1String("view"))
        return QStringLiteral("视图");
    if (type == QLatin1String("trigger"))
        return QStringLiteral("触发器");
    if (type == QLatin1String("index"))
        return QStringLiteral("索引");
    return type;
}

// ---- PostgreSQL ---------------------------------------------------------------

const SchemaTable *programTable(const QString &name)
{
    // Names are compared exactly, case included. The result points into the schema list and is
    // null for a foreign name, so callers also use it as a plain membership test.
    for (const SchemaTable &t : programSchema())
        if (t.name == name)
            return &t;
    return nullptr;
}

// What pg_restore --list calls an entry, in Chinese (longest names first).
QString pgKind(const QString &entry, QString &rest)
{
    // The first match wins, so a name must stand before a shorter one that it begins with. With
    // TABLE ahead of TABLE DATA, the entry "TABLE DATA public t" would be taken for a table named
    // "DATA public t".
    static const QList<QPair<const char *, const char *>> kinds = {
        {"MATERIALIZED VIEW DATA", "物化视图数据"}, {"MATERIALIZED VIEW", "物化视图"}, {"EVENT TRIGGER", "事件触发器"},
        {"FK CONSTRAINT", "外键约束"}, {"CHECK CONSTRAINT", "检查约束"}, {"SEQUENCE OWNED BY", "序列"}, {"SEQUENCE SET", "序列值"},
        {"DEFAULT ACL", "默认权限"}, {"ROW SECURITY", "行级安全"}, {"FOREIGN TABLE", "外部表"}, {"TABLE DATA", "数据表数据"},
        {"LARGE OBJECT", "大对象"}, {"TEXT SEARCH", "全文检索对象"}, {"FOREIGN DATA WRAPPER", "外部数据包装器"},
        {"SERVER", "外部服务器"}, {"USER MAPPING", "用户映射"}, {"PUBLICATION", "发布"}, {"SUBSCRIPTION", "订阅"},
        {"CONSTRAINT", "约束"}, {"TRIGGER", "触发器"}, {"FUNCTION", "函数"}, {"PROCEDURE", "过程"}, {"AGGREGATE", "聚合函数"},
        {"VIEW", "视图"}, {"RULE", "规则"}, {"POLICY", "策略"}, {"EXTENSION", "扩展"}, {"SCHEMA", "模式"}, {"TABLE", "数据表"},
        {"INDEX", "索引"}, {"SEQUENCE", "序列"}, {"DEFAULT", "默认值"}, {"TYPE", "类型"}, {"DOMAIN", "域"},
        {"COMMENT", "注释"}, {"BLOBS", "大对象"}, {"BLOB", "大对象"}, {"OPERATOR", "运算符"}, {"CAST", "类型转换"},
        {"COLLATION", "排序规则"}, {"CONVERSION", "编码转换"}, {"LANGUAGE", "语言"}, {"STATISTICS", "统计对象"},
        {"ACCESS METHOD", "访问方法"}, {"PROCEDURAL LANGUAGE", "语言"}, {"DATABASE", "数据库"}};
    for (const auto &[en, zh] : kinds) {
        const QString name = QString::fromLatin1(en);
        // The blank after the name makes this a match of whole words, so that an unknown kind
        // which merely begins with the same letters is not mistaken for it.
        if (entry.startsWith(name + QLatin1Char(' ')) || entry == name) {
            rest = entry.mid(name.size()).trimmed();
            return QString::fromUtf8(zh);
        }
    }
    rest = entry;
    return QStringLiteral("对象");
}

// The entry's names without its owner (the last word, when there are names
// before it).
QString withoutOwner(const QString &rest)
{
    // "public t owner" becomes "public t". With two words or fewer the last one may be the name
    // itself, so it stays.
    QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() >= 3)
        words.removeLast();
    return words.join(QLatin1Char(' '));
}

// An identifier as pg_dump writes it, unquoted; empty when it is no plain one.
QString identifier(const QString &text)
{
    // "Order" in double quotes gives Order, and a doubled quote inside becomes a single one. The
    // same word without quotes gives an empty string, because the plain form has lower case only.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    static const QRegularExpression quoted(QStringLiteral("^\"((?:[^\"]|\"\")*)\"$"));
    if (plain.match(text).hasMatch())
        return text;
    if (const auto m = quoted.match(text); m.hasMatch())
        return m.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return {};
}

// A part that is no identifier stays in the list as an empty string. The list keeps its length,
// and the comparison with the expected names fails instead of passing on a shortened list.
QStringList identifierList(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QLatin1Char(',')))
        out << identifier(part.trimmed());
    return out;
}

// One column of a CREATE TABLE body: name, the rest as its type, NOT NULL.
SchemaColumn pgColumn(const QString &part)
{
    // "name character varying(30) NOT NULL" splits into name, "character varying(30)" and true.
    // The middle group is lazy so that NOT NULL is left for the last one; a DEFAULT clause stays
    // in the type text.
    static const QRegularExpression re(QStringLiteral("^(\"(?:[^\"]|\"\")*\"|\\S+)\\s+(.*?)(\\s+NOT NULL)?$"));
    const auto m = re.match(part);
    // Text that does not look like a column is kept as a column of that name, so that it reaches
    // the comparison instead of vanishing.
    if (!m.hasMatch())
        return SchemaColumn{part, QString(), false};
    const QString name = identifier(m.captured(1));
    return SchemaColumn{name.isEmpty() ? m.captured(1) : name, m.captured(2), m.hasCaptured(3)};
}

} // namespace

QString notABackupText(const QString &detail) { return QStringLiteral("文件不是本系统的数据库备份：") + detail; }

// ---- embedded database ----------------------------------------------------------

MaintenanceResult checkSqliteBackup(const QString &file)
{
    QFileInfo fi(file);
    if (!fi.isFile() || !fi.isReadable())
        return refusal(kFileNotOpened, QStringLiteral("无法打开文件 %1").arg(file));
    // Without its own schema the program has nothing to compare with; the -1 shows that the file
    // is not at fault.
    if (!programSchemaError().isEmpty())
        return refusal(-1, programSchemaError());

    // The reference is built by the same SQLite library that reads the file, so generated entries
    // such as the keys' own indexes appear in both and need no special list.
    Sqlite reference;
    if (!reference.openMemory())
        return refusal(-1, QStringLiteral("内存不足"));
    for (const QString &stmt : splitSqlScript(schemaScript()))
        if (!reference.exec(stmt))
            return refusal(-1, QStringLiteral("db/schema.sql: ") + stmt.left(60));
    // The list keeps the schema's order for reporting what is missing; the map finds an object by
    // its key.
    QList<SqliteObject> wantList;
    schemaObjects(reference, wantList);
    QMap<QString, SqliteObject> want;
    for (const SqliteObject &o : wantList)
        want.insert(o.key(), o);

    Sqlite db;
    if (!db.openFile(fi.absoluteFilePath()))
        return refusal(kFileNotOpened, QStringLiteral("无法打开文件 %1").arg(file));
    // Opening a file reads little of it, so a file that is no database at all usually shows itself
    // only at this query.
    QList<QStringList> rows;
    if (!db.rows(QStringLiteral("PRAGMA integrity_check"), rows)) {
        // Taken right after the failed query, before another call on the connection replaces it.
        // It separates a file of another kind from one that cannot be read and from one that is
        // damaged.
        const int code = db.errorCode();
        if (code == SQLITE_NOTADB)
            return refusal(kNotABackup, notABackupText(QStringLiteral("不是数据库文件")));
        if (code == SQLITE_CANTOPEN || code == SQLITE_IOERR || code == SQLITE_PERM)
            return refusal(kFileNotOpened, QStringLiteral("无法读取文件 %1").arg(file));
        return refusal(kNotABackup, notABackupText(QStringLiteral("文件已损坏，不能读出其中的数据")));
    }
    // A sound database answers with the single row "ok". Otherwise each row describes a problem,
    // so the number of rows is the number reported; SQLite stops at 100 by default.
    if (rows.size() != 1 || rows[0].value(0) != QLatin1String("ok"))
        return refusal(kNotABackup, notABackupText(QStringLiteral("文件已损坏（完整性检查发现 %1 处错误）").arg(rows.size())));

    QList<SqliteObject> have;
    if (!schemaObjects(db, have))
        return refusal(kNotABackup, notABackupText(QStringLiteral("文件已损坏，不能读出其中的数据库结构")));

    // Every row of the file's schema, by its kind and name: the program's
    // own object with its own definition, or a refusal.
    QStringList problems;
    // Holds each known object met in the file, also one whose definition differs, so that the
    // second loop does not report it again as missing.
    QSet<QString> seen;
    for (const SqliteObject &o : have) {
        const auto known = want.constFind(o.key());
        if (known == want.constEnd()) {
            QString what = kindOf(o.type) + QLatin1Char(' ') + o.name;
            // The name of a trigger or index says little alone, so its table is added.
            if (o.type == QLatin1String("trigger") || o.type == QLatin1String("index"))
                what += QStringLiteral("（数据表 %1）").arg(o.table);
            problems << QStringLiteral("有不属于本系统的") + what;
            continue;
        }
        // Without this test a second row with the same kind and name would be compared like the
        // first and could pass unnoticed.
        if (seen.contains(o.key())) {
            problems << QStringLiteral("%1 %2 出现了不止一次").arg(kindOf(o.type), o.name);
            continue;
        }
        seen.insert(o.key());
        // The table is compared as well as the definition, since an index or trigger of the right
        // name might belong to another table.
        if (o.table == known->table && o.definition == known->definition)
            continue;
        if (o.type == QLatin1String("table")) {
            // The definitions already differ here; the columns are compared to say where. If they
            // agree, the difference lies in something they do not show, such as a CHECK, and the
            // general wording is used.
            QStringList d = columnDifferences(sqliteColumns(reference, o.name), sqliteColumns(db, o.name));
            if (d.isEmpty())
                d << QStringLiteral("约束或列的定义不同");
            problems << QStringLiteral("数据表 %1：%2").arg(o.name, d.join(QStringLiteral("，")));
        } else {
            problems << QStringLiteral("%1 %2 的定义与本系统不同").arg(kindOf(o.type), o.name);
        }
    }
    QStringList missing;
    // The other direction: what the program has and the file lacks. A missing table is named
    // itself, while a missing index, view or trigger is reported under the table it belongs to.
    for (const SqliteObject &o : wantList) {
        if (seen.contains(o.key()))
            continue;
        if (o.type == QLatin1String("table"))
            missing << o.name;
        else
            problems << QStringLiteral("数据表 %1：约束或列的定义不同").arg(o.table);
    }
    // Put first because only the first eight findings are named, and missing tables should be
    // among them.
    if (!missing.isEmpty())
        problems.prepend(QStringLiteral("缺少数据表 ") + missing.join(QStringLiteral(", ")));
    if (!problems.isEmpty())
        return notABackup(problems);
    return {};
}

// ---- PostgreSQL: the table of contents -------------------------------------------

namespace {

// The saves' marks (savemark.h) are the program's own, not the school's
// data: the program's backups leave them out, a backup written by
// pg_dump as it stands (the README's command) holds them. These are the
// only forms they take there; the restore puts them back as they were
// then, with the rows they mark.
bool saveMarkEntry(const QString &entry)
{
    // Each form is anchored at both ends, so a longer entry that merely begins this way does not
    // match. The optional last word is the owner.
    static const QString t = QLatin1String(kSaveMarkTable);
    static const QRegularExpression re(QStringLiteral("^(TABLE|TABLE DATA) public %1(?: \\S+)?$|^CONSTRAINT public %1 %1_pkey(?: \\S+)?$"
                                                      "|^INDEX public %1_saved_at(?: \\S+)?$")
                                           .arg(t));
    return re.match(entry).hasMatch();
}

bool saveMarkStatement(const QString &s)
{
    // Compared as whole texts with a statement after simplified(). The blanks must therefore stand
    // as they do there, including those inside the brackets of CREATE TABLE, where the line breaks
    // were.
    static const QString t = QLatin1String(kSaveMarkTable);
    static const QSet<QString> known = {
        QStringLiteral("DROP INDEX IF EXISTS public.%1_saved_at").arg(t),
        QStringLiteral("ALTER TABLE IF EXISTS ONLY public.%1 DROP CONSTRAINT IF EXISTS %1_pkey").arg(t),
        QStringLiteral("DROP TABLE IF EXISTS public.%1").arg(t),
        QStringLiteral("CREATE TABLE public.%1 ( token character varying(40) NOT NULL, saved_at timestamp without time zone DEFAULT now() NOT NULL )")
            .arg(t),
        QStringLiteral("ALTER TABLE ONLY public.%1 ADD CONSTRAINT %1_pkey PRIMARY KEY (token)").arg(t),
        QStringLiteral("CREATE INDEX %1_saved_at ON public.%1 USING btree (saved_at)").arg(t),
    };
    return known.contains(s);
}

} // namespace


MaintenanceResult checkPgContents(const QString &listing)
{
    if (!programSchemaError().isEmpty())
        return refusal(-1, programSchemaError());
    // Takes the entry out of a line such as "215; 1259 16390 TABLE public t owner", leaving "TABLE
    // public t owner".
    static const QRegularExpression entryRe(QStringLiteral("^\\s*\\d+;\\s*\\d+\\s+\\d+\\s+(.*)$"));
    static const QRegularExpression tableRe(QStringLiteral("^TABLE public (\\S+)(?: \\S+)?$"));
    static const QRegularExpression dataRe(QStringLiteral("^TABLE DATA public (\\S+)(?: \\S+)?$"));
    static const QRegularExpression constraintRe(QStringLiteral("^CONSTRAINT public (\\S+) (\\S+)(?: \\S+)?$"));
    QStringList problems;
    // Only a TABLE entry counts as presence. Data or a constraint for a table is accepted but does
    // not stand in for the table itself.
    QSet<QString> present;
    int entries = 0;
    for (const QString &raw : listing.split(QLatin1Char('\n'))) {
        const QString l = raw.trimmed();
        if (l.isEmpty() || l.startsWith(QLatin1Char(';')))
            continue;
        const auto e = entryRe.match(l);
        if (!e.hasMatch()) {
            problems << QStringLiteral("目录中有不能识别的内容");
            continue;
        }
        ++entries;
        const QString entry = e.captured(1).trimmed();
        // An entry for a table the program does not know fails this test and the two after it, and
        // so ends in the report at the bottom of the loop.
        if (const auto m = tableRe.match(entry); m.hasMatch() && programTable(m.captured(1))) {
            present.insert(m.captured(1));
            continue;
        }
        if (const auto m = dataRe.match(entry); m.hasMatch() && programTable(m.captured(1)))
            continue;
        // The listing gives only a constraint's name and table. Its kind and columns are compared
        // later, from the statements in PgScriptCheck.
        if (const auto m = constraintRe.match(entry); m.hasMatch() && programTable(m.captured(1)))
            continue;
        // Access rights are left out of every restore.
        if (entry.startsWith(QLatin1String("ACL ")) || saveMarkEntry(entry))
            continue;
        QString rest;
        const QString kind = pgKind(entry, rest);
        problems << QStringLiteral("有不属于本系统的%1 %2").arg(kind, withoutOwner(rest));
    }
    // A listing of nothing but comments gets its own message instead of a list of all tables as
    // missing.
    if (entries == 0)
        return refusal(kNotABackup, notABackupText(QStringLiteral("文件中没有数据库对象")));
    QStringList missing;
    for (const QString &t : programTables())
        if (!present.contains(t))
            missing << t;
    if (!missing.isEmpty())
        problems.prepend(QStringLiteral("缺少数据表 ") + missing.join(QStringLiteral(", ")));
    if (!problems.isEmpty())
        return notABackup(problems);
    return {};
}

// ---- PostgreSQL: the statements of the restore ---------------------------------

void PgScriptCheck::problem(const QString &text)
{
    // Each text is recorded once, so that a finding repeated many times does not use up the few
    // that are named.
    if (!m_problems.contains(text))
        m_problems << text;
}

// A chunk may end anywhere, even inside a UTF-8 character, so only complete lines are decoded and
// the remainder waits in m_pending: "BEG" followed by "IN;" and a line break gives one line. The
// lines used are removed together at the end, not one by one.
void PgScriptCheck::add(const QByteArray &chunk)
{
    m_pending += chunk;
    qsizetype start = 0;
    for (;;) {
        const qsizetype nl = m_pending.indexOf('\n', start);
        if (nl < 0)
            break;
        line(m_pending.mid(start, nl - start));
        start = nl + 1;
    }
    m_pending.remove(0, start);
}

// What a line means depends on the state left by the lines before it: table rows, the inside of a
// quoted text, or SQL. Rows are dealt with first, since they may contain quotes, semicolons and
// backslashes that must not be read as SQL.
void PgScriptCheck::line(const QByteArray &l)
{
    if (m_inCopy) {
        // A table's rows in COPY's text format, up to the line "\.". A value
        // cannot be that line: its backslash would be written doubled.
        if (l == "\\.")
            m_inCopy = false;
        return;
    }
    // The marks pg_restore writes for psql around a script; a restore into a
    // database sends no such line.
    if (m_statement.isEmpty() && !m_quote && (l.startsWith("\\restrict ") || l.startsWith("\\unrestrict "))) {
        // Only this exact form is let through, a key of letters and digits with nothing after it.
        // The line counts as a mark only between statements and outside quotes.
        static const QRegularExpression key(QStringLiteral("^\\\\(un)?restrict [A-Za-z0-9]+$"));
        if (!key.match(QString::fromUtf8(l)).hasMatch())
            problem(QStringLiteral("有不属于本系统的指令"));
        return;
    }
    const QString text = QString::fromUtf8(l);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (m_quote) {
            m_statement += c;
            if (c == QLatin1Char(m_quote))
                m_quote = 0;   // a doubled quote opens again at once
            continue;
        }
        if (c == u'-' && i + 1 < n && text[i + 1] == u'-')
            break;   // a comment to the end of the line
        if (c == u'\\' || c == u'$' || (c == u'/' && i + 1 < n && text[i + 1] == u'*')) {
            // No statement of a restore of this system's schema has escapes,
            // dollar quotes or block comments: a text with them is read no
            // further, as its statements could not be told apart safely.
            problem(QStringLiteral("有不属于本系统的语句：") + text.trimmed().left(60));
            // The rest of the statement will be read as if it were a new one. That cannot change
            // the outcome, because a recorded problem is never withdrawn and finish refuses once
            // there is one.
            m_statement.clear();
            return;
        }
        // In 'it''s' the first quote of the pair closes the text. The second then finds a quote,
        // not a letter, at the end of m_statement, passes the test below and opens the text again.
        if (c == u'\'' || c == u'"') {
            // A letter right before a quote makes another kind of string (E'', U&'').
            if (c == u'\'' && !m_statement.isEmpty() && (m_statement.back().isLetterOrNumber() || m_statement.back() == u'&')) {
                problem(QStringLiteral("有不属于本系统的语句：") + m_statement.trimmed().left(60));
                m_statement.clear();
                return;
            }
            // Remembers which quote opened the text, so that the other kind inside it is an
            // ordinary character.
            m_quote = char(c.unicode());
            m_statement += c;
            continue;
        }
        if (c == u';') {
            // Semicolons inside quotes never get here. simplified() turns line breaks and runs of
            // blanks into single blanks, which the patterns in statement() rely on.
            statement(m_statement.simplified());
            m_statement.clear();
            continue;
        }
        m_statement += c;
    }
    // A statement may run over several lines; without a separator the last word of one line would
    // join the first word of the next.
    if (!m_statement.isEmpty())
        m_statement += QLatin1Char(m_quote ? '\n' : ' ');
}

// Works as a list of permitted forms: each returns when it matches, and what matches none is
// reported at the end. A form that names a program table checks the name before it accepts the
// statement.
void PgScriptCheck::statement(const QString &s)
{
    if (s.isEmpty())
        return;
    ++m_statements;
    auto foreign = [&] { problem(QStringLiteral("有不属于本系统的语句：") + s.left(60)); };
    // Nothing may follow COMMIT. Together with the rule that BEGIN is the first statement, this
    // keeps the whole restore inside one transaction.
    if (m_committed) {
        foreign();
        return;
    }
    if (s == QLatin1String("BEGIN")) {
        if (m_statements != 1)
            foreign();
        m_begun = true;
        return;
    }
    if (s == QLatin1String("COMMIT")) {
        m_committed = true;
        return;
    }
    static const QRegularExpression setRe(QStringLiteral("^SET (\\w+) = ('[^']*'|[\\w.]+)$"));
    if (const auto m = setRe.match(s); m.hasMatch()) {
        static const QSet<QString> fixed = {
            QStringLiteral("statement_timeout"), QStringLiteral("lock_timeout"), QStringLiteral("idle_in_transaction_session_timeout"),
            QStringLiteral("transaction_timeout"), QStringLiteral("client_encoding"), QStringLiteral("standard_conforming_strings"),
            QStringLiteral("check_function_bodies"), QStringLiteral("xmloption"), QStringLiteral("client_min_messages"),
            QStringLiteral("row_security"), QStringLiteral("default_with_oids")};
        const QString name = m.captured(1), value = m.captured(2);
        // standard_conforming_strings must be on, because line() treats a backslash inside quotes
        // as an ordinary character. With the setting off, PostgreSQL would read a backslash and
        // quote as an escaped quote and see the statements end elsewhere.
        const bool ok = (fixed.contains(name) && (name != QLatin1String("standard_conforming_strings") || value == QLatin1String("on")))
            || (name == QLatin1String("default_tablespace") && value == QLatin1String("''"))
            || (name == QLatin1String("default_table_access_method") && value == QLatin1String("heap"));
        if (!ok)
            foreign();
        return;
    }
    if (s == QLatin1String("SELECT pg_catalog.set_config('search_path', '', false)"))
        return;
    if (saveMarkStatement(s))
        return;
    static const QRegularExpression dropConstraintRe(
        QStringLiteral("^ALTER TABLE IF EXISTS ONLY public\\.(\\w+) DROP CONSTRAINT IF EXISTS (\\w+)$"));
    static const QRegularExpression dropTableRe(QStringLiteral("^DROP TABLE IF EXISTS public\\.(\\w+)$"));
    // Only the table decides here; the name of the dropped constraint is not compared.
    if (const auto m = dropConstraintRe.match(s); m.hasMatch() && programTable(m.captured(1)))
        return;
    if (const auto m = dropTableRe.match(s); m.hasMatch() && programTable(m.captured(1)))
        return;

    // The statement is already on one line, so the last group takes in everything between the
    // first bracket and the closing one, brackets of types included.
    static const QRegularExpression createRe(QStringLiteral("^CREATE TABLE public\\.(\\w+) \\((.*)\\)$"));
    if (const auto m = createRe.match(s); m.hasMatch()) {
        const SchemaTable *t = programTable(m.captured(1));
        if (!t || m_created.contains(t->name)) {
            problem(QStringLiteral("有不属于本系统的数据表 ") + m.captured(1));
            return;
        }
        // Noted before the columns are compared, so a table with wrong columns is reported for
        // them and not also as missing.
        m_created.insert(t->name);
        QList<SchemaColumn> expected, found;
        // Copied on purpose: the type is rewritten in PostgreSQL's spelling for the comparison,
        // and the program's schema must stay as it is.
        for (SchemaColumn c : t->columns) {
            c.type = pgTypeName(c.type);
            expected << c;
        }
        QStringList differences;
        // Keys are expected in later ALTER TABLE statements, so a constraint among the columns is
        // reported. A column cannot be mistaken for one, since pg_dump puts names with capitals in
        // quotes.
        static const QRegularExpression tableConstraint(QStringLiteral("^(CONSTRAINT|CHECK|PRIMARY|UNIQUE|FOREIGN|EXCLUDE|LIKE)\\b"));
        QStringList parts;
        // The comma in a type such as numeric(8,2) must not part a column; only those between
        // columns count.
        rt::splitTopLevel(m.captured(2), rt::TopLevelSplit{}, parts);
        for (const QString &part : parts) {
            if (tableConstraint.match(part).hasMatch())
                differences << QStringLiteral("有不属于本系统的约束 ") + part.left(40);
            else
                found << pgColumn(part);
        }
        differences = columnDifferences(expected, found) + differences;
        if (!differences.isEmpty())
            problem(QStringLiteral("数据表 %1：%2").arg(t->name, differences.join(QStringLiteral("，"))));
        return;
    }

    if (s == QStringLiteral("COPY public.%1 (token, saved_at) FROM stdin").arg(QLatin1String(kSaveMarkTable))) {
        m_inCopy = true;
        return;
    }
    static const QRegularExpression copyRe(QStringLiteral("^COPY public\\.(\\w+) \\(([^)]*)\\) FROM stdin$"));
    if (const auto m = copyRe.match(s); m.hasMatch()) {
        const SchemaTable *t = programTable(m.captured(1));
        QStringList names;
        if (t)
            for (const SchemaColumn &c : t->columns)
                names << c.name;
        // The list must name all the table's columns in the program's order; a part that is no
        // identifier has become an empty string and fails the comparison.
        if (!t || identifierList(m.captured(2)) != names)
            foreign();
        m_inCopy = true;   // its rows follow in any case
        return;
    }

    static const QRegularExpression keyRe(
        QStringLiteral("^ALTER TABLE ONLY public\\.(\\w+) ADD CONSTRAINT (\\w+) (PRIMARY KEY|UNIQUE) \\(([^)]*)\\)$"));
    if (const auto m = keyRe.match(s); m.hasMatch() && programTable(m.captured(1))) {
        // PRIMARY KEY (a, b) on table t is stored as "t|PRIMARY KEY|a,b", the same spelling finish
        // builds from the program's schema. The constraint's own name is left out, so it does not
        // have to match.
        const QString key = m.captured(1) + QLatin1Char('|') + m.captured(3) + QLatin1Char('|') + identifierList(m.captured(4)).join(u',');
        if (m_constraints.contains(key))
            foreign();
        m_constraints.insert(key);
        return;
    }
    foreign();
}

// To be called once, after the last chunk. Only here can it be seen what never came: missing
// tables, missing keys or an end cut off.
MaintenanceResult PgScriptCheck::finish()
{
    if (!programSchemaError().isEmpty())
        return refusal(-1, programSchemaError());
    // The last line may lack its line break and would otherwise never be read.
    if (!m_pending.isEmpty())
        line(m_pending);
    m_pending.clear();
    // Each of these means the text stopped midway: rows without their end line, an open quote, or
    // a statement without its semicolon.
    if (m_inCopy || m_quote || !m_statement.trimmed().isEmpty())
        problem(QStringLiteral("文件已损坏，数据没有读完"));
    if (!m_begun || !m_committed)
        problem(QStringLiteral("文件中的语句不完整"));
    QStringList missing;
    for (const SchemaTable &t : programSchema()) {
        if (!m_created.contains(t.name)) {
            missing << t.name;
            continue;
        }
        // Both sets are built from the same kind of key and compared as a whole, so a constraint
        // too many counts as much as one missing.
        QSet<QString> want;
        want.insert(t.name + QStringLiteral("|PRIMARY KEY|") + t.primaryKey.join(u','));
        for (const QStringList &u : t.unique)
            want.insert(t.name + QStringLiteral("|UNIQUE|") + u.join(u','));
        QSet<QString> have;
        // The bar after the name keeps a table "t" from claiming the constraints of a table "t2".
        for (const QString &c : m_constraints)
            if (c.startsWith(t.name + QLatin1Char('|')))
                have.insert(c);
        // For a table without a primary key the entry added above ends in nothing after the bar,
        // and no statement is expected for it.
        if (t.primaryKey.isEmpty())
            want.remove(t.name + QStringLiteral("|PRIMARY KEY|"));
        if (have != want)
            problem(QStringLiteral("数据表 %1：主键或唯一约束与本系统不同").arg(t.name));
    }
    for (const QString &c : m_constraints)
        if (!programTable(c.section(QLatin1Char('|'), 0, 0)))
            problem(QStringLiteral("有不属于本系统的约束"));
    // Inserted directly, because problem() appends and the missing tables could then fall behind
    // the findings that are named.
    if (!missing.isEmpty())
        m_problems.prepend(QStringLiteral("缺少数据表 ") + missing.join(QStringLiteral(", ")));
    if (!m_problems.isEmpty())
        return notABackup(m_problems);
    return {};
}

} // namespace rt::sql
