#pragma once
// The text encodings a pickle uses, decoded into the value model's UTF-8.
// Decoders throw Error with a text that says what was wrong (no offset: the
// reader adds where the opcode stands).

#include "core/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumeridge::core::pickle_text {

// UTF-8 as CPython's 'surrogatepass' accepts it: well-formed UTF-8 in which
// the code points U+D800..U+DFFF may also appear (as 3-byte sequences).
bool valid_utf8(std::string_view s);

// The UNICODE opcode's 'raw-unicode-escape': \uXXXX and \UXXXXXXXX escapes,
// every other byte a Latin-1 character.
std::string decode_raw_unicode_escape(std::string_view raw);

// The body of a STRING opcode's quoted repr, with Python's bytes escapes
// (\\, \', \n, \xhh, octal ...) undone.
std::string decode_string_escapes(std::string_view body);

// UTF-8 to Latin-1 bytes; throws for a code point above U+00FF. The
// second form writes into `out` (room for utf8.size() bytes) and returns
// the bytes written.
std::string utf8_to_latin1(std::string_view utf8);
std::size_t utf8_to_latin1(std::string_view utf8, char* out);

// Whether an encoding name means Latin-1 / UTF-8 / ASCII to Python's codecs.
bool is_latin1_name(std::string_view encoding);
bool is_utf8_name(std::string_view encoding);
bool is_ascii_name(std::string_view encoding);

// Bytes shown safely in a failure text: printable ASCII as is, others \xNN.
std::string printable(std::string_view raw, std::size_t max_chars = 60);

}  // namespace lumeridge::core::pickle_text
