// The suite's one reader of a run folder's files (counting::read_regular):
// a regular file of one link is read whole, up to its format's bound, and
// everything else planted at its path is refused by name, at once (a FIFO
// is never waited on, a device never read); and the text is the reader's
// own copy, so that a file cut short under it gives no signal.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "regular_file.h"
#include "test_support.h"

namespace fs = std::filesystem;
using sudoku::counting::FileFault;
using sudoku::counting::FileText;
using sudoku::counting::read_regular;

namespace {

// A read that blocks (a FIFO opened for its writer) or never ends (a
// device read without bound) ends the test binary by SIGALRM instead of
// hanging it: a bound on a fault, never the measure of a pass.
class Deadline {
public:
    Deadline() { alarm(60); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline() { alarm(0); }
};

// What is planted at the path, the bound it is read with, and what the
// reader must give: the text, or the fault and the words after the path.
struct PlantedCase {
    const char* name;
    const char* plant;
    std::uint64_t at_most;
    FileFault fault;
    std::string text_or_words;
    bool root_only = false;
    bool not_as_root = false;
};
SUDOKU_TEST_CASE_NAME(PlantedCase)

// Plants `what` at `at`; `victim` is the file that links lead to.
void plant(const std::string& what, const fs::path& at, const fs::path& victim) {
    if (what.starts_with("text:")) {
        std::ofstream(at) << what.substr(5);
    } else if (what == "symlink") {
        fs::create_symlink(victim, at);
    } else if (what == "dangling") {
        fs::create_symlink(at.parent_path() / "nowhere", at);
    } else if (what == "hardlink") {
        ASSERT_EQ(link(victim.c_str(), at.c_str()), 0);
    } else if (what == "fifo") {
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
    } else if (what == "folder") {
        fs::create_directory(at);
    } else if (what == "device") {
        // /dev/zero's numbers, made in the test's own folder: read without
        // a bound, it never ends.
        ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
    } else if (what == "unreadable") {
        std::ofstream(at) << "mine\n";
        fs::permissions(at, fs::perms::none);
    } else {
        ASSERT_EQ(what, "nothing");
    }
}

class ReadRegular : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(ReadRegular, ReadsARegularFileOfItsOwnAndRefusesTheRestByName) {
    const PlantedCase& row = GetParam();
    if ((row.root_only && geteuid() != 0) || (row.not_as_root && geteuid() == 0)) {
        GTEST_SKIP() << (row.root_only ? "needs root" : "root reads every file");
    }
    const sudoku_test::TempDir dir;
    const fs::path victim = dir.path() / "victim";
    std::ofstream(victim) << "precious\n";
    const fs::path at = dir.path() / "record";
    plant(row.plant, at, victim);
    FileText file;
    {
        const Deadline deadline;
        file = read_regular(at, row.at_most);
    }
    EXPECT_EQ(file.fault, row.fault) << file.why;
    EXPECT_EQ(file.read(), row.fault == FileFault::none);
    if (row.fault == FileFault::none) {
        EXPECT_EQ(file.text, row.text_or_words);
        EXPECT_EQ(file.why, "");
    } else {
        EXPECT_EQ(file.text, "");
        EXPECT_EQ(file.why, at.string() + ": " + row.text_or_words);
    }
    EXPECT_EQ(sudoku_test::read_file(victim), "precious\n");
}

INSTANTIATE_TEST_SUITE_P(
    Planted, ReadRegular,
    ::testing::Values(
        PlantedCase{"Regular", "text:two\nlines\n", 100, FileFault::none, "two\nlines\n"},
        PlantedCase{"Empty", "text:", 100, FileFault::none, ""},
        PlantedCase{"EmptyWithABoundOfNothing", "text:", 0, FileFault::none, ""},
        PlantedCase{"AtItsBound", "text:0123456789", 10, FileFault::none, "0123456789"},
        PlantedCase{"OneBytePastItsBound", "text:0123456789!", 10, FileFault::refused,
                    "more than 10 bytes (11)"},
        PlantedCase{"Missing", "nothing", 100, FileFault::missing, "No such file or directory"},
        PlantedCase{"SymbolicLink", "symlink", 100, FileFault::refused, "a symbolic link is there"},
        PlantedCase{"DanglingLink", "dangling", 100, FileFault::refused,
                    "a symbolic link is there"},
        PlantedCase{"HardLink", "hardlink", 100, FileFault::refused,
                    "a file with 2 links is there"},
        PlantedCase{"Fifo", "fifo", 100, FileFault::refused, "a FIFO is there"},
        PlantedCase{"Folder", "folder", 100, FileFault::refused, "a folder is there"},
        PlantedCase{"CharacterDevice", "device", 1 << 20, FileFault::refused,
                    "a character device is there", true},
        PlantedCase{"Unreadable", "unreadable", 100, FileFault::failed, "Permission denied", false,
                    true}),
    sudoku_test::case_name);

// A large file is read whole across many chunks; one past the bound is
// refused before a byte is read, whatever its size.
TEST(ReadRegularSizes, ManyChunksWholeAndAHugeFileRefusedByItsSize) {
    const sudoku_test::TempDir dir;
    const fs::path path = dir.path() / "results.tsv";
    std::string text;
    for (int i = 0; text.size() < (std::size_t{5} << 20); ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    std::ofstream(path) << text;
    const FileText whole = read_regular(path, text.size());
    ASSERT_TRUE(whole.read()) << whole.why;
    EXPECT_EQ(whole.text, text);

    // A sparse file of a terabyte (2 GiB less a byte where off_t has 32
    // bits): refused by fstat's size, not read.
    const fs::path huge = dir.path() / "huge.tsv";
    std::ofstream{huge};
    const off_t size = static_cast<off_t>(
        std::min<std::int64_t>(std::numeric_limits<off_t>::max(), std::int64_t{1} << 40));
    ASSERT_EQ(truncate(huge.c_str(), size), 0);
    const FileText refused = read_regular(huge, std::uint64_t{1} << 30);
    EXPECT_EQ(refused.fault, FileFault::refused);
    EXPECT_EQ(refused.why,
              huge.string() + ": more than 1073741824 bytes (" + std::to_string(size) + ")");
}

// The text is the reader's copy, never a map of the file: a file cut short
// after it was read (a results file that drop rewrote, one truncated by
// hand while plan --tally reads it) leaves the text as it was read, with
// no SIGBUS. Run in a child, so that a signal is reported as one.
TEST(ReadRegularChanges, AFileCutShortAfterItWasReadLeavesTheTextWhole) {
    const sudoku_test::TempDir dir;
    const fs::path path = dir.path() / "results.tsv";
    const std::string text(std::size_t{3} << 20, 'x');
    std::ofstream(path) << text;
    EXPECT_EXIT(
        {
            const FileText file = read_regular(path, text.size());
            const bool cut = truncate(path.c_str(), 0) == 0;
            // Every page of the text touched after the cut.
            std::exit(file.read() && cut && file.text == text ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Between the check at open and the read, the file shrinks or grows: the
// read gives what the file holds when read, or refuses what grew past the
// bound; never a signal.
TEST(ReadRegularChanges, AFileThatShrinksOrGrowsAfterItsOpenGivesWhatIsRead) {
    const sudoku_test::TempDir dir;
    const fs::path path = dir.path() / "results.tsv";
    struct Change {
        const char* name;
        off_t size_then;
        std::uint64_t at_most;
        bool read;
        std::string text;  // when read; else the words of the refusal
    };
    const std::string start(std::size_t{2} << 20, 'a');
    const Change changes[] = {
        {"cut to ten bytes", 10, start.size(), true, start.substr(0, 10)},
        {"cut to nothing", 0, start.size(), true, ""},
        {"grown within its bound", off_t{3} << 20, std::uint64_t{4} << 20, true,
         start + std::string(std::size_t{1} << 20, '\0')},
        {"grown past its bound", off_t{3} << 20, start.size(), false,
         "more than " + std::to_string(start.size()) + " bytes (3145728)"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        std::ofstream(path, std::ios::trunc) << start;
        std::string why;
        FileFault fault = FileFault::none;
        const int fd = sudoku::counting::open_regular(path, O_RDONLY, why, fault);
        ASSERT_GE(fd, 0) << why;
        ASSERT_EQ(truncate(path.c_str(), change.size_then), 0);
        const FileText file = read_regular(fd, path, change.at_most);
        close(fd);
        EXPECT_EQ(file.read(), change.read) << file.why;
        if (change.read) {
            EXPECT_EQ(file.text, change.text);
        } else {
            EXPECT_EQ(file.why, path.string() + ": " + change.text);
        }
    }
}

}  // namespace
