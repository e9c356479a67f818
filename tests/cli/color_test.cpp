// lumeridge-cli in colour: escapes only ever added to the plain text, the
// window's style behind them, and when colour is used at all (the option,
// the environment, and whether standard output is a terminal).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "cli_support.h"
#include "core/lexer/style.h"
#include "core/lexer/token_type.h"
#include "core/literal/parser.h"
#include "core/pickle/writer.h"

namespace fs = std::filesystem;
using namespace lumeridge::core;

namespace {

using lumeridge::test::CliRun;

// Coloured output is checked against the plain output of the same input, and then for when colour
// is used at all. Most tests force colour by option and go through the fixture's cli(), which
// captures into files; run() forks the program itself, so that a test can choose the environment
// and put a pseudo-terminal behind standard output. The style tests take their colours from
// default_style() but build the escape sequences here.
std::string strip_sgr(const std::string& s) {
    // Matches only colour and style sequences, those ending in m; another kind of escape would
    // stay in the text and make the comparison with the plain output fail.
    static const std::regex sgr("\x1b\\[[0-9;]*m");
    return std::regex_replace(s, sgr, "");
}

// Every line break comes right after a reset.
bool resets_before_each_line_break(const std::string& s) {
    // The reset is four characters long, so a break at an index below 4 can't follow one; testing
    // that first also keeps at - 4 from wrapping around. Text without line breaks passes.
    for (std::size_t at = s.find('\n'); at != std::string::npos; at = s.find('\n', at + 1))
        if (at < 4 || s.compare(at - 4, 4, "\x1b[0m") != 0) return false;
    return true;
}

std::vector<fs::path> pickle_fixtures() {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(LUMERIDGE_TEST_DATA))
        if (e.is_regular_file() && e.path().extension() == ".pkl") found.push_back(e.path());
    // Directory iteration has no set order; sorting keeps the fixtures in the same sequence from
    // run to run.
    std::sort(found.begin(), found.end());
    return found;
}

class ColorCli : public lumeridge::test::CliFixture {
protected:
    // Runs lumeridge-cli with exactly the environment given on top of a
    // colour-neutral one (no NO_COLOR, no CLICOLOR_FORCE, an xterm), its
    // standard output a terminal or a pipe.
    CliRun run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, bool tty) const {
        // Both branches end with the same pair, out_write for the child and out_read for the
        // parent, so the code after them need not know which kind it has. master stays -1 for a
        // pipe.
        int master = -1, out_write = -1, out_read = -1;
        if (tty) {
            // A terminal that leaves line breaks alone, so what the program
            // writes is what is read.
            termios raw{};
            // Raw mode turns off output processing, which could otherwise make "\r\n" of each "\n"
            // and upset comparisons with line breaks.
            cfmakeraw(&raw);
            int slave = -1;
            EXPECT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);
            out_read = master;
            out_write = slave;
        } else {
            int fds[2];
            EXPECT_EQ(pipe(fds), 0);
            out_read = fds[0];
            out_write = fds[1];
        }
        const std::string err_path = path("stderr").string();
        pid_t pid = fork();
        // The environment and the standard streams are changed in the child only, so the test
        // process keeps its own for the cases that follow.
        if (pid == 0) {
            unsetenv("NO_COLOR");
            unsetenv("CLICOLOR_FORCE");
            setenv("TERM", "xterm-256color", 1);
            // Set after the neutral values and with overwriting on, so a case that gives TERM
            // replaces the xterm-256color above.
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            dup2(out_write, STDOUT_FILENO);
            // The parent drains standard output to its end before it looks at the errors. A file
            // can take them meanwhile, where a second pipe could fill up and block the child.
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, STDIN_FILENO);
            // execv takes pointers to non-const characters but doesn't write through them. The
            // strings in args outlive the call, and the list must end with a null pointer.
            std::vector<char*> argv{const_cast<char*>(LUMERIDGE_CLI)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(LUMERIDGE_CLI, argv.data());
            // Reached only if execv fails. _exit skips the exit handlers and stream flushing that
            // the child copied from the test process, and 127 is the shell's status for a command
            // not found.
            _exit(127);
        }
        // The parent must give up its copy of the writing end, or the read loop below would wait
        // forever: the stream ends only once the last writer has closed it.
        close(out_write);
        std::string out;
        char buffer[4096];
        // A terminal's reading end reports EIO once the program has gone.
        for (ssize_t n; (n = read(out_read, buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
        close(out_read);
        int raw_status = 0;
        // Waiting comes after reading, since a child with more output than the pipe or terminal
        // can buffer would block on writing and not exit.
        waitpid(pid, &raw_status, 0);
        // A child ended by a signal has no exit status and gives -1, as in cli(). The error text
        // has to be read here, before its file is removed.
        CliRun r{WIFEXITED(raw_status) ? WEXITSTATUS(raw_status) : -1, out, lumeridge::test::slurp(err_path)};
        fs::remove(err_path);
        return r;
    }
};

TEST_F(ColorCli, StrippedColourIsPlainShowForEveryFixture) {
    const auto fixtures = pickle_fixtures();
    // Without this, a wrong or empty data folder would let the loop pass with nothing checked.
    ASSERT_GT(fixtures.size(), 100u);
    int colored = 0;
    for (const fs::path& p : fixtures) {
        SCOPED_TRACE(p.string());
        for (bool all : {false, true}) {
            std::vector<std::string> plain_args{"show"}, color_args{"show", "--color=always"};
            if (all) {
                plain_args.push_back("--all");
                color_args.push_back("--all");
            }
            plain_args.push_back(p.string());
            color_args.push_back(p.string());
            CliRun plain = cli(plain_args);
            CliRun color = cli(color_args);
            EXPECT_EQ(color.status, plain.status);
            EXPECT_EQ(color.err, plain.err);
            // A fixture that show refuses must be refused in the same way with colour, and there
            // is no output to strip.
            if (plain.status != 0) {
                EXPECT_EQ(color.out, "");
                continue;
            }
            EXPECT_EQ(strip_sgr(color.out), plain.out);
            EXPECT_TRUE(resets_before_each_line_break(color.out)) << color.out;
            // Adds 1 when colour changed the output. A fixture can count twice, once with --all
            // and once without, so the threshold below asks for more than half of the possible
            // total.
            colored += color.out != plain.out;
        }
    }
    // Most fixtures hold strings or numbers, which the style colours.
    EXPECT_GT(colored, int(fixtures.size()));
}

TEST_F(ColorCli, OptionsComeInAnyOrder) {
    Arena arena;
    const std::string one = write_pickle(*parse_literal("{'a': [1, 2.5, None]}", arena));
    const std::string two = write_pickle(*parse_literal("(b'x', True)", arena));
    const std::string p = file("two.pkl", one + two);
    const CliRun plain = cli({"show", "--all", p});
    ASSERT_EQ(plain.status, 0);
    // The output is captured in a file, not a terminal, so a bare --color has to mean always for
    // its case to differ from the plain text. In the last order "--" ends the options and the path
    // still counts as the file.
    const std::vector<std::vector<std::string>> orders = {
        {"show", "--all", "--color=always", p},
        {"show", "--color=always", "--all", p},
        {"show", "--color", "--all", p},
        {"show", "--all", p, "--color=always"},
        {"show", "--color=always", "--all", "--", p},
    };
    for (const auto& args : orders) {
        CliRun r = cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out, plain.out);
        EXPECT_EQ(strip_sgr(r.out), plain.out);
        // The empty line between the two pickles stands alone too.
        EXPECT_NE(r.out.find("\x1b[0m\n\x1b[0m\n"), std::string::npos) << r.out;
    }
    // An unknown value, an unknown option, a value inspect doesn't take, no file, and two files.
    // The path given exists, so status 2 comes from the arguments alone.
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"show", "--color=sometimes", p}, {"show", "--colour=always", p}, {"inspect", "--color=yes", p},
             {"show", "--color=always"}, {"show", "--all", "--color=never", p, p}}) {
        CliRun r = cli(wrong);
        EXPECT_EQ(r.status, 2) << wrong[1];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

// The escape a token of `type` must start with, worked out here from the
// style's entry rather than by the program's own code.
std::string expected_escape(TokenType type) {
    // The order is part of what is expected: bold, then italic, then the colour, each in a
    // sequence of its own.
    const StyleEntry entry = default_style().resolve(type);
    std::string sgr;
    if (entry.bold) sgr += "\x1b[1m";
    if (entry.italic) sgr += "\x1b[3m";
    const std::string hex(entry.color);
    // An EXPECT rather than an ASSERT, because an ASSERT can't be used in a function that returns
    // a value.
    EXPECT_EQ(hex.size(), 6u);
    // Each pair of hex digits becomes a decimal number: a colour of "ff8000" gives 255, 128 and 0,
    // so the sequence ends in "38;2;255;128;0m".
    sgr += "\x1b[38;2;" + std::to_string(std::stoi(hex.substr(0, 2), nullptr, 16)) + ";" +
           std::to_string(std::stoi(hex.substr(2, 2), nullptr, 16)) + ";" +
           std::to_string(std::stoi(hex.substr(4, 2), nullptr, 16)) + "m";
    return sgr;
}

TEST_F(ColorCli, TokensTakeTheWindowStyle) {
    // Each literal is a single token that show prints just as written, so the whole output can be
    // stated exactly: escape, literal, reset, line break.
    struct Case {
        const char* literal;
        TokenType type;
    } cases[] = {
        {"'hello'", TokenType::StringSingle},
        {"12345", TokenType::NumberInteger},
        {"True", TokenType::KeywordConstant},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        Arena arena;
        const std::string p = file("v.pkl", write_pickle(*parse_literal(c.literal, arena)));
        CliRun r = cli({"show", "--color=always", p});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, expected_escape(c.type) + c.literal + "\x1b[0m\n");
    }
}

TEST_F(ColorCli, WhenToColour) {
    Arena arena;
    const std::string safe = file("safe.pkl", write_pickle(*parse_literal("['text', 1]", arena)));
    // A protocol 0 pickle written by hand: c names the function posix.system, the bracket and
    // S'true' with t make its argument tuple, and R calls it. Loading it would run the shell
    // command true.
    const std::string runs = file("runs.pkl", "cposix\nsystem\n(S'true'\ntR.");
    using Env = std::map<std::string, std::string>;
    // The cases fix an order of precedence. The options always and never win over the environment;
    // under auto NO_COLOR beats CLICOLOR_FORCE, which beats both a dumb terminal and a pipe. An
    // empty NO_COLOR counts as unset, as does a CLICOLOR_FORCE that is empty or "0".
    struct Case {
        std::optional<std::string> option;  // none: the default
        Env env;
        bool tty;
        bool colour;
    } cases[] = {
        {std::nullopt, {}, true, true},
        {std::nullopt, {}, false, false},
        {"--color=auto", {}, true, true},
        {"--color=auto", {}, false, false},
        {"--color=auto", {{"NO_COLOR", "1"}}, true, false},
        {"--color=auto", {{"NO_COLOR", ""}}, true, true},
        {"--color=auto", {{"TERM", "dumb"}}, true, false},
        {"--color=auto", {{"CLICOLOR_FORCE", "1"}}, false, true},
        {"--color=auto", {{"CLICOLOR_FORCE", "0"}}, false, false},
        {"--color=auto", {{"CLICOLOR_FORCE", ""}}, false, false},
        {"--color=auto", {{"CLICOLOR_FORCE", "1"}, {"TERM", "dumb"}}, true, true},
        {"--color=auto", {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}}, true, false},
        {"--color=always", {}, false, true},
        {"--color=always", {{"NO_COLOR", "1"}, {"TERM", "dumb"}}, false, true},
        {"--color=never", {}, true, false},
        {"--color=never", {{"CLICOLOR_FORCE", "1"}}, true, false},
    };
    for (const Case& c : cases) {
        std::string trace = c.option.value_or("(default)") + (c.tty ? " on a terminal" : " into a pipe");
        for (const auto& [name, value] : c.env) trace += " " + name + "=" + value;
        SCOPED_TRACE(trace);
        for (const std::string command : {"show", "show --all", "inspect"}) {
            SCOPED_TRACE(command);
            std::vector<std::string> args{command.substr(0, command.find(' '))};
            if (command == "show --all") args.push_back("--all");
            if (c.option) args.push_back(*c.option);
            // The pickle with the call in it goes to inspect only; both forms of show get the
            // plain list.
            args.push_back(command == "inspect" ? runs : safe);
            CliRun r = run(args, c.env, c.tty);
            EXPECT_EQ(r.status, command == "inspect" ? 3 : 0) << r.err;
            // Compares two truth values, so colour that is present but unwanted fails just as
            // absent colour does.
            EXPECT_EQ(r.out.find('\x1b') != std::string::npos, c.colour) << r.out;
            if (command == "inspect") {
                const std::string verdict = "verdict: loading it would run code outside the fixed list";
                // Colour wraps the verdict line in bold red and a reset. In plain output the line
                // break before it shows that the verdict starts its line with nothing in front.
                EXPECT_NE(r.out.find(c.colour ? "\x1b[1;31m" + verdict + "\x1b[0m\n" : "\n" + verdict + "\n"),
                          std::string::npos)
                    << r.out;
            }
        }
    }
    // A pickle that runs nothing gets a green verdict.
    CliRun r = run({"inspect", "--color=always", safe}, {}, false);
    // The exit status separates the verdicts too: 0 for this pickle, 3 for the one with a call
    // above.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\x1b[1;32mverdict: loading it runs nothing outside the fixed list\x1b[0m\n"), std::string::npos)
        << r.out;
}

}  // namespace
