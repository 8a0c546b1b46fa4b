/*
 * Gives the counting programs their messages, exit statuses and number parsing. Messages go
 * through say to standard error, while help goes to standard output. run calls a program's body
 * and, when that returns 0, has finish_output flush standard output, so that a failed write of
 * buffered bytes still turns success into an error status.
 */
#include "program.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

namespace sudoku::counting {

int Program::fail(int status, std::string_view message) const {
    say(message);
    return status;
}

void Program::say(std::string_view message) const {
    // The precision bounds the print, since a string_view need not end in a null byte.
    std::fprintf(stderr, "%s: %.*s\n", name_.c_str(), static_cast<int>(message.size()),
                 message.data());
}

int Program::usage_error(std::string_view why) const {
    // With an empty why only the usage is printed; the status is the same.
    if (!why.empty()) {
        fail(PROGRAM_EXIT_USAGE, why);
    }
    std::fputs(usage_, stderr);
    return PROGRAM_EXIT_USAGE;
}

int Program::help(const char* help) const {
    std::fputs(usage_, stdout);
    std::fputs(help, stdout);
    std::fputs(
        "\nEvery counting program also takes --as NAME, the name its messages carry\n"
        "(a script that runs it passes its own), and --help.\n",
        stdout);
    return finish_output();
}

int Program::finish_output() const {
    // fflush catches bytes still in the buffer; ferror catches a write that failed earlier, after
    // which the flush itself may succeed.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return 0;
    }
    return fail(PROGRAM_EXIT_OUTPUT,
                std::string("standard output cannot be written: ") + std::strerror(errno));
}

int Program::run(const std::function<int()>& body) const {
    int status = 0;
    try {
        status = body();
    } catch (const std::bad_alloc&) {
        return fail(SUDOKU_EXIT_NO_MEMORY, "no memory");
    }
    // A failure keeps its own status, and standard output is then not checked.
    return status == 0 ? finish_output() : status;
}

const char* load_failure(LoadStatus status) {
    switch (status) {
        case LoadStatus::cannot_read: return "cannot open or read the file";
        case LoadStatus::too_few_values:
            return "the file ends too early (fewer than 81 values, or the 81st value ends "
                   "the file)";
        case LoadStatus::bad_value: return "a value that is not a number from 0 to 9";
        case LoadStatus::repeated_clue: return "a clue repeated in a row, a column or a box";
        case LoadStatus::ok: break;
    }
    // Reached for ok, and for a value outside the enum.
    return "cannot be loaded";
}

std::optional<std::int64_t> parse_number(std::string_view text, std::int64_t low,
                                         std::int64_t high) {
    // from_chars alone would accept a leading minus sign.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits past INT64_MAX come back as an error and are refused like a number out of bounds.
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::string describe_status(int status) {
    // 137 gives signal 137 - 128 = 9, while 128 itself and 160 upward are told as plain statuses.
    if (status > 128 && status < 160) {
        const int signal = status - 128;
        const char* const name = sigabbrev_np(signal);
        return "killed by signal " + std::to_string(signal) +
               (name != nullptr ? std::string(" (") + name + ")" : std::string());
    }
    return "status " + std::to_string(status);
}

}  // namespace sudoku::counting
