// The panel text form: pprint's layout with indent 2 and width 80. A value is
// written on one line when it fits; only a container, text or byte string
// that doesn't fit is broken, each of its parts laid out again at its own
// column. The fit test stops after at most a line's worth of output, so every
// part is laid out once per position and the cost stays linear in the text.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/render/line_writer.h"
#include "core/render/object_panel.h"
#include "core/render/order.h"
#include "core/render/render.h"
#include "core/render/scalar_repr.h"
#include "core/render/size_bound.h"
#include "core/render/text_cut.h"
#include "core/render/unicode.h"

namespace lumeridge::core::render {
namespace {

class PanelLayout : public PanelSteps {
public:
    // With a sink, the text is handed to it a piece at a time and out only
    // buffers what was made since; limit bounds the whole text either way.
    // track_path: false when the value is known to hold no recursion
    // (TextSizeBound::no_recursion); the path of containers is then not kept.
    explicit PanelLayout(std::string& out, const TextSink* sink = nullptr, std::size_t limit = kMaxRenderedBytes,
                         bool track_path = true)
        : out_(out), sink_(sink), limit_(limit), track_path_(track_path) {}
    virtual ~PanelLayout() = default;

    // indent: the column v starts at; allowance: the columns that must follow
    // it on its last line; top: v is the whole value; known: what the failed
    // one-line attempt of v's container wrote of v, in saved_.
    void format(const Value& v, long indent, long allowance, bool top, int depth,
                const WrittenPart* known = nullptr);

    // The steps objects are broken with.
    std::string& out() override { return out_; }
    Ancestors& path() override { return path_; }
    void value(const Value& v, long indent, long allowance, int depth) override {
        format(v, indent, allowance, false, depth);
    }
    void one_line(const Value& v, int depth) override {
        LineWriter(out_, path_, true, nullptr, nullptr, room_left(), track_path_)
            .write(v, static_cast<std::size_t>(-1), depth);
    }
    void items(std::span<Value* const> items, long indent, long allowance, int depth) override;
    void entries(const std::vector<const DictEntry*>& order, long indent, long allowance, int depth) override;

    // What out may hold before the whole text passes the limit.
    std::size_t room_left() const { return written_ < limit_ ? limit_ - written_ : 0; }

    // Throws once the text passes the limit.
    void check_total() const {
        if (written_ + out_.size() > limit_) throw_too_large(limit_);
    }

private:
    // The parts of a failed attempt, parts_[first, first + count).
    struct Known {
        std::size_t first = 0;
        std::size_t count = 0;
    };
    void items(const std::vector<const Value*>& items, long indent, long allowance, int depth);
    template <class Items>
    void items_known(const Items& items, long indent, long allowance, int depth, Known known);
    void dict(const Value& v, long indent, long allowance, int depth, Known known);
    void entries_known(const std::vector<const DictEntry*>& order, long indent, long allowance, int depth,
                       Known known);
    // The part of item k, copied: formatting the item adds parts of its own.
    const WrittenPart* known_part(Known known, std::size_t k, WrittenPart& copy) const {
        if (k >= known.count) return nullptr;
        copy = parts_[known.first + k];
        return &copy;
    }
    void text(std::string_view s, long indent, long allowance, bool top);
    void bytes(std::string_view s, long indent, long allowance, bool top);
    template <class Write>
    void write_pieces(std::string_view s, long indent, bool parens, Write write);
    void enter(const Value& v) {
        if (track_path_) path_.push(&v);
    }
    void leave() {
        if (track_path_) path_.pop();
    }
    void newline(long indent) {
        spill();
        // One copy of the comma, the break and the indent, from a line of
        // them, for any indent the panel's width leaves room for.
        static constexpr std::string_view kBreak =
            ",\n                                                                                ";
        const auto spaces = static_cast<std::size_t>(indent);
        if (spaces + 2 <= kBreak.size()) {
            out_.append(kBreak.data(), spaces + 2);
        } else {
            out_ += ",\n";
            out_.append(spaces, ' ');
        }
    }
    // Called only where everything in out is final: between the parts of a
    // broken value, never inside a one-line attempt that may be taken back.
    void spill() {
        if (!sink_ || out_.size() < kSpillAt) return;
        check_total();
        written_ += out_.size();
        (*sink_)(out_);
        out_.clear();
    }
    static constexpr std::size_t kRoom = 4096;
    // Large enough that writing it costs far more than handing it over,
    // small enough to stay in the cache.
    static constexpr std::size_t kSpillAt = std::size_t{1} << 20;

    std::string& out_;
    const TextSink* sink_;
    std::size_t limit_;
    std::size_t written_ = 0;  // handed to the sink so far
    const bool track_path_;
    Ancestors path_;
    SortedDict sorted_;
    std::vector<Piece> pieces_;  // of the text or byte string being cut
    // The parts of the failed attempts of the containers being broken, and
    // their text, each attempt's after its parent's.
    std::vector<WrittenPart> parts_;
    std::string saved_;
};

void PanelLayout::format(const Value& v, long indent, long allowance, bool top, int depth, const WrittenPart* known) {
    // Room for the one-line attempt below and then some (a long text or
    // byte string, broken and escaped, takes a few times its size), so the
    // text grows in a few large steps.
    std::size_t room = kRoom;
    if (v.kind == Kind::Str || v.kind == Kind::Bytes || v.kind == Kind::ByteArray) room += 6 * v.str().size();
    if (out_.capacity() - out_.size() < room) reserve_text(out_, out_.size() + room);
    if (v.is_container() && track_path_ && path_.contains(&v)) {
        out_ += recursion_marker(v.kind);
        return;
    }
    long max_width = kPanelWidth - indent - allowance;
    // The container's attempt either wrote v whole, so that v's one-line
    // form is known, or at least showed it too wide for its own line.
    if (known && known->whole && max_width >= 0 && known->cols <= static_cast<std::size_t>(max_width)) {
        out_.append(saved_, known->begin, known->end - known->begin);
        return;
    }
    const bool attempt = max_width >= 0 && !(known && known->cols > static_cast<std::size_t>(max_width));
    std::size_t mark = out_.size();
    const std::size_t parts_at = parts_.size();
    const std::size_t saved_at = saved_.size();
    LineWriter line(out_, path_, true, &sorted_, &parts_, room_left(), track_path_);
    if (attempt && line.write(v, static_cast<std::size_t>(max_width), depth)) {
        parts_.resize(parts_at);
        return;
    }
    Known parts{parts_at, parts_.size() - parts_at};
    if (parts.count) {
        const std::size_t from = parts_[parts_at].begin;
        saved_.append(out_, from, parts_.back().end - from);
        for (std::size_t k = parts_at; k < parts_.size(); ++k) {
            parts_[k].begin = parts_[k].begin - from + saved_at;
            parts_[k].end = parts_[k].end - from + saved_at;
        }
    }
    // Dropped however v's layout ends.
    struct Drop {
        PanelLayout& layout;
        std::size_t parts_at, saved_at;
        ~Drop() {
            layout.parts_.resize(parts_at);
            layout.saved_.resize(saved_at);
        }
    } drop{*this, parts_at, saved_at};
    out_.resize(mark);
    check_depth(depth);

    // An empty container past the right margin keeps its one-line form
    // ("[]", not pprint's "[ ]"): there is nothing to break.
    bool empty_container = (v.kind == Kind::List || v.kind == Kind::Tuple) ? v.seq->items.empty()
                           : v.kind == Kind::Dict                          ? v.dict->entries.empty()
                                                                           : false;
    if (empty_container) {
        line.write(v, static_cast<std::size_t>(-1), depth);
        check_total();
        return;
    }

    switch (v.kind) {
    case Kind::List:
    case Kind::Tuple: {
        bool single = v.kind == Kind::Tuple && v.seq->items.size() == 1;
        out_ += v.kind == Kind::List ? '[' : '(';
        enter(v);
        items_known(v.seq->items, indent, allowance + (single ? 2 : 1), depth, parts);
        leave();
        out_ += v.kind == Kind::List ? "]" : (single ? ",)" : ")");
        break;
    }
    case Kind::Dict:
        enter(v);
        dict(v, indent, allowance, depth, parts);
        leave();
        break;
    case Kind::Set:
    case Kind::FrozenSet: {
        if (v.seq->items.empty()) {
            line.write(v, static_cast<std::size_t>(-1), depth);
            break;
        }
        bool frozen = v.kind == Kind::FrozenSet;
        out_ += frozen ? "frozenset({" : "{";
        enter(v);
        items(sorted_items(*v.seq), indent + (frozen ? 10 : 0), allowance + (frozen ? 2 : 1), depth);
        leave();
        out_ += frozen ? "})" : "}";
        break;
    }
    case Kind::Str:
        text(v.str(), indent, allowance, top);
        break;
    case Kind::Bytes:
        bytes(v.str(), indent, allowance, top);
        break;
    case Kind::ByteArray:
        out_ += "bytearray(";
        bytes(v.str(), indent + 10, allowance + 1, false);
        out_ += ')';
        break;
    case Kind::Object:
        break_object(v, *this, indent, allowance, depth);
        break;
    default:
        line.write(v, static_cast<std::size_t>(-1), depth);
        break;
    }
    check_total();
}

void PanelLayout::items(const std::vector<const Value*>& items, long indent, long allowance, int depth) {
    items_known(items, indent, allowance, depth, Known{});
}

void PanelLayout::items(std::span<Value* const> items, long indent, long allowance, int depth) {
    items_known(items, indent, allowance, depth, Known{});
}

template <class Items>
void PanelLayout::items_known(const Items& items, long indent, long allowance, int depth, Known known) {
    indent += 2;
    out_ += ' ';
    WrittenPart part;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k) newline(indent);
        format(*items[k], indent, k + 1 == items.size() ? allowance : 1, false, depth + 1,
               known_part(known, k, part));
    }
}

void PanelLayout::dict(const Value& v, long indent, long allowance, int depth, Known known) {
    out_ += '{';
    std::vector<const DictEntry*> order;
    if (sorted_.dict == &v.dict) {
        order.swap(sorted_.order);  // the failed one-line attempt sorted it
    } else {
        sorted_.sorter(depth).sort(*v.dict, order);
        known = Known{};  // in another order, if any
    }
    sorted_.dict = nullptr;
    entries_known(order, indent, allowance + 1, depth, known);
    out_ += '}';
}

void PanelLayout::entries(const std::vector<const DictEntry*>& order, long indent, long allowance, int depth) {
    entries_known(order, indent, allowance, depth, Known{});
}

void PanelLayout::entries_known(const std::vector<const DictEntry*>& order, long indent, long allowance, int depth,
                                Known known) {
    out_ += ' ';
    indent += 2;
    LineWriter key_line(out_, path_, true, nullptr, nullptr, room_left(), track_path_);
    WrittenPart part;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k) newline(indent);
        // Keys are never broken; a text key, the usual one, is written as
        // the line writer would write it, without its bookkeeping.
        const Value& key = *order[k]->key;
        long key_width;
        if (key.kind == Kind::Str) {
            key_width = static_cast<long>(append_str_repr_width(out_, key.str()));
        } else {
            key_line.write(key, static_cast<std::size_t>(-1), depth + 1);
            key_width = static_cast<long>(key_line.width());
        }
        out_ += ": ";
        format(*order[k]->value, indent + key_width + 2, k + 1 == order.size() ? allowance : 1, false, depth + 1,
               known_part(known, k, part));
    }
}

// A text is cut after each line break, and a line whose repr is still too
// wide after runs of white space, filling each piece greedily. Each piece is
// its own literal with its own choice of quotes.
void PanelLayout::text(std::string_view s, long indent, long allowance, bool top) {
    if (s.empty()) {
        out_ += "''";
        return;
    }
    if (top) {
        indent += 1;
        allowance += 1;
    }
    pieces_.clear();
    cut_text(s, kPanelWidth - indent, allowance, pieces_);
    write_pieces(s, indent, top, [&](std::string_view piece, const ReprCounts& counts) {
        append_str_repr(out_, piece, counts);
    });
}

// A byte string is cut only between groups of 4 bytes counted from its start.
void PanelLayout::bytes(std::string_view s, long indent, long allowance, bool top) {
    if (s.size() <= 4) {
        append_bytes_repr(out_, s);
        return;
    }
    if (top) {
        indent += 1;
        allowance += 1;
    }
    pieces_.clear();
    cut_bytes(s, kPanelWidth - indent, allowance, pieces_);
    // Unlike a text's, these parentheses stay even around a single piece.
    if (top) out_ += '(';
    write_pieces(s, indent, false, [&](std::string_view piece, const ReprCounts& counts) {
        append_bytes_repr(out_, piece, counts);
    });
    if (top) out_ += ')';
}

// The pieces, one per line at the indent, in parentheses when they stand
// for the whole value.
template <class Write>
void PanelLayout::write_pieces(std::string_view s, long indent, bool parens, Write write) {
    if (pieces_.size() == 1) {
        write(s, pieces_[0].counts);
        return;
    }
    if (parens) out_ += '(';
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        const Piece& piece = pieces_[k];
        if (k) {
            spill();
            out_ += '\n';
            out_.append(static_cast<std::size_t>(indent), ' ');
        }
        write(s.substr(piece.begin, piece.end - piece.begin), piece.counts);
    }
    if (parens) out_ += ')';
}

}  // namespace
}  // namespace lumeridge::core::render

namespace lumeridge::core {

namespace {

// The text's size bound, refusing a value whose text must pass the limit
// before anything of it is written.
render::TextSizeBound checked_bound(const Value& v, std::size_t limit, std::size_t distinct_values) {
    WalkBudget walk;
    walk.containers = std::min(walk.containers, distinct_values);
    const render::TextSizeBound bound = render::text_size_bounds(v, walk, limit);
    if (bound.lower > limit) render::throw_too_large(limit);
    return bound;
}

std::string panel_text_within(const Value& v, std::size_t limit, std::size_t distinct_values) {
    const render::TextSizeBound bound = checked_bound(v, limit, distinct_values);
    std::string out;
    // Room the text is unlikely to outgrow: pages never written are never
    // touched, while each regrowth copies the whole text into fresh ones.
    const std::size_t room = bound.to_reserve + bound.to_reserve / 4;
    render::reserve_text(out, std::min(room, limit + 1));
    render::PanelLayout(out, nullptr, limit, !bound.no_recursion).format(v, 0, 0, true, 0);
    return out;
}

}  // namespace

std::string render_panel_text(const Value& v) { return panel_text_within(v, kMaxRenderedBytes, SIZE_MAX); }

std::string render_document_panel_text(const Document& doc) {
    return panel_text_within(*doc.root, text_limit_for_input(doc.input_bytes), doc.arena->value_count());
}

std::size_t text_limit_for_input(std::size_t input_bytes) {
    auto times = [](std::size_t n, std::size_t per_byte) { return n > SIZE_MAX / per_byte ? SIZE_MAX : n * per_byte; };
    const std::size_t small =
        kSmallInputTextFloor + std::min(times(input_bytes, kSmallInputTextPerByte), kMaxRenderedBytes);
    return std::max(times(input_bytes, kTextPerInputByte), std::min(kMaxRenderedBytes, small));
}

void write_panel_text(const Value& v, std::size_t limit, const TextSink& sink, std::size_t distinct_values) {
    const render::TextSizeBound bound = checked_bound(v, limit, distinct_values);
    std::string out;
    render::PanelLayout layout(out, &sink, limit, !bound.no_recursion);
    layout.format(v, 0, 0, true, 0);
    layout.check_total();
    if (!out.empty()) sink(out);
}

std::string render_literal_line(const Value& v) {
    render::check_size_bound(v);
    std::string out;
    Ancestors path;
    render::LineWriter(out, path, false).write(v, static_cast<std::size_t>(-1), 0);
    return out;
}

}  // namespace lumeridge::core
