/*
 * Turns definition source text into names, values and attribute lists, and turns values back into
 * text. SyntaxReader moves one position through the text: its methods start where the previous one
 * stopped and leave the position behind what they took. Methods that record an error keep only the
 * first and return false, so callers can pass a failure straight up. Nested lists inside a value
 * are split separately by parseList. The writing half has to mirror the reading half: what
 * canWriteBare lets through must be read back by readValue as the same text.
 */
#include "runtime/dw/syntax/reader.h"

#include "runtime/core/textscan.h"

namespace rt::dw::detail {

// U+FEFF, the byte order mark, counts as blank, so a text that starts with one still parses.
static bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')
        || c == QLatin1Char('\f') || c == QChar(0xFEFF);
}

// The dot belongs to names, so header.height is one name. Outside ASCII any Unicode letter or
// digit is accepted.
static bool isNameChar(QChar c)
{
    if (c.unicode() < 128)
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('.')
            || c == QLatin1Char('#') || c == QLatin1Char('$') || c == QLatin1Char('-');
    return c.isLetterOrNumber();
}

void SyntaxReader::skipBlanks()
{
    while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
        ++m_pos;
}

// A false return records no error and leaves the position and out alone; the caller knows what was
// expected and words the message.
bool SyntaxReader::readName(QString &out)
{
    const int start = m_pos;
    while (m_pos < m_text.size() && isNameChar(m_text[m_pos]))
        ++m_pos;
    if (m_pos == start)
        return false;
    out = m_text.mid(start, m_pos - start).toString();
    return true;
}

// Moves only on a match of the whole word. For release, the text \"released\" does not match,
// because a name character follows.
bool SyntaxReader::readKeyword(QLatin1String word)
{
    const int n = int(word.size());
    if (m_pos + n > m_text.size())
        return false;
    if (m_text.mid(m_pos, n).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    if (m_pos + n < m_text.size() && isNameChar(m_text[m_pos + n]))
        return false;
    m_pos += n;
    return true;
}

QString SyntaxReader::where(int offset) const
{
    int line = 1, col = 1;
    for (int i = 0; i < offset && i < m_text.size(); ++i) {
        if (m_text[i] == QLatin1Char('\n')) {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(col);
}

bool SyntaxReader::fail(const QString &message)
{
    return fail(message, m_pos);
}

bool SyntaxReader::fail(const QString &message, int at)
{
    // The first error is the one nearest the cause. Later calls made while the failure travels up
    // must not replace it.
    if (m_error.isEmpty())
        m_error = where(at) + QLatin1String(": ") + message;
    return false;
}

// Expects the position on the opening quote. The position moves on even if the quote is never
// closed, and the error then points at the opening quote, which is of more use than the place
// where the scan ran out.
bool SyntaxReader::readQuoted(QChar quote, QString &out)
{
    const int start = m_pos;
    qsizetype p = m_pos + 1;  // after the opening quote
    const bool closed = rt::readTildeQuoted(m_text, p, quote, out);
    m_pos = int(p);
    return closed ? true : fail(QStringLiteral("unterminated quoted value"), start);
}

// Starts behind an opening parenthesis, hence depth 1, and stops behind the one that closes it.
// For a(b)c) the depth goes 1, 2, 1, 0 and raw becomes a(b)c.
bool SyntaxReader::readRawBody(QString &raw)
{
    const int start = m_pos;
    int depth = 1;
    while (m_pos < m_text.size()) {
        const QChar c = m_text[m_pos];
        // Quoted text is skipped as a whole, so a parenthesis inside it does not count. Its
        // content is dropped here, since raw is cut from the source afterwards.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString ignored;
            if (!readQuoted(c, ignored))
                return false;
            continue;
        }
        ++m_pos;
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0) {
            // The position is already behind the closing parenthesis, so one is taken off to leave
            // it out.
            raw = m_text.mid(start, m_pos - 1 - start).toString();
            return true;
        }
    }
    return fail(QStringLiteral("missing \")\""), start - 1);
}

// The first character decides the form: a quote, a parenthesis or a bare word. The form is stored
// in out.quote, so that writeValue can use it again.
bool SyntaxReader::readValue(AttrValue &out)
{
    if (atEnd())
        return fail(QStringLiteral("missing value"));
    const QChar c = peek();
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        out.quote = c == QLatin1Char('"') ? Quote::Double : Quote::Single;
        return readQuoted(c, out.text);
    }
    if (c == QLatin1Char('(')) {
        ++m_pos;
        out.quote = Quote::Paren;
        return readRawBody(out.text);
    }
    if (c == QLatin1Char(')'))
        return fail(QStringLiteral("missing value"));
    // A bare value ends at a blank or at a closing parenthesis it did not open itself. In
    // type=char(10)) the first closing parenthesis brings the depth back to 0 and belongs to the
    // value; the second is left for the enclosing list.
    const int start = m_pos;
    int depth = 0;
    while (m_pos < m_text.size()) {
        const QChar ch = m_text[m_pos];
        if (isBlank(ch))
            break;
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')')) {
            if (depth == 0)
                break;
            --depth;
        }
        ++m_pos;
    }
    // A blank ends the value even inside parentheses, so char(10 followed by a blank ends up here
    // with depth 1.
    if (depth != 0)
        return fail(QStringLiteral("unbalanced \"(\" in value"), start);
    out.quote = Quote::Bare;
    out.text = m_text.mid(start, m_pos - start).toString();
    return true;
}

// Reads name=value pairs up to and including the closing parenthesis. No blank is required between
// pairs, so text=\"C1\"border=\"6\" gives two attributes. After a failure attrs still holds the
// pairs read before it.
bool SyntaxReader::readAttrList(AttrMap &attrs)
{
    for (;;) {
        skipBlanks();
        if (atEnd())
            return fail(QStringLiteral("missing \")\""));
        if (peek() == QLatin1Char(')')) {
            ++m_pos;
            return true;
        }
        const int at = m_pos;
        QString name;
        if (!readName(name))
            return fail(QStringLiteral("attribute name expected"));
        skipBlanks();
        if (peek() != QLatin1Char('='))
            return fail(QStringLiteral("\"=\" expected after \"%1\"").arg(name));
        ++m_pos;
        skipBlanks();
        AttrValue v;
        if (!readValue(v))
            return false;
        (void)at;
        attrs.setRaw(name, v);
    }
}

// ------------------------------------------------------------ lists

namespace {
struct ListParser {
    QStringView s;
    int pos = 0;
    QString error;

    // Commas are skipped like blanks, so doubled or trailing commas add no empty items.
    void blanks()
    {
        while (pos < s.size() && (isBlank(s[pos]) || s[pos] == QLatin1Char(',')))
            ++pos;
    }

    // Calls itself for each inner list, with pos shared by all levels. A nested call has to end at
    // its closing parenthesis, the outermost one at the end of the text; either end in the wrong
    // place is an error.
    bool items(std::vector<ListNode> &out, int depth, bool nested)
    {
        // Bounds the recursion, so that deeply nested input gives an error instead of using up the
        // stack. 32 levels of parentheses pass, the 33rd is refused.
        if (depth > 32) {
            error = QStringLiteral("lists nested too deeply");
            return false;
        }
        for (;;) {
            blanks();
            if (pos >= s.size()) {
                if (nested) {
                    error = QStringLiteral("missing \")\" in list");
                    return false;
                }
                return true;
            }
            const QChar c = s[pos];
            if (c == QLatin1Char(')')) {
                if (!nested) {
                    error = QStringLiteral("unexpected \")\" in list");
                    return false;
                }
                ++pos;
                return true;
            }
            ListNode node;
            if (c == QLatin1Char('(')) {
                ++pos;
                node.isList = true;
                if (!items(node.items, depth + 1, true))
                    return false;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                qsizetype after = pos + 1;
                const bool closed = rt::readTildeQuoted(s, after, c, node.text);
                pos = int(after);
                if (!closed) {
                    error = QStringLiteral("unterminated text in list");
                    return false;
                }
            } else {
                // Takes at least one character, because blanks, commas, parentheses and quotes
                // were dealt with above; otherwise the outer loop could not advance. A word also
                // ends at an opening parenthesis, so a(b) gives the text a and then a list.
                const int start = pos;
                while (pos < s.size() && !isBlank(s[pos]) && s[pos] != QLatin1Char(',') && s[pos] != QLatin1Char(')')
                       && s[pos] != QLatin1Char('('))
                    ++pos;
                node.text = s.mid(start, pos - start).toString();
            }
            out.push_back(std::move(node));
        }
    }
};
} // namespace

// Appends to out without clearing it, and items read before an error stay there.
bool parseList(QStringView body, std::vector<ListNode> &out, QString &error)
{
    ListParser p;
    p.s = body;
    if (!p.items(out, 0, false)) {
        error = p.error;
        return false;
    }
    return true;
}

// ------------------------------------------------------------ writing

QString escapeQuoted(const QString &text, QChar quote)
{
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        // The tilde has to be escaped too, or it would be taken for the start of an escape on
        // reading. The other quote character needs nothing: it's becomes it~'s in single quotes
        // but stays as it is in double ones.
        if (c == QLatin1Char('~') || c == quote) {
            out += QLatin1Char('~');
            out += c;
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("~n");
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("~r");
        } else if (c == QLatin1Char('\t')) {
            out += QLatin1String("~t");
        } else {
            out += c;
        }
    }
    return out;
}

// Refuses whatever readValue would cut short or take for another form. An empty text would be no
// value, and one with a leading parenthesis would be read as a list. char(30) passes; a) fails
// because its parenthesis would close the enclosing list.
bool canWriteBare(const QString &text)
{
    if (text.isEmpty() || text.front() == QLatin1Char('('))
        return false;
    int depth = 0;
    for (QChar c : text) {
        if (isBlank(c) || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('~'))
            return false;
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth < 0)
            return false;
    }
    return depth == 0;
}

QString writeValue(const AttrValue &v)
{
    switch (v.quote) {
    case Quote::Bare:
        // A bare value that no longer reads back as one, for example after its text was changed,
        // falls through to double quotes.
        if (canWriteBare(v.text))
            return v.text;
        break;
    case Quote::Single:
        return QLatin1Char('\'') + escapeQuoted(v.text, QLatin1Char('\'')) + QLatin1Char('\'');
    case Quote::Paren:
        // The text is the raw source between the parentheses, with its own escapes, so it is
        // written as it stands.
        return QLatin1Char('(') + v.text + QLatin1Char(')');
    case Quote::Double:
        break;
    }
    return QLatin1Char('"') + escapeQuoted(v.text, QLatin1Char('"')) + QLatin1Char('"');
}

// ------------------------------------------------------------ objects

bool isObjectKind(const QString &k)
{
    // The comparison is exact, so the caller passes the keyword in lower case. parseDefinition
    // keeps any keyword not listed here as a raw item.
    static const char *const kinds[] = {"text", "column", "compute", "line", "bitmap", "rectangle", "roundrectangle",
                                        "ellipse", "graph", "report", "button", "groupbox"};
    for (const char *kind : kinds) {
        if (k == QLatin1String(kind))
            return true;
    }
    return false;
}

bool objectFromAttrs(const QString &kindLower, const AttrMap &attrs, DwObject &out, QString &error)
{
    out = DwObject();
    out.kind = kindLower;
    for (const auto &e : attrs.entries()) {
        // band, name and the id of a column are moved to fields and do not stay in out.attrs, so
        // the writer has to write them itself. An id on another kind of object is an ordinary
        // attribute.
        if (e.key == QLatin1String("band")) {
            out.band = e.value.text.trimmed().toLower();
        } else if (e.key == QLatin1String("name")) {
            out.name = e.value.text.trimmed();
        } else if (e.key == QLatin1String("id") && kindLower == QLatin1String("column")) {
            bool ok = false;
            out.id = e.value.text.trimmed().toInt(&ok);
            if (!ok || out.id < 1) {
                error = QStringLiteral("column object with a bad id \"%1\"").arg(e.value.text);
                return false;
            }
        } else {
            out.attrs.setRaw(e.name, e.value);
        }
    }
    // Covers both a missing band and one that is blank after trimming.
    if (out.band.isEmpty())
        out.band = QStringLiteral("detail");
    return true;
}

} // namespace rt::dw::detail
