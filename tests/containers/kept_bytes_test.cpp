// Large text and byte strings read from a file stay in the file's bytes
// rather than being copied: the document must hold those bytes for as long
// as it lives, after the file it was read from is closed, whichever form
// the strings came in.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/container/pickle_file.h"
#include "core/pickle/writer.h"
#include "core/utf8.h"
#include "support.h"

using namespace lumeridge::core;
using namespace container_tests;

namespace {

std::string le32(std::size_t n) {
    std::string s;
    for (int k = 0; k < 4; ++k) s += static_cast<char>((n >> (8 * k)) & 0xFF);
    return s;
}

// Every byte value, over and over, so that the text form has both one- and
// two-byte characters at every position.
std::string all_bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t k = 0; k < n; ++k) s[k] = static_cast<char>((k * 7 + k / 256) & 0xFF);
    return s;
}

// A protocol 2 pickle of the bytes, as Python 3 writes it:
// _codecs.encode(text, 'latin1'), the text the bytes read as Latin-1.
std::string protocol2_bytes(const std::string& raw) {
    std::string text;
    for (const char b : raw) append_utf8(text, static_cast<unsigned char>(b));
    return std::string("\x80\x02") + "c_codecs\nencode\n" + "X" + le32(text.size()) + text + "X" + le32(6) +
           "latin1" + "\x86R.";
}

TEST(KeptBytes, LargeStringsOutliveTheFileTheyWereReadFrom) {
    Scratch scratch("kept-bytes");
    const std::string raw = all_bytes(300000);
    std::string text;
    for (int k = 0; k < 50000; ++k) text += k % 3 ? "ab" : "\xc3\xa9\xe2\x82\xac";

    Arena source;
    Value* tuple = source.tuple({source.bytes(raw), source.str(text), source.bytes("small")});
    spit(scratch / "p3.pkl", write_pickle(*tuple));
    spit(scratch / "p2.pkl", protocol2_bytes(raw));

    for (const char* name : {"p3.pkl", "p2.pkl"}) {
        SCOPED_TRACE(name);
        std::optional<Document> doc;
        {
            container::PickleFile file((scratch / name).string());
            doc.emplace(file.read_value());
        }
        std::filesystem::remove(scratch / name);
        const Value& root = *doc->root;
        if (std::string(name) == "p2.pkl") {
            ASSERT_EQ(root.kind, Kind::Bytes);
            EXPECT_EQ(root.str(), raw);
            continue;
        }
        ASSERT_EQ(root.kind, Kind::Tuple);
        ASSERT_EQ(root.seq->items.size(), 3u);
        EXPECT_EQ(root.seq->items[0]->str(), raw);
        EXPECT_EQ(root.seq->items[1]->str(), text);
        EXPECT_EQ(root.seq->items[2]->str(), "small");
    }
}

}  // namespace
