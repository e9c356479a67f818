// Small ints are one shared value per arena, but nothing may treat them as
// one object: CPython never memoizes an int, so a value holding the same
// small int in many places, read from CPython's pickle or parsed from text,
// is written byte for byte as CPython writes it, and each place shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/literal/parser.h"
#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "core/render/render.h"
#include "../python_oracle.h"

using namespace lumeridge::core;

namespace {

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// CPython's pickle of the literal in the protocol asked for.
std::string cpython_pickle(const std::string& python, const std::string& literal, int protocol) {
    const std::string command = python +
                                " -c 'import ast, pickle, sys; sys.stdout.buffer.write(pickle.dumps("
                                "ast.literal_eval(sys.argv[1]), protocol=int(sys.argv[2])))' " +
                                shell_quote(literal) + " " + std::to_string(protocol);
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
}

TEST(SharedInts, WrittenAndShownAsCPythonDoes) {
    const std::string python = lumeridge::oracle::python_with("pickle");
    if (python.empty()) LUMERIDGE_NO_PYTHON("python3 is not available");
    // Ints inside and just outside the shared range, repeated in one
    // container, across containers, as keys and in a shared list.
    const std::string literals[] = {
        "[1, 1, 1, (1, 1), {1: 1}, [1, [1]]]",
        "[-6, -6, -5, -5, 0, 0, 1023, 1023, 1024, 1024, {-5: -5, 1023: (1023, -6)}]",
        "[(7, 7, 7, 7, 7), {0: 7, 1: 7}, [True, 1, 1.0, 1]]",
    };
    for (const std::string& literal : literals) {
        SCOPED_TRACE(literal);
        const std::string want = cpython_pickle(python, literal, 3);
        ASSERT_FALSE(want.empty());
        Arena parsed;
        EXPECT_EQ(write_pickle(*parse_literal(literal, parsed)), want);
        for (int protocol : {0, 2, 4}) {
            Arena read;
            const Value* v = read_pickle(cpython_pickle(python, literal, protocol), read);
            EXPECT_EQ(write_pickle(*v), want) << "protocol " << protocol;
            EXPECT_EQ(render_panel_text(*v), literal) << "protocol " << protocol;
        }
    }
}

}  // namespace
