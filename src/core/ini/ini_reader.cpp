// Reading follows configparser's line loop: each line is a comment, an empty
// line (kept inside a multi-line value), a continuation (indented deeper
// than the key line before it), a section header, or a key line. Lines that
// are none of these are collected and reported together at the end; a
// duplicate or a key before any header stops reading at once.
#include <cstdio>
#include <set>
#include <utility>

#include "core/ini/ini.h"
#include "core/ini/py_text.h"

namespace lumeridge::core {
namespace {

std::string line_label(std::size_t lineno) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "[line %2zu]", lineno);
    return buf;
}

// Where the header's name lies in a stripped line, after "[" and up to the
// last "]"; nothing when the line is no header.
std::optional<std::string_view> section_header(std::string_view value) {
    if (value.size() < 3 || value.front() != '[') return std::nullopt;
    const auto close = value.rfind(']');
    if (close == std::string_view::npos || close < 2) return std::nullopt;
    return value.substr(1, close - 1);
}

}  // namespace

void IniDocument::read(std::string_view text, std::string_view source_name) {
    if (std::string bad = py_text::utf8_error(text); !bad.empty()) throw IniError(bad);

    const std::string source = py_text::repr(source_name);
    // Values taken in this read are joined lines; like configparser's join,
    // trailing white space (and so trailing empty lines) goes at the end.
    std::vector<std::pair<std::string, std::string>> taken;  // (section, key)
    auto finish_values = [&] {
        for (const auto& [section, key] : taken) {
            Options* options = options_of(section);
            if (!options) continue;
            for (auto& [k, v] : *options)
                if (k == key) v.resize(py_text::rstrip(v).size());
        }
    };

    std::set<std::string> sections_added;
    std::set<std::pair<std::string, std::string>> options_added;
    std::optional<std::string> section;  // the current section's name
    std::optional<std::string> option;   // the current key, when a value may continue
    std::size_t indent_level = 0;
    std::string parse_errors;

    auto current_value = [&]() -> std::string* {
        Options* options = options_of(*section);
        for (auto& [k, v] : *options)
            if (k == *option) return &v;
        return nullptr;
    };

    std::size_t lineno = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        ++lineno;
        const auto nl = text.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;

        const std::string_view stripped = py_text::strip(line);
        const bool comment = !stripped.empty() && (stripped.front() == '#' || stripped.front() == ';');
        const std::string_view value = comment ? std::string_view{} : stripped;
        if (value.empty()) {
            if (!comment && section && option && !option->empty())
                if (std::string* v = current_value()) *v += '\n';
            continue;
        }

        const std::size_t indent = py_text::indent_width(line);
        if (section && option && !option->empty() && indent > indent_level) {
            if (std::string* v = current_value()) {
                *v += '\n';
                *v += value;
            }
            continue;
        }
        indent_level = indent;

        if (auto header = section_header(value)) {
            const std::string name(*header);
            if (has_section(name)) {
                if (sections_added.count(name)) {
                    finish_values();
                    throw IniError("While reading from " + source + " " + line_label(lineno) + ": section " +
                                   py_text::repr(name) + " already exists");
                }
                sections_added.insert(name);
            } else if (name != ini_default_section) {
                add_section(name);
                sections_added.insert(name);
            }
            section = name;
            option.reset();
            continue;
        }
        if (!section) {
            finish_values();
            throw IniError("File contains no section headers.\nfile: " + source + ", line: " +
                           std::to_string(lineno) + "\n" + py_text::repr(line));
        }

        const auto delimiter = value.find_first_of("=:");
        if (delimiter == std::string_view::npos) {
            parse_errors += "\n\t" + line_label(lineno) + ": " + py_text::repr(line);
            continue;
        }
        const std::string_view key = py_text::rstrip(value.substr(0, delimiter));
        if (key.empty()) parse_errors += "\n\t" + line_label(lineno) + ": " + py_text::repr(line);
        std::string name = py_text::lower(key);
        if (options_added.count({*section, name})) {
            finish_values();
            throw IniError("While reading from " + source + " " + line_label(lineno) + ": option " +
                           py_text::repr(name) + " in section " + py_text::repr(*section) + " already exists");
        }
        options_added.insert({*section, name});
        set(*section, name, std::string(py_text::strip(value.substr(delimiter + 1))));
        taken.emplace_back(*section, name);
        option = std::move(name);
    }
    finish_values();
    if (!parse_errors.empty())
        throw IniError("Source contains parsing errors: " + source + parse_errors);
}

}  // namespace lumeridge::core
