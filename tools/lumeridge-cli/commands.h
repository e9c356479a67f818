#pragma once
// The commands of lumeridge-cli. Each returns the process exit status and
// writes its failure, one line, to standard error.

#include <exception>
#include <string>

#include "core/container/decompress.h"

namespace lumeridge::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// inspect: loading the pickle would call something outside the fixed list.
inline constexpr int kExitExecutes = 3;

// Prints the panel text form of the first pickle in the file and one line
// break; on failure prints nothing to standard output. With colour, the
// same text with the window's colours as terminal escapes.
// `limit` bounds what a compressed file may hold once decompressed.
int show(const std::string& pickle_path, bool color, const core::container::DecompressLimit& limit = {});

// Like show, for every pickle of a file that holds several one after
// another: their texts in order, an empty line between two. On any failure
// prints nothing to standard output.
int show_all(const std::string& pickle_path, bool color, const core::container::DecompressLimit& limit = {});

// The safety report of the first pickle in the file (protocols 0 to 5): its
// protocol, size and opcode count, every name it refers to and every call it
// makes, each with its verdict; with disasm, first an opcode listing with
// byte offsets. Returns kExitExecutes when loading it would run code outside
// the fixed list, kExitFailure when it is no readable pickle. With colour,
// the verdict line is green or red.
int inspect(const std::string& pickle_path, bool disasm, bool color,
            const core::container::DecompressLimit& limit = {});

// The failure's text as standard error gets it: a file refused for what it
// holds decompressed is told how to read it all the same.
std::string failure_text(const std::exception& e);

// Parses the text file (with one line break appended, as the panel holds its
// text) and writes it as a protocol-3 pickle. The output file is replaced
// only once the whole pickle is written.
int pack(const std::string& text_path, const std::string& out_path);

}  // namespace lumeridge::cli
