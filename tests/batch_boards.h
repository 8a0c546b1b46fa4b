// Boards as batch_solver reads them, for the program tests: the shipped
// board files, their values, their two line forms, and serial_solver's
// count of each.
#ifndef SUDOKU_TEST_BATCH_BOARDS_H
#define SUDOKU_TEST_BATCH_BOARDS_H

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

namespace sudoku_test {

// The .txt files of the given folders, sorted.
inline std::vector<std::filesystem::path> boards_in(std::initializer_list<const char*> dirs) {
    std::vector<std::filesystem::path> boards;
    for (const char* dir : dirs) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() == ".txt") {
                boards.push_back(entry.path());
            }
        }
    }
    std::sort(boards.begin(), boards.end());
    return boards;
}

// The count in serial_solver's last line for the board, or "" when it
// printed none.
inline std::string serial_count(const std::filesystem::path& board) {
    const RunResult r = run_program(SERIAL_SOLVER_PATH, {board.string()});
    static const std::regex total("\n([0-9]+) solutions? found\\.\n$");
    std::smatch match;
    if (r.status != 0 || !std::regex_search(r.out, match, total)) {
        return "";
    }
    return match[1].str();
}

// The whitespace-separated values of a board file.
inline std::vector<int> board_values(const std::filesystem::path& board) {
    std::ifstream in(board);
    return {std::istream_iterator<int>(in), std::istream_iterator<int>()};
}

inline std::string values_line(const std::vector<int>& values) {
    std::string line;
    for (const int v : values) {
        if (!line.empty()) {
            line.push_back(' ');
        }
        line.append(std::to_string(v));
    }
    return line;
}

// 81 characters: a digit for a clue, '.' for an empty cell.
inline std::string compact_line(const std::vector<int>& values) {
    std::string line;
    for (const int v : values) {
        line += v == 0 ? '.' : static_cast<char>('0' + v);
    }
    return line;
}

}  // namespace sudoku_test

#endif  // SUDOKU_TEST_BATCH_BOARDS_H
