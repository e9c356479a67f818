/*
 * Turns the parts of a pathlib constructor call into one path text without touching the file
 * system. Each part is split into a drive, a root and the rest by its flavour's rules. Parts are
 * then read from last to first, their pieces gathered in reverse, until one with a drive or root
 * ends the walk. The gathered pieces are turned round and joined behind that drive and root, and
 * Windows results go out with forward slashes. The final value holds only this joined text, not
 * the parts as given.
 */
#include "core/pickle/path_values.h"

#include <algorithm>

#include "core/error.h"

namespace lumeridge::core::pickle_names {

namespace {

// drive and root are copies, but rest is a view into the text passed to the split, so that text
// must outlive the Root.
struct Root {
    std::string drive;
    std::string root;
    std::string_view rest;
};

Root split_posix(std::string_view part) {
    if (part.empty() || part[0] != '/') return {{}, {}, part};
    // A part of slashes alone finds nothing and min() turns npos into its size, leaving an empty
    // rest. '///a' gives root '/' and rest 'a', while '//a' keeps '//'.
    const std::size_t slashes = std::min(part.find_first_not_of('/'), part.size());
    // Exactly two leading slashes are kept: POSIX leaves their meaning to
    // the system.
    return {{}, slashes == 2 ? "//" : "/", part.substr(slashes)};
}

bool is_drive_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// `part` already has its forward slashes turned into backslashes. As
// pathlib splits it: an extended-length prefix (\\?\, \\?\UNC), a UNC
// share (\\machine\share) or a drive letter, then a root.
Root split_windows(std::string_view given) {
    // The copy can be cut and rewritten while rest still has to point into given. Both end in the
    // same bytes, so rest is always found by its length counted from the end.
    std::string part(given);
    std::string prefix;
    if (part.starts_with("\\\\?\\")) {
        prefix = part.substr(0, 4);
        part.erase(0, 4);
        if (part.starts_with("UNC\\")) {
            prefix += part.substr(0, 3);
            // One backslash is put back so that the share test below sees an ordinary UNC path:
            // \\?\UNC\srv\share\x leaves the prefix \\?\UNC and the part \\srv\share\x.
            part = "\\" + part.substr(3);
        }
    }
    // Reading past the end gives '\0', which matches no test below, so short parts need no length
    // checks.
    auto at = [&](std::size_t k) { return k < part.size() ? part[k] : '\0'; };
    if (at(0) == '\\' && at(1) == '\\' && at(2) != '\\') {
        const std::size_t index = part.find('\\', 2);
        if (index != std::string::npos) {
            std::size_t index2 = part.find('\\', index + 1);
            // A UNC path can't have two backslashes in a row after the first two.
            if (index2 != index + 1) {
                if (index2 == std::string::npos) index2 = part.size();
                // With a prefix, the first of the part's two backslashes is dropped again, giving
                // \\?\UNC\srv\share as the drive.
                std::string drive = prefix.empty() ? part.substr(0, index2) : prefix + part.substr(1, index2 - 1);
                // For \\m\s\a\b index2 is 5, so the drive is \\m\s and the rest is the last three
                // characters, a\b. A share with nothing after it still gets a root, and min()
                // keeps its rest empty.
                return {drive, "\\", given.substr(given.size() - (part.size() - std::min(index2 + 1, part.size())))};
            }
        }
    }
    std::string drive;
    std::size_t from = 0;
    char lead = at(0);
    // C:\a has drive C: and a root, but C:a has only the drive: it is relative to that drive's
    // current directory.
    if (at(1) == ':' && is_drive_letter(at(0))) {
        drive = part.substr(0, 2);
        from = 2;
        lead = at(2);
    }
    std::string root;
    if (lead == '\\') {
        root = "\\";
        from = std::min(part.find_first_not_of('\\', from), part.size());
    }
    return {prefix + drive, root, given.substr(given.size() - (part.size() - from))};
}

Root split(std::string_view part, PathFlavour flavour) {
    return flavour == PathFlavour::Posix ? split_posix(part) : split_windows(part);
}

}  // namespace

std::optional<PathFlavour> path_flavour(std::string_view name) {
    if (name == "PurePosixPath" || name == "PosixPath") return PathFlavour::Posix;
    if (name == "PureWindowsPath" || name == "WindowsPath") return PathFlavour::Windows;
    return std::nullopt;
}

std::string joined_path(const std::vector<std::string_view>& given, PathFlavour flavour) {
    const char sep = flavour == PathFlavour::Posix ? '/' : '\\';
    // Later absolute parts replace what comes before them, so the parts are
    // read from the last, as pathlib reads them.
    std::vector<std::string> windows_parts;
    std::vector<std::string_view> parts;
    if (flavour == PathFlavour::Windows) {
        for (std::string_view p : given) {
            std::string s(p);
            std::replace(s.begin(), s.end(), '/', '\\');
            windows_parts.push_back(std::move(s));
        }
        // Views are taken only once windows_parts is full, since a push_back that reallocates
        // would leave earlier views of short strings dangling.
        for (const std::string& s : windows_parts) parts.push_back(s);
    } else {
        parts = given;
    }
    std::string drive, root;
    std::vector<std::string_view> parsed;  // from the last
    for (std::size_t k = parts.size(); k-- > 0;) {
        std::string_view part = parts[k];
        if (part.empty()) continue;
        Root r = split(part, flavour);
        std::string_view rel = r.rest;
        std::vector<std::string_view> pieces;
        // The bound is <=, so a rest that ends in a separator or is empty yields an empty piece,
        // which the filter below drops.
        for (std::size_t at = 0; at <= rel.size();) {
            std::size_t end = std::min(rel.find(sep, at), rel.size());
            pieces.push_back(rel.substr(at, end - at));
            at = end + 1;
        }
        // Pieces go in last first to match the order of the parts. Empty ones and '.' vanish,
        // while '..' stays, because resolving it could change the path's meaning where there are
        // symlinks.
        for (std::size_t i = pieces.size(); i-- > 0;)
            if (!pieces[i].empty() && pieces[i] != ".") parsed.push_back(pieces[i]);
        if (!r.drive.empty() || !r.root.empty()) {
            drive = r.drive;
            root = r.root;
            // Only the drive is borrowed, not the earlier part's pieces: ('C:\a', '\b') becomes
            // C:/b. POSIX drives are empty, so there the search finds nothing.
            if (drive.empty()) {
                // A root without a drive takes the drive of an earlier part:
                // ('C:', '/', 'a') is C:\a.
                for (std::size_t j = k; j-- > 0;) {
                    if (parts[j].empty()) continue;
                    drive = split(parts[j], flavour).drive;
                    if (!drive.empty()) break;
                }
            }
            break;
        }
    }
    std::reverse(parsed.begin(), parsed.end());
    std::string text = drive + root;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        // No separator goes before the first piece: a root already ends in one, and adding one
        // after a bare drive would turn C:a into C:\a.
        if (i) text += sep;
        text += parsed[i];
    }
    if (text.empty()) return ".";
    if (flavour == PathFlavour::Windows) std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

Value* build_path(Value& type, const std::vector<Value*>& args, Arena& arena) {
    const std::optional<PathFlavour> flavour = path_flavour(type.obj->qualname);
    std::vector<std::string_view> parts;
    for (const Value* a : args) {
        // The kind is checked before str() is read. The views stored here point into the
        // arguments' own text, which must last until joined_path() returns.
        if (a->kind != Kind::Str)
            throw Error("pathlib." + type.obj->qualname + ": argument should be a str or an os.PathLike object, not '" +
                        kind_type_name(a->kind) + "'");
        parts.push_back(a->str());
    }
    if (!flavour) throw Error("pathlib." + type.obj->qualname + " is not rebuilt");
    Value* o = arena.object(&type, ObjectForm::Path);
    o->obj->args = arena.tuple({arena.str(joined_path(parts, *flavour))});
    return o;
}

}  // namespace lumeridge::core::pickle_names
