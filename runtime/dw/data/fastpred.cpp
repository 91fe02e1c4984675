#include "runtime/dw/data/fastpred.h"

#include "runtime/core/value.h"
#include "runtime/dw/data/coltype.h"
#include "runtime/dw/data/nesting.h"

namespace rt::dw {

namespace {

bool g_enabled = true;

enum class Cmp { Eq, Ne, Lt, Le, Gt, Ge };

Cmp flipped(Cmp c)
{
    switch (c) {
    case Cmp::Lt: return Cmp::Gt;
    case Cmp::Le: return Cmp::Ge;
    case Cmp::Gt: return Cmp::Lt;
    case Cmp::Ge: return Cmp::Le;
    default: return c;
    }
}

struct Token {
    enum Kind { End, Name, Number, String, Op, Open, Close, And, Or, Bad } kind = End;
    QString text;
    double number = 0;
    Cmp op = Cmp::Eq;
};

class Lexer {
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    Token next()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
        Token t;
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s[m_i];
        if (c == u'(') {
            ++m_i;
            t.kind = Token::Open;
            return t;
        }
        if (c == u')') {
            ++m_i;
            t.kind = Token::Close;
            return t;
        }
        if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            const QChar d = m_i + 1 < m_s.size() ? m_s[m_i + 1] : QChar();
            t.kind = Token::Op;
            if (c == u'=') {
                t.op = Cmp::Eq;
                m_i += 1;
            } else if (c == u'!' && d == u'=') {
                t.op = Cmp::Ne;
                m_i += 2;
            } else if (c == u'<' && d == u'>') {
                t.op = Cmp::Ne;
                m_i += 2;
            } else if (c == u'<' && d == u'=') {
                t.op = Cmp::Le;
                m_i += 2;
            } else if (c == u'>' && d == u'=') {
                t.op = Cmp::Ge;
                m_i += 2;
            } else if (c == u'<') {
                t.op = Cmp::Lt;
                m_i += 1;
            } else if (c == u'>') {
                t.op = Cmp::Gt;
                m_i += 1;
            } else
                t.kind = Token::Bad;
            return t;
        }
        if (c == u'\'' || c == u'"') {
            const qsizetype end = m_s.indexOf(c, m_i + 1);
            if (end < 0) {
                t.kind = Token::Bad;
                return t;
            }
            t.text = m_s.mid(m_i + 1, end - m_i - 1);
            m_i = end + 1;
            // escapes are the evaluator's business
            t.kind = t.text.contains(u'~') ? Token::Bad : Token::String;
            return t;
        }
        if (c.isDigit() || c == u'-' || c == u'.') {
            qsizetype j = m_i;
            if (m_s[j] == u'-')
                ++j;
            const qsizetype digitsFrom = j;
            while (j < m_s.size() && m_s[j].unicode() < 0x80 && m_s[j].isDigit())
                ++j;
            if (j < m_s.size() && m_s[j] == u'.') {
                ++j;
                while (j < m_s.size() && m_s[j].unicode() < 0x80 && m_s[j].isDigit())
                    ++j;
            }
            bool ok = false;
            t.number = m_s.mid(m_i, j - m_i).toDouble(&ok);
            const bool letterFollows = j < m_s.size() && (m_s[j].isLetter() || m_s[j] == u'_');
            t.kind = ok && j > digitsFrom && !letterFollows ? Token::Number : Token::Bad;
            m_i = j;
            return t;
        }
        if (c.isLetter() || c == u'_' || c == u'#') {
            qsizetype j = m_i + 1;
            while (j < m_s.size() && (m_s[j].isLetterOrNumber() || m_s[j] == u'_'))
                ++j;
            t.text = m_s.mid(m_i, j - m_i);
            m_i = j;
            const QString low = t.text.toLower();
            if (low == QLatin1String("and"))
                t.kind = Token::And;
            else if (low == QLatin1String("or"))
                t.kind = Token::Or;
            else if (low == QLatin1String("not"))
                t.kind = Token::Bad;
            else
                t.kind = Token::Name;
            // a function call is the evaluator's
            qsizetype k = m_i;
            while (k < m_s.size() && m_s[k].isSpace())
                ++k;
            if (t.kind == Token::Name && k < m_s.size() && (m_s[k] == u'(' || m_s[k] == u'['))
                t.kind = Token::Bad;
            return t;
        }
        t.kind = Token::Bad;
        return t;
    }

private:
    const QString &m_s;
    qsizetype m_i = 0;
};

// A number in text as the evaluator reads it into a number column; only
// plain forms, so that both read it alike.
bool plainNumberText(const QString &s, double &out)
{
    if (s.isEmpty())
        return false;
    qsizetype i = 0;
    if (s[0] == u'-' || s[0] == u'+')
        ++i;
    bool digit = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i].unicode() < 0x80 && s[i].isDigit())
            digit = true;
        else if (s[i] == u'.' && !point)
            point = true;
        else
            return false;
    }
    if (!digit)
        return false;
    bool ok = false;
    out = s.toDouble(&ok);
    return ok;
}

} // namespace

struct FastPredicate::Node {
    enum Kind { And, Or, Leaf } kind = Leaf;
    std::vector<std::unique_ptr<Node>> parts;
    int col = 0;   // 0-based
    Cmp op = Cmp::Eq;
    bool numeric = false;
    double number = 0;
    QString text;

    bool test(const Row &r) const
    {
        switch (kind) {
        case And:
            for (const auto &p : parts)
                if (!p->test(r))
                    return false;
            return true;
        case Or:
            for (const auto &p : parts)
                if (p->test(r))
                    return true;
            return false;
        case Leaf: break;
        }
        const QVariant &v = r.values[size_t(col)];
        if (storedNull(v))
            return false;
        int c = 0;
        if (numeric) {
            double x = 0;
            switch (v.typeId()) {
            case QMetaType::LongLong: x = double(*static_cast<const qlonglong *>(v.constData())); break;
            case QMetaType::Double: x = *static_cast<const double *>(v.constData()); break;
            default: x = v.toDouble(); break;
            }
            c = x < number ? -1 : (x > number ? 1 : 0);
        } else {
            const QString *s = v.typeId() == QMetaType::QString ? static_cast<const QString *>(v.constData()) : nullptr;
            c = s ? compareText(*s, text) : compareText(v.toString(), text);
        }
        switch (op) {
        case Cmp::Eq: return c == 0;
        case Cmp::Ne: return c != 0;
        case Cmp::Lt: return c < 0;
        case Cmp::Le: return c <= 0;
        case Cmp::Gt: return c > 0;
        case Cmp::Ge: return c >= 0;
        }
        return false;
    }
};

namespace {

class Parser {
public:
    Parser(const QString &text, const std::function<int(const QString &)> &columnIndex, const std::vector<DataColumn> &cols)
        : m_lex(text), m_columnIndex(columnIndex), m_cols(cols)
    {
        m_tok = m_lex.next();
    }

    std::unique_ptr<FastPredicate::Node> parse()
    {
        auto n = orExpr();
        if (!n || m_tok.kind != Token::End)
            return nullptr;
        return n;
    }

private:
    using NodePtr = std::unique_ptr<FastPredicate::Node>;

    NodePtr orExpr()
    {
        NodePtr first = andExpr();
        if (!first || m_tok.kind != Token::Or)
            return first;
        auto n = std::make_unique<FastPredicate::Node>();
        n->kind = FastPredicate::Node::Or;
        n->parts.push_back(std::move(first));
        while (m_tok.kind == Token::Or) {
            m_tok = m_lex.next();
            NodePtr p = andExpr();
            if (!p)
                return nullptr;
            n->parts.push_back(std::move(p));
        }
        return n;
    }

    NodePtr andExpr()
    {
        NodePtr first = primary();
        if (!first || m_tok.kind != Token::And)
            return first;
        auto n = std::make_unique<FastPredicate::Node>();
        n->kind = FastPredicate::Node::And;
        n->parts.push_back(std::move(first));
        while (m_tok.kind == Token::And) {
            m_tok = m_lex.next();
            NodePtr p = primary();
            if (!p)
                return nullptr;
            n->parts.push_back(std::move(p));
        }
        return n;
    }

    NodePtr primary()
    {
        if (m_tok.kind == Token::Open) {
            // Deeper than the evaluator goes: not taken (the evaluator
            // refuses it with its own message).
            if (m_depth >= kMaxExpressionNesting)
                return nullptr;
            ++m_depth;
            m_tok = m_lex.next();
            NodePtr n = orExpr();
            --m_depth;
            if (!n || m_tok.kind != Token::Close)
                return nullptr;
            m_tok = m_lex.next();
            return n;
        }
        const Token a = m_tok;
        m_tok = m_lex.next();
        if (m_tok.kind != Token::Op)
            return nullptr;
        const Cmp op = m_tok.op;
        m_tok = m_lex.next();
        const Token b = m_tok;
        m_tok = m_lex.next();
        if (a.kind == Token::Name && (b.kind == Token::Number || b.kind == Token::String))
            return leaf(a.text, op, b);
        if (b.kind == Token::Name && (a.kind == Token::Number || a.kind == Token::String))
            return leaf(b.text, flipped(op), a);
        return nullptr;
    }

    NodePtr leaf(const QString &name, Cmp op, const Token &lit)
    {
        const int c = m_columnIndex(name);
        if (c < 1 || c > int(m_cols.size()))
            return nullptr;
        const ColType &t = m_cols[size_t(c - 1)].type;
        auto n = std::make_unique<FastPredicate::Node>();
        n->col = c - 1;
        n->op = op;
        if (t.isNumeric()) {
            n->numeric = true;
            if (lit.kind == Token::Number)
                n->number = lit.number;
            else if (!plainNumberText(lit.text, n->number))
                return nullptr;
        } else if (t.isString() && lit.kind == Token::String) {
            n->text = lit.text;
        } else
            return nullptr;
        return n;
    }

    Lexer m_lex;
    const std::function<int(const QString &)> &m_columnIndex;
    const std::vector<DataColumn> &m_cols;
    Token m_tok;
    int m_depth = 0;
};

} // namespace

FastPredicate::FastPredicate() = default;
FastPredicate::~FastPredicate() = default;
FastPredicate::FastPredicate(FastPredicate &&) noexcept = default;
FastPredicate &FastPredicate::operator=(FastPredicate &&) noexcept = default;

bool FastPredicate::compile(const QString &text, const std::function<int(const QString &)> &columnIndex,
                            const std::vector<DataColumn> &columns)
{
    m_root.reset();
    if (!g_enabled)
        return false;
    Parser p(text, columnIndex, columns);
    m_root = p.parse();
    return m_root != nullptr;
}

bool FastPredicate::test(const Row &row) const
{
    return m_root && m_root->test(row);
}

void FastPredicate::setEnabled(bool on)
{
    g_enabled = on;
}

bool FastPredicate::enabled()
{
    return g_enabled;
}

} // namespace rt::dw
