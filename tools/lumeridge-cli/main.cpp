// lumeridge-cli: the headless companion of Lumeridge, on the same core.
//
//   lumeridge-cli show [--all] [--color=WHEN] [--max-decompressed=SIZE] FILE
//                                       panel text of the (every) pickle in FILE
//   lumeridge-cli inspect [--disasm] [--color=WHEN] [--max-decompressed=SIZE] FILE
//                                       safety report of the pickle in FILE
//   lumeridge-cli pack TEXTFILE OUTFILE literal text to a protocol-3 pickle

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "color.h"
#include "commands.h"
#include "lumeridge_version.h"
#include "platform/heap/huge_page_heap.h"

namespace {


// Picks a command from the first word, checks the words after it and hands over to the command's
// function, whose result becomes the exit status. For show and inspect the words pass through
// parse_arguments, which stores an error text instead of printing, so main decides what to do with
// it; pack and the two information options only count their words. Usage errors return before the
// input file is looked at. For show and pack the input's size is then checked, because a large one
// asks for a second start with a different heap, and that has to come before the real work begins.
constexpr const char* kUsage =
    "Usage: lumeridge-cli show [--all] [--color=WHEN] [--max-decompressed=SIZE] FILE\n"
    "       lumeridge-cli pack TEXTFILE OUTFILE\n"
    "       lumeridge-cli inspect [--disasm] [--color=WHEN] [--max-decompressed=SIZE] FILE\n"
    "       lumeridge-cli --help | --version\n"
    "\n"
    "  show FILE              print the first pickle in FILE as Lumeridge shows it:\n"
    "                         pretty-printed Python literal text, 80 columns\n"
    "  show --all FILE        the same for every pickle in FILE, one after another,\n"
    "                         an empty line between two\n"
    "  pack TEXTFILE OUTFILE  read one Python literal from TEXTFILE and write it to\n"
    "                         OUTFILE as a protocol-3 pickle; OUTFILE is replaced\n"
    "                         only when the whole pickle was written\n"
    "  inspect FILE           report, without loading it, what loading the pickle\n"
    "                         in FILE would do: its protocol, size and opcode\n"
    "                         count, every name it refers to and every call it\n"
    "                         makes, each with its verdict\n"
    "  inspect --disasm FILE  the same after a listing of its opcodes\n"
    "  --color=WHEN           for show and inspect: colour the text as the window\n"
    "                         does (show) or the verdict line (inspect); WHEN is\n"
    "                         auto (the default), always or never; --color alone\n"
    "                         means always. auto colours only a terminal, and not\n"
    "                         when NO_COLOR is set and non-empty or TERM is dumb;\n"
    "                         CLICOLOR_FORCE set and non-zero colours anyway\n"
    "  --max-decompressed=SIZE\n"
    "                         for show and inspect: read a compressed FILE that\n"
    "                         holds up to SIZE bytes once decompressed (K, M or G\n"
    "                         after the number: KiB, MiB, GiB). Without it, at\n"
    "                         most 1 GiB, and past 128 MiB no more than 100 times\n"
    "                         the file's size\n"
    "  --help                 show this help\n"
    "  --version              show the version\n"
    "\n"
    "Exit status: 0 on success, 1 on failure (its reason on standard error),\n"
    "2 for a usage error; for inspect, 0 when loading the pickle runs nothing\n"
    "outside the fixed list of value constructors, 3 when it would call\n"
    "something else, 1 when it is no readable pickle.\n"
    "\n"
    "As a git textconv driver for pickles:\n"
    "  git config diff.pickle.textconv 'lumeridge-cli show'\n"
    "  echo '*.pkl diff=pickle' >> .gitattributes\n"
    "In colour, through a pager:\n"
    "  lumeridge-cli show --color=always FILE | less -R\n";

// A second start costs a dozen milliseconds: worth it for an input of a few
// megabytes or more only.
void use_huge_page_heap_for(char** argv, const char* input) {
    std::error_code ec;
    // The error_code overload doesn't throw: for a missing file or one without a size, ec is set,
    // no second start is asked for, and the command itself meets the problem and reports it.
    const std::uintmax_t size = std::filesystem::file_size(input, ec);
    if (!ec && size >= (std::uintmax_t{4} << 20))
        lumeridge::platform::restartWithHugePageHeap(argv);
}

// Returns the usage status so that a caller can print and leave in one statement; standard output
// stays untouched.
int usage_error(const std::string& why) {
    std::fprintf(stderr, "lumeridge-cli: %s\nTry 'lumeridge-cli --help'.\n", why.c_str());
    return lumeridge::cli::kExitUsage;
}

// The words after show or inspect: its flags and --color in any order, and
// the operands. "--" ends the options, for a file whose name starts with "-".
struct Arguments {
    bool flag = false;  // --all for show, --disasm for inspect
    lumeridge::cli::ColorWhen color = lumeridge::cli::ColorWhen::Auto;
    // Left as constructed unless --max-decompressed is given, so the default bounds apply.
    lumeridge::core::container::DecompressLimit limit;
    // Pointers into argv, not copies; argv outlives every command.
    std::vector<const char*> operands;
    // Empty means the words were understood. Check it before the other fields: parsing stops at
    // the first error, so they may be incomplete.
    std::string error;
};

// "4096", "512M", "2G": bytes, or KiB, MiB, GiB by the letter after them.
std::optional<std::size_t> parse_size(std::string_view text) {
    int shift = 0;
    if (!text.empty()) {
        switch (text.back()) {
        case 'K': shift = 10; break;
        case 'M': shift = 20; break;
        case 'G': shift = 30; break;
        default: break;
        }
    }
    // A lone "K" becomes empty here and is refused below.
    if (shift) text.remove_suffix(1);
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The end check refuses trailing characters, as in "1.5G" or "2g", since parsing stops at the
    // first character that is no digit. The last test keeps the shift below from overflowing: with
    // a 64-bit size_t and G, n may be at most 2^34 - 1.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n == 0 ||
        n > (SIZE_MAX >> shift))
        return std::nullopt;
    // "512M" gives n = 512 and shift = 20, so 536870912 bytes.
    return n << shift;
}

// `flag` is the one switch that belongs to the calling command, so --disasm after show is an
// unknown option. When an option is repeated, the last one wins.
Arguments parse_arguments(int argc, char** argv, std::string_view flag) {
    Arguments parsed;
    bool options = true;
    for (int i = 2; i < argc; ++i) {
        const std::string_view word = argv[i];
        // A lone "-" and an empty word count as operands. Testing `options` first makes everything
        // after "--" an operand, even a second "--".
        if (!options || word.size() < 2 || word[0] != '-') {
            parsed.operands.push_back(argv[i]);
        } else if (word == "--") {
            options = false;
        } else if (word == flag) {
            parsed.flag = true;
        } else if (word == "--color") {
            // The next word is not consumed: in "--color never FILE", "never" becomes an operand.
            parsed.color = lumeridge::cli::ColorWhen::Always;
        } else if (word.starts_with("--color=")) {
            // 8 is the length of "--color=", as 19 below is that of "--max-decompressed=".
            auto when = lumeridge::cli::parse_color_when(word.substr(8));
            if (!when) parsed.error = "--color takes auto, always or never, not '" + std::string(word.substr(8)) + "'";
            else parsed.color = *when;
        } else if (word.starts_with("--max-decompressed=")) {
            const std::string_view size = word.substr(19);
            if (auto n = parse_size(size)) parsed.limit = *n;
            else parsed.error = "--max-decompressed takes a size such as 4096, 512M or 2G, not '" + std::string(size) + "'";
        } else {
            parsed.error = "unknown option '" + std::string(word) + "'";
        }
        // Stops here so that a later bad word can't replace the first error.
        if (!parsed.error.empty()) break;
    }
    return parsed;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumeridge::cli;
    if (argc < 2) return usage_error("missing command");
    std::string_view command = argv[1];
    // Counts every word after the command, options included, so show and inspect count their
    // parsed operands instead.
    int operands = argc - 2;
    if (command == "--help" || command == "-h") {
        if (operands != 0) return usage_error("--help takes no operands");
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "--version") {
        if (operands != 0) return usage_error("--version takes no operands");
        std::printf("lumeridge-cli %s\n", lumeridge::build::version);
        return kExitOk;
    }
    if (command == "show") {
        Arguments a = parse_arguments(argc, argv, "--all");
        if (!a.error.empty()) return usage_error(a.error);
        if (a.operands.size() != 1) return usage_error("show takes one FILE");
        use_huge_page_heap_for(argv, a.operands[0]);
        // Decided on standard output, where the text goes, even if standard error is a different
        // terminal or file.
        const bool color = use_color(a.color, STDOUT_FILENO);
        return a.flag ? show_all(a.operands[0], color, a.limit) : show(a.operands[0], color, a.limit);
    }
    if (command == "inspect") {
        Arguments a = parse_arguments(argc, argv, "--disasm");
        if (!a.error.empty()) return usage_error(a.error);
        if (a.operands.size() != 1) return usage_error("inspect takes one FILE");
        return inspect(a.operands[0], a.flag, use_color(a.color, STDOUT_FILENO), a.limit);
    }
    if (command == "pack") {
        // No option parsing here: a name that starts with "-" is taken as it is, and "--" would
        // count as a file. Two operands mean that argv[2] and argv[3] exist.
        if (operands != 2) return usage_error("pack takes TEXTFILE and OUTFILE");
        use_huge_page_heap_for(argv, argv[2]);
        return pack(argv[2], argv[3]);
    }
    return usage_error("unknown command '" + std::string(command) + "'");
}
