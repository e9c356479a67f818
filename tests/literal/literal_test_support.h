#pragma once
// Shared by the literal parser's tests: a type-exact description of a value
// (the one literal_oracle.py prints) and a way to ask CPython.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::test {

// Floats and complex numbers by their bits, integers in hex, strings by their
// UTF-8 bytes, set elements sorted: equal only for type-exact equal values.
// With complex_zero_sign false, a zero part of a complex number stands
// without its sign: Python's own repr and literal_eval lose it ("-1j" reads
// as (-0-1j), which repr writes and reads back as (0-1j)).
std::string dump(const core::Value& v, bool complex_zero_sign = true);

std::string hex(std::string_view bytes);
std::string unhex(std::string_view hex);

bool python_available();

// Runs literal_oracle.py with args, feeding input; the lines it printed, or
// nothing when it failed.
std::optional<std::vector<std::string>> run_oracle(const std::string& args, const std::string& input = "");

}  // namespace lumeridge::test
