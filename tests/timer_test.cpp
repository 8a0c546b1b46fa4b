// The stopwatch arithmetic, driven by chosen clock readings.
#include <gtest/gtest.h>

#include "Timer.h"
#include "test_support.h"

namespace {

Timer fresh_timer() {
    Timer timer{};
    Timer_initialize(timer);
    return timer;
}

TEST(Timer, InitialisedAndResetTimersReadZero) {
    Timer timer = fresh_timer();
    EXPECT_EQ(timer.state, TimerState::reset);
    EXPECT_EQ(Timer_time(timer), 0);

    Timer_start_at(timer, {5, 0});
    Timer_stop_at(timer, {7, 250});
    ASSERT_EQ(Timer_time(timer), 2250);
    Timer_reset(timer);
    EXPECT_EQ(timer.state, TimerState::reset);
    EXPECT_EQ(Timer_time(timer), 0);
}

struct SpanCase {
    const char* name;
    TimerReading start;
    TimerReading stop;
    std::int64_t elapsed_sec;
    std::int32_t elapsed_ms;
};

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

INSTANTIATE_TEST_SUITE_P(
    Spans, TimerSpan,
    ::testing::Values(SpanCase{"Borrow", {10, 900}, {12, 100}, 1, 200},
                      SpanCase{"NoBorrow", {10, 100}, {12, 900}, 2, 800},
                      SpanCase{"WithinOneSecond", {3, 100}, {3, 600}, 0, 500},
                      SpanCase{"ClockBackWithinASecond", {3, 600}, {3, 100}, 0, -500},
                      SpanCase{"ClockBackAcrossSeconds", {12, 100}, {10, 900}, -1, -200},
                      SpanCase{"ZeroSpan", {42, 999}, {42, 999}, 0, 0}),
    sudoku_test::case_name);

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

TEST(Timer, StartWhileRunningDiscardsTheEarlierSpan) {
    Timer timer = fresh_timer();
    Timer_start_at(timer, {1, 0});
    Timer_start_at(timer, {5, 0});
    Timer_stop_at(timer, {6, 0});
    EXPECT_EQ(Timer_time(timer), 1000);
}

TEST(Timer, StopTwiceAddsTheSpanSinceTheStartTwice) {
    Timer timer = fresh_timer();
    Timer_start_at(timer, {1, 0});
    Timer_stop_at(timer, {1, 400});
    Timer_stop_at(timer, {1, 400});
    EXPECT_EQ(Timer_time(timer), 800);
}

TEST(Timer, RealClockMovesForward) {
    Timer timer = fresh_timer();
    Timer_start(timer);
    const std::int64_t first = Timer_time(timer);
    const std::int64_t second = Timer_time(timer);
    EXPECT_GE(first, 0);
    EXPECT_GE(second, first);
    Timer_stop(timer);
    EXPECT_EQ(timer.state, TimerState::stopped);
    const TimerReading reading = Timer_read_clock();
    EXPECT_GE(reading.ms, 0);
    EXPECT_LE(reading.ms, 999);
}

}  // namespace
