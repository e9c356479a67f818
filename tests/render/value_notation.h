#pragma once
// Builds values from the prefix notation that differential_cases.py writes
// (see its docstring), so the tests need no pickle reader.

#include <string>
#include <string_view>

#include "core/value/value.h"

namespace lumeridge::core::testing {

// Reads one value at text[pos], advancing pos. Throws std::runtime_error on
// malformed input.
Value* read_notation(std::string_view text, std::size_t& pos, Arena& arena);
// Reads tag, length, ':' and that many bytes (the P and R records).
std::string read_blob(std::string_view text, std::size_t& pos, char tag);

// Runs a command and returns its standard output; sets ok to whether it
// exited with status 0.
std::string run_command(const std::string& command, bool& ok);
bool python3_available();

}  // namespace lumeridge::core::testing
