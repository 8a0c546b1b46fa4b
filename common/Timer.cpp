#include "Timer.h"

#include <ctime>

namespace {

struct Span {
    std::int64_t sec;
    std::int32_t ms;
};

// Adds the span from the timer's start reading to `now` onto its
// accumulated time. The borrow and the carry only decide how the total is
// split between seconds and milliseconds; sec * 1000 + ms is always the
// accumulated time plus the exact span.
Span accumulate(const Timer& timer, TimerReading now) {
    std::int64_t d_sec = now.sec - timer.start_sec;
    std::int32_t d_ms = now.ms - timer.start_ms;
    if (d_sec > 0 && d_ms < 0) {
        d_sec -= 1;
        d_ms += 1000;
    } else if (d_sec < 0 && d_ms > 0) {
        d_sec += 1;
        d_ms -= 1000;
    }
    Span total{timer.elapsed_sec + d_sec, timer.elapsed_ms + d_ms};
    // Strictly greater: a sum of exactly 1000 ms stays in the milliseconds.
    if (total.ms > 1000) {
        total.sec += 1;
        total.ms -= 1000;
    }
    return total;
}

}  // namespace

TimerReading Timer_read_clock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Timer_reading_of(now.tv_sec, now.tv_nsec);
}

TimerReading Timer_reading_of(std::int64_t sec, std::int64_t nsec) {
    // Whole microseconds first, as a microsecond clock would give them.
    const auto micros = static_cast<std::int32_t>(nsec / 1000);
    return TimerReading{sec, micros / 1000};
}

void Timer_initialize(Timer& timer) {
    timer.state = TimerState::reset;
    timer.elapsed_sec = 0;
    timer.elapsed_ms = 0;
}

void Timer_reset(Timer& timer) {
    Timer_initialize(timer);
}

void Timer_start(Timer& timer) {
    Timer_start_at(timer, Timer_read_clock());
}

void Timer_stop(Timer& timer) {
    Timer_stop_at(timer, Timer_read_clock());
}

std::int64_t Timer_time(const Timer& timer) {
    // Only a running timer needs a reading; a stopped one ignores it.
    const TimerReading now =
        timer.state == TimerState::running ? Timer_read_clock() : TimerReading{};
    return Timer_time_at(timer, now);
}

void Timer_start_at(Timer& timer, TimerReading now) {
    timer.state = TimerState::running;
    timer.start_sec = now.sec;
    timer.start_ms = now.ms;
}

void Timer_stop_at(Timer& timer, TimerReading now) {
    timer.state = TimerState::stopped;
    const Span total = accumulate(timer, now);
    timer.elapsed_sec = total.sec;
    timer.elapsed_ms = total.ms;
}

std::int64_t Timer_time_at(const Timer& timer, TimerReading now) {
    if (timer.state != TimerState::running) {
        return timer.elapsed_sec * 1000 + timer.elapsed_ms;
    }
    const Span total = accumulate(timer, now);
    return total.sec * 1000 + total.ms;
}
