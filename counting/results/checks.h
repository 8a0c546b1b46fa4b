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
#ifndef SUDOKU_RESULTS_CHECKS_H
#define SUDOKU_RESULTS_CHECKS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "part_line.h"

namespace sudoku::results {

struct CheckPart {
    std::string name;                      // "check-K", K from 1
    std::array<std::int32_t, 81> cells{};  // the board's own rows and columns
    format::PartSpec spec;
};

// The plain search's steps on a check part, at most: some 6 ms of it.
inline constexpr std::int64_t CHECK_STEPS = 50000;

// "check-K", and the K of such a name (0 for any other).
std::string check_part_name(std::int64_t k);
std::int64_t check_part_number(std::string_view name);

// Up to `parts` check parts of `board` (as loaded) in `layout`, by `seed`,
// named check-FIRST, check-FIRST+1, ...: the same for the same arguments on
// every machine. Fewer when no completion of the board is found within a
// bound of search (a board of none has no check part).
std::vector<CheckPart> make_check_parts(const std::array<std::int32_t, 81>& board,
                                        std::int32_t layout, std::int64_t parts,
                                        std::uint64_t seed, std::int64_t steps_at_most,
                                        std::int64_t first = 1);

// Whether `part` keeps every clue of `board` (so that it is a sub-board).
bool is_sub_board(const std::array<std::int32_t, 81>& part,
                  const std::array<std::int32_t, 81>& board);

}  // namespace sudoku::results

#endif  // SUDOKU_RESULTS_CHECKS_H
