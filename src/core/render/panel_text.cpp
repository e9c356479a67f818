// The panel text form: pprint's layout with indent 2 and width 80. A value is
// written on one line when it fits; only a container, text or byte string
// that doesn't fit is broken, each of its parts laid out again at its own
// column. The fit test stops after at most a line's worth of output, so every
// part is laid out once per position and the cost stays linear in the text.

#include <string_view>
#include <vector>

#include "core/render/line_writer.h"
#include "core/render/object_panel.h"
#include "core/render/order.h"
#include "core/render/render.h"
#include "core/render/scalar_repr.h"
#include "core/render/size_bound.h"
#include "core/render/unicode.h"

namespace lumeridge::core::render {
namespace {

class PanelLayout : public PanelSteps {
public:
    explicit PanelLayout(std::string& out) : out_(out) {}
    virtual ~PanelLayout() = default;

    // indent: the column v starts at; allowance: the columns that must follow
    // it on its last line; top: v is the whole value.
    void format(const Value& v, long indent, long allowance, bool top, int depth);

    // The steps objects are broken with.
    std::string& out() override { return out_; }
    Ancestors& path() override { return path_; }
    void value(const Value& v, long indent, long allowance, int depth) override {
        format(v, indent, allowance, false, depth);
    }
    void one_line(const Value& v, int depth) override {
        LineWriter(out_, path_, true).write(v, static_cast<std::size_t>(-1), depth);
    }
    void items(const std::vector<Value*>& items, long indent, long allowance, int depth) override;
    void entries(const std::vector<const DictEntry*>& order, long indent, long allowance, int depth) override;

private:
    void items(const std::vector<const Value*>& items, long indent, long allowance, int depth);
    void dict(const Value& v, long indent, long allowance, int depth);
    void text(std::string_view s, long indent, long allowance, bool top);
    void bytes(std::string_view s, long indent, long allowance, bool top);
    void newline(long indent) {
        out_ += ",\n";
        out_.append(static_cast<std::size_t>(indent), ' ');
    }

    static constexpr std::size_t kRoom = 4096;

    std::string& out_;
    Ancestors path_;
    SortedDict sorted_;
};

void PanelLayout::format(const Value& v, long indent, long allowance, bool top, int depth) {
    // Room for the one-line attempt below and then some (a long text or
    // byte string, broken and escaped, takes a few times its size), so the
    // text grows in a few large steps.
    std::size_t room = kRoom;
    if (v.kind == Kind::Str || v.kind == Kind::Bytes || v.kind == Kind::ByteArray) room += 6 * v.s.size;
    if (out_.capacity() - out_.size() < room) reserve_text(out_, out_.size() + room);
    if (v.is_container() && path_.contains(&v)) {
        out_ += recursion_marker(v.kind);
        return;
    }
    long max_width = kPanelWidth - indent - allowance;
    std::size_t mark = out_.size();
    LineWriter line(out_, path_, true, &sorted_);
    if (max_width >= 0 && line.write(v, static_cast<std::size_t>(max_width), depth)) return;
    out_.resize(mark);
    check_depth(depth);

    // An empty container past the right margin keeps its one-line form
    // ("[]", not pprint's "[ ]"): there is nothing to break.
    bool empty_container = (v.kind == Kind::List || v.kind == Kind::Tuple) ? v.seq->items.empty()
                           : v.kind == Kind::Dict                          ? v.dict->entries.empty()
                                                                           : false;
    if (empty_container) {
        line.write(v, static_cast<std::size_t>(-1), depth);
        check_budget(out_);
        return;
    }

    switch (v.kind) {
    case Kind::List:
    case Kind::Tuple: {
        bool single = v.kind == Kind::Tuple && v.seq->items.size() == 1;
        out_ += v.kind == Kind::List ? '[' : '(';
        path_.push(&v);
        items(v.seq->items, indent, allowance + (single ? 2 : 1), depth);
        path_.pop();
        out_ += v.kind == Kind::List ? "]" : (single ? ",)" : ")");
        break;
    }
    case Kind::Dict:
        path_.push(&v);
        dict(v, indent, allowance, depth);
        path_.pop();
        break;
    case Kind::Set:
    case Kind::FrozenSet: {
        if (v.seq->items.empty()) {
            line.write(v, static_cast<std::size_t>(-1), depth);
            break;
        }
        bool frozen = v.kind == Kind::FrozenSet;
        out_ += frozen ? "frozenset({" : "{";
        path_.push(&v);
        items(sorted_items(*v.seq), indent + (frozen ? 10 : 0), allowance + (frozen ? 2 : 1), depth);
        path_.pop();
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
    check_budget(out_);
}

void PanelLayout::items(const std::vector<const Value*>& items, long indent, long allowance, int depth) {
    indent += 2;
    out_ += ' ';
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k) newline(indent);
        format(*items[k], indent, k + 1 == items.size() ? allowance : 1, false, depth + 1);
    }
}

void PanelLayout::items(const std::vector<Value*>& items, long indent, long allowance, int depth) {
    indent += 2;
    out_ += ' ';
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k) newline(indent);
        format(*items[k], indent, k + 1 == items.size() ? allowance : 1, false, depth + 1);
    }
}

void PanelLayout::dict(const Value& v, long indent, long allowance, int depth) {
    out_ += '{';
    std::vector<const DictEntry*> order;
    if (sorted_.dict == v.dict)
        order.swap(sorted_.order);  // the failed one-line attempt sorted it
    else
        sort_entries(*v.dict, order);
    sorted_.dict = nullptr;
    entries(order, indent, allowance + 1, depth);
    out_ += '}';
}

void PanelLayout::entries(const std::vector<const DictEntry*>& order, long indent, long allowance, int depth) {
    out_ += ' ';
    indent += 2;
    LineWriter key_line(out_, path_, true);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k) newline(indent);
        // Keys are never broken.
        key_line.write(*order[k]->key, static_cast<std::size_t>(-1), depth + 1);
        long key_width = static_cast<long>(key_line.width());
        out_ += ": ";
        format(*order[k]->value, indent + key_width + 2, k + 1 == order.size() ? allowance : 1, false, depth + 1);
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
    const long max_width = kPanelWidth - indent;
    long max_width1 = max_width;
    std::vector<std::string_view> chunks;
    auto p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    auto at = [&](std::size_t k, int& len) { return decode_utf8(p + k, len); };

    std::size_t line_start = 0;
    while (line_start < n) {
        // One line, its break included ("\r\n" counts as one break).
        std::size_t line_end = line_start;
        while (line_end < n) {
            int len;
            char32_t c = at(line_end, len);
            line_end += static_cast<std::size_t>(len);
            if (is_line_break(c)) {
                if (c == '\r' && line_end < n && p[line_end] == '\n') ++line_end;
                break;
            }
        }
        bool last_line = line_end == n;
        std::string_view line = s.substr(line_start, line_end - line_start);
        if (last_line) max_width1 -= allowance;
        if (static_cast<long>(str_counts(line).width()) <= max_width1) {
            chunks.push_back(line);
        } else {
            long max_width2 = max_width;
            std::size_t current_start = line_start, current_end = line_start;
            ReprCounts current;
            std::size_t k = line_start;
            while (k < line_end) {
                // One part: a run of non-space, then a run of space.
                std::size_t part_start = k;
                ReprCounts part;
                bool in_space = false;
                while (k < line_end) {
                    int len;
                    char32_t c = at(k, len);
                    bool space = is_space(c);
                    if (in_space && !space) break;
                    in_space = in_space || space;
                    part.base += str_char_width(c);
                    part.single_quotes += c == '\'';
                    part.double_quotes += c == '"';
                    k += static_cast<std::size_t>(len);
                }
                ReprCounts candidate = current;
                candidate += part;
                if (last_line && k == line_end) max_width2 -= allowance;
                if (static_cast<long>(candidate.width()) > max_width2) {
                    if (current_end > current_start)
                        chunks.push_back(s.substr(current_start, current_end - current_start));
                    current_start = part_start;
                    current = part;
                } else {
                    current = candidate;
                }
                current_end = k;
            }
            if (current_end > current_start) chunks.push_back(s.substr(current_start, current_end - current_start));
        }
        line_start = line_end;
    }

    if (chunks.size() == 1) {
        append_str_repr(out_, s);
        return;
    }
    if (top) out_ += '(';
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        if (k) {
            out_ += '\n';
            out_.append(static_cast<std::size_t>(indent), ' ');
        }
        append_str_repr(out_, chunks[k]);
    }
    if (top) out_ += ')';
}

// A byte string is cut only between groups of 4 bytes counted from its start.
// As in pprint, the trailing allowance is charged at the start of the last
// group only when that group is short of 4 bytes.
void PanelLayout::bytes(std::string_view s, long indent, long allowance, bool top) {
    if (s.size() <= 4) {
        append_bytes_repr(out_, s);
        return;
    }
    if (top) {
        indent += 1;
        allowance += 1;
        out_ += '(';
    }
    long width = kPanelWidth - indent;
    const std::size_t last = s.size() / 4 * 4;
    std::size_t current_start = 0;
    ReprCounts current;
    bool first = true;
    auto emit = [&](std::size_t from, std::size_t to) {
        if (!first) {
            out_ += '\n';
            out_.append(static_cast<std::size_t>(indent), ' ');
        }
        first = false;
        append_bytes_repr(out_, s.substr(from, to - from));
    };
    for (std::size_t k = 0; k < s.size(); k += 4) {
        std::size_t end = std::min(k + 4, s.size());
        ReprCounts part = bytes_counts(s.substr(k, end - k));
        ReprCounts candidate = current;
        candidate += part;
        if (k == last) width -= allowance;
        if (static_cast<long>(candidate.width()) + 1 > width) {
            if (k > current_start) emit(current_start, k);
            current_start = k;
            current = part;
        } else {
            current = candidate;
        }
    }
    emit(current_start, s.size());
    if (top) out_ += ')';
}

}  // namespace
}  // namespace lumeridge::core::render

namespace lumeridge::core {

std::string render_panel_text(const Value& v) {
    std::size_t bound = render::text_size_lower_bound(v);
    if (bound > kMaxRenderedBytes) render::throw_too_large();
    std::string out;
    render::reserve_text(out, bound + bound / 4);
    render::PanelLayout(out).format(v, 0, 0, true, 0);
    return out;
}

std::string render_literal_line(const Value& v) {
    render::check_size_bound(v);
    std::string out;
    Ancestors path;
    render::LineWriter(out, path, false).write(v, static_cast<std::size_t>(-1), 0);
    return out;
}

}  // namespace lumeridge::core
