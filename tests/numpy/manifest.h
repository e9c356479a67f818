#pragma once
// The manifests make_numpy.py writes: one pickle a line, with the files
// holding its panel text and its one-line text.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace numpy_fixtures {

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Entry {
    std::string pickle;
    std::string panel;  // file names, in the manifest's folder
    std::string line;
};

inline std::vector<Entry> read_manifest(const std::filesystem::path& dir) {
    std::vector<Entry> out;
    std::istringstream manifest(slurp(dir / "manifest.tsv"));
    std::string row;
    while (std::getline(manifest, row)) {
        std::istringstream fields(row);
        Entry e;
        std::getline(fields, e.pickle, '\t');
        std::getline(fields, e.panel, '\t');
        std::getline(fields, e.line, '\t');
        out.push_back(e);
    }
    return out;
}

}  // namespace numpy_fixtures
