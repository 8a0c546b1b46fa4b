// The name of a part of a split: "part-" and its number, zero-padded to
// the width of the number of parts, then ".txt" (part-0042.txt of 1144).
// The one writer and the one reader of the name.
#ifndef SUDOKU_FORMAT_PART_NAME_H
#define SUDOKU_FORMAT_PART_NAME_H

#include <cstdint>
#include <string>
#include <string_view>

namespace sudoku::format {

// The name of part `part` (from 1) of a split of `parts` parts.
std::string part_name(std::int64_t part, std::int64_t parts);

// The part that `name` names in a split of `parts` parts, from 1 to
// `parts`; 0 when it names none (another form or width, not digits, a
// number out of range).
std::int64_t part_number(std::string_view name, std::int64_t parts);

}  // namespace sudoku::format

#endif  // SUDOKU_FORMAT_PART_NAME_H
