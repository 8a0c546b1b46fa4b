// A duration as a person reads it. See duration.h.
#include "duration.h"

#include <cstdio>

namespace sudoku::counting {

// Each unit from minutes up starts at two of itself, so the plural is right without a special
// case: 119 seconds is "119 s", 120 is "2 minutes".
std::string duration_text(double seconds) {
    char text[64];
    constexpr double MINUTE = 60;
    constexpr double HOUR = 60 * MINUTE;
    constexpr double DAY = 24 * HOUR;
    constexpr double YEAR = 365.25 * DAY;
    if (seconds < 0.001) {
        std::snprintf(text, sizeof text, "under 1 ms");
    } else if (seconds < 10) {
        // Two significant digits, so 0.0123 gives "0.012 s" and 2.54 gives "2.5 s".
        std::snprintf(text, sizeof text, "%.2g s", seconds);
    } else if (seconds < 2 * MINUTE) {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    } else if (seconds < 2 * HOUR) {
        std::snprintf(text, sizeof text, "%.0f minutes", seconds / MINUTE);
    } else if (seconds < 2 * DAY) {
        std::snprintf(text, sizeof text, "%.1f hours", seconds / HOUR);
    } else if (seconds < 2 * YEAR) {
        std::snprintf(text, sizeof text, "%.0f days", seconds / DAY);
    } else {
        // From a million years on, three significant digits keep a huge estimate short enough for
        // the buffer.
        std::snprintf(text, sizeof text, seconds / YEAR < 1e6 ? "%.0f years" : "%.3g years",
                      seconds / YEAR);
    }
    return text;
}

std::string about_duration(double seconds) {
    const std::string text = duration_text(seconds);
    // "under 1 ms" is already a bound, not an estimate.
    return text.starts_with("under") ? text : "about " + text;
}

}  // namespace sudoku::counting
