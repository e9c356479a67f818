#pragma once
// Running the built lumeridge-cli from a test: each test gets its own
// scratch folder, and a run gives back the exit status and both output
// streams whole.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lumeridge::test {

namespace fs = std::filesystem;

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

// One argument for /bin/sh, whatever it holds.
inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class CliFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lumeridge-cli-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const std::string& name) const { return dir_ / name; }

    // Writes `data` to a file of the scratch folder and gives its path.
    std::string file(const std::string& name, const std::string& data) const {
        spit(path(name), data);
        return path(name).string();
    }

    // Runs lumeridge-cli with `args`, standard input empty, after the shell
    // commands `setup` (limits, traps). The output files are removed again,
    // so they never show among the folder's entries.
    CliRun cli(const std::vector<std::string>& args, const std::string& setup = "") const {
        std::string cmd = setup + shell_quote(LUMERIDGE_CLI);
        for (const std::string& a : args) cmd += " " + shell_quote(a);
        cmd += " > " + shell_quote(path("stdout").string()) + " 2> " + shell_quote(path("stderr").string()) +
               " < /dev/null";
        int raw = std::system(cmd.c_str());
        CliRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(path("stdout")), slurp(path("stderr"))};
        fs::remove(path("stdout"));
        fs::remove(path("stderr"));
        return r;
    }

    fs::path dir_;
};

}  // namespace lumeridge::test
