// A part line: one part of a split as a line of the parts stream
// (parts.lines) and of the jobs' input: its one writer.
//
//   NAME v1 v2 ... v81
//   NAME @HOW v1 v2 ... v81
//
// NAME is the part's name (see part_name.h), then the board's values in
// row order, 0 for an empty cell, each after one blank. Its reader is
// batch_solver's (read_board_line, batch.h): a part line is one form of
// the board lines it takes.
//
// HOW tells the band engine how to count the board: "band:V:L", the
// engine's states of version V (state_version.h) in layout L (layout.h),
// as the run that wrote the line counts the board; "band:V:L:s/S", only
// shard s of S of the first band's states (engine.h, CountPart), a part
// of a split into shards (split_record.h). A batch_solver of another
// version refuses the line (FAILED status 8) rather than count it in
// another way; one of version 1 reads no "band:V:L:s/S" (its layout
// would not be a number), and refuses it too, so that no shard is ever
// counted as the whole board. The check of the part covers HOW
// (part_check.h).
#ifndef SUDOKU_FORMAT_PART_LINE_H
#define SUDOKU_FORMAT_PART_LINE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sudoku.h"

namespace sudoku::format {

inline constexpr std::size_t PART_LINE_CELLS = 81;

// The most shards a split into shards may have (S of "s/S").
inline constexpr std::int32_t SHARDS_AT_MOST = 65536;

// How the band engine counts a part: see above. `shards` 0 is the whole
// board; else 2 to SHARDS_AT_MOST, and `shard` below it.
struct PartSpec {
    std::int32_t version = 0;
    std::int32_t layout = 0;
    std::int32_t shard = 0;
    std::int32_t shards = 0;
    bool operator==(const PartSpec&) const = default;
    bool is_shard() const { return shards != 0; }
};

// "band:V:L", or "band:V:L:s/S" for a shard.
std::string spec_text(const PartSpec& spec);
// How to count, read from the text after the @: "band:", then V and L, and for
// a shard ":", s, "/" and S, each in decimal without leading zeros or
// signs; V from 1, L from 0 to 11, S from 2 to SHARDS_AT_MOST, s below S;
// nothing for anything else.
std::optional<PartSpec> parse_part_spec(std::string_view text);

// Appends the line of `part` (a 9x9 board), with its line end, to `out`.
void append_part_line(std::string& out, std::string_view name, const SudokuBoard& part);
// The same of a 9x9 part's 81 values, with " @HOW" after the name when
// `spec` is not empty.
void append_part_line(std::string& out, std::string_view name, const std::int32_t* cells,
                      std::string_view spec = {});

// A part line as append_part_line writes it (without its line end):
// NAME (no blank, not empty), " @HOW" or not, then 81 values of 0 to 9,
// each after one blank; nothing for anything else. (batch_solver reads
// every form of a board line its own way: read_board_line.)
struct PartLine {
    std::string_view name;
    std::optional<PartSpec> spec;
    std::array<std::int32_t, 81> cells{};
};
std::optional<PartLine> parse_part_line(std::string_view line);

// The NAME of a part line: its first word (all of it when it has no blank).
std::string_view part_line_name(std::string_view line);

}  // namespace sudoku::format

#endif  // SUDOKU_FORMAT_PART_LINE_H
