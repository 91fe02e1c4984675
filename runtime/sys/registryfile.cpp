/*
 * Turns a map of slash-separated names and their texts into INI text and back, and loads and saves
 * that map as a file. text() groups the names into sections and passes them through escapeName and
 * the values through escapeValue; parse() cuts the text into lines and undoes this with
 * unescapeName and unescapeValue, so a change to one side needs its match on the other. The map
 * m_values is the shared state: load() refills it, callers change it through values(), and the
 * child lists are worked out from it on each call. Changes reach the disk only with save().
 */
#include "runtime/sys/registryfile.h"

#include "runtime/sys/savefile.h"

#include <QFile>
#include <QStringDecoder>

namespace rt {

namespace {

const char kHex[] = "0123456789ABCDEF";

// A name of a section or a key: '/' becomes '\', letters, digits, '_',
// '-' and '.' stay, anything else is %XX (or %UXXXX past Latin-1).
void escapeName(const QString &name, QByteArray &out)
{
    // Goes by UTF-16 units, so a character outside the basic plane becomes two escapes: U+1F600 is
    // written %UD83D%UDE00, and the reader joins the pair again by appending both units. A percent
    // sign or a backslash in a name is escaped as well, as %25 and %5C, so neither is taken for
    // syntax.
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u == '/') {
            out += '\\';
        } else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
                   || u == '.') {
            out += char(u);
        } else if (u <= 0xFF) {
            out += '%';
            // High digit first: U+00E9 gives 14 and 9, written %E9.
            out += kHex[u / 16];
            out += kHex[u % 16];
        } else {
            out += "%U";
            // Four digits from the highest down, zeros kept, because the reader takes exactly
            // four: U+6253 is written %U6253.
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(u >> shift) & 0xF];
        }
    }
}

QString unescapeName(const QByteArray &b)
{
    QString out;
    qsizetype i = 0;
    while (i < b.size()) {
        const char c = b[i];
        if (c == '\\') {
            out += u'/';
            ++i;
        } else if (c == '%' && i + 5 < b.size() && b[i + 1] == 'U') {
            // The bound i + 5 is the index of the last digit, so an escape that ends the name
            // still counts.
            bool ok = false;
            const uint u = b.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(u));
                i += 6;
            } else {
                // Not a hex number: the percent sign stands for itself and reading goes on at the
                // byte after it.
                out += u'%';
                ++i;
            }
        } else if (c == '%' && i + 2 < b.size()) {
            bool ok = false;
            const uint u = b.mid(i + 1, 2).toUInt(&ok, 16);
            if (ok && b.mid(i + 1, 2).size() == 2) {
                out += QChar(char16_t(u));
                i += 3;
            } else {
                out += u'%';
                ++i;
            }
        } else {
            // A run of plain bytes: UTF-8.
            qsizetype j = i;
            while (j < b.size() && b[j] != '\\' && b[j] != '%')
                ++j;
            out += QString::fromUtf8(b.mid(i, j - i));
            i = j;
        }
    }
    return out;
}

void escapeValue(const QString &value, QByteArray &out)
{
    // A text that starts with '@' says so by a second one (Qt keeps '@' for
    // its own kinds of values).
    const QString s = value.startsWith(u'@') ? QStringLiteral("@") + value : value;
    // The reader trims blanks around a value, so a text with a blank at either end must be quoted
    // to keep it. The empty check comes first because front() and back() need a character.
    bool quote = !s.isEmpty() && (s.front() == u' ' || s.back() == u' ');
    QByteArray body;
    bool hexBefore = false;   // after \xNN a hex digit would be read into it
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        const bool hexDigit = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (hexBefore && hexDigit) {
            // The flag stays set here, so a whole run of hex digits is escaped: U+0001 followed by
            // "A9" becomes \x1\x41\x39. Written plainly it would be read as the one number 1A9.
            body += "\\x" + QByteArray::number(uint(u), 16);
            continue;
        }
        hexBefore = false;
        switch (u) {
        // The reader takes up to three octal digits after the backslash, so a following '7' must
        // not stand plain: \07 would read as one character.
        case '\0': body += "\\0"; hexBefore = true; break;
        case '\a': body += "\\a"; break;
        case '\b': body += "\\b"; break;
        case '\f': body += "\\f"; break;
        case '\n': body += "\\n"; break;
        case '\r': body += "\\r"; break;
        case '\t': body += "\\t"; break;
        case '\v': body += "\\v"; break;
        case '"':
        case '\\':
            body += '\\';
            body += char(u);
            break;
        case ';':
        case ',':
        case '=':
            // Outside quotes a comma would split the value into a list. The quotes go around the
            // whole text, so one such character is enough to set them.
            quote = true;
            body += char(u);
            break;
        default:
            if (u <= 0x1F) {
                body += "\\x" + QByteArray::number(uint(u), 16);
                hexBefore = true;
            } else if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                // Both halves of a surrogate pair are converted together; half a pair has no UTF-8
                // form. The extra step skips the second half.
                body += s.mid(i, 2).toUtf8();
                ++i;
            } else {
                body += QString(s[i]).toUtf8();
            }
        }
    }
    if (quote)
        out += '"' + body + '"';
    else
        out += body;
}

// A value as Qt's settings class reads it: quoted parts, escapes, and
// commas outside quotes between the items of a list (a list reads as its
// items joined by ", ").
QString unescapeValue(const QByteArray &b)
{
    QStringList items;
    QString cur;
    // Bytes are collected and decoded as a run, since decoding them one at a time would break
    // characters of several bytes. take() must run before anything else is added to cur, or the
    // order of the text would change.
    QByteArray pending;   // plain bytes not yet decoded
    bool inQuotes = false;
    bool any = false;
    auto take = [&] {
        cur += QString::fromUtf8(pending);
        pending.clear();
    };
    qsizetype i = 0;
    while (i < b.size()) {
        const char c = b[i];
        if (c == '"') {
            inQuotes = !inQuotes;
            any = true;
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < b.size()) {
            const char e = b[i + 1];
            take();
            i += 2;
            switch (e) {
            case 'a': cur += u'\a'; break;
            case 'b': cur += u'\b'; break;
            case 'f': cur += u'\f'; break;
            case 'n': cur += u'\n'; break;
            case 'r': cur += u'\r'; break;
            case 't': cur += u'\t'; break;
            case 'v': cur += u'\v'; break;
            case 'x': {
                qsizetype j = i;
                // At most four digits, the size of one UTF-16 unit. The next backslash ends the
                // number early, so \x1\x41 reads as U+0001 and 'A'.
                while (j < b.size() && j - i < 4 && isxdigit(uchar(b[j])))
                    ++j;
                cur += QChar(char16_t(b.mid(i, j - i).toUInt(nullptr, 16)));
                i = j;
                break;
            }
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7': {
                // Steps back to the first digit, which was already passed as the escape letter.
                // \101 is read as 1, then 8, then 65, which is 'A'.
                qsizetype j = i - 1;
                uint v = 0;
                while (j < b.size() && j - (i - 1) < 3 && b[j] >= '0' && b[j] <= '7')
                    v = v * 8 + uint(b[j++] - '0');
                cur += QChar(char16_t(v));
                i = j;
                break;
            }
            default:
                // An escaped quote or backslash ends up here and gives the character itself,
                // without opening or closing a quoted part.
                cur += QChar(uchar(e));
            }
            continue;
        }
        if (c == ',' && !inQuotes) {
            take();
            items << cur.trimmed();
            cur.clear();
            ++i;
            continue;
        }
        if (!inQuotes && (c == ' ' || c == '\t') && pending.isEmpty() && cur.isEmpty() && !any) {
            ++i;
            continue;
        }
        pending += c;
        ++i;
    }
    take();
    // Blanks after the last quote or character outside quotes go.
    if (!inQuotes) {
        while (!cur.isEmpty() && (cur.back() == u' ' || cur.back() == u'\t') && !b.trimmed().endsWith('"'))
            cur.chop(1);
    }
    // The last item has no comma after it and is added here; a value without commas is a list of
    // one, which join() returns unchanged.
    items << cur;
    QString v = items.join(QStringLiteral(", "));
    // Undoes the '@' that escapeValue put in front: "@@x" becomes "@x".
    if (v.startsWith(QStringLiteral("@@")))
        v.remove(0, 1);
    return v;
}

} // namespace

QByteArray RegistryFile::text(const QMap<QString, QString> &values)
{
    // Grouped by the first part of the name, as Qt writes it.
    QMap<QString, QList<QPair<QString, QString>>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Only the first '/' splits: "A/B/C" goes to section A as B/C and is written B\C below
        // [A]. A name without '/' has an empty section.
        const qsizetype slash = it.key().indexOf(u'/');
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        sections[section].append({slash < 0 ? it.key() : it.key().mid(slash + 1), it.value()});
    }
    QByteArray out;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (!out.isEmpty())
            out += '\n';
        out += '[';
        // [General] is the header for names without a section, so a section that is itself called
        // General is written [%General] to keep the two apart.
        if (it.key().isEmpty())
            out += "General";
        else if (it.key().compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            out += '%' + it.key().toUtf8();
        else
            escapeName(it.key(), out);
        out += "]\n";
        for (const auto &kv : it.value()) {
            escapeName(kv.first, out);
            out += '=';
            escapeValue(kv.second, out);
            out += '\n';
        }
    }
    return out;
}

QMap<QString, QString> RegistryFile::parse(const QByteArray &text)
{
    QMap<QString, QString> values;
    QString section;
    // Cutting at line breaks first is possible because a break inside a name is written %0A and
    // one inside a value \n.
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        if (line.endsWith('\r'))
            line.chop(1);
        // A line that ends in '\' goes on in the next one.
        while (line.endsWith('\\') && !line.endsWith("\\\\") && n + 1 < lines.size()) {
            line.chop(1);
            QByteArray next = lines[++n];
            if (next.endsWith('\r'))
                next.chop(1);
            line += next;
        }
        // Written names have ';', '#', '[' and '=' as %XX, so a line that begins with one of the
        // first three is no value line, and the first '=' ends the name.
        const QByteArray t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';') || t.startsWith('#'))
            continue;
        if (t.startsWith('[')) {
            const qsizetype end = t.indexOf(']');
            const QByteArray name = t.mid(1, end < 0 ? -1 : end - 1).trimmed();
            if (name.compare("General", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.startsWith("%General"))
                section = QString::fromUtf8(name.mid(1));
            else
                section = unescapeName(name);
            continue;
        }
        const qsizetype eq = t.indexOf('=');
        // Lines without '=' or with nothing before it are passed over, and the rest is still read.
        if (eq <= 0)
            continue;
        const QString key = unescapeName(t.left(eq).trimmed());
        const QString value = unescapeValue(t.mid(eq + 1).trimmed());
        // The section goes back in front, so B\C below [A] is "A/B/C" again. When a name occurs
        // twice, the later line wins.
        values.insert(section.isEmpty() ? key : section + u'/' + key, value);
    }
    return values;
}

bool RegistryFile::load(const QString &file)
{
    // Cleared before anything can fail: after false the map is empty, not the values of an earlier
    // load. A caller must check the result, because a save() after it would write a file without
    // those values.
    m_values.clear();
    QFile f(file);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = f.readAll();
    // readAll() returns what it got even when reading broke off, so the error is checked before
    // the bytes are used; half a file must not pass for a whole one.
    if (f.error() != QFileDevice::NoError)
        return false;
    m_values = parse(all);
    return true;
}

bool RegistryFile::save(const QString &file, QString *reason) const
{
    SaveFile f(file);
    // The order matters: write() refuses before open(), and the target is replaced only in
    // commit(). The first step that fails ends the chain, and f removes its temporary file when it
    // is destroyed.
    if (f.open() && f.write(text(m_values)) && f.commit())
        return true;
    if (reason)
        *reason = f.reason();
    return false;
}

QStringList RegistryFile::childGroups(const QString &group) const
{
    // The '/' at the end keeps group "A/B" from matching "A/Bc/x". The comparison is by exact
    // case, so group has to be spelled as it is stored.
    const QString prefix = group.isEmpty() ? QString() : group + u'/';
    QStringList out;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        const qsizetype slash = rest.indexOf(u'/');
        // A name without a further '/' is a value, not a group. With "A/x", "A/B/y" and "A/B/z",
        // group "A" gives B once.
        if (slash > 0 && !out.contains(rest.left(slash)))
            out << rest.left(slash);
    }
    return out;
}

QStringList RegistryFile::childKeys(const QString &group) const
{
    const QString prefix = group.isEmpty() ? QString() : group + u'/';
    QStringList out;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        // The opposite choice to childGroups: only names with no further '/' count, so the same
        // three names give x for group "A".
        if (!rest.isEmpty() && !rest.contains(u'/'))
            out << rest;
    }
    return out;
}

} // namespace rt
