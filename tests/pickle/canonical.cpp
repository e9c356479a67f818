/*
 * Renders a value tree as text in one depth-first pass, so that two values can be compared as
 * strings. Scalars become a letter and their payload, while containers recurse into their members.
 * A bytearray or container is numbered when first reached and later written as a reference to that
 * number, which makes sharing visible and ends cycles. The numbers and the text belong to one
 * Writer, made anew for each call, so numbering starts at 0 each time.
 */
#include "canonical.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace lumeridge::core::testing {

namespace {

std::string hex(std::string_view s) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (char ch : s) {
        // A plain char may be signed: 0xff would be -1 and index before the table.
        auto c = static_cast<unsigned char>(ch);
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

std::string float_bits(double d) {
    // The bits tell -0.0 from 0.0 and one NaN from another; 1.0 gives 3ff0000000000000.
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
    return buf;
}

struct Writer {
    std::unordered_map<const Value*, int> seen;
    std::string out;

    // True when v was met before (and @n written).
    bool again(const Value& v) {
        auto it = seen.find(&v);
        if (it != seen.end()) {
            out += "@" + std::to_string(it->second);
            return true;
        }
        int n = static_cast<int>(seen.size());
        seen.emplace(&v, n);
        out += "#" + std::to_string(n);
        return false;
    }

    void write(const Value& v) {
        switch (v.kind) {
        case Kind::None: out += "N"; return;
        case Kind::Bool: out += v.b ? "T" : "F"; return;
        case Kind::Int: out += "i" + (v.big ? v.bigint->get_str() : std::to_string(v.i)); return;
        case Kind::Float: out += "f" + float_bits(v.f); return;
        case Kind::Complex: out += "c" + float_bits(v.c->real()) + "," + float_bits(v.c->imag()); return;
        case Kind::Str: out += "s" + hex(v.str()); return;
        case Kind::Bytes: out += "b" + hex(v.str()); return;
        case Kind::ByteArray:
            if (!again(v)) out += "B" + hex(v.str());
            return;
        case Kind::Global: out += "G" + v.obj->module + "." + v.obj->qualname; return;
        case Kind::Object: out += "O" + v.obj->module + "." + v.obj->qualname; return;
        default: break;
        }
        // CPython shares one empty tuple, so a number here would say nothing about the value and
        // would shift those of later containers.
        if ((v.kind == Kind::Tuple || v.kind == Kind::FrozenSet) && v.seq->items.empty()) {
            out += v.kind == Kind::Tuple ? "()" : "Z()";
            return;
        }
        // Numbering comes before the members, so a list holding itself ends as #0[@0 ].
        if (again(v)) return;
        if (v.kind == Kind::Dict) {
            out += "{";
            for (const DictEntry& e : v.dict->entries) {
                write(*e.key);
                out += ":";
                write(*e.value);
                out += " ";
            }
            out += "}";
            return;
        }
        const char* open = v.kind == Kind::Tuple ? "(" : v.kind == Kind::List ? "[" : v.kind == Kind::Set ? "S(" : "Z(";
        out += open;
        for (const Value* item : v.seq->items) {
            write(*item);
            out += " ";
        }
        out += v.kind == Kind::List ? "]" : ")";
    }
};

}  // namespace

std::string canonical(const Value& v) {
    Writer w;
    w.write(v);
    return w.out;
}

}  // namespace lumeridge::core::testing
