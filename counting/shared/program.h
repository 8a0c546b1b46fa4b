// How a counting program speaks and ends, the same in all of them: every
// message starts with the program's name; a usage error says why, then the
// usage, and ends with status 1; --help prints the usage and the help to
// standard output and ends with 0; number options are whole decimal
// numbers within their bounds; and the last flush of standard output is
// checked (status 7 with a message when it fails).
#ifndef SUDOKU_PROGRAM_H
#define SUDOKU_PROGRAM_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sudoku.h"

namespace sudoku::counting {

inline constexpr int PROGRAM_EXIT_USAGE = 1;
inline constexpr int PROGRAM_EXIT_OUTPUT = SUDOKU_EXIT_OUTPUT_ERROR;  // 7: output not written

class Program {
public:
    Program(std::string name, const char* usage) : name_(std::move(name)), usage_(usage) {}

    const std::string& name() const { return name_; }
    // The name that messages carry from now on (count_results --as).
    void rename(std::string name) { name_ = std::move(name); }

    // "NAME: MESSAGE" on standard error; returns STATUS.
    int fail(int status, std::string_view message) const;
    // "NAME: MESSAGE" on standard error, for what is not a failure.
    void say(std::string_view message) const;
    // WHY (when not empty) and the usage on standard error; returns 1.
    int usage_error(std::string_view why) const;
    // The usage and HELP on standard output, flushed: 0, or 7.
    int help(const char* help) const;
    // 0 when everything written to standard output got there, else 7 with
    // a message.
    int finish_output() const;
    // BODY's status: a bad_alloc thrown anywhere in it (where no closer
    // catch says what lacked memory) is "no memory", status 6, and a 0 is
    // kept only when standard output got everything (finish_output).
    int run(const std::function<int()>& body) const;

private:
    std::string name_;
    const char* usage_;
};

// Why a board file could not be loaded, after "FILE: " (its status is the
// exit status).
const char* load_failure(LoadStatus status);

// How a child process ended, from its exit status as a shell gives it
// (128 + N for signal N): "status 3", or "killed by signal 9 (KILL)".
std::string describe_status(int status);

// A whole decimal number from `low` to `high`, digits only (no sign, no
// blank); nothing otherwise.
std::optional<std::int64_t> parse_number(std::string_view text, std::int64_t low,
                                         std::int64_t high);

}  // namespace sudoku::counting

#endif  // SUDOKU_PROGRAM_H
