#pragma once
// INI reader and writer following the rules of Python's configparser with its
// default settings: sections in file order, keys case-insensitive and held in
// lower case, "=" or ":" as delimiter, "#" and ";" comment lines, strict
// duplicate checks, multi-line values by indentation, and "%" interpolation
// when a value is taken.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace lumeridge::core {

// A fault in the file's text; what() reads like configparser's message.
class IniError : public Error {
public:
    using Error::Error;
};

// A value whose "%" interpolation fails (bad syntax, missing reference,
// too deep); raised when the value is taken, not when the file is read.
class IniInterpolationError : public IniError {
public:
    using IniError::IniError;
};

// The section whose keys every other section falls back on.
inline constexpr std::string_view ini_default_section = "DEFAULT";
// How deep "%(name)s" references may nest when a value is taken.
inline constexpr int ini_max_interpolation_depth = 10;
// Bound on an interpolated value's size, so that references that fan out
// cannot exhaust memory.
inline constexpr std::size_t ini_max_interpolated_size = 16u << 20;

class IniDocument {
public:
    bool has_section(std::string_view section) const;
    void add_section(std::string_view section);  // no-op when present
    // Sets a raw value, creating the section if needed; the key is lower-cased.
    void set(std::string_view section, std::string_view key, std::string value);
    // Raw value as stored, or nothing.
    std::optional<std::string> raw(std::string_view section, std::string_view key) const;
    // Interpolated value, or nothing; throws IniInterpolationError.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;

    // Reads text into this document (like ConfigParser.read_string): values
    // replace existing ones key by key. Throws IniError on the first fault
    // that configparser raises at once, keeping what was taken before it.
    void read(std::string_view text, std::string_view source_name = "<string>");

    // The writer's form: "[section]\n", "key = value\n" per key, then "\n".
    std::string write() const;

    // The sections other than DEFAULT, in order, with their raw values.
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>&
    sections() const { return sections_; }
    // DEFAULT's raw values (not listed in sections(); written first).
    const std::vector<std::pair<std::string, std::string>>& defaults() const { return defaults_; }

private:
    using Options = std::vector<std::pair<std::string, std::string>>;
    Options* options_of(std::string_view section);
    const Options* options_of(std::string_view section) const;

    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections_;
    Options defaults_;
};

}  // namespace lumeridge::core
