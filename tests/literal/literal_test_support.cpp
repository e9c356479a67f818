/*
 * Renders a value tree as one line of text by recursion, and runs a Python script whose output
 * lines can be compared with such text. Raw bytes and floating-point bits go through hex, so
 * nothing is lost to rounding or escaping. Input and output of the script pass through files in a
 * temporary directory that lasts for one call.
 */
#include "literal_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace lumeridge::test {

using core::Kind;
using core::Value;

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type matters: a negative char would shift to a negative index for bytes from
    // 0x80 up.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string unhex(std::string_view h) {
    std::string out;
    for (std::size_t k = 0; k + 1 < h.size(); k += 2) out.push_back(static_cast<char>(std::stoi(std::string(h.substr(k, 2)), nullptr, 16)));
    return out;
}

namespace {
// Bytes are taken in memory order, so 1.0 gives 000000000000f03f on a little-endian machine.
// Unlike ==, this tells -0.0 from 0.0.
std::string bits(const double* d, int n) {
    return hex(std::string_view(reinterpret_cast<const char*>(d), sizeof(double) * static_cast<std::size_t>(n)));
}
}  // namespace

std::string dump(const Value& v, bool complex_zero_sign) {
    switch (v.kind) {
    case Kind::None: return "None";
    case Kind::Bool: return v.b ? "True" : "False";
    case Kind::Int: {
        // Small and big integers are brought to one type first, so the same number gives the same
        // text however it is stored.
        mpz_class x = v.big ? *v.bigint : mpz_class(static_cast<long>(v.i));
        // The sign is written separately to stand before the 0x: -255 becomes int:-0xff.
        std::string h = mpz_class(abs(x)).get_str(16);
        return std::string("int:") + (sgn(x) < 0 ? "-" : "") + "0x" + h;
    }
    case Kind::Float: return "float:" + bits(&v.f, 1);
    case Kind::Complex: {
        double parts[2] = {v.c->real(), v.c->imag()};
        // -0.0 == 0.0 holds, so the assignment below looks idle but replaces a negative zero by a
        // positive one.
        if (!complex_zero_sign)
            for (double& part : parts)
                if (part == 0.0) part = 0.0;
        return "complex:" + bits(parts, 2);
    }
    case Kind::Str: return "str:" + hex(v.str());
    case Kind::Bytes: return "bytes:" + hex(v.str());
    case Kind::Tuple:
    case Kind::List: {
        std::string out = v.kind == Kind::Tuple ? "tuple(" : "list[";
        for (std::size_t k = 0; k < v.seq->items.size(); ++k) out += (k ? "," : "") + dump(*v.seq->items[k], complex_zero_sign);
        return out + (v.kind == Kind::Tuple ? ")" : "]");
    }
    // Entries keep their stored order, so dicts with equal pairs in another order give different
    // text.
    case Kind::Dict: {
        std::string out = "dict{";
        for (std::size_t k = 0; k < v.dict->entries.size(); ++k)
            out += (k ? "," : "") + dump(*v.dict->entries[k].key, complex_zero_sign) + ":" + dump(*v.dict->entries[k].value, complex_zero_sign);
        return out + "}";
    }
    case Kind::Set: {
        std::vector<std::string> parts;
        for (const Value* item : v.seq->items) parts.push_back(dump(*item, complex_zero_sign));
        // Sorting the finished texts gives one order even for elements of mixed types.
        std::sort(parts.begin(), parts.end());
        std::string out = "set{";
        for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? "," : "") + parts[k];
        return out + "}";
    }
    default: return std::string("<") + core::kind_type_name(v.kind) + ">";
    }
}

// The version test is the exit status: on an older Python the comparison is True, sys.exit turns
// it into 1, and the result is false.
bool python_available() { return std::system("python3 -c 'import sys; sys.exit(sys.version_info < (3, 11))' >/dev/null 2>&1") == 0; }

std::optional<std::vector<std::string>> run_oracle(const std::string& args, const std::string& input) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running side by side apart; calls within one process
    // share the directory and must not overlap.
    fs::path dir = fs::temp_directory_path() / ("lumeridge-literal-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path in = dir / "in.txt", out = dir / "out.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script reads it.
    std::ofstream(in, std::ios::binary) << input;
    std::string script = std::string(LUMERIDGE_SOURCE_DIR) + "/tests/literal/literal_oracle.py";
    // The paths are quoted in case they hold spaces, while args is left bare so that the shell
    // splits it into separate arguments.
    std::string cmd = "python3 '" + script + "' " + args + " < '" + in.string() + "' > '" + out.string() + "'";
    int rc = std::system(cmd.c_str());
    std::optional<std::vector<std::string>> lines;
    if (rc == 0) {
        // A run that succeeds without printing gives an empty list, which differs from the empty
        // optional of a failed run.
        lines.emplace();
        std::ifstream f(out, std::ios::binary);
        for (std::string line; std::getline(f, line);) lines->push_back(line);
    }
    fs::remove_all(dir);
    return lines;
}

}  // namespace lumeridge::test
