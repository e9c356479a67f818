// Differential round trip against CPython: CPython pickles seeded random
// values in every protocol, we read each and write protocol 3, and CPython
// checks that it rebuilds the same value, type for type, from what we wrote.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "../python_oracle.h"

namespace lumeridge::core {
namespace {

namespace fs = std::filesystem;

constexpr int kValues = 200;  // each in protocols 0 to 4
constexpr int kSeed = 20240611;

bool have_python() { return std::system("python3 -c pass >/dev/null 2>&1") == 0; }

std::string helper() { return std::string(LUMERIDGE_SOURCE_DIR) + "/tests/pickle/roundtrip.py"; }

// Runs a command and returns its standard output and exit status.
std::pair<std::string, int> run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {"popen failed", -1};
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    int status = pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class PickleRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_python()) LUMERIDGE_NO_PYTHON("python3 is not available");
        dir_ = fs::temp_directory_path() / ("lumeridge_pickle_rt_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(PickleRoundTrip, CPythonRebuildsWhatWeWriteTypeForType) {
    auto [gen_out, gen_status] = run("python3 '" + helper() + "' generate '" + dir_.string() + "' " +
                                     std::to_string(kSeed) + " " + std::to_string(kValues) + " 2>&1");
    ASSERT_EQ(gen_status, 0) << gen_out;

    int written = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        if (entry.path().extension() != ".pkl") continue;
        SCOPED_TRACE(entry.path().filename().string());
        Document doc;
        ASSERT_NO_THROW(doc = read_pickle_file(entry.path().string()));
        std::ofstream out(fs::path(entry.path()).replace_extension(".out"), std::ios::binary);
        write_pickle(*doc.root, out);
        ++written;
    }
    ASSERT_EQ(written, kValues * 5);

    auto [cmp_out, cmp_status] = run("python3 '" + helper() + "' compare '" + dir_.string() + "' 2>&1");
    EXPECT_EQ(cmp_status, 0) << cmp_out;
    EXPECT_NE(cmp_out.find("compared " + std::to_string(kValues * 5)), std::string::npos) << cmp_out;
}

}  // namespace
}  // namespace lumeridge::core
