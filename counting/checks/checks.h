// The check parts of a count: sub-boards of the board that the jobs count
// with the band engine like any part and finish counts again here with the
// plain search (plain_count.h), a search that shares no code with the
// engine. A count of the engine that differs refuses the total, so a
// fault of the engine that shows on boards the size of a check part
// cannot give a wrong total; one that shows only on larger counts can
// (the run says so).
//
// A check part is the board with cells of one of its completions fixed in
// the engine's fill order (the board in the count's layout, row by row:
// the first band, then the middle one where the first band alone leaves
// too much), as few as leave the plain search at most a bound of steps on
// it. They are counted in that layout ("@band:V:L" in their part lines),
// so that the engine takes the path it takes for the board. They are
// chosen at random, by a seed that the run says.
#ifndef SUDOKU_CHECKS_H
#define SUDOKU_CHECKS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "part_line.h"

namespace sudoku::checks {

struct CheckPart {
    std::string name;                      // "check-K", K from 1
    std::array<std::int32_t, 81> cells{};  // the board's own rows and columns
    format::PartSpec spec;
};

// The plain search's steps on a check part, at most: some 6 ms of it at
// PLAIN_STEPS_A_SECOND, as with no estimate of the run.
inline constexpr std::int64_t CHECK_STEPS = 50000;
// The least bound: check parts of a few completions at least, on most
// boards.
inline constexpr std::int64_t CHECK_STEPS_AT_LEAST = 2000;
// The plain search's steps a second on this kind of machine (some 8 to
// 10 million; an estimate measures its own).
inline constexpr double PLAIN_STEPS_A_SECOND = 8e6;
// A run's programs and scripts take some 0.3 s to start and end, beside
// the count itself.
inline constexpr double RUN_START_SECONDS = 0.3;
// The share of a run's time that its check may take. A check part costs
// the plain search some three times its bound: a bisection's trials when
// it is made, then its count.
inline constexpr double CHECK_SHARE = 0.01;

// The bound of `parts` check parts for a run of about `seconds` (its whole
// time, the programs' start included), within CHECK_STEPS_AT_LEAST and
// CHECK_STEPS.
std::int64_t check_steps_for(double seconds, double steps_a_second, std::int64_t parts);

// "check-K", and the K of such a name (0 for any other).
std::string check_part_name(std::int64_t k);
std::int64_t check_part_number(std::string_view name);

// Up to `parts` check parts of `board` (as loaded) in `layout`, by `seed`,
// named check-FIRST, check-FIRST+1, ...: the same for the same arguments on
// every machine. Fewer when no completion of the board is found within a
// bound of search (a board of none has no check part).
std::vector<CheckPart> make_check_parts(const std::array<std::int32_t, 81>& board,
                                        std::int32_t layout, std::int64_t parts, std::uint64_t seed,
                                        std::int64_t steps_at_most, std::int64_t first = 1);

// Whether `part` keeps every clue of `board` (so that it is a sub-board).
bool is_sub_board(const std::array<std::int32_t, 81>& part,
                  const std::array<std::int32_t, 81>& board);

}  // namespace sudoku::checks

#endif  // SUDOKU_CHECKS_H
