#pragma once
// The one-line form of a value (pprint's safe repr), written straight into the
// output buffer, optionally giving up as soon as it grows wider than a cap.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/value/ancestors.h"
#include "core/value/value.h"

namespace lumeridge::core::render {

// The key order of the dict a write started with, kept for a caller that
// breaks the dict after the write found it too wide, so it isn't sorted twice.
struct SortedDict {
    const DictData* dict = nullptr;
    std::vector<const DictEntry*> order;
};

class LineWriter {
public:
    // sort_dicts: mapping entries in key order (the panel) or as held (the
    // literal line). keep: where to leave the order of a dict written first.
    LineWriter(std::string& out, Ancestors& path, bool sort_dicts, SortedDict* keep = nullptr)
        : out_(out), path_(path), sort_dicts_(sort_dicts), panel_(sort_dicts), keep_(keep) {}

    // Appends v's one-line form and returns true, or returns false once the
    // form is known to be wider than cap code points; the caller then drops
    // what was appended. depth is v's nesting depth.
    bool write(const Value& v, std::size_t cap, int depth);
    // Code points appended by the last write.
    std::size_t width() const { return cols_; }

private:
    bool put(const Value& v, int depth);
    bool put_container(const Value& v, int depth);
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
    SortedDict* keep_;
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
