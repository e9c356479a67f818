#pragma once
// Text forms of document values.
//
// The panel text form is byte for byte what CPython 3.11's
// pprint.PrettyPrinter(indent=2).pformat(value) writes: 80 columns, widths
// counted in code points, mapping keys and broken sets sorted with Python's
// `<` and a type-name fallback. The literal line is the same notation on one
// line with every container in its own order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/value/value.h"

namespace lumeridge::core {

// Line width of the panel text form.
inline constexpr int kPanelWidth = 80;

// The largest text either form produces, in bytes of UTF-8. Values that share
// parts can denote texts far larger than the pickle; past this the renderer
// gives up with an Error instead of exhausting memory.
inline constexpr std::size_t kMaxRenderedBytes = std::size_t{256} << 20;

// How much text a value may have per byte of the pickle it was read from
// before it counts as amplified: a pickle of distinct values writes a few
// bytes of text per byte (the widest, escaped byte strings and nested
// containers, about 4), while one that shares a part writes that part's text
// at every reference.
inline constexpr std::size_t kTextPerInputByte = 8;

// What a small pickle may write: a floor for texts whose layout alone (the
// indentation of nested containers broken one item per line) outgrows the
// allowance per byte, and that allowance for small files.
inline constexpr std::size_t kSmallInputTextFloor = std::size_t{16} << 20;
inline constexpr std::size_t kSmallInputTextPerByte = 64;

// The limit on the text of a value read from input_bytes of pickle:
// max(8 * n, min(256 MiB, 16 MiB + 64 * n)). A pickle of distinct values
// stays far inside it, since the size bound counts no layout and a byte of
// pickle denotes at most a few bytes of text, so a small pickle that names
// tens of megabytes through shared parts is refused before anything is
// written, while a large file shows whatever its size explains.
std::size_t text_limit_for_input(std::size_t input_bytes);

// Receives the text a piece at a time.
using TextSink = std::function<void(std::string_view)>;

// The panel text form, as render_panel_text makes it, handed to sink as it
// is written, so that memory doesn't grow with the text. A value whose text
// is known to pass `limit` bytes is refused with an Error before anything is
// written; one found larger only while writing fails once past it (the
// known bound makes that rare: only the layout's own spaces and the floats'
// digits go uncounted).
//
// distinct_values, when known, is at least the number of distinct values v
// holds (its arena's value count): the size bound's quick walk, which enters
// a shared container at every reference, gives way to the walk that
// measures each once as soon as it has entered more containers than that.
void write_panel_text(const Value& v, std::size_t limit, const TextSink& sink,
                      std::size_t distinct_values = SIZE_MAX);

// The panel text form, without a final line break. Throws Error when the value
// nests deeper than kMaxNesting or the text would exceed kMaxRenderedBytes.
std::string render_panel_text(const Value& v);

// The panel text of a value read from a pickle, under the limit for the
// pickle's size; the arena's value count lets the size bound refuse shared
// parts that name a huge text at once.
std::string render_document_panel_text(const Document& doc);

// The one-line literal text: containers in their own order, mapping entries
// unsorted. The literal parser reads it back to an equal value whenever the
// value is made of literal kinds (no inf/nan, no empty set, no cycle). Same
// limits and failures as render_panel_text.
std::string render_literal_line(const Value& v);

// Python's repr() of scalars.
std::string py_repr_float(double d);
std::string py_repr_complex(double re, double im);
std::string py_repr_str(std::string_view utf8);  // surrogate-tolerant UTF-8
std::string py_repr_bytes(std::string_view raw);

}  // namespace lumeridge::core
