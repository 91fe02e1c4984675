/*
 * Turns the raw words of the database libraries and system error numbers into Chinese sentences
 * that say what happened and what to do, with the original words in brackets. Causes are
 * recognised by fragments of the message, and the first match decides, so the order of the tests
 * matters. refusalText takes the widest range of messages: it passes foreign text to
 * refusalOfLibrary, which tries statementFailureText, then connectFailureText, then a list of its
 * own. Those two report "not recognised" differently: the first returns its input unchanged, the
 * second an empty string.
 */
#include "runtime/sql/failuretext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace rt::sql {

namespace {

// Line breaks and runs of blanks become single spaces, so a message of several lines fits in one
// sentence. Blank text gives an empty string, without empty brackets, so callers can append the
// result unchecked.
QString bracketed(const QString &text)
{
    const QString t = text.simplified();
    return t.isEmpty() ? QString() : QStringLiteral("（%1）").arg(t);
}

// The password file as its user writes it: "~/.pgpass" in the home folder.
QString shown(const QString &file)
{
    // The slash belongs to the comparison: with home /home/a, the file /home/ab/.pgpass must not
    // be shortened.
    const QString home = QDir::homePath();
    if (file.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~/") + file.mid(home.size() + 1);
    return file;
}

} // namespace

// Returns a text only for an existing regular file that grants some right to group or others, the
// condition under which libpq ignores a password file. Mode 0640 leaves 040 under the mask 077 and
// is reported; 0600 leaves 0 and gives an empty string, as does a missing file.
QString passwordFileModeText(const QString &file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & (S_IRWXG | S_IRWXO)))
        return {};
    return QStringLiteral("密码文件 %1 的权限必须是 600（只有它的主人能读写），否则其中的密码不会被使用。请执行：chmod 600 %1")
        .arg(shown(file));
}

// Returns an empty string when the text is not a known connection failure; refusalOfLibrary relies
// on that to go on looking. A host or port given by the caller wins over one found in the message,
// and the message over the defaults.
QString connectFailureText(const QString &text, const QString &givenHost, const QString &givenPort)
{
    // The lowered copy serves the fragment tests only. The patterns run on the original text, so
    // names taken from it keep their case.
    const QString t = text.toLower();
    QString host = givenHost, port = givenPort;
    // From 'server at "db", port 5433 failed' this takes host db and port 5433; the optional
    // middle group skips a bracketed address after the name.
    static const QRegularExpression at(QStringLiteral("server at \"([^\"]*)\"(?: \\([^)]*\\))?, port (\\d+)"));
    // A local socket carries the port in its file name: .s.PGSQL.5433 gives 5433. It names no
    // host, so an empty host becomes localhost below.
    static const QRegularExpression socket(QStringLiteral("\\.s\\.PGSQL\\.(\\d+)"));
    if (const auto m = at.match(text); m.hasMatch()) {
        if (host.isEmpty())
            host = m.captured(1);
        if (port.isEmpty())
            port = m.captured(2);
    } else if (const auto s = socket.match(text); s.hasMatch() && port.isEmpty()) {
        port = s.captured(1);
    }
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    if (port.isEmpty())
        port = QStringLiteral("5432");
    // The words go in through the same arg call as the host, which fills all places at once; a
    // "%1" inside a server message is therefore not taken for a place to fill.
    const QString words = bracketed(text);
    if (t.contains(QLatin1String("password authentication failed")))
        return QStringLiteral("密码不对，数据库服务器 %1 拒绝了登录。请改正密码文件（~/.pgpass）或环境变量 VARN_DB_PASSWORD 中的密码%2")
            .arg(host, words);
    if (t.contains(QLatin1String("no password supplied"))) {
        QString mode;
        const QString named = qEnvironmentVariable("PGPASSFILE");
        // Looks at the file libpq would read, PGPASSFILE before the one in the home folder. If its
        // mode is too open, that explains the missing password, and the chmod advice replaces the
        // advice to write one.
        mode = passwordFileModeText(named.isEmpty() ? QDir::home().filePath(QStringLiteral(".pgpass")) : named);
        return QStringLiteral("数据库服务器 %1 要求密码，但没有找到密码。%2%3")
            .arg(host, mode.isEmpty() ? QStringLiteral("请在密码文件 ~/.pgpass 中写上密码") : mode, words);
    }
    if (t.contains(QLatin1String("could not translate host name")) || t.contains(QLatin1String("name or service not known")))
        return QStringLiteral("找不到数据库服务器 %1：服务器名写错了，或者网络不通。请检查 varn.ini 中的服务器名%2").arg(host, words);
    // The server's own refusal by its access rules: an explicit reject line,
    // or no line that lets this computer and account in. The server answered,
    // so it runs.
    if (t.contains(QLatin1String("pg_hba.conf rejects connection")) || t.contains(QLatin1String("no pg_hba.conf entry")))
        return QStringLiteral("数据库服务器 %1 按它的访问规则（pg_hba.conf）拒绝了这台计算机或这个帐号的连接。"
                              "请服务器的管理员在 pg_hba.conf 中允许这台计算机和这个帐号连接，并让服务器重新读取设置%2")
            .arg(host, words);
    // The program's account and its database varn are made on the server by
    // scripts/setup-server; neither is a setting of varn.ini in the network
    // mode.
    static const QRegularExpression noRole(QStringLiteral("role \"([^\"]*)\" does not exist"));
    static const QRegularExpression noDatabase(QStringLiteral("database \"([^\"]*)\" does not exist"));
    if (const auto m = noRole.match(text); m.hasMatch())
        return QStringLiteral("数据库服务器 %1 上没有帐号“%2”。请服务器的管理员运行 scripts/setup-server 建立程序的帐号和数据库"
                              "（帐号不是 varn 时，先设置环境变量 VARN_DB_USER=%2）%3")
            .arg(host, m.captured(1), words);
    if (const auto m = noDatabase.match(text); m.hasMatch())
        return QStringLiteral("数据库服务器 %1 上没有数据库“%2”。请服务器的管理员运行 scripts/setup-server 建立程序的帐号和数据库%3")
            .arg(host, m.captured(1), words);
    if (t.contains(QLatin1String("too many clients")) || t.contains(QLatin1String("too many connections")))
        return QStringLiteral("数据库服务器 %1 的连接数已满，请稍后再试%2").arg(host, words);
    // This group must stay last. libpq can begin other refusals with the same words: 'connection
    // to server at "db", port 5432 failed: FATAL: role "clerk" does not exist' also contains
    // "connection to server" and "failed", and tested earlier it would be reported as a server
    // that does not answer.
    if (t.contains(QLatin1String("connection refused")) || t.contains(QLatin1String("timeout expired"))
        || t.contains(QLatin1String("timed out")) || t.contains(QLatin1String("no route to host"))
        || t.contains(QLatin1String("network is unreachable")) || t.contains(QLatin1String("is the server running"))
        || t.contains(QLatin1String("could not connect")) || t.contains(QStringLiteral("没有回应"))
        || (t.contains(QLatin1String("connection to server")) && t.contains(QLatin1String("failed"))))
        return QStringLiteral("数据库服务器 %1 的端口 %2 没有应答：服务器没有运行，或者服务器名、端口写错了。"
                              "请检查服务器已经启动，以及 varn.ini 中的服务器名和端口%3")
            .arg(host, port, words);
    return {};
}

namespace {

// Expects text already in lower case, since the fragments are compared as they stand.
bool diskFull(const QString &lower)
{
    return lower.contains(QLatin1String("database or disk is full")) || lower.contains(QLatin1String("no space left on device"))
           || lower.contains(QLatin1String("could not extend file")) || lower.contains(QLatin1String("disk quota exceeded"))
           || lower.contains(QLatin1String("disk full"));
}

// An embedded database file that could not be opened or made: why, as far
// as its folder tells (missing, not writable), and what to do.
QString unopenedText(const QString &text, const QString &databaseFile)
{
    const QString words = bracketed(text);
    if (databaseFile.isEmpty())
        return QStringLiteral("不能打开数据库文件，请检查数据文件夹存在并且可以写入%1").arg(words);
    const QFileInfo file(databaseFile);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    // Tested before the access check, because access also fails for a missing folder and would
    // report it as read-only.
    if (!QFileInfo(file.absolutePath()).isDir())
        return QStringLiteral("数据文件夹 %1 不存在，不能打开或建立数据库文件 %2。请建立这个文件夹后再启动程序%3")
            .arg(folder, file.fileName(), words);
    // The folder has to be writable as well as the file, since SQLite creates its journal beside
    // the database. A file that does not exist yet is not held against the folder.
    if (::access(QFile::encodeName(file.absolutePath()).constData(), W_OK) != 0
        || (file.exists() && ::access(QFile::encodeName(file.absoluteFilePath()).constData(), W_OK) != 0))
        return QStringLiteral("数据文件夹 %1 是只读的，不能打开或建立数据库文件 %2。请让这个文件夹和其中的文件可以写入后再启动程序%3")
            .arg(folder, file.fileName(), words);
    return QStringLiteral("不能打开数据库文件 %1。请检查这个文件和数据文件夹 %2 可以读写%3")
        .arg(QDir::toNativeSeparators(file.absoluteFilePath()), folder, words);
}

} // namespace

// Text that fits no case comes back unchanged, without brackets. refusalOfLibrary compares the
// result with its input to see whether anything was recognised, so a new case must return
// something different from the input.
QString statementFailureText(const QString &text, const QString &databaseFile)
{
    const QString t = text.toLower();
    const QString folder = databaseFile.isEmpty() ? QString() : QFileInfo(databaseFile).absolutePath();
    if (t.contains(QLatin1String("readonly database")) || t.contains(QLatin1String("read-only file system"))
        || t.contains(QLatin1String("read only database")))
        return QStringLiteral("数据文件夹是只读的，修改不能保存。请让数据文件夹%1可以写入后再保存%2")
            .arg(folder.isEmpty() ? QString() : QStringLiteral(" %1 ").arg(QDir::toNativeSeparators(folder)), bracketed(text));
    if (diskFull(t))
        return QStringLiteral("磁盘已满，修改不能保存。请腾出磁盘空间后再保存%1").arg(bracketed(text));
    if (t.contains(QLatin1String("unable to open database file")))
        return unopenedText(text, databaseFile);
    return text;
}

// Unlike statementFailureText this has no "not recognised" result: the last return wraps whatever
// is left. Read-only messages go to unopenedText, which looks at the folder itself to tell a
// missing one from one that cannot be written.
QString newDatabaseFailureText(const QString &text, const QString &databaseFile)
{
    const QString t = text.toLower();
    const QString folder = QDir::toNativeSeparators(QFileInfo(databaseFile).absolutePath());
    if (diskFull(t))
        return QStringLiteral("磁盘已满，不能在数据文件夹 %1 中建立数据库。请腾出磁盘空间后再启动程序%2").arg(folder, bracketed(text));
    if (t.contains(QLatin1String("unable to open database file")) || t.contains(QLatin1String("readonly database"))
        || t.contains(QLatin1String("read-only file system")) || t.contains(QLatin1String("read only database")))
        return unopenedText(text, databaseFile);
    return QStringLiteral("不能在数据文件夹 %1 中建立数据库%2").arg(folder, bracketed(text));
}

// failedAt is the path whose creation failed, which may lie above the wanted folder; errorNumber
// is the errno of that failure, passed in because later calls could change errno itself.
QString dataFolderFailureText(const QString &folder, const QString &failedAt, int errorNumber)
{
    const QString words = bracketed(QString::fromLocal8Bit(std::strerror(errorNumber)));
    const QString shownFolder = QDir::toNativeSeparators(folder);
    // the folder the new one was to go into
    const QString parent = QDir::toNativeSeparators(QFileInfo(failedAt).absolutePath());
    // (the data folder is the user's data folder: another one may be named)
    const QString elsewhere = QStringLiteral("，或者把环境变量 XDG_DATA_HOME 设为一个可以写入的文件夹");
    // A home that was never made (a user made without one): the home is
    // what is missing, not a right over the folder above it.
    const QString home = QDir::cleanPath(QDir::homePath()), at = QDir::cleanPath(QFileInfo(failedAt).absoluteFilePath());
    const QString inFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Holds when the data folder lies inside the home and creation failed at the home or above it.
    // With home /home/clerk, a failure at /home/clerk or /home counts, one at /home/clerk/.local
    // goes on to the switch. The root is compared without an added slash, as "//" would match
    // nothing. ENOTDIR and EEXIST are left out because there a file is in the way.
    if (errorNumber != ENOTDIR && errorNumber != EEXIST && home != QLatin1String("/") && inFolder.startsWith(home + QLatin1Char('/'))
        && (at == home || home.startsWith(at == QLatin1String("/") ? at : at + QLatin1Char('/'))))
        return QStringLiteral("不能建立数据文件夹 %1：主文件夹 %2 不存在，也不能建立。请让系统管理员建立这个主文件夹%3，再启动程序%4")
            .arg(shownFolder, QDir::toNativeSeparators(home), elsewhere, words);
    switch (errorNumber) {
    case EROFS:
        return QStringLiteral("不能建立数据文件夹 %1：文件夹 %2 在只读的磁盘上。请让这个磁盘可以写入%3，再启动程序%4")
            .arg(shownFolder, parent, elsewhere, words);
    case EACCES:
    case EPERM:
        return QStringLiteral("不能建立数据文件夹 %1：没有在文件夹 %2 中建立文件夹的权限。请让这个文件夹可以写入%3，再启动程序%4")
            .arg(shownFolder, parent, elsewhere, words);
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("不能建立数据文件夹 %1：磁盘已满。请腾出磁盘空间%2，再启动程序%3").arg(shownFolder, elsewhere, words);
    // Here the obstacle is the failed path, so the message names failedAt instead of its parent.
    case ENOTDIR:
    case EEXIST:
        return QStringLiteral("不能建立数据文件夹 %1：%2 是一个文件，不是文件夹。请移走这个文件或者给它改名%3，再启动程序%4")
            .arg(shownFolder, QDir::toNativeSeparators(failedAt), elsewhere, words);
    default:
        return QStringLiteral("不能建立数据文件夹 %1。请检查文件夹 %2 存在并且可以写入%3，再启动程序%4")
            .arg(shownFolder, parent, elsewhere, words);
    }
}

namespace {

// One ideograph from U+3400 to U+9FFF is enough, so a mixed line such as "SQL 错误" counts as
// Chinese. Full-width brackets and the Chinese full stop lie outside the range and do not count by
// themselves.
bool hasChinese(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x3400 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

// A text in the database's language: the Chinese of what happened, what to
// do, and the words in brackets.
QString refusalOfLibrary(const QString &text)
{
    // No database file is passed, so the answers for a read-only or unopened database come without
    // a folder name.
    if (const QString written = statementFailureText(text); written != text)
        return written;
    if (const QString connecting = connectFailureText(text); !connecting.isEmpty())
        return connecting;
    const QString t = text.toLower();
    const auto any = [&t](std::initializer_list<const char *> words) {
        for (const char *w : words)
            if (t.contains(QLatin1String(w)))
                return true;
        return false;
    };
    const QString words = bracketed(text);
    QString what;
    // Narrow causes stand before the bare "constraint", which would catch them too: "UNIQUE
    // constraint failed" stops at duplicates and "FOREIGN KEY constraint failed" at related data.
    // PostgreSQL writes "not-null" with a hyphen, which "not null" misses; "null value in column"
    // catches that message.
    if (any({"database is locked", "database table is locked", "database is busy", "sqlite_busy", "lock timeout",
             "could not obtain lock", "deadlock detected", "could not serialize"}))
        what = QStringLiteral("数据库正被另一台工作站使用，数据没有写入数据库。请稍后再试一次");
    else if (any({"server closed the connection", "connection lost", "terminating connection", "no connection to the server",
                  "could not receive data", "could not send data", "connection reset", "broken pipe", "connection not open",
                  "ssl syscall", "server conn crashed", "connection has been closed", "connection is bad"}))
        what = QStringLiteral("与数据库服务器的连接断开了，数据没有写入数据库。请检查网络和数据库服务器后再试一次");
    else if (any({"duplicate key", "unique constraint", "unique violation", "primary key must be unique", "is not unique"}))
        what = QStringLiteral("要写入的数据与已有的数据重复：同样的编号或代码已经有了，数据没有写入数据库。请改正重复的数据后再试");
    else if (any({"not null", "null value in column"}))
        what = QStringLiteral("有必须填写的数据是空的，数据没有写入数据库。请填写后再试");
    else if (any({"value too long", "string data, right truncation", "string or blob too big", "too long"}))
        what = QStringLiteral("有数据超过了允许的长度，数据没有写入数据库。请缩短后再试");
    else if (any({"foreign key"}))
        what = QStringLiteral("数据与其他数据相关联，数据没有写入数据库。请先改正相关的数据后再试");
    else if (any({"check constraint"}))
        what = QStringLiteral("有数据不在允许的范围内，数据没有写入数据库。请改正后再试");
    else if (any({"constraint"}))
        what = QStringLiteral("有数据重复、空着或超出了范围，不符合数据库的规定，数据没有写入数据库。请检查输入的数据后再试");
    else if (any({"permission denied", "must be owner", "insufficient privilege", "not authorized"}))
        what = QStringLiteral("数据库帐号没有写入这些数据的权限，数据没有写入数据库。请管理员给帐号授权");
    else if (any({"invalid input", "out of range", "datatype mismatch", "invalid byte sequence", "character with byte sequence"}))
        what = QStringLiteral("有数据的格式或大小不对，数据没有写入数据库。请改正后再试");
    else
        what = QStringLiteral("数据库拒绝了这次操作，数据没有写入数据库。请检查输入的数据后再试；仍然不行时，请把括号中的内容告诉管理员");
    return what + words;
}

} // namespace

// Blank text gives an empty string, and text without Chinese is translated as a whole. In mixed
// text the lines "保存失败", "ERROR: x", "DETAIL: y" become the single line "保存失败（ERROR: x DETAIL:
// y）". Blank lines are dropped.
QString refusalText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    if (!hasChinese(text))
        return refusalOfLibrary(text);
    // Chinese already: the lines of another language go in brackets after
    // the line before them.
    QStringList lines;
    // Collects neighbouring foreign lines, so that they share one pair of brackets.
    QString foreign;
    const auto flush = [&] {
        if (foreign.isEmpty())
            return;
        // Foreign lines at the very start have no Chinese line to hang on, so they are translated
        // into a line of their own.
        if (lines.isEmpty())
            lines << refusalOfLibrary(foreign);
        else
            lines.last() += bracketed(foreign);
        foreign.clear();
    };
    for (const QString &line : text.split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        if (hasChinese(line)) {
            // Flushed before the new line is added; otherwise the brackets would end up after the
            // wrong line.
            flush();
            lines << line;
        } else {
            foreign += (foreign.isEmpty() ? QString() : QStringLiteral(" ")) + line;
        }
    }
    // Foreign lines at the end have no Chinese line after them to trigger the flush and would be
    // lost without this call.
    flush();
    return lines.join(u'\n');
}

} // namespace rt::sql
