#pragma once
// Python's own text operations where the INI rules depend on them: what
// str.isspace() counts as white space, str.strip(), str.lower() and repr()
// of a str, on UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumeridge::core::py_text {

// Length in bytes of the white-space character at `pos`, or 0.
std::size_t space_at(std::string_view text, std::size_t pos);
std::string_view strip(std::string_view text);
std::string_view lstrip(std::string_view text);
std::string_view rstrip(std::string_view text);
// Leading white space, in code points.
std::size_t indent_width(std::string_view text);
std::string lower(std::string_view text);
std::string repr(std::string_view text);
// Nothing when `text` is valid UTF-8, else a message worded like Python's
// UnicodeDecodeError.
std::string utf8_error(std::string_view text);

}  // namespace lumeridge::core::py_text
