#pragma once
// The manifests the numpy and pandas fixture scripts write: one pickle a
// line, with the files holding its panel text and (numpy's) its one-line
// text.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fixture_manifest {

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Entry {
    std::string pickle;
    std::string panel;  // file names, in the manifest's folder
    std::string line;   // empty where the manifest has no third column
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

}  // namespace fixture_manifest
