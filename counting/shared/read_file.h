// A file of a run folder read whole: opened without following a link and
// without blocking (a FIFO planted there must not hang the run), checked to
// be a regular file of one link, and read with read(2) up to a bound that
// its format sets, never mapped (a file another process truncates while it
// is read gives a refusal or what was read, never a signal).
#ifndef SUDOKU_READ_FILE_H
#define SUDOKU_READ_FILE_H

#include <cstddef>
#include <filesystem>
#include <string>

namespace sudoku::counting {

// The whole text of PATH into `text`; false with why in `why` (the error's
// words, or what is there instead: "a FIFO", "a file of 2 links", "more
// than N bytes").
bool read_whole_file(const std::filesystem::path& path, std::size_t bytes_at_most,
                     std::string& text, std::string& why);

}  // namespace sudoku::counting

#endif  // SUDOKU_READ_FILE_H
