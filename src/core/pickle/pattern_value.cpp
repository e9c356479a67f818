/*
 * Rebuilds a pickled compiled regular expression as a pattern and its final flags, without
 * compiling anything. The pickled flags are joined with those of the inline groups that open the
 * pattern, then checked and completed by the rules for str or bytes patterns. The checks must
 * follow the joining, since an inline flag can cause a conflict too.
 */
#include "core/pickle/pattern_value.h"

#include <string>
#include <string_view>

#include "core/error.h"

namespace lumeridge::core::pickle_names {

namespace {

using namespace re_flag;

// Zero means no flag letter, which the caller uses to find where a group's letters end.
long inline_flag(char c) {
    switch (c) {
    case 'a': return kAscii;
    case 'i': return kIgnoreCase;
    case 'L': return kLocale;
    case 'm': return kMultiline;
    case 's': return kDotAll;
    case 'u': return kUnicode;
    case 'x': return kVerbose;
    default: return 0;
    }
}

// The flags of the groups such as (?im) that open the pattern: re takes
// global flags only there, and adds them to the pattern's flags.
long leading_flags(std::string_view pattern) {
    long flags = 0;
    std::size_t at = 0;
    // For '(?im)(?s)x' the groups add 2 | 8 and then 16, giving 26, and 'x' ends the loop. at
    // never passes the pattern's size, so substr() cannot throw.
    while (pattern.substr(at, 2) == "(?") {
        std::size_t k = at + 2;
        long group = 0;
        while (k < pattern.size() && inline_flag(pattern[k])) group |= inline_flag(pattern[k++]);
        // Groups such as (?:...) or (?i:...) stop the scan, and letters read from an unfinished
        // group are not added.
        if (k == at + 2 || k >= pattern.size() || pattern[k] != ')') break;
        flags |= group;
        at = k + 1;
    }
    return flags;
}

[[noreturn]] void refused(const std::string& why) { throw Error("re._compile: " + why); }

}  // namespace

Value* build_pattern(Value& function, const std::vector<Value*>& args, Arena& arena) {
    // big is tested before i, so a number held as a big integer is refused without its i being
    // read.
    if (args.size() != 2 || (args[0]->kind != Kind::Str && args[0]->kind != Kind::Bytes) ||
        !(args[1]->kind == Kind::Int && !args[1]->big && args[1]->i >= 0 && args[1]->i <= 0xFFFFFFFF))
        refused("arguments of this form are not rebuilt");
    const bool text = args[0]->kind == Kind::Str;
    long flags = static_cast<long>(args[1]->i) | leading_flags(args[0]->str());
    if (text) {
        if (flags & kLocale) refused("cannot use LOCALE flag with a str pattern");
        // UNICODE is implied for str: '(?i)a' with flags 0 ends as 2 | 32 = 34.
        if (!(flags & kAscii))
            flags |= kUnicode;
        else if (flags & kUnicode)
            refused("ASCII and UNICODE flags are incompatible");
    } else {
        if (flags & kUnicode) refused("cannot use UNICODE flag with a bytes pattern");
        if ((flags & kLocale) && (flags & kAscii)) refused("ASCII and LOCALE flags are incompatible");
    }
    Value* o = arena.object(&function, ObjectForm::Pattern);
    // The flags need a new integer, as they may differ from the pickled ones; the pattern value
    // itself is reused.
    o->obj->args = arena.tuple({args[0], arena.integer(std::int64_t{flags})});
    return o;
}

}  // namespace lumeridge::core::pickle_names
