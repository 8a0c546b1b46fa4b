// The run that holds a folder, as DIR/lock names it: written by the run
// when it takes the lock (through the descriptor that holds it), read by
// --status (the time since the start and the time left) and by a run that
// finds the folder held (whom to name). The one writer and the one reader
// of the lock file's text.
//
//   start S      when the run began, in seconds since the epoch
//   pid P        its process
//   host H       the machine it runs on
//   counted C    the parts that had a count when it began
#ifndef SUDOKU_FORMAT_LOCK_RECORD_H
#define SUDOKU_FORMAT_LOCK_RECORD_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sudoku::format {

struct LockRecord {
    std::int64_t start = 0;
    std::int64_t pid = 0;
    std::string host;
    std::int64_t counted = 0;
};

// The largest text of a lock file: a reader reads no more.
inline constexpr std::size_t LOCK_RECORD_BYTES_AT_MOST = 4096;

// The record's text; the host holds no blank and no line end.
std::string lock_record_text(const LockRecord& record);

// The record of a whole text (its four lines in that order), or nothing
// for anything else: a line missing or out of order, a number that is not
// one or is negative, a host that is empty.
std::optional<LockRecord> parse_lock_record(std::string_view text);

}  // namespace sudoku::format

#endif  // SUDOKU_FORMAT_LOCK_RECORD_H
