#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "core/container/pickle_file.h"
#include "core/error.h"
#include "core/shown_text.h"
#include "core/literal/parser.h"
#include "core/pickle/literal_pack.h"
#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "core/render/render.h"
#include "color.h"
#include "core/lexer/style.h"
#include "replace_file.h"
#include "text_file.h"

namespace lumeridge::cli {

// The values of a command stay alive until the process ends: freeing millions
// of them one by one would only delay the exit. Held from here (a name other
// files could read, so the store can't be optimised away) they are still
// reachable for leak checkers.
core::Arena* kept_arena = nullptr;

namespace {

core::Arena& keep_until_exit(std::unique_ptr<core::Arena> arena) {
    kept_arena = arena.release();
    return *kept_arena;
}

// A failure is one line on standard error, whatever its text holds: no
// control character in it reaches the terminal.
int fail(const std::string& text) {
    std::string line = core::escape_controls(text);
    std::fprintf(stderr, "%s\n", line.c_str());
    return kExitFailure;
}

}  // namespace

std::string failure_text(const std::exception& e) {
    std::string text = e.what();
    if (dynamic_cast<const core::container::DecompressLimitError*>(&e))
        text += " (--max-decompressed=SIZE reads up to SIZE)";
    return text;
}

// The text goes out as it is made, coloured or not; the text is known not
// to be too large before the first piece, so a failure after that is one of
// standard output (or, rarely, a text that outgrew its known size).
int show_streamed(const core::Value& root, std::size_t input_bytes, std::size_t values, bool color) {
    bool written = true;
    auto put = [&](std::string_view piece) {
        if (written && std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) written = false;
    };
    // Coloured text is gathered to about the size of a plain piece before
    // it is written.
    constexpr std::size_t kColoredPiece = std::size_t{1} << 20;
    std::string colored;
    std::optional<ColorWriter> writer;
    if (color) {
        colored.reserve(2 * kColoredPiece);
        writer.emplace(core::default_style(), colored);
    }
    auto flush_colored = [&] {
        put(colored);
        colored.clear();
    };
    try {
        core::write_panel_text(
            root, core::text_limit_for_input(input_bytes),
            [&](std::string_view piece) {
                if (!writer) return put(piece);
                writer->write(piece);
                if (colored.size() >= kColoredPiece) flush_colored();
            },
            values);
        if (writer) {
            // Lexed with its line break, as the window's text ends with
            // one: the reset before it is written too.
            writer->write("\n");
            writer->finish();
            colored.pop_back();
            flush_colored();
        }
    } catch (const std::exception& e) {
        if (writer && !colored.empty()) {
            flush_colored();
            put(kSgrReset);
        }
        std::fflush(stdout);
        return fail(e.what());
    }
    if (!written || std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0)
        return fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    return kExitOk;
}

int show(const std::string& pickle_path, bool color, const core::container::DecompressLimit& limit) {
    try {
        // Mapped: the value's large strings are the file's own pages. Once
        // the text is made, a file that another program cut short while it
        // was read is a failure, not a text with zeros in it.
        core::container::PickleFile file(pickle_path, limit, core::FileAccess::Map);
        core::Document doc = file.read_value();
        const std::size_t values = doc.arena->value_count();
        keep_until_exit(std::move(doc.arena));
        // The pickle's own bytes: decompressed, or an archive's data.pkl;
        // the value count lets the size bound refuse shared parts that name
        // a huge text at once.
        const int shown = show_streamed(*doc.root, file.stream().room().size(), values, color);
        if (shown == kExitOk) file.check_unchanged();
        return shown;
    } catch (const std::exception& e) {
        return fail(failure_text(e));
    }
}

int show_all(const std::string& pickle_path, bool color, const core::container::DecompressLimit& limit) {
    std::string out;
    std::size_t at = 0;
    int count = 0;  // pickles shown, and the one being read
    try {
        // Read as far as the pickles go: a file that fails early is not
        // read in whole first.
        core::container::PickleFile file(pickle_path, limit);
        const core::ReadOptions options = file.options();
        do {
            if (count++) out += color ? "\x1b[0m\n" : "\n";
            core::Arena arena;
            std::size_t end = 0;
            core::Value* root = core::read_pickle(file.stream(), at, arena, &end, options);
            // Each pickle is lexed on its own, as the window would show it,
            // with its line break; coloured as it is made, so only the
            // coloured output is held.
            std::optional<ColorWriter> writer;
            if (color) writer.emplace(core::default_style(), out);
            core::write_panel_text(
                *root, core::text_limit_for_input(end - at),
                [&](std::string_view piece) {
                    if (writer)
                        writer->write(piece);
                    else
                        out += piece;
                },
                arena.value_count());
            if (writer) {
                writer->write("\n");
                writer->finish();
            } else {
                out += '\n';
            }
            at = end;
        } while (at < file.pickles_end());
    } catch (const std::exception& e) {
        return fail("pickle " + std::to_string(count) + " from byte " + std::to_string(at) + ": " + failure_text(e));
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    return kExitOk;
}

int pack(const std::string& text_path, const std::string& out_path) {
    try {
        TextFile text(text_path);
        // A text that fails leaves the target as it was: replace_file drops
        // what was written. A text cut short while it was read fails as such,
        // whatever its parse made of the missing part.
        replace_file(out_path, [&](std::ostream& out) {
            try {
                core::pack_literal(text.text(), out);
            } catch (const core::ParseError&) {
                text.check_whole();
                throw;
            }
            text.check_whole();
        });
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return kExitOk;
}

}  // namespace lumeridge::cli
