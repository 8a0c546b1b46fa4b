// The stopwatch arithmetic, driven by chosen clock readings.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Timer.h"
#include "test_support.h"

namespace {

// Checks a stopwatch that keeps a state, a start reading and an elapsed total split into seconds
// and milliseconds. Most tests pass chosen readings to Timer_start_at, Timer_stop_at and
// Timer_time_at, so their results don't depend on the machine's clock; the last one uses the real
// clock. Each test starts from a timer made here, and each stop adds the span since the latest
// start to the total.
Timer fresh_timer() {
    Timer timer{};
    Timer_initialize(timer);
    return timer;
}

TEST(Timer, InitialisedAndResetTimersReadZero) {
    Timer timer = fresh_timer();
    EXPECT_EQ(timer.state, TimerState::reset);
    EXPECT_EQ(Timer_time(timer), 0);

    // A run of 2250 ms gives the reset something to clear; without it the zero below would prove
    // nothing.
    Timer_start_at(timer, {5, 0});
    Timer_stop_at(timer, {7, 250});
    ASSERT_EQ(Timer_time(timer), 2250);
    Timer_reset(timer);
    EXPECT_EQ(timer.state, TimerState::reset);
    EXPECT_EQ(Timer_time(timer), 0);
}

// The expected seconds and milliseconds are listed apart because the split is checked as well as
// the sum. For a clock that went back, neither part is positive.
struct SpanCase {
    const char* name;
    TimerReading start;
    TimerReading stop;
    std::int64_t elapsed_sec;
    std::int32_t elapsed_ms;
};

// Must stand in the same namespace as SpanCase, since GoogleTest finds PrintTo by
// argument-dependent lookup.
SUDOKU_TEST_CASE_NAME(SpanCase)

class TimerSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(TimerSpan, OneRunAddsItsSpan) {
    const SpanCase& c = GetParam();
    Timer timer = fresh_timer();
    Timer_start_at(timer, c.start);
    EXPECT_EQ(timer.state, TimerState::running);
    Timer_stop_at(timer, c.stop);
    EXPECT_EQ(timer.state, TimerState::stopped);
    EXPECT_EQ(timer.elapsed_sec, c.elapsed_sec);
    EXPECT_EQ(timer.elapsed_ms, c.elapsed_ms);
    EXPECT_EQ(Timer_time(timer), c.elapsed_sec * 1000 + c.elapsed_ms);
}

// When the two differences have opposite signs, one second moves between them. Borrow: 2 s and
// -800 ms become 1 s and 200 ms. ClockBackByAlmostTwoSeconds: -2 s and +1 ms become -1 s and -999
// ms, which is -1999 ms in all.
INSTANTIATE_TEST_SUITE_P(
    Spans, TimerSpan,
    ::testing::Values(SpanCase{"Borrow", {10, 900}, {12, 100}, 1, 200},
                      SpanCase{"BorrowFromTheOneSecond", {10, 900}, {11, 100}, 0, 200},
                      SpanCase{"WholeSeconds", {10, 100}, {12, 100}, 2, 0},
                      SpanCase{"ClockBackWholeSeconds", {12, 100}, {10, 100}, -2, 0},
                      SpanCase{"ClockBackByAlmostTwoSeconds", {12, 100}, {10, 101}, -1, -999},
                      SpanCase{"NoBorrow", {10, 100}, {12, 900}, 2, 800},
                      SpanCase{"WithinOneSecond", {3, 100}, {3, 600}, 0, 500},
                      SpanCase{"ClockBackWithinASecond", {3, 600}, {3, 100}, 0, -500},
                      SpanCase{"ClockBackAcrossSeconds", {12, 100}, {10, 900}, -1, -200},
                      SpanCase{"ZeroSpan", {42, 999}, {42, 999}, 0, 0}),
    sudoku_test::case_name);

// Two runs of 500 ms leave 0 s and 1000 ms, as exactly 1000 is not carried. One more millisecond
// makes 1001, which becomes 1 s and 1 ms.
TEST(Timer, RunsAccumulateWithCarryOnlyAboveOneThousand) {
    Timer timer = fresh_timer();
    Timer_start_at(timer, {1, 0});
    Timer_stop_at(timer, {1, 500});
    Timer_start_at(timer, {2, 0});
    Timer_stop_at(timer, {2, 500});
    EXPECT_EQ(timer.elapsed_sec, 0);
    EXPECT_EQ(timer.elapsed_ms, 1000);
    EXPECT_EQ(Timer_time(timer), 1000);

    Timer_start_at(timer, {3, 0});
    Timer_stop_at(timer, {3, 1});
    EXPECT_EQ(timer.elapsed_sec, 1);
    EXPECT_EQ(timer.elapsed_ms, 1);
    EXPECT_EQ(Timer_time(timer), 1001);
}

TEST(Timer, RunningTimeAddsTheCurrentSpanWithoutStoringIt) {
    Timer timer = fresh_timer();
    Timer_start_at(timer, {1, 0});
    Timer_stop_at(timer, {1, 300});
    Timer_start_at(timer, {10, 900});
    const Timer before = timer;
    EXPECT_EQ(Timer_time_at(timer, {12, 100}), 300 + 1200);
    // If the query before had stored its 1200 ms, this one would come out larger than 1550.
    EXPECT_EQ(Timer_time_at(timer, {12, 150}), 300 + 1250);
    EXPECT_EQ(timer.elapsed_sec, before.elapsed_sec);
    EXPECT_EQ(timer.elapsed_ms, before.elapsed_ms);
    EXPECT_EQ(timer.state, TimerState::running);
}

TEST(Timer, StoppedTimerIgnoresLaterReadings) {
    Timer timer = fresh_timer();
    Timer_start_at(timer, {100, 0});
    Timer_stop_at(timer, {101, 234});
    EXPECT_EQ(Timer_time_at(timer, {5000, 0}), 1234);
    EXPECT_EQ(Timer_time(timer), 1234);
}

// The second start replaces the reading of the first: the result is 6 - 5 = 1 second, not 5.
TEST(Timer, StartWhileRunningDiscardsTheEarlierSpan) {
    Timer timer = fresh_timer();
    Timer_start_at(timer, {1, 0});
    Timer_start_at(timer, {5, 0});
    Timer_stop_at(timer, {6, 0});
    EXPECT_EQ(Timer_time(timer), 1000);
}

// A stop keeps the start reading, so a second stop adds the same 400 ms again.
TEST(Timer, StopTwiceAddsTheSpanSinceTheStartTwice) {
    Timer timer = fresh_timer();
    Timer_start_at(timer, {1, 0});
    Timer_stop_at(timer, {1, 400});
    Timer_stop_at(timer, {1, 400});
    EXPECT_EQ(Timer_time(timer), 800);
}

struct ReadingCase {
    const char* name;
    std::int64_t sec;
    std::int64_t nsec;
    TimerReading reading;
};
SUDOKU_TEST_CASE_NAME(ReadingCase)

class TimerReadingOf : public ::testing::TestWithParam<ReadingCase> {};

// Nanoseconds are cut to whole microseconds, then to whole milliseconds.
TEST_P(TimerReadingOf, TruncatesToMilliseconds) {
    const ReadingCase& c = GetParam();
    const TimerReading reading = Timer_reading_of(c.sec, c.nsec);
    EXPECT_EQ(reading.sec, c.reading.sec);
    EXPECT_EQ(reading.ms, c.reading.ms);
}

// 999999 ns is 999 whole microseconds, hence 0 ms. Cutting also keeps the last nanosecond of a
// second at 999 ms, where rounding would give 1000.
INSTANTIATE_TEST_SUITE_P(
    Readings, TimerReadingOf,
    ::testing::Values(ReadingCase{"Zero", 0, 0, {0, 0}},
                      ReadingCase{"JustBelowAMillisecond", 7, 999999, {7, 0}},
                      ReadingCase{"OneMillisecond", 7, 1000000, {7, 1}},
                      ReadingCase{"HalfASecond", 7, 500000000, {7, 500}},
                      ReadingCase{
                          "LastNanosecondOfTheSecond", 123456789, 999999999, {123456789, 999}}),
    sudoku_test::case_name);

// The timer reads the monotonic clock, which the standard library's steady
// clock reads too: a reading falls between two steady readings around it,
// and a run spans what the steady clock saw, to the millisecond.
TEST(Timer, ReadsTheMonotonicClock) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    // Cut to whole milliseconds like the timer's reading, so the comparisons below hold even when
    // all three fall within one millisecond.
    const auto steady_ms = [] {
        return duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t before = steady_ms();
    const TimerReading reading = Timer_read_clock();
    const std::int64_t after = steady_ms();
    EXPECT_GE(reading.sec * 1000 + reading.ms, before);
    EXPECT_LE(reading.sec * 1000 + reading.ms, after);

    Timer timer = fresh_timer();
    // Taken before Timer_start, and its end after Timer_stop, so the steady span encloses the
    // timer's run.
    const auto start = std::chrono::steady_clock::now();
    Timer_start(timer);
    std::this_thread::sleep_for(milliseconds(30));
    const std::int64_t running = Timer_time(timer);
    Timer_stop(timer);
    const std::int64_t seen =
        duration_cast<milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(timer.state, TimerState::stopped);
    EXPECT_GE(running, 30);
    EXPECT_GE(Timer_time(timer), running);
    // The timer subtracts two readings already cut to milliseconds, which can add one: from 0.9 to
    // 31.0 ms is 30.1 ms, seen as 30, but the timer counts 31 - 0 = 31.
    EXPECT_LE(Timer_time(timer), seen + 1);
}

}  // namespace
