// Expressions: the lexer and the parser (the nodes they build are in nodes.h and calls.h).
//
// Grammar (lowest precedence first):
//   or     := and { OR and }
//   and    := not { AND not }
//   not    := NOT not | cmp
//   cmp    := add [ (= | <> | != | < | <= | > | >=) add ]
//   add    := mul { (+ | -) mul }
//   mul    := pow { (* | /) pow }
//   pow    := unary { ^ unary }
//   unary  := (- | +) unary | primary
//   primary:= number | 'text' | "text" | ( or ) | name [ [ n ] ] | #n [ [ n ] ]
//             | function ( arguments )

#include "runtime/dw/expr/calls.h"
#include "runtime/dw/expr/nodes.h"
#include "runtime/core/textscan.h"

namespace rt::dw {

using namespace expr;

namespace {

using namespace nodes;

constexpr int kMaxDepth = kMaxExpressionNesting;   // nesting while parsing

// ------------------------------------------------------------ lexer

enum class Tok {
    // Keywords have no kind of their own: or, and, not, when, to, then, for and the rest arrive as
    // Name, and the parser tells them apart with isWord() only at the places where the grammar
    // allows them.
    End, Number, Text, Name, ColNum, LParen, RParen, LBracket, RBracket, Comma,
    Plus, Minus, Star, Slash, Caret, Eq, Ne, Lt, Le, Gt, Ge, Error,
};

// One token of lookahead. A fresh Token is assigned on each step, so fields that do not belong to
// the current kind hold their defaults rather than values from the token before.
struct Token {
    Tok kind = Tok::End;
    int start = 0;
    QString text;    // names (as written), texts (unescaped)
    double number = 0;
    // True only for plain digits below 9.0e15. "3.0" and "1e3" equal whole numbers but are not
    // marked whole, so they are refused as row offsets and group levels.
    bool whole = false;
};

bool nameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Digits are allowed here but not in nameStart(), which is how the lexer tells a name from a
// number by its first character.
bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Recursive descent with one method per precedence level, each calling the next tighter one and
// reading m_tok as its lookahead. A null NodePtr means failure: the message is already in m_error,
// and every caller must pass the null up without parsing on. Node types are checked while the tree
// is built, so type errors surface at compile time.
class Parser {
public:
    // The first token is read here, because every parse method expects m_tok to hold the token it
    // starts with.
    Parser(const QString &text, const ExprContext &ctx) : m_s(text), m_ctx(ctx) { next(); }

    // parseOr() stops at the first token it cannot use, so anything but End here is leftover
    // input. "a b" fails at "b", and "a = b = c" fails at the second "=", since a comparison takes
    // only two sides.
    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        if (!n)
            return nullptr;
        if (m_tok.kind != Tok::End)
            return fail(QStringLiteral("unexpected \"%1\"").arg(tokenText()));
        return n;
    }

    QString error() const { return m_error; }
    int firstColumn() const { return m_firstColumn; }

private:
    QString tokenText() const
    {
        const int end = std::min<int>(m_pos, m_s.size());
        // At least one character is taken because some Error tokens do not advance m_pos. A "#"
        // without digits leaves m_pos at the token's start, and the message still shows the "#".
        return m_s.mid(m_tok.start, std::max(1, end - m_tok.start)).trimmed();
    }

    // Blames the current token. Once next() has moved past the culprit, save its start beforehand
    // and use failAt() instead.
    NodePtr fail(const QString &message)
    {
        return failAt(message, m_tok.start);
    }

    NodePtr failAt(const QString &message, int at)
    {
        // The first message wins. The innermost failure is reported first, so later calls on the
        // way out cannot replace it with a vaguer one. Offsets are 0-based inside and shown
        // 1-based.
        if (m_error.isEmpty())
            m_error = message + QStringLiteral(" at position %1").arg(at + 1);
        return nullptr;
    }

    // Reads the token at m_pos into m_tok and leaves m_pos just past what it consumed. Lexical
    // trouble is not returned to the caller: it becomes a Tok::Error token, which the parser
    // rejects when it reaches it.
    void next()
    {
        const int n = int(m_s.size());
        while (m_pos < n && m_s[m_pos].isSpace())
            ++m_pos;
        m_tok = Token();
        m_tok.start = m_pos;
        if (m_pos >= n) {
            m_tok.kind = Tok::End;
            return;
        }
        const QChar c = m_s[m_pos];
        // A dot starts a number only when a digit follows, so ".5" is a number and a lone "." is
        // an Error token.
        if (c.isDigit() || (c == QLatin1Char('.') && m_pos + 1 < n && m_s[m_pos + 1].isDigit())) {
            const int start = m_pos;
            while (m_pos < n && m_s[m_pos].isDigit())
                ++m_pos;
            bool whole = true;
            if (m_pos < n && m_s[m_pos] == QLatin1Char('.')) {
                whole = false;
                ++m_pos;
                while (m_pos < n && m_s[m_pos].isDigit())
                    ++m_pos;
            }
            if (m_pos < n && (m_s[m_pos] == QLatin1Char('e') || m_s[m_pos] == QLatin1Char('E'))) {
                // The exponent is probed with a separate index, so m_pos moves only once a digit
                // is certain. In "2e" the "e" stays unread and the check below turns the token
                // into an Error.
                int p = m_pos + 1;
                if (p < n && (m_s[p] == QLatin1Char('+') || m_s[p] == QLatin1Char('-')))
                    ++p;
                if (p < n && m_s[p].isDigit()) {
                    whole = false;
                    m_pos = p;
                    while (m_pos < n && m_s[m_pos].isDigit())
                        ++m_pos;
                }
            }
            // A number must not run straight into a name: "12abc" is one bad token, not 12
            // followed by abc. It also means a blank is needed in "when 1 to 5", as "1to" is
            // refused.
            if (m_pos < n && nameStart(m_s[m_pos])) {
                m_tok.kind = Tok::Error;
                return;
            }
            bool ok = false;
            m_tok.number = m_s.mid(start, m_pos - start).toDouble(&ok);
            // Doubles represent every whole number up to 2^53, about 9.007e15, so a value under
            // this bound is held exactly. Larger ones stay usable as numbers but lose the whole
            // mark.
            m_tok.whole = whole && std::fabs(m_tok.number) < 9.0e15;
            // A literal beyond the range of double, such as 1e999, becomes an Error token instead
            // of an infinity.
            m_tok.kind = ok && std::isfinite(m_tok.number) ? Tok::Number : Tok::Error;
            return;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Scanning starts behind the opening quote, and the same quote character must close
            // the text, so the other kind can appear inside it unescaped.
            qsizetype after = m_pos + 1;
            QString out;
            const bool closed = rt::readTildeQuoted(m_s, after, c, out);
            m_pos = int(after);
            if (closed) {
                m_tok.kind = Tok::Text;
                m_tok.text = out;
                return;
            }
            m_tok.kind = Tok::Error;
            // The message is set directly because only the lexer knows the cause. It then survives
            // whichever parse method meets the Error token, as failAt() keeps an existing message.
            m_error = QStringLiteral("unterminated text at position %1").arg(m_tok.start + 1);
            return;
        }
        if (c == QLatin1Char('#')) {
            int p = m_pos + 1;
            while (p < n && m_s[p].isDigit())
                ++p;
            if (p == m_pos + 1) {
                m_tok.kind = Tok::Error;
                return;
            }
            m_tok.kind = Tok::ColNum;
            // The "#" stays in the text, since columnIndex() takes the reference in the form "#n".
            m_tok.text = m_s.mid(m_pos, p - m_pos);
            m_pos = p;
            return;
        }
        if (nameStart(c)) {
            const int start = m_pos;
            while (m_pos < n && nameChar(m_s[m_pos]))
                ++m_pos;
            m_tok.kind = Tok::Name;
            m_tok.text = m_s.mid(start, m_pos - start);
            return;
        }
        // The character is consumed before it is known to be valid, so an unknown one still shows
        // in tokenText(). d is the character after it, or a null QChar at the end of the text,
        // which matches none of the second characters tested below.
        ++m_pos;
        const QChar d = m_pos < n ? m_s[m_pos] : QChar();
        switch (c.unicode()) {
        case '(': m_tok.kind = Tok::LParen; return;
        case ')': m_tok.kind = Tok::RParen; return;
        case '[': m_tok.kind = Tok::LBracket; return;
        case ']': m_tok.kind = Tok::RBracket; return;
        case ',': m_tok.kind = Tok::Comma; return;
        case '+': m_tok.kind = Tok::Plus; return;
        case '-': m_tok.kind = Tok::Minus; return;
        case '*': m_tok.kind = Tok::Star; return;
        case '/': m_tok.kind = Tok::Slash; return;
        case '^': m_tok.kind = Tok::Caret; return;
        case '=': m_tok.kind = Tok::Eq; return;
        case '!':
            if (d == QLatin1Char('=')) {
                ++m_pos;
                m_tok.kind = Tok::Ne;
                return;
            }
            // A "!" without "=" is no operator and falls through to the Error token.
            break;
        case '<':
            if (d == QLatin1Char('=')) {
                ++m_pos;
                m_tok.kind = Tok::Le;
            } else if (d == QLatin1Char('>')) {
                ++m_pos;
                m_tok.kind = Tok::Ne;
            } else {
                m_tok.kind = Tok::Lt;
            }
            return;
        case '>':
            if (d == QLatin1Char('=')) {
                ++m_pos;
                m_tok.kind = Tok::Ge;
            } else {
                m_tok.kind = Tok::Gt;
            }
            return;
        default: break;
        }
        m_tok.kind = Tok::Error;
    }

    bool isWord(const char *w) const
    {
        return m_tok.kind == Tok::Name && m_tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    // Consumes the token only when it matches; otherwise the error names what was missing and
    // m_tok stays on the offending token.
    bool expect(Tok k, const char *what)
    {
        if (m_tok.kind != k) {
            fail(QStringLiteral("\"%1\" expected").arg(QLatin1String(what)));
            return false;
        }
        next();
        return true;
    }

    // Limits the height of the finished tree, which the nesting limit does not cover: "1 + 1 + 1 +
    // ..." is built by a loop at constant m_depth, yet each "+" puts another level on top. Wrap
    // each new inner node in this call so that recursion down the tree stays bounded. A tree that
    // is too tall is destroyed here.
    NodePtr checked(NodePtr n)
    {
        if (n && heightOf(n.get()) > kMaxHeight)
            return fail(QStringLiteral("expression too long"));
        return n;
    }

    // Counts one level of recursion for the lifetime of the guard. The destructor undoes it on
    // every return path, error returns included, so m_depth is right again for the caller.
    struct DepthGuard {
        int &d;
        explicit DepthGuard(int &depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    };

    NodePtr parseOr()
    {
        // Parentheses, function arguments, IF and CASE parts and aggregate arguments all come back
        // through here, so this guard bounds their nesting. parseNot() and parseUnary() need
        // guards of their own because they recurse without passing this point.
        DepthGuard g(m_depth);
        if (m_depth > kMaxDepth)
            return fail(QStringLiteral("expression nested too deeply"));
        NodePtr l = parseAnd();
        while (l && isWord("or")) {
            next();
            NodePtr r = parseAnd();
            if (!r)
                return nullptr;
            if (!condition(l.get()) || !condition(r.get()))
                return fail(QStringLiteral("OR joins conditions"));
            // Folding into l makes the operator left-associative: "a or b or c" becomes (a or b)
            // or c. If checked() fails, l is null, which ends the loop and is returned as the
            // failure.
            l = checked(std::make_unique<LogicNode>(false, std::move(l), std::move(r)));
        }
        return l;
    }

    NodePtr parseAnd()
    {
        NodePtr l = parseNot();
        while (l && isWord("and")) {
            next();
            NodePtr r = parseNot();
            if (!r)
                return nullptr;
            if (!condition(l.get()) || !condition(r.get()))
                return fail(QStringLiteral("AND joins conditions"));
            l = checked(std::make_unique<LogicNode>(true, std::move(l), std::move(r)));
        }
        return l;
    }

    // Numbers pass as conditions, and so does Any, whose actual type is not settled at compile
    // time. Text, dates and times are refused.
    static bool condition(const Node *n)
    {
        return n->type == Type::Bool || n->type == Type::Number || n->type == Type::Any;
    }

    // NOT binds looser than a comparison, so "not a = b" negates the whole of a = b. The recursion
    // allows "not not a"; the guard is taken only when a NOT is present.
    NodePtr parseNot()
    {
        if (isWord("not")) {
            DepthGuard g(m_depth);
            if (m_depth > kMaxDepth)
                return fail(QStringLiteral("expression nested too deeply"));
            next();
            NodePtr a = parseNot();
            if (!a)
                return nullptr;
            if (!condition(a.get()))
                return fail(QStringLiteral("NOT takes a condition"));
            return checked(std::make_unique<NotNode>(std::move(a)));
        }
        return parseCompare();
    }

    // A literal compared with a value of another type takes that type; one
    // that does not convert makes the comparison false.
    static bool adaptLiteral(NodePtr &lit, Type to, bool &impossible)
    {
        // The cast relies on the caller having checked isLiteral. Nulls, matching types and
        // numeric pairs need no conversion and are left alone.
        auto *c = static_cast<ConstNode *>(lit.get());
        if (c->v.null || to == Type::Any || c->type == to || (isNumeric(c->type) && isNumeric(to)))
            return true;
        Val conv;
        if (!convertTo(c->v, to, conv)) {
            // This flag, not the return value, tells the caller that the conversion failed. It is
            // set and never cleared, so the caller starts it at false and may share it between
            // several literals.
            impossible = true;
            return true;
        }
        lit = std::make_unique<ConstNode>(conv);
        return true;
    }

    // Runs after adaptLiteral(), so a literal on one side has already taken the other side's type.
    // What is left to refuse is, for example, a text column against a number column. Date and
    // DateTime may be mixed with each other.
    static bool comparable(Type a, Type b)
    {
        if (a == Type::Any || b == Type::Any || a == b)
            return true;
        if (isNumeric(a) && isNumeric(b))
            return true;
        const auto isTime = [](Type t) { return t == Type::Date || t == Type::DateTime; };
        return isTime(a) && isTime(b);
    }

    NodePtr parseCompare()
    {
        NodePtr l = parseAdd();
        if (!l)
            return nullptr;
        Op op;
        switch (m_tok.kind) {
        case Tok::Eq: op = Op::Eq; break;
        case Tok::Ne: op = Op::Ne; break;
        case Tok::Lt: op = Op::Lt; break;
        case Tok::Le: op = Op::Le; break;
        case Tok::Gt: op = Op::Gt; break;
        case Tok::Ge: op = Op::Ge; break;
        default: return l;
        }
        // Keeps the operator's position for the type error below, as m_tok has moved past the
        // right side by then.
        const int at = m_tok.start;
        next();
        NodePtr r = parseAdd();
        if (!r)
            return nullptr;
        bool impossible = false;
        // Only a literal facing a non-literal is converted. Two literals keep their own types and
        // must pass comparable() as they are.
        if (r->isLiteral && !l->isLiteral)
            adaptLiteral(r, l->type, impossible);
        else if (l->isLiteral && !r->isLiteral)
            adaptLiteral(l, r->type, impossible);
        if (impossible) {
            Val f;
            f.setBool(false);
            auto node = std::make_unique<ConstNode>(f);
            // Without this, an enclosing comparison would take the constant for something the user
            // typed and convert it to the other side's type.
            node->isLiteral = false;
            return node;
        }
        if (!comparable(l->type, r->type))
            return failAt(QStringLiteral("values of different types compared"), at);
        // Must come before the general node: columnLiteral() only looks at l and r, so after a
        // null answer both are still intact and can be moved into CompareNode.
        if (NodePtr fast = columnLiteral(op, l, r))
            return fast;
        return checked(TextFnCompareNode::wrap(std::make_unique<CompareNode>(op, std::move(l), std::move(r))));
    }

    // "column <op> literal" (either way round) as one node.
    static NodePtr columnLiteral(Op op, const NodePtr &l, const NodePtr &r)
    {
        const Node *colSide = l.get();
        const Node *litSide = r.get();
        if (l->isLiteral && !r->isLiteral) {
            std::swap(colSide, litSide);
            // The node always has the column on the left, so swapping the sides must turn the
            // operator round too: "5 < #1" becomes #1 > 5.
            op = mirrored(op);
        }
        const auto *col = dynamic_cast<const ColumnNode *>(colSide);
        const auto *lit = dynamic_cast<const ConstNode *>(litSide);
        // Relative rows and null literals do not fit the single node and take the general path.
        // Two literals end here as well, since neither side is a ColumnNode.
        if (!col || !lit || col->offset != 0 || lit->v.null)
            return nullptr;
        const Type ct = typeOfKind(col->kind);
        // The literal is handed over unconverted, so its type must equal the column's or both must
        // be numeric.
        if (!(lit->v.type == ct || (isNumeric(lit->v.type) && isNumeric(ct))))
            return nullptr;
        return std::make_unique<ColumnLiteralCompareNode>(op, col->col, col->kind, lit->v);
    }

    NodePtr parseAdd()
    {
        NodePtr l = parseMul();
        while (l && (m_tok.kind == Tok::Plus || m_tok.kind == Tok::Minus)) {
            const Op op = m_tok.kind == Tok::Plus ? Op::Add : Op::Sub;
            const int at = m_tok.start;
            next();
            NodePtr r = parseMul();
            if (!r)
                return nullptr;
            if (op == Op::Sub && (!numberLike(l->type) || !numberLike(r->type)))
                return failAt(QStringLiteral("\"-\" takes numbers"), at);
            // One text operand is enough to allow "+" with any other type, so 'No. ' + 5 is
            // accepted. Without text both sides must be number-like, which refuses a date plus a
            // number.
            if (op == Op::Add && l->type != Type::String && r->type != Type::String
                && (!numberLike(l->type) || !numberLike(r->type)))
                return failAt(QStringLiteral("\"+\" takes numbers or text"), at);
            l = checked(std::make_unique<ArithNode>(op, std::move(l), std::move(r)));
        }
        return l;
    }

    // Any passes because its type is unknown until evaluation. Bool counts as a number here.
    static bool numberLike(Type t)
    {
        return t == Type::Number || t == Type::Bool || t == Type::Any;
    }

    NodePtr parseMul()
    {
        NodePtr l = parsePow();
        while (l && (m_tok.kind == Tok::Star || m_tok.kind == Tok::Slash)) {
            const Op op = m_tok.kind == Tok::Star ? Op::Mul : Op::Div;
            const int at = m_tok.start;
            next();
            NodePtr r = parsePow();
            if (!r)
                return nullptr;
            if (!numberLike(l->type) || !numberLike(r->type))
                return failAt(QStringLiteral("\"%1\" takes numbers").arg(op == Op::Mul ? '*' : '/'), at);
            l = checked(std::make_unique<ArithNode>(op, std::move(l), std::move(r)));
        }
        return l;
    }

    // The operands are unary expressions, so a sign binds tighter than "^": "-2 ^ 2" is (-2) ^ 2.
    // The loop groups from the left, making "2 ^ 3 ^ 2" (2 ^ 3) ^ 2.
    NodePtr parsePow()
    {
        NodePtr l = parseUnary();
        while (l && m_tok.kind == Tok::Caret) {
            const int at = m_tok.start;
            next();
            NodePtr r = parseUnary();
            if (!r)
                return nullptr;
            if (!numberLike(l->type) || !numberLike(r->type))
                return failAt(QStringLiteral("\"^\" takes numbers"), at);
            l = checked(std::make_unique<ArithNode>(Op::Pow, std::move(l), std::move(r)));
        }
        return l;
    }

    NodePtr parseUnary()
    {
        if (m_tok.kind == Tok::Minus || m_tok.kind == Tok::Plus) {
            DepthGuard g(m_depth);
            if (m_depth > kMaxDepth)
                return fail(QStringLiteral("expression nested too deeply"));
            const bool neg = m_tok.kind == Tok::Minus;
            const int at = m_tok.start;
            next();
            NodePtr a = parseUnary();
            if (!a)
                return nullptr;
            if (!numberLike(a->type))
                return failAt(QStringLiteral("a sign takes a number"), at);
            if (!neg)
                return a;
            // The sign is folded into the literal so that "-5" stays a literal. It can then be
            // adapted to the other side of a comparison, and "#1 > -5" still becomes one
            // column-literal node. A null literal stays null, and isInt is carried over.
            if (a->isLiteral) {
                auto *c = static_cast<ConstNode *>(a.get());
                Val v = c->v;
                if (!v.null)
                    v.setNum(-v.num, v.isInt);
                return std::make_unique<ConstNode>(v);
            }
            return checked(std::make_unique<NegNode>(std::move(a)));
        }
        return parsePrimary();
    }

    // "[n]" after a column: a relative row.
    bool parseOffset(int &offset)
    {
        // Without a bracket the offset is 0, the row itself, and no token is consumed, so callers
        // may call this after any column or computed field.
        offset = 0;
        if (m_tok.kind != Tok::LBracket)
            return true;
        next();
        int sign = 1;
        if (m_tok.kind == Tok::Minus || m_tok.kind == Tok::Plus) {
            sign = m_tok.kind == Tok::Minus ? -1 : 1;
            next();
        }
        // The bound of 1e9 keeps the cast to int below in range. The sign is a separate token, so
        // "[-1]" arrives as Minus and 1 and yields offset -1.
        if (m_tok.kind != Tok::Number || !m_tok.whole || m_tok.number > 1e9) {
            fail(QStringLiteral("a whole number of rows expected"));
            return false;
        }
        offset = sign * int(m_tok.number);
        next();
        return expect(Tok::RBracket, "]");
    }

    NodePtr column(int col, int offset)
    {
        // Records the first such column in source order. col is 1-based and the record 0-based, so
        // "#3" stores 2; a column read only with an offset such as "#3[-1]" does not count.
        if (m_firstColumn < 0 && offset == 0)
            m_firstColumn = col - 1;
        return std::make_unique<ColumnNode>(col, m_ctx.columnKind(col), offset);
    }

    NodePtr parsePrimary()
    {
        // Each case that accepts a token also steps past it, leaving m_tok on whatever follows the
        // operand.
        switch (m_tok.kind) {
        case Tok::Number: {
            Val v;
            v.setNum(m_tok.number, m_tok.whole);
            next();
            return std::make_unique<ConstNode>(v);
        }
        case Tok::Text: {
            Val v;
            v.setStr(m_tok.text);
            next();
            return std::make_unique<ConstNode>(v);
        }
        case Tok::LParen: {
            next();
            NodePtr n = parseOr();
            if (!n)
                return nullptr;
            if (!expect(Tok::RParen, ")"))
                return nullptr;
            // A parenthesised literal is still a literal for conversions.
            return n;
        }
        case Tok::ColNum: {
            const QString ref = m_tok.text;
            const int col = m_ctx.columnIndex(ref);
            // Reported before next(), so the position points at the reference itself.
            if (col <= 0)
                return fail(QStringLiteral("no column %1").arg(ref));
            next();
            int offset = 0;
            if (!parseOffset(offset))
                return nullptr;
            return column(col, offset);
        }
        case Tok::Name: {
            const QString name = m_tok.text;
            // The name and its position are saved first because one more token is needed to tell a
            // call from a column.
            const int at = m_tok.start;
            next();
            // A "(" decides for a function call before any column lookup, so a column sharing a
            // function's name does not hide the function. Without it, columns are tried before
            // computed fields.
            if (m_tok.kind == Tok::LParen)
                return parseCall(name, at);
            int offset = 0;
            const int col = m_ctx.columnIndex(name);
            if (col > 0) {
                if (!parseOffset(offset))
                    return nullptr;
                return column(col, offset);
            }
            const int comp = m_ctx.computedIndex(name);
            if (comp > 0) {
                if (!parseOffset(offset))
                    return nullptr;
                return std::make_unique<ComputedNode>(comp, offset);
            }
            return failAt(QStringLiteral("unknown name \"%1\"").arg(name), at);
        }
        case Tok::End: return fail(QStringLiteral("incomplete expression"));
        case Tok::Error:
            // An unterminated text has already set its own message; other Error tokens have none
            // and get the general one.
            if (!m_error.isEmpty())
                return nullptr;
            return fail(QStringLiteral("unexpected \"%1\"").arg(tokenText()));
        default: return fail(QStringLiteral("unexpected \"%1\"").arg(tokenText()));
        }
    }

    // Entered with "(" consumed, and consumes the matching ")" on success. An empty list is fine
    // here and left to the caller's count check. After a comma an argument must follow, so "(a,)"
    // fails on the ")".
    bool parseArgs(std::vector<NodePtr> &args)
    {
        // after "("
        if (m_tok.kind == Tok::RParen) {
            next();
            return true;
        }
        for (;;) {
            NodePtr a = parseOr();
            if (!a)
                return false;
            args.push_back(std::move(a));
            if (m_tok.kind == Tok::Comma) {
                next();
                continue;
            }
            return expect(Tok::RParen, ")");
        }
    }

    NodePtr parseCall(const QString &name, int at)
    {
        // Lookups use the lowercase name, while messages quote it as written.
        const QString lower = name.toLower();
        next();  // "("
        // IF, CASE and the aggregates are handled ahead of the function table because their node
        // types or inner syntax differ from a plain argument list.
        if (lower == QLatin1String("if"))
            return parseIf(at);
        if (lower == QLatin1String("case"))
            return parseCase();
        for (const auto &a : kAggregates) {
            if (lower == QLatin1String(a.name))
                return parseAggregate(a.agg, at);
        }
        const FnInfo *info = findFunction(lower);
        if (!info)
            return failAt(QStringLiteral("unknown function \"%1\"").arg(name), at);
        std::vector<NodePtr> args;
        if (!parseArgs(args))
            return nullptr;
        if (int(args.size()) < info->minArgs || int(args.size()) > info->maxArgs)
            return failAt(QStringLiteral("wrong number of arguments to %1").arg(name), at);
        // Arguments that must be numbers.
        auto needNumber = [&](size_t i) { return i < args.size() && args[i]->type == Type::String && args[i]->isLiteral; };
        // Only text literals are refused for these counts; a text column passes this check. The
        // index test inside needNumber covers arguments that were left out.
        switch (info->fn) {
        case Fn::Left:
        case Fn::Right:
            if (needNumber(1))
                return failAt(QStringLiteral("%1 takes a number of characters").arg(name), at);
            break;
        case Fn::Mid:
            if (needNumber(1) || needNumber(2))
                return failAt(QStringLiteral("%1 takes numbers").arg(name), at);
            break;
        case Fn::Abs:
        case Fn::Round:
            // Reading args[0] relies on the table giving Abs and Round a minimum of at least one
            // argument.
            if (args[0]->type == Type::String || args[0]->type == Type::Date || args[0]->type == Type::DateTime)
                return failAt(QStringLiteral("%1 takes a number").arg(name), at);
            break;
        default: break;
        }
        return checked(std::make_unique<FuncNode>(*info, std::move(args)));
    }

    NodePtr parseIf(int at)
    {
        std::vector<NodePtr> args;
        if (!parseArgs(args))
            return nullptr;
        if (args.size() != 3)
            return failAt(QStringLiteral("IF takes a condition and two values"), at);
        if (!condition(args[0].get()))
            return failAt(QStringLiteral("IF takes a condition"), at);
        return checked(std::make_unique<IfNode>(std::move(args[0]), std::move(args[1]), std::move(args[2])));
    }

    // Entered after "case(". Arms follow the subject without a comma, as in case(#1 when 1, 2 then
    // 'low' when 3 to 9 then 'mid' else 'high'); commas separate only the matches within one arm.
    NodePtr parseCase()
    {
        auto node = std::make_unique<CaseNode>();
        node->subject = parseOr();
        if (!node->subject)
            return nullptr;
        const Type subjectType = node->subject->type;
        while (isWord("when")) {
            next();
            CaseNode::Arm arm;
            for (;;) {
                CaseNode::Match m;
                // Matches are parsed at the additive level, so a comparison is not a match: in
                // "when x > 5" the ">" is left over and reported as a missing THEN.
                m.lo = parseAdd();
                if (!m.lo)
                    return nullptr;
                // One flag serves both bounds: a range is dropped as soon as either literal cannot
                // take the subject's type.
                bool impossible = false;
                if (m.lo->isLiteral)
                    adaptLiteral(m.lo, subjectType, impossible);
                if (isWord("to")) {
                    next();
                    m.hi = parseAdd();
                    if (!m.hi)
                        return nullptr;
                    if (m.hi->isLiteral)
                        adaptLiteral(m.hi, subjectType, impossible);
                }
                // A match that can never hold is left out, but its arm is still added, possibly
                // with no matches. The test for a missing WHEN below therefore reacts only to the
                // syntax.
                if (!impossible)
                    arm.matches.push_back(std::move(m));
                if (m_tok.kind != Tok::Comma)
                    break;
                next();
            }
            if (!isWord("then"))
                return fail(QStringLiteral("THEN expected"));
            next();
            arm.result = parseOr();
            if (!arm.result)
                return nullptr;
            node->arms.push_back(std::move(arm));
        }
        if (node->arms.empty())
            return fail(QStringLiteral("WHEN expected"));
        if (isWord("else")) {
            next();
            node->otherwise = parseOr();
            if (!node->otherwise)
                return nullptr;
        }
        if (!expect(Tok::RParen, ")"))
            return nullptr;
        // Called once all arms and the ELSE part are in place, and before checked() reads the
        // height of the node.
        node->finish();
        return checked(std::move(node));
    }

    NodePtr parseAggregate(Agg agg, int at)
    {
        // The argument ends by itself at DISTINCT, FOR or ")", since none of them continues an
        // expression.
        NodePtr arg = parseOr();
        if (!arg)
            return nullptr;
        // Every primary row is the default, so "for all" only consumes its words. level stays 0
        // unless GROUP is given.
        Scope scope = Scope::All;
        int level = 0;
        bool distinct = false;
        if (isWord("distinct")) {
            distinct = true;
            next();
        }
        if (isWord("for")) {
            next();
            if (isWord("all")) {
                next();
            } else if (isWord("page")) {
                scope = Scope::Page;
                next();
            } else if (isWord("group")) {
                scope = Scope::Group;
                next();
                if (m_tok.kind != Tok::Number || !m_tok.whole || m_tok.number < 1 || m_tok.number > 1000)
                    return fail(QStringLiteral("a group level expected"));
                level = int(m_tok.number);
                next();
            } else {
                return fail(QStringLiteral("ALL, GROUP n or PAGE expected"));
            }
        }
        // DISTINCT is accepted on either side of the FOR clause, so it is looked for a second time
        // here.
        if (isWord("distinct")) {
            distinct = true;
            next();
        }
        if (!expect(Tok::RParen, ")"))
            return nullptr;
        // Checked once the whole call is read, hence the saved position of the aggregate's name.
        // Only Sum and Avg are limited; the other aggregates take any type.
        if ((agg == Agg::Sum || agg == Agg::Avg)
            && (arg->type == Type::String || arg->type == Type::Date || arg->type == Type::DateTime
                || arg->type == Type::Time))
            return failAt(QStringLiteral("Sum and Avg take numbers"), at);
        return checked(std::make_unique<AggNode>(agg, std::move(arg), scope, level, distinct));
    }

    QString m_s;
    // Held by reference, so the context must outlive the parser. It is consulted only for names
    // and column kinds.
    const ExprContext &m_ctx;
    // Always just past m_tok, not at its start.
    int m_pos = 0;
    int m_depth = 0;
    Token m_tok;
    QString m_error;
    int m_firstColumn = -1;   // 0-based: the first column read on the row itself
};

} // namespace

// On success error is cleared; on failure it is never empty and the result is null. The program
// holds column and computed field numbers rather than names, so it has to be compiled again if the
// context's numbering changes.
std::shared_ptr<ExprProgram> compileProgram(const QString &text, const ExprContext &ctx, QString &error)
{
    Parser p(text, ctx);
    NodePtr root = p.parseAll();
    if (!root) {
        error = p.error().isEmpty() ? QStringLiteral("invalid expression") : p.error();
        return nullptr;
    }
    auto prog = std::make_shared<ExprProgram>();
    prog->text = text;
    prog->root = std::move(root);
    prog->firstColumn = p.firstColumn();
    error.clear();
    return prog;
}

} // namespace rt::dw
