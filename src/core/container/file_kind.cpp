#include "core/container/file_kind.h"

namespace lumeridge::core::container {

namespace {

bool starts(std::string_view head, std::string_view magic) { return head.substr(0, magic.size()) == magic; }

unsigned byte(std::string_view head, std::size_t k) { return k < head.size() ? static_cast<unsigned char>(head[k]) : 256; }

}  // namespace

FileKind detect(std::string_view head) {
    using namespace std::literals;
    if (starts(head, "\x1f\x8b"sv)) return FileKind::Gzip;
    // CMF 8 (deflate, 32 KiB window) and a check value that makes the pair
    // a multiple of 31, as every zlib stream starts; 'x' is no opcode.
    if (byte(head, 0) == 0x78 && byte(head, 1) < 256 && (byte(head, 0) * 256 + byte(head, 1)) % 31 == 0)
        return FileKind::Zlib;
    // "BZh", the block size digit, then a block or the end-of-stream mark:
    // 'B' alone is also an opcode.
    if (starts(head, "BZh") && byte(head, 3) >= '1' && byte(head, 3) <= '9' &&
        (head.substr(4, 6) == "\x31\x41\x59\x26\x53\x59"sv || head.substr(4, 6) == "\x17\x72\x45\x38\x50\x90"sv))
        return FileKind::Bzip2;
    if (starts(head, "\xfd" "7zXZ\x00"sv)) return FileKind::Xz;
    // lc=3 lp=0 pb=2 and a dictionary size below 4 GiB: "]\x00" is no pickle.
    if (starts(head, "\x5d\x00\x00"sv)) return FileKind::Lzma;
    if (starts(head, "PK\x03\x04"sv) || starts(head, "PK\x05\x06"sv)) return FileKind::Zip;
    if (starts(head, "\x28\xb5\x2f\xfd"sv)) return FileKind::Zstd;
    if (starts(head, "\x04\x22\x4d\x18"sv)) return FileKind::Lz4;
    if (starts(head, "7z\xbc\xaf\x27\x1c"sv)) return FileKind::SevenZip;
    if (starts(head, "\x93NUMPY"sv)) return FileKind::Npy;
    if (starts(head, "\x89HDF\r\n\x1a\n"sv)) return FileKind::Hdf5;
    if (starts(head, "\x89PNG\r\n\x1a\n"sv)) return FileKind::Png;
    if (starts(head, "\xff\xd8\xff"sv)) return FileKind::Jpeg;
    if (starts(head, "%PDF-"sv)) return FileKind::Pdf;
    if (starts(head, "\x7f" "ELF"sv)) return FileKind::Elf;
    return FileKind::Unknown;
}

bool is_compressed(FileKind k) {
    return k == FileKind::Gzip || k == FileKind::Zlib || k == FileKind::Bzip2 || k == FileKind::Xz ||
           k == FileKind::Lzma;
}

std::string kind_phrase(FileKind k) {
    switch (k) {
    case FileKind::Gzip: return "gzip-compressed data";
    case FileKind::Zlib: return "zlib-compressed data";
    case FileKind::Bzip2: return "bzip2-compressed data";
    case FileKind::Xz: return "xz-compressed data";
    case FileKind::Lzma: return "lzma-compressed data";
    case FileKind::Zip: return "a zip archive";
    case FileKind::Zstd: return "zstd-compressed data";
    case FileKind::Lz4: return "lz4-compressed data";
    case FileKind::SevenZip: return "a 7-Zip archive";
    case FileKind::Npy: return "a numpy .npy file";
    case FileKind::Hdf5: return "an HDF5 file";
    case FileKind::Png: return "a PNG image";
    case FileKind::Jpeg: return "a JPEG image";
    case FileKind::Pdf: return "a PDF document";
    case FileKind::Elf: return "an ELF executable";
    case FileKind::Unknown: break;
    }
    return "of unknown kind";
}

}  // namespace lumeridge::core::container
