#include "core/literal/lexer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/literal/pattern_notation.h"
#include "core/utf8.h"

namespace lumeridge::core::literal {

namespace {

bool is_name_start(char c) { return c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The end of the run from p of ASCII characters that leave a literal's
// state as it is (no quote q, backslash or line break), 16 bytes at a time.
std::size_t skip_plain_string_bytes(std::string_view t, std::size_t p, char q) {
#if defined(__SSE2__)
    while (p + 16 <= t.size()) {
        const unsigned hits = plain_string_stops(t.data() + p, q);
        if (hits) return p + static_cast<unsigned>(__builtin_ctz(hits));
        p += 16;
    }
#else
    (void)q;
#endif
    return p;
}

// Python's operators and delimiters that no literal uses.
bool is_operator_char(char c) {
    switch (c) {
    case '*': case '/': case '%': case '@': case '&': case '|': case '^': case '~':
    case '<': case '>': case '=': case '!': case '.': case ';':
        return true;
    default:
        return false;
    }
}

enum Prefix : unsigned { kBytes = 1, kRaw = 2, kFormat = 4, kUnicode = 8, kInvalid = 16 };

// Reads the letters before a quote as flags, in either case and any order: "Rb" gives kRaw |
// kBytes, which is 3. kInvalid is returned alone, so a name that is no prefix never shows kFormat
// to the caller.
unsigned string_prefix(std::string_view name) {
    if (name.size() > 2) return kInvalid;
    unsigned flags = 0;
    for (char c : name) {
        unsigned f;
        switch (c | 0x20) {
        case 'b': f = kBytes; break;
        case 'r': f = kRaw; break;
        case 'f': f = kFormat; break;
        case 'u': f = kUnicode; break;
        default: return kInvalid;
        }
        // A repeated letter, as in "bb", is no prefix.
        if (flags & f) return kInvalid;
        flags |= f;
    }
    // u stands alone; b and f never meet.
    if ((flags & kUnicode) && name.size() > 1) return kInvalid;
    if ((flags & kBytes) && (flags & kFormat)) return kInvalid;
    return flags;
}

}  // namespace

// Only the fields every token has: the others hold what a token of their
// own kind stored, and are read only for that kind.
Token& Lexer::make(TokenType type, std::size_t begin, std::size_t end) {
    Token& t = *out_;
    t.type = type;
    t.begin = begin;
    t.end = end;
    pos_ = end;
    line_has_token_ = true;
    return t;
}

// Stops in front of the line break, so that next() still sees it and decides whether it makes a
// Newline. The comment's text has to be valid UTF-8 as well.
void Lexer::skip_comment() {
    std::string_view t = src_.text();
    while (pos_ < t.size() && t[pos_] != '\n' && t[pos_] != '\r') {
        if (static_cast<unsigned char>(t[pos_]) < 0x80) {
            ++pos_;
            continue;
        }
        char32_t cp;
        std::size_t len = utf8_sequence(t, pos_, cp);
        if (len == 0) src_.fail(pos_, "invalid UTF-8");
        pos_ += len;
    }
}

void Lexer::invalid_character(std::size_t pos) {
    char32_t cp;
    if (utf8_sequence(src_.text(), pos, cp) == 0) src_.fail(pos, "invalid UTF-8");
    // The fixed text takes 20 characters, the code point at most 8 hex digits and the terminator
    // one, 29 in all.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "invalid character U+%04X", static_cast<unsigned>(cp));
    src_.fail(pos, buffer);
}

Token& Lexer::next_token() {
    std::string_view t = src_.text();
    for (;;) {
        pos_ = skip_blanks(t, pos_);
        if (pos_ >= t.size()) {
            Token& end = *out_;
            end = Token{};
            end.type = TokenType::End;
            end.begin = end.end = pos_;
            return end;
        }
        const std::size_t begin = pos_;
        const char c = t[pos_];
        switch (c) {
        case '#':
            skip_comment();
            continue;
        case '\\':
            if (src_.at(pos_ + 1) == '\n') {
                pos_ += 2;
            } else if (src_.at(pos_ + 1) == '\r') {
                pos_ += src_.at(pos_ + 2) == '\n' ? 3 : 2;
            } else {
                src_.fail(pos_, "unexpected character after line continuation character");
            }
            continue;
        case '\n':
        case '\r':
            pos_ += (c == '\r' && src_.at(pos_ + 1) == '\n') ? 2 : 1;
            if (depth_ > 0 || !line_has_token_) continue;
            {
                Token& nl = *out_;
                nl = Token{};
                nl.type = TokenType::Newline;
                nl.begin = begin;
                nl.end = pos_;
                line_has_token_ = false;
                return nl;
            }
        case '(': case '[': case '{':
            ++depth_;
            return make(TokenType::Open, begin, begin + 1);
        case ')': case ']': case '}':
            if (depth_ > 0) --depth_;
            return make(TokenType::Close, begin, begin + 1);
        case ',': return make(TokenType::Comma, begin, begin + 1);
        case ':': return make(TokenType::Colon, begin, begin + 1);
        case '+': return make(TokenType::Plus, begin, begin + 1);
        case '-': return make(TokenType::Minus, begin, begin + 1);
        case '\'':
        case '"':
            return string_token(begin, begin, false, false);
        default:
            break;
        }
        if (is_decimal_digit(c) || (c == '.' && is_decimal_digit(src_.at(pos_ + 1)))) {
            number_token(begin);
            return *out_;
        }
        if (is_name_start(c) || (objects_ && static_cast<unsigned char>(c) >= 0x80)) return name_token(begin);
        if (objects_) {
            if (c == '.' && src_.at(pos_ + 1) == '.' && src_.at(pos_ + 2) == '.')
                return make(TokenType::Ellipsis, begin, begin + 3);
            if (c == '=' && src_.at(pos_ + 1) != '=') return make(TokenType::Equals, begin, begin + 1);
            if (c == '<' && is_name_start(src_.at(pos_ + 1))) return angle_token(begin);
        }
        if (is_operator_char(c)) {
            std::size_t end = begin;
            while (is_operator_char(src_.at(end))) ++end;
            return make(TokenType::Operator, begin, end);
        }
        invalid_character(begin);
    }
}

void Lexer::number_token(std::size_t begin) {
    PlainNumber plain;
    std::size_t end = is_decimal_digit(src_.text()[begin]) ? scan_plain_number(src_.text(), begin, plain) : 0;
    const bool read_plain = end != 0;
    if (end == 0) end = scan_number(src_, begin, plain.form);
    Token& tok = make(TokenType::Number, begin, end);
    tok.number_form = plain.form;
    tok.number_plain = read_plain;
    tok.number_exact = plain.exact;
    tok.number_bits = plain.bits;
}

// The length of the name character at pos, 0 for none. Objects' names may
// hold any non-ASCII character: they come from pickles, not from Python
// source, and are only shown.
std::size_t Lexer::name_char_length(std::size_t pos) const {
    auto c = static_cast<unsigned char>(src_.at(pos));
    if (c < 0x80) return is_name_char(static_cast<char>(c)) ? 1 : 0;
    // Ending the name here lets name_token report the character as invalid.
    if (!objects_) return 0;
    char32_t cp;
    std::size_t len = utf8_sequence(src_.text(), pos, cp);
    if (len == 0) src_.fail(pos, "invalid UTF-8");
    return len;
}

Token& Lexer::name_token(std::size_t begin) {
    std::string_view t = src_.text();
    std::size_t end = begin;
    while (std::size_t len = name_char_length(end)) end += len;
    char q = src_.at(end);
    if (q == '\'' || q == '"') {
        unsigned prefix = string_prefix(t.substr(begin, end - begin));
        if (prefix & kFormat) src_.fail(begin, "f-strings are not allowed");
        if (!(prefix & kInvalid)) return string_token(begin, end, prefix & kBytes, prefix & kRaw);
    }
    if (objects_) {
        // A dotted name: each part after a dot is a name again.
        while (src_.at(end) == '.' && name_char_length(end + 1) && !is_decimal_digit(src_.at(end + 1))) {
            ++end;
            while (std::size_t len = name_char_length(end)) end += len;
        }
        if (src_.at(end) == '|') {
            const std::size_t union_end = flag_union_end(t, begin, end);
            if (union_end != end) return make(TokenType::Shown, begin, union_end);
        }
    } else if (static_cast<unsigned char>(src_.at(end)) >= 0x80) {
        invalid_character(end);
    }
    return make(TokenType::Name, begin, end);
}

// An angle form as reprs write one: `<class 'int'>`, `<Recursion on list>`,
// `<function <lambda> at 0x...>`. It ends at the '>' that closes its first
// '<', outside quotes, on the same line.
Token& Lexer::angle_token(std::size_t begin) {
    std::string_view t = src_.text();
    std::size_t p = begin;
    int depth = 0;
    char quote = 0;
    while (p < t.size() && t[p] != '\n' && t[p] != '\r') {
        const char c = t[p];
        if (static_cast<unsigned char>(c) >= 0x80) {
            char32_t cp;
            std::size_t len = utf8_sequence(t, p, cp);
            if (len == 0) src_.fail(p, "invalid UTF-8");
            p += len;
            continue;
        }
        ++p;
        if (quote) {
            if (c == '\\' && p < t.size() && static_cast<unsigned char>(t[p]) < 0x80 && t[p] != '\n' && t[p] != '\r')
                ++p;
            else if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '<') {
            ++depth;
        } else if (c == '>' && --depth == 0) {
            return make(TokenType::Angle, begin, p);
        }
    }
    src_.fail(begin, "unterminated '<' form");
}

// The byte values of the escapes \\, \', \", \a, \b, \f, \n, \r, \t and \v by
// the letter after the backslash; -1 for every other letter.
constexpr std::array<short, 256> kSimpleEscapes = [] {
    std::array<short, 256> e{};
    e.fill(-1);
    e['\\'] = '\\';
    e['\''] = '\'';
    e['"'] = '"';
    e['a'] = '\a';
    e['b'] = '\b';
    e['f'] = '\f';
    e['n'] = '\n';
    e['r'] = '\r';
    e['t'] = '\t';
    e['v'] = '\v';
    return e;
}();

constexpr std::array<unsigned char, 256> kHexDigits = [] {
    std::array<unsigned char, 256> h{};
    h.fill(16);
    for (int c = 0; c < 10; ++c) h['0' + c] = static_cast<unsigned char>(c);
    for (int c = 0; c < 6; ++c) h['a' + c] = h['A' + c] = static_cast<unsigned char>(10 + c);
    return h;
}();

// A one-quote byte string's body from p scanned and decoded in one pass
// into the buffer decoded() does not show, as long as it holds nothing but ASCII other than line
// breaks, \xhh and the one-letter escapes: a binary byte string's repr,
// an escape every byte or two, would otherwise be read twice. Returns the
// offset of the closing quote, or npos at anything else, which the general
// scan and decoding then read from the start with their own checks and
// failures.
std::size_t Lexer::decode_bytes_body(std::size_t p, char q, bool& escaped) {
    std::string_view t = src_.text();
    Buffer& out = buffers_[1 - last_];
    if (out.capacity < 256) {
        out.data = std::make_unique_for_overwrite<char[]>(256);
        out.capacity = 256;
    }
    char* o = out.data.get();
    char* o_end = o + out.capacity;
    escaped = false;
    for (;;) {
        if (o_end - o < 16) {
            const auto used = static_cast<std::size_t>(o - out.data.get());
            auto bigger = std::make_unique_for_overwrite<char[]>(out.capacity * 2);
            std::memcpy(bigger.get(), out.data.get(), used);
            out.data = std::move(bigger);
            out.capacity *= 2;
            o = out.data.get() + used;
            o_end = out.data.get() + out.capacity;
        }
        std::size_t run = 0;
#if defined(__SSE2__)
        if (p + 16 <= t.size()) {
            const unsigned hits = plain_string_stops(t.data() + p, q);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + p)));
            if (!hits) {
                p += 16;
                o += 16;
                continue;
            }
            run = static_cast<unsigned>(__builtin_ctz(hits));
        }
#endif
        if (run == 0) {
            while (p + run < t.size() && run < 16) {
                const char c = t[p + run];
                if (c == q || c == '\\' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x80) break;
                o[run] = c;
                ++run;
            }
        }
        p += run;
        o += run;
        if (p >= t.size()) return std::string::npos;
        const char c = t[p];
        if (c == q) {
            out.size = static_cast<std::size_t>(o - out.data.get());
            last_ = 1 - last_;
            return p;
        }
        if (c != '\\' || p + 1 >= t.size()) {
            if (run) continue;  // a plain run of 16 ended: look again
            return std::string::npos;
        }
        const auto e = static_cast<unsigned char>(t[p + 1]);
        if (e == 'x') {
            if (p + 3 >= t.size()) return std::string::npos;
            const unsigned hi = kHexDigits[static_cast<unsigned char>(t[p + 2])];
            const unsigned lo = kHexDigits[static_cast<unsigned char>(t[p + 3])];
            if ((hi | lo) >= 16) return std::string::npos;
            *o++ = static_cast<char>(hi * 16 + lo);
            p += 4;
        } else {
            const short byte = kSimpleEscapes[e];
            if (byte < 0) return std::string::npos;
            *o++ = static_cast<char>(byte);
            p += 2;
        }
        escaped = true;
    }
}

Token& Lexer::string_token(std::size_t begin, std::size_t quote, bool bytes, bool raw) {
    std::string_view t = src_.text();
    const char q = t[quote];
    bool triple = src_.at(quote + 1) == q && src_.at(quote + 2) == q;
    std::size_t body_begin = quote + (triple ? 3 : 1);
    if (bytes && !raw && !triple) {
        bool escaped;
        const std::size_t close = decode_bytes_body(body_begin, q, escaped);
        if (close != std::string::npos) {
            Token& tok = make(TokenType::String, begin, close + 1);
            tok.body = StringBody{body_begin, close, true, false};
            tok.plain = !escaped;
            tok.decoded = escaped;
            return tok;
        }
    }
    std::size_t p = body_begin;
    bool plain = true;
    for (;;) {
        p = skip_plain_string_bytes(t, p, q);
        if (p >= t.size())
            src_.fail(begin, triple ? "unterminated triple-quoted string literal" : "unterminated string literal");
        auto c = static_cast<unsigned char>(t[p]);
        if (c == static_cast<unsigned char>(q)) {
            if (!triple) break;
            if (src_.at(p + 1) == q && src_.at(p + 2) == q) break;
            ++p;
        } else if (c == '\\') {
            plain = plain && raw;
            ++p;
            // The escaped character never ends the literal; a line break
            // after the backslash continues it even in a one-quote literal.
            if (p < t.size() && static_cast<unsigned char>(t[p]) < 0x80) {
                if (t[p] == '\r') plain = false;
                p += (t[p] == '\r' && src_.at(p + 1) == '\n') ? 2 : 1;
            }
        } else if (c == '\n' || c == '\r') {
            if (!triple) src_.fail(begin, "unterminated string literal");
            if (c == '\r') plain = false;
            ++p;
        } else if (c < 0x80) {
            ++p;
        } else {
            if (bytes) src_.fail(p, "bytes can only contain ASCII literal characters");
            char32_t cp;
            std::size_t len = utf8_sequence(t, p, cp);
            if (len == 0) src_.fail(p, "invalid UTF-8");
            p += len;
        }
    }
    std::size_t end = p + (triple ? 3 : 1);
    Token& tok = make(TokenType::String, begin, end);
    tok.body = StringBody{body_begin, p, bytes, raw};
    tok.plain = plain;
    tok.decoded = false;
    return tok;
}

}  // namespace lumeridge::core::literal
