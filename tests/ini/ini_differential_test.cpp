// Python's configparser.ConfigParser() as the oracle: the same texts go
// through both readers, and the sections, raw and interpolated values,
// error texts and written form must agree. Skipped without python3.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/ini/ini.h"
#include "core/ini/py_text.h"
#include "../python_oracle.h"

namespace lumeridge::core {
namespace {

// Each case is read twice: into an empty parser, and into one that already
// holds the settings defaults, as the settings code reads config.ini.
constexpr const char* oracle_script = R"PY(
import configparser, sys
cases = open(sys.argv[1], encoding='utf-8', newline='').read().split('\0')
out = []
for text in cases:
    for prefill in (False, True):
        cp = configparser.ConfigParser()
        if prefill:
            cp.add_section('WINDOW')
            cp.set('WINDOW', 'geometry', '981x407+182+182')
            cp.set('WINDOW', 'state', 'normal')
        try:
            cp.read_string(text)
            out.append('error: None')
        except configparser.Error as e:
            out.append('error: ' + repr(str(e)))
            out.append('\0')
            continue
        for name, options in [('DEFAULT', cp._defaults)] + list(cp._sections.items()):
            out.append('[' + repr(name) + ']')
            for key, raw in options.items():
                out.append(repr(key) + ' = ' + repr(raw))
                try:
                    out.append('  get ' + repr(cp.get(name, key)))
                except configparser.Error as e:
                    out.append('  fails ' + repr(str(e)))
        class Sink(list):
            write = list.append
        sink = Sink()
        cp.write(sink)
        out.append('written ' + repr(''.join(sink)))
        out.append('\0')
sys.stdout.write('\n'.join(out))
)PY";

// Repeats in C++ what the script does for one text in one mode, and gives back the same block:
// entries joined by line breaks, the last one a single NUL. compare_with_oracle compares the two
// blocks as whole strings, so a change of wording, spacing or order here needs the same change in
// oracle_script.
std::string ours(const std::string& text, bool prefill) {
    IniDocument doc;
    if (prefill) {
        // These three calls have to match the script's prefill branch, values and order included.
        // A difference would show up as a mismatch in the prefilled runs, not as a fault of the
        // reader.
        doc.add_section("WINDOW");
        doc.set("WINDOW", "geometry", "981x407+182+182");
        doc.set("WINDOW", "state", "normal");
    }
    std::vector<std::string> out;
    try {
        doc.read(text);
        out.push_back("error: None");
    } catch (const IniError& e) {
        // After a failed read the block holds just the error line and the NUL, as the script skips
        // the rest with continue. What the document had taken in before the error is therefore not
        // compared.
        out.push_back("error: " + py_text::repr(e.what()));
        out.push_back(std::string(1, '\0'));
        std::string joined;
        for (std::size_t i = 0; i < out.size(); ++i) joined += (i ? "\n" : "") + out[i];
        return joined;
    }
    // Options are listed in stored order, so the order is compared along with the contents. Each
    // key gives its raw text first and then the result of get, which resolves %(name)s references
    // through the section and the defaults.
    auto dump = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& options) {
        out.push_back("[" + py_text::repr(name) + "]");
        for (const auto& [key, raw] : options) {
            out.push_back(py_text::repr(key) + " = " + py_text::repr(raw));
            try {
                // An absent value becomes the visible text <missing>, so a key that is listed but
                // not found by get shows up as a mismatch in the block.
                out.push_back("  get " + py_text::repr(doc.get(name, key).value_or("<missing>")));
            } catch (const IniInterpolationError& e) {
                // A failing reference costs one line and the loop goes on to the next key. For
                // "[a]\nloop = %(loop)s\n" the raw value is printed and then a fails line, and the
                // written form still follows.
                out.push_back("  fails " + py_text::repr(e.what()));
            }
        }
    };
    dump("DEFAULT", doc.defaults());
    for (const auto& [name, options] : doc.sections()) dump(name, options);
    // The written text goes through repr, which escapes its line breaks, so it takes up one line
    // of the block.
    out.push_back("written " + py_text::repr(doc.write()));
    out.push_back(std::string(1, '\0'));
    std::string joined;
    for (std::size_t i = 0; i < out.size(); ++i) joined += (i ? "\n" : "") + out[i];
    return joined;
}

// The exit status is 0 only when python3 starts and can import configparser; a shell that finds no
// python3 gives another status.
bool python_available() { return std::system("python3 -c 'import configparser' >/dev/null 2>&1") == 0; }

// Runs the oracle on all cases at once; one result block per case and mode.
std::vector<std::string> oracle(const std::vector<std::string>& cases) {
    // Each test of this file runs as its own process, possibly in parallel:
    // give every run its own files.
    const std::string dir = testing::TempDir() + "ini_oracle_" + std::to_string(::getpid()) + "_" +
                            testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
    const std::string script = dir + "/ini_oracle.py", input = dir + "/ini_cases.txt", output = dir + "/ini_out.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before python3 is started.
    std::ofstream(script) << oracle_script;
    {
        // Binary mode keeps "\r\n" as it stands, and the script opens the file with newline='' for
        // the same reason. The inner scope closes the file before the command reads it.
        std::ofstream in(input, std::ios::binary);
        // A NUL goes between cases and none after the last, so split gives back exactly as many
        // texts as there are cases, empty ones included. A case must therefore not hold a NUL
        // itself, and must be valid UTF-8 for the script to read it.
        for (std::size_t i = 0; i < cases.size(); ++i) in << (i ? std::string(1, '\0') : "") << cases[i];
    }
    const std::string cmd = "python3 " + script + " " + input + " > " + output;
    if (std::system(cmd.c_str()) != 0) {
        std::filesystem::remove_all(dir);
        // The empty result fails the size check in compare_with_oracle, so a broken oracle run
        // counts as a failure, not as agreement.
        return {};
    }
    std::ifstream res(output, std::ios::binary);
    std::stringstream ss;
    ss << res.rdbuf();
    std::vector<std::string> blocks;
    std::string all = ss.str(), block;
    // Cuts the output after each NUL and skips the line break that the script's join puts behind
    // it: "A\n\0\nB\n\0" gives "A\n\0" and "B\n\0". The NUL stays in the block because ours ends
    // with one too.
    for (std::size_t start = 0; start < all.size();) {
        auto end = all.find('\0', start);
        // Output after the last NUL is an incomplete block and is dropped; the count then falls
        // short and the caller reports it.
        if (end == std::string::npos) break;
        blocks.push_back(all.substr(start, end + 1 - start));
        start = end + 1;
        if (start < all.size() && all[start] == '\n') ++start;
    }
    std::filesystem::remove_all(dir);
    return blocks;
}

void compare_with_oracle(const std::vector<std::string>& cases) {
    const auto expected = oracle(cases);
    // Has to come before the loop, which indexes expected without further checks. Two blocks
    // belong to each case, one per mode.
    ASSERT_EQ(expected.size(), cases.size() * 2) << "oracle output malformed";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (int prefill = 0; prefill < 2; ++prefill) {
            SCOPED_TRACE(py_text::repr(cases[i]) + (prefill ? " (prefilled)" : ""));
            // The script runs the empty parser first and the prefilled one second, so case 3 has
            // its blocks at 6 and 7. EXPECT lets the remaining cases run after a mismatch.
            EXPECT_EQ(ours(cases[i], prefill != 0), expected[i * 2 + prefill]);
        }
    }
}

// Some literals are split, as in "\x80" "cont", because a hex escape takes in every hex digit that
// follows and would swallow the c. Adjacent literals without a comma form one case, as in the
// first RECENT text.
const std::vector<std::string> tricky_cases = {
    "[WINDOW]\ngeometry = 981x407+182+182\nstate = normal",
    "[WINDOW]\nGeometry = 1x2+3+4\n",
    "geometry = 1\n",
    "\n\n# c\n; c\nkey: v\n",
    "[WINDOW]\n[WINDOW]\n",
    "[a]\nx = 1\nX = 2\n",
    "[a]\nx = 1\n[b]\nx = 2\n[a]\n",
    "[a]\nx = 1\n  more\n\n  after blank\n\n\n[b]\n",
    "[a]\nx = 1\n  # not a continuation\n  y\n",
    "[a]\nx = 1 # no inline comments ; here\n",
    "[a]\n  indented = key\n    cont\n",
    "[a]\nx == y\nk : v = w\nk2=\n",
    "[a]\njunk line\nx = 1\nmore junk\n",
    "[a]\nx = 1\njunk\n  cont\n",
    "[a]\n= no key\n",
    "[a]\n= one\n= two\n",
    "[ spaced ]\n[]\n[x]y]\n",
    "[a] trailing\nk=v\n",
    "[DEFAULT]\nbase = /srv\n[a]\npath = %(base)s/x\nbase = /own\n[DEFAULT]\nother = 1\n",
    "[a]\nurl = http://x/a%%20b\nbad = 100%\nbad2 = %x\nref = %(missing)s\nnum = %(url)s and %(URL)s\n",
    "[a]\nloop = %(loop)s\n",
    "[a]\np = %(q)s\nq = %(r)s\nr = end%%\n",
    "[a]\nbadref = %(unclosed\nbadref2 = %()s\nbadref3 = %(x)d\nx = 1\n",
    "[a]\nk = v\r\nw = \t x \t\r\n",
    "[a]\nk = \xc2\xa0nbsp\xc2\xa0\n\xe3\x80\x80" "cont = ideographic indent\n",
    "[\xc3\x84]\n\xc3\x84" "Bc = \xc3\xa9\n\xc4\xb0x = dotted\n\xce\x91\xce\xa3 = sigma\n",
    "[a]\nmulti = one\n\ttwo\n\n\tfour\n",
    "[a]\nk = v\n\n\n",
    "[a]\nk = 'quoted' \"both\"\n",
    "[a]\nk = ctrl\x01\x7f\xe2\x80\xa8 end\n",
    "[a]\nk = v\n[a]\n",
    "[a]\n;k = v\n#[b]\n",
    "[RECENT]\nversion = 0.8\nversion_string = 0.8.0\ninstaller_path = https://h/p/Setup%%20v0.8.exe\n"
    "version_info = https://h/notes.txt\nsha256 = abc\n",
    "[RECENT]\ninstaller_path = https://h/p/Setup%20v0.8.exe\n",
    "",
    "\n   \n",
    "[a]\nx = 1\n   \n  y = 2\n",
};

TEST(IniDifferential, TrickyTextsAgreeWithConfigparser) {
    if (!python_available()) LUMERIDGE_NO_PYTHON("python3 not available");
    compare_with_oracle(tricky_cases);
}

TEST(IniDifferential, RandomTextsAgreeWithConfigparser) {
    if (!python_available()) LUMERIDGE_NO_PYTHON("python3 not available");
    // The line break is listed three times among the 31 pieces to make it likelier. Each piece is
    // complete UTF-8, so any sequence of them can be decoded by the script.
    static const std::vector<std::string> pieces = {
        "[a]", "[A]", "[DEFAULT]", "[b]", "key", "Key", "x", "=", ":", " = ", " ", "  ", "\t", "\n", "\n",
        "\n", "#", ";", "%", "%%", "%(key)s", "%(x)s", "%(nope)s", "%(", "value", "\r", "\xc2\xa0", "]",
        "\xc3\x89", "'", "\"",
    };
    // The fixed seed gives the same 400 texts on every run, so a failure can be repeated.
    std::mt19937 rng(2024);
    std::vector<std::string> cases;
    for (int i = 0; i < 400; ++i) {
        // About one text in three starts without a section header, which reaches the error for
        // options that stand before any section.
        std::string text = rng() % 3 ? "[a]\n" : "";
        for (int n = 2 + rng() % 30; n > 0; --n) text += pieces[rng() % pieces.size()];
        cases.push_back(text);
    }
    // All texts go to a single python3 process, which answers with 800 blocks.
    compare_with_oracle(cases);
}

}  // namespace
}  // namespace lumeridge::core
