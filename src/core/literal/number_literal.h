#pragma once
// Number literals as Python's tokenizer reads them: integers in every base
// with single underscores between digits and no leading zeros in decimal,
// floats, and imaginary numbers.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/literal/source_text.h"
#include "core/value/value.h"

namespace lumeridge::core::literal {

enum class NumberForm : std::uint8_t { Decimal, Hex, Octal, Binary, Float, Imaginary };

// Scans the number starting at pos (a digit, or a '.' before a digit) and
// returns the offset just past it; fails on a malformed number.
std::size_t scan_number(const SourceText& src, std::size_t pos, NumberForm& form);

// The value of a number that scan_number accepted.
Value* number_value(std::string_view literal, NumberForm form, Arena& arena);

// Python's float(int): correctly rounded; nothing when the integer is beyond
// the float range.
bool int_to_double(const Value& integer, double& out);

}  // namespace lumeridge::core::literal
