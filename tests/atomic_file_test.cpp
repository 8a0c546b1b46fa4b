// The suite's writers never write through a symbolic link, nor over
// anything but a regular file: a run folder may hold a link, FIFO or device
// put where a file of the run goes. And how a counting program ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <string>

#include "atomic_file.h"
#include "gtest/gtest.h"
#include "program.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What is planted at the path, and the words the refusal must carry.
struct Planted {
    const char* what;
    const char* words;
    bool root_only;
};

const Planted PLANTED[] = {
    {"symlink", "a symbolic link is there", false},
    {"dangling", "a symbolic link is there", false},
    {"fifo", "a FIFO is there", false},
    {"folder", "a folder is there", false},
    {"device", "a character device is there", true},
};

// Plants `what` at dir/file; `victim` is the file a link leads to.
void plant(const std::string& what, const fs::path& at, const fs::path& victim) {
    if (what == "symlink") {
        fs::create_symlink(victim, at);
    } else if (what == "dangling") {
        fs::create_symlink(at.parent_path() / "nowhere", at);
    } else if (what == "fifo") {
        ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
    } else if (what == "folder") {
        fs::create_directory(at);
    } else {
        // The null device's numbers, made in the test's own folder.
        ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
    }
}

mode_t lstat_type(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0);
    return status.st_mode & S_IFMT;
}

// Nothing but `keep` left in the folder: no temporary beside it.
void expect_only(const fs::path& dir, const std::set<std::string>& keep) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        EXPECT_TRUE(keep.count(entry.path().filename().string()) == 1)
            << "left behind: " << entry.path();
    }
}

}  // namespace

TEST(SafeFiles, EachWriterRefusesWhatIsNotARegularFile) {
    for (const Planted& planted : PLANTED) {
        if (planted.root_only && geteuid() != 0) {
            continue;
        }
        for (const char* writer : {"atomically", "append", "new"}) {
            SCOPED_TRACE(std::string(planted.what) + " / " + writer);
            sudoku_test::TempDir dir;
            const fs::path victim = dir.path() / "victim";
            std::ofstream(victim) << "precious\n";
            const fs::path at = dir.path() / "record";
            plant(planted.what, at, victim);
            const mode_t before = lstat_type(at);
            std::string why;
            if (std::string(writer) == "atomically") {
                const std::optional<std::string> refused =
                    sudoku::counting::write_atomically(at, "text\n");
                ASSERT_TRUE(refused.has_value());
                why = *refused;
            } else if (std::string(writer) == "append") {
                const int fd = sudoku::counting::open_for_append(at, why);
                EXPECT_EQ(fd, -1);
                if (fd >= 0) {
                    close(fd);
                }
            } else {
                EXPECT_FALSE(sudoku::counting::create_new(at, why));
            }
            EXPECT_NE(why.find(planted.words), std::string::npos) << why;
            EXPECT_EQ(read_all(victim), "precious\n");
            EXPECT_EQ(lstat_type(at), before);
            expect_only(dir.path(), {"victim", "record", "nowhere"});
        }
    }
}

TEST(SafeFiles, ARegularFileOrNothingIsWritten) {
    sudoku_test::TempDir dir;
    const fs::path path = dir.path() / "record";
    EXPECT_FALSE(sudoku::counting::write_atomically(path, "one\n"));
    EXPECT_EQ(read_all(path), "one\n");
    EXPECT_FALSE(sudoku::counting::write_atomically(path, "two\n"));
    EXPECT_EQ(read_all(path), "two\n");
    // The mode a results file has, whatever mkstemp gave the temporary.
    const mode_t mask = umask(022);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644);
    umask(mask);

    std::string why;
    const int fd = sudoku::counting::open_for_append(path, why);
    ASSERT_GE(fd, 0) << why;
    ASSERT_EQ(write(fd, "three\n", 6), 6);
    close(fd);
    EXPECT_EQ(read_all(path), "two\nthree\n");

    EXPECT_FALSE(sudoku::counting::create_new(path, why));
    EXPECT_NE(why.find("a file is there"), std::string::npos) << why;
    const fs::path fresh = dir.path() / "fresh";
    sudoku::counting::File file = sudoku::counting::create_new(fresh, why);
    ASSERT_TRUE(file) << why;
    EXPECT_EQ(std::fputs("four\n", file.get()), 1);
    file.reset();
    EXPECT_EQ(read_all(fresh), "four\n");
    expect_only(dir.path(), {"record", "fresh"});
}

// create_afresh: what an earlier run left (a file) or what was planted in
// its place (a link, dangling or not) goes, never followed, and a new file
// is made; a FIFO, a folder or a device stays and is refused.
TEST(SafeFiles, AFreshFileReplacesAFileOrALinkOnly) {
    for (const Planted& planted : PLANTED) {
        if (planted.root_only && geteuid() != 0) {
            continue;
        }
        SCOPED_TRACE(planted.what);
        sudoku_test::TempDir dir;
        const fs::path victim = dir.path() / "victim";
        std::ofstream(victim) << "precious\n";
        const fs::path at = dir.path() / "record";
        plant(planted.what, at, victim);
        const mode_t before = lstat_type(at);
        std::string why;
        sudoku::counting::File file = sudoku::counting::create_afresh(at, why);
        const bool a_link = S_ISLNK(before);
        EXPECT_EQ(static_cast<bool>(file), a_link) << why;
        if (file) {
            EXPECT_EQ(std::fputs("mine\n", file.get()), 1);
            file.reset();
            EXPECT_EQ(lstat_type(at), S_IFREG);
            EXPECT_EQ(read_all(at), "mine\n");
        } else {
            EXPECT_NE(why.find(planted.words), std::string::npos) << why;
            EXPECT_EQ(lstat_type(at), before);
        }
        EXPECT_EQ(read_all(victim), "precious\n");
    }
    sudoku_test::TempDir dir;
    const fs::path earlier = dir.path() / "earlier";
    std::ofstream(earlier) << "an earlier run's\n";
    std::string why;
    sudoku::counting::File file = sudoku::counting::create_afresh(earlier, why);
    ASSERT_TRUE(file) << why;
    file.reset();
    EXPECT_EQ(read_all(earlier), "");
}

// A second name of a file elsewhere (a hard link, which O_NOFOLLOW does
// not stop) is never written through: an append is refused, naming what is
// there; a file made afresh or written atomically takes the name's place,
// a new file of one link, and the file elsewhere keeps its bytes.
TEST(SafeFiles, AHardLinkIsReplacedOrRefusedNeverWrittenThrough) {
    struct Row {
        const char* writer;
        bool replaced;  // else refused, with these words
        const char* words;
    };
    const Row rows[] = {
        {"append", false, "a file with 2 links is there"},
        {"new", false, "a file is there"},
        {"afresh", true, ""},
        {"atomically", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.writer);
        sudoku_test::TempDir dir;
        const fs::path victim = dir.path() / "victim";
        std::ofstream(victim) << "precious\n";
        const fs::path at = dir.path() / "record";
        ASSERT_EQ(link(victim.c_str(), at.c_str()), 0);
        const std::string writer = row.writer;
        std::string why;
        bool written = false;
        if (writer == "append") {
            const int fd = sudoku::counting::open_for_append(at, why);
            written = fd >= 0 && write(fd, "mine\n", 5) == 5;
            if (fd >= 0) {
                close(fd);
            }
        } else if (writer == "new" || writer == "afresh") {
            sudoku::counting::File file = writer == "new"
                                              ? sudoku::counting::create_new(at, why)
                                              : sudoku::counting::create_afresh(at, why);
            written = file && std::fputs("mine\n", file.get()) >= 0;
        } else {
            const std::optional<std::string> refused =
                sudoku::counting::write_atomically(at, "mine\n");
            why = refused.value_or("");
            written = !refused;
        }
        EXPECT_EQ(written, row.replaced) << why;
        EXPECT_EQ(read_all(victim), "precious\n");
        struct stat status {};
        ASSERT_EQ(lstat(at.c_str(), &status), 0);
        if (row.replaced) {
            EXPECT_EQ(read_all(at), "mine\n");
            EXPECT_EQ(status.st_nlink, 1U);
        } else {
            EXPECT_NE(why.find(row.words), std::string::npos) << why;
            EXPECT_EQ(status.st_nlink, 2U);
        }
    }
}

// How a counting program ends: a bad_alloc from anywhere in its body is
// "no memory" (status 6) with its name, and a status is passed on as it is.
TEST(ProgramRun, NoMemoryAnywhereIsStatusSixAndAStatusIsKept) {
    const sudoku::counting::Program program("a_program", "Usage: a_program\n");
    testing::internal::CaptureStderr();
    const int status = program.run([]() -> int { throw std::bad_alloc(); });
    EXPECT_EQ(status, 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a_program: no memory\n");
    EXPECT_EQ(program.run([] { return 3; }), 3);
    EXPECT_EQ(program.run([] { return 0; }), 0);
}
