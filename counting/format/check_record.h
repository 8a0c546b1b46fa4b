// The check parts of a run (see counting/results/checks.h), kept in the
// run folder (DIR/checks) by the plan that sent them to the jobs, so that
// finish counts the same ones again here. The one writer and the one
// reader of the file.
//
//   sudoku-checks 1
//   id ID                    the split's id: the record holds for that split only
//   seed S                   the seed they were chosen by
//   steps W                  the plain search's steps on each, at most
//   check NAME @HOW V1 ... V81     a check part's line (part_line.h), one each
//   end
#ifndef SUDOKU_FORMAT_CHECK_RECORD_H
#define SUDOKU_FORMAT_CHECK_RECORD_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "part_line.h"

namespace sudoku::format {

inline constexpr int CHECK_RECORD_VERSION = 1;
// The most check parts a record holds.
inline constexpr std::size_t CHECK_PARTS_AT_MOST = 4096;

struct CheckRecordPart {
    std::string name;
    PartSpec spec;
    std::array<std::int32_t, 81> cells{};
};

struct CheckRecord {
    std::string id;
    std::uint64_t seed = 0;
    std::int64_t steps = 0;
    std::vector<CheckRecordPart> parts;
};

// The record's text; its parts' names must be distinct words without a
// blank, at most CHECK_PARTS_AT_MOST of them.
std::string check_record_text(const CheckRecord& record);

// The record of a whole text, or nothing for anything else: cut short, a
// line missing, out of order or of another form, a number that is not
// one, a part line that is not one or has no "@" word, a name given twice, more
// than CHECK_PARTS_AT_MOST parts.
std::optional<CheckRecord> parse_check_record(std::string_view text);

// The largest text of a record: a reader reads no more.
inline constexpr std::size_t CHECK_RECORD_BYTES_AT_MOST = 1 << 20;

}  // namespace sudoku::format

#endif  // SUDOKU_FORMAT_CHECK_RECORD_H
