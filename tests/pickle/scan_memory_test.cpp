// The safety scan on pickles that reach one large text many times: the
// scan needs names and calls, not copies of values, so its memory stays a
// small multiple of the file's size however often the text is fetched,
// duplicated, memoized, named or called. Copying the text per fetch made
// each of these need 50 to 200 GB.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/pickle/pickle_scan.h"
#include "in_child.h"

namespace lumeridge::core {
namespace {

using namespace std::string_literals;

constexpr std::size_t kTextSize = std::size_t{1} << 20;

std::string le4(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

std::string repeated(const std::string& piece, int times) {
    std::string s;
    s.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// Protocol 4, then a text of 1 MiB stored in memo slot 0.
std::string stored_text() { return "\x80\x04X"s + le4(kTextSize) + std::string(kTextSize, 'm') + "q\x00"s; }

std::string many_names() {
    std::string s = stored_text();
    for (int k = 0; k < 50000; ++k) {
        std::string name = "n" + std::to_string(k);
        s += "h\x00\x8c"s + static_cast<char>(name.size()) + name + "\x93" "0";
    }
    return s + "N.";
}

struct Hostile {
    const char* label;
    std::string data;
};

TEST(ScanMemory, StaysNearTheFileSize) {
    const Hostile cases[] = {
        {"fetched from the memo", stored_text() + repeated("h\x00"s, 100000) + "."},
        {"duplicated", stored_text() + repeated("2", 200000) + "."},
        {"memoized again and again", stored_text() + repeated("2\x94", 100000) + "."},
        {"the module of many names", many_names()},
        {"a name called again and again",
         stored_text() + "h\x00\x8c\x01" "f\x93"s + repeated("2)R0", 100000) + "."},
    };
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kBoundKib = 192 * 1024;  // the sanitizer's quarantine keeps freed blocks
#else
    constexpr long kBoundKib = 64 * 1024;
#endif
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.label);
        ASSERT_LT(h.data.size(), std::size_t{2} << 20);
        const testing::ChildOutcome outcome = testing::run_in_child(
            [&] {
                PickleScan scan = scan_pickle(h.data, true);
                if (scan.end != h.data.size()) throw std::runtime_error("the scan stopped early");
            },
            60);
        ASSERT_TRUE(outcome.finished) << "killed by signal " << outcome.signal;
        EXPECT_EQ(outcome.failure, "");
        EXPECT_LT(outcome.peak_growth_kib, kBoundKib);
    }
}

}  // namespace
}  // namespace lumeridge::core
