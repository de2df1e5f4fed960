// Text-mode line reading, shared by every text file, its size limit, and the Linux file
// opening rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/linux/linux_platform.h"
#include "platform/substitute/memory_files.h"
#include "tests/support/temp_folder.h"

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// Every line the splitter gives for `bytes` fed in pieces of `piece` bytes.
Lines Split(const std::string& bytes, size_t piece) {
    // Feeds `bytes` in pieces of at most `piece` bytes and takes every finished line after each
    // piece. Once Feed returns false, no more is fed, and TakeRest then hands out what is left.
    // For example, "a\nbb" in pieces of 3 feeds "a\nb" (TakeLine gives "a"), then "b", and
    // TakeRest gives "bb".
    platform::TextLineSplitter splitter;
    Lines lines;
    std::string line;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        // std::min shortens the last piece to what remains: 5 bytes in pieces of 2 are fed as 2, 2
        // and 1.
        const bool more = splitter.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
        while (splitter.TakeLine(line)) lines.push_back(line);
        // A false Feed means the end-of-file byte was seen, so feeding the bytes after it would be
        // pointless.
        if (!more) break;
    }
    while (splitter.TakeRest(line)) lines.push_back(line);
    return lines;
}

// `name` becomes the test's name through CaseName and is what PrintTo shows instead of the bytes.
struct LineCase {
    const char* name;
    std::string bytes;
    Lines lines;
};

// At 1 << 19 = 524288 bytes, the line spans many 4096-byte pieces but fits whole in one piece of 1
// << 21.
const std::string kLongLine(1 << 19, 'L');

// clang-format off
const LineCase kLineCases[] = {
    {"empty file", "", {}},
    {"line feeds", "a\nbb\n", {"a", "bb"}},
    {"last line without line feed", "a\nbb", {"a", "bb"}},
    {"carriage return before line feed dropped", "a\r\nbb\r\n", {"a", "bb"}},
    {"lone carriage returns kept", "a\rb\n\r\r\nc\r", {"a\rb", "\r", "c\r"}},
    {"empty lines", "\n\na\n\n", {"", "", "a", ""}},
    {"only a line feed", "\n", {""}},
    {"blanks kept", "  a  \n\t\n", {"  a  ", "\t"}},
    {"Ctrl-Z ends the file", "a\nb\x1a" "c\nd\n", {"a", "b"}},
    {"Ctrl-Z at the start", "\x1a" "a\n", {}},
    {"Ctrl-Z right after a line feed", "a\n\x1a\n", {"a"}},
    {"zero bytes inside a line", "a\0b\n\0\n"s, {"a\0b"s, "\0"s}},
    {"high bytes", "\x83\x41\xff\n", {"\x83\x41\xff"}},
    {"a half-megabyte line between short ones", "x\n" + kLongLine + "\r\ny", {"x", kLongLine, "y"}},
};
// clang-format on

class LineSplitTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineSplitTest, GivesTheSameLinesWhateverThePieceSize) {
    const LineCase& c = GetParam();
    // Pieces of 1, 2 and 3 bytes split a "\r\n" pair across two Feed calls. A piece of 1 << 21
    // holds even the longest case whole.
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}, size_t{1} << 21}) {
        EXPECT_EQ(Split(c.bytes, piece), c.lines) << "pieces of " << piece;
    }
}

// Gtest prints a failing parameter through PrintTo, so a failure shows the case's name rather than
// half a megabyte of bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Gtest names may hold only letters, digits and underscores, so every other character becomes '_':
// "empty file" gives "empty_file". The cast to unsigned char keeps std::isalnum defined for high
// bytes.
std::string CaseName(const ::testing::TestParamInfo<LineCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(TextMode, LineSplitTest, ::testing::ValuesIn(kLineCases), CaseName);

TEST(LineSplitTest, ManyShortLinesInOnePieceAllComeOut) {
    std::string bytes;
    // 200000 lines in one piece check that a single Feed can yield any number of lines through
    // repeated TakeLine calls.
    for (int i = 0; i < 200000; ++i) bytes += std::to_string(i) + "\n";
    const Lines lines = Split(bytes, bytes.size());
    ASSERT_EQ(lines.size(), 200000u);
    EXPECT_EQ(lines.front(), "0");
    EXPECT_EQ(lines.back(), "199999");
}

TEST(LineSplitTest, NothingIsTakenAfterTheEndOfFileByte) {
    platform::TextLineSplitter splitter;
    EXPECT_FALSE(splitter.Feed("a\x1a", 2));
    // After the end-of-file byte, Feed keeps returning false, and "b\n" never becomes a line.
    EXPECT_FALSE(splitter.Feed("b\n", 2));
    std::string line;
    EXPECT_TRUE(splitter.TakeRest(line));
    EXPECT_EQ(line, "a");
    // The rest is handed out once; a second TakeRest finds nothing.
    EXPECT_FALSE(splitter.TakeRest(line));
}

// ---- The size limit ------------------------------------------------------------------------

constexpr size_t kLimit = platform::kTextFileLimit;

struct LimitCase {
    const char* name;
    std::string bytes;
    Lines lines;  // every line handed out before reading stopped
    // The TooLarge verdict the file must give once reading stops.
    bool tooLarge;
};

// The filler makes "a\n" + filler + "\nb" exactly kLimit bytes (2 + kLimit - 4 + 1 + 1), and "bc"
// in place of "b" one byte more. In the end-of-file case, the byte at offset kLimit is Ctrl-Z, and
// the 5000 bytes after it do not count towards the limit.
const std::string kFiller(kLimit - 4, 'x');

// clang-format off
const LimitCase kLimitCases[] = {
    {"exactly at the limit", "a\n" + kFiller + "\nb", {"a", kFiller, "b"}, false},
    // The lines that ended within the limit still come out; the one the limit cuts does not.
    {"one byte past the limit", "a\n" + kFiller + "\nbc", {"a", kFiller}, true},
    {"end-of-file byte right at the limit", "a\n" + kFiller + "\nb\x1a" + std::string(5000, 'y'),
     {"a", kFiller, "b"}, false},
    {"megabytes after an end-of-file byte", "a\n\x1a" + std::string(3 * kLimit, 'y'), {"a"}, false},
    {"one line far past the limit", std::string(3 * kLimit, '\0'), {}, true},
};
// clang-format on

// The lines and the verdict of one text file.
struct Reading {
    Lines lines;
    bool tooLarge = false;
    bool failed = false;
};

// Reads until ReadLine returns false, whether at the end, at the limit or on a failure, and only
// then takes both verdicts.
Reading ReadAll(platform::TextFile& file) {
    Reading reading;
    std::string line;
    while (file.ReadLine(line)) reading.lines.push_back(line);
    reading.tooLarge = file.TooLarge();
    reading.failed = file.Failed();
    // Once stopped, a file stays stopped.
    EXPECT_FALSE(file.ReadLine(line));
    return reading;
}

TEST(TextFileLimitTest, ReadingStopsPastTheLimitWhateverTheReadSizes) {
    for (const LimitCase& c : kLimitCases) {
        // Each case is read through three read sizes, so the limit falls at different places
        // within a read.
        for (const size_t readSize : {size_t{0}, size_t{4095}, size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(readSize));
            // A fresh MemoryFiles for each pass, so no state from an earlier read size carries
            // over.
            platform::substitute::MemoryFiles files;
            files.Add("big.ini", c.bytes);
            files.SetMaxReadSize(readSize);
            const auto file = files.OpenText("big.ini");
            ASSERT_NE(file, nullptr);
            const Reading reading = ReadAll(*file);
            EXPECT_EQ(reading.tooLarge, c.tooLarge);
            // Passing the limit is reported by TooLarge alone, never as a failure.
            EXPECT_FALSE(reading.failed);
            EXPECT_EQ(reading.lines, c.lines);
        }
    }
}

// Files in a temporary folder, read through the Linux file system.
class LinuxFilesTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before any file is written when the temporary folder could
    // not be made.
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        folder_ = temp_.Path();
    }

    // Binary mode writes "\r\n", zero bytes and Ctrl-Z unchanged. The temporary stream is closed
    // at the end of its statement, so the bytes are on disk before the path is opened.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Members are set up in declaration order. SetUp reads temp_ only after all three exist.
    platform::FileSystem& files_ = platform::linux_os::LinuxFiles();
    test_support::TempFolder temp_{"zvfirm-files"};
    fs::path folder_;
};

TEST_F(LinuxFilesTest, ReadsTheLinesOfEveryCase) {
    for (const LineCase& c : kLineCases) {
        // Each case rewrites the same file, truncating what the previous case left there.
        const auto file = files_.OpenText(Write("lines.ini", c.bytes));
        ASSERT_NE(file, nullptr) << c.name;
        Lines lines;
        std::string line;
        while (file->ReadLine(line)) lines.push_back(line);
        EXPECT_FALSE(file->Failed()) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST_F(LinuxFilesTest, StopsPastTheLimitOfEveryCase) {
    for (const LimitCase& c : kLimitCases) {
        SCOPED_TRACE(c.name);
        const auto file = files_.OpenText(Write("big.ini", c.bytes));
        ASSERT_NE(file, nullptr);
        const Reading reading = ReadAll(*file);
        EXPECT_EQ(reading.tooLarge, c.tooLarge);
        EXPECT_FALSE(reading.failed);
        EXPECT_EQ(reading.lines, c.lines);
    }
}

// Files that report no size, or a size far beyond what is read, end at the limit.
TEST_F(LinuxFilesTest, EndlessAndSparseFilesStopAtTheLimit) {
    const std::string sparse = (folder_ / "sparse.ini").string();
    Write("sparse.ini", "");
    // off_t{4} << 30 is 4 GiB of zero bytes with no line feed: one line far past the limit, so
    // TooLarge is expected.
    ASSERT_EQ(truncate(sparse.c_str(), off_t{4} << 30), 0);
    for (const std::string& name : {sparse, std::string("/proc/self/pagemap")}) {
        SCOPED_TRACE(name);
        const auto file = files_.OpenText(name);
        ASSERT_NE(file, nullptr);
        const Reading reading = ReadAll(*file);
        EXPECT_TRUE(reading.tooLarge);
        EXPECT_FALSE(reading.failed);
    }
}

// Whatever sizes the reads ask for, small pieces out of a larger read or reads larger
// than any read-ahead, the bytes come out whole and in order, and then the end.
TEST_F(LinuxFilesTest, ReadsBinaryFilesToTheirEndWhateverTheReadSizes) {
    // 200001 is not a multiple of 1024, so the last read is short. The i / 977 term shifts the
    // byte pattern every 977 bytes, so a piece that is lost, repeated or moved changes the
    // content.
    std::string bytes(200001, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 977);
    const std::string path = Write("fw.bin", bytes);
    const struct {
        const char* name;
        std::vector<uint32_t> sizes;  // taken in turn, over and over
    } cases[] = {
        {"image pieces", {1024}},
        {"one byte at a time, then pieces", {1, 1024}},
        {"pieces and reads larger than a block", {1024, 150000, 7}},
        {"reads larger than the file", {300000}},
        {"odd sizes", {4095, 65537, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = files_.OpenInput(path);
        ASSERT_NE(file, nullptr);
        std::string read;
        // Holds the largest size any case asks for, so every Read fits.
        std::vector<uint8_t> piece(300000);
        for (size_t turn = 0;; ++turn) {
            // The sizes are used in turn, over and over: {1, 1024} alternates between 1 and 1024.
            const uint32_t size = c.sizes[turn % c.sizes.size()];
            const int64_t got = file->Read(piece.data(), size);
            ASSERT_GE(got, 0);
            ASSERT_LE(got, int64_t{size});
            // A read of 0 bytes is the end of the file; a negative one has already failed the
            // ASSERT above.
            if (got == 0) break;
            read.append(reinterpret_cast<const char*>(piece.data()), static_cast<size_t>(got));
        }
        EXPECT_EQ(read.size(), bytes.size());
        // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing both 200 KB strings.
        EXPECT_TRUE(read == bytes);
        // Past the end, a further read keeps giving 0.
        EXPECT_EQ(file->Read(piece.data(), 1024), 0);
    }
}

TEST_F(LinuxFilesTest, OnlyExistingRegularFilesOpen) {
    const std::string missing = (folder_ / "missing.ini").string();
    EXPECT_EQ(files_.OpenText(missing), nullptr);
    EXPECT_EQ(files_.OpenInput(missing), nullptr);

    const std::string folder = (folder_ / "folder.bin").string();
    fs::create_directory(folder);
    EXPECT_EQ(files_.OpenText(folder), nullptr);
    EXPECT_EQ(files_.OpenInput(folder), nullptr);

    // A FIFO without a writer would block a plain open for ever.
    const std::string fifo = (folder_ / "fifo.bin").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(files_.OpenText(fifo), nullptr);
    EXPECT_EQ(files_.OpenInput(fifo), nullptr);

    // These names are character devices, not regular files, so both kinds of open must refuse
    // them.
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/tty"}) {
        EXPECT_EQ(files_.OpenText(device), nullptr) << device;
        EXPECT_EQ(files_.OpenInput(device), nullptr) << device;
    }

    // A link is followed, and what it leads to decides.
    const std::string toDevice = (folder_ / "to-zero.bin").string();
    fs::create_symlink("/dev/zero", toDevice);
    EXPECT_EQ(files_.OpenInput(toDevice), nullptr);
    const std::string toFile = (folder_ / "to-file.bin").string();
    // Write returns the real file's path, and the link to it opens like the file itself.
    fs::create_symlink(Write("file.bin", "data"), toFile);
    EXPECT_NE(files_.OpenInput(toFile), nullptr);
}

// A special file is only looked at, never opened: inotify reports every close of a file
// that was really opened, and none for a descriptor that only named it (O_PATH).
TEST_F(LinuxFilesTest, ASpecialFileIsNeverOpened) {
    const std::string fifo = (folder_ / "fifo.bin").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // IN_NONBLOCK makes a read with no event queued return -1 at once instead of waiting.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(inotify_add_watch(watcher, fifo.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);

    EXPECT_EQ(files_.OpenText(fifo), nullptr);
    EXPECT_EQ(files_.OpenInput(fifo), nullptr);

    // Aligned for inotify_event, since the kernel fills the buffer with those records.
    alignas(inotify_event) char events[4096];
    // A negative result means no close event was queued, so neither call opened the FIFO.
    EXPECT_LT(read(watcher, events, sizeof events), 0) << "the FIFO was opened";
    // The watch itself works: a real open and close is seen.
    close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    EXPECT_GT(read(watcher, events, sizeof events), 0);
    close(watcher);
}

TEST_F(LinuxFilesTest, NamesWithoutAFolderResolveAgainstTheCurrentDirectory) {
    Write("zorvfirm.ini", "x\n");
    // The previous directory is kept so it can be restored, because the current directory is
    // shared by the whole test process.
    const fs::path previous = fs::current_path();
    fs::current_path(folder_);
    const auto file = files_.OpenText("zorvfirm.ini");
    // Restored before the ASSERT below, which could return early and leave later tests in the
    // temporary folder. The file was already opened, so reading it afterwards does not depend on
    // the current directory.
    fs::current_path(previous);
    ASSERT_NE(file, nullptr);
    std::string line;
    EXPECT_TRUE(file->ReadLine(line));
    EXPECT_EQ(line, "x");
}

}  // namespace
