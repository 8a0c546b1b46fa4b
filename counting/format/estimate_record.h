// The estimate of a run: what board_estimate found before the count
// started, kept in the run folder (DIR/estimate) so that the status of a
// run can tell the time left before enough parts have ended to measure it.
// The one writer and the one reader of the file.
//
//   sudoku-estimate 2
//   completions MEAN LOW HIGH      the 95 % interval; all three equal when exact
//   steps MEAN LOW HIGH            the plain search's steps, the same way
//   rate R                         the plain search's steps a second on this board
//   slots S                        the job slots the time was told for
//   exact 0|1                      1: the board was counted, the counts are exact
//   count N|-                      the exact count, whole, in decimal; - when not
//   engine band|plain              the search that counts the board
//   time MEAN LOW HIGH             its seconds on one core (band, not counted:
//                                  its seconds on its threads times their
//                                  number; LOW what the attempt took, MEAN
//                                  above LOW as told by how far the attempt
//                                  came, or equal to LOW where that did not
//                                  tell, "more than"; HIGH the plain search's
//                                  by the estimate)
//   checks K SEED STEPS            the check parts it made and counted by its
//                                  band engine (--check-parts), by SEED, each
//                                  within STEPS of the plain search; "0 - 0"
//                                  when none were asked
//   check COUNT NAME @HOW V1 ... V81  one each (K lines): its count, then
//                                  its part line (part_line.h)
//   end
//
// The numbers are decimal, in the C locale, as printf's "%.17g" writes them
// (so a double is read back as it was); none is negative or not finite.
// Records of version 2 (without checks) and of version 1 (without count,
// engine and time: the plain search's, its count exact only up to 2^53)
// are read too.
#ifndef SUDOKU_FORMAT_ESTIMATE_RECORD_H
#define SUDOKU_FORMAT_ESTIMATE_RECORD_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "part_line.h"
#include "uint128.h"

namespace sudoku::format {

inline constexpr int ESTIMATE_RECORD_VERSION = 3;
// The most check parts a record holds.
inline constexpr std::size_t ESTIMATE_CHECKS_AT_MOST = 4096;
// The most bytes an estimate's file may hold: its record is some 500 bytes
// (eleven numbers of at most 24 characters, a count of at most 39 digits)
// and a line of some 230 bytes a check part; a larger file is no record,
// and is not read.
inline constexpr std::uint64_t ESTIMATE_RECORD_BYTES_AT_MOST = 4096 + 256 * ESTIMATE_CHECKS_AT_MOST;

struct Interval {
    double mean = 0;
    double low = 0;
    double high = 0;
};

struct EstimateRecord {
    Interval completions;
    Interval steps;
    double steps_a_second = 0;
    std::int64_t slots = 1;
    bool exact = false;
    std::optional<counting::UInt128> count;  // when exact (and only then)
    bool band = false;                       // the band engine, else the plain search
    Interval time;                           // seconds on one core
    // The check parts it made once it had counted the board (board_estimate
    // --check-parts), each counted by its band engine, by seed
    // `check_seed` (none when none were asked), within `check_steps` steps
    // of the plain search.
    struct Check {
        std::string name;
        PartSpec spec;
        std::array<std::int32_t, 81> cells{};
        counting::UInt128 count;
    };
    std::vector<Check> checks;
    std::optional<std::uint64_t> check_seed;
    std::int64_t check_steps = 0;
};

// The record's text; the record must be one that parse_estimate takes.
std::string estimate_text(const EstimateRecord& record);

// The record of a whole text, or nothing for anything else: cut short, a
// field missing, out of order or repeated, a number that is not one, a
// negative or not finite one, an interval that does not hold its mean, a
// rate of 0, slots out of 1 to 1000000, an exact record whose
// intervals are not points or that has no count, or a count or check
// parts where it is not exact, check parts without a seed or with a name
// twice.
std::optional<EstimateRecord> parse_estimate(std::string_view text);

// The time the whole count takes on the record's slots, by its time on one
// core, in whole seconds rounded up, at most 10^12 (some
// 31700 years: beyond, the figure means "never" just as well, and the
// scripts' arithmetic cannot overflow on it).
std::int64_t estimate_seconds_on_slots(const EstimateRecord& record);

}  // namespace sudoku::format

#endif  // SUDOKU_FORMAT_ESTIMATE_RECORD_H
