#pragma once
// Where pprint cuts a text or a byte string too wide for its line into
// pieces, each then written as a literal of its own.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/render/scalar_repr.h"

namespace lumeridge::core::render {

struct Piece {
    std::size_t begin;
    std::size_t end;
    ReprCounts counts;  // of the bytes [begin, end)
};

// Appends the pieces of a non-empty text: one per line (a line keeps its
// break, "\r\n" being one break) whose repr fits in max_width columns, and
// the rest of the lines filled greedily with runs of non-space each followed
// by its run of space. The last piece must leave `allowance` columns free.
// Each character is looked at no more than twice.
void cut_text(std::string_view utf8, long max_width, long allowance, std::vector<Piece>& pieces);

// Appends the pieces of a byte string longer than 4 bytes: groups of 4 bytes
// counted from its start, filled greedily into reprs (b included) of at most
// max_width columns. The allowance is charged to the last group only when it
// is short of 4 bytes, as pprint does.
void cut_bytes(std::string_view raw, long max_width, long allowance, std::vector<Piece>& pieces);

}  // namespace lumeridge::core::render
