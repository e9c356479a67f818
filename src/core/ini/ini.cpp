/*
 * Stores INI sections and their keys in vectors, so both come out in the order they were added.
 * DEFAULT's keys live in defaults_, apart from sections_, and options_of maps a section name to
 * the right list. set and raw both lower-case the key before comparing, and write puts out the
 * stored text with no "%" expansion.
 */
#include "core/ini/ini.h"

#include "core/ini/py_text.h"

namespace lumeridge::core {
namespace {

std::string* find_value(std::vector<std::pair<std::string, std::string>>& options, std::string_view key) {
    for (auto& [k, v] : options)
        if (k == key) return &v;
    return nullptr;
}

}  // namespace

// The pointer leads into this document's own storage, so adding a section afterwards can leave it
// dangling.
IniDocument::Options* IniDocument::options_of(std::string_view section) {
    if (section == ini_default_section) return &defaults_;
    for (auto& [name, options] : sections_)
        if (name == section) return &options;
    return nullptr;
}

const IniDocument::Options* IniDocument::options_of(std::string_view section) const {
    // The cast is sound because the non-const overload changes nothing.
    return const_cast<IniDocument*>(this)->options_of(section);
}

bool IniDocument::has_section(std::string_view section) const {
    return section != ini_default_section && options_of(section) != nullptr;
}

void IniDocument::add_section(std::string_view section) {
    if (!options_of(section)) sections_.emplace_back(std::string(section), Options{});
}

void IniDocument::set(std::string_view section, std::string_view key, std::string value) {
    // Adding the section first guarantees that options_of finds a list below.
    add_section(section);
    Options& options = *options_of(section);
    const std::string lowered = py_text::lower(key);
    if (std::string* existing = find_value(options, lowered)) *existing = std::move(value);
    else options.emplace_back(lowered, std::move(value));
}

std::optional<std::string> IniDocument::raw(std::string_view section, std::string_view key) const {
    const Options* options = options_of(section);
    if (!options) return std::nullopt;
    const std::string lowered = py_text::lower(key);
    // The section's own list comes first, so its value hides DEFAULT's.
    for (const Options* place : {options, &defaults_})
        for (const auto& [k, v] : *place)
            if (k == lowered) return v;
    return std::nullopt;
}

// An empty DEFAULT is left out, but an empty named section still gets its header. Key "k" with
// value "a\nb" becomes "k = a\n\tb\n".
std::string IniDocument::write() const {
    std::string out;
    auto write_section = [&out](std::string_view name, const Options& options) {
        out += '[';
        out += name;
        out += "]\n";
        for (const auto& [key, value] : options) {
            out += key;
            out += " = ";
            // Continuation lines keep a multi-line value readable back.
            for (char c : value) {
                out += c;
                if (c == '\n') out += '\t';
            }
            out += '\n';
        }
        out += '\n';
    };
    if (!defaults_.empty()) write_section(ini_default_section, defaults_);
    for (const auto& [name, options] : sections_) write_section(name, options);
    return out;
}

}  // namespace lumeridge::core
