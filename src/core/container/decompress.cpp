#include "core/container/decompress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "core/error.h"
#include "core/value/memory_block.h"

namespace lumeridge::core::container {

namespace {

constexpr std::size_t kInputStep = std::size_t{1} << 20;
// What is decompressed in one go before the rest is only counted, and the
// pieces it is counted in.
constexpr std::size_t kFirstBlock = std::size_t{64} << 20;
constexpr std::size_t kCountStep = std::size_t{1} << 20;
// The most an xz or .lzma stream may ask for its dictionary: the header
// names the size, and a hostile one names gigabytes.
constexpr std::uint64_t kLzmaMemory = std::uint64_t{256} << 20;

// Each library's stream state behind one interface: feed input, take
// output, say when the stream is done.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Decodes from in/in_size into out/out_size; returns true at the end
    // of the data. Updates the counts to what is left.
    virtual bool step(const char*& in, std::size_t& in_size, char*& out, std::size_t& out_size, bool last) = 0;
};

[[noreturn]] void damaged(FileKind kind, const std::string& why) {
    throw Error("the " + kind_phrase(kind) + " can't be decompressed: " + why);
}

class ZlibDecoder : public Decoder {
public:
    explicit ZlibDecoder(FileKind kind) : kind_(kind) {
        // 15 bits of window; +16 reads a gzip header and trailer instead.
        if (inflateInit2(&z_, kind == FileKind::Gzip ? 15 + 16 : 15) != Z_OK) damaged(kind, "out of memory");
    }
    ~ZlibDecoder() override { inflateEnd(&z_); }
    bool step(const char*& in, std::size_t& in_size, char*& out, std::size_t& out_size, bool last) override {
        for (;;) {
            const auto in_chunk = static_cast<uInt>(std::min<std::size_t>(in_size, 1u << 30));
            const auto out_chunk = static_cast<uInt>(std::min<std::size_t>(out_size, 1u << 30));
            z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
            z_.avail_in = in_chunk;
            z_.next_out = reinterpret_cast<Bytef*>(out);
            z_.avail_out = out_chunk;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            in += in_chunk - z_.avail_in;
            in_size -= in_chunk - z_.avail_in;
            out += out_chunk - z_.avail_out;
            out_size -= out_chunk - z_.avail_out;
            if (rc == Z_STREAM_END) {
                // gzip allows members one after another; what gunzip reads
                // as one file is read so here too.
                if (kind_ == FileKind::Gzip && in_size >= 2 && static_cast<unsigned char>(in[0]) == 0x1f &&
                    static_cast<unsigned char>(in[1]) == 0x8b) {
                    inflateReset(&z_);
                    continue;
                }
                return true;
            }
            if (rc == Z_BUF_ERROR) {
                if (out_size == 0 || in_size != 0) return false;
                if (last) damaged(kind_, "the data ends before the end of the stream");
                return false;
            }
            if (rc != Z_OK) damaged(kind_, z_.msg ? z_.msg : "the data is damaged");
            if (out_size == 0 || (in_size == 0 && !last)) return false;
            if (in_size == 0 && last) damaged(kind_, "the data ends before the end of the stream");
        }
    }

private:
    FileKind kind_;
    z_stream z_{};
};

class Bzip2Decoder : public Decoder {
public:
    Bzip2Decoder() {
        if (BZ2_bzDecompressInit(&b_, 0, 0) != BZ_OK) damaged(FileKind::Bzip2, "out of memory");
    }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&b_); }
    bool step(const char*& in, std::size_t& in_size, char*& out, std::size_t& out_size, bool last) override {
        for (;;) {
            const auto in_chunk = static_cast<unsigned>(std::min<std::size_t>(in_size, 1u << 30));
            const auto out_chunk = static_cast<unsigned>(std::min<std::size_t>(out_size, 1u << 30));
            b_.next_in = const_cast<char*>(in);
            b_.avail_in = in_chunk;
            b_.next_out = out;
            b_.avail_out = out_chunk;
            const int rc = BZ2_bzDecompress(&b_);
            in += in_chunk - b_.avail_in;
            in_size -= in_chunk - b_.avail_in;
            out += out_chunk - b_.avail_out;
            out_size -= out_chunk - b_.avail_out;
            if (rc == BZ_STREAM_END) {
                // Streams one after another, as bzip2 -d reads them.
                if (in_size >= 3 && std::string_view(in, 3) == "BZh") {
                    BZ2_bzDecompressEnd(&b_);
                    b_ = {};
                    if (BZ2_bzDecompressInit(&b_, 0, 0) != BZ_OK) damaged(FileKind::Bzip2, "out of memory");
                    continue;
                }
                return true;
            }
            if (rc != BZ_OK) damaged(FileKind::Bzip2, "the data is damaged");
            if (out_size == 0 || (in_size == 0 && !last)) return false;
            if (in_size == 0 && last) damaged(FileKind::Bzip2, "the data ends before the end of the stream");
        }
    }

private:
    bz_stream b_{};
};

class LzmaDecoder : public Decoder {
public:
    explicit LzmaDecoder(FileKind kind) : kind_(kind) {
        const lzma_ret rc = kind == FileKind::Xz ? lzma_stream_decoder(&l_, kLzmaMemory, LZMA_CONCATENATED)
                                                 : lzma_alone_decoder(&l_, kLzmaMemory);
        if (rc != LZMA_OK) damaged(kind, "out of memory");
    }
    ~LzmaDecoder() override { lzma_end(&l_); }
    bool step(const char*& in, std::size_t& in_size, char*& out, std::size_t& out_size, bool last) override {
        l_.next_in = reinterpret_cast<const std::uint8_t*>(in);
        l_.avail_in = in_size;
        l_.next_out = reinterpret_cast<std::uint8_t*>(out);
        l_.avail_out = out_size;
        const lzma_ret rc = lzma_code(&l_, last ? LZMA_FINISH : LZMA_RUN);
        in += in_size - l_.avail_in;
        in_size = l_.avail_in;
        out += out_size - l_.avail_out;
        out_size = l_.avail_out;
        switch (rc) {
        case LZMA_STREAM_END: return true;
        case LZMA_OK: return false;
        case LZMA_BUF_ERROR:
            if (out_size == 0) return false;
            damaged(kind_, "the data ends before the end of the stream");
        case LZMA_MEMLIMIT_ERROR:
            damaged(kind_, "it needs more than " + size_text(kLzmaMemory) + " of memory to decompress");
        case LZMA_FORMAT_ERROR: damaged(kind_, "the header is not valid");
        case LZMA_OPTIONS_ERROR: damaged(kind_, "it uses options that are not supported");
        case LZMA_DATA_ERROR: damaged(kind_, "the data is damaged");
        default: damaged(kind_, "decoding failed (code " + std::to_string(static_cast<int>(rc)) + ")");
        }
    }

private:
    FileKind kind_;
    lzma_stream l_ = LZMA_STREAM_INIT;
};

std::unique_ptr<Decoder> decoder_for(FileKind kind) {
    switch (kind) {
    case FileKind::Gzip:
    case FileKind::Zlib: return std::make_unique<ZlibDecoder>(kind);
    case FileKind::Bzip2: return std::make_unique<Bzip2Decoder>();
    case FileKind::Xz:
    case FileKind::Lzma: return std::make_unique<LzmaDecoder>(kind);
    default: throw Error("the data is " + kind_phrase(kind) + ", which is not decompressed");
    }
}

}  // namespace

std::string size_text(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 30) && bytes % (std::size_t{1} << 30) == 0)
        return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

namespace {

// Where a decoder is in its input.
struct Run {
    std::size_t at = 0;
    bool done = false;
};

// Decodes into out[0, cap) from where the run left off, until the output
// is full or the stream ends; returns the bytes written.
std::size_t decode_some(Decoder& decoder, ByteSource& compressed, FileKind kind, Run& run, char* out,
                        std::size_t cap) {
    const std::size_t total = compressed.room().size();
    std::size_t out_left = cap;
    while (!run.done && out_left) {
        compressed.bring(std::min(total, run.at + kInputStep));
        const std::size_t upto = std::min(total, std::max(run.at + kInputStep, compressed.ready()));
        const char* in = compressed.room().data() + run.at;
        std::size_t in_left = upto - run.at;
        const bool last = upto == total;
        run.done = decoder.step(in, in_left, out, out_left, last);
        run.at = upto - in_left;
        if (!run.done && last && in_left == 0 && out_left != 0)
            damaged(kind, "the data ends before the end of the stream");
    }
    return cap - out_left;
}

// The refusal of data past `bound`, the limit for `compressed` bytes of it,
// saying which bound it passed.
[[noreturn]] void refuse_past(FileKind kind, const DecompressLimit& limit, std::size_t compressed, std::size_t bound,
                            const std::string& why = {}) {
    std::string text = "the " + kind_phrase(kind) + " holds more than " + size_text(bound) + " once decompressed";
    if (bound < limit.most)
        text += ": past " + size_text(limit.floor) + ", no more than " + std::to_string(limit.ratio) +
                " times its compressed size (" + std::to_string(compressed) + " bytes) is read";
    else
        text += ", more than is read";
    throw DecompressLimitError(text + why);
}

std::uint64_t load_le(std::string_view bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes[i]);
    return v;
}

// The uncompressed size of the last stream of xz data, from its index, or
// 0 when the end holds no index liblzma takes.
std::uint64_t xz_last_stream_size(std::string_view data) {
    // Stream padding: zero bytes in fours after the last stream.
    std::size_t end = data.size();
    while (end >= 4 && data.substr(end - 4, 4) == std::string_view("\0\0\0\0", 4)) end -= 4;
    if (end < 2 * LZMA_STREAM_HEADER_SIZE) return 0;
    lzma_stream_flags footer;
    if (lzma_stream_footer_decode(&footer, reinterpret_cast<const std::uint8_t*>(data.data()) + end -
                                               LZMA_STREAM_HEADER_SIZE) != LZMA_OK)
        return 0;
    const std::uint64_t index_size = footer.backward_size;
    if (index_size > end - 2 * LZMA_STREAM_HEADER_SIZE) return 0;
    const std::size_t index_at = end - LZMA_STREAM_HEADER_SIZE - static_cast<std::size_t>(index_size);
    lzma_index* index = nullptr;
    std::uint64_t memlimit = kLzmaMemory;
    std::size_t pos = index_at;
    if (lzma_index_buffer_decode(&index, &memlimit, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), &pos,
                                 index_at + static_cast<std::size_t>(index_size)) != LZMA_OK)
        return 0;
    const std::uint64_t size = lzma_index_uncompressed_size(index);
    lzma_index_end(index, nullptr);
    return size;
}

struct Declared {
    std::uint64_t size = 0;
    const char* where = "";
};

// What the data says it holds once decompressed, at least, where its format
// says: gzip's trailer (the last member's size, modulo 4 GiB), the size in a
// .lzma header, the index of the last xz stream; 0 where it says nothing.
// Data that says more than it holds is damaged and fails to decompress, so
// a claim past the limit is refused without decompressing anything.
Declared declared_size(ByteSource& compressed, FileKind kind) {
    const std::size_t total = compressed.room().size();
    switch (kind) {
    case FileKind::Gzip:
        if (total < 18) break;
        compressed.bring(total);
        return {load_le(compressed.room().substr(total - 4, 4)), "its trailer says"};
    case FileKind::Lzma: {
        if (total < 13) break;
        compressed.bring(13);
        const std::uint64_t size = load_le(compressed.room().substr(5, 8));
        if (size != UINT64_MAX) return {size, "its header says"};
        break;
    }
    case FileKind::Xz:
        compressed.bring(total);
        return {xz_last_stream_size(compressed.room()), "its index says"};
    default: break;
    }
    return {};
}

}  // namespace

std::size_t DecompressLimit::bound(std::size_t compressed) const {
    if (ratio == 0 || floor >= most) return most;
    const std::size_t by_ratio = compressed > most / ratio ? most : compressed * ratio;
    return std::max(floor, std::min(most, by_ratio));
}

DecompressedBytes::DecompressedBytes(ByteSource& compressed, FileKind kind, DecompressLimit given) {
    // Most files decompress to a few MiB: those are decompressed once, into
    // a first block. Past it the rest is only counted, a MiB at a time, so
    // that a bomb is refused at the limit having held no more than that
    // block; a file that fits is then decompressed again into a block of
    // its size.
    std::unique_ptr<Decoder> decoder = decoder_for(kind);
    const std::size_t compressed_size = compressed.room().size();
    const std::size_t limit = given.bound(compressed_size);
    auto too_large = [&](const std::string& why = {}) {
        refuse_past(kind, given, compressed_size, limit, why);
    };
    const Declared declared = declared_size(compressed, kind);
    if (declared.size > limit)
        too_large(" (" + std::string(declared.where) + " " + std::to_string(declared.size) + " bytes)");
    Run run;
    // One byte more than the limit: output that reaches it is too much.
    capacity_ = std::min(limit + 1, kFirstBlock);
    data_ = static_cast<char*>(allocate_block(capacity_));
    try {
        size_ = decode_some(*decoder, compressed, kind, run, data_, capacity_);
        if (size_ > limit) too_large();
        if (run.done) return;
        free_block(data_, capacity_);
        data_ = nullptr;
        capacity_ = 0;
        std::size_t total = size_;
        {
            std::unique_ptr<char[]> scratch(new char[kCountStep]);
            while (!run.done) {
                total += decode_some(*decoder, compressed, kind, run, scratch.get(), kCountStep);
                if (total > limit) too_large();
            }
        }
        decoder = decoder_for(kind);
        run = {};
        capacity_ = total;
        data_ = static_cast<char*>(allocate_block(capacity_));
        size_ = decode_some(*decoder, compressed, kind, run, data_, capacity_);
        if (size_ != total || !run.done) throw Error("the " + kind_phrase(kind) + " changed while it was read");
    } catch (...) {
        free_block(data_, capacity_);
        throw;
    }
}

DecompressedBytes::~DecompressedBytes() { free_block(data_, capacity_); }

}  // namespace lumeridge::core::container
