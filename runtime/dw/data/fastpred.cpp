/*
 * Turns a row condition such as "a = 1 and IsSelected()" into a small tree that is tested row by
 * row without the general evaluator. compile() runs a Parser, which draws tokens from a Lexer one
 * at a time and builds the Node tree; test() then walks that tree for a row. The grammar is narrow
 * on purpose: whatever might read differently from the evaluator is refused, and a refusal
 * anywhere gives up the whole expression. When widening it, keep the answers equal to the
 * evaluator's, nulls included.
 */
#include "runtime/dw/data/fastpred.h"

#include "runtime/core/convert.h"
#include "runtime/core/strings.h"
#include "runtime/core/value.h"
#include "runtime/dw/data/coltype.h"
#include "runtime/dw/data/nesting.h"

#include <climits>
#include <cmath>

namespace rt::dw {

namespace {

// Looked at by compile() only, so a predicate compiled earlier goes on working after this is
// switched off.
bool g_enabled = true;

enum class Cmp { Eq, Ne, Lt, Le, Gt, Ge };

// The operator for swapped sides: "5 < a" is stored as a > 5. Equal and unequal read the same both
// ways.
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

// `text` holds a name as written, a function name in lower case or a string without its quotes;
// `number` and `op` belong to the Number and Op kinds. A default Token marks the end of the text.
struct Token {
    enum Kind { End, Name, Call, Number, String, Op, Open, Close, Comma, And, Or, Bad } kind = End;
    QString text;
    double number = 0;
    Cmp op = Cmp::Eq;
};

// Splits the condition into tokens. It keeps a reference to the text, which must outlive it.
class Lexer {
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    // Gives the next token, and End again and again once the text is used up. Bad stands for
    // anything not handled here; the parser accepts it nowhere, so a single one makes compile()
    // answer false.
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
        if (c == u',') {
            ++m_i;
            t.kind = Token::Comma;
            return t;
        }
        if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            // A null character at the end of the text matches no operator, so a trailing "<" is
            // read as plain less-than.
            const QChar d = m_i + 1 < m_s.size() ? m_s[m_i + 1] : QChar();
            t.kind = Token::Op;
            // Takes one character only: "==" gives two operators, and the parser refuses the
            // second where it wants an operand.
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
            // Looks for the same quote that opened the text, so the other kind may stand inside:
            // "it's" is one string.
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
        // A minus sign belongs to the number after it. There is no subtraction: "a-5" gives a name
        // followed by the number -5, which the parser refuses.
        if (c.isDigit() || c == u'-' || c == u'.') {
            qsizetype j = m_i;
            if (m_s[j] == u'-')
                ++j;
            const qsizetype digitsFrom = j;
            // isDigit() is also true for digits of other scripts, so the ASCII test is needed. A
            // full-width digit enters this branch, moves nothing forward and ends as Bad.
            while (j < m_s.size() && m_s[j].unicode() < 0x80 && m_s[j].isDigit())
                ++j;
            if (j < m_s.size() && m_s[j] == u'.') {
                ++j;
                while (j < m_s.size() && m_s[j].unicode() < 0x80 && m_s[j].isDigit())
                    ++j;
            }
            bool ok = false;
            t.number = m_s.mid(m_i, j - m_i).toDouble(&ok);
            // Keeps "1e3" and "5x" from being read as 1 and 5 with a name behind them.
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
            // Keywords and function names are found in any case; a column name keeps its spelling
            // for the lookup.
            const QString low = t.text.toLower();
            if (low == QLatin1String("and"))
                t.kind = Token::And;
            else if (low == QLatin1String("or"))
                t.kind = Token::Or;
            else if (low == QLatin1String("not"))
                t.kind = Token::Bad;
            else
                t.kind = Token::Name;
            // a name before "(" calls a function; rows relative to this one
            // ("bh[-1]") are the evaluator's
            qsizetype k = m_i;
            while (k < m_s.size() && m_s[k].isSpace())
                ++k;
            if (t.kind == Token::Name && k < m_s.size() && m_s[k] == u'[')
                t.kind = Token::Bad;
            else if (t.kind == Token::Name && k < m_s.size() && m_s[k] == u'(') {
                // The bracket is swallowed together with the name, so the parser meets the first
                // argument next and has only the closing bracket to check.
                t.kind = Token::Call;
                t.text = low;
                m_i = k + 1;
            }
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
    // Only a sign, ASCII digits and one point pass: "-1.5" and ".5" do, while "1e3", " 5" and
    // "1.2.3" do not.
    bool digit = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i].unicode() < 0x80 && s[i].isDigit())
            digit = true;
        else if (s[i] == u'.' && !point)
            point = true;
        else
            return false;
    }
    // A sign or a point alone gets through the loop and is stopped here.
    if (!digit)
        return false;
    bool ok = false;
    out = s.toDouble(&ok);
    return ok;
}

// A stored value read as a number the way the evaluator reads it; false
// where the evaluator has null. `whole` as the evaluator marks it in a
// whole-number column.
bool numberOf(const QVariant &v, double &out, bool *whole = nullptr)
{
    bool ok = true;
    switch (v.typeId()) {
    case QMetaType::LongLong: out = double(*static_cast<const qlonglong *>(v.constData())); break;
    case QMetaType::Double: out = *static_cast<const double *>(v.constData()); break;
    case QMetaType::Int: out = *static_cast<const int *>(v.constData()); break;
    case QMetaType::QString:
        out = static_cast<const QString *>(v.constData())->trimmed().toDouble(&ok);
        // The size is tested before the cast because converting a double outside the range of
        // qint64 is undefined; the limit of that type is about 9.22e18.
        if (ok && whole)
            *whole = std::fabs(out) < 9.2e18 && out == double(qint64(out));
        return ok;
    default: out = v.toDouble(&ok); break;
    }
    // Values not held as text are marked whole without a look at them. The one caller that asks,
    // compareWholeText(), serves whole-number columns only.
    if (whole)
        *whole = true;
    return ok;
}

bool asciiOnly(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

constexpr int kNull = INT_MIN;   // a comparison with null: false whatever the operator

// What the compared side reads from the row.
enum class Read : std::uint8_t {
    Column,    // the stored value
    Left,      // Left(text column, n)
    Right,     // Right(text column, n)
    WholeText, // String(whole-number column)
};

} // namespace

// A node of the compiled condition. And and Or use only `parts`, which they own; the other kinds
// are leaves. The texts are copies, so the tree does not depend on the source text.
struct FastPredicate::Node {
    enum Kind { And, Or, Compare, IsNull, IsSelected } kind = Compare;
    std::vector<std::unique_ptr<Node>> parts;
    int col = 0;   // 0-based
    Read read = Read::Column;
    Cmp op = Cmp::Eq;
    bool numeric = false;   // compares numbers (else texts)
    double number = 0;      // the number compared with, or Left/Right's count
    QString text;           // the text compared with
    bool canonical = false; // WholeText: `text` is a whole number as String() writes it,
    qlonglong whole = 0;    // namely this one

    // Answers for one row, stopping at the first part that decides an And or Or. A comparison with
    // null is simply false; that is enough because no node negates, so such a false can never turn
    // into true higher up.
    bool test(const Row &r, bool selected) const
    {
        switch (kind) {
        case And:
            for (const auto &p : parts)
                if (!p->test(r, selected))
                    return false;
            return true;
        case Or:
            for (const auto &p : parts)
                if (p->test(r, selected))
                    return true;
            return false;
        case IsSelected: return selected;
        case IsNull: {
            if (r.values.isNull(size_t(col)))
                return true;
            double d = 0;
            // In a numeric column a stored text that is no number counts as null too, matching the
            // false that a comparison gives for it.
            return numeric && !numberOf(r.values.at(size_t(col)), d);
        }
        case Compare: break;
        }
        // Comes before the operator is looked at, so "a <> 5" does not match a row where a is
        // null.
        const size_t at = size_t(col);
        if (r.values.isNull(at))
            return false;
        // texts are read in place
        const bool inPlace = r.values.isText(at);
        QVariant v;
        // Fetches the value as a QVariant only where it is needed. For a text column read in place
        // v stays empty, and the branches below must then use r.values.text().
        if (!inPlace || (read != Read::Column && read != Read::Left && read != Read::Right) || numeric)
            v = r.values.at(at);
        // Negative, zero or positive as the row's value is below, equal to or above the literal.
        int c = 0;
        switch (read) {
        case Read::Column:
            if (numeric) {
                double x = 0;
                if (!numberOf(v, x))
                    return false;
                c = x < number ? -1 : (x > number ? 1 : 0);
            } else {
                c = inPlace ? compareText(r.values.text(at), text) : compareText(v.toString(), text);
            }
            break;
        case Read::Left:
        case Read::Right: {
            if (inPlace) {
                c = compareSlice(r.values.text(at));
            } else {
                // A named copy, because compareSlice() only looks at the characters and they must
                // live until it returns.
                const QString own = v.toString();
                c = compareSlice(own);
            }
            break;
        }
        case Read::WholeText:
            c = compareWholeText(v);
            // kNull must not reach the operators: it differs from 0, so <> would be true for a row
            // without a number.
            if (c == kNull)
                return false;
            break;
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

    // The 0-based column of the first leaf, in the order of the text, that reads one; -1 when the
    // tree asks about the selection alone.
    int firstColumn() const
    {
        switch (kind) {
        case And:
        case Or:
            for (const auto &p : parts)
                if (const int c = p->firstColumn(); c >= 0)
                    return c;
            return -1;
        case IsSelected: return -1;
        default: return col;
        }
    }

    // True when the selection is asked about anywhere in the tree, even where another part could
    // match without it.
    bool readsSelection() const
    {
        if (kind == IsSelected)
            return true;
        for (const auto &p : parts)
            if (p->readsSelection())
                return true;
        return false;
    }

    // True when an unselected row cannot match. One such part is enough in an And, but in an Or
    // each part must be one: "IsSelected() and a = 1" needs the selection, "IsSelected() or a = 1"
    // does not.
    bool needsSelection() const
    {
        switch (kind) {
        case IsSelected: return true;
        case And:
            for (const auto &p : parts)
                if (p->needsSelection())
                    return true;
            return false;
        case Or:
            for (const auto &p : parts)
                if (!p->needsSelection())
                    return false;
            return true;
        default: return false;
        }
    }

    // Left/Right of the stored text, looked at in place when it is plain
    // ASCII (characters and bytes coincide), cut by bytes of the code page
    // otherwise, as the functions do.
    int compareSlice(QStringView s) const
    {
        const double x = number;
        if (asciiOnly(s)) {
            // Holds the count between 0 and the length and drops a fraction: for "ab" a count of 3
            // gives 2, a count of 1.7 gives 1 and a negative one gives the empty text.
            const qsizetype k = x <= 0 ? 0 : qsizetype(std::min<double>(x, double(s.size())));
            return compareText(read == Read::Left ? s.left(k) : s.right(k), text);
        }
        const QString whole = s.toString();
        return compareText(read == Read::Left ? rt::left(whole, long(x)) : rt::right(whole, long(x)), text);
    }

    // String(n) against a text without writing n: a whole number below
    // 9e15 is written in plain digits, so it equals the text only when
    // the text is those digits. Only = and <> get here.
    int compareWholeText(const QVariant &v) const
    {
        double d = 0;
        bool isWhole = true;
        if (!numberOf(v, d, &isWhole))
            return kNull;
        // Below 9e15 a double still holds each whole number exactly, so the cast back loses
        // nothing. The 1 only means "different" and says nothing about order.
        if (isWhole && std::fabs(d) < 9.0e15)
            return canonical && qlonglong(d) == whole ? 0 : 1;
        return compareText(rt::toString(QVariant(d)), text);
    }
};

namespace {

// Recursive descent with one token of lookahead: orExpr() calls andExpr(), which calls primary(),
// and brackets lead back to orExpr(). A method starts with m_tok on its first token and leaves it
// on the one after its last. A null pointer means refused and is passed straight up.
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
        // Leftover text refuses the whole: "a = 1 b" must not be taken as "a = 1".
        if (!n || m_tok.kind != Token::End)
            return nullptr;
        return n;
    }

private:
    using Node = FastPredicate::Node;
    using NodePtr = std::unique_ptr<Node>;

    NodePtr orExpr()
    {
        NodePtr first = andExpr();
        // A single part is returned without an Or around it; "a = 1 or b = 2 or c = 3" makes one
        // Or with three parts.
        if (!first || m_tok.kind != Token::Or)
            return first;
        auto n = std::make_unique<Node>();
        n->kind = Node::Or;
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

    // Binds tighter than or: "a = 1 or b = 2 and c = 3" becomes an Or of the first comparison and
    // an And of the other two.
    NodePtr andExpr()
    {
        NodePtr first = primary();
        if (!first || m_tok.kind != Token::And)
            return first;
        auto n = std::make_unique<Node>();
        n->kind = Node::And;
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

    // One side of a comparison, or a condition of its own (IsNull(col),
    // IsSelected()).
    struct Operand {
        enum Kind { Column, Literal, Left, Right, StringOf, Condition } kind = Column;
        Token tok;       // the column's name, or the literal
        double count = 0;
        NodePtr condition;
    };

    bool operand(Operand &o)
    {
        // Copied before moving on, since m_tok is overwritten and call() expects it to be the
        // first argument already.
        const Token t = m_tok;
        m_tok = m_lex.next();
        switch (t.kind) {
        case Token::Name:
            o.kind = Operand::Column;
            o.tok = t;
            return true;
        case Token::Number:
        case Token::String:
            o.kind = Operand::Literal;
            o.tok = t;
            return true;
        case Token::Call: return call(t.text, o);
        default: return false;
        }
    }

    bool take(Token::Kind k)
    {
        if (m_tok.kind != k)
            return false;
        m_tok = m_lex.next();
        return true;
    }

    // Looks a name up and leaves its 1-based number in `col`; nodes store it less one. Null means
    // that the lookup gave a number outside the column list.
    const ColType *columnType(const QString &name, int &col) const
    {
        col = m_columnIndex(name);
        if (col < 1 || col > int(m_cols.size()))
            return nullptr;
        return &m_cols[size_t(col - 1)].type;
    }

    // After "name(": the calls taken here, with columns and numbers as
    // arguments.
    bool call(const QString &fn, Operand &o)
    {
        if (fn == QLatin1String("isselected")) {
            if (!take(Token::Close))
                return false;
            o.kind = Operand::Condition;
            o.condition = std::make_unique<Node>();
            o.condition->kind = Node::IsSelected;
            return true;
        }
        // The remaining functions take a column name first, so literals and nested calls as first
        // argument are refused here.
        const Token name = m_tok;
        if (!take(Token::Name))
            return false;
        if (fn == QLatin1String("isnull")) {
            int col = 0;
            const ColType *t = columnType(name.text, col);
            // dates are the evaluator's: it reads invalid ones as null
            if (!t || !(t->isString() || t->isNumeric()) || !take(Token::Close))
                return false;
            o.kind = Operand::Condition;
            o.condition = std::make_unique<Node>();
            o.condition->kind = Node::IsNull;
            o.condition->col = col - 1;
            o.condition->numeric = t->isNumeric();
            return true;
        }
        if (fn == QLatin1String("string")) {
            o.kind = Operand::StringOf;
            o.tok = name;
            // A second argument leaves a comma where the bracket is wanted, so String() with a
            // format is refused. Whether the column's type fits is decided in compare().
            return take(Token::Close);
        }
        if (fn == QLatin1String("left") || fn == QLatin1String("right")) {
            o.kind = fn == QLatin1String("left") ? Operand::Left : Operand::Right;
            o.tok = name;
            if (!take(Token::Comma) || m_tok.kind != Token::Number)
                return false;
            o.count = m_tok.number;
            m_tok = m_lex.next();
            return take(Token::Close);
        }
        return false;
    }

    NodePtr primary()
    {
        if (m_tok.kind == Token::Open) {
            // Deeper than the evaluator goes: not taken (the evaluator
            // refuses it with its own message).
            if (m_depth >= kMaxExpressionNesting)
                return nullptr;
            // Counts the brackets open around the current token, and is lowered again before the
            // result is looked at. Only conditions may stand in brackets: "(a) = 1" is refused
            // because "a" alone is none.
            ++m_depth;
            m_tok = m_lex.next();
            NodePtr n = orExpr();
            --m_depth;
            if (!n || m_tok.kind != Token::Close)
                return nullptr;
            m_tok = m_lex.next();
            return n;
        }
        Operand a;
        if (!operand(a))
            return nullptr;
        // IsNull() and IsSelected() are complete conditions; comparing their answer, as in
        // "IsNull(a) = 1", is refused.
        if (a.kind == Operand::Condition)
            return m_tok.kind == Token::Op ? nullptr : std::move(a.condition);
        if (m_tok.kind != Token::Op)
            return nullptr;
        const Cmp op = m_tok.op;
        m_tok = m_lex.next();
        Operand b;
        if (!operand(b) || b.kind == Operand::Condition)
            return nullptr;
        // Exactly one side must be a literal. Two columns or two literals are refused, and a
        // literal on the left is moved to the right with its operator turned round.
        if (a.kind != Operand::Literal && b.kind == Operand::Literal)
            return compare(a, op, b.tok);
        if (b.kind != Operand::Literal && a.kind == Operand::Literal)
            return compare(b, flipped(op), a.tok);
        return nullptr;
    }

    NodePtr compare(const Operand &side, Cmp op, const Token &lit)
    {
        if (side.kind == Operand::Column)
            return leaf(side.tok.text, op, lit);
        int col = 0;
        const ColType *t = columnType(side.tok.text, col);
        // These functions give text, so only a quoted literal will do: Left(c, 2) = '10' is taken,
        // Left(c, 2) = 10 is not.
        if (!t || lit.kind != Token::String)
            return nullptr;
        auto n = std::make_unique<Node>();
        n->col = col - 1;
        n->op = op;
        n->text = lit.text;
        switch (side.kind) {
        case Operand::Left:
        case Operand::Right:
            if (!t->isString())
                return nullptr;
            n->read = side.kind == Operand::Left ? Read::Left : Read::Right;
            n->number = side.count;
            return n;
        case Operand::StringOf:
            if (t->isString())
                return n;   // the text itself
            // Only = and <> are allowed, because compareWholeText() tells equal from different
            // without giving an order.
            if (!t->isInteger() || (op != Cmp::Eq && op != Cmp::Ne))
                return nullptr;
            n->read = Read::WholeText;
            {
                bool ok = false;
                n->whole = lit.text.toLongLong(&ok);
                // Writing the number back finds the texts String() could have produced: '42' is
                // one, but '042' also reads as 42 and can never equal the text of a number.
                n->canonical = ok && QString::number(n->whole) == lit.text;
            }
            return n;
        default: return nullptr;
        }
    }

    NodePtr leaf(const QString &name, Cmp op, const Token &lit)
    {
        int c = 0;
        const ColType *t = columnType(name, c);
        if (!t)
            return nullptr;
        auto n = std::make_unique<Node>();
        n->col = c - 1;
        n->op = op;
        // A quoted number is taken for a numeric column, so a = '10' compares with 10, while a =
        // 'x' is refused. A text column needs a quoted literal, and date and time columns are
        // refused altogether.
        if (t->isNumeric()) {
            n->numeric = true;
            if (lit.kind == Token::Number)
                n->number = lit.number;
            else if (!plainNumberText(lit.text, n->number))
                return nullptr;
        } else if (t->isString() && lit.kind == Token::String) {
            n->text = lit.text;
        } else
            return nullptr;
        return n;
    }

    Lexer m_lex;
    // This and m_cols refer to the arguments of compile(), so a Parser must not outlive that call.
    const std::function<int(const QString &)> &m_columnIndex;
    const std::vector<DataColumn> &m_cols;
    Token m_tok;
    int m_depth = 0;
};

} // namespace

// Defined here and not in the class because destroying the tree needs the full definition of Node.
FastPredicate::FastPredicate() = default;
FastPredicate::~FastPredicate() = default;
FastPredicate::FastPredicate(FastPredicate &&) noexcept = default;
FastPredicate &FastPredicate::operator=(FastPredicate &&) noexcept = default;

bool FastPredicate::compile(const QString &text, const std::function<int(const QString &)> &columnIndex,
                            const std::vector<DataColumn> &columns)
{
    // The old tree goes first, so a refusal leaves the predicate empty. An empty one matches no
    // row, so the caller has to heed the answer and use the evaluator instead of taking this for
    // "nothing found".
    m_root.reset();
    if (!g_enabled)
        return false;
    Parser p(text, columnIndex, columns);
    m_root = p.parse();
    return m_root != nullptr;
}

bool FastPredicate::test(const Row &row, bool selected) const
{
    return m_root && m_root->test(row, selected);
}

int FastPredicate::firstColumn() const
{
    return m_root ? m_root->firstColumn() : -1;
}

bool FastPredicate::needsSelection() const
{
    return m_root && m_root->needsSelection();
}

bool FastPredicate::readsSelection() const
{
    return m_root && m_root->readsSelection();
}

// The root is checked first because firstColumn() also gives -1 for an empty predicate, which must
// answer false here.
bool FastPredicate::onlySelection() const
{
    // a tree of IsSelected() alone reads no column
    return m_root && m_root->firstColumn() < 0;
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
