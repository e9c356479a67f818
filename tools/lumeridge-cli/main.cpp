// lumeridge-cli: the headless companion of Lumeridge, on the same core.
//
//   lumeridge-cli show [--all] [--color=WHEN] FILE
//                                       panel text of the (every) pickle in FILE
//   lumeridge-cli inspect [--disasm] [--color=WHEN] FILE
//                                       safety report of the pickle in FILE
//   lumeridge-cli pack TEXTFILE OUTFILE literal text to a protocol-3 pickle

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "color.h"
#include "commands.h"
#include "lumeridge_version.h"
#include "platform/heap/huge_page_heap.h"

namespace {


constexpr const char* kUsage =
    "Usage: lumeridge-cli show [--all] [--color=WHEN] FILE\n"
    "       lumeridge-cli pack TEXTFILE OUTFILE\n"
    "       lumeridge-cli inspect [--disasm] [--color=WHEN] FILE\n"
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
    const std::uintmax_t size = std::filesystem::file_size(input, ec);
    if (!ec && size >= (std::uintmax_t{4} << 20))
        lumeridge::platform::restartWithHugePageHeap(argv);
}

int usage_error(const std::string& why) {
    std::fprintf(stderr, "lumeridge-cli: %s\nTry 'lumeridge-cli --help'.\n", why.c_str());
    return lumeridge::cli::kExitUsage;
}

// The words after show or inspect: its flags and --color in any order, and
// the operands. "--" ends the options, for a file whose name starts with "-".
struct Arguments {
    bool flag = false;  // --all for show, --disasm for inspect
    lumeridge::cli::ColorWhen color = lumeridge::cli::ColorWhen::Auto;
    std::vector<const char*> operands;
    std::string error;
};

Arguments parse_arguments(int argc, char** argv, std::string_view flag) {
    Arguments parsed;
    bool options = true;
    for (int i = 2; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (!options || word.size() < 2 || word[0] != '-') {
            parsed.operands.push_back(argv[i]);
        } else if (word == "--") {
            options = false;
        } else if (word == flag) {
            parsed.flag = true;
        } else if (word == "--color") {
            parsed.color = lumeridge::cli::ColorWhen::Always;
        } else if (word.starts_with("--color=")) {
            auto when = lumeridge::cli::parse_color_when(word.substr(8));
            if (!when) parsed.error = "--color takes auto, always or never, not '" + std::string(word.substr(8)) + "'";
            else parsed.color = *when;
        } else {
            parsed.error = "unknown option '" + std::string(word) + "'";
        }
        if (!parsed.error.empty()) break;
    }
    return parsed;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumeridge::cli;
    if (argc < 2) return usage_error("missing command");
    std::string_view command = argv[1];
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
        const bool color = use_color(a.color, STDOUT_FILENO);
        return a.flag ? show_all(a.operands[0], color) : show(a.operands[0], color);
    }
    if (command == "inspect") {
        Arguments a = parse_arguments(argc, argv, "--disasm");
        if (!a.error.empty()) return usage_error(a.error);
        if (a.operands.size() != 1) return usage_error("inspect takes one FILE");
        return inspect(a.operands[0], a.flag, use_color(a.color, STDOUT_FILENO));
    }
    if (command == "pack") {
        if (operands != 2) return usage_error("pack takes TEXTFILE and OUTFILE");
        use_huge_page_heap_for(argv, argv[2]);
        return pack(argv[2], argv[3]);
    }
    return usage_error("unknown command '" + std::string(command) + "'");
}
