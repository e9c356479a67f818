// Pickles that run commands when CPython loads them: the reader refuses each
// with a PickleError naming the refused name, and nothing runs. Every pickle
// creates its own marker file when loaded by CPython; the control test shows
// that CPython really does, so a missing marker after our reader means
// something.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/pickle/reader.h"

namespace fs = std::filesystem;
using namespace lumeridge::core;

namespace {

struct Hostile {
    std::string file;
    std::string refused;  // module.qualname as the pickle writes it
    bool runs_in_cpython;
};

class HostileCalls : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("lumeridge-hostile-" + std::string(info->name()) + "-" +
                                            std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::string cmd = "python3 '" LUMERIDGE_SOURCE_DIR "/tests/hostile/make_hostile.py' '" + dir_.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream manifest(dir_ / "manifest.tsv");
        std::string line;
        while (std::getline(manifest, line)) {
            std::istringstream fields(line);
            Hostile h;
            std::string runs;
            std::getline(fields, h.file, '\t');
            std::getline(fields, h.refused, '\t');
            std::getline(fields, runs, '\t');
            h.runs_in_cpython = runs == "runs";
            cases_.push_back(h);
        }
        ASSERT_GE(cases_.size(), 25u);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> markers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "markers")) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
    std::vector<Hostile> cases_;
};

TEST_F(HostileCalls, EachIsRefusedByNameAndNothingRuns) {
    for (const Hostile& h : cases_) {
        SCOPED_TRACE(h.file);
        try {
            Document doc = read_pickle_file((dir_ / h.file).string());
            ADD_FAILURE() << "read without failure";
        } catch (const PickleError& e) {
            EXPECT_NE(std::string(e.what()).find("'" + h.refused + "'"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(markers(), std::vector<std::string>{});
}

// The control: the same files do run their commands under CPython's pickle,
// each creating its own marker.
TEST_F(HostileCalls, CPythonRunsThemAllControl) {
    std::size_t live = 0;
    for (const Hostile& h : cases_) {
        if (!h.runs_in_cpython) continue;
        ++live;
        std::string cmd = "cd '" + dir_.string() + "' && python3 -c \"import pickle, sys; pickle.loads(open(sys.argv[1], 'rb').read())\" '" +
                          h.file + "' >/dev/null 2>&1";
        (void)std::system(cmd.c_str());  // some end in a TypeError after their command ran
    }
    // Popen returns before its child has touched the marker.
    for (int wait = 0; wait < 100 && markers().size() < live; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(markers().size(), live);
}

}  // namespace
