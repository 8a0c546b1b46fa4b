// The reckoning of a count's progress. See progress_watch.h.
#include "progress_watch.h"

#include <algorithm>

namespace sudoku::engine {

Reckoning ProgressWatch::take(const Progress& now) {
    Reckoning r;
    r.phase = now.phase;
    r.seconds = now.seconds;
    if (now.phase != phase_ || now.pass != pass_ ||
        (!samples_.empty() && now.done < samples_.back().second)) {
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
    samples_.emplace_back(now.phase_seconds, now.done);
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
                                   [half](const auto& s) { return s.first >= half; });
    double pace = static_cast<double>(now.done) / std::max(now.phase_seconds, 1e-9);
    if (from != samples_.end() && from->second < now.done && now.phase_seconds > from->first) {
        pace = static_cast<double>(now.done - from->second) / (now.phase_seconds - from->first);
    }
    r.phase_left = static_cast<double>(now.units - now.done) / pace;
    if (now.phase == Progress::Phase::states && now.passes == 1) {
        r.left = r.phase_left;
        r.share = now.seconds / (now.seconds + r.left);
    }
    return r;
}

}  // namespace sudoku::engine
