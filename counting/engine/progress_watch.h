// What a count's progress tells of its end: the snapshots of
// Engine::progress() taken now and then, reckoned into the share of the
// phase done, its time left, and once the states are being counted the
// share of the whole count and its time left.
//
// The units are taken in a random order (Progress), so the share done
// stands for the share of the work; but the states' first counts fill the
// table of the last band's ways that the later ones read, so the start of
// the phase is slower than its rest, and a pace over all of it would tell
// too long a time. The states' time is therefore taken as a cost a unit
// and a cost a new entry of that table, the two told apart by the two
// halves of the units done so far (the first half makes more entries a
// unit than the second); the entries still to come follow the growth of
// the entries from the first half to the whole so far (entries ~ units^b,
// as new kinds in a growing sample), up to the table's room: past that, a
// unit costs what it cost as the table filled (the ways it cannot keep
// are searched again each time they are met). Where the halves do not
// tell the two costs apart, the pace of the later half is taken.
#ifndef SUDOKU_ENGINE_PROGRESS_WATCH_H
#define SUDOKU_ENGINE_PROGRESS_WATCH_H

#include <cstdint>
#include <vector>

#include "engine.h"

namespace sudoku::engine {

struct Reckoning {
    Progress::Phase phase = Progress::Phase::idle;
    double phase_share = 0;  // of the phase's units done, 0 to 1
    double phase_left = -1;  // the phase's seconds left; negative while not known
    double share = -1;       // of the whole count's time; negative while not known
    double left = -1;        // the whole count's seconds left; negative while not known
    double seconds = 0;      // since the count started
};

class ProgressWatch {
public:
    // The reckoning by `now` and the snapshots taken before it.
    Reckoning take(const Progress& now);

private:
    Progress::Phase phase_ = Progress::Phase::idle;
    std::uint64_t pass_ = 0;
    // The phase's snapshots, at most SAMPLES_AT_MOST (every other one
    // dropped when more), in time order.
    struct Sample {
        double seconds;  // of the phase
        std::uint64_t done;
        std::uint64_t entries;
    };
    std::vector<Sample> samples_;
    static constexpr std::size_t SAMPLES_AT_MOST = 1024;
};

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_PROGRESS_WATCH_H
