// Hostile containers: bombs refused past a stated size, storages shorter
// than their tensors claim, offsets and strides that reach outside,
// persistent IDs of other forms, damaged streams. Each fails with a text
// that says what is wrong, and nothing is ever written.
#include <gtest/gtest.h>

#include <bzlib.h>
#include <lzma.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

#include "core/container/decompress.h"
#include "core/container/memory_bytes.h"
#include "core/container/pickle_file.h"
#include "core/render/render.h"
#include "support.h"

using namespace lumeridge::core;
using namespace container_tests;
using namespace std::string_literals;

namespace {

// Builds damaged, oversized and ill-formed containers and compares what the readers say about them
// with the expected text. The builders nest: opcode strings make up a tensor pickle, write_zip
// wraps it with its storage bytes as a checkpoint, and the compressing helpers pack whatever
// string they are given. A table pairs such recipes with a part of the failure's text, and one
// test takes them through a file on disk and PickleFile. The tests of size limits mostly skip the
// disk and put DecompressedBytes straight over bytes in memory.
struct Entry {
    std::string name;
    std::string bytes;
    bool deflate = false;
};

// Returns nothing because the ASSERT macros need a void function; a failed one leaves only this
// helper, and its caller carries on. Truncating lets the same path be written again with other
// entries.
void write_zip(const std::filesystem::path& path, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const Entry& e : entries) {
        // The last argument, 0, leaves the buffer with the caller: libzip reads it only when
        // zip_close writes the archive, so the entries must stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t k = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(k, 0);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(k), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// BININT: `J` and four little-endian bytes holding a signed number. 6 gives 06 00 00 00, and -1
// gives four ff bytes, which is how a negative stride gets into a pickle. Values must fit 32 bits,
// as the higher bits are dropped.
std::string binint(long v) {
    std::string s = "J";
    for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xff);
    return s;
}

// The `(` sets a mark and `t` gathers everything pushed since into one tuple, so an empty list
// gives an empty tuple.
std::string int_tuple(const std::vector<long>& items) {
    std::string s = "(";
    for (long v : items) s += binint(v);
    return s + "t";
}

// _rebuild_tensor_v2 over storage '0' of `numel` floats; `pid` replaces the
// persistent ID when given.
std::string tensor_pickle(long numel, long offset, const std::vector<long>& size, const std::vector<long>& stride,
                          const std::string& pid = "") {
    // The ID is the tuple ('storage', FloatStorage, '0', 'cpu', numel), each `X` string led by its
    // four-byte length. A given `pid` must itself leave exactly one value on the stack for `Q` to
    // take; `numel` then plays no part. The `s` suffix covers the whole joined literal and keeps
    // its zero bytes, where a plain C string would end at the first.
    const std::string id = pid.empty() ? "(X\x07\x00\x00\x00storagectorch\nFloatStorage\nX\x01\x00\x00\x00" "0"
                                         "X\x03\x00\x00\x00" "cpu"s + binint(numel) + "t"
                                       : pid;
    // The mark before the ID gathers six arguments for the final `tR`: storage, offset, size,
    // stride, requires_grad (`\x89` is False) and an empty OrderedDict called by its own `)R`. The
    // literals are split where a hex digit follows an escape: `\x89c` in one piece would be read
    // as a single, longer escape.
    return "\x80\x02" "ctorch._utils\n_rebuild_tensor_v2\n(" + id + "Q" + binint(offset) + int_tuple(size) +
           int_tuple(stride) + "\x89" "ccollections\nOrderedDict\n)Rt" "R."s;
}

// Four zero bytes per float32, so floats(2) is the 8 bytes that the first case sets against 6
// claimed elements.
std::string floats(int n) { return std::string(static_cast<std::size_t>(n) * 4, '\0'); }

// Window bits of 15 give a zlib header; adding 16 gives a gzip header and trailer instead. The
// trailer ends in the uncompressed size, which the zlib form does not carry, so the two take
// different paths to a refusal.
std::string gzip_of(const std::string& data, bool zlib_header = false) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, zlib_header ? 15 : 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, since the wrapper counts too. With that much room
    // a single deflate call with Z_FINISH completes the stream.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string bzip2_of(const std::string& data) {
    // One percent and 600 bytes over the input is the room bzip2 asks for to be sure of fitting.
    // `size` goes in as the capacity and comes back as the length written.
    std::string out(data.size() + data.size() / 100 + 600, '\0');
    unsigned size = static_cast<unsigned>(out.size());
    BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()), static_cast<unsigned>(data.size()),
                             9, 0, 0);
    out.resize(size);
    return out;
}

std::string xz_of(const std::string& data) {
    std::string out(lzma_stream_buffer_bound(data.size()), '\0');
    std::size_t size = 0;
    lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                            data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size());
    out.resize(size);
    return out;
}

// A pickle of b'\0' * n: what a bomb decompresses to.
std::string zeros_pickle(std::size_t n) {
    // Protocol 4, then BINBYTES8 with an eight-byte little-endian length. The framing takes 2 + 1
    // + 8 bytes before the zeros and 1 for the final `.`, so n zeros make n + 12 bytes: 2 * kLimit
    // gives 2097152 + 12 = 2097164, the number in the expected texts.
    std::string s = "\x80\x04\x8e"s;
    for (int k = 0; k < 8; ++k) s += static_cast<char>((n >> (8 * k)) & 0xff);
    return s + std::string(n, '\0') + ".";
}

constexpr std::size_t kLimit = std::size_t{1} << 20;

// `make` writes the whole file at the path it is given; `error` is looked for anywhere in the
// message, so wording around it may change freely.
struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* error;  // a part of the failure's text
};

const std::string kStateDict = "state_dict_legacy.pt";

// The furthest element a tensor reaches is its offset plus (size - 1) * stride over its
// dimensions. Size {2, 3} with stride {3, 2} reaches 1 * 3 + 2 * 2 = 7, and offset 5 with two
// elements reaches 5 + 1 = 6, while the last of 6 elements is number 5.
const Case kCases[] = {
    {"storage shorter than its tensor claims",
     [](auto& p) { write_zip(p, {{"a/data.pkl", tensor_pickle(6, 0, {6}, {1})}, {"a/data/0", floats(2)}}); },
     "the storage '0' holds 8 bytes, fewer than its 6 elements of float32 take"},
    {"stride reaching outside",
     [](auto& p) { write_zip(p, {{"a/data.pkl", tensor_pickle(6, 0, {2, 3}, {3, 2})}, {"a/data/0", floats(6)}}); },
     "reaches element 7 of a storage of 6 elements"},
    {"offset reaching outside",
     [](auto& p) { write_zip(p, {{"a/data.pkl", tensor_pickle(6, 5, {2}, {1})}, {"a/data/0", floats(6)}}); },
     "reaches element 6 of a storage of 6 elements"},
    {"sizes whose product wraps round",
     [](auto& p) {
         // The element count is 2^30 * 2^30 * 8 = 2^63, and at four bytes each 2^65, which is 0 in
         // 64 bits. A check on that product would let the tensor through; the expected text comes
         // from the element reached instead.
         write_zip(p, {{"a/data.pkl", tensor_pickle(6, 0, {0x40000000, 0x40000000, 8}, {1, 1, 0x40000000})},
                       {"a/data/0", floats(6)}});
     },
     "of a storage of 6 elements"},
    {"negative stride",
     [](auto& p) { write_zip(p, {{"a/data.pkl", tensor_pickle(6, 0, {2}, {-1})}, {"a/data/0", floats(6)}}); },
     "the stride holds a value that is no size"},
    {"size and stride of different lengths",
     [](auto& p) { write_zip(p, {{"a/data.pkl", tensor_pickle(6, 0, {2, 3}, {1})}, {"a/data/0", floats(6)}}); },
     "the size and the stride differ in length"},
    {"summary of too many dimensions",
     [](auto& p) {
         // With strides of 0 the tensor reaches only element 0, so one float is enough and the
         // range check has nothing to object to. What must be refused is the amount to show: 7^30
         // elements, and still far over a million when summarised.
         write_zip(p, {{"a/data.pkl", tensor_pickle(1, 0, std::vector<long>(30, 7), std::vector<long>(30, 0))},
                       {"a/data/0", floats(1)}});
     },
     "more than a million elements"},
    {"persistent ID of another form",
     [](auto& p) { write_zip(p, {{"a/data.pkl", tensor_pickle(6, 0, {2}, {1}, "X\x03\x00\x00\x00" "abc"s)}}); },
     "the persistent ID is not a torch storage's: it is a 'str' value, not a tuple"},
    {"persistent ID of an unread storage type",
     [](auto& p) {
         // The archive has no storage entry, so the type has to be refused before the entry is
         // looked up, or the text would name a missing entry instead.
         write_zip(p, {{"a/data.pkl",
                        tensor_pickle(6, 0, {2}, {1},
                                      "(X\x07\x00\x00\x00storagectorch\nQInt8Storage\nX\x01\x00\x00\x00" "0"
                                      "X\x03\x00\x00\x00" "cpuK\x06t"s)}});
     },
     "the storage type torch.QInt8Storage is not read"},
    {"storage entry missing",
     [](auto& p) { write_zip(p, {{"a/data.pkl", tensor_pickle(6, 0, {6}, {1})}}); },
     "the archive holds no entry 'a/data/0' for a storage"},
    {"zip without data.pkl",
     [](auto& p) { write_zip(p, {{"notes/readme.txt", "hello"}}); },
     "the file is a zip archive without the data.pkl of a PyTorch checkpoint; it holds 'notes/readme.txt'"},
    {"zip bomb",
     [](auto& p) { write_zip(p, {{"a/data.pkl", zeros_pickle(2 * kLimit), true}}); },
     "the archive entry 'a/data.pkl' holds 2097164 bytes, more than the 1 MiB that are read"},
    {"gzip bomb", [](auto& p) { spit(p, gzip_of(zeros_pickle(2 * kLimit))); },
     "the gzip-compressed data holds more than 1 MiB once decompressed"},
    {"zlib bomb", [](auto& p) { spit(p, gzip_of(zeros_pickle(2 * kLimit), true)); },
     "the zlib-compressed data holds more than 1 MiB once decompressed"},
    {"bzip2 bomb", [](auto& p) { spit(p, bzip2_of(zeros_pickle(2 * kLimit))); },
     "the bzip2-compressed data holds more than 1 MiB once decompressed"},
    {"xz bomb", [](auto& p) { spit(p, xz_of(zeros_pickle(2 * kLimit))); },
     "the xz-compressed data holds more than 1 MiB once decompressed"},
    {"truncated gzip",
     [](auto& p) {
         // The first half still begins with the gzip magic, so the data is recognised and fails
         // only in decompression.
         const std::string g = gzip_of(zeros_pickle(1000));
         spit(p, g.substr(0, g.size() / 2));
     },
     "the gzip-compressed data can't be decompressed: the data ends before the end of the stream"},
    {"damaged xz",
     [](auto& p) {
         // XOR with a nonzero value is certain to change the byte. The middle lies clear of the
         // magic at the front, so the file still counts as xz; the expected text stops before the
         // detail, which depends on what the byte belonged to.
         std::string x = xz_of(zeros_pickle(1000));
         x[x.size() / 2] ^= 0x55;
         spit(p, x);
     },
     "the xz-compressed data can't be decompressed"},
    {"legacy file cut inside a storage",
     [](auto& p) {
         // The file ends with a storage of 24 bytes, so five fewer leave 19: the cut falls inside
         // its data, not between two parts.
         const std::string s = slurp(kFixtures / kStateDict);
         spit(p, s.substr(0, s.size() - 5));
     },
     "the legacy torch.save data ends inside the storage"},
    {"legacy file whose storage holds fewer elements than named",
     [](auto& p) {
         // Six floats are 24 bytes and the count before them 8, so 32 from the end is the count's
         // lowest byte. Setting it to 1 turns 6 into 1, as the higher bytes are already zero.
         std::string s = slurp(kFixtures / kStateDict);
         // The weight's storage comes last: 6 floats after their count.
         s[s.size() - 32] = 1;
         spit(p, s);
     },
     "holds 1 of the 6 elements it is named with"},
    {"out-of-band buffer", [](auto& p) { spit(p, "\x80\x05\x97."s); },
     "NEXT_BUFFER at byte 2: the pickle takes an out-of-band buffer, whose data is not in the file"},
    {"a PNG image", [](auto& p) { spit(p, "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s); }, "the file is a PNG image, not a pickle"},
};

// Opening and reading share one try block because a case may fail at either step. Only Error is
// caught; another exception type fails the test.
TEST(HostileContainers, EachFailsWithItsReason) {
    Scratch dir("hostile-containers");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "case";
        // If `make` fails to write, the previous case's file must not be there to be read in its
        // place.
        std::filesystem::remove(path);
        c.make(path);
        try {
            container::PickleFile f(path.string(), kLimit);
            Document doc = f.read_value();
            ADD_FAILURE() << "read: " << render_panel_text(*doc.root);
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// Entry names are only compared, never used as paths: an archive whose
// folder is `..` or absolute reads like any other and writes nothing.
TEST(HostileContainers, EntryNamesOutsideTheArchiveAreOnlyNames) {
    Scratch dir("archive-names");
    // The archive lies one folder down, so that a `../` entry written out from there would land
    // inside the scratch folder and show up in the listing below.
    std::filesystem::create_directories(dir / "inner");
    // torch.load takes the folder of the first entry: its first component.
    for (const std::string prefix : {"../", "/"}) {
        SCOPED_TRACE(prefix);
        const auto path = dir / "inner" / "names.pt";
        // The storage bytes are the little-endian floats 1.0 (3f800000) and 2.0 (40000000), hence
        // the tensor expected below.
        write_zip(path, {{prefix + "data.pkl", tensor_pickle(2, 0, {2}, {1})},
                         {prefix + "data/0", "\x00\x00\x80\x3f\x00\x00\x00\x40"s}});
        container::PickleFile f(path.string());
        Document doc = f.read_value();
        EXPECT_EQ(render_panel_text(*doc.root), "tensor([1., 2.])");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.dir()))
            names.push_back(std::filesystem::relative(e.path(), dir.dir()).string());
        // Directory iteration has no set order, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"inner", "inner/names.pt"}));
    }
}

// Decompression stops at the limit: what it holds is never more than that.
TEST(HostileContainers, ABombIsRefusedAtTheLimitItself) {
    // One byte over the limit is refused, and exactly the limit is read: the bound is inclusive.
    const std::string bomb = gzip_of(std::string(kLimit + 1, 'x'));
    container::MemoryBytes source(bomb);
    EXPECT_THROW(container::DecompressedBytes(source, container::FileKind::Gzip, kLimit), Error);
    const std::string fits = gzip_of(std::string(kLimit, 'x'));
    container::MemoryBytes fitting(fits);
    container::DecompressedBytes d(fitting, container::FileKind::Gzip, kLimit);
    EXPECT_EQ(d.room(), std::string(kLimit, 'x'));
}

// The .lzma ("alone") form, its uncompressed size unknown as
// lzma_alone_encoder leaves it, or with the size in the header.
std::string lzma_alone_of(const std::string& data, bool sized) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream s = LZMA_STREAM_INIT;
    lzma_alone_encoder(&s, &options);
    std::string out(lzma_stream_buffer_bound(data.size()) + 64, '\0');
    s.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
    s.avail_in = data.size();
    s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    s.avail_out = out.size();
    lzma_code(&s, LZMA_FINISH);
    out.resize(out.size() - s.avail_out);
    lzma_end(&s);
    // The header is one properties byte, four bytes of dictionary size, then the uncompressed size
    // in eight little-endian bytes from offset 5. The encoder fills those with ff for unknown;
    // here they get the true length.
    if (sized)
        for (int k = 0; k < 8; ++k) out[5 + k] = static_cast<char>((data.size() >> (8 * k)) & 0xff);
    return out;
}

std::string lzma_sized_of(const std::string& data) { return lzma_alone_of(data, true); }

// A size the format states is believed when it is past the limit (data that
// holds less than it says is damaged anyway), so such a bomb is refused
// before anything is decompressed; one that lies about it is counted to the
// limit and refused there.
TEST(HostileContainers, BombsThatStateTheirSizeAreRefusedByIt) {
    const std::string payload = zeros_pickle(2 * kLimit);
    std::string lying_gzip = gzip_of(payload);
    // The last four bytes of a gzip file are its uncompressed size, little-endian. Here they claim
    // 16, which is under the limit and so settles nothing; the refusal comes from counting, and
    // its text has no stated size in brackets.
    lying_gzip.replace(lying_gzip.size() - 4, 4, "\x10\x00\x00\x00"s);
    const std::pair<std::string, std::string> cases[] = {
        {gzip_of(payload), "the gzip-compressed data holds more than 1 MiB once decompressed, more than is read "
                           "(its trailer says 2097164 bytes)"},
        {xz_of(payload), "the xz-compressed data holds more than 1 MiB once decompressed, more than is read "
                         "(its index says 2097164 bytes)"},
        {lzma_sized_of(payload), "the lzma-compressed data holds more than 1 MiB once decompressed, more than is "
                                 "read (its header says 2097164 bytes)"},
        {lying_gzip, "the gzip-compressed data holds more than 1 MiB once decompressed, more than is read"},
    };
    for (const auto& [data, text] : cases) {
        SCOPED_TRACE(text);
        container::MemoryBytes source(data);
        const container::FileKind kind = container::detect(data.substr(0, container::kHeadBytes));
        try {
            container::DecompressedBytes d(source, kind, kLimit);
            ADD_FAILURE() << "decompressed " << d.ready() << " bytes";
        } catch (const Error& e) {
            // Compares the whole text, not a part, since the bracketed ending is what tells a
            // refusal by stated size from one by counting.
            EXPECT_EQ(e.what(), text);
        }
    }
}

// Past the first block what is decompressed is only counted, then read
// again into a block of its size: the bytes come out whole all the same.
TEST(HostileContainers, DataPastTheFirstBlockIsReadAgainWhole) {
    std::string data(std::size_t{80} << 20, '\0');
    // Marks every 4099 bytes, counting up modulo 256, make a misplaced or repeated block visible.
    // The pattern repeats after 256 * 4099 = 1049344 bytes, not a whole MiB, so a shift by whole
    // MiBs shows too.
    for (std::size_t k = 0; k < data.size(); k += 4099) data[k] = static_cast<char>(k / 4099);
    const std::size_t limit = std::size_t{128} << 20;
    for (const std::string& packed : {gzip_of(data), bzip2_of(data), xz_of(data)}) {
        container::MemoryBytes source(packed);
        container::DecompressedBytes d(source, container::detect(packed.substr(0, container::kHeadBytes)), limit);
        // EXPECT_TRUE on the comparison keeps a failure from printing 80 MiB of data.
        EXPECT_TRUE(d.room() == data);
    }
    // 80 + 50 = 130 MiB against a limit of 128, with a trailer claiming one byte: only the count
    // can refuse it, well into the data.
    std::string over = gzip_of(data + std::string(std::size_t{50} << 20, 'y'));
    over.replace(over.size() - 4, 4, "\x01\x00\x00\x00"s);
    container::MemoryBytes source(over);
    EXPECT_THROW(container::DecompressedBytes(source, container::FileKind::Gzip, limit), Error);
}

// The stated bounds: at most `most`, and past the floor no more than the
// ratio times the compressed size; a plain size is a bound of its own.
TEST(HostileContainers, TheBoundOfAFileFollowsItsSize) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    const container::DecompressLimit small(8 * MiB, MiB, 100);
    const container::DecompressLimit defaults;
    // With `small`, 1000 * 100 is below the 1 MiB floor, so the floor holds; 20000 * 100 = 2000000
    // lies between the two bounds; 100000 * 100 passes 8 MiB and is capped. SIZE_MAX times the
    // ratio would overflow, yet must still give the cap. The defaults show the same three ranges
    // with a floor of 128 MiB and a cap of 1024 MiB.
    const std::tuple<container::DecompressLimit, std::size_t, std::size_t> cases[] = {
        {small, 0, MiB},
        {small, 1000, MiB},
        {small, 20000, 2000000},
        {small, 100000, 8 * MiB},
        {small, SIZE_MAX, 8 * MiB},
        {container::DecompressLimit(5 * MiB), 1, 5 * MiB},
        {defaults, 1541, 128 * MiB},
        {defaults, 2087276, 208727600},
        {defaults, 20000000, 1024 * MiB},
    };
    for (const auto& [limit, compressed, bound] : cases) {
        SCOPED_TRACE(compressed);
        EXPECT_EQ(limit.bound(compressed), bound);
    }
}

// A small file that would hold more than its ratio allows past the floor is
// refused at the floor, counted or by the size it states; one that compresses
// as models do, or that stays under the floor, is read whole.
TEST(HostileContainers, ASmallFileIsReadPastTheFloorOnlyAsFarAsItsRatio) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    const container::DecompressLimit limit(8 * MiB, MiB, 100);
    // The zeros pack to far less than 10485 bytes, a hundredth of 1 MiB, so their bound is the
    // floor and their 2097164 bytes pass it.
    const std::string zeros = zeros_pickle(2 * MiB);
    std::string noise(3 * MiB, '\0');
    std::uint32_t x = 1;
    // The unsigned multiplication is meant to wrap. The top byte is taken because the low bits of
    // such a generator repeat after short periods and would compress.
    for (char& c : noise) c = static_cast<char>((x = x * 1664525 + 1013904223) >> 24);
    // MiB - 20 zeros and 12 bytes of framing end 8 bytes below the floor, so this is read however
    // small it packs.
    const std::string under = zeros_pickle(MiB - 20);
    // The second string is either "read" or the ending of the refusal's text, which is empty for
    // forms that state no size.
    const std::pair<std::string, std::string> cases[] = {
        {gzip_of(zeros), " (its trailer says 2097164 bytes)"},
        {gzip_of(zeros, true), ""},
        {bzip2_of(zeros), ""},
        {xz_of(zeros), " (its index says 2097164 bytes)"},
        {lzma_alone_of(zeros, false), ""},
        {gzip_of(noise), "read"},
        {bzip2_of(under), "read"},
    };
    for (const auto& [packed, outcome] : cases) {
        const container::FileKind kind = container::detect(packed.substr(0, container::kHeadBytes));
        SCOPED_TRACE(container::kind_phrase(kind) + outcome);
        container::MemoryBytes source(packed);
        try {
            container::DecompressedBytes d(source, kind, limit);
            EXPECT_EQ(outcome, "read");
            // Of the two inputs that are read, only the noise stays above 1 MiB when packed, so
            // the packed size tells which one to expect.
            EXPECT_TRUE(d.room() == (packed.size() > MiB ? noise : under));
        } catch (const container::DecompressLimitError& e) {
            EXPECT_EQ(e.what(), "the " + container::kind_phrase(kind) +
                                    " holds more than 1 MiB once decompressed: past 1 MiB, no more than 100 times "
                                    "its compressed size (" + std::to_string(packed.size()) + " bytes) is read" +
                                    outcome);
        }
    }
}

}  // namespace
