#pragma once
// The commands of lumeridge-cli. Each returns the process exit status and
// writes its failure, one line, to standard error.

#include <string>

namespace lumeridge::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Prints the panel text form of the first pickle in the file and one line
// break; on failure prints nothing to standard output.
int show(const std::string& pickle_path);

// Parses the text file (with one line break appended, as the panel holds its
// text) and writes it as a protocol-3 pickle. The output file is replaced
// only once the whole pickle is written.
int pack(const std::string& text_path, const std::string& out_path);

}  // namespace lumeridge::cli
