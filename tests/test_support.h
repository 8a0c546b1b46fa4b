// Helpers shared by the test programs: temporary board files, boards built
// from text, and captured output.
#ifndef SUDOKU_TEST_SUPPORT_H
#define SUDOKU_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sudoku.h"

// Table-driven tests: each case of a parameterized suite is a struct with a
// `name` member (a valid test name: letters, digits, underscores). Declare
//     SUDOKU_TEST_CASE_NAME(MyCase)
// after the struct, then instantiate with sudoku_test::case_name:
//     INSTANTIATE_TEST_SUITE_P(Group, MySuite, ::testing::Values(...),
//                              sudoku_test::case_name);
// A failing case is then reported by its name, both in the test's name and
// in the failure message, instead of as a dump of its bytes.
#define SUDOKU_TEST_CASE_NAME(Case)                                  \
    [[maybe_unused]] void PrintTo(const Case& c, std::ostream* os) { \
        *os << c.name;                                               \
    }

// A broken internal precondition: the assertion's message on standard
// error, then the process ends by SIGABRT.
#define EXPECT_ASSERTION_FAILURE(statement, message_regex) \
    EXPECT_EXIT(statement, ::testing::KilledBySignal(SIGABRT), message_regex)

namespace sudoku_test {

// The name generator for INSTANTIATE_TEST_SUITE_P over named cases.
inline constexpr auto case_name = [](const auto& info) { return std::string(info.param.name); };

// The board listing of examples/example.txt.
inline const std::string EXAMPLE_LISTING =
    "SudokuBoard\n"
    "-----------\n"
    "  1  2  0  0  0  0  0  8  9\n\n"
    "  4  5  0  0  0  0  0  2  3\n\n"
    "  0  0  0  1  0  3  0  0  0\n\n"
    "  0  0  4  0  0  0  8  0  0\n\n"
    "  0  0  0  0  0  0  0  0  0\n\n"
    "  0  0  1  0  0  0  5  0  0\n\n"
    "  0  0  0  6  0  8  0  0  0\n\n"
    "  6  7  0  0  0  0  0  4  5\n\n"
    "  9  1  0  0  0  0  0  7  8\n\n";

// A file in a fresh temporary directory, removed with the object.
class TempFile {
public:
    explicit TempFile(std::string_view contents);
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A fresh temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A manager and a board of the given side that live together.
struct LoadedBoard {
    SolutionManager manager;
    SudokuBoard board;

    explicit LoadedBoard(std::int32_t size = 9);
    LoadedBoard(const LoadedBoard&) = delete;
    LoadedBoard& operator=(const LoadedBoard&) = delete;
    ~LoadedBoard();

    // Loads whitespace-separated values (a trailing line end is added).
    LoadStatus load_text(std::string_view values);
    std::vector<std::int32_t> cells() const;
    std::vector<std::int32_t> fixed() const;
};

// The text of a side-n board with all cells empty.
std::string empty_board_text(std::int32_t size);

std::string read_file(const std::filesystem::path& path);

// TEXT as a regular expression (of GoogleTest's death tests) that matches
// it alone: every character that the expression syntax reads, escaped.
std::string regex_escaped(std::string_view text);

// Path of a file shipped in tests/data or examples/.
std::filesystem::path data_file(std::string_view name);
std::filesystem::path example_file(std::string_view name);

// Everything a function writes to a stream.
template <class F>
std::string capture_stream(F&& write) {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&buffer, &length);
    write(out);
    std::fclose(out);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

// What a program run left behind.
struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

struct RunOptions {
    const char* stdout_path = nullptr;  // standard output to this file instead
    const char* stdin_path = nullptr;   // standard input from this file instead of empty
    bool as_nobody = false;             // run as user and group 65534 when started as root
    long file_size_limit = -1;          // bytes a file may grow to; -1: no limit
    bool native = false;                // a program of this machine (bash): never emulated
};

// Runs a built program with argv[0] = binary and the given arguments,
// standard output and standard error captured apart, standard input empty
// unless options name a file.
// In a cross build the program is started through the build's emulator,
// unless options say it is native.
RunResult run_program(const std::string& binary, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// A path that a program under test can start BINARY by (count_results
// finish --recount): BINARY itself, or in a cross build a script in DIR
// that runs it through the emulator, as run_program does.
std::filesystem::path program_for_spawn(const std::string& binary,
                                        const std::filesystem::path& dir);

}  // namespace sudoku_test

#endif  // SUDOKU_TEST_SUPPORT_H
