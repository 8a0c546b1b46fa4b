// The end of a run: its total, how it was checked and which programs
// counted it, written by count_results finish (atomically) once it has
// given the total, so that the folder keeps its end. The one writer and
// the one reader of DIR/total.
//
//   sudoku-total 1
//   id ID                  the split's id: the record holds for that split only
//   total N                the completions, in decimal
//   by jobs|estimate       who counted the board: the jobs (over the split's
//                          parts), or the estimate's search before any job
//   hosts H1 H2 ...        the hosts whose results make the total (blank-separated)
//   checks K LOW HIGH      check parts counted by both searches, all agreeing,
//                          of LOW to HIGH completions (0 0 0: none)
//   verified V             parts counted again here besides (--verify)
//   program NAME DIGEST PATH   a program of the run, by its SHA-256 (one each)
//   end
#ifndef SUDOKU_FORMAT_TOTAL_RECORD_H
#define SUDOKU_FORMAT_TOTAL_RECORD_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uint128.h"

namespace sudoku::format {

struct TotalProgram {
    std::string name;
    std::string digest;
    std::string path;
};

struct TotalRecord {
    std::string id;
    counting::UInt128 total;
    bool by_estimate = false;
    std::vector<std::string> hosts;
    std::int64_t checks = 0;
    counting::UInt128 checks_low;
    counting::UInt128 checks_high;
    std::int64_t verified = 0;
    std::vector<TotalProgram> programs;
};

// The largest text of a record: a reader reads no more.
inline constexpr std::size_t TOTAL_RECORD_BYTES_AT_MOST = 1 << 20;

// The record's text. Hosts and names hold no blank and no line end; a
// digest no blank; a path no line end.
std::string total_record_text(const TotalRecord& record);

// The record of a whole text, or nothing for anything else.
std::optional<TotalRecord> parse_total_record(std::string_view text);

}  // namespace sudoku::format

#endif  // SUDOKU_FORMAT_TOTAL_RECORD_H
