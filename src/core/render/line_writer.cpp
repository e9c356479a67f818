/*
 * Writes a value's repr on a single line, giving up once it cannot fit the column cap. write
 * resets the column count and calls put, which handles scalars itself and sends containers to
 * put_container, which calls put again for the elements. A false result means the line did not
 * fit, and the text written until then stays in out_. Besides the line itself, a write can leave
 * behind the extents of the outermost container's elements and the sorted order of an outermost
 * dict. Nesting that is too deep and text that is too large throw instead of returning false.
 */
#include "core/render/line_writer.h"

#include <algorithm>

#include "core/error.h"
#include "core/render/order.h"
#include "core/render/render.h"
#include "core/render/scalar_repr.h"
#include "core/render/unicode.h"
#include "core/value/memory_block.h"

namespace lumeridge::core::render {

// bytes is the total capacity wanted, not an addition to it. Growth at least doubles: a capacity
// of 100 asked for 150 becomes 200 or more, so repeated small requests don't copy the text each
// time.
void reserve_text(std::string& out, std::size_t bytes) {
    if (out.capacity() >= bytes) return;
    std::string bigger;
    bigger.reserve(std::max(bytes, 2 * out.capacity()));
    // The advice comes before the append, while most of the new buffer's pages are still
    // untouched.
    advise_huge_pages(bigger.data(), bigger.capacity());
    bigger.append(out);
    out.swap(bigger);
}

// Meant for container kinds only: anything not listed gets the frozenset text.
std::string_view recursion_marker(Kind k) {
    switch (k) {
    case Kind::List: return "<Recursion on list>";
    case Kind::Tuple: return "<Recursion on tuple>";
    case Kind::Dict: return "<Recursion on dict>";
    case Kind::Set: return "<Recursion on set>";
    default: return "<Recursion on frozenset>";
    }
}

void check_depth(int depth) {
    if (depth > kMaxNesting)
        throw Error("The value is nested too deeply to be shown (more than " + std::to_string(kMaxNesting) +
                    " levels)");
}

void check_budget(const std::string& out) { check_budget(out.size()); }

void check_budget(std::size_t bytes) {
    if (bytes > kMaxRenderedBytes) throw_too_large();
}

void throw_too_large() { throw_too_large(kMaxRenderedBytes); }

// The limit is shown in whole MiB, rounded down by the shift.
void throw_too_large(std::size_t limit) {
    throw Error("The value's text is too large to be shown (more than " + std::to_string(limit >> 20) + " MiB)");
}

// Text is appended to out_ without clearing it, but columns count from zero. first_ marks the
// outermost value, the one whose parts and order may be kept.
bool LineWriter::write(const Value& v, std::size_t cap, int depth) {
    cap_ = cap;
    cols_ = 0;
    first_ = &v;
    return put(v, depth) && !over();
}

bool LineWriter::put(const Value& v, int depth) {
    std::size_t room = cols_ <= cap_ ? cap_ - cols_ : 0;
    switch (v.kind) {
    case Kind::None: add("None"); break;
    case Kind::Bool: add(v.b ? "True" : "False"); break;
    case Kind::Int: {
        // The bound is exact or one too many: only a number surely too wide
        // is refused unwritten, the rest are measured once written.
        if (v.big && big_int_width_bound(v) - 1 > room) return false;
        // With room for 10 columns, a bound of 11 may still mean 10 and is written, while a bound
        // of 12 means at least 11 and was refused above.
        std::size_t at = out_.size();
        append_int(out_, v);
        cols_ += out_.size() - at;
        break;
    }
    case Kind::Float:
    case Kind::Complex: {
        std::size_t at = out_.size();
        if (v.kind == Kind::Float)
            append_float(out_, v.f, true, false);
        else
            append_complex(out_, v.c->real(), v.c->imag());
        cols_ += out_.size() - at;
        break;
    }
    // A repr is written first and measured after: its width is the code
    // points written. Texts too long to fit whatever their content are
    // refused before that (at most 4 bytes per code point), so a refused
    // attempt writes little.
    case Kind::Str: {
        // The 2 is for the quotes. With room 11, 40 bytes are refused, since even ten 4-byte
        // characters need 12 columns; with room 12 they are written and then measured.
        if (v.str().size() / 4 + 2 > room) return false;
        cols_ += append_str_repr_width(out_, v.str());
        break;
    }
    case Kind::Bytes:
    case Kind::ByteArray: {
        bool array = v.kind == Kind::ByteArray;
        // A byte takes at least one column; b'' adds 3 and bytearray(b'') 14.
        if (v.str().size() + (array ? 14 : 3) > room) return false;
        std::size_t at = out_.size();
        if (array) out_ += "bytearray(";
        append_bytes_repr(out_, v.str(), array);
        if (array) out_ += ')';
        cols_ += out_.size() - at;
        break;
    }
    case Kind::Global:
    case Kind::Object:
        if (!put_object(v, depth)) return false;
        break;
    default:
        if (!put_container(v, depth)) return false;
        break;
    }
    if (out_.size() > limit_) throw_too_large(limit_);
    return !over();
}

// Puts one element and records where its text lies in out_ and how many columns it took. A failed
// element is recorded too, with whole false, so the last record may cover cut-off text.
bool LineWriter::put_part(const Value& v, int depth) {
    const std::size_t begin = out_.size();
    const std::size_t cols = cols_;
    // Written whole and within the cap only when put succeeds; otherwise
    // what it wrote is still a lower bound on its width.
    const bool whole = put(v, depth);
    parts_->push_back({begin, out_.size(), cols_ - cols, whole});
    return whole;
}

bool LineWriter::put_container(const Value& v, int depth) {
    // Tested before the depth, so a tracked cycle ends in a marker instead of an error.
    if (track_path_ && path_.contains(&v)) {
        add(in_repr_ ? repr_recursion_marker(v.kind) : recursion_marker(v.kind));
        return !over();
    }
    check_depth(depth);
    std::size_t n = v.kind == Kind::Dict ? v.dict->entries.size() : v.seq->items.size();
    if (n == 0) {
        switch (v.kind) {
        case Kind::List: add("[]"); break;
        case Kind::Tuple: add("()"); break;
        case Kind::Dict: add("{}"); break;
        case Kind::Set: add("set()"); break;
        default: add("frozenset()"); break;
        }
        return !over();
    }
    // Every element takes at least one column and every separator two.
    std::size_t least = v.kind == Kind::Dict ? 6 * n : 3 * n;
    // The estimate includes the brackets: [1, 2, 3] takes 3 * 3 = 9 columns and {1: 2} takes 6. A
    // long container is thus refused before its elements are visited or its keys sorted.
    if (cols_ + least > cap_) return false;

    if (track_path_) path_.push(&v);
    // Takes v off the path on every way out, including the early returns and a throw; left there,
    // a later use of the same container would be shown as recursion.
    struct Pop {
        Ancestors& path;
        bool tracked;
        ~Pop() {
            if (tracked) path.pop();
        }
    } pop{path_, track_path_};

    switch (v.kind) {
    case Kind::List: add("["); break;
    case Kind::Tuple: add("("); break;
    case Kind::Dict:
    case Kind::Set: add("{"); break;
    default: add("frozenset({"); break;
    }
    if (v.kind == Kind::Dict) {
        auto put_entry = [&](const DictEntry& e, bool first) {
            if (!first) add(", ");
            if (!put(*e.key, depth + 1)) return false;
            add(": ");
            return put(*e.value, depth + 1);
        };
        if (sort_dicts_ && keep_ && &v == first_) {
            // Null while the sort runs, so an order left unfinished by a throw is not taken for
            // this dict's. The order is complete before the first entry is written and so outlasts
            // a line that doesn't fit.
            keep_->dict = nullptr;
            keep_->sorter(depth).sort(*v.dict, keep_->order);
            keep_->dict = &v.dict;
            for (std::size_t k = 0; k < n; ++k) {
                const DictEntry& e = *keep_->order[k];
                if (k) add(", ");
                if (!put(*e.key, depth + 1)) return false;
                add(": ");
                // Only the values are recorded as parts, not the keys, and only in this branch: an
                // outermost dict written without sorting or without keep_ records none.
                if (!(parts_ ? put_part(*e.value, depth + 1) : put(*e.value, depth + 1))) return false;
            }
        } else if (sort_dicts_ && keep_) {
            // The order is asked for by depth because this loop is still reading it while dicts
            // nested in the entries sort their own.
            auto& order = keep_->room(depth);
            keep_->sorter(depth).sort(*v.dict, order);
            for (std::size_t k = 0; k < n; ++k)
                if (!put_entry(*order[k], k == 0)) return false;
        } else if (sort_dicts_) {
            auto order = sorted_entries(*v.dict);
            for (std::size_t k = 0; k < n; ++k)
                if (!put_entry(*order[k], k == 0)) return false;
        } else {
            for (std::size_t k = 0; k < n; ++k)
                if (!put_entry(v.dict->entries[k], k == 0)) return false;
        }
    } else {
        const auto& items = v.seq->items;
        // Sets and frozensets record no parts, even when outermost.
        const bool record = parts_ && &v == first_ && (v.kind == Kind::List || v.kind == Kind::Tuple);
        for (std::size_t k = 0; k < n; ++k) {
            if (k) add(", ");
            if (!(record ? put_part(*items[k], depth + 1) : put(*items[k], depth + 1))) return false;
        }
    }
    switch (v.kind) {
    case Kind::List: add("]"); break;
    // The comma of a one-element tuple is not in the estimate: (1,) under a cap of 3 passes the
    // early test with 3 columns and is refused only at the end with 4.
    case Kind::Tuple: add(n == 1 ? ",)" : ")"); break;
    case Kind::Dict:
    case Kind::Set: add("}"); break;
    default: add("})"); break;
    }
    return !over();
}

}  // namespace lumeridge::core::render
