// lumeridge-cli: the headless companion of Lumeridge, on the same core.
//
//   lumeridge-cli show FILE             panel text of the pickle in FILE
//   lumeridge-cli show --all FILE       panel text of every pickle in FILE
//   lumeridge-cli inspect [--disasm] FILE  safety report of the pickle in FILE
//   lumeridge-cli pack TEXTFILE OUTFILE literal text to a protocol-3 pickle

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "commands.h"
#include "platform/heap/huge_page_heap.h"

namespace {

constexpr const char* kVersion = "0.7.5-beta.4";

constexpr const char* kUsage =
    "Usage: lumeridge-cli show FILE\n"
    "       lumeridge-cli show --all FILE\n"
    "       lumeridge-cli pack TEXTFILE OUTFILE\n"
    "       lumeridge-cli inspect [--disasm] FILE\n"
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
    "  echo '*.pkl diff=pickle' >> .gitattributes\n";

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
        std::printf("lumeridge-cli %s\n", kVersion);
        return kExitOk;
    }
    if ((command == "show" || command == "pack") && operands >= 1)
        use_huge_page_heap_for(argv, argv[command == "pack" ? 2 : argc - 1]);
    if (command == "show") {
        if (operands == 2 && std::string_view(argv[2]) == "--all") return show_all(argv[3]);
        if (operands != 1) return usage_error("show takes one FILE");
        return show(argv[2]);
    }
    if (command == "inspect") {
        bool disasm = operands == 2 && std::string_view(argv[2]) == "--disasm";
        if (operands != 1 && !disasm) return usage_error("inspect takes one FILE, after --disasm if given");
        return inspect(argv[argc - 1], disasm);
    }
    if (command == "pack") {
        if (operands != 2) return usage_error("pack takes TEXTFILE and OUTFILE");
        return pack(argv[2], argv[3]);
    }
    return usage_error("unknown command '" + std::string(command) + "'");
}
