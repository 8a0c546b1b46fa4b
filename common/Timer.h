// A stopwatch with millisecond resolution that adds up the time of its runs.
//
// The arithmetic is kept apart from the clock: every operation that needs the
// time has an `_at` form taking an explicit reading, so the accounting can be
// exercised with chosen readings. The plain forms read the monotonic clock,
// which never runs backwards when the system time is changed.
#ifndef SUDOKU_TIMER_H
#define SUDOKU_TIMER_H

#include <cstdint>

// The timer's state, a 32-bit integer: 0 reset, 1 running, 2 stopped.
enum class TimerState : std::int32_t { reset = 0, running = 1, stopped = 2 };

struct Timer {
    std::int64_t start_sec;    // seconds of the reading taken by the last start
    std::int32_t start_ms;     // milliseconds of that reading, 0 to 999
    std::int64_t elapsed_sec;  // whole seconds accumulated by completed runs
    std::int32_t elapsed_ms;   // milliseconds accumulated beside elapsed_sec
    TimerState state;
};

// One clock reading: whole seconds and the milliseconds beside them (0-999).
struct TimerReading {
    std::int64_t sec;
    std::int32_t ms;
};

// Reads the monotonic clock; microseconds are truncated to milliseconds.
TimerReading Timer_read_clock();
// The reading of a clock value given in seconds and nanoseconds.
TimerReading Timer_reading_of(std::int64_t sec, std::int64_t nsec);

void Timer_initialize(Timer& timer);
void Timer_reset(Timer& timer);
void Timer_start(Timer& timer);
void Timer_stop(Timer& timer);
// Accumulated milliseconds, plus the current run's span while running.
std::int64_t Timer_time(const Timer& timer);

void Timer_start_at(Timer& timer, TimerReading now);
void Timer_stop_at(Timer& timer, TimerReading now);
std::int64_t Timer_time_at(const Timer& timer, TimerReading now);

#endif  // SUDOKU_TIMER_H
