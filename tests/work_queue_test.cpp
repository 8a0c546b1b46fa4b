// The queue that the jobs of one machine share, in-process: the groups are
// taken whole and in order, each once; a file that is not a queue is refused
// at open or at take; a take waits for the lock that another holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.h"
#include "work_queue.h"

using sudoku::format::queue_header;
using sudoku::format::QUEUE_HEADER_SIZE;
using sudoku::format::WorkQueue;
using sudoku_test::TempFile;

namespace {

std::string queue_of(const std::string& groups) {
    return queue_header(QUEUE_HEADER_SIZE) + groups;
}

// Every group of the queue at `path`, taken by one job until none is left;
// the error instead when a take fails.
std::vector<std::string> take_all(const std::string& path, std::string& error) {
    WorkQueue queue;
    std::vector<std::string> groups;
    if (!queue.open(path.c_str(), error)) {
        return groups;
    }
    for (;;) {
        const std::optional<std::string_view> group = queue.take(error);
        if (!group || group->empty()) {
            return groups;
        }
        groups.emplace_back(*group);
    }
}

TEST(WorkQueue, HeaderHasTheDocumentedForm) {
    EXPECT_EQ(queue_header(36), "sudoku-queue 1 00000000000000000036\n");
    EXPECT_EQ(queue_header(36).size(), QUEUE_HEADER_SIZE);
}

// A group ends with a blank line, which is not part of it; the last group
// may end with the file instead.
TEST(WorkQueue, GroupsAreTakenWholeInOrderThenNone) {
    const TempFile file(queue_of("a 1\nb 2\n\nc 3\n\nd 4\ne 5\n"));
    std::string error;
    EXPECT_EQ(take_all(file.path(), error),
              (std::vector<std::string>{"a 1\nb 2\n", "c 3\n", "d 4\ne 5\n"}))
        << error;
    EXPECT_EQ(error, "");
    // The header now points past the end: a second job takes nothing.
    EXPECT_EQ(sudoku_test::read_file(file.path()).substr(0, QUEUE_HEADER_SIZE),
              queue_header(QUEUE_HEADER_SIZE + 22));
    EXPECT_TRUE(take_all(file.path(), error).empty());
    EXPECT_EQ(error, "");
}

// What the writer writes, the queue gives back: the groups whole, in
// order, an empty group left out; and the jobs' groups without a header.
TEST(WorkQueue, WhatTheWriterWritesIsTakenBack) {
    const TempFile file("");
    std::FILE* const out = std::fopen(file.path().c_str(), "w");
    ASSERT_NE(out, nullptr);
    sudoku::format::GroupWriter queue(out, sudoku::format::GroupWriter::Kind::queue);
    queue.line("part-1.txt 1 2");
    queue.line("part-2.txt 3 4");
    queue.end_group();
    queue.end_group();
    queue.line("part-3.txt 5 6");
    queue.end_group();
    EXPECT_EQ(queue.groups(), 2);
    EXPECT_TRUE(queue.finish());
    std::fclose(out);
    std::string error;
    EXPECT_EQ(take_all(file.path(), error),
              (std::vector<std::string>{"part-1.txt 1 2\npart-2.txt 3 4\n", "part-3.txt 5 6\n"}))
        << error;

    std::FILE* const jobs = std::fopen(file.path().c_str(), "w");
    ASSERT_NE(jobs, nullptr);
    sudoku::format::GroupWriter groups(jobs, sudoku::format::GroupWriter::Kind::groups);
    groups.line("a");
    groups.end_group();
    EXPECT_TRUE(groups.finish());
    std::fclose(jobs);
    EXPECT_EQ(sudoku_test::read_file(file.path()), "a\n\n");

    std::FILE* const full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    sudoku::format::GroupWriter lost(full, sudoku::format::GroupWriter::Kind::queue);
    lost.line("a");
    EXPECT_FALSE(lost.finish());
    std::fclose(full);
}

TEST(WorkQueue, TwoJobsTakeEachGroupOnceBetweenThem) {
    const TempFile file(queue_of("a\n\nb\n\nc\n\n"));
    WorkQueue first;
    WorkQueue second;
    std::string error;
    ASSERT_TRUE(first.open(file.path().c_str(), error)) << error;
    ASSERT_TRUE(second.open(file.path().c_str(), error)) << error;
    EXPECT_EQ(first.take(error).value_or("none"), "a\n");
    EXPECT_EQ(second.take(error).value_or("none"), "b\n");
    EXPECT_EQ(first.take(error).value_or("none"), "c\n");
    EXPECT_EQ(second.take(error).value_or("none"), "");
}

// A file that is not a queue: refused at open (its header as it was made)
// or at take (the header as another job left it), never read as groups.
struct BadQueueCase {
    const char* name;
    std::string text;
    bool refused_at_open;
};
SUDOKU_TEST_CASE_NAME(BadQueueCase)

class WorkQueueRefuses : public ::testing::TestWithParam<BadQueueCase> {};

TEST_P(WorkQueueRefuses, AFileThatIsNotAQueue) {
    const TempFile file(GetParam().text);
    WorkQueue queue;
    std::string error;
    const bool opened = queue.open(file.path().c_str(), error);
    EXPECT_EQ(opened, !GetParam().refused_at_open);
    if (opened) {
        EXPECT_FALSE(queue.take(error).has_value());
    }
    EXPECT_EQ(error, "is not a queue of groups");
}

const std::string DIGITS = "00000000000000000036";
INSTANTIATE_TEST_SUITE_P(
    Headers, WorkQueueRefuses,
    ::testing::Values(
        BadQueueCase{"Empty", "", true},
        BadQueueCase{"ShorterThanAHeader", "sudoku-queue 1 0000000036\n", true},
        BadQueueCase{"OtherMagic", "sudoku-queue 2 " + DIGITS + "\na\n\n", true},
        BadQueueCase{"NoLineEndAfterTheOffset", "sudoku-queue 1 " + DIGITS + " a\n\n", true},
        BadQueueCase{"NotADigit", "sudoku-queue 1 0000000000000000003x\na\n\n", true},
        BadQueueCase{"AnOffsetPast2To64", "sudoku-queue 1 99999999999999999999\na\n\n", true},
        // Read (it is below 2^64), and past the end.
        BadQueueCase{"ALargeOffset", "sudoku-queue 1 18446744073709551609\na\n\n", false},
        BadQueueCase{"AnOffsetIntoTheHeader", "sudoku-queue 1 00000000000000000035\na\n\n", false},
        BadQueueCase{"AnOffsetPastTheEnd", "sudoku-queue 1 00000000000000000040\na\n\n", false}),
    sudoku_test::case_name);

// A folder, nothing, a device, a FIFO (refused at once, never waited on
// for a writer) and a queue with a second name elsewhere (whose header the
// jobs would move there too).
TEST(WorkQueue, WhatIsNoFileOfItsOwnIsRefused) {
    const sudoku_test::TempDir dir;
    const std::string missing = (dir.path() / "none").string();
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string queue = (dir.path() / "queue").string();
    std::ofstream(queue) << queue_of("a\n\n");
    const std::string second = (dir.path() / "second").string();
    ASSERT_EQ(link(queue.c_str(), second.c_str()), 0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir.path().string(), "cannot be opened: Is a directory"},
        {missing, "cannot be opened: No such file or directory"},
        {"/dev/null", "is not a queue of groups (a character device is there)"},
        {fifo, "is not a queue of groups (a FIFO is there)"},
        {second, "is not a queue of groups (a file with 2 links is there)"},
    };
    for (const auto& [path, message] : cases) {
        WorkQueue queue;
        std::string error;
        EXPECT_FALSE(queue.open(path.c_str(), error)) << path;
        EXPECT_EQ(error, message) << path;
    }
}

// A queue cut short after a job opened it (its header whole, its groups
// gone): the take is an error, never a signal (the file is read, not
// mapped) and never a loop over a read that gives nothing.
TEST(WorkQueue, AQueueCutShortUnderAJobIsAnError) {
    const TempFile file(queue_of("a\nb\n\nc\n\n"));
    WorkQueue queue;
    std::string error;
    ASSERT_TRUE(queue.open(file.path().c_str(), error)) << error;
    ASSERT_EQ(truncate(file.path().c_str(), static_cast<off_t>(QUEUE_HEADER_SIZE + 1)), 0);
    alarm(60);  // a loop that never ends fails here, by SIGALRM
    const std::optional<std::string_view> group = queue.take(error);
    alarm(0);
    EXPECT_FALSE(group.has_value());
    EXPECT_EQ(error, "is not a queue of groups");
}

// True when /proc/locks shows a request waiting for a flock on the file
// with this inode ("N: -> FLOCK ... MAJ:MIN:INODE ...").
bool flock_waiting_on(ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    std::string device_and_inode = std::to_string(inode);
    device_and_inode.insert(0, 1, ':');
    device_and_inode += ' ';
    while (std::getline(locks, line)) {
        if (line.find("-> FLOCK") != std::string::npos &&
            line.find(device_and_inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A take waits while another job holds the lock and then reads the header
// as that job left it: here the holder moved it past the first group.
TEST(WorkQueue, ATakeWaitsForTheLockAndReadsTheHeaderUnderIt) {
    const TempFile file(queue_of("a\n\nb\n\n"));
    struct stat status {};
    ASSERT_EQ(stat(file.path().c_str(), &status), 0);
    const int holder = open(file.path().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    WorkQueue queue;
    std::string error;
    ASSERT_TRUE(queue.open(file.path().c_str(), error)) << error;
    std::atomic<bool> done{false};
    std::string taken = "none";
    std::thread job([&] {
        taken = std::string(queue.take(error).value_or("none"));
        done = true;
    });
    // The job's request shows in /proc/locks once it waits; a job that
    // does not wait ends first. Bounded: a minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool waiting = false;
    while (!done && !(waiting = flock_waiting_on(status.st_ino)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    const bool took_under_another_lock = done;
    const std::string moved = queue_header(QUEUE_HEADER_SIZE + 3);
    EXPECT_EQ(pwrite(holder, moved.data(), moved.size(), 0), static_cast<ssize_t>(moved.size()));
    flock(holder, LOCK_UN);
    job.join();
    close(holder);
    EXPECT_FALSE(took_under_another_lock) << "a take went on while another job held the lock";
    EXPECT_TRUE(waiting || took_under_another_lock) << "the take neither waited nor ended";
    EXPECT_EQ(taken, "b\n") << error;
}

}  // namespace
