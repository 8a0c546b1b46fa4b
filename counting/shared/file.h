// The suite's one owner of a C stream: closed when it goes. A writer that
// must know whether its last bytes got there closes it itself
// (std::fclose(file.release())) and checks.
#ifndef SUDOKU_FILE_H
#define SUDOKU_FILE_H

#include <cstdio>
#include <memory>

namespace sudoku::counting {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace sudoku::counting

#endif  // SUDOKU_FILE_H
