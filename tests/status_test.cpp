// count_results status in-process: the status line's figures and time left
// (measured, by the estimate, longer than it, none), the spans of time in
// words, the lock file's record, and whether a flock is held on a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "lock_record.h"
#include "status.h"
#include "test_support.h"

using sudoku::format::lock_record_text;
using sudoku::format::LockRecord;
using sudoku::format::parse_lock_record;
using sudoku::results::duration_text;
using sudoku::results::status_line;
using sudoku::results::StatusFigures;

namespace {

// The name becomes the last part of the test's name, so GoogleTest needs it unique within the
// suite and free of blanks. The text is compared whole, zero padding included.
struct DurationCase {
    const char* name;
    std::int64_t seconds;
    const char* text;
};
// The PrintTo defined here has to sit in the struct's own namespace, because GoogleTest finds it
// by argument-dependent lookup.
SUDOKU_TEST_CASE_NAME(DurationCase)

class Duration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Duration, ReadsAsItsUnitsSay) {
    EXPECT_EQ(duration_text(GetParam().seconds), GetParam().text);
}

// The cases sit around the changes of form. From a day up the seconds are dropped, not rounded: 4
// days, 5 hours, 6 minutes and 7 seconds read 4d 05h 06m. Years begin at two years of 365.25 days,
// 2 * 31557600 = 63115200 s, so one second less still reads in days. The largest case is
// 1000000000000 / 31557600 = 31688.08, cut to whole years.
INSTANTIATE_TEST_SUITE_P(
    Spans, Duration,
    ::testing::Values(DurationCase{"zero", 0, "0s"}, DurationCase{"seconds", 59, "59s"},
                      DurationCase{"a_minute", 60, "1m 00s"},
                      DurationCase{"minutes", 245, "4m 05s"},
                      DurationCase{"an_hour", 3600, "1h 00m 00s"},
                      DurationCase{"hours", 3723, "1h 02m 03s"},
                      DurationCase{"a_day", 86400, "1d 00h 00m"},
                      DurationCase{"days", 4 * 86400 + 5 * 3600 + 6 * 60 + 7, "4d 05h 06m"},
                      DurationCase{"under_two_years", 63115199, "730d 11h 59m"},
                      DurationCase{"two_years", 63115200, "2 years"},
                      DurationCase{"the_estimates_bound", 1000000000000, "31688 years"}),
    sudoku_test::case_name);

// A run of 100 parts that started 1000 s ago, 10 of them counted before it
// began.
StatusFigures figures(std::int64_t counted, bool running) {
    StatusFigures f;
    f.counted = counted;
    // The total in the line is counted, failed and missing together, so missing takes whatever
    // keeps it at 100.
    f.missing = 100 - counted;
    f.running = running;
    f.start = 1000;
    f.counted_before = 10;
    // now less start is 1000 s, the "16m 40s ago" of the expected lines.
    f.now = 2000;
    return f;
}

struct LineCase {
    const char* name;
    StatusFigures figures;
    const char* line;
};
SUDOKU_TEST_CASE_NAME(LineCase)

class StatusLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(StatusLine, SaysTheFiguresAndTheTimeLeft) {
    EXPECT_EQ(status_line(GetParam().figures), GetParam().line);
}

LineCase with(const char* name, StatusFigures f, const char* line) {
    return {name, f, line};
}
// The estimate is for all 100 parts, and the line uses the share of the 90 that this run has to
// count: 3334 * 90 / 100 = 3000 s in whole seconds.
StatusFigures estimated(StatusFigures f, std::int64_t seconds) {
    f.estimate_seconds = seconds;
    return f;
}
// Moves n parts from missing to failed, so the total stays 100. The helpers take and return the
// figures by value, which lets the table nest them.
StatusFigures failed(StatusFigures f, std::int64_t n) {
    f.failed = n;
    f.missing -= n;
    return f;
}
StatusFigures untold(StatusFigures f) {
    f.tell_left = false;
    return f;
}
// Without a start there is no elapsed time to work from, so the run's age and the time left both
// drop out of the line.
StatusFigures unstarted(StatusFigures f) {
    f.start.reset();
    return f;
}

// The rate is the elapsed time over the parts this run counted, without the 10 from before it.
// With 15 counted, 5 took 1000 s, so 85 more at 200 s take 17000 s, or 4h 43m 20s. With 11 counted
// and no estimate, 89 at 1000 s take 89000 s, which is over a day and so loses its seconds. An
// estimate of 1000 s leaves 900 s for the 90 parts, less than the time gone, so the line says so
// instead of giving a negative time left.
INSTANTIATE_TEST_SUITE_P(
    Lines, StatusLine,
    ::testing::Values(
        // 40 of the 90 this run counts, in 1000 s: 50 left take 1250 s.
        with("measured", figures(50, true),
             "50 of 100 parts counted, 0 failed, 50 pending; the run started 16m 40s ago, "
             "about 20m 50s left"),
        // (A failed part waits for a resume: it is neither pending nor left.)
        with("failed_parts_are_not_pending", failed(figures(50, true), 5),
             "50 of 100 parts counted, 5 failed, 45 pending; the run started 16m 40s ago, "
             "about 18m 45s left"),
        // Past a twentieth of the 90 (5 counted): measured, the estimate aside.
        with("a_twentieth_is_measured", estimated(figures(15, true), 100000),
             "15 of 100 parts counted, 0 failed, 85 pending; the run started 16m 40s ago, "
             "about 4h 43m 20s left"),
        // Under a twentieth (4): the estimate, 3000 s for the 90, 1000 gone.
        with("by_the_estimate", estimated(figures(14, true), 3334),
             "14 of 100 parts counted, 0 failed, 86 pending; the run started 16m 40s ago, "
             "about 33m 20s left by the estimate"),
        with("longer_than_the_estimate", estimated(figures(10, true), 1000),
             "10 of 100 parts counted, 0 failed, 90 pending; the run started 16m 40s ago, "
             "longer than the estimate (15m 00s)"),
        // Without an estimate, from the first part on.
        with("one_part_without_an_estimate", figures(11, true),
             "11 of 100 parts counted, 0 failed, 89 pending; the run started 16m 40s ago, "
             "about 1d 00h 43m left"),
        with("nothing_yet_without_an_estimate", figures(10, true),
             "10 of 100 parts counted, 0 failed, 90 pending; the run started 16m 40s ago"),
        with("no_time_left_told", untold(figures(50, true)),
             "50 of 100 parts counted, 0 failed, 50 pending; the run started 16m 40s ago"),
        with("stopped_says_missing", figures(50, false),
             "50 of 100 parts counted, 0 failed, 50 missing; the run started 16m 40s ago"),
        with("all_counted", figures(100, true),
             "100 of 100 parts counted, 0 failed, 0 pending; the run started 16m 40s ago"),
        with("no_start_known", unstarted(figures(50, true)),
             "50 of 100 parts counted, 0 failed, 50 pending")),
    sudoku_test::case_name);

// The estimate times the parts to count is about 1e21, beyond the 9.2e18 that 64 signed bits hold,
// although the share itself fits: 999999990000 s, less the 1000 s gone, is still 31688 years. No
// part is counted by this run yet, so the estimate has to be used.
TEST(StatusLine, AnEstimateAtItsBoundOverManyPartsDoesNotOverflow) {
    StatusFigures f = estimated(figures(10, true), 1000000000000);
    f.missing = 999999990;
    EXPECT_EQ(status_line(f),
              "10 of 1000000000 parts counted, 0 failed, 999999990 pending; the run started "
              "16m 40s ago, about 31688 years left by the estimate");
}

TEST(LockRecord, RoundTrips) {
    const LockRecord record{1798857363, 4242, "host-a", 17};
    const std::string text = lock_record_text(record);
    // Pinning the text as well as the round trip catches a change of format that the writer and
    // the parser make together.
    EXPECT_EQ(text, "start 1798857363\npid 4242\nhost host-a\ncounted 17\n");
    const std::optional<LockRecord> read = parse_lock_record(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->start, record.start);
    EXPECT_EQ(read->pid, record.pid);
    EXPECT_EQ(read->host, record.host);
    EXPECT_EQ(read->counted, record.counted);
}

// Apart from the empty text, each string departs from a valid record in one way, so a failure
// points at one check of the parser. The last start has 20 digits, more than 64 bits can hold.
TEST(LockRecord, RefusesEveryMalformedForm) {
    for (const char* text : {
             "",                                                        // a lock just taken
             "start 1\npid 2\nhost h\n",                                // a line missing
             "pid 2\nstart 1\nhost h\ncounted 0\n",                     // out of order
             "start 1\npid 2\nhost h\ncounted 0",                       // cut short
             "start -1\npid 2\nhost h\ncounted 0\n",                    // negative
             "start 1x\npid 2\nhost h\ncounted 0\n",                    // not a number
             "start 1\npid 2\nhost \ncounted 0\n",                      // no host
             "start 1\npid 2\nhost a b\ncounted 0\n",                   // a blank in it
             "start 1\npid 2\nhost h\ncounted 0\nmore 1\n",             // a line more
             "start 99999999999999999999\npid 2\nhost h\ncounted 0\n",  // too large
         }) {
        EXPECT_FALSE(parse_lock_record(text).has_value()) << text;
    }
}

// One process is enough for this test: a flock belongs to the open file description, not to the
// process, so a second open of the same file meets the lock as a stranger would.
TEST(LockHeld, WhileAFlockIsHeldOnTheFileOnly) {
    const sudoku_test::TempDir dir;
    const std::string path = (dir.path() / "lock").string();
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(sudoku::results::lock_held(path)) << "open, not locked";
    // LOCK_NB makes this fail at once instead of hanging if the check above had left a lock of its
    // own behind.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(sudoku::results::lock_held(path));
    const std::string other = (dir.path() / "other").string();
    close(open(other.c_str(), O_CREAT | O_WRONLY, 0600));
    EXPECT_FALSE(sudoku::results::lock_held(other)) << "another file of the folder";
    // Unlocked with the descriptor still open, so the answer must follow the lock and not the open
    // file.
    ASSERT_EQ(flock(fd, LOCK_UN), 0);
    EXPECT_FALSE(sudoku::results::lock_held(path));
    close(fd);
    EXPECT_FALSE(sudoku::results::lock_held(dir.path() / "missing"));
}

}  // namespace

namespace {

// The run a refusal names: from the lock's record (its start in local
// time), alive or gone on this machine, unknown on another; a lock just
// taken has no record yet.
TEST(Holder, IsNamedByTheLocksRecord) {
    // Only the two ends of the text are compared, because the start between them is in local time
    // and changes with the machine's time zone.
    const std::string start_prefix = "the run started ";
    const LockRecord record{0, 4242, "host-a", 0};
    // The record stays that of host-a while the asking host varies. In the last case alive is true
    // and still must not show, since a pid says nothing about a process on another machine.
    for (const auto& [host, alive, end] : std::vector<std::tuple<std::string, bool, std::string>>{
             {"host-a", true, " by pid 4242 on host-a, which is alive"},
             {"host-a", false,
              " by pid 4242 on host-a, which is gone: what it started (GNU parallel, its jobs) "
              "still holds the folder"},
             {"host-b", true,
              " by pid 4242 on host-a (another machine: whether it is alive is not known here)"},
         }) {
        const std::string text = sudoku::results::describe_holder(record, host, alive);
        EXPECT_TRUE(text.starts_with(start_prefix)) << text;
        EXPECT_TRUE(text.ends_with(end)) << text;
    }
    EXPECT_EQ(sudoku::results::describe_holder(std::nullopt, "host-a", true),
              "a run that has not yet written its start, pid and host in its lock");
}

}  // namespace
