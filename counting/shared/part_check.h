// The check of a part: a short digest of what a counting job read, which a
// result line carries so that the sum takes the result only for the part
// as the split makes it. It guards against mistakes and edits (a line of
// the jobs' input changed between the check of the split and the count),
// not against forgery: 64 bits of FNV-1a over the part's line
// "NAME V1 ... V81", or "NAME @HOW V1 ... V81" for a line that tells the
// engine how to count it (see part_line.h), the values in decimal, one
// blank before each, no line end; written as 16 lowercase hexadecimal
// digits.
#ifndef SUDOKU_PART_CHECK_H
#define SUDOKU_PART_CHECK_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sudoku::counting {

// `spec`: the text of the word "@..." (without the @), or empty.
std::uint64_t part_check(std::string_view name, const std::int32_t* cells, std::int32_t count,
                         std::string_view spec = {});
std::string part_check_text(std::uint64_t check);
// The check of 16 lowercase hexadecimal digits; nothing for anything else.
std::optional<std::uint64_t> parse_part_check(std::string_view text);

inline constexpr std::size_t PART_CHECK_DIGITS = 16;

}  // namespace sudoku::counting

#endif  // SUDOKU_PART_CHECK_H
