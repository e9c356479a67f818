#pragma once
// pathlib's paths as pickle writes them: the class called with the path's
// parts, PosixPath('/', 'tmp', 'x'). The parts are joined as pathlib joins
// a constructor's arguments, by the rules of the class's flavour (POSIX or
// Windows: drives, UNC shares, '\\?\' prefixes, either slash), into the one
// text the repr shows. Nothing touches the file system: a path is only text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

enum class PathFlavour { Posix, Windows };

// The flavour of pathlib's class `name` (PurePosixPath, PosixPath,
// PureWindowsPath, WindowsPath), or none.
std::optional<PathFlavour> path_flavour(std::string_view name);

// The path pathlib makes of these parts, as its repr shows it (as_posix():
// forward slashes; '.' for none).
std::string joined_path(const std::vector<std::string_view>& parts, PathFlavour flavour);

// pathlib's class `type` (path_flavour() knows its name) called with str
// parts: an Object of ObjectForm::Path whose args are (the joined text,).
// Throws Error for parts of another kind.
Value* build_path(Value& type, const std::vector<Value*>& args, Arena& arena);

}  // namespace lumeridge::core::pickle_names
