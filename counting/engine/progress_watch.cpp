// The reckoning of a count's progress. See progress_watch.h.
#include "progress_watch.h"

#include <algorithm>
#include <cmath>

namespace sudoku::engine {

namespace {

// The seconds left of the states, by a cost a unit and a cost a new entry
// (see progress_watch.h), from the snapshots `first` (the phase's first),
// `half` (the first past half the units done) and `now`, in a table that
// keeps `room` entries at most (0: not known); negative where they do not
// tell.
template <class Sample>
double states_left(const Sample& first, const Sample& half, const Sample& now, std::uint64_t units,
                   std::uint64_t room) {
    const double m1 = static_cast<double>(half.done - first.done);
    const double m2 = static_cast<double>(now.done - half.done);
    const double d1 = static_cast<double>(half.entries - first.entries);
    const double d2 = static_cast<double>(now.entries - half.entries);
    const double t1 = half.seconds - first.seconds;
    const double t2 = now.seconds - half.seconds;
    if (m1 <= 0 || m2 <= 0 || t1 <= 0 || t2 <= 0 || d1 <= 0 || half.entries < first.entries ||
        now.entries < half.entries) {
        return -1;
    }
    // t = m * per_unit + d * per_entry, over the two halves.
    const double det = m1 * d2 - m2 * d1;
    if (det == 0) {
        return -1;
    }
    const double per_entry = (m1 * t2 - m2 * t1) / det;
    const double per_unit = (t1 * d2 - t2 * d1) / det;
    if (per_entry < 0 || per_unit < 0) {
        return -1;
    }
    // Entries ~ units^b, b from the first half to the whole.
    const double m = m1 + m2;
    const double d = d1 + d2;
    const double b = std::clamp(std::log(d / d1) / std::log(m / m1), 0.0, 1.0);
    const double rest = static_cast<double>(units - now.done);
    const double all = m + rest;
    const double entries_to_come = d * (std::pow(all / m, b) - 1);
    const double kept = static_cast<double>(now.entries);
    if (room == 0 || b <= 0 || kept + entries_to_come <= static_cast<double>(room)) {
        return rest * per_unit + entries_to_come * per_entry;
    }
    // The table fills before the end: past that, the ways it cannot keep
    // are searched again each time they are met, so a unit costs what it
    // cost as the table filled, no less (entries first + d (x / m)^b after
    // x units, full at x = full).
    const double full = std::max(
        m,
        m * std::pow((static_cast<double>(room) - static_cast<double>(first.entries)) / d, 1 / b));
    const double at_full = per_unit + per_entry * b * d / m * std::pow(full / m, b - 1);
    return (std::min(full, all) - m) * per_unit +
           std::max(0.0, static_cast<double>(room) - kept) * per_entry +
           std::max(0.0, all - full) * at_full;
}

}  // namespace

Reckoning ProgressWatch::take(const Progress& now) {
    Reckoning r;
    r.phase = now.phase;
    r.seconds = now.seconds;
    if (now.phase != phase_ || now.pass != pass_ ||
        (!samples_.empty() && now.done < samples_.back().done)) {
        samples_.clear();
        phase_ = now.phase;
        pass_ = now.pass;
    }
    if (samples_.size() >= SAMPLES_AT_MOST) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < samples_.size(); i += 2) {
            samples_[kept++] = samples_[i];
        }
        samples_.resize(kept);
    }
    samples_.push_back({now.phase_seconds, now.done, now.entries});
    if (now.units == 0) {
        return r;
    }
    r.phase_share = static_cast<double>(now.done) / static_cast<double>(now.units);
    if (now.done == 0) {
        return r;
    }
    // The pace since the first snapshot of the later half of the phase's
    // time, when units ended since; else since the phase began.
    const double half = now.phase_seconds / 2;
    const auto from = std::find_if(samples_.begin(), samples_.end(),
                                   [half](const Sample& s) { return s.seconds >= half; });
    double pace = static_cast<double>(now.done) / std::max(now.phase_seconds, 1e-9);
    if (from != samples_.end() && from->done < now.done && now.phase_seconds > from->seconds) {
        pace = static_cast<double>(now.done - from->done) / (now.phase_seconds - from->seconds);
    }
    r.phase_left = static_cast<double>(now.units - now.done) / pace;
    if (now.phase == Progress::Phase::states) {
        const std::uint64_t half_done =
            samples_.front().done + (now.done - samples_.front().done) / 2;
        const auto at_half =
            std::find_if(samples_.begin(), samples_.end(),
                         [half_done](const Sample& s) { return s.done >= half_done; });
        const double left =
            at_half == samples_.end()
                ? -1
                : states_left(samples_.front(), *at_half, samples_.back(), now.units, now.room);
        if (left >= 0) {
            r.phase_left = left;
        }
    }
    if (now.phase == Progress::Phase::states && now.passes == 1) {
        r.left = r.phase_left;
        r.share = now.seconds / (now.seconds + r.left);
    }
    return r;
}

}  // namespace sudoku::engine
