// The argument reader: a recursive-descent parser that evaluates as it goes.
//
// Grammar (white space separates tokens and is otherwise ignored, except
// inside brackets, see below):
//
//   argument := expr END
//   expr     := sum [ ':' sum [ ':' sum ] ]              a:b and a:s:b
//   sum      := product { ('+' | '-') product }
//   product  := unary { ('*' | '/' | '.*' | './') unary }
//   unary    := ('+' | '-') unary | power
//   power    := postfix { ('^' | '.^') exponent }
//   exponent := ('+' | '-') exponent | postfix
//   postfix  := primary { "'" | ".'" }
//   primary  := NUMBER | STRING | '(' expr ')' | '[' rows ']'
//             | NAME [ '(' [ expr { ',' expr } ] ')' ]
//   rows     := row { (';' | NEWLINE) row }                empty rows are skipped
//   row      := [ expr { [','] expr } [','] ]
//
//   NUMBER   := (digits ['.' [digits]] | '.' digits) [('e'|'E') ['+'|'-'] digits]
//               ['i' | 'j' | 'I' | 'J']
//   STRING   := "'" { any character but a line break, or "''" for one quote } "'"
//   NAME     := letter { letter | digit | '_' }
//
// Inside brackets (and not inside parentheses within them) white space and
// line breaks matter as they do in the host language: space separates
// elements, except that a '+' or '-' is a binary operator unless it has
// space before it and none after it ([1 -2] is two elements, [1 - 2] and
// [1-2] are one); a quote after space starts a string rather than
// transposing; a '(' after space starts a new element; a line break ends a
// row like ';'.
//
// Names: the built-ins of operations.cpp's table, and load('file')
// (datafile.cpp reads it; '-' is standard input).
#include "expression.h"

#include "datafile.h"
#include "operations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace mexcall {
namespace {

enum class Kind { number, name, text, op, newline, end };

// text: the operator, name or string contents.
struct Token : Where {
    Kind kind = Kind::end;
    double value = 0.0;
    bool imaginary = false;
    bool spaceBefore = false;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// Does the last token end a value, so that a quote after it transposes?
bool endsValue(const std::vector<Token> &tokens) {
    if (tokens.empty()) return false;
    const Token &t = tokens.back();
    if (t.kind == Kind::number || t.kind == Kind::name || t.kind == Kind::text) return true;
    return t.kind == Kind::op && (t.text == ")" || t.text == "]" || t.text == "'" || t.text == ".'");
}

std::vector<Token> lex(const std::string &s) {
    std::vector<Token> tokens;
    std::vector<char> nesting;  // open '[' and '(' so far
    int line = 1;
    std::size_t lineStart = 0, p = 0;
    bool space = false;
    auto at = [&](std::size_t where) {
        Token t;
        t.line = line;
        t.column = static_cast<int>(where - lineStart) + 1;
        t.spaceBefore = space;
        return t;
    };
    auto push = [&](Token t) {
        tokens.push_back(std::move(t));
        space = false;
    };
    auto peekChar = [&](std::size_t where) { return where < s.size() ? s[where] : '\0'; };
    while (p < s.size()) {
        const char c = s[p];
        if (c == ' ' || c == '\t' || c == '\r') {
            space = true;
            ++p;
            continue;
        }
        if (c == '\n') {
            if (!nesting.empty() && nesting.back() == '[') {
                Token t = at(p);
                t.kind = Kind::newline;
                push(t);
            }
            space = true;
            ++p;
            ++line;
            lineStart = p;
            continue;
        }
        Token t = at(p);
        if (isDigit(c) || (c == '.' && isDigit(peekChar(p + 1)))) {
            const std::size_t start = p;
            while (isDigit(peekChar(p))) ++p;
            // "1.'" and "2.*x" keep the point for the operator.
            if (peekChar(p) == '.' && !(peekChar(p + 1) && std::strchr("'*/^", peekChar(p + 1)))) {
                ++p;
                while (isDigit(peekChar(p))) ++p;
            }
            if ((peekChar(p) == 'e' || peekChar(p) == 'E') &&
                (isDigit(peekChar(p + 1)) ||
                 ((peekChar(p + 1) == '+' || peekChar(p + 1) == '-') && isDigit(peekChar(p + 2))))) {
                p += 2;
                while (isDigit(peekChar(p))) ++p;
            }
            t.kind = Kind::number;
            t.text = s.substr(start, p - start);
            t.value = std::strtod(t.text.c_str(), nullptr);  // correctly rounded
            if (std::strchr("ijIJ", peekChar(p)) && peekChar(p) && !isNameChar(peekChar(p + 1))) {
                t.imaginary = true;
                ++p;
            }
            if (isNameChar(peekChar(p)) || (peekChar(p) == '.' && isDigit(peekChar(p + 1)))) {
                Token bad = at(p);
                fail(std::string("unexpected '") + peekChar(p) + "' after the number " + t.text, bad);
            }
            push(t);
            continue;
        }
        if (isLetter(c)) {
            const std::size_t start = p;
            while (isNameChar(peekChar(p))) ++p;
            t.kind = Kind::name;
            t.text = s.substr(start, p - start);
            push(t);
            continue;
        }
        if (c == '\'' && !(endsValue(tokens) && (!space || nesting.empty() || nesting.back() != '['))) {
            t.kind = Kind::text;
            for (++p;; ++p) {
                if (p >= s.size() || s[p] == '\n') fail("the string is not closed with a quote", t);
                if (s[p] == '\'') {
                    if (peekChar(p + 1) != '\'') break;
                    ++p;  // '' stands for one quote
                }
                t.text += s[p];
            }
            ++p;
            push(t);
            continue;
        }
        t.kind = Kind::op;
        if (c == '.' && std::strchr("*/^'", peekChar(p + 1)) && peekChar(p + 1)) {
            t.text = s.substr(p, 2);
            p += 2;
            push(t);
            continue;
        }
        if (std::strchr("+-*/^':,;()[]", c)) {
            if (c == '(' || c == '[') nesting.push_back(c);
            if ((c == ')' || c == ']') && !nesting.empty()) nesting.pop_back();
            t.text = std::string(1, c);
            ++p;
            push(t);
            continue;
        }
        if (c == '{' || c == '}') fail("cell arrays are not supported", t);
        if (c == '"') fail("text is written in single quotes", t);
        if (c == '=') fail("assignment is not supported: write the value alone", t);
        fail(std::string("unexpected character '") + c + "'", t);
    }
    Token end = at(p);
    end.kind = Kind::end;
    tokens.push_back(end);
    return tokens;
}

// ---- Parser -----------------------------------------------------------

// Deeper nesting than this is no real argument, and each level costs stack.
constexpr int maxDepth = 100;

class Parser {
public:
    Parser(std::vector<Token> tokens, Sources *sources) : tokens_(std::move(tokens)), sources_(sources) {}

    Array argument() {
        if (peek().kind == Kind::end) fail("the argument is empty", peek());
        const Token start = peek();
        Array value = expr();
        if (peek().kind != Kind::end) unexpected(peek());
        // The host keeps where each column of a sparse array starts, even an
        // empty one's: sparse(0, 555555551) would take 2.2 GB.
        if (value.isSparse && value.columns() > maxElements)
            fail("a sparse array of more than " + std::to_string(maxElements) +
                     " columns is too large for an argument",
                 start);
        return value;
    }

private:
    std::vector<Token> tokens_;
    Sources *sources_;
    std::size_t pos_ = 0;
    std::vector<char> nesting_;  // '[' or '(' around the current position
    int depth_ = 0;              // brackets, parentheses and signs being parsed

    // Counts one level for as long as it lives.
    struct Level {
        Level(Parser &parser, const Token &at) : parser(parser) {
            if (++parser.depth_ > maxDepth)
                fail("the argument nests too deeply (more than " + std::to_string(maxDepth) +
                         " levels of brackets, parentheses and signs)",
                     at);
        }
        ~Level() { --parser.depth_; }
        Level(const Level &) = delete;
        Level &operator=(const Level &) = delete;
        Parser &parser;
    };

    const Token &peek(std::size_t ahead = 0) const {
        return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
    }
    const Token &next() {
        const Token &t = peek();
        if (pos_ < tokens_.size() - 1) ++pos_;
        return t;
    }
    static bool isOp(const Token &t, const char *op) { return t.kind == Kind::op && t.text == op; }
    bool inBrackets() const { return !nesting_.empty() && nesting_.back() == '['; }

    [[noreturn]] static void unexpected(const Token &t) {
        switch (t.kind) {
        case Kind::end: fail("the argument ends too early", t);
        case Kind::newline: fail("unexpected line break", t);
        case Kind::number: fail("unexpected number " + t.text + ": an operator or separator is missing", t);
        case Kind::name: fail("unexpected name '" + t.text + "': an operator or separator is missing", t);
        case Kind::text: fail("unexpected string: an operator or separator is missing", t);
        default: fail("unexpected '" + t.text + "'", t);
        }
    }

    void close(const char *closer, const Token &opener) {
        if (isOp(peek(), closer)) {
            next();
            return;
        }
        if (peek().kind == Kind::end) fail(std::string("'") + opener.text + "' is not closed", opener);
        unexpected(peek());
    }

    Array expr() {
        Array first = sum();
        if (!isOp(peek(), ":")) return first;
        const Token colon = next();
        Array second = sum();
        if (!isOp(peek(), ":")) return range(first, scalar(1.0), second, colon);
        next();
        Array third = sum();
        return range(first, second, third, colon);
    }

    Array sum() {
        Array value = product();
        while (isOp(peek(), "+") || isOp(peek(), "-")) {
            // [1 -2]: a sign with space before and none after starts an element.
            if (inBrackets() && peek().spaceBefore && !peek(1).spaceBefore) break;
            const Token op = next();
            value = binary(op, value, product());
        }
        return value;
    }

    Array product() {
        Array value = unary();
        while (isOp(peek(), "*") || isOp(peek(), "/") || isOp(peek(), ".*") || isOp(peek(), "./")) {
            const Token op = next();
            value = binary(op, value, unary());
        }
        return value;
    }

    Array unary() { return withSigns(&Parser::power); }

    Array power() {
        Array value = postfix();
        while (isOp(peek(), "^") || isOp(peek(), ".^")) {
            const Token op = next();
            value = binary(op, value, exponent());
        }
        return value;
    }

    Array exponent() { return withSigns(&Parser::postfix); }

    // Signs before an operand: a sign binds looser than ^ (-2^2 is -4) but
    // tighter in an exponent (2^-1 is 0.5).
    Array withSigns(Array (Parser::*operand)()) {
        if (isOp(peek(), "-") || isOp(peek(), "+")) {
            const Level level(*this, peek());
            const bool minus = next().text == "-";
            const Array value = withSigns(operand);
            return minus ? negated(value) : negated(negated(value));
        }
        return (this->*operand)();
    }

    Array postfix() {
        Array value = primary();
        while (isOp(peek(), "'") || isOp(peek(), ".'")) {
            const Token op = next();
            value = transposed(value, op.text == "'", op);
        }
        return value;
    }

    Array primary() {
        const Token t = next();
        switch (t.kind) {
        case Kind::number: return t.imaginary ? complexScalar(0.0, t.value) : scalar(t.value);
        case Kind::text: {
            Array a = filled({t.text.empty() ? 0 : 1, static_cast<int32_t>(t.text.size())}, 0.0, mxCHAR_CLASS);
            for (std::size_t k = 0; k < t.text.size(); ++k) a.re[k] = static_cast<unsigned char>(t.text[k]);
            return a;
        }
        case Kind::name: return name(t);
        case Kind::op:
            if (t.text == "(") {
                const Level level(*this, t);
                nesting_.push_back('(');
                Array value = expr();
                close(")", t);
                nesting_.pop_back();
                return value;
            }
            if (t.text == "[") {
                const Level level(*this, t);
                return matrix(t);
            }
            break;
        default: break;
        }
        if (t.kind == Kind::end) fail("a value is missing at the end", t);
        fail(t.kind == Kind::op ? "a value is missing before '" + t.text + "'" : "a value is missing", t);
    }

    Array name(const Token &t) {
        // Inside brackets "f (1)" is two elements.
        const bool called = isOp(peek(), "(") && !(inBrackets() && peek().spaceBefore);
        std::vector<Placed> args;
        if (called) {
            const Token open = next();
            const Level level(*this, open);
            nesting_.push_back('(');
            if (!isOp(peek(), ")")) {
                for (;;) {
                    const Token at = peek();
                    args.push_back({expr(), at});
                    if (!isOp(peek(), ",")) break;
                    next();
                }
            }
            close(")", open);
            nesting_.pop_back();
        }
        if (t.text == "load") return load(t, args, called);
        try {
            return callName(t, args, called);
        } catch (const ParseError &e) {
            // A whole argument that is one unknown word was most likely a
            // string whose quotes the shell took away.
            if (!called && tokens_.size() == 2 && std::string(e.what()) == "unknown name '" + t.text + "'")
                fail("unknown name '" + t.text + "' (strings need quotes: \"'" + t.text + "'\")", t);
            throw;
        }
    }

    Array load(const Token &t, const std::vector<Placed> &args, bool called) {
        const char *const usage = "load takes a file name: load('data.npy'), load('data.txt') or load('-')";
        if (!called || args.size() != 1) fail(usage, t);
        const Array &a = args[0].value;
        if (a.classId != mxCHAR_CLASS || a.rows() != 1 || a.dims.size() != 2) fail(usage, args[0].at);
        std::string path;
        for (double code : a.re) {
            if (code < 1 || code > 255) fail("the file name must be plain text", args[0].at);
            path += static_cast<char>(static_cast<unsigned char>(code));
        }
        try {
            if (path != "-") return loadFile(path);
            if (!sources_ || !sources_->standardInput) fail("standard input is not available here", t);
            if (sources_->standardInputRead) fail("standard input can be loaded only once", t);
            sources_->standardInputRead = true;
            return readStandardInput(*sources_->standardInput);
        } catch (const FileError &e) {
            fail(e.what(), t);
        }
    }

    Array matrix(const Token &open) {
        nesting_.push_back('[');
        std::vector<Placed> rows, row;
        Token rowStart = peek();
        bool afterComma = false;
        auto endRow = [&] {
            if (!row.empty()) rows.push_back({concatenate(row, 1), rowStart});
            row.clear();
            afterComma = false;
        };
        for (;;) {
            const Token &t = peek();
            if (isOp(t, "]")) break;
            if (t.kind == Kind::end) fail("'[' is not closed", open);
            if (isOp(t, ";") || t.kind == Kind::newline) {
                next();
                endRow();
                rowStart = peek();
                continue;
            }
            if (isOp(t, ",")) {
                if (row.empty() || afterComma) fail("a value is missing before ','", t);
                next();
                afterComma = true;
                continue;
            }
            if (!row.empty() && !afterComma && !t.spaceBefore) unexpected(t);
            const Token at = t;
            row.push_back({expr(), at});
            afterComma = false;
        }
        next();
        endRow();
        nesting_.pop_back();
        return concatenate(rows, 0);
    }
};

}  // namespace

Array evaluate(const std::string &text, Sources *sources) {
    try {
        return Parser(lex(text), sources).argument();
    } catch (const std::bad_alloc &) {
        throw ParseError("not enough memory for the argument", 1, 1);
    }
}

}  // namespace mexcall
