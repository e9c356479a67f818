/*
 * Moves whole files in and out of byte strings, splits a tab-separated manifest into pairs on top
 * of that, and ties a temporary folder's life to a Scratch object.
 */
#pragma once
// What the container tests share: fixture files, scratch folders.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../python_oracle.h"

namespace container_tests {

using lumeridge::oracle::python_with;

inline const std::filesystem::path kFixtures = LUMERIDGE_TEST_DATA "/containers";

// A file that can't be opened gives an empty string, not an error, so manifest() then returns no
// rows.
inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes can be read back
    // once spit() returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// (fixture, text file) from a manifest.tsv.
inline std::vector<std::pair<std::string, std::string>> manifest(const std::filesystem::path& dir) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream in(slurp(dir / "manifest.tsv"));
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        // Without a tab, npos + 1 wraps to 0 and both halves are the whole line.
        rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return rows;
}

// A folder of its own under the temporary folder, removed at the end.
class Scratch {
public:
    explicit Scratch(const std::string& name)
        : dir_(std::filesystem::temp_directory_path() / ("lumeridge-" + name + "-" + std::to_string(::getpid()))) {
        // Clears what an earlier process with the same id may have left behind.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~Scratch() { std::filesystem::remove_all(dir_); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

}  // namespace container_tests
