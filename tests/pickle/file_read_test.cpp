// Reading a pickle from a file reads only as far as the reader gets: a file
// that is no pickle fails at its first byte whatever its size, and a named
// pipe or a device is refused at once rather than waited on or read forever.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/pickle/file_bytes.h"
#include "core/pickle/pickle_scan.h"
#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "in_child.h"

namespace lumeridge::core {
namespace {

namespace fs = std::filesystem;
using lumeridge::testing::ChildOutcome;
using lumeridge::testing::run_in_child;

constexpr std::uint64_t kSparseSize = std::uint64_t{2} << 30;
constexpr const char* kZeroFailure = "at byte 0: unknown opcode 0x00, so the data is not a pickle";

class FileReadTest : public ::testing::Test {
protected:
    fs::path dir_;

    void SetUp() override {
        char name[] = "/tmp/lumeridge-file-read-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file of zero bytes that takes no room on the disk.
    std::string sparse_zeros() {
        const std::string path = (dir_ / "zeros.bin").string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, off_t(kSparseSize)), 0);
        ::close(fd);
        return path;
    }
};

TEST_F(FileReadTest, ZerosFailAtTheFirstByteHavingReadOnlyTheFirstBytes) {
    const std::string path = sparse_zeros();
    FileBytes file(path);
    ASSERT_EQ(file.room().size(), kSparseSize);
    Arena arena;
    try {
        read_pickle(file, 0, arena);
        FAIL() << "no failure";
    } catch (const PickleError& e) {
        EXPECT_STREQ(e.what(), kZeroFailure);
        EXPECT_EQ(e.offset(), 0u);
    }
    EXPECT_GE(file.ready(), 1u);
    EXPECT_LE(file.ready(), std::size_t{1} << 20) << "read far past the failing byte";
}

TEST_F(FileReadTest, TheSafetyScanReadsOnlyAsFarAsItGets) {
    const std::string path = sparse_zeros();
    FileBytes file(path);
    try {
        scan_pickle(file, 0, true);
        FAIL() << "no failure";
    } catch (const PickleError& e) {
        EXPECT_STREQ(e.what(), kZeroFailure);
    }
    EXPECT_LE(file.ready(), std::size_t{1} << 20) << "read far past the failing byte";
}

TEST_F(FileReadTest, ZerosFailWithoutTakingTheFilesSizeInMemory) {
    const std::string path = sparse_zeros();
    const ChildOutcome outcome = run_in_child([&] { read_pickle_file(path); }, 60);
    ASSERT_TRUE(outcome.finished) << "the child was killed by signal " << outcome.signal;
    EXPECT_EQ(outcome.failure, std::string(kZeroFailure));
    EXPECT_LT(outcome.peak_growth_kib, 64 * 1024) << "KiB of a file of " << (kSparseSize >> 10) << " KiB";
}

TEST_F(FileReadTest, NoRegularFileIsRefusedAtOnce) {
    const std::string fifo = (dir_ / "pipe.pkl").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string path;
        std::string failure;
    } cases[] = {
        // With no writer, opening the pipe to read would wait for ever.
        {fifo, "cannot read '" + fifo + "': it is a named pipe, not a regular file"},
        // Never ends: a read to its end takes all the memory there is.
        {"/dev/zero", "cannot read '/dev/zero': it is a character device, not a regular file"},
        {"/dev/null", "cannot read '/dev/null': it is a character device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        struct stat info {};
        ASSERT_EQ(::stat(c.path.c_str(), &info), 0);
        const ChildOutcome outcome = run_in_child([&] { read_pickle_file(c.path); }, 20);
        ASSERT_TRUE(outcome.finished) << "the child was killed by signal " << outcome.signal
                                      << (outcome.signal == SIGALRM ? " (it hung)" : "");
        EXPECT_EQ(outcome.failure, c.failure);
    }
}

TEST_F(FileReadTest, PicklesOneAfterAnotherAreReadFromWhereTheLastEnded) {
    Arena values;
    const std::string first = write_pickle(*values.list({values.integer(std::int64_t{1}), values.str("a")}));
    const std::string second = write_pickle(*values.str("second"));
    const std::string path = (dir_ / "two.pkl").string();
    std::ofstream(path, std::ios::binary) << first << second << "junk";
    FileBytes file(path);
    Arena arena;
    std::size_t end = 0;
    ASSERT_NE(read_pickle(file, 0, arena, &end), nullptr);
    EXPECT_EQ(end, first.size());
    Value* next = read_pickle(file, end, arena, &end);
    ASSERT_EQ(next->kind, Kind::Str);
    EXPECT_EQ(next->str(), "second");
    EXPECT_EQ(end, first.size() + second.size());
    try {
        read_pickle(file, end, arena, &end);
        FAIL() << "no failure";
    } catch (const PickleError& e) {
        // Offsets count from where the read began.
        EXPECT_EQ(e.offset(), 0u);
    }
}

}  // namespace
}  // namespace lumeridge::core
