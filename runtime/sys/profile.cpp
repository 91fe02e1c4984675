/*
 * Reads or changes one key of an INI file, parsing the whole file afresh on each call, so nothing
 * is cached between calls. readIni() turns the bytes into lines and notes the encoding and line
 * ends; sectionOf() and keyOf() then classify the lines for reader and writer alike. The writer
 * holds the file's ChangeLock from before its read until after its save, changes the lines in
 * memory and encodes them all again as they were found.
 */
#include "runtime/sys/profile.h"
#include "runtime/sys/changelock.h"
#include "runtime/sys/filerename.h"
#include "runtime/sys/savefile.h"

#include "runtime/core/strings.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

namespace rt {

namespace {

// The defaults describe a file that could not be opened, so a new file is written in the ANSI code
// page with CRLF line ends.
struct IniText {
    QStringList lines;
    enum Encoding { Ansi, Utf8, Utf8Bom, Utf16LE, Utf16BE } encoding = Ansi;
    bool crlf = true;
    bool exists = false;
};

IniText readIni(const QString &file)
{
    IniText t;
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return t;
    t.exists = true;
    const QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        t.encoding = IniText::Utf8Bom;
    } else if (bytes.startsWith("\xFF\xFE")) {
        t.encoding = IniText::Utf16LE;
    } else if (bytes.startsWith("\xFE\xFF")) {
        t.encoding = IniText::Utf16BE;
    } else {
        // decode() is lazy: the conversion to QString is what runs it, and only then does
        // hasError() have an answer. That is why probe exists though its text is not used.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString probe = utf8.decode(bytes);
        Q_UNUSED(probe);
        bool ascii = true;
        for (char c : bytes)
            if (uchar(c) >= 0x80) {
                ascii = false;
                break;
            }
        // Pure ASCII is valid in both encodings and counts as Ansi, so a Chinese value added to
        // such a file later is written in the ANSI code page, not in UTF-8.
        t.encoding = (!utf8.hasError() && !ascii) ? IniText::Utf8 : IniText::Ansi;
    }
    QString text = decodeText(bytes);
    // One CRLF anywhere decides for the whole file, as does a text with no line end at all.
    t.crlf = text.contains(QLatin1String("\r\n")) || !text.contains(u'\n');
    t.lines = text.split(u'\n');
    for (QString &l : t.lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    // A text ending in a line end splits into one empty piece too many: "a\n" gives "a" and "". It
    // is dropped here because the writer puts a line end after the last line.
    if (!t.lines.isEmpty() && t.lines.last().isEmpty())
        t.lines.removeLast();
    return t;
}

// The section name of a "[name]" line; null when the line is no header.
QString sectionOf(const QString &line)
{
    // Blanks around the header and text after the first "]" do not count: "  [option] x" gives
    // "option". Blanks inside the brackets stay part of the name.
    const QString s = line.trimmed();
    if (!s.startsWith(u'['))
        return QString();
    const qsizetype end = s.indexOf(u']');
    if (end < 0)
        return QString();
    return s.mid(1, end - 1);
}

bool isComment(const QString &line)
{
    const QString s = line.trimmed();
    return s.startsWith(u';');
}

// The key of a "key=value" line; null when the line holds no "=".
QString keyOf(const QString &line, QString *value = nullptr)
{
    if (isComment(line))
        return QString();
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return QString();
    if (value)
        *value = line.mid(eq + 1);
    QString k = line.left(eq).trimmed();
    // Null is kept for lines without "=", so a line such as "=x" must give an empty key that is
    // not null.
    if (k.isNull())
        k = QString(QLatin1String(""));
    return k;
}

} // namespace

// The first match in file order wins. A section that appears twice is searched in both places,
// since each header line switches inSection anew.
QString profileString(const QString &file, const QString &section, const QString &key, const QString &def)
{
    const IniText t = readIni(file);
    bool inSection = false;
    for (const QString &line : t.lines) {
        const QString sec = sectionOf(line);
        if (!sec.isNull()) {
            inSection = sec == section;
            continue;
        }
        if (!inSection)
            continue;
        QString value;
        const QString k = keyOf(line, &value);
        if (!k.isNull() && k == key)
            return value;
    }
    return def;
}

int setProfileString(const QString &file, const QString &section, const QString &key, const QString &value)
{
    // An empty key could not be told from a line without "=" below: keyOf() answers null there,
    // and a null QString equals an empty one.
    if (file.isEmpty() || section.isEmpty() || key.isEmpty())
        return -1;
    // Read under the lock: another copy of the program setting a key of
    // the same file meanwhile has written its change first.
    const ChangeLock lock(file);
    if (!lock.held())
        return -1;
    // A file that may not be replaced is said before it is read (a pipe
    // would be waited on for ever).
    if (const QString refusal = refusalToReplace(linkedFile(file)); !refusal.isEmpty()) {
        ChangeLock::notify(refusal);
        return -1;
    }
    IniText t = readIni(file);
    // Going on would treat the file as empty and replace its contents with this single entry.
    if (!t.exists && QFile::exists(file))
        return -1;   // there but unreadable
    const QString entry = key + u'=' + value;
    int sectionAt = -1, lastInSection = -1, keyAt = -1;
    for (int i = 0; i < t.lines.size(); ++i) {
        const QString sec = sectionOf(t.lines.at(i));
        if (!sec.isNull()) {
            if (sectionAt >= 0)
                break;
            if (sec == section) {
                sectionAt = i;
                lastInSection = i;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        // Blank lines do not move the insertion point, so a new key lands before the gap that
        // parts two sections. With the header at 3, a key at 4, a blank at 5 and the next header
        // at 6, the entry is inserted at 5.
        if (!t.lines.at(i).trimmed().isEmpty())
            lastInSection = i;
        if (keyOf(t.lines.at(i)) == key) {
            keyAt = i;
            break;
        }
    }
    if (keyAt >= 0) {
        const QString &old = t.lines.at(keyAt);
        // What stands before "=" keeps its spelling and blanks: "Comment = old" set to "new"
        // becomes "Comment =new".
        t.lines[keyAt] = old.left(old.indexOf(u'=') + 1) + value;
    } else if (sectionAt >= 0) {
        t.lines.insert(lastInSection + 1, entry);
    } else {
        if (!t.lines.isEmpty() && !t.lines.last().trimmed().isEmpty())
            t.lines << QString();
        t.lines << u'[' + section + u']' << entry;
    }
    const QString nl = t.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QString text = t.lines.join(nl) + nl;
    QByteArray bytes;
    switch (t.encoding) {
    case IniText::Utf8Bom:
        bytes = "\xEF\xBB\xBF" + text.toUtf8();
        break;
    case IniText::Utf8:
        bytes = text.toUtf8();
        break;
    case IniText::Ansi:
        bytes = toAnsi(text);
        break;
    case IniText::Utf16LE:
    case IniText::Utf16BE: {
        const bool le = t.encoding == IniText::Utf16LE;
        // The encoder writes no byte-order mark unless asked to, so the mark is put in front by
        // hand; readIni() needs it to recognise UTF-16 next time.
        QStringEncoder utf16(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        bytes = QByteArray(le ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(utf16.encode(text));
        break;
    }
    }
    QString reason;
    if (saveFile(file, bytes, &reason))
        return 1;
    ChangeLock::notify(reason);
    return -1;
}

QString profileReadError(const QString &file)
{
    if (file.isEmpty() || !QFileInfo::exists(file))
        return QString();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    // Some failures show only on reading, not on opening. An empty file gives 0 here, which is no
    // error; only a negative count is.
    char c;
    if (f.read(&c, 1) < 0)
        return f.errorString();
    return QString();
}

} // namespace rt
