/*
 * Cuts Python source into tokens that follow each other without gaps, marking errors as tokens of
 * their own and going on. next() picks the path: the rest of an open string, a string whose prefix
 * was just given out, or lex_code(), which goes by the class of the first byte. Context passes
 * between calls in state_ (line start, bracket depth, last word, pending prefix) and, inside a
 * string, in str_ and in_string_. start_string() finds a string's end before any of it is
 * returned, and lex_string_part() then hands it out piece by piece.
 */
#include "core/lexer/python_lexer.h"

#include <array>
#include <charconv>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/lexer/python_words.h"

namespace lumeridge::core {
namespace {

// One class per byte value, so that the first byte alone chooses the way a token is read. High is
// any byte of a non-ASCII character, which needs decoding first; Other is what starts no token,
// such as $ or ?.
enum CharClass : unsigned char { Other, Blank, Word, Digit, Quote, Hash, Op, Backslash, High, Dot };

constexpr std::array<unsigned char, 256> char_classes = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = c >= 0x80 ? High : Other;
    for (char c : std::string_view(" \t\f\r\n")) t[static_cast<unsigned char>(c)] = Blank;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = Word;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = Word;
    t['_'] = Word;
    for (int c = '0'; c <= '9'; ++c) t[c] = Digit;
    t['\''] = Quote;
    t['"'] = Quote;
    t['#'] = Hash;
    for (char c : std::string_view("+-*/%&|^~<>=@!()[]{},:;")) t[static_cast<unsigned char>(c)] = Op;
    t['\\'] = Backslash;
    t['.'] = Dot;
    return t;
}();

bool is_word_byte(unsigned char c) { return char_classes[c] == Word || char_classes[c] == Digit; }
bool is_dec(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex(unsigned char c) { return is_dec(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
bool is_oct(unsigned char c) { return c >= '0' && c <= '7'; }
bool is_bin(unsigned char c) { return c == '0' || c == '1'; }

// Runs of blanks, digits, word bytes and string bodies are scanned 16 bytes
// at a time: their lengths vary from token to token, and a byte loop's exit
// is then a mispredicted branch per token.
#if defined(__SSE2__)
inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline unsigned mask_of(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
// Bytes in [lo, hi] (both below 0x80).
inline __m128i in_range(__m128i v, char lo, char hi) {
    // An unsigned compare through the signed one: the range moved to start at -128.
    const __m128i flipped = _mm_xor_si128(_mm_sub_epi8(v, _mm_set1_epi8(lo)), _mm_set1_epi8(static_cast<char>(0x80)));
    // For the range 0 to 9 the bound is -118: the digit 5 becomes -123 and passes, a colon becomes
    // -118 and fails, and a slash wraps round to 127 and fails.
    return _mm_cmplt_epi8(flipped, _mm_set1_epi8(static_cast<char>(-128 + (hi - lo) + 1)));
}
// Must accept the same five bytes as the Blank class, because skip_blanks() finishes the last
// bytes of a text with the table.
inline unsigned blank_mask(__m128i v) {
    const __m128i nl = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
    const __m128i sp = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    const __m128i tab = _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'));
    const __m128i ff = _mm_cmpeq_epi8(v, _mm_set1_epi8('\f'));
    const __m128i cr = _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'));
    return mask_of(_mm_or_si128(_mm_or_si128(_mm_or_si128(nl, sp), _mm_or_si128(tab, ff)), cr));
}
inline unsigned word_mask(__m128i v) {
    // The bit that folds upper case onto lower moves @ and [ to places just outside a-z, so no
    // punctuation slips in.
    const __m128i lower = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i digit = in_range(v, '0', '9');
    const __m128i under = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
    return mask_of(_mm_or_si128(_mm_or_si128(lower, digit), under));
}
#endif

// The end of the run of blanks at `p`; `newline` is set when it holds a line
// feed.
std::size_t skip_blanks(std::string_view text, std::size_t p, bool& newline) {
    const char* d = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    while (p + 16 <= n) {
        const __m128i v = load16(d + p);
        const unsigned blanks = blank_mask(v);
        const unsigned run = ~blanks & 0xFFFFu;
        const unsigned length = run == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(run));
        const unsigned feeds = mask_of(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        // Only line feeds inside the run count: for two spaces, an x and a line feed, length is 2,
        // the mask is 0b11 and the feed at bit 3 is left out.
        newline |= (feeds & ((1u << length) - 1)) != 0;
        p += length;
        if (length < 16) return p;
    }
#endif
    while (p < n && char_classes[static_cast<unsigned char>(d[p])] == Blank) {
        newline |= d[p] == '\n';
        ++p;
    }
    return p;
}

// The end of the run of ASCII letters, digits and underscores at `p`.
std::size_t skip_word_bytes(std::string_view text, std::size_t p) {
    const char* d = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    while (p + 16 <= n) {
        const unsigned run = ~word_mask(load16(d + p)) & 0xFFFFu;
        if (run != 0) return p + static_cast<unsigned>(__builtin_ctz(run));
        p += 16;
    }
#endif
    while (p < n && is_word_byte(static_cast<unsigned char>(d[p]))) ++p;
    return p;
}

// The end of the run of decimal digits at `p`.
std::size_t skip_decimal_digits(std::string_view text, std::size_t p) {
    const char* d = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    while (p + 16 <= n) {
        const unsigned run = ~mask_of(in_range(load16(d + p), '0', '9')) & 0xFFFFu;
        if (run != 0) return p + static_cast<unsigned>(__builtin_ctz(run));
        p += 16;
    }
#endif
    while (p < n && is_dec(static_cast<unsigned char>(d[p]))) ++p;
    return p;
}

// The first position from `p` holding `quote`, a backslash or a line feed,
// or the text's size.
std::size_t find_string_stop(std::string_view text, std::size_t p, char quote) {
    const char* d = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i q = _mm_set1_epi8(quote);
    const __m128i bs = _mm_set1_epi8('\\');
    const __m128i nl = _mm_set1_epi8('\n');
    while (p + 16 <= n) {
        const __m128i v = load16(d + p);
        const unsigned hits =
            mask_of(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_cmpeq_epi8(v, bs)), _mm_cmpeq_epi8(v, nl)));
        if (hits != 0) return p + static_cast<unsigned>(__builtin_ctz(hits));
        p += 16;
    }
#endif
    while (p < n && d[p] != quote && d[p] != '\\' && d[p] != '\n') ++p;
    return p;
}

// String prefix letters as flags; 0 when `word` is no valid prefix.
enum PrefixFlag : unsigned { PrefixRaw = 1, PrefixBytes = 2, PrefixFormat = 4, PrefixUnicode = 8, PrefixSeen = 16 };

// Each letter may appear once, in either case: Rb gives raw and bytes, bb fails as a repeat, and
// bf fails for want of an r.
unsigned prefix_flags(std::string_view word) {
    if (word.empty() || word.size() > 2) return 0;
    unsigned flags = 0;
    for (char c : word) {
        unsigned f = 0;
        switch (c | 0x20) {
            case 'r': f = PrefixRaw; break;
            case 'b': f = PrefixBytes; break;
            case 'f': f = PrefixFormat; break;
            case 'u': f = PrefixUnicode; break;
            default: return 0;
        }
        if (flags & f) return 0;
        flags |= f;
    }
    if (word.size() == 2 && !(flags & PrefixRaw)) return 0;  // only rb, br, rf, fr pair up
    if ((flags & PrefixUnicode) && word.size() == 2) return 0;
    return flags | PrefixSeen;
}

// The code point at `pos`, with its length; a negative code point for an
// invalid sequence, whose length then covers its maximal invalid part.
struct Decoded {
    UChar32 cp;
    std::size_t length;
};

Decoded decode_at(std::string_view text, std::size_t pos) {
    auto i = static_cast<int32_t>(0);
    auto avail = text.size() - pos;
    auto limit = static_cast<int32_t>(avail < 4 ? avail : 4);
    UChar32 cp;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data() + pos);
    U8_NEXT(s, i, limit, cp);
    return {cp, static_cast<std::size_t>(i)};
}

}  // namespace

// Returns false only at the end of the text. The order of the tests matters: inside a string pos_
// points at content that lex_code() would take for code, and after a prefix it points at the quote
// that the prefix applies to. open_at_end_ is cleared first, so it speaks for the latest token
// alone.
[[gnu::flatten]] bool PythonLexer::next(Token& token) {
    if (pos_ >= text_.size()) return false;
    open_at_end_ = false;
    Token t;
    if (in_string_)
        t = lex_string_part();
    else if (state_.pending_prefix != 0)
        t = start_string(pos_, state_.pending_prefix);
    else
        t = lex_code();
    // Field by field: the token was just stored that way, and reading it
    // back wider than it was stored stalls the processor.
    token.offset = t.offset;
    token.length = t.length;
    token.type = t.type;
    pos_ = t.offset + t.length;
    return true;
}

// Blanks, comments and line continuations leave state_.after alone, so a function's name is still
// recognised when they stand between def and it.
Token PythonLexer::lex_code() {
    const std::size_t start = pos_;
    const unsigned char c = at(start);
    switch (char_classes[c]) {
        case Blank: {
            bool newline = false;
            const std::size_t p = skip_blanks(text_, start, newline);
            // A line break inside brackets does not start a new logical line, so a string there
            // cannot become a docstring, nor an @ a decorator.
            if (newline && state_.bracket_depth == 0) state_.line_start = true;
            return {start, p - start, TokenType::Whitespace};
        }
        case Word:
            return lex_word(start);
        case Digit:
            return lex_number(start);
        case Dot:
            if (is_dec(at(start + 1))) return lex_number(start);
            state_.line_start = false;
            if (at(start + 1) == '.' && at(start + 2) == '.') {
                state_.after = After::Other;
                return {start, 3, TokenType::KeywordConstant};
            }
            state_.after = After::Dot;
            return {start, 1, TokenType::Operator};
        case Quote:
            return start_string(start, 0);
        case Hash: {
            std::size_t p = start;
            while (p < text_.size() && text_[p] != '\n' && text_[p] != '\r') ++p;
            // The line break stays out of the comment, so the next call sees it as a blank and can
            // set line_start.
            return {start, p - start, TokenType::CommentSingle};
        }
        case Op:
            return lex_operator(start);
        case Backslash:
            if (at(start + 1) == '\n') return {start, 2, TokenType::Text};
            if (at(start + 1) == '\r' && at(start + 2) == '\n') return {start, 3, TokenType::Text};
            return lex_error_run(start);
        case High: {
            auto d = decode_at(text_, start);
            if (d.cp >= 0 && u_hasBinaryProperty(d.cp, UCHAR_XID_START)) return lex_word(start);
            return lex_error_run(start);
        }
        default:
            return lex_error_run(start);
    }
}

// Takes the ASCII run in bulk, then goes on character by character: in naïve the bulk scan stops
// after na, the ï is decoded as two bytes, and the last two letters pass as word bytes.
Token PythonLexer::lex_word(std::size_t start) {
    std::size_t p = skip_word_bytes(text_, start);
    bool ascii = true;
    while (p < text_.size()) {
        const unsigned char c = at(p);
        if (is_word_byte(c)) {
            ++p;
        } else if (c >= 0x80) {
            auto d = decode_at(text_, p);
            const auto property = p == start ? UCHAR_XID_START : UCHAR_XID_CONTINUE;
            if (d.cp < 0 || !u_hasBinaryProperty(d.cp, property)) break;
            ascii = false;
            p += d.length;
        } else {
            break;
        }
    }
    const std::string_view word = text_.substr(start, p - start);
    // A quote right after the word makes it a possible prefix. The affix goes out as its own
    // token, and its flags wait in pending_prefix for the next call. The line-start flag is saved
    // too, because an r before a docstring must not hide that the string opens the line.
    if (char_classes[at(p)] == Quote) {
        if (unsigned flags = prefix_flags(word)) {
            state_.pending_prefix = flags;
            state_.pending_at_line_start = state_.line_start;
            state_.line_start = false;
            return {start, p - start, TokenType::StringAffix};
        }
    }
    TokenType type = TokenType::Name;
    switch (state_.after) {
        case After::Dot: break;
        case After::Def: type = TokenType::NameFunction; break;
        case After::Class: type = TokenType::NameClass; break;
        case After::Other:
            if (ascii)
                if (auto known = classify_python_word(word)) type = *known;
            break;
    }
    state_.after = After::Other;
    if (type == TokenType::Keyword) {
        // Lasts until the next token that sets after, so in def f(x) the f is a NameFunction and
        // the x is not.
        if (word == "def") state_.after = After::Def;
        else if (word == "class") state_.after = After::Class;
    }
    state_.line_start = false;
    return {start, p - start, type};
}

// Reads the longest number it can, then refuses it if a letter, digit or non-ASCII character is
// glued to its end. The type starts as an integer and changes when a radix letter, a point, an
// exponent or a j turns up.
Token PythonLexer::lex_number(std::size_t start) {
    auto digit_part = [this](std::size_t p, bool (*is_digit)(unsigned char)) {
        // Returns p unchanged when there is no digit, which the callers use to notice an empty
        // part. An underscore counts only between two digits: 1_000 is read whole, while 1__0
        // stops after the 1.
        if (!is_digit(at(p))) return p;
        ++p;
        for (;;) {
            if (is_digit == is_dec) p = skip_decimal_digits(text_, p);
            if (is_digit(at(p))) ++p;
            else if (at(p) == '_' && is_digit(at(p + 1))) p += 2;
            else return p;
        }
    };
    state_.line_start = false;
    state_.after = After::Other;
    TokenType type = TokenType::NumberInteger;
    std::size_t p = start;
    const unsigned char radix = at(start + 1) | 0x20;
    if (at(start) == '0' && (radix == 'x' || radix == 'o' || radix == 'b')) {
        auto* is_digit = radix == 'x' ? is_hex : radix == 'o' ? is_oct : is_bin;
        type = radix == 'x' ? TokenType::NumberHex : radix == 'o' ? TokenType::NumberOct : TokenType::NumberBin;
        std::size_t q = start + 2;
        if (at(q) == '_' && is_digit(at(q + 1))) ++q;
        p = digit_part(q, is_digit);
        if (p == q) return lex_error_run(start);
    } else {
        const std::size_t int_end = digit_part(start, is_dec);
        p = int_end;
        // Also reached without an integer part: for .5 int_end equals start. For 1. the fraction
        // is empty and the number is still a float.
        if (at(p) == '.') {
            type = TokenType::NumberFloat;
            p = digit_part(p + 1, is_dec);
        }
        if ((at(p) | 0x20) == 'e') {
            std::size_t q = p + 1;
            if (at(q) == '+' || at(q) == '-') ++q;
            const std::size_t e = digit_part(q, is_dec);
            // Without digits the e is not taken: for 1e p stays on the e, and the test at the end
            // of the function makes an error of it.
            if (e > q) {
                p = e;
                type = TokenType::NumberFloat;
            }
        }
        if ((at(p) | 0x20) == 'j') {
            ++p;
            type = TokenType::NumberImaginary;
        }
        // 08 is an error, but 08.5 and 08j are not, because their type has already changed.
        if (type == TokenType::NumberInteger && at(start) == '0') {
            // Python 3 refuses decimal integers with leading zeros, 00 aside.
            for (std::size_t i = start; i < p; ++i)
                if (at(i) >= '1' && at(i) <= '9') return lex_error_run(start);
        }
    }
    if (is_word_byte(at(p)) || at(p) >= 0x80) return lex_error_run(start);
    return {start, p - start, type};
}

Token PythonLexer::lex_error_run(std::size_t start) {
    // Swallows a run of characters that start no valid token, together with
    // any letters and digits glued to it, so "0x" or "1abc" is one error.
    std::size_t p = start;
    while (p < text_.size()) {
        const unsigned char c = at(p);
        const auto cls = char_classes[c];
        if (is_word_byte(c) || cls == Other) {
            ++p;
        } else if (cls == Backslash) {
            // A backslash that may continue the line is left for lex_code(), unless the run itself
            // begins with it.
            if (p > start && (at(p + 1) == '\n' || at(p + 1) == '\r')) break;
            ++p;
        } else if (c == '!' && at(p + 1) != '=') {
            ++p;
        } else if (cls == High) {
            p += decode_at(text_, p).length;
        } else if (p == start) {
            ++p;  // never return an empty token
        } else {
            break;
        }
    }
    state_.line_start = false;
    state_.after = After::Other;
    return {start, p - start, TokenType::Error};
}

// Tries longer forms before shorter ones: doubled with =, doubled, ->, followed by =, then the
// single byte. That makes **= one token instead of ** and =.
Token PythonLexer::lex_operator(std::size_t start) {
    const unsigned char c = at(start);
    const bool at_line_start = state_.line_start;
    state_.line_start = false;
    state_.after = After::Other;
    switch (c) {
        case '(': case '[': case '{':
            ++state_.bracket_depth;
            return {start, 1, TokenType::Punctuation};
        case ')': case ']': case '}':
            // Stops at 0, so a stray closing bracket does not upset the count for the lines after
            // it.
            if (state_.bracket_depth > 0) --state_.bracket_depth;
            return {start, 1, TokenType::Punctuation};
        case ',': case ';':
            return {start, 1, TokenType::Punctuation};
        case ':':
            if (at(start + 1) == '=') return {start, 2, TokenType::Operator};
            return {start, 1, TokenType::Punctuation};
        default:
            break;
    }
    // Only an @ that opens a line, with a name right behind it, is a decorator; elsewhere it is an
    // operator. The dotted name belongs to the token but the arguments do not: @app.route(x) gives
    // the ten bytes @app.route.
    if (c == '@' && at_line_start && char_classes[at(start + 1)] == Word) {
        std::size_t p = start + 1;
        while (is_word_byte(at(p)) || (at(p) == '.' && char_classes[at(p + 1)] == Word)) ++p;
        return {start, p - start, TokenType::NameDecorator};
    }
    const unsigned char c1 = at(start + 1);
    switch (c) {
        case '*': case '/': case '<': case '>':
            if (c1 == c) return {start, at(start + 2) == '=' ? 3u : 2u, TokenType::Operator};
            break;
        case '-':
            if (c1 == '>') return {start, 2, TokenType::Operator};
            break;
        default:
            break;
    }
    switch (c) {
        case '<': case '>': case '=': case '!': case '+': case '-': case '*': case '/':
        case '%': case '&': case '|': case '^': case '@':
            if (c1 == '=') return {start, 2, TokenType::Operator};
            break;
        default:
            break;
    }
    if (c == '!') return lex_error_run(start);
    return {start, 1, TokenType::Operator};
}

// Finds the closing quote and records the string in str_, then lets lex_string_part() return its
// first piece. start must be the opening quote, and prefix is 0 or the flags that prefix_flags()
// gave.
Token PythonLexer::start_string(std::size_t start, unsigned prefix) {
    const bool at_line_start = prefix != 0 ? state_.pending_at_line_start : state_.line_start;
    state_.pending_prefix = 0;
    state_.line_start = false;
    state_.after = After::Other;

    const char quote = text_[start];
    const bool triple = at(start + 1) == quote && at(start + 2) == quote;
    const std::size_t quote_len = triple ? 3 : 1;
    const bool raw = (prefix & PrefixRaw) != 0;
    bool has_backslash = false;
    std::size_t end = 0;
    std::size_t p = start + quote_len;
    while (p < text_.size()) {
        if (!triple) p = find_string_stop(text_, p, quote);
        if (p >= text_.size()) break;
        const char c = text_[p];
        if (c == '\\') {
            has_backslash = true;
            // Raw strings skip the next character too: in r'\'' the quote after the backslash does
            // not close the string. A CRLF after the backslash is skipped as one line break, or
            // its line feed would end a one-line string.
            p += (at(p + 1) == '\r' && at(p + 2) == '\n') ? 3 : 2;
        } else if (c == quote) {
            if (!triple) {
                end = p + 1;
                break;
            }
            if (at(p + 1) == static_cast<unsigned char>(quote) && at(p + 2) == static_cast<unsigned char>(quote)) {
                end = p + 3;
                break;
            }
            ++p;
        } else if (c == '\n' && !triple) {
            break;
        } else {
            ++p;
        }
    }
    if (end == 0 || end > text_.size()) {
        // Unterminated: only the opening quote is wrong; the rest is lexed
        // as code, so one missing quote does not recolour the whole text.
        open_at_end_ = p >= text_.size();
        // in_string_ stays false, so next() goes on with lex_code() right after the quote.
        return {start, quote_len, TokenType::Error};
    }
    str_.end = end;
    str_.body_end = end - quote_len;
    str_.raw = raw;
    str_.bytes = (prefix & PrefixBytes) != 0;
    str_.format = (prefix & PrefixFormat) != 0;
    // With nothing to pick out, the string goes out as one token. Format strings never count as
    // plain, as their braces have to be looked for.
    str_.plain = !str_.format && (raw || !has_backslash);
    // A triple-quoted string is documentation only when it opens a logical line, so one after x =
    // gets the type of its quote.
    if (triple && at_line_start && state_.bracket_depth == 0) str_.type = TokenType::StringDoc;
    else str_.type = quote == '\'' ? TokenType::StringSingle : TokenType::StringDouble;
    in_string_ = true;
    pos_ = start;
    return lex_string_part();
}

// Returns the text up to the next escape or field, or that item itself if it stands at pos_. For
// 'a\nb' the pieces are 'a, then \n, then b', so the quotes go with the text beside them. An
// escape found after text is lexed again on the next call.
Token PythonLexer::lex_string_part() {
    const std::size_t start = pos_;
    if (!str_.plain) {
        for (std::size_t p = start; p < str_.body_end; ++p) {
            const char c = text_[p];
            if (c == '\\' && !str_.raw) {
                Token escape = lex_escape(p);
                if (escape.length == 0) continue;  // an unknown escape is kept as written
                if (p > start) return {start, p - start, str_.type};
                return escape;
            }
            if (str_.format && (c == '{' || c == '}')) {
                if (p > start) return {start, p - start, str_.type};
                return lex_replacement_field(p);
            }
        }
    }
    in_string_ = false;
    return {start, str_.end - start, str_.type};
}

// start is the backslash. A length of 0 tells the caller that this is no escape, and an Error
// token covers one that is recognised but malformed.
Token PythonLexer::lex_escape(std::size_t start) {
    const std::size_t limit = str_.body_end;
    // Gives 0 from body_end on, so an escape cannot run into the closing quote.
    auto avail = [&](std::size_t p) { return p < limit ? at(p) : 0; };
    const unsigned char c = avail(start + 1);
    auto fixed_hex = [&](std::size_t digits) -> Token {
        std::size_t p = start + 2;
        while (p < start + 2 + digits && is_hex(avail(p))) ++p;
        // \x4g is an error of three bytes, including the one digit that is there.
        if (p - start - 2 < digits) return {start, p - start, TokenType::Error};
        return {start, p - start, TokenType::StringEscape};
    };
    switch (c) {
        case '\n':
            return {start, 2, TokenType::StringEscape};
        case '\r':
            return {start, avail(start + 2) == '\n' ? 3u : 2u, TokenType::StringEscape};
        case '\\': case '\'': case '"': case 'a': case 'b': case 'f': case 'n': case 'r': case 't': case 'v':
            return {start, 2, TokenType::StringEscape};
        case 'x':
            return fixed_hex(2);
        case 'u':
            if (str_.bytes) break;
            return fixed_hex(4);
        case 'U': {
            if (str_.bytes) break;
            Token t = fixed_hex(8);
            if (t.type == TokenType::StringEscape) {
                std::uint32_t value = 0;
                std::from_chars(text_.data() + start + 2, text_.data() + start + 10, value, 16);
                if (value > 0x10FFFF) t.type = TokenType::Error;
            }
            return t;
        }
        case 'N': {
            if (str_.bytes) break;
            if (avail(start + 2) != '{') return {start, 2, TokenType::Error};
            std::size_t p = start + 3;
            while (p < limit && text_[p] != '}' && text_[p] != '\n' && p - start < 100) ++p;
            if (avail(p) != '}') return {start, 2, TokenType::Error};
            const std::string name(text_.substr(start + 3, p - start - 3));
            UErrorCode status = U_ZERO_ERROR;
            UChar32 cp = u_charFromName(U_UNICODE_CHAR_NAME, name.c_str(), &status);
            if (U_FAILURE(status) || cp < 0) {
                status = U_ZERO_ERROR;
                // Control characters have no Unicode name but do have aliases, such as LINE FEED,
                // so those are tried second.
                cp = u_charFromName(U_CHAR_NAME_ALIAS, name.c_str(), &status);
            }
            const bool ok = !name.empty() && U_SUCCESS(status) && cp >= 0;
            return {start, p + 1 - start, ok ? TokenType::StringEscape : TokenType::Error};
        }
        default:
            if (is_oct(c)) {
                // At most three octal digits are taken: \1234 is the escape \123 followed by the
                // text 4.
                std::size_t p = start + 1;
                while (p < start + 4 && is_oct(avail(p))) ++p;
                return {start, p - start, TokenType::StringEscape};
            }
            break;
    }
    return {start, 0, TokenType::String};
}

// Takes a field whole, from { to its match, without lexing the expression inside. start must be a
// brace. {x:{w}} is one token, as depth goes 1, 2, 1, 0.
Token PythonLexer::lex_replacement_field(std::size_t start) {
    const std::size_t limit = str_.body_end;
    const char c = text_[start];
    if (start + 1 < limit && text_[start + 1] == c) return {start, 2, TokenType::StringEscape};
    if (c == '}') return {start, 1, TokenType::Error};
    std::size_t depth = 0;
    for (std::size_t p = start; p < limit; ++p) {
        switch (text_[p]) {
            case '{': case '(': case '[':
                ++depth;
                break;
            case '}': case ')': case ']':
                // depth cannot wrap below 0: the first character is {, and the function returns as
                // soon as 0 is reached.
                if (--depth == 0) {
                    if (text_[p] == '}') return {start, p + 1 - start, TokenType::StringInterpol};
                    return {start, 1, TokenType::Error};
                }
                break;
            default:
                break;
        }
    }
    // There is no match before the string ends, so only the brace is marked and the text after it
    // is lexed on.
    return {start, 1, TokenType::Error};
}

// Lets a caller reuse one vector for many texts, since clear() keeps its capacity.
[[gnu::flatten]] void lex_python(std::string_view text, std::vector<Token>& out) {
    out.clear();
    PythonLexer lexer(text);
    Token token;
    while (lexer.next(token)) out.push_back(token);
}

std::vector<Token> lex_python(std::string_view text) {
    std::vector<Token> out;
    lex_python(text, out);
    return out;
}

}  // namespace lumeridge::core
