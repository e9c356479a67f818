/*
 * Builds the text of a structured dtype by recursing through its fields. Both public functions end
 * in struct_str, which picks the list or the dict form, and each field's type goes back through
 * construction_repr, so nested structures recurse and plain types end in scalar_str. The
 * include_align flag holds for the outermost structure alone, as fields are written with it false.
 */
#include "core/render/numpy_struct.h"

#include "core/render/scalar_repr.h"

namespace lumeridge::core::render::numpy_struct {

namespace {

using numpy::Dtype;
using numpy::ElementKind;

std::string quoted(std::string_view s) {
    std::string out;
    append_str_repr(out, s);
    return out;
}

std::string struct_str(const Dtype& d, bool include_align);

// numpy's _scalar_str in its short form, quotes included.
std::string scalar_str(const Dtype& d) {
    std::string order = numpy::has_byte_order(d) ? (d.big_endian ? ">" : "<") : "";
    switch (d.kind) {
    case ElementKind::Bool: return "'?'";
    case ElementKind::Object: return "'O'";
    case ElementKind::Bytes: return d.itemsize ? "'S" + std::to_string(d.itemsize) + "'" : "'S'";
    // The item size is in bytes, four per character, so 12 bytes give U3.
    case ElementKind::Str: return d.itemsize ? "'" + order + "U" + std::to_string(d.itemsize / 4) + "'" : "'" + order + "U'";
    case ElementKind::Void: return d.itemsize ? "'V" + std::to_string(d.itemsize) + "'" : "'V'";
    case ElementKind::DateTime:
    case ElementKind::TimeDelta: return "'" + numpy::descr_of(d) + "'";
    // Without a byte order the first character of descr_of's text is dropped, leaving a form such
    // as 'i1'.
    default: return "'" + numpy::descr_of(d).substr(order.empty() ? 1 : 0) + "'";
    }
}

std::string construction_repr(const Dtype& d, bool include_align) {
    return d.fields ? struct_str(d, include_align) : scalar_str(d);
}

// Rounds up to a multiple of alignment: 5 with 4 gives 8. Zero leaves the offset as it is.
std::size_t aligned_offset(std::size_t offset, std::size_t alignment) {
    return alignment ? (offset + alignment - 1) / alignment * alignment : offset;
}

// Replays the layout in field order; a gap, an overlap or spare bytes at the end make it false. An
// aligned structure may hold its natural padding: a one-byte field, then a four-byte one aligned
// to 4, needs offsets 0 and 4 and size 8. Needs d.fields set.
bool is_packed(const Dtype& d) {
    std::size_t total = 0, most = 1;
    for (const numpy::Field& f : *d.fields) {
        if (d.aligned) {
            std::size_t a = numpy::alignment_of(f.type);
            total = aligned_offset(total, a);
            most = std::max(most, a);
        }
        if (f.offset != total) return false;
        total += f.type.itemsize;
    }
    if (d.aligned) total = aligned_offset(total, most);
    return total == d.itemsize;
}

std::string list_str(const Dtype& d) {
    std::string out = "[";
    bool first = true;
    for (const numpy::Field& f : *d.fields) {
        if (!first) out += ", ";
        first = false;
        out += "(" + quoted(f.name) + ", " + construction_repr(f.type, false) + ")";
    }
    return out + "]";
}

std::string dict_str(const Dtype& d, bool include_align) {
    std::string names, formats, offsets;
    bool first = true;
    for (const numpy::Field& f : *d.fields) {
        if (!first) {
            names += ", ";
            formats += ", ";
            offsets += ", ";
        }
        first = false;
        names += quoted(f.name);
        formats += construction_repr(f.type, false);
        offsets += std::to_string(f.offset);
    }
    std::string out = "{'names': [" + names + "], 'formats': [" + formats + "], 'offsets': [" + offsets +
                      "], 'itemsize': " + std::to_string(d.itemsize);
    return out + (include_align && d.aligned ? ", 'aligned': True}" : "}");
}

std::string struct_str(const Dtype& d, bool include_align) {
    if (!(include_align && d.aligned) && is_packed(d)) return list_str(d);
    return dict_str(d, include_align);
}

}  // namespace

std::string dtype_str(const Dtype& d) { return struct_str(d, true); }

std::string dtype_repr(const Dtype& d) {
    // Passes false because the align=True suffix already tells the alignment, so a packed aligned
    // structure keeps the list form.
    return "dtype(" + construction_repr(d, false) + (d.aligned ? ", align=True)" : ")");
}

}  // namespace lumeridge::core::render::numpy_struct
