/*
 * Looks a word up among the listed words and returns the token type of its list, or nothing when
 * no list holds it. The lists are copied once, on the first lookup that passes the length check,
 * into a hash table that is only read afterwards. That length check comes before the table because
 * hashing reads a word's second byte. The table's entries are views of the string literals, so no
 * text is copied.
 */
#include "core/lexer/python_words.h"

#include <string_view>
#include <array>
#include <cstddef>

namespace lumeridge::core {
namespace {

using namespace std::string_view_literals;

// "match" and "case" are in no list, so they come back with no type. Each word in these lists
// needs at least two bytes, because slot() reads the second one.
constexpr std::string_view keywords[] = {
    "as"sv,    "assert"sv, "async"sv,  "await"sv,    "break"sv,  "class"sv,  "continue"sv,
    "def"sv,   "del"sv,    "elif"sv,   "else"sv,     "except"sv, "finally"sv, "for"sv,
    "from"sv,  "global"sv, "if"sv,     "import"sv,   "lambda"sv, "nonlocal"sv, "pass"sv,
    "raise"sv, "return"sv, "try"sv,    "while"sv,    "with"sv,   "yield"sv,
};
constexpr std::string_view constants[] = {"True"sv, "False"sv, "None"sv};
constexpr std::string_view operator_words[] = {"and"sv, "or"sv, "not"sv, "in"sv, "is"sv};
constexpr std::string_view builtins[] = {
    "__import__"sv, "abs"sv,        "aiter"sv,     "all"sv,        "anext"sv,      "any"sv,
    "ascii"sv,      "bin"sv,        "bool"sv,      "breakpoint"sv, "bytearray"sv,  "bytes"sv,
    "callable"sv,   "chr"sv,        "classmethod"sv, "compile"sv,  "complex"sv,    "delattr"sv,
    "dict"sv,       "dir"sv,        "divmod"sv,    "enumerate"sv,  "eval"sv,       "exec"sv,
    "filter"sv,     "float"sv,      "format"sv,    "frozenset"sv,  "getattr"sv,    "globals"sv,
    "hasattr"sv,    "hash"sv,       "help"sv,      "hex"sv,        "id"sv,         "input"sv,
    "int"sv,        "isinstance"sv, "issubclass"sv, "iter"sv,      "len"sv,        "list"sv,
    "locals"sv,     "map"sv,        "max"sv,       "memoryview"sv, "min"sv,        "next"sv,
    "object"sv,     "oct"sv,        "open"sv,      "ord"sv,        "pow"sv,        "print"sv,
    "property"sv,   "range"sv,      "repr"sv,      "reversed"sv,   "round"sv,      "set"sv,
    "setattr"sv,    "slice"sv,      "sorted"sv,    "staticmethod"sv, "str"sv,      "sum"sv,
    "super"sv,      "tuple"sv,      "type"sv,      "vars"sv,       "zip"sv,        "Ellipsis"sv,
    "NotImplemented"sv,
};
constexpr std::string_view exceptions[] = {
    "ArithmeticError"sv, "AssertionError"sv, "AttributeError"sv, "BaseException"sv,
    "BaseExceptionGroup"sv, "BlockingIOError"sv, "BrokenPipeError"sv, "BufferError"sv,
    "BytesWarning"sv, "ChildProcessError"sv, "ConnectionAbortedError"sv, "ConnectionError"sv,
    "ConnectionRefusedError"sv, "ConnectionResetError"sv, "DeprecationWarning"sv, "EOFError"sv,
    "EncodingWarning"sv, "EnvironmentError"sv, "Exception"sv, "ExceptionGroup"sv,
    "FileExistsError"sv, "FileNotFoundError"sv, "FloatingPointError"sv, "FutureWarning"sv,
    "GeneratorExit"sv, "IOError"sv, "ImportError"sv, "ImportWarning"sv, "IndentationError"sv,
    "IndexError"sv, "InterruptedError"sv, "IsADirectoryError"sv, "KeyError"sv,
    "KeyboardInterrupt"sv, "LookupError"sv, "MemoryError"sv, "ModuleNotFoundError"sv,
    "NameError"sv, "NotADirectoryError"sv, "NotImplementedError"sv, "OSError"sv,
    "OverflowError"sv, "PendingDeprecationWarning"sv, "PermissionError"sv,
    "ProcessLookupError"sv, "RecursionError"sv, "ReferenceError"sv, "ResourceWarning"sv,
    "RuntimeError"sv, "RuntimeWarning"sv, "StopAsyncIteration"sv, "StopIteration"sv,
    "SyntaxError"sv, "SyntaxWarning"sv, "SystemError"sv, "SystemExit"sv, "TabError"sv,
    "TimeoutError"sv, "TypeError"sv, "UnboundLocalError"sv, "UnicodeDecodeError"sv,
    "UnicodeEncodeError"sv, "UnicodeError"sv, "UnicodeTranslateError"sv, "UnicodeWarning"sv,
    "UserWarning"sv, "ValueError"sv, "Warning"sv, "ZeroDivisionError"sv,
};

// An open-addressed table keyed on a word's length and three of its bytes:
// the lexer asks it about every name, and hashing whole words cost more than
// the rest of lexing one.
class WordTable {
public:
    // No word is in two lists now. If one were, the list added first would win, since find() stops
    // at the first match.
    WordTable() {
        for (auto w : keywords) add(w, TokenType::Keyword);
        for (auto w : constants) add(w, TokenType::KeywordConstant);
        for (auto w : operator_words) add(w, TokenType::OperatorWord);
        for (auto w : builtins) add(w, TokenType::NameBuiltin);
        for (auto w : exceptions) add(w, TokenType::NameException);
    }

    // Starts at the word's slot and steps forward, wrapping from 1023 to 0, along the same path
    // add() took. The word must not be empty.
    std::optional<TokenType> find(std::string_view word) const {
        for (std::size_t i = slot(word);; i = (i + 1) % size) {
            const Entry& e = entries_[i];
            // A free slot proves the word absent, which holds because entries are never removed.
            if (e.word.empty()) return std::nullopt;
            // The whole word is compared because different words can share a slot.
            if (e.word == word) return e.type;
        }
    }

private:
    // Must stay above the number of words: with no free slot left, looking up an unlisted word
    // would loop forever.
    static constexpr std::size_t size = 1024;  // well over the word count: short probes
    struct Entry {
        std::string_view word;
        TokenType type = TokenType::Text;
    };

    // For "if": 2 * 61 + 105 * 7 + 102 * 131 + 102 * 17 = 15953, and 15953 % 1024 gives slot 593.
    static std::size_t slot(std::string_view w) {
        // Going through unsigned char keeps bytes from 0x80 up at 128 to 255 where char is signed.
        const auto b = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(w[i])); };
        return (w.size() * 61 + b(0) * 7 + b(1) * 131 + b(w.size() - 1) * 17) % size;
    }
    // "UnicodeDecodeError" and "UnicodeEncodeError" agree in length and in the three bytes used,
    // so both hash to 633 and the second one added moves on to a later free slot.
    void add(std::string_view w, TokenType type) {
        std::size_t i = slot(w);
        while (!entries_[i].word.empty()) i = (i + 1) % size;
        entries_[i] = {w, type};
    }

    // The braces leave every word empty, which is the mark of a free slot.
    std::array<Entry, size> entries_{};
};

// The length of "PendingDeprecationWarning". A longer word added to a list needs this raised, or
// it would never be found.
constexpr std::size_t longest_word = 25;

}  // namespace

std::optional<TokenType> classify_python_word(std::string_view word) {
    if (word.size() < 2 || word.size() > longest_word) return std::nullopt;
    // Built on the first call to get here; the language makes that initialisation safe across
    // threads.
    static const WordTable table;
    return table.find(word);
}

}  // namespace lumeridge::core
