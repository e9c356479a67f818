// "%" interpolation when a value is taken, as configparser's
// BasicInterpolation does it: "%%" is a percent sign, "%(name)s" is the value
// of another key of the same section (or of DEFAULT), expanded in turn.
#include "core/ini/ini.h"
#include "core/ini/py_text.h"

namespace lumeridge::core {
namespace {

// Working state for one get call. Apart from out, the members refer to data owned by the caller,
// so an Expansion must not outlive that call.
struct Expansion {
    const IniDocument& doc;
    std::string_view section;
    const std::string& option;  // lower-cased, as the messages name it
    const std::string& raw_value;
    std::string out;

    std::string where() const { return "option " + py_text::repr(option) + " in section " + py_text::repr(section); }

    // Appends rest to out, expanding references from left to right and calling itself for values
    // that hold "%" themselves. With dir = "/srv", the value "%(dir)s/x" yields "/srv/x".
    void expand(std::string_view rest, int depth) {
        // get starts at depth 1, so depth 10 still works and depth 11 throws. This also ends
        // references that lead back to themselves.
        if (depth > ini_max_interpolation_depth)
            throw IniInterpolationError("Recursion limit exceeded in value substitution: " + where() +
                                        " contains an interpolation key which cannot be substituted in " +
                                        std::to_string(ini_max_interpolation_depth) +
                                        " steps. Raw value: " + py_text::repr(raw_value));
        while (!rest.empty()) {
            const auto percent = rest.find('%');
            // With no "%" left, percent is npos and substr takes the whole remainder.
            append(rest.substr(0, percent));
            if (percent == std::string_view::npos) return;
            rest.remove_prefix(percent);
            // A lone "%" at the end gives '\0' here and so falls through to the syntax error.
            const char next = rest.size() > 1 ? rest[1] : '\0';
            if (next == '%') {
                append("%");
                rest.remove_prefix(2);
            } else if (next == '(') {
                const auto close = rest.find(')', 2);
                // For "%(dir)s/x", close is 5, the name is the 3 characters from index 2, and
                // removing 7 leaves "/x". An empty name, a missing ")" or anything but "s" after
                // it is refused.
                if (close == std::string_view::npos || close == 2 || close + 1 >= rest.size() || rest[close + 1] != 's')
                    throw IniInterpolationError("bad interpolation variable reference " + py_text::repr(rest));
                const std::string name = py_text::lower(rest.substr(2, close - 2));
                rest.remove_prefix(close + 2);
                // value is a local copy, so the view passed to the nested expand stays valid until
                // that call returns.
                const auto value = doc.raw(section, name);
                if (!value)
                    throw IniInterpolationError("Bad value substitution: " + where() + " contains an interpolation key " +
                                                py_text::repr(name) + " which is not a valid option name. Raw value: " +
                                                py_text::repr(raw_value));
                // A value without "%" is appended directly and uses up no depth.
                if (value->find('%') != std::string::npos) expand(*value, depth + 1);
                else append(*value);
            } else {
                throw IniInterpolationError("'%' must be followed by '%' or '(', found: " + py_text::repr(rest));
            }
        }
    }

    void append(std::string_view piece) {
        // The check comes before the append, so out never grows past the bound; reaching it
        // exactly is allowed.
        if (out.size() + piece.size() > ini_max_interpolated_size)
            throw IniInterpolationError("Interpolated value of " + where() + " exceeds " +
                                        std::to_string(ini_max_interpolated_size) + " bytes");
        out += piece;
    }
};

}  // namespace

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    const std::string option = py_text::lower(key);
    const auto raw_value = raw(section, option);
    if (!raw_value) return std::nullopt;
    Expansion expansion{*this, section, option, *raw_value, {}};
    expansion.expand(*raw_value, 1);
    // out is a member, not a local variable, so it would be copied without the explicit move.
    return std::move(expansion.out);
}

}  // namespace lumeridge::core
