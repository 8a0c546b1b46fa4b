// A file written whole or not at all: the text goes to a name beside it,
// is synced, and then takes the file's name, so that a reader (or a crash)
// sees the old file or the new one, never a part.
#ifndef SUDOKU_ATOMIC_FILE_H
#define SUDOKU_ATOMIC_FILE_H

#include <filesystem>
#include <string_view>

namespace sudoku::counting {

// False, with errno set and nothing left beside it, when it could not be
// written.
bool write_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace sudoku::counting

#endif  // SUDOKU_ATOMIC_FILE_H
