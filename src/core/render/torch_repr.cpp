/*
 * Turns torch tensors, parameters and storages from a pickle into the text torch prints for them.
 * A tensor goes through two passes: a Formatter reads all the shown elements to settle one
 * notation and column width, then TensorText walks the dimensions recursively and writes each
 * element with it. tensor_repr puts the suffixes such as dtype and device after that body. A
 * storage skips the shared formatting and is read and written in chunks, one element to a line.
 * All of this builds the multi-line form; append_torch_text folds it afterwards if one line is
 * wanted.
 */
#include "core/render/torch_repr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/pickle/torch_model.h"
#include "core/render/line_writer.h"
#include "core/render/scalar_repr.h"

namespace lumeridge::core::render {

namespace {

using torch::ElementKind;
using torch::TensorView;

// Assembles the bytes from the last down to the first, so the result doesn't depend on the host's
// byte order. n must be at most 8.
std::uint64_t load_le(const char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

// Exponent 0 holds zeros and subnormals, frac * 2^-24; exponent 31 holds infinity, or NaN if frac
// isn't 0. Other values get the implied bit 0x400: 0x3C00 has exponent 15 and frac 0, so 1024 *
// 2^-10 = 1. The sign comes last, which keeps -0.0 negative.
double half_to_double(std::uint16_t h) {
    const int sign = h >> 15, exp = (h >> 10) & 0x1f, frac = h & 0x3ff;
    double v;
    if (exp == 0) v = std::ldexp(frac, -24);
    else if (exp == 31) v = frac ? NAN : INFINITY;
    else v = std::ldexp(frac | 0x400, exp - 25);
    return sign ? -v : v;
}

float bits_to_float(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Element k of the shown data as a double; part 1 is a complex number's
// imaginary part.
double element(const TensorView& t, std::size_t k, int part = 0) {
    const std::size_t size = t.dtype->itemsize;
    const char* p = t.shown.data() + k * size;
    switch (t.dtype->kind) {
    case ElementKind::Half: return half_to_double(static_cast<std::uint16_t>(load_le(p, 2)));
    // A bfloat16 is the upper half of a 32-bit float: 0x3F80 becomes 0x3F800000, which is 1.0.
    case ElementKind::BFloat16: return bits_to_float(static_cast<std::uint32_t>(load_le(p, 2)) << 16);
    case ElementKind::Float:
        if (size == 4) return bits_to_float(static_cast<std::uint32_t>(load_le(p, 4)));
        break;
    case ElementKind::Complex:
        if (size == 8) return bits_to_float(static_cast<std::uint32_t>(load_le(p + 4 * part, 4)));
        // The parts of a complex number lie next to each other, real first; here each is a double,
        // loaded below just as a plain 8-byte float is.
        p += 8 * part;
        break;
    default: return 0;
    }
    std::uint64_t bits = load_le(p, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Any nonzero byte pattern of a Bool is "True". A signed element narrower than 8 bytes has its
// upper bits filled when its top bit is set: the byte 0xFE loads as 254 and becomes -2. Eight-byte
// elements must skip that step, as a shift by 64 bits is undefined.
std::string integer_text(const TensorView& t, std::size_t k) {
    const std::size_t size = t.dtype->itemsize;
    const char* p = t.shown.data() + k * size;
    std::uint64_t u = load_le(p, size);
    if (t.dtype->kind == ElementKind::Bool) return u ? "True" : "False";
    if (t.dtype->kind == ElementKind::UInt) return std::to_string(u);
    // Sign-extended from the element's width.
    if (size < 8 && (u >> (8 * size - 1)) & 1) u |= ~std::uint64_t{0} << (8 * size);
    return std::to_string(static_cast<std::int64_t>(u));
}

// The buffer holds even the largest double at four decimals: 309 digits, a point, the decimals and
// a sign.
std::string printf_text(const char* format, double d) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, d);
    return buf;
}

// Python's "{:.Nf}" and "{:.Ne}" of a float: as printf, but NaN of either
// sign is "nan".
std::string fixed(double d, int digits) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char format[16];
    // Builds the format first: digits = 4 gives "%.4f".
    std::snprintf(format, sizeof format, "%%.%df", digits);
    return printf_text(format, d);
}

std::string scientific(double d, int digits) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char format[16];
    std::snprintf(format, sizeof format, "%%.%de", digits);
    return printf_text(format, d);
}

constexpr int kPrecision = 4;

// torch's _Formatter: one notation and width for all the shown elements.
class Formatter {
public:
    // Chooses the notation from the finite nonzero elements alone. Zeros, infinities and NaN have
    // no say in it or in the width, so an "inf" among one-digit whole numbers is wider than its
    // column. With no such element, whole-number notation and width 1 remain.
    Formatter(const TensorView& t, int part) : t_(t), part_(part) {
        const std::size_t count = t.shown.size() / t.dtype->itemsize;
        floating_ = t.dtype->kind == ElementKind::Half || t.dtype->kind == ElementKind::BFloat16 ||
                    t.dtype->kind == ElementKind::Float || t.dtype->kind == ElementKind::Complex;
        if (!floating_) {
            for (std::size_t k = 0; k < count; ++k) width_ = std::max(width_, integer_text(t, k).size());
            return;
        }
        std::vector<double> values;
        for (std::size_t k = 0; k < count; ++k) {
            double d = element(t, k, part);
            if (std::isfinite(d) && d != 0) values.push_back(d);
        }
        if (values.empty()) return;
        // Zeros were dropped above, so lo ends up positive and hi / lo never divides by zero.
        double lo = INFINITY, hi = 0;
        for (double d : values) {
            lo = std::min(lo, std::fabs(d));
            hi = std::max(hi, std::fabs(d));
            if (d != std::ceil(d)) int_mode_ = false;
        }
        if (int_mode_) {
            // Whole numbers turn to scientific notation on a wide spread or great size: 1 and 2000
            // have a ratio of 2000 and give "2.0000e+03", while 1 and 1000 stay "1." and "1000.".
            if (hi / lo > 1000.0 || hi > 1.0e8) {
                sci_mode_ = true;
                for (double d : values) width_ = std::max(width_, scientific(d, kPrecision).size());
            } else {
                // The extra column is for the point that format() appends.
                for (double d : values) width_ = std::max(width_, fixed(d, 0).size() + 1);
            }
        } else if (hi / lo > 1000.0 || hi > 1.0e8 || lo < 1.0e-4) {
            sci_mode_ = true;
            for (double d : values) width_ = std::max(width_, scientific(d, kPrecision).size());
        } else {
            for (double d : values) width_ = std::max(width_, fixed(d, kPrecision).size());
        }
    }

    std::size_t width() const { return width_; }

    // Must pick the same notation as the constructor did, or the measured width no longer fits the
    // text.
    std::string format(std::size_t k) const {
        std::string s;
        if (!floating_) {
            s = integer_text(t_, k);
        } else {
            const double d = element(t_, k, part_);
            if (sci_mode_) {
                s = scientific(d, kPrecision);
            } else if (int_mode_) {
                s = fixed(d, 0);
                if (std::isfinite(d)) s += '.';
            } else {
                s = fixed(d, kPrecision);
            }
        }
        // Pads on the left only. Text wider than the column stays as it is, and the test also
        // keeps the unsigned subtraction from wrapping.
        if (s.size() < width_) s.insert(0, width_ - s.size(), ' ');
        return s;
    }

private:
    // Held by reference: the view must outlive the formatter, and TensorText likewise.
    const TensorView& t_;
    int part_;
    bool floating_ = false;
    bool int_mode_ = true;
    bool sci_mode_ = false;
    std::size_t width_ = 1;
};

class TensorText {
public:
    explicit TensorText(const TensorView& t) : t_(t), real_(t, 0) {
        if (t.dtype->kind == ElementKind::Complex) imag_.emplace_back(t, 1);
        summarised_ = t.summarised();
        // How many indices of each dimension are shown; slice() needs these counts to find an
        // element among the shown ones.
        for (std::uint64_t s : t.shape) kept_.push_back(torch::shown_indices(s, summarised_).size());
    }

    // A tensor without dimensions has a single element and no brackets.
    std::string body(int indent) const { return t_.shape.empty() ? value(0) : slice(0, 0, indent); }

private:
    std::string value(std::size_t k) const {
        std::string real = real_.format(k);
        if (imag_.empty()) return real;
        std::string imag = imag_[0].format(k) + "j";
        // Padding goes, as the number must directly follow the real part. The "j" guarantees a
        // character to stop at, so imag is never empty below. 1 and 2 give "1.0000+2.0000j" in
        // fixed notation.
        imag.erase(0, imag.find_first_not_of(' '));
        if (imag[0] == '+' || imag[0] == '-') return real + imag;
        return real + "+" + imag;
    }

    bool cut(std::size_t dim) const { return summarised_ && t_.shape[dim] > 2 * torch::kEdgeItems; }

    // The dimension `dim` of the shown elements from flat position `base`.
    std::string slice(std::size_t dim, std::size_t base, int indent) const {
        // Positions count shown elements in row-major order. With 2 rows of 3 shown, row 1 is
        // called with base 1, and its column 2 is at 1 * 3 + 2 = 5.
        const std::size_t n = kept_[dim];
        const std::size_t dims = t_.shape.size();
        if (dim + 1 == dims) {
            // Two columns for ", ", and one more for the "j" of a complex number. With 73 columns
            // left and a width of 6, 73 / 8 gives 9 elements to a line; at least 1 is kept, since
            // the count is a divisor below.
            std::size_t element_length = real_.width() + 2;
            if (!imag_.empty()) element_length += imag_[0].width() + 1;
            const long per_line = std::max<long>(
                1, static_cast<long>(std::floor(static_cast<double>(torch::kLineWidth - indent) /
                                                static_cast<double>(element_length))));
            std::vector<std::string> data;
            for (std::size_t j = 0; j < n; ++j) {
                // The dots are an entry of their own and take a place in the line's count.
                if (cut(dim) && j == torch::kEdgeItems) data.push_back(" ...");
                data.push_back(value(base * n + j));
            }
            std::string out = "[";
            for (std::size_t j = 0; j < data.size(); ++j) {
                if (j) out += j % static_cast<std::size_t>(per_line) ? ", " : ",\n" + std::string(indent + 1, ' ');
                out += data[j];
            }
            return out + "]";
        }
        // One line break for each dimension below this one: rows of a matrix are one break apart,
        // matrices of a 3-D tensor two, which leaves a blank line.
        const std::string between = "," + std::string(dims - dim - 1, '\n') + std::string(indent + 1, ' ');
        std::string out = "[";
        for (std::size_t j = 0; j < n; ++j) {
            if (j) out += between;
            if (cut(dim) && j == torch::kEdgeItems) out += "..." + between;
            out += slice(dim + 1, base * n + j, indent + 1);
        }
        return out + "]";
    }

    const TensorView& t_;
    Formatter real_;
    std::vector<Formatter> imag_;
    bool summarised_ = false;
    std::vector<std::size_t> kept_;
};

std::string size_text(const std::vector<std::uint64_t>& shape) {
    std::string s = "(";
    for (std::size_t k = 0; k < shape.size(); ++k) {
        if (k) s += ", ";
        s += std::to_string(shape[k]);
    }
    return s + (shape.size() == 1 ? ",)" : ")");
}

std::string tensor_repr(const TensorView& t) {
    const std::string prefix = "tensor(";
    const int indent = static_cast<int>(prefix.size());
    std::vector<std::string> suffixes;
    if (t.device != "cpu") suffixes.push_back("device='" + std::string(t.device) + "'");
    const std::string dtype = "dtype=torch." + std::string(t.dtype->name);
    std::string body;
    if (t.numel() == 0) {
        // "[]" alone already says shape (0), so any other empty shape has to be spelled out.
        if (t.shape.size() != 1) suffixes.push_back("size=" + size_text(t.shape));
        if (t.dtype->name != "float32") suffixes.push_back(dtype);
        body = "[]";
    } else {
        const std::string_view n = t.dtype->name;
        // These four dtypes can be told from the printed elements. An empty tensor has none to
        // tell from, so above only float32 goes unnamed.
        if (n != "float32" && n != "complex64" && n != "int64" && n != "bool") suffixes.push_back(dtype);
        body = TensorText(t).body(indent);
    }
    if (t.requires_grad) suffixes.push_back("requires_grad=True");
    std::string out = prefix + body;
    // Without a break, Python's rfind gives -1, and the same formula comes to the size plus 2.
    const std::size_t nl = out.rfind('\n');
    // torch counts the last line as its length from the break, plus one.
    std::size_t last_line = nl == std::string::npos ? out.size() + 2 : out.size() - nl + 1;
    for (const std::string& suffix : suffixes) {
        if (last_line + suffix.size() + 2 > static_cast<std::size_t>(torch::kLineWidth)) {
            // A suffix that would pass the line width starts a new line under the first character
            // after "tensor(", and the count restarts there.
            out += ",\n" + std::string(indent, ' ') + suffix;
            last_line = indent + suffix.size();
        } else {
            out += ", " + suffix;
            last_line += suffix.size() + 2;
        }
    }
    return out + ")";
}

// str() of the Python scalar that indexing a storage gives.
void append_storage_element(std::string& out, const TensorView& t, std::size_t k) {
    switch (t.dtype->kind) {
    case ElementKind::Bool:
    case ElementKind::Int:
    case ElementKind::UInt: out += integer_text(t, k); return;
    case ElementKind::Complex: append_complex(out, element(t, k, 0), element(t, k, 1)); return;
    default: append_float(out, element(t, k), true, false); return;
    }
}

// As torch 1.13 prints a storage: every element on its own line after a
// space, then a line naming it. It has no summarised form, so a storage of
// millions of elements makes text that the budget refuses, as any value
// whose text is that large.
std::string storage_repr(const Value& v) {
    // Items 0, 1 and 3 are the dtype's name, the element count and the device; the list must hold
    // at least four.
    const auto& a = v.obj->args->seq->items;
    const torch::Dtype* dtype = torch::dtype_by_name(a[0]->str());
    if (!dtype || !v.obj->external) throw Error("not a torch storage the reader made");
    const auto numel = static_cast<std::uint64_t>(a[1]->i);
    const std::string info = "[torch.storage.TypedStorage(dtype=torch." + std::string(a[0]->str()) + ", device=" +
                             std::string(a[3]->str()) + ") of size " + std::to_string(numel) + "]";
    std::string out = " ";
    constexpr std::uint64_t kStep = 1 << 16;
    std::string chunk;
    TensorView view;
    view.dtype = dtype;
    // 70000 elements are read as 65536 and then 4464. k counts from the chunk's start, so only
    // from + k tells the very first element, which gets no break before it.
    for (std::uint64_t from = 0; from < numel; from += kStep) {
        const std::uint64_t n = std::min(kStep, numel - from);
        chunk.resize(static_cast<std::size_t>(n * dtype->itemsize));
        v.obj->external->read(from * dtype->itemsize, chunk.size(), chunk.data());
        view.shown = chunk;
        for (std::size_t k = 0; k < n; ++k) {
            if (from + k) out += "\n ";
            append_storage_element(out, view, k);
        }
        // Checked after each chunk, so a huge storage is not read to its end first.
        check_budget(out);
    }
    return out + "\n" + info;
}

std::string repr(const Value& v) {
    switch (v.obj->form) {
    case ObjectForm::TorchTensor: return tensor_repr(torch::tensor_of(v));
    case ObjectForm::TorchParameter:
        // A parameter wraps its tensor as its first argument.
        return "Parameter containing:\n" + tensor_repr(torch::tensor_of(*v.obj->args->seq->items[0]));
    case ObjectForm::TorchStorage: return storage_repr(v);
    default: throw Error("not a torch value the reader made");
    }
}

}  // namespace

// The kind is tested first because only an Object's obj may be looked at; the functions below read
// obj unchecked.
bool is_torch_value(const Value& v) { return v.kind == Kind::Object && torch::is_torch_form(v.obj->form); }

void append_torch_text(std::string& out, const Value& v, bool one_line) {
    const std::string text = repr(v);
    if (!one_line) {
        out += text;
        return;
    }
    // A break and all breaks and spaces after it become one space, so "[[1, 2],\n        [3, 4]]"
    // reads "[[1, 2], [3, 4]]".
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\n') {
            out += text[k];
            continue;
        }
        while (k + 1 < text.size() && (text[k + 1] == '\n' || text[k + 1] == ' ')) ++k;
        out += ' ';
    }
}

// Must not exceed the real length in either form. "tensor(" and ")" make 8; "Parameter
// containing:" and its break add 22, making 30. The fixed words of a storage's last line come to
// 60, above the 50 given here. Check these numbers whenever the texts change.
std::size_t torch_text_lower_bound(const Value& v) {
    if (v.obj->form == ObjectForm::TorchStorage) return 50;
    return v.obj->form == ObjectForm::TorchParameter ? 30 : 8;
}

}  // namespace lumeridge::core::render
