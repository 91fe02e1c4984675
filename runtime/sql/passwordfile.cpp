/*
 * Finds a password by reading the file afresh on each lookup, splitting each line into four match
 * fields and a password, and returning the first line whose fields all match. A separate function
 * builds the message for a lookup that gave nothing, telling a file refused for its mode from one
 * without a fitting line.
 */
#include "runtime/sql/passwordfile.h"

#include "runtime/sql/failuretext.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace rt::sql {

namespace {

// One field of a line: its text with the escapes undone, and whether it was
// a bare "*".
struct Field {
    QString text;
    bool any = false;
};

// The four fields before the password and the password itself; false for a
// line with fewer than four ':'.
bool splitLine(const QString &line, Field (&fields)[4], QString &password)
{
    int at = 0;
    QString cur;
    bool escaped = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // A backslash takes the next character literally, so "db\:1" stays one field, "db:1". At
        // the end of the line nothing follows it, and it is kept as text.
        if (c == u'\\' && i + 1 < line.size()) {
            cur += line[++i];
            escaped = true;
            continue;
        }
        // After the fourth separator a ':' is ordinary text, so a password may hold colons without
        // escapes.
        if (c == u':' && at < 4) {
            // "\*" also leaves "*" in cur; only the escaped flag keeps it from matching every
            // value.
            fields[at].any = cur == QLatin1String("*") && !escaped;
            fields[at].text = cur;
            ++at;
            cur.clear();
            escaped = false;
            continue;
        }
        cur += c;
    }
    password = cur;
    return at == 4;
}

bool matches(const Field &f, const QString &value, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return f.any || f.text.compare(value, cs) == 0;
}

} // namespace

QString passwordFilePath()
{
    const QString named = qEnvironmentVariable("PGPASSFILE");
    return named.isEmpty() ? QDir::home().filePath(QStringLiteral(".pgpass")) : named;
}

std::optional<QString> passwordFromFile(const QString &file, const QString &host, const QString &port,
                                        const QString &database, const QString &user)
{
    struct stat st {};
    // Any group or other permission bit rejects the file, not just read permission.
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IRWXG | S_IRWXO)))
        return std::nullopt;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // This also drops the empty piece that split leaves after the final newline.
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        Field fields[4];
        QString password;
        if (!splitLine(line, fields, password))
            continue;
        if (matches(fields[0], host, Qt::CaseInsensitive) && matches(fields[1], port) && matches(fields[2], database)
            && matches(fields[3], user))
            return password;
    }
    return std::nullopt;
}

QString missingPasswordText(const QString &host, const QString &port, const QString &database, const QString &user,
                            const QString &file)
{
    // A file others may read is passed over: its line is there already.
    const QString mode = passwordFileModeText(file);
    if (!mode.isEmpty())
        return QStringLiteral("数据库服务器 %1 要求帐号 %2 的密码，但没有用密码文件中的密码。\n%3").arg(host, user, mode);
    // The multi-argument arg() substitutes in one pass, so a '%1' inside a value is not expanded
    // again.
    return QStringLiteral("数据库服务器 %1 要求帐号 %2 的密码，但没有找到这个密码。\n"
                          "请在环境变量 VARN_DB_PASSWORD 中给出密码，或在密码文件 %3 中写上这样一行（文件权限 600）：\n"
                          "%1:%4:%5:%2:密码")
        .arg(host, user, file, port, database);
}

} // namespace rt::sql
