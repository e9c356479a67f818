/*
 * Turns a one-pass prefix notation into values and runs the commands that produce it. Each reader
 * starts at pos and leaves it just past what it consumed, so calls can follow one another on the
 * same text without separators. Containers give their element count first and are read by
 * recursion, with the values created in the caller's arena. Texts and bytes give their length
 * first, so their content needs no escaping.
 */
#include "value_notation.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "core/value/python_ops.h"

namespace lumeridge::core::testing {
namespace {

// The end character is consumed too: "42:" gives 42 and leaves pos after the colon.
std::size_t read_number(std::string_view text, std::size_t& pos, char end) {
    std::size_t n = 0;
    while (pos < text.size() && text[pos] != end) n = n * 10 + static_cast<std::size_t>(text.at(pos++) - '0');
    ++pos;
    return n;
}

// Sixteen hex digits hold the bits of the double, so signed zeros and NaNs arrive exactly. For
// example, 3ff0000000000000 is 1.0.
double read_double(std::string_view text, std::size_t& pos) {
    std::uint64_t bits = std::stoull(std::string(text.substr(pos, 16)), nullptr, 16);
    pos += 16;
    return std::bit_cast<double>(bits);
}

}  // namespace

std::string read_blob(std::string_view text, std::size_t& pos, char tag) {
    if (text.at(pos) != tag) throw std::runtime_error(std::string("expected record ") + tag);
    ++pos;
    std::size_t n = read_number(text, pos, ':');
    std::string blob(text.substr(pos, n));
    // The content is skipped by length and never searched, so "s3:a:b" gives "a:b".
    pos += n;
    return blob;
}

Value* read_notation(std::string_view text, std::size_t& pos, Arena& arena) {
    char tag = text.at(pos);
    switch (tag) {
    case 'N': ++pos; return arena.none();
    case 'T': ++pos; return arena.boolean(true);
    case 'F': ++pos; return arena.boolean(false);
    case 'i': {
        // Integers are decimal text up to a semicolon and go through mpz_class, so their size is
        // not limited to 64 bits.
        std::size_t end = text.find(';', pos);
        mpz_class z(std::string(text.substr(pos + 1, end - pos - 1)), 10);
        pos = end + 1;
        return arena.integer(z);
    }
    case 'f': {
        ++pos;
        return arena.floating(read_double(text, pos));
    }
    case 'c': {
        ++pos;
        // The real part comes first and is read in its own statement, because C++ does not fix the
        // order in which arguments are evaluated.
        double re = read_double(text, pos);
        return arena.complex(re, read_double(text, pos));
    }
    // read_blob checks the tag itself, so pos must still be on it here.
    case 's': return arena.str(read_blob(text, pos, 's'));
    case 'b': return arena.bytes(read_blob(text, pos, 'b'));
    case 'a': return arena.bytearray(read_blob(text, pos, 'a'));
    default: break;
    }
    ++pos;
    std::size_t n = read_number(text, pos, ':');
    switch (tag) {
    case 'l':
    case 't': {
        std::vector<Value*> items;
        for (std::size_t k = 0; k < n; ++k) items.push_back(read_notation(text, pos, arena));
        return tag == 'l' ? arena.list(std::move(items)) : arena.tuple(std::move(items));
    }
    case 'S':
    case 'z': {
        Value* set = tag == 'S' ? arena.set() : arena.frozenset();
        for (std::size_t k = 0; k < n; ++k) set_add(*set, read_notation(text, pos, arena));
        return set;
    }
    case 'd': {
        Value* dict = arena.dict();
        for (std::size_t k = 0; k < n; ++k) {
            // The key has to be read before the value, hence the separate statement.
            Value* key = read_notation(text, pos, arena);
            dict_set(*dict, key, read_notation(text, pos, arena));
        }
        return dict;
    }
    default:
        throw std::runtime_error(std::string("unknown value tag ") + tag);
    }
}

std::string run_command(const std::string& command, bool& ok) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ok = false;
        return out;
    }
    char buf[65536];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ok = pclose(pipe) == 0;
    return out;
}

bool python3_available() {
    bool ok = false;
    // sys.exit(True) ends with status 1, so an older Python counts as missing, just as a failed
    // start does.
    run_command("python3 -c 'import sys; sys.exit(sys.version_info < (3, 11))' 2>/dev/null", ok);
    return ok;
}

}  // namespace lumeridge::core::testing
