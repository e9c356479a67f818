#pragma once
// The one-line form of a value (pprint's safe repr), written straight into the
// output buffer, optionally giving up as soon as it grows wider than a cap.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/render/order.h"
#include "core/render/render.h"
#include "core/value/ancestors.h"
#include "core/value/value.h"

namespace lumeridge::core::render {

// The key order of the dict a write started with, kept for a caller that
// breaks the dict after the write found it too wide, so it isn't sorted twice.
// Also the sorting of the dicts the writes meet, with each depth's sorter
// remembering its last order (the dicts of one depth of a regular value,
// records say, hold the same keys), and room for their orders.
struct SortedDict {
    const DictData* dict = nullptr;
    std::vector<const DictEntry*> order;

    // depth is at most kMaxNesting; the vectors never move once made, as
    // a write holds on to the room of each dict it is inside.
    EntrySorter& sorter(int depth) {
        if (sorters.empty()) sorters.resize(kMaxNesting + 1);
        return sorters.at(static_cast<std::size_t>(depth));
    }
    std::vector<const DictEntry*>& room(int depth) {
        if (rooms.empty()) rooms.resize(kMaxNesting + 1);
        return rooms.at(static_cast<std::size_t>(depth));
    }

private:
    std::vector<EntrySorter> sorters;
    std::vector<std::vector<const DictEntry*>> rooms;
};

// Where the one-line form of one item of a list or tuple (or one value of
// a dict, in key order) lies in the output, as far as a write got before
// giving up. A caller that then breaks the container lays out each item at
// its own column: an item written whole is its one-line form there too, so
// it is copied or known too wide instead of being written again.
struct WrittenPart {
    std::size_t begin = 0;  // bytes of the output
    std::size_t end = 0;
    std::size_t cols = 0;   // its width when whole, else a lower bound
    bool whole = false;
};

class LineWriter {
public:
    // sort_dicts: mapping entries in key order (the panel) or as held (the
    // literal line). keep: where to leave the order of a dict written first.
    // parts: where to add the parts of a list, tuple or (with keep) dict
    // written first.
    // limit: the most out may hold, which a text larger than
    // kMaxRenderedBytes is given when its limit grows with its input.
    // track_path: false when no container of the value can be met on its
    // own path (TextSizeBound::no_recursion), so path is left alone.
    LineWriter(std::string& out, Ancestors& path, bool sort_dicts, SortedDict* keep = nullptr,
               std::vector<WrittenPart>* parts = nullptr, std::size_t limit = kMaxRenderedBytes,
               bool track_path = true)
        : out_(out), path_(path), sort_dicts_(sort_dicts), panel_(sort_dicts), track_path_(track_path), keep_(keep),
          parts_(parts), limit_(limit) {}

    // Appends v's one-line form and returns true, or returns false once the
    // form is known to be wider than cap code points; the caller then drops
    // what was appended. depth is v's nesting depth.
    bool write(const Value& v, std::size_t cap, int depth);
    // Code points appended by the last write.
    std::size_t width() const { return cols_; }

private:
    bool put(const Value& v, int depth);
    bool put_container(const Value& v, int depth);
    // put, adding what it wrote to parts_.
    bool put_part(const Value& v, int depth);
    // Objects and names (object_line.cpp). Inside an object the contents
    // are written as repr() writes them: mappings as held, recursion as
    // "[...]", as pprint leaves them to the object's own repr.
    bool put_object(const Value& v, int depth);
    bool put_fields(const Value& v, int depth);
    void add_text(std::string_view utf8);
    void add(std::string_view ascii) {
        out_ += ascii;
        cols_ += ascii.size();
    }
    bool over() const { return cols_ > cap_; }

    std::string& out_;
    Ancestors& path_;
    bool sort_dicts_;
    // Only the panel sorts dicts. Unlike sort_dicts_ this holds inside
    // objects too: a numpy array is written as numpy's repr in the panel
    // and on one line in the literal line.
    const bool panel_;
    const bool track_path_;
    SortedDict* keep_;
    std::vector<WrittenPart>* parts_;
    std::size_t limit_;
    const Value* first_ = nullptr;
    bool in_repr_ = false;
    std::size_t cap_ = 0;
    std::size_t cols_ = 0;
};

// Makes room for at least `bytes` bytes in out without moving it more than
// a doubling series would, the new room offered huge pages (a long text is
// written once into fresh memory, whose first touch is what costs).
void reserve_text(std::string& out, std::size_t bytes);

// Text written in place of a container met again inside itself.
std::string_view recursion_marker(Kind k);
// What repr() writes there.
std::string_view repr_recursion_marker(Kind k);
// Throws Error past kMaxNesting or kMaxRenderedBytes.
void check_depth(int depth);
void check_budget(const std::string& out);
void check_budget(std::size_t bytes);
[[noreturn]] void throw_too_large();
// The same for a text of more than `limit` bytes.
[[noreturn]] void throw_too_large(std::size_t limit);

}  // namespace lumeridge::core::render
