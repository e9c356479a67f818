#pragma once
// Writing a file so that it is either wholly replaced or left as it was: the
// content goes into a new file beside the target, which then takes the
// target's name.

#include <functional>
#include <ostream>
#include <string>

namespace lumeridge::cli {

// Calls write with a stream on a fresh file in the target's folder, then
// renames it over the target. If write throws or anything fails, the fresh
// file is removed, the target is untouched, and core::Error is thrown.
void replace_file(const std::string& target, const std::function<void(std::ostream&)>& write);

}  // namespace lumeridge::cli
