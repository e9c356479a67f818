#pragma once
// Splits the text into the tokens of Python's grammar that a literal can use.
// White space, comments, backslash continuations and line breaks inside
// brackets are skipped; a line break outside brackets after a token is one
// Newline token, and blank lines make none.
//
// Reading objects' notations as well, names may be dotted and hold any
// non-ASCII character, and `=`, `...`, angle forms (`<class 'int'>`) and
// flag unions (`re.I|re.M`) are tokens of their own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/literal/number_literal.h"
#include "core/literal/source_text.h"
#include "core/literal/string_literal.h"

namespace lumeridge::core::literal {

#if defined(__SSE2__)
// The bytes among the 16 at `at` that end a run of a one-quote literal's
// plain ASCII, one bit each, the first lowest: the quote q, a backslash, a
// line break, or a byte from 0x80 up. Each caller bounds the run itself.
[[gnu::always_inline]] inline unsigned plain_string_stops(const char* at, char q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(q)), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
    // High bytes stop too: their sign bit is the movemask bit.
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stops, v)));
}
#endif

enum class TokenType : std::uint8_t {
    End,
    Newline,
    Open,      // ( [ {
    Close,     // ) ] }
    Comma,
    Colon,
    Plus,
    Minus,
    Operator,  // any other operator or delimiter of Python: never part of a literal
    Number,
    String,
    Name,
    // Only when reading objects' notations:
    Equals,    // a lone =
    Ellipsis,  // ...
    Angle,     // <...> on one line, quotes and nested angles inside
    Shown,     // a compiled pattern's flag union or cut repr (pattern_notation.h)
};

// number_form, number_exact and number_bits are set for a Number token, body, plain and decoded for a
// String token; otherwise they are left as they were.
struct Token {
    TokenType type = TokenType::End;
    std::size_t begin = 0;
    std::size_t end = 0;
    NumberForm number_form = NumberForm::Decimal;
    bool number_plain = false;  // Number: scan_plain_number read it
    bool number_exact = false;  // and PlainNumber's exact, number_bits its value
    std::uint64_t number_bits = 0;
    StringBody body{};
    bool plain = false;  // String: the body is the value byte for byte (no escape, no CR)
    bool decoded = false;  // String: its value is in the lexer's decoded() until the next token
};

// The end of the blanks (spaces, tabs, form feeds) from p. Pretty-printed
// text indents every line by up to a few dozen spaces: those go 16 at a
// time, where a byte loop's exit is a mispredicted branch per line.
inline std::size_t skip_blanks(std::string_view t, std::size_t p) {
    for (;;) {
#if defined(__SSE2__)
        if (p + 16 <= t.size()) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + p));
            const unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
            if (spaces == 0xFFFF) {
                p += 16;
                continue;
            }
            p += static_cast<unsigned>(__builtin_ctz(~spaces));
        } else {
            while (p < t.size() && t[p] == ' ') ++p;
        }
#else
        while (p < t.size() && t[p] == ' ') ++p;
#endif
        if (p < t.size() && (t[p] == '\t' || t[p] == '\f')) {
            ++p;
            continue;
        }
        return p;
    }
}

class Lexer {
public:
    explicit Lexer(const SourceText& src, bool objects = false) : src_(src), objects_(objects) {}

    // Stores the next token in `out`. In place: a token returned by value
    // and then copied is read back wider than it was stored, which stalls
    // the processor once per token.
    //
    // The punctuation between values, and the line break and indentation
    // before a value inside brackets, are read here, inline where the
    // parser asks: at any one of its sites what follows differs little,
    // where the one dispatch on the character for every token guesses
    // wrong every few tokens.
    [[gnu::always_inline]] void next(Token& out) {
        out_ = &out;
        const std::string_view t = src_.text();
        std::size_t p = pos_;
        if (p < t.size() && t[p] == ' ') ++p;
        if (p < t.size() && t[p] == '\n' && depth_ > 0) p = skip_blanks(t, p + 1);
        if (p < t.size()) {
            const char c = t[p];
            TokenType type;
            if (c == ',') {
                type = TokenType::Comma;
            } else if (c == ':') {
                type = TokenType::Colon;
            } else if (c == ']' || c == '}' || c == ')') {
                type = TokenType::Close;
                if (depth_ > 0) --depth_;
            } else if (c == '[' || c == '{' || c == '(') {
                type = TokenType::Open;
                ++depth_;
            } else if (c == '-') {
                type = TokenType::Minus;
            } else if (c == '\'' || c == '"') {
                if (!short_string(p, c)) string_token(p, p, false, false);
                return;
            } else if (c >= '0' && c <= '9') {
                number_token(p);
                return;
            } else {
                pos_ = p;
                next_token();
                return;
            }
            out.type = type;
            out.begin = p;
            out.end = p + 1;
            pos_ = p + 1;
            line_has_token_ = true;
            return;
        }
        pos_ = p;
        next_token();
    }

    // The value of the last String token marked `decoded`; it stays valid
    // until the second such token after it.
    std::string_view decoded() const { return {buffers_[last_].data.get(), buffers_[last_].size}; }

    // Goes on from `pos`, past a token the parser read itself.
    void skip_to(std::size_t pos) { pos_ = pos; }
    // Where the next token is looked for.
    std::size_t position() const { return pos_; }

private:
    // A one-quote string of ASCII without escapes or line breaks whose
    // closing quote is among the 16 bytes after its opening one: most keys
    // and short texts, read in one compare. False for anything else, which
    // string_token reads.
    [[gnu::always_inline]] bool short_string(std::size_t p, char q) {
#if defined(__SSE2__)
        const std::string_view t = src_.text();
        if (p + 17 > t.size()) return false;
        const unsigned hits = plain_string_stops(t.data() + p + 1, q);
        if (hits == 0) return false;
        const unsigned k = static_cast<unsigned>(__builtin_ctz(hits));
        // k == 0 is '' or the start of a triple quote.
        if (k == 0 || t[p + 1 + k] != q) return false;
        Token& tok = *out_;
        tok.type = TokenType::String;
        tok.begin = p;
        tok.end = p + k + 2;
        tok.body = StringBody{p + 1, p + 1 + k, false, false};
        tok.plain = true;
        tok.decoded = false;
        pos_ = p + k + 2;
        line_has_token_ = true;
        return true;
#else
        (void)p;
        (void)q;
        return false;
#endif
    }

    Token& next_token();
    Token& make(TokenType type, std::size_t begin, std::size_t end);
    Token& string_token(std::size_t begin, std::size_t quote, bool bytes, bool raw);
    void number_token(std::size_t begin);
    Token& name_token(std::size_t begin);
    Token& angle_token(std::size_t begin);
    std::size_t name_char_length(std::size_t pos) const;
    std::size_t decode_bytes_body(std::size_t p, char q, bool& escaped);
    void skip_comment();
    [[noreturn]] void invalid_character(std::size_t pos);

    const SourceText& src_;
    Token* out_ = nullptr;  // where next() stores the token
    bool objects_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool line_has_token_ = false;
    struct Buffer {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };
    Buffer buffers_[2];
    int last_ = 0;
};

}  // namespace lumeridge::core::literal
