#pragma once
// Compiled regular expressions as pickle writes them: re._compile(pattern,
// flags), flags as the compiled pattern holds them. Rebuilt with the flags
// re.compile would give it: the pattern's leading inline flags ((?i)...)
// added, re.UNICODE added to a str pattern that is not re.ASCII, and the
// combinations re refuses refused. An Object of ObjectForm::Pattern whose
// args are (pattern, flags), shown as its repr (render/pattern_repr.h).
// The pattern itself is not compiled, so a pattern re would refuse for its
// syntax is still shown.

#include <cstddef>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

// re's flag bits.
namespace re_flag {
inline constexpr long kTemplate = 1, kIgnoreCase = 2, kLocale = 4, kMultiline = 8, kDotAll = 16, kUnicode = 32,
                      kVerbose = 64, kDebug = 128, kAscii = 256;
}

// The code points of the pattern's repr that the pattern's own repr shows:
// re cuts it there, closing quote or not.
inline constexpr std::size_t kPatternReprChars = 200;

// re._compile(args). Throws Error for what re refuses or isn't rebuilt.
Value* build_pattern(Value& function, const std::vector<Value*>& args, Arena& arena);

}  // namespace lumeridge::core::pickle_names
