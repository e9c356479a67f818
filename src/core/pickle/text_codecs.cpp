/*
 * Checks, decodes and converts text held as raw bytes: UTF-8, Latin-1 and two backslash-escape
 * notations. The functions share no state and can be called in any order; each walks its input
 * once and builds a new string or a yes/no answer. Malformed escapes, and characters Latin-1 can't
 * hold, throw Error without a position, while bad UTF-8 only makes the check return false. The
 * encoding-name tests all compare one normalized spelling, so case and separators are handled in
 * one place.
 */
#include "core/pickle/text_codecs.h"

#include <cstring>

#include "core/error.h"

namespace lumeridge::core::pickle_text {

namespace {

// The top bit of each of eight bytes. A word that ANDs to zero with it is all ASCII, whatever the
// machine's byte order.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Returns -1 for a non-digit. Callers use the same -1 for reading past the end, so one test covers
// both.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Python codec names compare lower-cased with '-' and ' ' taken as '_'.
std::string normalize_encoding(std::string_view name) {
    // Separators are replaced, not removed: "ISO-8859-1" becomes "iso_8859_1", which is why the
    // name lists below hold spellings with and without the underscore.
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '-' || c == ' ') c = '_';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out.push_back(c);
    }
    return out;
}

}  // namespace

bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* end = p + s.size();
    while (p < end) {
        // Most text is ASCII: skip it a word at a time.
        while (end - p >= 8) {
            std::uint64_t w;
            // memcpy because p may sit at any alignment.
            std::memcpy(&w, p, 8);
            if (w & kHighBits) break;
            p += 8;
        }
        if (p >= end) break;
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        std::uint32_t cp;
        // The lead byte gives the number of continuation bytes and the top bits of the code point.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;  // a continuation byte, an overlong lead (C0, C1) or F5..FF
        }
        // The bytes left include the lead, so extra + 1 are needed: a lead E2 with only two bytes
        // left fails here, before p[2] is read.
        if (end - p <= extra) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = p[k];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms and values past Unicode's end: E0 80 80 gives 0, below 0x800, and
        // F4 90 80 80 gives 0x110000. Surrogates such as ED A0 80 (0xD800) pass.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        p += extra + 1;
    }
    return true;
}

std::string decode_raw_unicode_escape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        auto c = static_cast<unsigned char>(raw[i++]);
        if (c != '\\' || i >= raw.size() || (raw[i] != 'u' && raw[i] != 'U')) {
            append_utf8(out, c);
            if (c == '\\' && i < raw.size()) append_utf8(out, static_cast<unsigned char>(raw[i++]));
            continue;
        }
        int digits = raw[i] == 'u' ? 4 : 8;
        ++i;
        std::uint32_t cp = 0;
        for (int k = 0; k < digits; ++k, ++i) {
            int d = i < raw.size() ? hex_digit(raw[i]) : -1;
            if (d < 0) throw Error(digits == 4 ? "truncated \\uXXXX escape" : "truncated \\UXXXXXXXX escape");
            // Eight hex digits fill the 32 bits exactly, so no digit is shifted out before the
            // range check.
            cp = (cp << 4) | static_cast<std::uint32_t>(d);
        }
        if (cp > 0x10FFFF) throw Error("\\U escape out of range");
        append_utf8(out, cp);
    }
    return out;
}

// The result is bytes, not UTF-8: \xe9 yields the single byte E9.
std::string decode_string_escapes(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    std::size_t i = 0;
    while (i < body.size()) {
        char c = body[i++];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i >= body.size()) throw Error("trailing \\ in string");
        char e = body[i++];
        switch (e) {
        // A backslash before a newline is a line continuation; both vanish.
        case '\n': break;
        case '\\': out.push_back('\\'); break;
        case '\'': out.push_back('\''); break;
        case '"': out.push_back('"'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 'v': out.push_back('\v'); break;
        case 'a': out.push_back('\a'); break;
        case 'x': {
            int hi = i < body.size() ? hex_digit(body[i]) : -1;
            int lo = i + 1 < body.size() ? hex_digit(body[i + 1]) : -1;
            if (hi < 0 || lo < 0) throw Error("invalid \\x escape in string");
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int v = e - '0';
                // Up to three octal digits in all: \101 gives 65, and \777 gives 511, cut to 255
                // by the mask.
                for (int k = 0; k < 2 && i < body.size() && body[i] >= '0' && body[i] <= '7'; ++k)
                    v = v * 8 + (body[i++] - '0');
                out.push_back(static_cast<char>(v & 0xFF));
            } else {
                // Python keeps an unknown escape as written.
                out.push_back('\\');
                out.push_back(e);
            }
        }
    }
    return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    // The cast matters where char is signed: E9 would otherwise widen to a huge code point.
    for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string utf8_to_latin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            // Leads C2 and C3 cover exactly U+0080 to U+00FF: C3 A9 gives 0xC0 | 0x29 = 0xE9. The
            // second byte is masked, not checked, so the input must already be valid UTF-8.
            out.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
            i += 2;
        } else {
            throw Error("text holds a character that Latin-1 can't encode");
        }
    }
    return out;
}

bool is_latin1_name(std::string_view encoding) {
    std::string n = normalize_encoding(encoding);
    return n == "latin1" || n == "latin_1" || n == "iso8859_1" || n == "iso_8859_1" || n == "l1" ||
           n == "8859" || n == "cp819" || n == "latin";
}

bool is_utf8_name(std::string_view encoding) {
    std::string n = normalize_encoding(encoding);
    return n == "utf8" || n == "utf_8" || n == "u8" || n == "utf";
}

bool is_ascii_name(std::string_view encoding) {
    std::string n = normalize_encoding(encoding);
    return n == "ascii" || n == "us_ascii" || n == "646";
}

// max_chars counts input bytes; an escaped byte takes four characters of output. Backslash is
// escaped too, so a \x in the result always stands for an escaped byte.
std::string printable(std::string_view raw, std::size_t max_chars) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (char ch : raw.substr(0, max_chars)) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    if (raw.size() > max_chars) out += "...";
    return out;
}

}  // namespace lumeridge::core::pickle_text
