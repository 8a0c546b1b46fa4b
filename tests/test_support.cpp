#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace sudoku_test {

TempFile::TempFile(std::string_view contents) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sudoku-test-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        throw std::runtime_error("cannot create a temporary file");
    }
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written <= 0) {
            close(fd);
            throw std::runtime_error("cannot write a temporary file");
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    close(fd);
    path_ = pattern;
}

TempFile::~TempFile() {
    std::filesystem::remove(path_);
}

LoadedBoard::LoadedBoard(std::int32_t size) {
    SolutionManager_construct(manager);
    SudokuBoard_construct(board, &manager, size);
}

LoadedBoard::~LoadedBoard() {
    SudokuBoard_destroy(board);
}

LoadStatus LoadedBoard::load_text(std::string_view values) {
    const TempFile file(std::string(values) + "\n");
    return SudokuBoard_read_file(board, file.path().c_str());
}

std::vector<std::int32_t> LoadedBoard::cells() const {
    return {board.cells.get(), board.cells.get() + board.size * board.size};
}

std::vector<std::int32_t> LoadedBoard::fixed() const {
    return {board.fixed.get(), board.fixed.get() + board.size * board.size};
}

std::string empty_board_text(std::int32_t size) {
    std::string text;
    for (std::int32_t r = 0; r < size; ++r) {
        for (std::int32_t c = 0; c < size; ++c) {
            text += c == 0 ? "0" : " 0";
        }
        text += "\n";
    }
    return text;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path data_file(std::string_view name) {
    return std::filesystem::path(SUDOKU_TEST_DATA_DIR) / name;
}

std::filesystem::path example_file(std::string_view name) {
    return std::filesystem::path(SUDOKU_EXAMPLES_DIR) / name;
}

}  // namespace sudoku_test
