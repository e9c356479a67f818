#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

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

// The whole file with room for the line break pack appends, in one read
// into place (a file that changes size while read is read as it is).
std::string read_text_file(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw core::Error("cannot open '" + path + "': " + std::strerror(errno));
    std::error_code ec;
    auto hint = std::filesystem::file_size(path, ec);
    std::string text;
    text.resize(ec ? std::size_t{1} << 16 : static_cast<std::size_t>(hint) + 1);
    std::size_t have = 0;
    for (;;) {
        have += std::fread(text.data() + have, 1, text.size() - have, file.get());
        if (have < text.size()) break;
        text.resize(text.size() * 2);
    }
    if (std::ferror(file.get())) throw core::Error("cannot read '" + path + "': " + std::strerror(errno));
    text.resize(have);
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
