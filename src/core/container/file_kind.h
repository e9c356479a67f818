#pragma once
// What a file is, told by its first bytes: a pickle, or one of the
// containers pickles are kept in (compressed streams, zip archives), or a
// few other kinds people open by mistake. Looks at nothing past the head.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumeridge::core::container {

enum class FileKind {
    Unknown,  // nothing recognised: read as a pickle
    Gzip,
    Zlib,
    Bzip2,
    Xz,
    Lzma,  // the .lzma ("alone") format joblib writes
    Zip,
    // Kinds recognised only to say what they are.
    Zstd,
    Lz4,
    SevenZip,
    Npy,
    Hdf5,
    Png,
    Jpeg,
    Pdf,
    Elf,
};

// Bytes of the head detect() needs at most.
inline constexpr std::size_t kHeadBytes = 16;

FileKind detect(std::string_view head);

bool is_compressed(FileKind k);

// "gzip-compressed data", "a zip archive", ...: a phrase that follows "is".
std::string kind_phrase(FileKind k);

}  // namespace lumeridge::core::container
