#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/error.h"
#include "core/literal/parser.h"
#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "core/render/render.h"
#include "replace_file.h"

namespace lumeridge::cli {

namespace {

// A failure is one line on standard error, whatever its text holds.
int fail(const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
    return kExitFailure;
}

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw core::Error("cannot open '" + path + "': " + std::strerror(errno));
    std::string text;
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) text.reserve(static_cast<std::size_t>(size) + 1);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw core::Error("cannot read '" + path + "'");
    return text;
}

}  // namespace

int show(const std::string& pickle_path) {
    std::string text;
    try {
        core::Document doc = core::read_pickle_file(pickle_path);
        text = core::render_panel_text(*doc.root);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    text.push_back('\n');
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    return kExitOk;
}

int pack(const std::string& text_path, const std::string& out_path) {
    try {
        std::string text = read_text_file(text_path);
        text.push_back('\n');
        core::Arena arena;
        core::Value* value = core::parse_literal(text, arena);
        replace_file(out_path, [&](std::ostream& out) { core::write_pickle(*value, out); });
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return kExitOk;
}

}  // namespace lumeridge::cli
