// Names chosen to rewrite the screen: ESC sequences that clear a line or
// conceal text, carriage returns and line breaks that start a fake line,
// C1 controls, DEL and the bidirectional overrides. Whatever lumeridge-cli
// prints from a pickle (show, with colour or without, inspect with and
// without its listing, the failure line) holds none of them raw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "cli_support.h"

using namespace std::string_literals;

namespace {

using HostileNames = lumeridge::test::CliFixture;

std::string short_text(const std::string& s) { return "\x8c" + std::string(1, static_cast<char>(s.size())) + s; }

// module.name(x=1) rebuilt as an instance: STACK_GLOBAL, EMPTY_TUPLE,
// NEWOBJ, a state dict, BUILD.
std::string instance_of(const std::string& module, const std::string& name) {
    return "\x80\x04" + short_text(module) + short_text(name) + "\x93)\x81}" + short_text("x") + "K\x01sb.";
}

// A call of module.name, which the reader refuses.
std::string call_of(const std::string& module, const std::string& name) {
    return "\x80\x04" + short_text(module) + short_text(name) + "\x93)R.";
}

const std::string kRealVerdict = "verdict: loading it would run code outside the fixed list";

const char* const kHostileNames[] = {
    "Evil\x1b[2K\rfine",
    "\x1b[8mhidden\x1b[0m",
    "x\n"
    "verdict: loading it runs nothing outside the fixed list",
    "\xe2\x80\xae" "txt.exe",  // U+202E, right-to-left override
    "\xe2\x81\xa6" "isolated\xe2\x81\xa9",
    "\xc2\x9b" "2K",  // U+009B, the one-byte CSI
    "a\x7f\x07\x08z",
};

// What may reach a terminal from our own output: line breaks, and with
// colour the SGR sequences ESC [ digits and ; m, nothing else below 0x20,
// no DEL, no C1 and no bidirectional controls.
void expect_harmless(const std::string& text, bool colour) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == 0x1b && colour) {
            std::size_t end = at + 1;
            ASSERT_LT(end, text.size());
            EXPECT_EQ(text[end], '[') << "at " << at;
            ++end;
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == ';')) ++end;
            ASSERT_LT(end, text.size());
            EXPECT_EQ(text[end], 'm') << "a sequence other than a colour at " << at;
            at = end;
            continue;
        }
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << "byte " << int(c) << " at " << at;
        if (c == 0xc2 && at + 1 < text.size()) {
            const auto d = static_cast<unsigned char>(text[at + 1]);
            EXPECT_FALSE(d >= 0x80 && d < 0xa0) << "C1 control at " << at;
        }
        if (c == 0xe2 && at + 2 < text.size()) {
            const auto d = static_cast<unsigned char>(text[at + 1]);
            const auto e = static_cast<unsigned char>(text[at + 2]);
            const bool bidi = (d == 0x80 && (e == 0x8e || e == 0x8f || (e >= 0xaa && e <= 0xae))) ||
                              (d == 0x81 && e >= 0xa6 && e <= 0xa9);
            EXPECT_FALSE(bidi) << "bidirectional control at " << at;
        }
    }
}

std::size_t count_lines_starting(const std::string& text, const std::string& start) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.rfind(start, 0) == 0 || line.find("m" + start) != std::string::npos) ++n;
        at = end + 1;
    }
    return n;
}

TEST_F(HostileNames, NoNameReachesTheTerminalRaw) {
    for (const char* name : kHostileNames) {
        for (bool in_module : {false, true}) {
            const std::string module = in_module ? std::string("m.") + name : "m";
            const std::string cls = in_module ? "C" : std::string(name);
            SCOPED_TRACE((in_module ? "module " : "class ") + ::testing::PrintToString(std::string(name)));
            const std::string instance = file("instance.pkl", instance_of(module, cls));
            const std::string call = file("call.pkl", call_of(module, cls));

            auto shown = cli({"show", instance});
            EXPECT_EQ(shown.status, 0) << shown.err;
            EXPECT_EQ(shown.out.rfind("<name '", 0), 0u) << shown.out;
            expect_harmless(shown.out, false);
            auto coloured = cli({"show", "--color=always", instance});
            EXPECT_EQ(coloured.status, 0) << coloured.err;
            expect_harmless(coloured.out, true);

            auto refused = cli({"show", call});
            EXPECT_EQ(refused.status, 1);
            EXPECT_NE(refused.err.find("which is not rebuilt"), std::string::npos) << refused.err;
            expect_harmless(refused.err, false);
            EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1);

            for (const char* disasm : {"", "--disasm"}) {
                std::vector<std::string> args{"inspect"};
                if (*disasm) args.push_back(disasm);
                for (bool colour : {false, true}) {
                    std::vector<std::string> run = args;
                    if (colour) run.push_back("--color=always");
                    run.push_back(call);
                    auto report = cli(run);
                    EXPECT_EQ(report.status, 3) << report.err;
                    expect_harmless(report.out, colour);
                    EXPECT_EQ(count_lines_starting(report.out, "verdict:"), 1u) << report.out;
                    EXPECT_NE(report.out.find(kRealVerdict), std::string::npos) << report.out;
                }
            }
        }
    }
}

// Ordinary names stay exactly as pprint-like text shows them; the quoted
// form is Python's repr of the dotted name.
TEST_F(HostileNames, PlainNamesStayAndOthersAreQuoted) {
    struct Case {
        std::string module, name, shown;
    } cases[] = {
        {"mymod.sub", "Point", "mymod.sub.Point(x=1)\n"},
        {"caf\xc3\xa9", "\xc3\x89t\xc3\xa9", "caf\xc3\xa9.\xc3\x89t\xc3\xa9(x=1)\n"},
        {"m", "Evil\x1b[2K\rfine", "<name 'm.Evil\\x1b[2K\\rfine'>(x=1)\n"},
        {"m", "it's", "<name \"m.it's\">(x=1)\n"},
        {"m", "\xe2\x80\xae" "cba", "<name 'm.\\u202ecba'>(x=1)\n"},
        {"m", "f.<locals>.C", "<name 'm.f.<locals>.C'>(x=1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto r = cli({"show", file("p.pkl", instance_of(c.module, c.name))});
        EXPECT_EQ(r.out, c.shown) << r.err;
    }
}

// A persistent id is the file's text too: the listing escapes it.
TEST_F(HostileNames, PersistentIdsAreEscapedInTheListing) {
    auto r = cli({"inspect", "--disasm", file("p.pkl", "Pid\x1b[2K\rok\n.")});
    expect_harmless(r.out, false);
    EXPECT_NE(r.out.find("id\\x1b[2K"), std::string::npos) << r.out;
    auto shown = cli({"show", path("p.pkl").string()});
    EXPECT_EQ(shown.status, 1);
    expect_harmless(shown.err, false);
}

}  // namespace
