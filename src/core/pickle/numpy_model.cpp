/*
 * Translates element types between their descr text and Dtype, and reads the arguments of numpy
 * Objects back as views. dtype_of(), array_of() and scalar_of() get the type through descr_arg()
 * and the other arguments through arg(), so a missing argument or one of the wrong kind ends in an
 * Error. parse_descr() and descr_of() work with the same type letters and byte-order marks, so a
 * change to one needs the matching change in the other. An array view points into the object's own
 * arguments, which must stay in place while the view is used.
 */
#include "core/pickle/numpy_model.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <iterator>
#include <limits>

#include "core/error.h"

namespace lumeridge::core::numpy {

namespace {

constexpr std::size_t kSaturated = std::numeric_limits<std::size_t>::max();

// The letters parse_descr() switches on; the two lists must stay in step.
char kind_char(ElementKind k) {
    switch (k) {
    case ElementKind::Bool: return 'b';
    case ElementKind::Int: return 'i';
    case ElementKind::UInt: return 'u';
    case ElementKind::Float: return 'f';
    case ElementKind::Complex: return 'c';
    case ElementKind::Bytes: return 'S';
    case ElementKind::Str: return 'U';
    case ElementKind::Object: return 'O';
    case ElementKind::DateTime: return 'M';
    case ElementKind::TimeDelta: return 'm';
    case ElementKind::Void: return 'V';
    }
    return '?';
}

// Bytes, Str and Void take the default and may have any size, 0 included: an unsized "S" or "U" is
// held as size 0 until BUILD gives its size.
bool valid_numeric_size(ElementKind k, std::size_t n) {
    switch (k) {
    case ElementKind::Bool: return n == 1;
    case ElementKind::Int:
    case ElementKind::UInt: return n == 1 || n == 2 || n == 4 || n == 8;
    case ElementKind::Float: return n == 2 || n == 4 || n == 8;
    case ElementKind::Complex: return n == 8 || n == 16;
    case ElementKind::Object: return n == 4 || n == 8;  // a pointer's size where the pickle was made
    case ElementKind::DateTime:
    case ElementKind::TimeDelta: return n == 8;
    default: return true;
    }
}

// Returns argument k of v after checking the form, the argument count and the argument's kind, in
// that order, so callers can use the value's fields without further tests.
const Value& arg(const Value& v, ObjectForm form, std::size_t k, Kind kind) {
    if (v.kind != Kind::Object || v.obj->form != form || !v.obj->args || v.obj->args->seq->items.size() <= k ||
        v.obj->args->seq->items[k]->kind != kind)
        throw Error("not a numpy value the reader made");
    return *v.obj->args->seq->items[k];
}

// Reads argument 0 as a type. A dtype object of three arguments also gives its fields and aligned
// flag; a Void with fewer arguments comes back with fields null, which is how plain void is told
// from a structured type.
Dtype descr_arg(const Value& v, ObjectForm form) {
    // A structured array or scalar holds its dtype object.
    if (form != ObjectForm::NumpyDtype && v.kind == Kind::Object && v.obj->args &&
        !v.obj->args->seq->items.empty() && v.obj->args->seq->items[0]->kind == Kind::Object)
        return dtype_of(arg(v, form, 0, Kind::Object));
    auto d = parse_descr(arg(v, form, 0, Kind::Str).str());
    if (!d) throw Error("not a numpy value the reader made");
    if (form != ObjectForm::NumpyDtype || d->kind != ElementKind::Void || v.obj->args->seq->items.size() < 3)
        return *d;
    auto fields = std::make_shared<std::vector<Field>>();
    for (const Value* f : arg(v, form, 1, Kind::Tuple).seq->items) {
        const auto& t = f->seq->items;
        if (f->kind != Kind::Tuple || t.size() != 3 || t[0]->kind != Kind::Str || t[2]->kind != Kind::Int || t[2]->big ||
            t[2]->i < 0)
            throw Error("not a numpy value the reader made");
        // The field's type may be structured itself, so this recurses through dtype_of() once for
        // each level of nesting.
        fields->push_back({std::string(t[0]->str()), dtype_of(*t[1]), static_cast<std::size_t>(t[2]->i)});
    }
    d->fields = std::move(fields);
    d->aligned = arg(v, form, 2, Kind::Bool).b;
    return *d;
}

}  // namespace

bool is_time_kind(ElementKind k) { return k == ElementKind::DateTime || k == ElementKind::TimeDelta; }

// A complex aligns as one of its two halves, so 16 bytes give 8, and a str as one 4-byte
// character. A record counts as 1 unless it was made aligned; then its most demanding field
// decides.
std::size_t alignment_of(const Dtype& d) {
    switch (d.kind) {
    case ElementKind::Bool:
    case ElementKind::Bytes: return 1;
    case ElementKind::Str: return 4;
    case ElementKind::Complex: return d.itemsize / 2;
    case ElementKind::Void: {
        if (!d.aligned || !d.fields) return 1;
        std::size_t most = 1;
        for (const Field& f : *d.fields) most = std::max(most, alignment_of(f.type));
        return most;
    }
    default: return d.itemsize;
    }
}

bool host_big_endian() { return std::endian::native == std::endian::big; }

bool has_byte_order(const Dtype& d) {
    switch (d.kind) {
    case ElementKind::Bool:
    case ElementKind::Bytes:
    case ElementKind::Object:
    case ElementKind::Void: return false;
    case ElementKind::Str: return true;
    default: return d.itemsize > 1;
    }
}

// A type without a byte order counts as native on every machine.
bool is_native(const Dtype& d) { return !has_byte_order(d) || d.big_endian == host_big_endian(); }

// Indexed by the TimeUnit value, so the names must keep the enum's order.
constexpr std::string_view kUnitNames[] = {"generic", "Y", "M", "W", "D", "h", "m",
                                           "s",       "ms", "us", "ns", "ps", "fs", "as"};

std::string_view unit_name(TimeUnit u) { return kUnitNames[static_cast<std::size_t>(u)]; }

// Case matters: "M" is months and "m" is minutes. "generic" is accepted here, and callers that
// can't take it must test for it.
std::optional<TimeUnit> parse_unit(std::string_view name) {
    for (std::size_t k = 0; k < std::size(kUnitNames); ++k)
        if (kUnitNames[k] == name) return static_cast<TimeUnit>(k);
    return std::nullopt;
}

std::string unit_text(const Dtype& d) {
    if (d.unit == TimeUnit::Generic) return {};
    // A count of 1 is left out: "ns", not "1ns".
    std::string out = d.unit_count == 1 ? std::string() : std::to_string(d.unit_count);
    return out + std::string(unit_name(d.unit));
}

std::string descr_of(const Dtype& d) {
    std::string out(1, has_byte_order(d) ? (d.big_endian ? '>' : '<') : '|');
    out += kind_char(d.kind);
    // Str is written in characters, not bytes: an itemsize of 12 gives "U3".
    out += std::to_string(d.kind == ElementKind::Str ? d.itemsize / 4 : d.itemsize);
    if (is_time_kind(d.kind) && d.unit != TimeUnit::Generic) out += "[" + unit_text(d) + "]";
    return out;
}

namespace {

// "[25s]" after a datetime type code.
bool parse_unit_suffix(std::string_view s, Dtype& d) {
    // The shortest suffix is a one-letter unit in brackets, as in "[D]".
    if (s.size() < 3 || s.front() != '[' || s.back() != ']') return false;
    s = s.substr(1, s.size() - 2);
    // Splits "25s" into the count 25 and the unit "s"; with no digits the count stays 1.
    std::size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    std::int64_t count = 1;
    if (digits) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + digits, count);
        if (ec != std::errc() || count < 1 || count > std::numeric_limits<std::int32_t>::max()) return false;
    }
    auto unit = parse_unit(s.substr(digits));
    // A generic type is written with no suffix at all, so "[generic]" is refused.
    if (!unit || *unit == TimeUnit::Generic) return false;
    d.unit = *unit;
    d.unit_count = count;
    return true;
}

}  // namespace

// Accepts the byte-order mark, type letter and decimal size that descr_of() writes, and gives
// nullopt for anything else. The shortest form has three characters, as "|b1".
std::optional<Dtype> parse_descr(std::string_view s) {
    if (s.size() < 3) return std::nullopt;
    Dtype d;
    switch (s[1]) {
    case 'b': d.kind = ElementKind::Bool; break;
    case 'i': d.kind = ElementKind::Int; break;
    case 'u': d.kind = ElementKind::UInt; break;
    case 'f': d.kind = ElementKind::Float; break;
    case 'c': d.kind = ElementKind::Complex; break;
    case 'S': d.kind = ElementKind::Bytes; break;
    case 'U': d.kind = ElementKind::Str; break;
    case 'O': d.kind = ElementKind::Object; break;
    case 'M': d.kind = ElementKind::DateTime; break;
    case 'm': d.kind = ElementKind::TimeDelta; break;
    case 'V': d.kind = ElementKind::Void; break;
    default: return std::nullopt;
    }
    std::size_t n = 0;
    auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), n);
    if (ec != std::errc()) return std::nullopt;
    // Text after the size can only be the unit of a datetime or timedelta: "<M8[ns]" passes and
    // "<f8x" doesn't.
    if (end != s.data() + s.size()) {
        std::string_view rest(end, static_cast<std::size_t>(s.data() + s.size() - end));
        if (!is_time_kind(d.kind) || !parse_unit_suffix(rest, d)) return std::nullopt;
    }
    if (d.kind == ElementKind::Str) {
        // Checked before the multiplication, which could otherwise wrap round to a small size.
        // "<U3" becomes 12 bytes.
        if (n > kSaturated / 4) return std::nullopt;
        n *= 4;
    }
    if (!valid_numeric_size(d.kind, n)) return std::nullopt;
    d.itemsize = n;
    if (s[0] == '>' || s[0] == '<')
        d.big_endian = s[0] == '>';
    else if (s[0] != '|')
        return std::nullopt;
    // The mark must agree with the type: "|f8" and "<b1" are both refused. This has to wait until
    // itemsize is set, because has_byte_order() looks at it for numbers: "|i1" is right but "|i2"
    // is not. dtype_from_code() relies on this strictness.
    if (has_byte_order(d) == (s[0] == '|')) return std::nullopt;
    return d;
}

// Sizes are in bits here, for text as well: "<U3" has 12 bytes and is named "str96".
std::string dtype_name(const Dtype& d) {
    switch (d.kind) {
    case ElementKind::Bool: return "bool";
    case ElementKind::Int: return "int" + std::to_string(8 * d.itemsize);
    case ElementKind::UInt: return "uint" + std::to_string(8 * d.itemsize);
    case ElementKind::Float: return "float" + std::to_string(8 * d.itemsize);
    case ElementKind::Complex: return "complex" + std::to_string(8 * d.itemsize);
    case ElementKind::Bytes: return "bytes" + std::to_string(8 * d.itemsize);
    case ElementKind::Str: return "str" + std::to_string(8 * d.itemsize);
    case ElementKind::Object: return "object";
    case ElementKind::DateTime:
    case ElementKind::TimeDelta: {
        std::string out = d.kind == ElementKind::DateTime ? "datetime64" : "timedelta64";
        return d.unit == TimeUnit::Generic ? out : out + "[" + unit_text(d) + "]";
    }
    case ElementKind::Void: return "void" + std::to_string(8 * d.itemsize);
    }
    return {};
}

bool is_numpy_form(ObjectForm form) {
    return form == ObjectForm::NumpyDtype || form == ObjectForm::NumpyArray || form == ObjectForm::NumpyScalar;
}

// The empty shape of a 0-d array gives 1. A zero dimension gives 0 even after the product has
// saturated, and a saturated product stays so, since any later dimension above 1 exceeds
// kSaturated / n.
std::size_t ArrayView::size() const {
    std::size_t n = 1;
    for (std::uint64_t dim : shape) {
        if (dim == 0) return 0;
        if (dim > kSaturated / n) n = kSaturated;
        else n *= static_cast<std::size_t>(dim);
    }
    return n;
}

std::size_t ArrayView::offset(const std::vector<std::uint64_t>& index) const {
    // Strides follow from the order the data is stored in; the reader has
    // checked that every offset stays inside it.
    std::size_t at = 0, stride = dtype.itemsize;
    // Fortran order lets the first index vary fastest, C order the last. For shape (2, 3) of
    // 8-byte items, index (1, 0) is at 8 in Fortran order and at 24 in C order. Object elements
    // are in C order whatever the flag says, hence the second test.
    if (fortran && !objects) {
        for (std::size_t k = 0; k < shape.size(); ++k) {
            at += static_cast<std::size_t>(index[k]) * stride;
            stride *= static_cast<std::size_t>(shape[k]);
        }
    } else {
        for (std::size_t k = shape.size(); k-- > 0;) {
            at += static_cast<std::size_t>(index[k]) * stride;
            stride *= static_cast<std::size_t>(shape[k]);
        }
    }
    return at;
}

Dtype dtype_of(const Value& v) { return descr_arg(v, ObjectForm::NumpyDtype); }

ArrayView array_of(const Value& v) {
    ArrayView a;
    a.dtype = descr_arg(v, ObjectForm::NumpyArray);
    for (const Value* dim : arg(v, ObjectForm::NumpyArray, 1, Kind::Tuple).seq->items) {
        if (dim->kind != Kind::Int || dim->big || dim->i < 0) throw Error("not a numpy value the reader made");
        a.shape.push_back(static_cast<std::uint64_t>(dim->i));
    }
    if (a.dtype.kind == ElementKind::Object) {
        const auto& items = arg(v, ObjectForm::NumpyArray, 2, Kind::Tuple).seq->items;
        // The shape must be read by now, since size() multiplies it. The equal counts keep
        // object_at() inside the tuple for each offset made from a valid index.
        if (items.size() != a.size()) throw Error("not a numpy value the reader made");
        // Points at the tuple's own items rather than a copy.
        a.objects = &items;
    } else {
        a.data = arg(v, ObjectForm::NumpyArray, 2, Kind::Bytes).str();
    }
    a.fortran = arg(v, ObjectForm::NumpyArray, 3, Kind::Bool).b;
    return a;
}

// Masked arrays share the NumpyArray form; having six arguments instead of four is what sets them
// apart.
bool is_masked_array(const Value& v) {
    return v.kind == Kind::Object && v.obj->form == ObjectForm::NumpyArray && v.obj->args &&
           v.obj->args->seq->items.size() == 6;
}

// Expects a value that passed is_masked_array(), as the fill value is taken straight from index 5.
// The array part is read by array_of(), which looks at the first four arguments alone.
MaskedView masked_of(const Value& v) {
    MaskedView m{array_of(v), arg(v, ObjectForm::NumpyArray, 4, Kind::Bytes).str(), nullptr};
    const Value* fill = v.obj->args->seq->items[5];
    if (fill->kind != Kind::None) {
        if (fill->kind != Kind::Object || fill->obj->form != ObjectForm::NumpyScalar)
            throw Error("not a numpy value the reader made");
        m.fill = fill;
    }
    // One mask byte for each element, whatever the itemsize: shape (2, 3) needs 6.
    if (m.mask.size() != m.array.size()) throw Error("not a numpy value the reader made");
    return m;
}

// The data's length was matched to the itemsize when build_scalar() made the object, and isn't
// compared again here.
ScalarView scalar_of(const Value& v) {
    return {descr_arg(v, ObjectForm::NumpyScalar), arg(v, ObjectForm::NumpyScalar, 1, Kind::Bytes).str()};
}

}  // namespace lumeridge::core::numpy
