/*
 * Renders the pattern as a str or bytes literal, cuts that text, then clears flag bits as it names
 * them so that the leftover can be written as a number.
 */
#include "core/render/pattern_repr.h"

#include <cstdio>

#include "core/pickle/pattern_value.h"
#include "core/render/scalar_repr.h"
#include "core/render/unicode.h"

namespace lumeridge::core::render {

namespace {

using namespace pickle_names::re_flag;

struct FlagName {
    const char* name;
    long value;
};

// In the order re's repr lists them.
constexpr FlagName kFlagNames[] = {
    {"re.TEMPLATE", kTemplate}, {"re.IGNORECASE", kIgnoreCase}, {"re.LOCALE", kLocale},
    {"re.MULTILINE", kMultiline}, {"re.DOTALL", kDotAll},      {"re.UNICODE", kUnicode},
    {"re.VERBOSE", kVerbose},   {"re.DEBUG", kDebug},          {"re.ASCII", kAscii},
};

// The first n code points of UTF-8 text.
std::string_view first_code_points(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    // Each step takes a lead byte and its continuation bytes, so the cut never splits a character;
    // shorter text comes back whole.
    for (std::size_t k = 0; k < n && at < text.size(); ++k) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

}  // namespace

// Needs args to hold the pattern, then the flags as an integer stored in i.
std::string pattern_repr(const Value& v) {
    const auto& args = v.obj->args->seq->items;
    const Value& pattern = *args[0];
    long flags = static_cast<long>(args[1]->i);
    std::string shown;
    if (pattern.kind == Kind::Str)
        append_str_repr(shown, pattern.str());
    else
        append_bytes_repr(shown, pattern.str());
    std::string out = "re.compile(";
    // The cut counts the opening quote and escapes too, so it may fall inside an escape.
    out += first_code_points(shown, pickle_names::kPatternReprChars);
    // Dropped only without re.LOCALE or re.ASCII: UNICODE|IGNORECASE shows just re.IGNORECASE.
    if (pattern.kind == Kind::Str && (flags & (kLocale | kUnicode | kAscii)) == kUnicode) flags &= ~kUnicode;
    if (flags) {
        out += ", ";
        bool first = true;
        for (const FlagName& f : kFlagNames) {
            if (!(flags & f.value)) continue;
            if (!first) out += '|';
            out += f.name;
            first = false;
            flags &= ~f.value;
        }
        if (flags) {
            char hex[24];
            std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(flags));
            // If no name was written, the hex directly follows the comma.
            if (!first) out += '|';
            out += hex;
        }
    }
    out += ')';
    return out;
}

}  // namespace lumeridge::core::render
