#pragma once
// The lexical layer of the source syntax, shared by the definition parser
// and Modify: names, values (bare, "…", '…' with ~ escapes, parenthesised),
// attribute lists and positions for error texts. Internal to the engine.

#include "runtime/dw/syntax/definition.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace rt::dw::detail {

class SyntaxReader {
public:
    explicit SyntaxReader(QStringView text) : m_text(text) {}

    int pos() const { return m_pos; }
    void setPos(int p) { m_pos = p; }
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek(int ahead = 0) const
    {
        const int p = m_pos + ahead;
        return p < m_text.size() ? m_text[p] : QChar();
    }
    void skipBlanks();
    // A name: letters, digits, "_", ".", "#", "$", "-". False when none.
    bool readName(QString &out);
    // A whole word compared case-insensitively (a keyword); advances on match.
    bool readKeyword(QLatin1String word);
    // A value after "=". False with error() set on a malformed value.
    bool readValue(AttrValue &out);
    // Attributes "name=value …" up to and including the closing ")".
    bool readAttrList(AttrMap &attrs);
    // Text up to the ")" matching an already consumed "(", which is consumed.
    bool readRawBody(QString &raw);

    bool fail(const QString &message);
    bool fail(const QString &message, int at);
    const QString &error() const { return m_error; }
    // "line l, column c" of an offset.
    QString where(int offset) const;

private:
    bool readQuoted(QChar quote, QString &out);

    QStringView m_text;
    int m_pos = 0;
    QString m_error;
};

// A parenthesised list such as (("ls_code", string), ("n", number)) or
// ("class"): elements are texts or nested lists.
struct ListNode {
    bool isList = false;
    QString text;
    std::vector<ListNode> items;
};
// Parses the body of a parenthesised value (the text between the outer
// parentheses) into its elements.
bool parseList(QStringView body, std::vector<ListNode> &out, QString &error);

// Quoting for writing: the text between the quotes, with ~ escapes.
QString escapeQuoted(const QString &text, QChar quote);
// True when `text` can be written bare and reads back the same.
bool canWriteBare(const QString &text);
// A value as written: bare, quoted or parenthesised.
QString writeValue(const AttrValue &v);

// Object kinds of the layout (lower case).
bool isObjectKind(const QString &keywordLower);
// Builds an object of `kindLower` from its attributes (band, name, id are
// taken out of the map). False with `error` when something required is
// missing or malformed.
bool objectFromAttrs(const QString &kindLower, const AttrMap &attrs, DwObject &out, QString &error);

} // namespace rt::dw::detail
