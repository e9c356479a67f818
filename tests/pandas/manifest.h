#pragma once
// The manifests make_pandas.py writes: one pickle a line with the file
// holding its panel text.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pandas_fixtures {

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Entry {
    std::string pickle;
    std::string panel;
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
        out.push_back(e);
    }
    return out;
}

}  // namespace pandas_fixtures
