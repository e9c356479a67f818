// A mapped file that another program cuts short while it is read: the
// pages past its new end read as zeros instead of killing the program, and
// the file says it shrank, so that the reader fails with a text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/pickle/file_bytes.h"

namespace lumeridge::core {
namespace {

namespace fs = std::filesystem;

TEST(MappedFile, PagesCutOffTheFileReadAsZerosAndAreReported) {
    const fs::path path = fs::temp_directory_path() / ("lumeridge-mapped-" + std::to_string(::getpid()));
    const std::size_t size = std::size_t{4} << 20;
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');

    FileBytes file(path.string(), FileAccess::Map);
    file.bring(4096);
    ASSERT_EQ(file.room().size(), size);
    EXPECT_EQ(file.room()[0], 'x');
    EXPECT_FALSE(file.shrank());

    fs::resize_file(path, size / 2);
    const volatile char* last = file.room().data() + size - 1;
    EXPECT_EQ(*last, '\0');
    EXPECT_EQ(file.room()[size / 4], 'x');  // still the file's
    EXPECT_TRUE(file.shrank());
    EXPECT_THROW(file.bring(size), Error);
    fs::remove(path);
}

// Mapped or read, a file cut short past what was read fails with one text.
TEST(MappedFile, AFileCutShortFailsWithTheSameTextMappedOrRead) {
    const fs::path path = fs::temp_directory_path() / ("lumeridge-mapped-cut-" + std::to_string(::getpid()));
    const std::size_t size = std::size_t{4} << 20;
    const std::string failure = "cannot read '" + path.string() + "': the file got shorter while it was read";
    for (FileAccess access : {FileAccess::Map, FileAccess::Read}) {
        SCOPED_TRACE(access == FileAccess::Map ? "mapped" : "read");
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        FileBytes file(path.string(), access);
        file.bring(4096);
        fs::resize_file(path, size / 2);
        try {
            file.bring(size);
            FAIL() << "no failure";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), failure);
        }
    }
    fs::remove(path);
}

TEST(MappedFile, ReadsTheSameBytesAsACopy) {
    const fs::path path = fs::temp_directory_path() / ("lumeridge-mapped-same-" + std::to_string(::getpid()));
    std::string bytes(std::size_t{3} << 20, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 31 + k / 4096);
    std::ofstream(path, std::ios::binary) << bytes;
    FileBytes mapped(path.string(), FileAccess::Map);
    FileBytes read(path.string(), FileAccess::Read);
    mapped.bring(bytes.size());
    read.bring(bytes.size());
    EXPECT_EQ(mapped.room().substr(0, mapped.ready()), bytes);
    EXPECT_EQ(read.room().substr(0, read.ready()), bytes);
    fs::remove(path);
}

// The spare bytes come right after the file's, mapped or read, whether or
// not the file ends on a page's edge, and writing them leaves the file be.
TEST(MappedFile, SpareBytesFollowTheFilesOwn) {
    const fs::path path = fs::temp_directory_path() / ("lumeridge-mapped-spare-" + std::to_string(::getpid()));
    for (std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 123, std::size_t{0}}) {
        const std::string bytes(size, 'x');
        std::ofstream(path, std::ios::binary) << bytes;
        for (FileAccess access : {FileAccess::Map, FileAccess::Read}) {
            SCOPED_TRACE(std::to_string(size) + (access == FileAccess::Map ? " mapped" : " read"));
            FileBytes file(path.string(), access, 2);
            file.bring(size);
            ASSERT_EQ(file.spare().size(), 2u);
            ASSERT_EQ(file.spare().data(), file.room().data() + size);
            file.spare()[0] = '\n';
            file.spare()[1] = 'y';
            EXPECT_EQ(std::string_view(file.room().data(), size + 2), bytes + "\ny");
        }
        EXPECT_EQ(fs::file_size(path), size);
    }
    fs::remove(path);
}

}  // namespace
}  // namespace lumeridge::core
