/*
 * Turns argv into a CommandLine by way of getopt_long, and answers one that asks for help or is
 * refused. parse_rows builds getopt's table from the rows, hands each value to the caller's take,
 * and stops at the first refusal, which it leaves in why. help_or_refusal turns that result into
 * output through Program and an exit status.
 */
#include "command_line.h"

#include <getopt.h>

#include <algorithm>
#include <iterator>

#include "sudoku_assert.h"

namespace sudoku::counting {

namespace {

// getopt_long's value of row i: ROW_VALUE + i, clear of the ':' and '?'
// that it gives for its errors; --as and --help come after the rows.
constexpr int ROW_VALUE = 256;

}  // namespace

std::string not_a_number(std::string_view option, std::string_view text, std::int64_t low,
                         std::int64_t high) {
    return std::string(option) + ": '" + std::string(text) + "' is not a number from " +
           std::to_string(low) + " to " + std::to_string(high);
}

std::optional<int> help_or_refusal(const CommandLine& line, const Program& program,
                                   const char* help) {
    if (line.help) {
        return program.help(help);
    }
    if (!line.why.empty()) {
        return program.usage_error(line.why);
    }
    return std::nullopt;
}

namespace detail {

CommandLine parse_rows(int argc, char** argv, std::span<const RowView> rows, Program& program,
                       const std::function<std::string(std::size_t, const char*)>& take) {
    // Each row has one bit in the 64-bit given mask; a row 64 would shift past its width.
    SUDOKU_ASSERT(rows.size() <= 64);
    std::vector<option> long_options;
    int value = ROW_VALUE;
    std::transform(rows.begin(), rows.end(), std::back_inserter(long_options),
                   [&value](const RowView& row) {
                       return option{row.name, row.has_value ? required_argument : no_argument,
                                     nullptr, value++};
                   });
    const int as = ROW_VALUE + static_cast<int>(rows.size());
    long_options.push_back({"as", required_argument, nullptr, as});
    long_options.push_back({"help", no_argument, nullptr, 'h'});
    long_options.push_back({nullptr, 0, nullptr, 0});
    CommandLine line;
    // Silences getopt's own messages, so that a refusal is told only through why.
    opterr = 0;
    optind = 0;  // a full reset: the tests run a program more than once in a process
    // The leading ':' makes a missing value come back as ':' and not as '?'.
    for (int c = 0; line.why.empty() &&
                    (c = getopt_long(argc, argv, ":h", long_options.data(), nullptr)) != -1;) {
        if (c == 'h') {
            line.help = true;
            return line;
        }
        if (c == ':') {
            line.why = std::string(argv[optind - 1]) + " needs a value";
        } else if (c == '?') {
            line.why = std::string("unknown option ") + argv[optind - 1];
        } else if (c == as) {
            program.rename(optarg);
        } else {
            // With three rows the values are 256 to 258 and --as is 259, so 257 is row 1. optarg
            // is null for a row without a value.
            const auto row = static_cast<std::size_t>(c - ROW_VALUE);
            line.why = take(row, optarg);
            line.given |= std::uint64_t{1} << row;
        }
    }
    // By now getopt_long has left the operands at the end of argv, from optind on.
    for (int i = optind; i < argc && line.why.empty(); ++i) {
        line.operands.push_back(argv[i]);
    }
    return line;
}

}  // namespace detail

}  // namespace sudoku::counting
